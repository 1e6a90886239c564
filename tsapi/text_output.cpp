#include "tsapi/text_output.h"

#include <algorithm>
#include <vector>

#include "tsapi/include/VelmoTimeStamp.h"
#include "tsapi/kfo/asn1/base64.h"

namespace tsapi {

u32 hand_out(std::string_view text, char* out, u32* capacity_then_length) {
  const u32 capacity = *capacity_then_length;
  *capacity_then_length = static_cast<u32>(text.size());
  if (text.size() > capacity) return TS_ERR_BUFFER_TOO_SMALL;
  *std::ranges::copy(text, out).out = '\0';
  return TS_OK;
}

u32 hand_out_base64(Bytes der, char* out, u32* capacity_then_length) {
  std::vector<char> text(kfo::pem_length(der.size()) + 1);
  u32 length = 0;
  kfo::PEM_Encode(der.data(), size32(der), text.data(), &length, "", "");
  return hand_out({text.data(), length}, out, capacity_then_length);
}

}  // namespace tsapi
