/*
 * Parameters are generated and agreements computed by the DH functions, then checked through
 * OpenSSL or against the status that a bad input must give. The tests rely on properties that hold
 * for whatever primes come out, such as bit length, primality and the generator's order, not on
 * fixed outputs. A test seeds a RAND_POOL, lets DH_Gen_Params fill a Params, and uses the lengths
 * written there to size the other values. Byte strings are big-endian, so a buffer must be cut to
 * its written length before it is read as a number.
 */
#include "tsapi/kfo/crypto/diffie_hellman.h"

#include <gmock/gmock.h>
#include <openssl/bn.h>

#include <algorithm>
#include <vector>

#include "tests/support/hex.h"

namespace kfo {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

Bn bn(const std::vector<u8>& bytes) {
  return {BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), BN_free};
}
// A new BIGNUM is zero; this overload serves for results.
Bn bn() { return {BN_new(), BN_free}; }

// Owns the buffers that params points into. They must be declared before params, because members
// are initialised in that order. 132 bytes are 1,056 bits, the longest prime taken. A copy of a
// Params would still point into the first one's buffers. Cutting a vector with resize does not
// move its storage.
struct Params {
  std::vector<u8> prime = std::vector<u8>(132), generator = std::vector<u8>(132);
  DH_PARAMS params{prime.data(), 0, generator.data(), 0};
};

RAND_POOL seeded() {
  RAND_POOL pool;
  Rand_Seed_From_Clock(&pool);
  return pool;
}

// p - 1 is 2 q k for a prime q of 180 bits and a k below 2^20: the test strips k's factors off and checks
// that what is left is that prime, and that the generator has its order.
TEST(DiffieHellman, ParametersHaveAPrimeSubgroupThatTheGeneratorGenerates) {
  RAND_POOL pool = seeded();
  Params made;
  ASSERT_EQ(DH_Gen_Params(&made.params, 200, 180, &pool), kDhOk);
  ASSERT_EQ(made.params.primeLen, 25U);
  ASSERT_EQ(made.params.generatorLen, 25U);
  // Without the cut the 107 unused bytes would count as the low end of the number and multiply it
  // by 256 each.
  made.prime.resize(25);
  made.generator.resize(25);
  const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  const Bn p = bn(made.prime), g = bn(made.generator);
  EXPECT_EQ(BN_num_bits(p.get()), 200);
  EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);

  Bn q = bn(), power = bn();
  // BN_sub leaves p - 1 in q; the loop then divides the small factors out of it.
  BN_sub(q.get(), p.get(), BN_value_one());
  // Rising divisors meet each prime factor before its multiples. The subprime has 180 bits and
  // twice it has 181, so the value reaches 180 bits just when no other factor is left, and the bit
  // count ends the division there.
  for (BN_ULONG d = 2; d < (1 << 20); ++d) {
    while (BN_num_bits(q.get()) > 180 && BN_mod_word(q.get(), d) == 0) BN_div_word(q.get(), d);
  }
  EXPECT_EQ(BN_num_bits(q.get()), 180);
  EXPECT_EQ(BN_check_prime(q.get(), ctx.get(), nullptr), 1);
  // With q prime, g^q = 1 leaves 1 and q as the possible orders of g. That g is not 1 rules out
  // the first, so both checks below are needed.
  BN_mod_exp(power.get(), g.get(), q.get(), p.get(), ctx.get());
  EXPECT_TRUE(BN_is_one(power.get()));
  EXPECT_FALSE(BN_is_one(g.get()));
}

