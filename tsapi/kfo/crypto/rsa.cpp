#include "tsapi/kfo/crypto/rsa.h"

#include <algorithm>

#include "tsapi/kfo/crypto/primes.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kPrimeDigits = kRsaPrimeLength / sizeof(Digit);
constexpr u32 kNumberLength = kMaxDigits * sizeof(Digit);
constexpr u8 kBlockTypeSignature = 1;
constexpr u8 kBlockTypeEncryption = 2;

using Block = u8[kRsaMaxLength];

// The block length k of a key, or 0 when the record's size cannot be served: no bits, more than its fields
// hold, or a modulus that is longer than k.
u32 block_length(u16 bits, const u8 (&modulus)[kRsaMaxLength]) {
  const u32 k = (u32{bits} + 7) / 8;
  if (k == 0 || k > kRsaMaxLength) return 0;
  for (u32 i = 0; i < kRsaMaxLength - k; ++i) {
    if (modulus[i] != 0) return 0;
  }
  return k;
}

// Decodes an input of any length, and tells whether it is below n as a number over all its bytes.
bool decode_below(Digit* c, const u8* in, u32 inLen, const Digit* n) {
  const u32 excess = inLen > kNumberLength ? inLen - kNumberLength : 0;
  for (u32 i = 0; i < excess; ++i) {
    if (in[i] != 0) return false;
  }
  BigNum_Decode(c, kMaxDigits, in + excess, inLen - excess);
  return BigNum_Cmp(c, n, kMaxDigits) < 0;
}

// The data of a block of the given type, after 0x00, the type, at least eight bytes of padding and 0x00.
// Type 1 pads with 0xFF, type 2 with any byte but 0x00. A separator in the last byte leaves no data, which
// both types accept: RSA_Public_Encrypt seals an empty message so, as other PKCS#1 peers do, and a refusal
// would leave it unopenable.
bool unpad(const Block& block, u32 k, u8 type, u32* start) {
  if (block[0] != 0x00 || block[1] != type) return false;
  u32 i = 2;
  while (i < k - 1 && (type == kBlockTypeSignature ? block[i] == 0xFF : block[i] != 0x00)) ++i;
  if (i + 1 > k || block[i] != 0x00 || i - 2 < kPkcs1MinPadding) return false;
  *start = i + 1;
  return true;
}

u32 finish_decryption(u8* out, u32* outLen, const Block& block, u32 k, u8 type) {
  u32 start = 0;
  if (!unpad(block, k, type, &start)) return kRsaBadData;
  Mem_Copy(out, block + start, k - start);
  *outLen = k - start;
  return kRsaOk;
}

}  // namespace

u32 RSA_Public_Block(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PUBLIC_KEY* key) {
  const u32 k = block_length(key->bits, key->modulus);
  if (k == 0) return kRsaBadModulusSize;
  Secret<Number> c, e, m, n;
  BigNum_Decode(*n, kMaxDigits, key->modulus, kRsaMaxLength);
  BigNum_Decode(*e, kMaxDigits, key->exponent, kRsaMaxLength);
  if (!decode_below(*c, in, inLen, *n)) return kRsaBadData;
  const u32 nDigits = BigNum_Digits(*n, kMaxDigits);
  BigNum_ModExp(*m, *c, *e, BigNum_Digits(*e, kMaxDigits), *n, nDigits);
  BigNum_Encode(out, k, *m, nDigits);
  *outLen = k;
  return kRsaOk;
}

