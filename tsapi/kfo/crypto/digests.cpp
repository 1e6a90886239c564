/*
 * Computes MD2 through Nettle and MD5 and SHA-1 through OpenSSL, behind one set of digest codes.
 * Both public functions map the code with digest_of, and Crypt_Digest_Info calls Crypt_Digest
 * first and then puts the matching prefix in front of the result. A size of 0 from a helper stands
 * for failure.
 */
#include "tsapi/kfo/crypto/digests.h"

#include <nettle/md2.h>
#include <openssl/evp.h>

#include <span>

#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/crypto/bignum.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

enum class Digest { kMd2, kMd5, kSha1, kRefused };

Digest digest_of(DIGEST_ALG alg) {
  switch (alg) {
    case 1:
    case 7: return Digest::kMd2;
    case 2:
    case 5: return Digest::kMd5;
    case 3:
    case 6: return Digest::kSha1;
    default: return Digest::kRefused;
  }
}

// DigestInfo ::= SEQUENCE { AlgorithmIdentifier, OCTET STRING digest }, up to the digest.
constexpr u8 kMd2Prefix[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                             0x86, 0xF7, 0x0D, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
constexpr u8 kMd5Prefix[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                             0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr u8 kSha1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                              0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

Bytes prefix_of(Digest digest) {
  switch (digest) {
    case Digest::kMd2: return kMd2Prefix;
    case Digest::kMd5: return kMd5Prefix;
    // Serves SHA-1 alone in practice: Crypt_Digest_Info asks for a prefix only after Crypt_Digest
    // has accepted the code.
    default: return kSha1Prefix;
  }
}

u32 md2(const u8* data, u32 length, u8* digest) {
  md2_ctx context;
  md2_init(&context);
  md2_update(&context, length, data);
  md2_digest(&context, MD2_DIGEST_SIZE, digest);
  wipe_object(context);
  return MD2_DIGEST_SIZE;
}

u32 evp(const EVP_MD* type, const u8* data, u32 length, u8* digest) {
  unsigned int size = 0;
  // OpenSSL can turn a digest down at run time, and the 0 then reaches the caller as kFailed.
  return EVP_Digest(data, length, digest, &size, type, nullptr) == 1 ? size : 0;
}

}  // namespace

u32 Crypt_Digest(DIGEST_ALG alg, const u8* data, u32 length, u8* digest, u32* digestLength) {
  u32 size = 0;
  switch (digest_of(alg)) {
    case Digest::kMd2: size = md2(data, length, digest); break;
    case Digest::kMd5: size = evp(EVP_md5(), data, length, digest); break;
    case Digest::kSha1: size = evp(EVP_sha1(), data, length, digest); break;
    case Digest::kRefused: break;
  }
  // A refused code leaves `size` at 0 too, so both kinds of failure end here with digestLength
  // unchanged.
  if (size == 0) return kFailed;
  *digestLength = size;
  return kOk;
}

u32 Crypt_Digest_Info(DIGEST_ALG alg, const u8* data, u32 length, u8* out, u32* outLength) {
  // The digest is finished here before `out` is touched, so a failure writes nothing there. The
  // largest result is SHA-1's, 15 bytes of prefix and 20 of digest, which is the 35 of
  // kMaxDigestInfoLength.
  Secret<u8[kMaxDigestLength]> digest;
  u32 size = 0;
  if (Crypt_Digest(alg, data, length, *digest, &size) != kOk) return kFailed;
  const Bytes prefix = prefix_of(digest_of(alg));
  Mem_Copy(out, prefix.data(), size32(prefix));
  Mem_Copy(out + prefix.size(), *digest, size);
  *outLength = size32(prefix) + size;
  return kOk;
}

}  // namespace kfo
