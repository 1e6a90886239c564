#include <teskencode.h>

#include <gmock/gmock.h>

#include <array>

#include "platform/types.h"

namespace {

struct Encoded {
  i32 status;
  i32 length;
  std::string block;
};

Encoded encode(const std::array<std::string, 5>& inputs, i32 capacity) {
  const auto data = [&](size_t i) { return reinterpret_cast<const u8*>(inputs[i].data()); };
  const auto size = [&](size_t i) { return static_cast<i32>(inputs[i].size()); };
  std::string block(static_cast<size_t>(std::max(capacity, 0)), '?');
  i32 length = capacity;
  const i32 status =
      Encode_Tesk(data(0), size(0), data(1), size(1), data(2), size(2), data(3), size(3), data(4), size(4),
                  capacity < 0 ? nullptr : reinterpret_cast<u8*>(block.data()), &length);
  return {status, length, block};
}

using namespace std::string_literals;
using testing::FieldsAre;

TEST(Encode_Tesk, FramesItsFiveInputsByTheirLengths) {
  const std::array<std::string, 5> inputs{"ab", "", "\0c"s, "", "defg"};
  const std::string framed = "\2\0\0\0ab\0\0\0\0\2\0\0\0\0c\0\0\0\0\4\0\0\0defg"s;
  EXPECT_THAT(encode(inputs, -1), FieldsAre(TESK_OK, 28, ""));
  EXPECT_THAT(encode(inputs, 28), FieldsAre(TESK_OK, 28, framed));
  EXPECT_THAT(encode(inputs, 30), FieldsAre(TESK_OK, 28, framed + "??"));
  EXPECT_THAT(encode(inputs, 27), FieldsAre(TESK_ERR_BUFFER_TOO_SMALL, 28, std::string(27, '?')));
  EXPECT_THAT(encode({}, 20), FieldsAre(TESK_OK, 20, std::string(20, '\0')));

  // An empty input may come without its pointer.
  std::string empties(20, '?');
  i32 length = 20;
  EXPECT_EQ(Encode_Tesk(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                        reinterpret_cast<u8*>(empties.data()), &length),
            TESK_OK);
  EXPECT_EQ(empties, std::string(20, '\0'));
  length = 0;
  EXPECT_EQ(Encode_Tesk(nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &length),
            TESK_ERR_PARAMETER);
  EXPECT_EQ(Encode_Tesk(nullptr, 0, nullptr, -1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &length),
            TESK_ERR_PARAMETER);
}

// A size query reads no input, so inputs of any stated length can show where 2 GiB begins.
TEST(Encode_Tesk, RefusesABlockOf2GiBOrMore) {
  const u8 some = 0;
  const i32 largest = INT32_MAX - 5 * TESK_LENGTH_FIELD;
  for (const int at : {0, 4}) {
    std::array<i32, 5> lengths{};
    lengths[static_cast<size_t>(at)] = largest;
    const auto size_query = [&](i32* length) {
      return Encode_Tesk(&some, lengths[0], &some, lengths[1], &some, lengths[2], &some, lengths[3], &some,
                         lengths[4], nullptr, length);
    };
    i32 length = 0;
    EXPECT_EQ(size_query(&length), TESK_OK);
    EXPECT_EQ(length, INT32_MAX);
    lengths[static_cast<size_t>((at + 2) % 5)] = 1;
    length = 0;
    EXPECT_EQ(size_query(&length), TESK_ERR_TOO_LARGE);
    EXPECT_EQ(length, 0);
  }
  // Five lengths that each fit but together pass 4 GiB.
  i32 length = 0;
  EXPECT_EQ(Encode_Tesk(&some, INT32_MAX, &some, INT32_MAX, &some, INT32_MAX, &some, INT32_MAX, &some,
                        INT32_MAX, nullptr, &length),
            TESK_ERR_TOO_LARGE);
}

// Each input's pointer and length, one at a time.
TEST(Encode_Tesk, RefusesANegativeLengthOrAMissingInputInEachPlace) {
  const u8 some = 0;
  for (size_t at = 0; at < TESK_INPUTS; ++at) {
    SCOPED_TRACE(at);
    for (const auto& [data, length] : {std::pair<const u8*, i32>{&some, -1}, {nullptr, 1}}) {
      std::array<const u8*, 5> pointers{&some, &some, &some, &some, &some};
      std::array<i32, 5> lengths{1, 1, 1, 1, 1};
      pointers[at] = data;
      lengths[at] = length;
      i32 output_length = 77;
      EXPECT_EQ(Encode_Tesk(pointers[0], lengths[0], pointers[1], lengths[1], pointers[2], lengths[2],
                            pointers[3], lengths[3], pointers[4], lengths[4], nullptr, &output_length),
                TESK_ERR_PARAMETER);
      EXPECT_EQ(output_length, 77);
    }
  }
  EXPECT_EQ(Encode_Tesk(&some, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr),
            TESK_ERR_PARAMETER);
}

}  // namespace

extern "C" i32 size_query_from_c(i32* length);

TEST(PublicHeaders, CompileAsC) {
  i32 length = -1;
  EXPECT_EQ(size_query_from_c(&length), 0);
  EXPECT_EQ(length, 20);
}
