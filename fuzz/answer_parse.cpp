// The structured decoder of time-stamp answers.

#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/answer_decoder.h"

// Hands the input, as one answer, to TS_Parse_Resp with fixed-size outputs whose lengths go in as
// capacities. The status and the bounds of the time are checked for every input, the algorithm,
// the signer's length and the time's NUL only after a 0.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::vector<u8> answer(data, data + size);
  u8 signer[4096], digest[32], content[512], signature[512];
  i32 signerLength = sizeof signer, digestLength = sizeof digest, contentLength = sizeof content,
      signatureLength = sizeof signature;
  u32 alg = 0;
  char time[tsapi::kTimeTextRoom + 1];
  // The last byte of time lies past the room that the decoder is told of. It must still be 'x'
  // afterwards, so a NUL written one place too far shows up.
  std::memset(time, 'x', sizeof time);
  const i32 status =
      tsapi::TS_Parse_Resp(signer, &signerLength, &alg, time, digest, &digestLength, content, &contentLength,
                           0, signature, &signatureLength, answer.data(), static_cast<u32>(size));
  require(status == 0 || status == -1, "the decoder gives 0 or -1");
  require(time[tsapi::kTimeTextRoom] == 'x', "the time stays within its room");
  if (status == 0) {
    require(alg == 2, "only md5 is taken");
    require(std::memchr(time, '\0', tsapi::kTimeTextRoom) != nullptr, "the time has its NUL");
    require(signerLength > 0 && signerLength <= static_cast<i32>(sizeof signer), "a signer within its room");
  }
  return 0;
}
