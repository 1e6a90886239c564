#include "tsapi/kfo/crypto/idea.h"

#include <gmock/gmock.h>

#include <vector>

#include "tests/support/hex.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// From the cipher's description (Lai's thesis, and the Handbook of Applied Cryptography, table 7.12) and the
// designers' further test values.
const Vector kVectors[] = {
    {"00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08", "00 00 00 01 00 02 00 03", "11 FB ED 2B 01 98 6D E5"},
    {"00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08", "01 02 03 04 05 06 07 08", "54 0E 5F EA 18 C2 F8 B1"},
    {"00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08", "00 19 32 4B 64 7D 96 AF", "9F 0A 0A B6 E1 0C ED 78"},
    {"00 64 00 C8 01 2C 01 90 01 F4 02 58 02 BC 03 20", "05 32 0A 64 14 C8 19 FA", "65 BE 87 E7 A2 53 8A ED"},
    {"9D 40 75 C1 03 BC 32 2A FB 03 E7 BE 6A B3 00 06", "08 08 08 08 08 08 08 08", "F5 DB 1A C4 5E 5E F9 F9"},
};

TEST(Idea, EncryptsThePublishedVectorsAndDecryptsThemBack) {
  for (const Vector& vector : kVectors) {
    const std::vector<u8> key = from_hex(vector.key), plain = from_hex(vector.plain);
    u8 cipher[8], back[8];
    IDEA_ECB_Encrypt(plain.data(), 1, cipher, key.data());
    EXPECT_EQ(to_hex(cipher), vector.cipher) << vector.key;
    IDEA_ECB_Decrypt(cipher, 1, back, key.data());
    EXPECT_EQ(to_hex(back), vector.plain);
  }
}

TEST(Idea, MultiplicationModulo65537) {
  EXPECT_EQ(IDEA_Mul(0, 0), 1);  // 65,536 x 65,536.
  EXPECT_EQ(IDEA_Mul(0, 2), 65535);
  EXPECT_EQ(IDEA_Mul(256, 256), 0);  // 65,536.
  EXPECT_EQ(IDEA_Mul_Inverse(0), 0);
  EXPECT_EQ(IDEA_Mul_Inverse(1), 1);
  for (u32 x = 2; x < 65536; x += 251)
    EXPECT_EQ(IDEA_Mul(static_cast<u16>(x), IDEA_Mul_Inverse(static_cast<u16>(x))), 1) << x;
}

const u8 kKey[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                     0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};

std::string encrypted_block(const char* hex) {
  u8 out[8];
  IDEA_ECB_Encrypt(from_hex(hex).data(), 1, out, kKey);
  return to_hex(out);
}

TEST(Idea, ASingleChunkIsPaddedWithOneAndZerosToWholeBlocks) {
  std::vector<u8> data(4096, 0x77), out(4104), back(4104);
  u16 length = 0, back_length = 0;
  ASSERT_EQ(Sym_Encrypt_Step(kSymSingleChunk, data.data(), 0, out.data(), &length, kKey), kSymOk);
  EXPECT_EQ(to_hex({out.data(), length}), encrypted_block("01 00 00 00 00 00 00 00"));
  ASSERT_EQ(Sym_Decrypt_Step(kSymSingleChunk, back.data(), &back_length, out.data(), length, kKey), kSymOk);
  EXPECT_EQ(back_length, 0);

  for (const u16 size : {u16{8}, u16{13}, u16{4095}}) {
    ASSERT_EQ(Sym_Encrypt_Step(kSymLastChunk, data.data(), size, out.data(), &length, kKey), kSymOk);
    EXPECT_EQ(length, (size / 8 + 1) * 8U) << size;
    ASSERT_EQ(Sym_Decrypt_Step(kSymLastChunk, back.data(), &back_length, out.data(), length, kKey), kSymOk);
    EXPECT_EQ(back_length, size);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + size, data.begin()));
  }
  // A chunk of 4,096 bytes grows past what one step decrypts: a longer text is cut anew for decryption.
  ASSERT_EQ(Sym_Encrypt_Step(kSymSingleChunk, data.data(), 4096, out.data(), &length, kKey), kSymOk);
  EXPECT_EQ(length, 4104);
  EXPECT_EQ(Sym_Decrypt_Step(kSymSingleChunk, back.data(), &back_length, out.data(), length, kKey),
            kSymChunkTooLong);

  ASSERT_EQ(Sym_Encrypt_Step(kSymFirstChunk, data.data(), 4096, out.data(), &length, kKey), kSymOk);
  EXPECT_EQ(length, 4096);
  EXPECT_EQ(to_hex({out.data() + 4088, 8}), encrypted_block("77 77 77 77 77 77 77 77"));
}

