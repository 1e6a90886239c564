// The answer readers of the shipped library on answers whose signer's certificate carries extensions that the
// library keeps no record of, as certificates that other issuers make do.

#include <VelmoTimeStamp.h>

#include <gmock/gmock.h>

#include "tests/support/openssl_answers.h"
#include "tests/support/temp_folder.h"

namespace {

using testing::FieldsAre;

struct Output {
  u32 status;
  u32 length;
  std::string text;
};

// Length and text come back separately: the length is what the call leaves in `capacity`, while
// the text ends at the first zero byte, so a wrong count shows even when the text is right.
Output detail(const std::string& answer, u32 code) {
  // One zeroed byte more than the capacity passed on, so text that fills all 4000 bytes still ends
  // in a zero.
  std::vector<char> buffer(4001);
  u32 capacity = 4000;
  const u32 status = GetTSDetail(answer.c_str(), size32(bytes_of(answer)), code, buffer.data(), &capacity);
  return {status, capacity, std::string(buffer.data())};
}

TEST(SignerCertificates, ALongDistributionPointOrManyUnknownExtensionsDoNotStopTheReaders) {
  const support::InOwnFolder current;
  std::vector<std::string> many;
  // Nine different identifiers, 1.2.3.4.1 to 1.2.3.4.9, each holding a DER NULL, so none repeats
  // another.
  for (int i = 1; i <= 9; ++i) many.push_back("1.2.3.4." + std::to_string(i) + "=DER:05:00");
  // The URI has 22 + 240 + 4 = 266 characters; five nested DER headers of 4 bytes each bring the
  // extension's value to 286.
  const struct {
    const char* what;
    std::vector<std::string> extensions;
  } kinds[] = {
      {"a distribution point of 286 bytes",
       {"crlDistributionPoints=URI:http://crl.example.cn/" + std::string(240, 'a') + ".crl"}},
      {"nine unknown extensions", many},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const support::TempFolder folder;
    const support::HostCertificate signer = support::openssl_req_certificate(folder, kind.extensions);
    // The key is only lent here, so `signer` must outlive the call.
    const support::OpenSslAnswer answer =
        support::openssl_answer({.key = signer.key.get(), .signerCertificate = signer.der});
    const std::string& text = answer.text;

    EXPECT_EQ(VerifyTSValidity(text.c_str(), size32(bytes_of(text)), nullptr, 0), TS_OK);
    // The cast keeps 16 bits, so the certificate must stay below 65536 bytes.
    EXPECT_EQ(VerifyTSValidity(text.c_str(), size32(bytes_of(text)), signer.der.data(),
                               static_cast<u16>(signer.der.size())),
              TS_OK);
    // Lengths leave out the closing zero: "CN" gives 2.
    EXPECT_THAT(detail(text, TS_DETAIL_COUNTRY), FieldsAre(TS_OK, 2u, "CN"));
    EXPECT_THAT(detail(text, TS_DETAIL_ORGANIZATION), FieldsAre(TS_OK, 10u, "Velmo Test"));
    EXPECT_THAT(detail(text, TS_DETAIL_ISSUER_PROVINCE), FieldsAre(TS_OK, 7u, "Beijing"));
    EXPECT_THAT(detail(text, TS_DETAIL_EMAIL), FieldsAre(TS_OK, 14u, "tsa@example.cn"));
    EXPECT_THAT(detail(text, TS_DETAIL_CONTENT), FieldsAre(TS_OK, 11u, "declaration"));
  }
}

}  // namespace
