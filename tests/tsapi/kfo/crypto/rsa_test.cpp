/*
 * Tests the library's RSA against OpenSSL and against itself: raw block operations, both PKCS#1
 * paddings, length and record checks, key generation and the prime filter. Most tests borrow the
 * shared key pair and hand its DER to OpenSSL, then compare results byte for byte or let each side
 * undo the other's work. Where a padded block itself matters, the raw operation of the opposite
 * key exposes or forges it. Tests that need other keys generate them or fill the records by hand.
 */
#include "tsapi/kfo/crypto/rsa.h"

#include <gmock/gmock.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/hex.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tsapi/kfo/crypto/key_codec.h"

namespace kfo {
namespace {

using testing::KeyPair;
using testing::openssl_private;
using testing::openssl_public;
using testing::openssl_refuses;
using testing::openssl_rsa;
using testing::Operation;
using testing::test_key;

// The bytes of a 1,024-bit modulus, 128. A padded block spends at least 11 of them on 00, the
// type, eight padding bytes and the separator 00, which leaves k - 11 = 117 for data.
constexpr u32 k = kRsaMaxLength;

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::vector<u8> random_bytes(size_t size, u32 seed) {
  std::mt19937 random(seed);
  std::vector<u8> bytes(size);
  for (u8& byte : bytes) byte = static_cast<u8>(random());
  return bytes;
}

// ---- Against OpenSSL.

TEST(Rsa, AGeneratedKeyIsOneThatOpenSslChecksAndTheRawOperationsAgreeWithItsOwn) {
  const KeyPair& key = test_key();
  const testing::Pkey theirs = openssl_private(key);
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(
      EVP_PKEY_CTX_new(theirs.get(), nullptr), EVP_PKEY_CTX_free);
  // Checks that the parts of the key fit together, not merely that the DER can be read.
  EXPECT_EQ(EVP_PKEY_check(check.get()), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(theirs.get()), 1024);
  // Both primes are big-endian in fields of equal width, so comparing bytes compares the numbers.
  EXPECT_GT(std::memcmp(key.privateKey.prime[0], key.privateKey.prime[1], kRsaPrimeLength), 0) << "p > q";

  for (u32 seed = 0; seed < 8; ++seed) {
    std::vector<u8> in = random_bytes(k, seed);
    // Keeps the number below the modulus, which the raw operations require: the remainder is less
    // than the modulus's first byte. With a first byte of 0xC5, 0xF0 becomes 0x2B.
    in[0] = static_cast<u8>(in[0] % key.publicKey.modulus[0]);
    // The first round takes the number zero, whose result must still come out at OpenSSL's full
    // width.
    if (seed == 0) std::fill(in.begin(), in.end(), 0);
    u8 out[k];
    u32 length = 0;
    ASSERT_EQ(RSA_Private_Block(out, &length, in.data(), k, &key.privateKey), kRsaOk);
    // Without padding, signing is the bare private operation and encrypting the bare public one.
    // The private key holds the public numbers as well, so it serves for both.
    EXPECT_EQ(support::to_hex({out, length}),
              support::to_hex(openssl_rsa(Operation::kSign, theirs.get(), RSA_NO_PADDING, in)));
    ASSERT_EQ(RSA_Public_Block(out, &length, in.data(), k, &key.publicKey), kRsaOk);
    EXPECT_EQ(support::to_hex({out, length}),
              support::to_hex(openssl_rsa(Operation::kEncrypt, theirs.get(), RSA_NO_PADDING, in)));
  }
}

TEST(Rsa, SignaturesAndTypeTwoBlocksCrossWithOpenSslBothWays) {
  const KeyPair& key = test_key();
  const testing::Pkey theirs = openssl_private(key), their_public = openssl_public(key);
  RAND_POOL pool = testing::seeded_pool();
  // From the empty message to the longest that fits, k - 11 = 117.
  for (const u32 size : {0U, 1U, 35U, 117U}) {
    SCOPED_TRACE(size);
    const std::vector<u8> data = random_bytes(size, size);
    u8 out[k], back[k];
    u32 length = 0, back_length = 0;

    ASSERT_EQ(RSA_Private_Encrypt(out, &length, data.data(), size32(data), &key.privateKey), kRsaOk);
    // Recovery uses only the public key, read from its own DER, so that encoding is tested here
    // too.
    EXPECT_EQ(openssl_rsa(Operation::kRecover, their_public.get(), RSA_PKCS1_PADDING, {out, length}), data);
    const std::vector<u8> signature = openssl_rsa(Operation::kSign, theirs.get(), RSA_PKCS1_PADDING, data);
    EXPECT_EQ(support::to_hex(signature), support::to_hex({out, length})) << "type 1 is deterministic";
    ASSERT_EQ(RSA_Public_Decrypt(back, &back_length, signature.data(), size32(signature), &key.publicKey),
              kRsaOk);
    EXPECT_EQ(std::vector<u8>(back, back + back_length), data);

    // Type 2 padding is random, so two ciphertexts of the same data differ. They can't be compared
    // as signatures are; each side has to decrypt what the other sealed.
    ASSERT_EQ(RSA_Public_Encrypt(out, &length, data.data(), size32(data), &key.publicKey, &pool), kRsaOk);
    EXPECT_EQ(openssl_rsa(Operation::kDecrypt, theirs.get(), RSA_PKCS1_PADDING, {out, length}), data);
    const std::vector<u8> sealed =
        openssl_rsa(Operation::kEncrypt, their_public.get(), RSA_PKCS1_PADDING, data);
    ASSERT_EQ(RSA_Private_Decrypt(back, &back_length, sealed.data(), size32(sealed), &key.privateKey),
              kRsaOk);
    EXPECT_EQ(std::vector<u8>(back, back + back_length), data);
  }
}

// ---- Paddings that must not pass. Each block is made into a number with the other key's raw operation.

struct Forgery {
  // Shown in the trace, so that a failure names its row.
  const char* what;
  u8 type;             // Which check sees it: 1 the signature check, 2 the decryption.
  std::string prefix;  // Hex of the block's first bytes.
  // Must not be zero: a 00 in the filler would act as the separator in the rows that are meant to
  // have none.
  u8 filler;           // The rest, up to k bytes.
};

TEST(Rsa, ForgedPaddingsAreRefusedAsOpenSslRefusesThem) {
  const KeyPair& key = test_key();
  const testing::Pkey theirs = openssl_private(key), their_public = openssl_public(key);
  // Seven bytes are one short of the eight that PKCS#1 asks for. Rows that break another rule add
  // an eighth, FF or 88, so that the padding's length is not what fails them.
  const std::string ff7 = "FF FF FF FF FF FF FF", nz7 = "11 22 33 44 55 66 77";
  const Forgery forgeries[] = {
      {"type 2 where 1 belongs", 1, "00 02 " + ff7 + " FF 00", 0x5A},
      {"seven bytes of 0xFF", 1, "00 01 " + ff7 + " 00", 0x5A},
      {"a run of 0xFF ended by 01", 1, "00 01 " + ff7 + " FF 01", 0x5A},
      {"no separator", 1, "00 01", 0xFF},
      {"a first byte of 01", 1, "01 01 " + ff7 + " FF 00", 0x5A},
      {"type 1 where 2 belongs", 2, "00 01 " + ff7 + " FF 00", 0x5A},
      {"seven bytes of padding", 2, "00 02 " + nz7 + " 00", 0x5A},
      {"a zero straight after the type", 2, "00 02 00", 0x5A},
      {"no separator", 2, "00 02", 0x5A},
      {"a first byte of 01", 2, "01 02 " + nz7 + " 88 00", 0x5A},
  };
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.what);
    std::vector<u8> block = support::from_hex(forgery.prefix);
    // Keeps the prefix and appends the filler up to 128 bytes.
    block.resize(k, forgery.filler);
    u8 number[k], out[k];
    u32 length = 0;
    if (forgery.type == 1) {
      // The public operation inside RSA_Public_Decrypt turns this number back into the forged
      // block. Even a block that starts with 01 is below the modulus, whose top bit is set, so the
      // refusal must come from the padding check and not from the range check.
      ASSERT_EQ(RSA_Private_Block(number, &length, block.data(), k, &key.privateKey), kRsaOk);
      EXPECT_EQ(RSA_Public_Decrypt(out, &length, number, k, &key.publicKey), kRsaBadData);
      EXPECT_TRUE(openssl_refuses(Operation::kRecover, their_public.get(), RSA_PKCS1_PADDING, {number, k}));
    } else {
      // The mirror case: anyone with the public key can make such a number, and the private
      // operation brings the block back.
      ASSERT_EQ(RSA_Public_Block(number, &length, block.data(), k, &key.publicKey), kRsaOk);
      EXPECT_EQ(RSA_Private_Decrypt(out, &length, number, k, &key.privateKey), kRsaBadData);
      // This holds because the helper turns implicit rejection off; otherwise OpenSSL 3 could
      // answer with random bytes and report success.
      EXPECT_TRUE(openssl_refuses(Operation::kDecrypt, theirs.get(), RSA_PKCS1_PADDING, {number, k}));
    }
  }
}

