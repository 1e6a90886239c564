// The Base64 and PEM decoders, each with no more room than it is promised.

#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/kfo/asn1/base64.h"
#include "tsapi/kfo/asn1/error_log.h"

// Decodes the input as PEM and as plain Base64, then encodes it as PEM and expects the same bytes
// back.
int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  using namespace kfo;
  const Bytes input{data, size};
  u32 length = 0;

  std::vector<u8> decoded(decoded_room(size));
  PEM_Decode(text_of(input).data(), size32(input), decoded.data(), &length);
  // This decoder gets no length, so it needs the NUL that the string copy adds; the input has none
  // of its own.
  base64_decode(std::string(text_of(input)).c_str(), decoded.data(), &length);

  std::vector<char> text(pem_length(size) + 1);
  PEM_Encode(data, size32(input), text.data(), &length, "", "");
  // Exactly the input's size, so a decoder that writes even one byte more overruns the block.
  std::vector<u8> again(size);
  require(PEM_Decode(text.data(), length, again.data(), &length) == kOk &&
              text_of({again.data(), length}) == text_of(input),
          "what was encoded comes back");
  return 0;
}
