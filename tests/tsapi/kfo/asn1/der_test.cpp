/*
 * Runs the DER encoders and decoders from hex text to text and compares the output, or on failure
 * the log, with an expected string. Small adapters bring routines of different signatures to one
 * form, so that tables of cases can go through the same loop, with an allocation failure where a
 * row asks for one. Length fields and explicit tags are checked against OpenSSL instead of fixed
 * strings. Each adapted call also has to agree with the log: empty after success, not empty after
 * failure.
 */
#include "tsapi/kfo/asn1/der.h"

#include <openssl/asn1.h>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

using support::from_hex;
using support::logged;
using support::to_hex;
using Der = support::KfoTest;

// ---- Every routine as a function from hex to text: its output, or else the log. So one table serves for
// all.

using Codec = std::function<std::string(const char* hex)>;

// Only a null pointer reads as "no block". A buffer of length 0 that still has a block reads as an
// empty string, which lets the tables tell the two apart.
std::string show(const DATA_BUFFER& buffer) { return buffer.data ? to_hex(view(buffer)) : "no block"; }
std::string show(const ASN1_OBJECT_ID& id) { return show(id.value); }
std::string show(const BIT_DATA_BUFFER& bits) {
  return to_hex(view(bits)) + " less " + std::to_string(bits.unusedBits);
}

// Walks the chain by recursion with one pair of brackets per node, so an empty list is an empty
// string and two elements read "[02 01 01][05 00]".
template <typename Node>
std::string show(Node* first) {
  return first ? "[" + show(first->item) + "]" + show(first->next) : "";
}

template <typename Output, typename Call>
Codec codec_from(Call call) {
  return [call](const char* hex) {
    std::vector<u8> input = from_hex(hex);
    // The planted line forces the routine to clear the log itself. If it did not, a successful
    // call would end with a log that is not empty and fail the status check below.
    Push_Error_Message(0, 0, "left from an earlier call");
    u32 status = kOk;
    std::string output;
    if constexpr (std::is_same_v<Output, u8>) {
      // 0xEE is neither 0 nor 1, so a decoder that claimed success without writing its output
      // would show up as 238.
      u8 value = 0xEE;
      status = call(DATA_BUFFER{size32(input), input.data()}, &value);
      output = std::to_string(value);
    } else {
      Output value{};
      status = call(DATA_BUFFER{size32(input), input.data()}, &value);
      output = show(value);
      // A failure must have left nothing to release.
      if (status == kOk) dispose(value);
    }
    EXPECT_EQ(status, logged().empty() ? kOk : kFailed);
    return status == kOk ? output : logged();
  };
}

template <typename Output>
Codec codec(u32 (*routine)(u32, const u8*, Output*)) {
  return codec_from<Output>(
      [routine](DATA_BUFFER in, Output* out) { return routine(in.length, in.data, out); });
}

// Takes the routines that read their input through a pointer to a record. The parameter list of
// the function passed in decides between this overload and the one above, so tables can name
// either kind directly.
template <typename Output>
Codec codec(u32 (*routine)(const DATA_BUFFER*, Output*)) {
  return codec_from<Output>([routine](DATA_BUFFER in, Output* out) { return routine(&in, out); });
}

// The parameter type fixes the output as DATA_BUFFER*, which is what allows callers to write their
// lambdas with "auto out".
Codec encoder(const std::function<u32(DATA_BUFFER, DATA_BUFFER*)>& call) {
  return codec_from<DATA_BUFFER>(call);
}

Codec bits_encoder(u32 unused) {
  return encoder([unused](DATA_BUFFER in, DATA_BUFFER* out) {
    return ASN1_Encode_Bit_String({in.length, unused, in.data}, out);
  });
}

// The number is checked on failure too. An expected 0xEE means that the routine gave up before it
// wrote one; a real number, as for "A2 85", means that it was already written when a later check
// failed.
Codec tag_decoder(u8 expected_number) {
  return codec_from<DATA_BUFFER>([expected_number](DATA_BUFFER in, DATA_BUFFER* out) {
    u8 number = 0xEE;
    const u32 status = ASN1_Decode_Explicit_Tag(in.length, in.data, out, &number);
    EXPECT_EQ(number, expected_number);
    return status;
  });
}

struct Case {
  Codec codec;
  const char* input;
  const char* expected;
  // Counted from 1: 1 makes the first allocation of the call fail, 4 the fourth, and 0 lets them
  // all succeed.
  int failing_allocation = 0;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    support::fail_allocation(c.failing_allocation);
    EXPECT_EQ(c.codec(c.input), c.expected) << "for " << c.input;
  }
}

