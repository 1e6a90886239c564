/*
 * Compares the base64 and PEM routines with OpenSSL's encoder, then pins down what the decoders
 * tolerate. Two helpers run the decoders and turn either outcome into text: the decoded octets, or
 * the logged lines after a failure. One table can thus hold results and errors side by side. The
 * error log is shared state that each routine clears when it starts.
 */
#include "tsapi/kfo/asn1/base64.h"

#include <openssl/evp.h>

#include <functional>

#include "tests/support/kfo_fixture.h"
#include "tsapi/kfo/asn1/error_log.h"

namespace kfo {
namespace {

using Base64 = support::KfoTest;
using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Runs a decoder with exactly the stated room. Gives its bytes, or else the log.
template <typename Decoder>
std::string decoded(size_t text_length, Decoder decoder) {
  // The vector has exactly the room that decoded_room promises, so a decoder that wrote more would
  // leave its storage.
  std::vector<u8> bytes(decoded_room(text_length));
  // An unlikely value, so that the check below can tell that a failed call left the length alone.
  u32 length = 999;
  if (decoder(bytes.data(), &length) == kOk) return std::string(text_of({bytes.data(), length}));
  EXPECT_EQ(length, 999u);
  return support::logged();
}

std::string from_base64(std::string_view text) {
  // The copy supplies the terminating NUL, since base64_decode is given no length.
  return decoded(text.size(),
                 [&](u8* out, u32* n) { return base64_decode(std::string(text).c_str(), out, n); });
}

std::string from_pem(std::string_view text) {
  // These characters have no NUL after them, so PEM_Decode has to stop at the length it is given.
  const std::vector<char> unterminated(text.begin(), text.end());
  return decoded(text.size(), [&](u8* out, u32* n) {
    return PEM_Decode(unterminated.data(), size32(bytes_of(text)), out, n);
  });
}

TEST_F(Base64, AgreesWithOpenSslAtEveryLengthAroundTheLineEnds) {
  std::vector<u8> data;
  // Adding one octet per round covers each length from 0 to 200, and with it every remainder by 3
  // and the line ends at multiples of 48 octets, which make 64 characters.
  for (; data.size() <= 200; data.push_back(static_cast<u8>(data.size() * 167 + 13))) {
    SCOPED_TRACE(data.size());
    u8 block[300];
    EVP_EncodeBlock(block, data.data(), static_cast<int>(data.size()));
    const std::string expected = reinterpret_cast<const char*>(block);
    std::string lines;
    for (size_t at = 0; at < expected.size(); at += 64) lines += expected.substr(at, 64) + "\r\n";

    // One more for the terminating NUL.
    std::vector<char> text(base64_length(data.size()) + 1, '?');
    base64_encode(data.data(), size32(data), text.data());
    EXPECT_EQ(text.data(), expected);
    EXPECT_EQ(from_base64(expected), text_of(data));

    std::vector<char> pem(pem_length(data.size()) + 1, '?');
    u32 length = 0;
    PEM_Encode(data.data(), size32(data), pem.data(), &length, "", "");
    EXPECT_EQ(pem.data(), lines);
    EXPECT_EQ(length, lines.size());
    EXPECT_EQ(from_pem(lines), text_of(data));
  }
}

TEST_F(Base64, DecodesLeniently) {
  // A group short of four characters is dropped, padding ends the text, and characters outside the
  // alphabet are skipped. One line break at the end passes, but a second is an error.
  for (const auto& [text, expected] : Cases{
           {"Zm9", ""},
           {"Zm9vYmF", "foo"},
           {"Zm8=Zm9v", "fo"},
           {"Z m\r\n9\xFFv", "foo"},
           {"Zm9vZ===", "foo"},
           {"Zm9v\r\n", "foo"},
           {"Zm9v\r\n\r\n", "(151, 1, base64 decode, not 4)"},
       }) {
    EXPECT_EQ(from_base64(text), expected) << text;
  }
}

TEST_F(Base64, WritesArmourLines) {
  char text[64];
  u32 length = 0;
  PEM_Encode(bytes_of("foo").data(), 3, text, &length, "-----A-----", "-----B-----");
  // The length leaves out the terminating NUL.
  EXPECT_EQ(std::string_view(text, length), "-----A-----\r\nZm9v\r\n-----B-----\r\n");
}

TEST_F(Base64, ReadsArmourByCountingDashes) {
  using namespace std::string_view_literals;
  // "-----A-BCDEZm9v-" shows the counting: after five dashes and a sixth, four characters are
  // skipped whatever they are, and the data run to the next dash. Text without a dash is read as
  // plain base64, and one with a dash must have all the runs.
  for (const auto& [text, expected] : Cases{
           {"ignored\n-----BEGIN X-----\nZm9v\nYmFy\n-----END X-----\nZm9v", "foobar"},
           {"-----A-BCDEZm9v-", "foo"},
           {"Zm\0009v\r\n\r\n\r\n"sv, "foo"},
           {"Zm9v-", "(155, 2, not find second ----- )"},
           {"-----", "(155, 2, not find second ----- )"},
           {"-----A-", "(155, 3, not find three ----- )"},
           {"-----BEGIN X-----\nZm9v\n", "(155, 3, not find three ----- )"},
       }) {
    EXPECT_EQ(from_pem(text), expected) << text;
  }
}

// Each routine begins a log of its own: a line that an earlier call left is gone, after a success too.
TEST_F(Base64, EachRoutineClearsTheLogFirst) {
  char text[64];
  u8 bytes[64];
  u32 length = 0;
  const std::pair<const char*, std::function<u32()>> calls[] = {
      {"base64_encode", [&] { return base64_encode(bytes_of("foo").data(), 3, text); }},
      {"base64_decode", [&] { return base64_decode("Zm9v", bytes, &length); }},
      {"PEM_Encode", [&] { return PEM_Encode(bytes_of("foo").data(), 3, text, &length, "", ""); }},
      {"PEM_Decode", [&] { return PEM_Decode("Zm9v", 4, bytes, &length); }},
  };
  for (const auto& [name, call] : calls) {
    // The earlier line is pushed anew for each routine, so none profits from the clearing done by
    // the one before.
    Push_Error_Message(1, 2, "earlier");
    EXPECT_EQ(call(), kOk) << name;
    EXPECT_EQ(support::logged(), "") << name;
  }
}

}  // namespace
}  // namespace kfo
