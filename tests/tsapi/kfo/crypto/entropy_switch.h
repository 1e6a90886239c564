// The system's generator made to fail, for the paths that must then give nothing. The test program has the
// linker wrap platform_fill_random.
#pragma once

namespace kfo::testing {

class FailingEntropy {
 public:
  FailingEntropy();
  FailingEntropy(const FailingEntropy&) = delete;
  FailingEntropy& operator=(const FailingEntropy&) = delete;
  ~FailingEntropy();
};

}  // namespace kfo::testing
