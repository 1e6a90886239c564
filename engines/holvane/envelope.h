// The envelope: a DER CMS ContentInfo of AuthEnvelopedData (RFC 5083) with one recipient.
//
//   ContentInfo { id-ct-authEnvelopedData, [0] AuthEnvelopedData {
//     version 0,
//     recipientInfos SET { KeyTransRecipientInfo { version 0, issuerAndSerialNumber,
//                          rsaesOaep { sha256, mgf1 sha256 }, encryptedKey } },
//     authEncryptedContentInfo { id-data, aes256-GCM { nonce (12 bytes), tag length 16 }, [0] ciphertext },
//     mac (the GCM tag, 16 bytes) } }
//
// The content key and nonce are new for every envelope. Sealing writes the envelope straight into the
// caller's buffer and opening the plain bytes likewise, so that neither holds a second copy of a large file.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/types.h"

namespace holvane {

// Statuses of Holvane.h. `length` is what was written.
i32 seal(Bytes plain, X509* recipient, u8* envelope, size_t* length);
i32 open(Bytes envelope, EVP_PKEY* key, X509* own_certificate, u8* plain, size_t* length);

}  // namespace holvane
