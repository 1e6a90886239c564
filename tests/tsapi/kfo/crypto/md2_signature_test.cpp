// Signatures over MD2, digest codes 1 and 7, checked and made by OpenSSL around an MD2 of its own.

#include <gmock/gmock.h>

#include "tests/support/host.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/md2_witness.h"
#include "tests/support/temp_folder.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tsapi/kfo/crypto/service.h"

namespace kfo {
namespace {

using testing::test_key;
using Md2Signatures = support::KfoTest;

TEST_F(Md2Signatures, OpenSslRecoversTheDigestInfoOfOursAndOursVerifiesItsSignature) {
  const support::TempFolder folder;
  const std::vector<u8>& key = test_key().privateDer;
  // The openssl commands and Crypt_Gen_Signature read the same key from this one file.
  folder.write("key.der", std::string(key.begin(), key.end()));
  const std::string text = "An export declaration, longer than one block of sixteen bytes.";
  folder.write("data", text);
  const Bytes data = bytes_of(text);
  // No digest option is given, so pkeyutl pads and signs data.info as it stands; the DigestInfo
  // has to be complete beforehand.
  support::run_on_host(folder,
                       support::md2_digest_info_of("data") +
                           "openssl pkeyutl -sign -inkey key.der -keyform DER -in data.info -out theirs");
  const std::string theirFile = folder.read("theirs");
  const Bytes theirs = bytes_of(theirFile);
  const std::vector<u8>& pub = test_key().publicDer;

  // The one signature from OpenSSL must verify under both codes, so they have to lead to the same
  // DigestInfo.
  for (const DIGEST_ALG alg : {1U, 7U}) {
    SCOPED_TRACE(alg);
    u8 signature[kRsaMaxLength];
    u32 length = 0;
    ASSERT_EQ(Crypt_Gen_Signature(alg, folder.path("key.der").c_str(), 0, data.data(), size32(data),
                                  signature, &length),
              0U);
    ASSERT_EQ(length, kRsaMaxLength);
    folder.write("ours", std::string(text_of({signature, length})));
    // cmp prints nothing when the files match, and echo runs only then, so the output is "same"
    // exactly when the recovered bytes equal data.info.
    EXPECT_EQ(
        support::run_on_host(folder, support::md2_digest_info_of("data") +
                                         "openssl pkeyutl -verifyrecover -inkey key.der -keyform DER "
                                         "-in ours -out recovered\ncmp recovered data.info && echo same"),
        "same\n");

    EXPECT_EQ(Crypt_Verify_Signature(alg, pub.data(), size32(pub), data.data(), size32(data), theirs.data(),
                                     size32(theirs)),
              0U);
    // One byte less of data gives another digest, and the answer must be 1, not 0.
    EXPECT_EQ(Crypt_Verify_Signature(alg, pub.data(), size32(pub), data.data(), size32(data) - 1,
                                     theirs.data(), size32(theirs)),
              1U)
        << "other data";
  }
  // Data, key and signature are the ones that passed above; only the code differs, so the refusal
  // comes from the digest algorithm alone.
  EXPECT_EQ(Crypt_Verify_Signature(2, pub.data(), size32(pub), data.data(), size32(data), theirs.data(),
                                   size32(theirs)),
            1U)
      << "MD5";
}

}  // namespace
}  // namespace kfo
