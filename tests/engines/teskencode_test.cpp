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

  i32 length = 0;
  EXPECT_EQ(Encode_Tesk(nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &length),
            TESK_ERR_PARAMETER);
  EXPECT_EQ(Encode_Tesk(nullptr, 0, nullptr, -1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &length),
            TESK_ERR_PARAMETER);
}

}  // namespace

extern "C" i32 size_query_from_c(i32* length);

TEST(PublicHeaders, CompileAsC) {
  i32 length = -1;
  EXPECT_EQ(size_query_from_c(&length), 0);
  EXPECT_EQ(length, 20);
}
