#include "tsapi/kfo/asn1/der.h"

#include <algorithm>
#include <optional>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

// ---- The types. All are coded alike; a row says how one differs, mostly in its lines for the error log.

// The err_no for each way in which a length field can be wrong.
struct LengthErrors {
  u32 too_many_octets;
  u32 long_form_total;
  u32 short_form_total;
  const char* too_many_octets_text = "data length";
};

struct Type {
  u8 tag;
  const char* wrong_tag_text = "tag type";
  LengthErrors length_errors = {3, 4, 5};
  size_t shortest = 2;
  bool empty_has_block = true;
};

constexpr Type kBoolean{.tag = tag::kBoolean, .shortest = 3};
constexpr Type kInteger{.tag = tag::kInteger};
constexpr Type kBitString{.tag = tag::kBitString};
constexpr Type kOctetString{.tag = tag::kOctetString};
constexpr Type kObject{tag::kObject, "tag type error", {3, 4, 5, "data too length"}};
constexpr Type kPrintableString{.tag = tag::kPrintableString, .empty_has_block = false};
constexpr Type kT61String{.tag = tag::kT61String, .empty_has_block = false};
constexpr Type kIa5String{.tag = tag::kIa5String, .empty_has_block = false};
constexpr Type kUtcTime{.tag = tag::kUtcTime};
constexpr Type kGeneralizedTime{.tag = tag::kGeneralizedTime};
constexpr LengthErrors kExplicitTagErrors{4, 5, 6};

template <typename Node>
struct ListType : Type {
  u32 (*new_node)(Node**);
  const char* no_node_text;
};

constexpr ListType<ASN1_SEQUENCE> kSequence{
    {tag::kSequence, "tag type error", {3, 3, 4}}, new_ASN1_SEQUENCE, "new ASN1_SEQUENCE"};
constexpr ListType<ASN1_SET> kSet{{tag::kSet, "tag type error", {3, 4, 5}}, new_ASN1_SET, "new ASN1_SET"};

constexpr u32 kMaxUnusedBits = 7;
constexpr char kEmptyValue[] = "data length equal zero";
constexpr char kTooShort[] = "data length less than 2";

// ---- Encoding

// Allocates the whole encoding and writes its header. Returns where the content goes, or null.
u8* start_encoding(u8 identifier, u64 content_size, DATA_BUFFER* der) {
  der->data = nullptr;
  if (content_size > UINT32_MAX - kMaxHeaderSize) return nullptr;
  const auto size = static_cast<u32>(content_size);
  der->length = 1 + ASN1_Get_Length_Size(size) + size;
  der->data = static_cast<u8*>(kfo_allocate(der->length));
  return der->data ? write_header(identifier, size, der->data) : nullptr;
}

// The content is the octet `lead`, if there is one, and then `value`.
bool write_encoding(u8 identifier, std::optional<u8> lead, Bytes value, DATA_BUFFER* der) {
  u8* content = start_encoding(identifier, u64{value.size()} + (lead ? 1 : 0), der);
  if (!content) return false;
  if (lead) *content++ = *lead;
  std::ranges::copy(value, content);
  return true;
}

u32 encode(u32 func_no, const Type& type, Bytes value, DATA_BUFFER* der, std::optional<u8> lead = {}) {
  Clear_Error_Messages();
  if (value.empty()) return fail(func_no, 1, kEmptyValue);
  return write_encoding(type.tag, lead, value, der) ? kOk : fail(func_no, 3, "memory");
}

u32 encode_integer(u32 func_no, Bytes magnitude, DATA_BUFFER* der) {
  const bool looks_negative = !magnitude.empty() && magnitude[0] >= 0x80;
  return encode(func_no, kInteger, magnitude, der, looks_negative ? std::optional<u8>(0) : std::nullopt);
}

u32 encode_bits(u32 func_no, const BIT_DATA_BUFFER& bits, DATA_BUFFER* der) {
  Clear_Error_Messages();
  if (bits.length == 0) return fail(func_no, 1, kEmptyValue);
  if (bits.unusedBits > kMaxUnusedBits) return fail(func_no, 3, "unusedBits");
  const auto unused = static_cast<u8>(bits.unusedBits);
  return write_encoding(tag::kBitString, unused, view(bits), der) ? kOk : fail(func_no, 4, "memory");
}

