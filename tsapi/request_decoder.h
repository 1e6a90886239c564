// The service's side of a time-stamp request: the decoder of what a client sends. It takes two forms, told
// apart by the identifier in first place:
//
//   own request   SEQUENCE { requestType, ContentInfo,
//                            [0] { id INTEGER, digestAlgorithm, digest OCTET STRING } }
//   Authenticode  SEQUENCE { 1.3.6.1.4.1.311.3.2.1, ContentInfo, ... }
//
// The requests of this library's own client carry extensions in third place and so do not decode here.
#pragma once

#include "tsapi/kfo/asn1/object_id.h"

namespace tsapi {

using kfo::ASN1_OBJECT_ID;
using kfo::DATA_BUFFER;

// The identifier classes.
inline constexpr i32 kClassRequestType = 1;
inline constexpr i32 kClassAuthenticodeOrMd5 = 2;  // the Authenticode request, or md5 as a digest
inline constexpr i32 kClassSignedData = 4;
inline constexpr i32 kNoClass = -1;

inline constexpr i32 kAuthenticodeRequest = 100;
inline constexpr u32 kRequestTextRoom = 33;  // 32 characters and the NUL
inline constexpr i32 kMinDigestRoom = 16;
inline constexpr i32 kMinContentRoom = 128;

// 0 for an own request, with every output filled; 100 for an Authenticode request, with the content alone;
// -2 for a null pointer; -3 for derLen below 1, capacities below 16 and 128, or a content beyond its
// capacity; -4 for a digest algorithm without a class; -1 for anything else, a digest of *digestLen bytes or
// more too. text has kRequestTextRoom bytes. Outputs filled before a failure keep what they got.
i32 TS_Parse_Req(char* text, u32* alg, u8* digest, i32* digestLen, u8* content, i32* contentLen,
                 const u8* der, i32 derLen);

// The class of the identifier's content octets, or kNoClass.
i32 TS_Classify_OID(const ASN1_OBJECT_ID* id);

// ContentInfo { type, [0] { OCTET STRING } }, a type of nine octets being id-data: 0; 1 without the [0]; -2
// for a value longer than *outLen; -1 otherwise.
i32 Der_Decode_TS_Content_Info(DATA_BUFFER* der, u8* out, i32* outLen);
// [0] { OCTET STRING }, any first byte: 0; -2 for a value longer than *outLen; -1 otherwise. The first byte
// of der becomes 30.
i32 Der_Decode_TS_Explicit_Octets(DATA_BUFFER* der, u8* out, i32* outLen);
// The algorithm of an AlgorithmIdentifier, its parameters ignored: 0 or -1.
i32 Der_Decode_TS_AlgId(DATA_BUFFER* der, ASN1_OBJECT_ID* out);
// [0] { id INTEGER, digestAlgorithm, digest OCTET STRING }, any first byte: 0; 1 with the INTEGER alone; -3
// for an algorithm without a class; -1 otherwise. The first byte of der becomes 30.
i32 Der_Decode_TS_Req_Attrs(DATA_BUFFER* der, char* text, u32* alg, u8* digest, i32* digestLen);

}  // namespace tsapi
