// The soft crypto device: the RSA block operations, key generation, IDEA in its chunked modes and random
// bytes behind one convention, 1 for success and 0 for failure, with an error report on the standard output.
//
// It owns the process-wide random pool, which it seeds from the system's generator before the first draw and
// anew for every request of random bytes. Its key slots (1 to 5) keep nothing. Nothing here is locked: the
// device serves one thread at a time.
#pragma once

#include "tsapi/kfo/crypto/rsa.h"

namespace kfo {

inline constexpr u32 kSoftOk = 1;
inline constexpr u32 kSoftFailed = 0;

inline constexpr u32 kSoftKeyLength = 16;

// Last-error codes.
inline constexpr u32 kErrSymKeyLength = 0x1000003D;
inline constexpr u32 kErrSymEncrypt = 0x1000003E;
inline constexpr u32 kErrSymDecrypt = 0x1000003F;

// IDEA over chunks of 4,096 bytes, the last padded: the output is 1 to 8 bytes longer than the input.
u32 Soft_Sym_Encrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const u8* key, u32 keyLen);
u32 Soft_Sym_Decrypt(u8* out, u32* outLen, const u8* in, u32 inLen, const u8* key, u32 keyLen);

// The slot is ignored.
u32 Soft_RSA_Public_Encrypt(u16 slot, u8* out, u32* outLen, const u8* in, u32 inLen,
                            const RSA_PUBLIC_KEY* key);
u32 Soft_RSA_Public_Decrypt(u16 slot, u8* out, u32* outLen, const u8* in, u32 inLen,
                            const RSA_PUBLIC_KEY* key);
u32 Soft_RSA_Private_Encrypt(u16 slot, u8* out, u32* outLen, const u8* in, u32 inLen,
                             const RSA_PRIVATE_KEY* key);
u32 Soft_RSA_Private_Decrypt(u16 slot, u8* out, u32* outLen, const u8* in, u32 inLen,
                             const RSA_PRIVATE_KEY* key);

// Reseeds the device's pool and fills `length` bytes, any number of them. 0 if the system gives no seed.
u32 Soft_Gen_Random(u8* out, u32 length);
// 1,024 bits and the public exponent 65,537.
u32 Soft_Gen_Key_Pair(u16 slot, RSA_PUBLIC_KEY* publicKey, RSA_PRIVATE_KEY* privateKey);

// Always 1.
u32 Soft_Open_Device();
u32 Soft_Close_Device();
// The slots keep no keys: always 0, and nothing is read or written.
u32 Soft_Get_Slot_Public_Key(u16 slot, RSA_PUBLIC_KEY* publicKey);
u32 Soft_Store_Slot_Key_Pair(u16 slot, const RSA_PUBLIC_KEY* publicKey, const RSA_PRIVATE_KEY* privateKey);

// The process-wide last-error code, 0 at load.
void Crypt_Set_Last_Error(u32 code);
// Nothing in the library reads it back; its tests do.
u32 crypt_last_error();

}  // namespace kfo