template <typename Node>
u32 encode_list(u32 func_no, const ListType<Node>& type, const Node* first, DATA_BUFFER* der) {
  Clear_Error_Messages();
  u64 content_size = 0;
  for (const Node* node = first; node; node = node->next) content_size += node->item.length;
  u8* content = start_encoding(type.tag, content_size, der);
  if (!content) return fail(func_no, first ? 3 : 1, "memory");
  for (const Node* node = first; node; node = node->next) {
    content = std::ranges::copy(view(node->item), content).out;
  }
  return kOk;
}

// ---- Decoding

// Where every decoder of a universal type begins.
u32 check_tag(u32 func_no, const Type& type, Bytes der) {
  Clear_Error_Messages();
  if (der.size() < type.shortest) return fail(func_no, 1, kTooShort);
  return der[0] == type.tag ? kOk : fail(func_no, 2, type.wrong_tag_text);
}

// The content of an element that must fill `der` exactly.
u32 check_length(u32 func_no, const LengthErrors& errors, Bytes der, Bytes* content) {
  const Element element = read_element(der);
  if (element.fault == Element::kTooManyLengthOctets) {
    return fail(func_no, errors.too_many_octets, errors.too_many_octets_text);
  }
  if (element.fault != Element::kNone || element.whole.size() != der.size()) {
    return fail(func_no, element.long_form ? errors.long_form_total : errors.short_form_total, "data length");
  }
  *content = element.content;
  return kOk;
}

u32 find_content(u32 func_no, const Type& type, Bytes der, Bytes* content) {
  if (check_tag(func_no, type, der) != kOk) return kFailed;
  return check_length(func_no, type.length_errors, der, content);
}

u32 decode(u32 func_no, const Type& type, Bytes der, DATA_BUFFER* value) {
  Bytes content;
  if (find_content(func_no, type, der, &content) != kOk) return kFailed;
  if (content.empty() && !type.empty_has_block) return ini_DATA_BUFFER(value);
  return fill_block(value, content) ? kOk : fail(func_no, 6, "memory");
}

u32 decode_integer(u32 func_no, Bytes der, DATA_BUFFER* magnitude) {
  Bytes content;
  if (find_content(func_no, kInteger, der, &content) != kOk) return kFailed;
  if (content.size() > 1 && content[0] == 0) content = content.subspan(1);
  return fill_block(magnitude, content) ? kOk : fail(func_no, 6, "memory");
}

u32 decode_bits(u32 func_no, Bytes der, BIT_DATA_BUFFER* bits) {
  Bytes content;
  if (find_content(func_no, kBitString, der, &content) != kOk) return kFailed;
  if (content.empty()) return fail(func_no, 6, "data length");
  bits->unusedBits = content[0];
  if (bits->unusedBits > kMaxUnusedBits) return fail(func_no, 6, "unusedBits");
  return fill_block(bits, content.subspan(1)) ? kOk : fail(func_no, 7, "memory");
}

u32 decode_boolean(u32 func_no, Bytes der, u8* value) {
  Bytes content;
  if (find_content(func_no, kBoolean, der, &content) != kOk) return kFailed;
  if (content.empty()) return fail(func_no, 6, "data length");
  *value = content[0] != 0;
  return kOk;
}

u32 decode_explicit_tag(u32 func_no, Bytes der, DATA_BUFFER* inner, u8* number) {
  Clear_Error_Messages();
  if (der.size() < 2) return fail(func_no, 1, kTooShort);
  if (!(der[0] & tag::kContextBit)) return fail(func_no, 2, "tag type");
  if (!(der[0] & tag::kConstructedBit)) return fail(func_no, 3, "tag type");
  *number = der[0] & tag::kNumberMask;
  Bytes content;
  if (check_length(func_no, kExplicitTagErrors, der, &content) != kOk) return kFailed;
  return fill_block(inner, content) ? kOk : fail(func_no, 7, "memory");
}

template <typename Node>
u32 decode_list(u32 func_no, const ListType<Node>& type, Bytes der, Node** first) {
  if (check_tag(func_no, type, der) != kOk) return kFailed;
  Bytes rest;
  if (der[1] != 0 && check_length(func_no, type.length_errors, der, &rest) != kOk) return kFailed;

  Owned<Node*> list;
  for (Node** tail = list.out(); !rest.empty(); tail = &(*tail)->next) {
    if (type.new_node(tail) != kOk) return fail(func_no, *list ? 7 : 6, type.no_node_text);
    const Element element = read_element(rest);
    if (element.fault == Element::kTooManyLengthOctets) return fail(func_no, 8, "data length");
    if (element.fault != Element::kNone) return fail(func_no, 9, "data length");
    if (!fill_block(&(*tail)->item, element.whole)) return fail(func_no, 10, "memory");
    rest = rest.subspan(element.whole.size());
  }
  *first = list.release();
  return kOk;
}

}  // namespace

