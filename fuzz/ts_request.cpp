// The service's decoder of time-stamp requests.

#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/request_decoder.h"

// Decodes the input as one request and checks the status, the bounds of the text and, depending on
// the status, the lengths and the algorithm.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  // The shift binds tighter than the comparison, so inputs of up to 65536 bytes go on, and the
  // cast of size to i32 below cannot overflow.
  if (size > 1 << 16) return 0;
  const std::vector<u8> request(data, data + size);
  char text[tsapi::kRequestTextRoom + 1];
  std::memset(text, 'x', sizeof text);
  u8 digest[16], content[128];
  // The lengths go in as the capacities of the buffers and come back as what was decoded.
  i32 digestLength = sizeof digest, contentLength = sizeof content;
  u32 alg = 0;
  const i32 status = tsapi::TS_Parse_Req(text, &alg, digest, &digestLength, content, &contentLength,
                                         request.data(), static_cast<i32>(size));
  require(status == 0 || status == 100 || (status <= -1 && status >= -4), "the decoder has its codes");
  require(text[tsapi::kRequestTextRoom] == 'x', "the text stays within its room");
  // The attributes' algorithm is passed on by its class, whichever identifier of the table it is.
  if (status == 0)
    require(digestLength < 16 && (alg == tsapi::kClassRequestType || alg == tsapi::kClassAuthenticodeOrMd5 ||
                                  alg == tsapi::kClassSignedData),
            "a digest below its room, and an algorithm of a class");
  // A status of 100 also vouches for the content's length, but not for the digest or the
  // algorithm, which are checked for 0 alone.
  if (status == 0 || status == 100) require(contentLength >= 0 && contentLength <= 128, "a content within");
  return 0;
}
