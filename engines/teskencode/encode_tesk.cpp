// The one export: five length-prefixed byte strings in a row.

#include "engines/teskencode/include/teskencode.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/types.h"

namespace {

struct Input {
  const u8* data;
  i32 length;
};

}  // namespace

i32 TESK_CALL Encode_Tesk(const u8* data1, i32 length1, const u8* data2, i32 length2, const u8* data3,
                          i32 length3, const u8* data4, i32 length4, const u8* data5, i32 length5, u8* output,
                          i32* outputLength) {
  const std::array<Input, TESK_INPUTS> inputs{
      {{data1, length1}, {data2, length2}, {data3, length3}, {data4, length4}, {data5, length5}}};
  if (!outputLength) return TESK_ERR_PARAMETER;
  u64 needed = 0;
  for (const Input& input : inputs) {
    if (input.length < 0 || (!input.data && input.length > 0)) return TESK_ERR_PARAMETER;
    needed += TESK_LENGTH_FIELD + static_cast<u64>(input.length);
  }
  if (needed > u64{std::numeric_limits<i32>::max()}) return TESK_ERR_TOO_LARGE;
  if (!output) {
    *outputLength = static_cast<i32>(needed);
    return TESK_OK;
  }
  if (*outputLength < static_cast<i32>(needed)) {
    *outputLength = static_cast<i32>(needed);
    return TESK_ERR_BUFFER_TOO_SMALL;
  }
  u8* next = output;
  for (const Input& input : inputs) {
    const auto length = static_cast<u32>(input.length);
    for (int shift = 0; shift < 32; shift += 8) *next++ = static_cast<u8>(length >> shift);
    if (length > 0) next = std::copy_n(input.data, length, next);
  }
  *outputLength = static_cast<i32>(needed);
  return TESK_OK;
}
