/*
 * The block cipher is checked against known vectors first, and its block functions then supply the
 * expected values for the chunked steps. A long message goes through a step function as a first
 * chunk, middle chunks and a last one; a message of at most 4,096 bytes goes as a single chunk.
 * First and middle chunks must have 4,096 bytes, while last and single ones are padded with 0x01
 * and zeros to blocks of eight. Sym_Chain_Step carries its state from call to call in an
 * IDEA_CHAIN_CONTEXT, so its chunks must come in order through one context.
 */
#include "tsapi/kfo/crypto/idea.h"

#include <gmock/gmock.h>

#include <vector>

#include "tests/support/hex.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;

// Hex texts that are compared with to_hex's output as strings, so spacing and upper case must
// match it exactly.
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
    // The count is in blocks of eight bytes, not in bytes.
    IDEA_ECB_Encrypt(plain.data(), 1, cipher, key.data());
    EXPECT_EQ(to_hex(cipher), vector.cipher) << vector.key;
    IDEA_ECB_Decrypt(cipher, 1, back, key.data());
    EXPECT_EQ(to_hex(back), vector.plain);
  }
}

TEST(Idea, MultiplicationModulo65537) {
  EXPECT_EQ(IDEA_Mul(0, 0), 1);  // 65,536 x 65,536.
  // A 0 stands for 65,536, which is -1 modulo 65,537, so the product is -2, that is 65,535.
  EXPECT_EQ(IDEA_Mul(0, 2), 65535);
  EXPECT_EQ(IDEA_Mul(256, 256), 0);  // 65,536.
  // 65,536 is its own inverse, since (-1) * (-1) = 1.
  EXPECT_EQ(IDEA_Mul_Inverse(0), 0);
  EXPECT_EQ(IDEA_Mul_Inverse(1), 1);
  // x is 32 bits wide because a u16 could not reach 65,536 and the loop would not end. 65,537 is
  // prime, so each x from 1 to 65,536 has an inverse.
  for (u32 x = 2; x < 65536; x += 251)
    EXPECT_EQ(IDEA_Mul(static_cast<u16>(x), IDEA_Mul_Inverse(static_cast<u16>(x))), 1) << x;
}

// Fifteen bytes are listed; the sixteenth is zero by the rules of initialisation.
const u8 kKey[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                     0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};

// The hex must give one whole block. The vector from from_hex lives until the end of the full
// expression, so its data stays valid during the call.
std::string encrypted_block(const char* hex) {
  u8 out[8];
  IDEA_ECB_Encrypt(from_hex(hex).data(), 1, out, kKey);
  return to_hex(out);
}