// The prime takes (bits + 7) / 8 bytes: 201 bits need a 26th byte, which holds the top bit alone.
TEST(DiffieHellman, APrimeOfBitsThatAreNoWholeBytesTakesOneByteMore) {
  RAND_POOL pool = seeded();
  for (const u32 bits : {201U, 200U, 199U}) {
    SCOPED_TRACE(bits);
    Params made;
    // A marker in the whole buffer, so a write past the prime's length changes prime[length].
    std::fill(made.prime.begin(), made.prime.end(), 0xEE);
    ASSERT_EQ(DH_Gen_Params(&made.params, bits, 100, &pool), kDhOk);
    const u32 length = (bits + 7) / 8;
    EXPECT_EQ(made.params.primeLen, length);
    EXPECT_EQ(made.params.generatorLen, length);
    EXPECT_EQ(made.prime[length], 0xEE) << "written beyond its length";
    made.prime.resize(length);
    // The exact bit count shows that the top bit is set: a 199-bit prime has 25 bytes, with 7 bits
    // in the first.
    EXPECT_EQ(BN_num_bits(bn(made.prime).get()), static_cast<int>(bits));
    const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    EXPECT_EQ(BN_check_prime(bn(made.prime).get(), ctx.get(), nullptr), 1);
  }
}

TEST(DiffieHellman, TwoPartiesAgreeOnGToTheirProduct) {
  RAND_POOL pool = seeded();
  Params made;
  ASSERT_EQ(DH_Gen_Params(&made.params, 256, 160, &pool), kDhOk);
  const u32 length = made.params.primeLen;
  std::vector<u8> public_a(length), public_b(length), private_a(20), private_b(20), agreed_a(length),
      agreed_b(length);
  ASSERT_EQ(DH_Setup_Agreement(public_a.data(), private_a.data(), 20, &made.params, &pool), kDhOk);
  ASSERT_EQ(DH_Setup_Agreement(public_b.data(), private_b.data(), 20, &made.params, &pool), kDhOk);
  // Each side combines its own private value with the other's public one: a computes (g^b)^a and b
  // computes (g^a)^b, both modulo p.
  ASSERT_EQ(DH_Compute_Agreement(agreed_a.data(), public_b.data(), private_a.data(), 20, &made.params),
            kDhOk);
  ASSERT_EQ(DH_Compute_Agreement(agreed_b.data(), public_a.data(), private_b.data(), 20, &made.params),
            kDhOk);
  EXPECT_EQ(agreed_a, agreed_b);

  made.prime.resize(length);
  made.generator.resize(length);
  const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  Bn exponent = bn(), expected = bn();
  // The exponent is the full product of the two private values, 320 bits at most. It needs no
  // reduction, since BN_mod_exp takes any length. Reading the private bytes through bn also fixes
  // their order as big-endian.
  BN_mul(exponent.get(), bn(private_a).get(), bn(private_b).get(), ctx.get());
  BN_mod_exp(expected.get(), bn(made.generator).get(), exponent.get(), bn(made.prime).get(), ctx.get());
  EXPECT_EQ(BN_cmp(expected.get(), bn(agreed_a).get()), 0);
}

TEST(DiffieHellman, PublicValuesThatFixTheAgreementAreRefused) {
  RAND_POOL pool = seeded();
  Params made;
  ASSERT_EQ(DH_Gen_Params(&made.params, 128, 64, &pool), kDhOk);
  const u32 length = made.params.primeLen;
  std::vector<u8> agreed(length, 0xEE), x(16, 0x42);
  std::vector<u8> p(made.prime.begin(), made.prime.begin() + length);
  std::vector<u8> p_minus_1 = p, zero(length), one(length), p_plus_1 = p;
  p_minus_1.back() -= 1;  // p is odd.
  one.back() = 1;
  // p + 1, carried: about one prime in 128 ends in FF.
  for (auto byte = p_plus_1.rbegin(); byte != p_plus_1.rend() && ++*byte == 0; ++byte) {
  }
  // Modulo p, the values 0 and p give 0 for any private value above 0, 1 and p + 1 give 1, and p -
  // 1 gives 1 or p - 1 by the parity of the exponent.
  for (const std::vector<u8>* y : {&zero, &one, &p_minus_1, &p, &p_plus_1}) {
    EXPECT_EQ(DH_Compute_Agreement(agreed.data(), y->data(), x.data(), 16, &made.params), kDhBadData);
  }
  EXPECT_EQ(agreed, std::vector<u8>(length, 0xEE)) << "nothing is written";
  std::vector<u8> two(length);
  // 2 is the smallest public value that is not refused.
  two.back() = 2;
  EXPECT_EQ(DH_Compute_Agreement(agreed.data(), two.data(), x.data(), 16, &made.params), kDhOk);
}

