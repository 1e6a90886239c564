// A time-stamp answer decoded by its structure, as a service or an auditor reads one: it checks the content
// type (signedData) and the digest algorithm (md5), reads up to five certificates and the first SignerInfo,
// and picks out the certificate whose issuer and serial number the SignerInfo names. It checks no signature
// and no digest: VerifyTSValidity does that.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"
#include "tsapi/kfo/x509/chains.h"

namespace tsapi {

using kfo::CERT_CHAIN_NODE;
using kfo::DATA_BUFFER;

inline constexpr u32 kMaxReadAnswerCertificates = 5;
// A signing time of at most 31 characters, of which the last, the zone letter, is dropped, and the NUL.
inline constexpr u32 kTimeTextRoom = 32;

// The outputs. Each byte output has a capacity, in on entry and the length out.
struct TS_RESP_FIELDS {
  u8* signerCert;
  i32* signerCertLen;
  u32* alg;        // the digest algorithm's class: 2 for md5
  char* timeText;  // kTimeTextRoom bytes: YYMMDDhhmmss for a whole UTCTime, NUL-terminated
  u8* digest;
  i32* digestLen;
  u8* content;
  i32* contentLen;
  u8* signature;
  i32* signatureLen;
};

// 0, or -1 for any failure; outputs filled before it keep what they got. A time value that is empty or longer
// than 31 characters is a failure. reserved is not used.
i32 TS_Parse_Resp(u8* signerCert, i32* signerCertLen, u32* alg, char* timeText, u8* digest, i32* digestLen,
                  u8* content, i32* contentLen, u32 reserved, u8* signature, i32* signatureLen, const u8* der,
                  u32 derLen);

// The [0] around the SignedData, whatever its first byte, which becomes 30.
i32 Der_Decode_Signed_Content(CERT_CHAIN_NODE* chain, const TS_RESP_FIELDS* fields, DATA_BUFFER* element);
// 0; -3 for a digest algorithm other than md5; -4 for a content beyond its capacity; -1 otherwise.
i32 Der_Decode_Signed_Data(CERT_CHAIN_NODE* chain, const TS_RESP_FIELDS* fields,
                           const DATA_BUFFER* signedData);
// The class of the SET's first algorithm, or -1.
i32 Der_Decode_Digest_Algs(DATA_BUFFER* set);
// Copies of the first five certificates into the chain's nodes, none for an empty set: 0, or -1 with the
// copies released.
i32 Der_Decode_Cert_Set(DATA_BUFFER* certs, CERT_CHAIN_NODE* chain);
// Releases the data of every node; the nodes belong to the caller. 0.
i32 free_TS_Cert_List(CERT_CHAIN_NODE* chain);
i32 Der_Decode_Signer_Infos(DATA_BUFFER* set, DATA_BUFFER* issuerSerial, char* timeText, u8* digest,
                            i32* digestLen, u32 reserved, u8* signature, i32* signatureLen);
// 0; -2 for a signature beyond its capacity; -1 otherwise. issuerSerial gets a copy of the TLV.
i32 Der_Decode_Signer_Info(const DATA_BUFFER* signerInfo, DATA_BUFFER* issuerSerial, char* timeText,
                           u8* digest, i32* digestLen, u32 reserved, u8* signature, i32* signatureLen);
i32 Der_Decode_Auth_Attrs(char* timeText, u8* digest, i32* digestLen, DATA_BUFFER* attrs);
i32 Der_Decode_Attr_SigningTime(const DATA_BUFFER* attr, DATA_BUFFER* out);
i32 Der_Decode_Attr_MessageDigest(const DATA_BUFFER* attr, DATA_BUFFER* out);
i32 Der_Decode_Set_UTC_Time(DATA_BUFFER* set, DATA_BUFFER* out);
i32 Der_Decode_Set_Octets(DATA_BUFFER* set, DATA_BUFFER* out);
// 0 with the certificate that issuerSerial names; -1 when none does, when it is longer than *outLen, or when
// a certificate before it cannot be taken apart.
i32 TS_Find_Signer_Cert(const CERT_CHAIN_NODE* chain, u8* out, i32* outLen, const DATA_BUFFER* issuerSerial);
// Copies of the TBSCertificate's fourth (issuer) and second (serialNumber) elements: 0 or -1.
i32 TS_Cert_Get_Issuer_Serial(const DATA_BUFFER* cert, DATA_BUFFER* issuer, DATA_BUFFER* serial);
// 0 when both hold the same bytes, else -1.
i32 Data_Buffer_Equal(const DATA_BUFFER* a, const DATA_BUFFER* b);

}  // namespace tsapi
