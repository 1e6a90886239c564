// The reader of the filing server's verdict. Each line of the input is a header line.

#include "control/verdict.h"
#include "fuzz/fuzz.h"

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  using control::HttpResult;
  const std::string_view headers = text_of({data, size});
  const control::Verdict verdict =
      control::verdict_of({HttpResult::kAnswered, 200, control::SplitString(headers, "\n")});
  require(!verdict.message.empty(), "the user is told something");
  require(!verdict.accepted || (verdict.cookies.find("result=") != std::string::npos &&
                                verdict.cookies.find("=0;") != std::string::npos),
          "only a result of 0 accepts");
  return 0;
}