TEST(DiffieHellman, CountsItCannotServeAndAnUnseededPoolGiveAStatus) {
  RAND_POOL pool = seeded();
  Params made;
  // One bit above the largest count, then a subprime as long as the prime, then a subprime of one
  // bit.
  EXPECT_EQ(DH_Gen_Params(&made.params, 1057, 160, &pool), kDhBadData);
  EXPECT_EQ(DH_Gen_Params(&made.params, 256, 256, &pool), kDhBadData);
  EXPECT_EQ(DH_Gen_Params(&made.params, 256, 1, &pool), kDhBadData);
  // The refused calls above have left the length at its initial 0.
  EXPECT_EQ(made.params.primeLen, 0U);
  // The largest counts taken: a prime of 33 full digits, and a subprime of two bits, which is 3.
  ASSERT_EQ(DH_Gen_Params(&made.params, 1056, 160, &pool), kDhOk);
  EXPECT_EQ(made.params.primeLen, 132U);
  EXPECT_GE(made.prime[0], 0x80);
  // Values of 132 bytes are the longest taken, and one byte more is refused.
  u8 largest_public[132], largest_private[16], largest_agreed[132];
  EXPECT_EQ(DH_Setup_Agreement(largest_public, largest_private, 16, &made.params, &pool), kDhOk);
  EXPECT_EQ(DH_Compute_Agreement(largest_agreed, largest_public, largest_private, 16, &made.params), kDhOk);
  // The copy shares made's 132-byte buffers, so the length has to be refused before 133 bytes are
  // read through it.
  DH_PARAMS longer = made.params;
  longer.generatorLen = 133;
  EXPECT_EQ(DH_Setup_Agreement(largest_public, largest_private, 16, &longer, &pool), kDhBadData);
  // Starts again from the good lengths, so that the prime's length alone is too large.
  longer = made.params;
  longer.primeLen = 133;
  EXPECT_EQ(DH_Setup_Agreement(largest_public, largest_private, 16, &longer, &pool), kDhBadData);
  EXPECT_EQ(DH_Compute_Agreement(largest_agreed, largest_public, largest_private, 16, &longer), kDhBadData);
  std::vector<u8> zero(16);
  // The lengths are acceptable here; it is the modulus of zero that must be refused.
  const DH_PARAMS no_prime{zero.data(), 16, zero.data(), 16};
  EXPECT_EQ(DH_Setup_Agreement(largest_public, largest_private, 16, &no_prime, &pool), kDhBadData);
  EXPECT_EQ(DH_Compute_Agreement(largest_agreed, largest_public, largest_private, 16, &no_prime), kDhBadData);
  ASSERT_EQ(DH_Gen_Params(&made.params, 16, 2, &pool), kDhOk);
  const u32 p = u32{made.prime[0]} << 8 | made.prime[1];
  // With a subprime of 3, p - 1 is a multiple of 2 * 3, so p leaves 1 when divided by 6. The
  // 16-bit prime 32,779 has this form; 32,771 leaves 5 and does not.
  EXPECT_EQ(p % 6, 1U) << p;

  // Good parameters again, so the status that follows can come from the pool alone.
  ASSERT_EQ(DH_Gen_Params(&made.params, 128, 64, &pool), kDhOk);
  RAND_POOL unseeded;
  Rand_Init(&unseeded);
  u8 public_value[132], private_value[16];
  EXPECT_EQ(DH_Setup_Agreement(public_value, private_value, 16, &made.params, &unseeded), kRandNeedsSeed);
  EXPECT_EQ(DH_Gen_Params(&made.params, 128, 64, &unseeded), kRandNeedsSeed);
}

}  // namespace
}  // namespace kfo
