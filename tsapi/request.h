// The encoder of time-stamp requests. The format is the service's own, not that of RFC 3161:
//
//   Request ::= SEQUENCE {
//     requestType  OBJECT IDENTIFIER,
//     contentInfo  SEQUENCE { id-data, [0] EXPLICIT OCTET STRING },   -- the bytes to stamp, as they are
//     extensions   SEQUENCE OF Extension }                            -- none or one
//
// Each element's encoder writes into an empty DATA_BUFFER and returns 0 for success. None adds a line of its
// own to the error log.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"

namespace tsapi {

using kfo::DATA_BUFFER;

// The records borrow what they point to.
struct TS_CONTENT_INFO {
  DATA_BUFFER content;
};

struct TS_EXTENSIONS {
  u32 flags;              // TS_FLAG_EXTENSION adds the one extension.
  const char* extMarker;  // Never encoded.
};

struct TS_REQ_INFO {
  TS_CONTENT_INFO contentInfo;
  TS_EXTENSIONS extensions;
};

inline constexpr size_t kMaxIdTextLength = 32;
inline constexpr u32 kDigestMd5 = 2;

// What a server also accepts as the third element, in place of the extensions.
struct TS_REQ_ATTRS {
  const char* idText;
  u32 digestAlg;  // Only kDigestMd5.
  DATA_BUFFER digest;
};

// Writes the whole request to `out`, whose capacity is in *outLen, and sets *outLen to its length. Returns -1
// if it cannot be encoded (no data, no memory) and -2 if it does not fit; neither writes anything.
i32 TS_Create_Req_Der(const u8* data, u32 dataLen, u32 flags, const char* extMarker, u8* out, i32* outLen);

i32 Der_Encode_TS_Req(const TS_REQ_INFO* request, DATA_BUFFER* out);
i32 Der_Encode_TS_Content_Info(const TS_CONTENT_INFO* info, DATA_BUFFER* out);
i32 Der_Encode_TS_Explicit_Octets(const DATA_BUFFER* data, DATA_BUFFER* out);
i32 Der_Encode_TS_Extensions(const TS_EXTENSIONS* extensions, DATA_BUFFER* out);
i32 Der_Encode_TS_Extension(DATA_BUFFER* out);

// Fails with -1 if the list cannot be begun, with -2 if idText cannot be encoded, and otherwise with 1.
i32 Der_Encode_TS_Req_Attrs(const TS_REQ_ATTRS* attributes, DATA_BUFFER* out);

// The fixed elements. They fail with -1.
i32 TS_Req_Type_OID(DATA_BUFFER* out);
i32 TS_Ext_OID(DATA_BUFFER* out);
i32 TS_Data_OID(DATA_BUFFER* out);
i32 TS_SHA1_OID(DATA_BUFFER* out);
// algCode must be kDigestMd5.
i32 Der_Encode_MD5_AlgId(u32 algCode, DATA_BUFFER* out);

}  // namespace tsapi
