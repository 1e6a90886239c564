// The service's side of a time-stamp answer: it assembles what the service has computed (the signing time,
// the MD5 of the content, the RSA signature) into the PKCS #7 signedData that the answer readers take, in
// exactly the layout that the walker reads:
//
//   ContentInfo { signedData, [0] SignedData {
//     version 1, digestAlgorithms SET { md5 }, ContentInfo { id-data, [0] OCTET STRING content },
//     certificates [0] IMPLICIT (at most five),
//     signerInfos SET { SignerInfo {
//       version 1, issuerAndSerialNumber (of the signer's certificate), md5,
//       authenticatedAttributes [0] IMPLICIT { contentType data, signingTime UTCTime, messageDigest },
//       rsaEncryption, encryptedDigest OCTET STRING } } } }
//
// It computes no digest and no signature. The signature that the readers accept is the RSA private
// operation, with block type 1, over the bare MD5 of the attributes with their first byte 31 in place of A0;
// the messageDigest is the MD5 of the content.
//
// The pieces write one element each into an empty DATA_BUFFER and return 0, or another value on failure.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"
#include "tsapi/kfo/x509/chains.h"

namespace tsapi {

using kfo::CERT_CHAIN_NODE;
using kfo::DATA_BUFFER;

inline constexpr u32 kMaxAnswerCertificates = 5;

// What the signer's part of the answer is made of. The record borrows all it points to.
struct TS_SIGNER_PIECES {
  // Its issuer and serial number are taken by position: a version 3 certificate.
  const DATA_BUFFER* signerCert;
  u32 digestAlg;         // only md5, 2
  const char* timeText;  // written as it stands: YYMMDDhhmmssZ is what the readers expect
  const u8* digest;
  u32 digestLen;
  const u8* signature;
  u32 signatureLen;
};

// 0 with the answer in out and its length in *outLen, whose entry value is the capacity; -2 when it does not
// fit or the first element cannot be made; -1 when the first list node cannot be had; 1 for any other
// failure: a digestAlg other than 2, a sixth certificate, a signer certificate that cannot be taken apart.
// reserved is not used. out is written only on success.
i32 TS_Create_Resp(const CERT_CHAIN_NODE* certs, const u8* signerCert, u32 signerCertLen, u32 digestAlg,
                   const char* timeText, const u8* digest, u32 digestLen, const u8* content, u32 contentLen,
                   u32 reserved, const u8* signature, u32 signatureLen, u8* out, i32* outLen);

i32 Der_Encode_Signed_Content(const CERT_CHAIN_NODE* certs, const TS_SIGNER_PIECES* signer,
                              const DATA_BUFFER* content, DATA_BUFFER* out);
i32 Der_Encode_Signed_Data(const CERT_CHAIN_NODE* certs, const TS_SIGNER_PIECES* signer,
                           const DATA_BUFFER* content, DATA_BUFFER* out);
i32 Der_Encode_Digest_Algs(u32 digestAlg, DATA_BUFFER* out);
// -2 for a sixth certificate or a failed copy.
i32 Der_Encode_Cert_Set(const CERT_CHAIN_NODE* certs, DATA_BUFFER* out);
i32 Der_Encode_Signer_Infos(const TS_SIGNER_PIECES* signer, DATA_BUFFER* out);
i32 Der_Encode_Signer_Info(const TS_SIGNER_PIECES* signer, DATA_BUFFER* out);
// -2 when the certificate cannot be taken apart.
i32 Der_Encode_Issuer_Serial(const DATA_BUFFER* signerCert, DATA_BUFFER* out);
// A new library block (kfo_release frees it) that begins with A0.
i32 Der_Encode_Auth_Attrs(const u8* digest, u32 digestLen, const char* timeText, u8** out, u32* outLen);
i32 Der_Encode_Attr_ContentType(DATA_BUFFER* out);
i32 Der_Encode_Set_Data_OID(DATA_BUFFER* out);
i32 Der_Encode_Attr_SigningTime(const char* timeText, DATA_BUFFER* out);
i32 Der_Encode_Set_UTC_Time(const char* timeText, DATA_BUFFER* out);
i32 Der_Encode_Attr_MessageDigest(const u8* digest, u32 digestLen, DATA_BUFFER* out);
i32 Der_Encode_Set_Octets(const DATA_BUFFER* digest, DATA_BUFFER* out);
i32 Der_Encode_RSA_AlgId(DATA_BUFFER* out);

// The issuer (a new library block) and the serialNumber of a certificate, by their places in the
// TBSCertificate: fourth and second. 0 or -1.
i32 TS_Cert_Issuer_Serial(const u8* cert, u32 certLen, u8** issuer, u32* issuerLen, DATA_BUFFER* serial);

}  // namespace tsapi