// ---- Lengths, records and the pool.

TEST(Rsa, LengthsAtTheirLimits) {
  const KeyPair& key = test_key();
  // One byte more than the 117 that fit, so the same buffer serves both sides of the limit.
  const std::vector<u8> data(118, 0x33);
  // One byte longer than a block, so that an input length of k + 1 still lies inside the array.
  u8 out[k + 1], block[k];
  u32 length = 0;
  ASSERT_EQ(RSA_Private_Encrypt(out, &length, data.data(), 117, &key.privateKey), kRsaOk);
  // Undoes the private operation without stripping the padding, so the block can be looked at: 128
  // - 117 leaves 11 bytes, of which eight are 0xFF.
  ASSERT_EQ(RSA_Public_Block(block, &length, out, k, &key.publicKey), kRsaOk);
  EXPECT_EQ(support::to_hex({block, 11}), "00 01 FF FF FF FF FF FF FF FF 00") << "exactly eight 0xFF";
  EXPECT_EQ(RSA_Private_Encrypt(out, &length, data.data(), 118, &key.privateKey), kRsaBadLength);

  RAND_POOL pool = testing::seeded_pool();
  EXPECT_EQ(RSA_Public_Encrypt(out, &length, data.data(), 118, &key.publicKey, &pool), kRsaBadLength);
  EXPECT_EQ(RSA_Public_Decrypt(out, &length, out, k + 1, &key.publicKey), kRsaBadLength);
  EXPECT_EQ(RSA_Private_Decrypt(out, &length, out, k + 1, &key.privateKey), kRsaBadLength);
}

