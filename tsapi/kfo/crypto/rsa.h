// RSA with PKCS#1 v1.5 blocks: the two key records that the library passes around, the raw operations, block
// type 2 for encryption and type 1 for signatures with their checks, and key-pair generation.
//
// Moduli have at most 1,024 bits: a legacy strength that the stored keys and their peers dictate. The numbers
// in the records are big-endian and right-aligned in their fields. A record from outside is checked before
// use: a size the fields cannot hold, a zero modulus or prime, or an input that is not below the modulus
// give a status. Every block and temporary is wiped before an operation returns.
#pragma once

#include "tsapi/kfo/crypto/bignum.h"
#include "tsapi/kfo/crypto/random_pool.h"

namespace kfo {

inline constexpr u32 kRsaMaxBits = 1024;
inline constexpr u32 kRsaMinGeneratedBits = 508;
inline constexpr u32 kRsaMaxLength = kRsaMaxBits / 8;
inline constexpr u32 kRsaPrimeLength = kRsaMaxLength / 2;
// A block holds 0x00, its type, at least eight bytes of padding and 0x00 besides the data.
inline constexpr u32 kPkcs1Overhead = 11;
inline constexpr u32 kPkcs1MinPadding = 8;

inline constexpr u32 kRsaOk = 0;
inline constexpr u32 kRsaBadData = 0x401;
inline constexpr u32 kRsaBadLength = 0x406;
inline constexpr u32 kRsaBadModulusSize = 0x407;
inline constexpr u32 kRsaNeedsSeed = kRandNeedsSeed;

struct RSA_PUBLIC_KEY {
  u16 bits;  // Of the modulus: the blocks are (bits + 7) / 8 bytes long.
  u8 modulus[kRsaMaxLength];
  u8 exponent[kRsaMaxLength];
};

// The private operation uses the primes, their exponents and the coefficient; exponent and publicExponent
// are carried for the key's DER form.
struct RSA_PRIVATE_KEY {
  u16 bits;
  u8 modulus[kRsaMaxLength];
  u8 publicExponent[kRsaMaxLength];
  u8 exponent[kRsaMaxLength];
  u8 prime[2][kRsaPrimeLength];          // p > q.
  u8 primeExponent[2][kRsaPrimeLength];  // d mod (p - 1), d mod (q - 1).
  u8 coefficient[kRsaPrimeLength];       // 1 / q mod p.
};

static_assert(sizeof(RSA_PUBLIC_KEY) == 258 && sizeof(RSA_PRIVATE_KEY) == 706);

struct RSA_KEY_GEN_PARAMS {
  u32 bits;   // 508 to 1,024.
  u32 useF4;  // Non-zero: the public exponent 65,537; zero: 3.
};

// Block type 2 with padding from the pool, then the public operation; out gets k bytes.
u32 RSA_Public_Encrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PUBLIC_KEY* key,
                       RAND_POOL* pool);
// The public operation, then the check of block type 1; out gets the data.
u32 RSA_Public_Decrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PUBLIC_KEY* key);
// Block type 1, then the private operation: a signature of k bytes.
u32 RSA_Private_Encrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PRIVATE_KEY* key);
// The private operation, then the check of block type 2.
u32 RSA_Private_Decrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PRIVATE_KEY* key);

// The raw operations; out gets k bytes. The private one works by the Chinese remainder theorem.
u32 RSA_Public_Block(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PUBLIC_KEY* key);
u32 RSA_Private_Block(u8* out, u32* outLen, const u8* in, u32 inLen, const RSA_PRIVATE_KEY* key);

// Reseeds the pool first, whatever it held. A failure leaves both records as they were.
u32 RSA_Gen_Key_Pair(RSA_PUBLIC_KEY* publicKey, RSA_PRIVATE_KEY* privateKey, const RSA_KEY_GEN_PARAMS* params,
                     RAND_POOL* pool);

// 1 when a - 1 and b are relatively prime.
i32 RSA_Filter_Prime(const Digit* a, u32 aDigits, const Digit* b, u32 bDigits);
// 1 when a and b are relatively prime; b is widened to aDigits digits.
i32 BigNum_RelativelyPrime(const Digit* a, u32 aDigits, const Digit* b, u32 bDigits);

}  // namespace kfo