// ---- The tests

TEST_F(Der, EveryTwinHasItsTagAndItsOwnFuncNo) {
  // In each pair the plain routine comes first and its _P twin second. The int is the func_no that
  // the routine must log, so a twin that reported the other's number would be caught.
  struct Family {
    std::string tag;
    std::pair<Codec, int> encoders[2], decoders[2];
  };
  // clang-format off
#define FAMILY(tag, name, a, b, c, d) \
  Family{tag, {{codec(ASN1_Encode_##name), a}, {codec(ASN1_Encode_##name##_P), b}}, \
              {{codec(ASN1_Decode_##name), c}, {codec(ASN1_Decode_##name##_P), d}}}
  // clang-format on
  const Family families[] = {
      FAMILY("02", Integer, 111, 208, 112, 209),         FAMILY("13", PrintableString, 115, 212, 116, 213),
      FAMILY("16", IA5String, 117, 214, 118, 215),       FAMILY("14", T61String, 224, 225, 226, 227),
      FAMILY("04", Octet_String, 119, 216, 120, 217),    FAMILY("17", UTCTime, 121, 218, 122, 219),
      FAMILY("18", GeneralizedTime, 123, 220, 124, 221),
  };
  for (const Family& family : families) {
    // For Integer this is 02 02 41 42. The content starts with 41, whose top bit is clear, so
    // Integer adds no leading zero and can share the check with the text types.
    const std::string der = family.tag + " 02 41 42";
    for (const auto& [encode, func_no] : family.encoders) {
      EXPECT_EQ(encode("41 42"), der);
      EXPECT_EQ(encode(""), "(" + std::to_string(func_no) + ", 1, data length equal zero)");
    }
    for (const auto& [decode, func_no] : family.decoders) {
      EXPECT_EQ(decode(der.c_str()), "41 42");
      // 05 is none of the seven tags, and two bytes satisfy the length check, so the call must
      // stop at the tag with err_no 2.
      EXPECT_EQ(decode("05 00"), "(" + std::to_string(func_no) + ", 2, tag type)");
    }
  }
}

TEST_F(Der, LengthFieldsAreOpenSslsAtEveryThreshold) {
  // From 127 on, neighbours straddle a step in the size of the length field: 127 is the single
  // octet 7F, 128 is 81 80, 256 is 82 01 00, 65536 is 83 01 00 00 and 16777216 is 84 01 00 00 00.
  for (const int length : {1, 127, 128, 255, 256, 65535, 65536, 16777215, 16777216}) {
    SCOPED_TRACE(length);
    u8 header[kMaxHeaderSize];
    u8* header_end = header;
    // ASN1_put_object writes just the identifier and length octets and moves header_end past them,
    // so the range from header to header_end is the whole expected prefix.
    ASN1_put_object(&header_end, 0, length, V_ASN1_OCTET_STRING, V_ASN1_UNIVERSAL);
    const Bytes expected(header, header_end);

    const std::vector<u8> content(static_cast<size_t>(length), 0x5A);
    Owned<DATA_BUFFER> der, decoded;
    ASSERT_EQ(ASN1_Encode_Octet_String(size32(content), content.data(), der.out()), kOk);
    ASSERT_EQ(der->length, expected.size() + content.size());
    EXPECT_EQ(to_hex(view(*der).first(expected.size())), to_hex(expected));
    ASSERT_EQ(ASN1_Decode_Octet_String_P(&*der, decoded.out()), kOk);
    // Comparing to a bool keeps a mismatch from printing both operands, which reach 16 MiB here.
    EXPECT_TRUE(text_of(view(*decoded)) == text_of(content));
  }
}

// Every tag number that one identifier octet holds, in both classes that the decoder takes, as OpenSSL writes
// and reads it. Number 31 would begin OpenSSL's form of several octets, which the library does not know: its
// low five bits are the number here too.
TEST_F(Der, ExplicitTagNumbersAreOpenSslsUpTo30) {
  const u8 inner[] = {0x05, 0x00};
  for (int number = 0; number <= 30; ++number) {
    SCOPED_TRACE(number);
    u8 header[kMaxHeaderSize];
    u8* header_end = header;
    ASN1_put_object(&header_end, 1, 2, number, V_ASN1_CONTEXT_SPECIFIC);
    Owned<DATA_BUFFER> der;
    ASSERT_EQ(ASN1_Encode_Explicit_Tag(2, inner, static_cast<u32>(number), der.out()), kOk);
    EXPECT_EQ(to_hex(view(*der)), to_hex(Bytes(header, header_end)) + " 05 00");

    for (const int openssl_class : {V_ASN1_CONTEXT_SPECIFIC, V_ASN1_PRIVATE}) {
      // The class bits, 0x20 for constructed and the number make up the octet: number 3 gives A3
      // for context-specific and E3 for private.
      std::vector<u8> input = {static_cast<u8>(openssl_class | 0x20 | number), 0x02, 0x05, 0x00};
      const unsigned char* at = input.data();
      long length = 0;
      int tag = 0, tag_class = 0;
      // ASN1_get_object sets further bits in its result for an error or an indefinite length, so
      // equality with the constructed flag alone rules out both. It also moves at to the content,
      // which is compared below.
      EXPECT_EQ(ASN1_get_object(&at, &length, &tag, &tag_class, 4), V_ASN1_CONSTRUCTED);
      Owned<DATA_BUFFER> content;
      u8 found = 0xEE;
      ASSERT_EQ(ASN1_Decode_Explicit_Tag(size32(input), input.data(), content.out(), &found), kOk);
      EXPECT_EQ(found, tag);
      EXPECT_EQ(tag_class, openssl_class);
      EXPECT_EQ(to_hex(view(*content)), to_hex(Bytes(at, static_cast<size_t>(length))));
    }
  }
  // B0 is A0 plus 16, so a decoder that kept only four low bits would report 0 for it.
  check({{tag_decoder(16), "B0 02 05 00", "05 00"},
         {tag_decoder(30), "BE 02 05 00", "05 00"},
         {tag_decoder(31), "BF 02 05 00", "05 00"}});
}

TEST_F(Der, EncodesValues) {
  const Codec boolean =
      encoder([](DATA_BUFFER in, auto out) { return ASN1_Encode_Boolean(in.data[0], out); });
  // Label 99 belongs to another row of the identifier table than 55 04 03, so the expected output
  // shows that the octets alone are encoded.
  const Codec object = encoder([](DATA_BUFFER in, auto out) { return ASN1_Encode_Object({99, in}, out); });
  const Codec tag_3 =
      encoder([](DATA_BUFFER in, auto out) { return ASN1_Encode_Explicit_Tag_P(&in, 3, out); });
  const Codec tag_3_by_value =
      encoder([](DATA_BUFFER in, auto out) { return ASN1_Encode_Explicit_Tag(in.length, in.data, 3, out); });
  const Codec object_p = encoder([](DATA_BUFFER in, auto out) {
    const ASN1_OBJECT_ID id{99, in};
    return ASN1_Encode_Object_P(&id, out);
  });
  const Codec bits_p = encoder([](DATA_BUFFER in, auto out) {
    // A last byte can have at most 7 unused bits, so 8 is the first count to be refused. Empty
    // input is refused earlier, for its length.
    const BIT_DATA_BUFFER bits{in.length, 8, in.data};
    return ASN1_Encode_Bit_String_P(&bits, out);
  });
  // The length claims UINT32_MAX bytes where one exists, so the routine must give up before it
  // copies. With the leading zero that 80 needs and the header, the total would no longer fit in
  // 32 bits.
  const Codec too_long =
      encoder([](DATA_BUFFER in, auto out) { return ASN1_Encode_Integer(UINT32_MAX, in.data, out); });
  // Integer input gets a leading 00 when its first byte has the top bit set: 80 becomes 00 80,
  // while 7F stays as it is. Zeros already there are kept, as in 00 01.
  check({
      {codec(ASN1_Encode_Integer), "7F", "02 01 7F"},
      {codec(ASN1_Encode_Integer), "80", "02 02 00 80"},
      {codec(ASN1_Encode_Integer), "00 01", "02 02 00 01"},
      {codec(ASN1_Encode_Integer), "01", "(111, 3, memory)", 1},
      {too_long, "80", "(111, 3, memory)"},
      {boolean, "00", "01 01 00"},
      {boolean, "05", "01 01 FF"},
      {boolean, "05", "(113, 1, memory)", 1},
      {bits_encoder(7), "80", "03 02 07 80"},
      {bits_encoder(8), "80", "(105, 3, unusedBits)"},
      {bits_encoder(8), "", "(105, 1, data length equal zero)"},
      {bits_encoder(0), "80", "(105, 4, memory)", 1},
      {object, "55 04 03", "06 03 55 04 03"},
      {object, "", "(103, 1, data length equal zero)"},
      {tag_3, "02 01 05", "A3 03 02 01 05"},
      {tag_3, "", "(222, 1, data length equal zero)"},
      {tag_3_by_value, "", "(125, 1, data length equal zero)"},
      {object_p, "", "(200, 1, data length equal zero)"},
      {bits_p, "", "(202, 1, data length equal zero)"},
      {bits_p, "80", "(202, 3, unusedBits)"},
  });
}

TEST_F(Der, DecodesValues) {
  // Integer decoding drops one leading 00 if more bytes follow: 00 00 05 gives 00 05, and a lone
  // 00 stays. Length fields need not be minimal, so 84 00 00 00 01 means 1, and 80 counts as a
  // length of 0. For the Boolean 01 02 00 FF the first content byte decides.
  check({
      {codec(ASN1_Decode_Integer), "02 03 00 00 05", "00 05"},
      {codec(ASN1_Decode_Integer), "02 02 00 80", "80"},
      {codec(ASN1_Decode_Integer), "02 01 00", "00"},
      {codec(ASN1_Decode_Integer), "02 01 FF", "FF"},
      {codec(ASN1_Decode_Integer), "02 00", ""},
      {codec(ASN1_Decode_Boolean), "01 01 05", "1"},
      {codec(ASN1_Decode_Boolean_P), "01 02 00 FF", "0"},
      {codec(ASN1_Decode_Bit_String), "03 02 07 80", "80 less 7"},
      {codec(ASN1_Decode_Bit_String_P), "03 01 00", " less 0"},
      {codec(ASN1_Decode_Object_P), "06 03 55 04 03", "55 04 03"},
      {codec(ASN1_Decode_Octet_String), "04 84 00 00 00 01 41", "41"},
      {codec(ASN1_Decode_Octet_String), "04 80", ""},
      {codec(ASN1_Decode_PrintableString), "13 00", "no block"},
      {codec(ASN1_Decode_IA5String), "16 00", "no block"},
      {codec(ASN1_Decode_T61String), "14 81 00", "no block"},
      // The other types keep a block of no bytes for an empty content.
      {codec(ASN1_Decode_UTCTime), "17 00", ""},
      {codec(ASN1_Decode_GeneralizedTime_P), "18 00", ""},
      {codec(ASN1_Decode_Object), "06 00", ""},
      {codec(ASN1_Decode_Integer_P), "02 81 00", ""},
      {tag_decoder(0), "A0 00", ""},
      {tag_decoder(3), "A3 03 02 01 05", "02 01 05"},
      {tag_decoder(1), "E1 02 05 00", "05 00"},
  });
}

TEST_F(Der, RefusesMalformedValues) {
  const Codec octets = codec(ASN1_Decode_Octet_String);
  const Codec tag_decoder_p = codec_from<DATA_BUFFER>([](DATA_BUFFER in, DATA_BUFFER* out) {
    u8 number = 0;
    return ASN1_Decode_Explicit_Tag_P(&in, out, &number);
  });
  // For octet strings, err_no 3 means more than four length octets, 4 a long-form length that does
  // not match the input, and 5 the same for the short form. Surplus bytes are refused just like
  // missing ones. The explicit tag decoder has one more tag check, for the constructed bit, so its
  // later numbers are shifted by one.
  check({
      {octets, "", "(120, 1, data length less than 2)"},
      {octets, "04", "(120, 1, data length less than 2)"},
      {octets, "04 85 00 00 00 00 01 41", "(120, 3, data length)"},
      {octets, "04 82 00", "(120, 4, data length)"},
      {octets, "04 84 FF FF FF FF 41", "(120, 4, data length)"},
      {octets, "04 80 41 00 00", "(120, 4, data length)"},
      {octets, "04 01 41 42", "(120, 5, data length)"},
      {octets, "04 02 41", "(120, 5, data length)"},
      {octets, "04 01 41", "(120, 6, memory)", 1},
      {codec(ASN1_Decode_Object), "05 00", "(104, 2, tag type error)"},
      {codec(ASN1_Decode_Object_P), "06 85", "(201, 3, data too length)"},
      {codec(ASN1_Decode_Boolean), "01 01", "(114, 1, data length less than 2)"},
      {codec(ASN1_Decode_Boolean_P), "01 81 00", "(211, 6, data length)"},
      {codec(ASN1_Decode_Bit_String), "03 00", "(106, 6, data length)"},
      {codec(ASN1_Decode_Bit_String_P), "03 02 08 00", "(203, 6, unusedBits)"},
      {codec(ASN1_Decode_Bit_String), "03 02 00 00", "(106, 7, memory)", 1},
      {tag_decoder(0xEE), "A0", "(126, 1, data length less than 2)"},
      {tag_decoder(0xEE), "30 00", "(126, 2, tag type)"},
      {tag_decoder(0xEE), "81 01 00", "(126, 3, tag type)"},
      {tag_decoder(2), "A2 85", "(126, 4, data length)"},
      {tag_decoder(2), "A2 81 01", "(126, 5, data length)"},
      {tag_decoder(2), "A2 01", "(126, 6, data length)"},
      {tag_decoder(2), "A2 00", "(126, 7, memory)", 1},
      {tag_decoder_p, "30 00", "(223, 2, tag type)"},
  });
}

TEST_F(Der, JoinsListsInTheirOwnOrder) {
  const Codec set_of_halves = encoder([](DATA_BUFFER in, DATA_BUFFER* out) {
    // The nodes borrow the input, which must therefore hold six bytes. The empty node in the
    // middle adds nothing and must not end the walk. Elements keep the list's order and are not
    // sorted: 02 01 02 stays ahead of 02 01 01.
    ASN1_SET last{nullptr, {3, in.data + 3}}, empty{&last, {}}, first{&empty, {3, in.data}};
    return ASN1_Encode_Set(&first, out);
  });
  // A null list is valid and encodes as an empty sequence, for which a block is still allocated,
  // as the failing row shows.
  const Codec no_elements = encoder([](DATA_BUFFER, auto out) { return ASN1_Encode_Sequence(nullptr, out); });
  check({
      {set_of_halves, "02 01 02 02 01 01", "31 06 02 01 02 02 01 01"},
      {set_of_halves, "02 01 02 02 01 01", "(109, 3, memory)", 1},
      {no_elements, "", "30 00"},
      {no_elements, "", "(107, 1, memory)", 1},
  });
}

// Two elements take four allocations, a node and then a block for each. Failing the third or
// fourth therefore hits the call when the first element already exists and has to be released.
TEST_F(Der, SplitsListsOrLeavesNoNodeBehind) {
  const Codec sequence = codec(ASN1_Decode_Sequence);
  const Codec set = codec(ASN1_Decode_Set);
  // Each item keeps its own header, and its tag is not examined, so FF 80 is accepted as an
  // element. In the row ending in FF FF FF FA, the inner header of 6 bytes plus that length is
  // exactly 2^32, which wraps to 0 in 32 bits; the decoder must still see that the element does
  // not fit.
  check({
      {sequence, "30 05 02 01 01 05 00", "[02 01 01][05 00]"},
      {set, "31 81 07 30 81 02 05 00 FF 80", "[30 81 02 05 00][FF 80]"},
      {sequence, "30 00 05 00", ""},
      {sequence, "30 81 00", ""},
      {codec(ASN1_Decode_Sequence_P), "31 00", "(205, 2, tag type error)"},
      {codec(ASN1_Decode_Set_P), "31", "(207, 1, data length less than 2)"},
      {sequence, "30 85", "(108, 3, data length)"},
      {sequence, "30 81 00 05 00", "(108, 3, data length)"},
      {sequence, "30 02 02 01 00", "(108, 4, data length)"},
      {set, "31 85", "(110, 3, data length)"},
      {set, "31 81 01", "(110, 4, data length)"},
      {set, "31 02 02 01 00", "(110, 5, data length)"},
      {sequence, "30 02 02 85", "(108, 8, data length)"},
      {sequence, "30 03 02 05 01", "(108, 9, data length)"},
      {sequence, "30 03 05 00 02", "(108, 9, data length)"},
      {sequence, "30 08 05 00 04 84 FF FF FF FA", "(108, 9, data length)"},
      {sequence, "30 04 05 00 05 00", "(138, 1, malloc)(108, 6, new ASN1_SEQUENCE)", 1},
      {set, "31 04 05 00 05 00", "(141, 1, malloc)(110, 7, new ASN1_SET)", 3},
      {sequence, "30 04 05 00 05 00", "(108, 10, memory)", 4},
  });
}

}  // namespace
}  // namespace kfo