// The padding of type 2 is the pool's stream, drawn a byte at a time, with every zero drawn again. The pool
// here is seeded with fixed bytes whose stream holds zeros among its first 117 bytes.
TEST(Rsa, TypeTwoPaddingIsThePoolsStreamWithoutItsZeros) {
  const KeyPair& key = test_key();
  RAND_POOL pool{};
  std::vector<u8> stream(300);
  // About 37 of 100 random streams have a zero among 117 bytes, so a seed is soon found; the limit
  // of 50 keeps the loop from running on if the generator is broken.
  for (u8 seed = 0;; ++seed) {
    ASSERT_LT(seed, 50) << "no seed gives a zero";
    Rand_Init(&pool);
    // 256 bytes are what a fresh pool asks for; with fewer it would hand out nothing.
    const std::vector<u8> bytes(256, seed);
    Rand_Update(&pool, bytes.data(), 256);
    // The stream is read from a copy, so that pool itself still stands at its start when
    // RSA_Public_Encrypt draws from it.
    RAND_POOL probe = pool;
    Rand_Generate_Bytes(stream.data(), size32(stream), &probe);
    // The zero must fall within the first 117 bytes, as a later one might never be drawn for the
    // padding.
    if (std::count(stream.begin(), stream.begin() + 117, 0) > 0) break;
  }
  // What is left is the expected padding. 300 bytes were drawn so that well over 117 remain once
  // the zeros are gone.
  std::erase(stream, 0);
  const std::vector<u8> data(8, 0x33);
  u8 out[k], block[k];
  u32 length = 0;
  ASSERT_EQ(RSA_Public_Encrypt(out, &length, data.data(), 8, &key.publicKey, &pool), kRsaOk);
  ASSERT_EQ(RSA_Private_Block(block, &length, out, k, &key.privateKey), kRsaOk);
  EXPECT_EQ(support::to_hex({block, 2}), "00 02");
  // The block is 2 + 117 + 1 + 8 = 128 bytes: the type, the padding, the separator and the data.
  // The padding is therefore k - 11 bytes from offset 2.
  EXPECT_EQ(support::to_hex({block + 2, k - 11}), support::to_hex({stream.data(), k - 11}));
  EXPECT_EQ(support::to_hex({block + k - 9, 9}), "00 33 33 33 33 33 33 33 33");
}

