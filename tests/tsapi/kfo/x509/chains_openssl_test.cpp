// Certs-only messages that the openssl program wrote, read by the chain readers up to their limit of 200.

#include <openssl/pkcs7.h>

#include <gmock/gmock.h>

#include "tests/support/hex.h"
#include "tests/support/host.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_ca.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/x509/chains.h"

namespace kfo {
namespace {

class ChainsOfOpenSsl : public support::KfoTest {
 protected:
  // openssl crl2pkcs7 of the first `count` certificates issued, and of the authority's list when asked.
  std::vector<u8> message(size_t count, bool withList = false) {
    std::string files;
    for (size_t i = 0; i < count; ++i) files += " " + serials_.at(i) + ".pem";
    if (withList) ca_.revocation_list();
    support::run_on_host(folder_, "cat" + files + " >chain.pem\nopenssl crl2pkcs7 -certfile chain.pem" +
                                      (withList ? " -in list.pem" : " -nocrl") +
                                      " -outform DER -out chain.p7");
    const std::string der = folder_.read("chain.p7");
    return {der.begin(), der.end()};
  }

  // What OpenSSL finds in the message, in order.
  static std::vector<std::vector<u8>> openssl_certificates(const std::vector<u8>& der) {
    const u8* p = der.data();
    const std::unique_ptr<PKCS7, decltype(&PKCS7_free)> message(
        d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())), PKCS7_free);
    std::vector<std::vector<u8>> certificates;
    if (!message || !PKCS7_type_is_signed(message.get())) return certificates;
    for (int i = 0; i < sk_X509_num(message->d.sign->cert); ++i)
      certificates.push_back(testing::der_of(sk_X509_value(message->d.sign->cert, i)));
    return certificates;
  }

  static i32 ours(const std::vector<u8>& message, u32 index, std::vector<u8>* certificate) {
    std::vector<u8> out(4096);
    u16 length = 0;
    const i32 status = P7_Get_Cert(message.data(), size32(message), index, out.data(), &length);
    certificate->assign(out.begin(), out.begin() + (status == 0 ? length : 0));
    return status;
  }

  support::TempFolder folder_;
  support::OpenSslCa ca_{folder_};
  const std::vector<std::string> serials_ = ca_.issue("/CN=Party", kMaxReadCertificates);
};

TEST_F(ChainsOfOpenSsl, EveryCertificateBelowTheLimitIsReadInOrder) {
  const std::vector<u8> below = message(kMaxReadCertificates - 1);
  const std::vector<std::vector<u8>> theirs = openssl_certificates(below);
  ASSERT_EQ(theirs.size(), kMaxReadCertificates - 1);
  EXPECT_EQ(theirs.back(), ca_.der_of_certificate(serials_.at(kMaxReadCertificates - 2)));

  u32 count = 0;
  EXPECT_EQ(P7_Get_Cert_Count(below.data(), size32(below), &count), 0);
  EXPECT_EQ(count, kMaxReadCertificates - 1);
  std::vector<u8> certificate;
  for (u32 index = 1; index < kMaxReadCertificates; ++index) {
    ASSERT_EQ(ours(below, index, &certificate), 0) << index;
    EXPECT_EQ(certificate, theirs[index - 1]) << index;
  }
  EXPECT_EQ(ours(below, kMaxReadCertificates, &certificate), -2);
}

TEST_F(ChainsOfOpenSsl, TheTwoHundredthCertificateIsRefused) {
  const std::vector<u8> full = message(kMaxReadCertificates);
  const std::vector<std::vector<u8>> theirs = openssl_certificates(full);
  ASSERT_EQ(theirs.size(), kMaxReadCertificates);

  u32 count = 0;
  EXPECT_EQ(P7_Get_Cert_Count(full.data(), size32(full), &count), -1);
  EXPECT_EQ(count, kMaxReadCertificates);
  std::vector<u8> certificate;
  EXPECT_EQ(ours(full, kMaxReadCertificates - 1, &certificate), 0);
  EXPECT_EQ(certificate, theirs[kMaxReadCertificates - 2]);
  EXPECT_EQ(ours(full, kMaxReadCertificates, &certificate), -1);
  EXPECT_TRUE(certificate.empty());
}

// A revocation list comes after the certificates, so the readers do not meet it.
TEST_F(ChainsOfOpenSsl, AMessageThatAlsoCarriesARevocationList) {
  const std::vector<u8> withList = message(3, true);
  const std::vector<std::vector<u8>> theirs = openssl_certificates(withList);
  ASSERT_EQ(theirs.size(), 3u);
  u32 count = 0;
  EXPECT_EQ(P7_Get_Cert_Count(withList.data(), size32(withList), &count), 0);
  EXPECT_EQ(count, 3u);
  std::vector<u8> certificate;
  for (u32 index = 1; index <= 3; ++index) {
    EXPECT_EQ(ours(withList, index, &certificate), 0);
    EXPECT_EQ(certificate, theirs[index - 1]);
  }
  EXPECT_EQ(ours(withList, 4, &certificate), -2);
}

}  // namespace
}  // namespace kfo
