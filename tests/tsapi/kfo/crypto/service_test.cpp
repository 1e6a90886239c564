/*
 * Checks digests, DER key records, RSA signatures, envelopes, chunked symmetric encryption, random
 * bytes and PKCS #1 padding, by fixed values, by round trips and by crossing results with OpenSSL.
 * Most tests share one ready-made key pair from test_key(), passed either as DER bytes or as a key
 * file written to a temporary folder. The Crypt_ calls are expected to return 0 for success and
 * mostly 1 for refusal, while the Soft_ calls beneath them answer kSoftOk or kSoftFailed and leave
 * a code in crypt_last_error(). Buffers are sized by the caller, and lengths come back through
 * pointers.
 */
#include "tsapi/kfo/crypto/service.h"

#include <gmock/gmock.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>

#include "platform/files.h"
#include "tests/support/file_access.h"
#include "tests/support/hex.h"
#include "tests/support/host.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tsapi/kfo/crypto/entropy_switch.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tsapi/kfo/crypto/softrsa.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;
using testing::test_key;
using Service = support::KfoTest;

std::string hex_of(const std::vector<u8>& bytes) { return to_hex(bytes); }

// ---- Digests.

struct DigestVector {
  // Several numbers stand for one digest: the vectors expect 1 and 7 to give MD2, 2 and 5 to give
  // MD5, and 3 and 6 to give SHA-1.
  DIGEST_ALG alg;
  std::string message;
  // Upper-case hex without spaces, the form that to_hex output has once the test has erased its
  // separators.
  const char* digest;
};

