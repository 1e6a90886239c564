// An owner for a pointer that a C library gives out: `Handle<zip_t, zip_discard>`.
#pragma once

#include <memory>

namespace platform {

template <auto kRelease>
struct Releaser {
  template <typename Pointer>
  void operator()(Pointer pointer) const {
    kRelease(pointer);
  }
};

template <typename Object, auto kRelease>
using Handle = std::unique_ptr<Object, Releaser<kRelease>>;

}  // namespace platform