TEST(Rsa, AnInputIsComparedWithTheModulusOverItsWholeLength) {
  const KeyPair& key = test_key();
  u8 out[k];
  u32 length = 0;
  // The modulus itself is the smallest number out of range, so a comparison that let equality
  // through would show here.
  EXPECT_EQ(RSA_Public_Block(out, &length, key.publicKey.modulus, k, &key.publicKey), kRsaBadData);
  EXPECT_EQ(RSA_Private_Block(out, &length, key.publicKey.modulus, k, &key.privateKey), kRsaBadData);

  // 300 bytes: leading zeros count for nothing, a leading 01 makes it larger than any modulus.
  std::vector<u8> in(300, 0);
  // The number 2, in far more bytes than the modulus has. The raw operations go by value and
  // accept it, while the padded ones refuse even k + 1 bytes by length.
  in.back() = 2;
  ASSERT_EQ(RSA_Public_Block(out, &length, in.data(), size32(in), &key.publicKey), kRsaOk);
  // The last 128 bytes still read as 2, so code that looked only at those would accept the number.
  in[0] = 1;
  EXPECT_EQ(RSA_Public_Block(out, &length, in.data(), size32(in), &key.publicKey), kRsaBadData);
  EXPECT_EQ(RSA_Private_Block(out, &length, in.data(), size32(in), &key.privateKey), kRsaBadData);
}

TEST(Rsa, RecordsFromOutsideThatCannotBeServedGiveAStatus) {
  const KeyPair& key = test_key();
  // The number 2 to the power 1,008, below the 1,024-bit modulus, so that no refusal below is due
  // to the input's size.
  const u8 in[k] = {0, 1};
  u8 out[k];
  u32 length = 0;
  RAND_POOL pool = testing::seeded_pool();

  RSA_PUBLIC_KEY zero{};
  // The size is acceptable and only the modulus is zero, hence bad data rather than a bad size.
  zero.bits = 1024;
  EXPECT_EQ(RSA_Public_Block(out, &length, in, k, &zero), kRsaBadData);

  // From here the modulus stays genuine and only the stated size is wrong.
  RSA_PUBLIC_KEY wide = key.publicKey;
  wide.bits = 2048;
  EXPECT_EQ(RSA_Public_Block(out, &length, in, k, &wide), kRsaBadModulusSize);
  EXPECT_EQ(RSA_Public_Encrypt(out, &length, in, 16, &wide, &pool), kRsaBadModulusSize);
  EXPECT_EQ(RSA_Public_Decrypt(out, &length, in, k, &wide), kRsaBadModulusSize);
  wide.bits = 0;
  EXPECT_EQ(RSA_Public_Block(out, &length, in, k, &wide), kRsaBadModulusSize);
  wide.bits = 512;  // The modulus is longer than 64 bytes.
  // The input is cut to the 64 bytes that 512 bits allow, so its length is in order and the
  // mismatch between bits and modulus is what gets refused.
  EXPECT_EQ(RSA_Public_Block(out, &length, in, 64, &wide), kRsaBadModulusSize);
  wide.bits = 1016;  // One byte shorter than the modulus.
  EXPECT_EQ(RSA_Public_Block(out, &length, in, k - 1, &wide), kRsaBadModulusSize);

  RSA_PRIVATE_KEY broken = key.privateKey;
  // With q zero there is nothing to reduce by; the call has to return a status instead of
  // dividing.
  std::fill(std::begin(broken.prime[1]), std::end(broken.prime[1]), 0);
  EXPECT_EQ(RSA_Private_Block(out, &length, in, k, &broken), kRsaBadData);
  broken = key.privateKey;
  // One more than the largest size, 1,024.
  broken.bits = 1025;
  EXPECT_EQ(RSA_Private_Encrypt(out, &length, in, 16, &broken), kRsaBadModulusSize);
  EXPECT_EQ(RSA_Private_Decrypt(out, &length, in, k, &broken), kRsaBadModulusSize);

  // p and q exchanged: no longer p > q, still the same numbers.
  broken = key.privateKey;
  std::swap(broken.prime[0], broken.prime[1]);
  // The prime exponents and the coefficient keep their old places, so only the status is checked
  // and out is not compared.
  EXPECT_EQ(RSA_Private_Block(out, &length, in, k, &broken), kRsaOk);
}

