/*
 * Pseudorandom digit arrays go through the BigNum routines, and the results are compared with what
 * OpenSSL computes from the same values. Operands fills the arrays, lowest digit first; bn_of
 * carries them into OpenSSL as big-endian bytes; text turns both results into hex. BigNum_Encode
 * lies on that path, so a change to it affects the comparisons of the other routines too. Inputs
 * are converted before the first in-place call, because that call overwrites them. The later tests
 * use fixed values for byte order, refused arguments, write limits and the wiping of a Modulus.
 */
#include "tsapi/kfo/crypto/bignum.h"

#include <gmock/gmock.h>
#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "tests/support/hex.h"
#include "tsapi/kfo/crypto/montgomery.h"

namespace kfo {
namespace {

using support::to_hex;

// ---- OpenSSL's big numbers as the witness.

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

Bn bn_of(const Digit* a, u32 digits) {
  // One byte more than the digits fill, so the encoding begins with a zero byte, which does not
  // change the value BN_bin2bn reads.
  std::vector<u8> bytes(4 * digits + 1);
  BigNum_Encode(bytes.data(), static_cast<u32>(bytes.size()), a, digits);
  return {BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), BN_free};
}

// The value as digits, so that a mismatch shows as the number it is.
std::string text(const BIGNUM* n) {
  char* hex = BN_bn2hex(n);
  // BN_bn2hex allocates the string and leaves its release to the caller, so it is copied before
  // OPENSSL_free.
  std::string result = hex;
  OPENSSL_free(hex);
  return result;
}

// Both overloads end in BN_bn2hex, which writes no leading zero bytes, so the digits {5, 0} and a
// BIGNUM of 5 both give "05".
std::string text(const Digit* a, u32 digits) { return text(bn_of(a, digits).get()); }

// Scratch for the OpenSSL side. The calls overwrite result and other, so a value must be compared
// before the next call that writes to it.
struct Context {
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx{BN_CTX_new(), BN_CTX_free};
  Bn result{BN_new(), BN_free}, other{BN_new(), BN_free};
};

// Operands of every shape that breaks long arithmetic: carries all the way up, a top digit of 0xFFFFFFFF,
// a single digit, runs of zeros, and plain random digits.
class Operands {
 public:
  // mt19937 yields the same sequence for the same seed, so a failing round fails again on the next
  // run.
  explicit Operands(u32 seed) : random_(seed) {}

  // Writes a value of at most `significant` digits into an array of `digits`; significant must not
  // exceed digits. Shapes 4 and 5 both take the default branch. The value can be 0: shape 2 with
  // one significant digit sets a[0] to 0, so callers that need a divisor or modulus must replace a
  // zero.
  void fill(Digit* a, u32 digits, u32 significant) {
    BigNum_AssignZero(a, digits);
    const u32 shape = next() % 6;
    for (u32 i = 0; i < significant; ++i) {
      switch (shape) {
        case 0: a[i] = 0xFFFFFFFF; break;
        case 1: a[i] = i + 1 == significant ? 0xFFFFFFFF : static_cast<Digit>(random_()); break;
        case 2: a[i] = i % 3 == 0 ? 0 : static_cast<Digit>(random_()); break;
        // With 3 significant digits this gives {0, 0, 1}, which is 2^64.
        case 3: a[i] = i + 1 == significant ? 1 : 0; break;
        default: a[i] = static_cast<Digit>(random_()); break;
      }
    }
  }

  // Gives 1 to most, both included; most must not be 0, because it is the divisor here.
  u32 digits(u32 most) { return 1 + next() % most; }
  u32 next() { return static_cast<u32>(random_()); }

