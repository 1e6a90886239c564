// The one catch at the edge of a library: its callers may be written in any language.
#pragma once

#include <type_traits>

namespace platform {

// Returns what `body` returns, or `on_exception` if it throws.
template <typename Body>
auto at_boundary(std::invoke_result_t<Body> on_exception, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return on_exception;
  }
}

}  // namespace platform
