#include "tsapi/kfo/asn1/bmp_string.h"

#include <algorithm>

#include "tsapi/kfo/asn1/der_layout.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/gb2312_table.h"
#include "tsapi/kfo/asn1/heap.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

constexpr u16 kUnmapped = 0xCDCD;
constexpr u8 kFirstGbByte = 0xA1;
constexpr u8 kLastGbByte = 0xFE;
constexpr u32 kCellsPerRow = 94;

bool is_gb_byte(u8 byte) { return byte >= kFirstGbByte && byte <= kLastGbByte; }

// The Unicode value of a GB pair. Only a pair of two GB2312 bytes can be a GB2312 character: a GBK pair such
// as B0 40 is none, whatever its low seven bits say.
u16 unicode_of(u8 first, u8 second) {
  if (!is_gb_byte(first) || !is_gb_byte(second)) return kUnmapped;
  const u16 unicode = kGb2312ByCell[(first - kFirstGbByte) * kCellsPerRow + (second - kFirstGbByte)];
  return unicode != 0 ? unicode : kUnmapped;
}

// The GB2312 code of a Unicode value, or 0.
u16 code_of(u16 unicode) {
  const u16* const end = kGb2312Unicodes + kGb2312Characters;
  const u16* const found = std::lower_bound(kGb2312Unicodes, end, unicode);
  return found != end && *found == unicode ? kGb2312Codes[found - kGb2312Unicodes] : 0;
}

}  // namespace

u32 ASN1_Encode_BMPString(u32 length, const u8* text, DATA_BUFFER* der) {
  Clear_Error_Messages();
  if (length == 0) return fail(157, 1, "data length equal zero");
  // Never more characters than bytes.
  const u64 most = 2 * u64{length};
  if (most > UINT32_MAX - kMaxHeaderSize) return fail(157, 2, "data length");
  u32 characters = 0;
  for (u32 at = 0; at < length; at += text[at] < 0x80 ? 1 : 2) ++characters;
  const u32 content_size = 2 * characters;

  Owned<DATA_BUFFER> encoding;
  encoding->length = 1 + ASN1_Get_Length_Size(content_size) + content_size;
  encoding->data = static_cast<u8*>(kfo_allocate(encoding->length));
  if (!encoding->data) return fail(157, 3, "memory");
  u8* out = write_header(tag::kBmpString, content_size, encoding->data);
  for (u32 at = 0; at < length;) {
    const u8 first = text[at];
    u16 unicode = first;
    if (first >= 0x80) {
      unicode = at + 1 < length ? unicode_of(first, text[at + 1]) : kUnmapped;
      ++at;
    }
    ++at;
    *out++ = static_cast<u8>(unicode >> 8);
    *out++ = static_cast<u8>(unicode);
  }
  *der = encoding.release();
  return kOk;
}

u32 ASN1_Decode_BMPString(u32 length, const u8* der, DATA_BUFFER* text) {
  Clear_Error_Messages();
  if (length < 2) return fail(156, 1, "data length less than 2");
  if (der[0] != tag::kBmpString) return fail(156, 2, "tag type");
  const Element element = read_element({der, length});
  if (element.fault == Element::kTooManyLengthOctets) return fail(156, 3, "data length");
  if (element.fault != Element::kNone || element.whole.size() != length)
    return fail(156, element.long_form ? 4 : 5, "data length");
  if (element.content.empty()) return ini_DATA_BUFFER(text);

  Owned<DATA_BUFFER> gb;
  gb->data = static_cast<u8*>(kfo_allocate(element.content.size()));
  if (!gb->data) return fail(156, 6, "memory");
  u8* out = gb->data;
  const Bytes content = element.content;
  for (size_t at = 0; at + 1 < content.size(); at += 2) {
    const u16 unicode = static_cast<u16>(content[at] << 8 | content[at + 1]);
    const u16 code = code_of(unicode);
    // Only ASCII stands alone: a lone byte of 80 or more would take the next byte as the rest of its
    // character.
    if (unicode < 0x80) {
      *out++ = static_cast<u8>(unicode);
    } else {
      const u16 pair = code != 0 ? code : kUnmapped;
      *out++ = static_cast<u8>(pair >> 8);
      *out++ = static_cast<u8>(pair);
    }
  }
  gb->length = static_cast<u32>(out - gb->data);
  *text = gb.release();
  return kOk;
}

}  // namespace kfo
