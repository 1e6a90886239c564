// Certificates signed with md2WithRSAEncryption, which OpenSSL cannot verify by itself: it recovers the
// signed block, which must be the DigestInfo of an MD2 of the TBSCertificate that owes nothing to the
// library's.

#include <gmock/gmock.h>

#include "tests/support/host.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/md2_witness.h"
#include "tests/support/temp_folder.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/x509/keys.h"

namespace kfo {
namespace {

using Md2Certificates = support::KfoTest;

TEST_F(Md2Certificates, TheSignatureIsOverTheMd2OfTheSignedPart) {
  const std::vector<u8> der =
      testing::created(testing::request([](testing::Request& r) { r.uid = kUidMd2WithRsa; }));
  const testing::X509Ptr theirs = testing::openssl_certificate(der);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(X509_get_signature_nid(theirs.get()), NID_md2WithRSAEncryption);
  const ASN1_BIT_STRING* signature = nullptr;
  // OpenSSL only lends this pointer: the signature belongs to theirs, so it is not freed here and
  // must be used while theirs lives.
  X509_get0_signature(&signature, nullptr, theirs.get());

  const support::TempFolder folder;
  const std::vector<u8>& key = testing::test_key().privateDer;
  folder.write("key.der", std::string(key.begin(), key.end()));
  folder.write("certificate.der", std::string(der.begin(), der.end()));
  folder.write("signature", std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(signature)),
                                        static_cast<size_t>(ASN1_STRING_length(signature))));
  // Offset 4 skips the header of the outer SEQUENCE, 30 82 and two length octets, and lands on the
  // TBSCertificate, which is written out with its own header. With -verifyrecover the RSA padding
  // is stripped and the DigestInfo remains. As cmp prints nothing when the files agree, the whole
  // output is then the one word of echo.
  EXPECT_EQ(support::run_on_host(
                folder, "openssl asn1parse -inform DER -in certificate.der -strparse 4 -noout -out tbs\n" +
                            support::md2_digest_info_of("tbs") +
                            "openssl pkeyutl -verifyrecover -inkey key.der -keyform DER -in signature -out "
                            "recovered\ncmp recovered tbs.info && echo same"),
            "same\n");

  // The certificate is given as its own issuer, so the check uses the key inside it, which must be
  // the public half of the key that signed it.
  EXPECT_EQ(Cert_Verify_By_Issuer(der.data(), size32(der), der.data(), size32(der)), kOk);
  testing::Parsed parsed{};
  ASSERT_EQ(testing::parse(der, &parsed), kOk);
  EXPECT_EQ(parsed.uid, kUidMd2WithRsa);
}

}  // namespace
}  // namespace kfo
