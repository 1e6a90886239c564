// The DER primitives: one encoder and one decoder for each type that the library uses.
//
// An encoder puts one complete encoding into an empty DATA_BUFFER, and refuses an empty value. A decoder
// takes exactly one encoding, no byte more or less, and copies its content into an empty record. It accepts
// length fields that are longer than need be, but no tag of several octets and no indefinite length.
//
// Each routine clears the error log, and returns kOk, or kFailed with a line in the log and no block in its
// output. A routine whose name ends in _P differs from its twin only in its arguments and its func_no.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"
#include "tsapi/kfo/asn1/der_layout.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/object_id.h"

namespace kfo {

// OBJECT IDENTIFIER. `oidValue` is neither read nor written.
u32 ASN1_Encode_Object(ASN1_OBJECT_ID id, DATA_BUFFER* der);
u32 ASN1_Encode_Object_P(const ASN1_OBJECT_ID* id, DATA_BUFFER* der);
u32 ASN1_Decode_Object(u32 length, const u8* der, ASN1_OBJECT_ID* id);
u32 ASN1_Decode_Object_P(const DATA_BUFFER* der, ASN1_OBJECT_ID* id);

u32 ASN1_Encode_Bit_String(BIT_DATA_BUFFER bits, DATA_BUFFER* der);
u32 ASN1_Encode_Bit_String_P(const BIT_DATA_BUFFER* bits, DATA_BUFFER* der);
u32 ASN1_Decode_Bit_String(u32 length, const u8* der, BIT_DATA_BUFFER* bits);
u32 ASN1_Decode_Bit_String_P(const DATA_BUFFER* der, BIT_DATA_BUFFER* bits);

// BOOLEAN. The decoders give 1 or 0, by the first content octet.
u32 ASN1_Encode_Boolean(u8 value, DATA_BUFFER* der);
u32 ASN1_Decode_Boolean(u32 length, const u8* der, u8* value);
u32 ASN1_Decode_Boolean_P(const DATA_BUFFER* der, u8* value);

// INTEGER, as an unsigned big-endian magnitude. The encoder puts 00 before a first octet of 80 or more and
// keeps the magnitude's own leading zeros; the decoder drops one leading 00.
u32 ASN1_Encode_Integer(u32 length, const u8* value, DATA_BUFFER* der);
u32 ASN1_Encode_Integer_P(const DATA_BUFFER* value, DATA_BUFFER* der);
u32 ASN1_Decode_Integer(u32 length, const u8* der, DATA_BUFFER* value);
u32 ASN1_Decode_Integer_P(const DATA_BUFFER* der, DATA_BUFFER* value);

// The three string types pass their bytes through unchecked. An empty one decodes to no block at all.
u32 ASN1_Encode_PrintableString(u32 length, const u8* value, DATA_BUFFER* der);
u32 ASN1_Encode_PrintableString_P(const DATA_BUFFER* value, DATA_BUFFER* der);
u32 ASN1_Decode_PrintableString(u32 length, const u8* der, DATA_BUFFER* value);
u32 ASN1_Decode_PrintableString_P(const DATA_BUFFER* der, DATA_BUFFER* value);

u32 ASN1_Encode_IA5String(u32 length, const u8* value, DATA_BUFFER* der);
u32 ASN1_Encode_IA5String_P(const DATA_BUFFER* value, DATA_BUFFER* der);
u32 ASN1_Decode_IA5String(u32 length, const u8* der, DATA_BUFFER* value);
u32 ASN1_Decode_IA5String_P(const DATA_BUFFER* der, DATA_BUFFER* value);

u32 ASN1_Encode_T61String(u32 length, const u8* value, DATA_BUFFER* der);
u32 ASN1_Encode_T61String_P(const DATA_BUFFER* value, DATA_BUFFER* der);
u32 ASN1_Decode_T61String(u32 length, const u8* der, DATA_BUFFER* value);
u32 ASN1_Decode_T61String_P(const DATA_BUFFER* der, DATA_BUFFER* value);

u32 ASN1_Encode_Octet_String(u32 length, const u8* value, DATA_BUFFER* der);
u32 ASN1_Encode_Octet_String_P(const DATA_BUFFER* value, DATA_BUFFER* der);
u32 ASN1_Decode_Octet_String(u32 length, const u8* der, DATA_BUFFER* value);
u32 ASN1_Decode_Octet_String_P(const DATA_BUFFER* der, DATA_BUFFER* value);

// The two time types pass their text through unchecked.
u32 ASN1_Encode_UTCTime(u32 length, const u8* value, DATA_BUFFER* der);
u32 ASN1_Encode_UTCTime_P(const DATA_BUFFER* value, DATA_BUFFER* der);
u32 ASN1_Decode_UTCTime(u32 length, const u8* der, DATA_BUFFER* value);
u32 ASN1_Decode_UTCTime_P(const DATA_BUFFER* der, DATA_BUFFER* value);

u32 ASN1_Encode_GeneralizedTime(u32 length, const u8* value, DATA_BUFFER* der);
u32 ASN1_Encode_GeneralizedTime_P(const DATA_BUFFER* value, DATA_BUFFER* der);
u32 ASN1_Decode_GeneralizedTime(u32 length, const u8* der, DATA_BUFFER* value);
u32 ASN1_Decode_GeneralizedTime_P(const DATA_BUFFER* der, DATA_BUFFER* value);

// An explicit context tag, 0 to 30, around complete encodings that are not looked into. The decoders also
// accept the private class, and set `number` as soon as they have read it.
u32 ASN1_Encode_Explicit_Tag(u32 length, const u8* inner, u32 number, DATA_BUFFER* der);
u32 ASN1_Encode_Explicit_Tag_P(const DATA_BUFFER* inner, u32 number, DATA_BUFFER* der);
u32 ASN1_Decode_Explicit_Tag(u32 length, const u8* der, DATA_BUFFER* inner, u8* number);
u32 ASN1_Decode_Explicit_Tag_P(const DATA_BUFFER* der, DATA_BUFFER* inner, u8* number);

// SEQUENCE and SET, from and to a list of complete elements, which may be empty. The order is the list's: a
// SET is not sorted. A decoder writes `first` only on success, and ignores whatever follows 30 00 or 31 00.
// Codecs use these through elements.h.
u32 ASN1_Encode_Sequence(const ASN1_SEQUENCE* first, DATA_BUFFER* der);
u32 ASN1_Decode_Sequence(u32 length, const u8* der, ASN1_SEQUENCE** first);
u32 ASN1_Decode_Sequence_P(const DATA_BUFFER* der, ASN1_SEQUENCE** first);

u32 ASN1_Encode_Set(const ASN1_SET* first, DATA_BUFFER* der);
u32 ASN1_Decode_Set(u32 length, const u8* der, ASN1_SET** first);
u32 ASN1_Decode_Set_P(const DATA_BUFFER* der, ASN1_SET** first);

}  // namespace kfo