// Eight times "1234567890" makes 80 bytes, more than one 64-byte MD5 block, so the vectors also
// cover a message that spans blocks.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(Service, DigestsAreThePublishedOnes) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const DigestVector vectors[] = {
      // RFC 1319.
      {1, "", "8350E5A3E24C153DF2275C9F80692773"},
      {7, "abc", "DA853B0D3F88D99B30283A69E6DED6BB"},
      {1, "message digest", "AB4F496BFB2A530B219FF33031FE06B0"},
      {1, alphabet, "DA33DEF2A42DF13975352846C30338CD"},
      {1, repeat("1234567890", 8), "D5976F79D83D3A0DC9806C3C66F3EFD8"},
      // RFC 1321.
      {2, "", "D41D8CD98F00B204E9800998ECF8427E"},
      {5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
      {2, repeat("1234567890", 8), "57EDF4A22BE3C955AC49DA2E2107B67A"},
      // FIPS 180.
      {3, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {6, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
  };
  for (const DigestVector& vector : vectors) {
    u8 digest[kMaxDigestLength];
    u32 length = 0;
    ASSERT_EQ(Crypt_Digest(vector.alg, bytes_of(vector.message).data(), size32(bytes_of(vector.message)),
                           digest, &length),
              0U);
    // The text is cut by the reported length, so a wrong length fails the comparison just as a
    // wrong digest does.
    std::string text = to_hex({digest, length});
    std::erase(text, ' ');
    EXPECT_EQ(text, vector.digest) << vector.alg << " " << vector.message;
  }
}

TEST_F(Service, DigestInfoIsThePrefixAndTheDigest) {
  u8 out[kMaxDigestInfoLength] = {};
  u32 length = 0;
  // Algorithm 4 has no digest and 0 no DigestInfo, so both are refused. The data length is zero in
  // these calls, which lets one array stand as input and output.
  EXPECT_EQ(Crypt_Digest(4, out, 0, out, &length), 1U);
  EXPECT_EQ(Crypt_Digest_Info(0, out, 0, out, &length), 1U);
  ASSERT_EQ(Crypt_Digest_Info(2, out, 0, out, &length), 0U);
  // The outer length 0x20 is 32: 14 bytes of algorithm identifier (30 0C and its 12 bytes) plus 18
  // of digest (04 10 and its 16 bytes). With the two header bytes the whole is 34.
  EXPECT_EQ(to_hex({out, length}),
            "30 20 30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00 04 10 "
            "D4 1D 8C D9 8F 00 B2 04 E9 80 09 98 EC F8 42 7E");
  ASSERT_EQ(Crypt_Digest_Info(3, out, 0, out, &length), 0U);
  // SHA-1 has a 15-byte prefix and a 20-byte digest, 35 in all; without the two header bytes that
  // leaves 33, the 0x21 seen in the next check.
  EXPECT_EQ(length, 35U);
  EXPECT_EQ(to_hex({out, 4}), "30 21 30 09");
}

// ---- Key records in DER.

TEST_F(Service, KeyRecordsEncodeAsPkcs1) {
  RSA_PUBLIC_KEY key{};
  key.bits = 1024;
  // The top bit of the first byte is set, so DER needs a 0x00 in front to keep the integer
  // positive, and 128 modulus bytes become 129 content bytes.
  key.modulus[0] = 0x80;
  key.modulus[127] = 0x01;
  u8 der[kMaxPrivateKeyDerLength];
  u32 length = 0;
  ASSERT_EQ(Der_Encode_RSA_Public_Key(&key, der, &length), 0U);
  const std::string text = to_hex({der, length});
  // Seven bytes print as 20 characters, three each less the last space. The sequence length 0x87
  // is 135: 3 header bytes and 129 content bytes for the modulus, then 3 bytes for the exponent.
  EXPECT_EQ(text.substr(0, 3 * 7 - 1), "30 81 87 02 81 81 00") << "129 content bytes, 0x00 first";
  // An exponent field of 128 zeros must shrink to one zero byte, since an INTEGER may not be
  // empty.
  EXPECT_EQ(text.substr(text.size() - 8), "02 01 00") << "a field of zeros";

  // OpenSSL writes the library's generated key the same way.
  const testing::Pkey theirs = testing::openssl_private(test_key());
  unsigned char* mine = nullptr;
  // Given a null pointer, i2d_PrivateKey allocates the buffer itself, so it has to go back through
  // OPENSSL_free.
  const int size = i2d_PrivateKey(theirs.get(), &mine);
  EXPECT_EQ(to_hex({mine, static_cast<size_t>(size)}), hex_of(test_key().privateDer));
  OPENSSL_free(mine);
}

TEST_F(Service, KeyRecordsDecodeByTheSizeClassOfTheModulus) {
  // Builds an INTEGER of the given number of content bytes, all 0x55. The top bit of 0x55 is
  // clear, so no sign byte is needed and the content size is the true size of the value.
  const auto integer = [](size_t size) {
    std::string hex = size > 127 ? "02 81 " : "02 ";
    const u8 length[] = {static_cast<u8>(size)};
    hex += to_hex(length) + " 55";
    for (size_t i = 1; i < size; ++i) hex += " 55";
    return hex;
  };
  const auto sequence = [](const std::string& content) {
    const std::vector<u8> bytes = from_hex(content);
    const u8 length[] = {0x81, static_cast<u8>(bytes.size())};
    // Up to 127 content bytes take one length byte, printed alone from the second element of the
    // array; more take 81 in front. A 96-byte modulus gives 98 + 3 = 101 bytes, hence 30 65; a
    // 129-byte one gives 132 + 3 = 135, hence 30 81 87. Content may not exceed 255 bytes here.
    return from_hex((bytes.size() > 127 ? "30 " + to_hex(length) : "30 " + to_hex({length + 1, 1})) + " " +
                    content);
  };
  RSA_PUBLIC_KEY key;
  std::vector<u8> der = sequence(integer(96) + " 02 01 03");
  ASSERT_EQ(Der_Decode_RSA_Public_Key(der.data(), size32(der), &key), 0U);
  // 96 bytes are 768 bits, yet the record says 1024: a modulus is placed in the 512 or the 1024
  // class, not measured exactly.
  EXPECT_EQ(key.bits, 1024);
  EXPECT_EQ(key.modulus[31], 0);
  // Values stand at the right end of their 128-byte field. For 96 bytes the first 128 - 96 = 32
  // places are zero, so the value begins at index 32.
  EXPECT_EQ(key.modulus[32], 0x55);
  EXPECT_EQ(key.exponent[127], 3);
  der = sequence(integer(64) + " 02 01 03");
  ASSERT_EQ(Der_Decode_RSA_Public_Key(der.data(), size32(der), &key), 0U);
  EXPECT_EQ(key.bits, 512);
  // No 0x00 leads these 129 bytes, so the value itself is wider than the modulus field and must be
  // refused.
  der = sequence(integer(129) + " 02 01 03");
  EXPECT_EQ(Der_Decode_RSA_Public_Key(der.data(), size32(der), &key), 1U);
  // A sequence that ends after the modulus has no exponent and does not decode.
  der = sequence(integer(96));
  EXPECT_EQ(Der_Decode_RSA_Public_Key(der.data(), size32(der), &key), 1U);

  RSA_PRIVATE_KEY secret;
  std::vector<u8> mine = test_key().privateDer;
  // The bytes 30 82 and two length bytes take indices 0 to 3, so index 4 is the tag of the version
  // element; the record must still decode in full.
  mine[4] = 5;  // The version is not read.
  ASSERT_EQ(Der_Decode_RSA_Private_Key(mine.data(), size32(mine), &secret), 0U);
  // secret starts uninitialised, so equality over the whole record also demands that the decoder
  // writes the zeros in front of short values.
  EXPECT_EQ(std::memcmp(&secret, &test_key().privateKey, sizeof secret), 0);
  der = sequence("02 01 00 " + integer(3) + " " + integer(3) + " " + integer(3) + " " + integer(3));
  EXPECT_EQ(Der_Decode_RSA_Private_Key(der.data(), size32(der), &secret), 1U) << "five integers";
  // The header announces one byte more than the given length allows, so the last element would run
  // past the input.
  EXPECT_EQ(Der_Decode_RSA_Private_Key(mine.data(), size32(mine) - 1, &secret), 1U);
}

// One DER element, with the shortest length field.
std::vector<u8> tlv(u8 tag, const std::vector<u8>& content) {
  std::vector<u8> der = {tag};
  const size_t size = content.size();
  // Two length bytes cover content up to 65,535 bytes, which is the limit of this helper.
  if (size >= 256) {
    der.push_back(0x82);
    der.push_back(static_cast<u8>(size >> 8));
  } else if (size >= 128) {
    der.push_back(0x81);
  }
  // The low length byte closes all three forms: 64 gives 40, 129 gives 81 81, and 300 gives 82 01
  // 2C.
  der.push_back(static_cast<u8>(size));
  der.insert(der.end(), content.begin(), content.end());
  return der;
}

std::vector<u8> integers(std::initializer_list<size_t> sizes) {
  std::vector<u8> content;
  for (const size_t size : sizes) {
    // Bytes of 0x55 make every integer positive and free of leading zeros, so the size asked for
    // is exactly the width that the decoder has to fit into its field.
    const std::vector<u8> integer = tlv(0x02, std::vector<u8>(size, 0x55));
    content.insert(content.end(), integer.begin(), integer.end());
  }
  return tlv(0x30, content);
}

// Each field at the most it holds and one byte beyond.
TEST_F(Service, KeyFieldsTakeTheirWidthAndRefuseOneByteMore) {
  struct Row {
    // The lists live as long as the row arrays they are written in, because brace initialisation
    // of the aggregate extends their backing arrays. A Row must not be built in one scope and kept
    // in another.
    std::initializer_list<size_t> sizes;
    u32 status;
    // The size class expected of a key that decodes; the rows that expect a refusal put 0 here and
    // it is not compared.
    u16 bits;
  };
  // The class changes between 64 and 65 bytes, from 512 to 1024 bits. Modulus and exponent each
  // fit at 128 bytes and fail at 129.
  const Row public_rows[] = {
      {{64, 3}, 0, 512}, {{65, 3}, 0, 1024}, {{128, 128}, 0, 1024}, {{129, 3}, 1, 0}, {{128, 129}, 1, 0},
  };
  for (const Row& row : public_rows) {
    const std::vector<u8> der = integers(row.sizes);
    RSA_PUBLIC_KEY key;
    EXPECT_EQ(Der_Decode_RSA_Public_Key(der.data(), size32(der), &key), row.status)
        << to_hex(der).substr(0, 20);
    if (row.status == 0) {
      EXPECT_EQ(key.bits, row.bits) << *row.sizes.begin();
      // The first byte of the value must stand at 128 minus its size, so 65 bytes begin at index
      // 63.
      EXPECT_EQ(key.modulus[kRsaMaxLength - *row.sizes.begin()], 0x55);
    }
  }
  // The sizes follow the record: version, modulus, two exponents of 128 bytes, then two primes,
  // two prime exponents and the coefficient of 64. After the full key each row widens one field by
  // a byte, so that every field's own limit is tested; the last row has eight integers instead of
  // nine.
  const Row private_rows[] = {
      {{1, 128, 128, 128, 64, 64, 64, 64, 64}, 0, 1024}, {{1, 129, 128, 128, 64, 64, 64, 64, 64}, 1, 0},
      {{1, 128, 129, 128, 64, 64, 64, 64, 64}, 1, 0},    {{1, 128, 128, 129, 64, 64, 64, 64, 64}, 1, 0},
      {{1, 128, 128, 128, 65, 64, 64, 64, 64}, 1, 0},    {{1, 128, 128, 128, 64, 65, 64, 64, 64}, 1, 0},
      {{1, 128, 128, 128, 64, 64, 65, 64, 64}, 1, 0},    {{1, 128, 128, 128, 64, 64, 64, 65, 64}, 1, 0},
      {{1, 128, 128, 128, 64, 64, 64, 64, 65}, 1, 0},    {{1, 128, 128, 128, 64, 64, 64, 64}, 1, 0},
  };
  for (const Row& row : private_rows) {
    const std::vector<u8> der = integers(row.sizes);
    RSA_PRIVATE_KEY key;
    const u32 status = Der_Decode_RSA_Private_Key(der.data(), size32(der), &key);
    EXPECT_EQ(status, row.status) << row.sizes.size() << " integers";
    if (status == 0) {
      EXPECT_EQ(key.bits, 1024);
      // One AND covers three fields: a first byte of 0x00 in any of them would clear the result,
      // so 0x55 shows that each value fills its field.
      EXPECT_EQ(key.modulus[0] & key.publicExponent[0] & key.exponent[0], 0x55);
      EXPECT_EQ(key.prime[0][0] & key.prime[1][0] & key.primeExponent[0][0] & key.primeExponent[1][0] &
                    key.coefficient[0],
                0x55);
    }
  }
}

// ---- Key pairs by name.

TEST_F(Service, GeneratedKeyFilesAreTheDerThatOpenSslChecksAndOnlyTheirOwnerMayRead) {
  const support::TempFolder temp;
  u8 publicDer[kMaxPublicKeyDerLength], privateDer[kMaxPrivateKeyDerLength];
  u32 publicLength = 0, privateLength = 0;
  ASSERT_EQ(Crypt_Gen_KeyPair(temp.path("key.der").c_str(), 0, publicDer, &publicLength, privateDer,
                              &privateLength),
            0U);
  // The file holds the same DER that the call hands back for the private key.
  EXPECT_EQ(to_hex(bytes_of(temp.read("key.der"))), to_hex({privateDer, privateLength}));
  EXPECT_EQ(to_hex({publicDer + publicLength - 5, 5}), "02 03 01 00 01") << "the exponent 65,537";
  // Runs the openssl command on the host, so that a program outside the library confirms that the
  // numbers of the key belong together.
  EXPECT_THAT(support::run_on_host(temp, "openssl rsa -inform DER -in key.der -check -noout"),
              ::testing::HasSubstr("RSA key ok"));
  EXPECT_TRUE(support::is_for_its_owner_alone(temp, "key.der"));

  u8 again[kMaxPublicKeyDerLength];
  u32 length = 0;
  // The public half is derived again from the private key file and must encode to the same bytes
  // as at generation.
  ASSERT_EQ(Crypt_Get_Public_Key(temp.path("key.der").c_str(), 0, again, &length), 0U);
  EXPECT_EQ(to_hex({again, length}), to_hex({publicDer, publicLength}));
}

TEST_F(Service, KeyPairNamesSelectWhereThePairGoes) {
  // "keypair.out" names no file; were one written, it would be this test's own.
  const support::InOwnFolder here;
  const support::TempFolder& temp = here.folder;
  u8 publicDer[kMaxPublicKeyDerLength] = {}, privateDer[kMaxPrivateKeyDerLength] = {};
  u32 publicLength = 0, privateLength = 0;
  // A slot name makes the call succeed without touching the outputs, which is why the buffers and
  // lengths start at zero.
  EXPECT_EQ(Crypt_Gen_KeyPair("keypair.db3", 0, publicDer, &publicLength, privateDer, &privateLength), 0U);
  EXPECT_EQ(publicLength + privateLength, 0U) << "a slot keeps nothing and hands nothing back";

  ASSERT_EQ(Crypt_Gen_KeyPair("keypair.out", 0, publicDer, &publicLength, privateDer, &privateLength), 0U);
  EXPECT_FALSE(platform::file_exists("keypair.out"));
  // Copied out because the next call writes its key into the same buffer.
  const std::vector<u8> first(privateDer, privateDer + privateLength);
  // Within the same second as the first, as like as not; with the clock as the seed they were equal.
  ASSERT_EQ(Crypt_Gen_KeyPair("keypair.out", 0, publicDer, &publicLength, privateDer, &privateLength), 0U);
  EXPECT_NE(hex_of(first), to_hex({privateDer, privateLength}));

  // The folder does not exist, so the key cannot be stored and the call has to report that.
  EXPECT_EQ(Crypt_Gen_KeyPair(temp.path("no folder/key.der").c_str(), 0, publicDer, &publicLength, privateDer,
                              &privateLength),
            1U);
  EXPECT_EQ(Crypt_Get_Public_Key("keypair.db1", 0, publicDer, &publicLength), 1U);
  // A slot takes no import, whether the public key is well formed, as here, or only three bytes
  // long, as in the next call.
  EXPECT_EQ(Crypt_Import_KeyPair("keypair.db2", test_key().publicDer.data(), size32(test_key().publicDer),
                                 test_key().privateDer.data(), size32(test_key().privateDer)),
            1U);
  EXPECT_EQ(Crypt_Import_KeyPair("keypair.db2", privateDer, 3, test_key().privateDer.data(),
                                 size32(test_key().privateDer)),
            1U);
}

// The five slot names, exactly as written, name the device's slots, which hold no key, even where a key file
// of that name lies in the current folder; every other name is a file's.
TEST_F(Service, OnlyTheFiveSlotNamesAreNoKeyFiles) {
  const support::InOwnFolder here;
  const std::vector<u8>& key = test_key().privateDer;
  // 128 bytes of encrypted session key, then 8 data bytes that padding brings to 16.
  u8 envelope[128 + 16];
  u32 envelope_length = 0;
  ASSERT_EQ(Crypt_Envelope_Seal(key.data(), 8, envelope, &envelope_length, test_key().publicDer.data(),
                                size32(test_key().publicDer)),
            0U);
  // The names db0 and db6 lie just outside the range, while "keypair.db" and "keypair.db11" would
  // be caught by a comparison of only part of the name. "keypair.out" is special when a pair is
  // generated, but is read here like any file.
  const std::pair<const char*, bool> names[] = {
      {"keypair.db1", true},   {"keypair.db2", true},  {"keypair.db3", true},  {"keypair.db4", true},
      {"keypair.db5", true},   {"keypair.db0", false}, {"keypair.db6", false}, {"keypair.db", false},
      {"keypair.db11", false}, {"keypair.out", false},
  };
  for (const auto& [name, is_slot] : names) {
    SCOPED_TRACE(name);
    // Each name gets the same good key, so a refusal can only come from the name.
    here.folder.write(name, text_of(key));
    const u32 expected = is_slot ? 1U : 0U;
    // Takes the public key, the signature and the opened data in turn; the 128-byte signature must
    // fit as well.
    u8 out[kMaxPublicKeyDerLength];
    u32 length = 0;
    EXPECT_EQ(Crypt_Get_Public_Key(name, 0, out, &length), expected);
    EXPECT_EQ(Crypt_Gen_Signature(2, name, 0, key.data(), 8, out, &length), expected);
    EXPECT_EQ(Crypt_Envelope_Open(envelope, envelope_length, out, &length, name), expected);
  }
}

// A key file is read up to 2,048 bytes: a key whose DER is exactly that long is taken, one byte more is not.
// The DER carries an element after the nine that a key has, which the decoder passes over.
TEST_F(Service, AKeyFileIsReadUpTo2048Bytes) {
  const support::TempFolder temp;
  const std::vector<u8>& key = test_key().privateDer;
  // The next step drops four header bytes, which is right only for a sequence with a two-byte
  // length field.
  ASSERT_EQ(to_hex({key.data(), 2}), "30 82");
  const std::vector<u8> content(key.begin() + 4, key.end());
  for (const size_t size : {2048U, 2049U}) {
    SCOPED_TRACE(size);
    // The eight bytes are the two headers of four, one for the sequence and one for the filler;
    // the rest is key content and filler.
    const size_t filler = size - 8 - content.size();
    // The sequence length leaves out its own header: 2048 - 4 = 2044 gives 07 FC, and 2049 - 4 =
    // 2045 gives 07 FD.
    std::vector<u8> der = {0x30, 0x82, static_cast<u8>((size - 4) >> 8), static_cast<u8>(size - 4)};
    der.insert(der.end(), content.begin(), content.end());
    const std::vector<u8> filler_header = {0x04, 0x82, static_cast<u8>(filler >> 8), static_cast<u8>(filler)};
    der.insert(der.end(), filler_header.begin(), filler_header.end());
    // Extending the vector writes the filler's content and brings the DER to exactly the size
    // under test.
    der.resize(size, 0x5A);
    temp.write("key.der", text_of(der));
    u8 signature[kRsaMaxLength];
    u32 length = 0;
    EXPECT_EQ(Crypt_Gen_Signature(2, temp.path("key.der").c_str(), 0, key.data(), 8, signature, &length),
              size <= 2048 ? 0U : 1U);
    RSA_PRIVATE_KEY decoded;
    // Both sizes decode from memory, which places the limit in the reading of the file and not in
    // the DER.
    EXPECT_EQ(Der_Decode_RSA_Private_Key(der.data(), size32(der), &decoded), 0U) << "a key in full";
  }
}

// ---- Signatures.

TEST_F(Service, SignaturesCrossWithOpenSslAndTellTheirDigestAndData) {
  const support::TempFolder temp;
  temp.write("key.der", text_of(test_key().privateDer));
  const std::string data = "declaration";
  const testing::Pkey theirs = testing::openssl_public(test_key());
  // Pairs the library's number for a digest with OpenSSL's, so each side signs or checks the same
  // DigestInfo.
  for (const auto& [alg, md] : {std::pair{2U, EVP_md5()}, std::pair{3U, EVP_sha1()}}) {
    u8 signature[kRsaMaxLength];
    u32 length = 0;
    ASSERT_EQ(Crypt_Gen_Signature(alg, temp.path("key.der").c_str(), 0, bytes_of(data).data(), 11, signature,
                                  &length),
              0U);
    ASSERT_EQ(length, 128U);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> check(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ASSERT_EQ(EVP_DigestVerifyInit(check.get(), nullptr, md, nullptr, theirs.get()), 1);
    EXPECT_EQ(EVP_DigestVerify(check.get(), signature, length, bytes_of(data).data(), 11), 1);

    const std::vector<u8>& pub = test_key().publicDer;
    EXPECT_EQ(
        Crypt_Verify_Signature(alg, pub.data(), size32(pub), bytes_of(data).data(), 11, signature, length),
        0U);
    // The MD5 signature is checked as SHA-1 (3), the SHA-1 one as MD2 (7); the recovered
    // DigestInfo then names a different algorithm.
    EXPECT_EQ(Crypt_Verify_Signature(alg == 2 ? 3 : 7, pub.data(), size32(pub), bytes_of(data).data(), 11,
                                     signature, length),
              1U)
        << "another digest";
    // Ten of the eleven bytes hash to another digest, so the same signature must fail.
    EXPECT_EQ(
        Crypt_Verify_Signature(alg, pub.data(), size32(pub), bytes_of(data).data(), 10, signature, length),
        1U)
        << "other data";
  }

  // Signed by OpenSSL.
  const testing::Pkey their_private = testing::openssl_private(test_key());
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sign(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  ASSERT_EQ(EVP_DigestSignInit(sign.get(), nullptr, EVP_sha1(), nullptr, their_private.get()), 1);
  u8 signature[kRsaMaxLength];
  // EVP_DigestSign reads the room in the buffer from this variable and overwrites it with the
  // length of the signature.
  size_t length = sizeof signature;
  ASSERT_EQ(EVP_DigestSign(sign.get(), signature, &length, bytes_of(data).data(), 11), 1);
  const std::vector<u8>& pub = test_key().publicDer;
  // Number 6 must accept what OpenSSL signed with SHA-1, just as 3 does.
  EXPECT_EQ(Crypt_Verify_Signature(6, pub.data(), size32(pub), bytes_of(data).data(), 11, signature, 128),
            0U);

  u32 ours = 0;
  // From here on signing is expected to fail: a slot holds no key, algorithm 4 is unknown, and the
  // last two files are too long or absent.
  EXPECT_EQ(Crypt_Gen_Signature(2, "keypair.db1", 0, signature, 1, signature, &ours), 1U);
  EXPECT_EQ(Crypt_Gen_Signature_By_Key(4, test_key().privateDer.data(), size32(test_key().privateDer),
                                       signature, 1, signature, &ours),
            1U);
  // A key file longer than 2,048 bytes does not decode.
  temp.write("long.der", std::string(text_of(test_key().privateDer)) + std::string(2048, '\0'));
  EXPECT_EQ(Crypt_Gen_Signature(2, temp.path("long.der").c_str(), 0, signature, 1, signature, &ours), 1U);
  EXPECT_EQ(Crypt_Gen_Signature(2, temp.path("missing.der").c_str(), 0, signature, 1, signature, &ours), 1U);
}

// A signature over a DigestInfo that is cut short, or one byte too long, recovers to bytes that begin or
// end the expected ones. Only the check of the length refuses them; with no bytes at all, a single signature
// would pass for any data.
TEST_F(Service, SignaturesOverADigestInfoOfAnotherLengthAreRefusedAsOpenSslRefusesThem) {
  const std::vector<u8>& pub = test_key().publicDer;
  const testing::Pkey their_private = testing::openssl_private(test_key());
  const testing::Pkey their_public = testing::openssl_public(test_key());
  const std::string data = "declaration";
  for (const auto& [alg, md] : {std::pair{2U, EVP_md5()}, std::pair{3U, EVP_sha1()}}) {
    u8 info[kMaxDigestInfoLength];
    u32 info_length = 0;
    ASSERT_EQ(Crypt_Digest_Info(alg, bytes_of(data).data(), 11, info, &info_length), 0U);
    std::vector<u8> whole(info, info + info_length), longer = whole;
    longer.push_back(0x00);
    // For MD5, 18 bytes are the bare prefix without its digest; for SHA-1 they are the 15-byte
    // prefix and 3 digest bytes. Next come one byte short, one byte long, and the whole, which
    // alone may pass.
    const std::vector<u8> cuts[] = {{}, {info, info + 18}, {info, info + info_length - 1}, longer, whole};
    for (const std::vector<u8>& signed_bytes : cuts) {
      SCOPED_TRACE(std::to_string(alg) + ": " + std::to_string(signed_bytes.size()) + " bytes");
      // The bytes are signed as they stand with type-1 padding, so DigestInfos of any length can
      // be put under a signature by the right key.
      const std::vector<u8> signature = testing::openssl_rsa(testing::Operation::kSign, their_private.get(),
                                                             RSA_PKCS1_PADDING, signed_bytes);
      const bool sound = signed_bytes == whole;
      const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> check(EVP_MD_CTX_new(), EVP_MD_CTX_free);
      // OpenSSL judges each signature too, so the library is held to the same verdict in every
      // row.
      ASSERT_EQ(EVP_DigestVerifyInit(check.get(), nullptr, md, nullptr, their_public.get()), 1);
      EXPECT_EQ(EVP_DigestVerify(check.get(), signature.data(), signature.size(), bytes_of(data).data(), 11),
                sound ? 1 : 0);
      EXPECT_EQ(Crypt_Verify_Signature(alg, pub.data(), size32(pub), bytes_of(data).data(), 11,
                                       signature.data(), size32(signature)),
                sound ? 0U : 1U);
      if (signed_bytes.empty()) {
        // Nothing was signed, so the recovered bytes fit any message; a second message shows that
        // the refusal does not hang on the first.
        EXPECT_EQ(Crypt_Verify_Signature(alg, pub.data(), size32(pub), bytes_of("other").data(), 5,
                                         signature.data(), size32(signature)),
                  1U);
      }
    }
  }
}

// ---- Envelopes and the symmetric functions.

TEST_F(Service, EnvelopesOpenToTheirDataAroundTheChunkEdges) {
  const support::TempFolder temp;
  temp.write("key.der", text_of(test_key().privateDer));
  const std::vector<u8>& pub = test_key().publicDer;
  // Data is encrypted in chunks of 4,096 bytes, so the sizes fall just below, on and just above
  // one and two chunks, at the empty input, and in a fourth chunk.
  for (const u32 size : {0U, 1U, 8U, 4095U, 4096U, 4097U, 8191U, 8192U, 8193U, 12289U}) {
    SCOPED_TRACE(size);
    std::vector<u8> data(size);
    for (u32 i = 0; i < size; ++i) data[i] = static_cast<u8>(i * 7);
    // 136 is the 128-byte RSA block plus at most 8 bytes of padding.
    std::vector<u8> envelope(size + 136), back(size + 8);
    u32 envelope_length = 0, back_length = 0;
    ASSERT_EQ(
        Crypt_Envelope_Seal(data.data(), size, envelope.data(), &envelope_length, pub.data(), size32(pub)),
        0U);
    // Padding always adds 1 to 8 bytes: 0 grows to 8, 4,095 to 4,096, 4,096 to 4,104, and 12,289
    // to 12,296. The 128 bytes of the session key block come on top.
    EXPECT_EQ(envelope_length,
              128 + (size / 4096 * 4096 == size && size > 4096 ? size + 8 : size + 8 - size % 8));

    ASSERT_EQ(Crypt_Envelope_Open(envelope.data(), envelope_length, back.data(), &back_length,
                                  temp.path("key.der").c_str()),
              0U);
    // Cutting to the reported length makes the comparison check the length along with the bytes.
    back.resize(back_length);
    EXPECT_EQ(back, data);

    // The session key is a type-2 block that OpenSSL opens too.
    const std::vector<u8> session =
        testing::openssl_rsa(testing::Operation::kDecrypt, testing::openssl_private(test_key()).get(),
                             RSA_PKCS1_PADDING, {envelope.data(), 128});
    EXPECT_EQ(session.size(), 16U);
  }
  u8 envelope[100] = {};
  u32 length = 0;
  // 100 bytes cannot even hold the 128-byte session key block, so both ways of naming the key must
  // refuse.
  EXPECT_EQ(Crypt_Envelope_Open(envelope, 100, envelope, &length, temp.path("key.der").c_str()), 1U);
  EXPECT_EQ(Crypt_Envelope_Open_By_Key(envelope, 100, envelope, &length, test_key().privateDer.data(),
                                       size32(test_key().privateDer)),
            1U);
}

// An envelope made from outside: OpenSSL's type-2 block of a session key of the given length, then the data
// under the key that a careless opener would take from it, its first 16 bytes with zeros behind.
std::vector<u8> envelope_with_session_key(size_t key_length, const std::vector<u8>& data) {
  std::vector<u8> session(key_length);
  for (size_t i = 0; i < key_length; ++i) session[i] = static_cast<u8>(0xA0 + i);
  std::vector<u8> envelope = testing::openssl_rsa(
      testing::Operation::kEncrypt, testing::openssl_public(test_key()).get(), RSA_PKCS1_PADDING, session);
  // Cuts a 17-byte session key to 16 and fills a 15-byte one with a zero, so the data really is
  // readable under the key that such an opener would use.
  session.resize(16);
  std::vector<u8> cipher(data.size() + 8);
  u32 length = 0;
  // An empty result signals the failure; the size check in the test that loops over key lengths
  // then stops it.
  if (Crypt_Sym_Encrypt(data.data(), size32(data), cipher.data(), &length, session.data()) != 0) return {};
  envelope.insert(envelope.end(), cipher.begin(), cipher.begin() + length);
  return envelope;
}

TEST_F(Service, AnEnvelopeOpensOnlyWithASessionKeyOfSixteenBytesOrMore) {
  const std::vector<u8> data = from_hex("01 02 03 04 05 06 07 08 09");
  const std::vector<u8>& key = test_key().privateDer;
  for (const size_t key_length : {15U, 16U, 17U}) {
    SCOPED_TRACE(key_length);
    const std::vector<u8> envelope = envelope_with_session_key(key_length, data);
    // Nine data bytes are padded to 16 behind the 128-byte block.
    ASSERT_EQ(envelope.size(), 128U + 16U);
    std::vector<u8> back(data.size() + 8, 0xEE);
    u32 length = 0;
    const u32 opened = Crypt_Envelope_Open_By_Key(envelope.data(), size32(envelope), back.data(), &length,
                                                  key.data(), size32(key));
    // Fifteen bytes are refused although the data would decrypt; with seventeen the first sixteen
    // serve as the key.
    EXPECT_EQ(opened, key_length < 16 ? 1U : 0U);
    if (opened == 0) {
      EXPECT_EQ(to_hex({back.data(), length}), to_hex(data));
    }
  }
  // The session key alone, with no data after it: not even the padding of an empty text.
  const std::vector<u8> bare = envelope_with_session_key(16, data);
  u8 back[16];
  u32 length = 0;
  // The envelope is passed with only its first 128 bytes. Even empty data would bring 8 bytes of
  // padding, so an absent ciphertext is an error and not an empty result.
  EXPECT_EQ(Crypt_Envelope_Open_By_Key(bare.data(), 128, back, &length, key.data(), size32(key)), 1U);
}

TEST_F(Service, SymmetricDataAroundTheChunkEdges) {
  const u8 key[16] = {1, 2, 3};
  for (const u32 size : {0U, 7U, 8U, 4095U, 4096U, 4097U, 8192U, 8200U}) {
    SCOPED_TRACE(size);
    const std::vector<u8> data(size, 0xA5);
    // Room for the worst case of padding, a full 8 bytes when the size is already a multiple of 8.
    std::vector<u8> cipher(size + 8), back(size + 8);
    u32 cipher_length = 0, back_length = 0;
    ASSERT_EQ(Crypt_Sym_Encrypt(data.data(), size, cipher.data(), &cipher_length, key), 0U);
    ASSERT_EQ(Crypt_Sym_Decrypt(cipher.data(), cipher_length, back.data(), &back_length, key), 0U);
    back.resize(back_length);
    EXPECT_EQ(back, data);
  }
}

TEST_F(Service, TheSoftDeviceCutsIntoChunksAndReportsItsFailures) {
  const u8 key[16] = {9};
  std::vector<u8> data(8192, 0x11), out(8200), back(8200);
  u32 length = 0, back_length = 0;
  struct Cut {
    u32 size, expected;
  };
  // 4,096 and 4,097 both end at 4,104, the first with 8 bytes of padding and the second with 7.
  // The 8,192-byte cut comes last because its output is decrypted below.
  for (const Cut cut : {Cut{4096, 4104}, Cut{4097, 4104}, Cut{8192, 8200}}) {
    ASSERT_EQ(Soft_Sym_Encrypt(out.data(), &length, data.data(), cut.size, key, 16), kSoftOk);
    EXPECT_EQ(length, cut.expected) << cut.size;
  }
  // The 8,200 bytes are cut into 4,096 + 4,096 + 8 whatever the encryption's cutting was.
  ASSERT_EQ(Soft_Sym_Decrypt(back.data(), &back_length, out.data(), 8200, key, 16), kSoftOk);
  EXPECT_EQ(back_length, 8192U);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Soft_Sym_Encrypt(out.data(), &length, data.data(), 16, key, 15), kSoftFailed);
  EXPECT_EQ(crypt_last_error(), kErrSymKeyLength);
  // 4,100 is not a multiple of the 8-byte block, so decryption fails with its own code and not the
  // one for a bad key length.
  EXPECT_EQ(Soft_Sym_Decrypt(back.data(), &back_length, out.data(), 4100, key, 16), kSoftFailed);
  EXPECT_EQ(crypt_last_error(), kErrSymDecrypt);
  EXPECT_EQ(Soft_Sym_Decrypt(back.data(), &back_length, out.data(), 8, key, 17), kSoftFailed);
  EXPECT_EQ(crypt_last_error(), kErrSymKeyLength);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The match covers the whole output: three failed calls must print exactly three reports and
  // nothing else. The line number is left open so that edits to the source do not break the test.
  const std::regex report("(\nError Location__File:tsapi/kfo/crypto/softrsa.cpp,Line:[0-9]+\n){3}");
  EXPECT_TRUE(std::regex_match(printed, report)) << printed;

  RSA_PUBLIC_KEY untouched{};
  // The slot has no key, and a failed call must leave the caller's record as it was.
  EXPECT_EQ(Soft_Get_Slot_Public_Key(1, &untouched), kSoftFailed);
  EXPECT_EQ(untouched.bits, 0);
}

TEST_F(Service, TheSoftDeviceGeneratesA1024BitPairWithTheExponentF4) {
  RSA_PUBLIC_KEY publicKey{};
  RSA_PRIVATE_KEY privateKey{};
  ASSERT_EQ(Soft_Gen_Key_Pair(0, &publicKey, &privateKey), kSoftOk);
  EXPECT_EQ(publicKey.bits, 1024);
  EXPECT_EQ(privateKey.bits, 1024);
  EXPECT_EQ(to_hex(publicKey.modulus), to_hex(privateKey.modulus));
  EXPECT_EQ(to_hex(publicKey.exponent), to_hex(privateKey.publicExponent));
  // The exponent is right-aligned in its 128-byte field, so 65,537 shows up in the last three
  // bytes.
  EXPECT_EQ(to_hex(Bytes(publicKey.exponent).last(3)), "01 00 01");
}

TEST_F(Service, RandomBytesComeInAnyLengthAndDifferFromCallToCall) {
  std::vector<u8> first(1000), second(1000);
  ASSERT_EQ(Crypt_Gen_Random(first.data(), 1000), 0U);
  ASSERT_EQ(Crypt_Gen_Random(second.data(), 1000), 0U);
  EXPECT_NE(first, second);
  // 1000 - 256 = 744 bytes lie beyond the first 256; were all of them zero, the call would have
  // stopped filling there.
  EXPECT_NE(std::count(first.begin() + 256, first.end(), 0), 744) << "written beyond 256 bytes";
  u8 one[16] = {}, two[16] = {};
  ASSERT_EQ(Soft_Gen_Random(one, 16), kSoftOk);
  ASSERT_EQ(Soft_Gen_Random(two, 16), kSoftOk);
  EXPECT_NE(to_hex(one), to_hex(two)) << "within one second";
  // A request for no bytes is a success and not an error.
  EXPECT_EQ(Soft_Gen_Random(one, 0), kSoftOk);
}

TEST_F(Service, WithoutTheSystemsGeneratorNothingRandomIsMade) {
  // Taken before the generator is made to fail, so that getting the key cannot be what fails.
  const testing::KeyPair& key = test_key();
  // The object needs a name: a temporary would be destroyed at the end of this statement, before
  // the calls below.
  const testing::FailingEntropy failing;
  u8 bytes[16] = {};
  EXPECT_EQ(Crypt_Gen_Random(bytes, 16), 1U);
  // After a failure the buffer still holds its zeros, so no partial output reaches the caller.
  EXPECT_EQ(to_hex(bytes), to_hex(std::vector<u8>(16)));

  u8 publicDer[kMaxPublicKeyDerLength], privateDer[kMaxPrivateKeyDerLength];
  u32 publicLength = 0, privateLength = 0;
  // This name writes no file, so the failure cannot be put down to storage.
  EXPECT_EQ(Crypt_Gen_KeyPair("keypair.out", 0, publicDer, &publicLength, privateDer, &privateLength), 1U);
  EXPECT_EQ(privateLength, 0U);

  std::vector<u8> envelope(200);
  u32 length = 0;
  EXPECT_EQ(
      Crypt_Envelope_Seal(bytes, 16, envelope.data(), &length, key.publicDer.data(), size32(key.publicDer)),
      1U);
  u8 block[64];
  // Type 2 fills with random bytes, so it reports the lack of them by a code of its own.
  EXPECT_EQ(PKCS1_Pad_Block(0, block, &length, bytes, 16, 64, 2), kPadNoRandom);
}

TEST_F(Service, KeyPartsAndVersion) {
  u32 bits = 0, major = 0, minor = 0;
  // Every part gets 128 bytes of room, though the five prime parts fill only 64.
  u8 parts[8][kRsaMaxLength];
  const std::vector<u8>& der = test_key().privateDer;
  ASSERT_EQ(Crypt_Get_Private_Key_Parts(der.data(), size32(der), &bits, parts[0], parts[1], parts[2],
                                        parts[3], parts[4], parts[5], parts[6], parts[7]),
            0U);
  EXPECT_EQ(bits, 1024U);
  const RSA_PRIVATE_KEY& record = test_key().privateKey;
  // Listed in the order of the call's output parameters, each with its width, so index i matches
  // parts[i].
  const std::pair<const u8*, u32> fields[] = {
      {record.modulus, kRsaMaxLength},
      {record.publicExponent, kRsaMaxLength},
      {record.exponent, kRsaMaxLength},
      {record.prime[0], kRsaPrimeLength},
      {record.prime[1], kRsaPrimeLength},
      {record.primeExponent[0], kRsaPrimeLength},
      {record.primeExponent[1], kRsaPrimeLength},
      {record.coefficient, kRsaPrimeLength},
  };
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(to_hex({parts[i], fields[i].second}), to_hex({fields[i].first, fields[i].second}))
        << "part " << i;
  // Input that does not decode gives 0xFFFFFFFF here, not the 1 that the other calls return.
  EXPECT_EQ(Crypt_Get_Public_Key_Parts(der.data(), 3, &bits, parts[0], parts[1]), 0xFFFFFFFFU);
  ASSERT_EQ(Crypt_Get_Public_Key_Parts(test_key().publicDer.data(), size32(test_key().publicDer), &bits,
                                       parts[0], parts[1]),
            0U);
  EXPECT_EQ(bits, 1024U);
  EXPECT_EQ(std::memcmp(parts[0], test_key().publicKey.modulus, kRsaMaxLength), 0);
  EXPECT_EQ(std::memcmp(parts[1], test_key().publicKey.exponent, kRsaMaxLength), 0);
  EXPECT_EQ(Crypt_Get_Version(&major, &minor), 0U);
  // Version 1.10 gives 1 * 100 + 10 = 110.
  EXPECT_EQ(major * 100 + minor, 110U);
  EXPECT_EQ(Crypt_Open_Device() + Crypt_Close_Device(), 0U);
}

// ---- The stand-alone padding routines.

struct PadCase {
  // By the cases below, kind 0 pads with type 2 and kind 1 with types 0 and 1; any other pairing,
  // or kind 2, is refused.
  u32 keyKind;
  u8 type;
  u32 dataLen, blockLen, expected;
};

TEST_F(Service, PaddingChecksKindTypeAndLength) {
  // Padding costs at least 11 bytes: two leading bytes, eight of filling and the separator. In a
  // 64-byte block 53 data bytes fit and 54 do not. A 10-byte block is too small even for no data,
  // a case where an unsigned 10 - 11 would wrap.
  const PadCase cases[] = {
      {0, 1, 10, 64, kPadTypeNotAllowed},
      {1, 2, 10, 64, kPadTypeNotAllowed},
      {2, 1, 10, 64, kPadBadKeyKind},
      {1, 3, 10, 64, kPadUnknownType},
      {1, 1, 54, 64, kPadDataTooLong},
      {1, 1, 53, 64, kPadOk},
      {1, 0, 53, 64, kPadOk},
      {0, 2, 53, 64, kPadOk},
      {1, 1, 0, 10, kPadDataTooLong},
  };
  const std::vector<u8> data(64, 0xDA);
  for (const PadCase& c : cases) {
    u8 block[64];
    u32 length = 0;
    EXPECT_EQ(PKCS1_Pad_Block(c.keyKind, block, &length, data.data(), c.dataLen, c.blockLen, c.type),
              c.expected)
        << c.keyKind << " " << int{c.type} << " " << c.dataLen;
  }
  u8 block[64];
  u32 length = 0;
  ASSERT_EQ(PKCS1_Pad_Block(1, block, &length, data.data(), 53, 64, 1), kPadOk);
  // With 53 data bytes the filling is 64 - 53 - 3 = 8 bytes of 0xFF, the least allowed.
  EXPECT_EQ(to_hex({block, 12}), "00 01 FF FF FF FF FF FF FF FF 00 DA");
  EXPECT_EQ(length, 64U);
  ASSERT_EQ(PKCS1_Pad_Block(1, block, &length, data.data(), 50, 64, 0), kPadOk);
  // Type 0 spends its third byte on a count: 64 - 50 - 4 = 10, written 0A. Ten zeros and the
  // separator 00 follow, and the data starts at the fifteenth byte.
  EXPECT_EQ(to_hex({block, 15}), "00 00 0A 00 00 00 00 00 00 00 00 00 00 00 DA");
  ASSERT_EQ(PKCS1_Pad_Block(0, block, &length, data.data(), 40, 64, 2), kPadOk);
  // The filling is 64 - 40 - 3 = 21 bytes, at indices 2 to 22. None may be zero, because the first
  // zero marks the end of the padding.
  EXPECT_EQ(std::count(block + 2, block + 23, 0), 0);
  EXPECT_EQ(block[23], 0);
}

// The count byte of type 0 holds at most 255: every block with a count that fits comes back whole, and a
// block that would need more is refused rather than written with its count cut.
TEST_F(Service, TypeZeroPaddingWritesOnlyCountsThatItsByteHolds) {
  constexpr u32 kBlockLength = 300;
  const std::vector<u8> data(kBlockLength, 0xDA);
  u8 block[kBlockLength], back[kBlockLength];
  u32 length = 0, backLength = 0;
  // The count is 300 - dataLen - 4, so the loop runs from 289 bytes with a count of 7 to 41 bytes
  // with a count of 255.
  for (u32 dataLen = kBlockLength - 11; dataLen >= kBlockLength - 259; --dataLen) {
    ASSERT_EQ(PKCS1_Pad_Block(1, block, &length, data.data(), dataLen, kBlockLength, 0), kPadOk) << dataLen;
    // Unpadding names the opposite kind: what kind 1 padded is undone with kind 0.
    ASSERT_EQ(PKCS1_Unpad_Block(0, back, &backLength, block, kBlockLength, kBlockLength), kPadOk) << dataLen;
    EXPECT_EQ(to_hex({back, backLength}), to_hex({data.data(), dataLen}));
  }
  // The loop ends on its shortest data, so the block still holds the largest count, 255.
  EXPECT_EQ(block[2], 0xFF);
  // The counts would be 256, 263 and 296. Cut to one byte, 263 would read as 7, a count that
  // unpadding accepts, so the data would come back wrong without an error.
  for (const u32 dataLen : {kBlockLength - 260, kBlockLength - 267, 0U}) {
    EXPECT_EQ(PKCS1_Pad_Block(1, block, &length, data.data(), dataLen, kBlockLength, 0), kPadDataTooLong)
        << dataLen;
  }
}

struct UnpadCase {
  const char* what;
  // The kind of the key that undoes the padding: 0 takes types 0 and 1, and 1 takes type 2.
  u32 keyKind;
  std::string block;
  u32 inputLen;  // 0: the block's own.
  u32 expected;
  // The data expected in hex; it is compared only in rows that succeed.
  const char* data;
};

TEST_F(Service, UnpaddingTakesWhatPaddingGivesAndRefusesTheRest) {
  const std::string ff8 = "FF FF FF FF FF FF FF FF", nz8 = "01 02 03 04 05 06 07 08";
  // Each refused row departs from a good block in one point and names the code for it. A type 0
  // count must be at least 7, cover only zeros and be followed by a 00 inside the block; types 1
  // and 2 need eight filling bytes and then a 00. An empty block is answered as a wrong first
  // byte.
  const UnpadCase cases[] = {
      {"type 1", 0, "00 01 " + ff8 + " 00 AA BB", 0, kPadOk, "AA BB"},
      {"type 1, no data", 0, "00 01 " + ff8 + " 00", 0, kPadOk, ""},
      {"type 0", 0, "00 00 07 00 00 00 00 00 00 00 00 CC", 0, kPadOk, "CC"},
      {"type 2", 1, "00 02 " + nz8 + " 00 DD", 0, kPadOk, "DD"},
      {"first byte", 0, "01 01 " + ff8 + " 00 AA", 0, kUnpadFirstByte, ""},
      {"key kind", 2, "00 01 " + ff8 + " 00 AA", 0, kPadBadKeyKind, ""},
      {"type 2 for kind 0", 0, "00 02 " + nz8 + " 00 DD", 0, kPadTypeNotAllowed, ""},
      {"type 3", 0, "00 03 " + ff8 + " 00 AA", 0, kUnpadUnknownType, ""},
      {"count 6", 0, "00 00 06 00 00 00 00 00 00 00 CC CC", 0, kUnpadBadCount, ""},
      {"count over a non-zero", 0, "00 00 07 00 00 00 01 00 00 00 00 CC", 0, kUnpadBadCount, ""},
      {"type 0 without its 00", 0, "00 00 07 00 00 00 00 00 00 00 01 CC", 0, kUnpadNoSeparator, ""},
      {"type 0 counted to its end", 0, "00 00 07 00 00 00 00 00 00 00", 0, kUnpadNoSeparator, ""},
      {"type 1 ended by 01", 0, "00 01 " + ff8 + " 01 AA", 0, kUnpadNoSeparator, ""},
      {"seven 0xFF", 0, "00 01 FF FF FF FF FF FF FF 00 AA", 0, kUnpadShortPadding, ""},
      {"type 2 of another length", 1, "00 02 " + nz8 + " 00 DD", 11, kUnpadBadLength, ""},
      {"seven bytes of type 2", 1, "00 02 01 02 03 04 05 06 07 00 DD", 0, kUnpadShortRandomPadding, ""},
      {"type 2 without its 00", 1, "00 02 " + nz8 + " 09", 0, kUnpadNoSeparator, ""},
      {"nothing", 0, "", 0, kUnpadFirstByte, ""},
  };
  for (const UnpadCase& c : cases) {
    const std::vector<u8> block = from_hex(c.block);
    u8 data[64];
    u32 length = 0;
    const u32 blockLen = size32(block);
    // Only one row gives its own input length, 11 for a block of 12, to show that the two lengths
    // must agree.
    EXPECT_EQ(PKCS1_Unpad_Block(c.keyKind, data, &length, block.data(), c.inputLen ? c.inputLen : blockLen,
                                blockLen),
              c.expected)
        << c.what;
    if (c.expected == kPadOk) {
      EXPECT_EQ(to_hex({data, length}), c.data) << c.what;
    }
  }
}

// CTest runs each test in a process of its own, so this encryption is the soft device's first call. Its pool,
// unseeded at load, must be seeded before the padding is drawn from it.
TEST(SoftDeviceInAFreshProcess, SeedsItsPoolForAPublicKeyEncryptionThatComesFirst) {
  // A plain TEST is used in place of the Service fixture, so no fixture set-up can call the device
  // first.
  const u8 data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  u8 out[kRsaMaxLength];
  u32 length = 0;
  ASSERT_EQ(Soft_RSA_Public_Encrypt(0, out, &length, data, 16, &test_key().publicKey), kSoftOk);
  ASSERT_EQ(length, kRsaMaxLength);
  // Random padding makes the ciphertext differ from run to run, so it is checked by having OpenSSL
  // decrypt it, not against a fixed value.
  EXPECT_EQ(testing::openssl_rsa(testing::Operation::kDecrypt, testing::openssl_private(test_key()).get(),
                                 RSA_PKCS1_PADDING, {out, length}),
            std::vector<u8>(data, data + 16));
}

}  // namespace
}  // namespace kfo