TEST(Idea, ASingleChunkIsPaddedWithOneAndZerosToWholeBlocks) {
  // out has room for 4,096 bytes and the whole block of padding that such a chunk gains.
  std::vector<u8> data(4096, 0x77), out(4104), back(4104);
  u16 length = 0, back_length = 0;
  ASSERT_EQ(Sym_Encrypt_Step(kSymSingleChunk, data.data(), 0, out.data(), &length, kKey), kSymOk);
  EXPECT_EQ(to_hex({out.data(), length}), encrypted_block("01 00 00 00 00 00 00 00"));
  ASSERT_EQ(Sym_Decrypt_Step(kSymSingleChunk, back.data(), &back_length, out.data(), length, kKey), kSymOk);
  EXPECT_EQ(back_length, 0);

  for (const u16 size : {u16{8}, u16{13}, u16{4095}}) {
    ASSERT_EQ(Sym_Encrypt_Step(kSymLastChunk, data.data(), size, out.data(), &length, kKey), kSymOk);
    // Padding adds at least one byte: 8 bytes grow to 16, 13 also to 16, and 4,095 to 4,096.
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
  // A first chunk gets no padding. Its last block equals the same block encrypted by itself, so
  // the blocks do not depend on each other in this mode.
  EXPECT_EQ(to_hex({out.data() + 4088, 8}), encrypted_block("77 77 77 77 77 77 77 77"));
}

// One row of the refusal table. The functions encrypt, decrypt and chain below give the three
// steps one signature, so that a row can name the step it runs.
struct StepCase {
  const char* what;
  u16 (*step)(u16 mode, u16 length);
  u16 mode, length, code;
};

u16 encrypt(u16 mode, u16 length) {
  // The input is longer than 65,535, the largest length a u16 can carry, so even a length that
  // ought to be refused stays within the buffer. The output has room for a block of padding beyond
  // that.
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
  // The context is zeroed, key included; the table looks at the status alone.
  IDEA_CHAIN_CONTEXT context{};
  u8 check[8];
  return Sym_Chain_Step(mode, in.data(), length, check, &context);
}

TEST(Idea, StepsRefuseTheLengthsAndModesTheyDoNotServe) {
  // The modes 1 to 4 are the first, middle, last and single chunk. A whole number of blocks is not
  // enough for a middle chunk to decrypt: 4,104 bytes give kSymNotWholeBlocks there but
  // kSymChunkTooLong in a last chunk. The length 0x8000 is 32,768 and would be negative as a
  // signed 16-bit number, below the limit of 4,096, so the comparison must be unsigned.
  const StepCase cases[] = {
      {"encrypt, first chunk whole", encrypt, 1, 4096, kSymOk},
      {"encrypt, first chunk short", encrypt, 1, 4095, kSymNotAWholeChunk},
      {"encrypt, first chunk long", encrypt, 1, 4097, kSymNotAWholeChunk},
      {"encrypt, middle chunk short", encrypt, 2, 4095, kSymNotAWholeChunk},
      {"encrypt, middle chunk long", encrypt, 2, 4104, kSymNotAWholeChunk},
      {"encrypt, last chunk at most", encrypt, 3, 4096, kSymOk},
      {"encrypt, last chunk long", encrypt, 3, 4097, kSymChunkTooLong},
      {"encrypt, single chunk long", encrypt, 4, 4097, kSymChunkTooLong},
      {"encrypt, mode 0", encrypt, 0, 8, kSymUnknownMode},
      {"encrypt, mode 5", encrypt, 5, 8, kSymUnknownMode},
      {"decrypt, 12 bytes", decrypt, 4, 12, kSymNotWholeBlocks},
      {"decrypt, first chunk of 4,097 bytes", decrypt, 1, 4097, kSymNotWholeBlocks},
      {"decrypt, first chunk whole", decrypt, 1, 4096, kSymOk},
      {"decrypt, first chunk short", decrypt, 1, 4088, kSymNotWholeBlocks},
      {"decrypt, middle chunk long", decrypt, 2, 4104, kSymNotWholeBlocks},
      {"decrypt, last chunk long", decrypt, 3, 4104, kSymChunkTooLong},
      {"decrypt, single chunk long", decrypt, 4, 4104, kSymChunkTooLong},
      {"decrypt, negative length", decrypt, 3, 0x8000, kSymChunkTooLong},
      {"decrypt, empty chunk", decrypt, 4, 0, kSymNoPadding},
      {"decrypt, mode 0", decrypt, 0, 8, kSymUnknownMode},
      {"decrypt, mode 5", decrypt, 5, 8, kSymUnknownMode},
      {"chain, first chunk whole", chain, 1, 4096, kSymOk},
      {"chain, first chunk short", chain, 1, 8, kSymChainNotAWholeChunk},
      {"chain, middle chunk long", chain, 2, 4097, kSymChainNotAWholeChunk},
      {"chain, last chunk at most", chain, 3, 4096, kSymOk},
      {"chain, last chunk long", chain, 3, 4097, kSymChunkTooLong},
      {"chain, single chunk long", chain, 4, 4097, kSymChunkTooLong},
      {"chain, mode 9", chain, 9, 8, kSymUnknownMode},
  };
  for (const StepCase& c : cases) EXPECT_EQ(c.step(c.mode, c.length), c.code) << c.what;

  // A last block without 0x01 in it.
  u8 block[8], out[8];
  u16 length = 0;
  IDEA_ECB_Encrypt(from_hex("02 02 02 02 02 02 02 02").data(), 1, block, kKey);
  EXPECT_EQ(Sym_Decrypt_Step(kSymSingleChunk, out, &length, block, 8, kKey), kSymNoPadding);
}

// A last chunk's padding is looked for in its last block alone, from its end: the 0x01 found first there
// ends the data, and an 0x01 in an earlier block is data.
TEST(Idea, TheLastChunksPaddingIsFoundInItsLastBlockAlone) {
  struct Row {
    const char* plain;
    u16 code;
    const char* data;
  };
  // In the third row the scan from the end passes four 05 bytes and stops at the 01 at index 11,
  // so 11 bytes are data, among them the 01 at index 9. The bytes after the marker need not be
  // zero. In the fourth row the marker is the final byte and 15 bytes remain.
  const Row rows[] = {
      {"41 01 00 00 00 00 00 00 02 02 02 02 02 02 02 02", kSymNoPadding, ""},
      {"41 42 43 44 45 46 47 48 01 00 00 00 00 00 00 00", kSymOk, "41 42 43 44 45 46 47 48"},
      {"41 42 43 44 45 46 47 48 49 01 00 01 05 05 05 05", kSymOk, "41 42 43 44 45 46 47 48 49 01 00"},
      {"01 01 01 01 01 01 01 01 02 02 02 02 02 02 02 01", kSymOk,
       "01 01 01 01 01 01 01 01 02 02 02 02 02 02 02"},
      {"41 42 01 44 45 46 47 48", kSymOk, "41 42"},
  };
  for (const u16 mode : {kSymLastChunk, kSymSingleChunk}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.plain) + " in mode " + std::to_string(mode));
      const std::vector<u8> plain = from_hex(row.plain);
      std::vector<u8> cipher(plain.size()), out(plain.size(), 0xEE);
      // The block function encrypts the rows as they stand; Sym_Encrypt_Step would add padding of
      // its own after the one under test.
      IDEA_ECB_Encrypt(plain.data(), static_cast<u16>(plain.size() / 8), cipher.data(), kKey);
      // A marker that no row's data length equals, so an unwritten length can be told from a
      // written one.
      u16 length = 0xEEEE;
      EXPECT_EQ(
          Sym_Decrypt_Step(mode, out.data(), &length, cipher.data(), static_cast<u16>(cipher.size()), kKey),
          row.code);
      if (row.code == kSymOk) {
        EXPECT_EQ(to_hex({out.data(), length}), row.data);
      } else {
        EXPECT_EQ(length, 0xEEEE) << "no length is written";
      }
    }
  }
}

