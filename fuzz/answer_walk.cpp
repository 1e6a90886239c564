// The positional reader of time-stamp answers, and the checks of the three readers behind it.

#include "tsapi/answer_walk.h"

#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/answer_reading.h"
#include "tsapi/include/VelmoTimeStamp.h"
#include "tsapi/kfo/asn1/base64.h"

// Walks the raw bytes with WalkedAnswer, then encodes them in Base64 and gives the text to the
// check, the summary and the detail readers. The two halves are tied together by the walk's
// status: bytes that fail to walk must also be turned down by Verify_TS_Answer.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size > tsapi::kAnswerRoom) return 0;
  // With the capacities of GetTSInfo.
  tsapi::WalkedAnswer out(tsapi::kAnswerRoom);
  const std::vector<u8> answer(data, data + size);
  const i32 status = out.walk(answer);
  require(status == 0 || status == -1 || status == -2, "the walk gives 0, -1 or -2");
  // The walk gets the copy, so the untouched input is there to compare it with.
  require(std::vector<u8>(data, data + size) == answer, "the walk leaves the answer as it was");

  // One char more than the encoding, for a NUL; the length handed to the readers leaves it out.
  std::vector<char> text(kfo::base64_length(size) + 1);
  kfo::base64_encode(data, static_cast<u32>(size), text.data());
  const u32 length = static_cast<u32>(text.size() - 1);
  const u32 verified = tsapi::Verify_TS_Answer(text.data(), length, nullptr, 0);
  require(verified == TS_OK || verified == TS_ERR_ANSWER || verified == TS_ERR_DIGEST,
          "a check has its codes");
  // This holds in one direction only: an answer that walks may still fail the check, with either
  // error code.
  if (status != 0) require(verified == TS_ERR_ANSWER, "what does not walk does not verify");

  // Both arrays are one larger than the capacities stated below, so time[timeLength] stays inside
  // the array even at the full 64.
  char info[257], time[65];
  u32 infoLength = 256, timeLength = 64;
  const u32 read = tsapi::TS_Answer_Info(text.data(), length, info, &infoLength, time, &timeLength);
  if (read == TS_OK)
    require(timeLength == tsapi::kSigningTimeLength && time[timeLength] == '\0', "a whole time");
  for (u32 code = tsapi::kDetailSigningTime; code <= tsapi::kDetailEmail; ++code) {
    // Again one char above the stated 8192, so that the NUL of a detail of full length can be
    // looked at.
    std::vector<char> detail(8193);
    u32 detailLength = 8192;
    if (tsapi::TS_Answer_Detail(text.data(), length, code, detail.data(), &detailLength) == TS_OK) {
      require(detailLength <= 8192 && detail[detailLength] == '\0', "a detail ends in its NUL");
    }
  }
  return 0;
}
