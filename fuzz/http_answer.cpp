// The reader of the time-stamp service's HTTP answer.

#include "fuzz/fuzz.h"
#include "tsapi/http.h"
#include "tsapi/include/VelmoTimeStamp.h"

// Reads the input once whole and once cut to its first half, as if the rest had not yet arrived,
// and compares the two outcomes.
int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  using tsapi::HttpAnswer;
  const std::string_view received = text_of({data, size});
  const HttpAnswer answer = tsapi::read_answer(received);
  require(answer.body.size() <= TS_MAX_ANSWER_TEXT, "the stated capacity suffices");

  const HttpAnswer earlier = tsapi::read_answer(received.substr(0, size / 2));
  // Only a final state binds: once half the bytes are complete or refused, the rest may change
  // neither state nor body.
  if (earlier.state == HttpAnswer::kComplete || earlier.state == HttpAnswer::kRefused) {
    require(answer.state == earlier.state && answer.body == earlier.body,
            "a verdict does not depend on how the bytes were split");
  }
  return 0;
}