TEST(Idea, TheChainedModeFoldsThePaddedMessageIntoItsCheckValue) {
  IDEA_CHAIN_CONTEXT context{};
  std::copy(std::begin(kKey), std::end(kKey), context.key);
  u8 check[8], expected[8];

  // An empty message may come with a null pointer, and its padding alone makes one block: 01 and
  // seven zeros.
  ASSERT_EQ(Sym_Chain_Step(kSymSingleChunk, nullptr, 0, check, &context), kSymOk);
  // The chained mode reads each 16-bit word with its bytes in the opposite order from
  // IDEA_ECB_Encrypt. The padding block 01 00 is therefore given here as 00 01, and the output's
  // byte pairs are swapped back below.
  u8 swapped[8] = {0x00, 0x01};
  IDEA_ECB_Encrypt(swapped, 1, expected, kKey);
  for (int i = 0; i < 8; i += 2) std::swap(expected[i], expected[i + 1]);
  EXPECT_EQ(to_hex(check), to_hex(expected));

  // Fifteen bytes and their padding are two blocks: each is XORed into the chain before it is encrypted.
  const std::vector<u8> message = from_hex("11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  ASSERT_EQ(Sym_Chain_Step(kSymSingleChunk, message.data(), 15, check, &context), kSymOk);
  u8 chain[8] = {};
  for (const std::vector<u8>& block :
       {from_hex("11 22 33 44 55 66 77 88"), from_hex("99 AA BB CC DD EE FF 01")}) {
    u8 in[8];
    // i ^ 1 exchanges the neighbours 0 and 1, 2 and 3 and so on, so the XOR with the chain and the
    // swap of each word's bytes happen in one step.
    for (size_t i = 0; i < 8; ++i) in[i ^ 1] = static_cast<u8>(chain[i] ^ block[i]);
    IDEA_ECB_Encrypt(in, 1, chain, kKey);
    for (int i = 0; i < 8; i += 2) std::swap(chain[i], chain[i + 1]);
  }
  EXPECT_EQ(to_hex(check), to_hex(chain));

  std::vector<u8> data(4096 + 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i);
  ASSERT_EQ(Sym_Chain_Step(kSymFirstChunk, data.data(), 4096, check, &context), kSymOk);
  // The context carries the chain over from the first chunk. The 20 bytes here are padded to 24,
  // so the message has 4,120 bytes, or 515 blocks.
  ASSERT_EQ(Sym_Chain_Step(kSymLastChunk, data.data() + 4096, 20, check, &context), kSymOk);
  std::vector<u8> padded = data;
  padded.insert(padded.end(), {1, 0, 0, 0});
  u8 whole[8] = {};
  IDEA_Chain_Encrypt(padded.data(), static_cast<u16>(padded.size() / 8), whole, kKey);
  EXPECT_EQ(to_hex(check), to_hex(whole));
}

// Every message starts from a zero chain, whatever the context did before: a second message through a
// reused context gives the check value that a fresh context gives, and an output that holds garbage is no
// starting value.
TEST(Idea, AReusedChainContextStartsEachMessageAfresh) {
  // Lengths of 12,293 and 9,192 bytes: three whole chunks and 5 bytes, then two whole chunks and
  // 1,000 bytes. The second is a multiple of 8, so its padding is a whole block.
  std::vector<u8> first(3 * 4096 + 5), second(2 * 4096 + 1000);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<u8>(i * 31);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<u8>(i * 17 + 3);
  // The chunked steps over a whole message, into a check buffer full of garbage.
  const auto check_value = [](IDEA_CHAIN_CONTEXT* context, const std::vector<u8>& message) {
    u8 check[8];
    std::fill(std::begin(check), std::end(check), 0xCC);
    size_t at = 0;
    if (message.size() <= 4096) {
      EXPECT_EQ(
          Sym_Chain_Step(kSymSingleChunk, message.data(), static_cast<u16>(message.size()), check, context),
          kSymOk);
      return to_hex(check);
    }
    // Stops while 1 to 4,096 bytes are left for the last chunk. For 12,293 bytes the steps are
    // first, middle, middle, and then a last one of 5 bytes; a message of 8,192 bytes would end
    // with a whole last chunk.
    for (u16 mode = kSymFirstChunk; message.size() - at > 4096; mode = kSymMiddleChunk, at += 4096)
      EXPECT_EQ(Sym_Chain_Step(mode, message.data() + at, 4096, check, context), kSymOk);
    EXPECT_EQ(Sym_Chain_Step(kSymLastChunk, message.data() + at, static_cast<u16>(message.size() - at), check,
                             context),
              kSymOk);
    return to_hex(check);
  };
  // The same value from the block function over the padded message, from a zero chain.
  const auto expected = [](std::vector<u8> message) {
    // The 01 goes in before the length is tested, so a message of whole blocks still gains a
    // block. The message is taken by value, and the caller's copy keeps its length.
    message.push_back(1);
    while (message.size() % 8 != 0) message.push_back(0);
    u8 chain[8] = {};
    IDEA_Chain_Encrypt(message.data(), static_cast<u16>(message.size() / 8), chain, kKey);
    return to_hex(chain);
  };
  // Twenty bytes take the single-chunk path, which must start from a zero chain as the first-chunk
  // path does.
  const std::vector<u8> short_one(first.begin(), first.begin() + 20);
  IDEA_CHAIN_CONTEXT reused{}, fresh{};
  std::copy(std::begin(kKey), std::end(kKey), reused.key);
  std::copy(std::begin(kKey), std::end(kKey), fresh.key);
  EXPECT_EQ(check_value(&reused, first), expected(first));
  EXPECT_EQ(check_value(&reused, second), expected(second));
  EXPECT_EQ(check_value(&fresh, second), expected(second));
  // The reused context goes from chunked messages to a single chunk and back, so both ways of
  // starting a message are tried on a context that holds an old chain.
  EXPECT_EQ(check_value(&reused, short_one), expected(short_one));
  EXPECT_EQ(check_value(&reused, second), expected(second));
}

}  // namespace
}  // namespace kfo