 private:
  std::mt19937 random_;
};

constexpr int kRounds = 400;

TEST(BigNum, AddSubtractAndMultiplyAgreeWithOpenSsl) {
  Operands operands(1);
  Context c;
  for (int round = 0; round < kRounds; ++round) {
    const u32 digits = operands.digits(kMaxDigits);
    Number a, b, sum, difference;
    Product product;
    operands.fill(a, digits, operands.digits(digits));
    operands.fill(b, digits, operands.digits(digits));
    const Bn x = bn_of(a, digits), y = bn_of(b, digits);

    const Digit carry = BigNum_Add(sum, a, b, digits);
    BN_add(c.result.get(), x.get(), y.get());
    // BN_add keeps the full sum while BigNum_Add drops the carry, so the sum is cut to the array's
    // width. A sum that is already shorter is left as it is.
    BN_mask_bits(c.result.get(), static_cast<int>(32 * digits));
    EXPECT_EQ(text(sum, digits), text(c.result.get()));
    // A sum that wrapped is smaller than either input: in one digit, 0xFFFFFFFF + 2 leaves 1, so a
    // carry of 1 is expected.
    EXPECT_EQ(carry, BN_num_bits(x.get()) > 0 && BigNum_Cmp(sum, a, digits) < 0 ? 1U : 0U);

    const Digit borrow = BigNum_Sub(difference, a, b, digits);
    EXPECT_EQ(borrow, BN_cmp(x.get(), y.get()) < 0 ? 1U : 0U);
    // After a borrow the digits hold the difference modulo 2^(32 * digits), while BN_sub would
    // give a negative number, so the two are compared just without a borrow.
    if (borrow == 0) {
      BN_sub(c.result.get(), x.get(), y.get());
      EXPECT_EQ(text(difference, digits), text(c.result.get()));
    }

    BigNum_Mult(product, a, b, digits);
    BN_mul(c.result.get(), x.get(), y.get(), c.ctx.get());
    EXPECT_EQ(text(product, 2 * digits), text(c.result.get()));

    // Aliased: the output is the first input.
    BigNum_Add(a, a, b, digits);
    EXPECT_EQ(text(a, digits), text(sum, digits));
  }
}

TEST(BigNum, DivisionAgreesWithOpenSslAlsoForDividendsLongerThanTwiceTheDivisor) {
  Operands operands(2);
  Context c;
  for (int round = 0; round < kRounds; ++round) {
    // The two widths are drawn independently, so the dividend may also be shorter than the
    // divisor.
    const u32 cDigits = operands.digits(kMaxProductDigits), dDigits = operands.digits(kMaxDigits);
    Product dividend, quotient;
    Number divisor, remainder;
    operands.fill(dividend, cDigits, operands.digits(cDigits));
    operands.fill(divisor, dDigits, operands.digits(dDigits));
    // Neither side divides by zero: BigNum_Div would leave its outputs unwritten and BN_div would
    // fail.
    if (BigNum_Zero(divisor, dDigits)) divisor[0] = 0xFFFFFFFF;
    const Bn x = bn_of(dividend, cDigits), y = bn_of(divisor, dDigits);
    BigNum_Div(quotient, remainder, dividend, cDigits, divisor, dDigits);
    BN_div(c.result.get(), c.other.get(), x.get(), y.get(), c.ctx.get());
    // ASSERT ends the test at the first mismatch and prints both operands. The quotient is as wide
    // as the dividend and the remainder as wide as the divisor.
    ASSERT_EQ(text(quotient, cDigits), text(c.result.get())) << text(x.get()) << " / " << text(y.get());
    ASSERT_EQ(text(remainder, dDigits), text(c.other.get())) << text(x.get()) << " / " << text(y.get());

    // Aliased: the quotient over the dividend, the remainder over the divisor.
    BigNum_Div(dividend, divisor, dividend, cDigits, divisor, dDigits);
    EXPECT_EQ(text(dividend, cDigits), text(quotient, cDigits));
    EXPECT_EQ(text(divisor, dDigits), text(remainder, dDigits));
  }
}

TEST(BigNum, ModularProductPowerInverseAndGcdAgreeWithOpenSslForOddAndEvenModuli) {
  Operands operands(3);
  Context c;
  for (int round = 0; round < kRounds / 4; ++round) {
    const u32 digits = operands.digits(kMaxDigits);
    Number a, b, m, e, result;
    operands.fill(a, digits, operands.digits(digits));
    operands.fill(b, digits, operands.digits(digits));
    operands.fill(m, digits, operands.digits(digits));
    operands.fill(e, digits, operands.digits(digits));
    // Montgomery reduction works for odd moduli alone, so both parities must occur. Rounds 0 and 2
    // of each four make the modulus odd, round 1 makes it even, and round 3 leaves it as drawn.
    if (round % 2 == 0) m[0] |= 1;
    if (round % 4 == 1) m[0] &= ~Digit{1};
    // A zero can come from fill or from the line above, which turns a modulus of 1 into 0.
    if (BigNum_Zero(m, digits)) m[0] = 2;
    const Bn x = bn_of(a, digits), y = bn_of(b, digits), n = bn_of(m, digits), k = bn_of(e, digits);

    BigNum_ModMult(result, a, b, m, digits);
    BN_mod_mul(c.result.get(), x.get(), y.get(), n.get(), c.ctx.get());
    EXPECT_EQ(text(result, digits), text(c.result.get()));
    Number square;
    BigNum_Assign(square, a, digits);
    // The output is both factors at once, so the product must be complete before the output is
    // written.
    BigNum_ModMult(square, square, square, m, digits);
    BN_mod_sqr(c.result.get(), x.get(), n.get(), c.ctx.get());
    EXPECT_EQ(text(square, digits), text(c.result.get()));

    // The base is not reduced first, and the output is the base.
    Number base;
    BigNum_Assign(base, a, digits);
    BigNum_ModExp(base, base, e, digits, m, digits);
    BN_mod_exp(c.result.get(), x.get(), k.get(), n.get(), c.ctx.get());
    EXPECT_EQ(text(base, digits), text(c.result.get()))
        << text(x.get()) << " ^ " << text(k.get()) << " mod " << text(n.get());

    BigNum_Gcd(result, a, m, digits);
    BN_gcd(c.result.get(), x.get(), n.get(), c.ctx.get());
    EXPECT_EQ(text(result, digits), text(c.result.get()));
    // c.result still holds the gcd here and is overwritten by BN_mod_inverse below. An inverse
    // exists just when the gcd is 1; a modulus of 1 is left out, as its one residue is 0.
    if (BN_is_one(c.result.get()) && !BN_is_one(n.get())) {
      BigNum_ModInv(result, a, m, digits);
      BN_mod_inverse(c.result.get(), x.get(), n.get(), c.ctx.get());
      EXPECT_EQ(text(result, digits), text(c.result.get()));
    }
  }
}

TEST(BigNum, ShiftsAgreeWithOpenSslAndReturnTheBitsShiftedOut) {
  Operands operands(4);
  Context c;
  for (int round = 0; round < kRounds; ++round) {
    // The rounds run through the shifts 0 to 31; a shift of 32 is refused and has its place in
    // GuardedCasesWriteNothing.
    const u32 digits = operands.digits(kMaxDigits), bits = static_cast<u32>(round % 32);
    Number a, result;
    operands.fill(a, digits, operands.digits(digits));
    const Bn x = bn_of(a, digits);
    const Digit out = BigNum_LShift(result, a, bits, digits);
    BN_lshift(c.result.get(), x.get(), static_cast<int>(bits));
    // The bits above the array's width are what BigNum_LShift returns, so they are taken before
    // BN_mask_bits cuts them off. One digit of 0xC0000001 shifted by 1 returns 1 and leaves
    // 0x80000002.
    BN_rshift(c.other.get(), c.result.get(), static_cast<int>(32 * digits));
    EXPECT_EQ(out, BN_get_word(c.other.get()));
    BN_mask_bits(c.result.get(), static_cast<int>(32 * digits));
    EXPECT_EQ(text(result, digits), text(c.result.get()));

    // The shift below works in place, so the lowest digit is kept for the check of the bits that
    // fall out.
    const Digit bottom = a[0];
    const Digit low = BigNum_RShift(a, a, bits, digits);
    BN_rshift(c.result.get(), x.get(), static_cast<int>(bits));
    EXPECT_EQ(text(a, digits), text(c.result.get()));
    // The bits shifted out come back at the top of a digit: 5 shifted right by 1 returns
    // 0x80000000. A shift of 0 is apart because shifting a 32-bit value by 32 is undefined in C++.
    EXPECT_EQ(low, bits == 0 ? 0 : bottom << (32 - bits));
  }
}

// ---- The cases that the rules above single out.

TEST(BigNum, BytesGoInAndOutBigEndianAndLoseWhatDoesNotFit) {
  Number a;
  // Filled with garbage so that a digit which BigNum_Decode failed to clear would show.
  std::fill(std::begin(a), std::end(a), 0xA5A5A5A5);
  const u8 two[] = {0x01, 0x02};
  BigNum_Decode(a, 2, two, 2);
  EXPECT_THAT(std::vector<Digit>(a, a + 2), testing::ElementsAre(0x102U, 0U));

  const u8 nine[] = {0xAA, 1, 2, 3, 4, 5, 6, 7, 8};
  // Two digits hold eight bytes, so the leading 0xAA, the most significant byte, is dropped.
  BigNum_Decode(a, 2, nine, 9);
  EXPECT_THAT(std::vector<Digit>(a, a + 2), testing::ElementsAre(0x05060708U, 0x01020304U));

  u8 out[10];
  BigNum_Encode(out, 3, a, 2);
  EXPECT_EQ(to_hex({out, 3}), "06 07 08");
  BigNum_Encode(out, 10, a, 2);
  EXPECT_EQ(to_hex({out, 10}), "00 00 01 02 03 04 05 06 07 08");
}

TEST(BigNum, GuardedCasesWriteNothing) {
  Number a = {7, 7}, b = {9, 9}, zero = {};
  const Number c = {5, 1};
  BigNum_Div(a, b, c, 2, zero, 2);
  EXPECT_THAT(std::vector<Digit>(a, a + 2), testing::ElementsAre(7U, 7U));
  EXPECT_THAT(std::vector<Digit>(b, b + 2), testing::ElementsAre(9U, 9U));
  EXPECT_EQ(BigNum_LShift(a, c, 32, 2), 0U);
  EXPECT_EQ(BigNum_RShift(a, c, 32, 2), 0U);
  EXPECT_EQ(a[0], 7U);

  // Two digits hold bits 0 to 63, so 2^64 does not fit. Unlike the refused shifts, this call does
  // write: it leaves zero.
  BigNum_Assign2Exp(a, 64, 2);
  EXPECT_TRUE(BigNum_Zero(a, 2));
  EXPECT_EQ(BigNum_AddDigitMult(a, c, 0, c, 2), 0U);
  EXPECT_EQ(Mem_Compare(nullptr, nullptr, 0), 0);
}

// The routines that write a whole number, at the largest count and at its top digit, between guard digits.
TEST(BigNum, WritesStayWithinTheirDigits) {
  constexpr Digit kGuard = 0xDEADBEEF;
  for (const u32 digits : {1U, 2U, kMaxDigits}) {
    SCOPED_TRACE(digits);
    Digit guarded[kMaxDigits + 2];
    Digit* const a = guarded + 1;
    // Captures by reference, so it reads the guards as they are at each call: the digits just
    // below a[0] and just above a[digits - 1].
    const auto guards_hold = [&] { return guarded[0] == kGuard && guarded[digits + 1] == kGuard; };
    std::fill(std::begin(guarded), std::end(guarded), kGuard);
    // The highest bit that fits: for two digits this is 2^63, so a[1] is 0x80000000 and the bit
    // count is 64.
    BigNum_Assign2Exp(a, kDigitBits * digits - 1, digits);
    EXPECT_TRUE(guards_hold());
    EXPECT_EQ(a[digits - 1], 0x80000000U);
    EXPECT_EQ(BigNum_Bits(a, digits), kDigitBits * digits);
    std::fill(std::begin(guarded), std::end(guarded), kGuard);
    BigNum_Assign2Exp(a, kDigitBits * digits, digits);
    EXPECT_TRUE(guards_hold());
    EXPECT_TRUE(BigNum_Zero(a, digits)) << "2^" << kDigitBits * digits << " does not fit";
    std::fill(std::begin(guarded), std::end(guarded), kGuard);
    BigNum_AssignZero(a, digits);
    EXPECT_TRUE(guards_hold());
    const u8 bytes[4 * kMaxDigits + 4] = {0xFF, 0xFF, 0xFF, 0xFF, 0x12};
    // One digit's worth of bytes too many. The four leading 0xFF would land in the upper guard if
    // they were not dropped.
    BigNum_Decode(a, digits, bytes, 4 * digits + 4);
    EXPECT_TRUE(guards_hold());
    const Number b = {};
    BigNum_Assign(a, b, digits);
    EXPECT_TRUE(guards_hold());
  }
}

TEST(BigNum, OneDigitEdges) {
  Number a, one = {1}, max = {0xFFFFFFFF}, zero = {};
  EXPECT_EQ(BigNum_Add(a, max, one, 1), 1U);
  EXPECT_EQ(a[0], 0U);
  EXPECT_EQ(BigNum_Sub(a, zero, one, 1), 1U);
  EXPECT_EQ(a[0], 0xFFFFFFFFU);

  Number three = {3}, seven = {7}, twelve = {12}, eighteen = {18};
  // 3 * 5 = 15 = 2 * 7 + 1, so the inverse is 5.
  BigNum_ModInv(a, three, seven, 1);
  EXPECT_EQ(a[0], 5U);
  BigNum_Gcd(a, twelve, eighteen, 1);
  EXPECT_EQ(a[0], 6U);
  // An exponent of 0 gives 1 whatever the modulus.
  BigNum_ModExp(a, three, zero, 1, one, 1);
  EXPECT_EQ(a[0], 1U);
  // 12 is above the modulus 7, so even a power of 1 has to reduce: 12 - 7 = 5.
  BigNum_ModExp(a, twelve, one, 1, seven, 1);
  EXPECT_EQ(a[0], 5U);

  Digit product[2], quotient = 0;
  BigNum_DigitMult(product, 0xFFFFFFFF, 0xFFFFFFFF);
  // (2^32 - 1)^2 is 0xFFFFFFFE00000001, low digit first. Dividing it by the same factor gives the
  // largest quotient that a digit holds.
  EXPECT_THAT(product, testing::ElementsAre(1U, 0xFFFFFFFEU));
  BigNum_DigitDiv(&quotient, product, 0xFFFFFFFF);
  EXPECT_EQ(quotient, 0xFFFFFFFFU);
  EXPECT_EQ(BigNum_DigitBits(0), 0U);
  EXPECT_EQ(BigNum_DigitBits(0x80000000), 32U);
  EXPECT_EQ(BigNum_Bits(twelve, 3), 4U);
}

// BigNum_ModExp's context holds a copy of the modulus, which in the private-key operation is a prime, and
// numbers derived from it. Here it lives in storage of the test's own, which must be all zero after its end.
TEST(BigNum, AModulusLeavesNothingOfItselfBehind) {
  const Number prime = {0xDB1F0A39, 0x7C3E5F21, 0x9A0C4E73, 0xE5D2B6F1};
  const Number base = {0x12345678, 0x9ABCDEF0}, exponent = {0xFFFFFFFF, 0xFFFFFFFF, 0xF0F0F0F0};
  alignas(Modulus) unsigned char storage[sizeof(Modulus)];
  // A nonzero fill, so a byte that is never written fails the count below, padding inside the
  // object included.
  std::fill(std::begin(storage), std::end(storage), 0xA5);
  auto* modulus = new (storage) Modulus(prime, 4);
  Number power = {};
  modulus->power(power, base, exponent, 3);
  // Placement new leaves the destructor call to the test, and the storage outlives the object, so
  // its bytes can be read afterwards.
  modulus->~Modulus();
  EXPECT_EQ(std::count(std::begin(storage), std::end(storage), 0), std::ssize(storage));

  Context c;
  BN_mod_exp(c.result.get(), bn_of(base, 2).get(), bn_of(exponent, 3).get(), bn_of(prime, 4).get(),
             c.ctx.get());
  EXPECT_EQ(text(power, 4), text(c.result.get()));
}

}  // namespace
}  // namespace kfo