// ---- The named routines, each with its func_no

u32 ASN1_Encode_Object(ASN1_OBJECT_ID id, DATA_BUFFER* der) {
  return encode(103, kObject, view(id.value), der);
}
u32 ASN1_Encode_Object_P(const ASN1_OBJECT_ID* id, DATA_BUFFER* der) {
  return encode(200, kObject, view(id->value), der);
}
u32 ASN1_Decode_Object(u32 length, const u8* der, ASN1_OBJECT_ID* id) {
  return decode(104, kObject, {der, length}, &id->value);
}
u32 ASN1_Decode_Object_P(const DATA_BUFFER* der, ASN1_OBJECT_ID* id) {
  return decode(201, kObject, view(*der), &id->value);
}

u32 ASN1_Encode_Bit_String(BIT_DATA_BUFFER bits, DATA_BUFFER* der) { return encode_bits(105, bits, der); }
u32 ASN1_Encode_Bit_String_P(const BIT_DATA_BUFFER* bits, DATA_BUFFER* der) {
  return encode_bits(202, *bits, der);
}
u32 ASN1_Decode_Bit_String(u32 length, const u8* der, BIT_DATA_BUFFER* bits) {
  return decode_bits(106, {der, length}, bits);
}
u32 ASN1_Decode_Bit_String_P(const DATA_BUFFER* der, BIT_DATA_BUFFER* bits) {
  return decode_bits(203, view(*der), bits);
}

u32 ASN1_Encode_Boolean(u8 value, DATA_BUFFER* der) {
  Clear_Error_Messages();
  const u8 octet = value ? 0xFF : 0x00;
  return write_encoding(tag::kBoolean, octet, {}, der) ? kOk : fail(113, 1, "memory");
}
u32 ASN1_Decode_Boolean(u32 length, const u8* der, u8* value) {
  return decode_boolean(114, {der, length}, value);
}
u32 ASN1_Decode_Boolean_P(const DATA_BUFFER* der, u8* value) {
  return decode_boolean(211, view(*der), value);
}

u32 ASN1_Encode_Integer(u32 length, const u8* value, DATA_BUFFER* der) {
  return encode_integer(111, {value, length}, der);
}
u32 ASN1_Encode_Integer_P(const DATA_BUFFER* value, DATA_BUFFER* der) {
  return encode_integer(208, view(*value), der);
}
u32 ASN1_Decode_Integer(u32 length, const u8* der, DATA_BUFFER* value) {
  return decode_integer(112, {der, length}, value);
}
u32 ASN1_Decode_Integer_P(const DATA_BUFFER* der, DATA_BUFFER* value) {
  return decode_integer(209, view(*der), value);
}

u32 ASN1_Encode_PrintableString(u32 length, const u8* value, DATA_BUFFER* der) {
  return encode(115, kPrintableString, {value, length}, der);
}
u32 ASN1_Encode_PrintableString_P(const DATA_BUFFER* value, DATA_BUFFER* der) {
  return encode(212, kPrintableString, view(*value), der);
}
u32 ASN1_Decode_PrintableString(u32 length, const u8* der, DATA_BUFFER* value) {
  return decode(116, kPrintableString, {der, length}, value);
}
u32 ASN1_Decode_PrintableString_P(const DATA_BUFFER* der, DATA_BUFFER* value) {
  return decode(213, kPrintableString, view(*der), value);
}

u32 ASN1_Encode_IA5String(u32 length, const u8* value, DATA_BUFFER* der) {
  return encode(117, kIa5String, {value, length}, der);
}
u32 ASN1_Encode_IA5String_P(const DATA_BUFFER* value, DATA_BUFFER* der) {
  return encode(214, kIa5String, view(*value), der);
}
u32 ASN1_Decode_IA5String(u32 length, const u8* der, DATA_BUFFER* value) {
  return decode(118, kIa5String, {der, length}, value);
}
u32 ASN1_Decode_IA5String_P(const DATA_BUFFER* der, DATA_BUFFER* value) {
  return decode(215, kIa5String, view(*der), value);
}