// m = mQ + q ((mP - mQ) / q mod p), with mP and mQ the powers of the input modulo p and q. The primes are
// taken over the digits of the longer one, so that a record from outside whose q is the larger still gives
// a result from its own digits.
u32 RSA_Private_Block(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PRIVATE_KEY* key) {
  const u32 k = block_length(key->bits, key->modulus);
  if (k == 0) return kRsaBadModulusSize;
  Secret<Number> c, cP, cQ, dP, dQ, mP, mQ, n, p, q, qInv, t;
  Secret<Product> m;
  BigNum_Decode(*n, kMaxDigits, key->modulus, kRsaMaxLength);
  BigNum_Decode(*p, kMaxDigits, key->prime[0], kRsaPrimeLength);
  BigNum_Decode(*q, kMaxDigits, key->prime[1], kRsaPrimeLength);
  BigNum_Decode(*dP, kMaxDigits, key->primeExponent[0], kRsaPrimeLength);
  BigNum_Decode(*dQ, kMaxDigits, key->primeExponent[1], kRsaPrimeLength);
  BigNum_Decode(*qInv, kMaxDigits, key->coefficient, kRsaPrimeLength);
  if (BigNum_Zero(*p, kPrimeDigits) || BigNum_Zero(*q, kPrimeDigits)) return kRsaBadData;
  if (!decode_below(*c, in, inLen, *n)) return kRsaBadData;

  const u32 cDigits = BigNum_Digits(*c, kMaxDigits);
  const u32 pDigits = std::max(BigNum_Digits(*p, kPrimeDigits), BigNum_Digits(*q, kPrimeDigits));
  BigNum_Mod(*cP, *c, cDigits, *p, pDigits);
  BigNum_Mod(*cQ, *c, cDigits, *q, pDigits);
  BigNum_ModExp(*mP, *cP, *dP, kPrimeDigits, *p, pDigits);
  BigNum_ModExp(*mQ, *cQ, *dQ, kPrimeDigits, *q, pDigits);

  BigNum_Mod(*t, *mQ, pDigits, *p, pDigits);
  if (BigNum_Cmp(*mP, *t, pDigits) < 0) {
    BigNum_Sub(*t, *t, *mP, pDigits);
    BigNum_Sub(*t, *p, *t, pDigits);
  } else {
    BigNum_Sub(*t, *mP, *t, pDigits);
  }
  BigNum_ModMult(*t, *t, *qInv, *p, kPrimeDigits);
  BigNum_Mult(*m, *t, *q, kPrimeDigits);
  BigNum_Add(*m, *m, *mQ, kMaxDigits);
  BigNum_Encode(out, k, *m, kMaxDigits);
  *outLen = k;
  return kRsaOk;
}

u32 RSA_Public_Encrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PUBLIC_KEY* key,
                       RAND_POOL* pool) {
  const u32 k = block_length(key->bits, key->modulus);
  if (k == 0) return kRsaBadModulusSize;
  if (k < kPkcs1Overhead || inLen > k - kPkcs1Overhead) return kRsaBadLength;
  Secret<Block> block;
  Secret<u8[1]> drawn;
  (*block)[1] = kBlockTypeEncryption;
  const u32 padding_end = k - inLen - 1;
  for (u32 i = 2; i < padding_end; ++i) {
    do {
      if (const u32 status = Rand_Generate_Bytes(*drawn, 1, pool); status != kRandOk) return status;
    } while ((*drawn)[0] == 0);
    (*block)[i] = (*drawn)[0];
  }
  Mem_Copy(*block + padding_end + 1, in, inLen);
  return RSA_Public_Block(out, outLen, *block, k, key);
}

u32 RSA_Private_Encrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PRIVATE_KEY* key) {
  const u32 k = block_length(key->bits, key->modulus);
  if (k == 0) return kRsaBadModulusSize;
  if (k < kPkcs1Overhead || inLen > k - kPkcs1Overhead) return kRsaBadLength;
  Secret<Block> block;
  (*block)[1] = kBlockTypeSignature;
  const u32 padding_end = k - inLen - 1;
  Mem_Set(*block + 2, 0xFF, padding_end - 2);
  Mem_Copy(*block + padding_end + 1, in, inLen);
  return RSA_Private_Block(out, outLen, *block, k, key);
}

u32 RSA_Public_Decrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PUBLIC_KEY* key) {
  const u32 k = block_length(key->bits, key->modulus);
  if (k == 0) return kRsaBadModulusSize;
  if (inLen > k) return kRsaBadLength;
  Secret<Block> block;
  u32 length = 0;
  if (const u32 status = RSA_Public_Block(*block, &length, in, inLen, key); status != kRsaOk) return status;
  if (length != k) return kRsaBadLength;
  return finish_decryption(out, outLen, *block, k, kBlockTypeSignature);
}

u32 RSA_Private_Decrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PRIVATE_KEY* key) {
  const u32 k = block_length(key->bits, key->modulus);
  if (k == 0) return kRsaBadModulusSize;
  if (inLen > k) return kRsaBadLength;
  Secret<Block> block;
  u32 length = 0;
  if (const u32 status = RSA_Private_Block(*block, &length, in, inLen, key); status != kRsaOk) return status;
  if (length != k) return kRsaBadLength;
  return finish_decryption(out, outLen, *block, k, kBlockTypeEncryption);
}

