// Names of certificates hold Chinese text: GBK text of the GB2312 repertoire in memory, a BMPString (UCS-2,
// most significant octet first) in the certificate. These two routines convert while they code.
//
// A character outside the mapping becomes CD CD in either direction: U+CDCD in a BMPString, the pair CD CD in
// GB text. A byte below 80 is one character, U+0000 to U+007F. A BMPString character below U+0100 becomes its
// low octet alone, unless it is one of the GB2312 characters that lie there (the degree sign, U+00B0, is
// A1 E3): those come back as their pair, as a lone byte of 80 or more would start a pair of its own.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"

namespace kfo {

// A complete BMPString (1E, length, content) of the text. A last byte of 80 or more, without the second byte
// of its pair, becomes U+CDCD.
u32 ASN1_Encode_BMPString(u32 length, const u8* text, DATA_BUFFER* der);

// The GB text of one complete BMPString, without a NUL. A last octet without its partner is dropped. The
// block is as long as the content; `length` counts the bytes written.
u32 ASN1_Decode_BMPString(u32 length, const u8* der, DATA_BUFFER* text);

}  // namespace kfo
