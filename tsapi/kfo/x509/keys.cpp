#include "tsapi/kfo/x509/keys.h"

#include <cstring>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/owned.h"
#include "tsapi/kfo/crypto/key_codec.h"
#include "tsapi/kfo/crypto/service.h"
#include "tsapi/kfo/crypto/wipe.h"
#include "tsapi/kfo/x509/flat.h"
#include "tsapi/kfo/x509/signed_packet.h"

namespace kfo {
namespace {

constexpr i32 kNotParsed = -1;
constexpr i32 kKeyNotDecoded = 1;

// One certificate read, on the heap.
class ReadCertificate {
 public:
  ReadCertificate(const u8* der, u32 length)
      : read_(work_.record && Cert_Read(der, length, work_.record) == kOk) {}

  const CERT_FIELDS* operator->() const { return work_.record; }
  explicit operator bool() const { return read_; }

 private:
  HeapRecord<CERT_FIELDS> work_;
  bool read_;
};

}  // namespace

u32 Cert_Get_Public_Key(const u8* cert, u32 certLength, u8* key, u32* keyLength) {
  const ReadCertificate read(cert, certLength);
  if (!read) return kFailed;
  const USER_X509_PUBLIC_KEY& publicKey = read->tbs.subjectPublicKey;
  if (publicKey.keyLength > kCertificateKeyRoom) return kFailed;
  std::memcpy(key, publicKey.key, publicKey.keyLength);
  *keyLength = publicKey.keyLength;
  return kOk;
}

u32 Crypt_Verify_Signature_By_Cert(DIGEST_ALG alg, const u8* cert, u32 certLength, const u8* data, u32 length,
                                   const u8* signature, u32 signatureLength) {
  u8 key[kCertificateKeyRoom];
  u32 keyLength = 0;
  if (Cert_Get_Public_Key(cert, certLength, key, &keyLength) != kOk) return kFailed;
  return Crypt_Verify_Signature(alg, key, keyLength, data, length, signature, signatureLength) == kOk
             ? kOk
             : kFailed;
}

i32 Soft_RSA_Public_Decrypt_By_Cert(const u8* signature, u32 signatureLength, u8* out, u32* outLength,
                                    const u8* cert, u16 certLength) {
  u8 der[kCertificateKeyRoom];
  u32 derLength = 0;
  if (Cert_Get_Public_Key(cert, certLength, der, &derLength) != kOk) return kNotParsed;
  Secret<RSA_PUBLIC_KEY> key;
  if (Der_Decode_RSA_Public_Key(der, derLength, &*key) != kOk) return kKeyNotDecoded;
  return RSA_Public_Decrypt(out, outLength, signature, signatureLength, &*key) == kRsaOk ? 0 : kNotParsed;
}

u32 Cert_Verify_By_Issuer(const u8* cert, u32 certLength, const u8* issuerCert, u32 issuerCertLength) {
  u8 key[kCertificateKeyRoom];
  u32 keyLength = 0;
  if (Cert_Get_Public_Key(issuerCert, issuerCertLength, key, &keyLength) != kOk) return kFailed;
  Owned<COMMON_SIGNED_PACKET> packet;
  if (Der_Decode_COMMON_SIGNED_PACKET(certLength, cert, packet.out()) != kOk) return kFailed;
  const ReadCertificate read(cert, certLength);
  if (!read) return kFailed;
  return Crypt_Verify_Signature(read->signatureAlgorithm.Uid, key, keyLength, packet->tbs.data,
                                packet->tbs.length, read->signature, read->signatureLength) == kOk
             ? kOk
             : kFailed;
}

}  // namespace kfo