struct StepCase {
  const char* what;
  u16 (*step)(u16 mode, u16 length);
  u16 mode, length, code;
};

u16 encrypt(u16 mode, u16 length) {
  static std::vector<u8> in(70000), out(70008);
  u16 out_length = 0;
  return Sym_Encrypt_Step(mode, in.data(), length, out.data(), &out_length, kKey);
}

u16 decrypt(u16 mode, u16 length) {
  static std::vector<u8> in(70000), out(70008);
  u16 out_length = 0;
  return Sym_Decrypt_Step(mode, out.data(), &out_length, in.data(), length, kKey);
}

u16 chain(u16 mode, u16 length) {
  static std::vector<u8> in(70000);
  IDEA_CHAIN_CONTEXT context{};
  u8 check[8];
  return Sym_Chain_Step(mode, in.data(), length, check, &context);
}

TEST(Idea, StepsRefuseTheLengthsAndModesTheyDoNotServe) {
  const StepCase cases[] = {
      {"encrypt, middle chunk short", encrypt, 2, 4095, kSymNotAWholeChunk},
      {"encrypt, single chunk long", encrypt, 4, 4097, kSymChunkTooLong},
      {"encrypt, mode 5", encrypt, 5, 8, kSymUnknownMode},
      {"decrypt, 12 bytes", decrypt, 4, 12, kSymNotWholeBlocks},
      {"decrypt, first chunk short", decrypt, 1, 4088, kSymNotWholeBlocks},
      {"decrypt, last chunk long", decrypt, 3, 4104, kSymChunkTooLong},
      {"decrypt, negative length", decrypt, 3, 0x8000, kSymChunkTooLong},
      {"decrypt, mode 0", decrypt, 0, 8, kSymUnknownMode},
      {"chain, first chunk short", chain, 1, 8, kSymChainNotAWholeChunk},
      {"chain, last chunk long", chain, 3, 4097, kSymChunkTooLong},
      {"chain, mode 9", chain, 9, 8, kSymUnknownMode},
  };
  for (const StepCase& c : cases) EXPECT_EQ(c.step(c.mode, c.length), c.code) << c.what;

  // A last block without 0x01 in it.
  u8 block[8], out[8];
  u16 length = 0;
  IDEA_ECB_Encrypt(from_hex("02 02 02 02 02 02 02 02").data(), 1, block, kKey);
  EXPECT_EQ(Sym_Decrypt_Step(kSymSingleChunk, out, &length, block, 8, kKey), kSymNoPadding);
}

TEST(Idea, TheChainedModeFoldsThePaddedMessageIntoItsCheckValue) {
  IDEA_CHAIN_CONTEXT context{};
  std::copy(std::begin(kKey), std::end(kKey), context.key);
  u8 check[8], expected[8];

  ASSERT_EQ(Sym_Chain_Step(kSymSingleChunk, nullptr, 0, check, &context), kSymOk);
  u8 swapped[8] = {0x00, 0x01};
  IDEA_ECB_Encrypt(swapped, 1, expected, kKey);
  for (int i = 0; i < 8; i += 2) std::swap(expected[i], expected[i + 1]);
  EXPECT_EQ(to_hex(check), to_hex(expected));

  std::vector<u8> data(4096 + 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i);
  ASSERT_EQ(Sym_Chain_Step(kSymFirstChunk, data.data(), 4096, check, &context), kSymOk);
  ASSERT_EQ(Sym_Chain_Step(kSymLastChunk, data.data() + 4096, 20, check, &context), kSymOk);
  std::vector<u8> padded = data;
  padded.insert(padded.end(), {1, 0, 0, 0});
  u8 whole[8] = {};
  IDEA_Chain_Encrypt(padded.data(), static_cast<u16>(padded.size() / 8), whole, kKey);
  EXPECT_EQ(to_hex(check), to_hex(whole));
}

}  // namespace
}  // namespace kfo