// A record from outside whose q is the larger prime and a digit longer than p: the private operation still
// undoes the public one.
TEST(Rsa, APrivateRecordWhoseSecondPrimeIsTheLongerStillWorks) {
  // Writes the number right-aligned and clears the bytes before it: "010001" goes into the last
  // three bytes of the field. The fields are big-endian, so a left-aligned number would be a far
  // larger one.
  const auto set = [](auto& field, std::string_view hex) {
    std::fill(std::begin(field), std::end(field), 0);
    for (size_t i = 0; i < hex.size() / 2; ++i) {
      field[std::size(field) - hex.size() / 2 + i] =
          static_cast<u8>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
  };
  RSA_PUBLIC_KEY publicKey{};
  RSA_PRIVATE_KEY privateKey{};
  // 992 bits are 124 bytes. Here p has 60 bytes and q 64, so code that sized its work by p alone
  // would cut q short.
  publicKey.bits = privateKey.bits = 992;
  set(publicKey.modulus,
      "c91b18559c466ae931b797c591cd2e63dd468de9484a45ee5b4313d3946ad24405c7c47c5bed4a461235d39673e37229"
      "0dcace6f96627e41ffb266759aaae06bcf81c99f1f55968d53c37c848c53c5d34412e46ae6f3a471c83dcadd3dff8b71"
      "32e2016a4846c160c84ffececa6ad4be6d62b3b446494a20dfd30649");
  set(publicKey.exponent, "010001");
  std::copy(std::begin(publicKey.modulus), std::end(publicKey.modulus), privateKey.modulus);
  set(privateKey.prime[0],
      "db6ded3d0d49e0c19b8ee3c50831e2cc4a75fa4e01408006f2a4665f1e8ba9d2eedede2d48b2b8b3df203885a8ec18ba"
      "2102f21e5c9ffa154e6661d1");
  set(privateKey.prime[1],
      "ea9f623e45badfe1cea81e2a7bef4ccf744a742d6fe8af670f6bb19f10235fb0f4318c5a18454b0ac16f256e6a068787"
      "a844e8b5f3d97479b04309ec742642f9");
  set(privateKey.primeExponent[0],
      "5b37bb63a1de905c6bba5edd4da6cf4d75b6cdb317ba247ebee7b0d6e1efd54d2697e76c93c818184e2d2ad205830054"
      "7fdca5a211873f8313f063c1");
  set(privateKey.primeExponent[1],
      "d5c138047c0af1860c7d665e5663829b4edbb654df2c2301c62edbb88b3f6f230c9747c39d7124193c7a42a401bcc925"
      "72ccb527706ea18b6c66e757a1ca6a21");
  set(privateKey.coefficient,
      "40adeb3de480592a1afe21eb7089e663e09de4399514e26c21ebb297e658d3b1933bc62a339cfa34e12da8b9fedf71e0"
      "e893881998d774d43fd69a03");

  constexpr u32 kBlock = 124;
  std::vector<u8> in = random_bytes(kBlock, 7);
  // Below the modulus's first byte, 0xC9, which keeps the number in range.
  in[0] = 0x5A;
  u8 sealed[k], opened[k];
  u32 sealedLength = 0, openedLength = 0;
  ASSERT_EQ(RSA_Public_Block(sealed, &sealedLength, in.data(), kBlock, &publicKey), kRsaOk);
  // The CRT values must rebuild the input exactly, though the usual order p > q does not hold.
  ASSERT_EQ(RSA_Private_Block(opened, &openedLength, sealed, sealedLength, &privateKey), kRsaOk);
  EXPECT_EQ(support::to_hex({opened, openedLength}), support::to_hex(in));
}

TEST(Rsa, KeyGenerationKeepsToItsSizesAndExponents) {
  RAND_POOL pool{};
  RSA_PUBLIC_KEY publicKey{};
  RSA_PRIVATE_KEY privateKey{};
  // Just outside the accepted sizes on either side; 508 below and 1,024 in the shared key are the
  // limits that work.
  for (const u32 bits : {507U, 1025U}) {
    const RSA_KEY_GEN_PARAMS params = {bits, 1};
    EXPECT_EQ(RSA_Gen_Key_Pair(&publicKey, &privateKey, &params, &pool), kRsaBadModulusSize);
    EXPECT_EQ(pool.bytesNeeded, 0U) << "the pool is reseeded before the check";
    EXPECT_EQ(publicKey.bits, 0) << "nothing is written";
  }

  const RSA_KEY_GEN_PARAMS params = {508, 0};
  ASSERT_EQ(RSA_Gen_Key_Pair(&publicKey, &privateKey, &params, &pool), kRsaOk);
  EXPECT_EQ(publicKey.bits, 508);
  const std::unique_ptr<BIGNUM, decltype(&BN_free)> n(BN_bin2bn(publicKey.modulus, k, nullptr), BN_free);
  // Counts from the highest bit that is set, so a modulus that came out a bit short fails.
  EXPECT_EQ(BN_num_bits(n.get()), 508);
  EXPECT_EQ(support::to_hex({publicKey.exponent + k - 2, 2}), "00 03");
  EXPECT_GT(std::memcmp(privateKey.prime[0], privateKey.prime[1], kRsaPrimeLength), 0);

  const u8 data[] = {1, 2, 3};
  u8 out[k], back[k];
  u32 length = 0, back_length = 0;
  // The pool was seeded by the key generation above, so it can supply the padding.
  ASSERT_EQ(RSA_Public_Encrypt(out, &length, data, 3, &publicKey, &pool), kRsaOk);
  // 508 bits round up to 64 bytes, and the output has the length of this modulus, not k.
  EXPECT_EQ(length, 64U);
  ASSERT_EQ(RSA_Private_Decrypt(back, &back_length, out, length, &privateKey), kRsaOk);
  EXPECT_EQ(support::to_hex({back, back_length}), "01 02 03");

  // 65,537 in hex; the shared key was asked for with useF4 set, the one above without it.
  EXPECT_EQ(support::to_hex({test_key().publicKey.exponent + k - 3, 3}), "01 00 01");
}

// A fault in the bounds or the filter of the prime search shows only in some keys: eight of them, of sizes
// even and odd, most with the exponent 3, for which about half of all primes p have 3 dividing p - 1.
TEST(Rsa, EveryGeneratedKeyHasPrimesWithTheirTopTwoBitsSetAndPrimeToTheExponent) {
  using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
  const auto bn = [](const u8* bytes, int length) { return Bn(BN_bin2bn(bytes, length, nullptr), BN_free); };
  const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  RAND_POOL pool{};
  const RSA_KEY_GEN_PARAMS requests[] = {{508, 0}, {509, 0}, {511, 0},  {512, 0},
                                         {575, 0}, {640, 0}, {1023, 0}, {1024, 1}};
  for (const RSA_KEY_GEN_PARAMS& request : requests) {
    SCOPED_TRACE(request.bits);
    KeyPair key{};
    ASSERT_EQ(RSA_Gen_Key_Pair(&key.publicKey, &key.privateKey, &request, &pool), kRsaOk);
    // An odd bit goes to p: 509 gives 255 and 254, while 508 gives 254 twice.
    const int pBits = static_cast<int>(request.bits + 1) / 2, qBits = static_cast<int>(request.bits) - pBits;
    const Bn n = bn(key.publicKey.modulus, k), e = bn(key.publicKey.exponent, k);
    EXPECT_EQ(BN_num_bits(n.get()), static_cast<int>(request.bits));
    EXPECT_EQ(BN_get_word(e.get()), request.useF4 ? 65537U : 3U);
    EXPECT_GT(std::memcmp(key.privateKey.prime[0], key.privateKey.prime[1], kRsaPrimeLength), 0) << "p > q";
    for (const auto& [prime, bits] :
         {std::pair{key.privateKey.prime[0], pBits}, {key.privateKey.prime[1], qBits}}) {
      // The second copy is there because BN_sub_word changes its number in place, and p is still
      // needed whole.
      const Bn p = bn(prime, kRsaPrimeLength), p_minus_1 = bn(prime, kRsaPrimeLength), gcd(BN_new(), BN_free);
      EXPECT_EQ(BN_num_bits(p.get()), bits);
      // With its top two bits set each prime is at least 3/4 of its power of two. The product is
      // then at least 9/16 of the full range, above one half, so the modulus never loses a bit.
      EXPECT_TRUE(BN_is_bit_set(p.get(), bits - 2)) << "the second bit from the top";
      EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);
      BN_sub_word(p_minus_1.get(), 1);
      // The private exponent is the inverse of e modulo p - 1 and q - 1, and exists only if e
      // shares no factor with either. With e = 3, a prime such as 7 is ruled out, since 6 is
      // divisible by 3.
      BN_gcd(gcd.get(), p_minus_1.get(), e.get(), ctx.get());
      EXPECT_TRUE(BN_is_one(gcd.get())) << "p - 1 shares a factor with e";
    }
    // OpenSSL checks the rest: n = p q, d e = 1 mod lcm(p - 1, q - 1), the CRT values.
    u8 der[kMaxPrivateKeyDerLength];
    u32 length = 0;
    ASSERT_EQ(Der_Encode_RSA_Private_Key(&key.privateKey, der, &length), 0U);
    // openssl_private reads only this field, so publicDer can stay empty.
    key.privateDer.assign(der, der + length);
    const testing::Pkey theirs = openssl_private(key);
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(
        EVP_PKEY_CTX_new(theirs.get(), nullptr), EVP_PKEY_CTX_free);
    EXPECT_EQ(EVP_PKEY_check(check.get()), 1);
  }
}

TEST(Rsa, AnUnseededPoolGivesNoPadding) {
  RAND_POOL pool{};
  // An initialised pool still needs all of its 256 seed bytes.
  Rand_Init(&pool);
  u8 out[k] = {};
  // A value that no output would have here, to show that the refusal leaves length untouched.
  u32 length = 7;
  EXPECT_EQ(RSA_Public_Encrypt(out, &length, out, 16, &test_key().publicKey, &pool), kRsaNeedsSeed);
  EXPECT_EQ(length, 7U);
}

TEST(Rsa, PrimeFilter) {
  // Digits run from the lowest up, so {7, 0} is still 7, with a leading zero digit that must not
  // change the answer.
  const Digit seven[] = {7, 0}, three[] = {3}, five[] = {5};
  EXPECT_EQ(RSA_Filter_Prime(seven, 2, three, 1), 0) << "6 and 3";
  EXPECT_EQ(RSA_Filter_Prime(seven, 2, five, 1), 1) << "6 and 5";
  // The filter takes one off its first number before it compares; this function does not, so the
  // same 7 and 3 pass here and fail above.
  EXPECT_EQ(BigNum_RelativelyPrime(seven, 2, three, 1), 1);
}

}  // namespace
}  // namespace kfo