u32 ASN1_Encode_T61String(u32 length, const u8* value, DATA_BUFFER* der) {
  return encode(224, kT61String, {value, length}, der);
}
u32 ASN1_Encode_T61String_P(const DATA_BUFFER* value, DATA_BUFFER* der) {
  return encode(225, kT61String, view(*value), der);
}
u32 ASN1_Decode_T61String(u32 length, const u8* der, DATA_BUFFER* value) {
  return decode(226, kT61String, {der, length}, value);
}
u32 ASN1_Decode_T61String_P(const DATA_BUFFER* der, DATA_BUFFER* value) {
  return decode(227, kT61String, view(*der), value);
}

u32 ASN1_Encode_Octet_String(u32 length, const u8* value, DATA_BUFFER* der) {
  return encode(119, kOctetString, {value, length}, der);
}
u32 ASN1_Encode_Octet_String_P(const DATA_BUFFER* value, DATA_BUFFER* der) {
  return encode(216, kOctetString, view(*value), der);
}
u32 ASN1_Decode_Octet_String(u32 length, const u8* der, DATA_BUFFER* value) {
  return decode(120, kOctetString, {der, length}, value);
}
u32 ASN1_Decode_Octet_String_P(const DATA_BUFFER* der, DATA_BUFFER* value) {
  return decode(217, kOctetString, view(*der), value);
}

u32 ASN1_Encode_UTCTime(u32 length, const u8* value, DATA_BUFFER* der) {
  return encode(121, kUtcTime, {value, length}, der);
}
u32 ASN1_Encode_UTCTime_P(const DATA_BUFFER* value, DATA_BUFFER* der) {
  return encode(218, kUtcTime, view(*value), der);
}
u32 ASN1_Decode_UTCTime(u32 length, const u8* der, DATA_BUFFER* value) {
  return decode(122, kUtcTime, {der, length}, value);
}
u32 ASN1_Decode_UTCTime_P(const DATA_BUFFER* der, DATA_BUFFER* value) {
  return decode(219, kUtcTime, view(*der), value);
}

u32 ASN1_Encode_GeneralizedTime(u32 length, const u8* value, DATA_BUFFER* der) {
  return encode(123, kGeneralizedTime, {value, length}, der);
}
u32 ASN1_Encode_GeneralizedTime_P(const DATA_BUFFER* value, DATA_BUFFER* der) {
  return encode(220, kGeneralizedTime, view(*value), der);
}
u32 ASN1_Decode_GeneralizedTime(u32 length, const u8* der, DATA_BUFFER* value) {
  return decode(124, kGeneralizedTime, {der, length}, value);
}
u32 ASN1_Decode_GeneralizedTime_P(const DATA_BUFFER* der, DATA_BUFFER* value) {
  return decode(221, kGeneralizedTime, view(*der), value);
}

u32 ASN1_Encode_Explicit_Tag(u32 length, const u8* inner, u32 number, DATA_BUFFER* der) {
  return encode(125, {tag::context(number)}, {inner, length}, der);
}
u32 ASN1_Encode_Explicit_Tag_P(const DATA_BUFFER* inner, u32 number, DATA_BUFFER* der) {
  return encode(222, {tag::context(number)}, view(*inner), der);
}
u32 ASN1_Decode_Explicit_Tag(u32 length, const u8* der, DATA_BUFFER* inner, u8* number) {
  return decode_explicit_tag(126, {der, length}, inner, number);
}
u32 ASN1_Decode_Explicit_Tag_P(const DATA_BUFFER* der, DATA_BUFFER* inner, u8* number) {
  return decode_explicit_tag(223, view(*der), inner, number);
}

u32 ASN1_Encode_Sequence(const ASN1_SEQUENCE* first, DATA_BUFFER* der) {
  return encode_list(107, kSequence, first, der);
}
u32 ASN1_Decode_Sequence(u32 length, const u8* der, ASN1_SEQUENCE** first) {
  return decode_list(108, kSequence, {der, length}, first);
}
u32 ASN1_Decode_Sequence_P(const DATA_BUFFER* der, ASN1_SEQUENCE** first) {
  return decode_list(205, kSequence, view(*der), first);
}

u32 ASN1_Encode_Set(const ASN1_SET* first, DATA_BUFFER* der) { return encode_list(109, kSet, first, der); }
u32 ASN1_Decode_Set(u32 length, const u8* der, ASN1_SET** first) {
  return decode_list(110, kSet, {der, length}, first);
}
u32 ASN1_Decode_Set_P(const DATA_BUFFER* der, ASN1_SET** first) {
  return decode_list(207, kSet, view(*der), first);
}

}  // namespace kfo
