#include "tsapi/kfo/crypto/random_pool.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/hex.h"
#include "tests/support/host.h"
#include "tests/support/temp_folder.h"
#include "tests/tsapi/kfo/crypto/entropy_switch.h"
#include "tsapi/kfo/crypto/md5_reference.h"
#include "tsapi/kfo/crypto/primes.h"

namespace kfo {
namespace {

using support::to_hex;

std::string md5_hex(std::string_view message) {
  MD5_CTX_REF context;
  MD5_Init_Ctx(&context);
  // In two pieces, so that the buffer's carrying over is in play.
  const Bytes bytes = bytes_of(message);
  const size_t half = bytes.size() / 2;
  MD5_Update_Ctx(&context, bytes.data(), static_cast<u32>(half));
  MD5_Update_Ctx(&context, bytes.data() + half, static_cast<u32>(bytes.size() - half));
  u8 digest[kMd5Length];
  MD5_Final_Ctx(digest, &context);
  const MD5_CTX_REF zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0) << "the context is wiped";
  std::string text = to_hex(digest);
  std::erase(text, ' ');
  return text;
}

TEST(ReferenceMd5, GivesTheDigestsOfRfc1321) {
  std::string eighty;
  for (int i = 0; i < 8; ++i) eighty += "1234567890";
  EXPECT_EQ(md5_hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(md5_hex("a"), "0CC175B9C0F1B6A831C399E269772661");
  EXPECT_EQ(md5_hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(md5_hex("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
  EXPECT_EQ(md5_hex("abcdefghijklmnopqrstuvwxyz"), "C3FCD3D76192E4007DFB496CCA67E13B");
  EXPECT_EQ(md5_hex("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            "D174AB98D277D9F5A5611C2C9F419D9F");
  EXPECT_EQ(md5_hex(eighty), "57EDF4A22BE3C955AC49DA2E2107B67A");
}

// The padding fills to 56 bytes modulo 64, into a second block from 56 on: messages on either side of 56 and
// of a whole block, given whole and a byte at a time, against Python's MD5.
TEST(ReferenceMd5, PadsEveryLengthAroundTheBlockAsPythonDoes) {
  const u32 lengths[] = {55, 56, 57, 63, 64, 65, 119, 120, 121, 128};
  const support::TempFolder folder;
  folder.write("digests.py",
               "import hashlib\n"
               "for n in [55, 56, 57, 63, 64, 65, 119, 120, 121, 128]:\n"
               "    print(hashlib.md5(bytes((7 * i + 1) % 256 for i in range(n))).hexdigest().upper())\n");
  std::string whole, bytewise;
  for (const u32 length : lengths) {
    std::vector<u8> message(length);
    for (u32 i = 0; i < length; ++i) message[i] = static_cast<u8>(7 * i + 1);
    u8 digest[kMd5Length];
    MD5_CTX_REF context;
    MD5_Init_Ctx(&context);
    MD5_Update_Ctx(&context, message.data(), length);
    MD5_Final_Ctx(digest, &context);
    std::string text = to_hex(digest);
    std::erase(text, ' ');
    whole += text + "\n";
    MD5_Init_Ctx(&context);
    for (const u8 byte : message) MD5_Update_Ctx(&context, &byte, 1);
    MD5_Final_Ctx(digest, &context);
    text = to_hex(digest);
    std::erase(text, ' ');
    bytewise += text + "\n";
  }
  const std::string python = support::run_on_host(folder, "python3 digests.py");
  EXPECT_EQ(whole, python);
  EXPECT_EQ(bytewise, python);
}

TEST(RandPool, NeedsItsSeedAndWritesNothingBefore) {
  RAND_POOL pool;
  Rand_Init(&pool);
  u32 needed = 0;
  Rand_Get_Bytes_Needed(&needed, &pool);
  EXPECT_EQ(needed, 256U);
  u8 out[4] = {7, 7, 7, 7};
  EXPECT_EQ(Rand_Generate_Bytes(out, 4, &pool), kRandNeedsSeed);
  EXPECT_EQ(to_hex(out), "07 07 07 07");

  const std::string seed(300, 'x');
  Rand_Update(&pool, bytes_of(seed).data(), 300);
  Rand_Get_Bytes_Needed(&needed, &pool);
  EXPECT_EQ(needed, 0U);
}

TEST(RandPool, FinalWipesEveryByteOfTheRecord) {
  RAND_POOL pool;
  std::memset(&pool, 0xAB, sizeof pool);
  Rand_Final(&pool);
  const RAND_POOL zero{};
  EXPECT_EQ(std::memcmp(&pool, &zero, sizeof pool), 0) << to_hex({reinterpret_cast<u8*>(&pool), sizeof pool});
}

// Each update adds the MD5 of its bytes to the state as 128-bit big-endian numbers, the carry out of the top
// dropped. Python's MD5 and its integers are the witness: the sums of these digests carry across bytes and
// past 2^128.
TEST(RandPool, UpdatesAddTheirDigestsToTheStateModulo2To128) {
  const support::TempFolder folder;
  const std::vector<std::string> seeds = {"declaration", "feedback", "a", "b", "abc"};
  RAND_POOL pool;
  Rand_Init(&pool);
  std::string script = "import hashlib\ns = 0\n", states;
  for (const std::string& seed : seeds) {
    script += "s = (s + int.from_bytes(hashlib.md5(b'" + seed + "').digest(), 'big')) % 2**128\n";
    script += "print(s.to_bytes(16, 'big').hex().upper())\n";
    Rand_Update(&pool, bytes_of(seed).data(), size32(bytes_of(seed)));
    std::string state = to_hex(pool.state);
    std::erase(state, ' ');
    states += state + "\n";
  }
  folder.write("sums.py", script);
  EXPECT_EQ(states, support::run_on_host(folder, "python3 sums.py"));
  EXPECT_EQ(pool.bytesNeeded, 256U - 24U);
}

// The state is MD5 of the seed; the output MD5 of the state, then of the state plus one, and so on.
TEST(RandPool, HandsOutTheDigestsOfItsCountingState) {
  RAND_POOL pool;
  Rand_Init(&pool);
  const u8 zeros[256] = {};
  Rand_Update(&pool, zeros, 256);
  u8 state[16];
  std::memcpy(state, pool.state, 16);
  EXPECT_EQ(
      to_hex(state),
      to_hex(support::from_hex("34 8A 97 91 DC 41 B8 97 96 EC 38 08 B5 B5 26 2F")));  // MD5 of 256 zeros.

  const auto md5_of = [](const u8* bytes) {
    MD5_CTX_REF context;
    MD5_Init_Ctx(&context);
    MD5_Update_Ctx(&context, bytes, 16);
    u8 digest[16];
    MD5_Final_Ctx(digest, &context);
    return to_hex(digest);
  };
  u8 drawn[48];
  Rand_Generate_Bytes(drawn, 16, &pool);
  // A draw that ends at the end of a block leaves the next block unmade: the state has stepped once.
  EXPECT_EQ(pool.outputAvailable, 0U);
  u8 stepped[16];
  std::memcpy(stepped, state, 16);
  ++stepped[15];
  EXPECT_EQ(to_hex(pool.state), to_hex(stepped));
  Rand_Generate_Bytes(drawn + 16, 4, &pool);
  Rand_Generate_Bytes(drawn + 20, 28, &pool);
  std::string expected = md5_of(state);
  ++state[15];
  expected += " " + md5_of(state);
  ++state[15];
  expected += " " + md5_of(state);
  EXPECT_EQ(to_hex(drawn), expected);

  // A last byte of 0xFF carries into the byte before it.
  pool.state[15] = 0xFF;
  pool.state[14] = 0x01;
  pool.outputAvailable = 0;
  Rand_Generate_Bytes(drawn, 1, &pool);
  EXPECT_EQ(pool.state[14], 0x02);
  EXPECT_EQ(pool.state[15], 0x00);

  // Seed that comes after 16 bytes were drawn goes into the next block.
  RAND_POOL fresh;
  Rand_Init(&fresh);
  Rand_Update(&fresh, zeros, 256);
  Rand_Generate_Bytes(drawn, 16, &fresh);
  Rand_Update(&fresh, zeros, 1);
  u8 expected_state[16];
  std::memcpy(expected_state, fresh.state, 16);
  Rand_Generate_Bytes(drawn, 16, &fresh);
  EXPECT_EQ(to_hex({drawn, 16}), md5_of(expected_state));
}

TEST(RandPool, IsSeededFromTheSystemAndFromNothingElse) {
  RAND_POOL first, second;
  Rand_Seed_From_Clock(&first);
  Soft_Seed_Random(&second);
  EXPECT_EQ(first.bytesNeeded, 0U);
  EXPECT_NE(to_hex(first.state), to_hex(second.state)) << "both in the same second";

  const testing::FailingEntropy failing;
  Rand_Seed_From_Clock(&first);
  EXPECT_EQ(first.bytesNeeded, 256U);
  u8 out[1];
  EXPECT_EQ(Rand_Generate_Bytes(out, 1, &first), kRandNeedsSeed);
}

// ---- Primes.

TEST(Primes, SmallFactorsAndFermatsTest) {
  const Digit three_in_two[] = {3, 0};
  for (const Digit prime : {3U, 5U, 7U, 11U, 13U}) EXPECT_EQ(Prime_Small_Factor(&prime, 1), 0) << prime;
  EXPECT_EQ(Prime_Small_Factor(three_in_two, 2), 1);
  for (const Digit composite : {9U, 25U, 49U, 121U, 15U, 77U})
    EXPECT_EQ(Prime_Small_Factor(&composite, 1), 1) << composite;
  const Digit thirteen_squared = 169;
  EXPECT_EQ(Prime_Small_Factor(&thirteen_squared, 1), 0);
  const Digit pseudoprime = 341, carmichael = 561, prime = 65537;
  EXPECT_EQ(Prime_Fermat_Test(&pseudoprime, 1), 1);
  EXPECT_EQ(Prime_Probable(&pseudoprime, 1), 0);
  EXPECT_EQ(Prime_Probable(&carmichael, 1), 0);
  EXPECT_EQ(Prime_Probable(&prime, 1), 1);
}

TEST(Primes, TheSearchStaysInItsRangeAndStepsByItsDivisor) {
  RAND_POOL pool;
  Rand_Seed_From_Clock(&pool);
  // Probable primes p of 1,000 to 59,971 with p - 1 divisible by 6: a pseudoprime to the base 2, such as
  // 2,047, may come out too. The top of the range is such a prime, so that a search that starts high still
  // finds one before it runs past the range.
  const auto fermat = [](u64 p) {
    u64 power = 1, base = 2;
    for (u64 e = p; e != 0; e >>= 1, base = base * base % p) {
      if (e & 1) power = power * base % p;
    }
    return power == 2;
  };
  const Digit lower = 1000, upper = 59971, step = 6;
  for (int round = 0; round < 20; ++round) {
    Digit p = 0;
    ASSERT_EQ(Prime_Generate(&p, &lower, &upper, &step, 1, &pool), 0);
    EXPECT_GE(p, lower);
    EXPECT_LE(p, upper);
    EXPECT_EQ(p % 6, 1U);
    EXPECT_TRUE(fermat(p)) << p;
    for (const Digit small : {3U, 5U, 7U, 11U}) EXPECT_NE(p % small, 0U) << p;
  }
  // A start that the step to 1 modulo d takes below the range comes back into it: from 32 to 37 with d = 6,
  // the start 32 becomes 31, a prime below the range, and must become 37. A range with no number that is 1
  // modulo d has no prime: 16 to 16 with d = 2 gives 0x401, never 17.
  for (int round = 0; round < 30; ++round) {
    const Digit low = 32, high = 37, six = 6, sixteen = 16, two = 2;
    Digit p = 0;
    ASSERT_EQ(Prime_Generate(&p, &low, &high, &six, 1, &pool), 0);
    EXPECT_EQ(p, 37U);
    EXPECT_EQ(Prime_Generate(&p, &sixteen, &sixteen, &two, 1, &pool), kPrimeNotFound);
  }
  // The only prime of 24 to 29 is its top, which the search reaches from every start: 25, 27 or 29. The
  // range that is a single prime gives it, and not the prime 17 one step below.
  for (int round = 0; round < 30; ++round) {
    const Digit low = 24, high = 29, two = 2;
    Digit p = 0;
    ASSERT_EQ(Prime_Generate(&p, &low, &high, &two, 1, &pool), 0);
    EXPECT_EQ(p, 29U);
    const Digit only = 19;
    ASSERT_EQ(Prime_Generate(&p, &only, &only, &two, 1, &pool), 0);
    EXPECT_EQ(p, 19U);
  }
  // No prime between 24 and 28.
  const Digit from = 24, to = 28, two = 2;
  Digit p = 0;
  EXPECT_EQ(Prime_Generate(&p, &from, &to, &two, 1, &pool), kPrimeNotFound);

  RAND_POOL unseeded;
  Rand_Init(&unseeded);
  EXPECT_EQ(Prime_Generate(&p, &lower, &upper, &step, 1, &unseeded), static_cast<i32>(kRandNeedsSeed));
}

}  // namespace
}  // namespace kfo