namespace {

// A prime of `bits` bits whose top two bits are set, so that the product of two has exactly their sum, and
// such that p - 1 is prime to e.
u32 generate_prime(Digit* p, u32 bits, u32 digits, const Digit* e, RAND_POOL* pool) {
  Secret<Number> lower, upper, step, t;
  BigNum_Assign2Exp(*lower, bits - 1, digits);
  BigNum_Assign2Exp(*t, bits - 2, digits);
  BigNum_Add(*lower, *lower, *t, digits);
  BigNum_Assign2Exp(*t, 0, digits);
  BigNum_Assign2Exp(*upper, bits, digits);
  BigNum_Sub(*upper, *upper, *t, digits);
  (*step)[0] = 2;
  do {
    if (const i32 status = Prime_Generate(p, *lower, *upper, *step, digits, pool); status != 0)
      return static_cast<u32>(status);
  } while (!RSA_Filter_Prime(p, digits, e, 1));
  return kRsaOk;
}

}  // namespace

u32 RSA_Gen_Key_Pair(RSA_PUBLIC_KEY* publicKey, RSA_PRIVATE_KEY* privateKey, const RSA_KEY_GEN_PARAMS* params,
                     RAND_POOL* pool) {
  constexpr Digit kF4 = 65537, kThree = 3;
  Rand_Seed_From_Clock(pool);
  const u32 bits = params->bits;
  if (bits < kRsaMinGeneratedBits || bits > kRsaMaxBits) return kRsaBadModulusSize;
  const u32 nDigits = (bits + 31) / 32, pDigits = (nDigits + 1) / 2;
  const u32 pBits = (bits + 1) / 2, qBits = bits - pBits;

  Secret<Number> d, dP, dQ, e, n, p, pMinus1, q, qInv, qMinus1, t;
  Secret<Product> phi;
  (*e)[0] = params->useF4 != 0 ? kF4 : kThree;
  if (const u32 status = generate_prime(*p, pBits, pDigits, *e, pool); status != kRsaOk) return status;
  if (const u32 status = generate_prime(*q, qBits, pDigits, *e, pool); status != kRsaOk) return status;
  if (BigNum_Cmp(*p, *q, pDigits) < 0) {
    BigNum_Assign(*t, *p, pDigits);
    BigNum_Assign(*p, *q, pDigits);
    BigNum_Assign(*q, *t, pDigits);
  }

  BigNum_Mult(*n, *p, *q, pDigits);
  BigNum_ModInv(*qInv, *q, *p, pDigits);
  BigNum_Assign2Exp(*t, 0, pDigits);
  BigNum_Sub(*pMinus1, *p, *t, pDigits);
  BigNum_Sub(*qMinus1, *q, *t, pDigits);
  BigNum_Mult(*phi, *pMinus1, *qMinus1, pDigits);
  BigNum_ModInv(*d, *e, *phi, nDigits);
  BigNum_Mod(*dP, *d, nDigits, *pMinus1, pDigits);
  BigNum_Mod(*dQ, *d, nDigits, *qMinus1, pDigits);

  publicKey->bits = privateKey->bits = static_cast<u16>(bits);
  BigNum_Encode(publicKey->modulus, kRsaMaxLength, *n, nDigits);
  BigNum_Encode(publicKey->exponent, kRsaMaxLength, *e, 1);
  BigNum_Encode(privateKey->modulus, kRsaMaxLength, *n, nDigits);
  BigNum_Encode(privateKey->publicExponent, kRsaMaxLength, *e, 1);
  BigNum_Encode(privateKey->exponent, kRsaMaxLength, *d, nDigits);
  BigNum_Encode(privateKey->prime[0], kRsaPrimeLength, *p, pDigits);
  BigNum_Encode(privateKey->prime[1], kRsaPrimeLength, *q, pDigits);
  BigNum_Encode(privateKey->primeExponent[0], kRsaPrimeLength, *dP, pDigits);
  BigNum_Encode(privateKey->primeExponent[1], kRsaPrimeLength, *dQ, pDigits);
  BigNum_Encode(privateKey->coefficient, kRsaPrimeLength, *qInv, pDigits);
  return kRsaOk;
}

i32 RSA_Filter_Prime(const Digit* a, u32 aDigits, const Digit* b, u32 bDigits) {
  Secret<Number> aMinus1, one;
  (*one)[0] = 1;
  BigNum_Sub(*aMinus1, a, *one, aDigits);
  return BigNum_RelativelyPrime(*aMinus1, aDigits, b, bDigits);
}

i32 BigNum_RelativelyPrime(const Digit* a, u32 aDigits, const Digit* b, u32 bDigits) {
  Secret<Number> gcd, t, one;
  (*one)[0] = 1;
  BigNum_Assign(*t, b, bDigits);
  BigNum_Gcd(*gcd, a, *t, aDigits);
  return BigNum_Cmp(*gcd, *one, aDigits) == 0 ? 1 : 0;
}

}  // namespace kfo
