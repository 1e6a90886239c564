// The issuer check on certificates that the openssl program's certificate authority issued: the signature is
// the certificate's own, checked with the key of the certificate given as its issuer.

#include <gmock/gmock.h>

#include "tests/support/host.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_ca.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/x509/keys.h"

namespace kfo {
namespace {

class IssuersOfOpenSsl : public support::KfoTest {
 protected:
  support::TempFolder folder_, otherFolder_;
  support::OpenSslCa ca_{folder_};
  // An authority of the same name with a key of its own.
  support::OpenSslCa other_{otherFolder_};
};

TEST_F(IssuersOfOpenSsl, ALeafPassesWithTheKeyOfItsIssuerAlone) {
  const std::string serial = ca_.issue("/C=CN/CN=Party").at(0);
  EXPECT_THAT(support::run_on_host(folder_, "openssl verify -CAfile ca.pem " + serial + ".pem"),
              testing::HasSubstr(": OK"));
  const std::vector<u8> leaf = ca_.der_of_certificate(serial);
  std::vector<u8> altered = leaf;
  altered.back() ^= 0x01;  // the last byte of the signature
  const std::vector<u8> issuer = ca_.der_of_authority(), stranger = other_.der_of_authority();

  const struct {
    const char* name;
    const std::vector<u8>& certificate;
    const std::vector<u8>& issuer;
    u32 status;
  } cases[] = {
      {"its issuer", leaf, issuer, kOk},
      {"another authority", leaf, stranger, kFailed},
      {"a signature a byte off", altered, issuer, kFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        Cert_Verify_By_Issuer(c.certificate.data(), size32(c.certificate), c.issuer.data(), size32(c.issuer)),
        c.status)
        << c.name;
  }
}

}  // namespace
}  // namespace kfo
