// Wiping secrets so that the optimiser cannot drop it, and a holder that wipes what it holds when it dies.
//
// Every key-derived temporary of the cryptographic core lives in a Secret or is passed to `wipe` before its
// routine returns. A store into memory that is about to die is dead to the compiler, so `wipe` ends with a
// barrier that tells it the bytes are still read.
#pragma once

#include <cstring>

#include "platform/types.h"

namespace kfo {

inline void wipe(void* bytes, size_t length) {
  if (length == 0) return;
  std::memset(bytes, 0, length);
  __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

template <typename Value>
void wipe_object(Value& value) {
  wipe(&value, sizeof value);
}

// A value that is zero from the start and zero again when it goes: a number, a block, a record.
template <typename Value>
class Secret {
 public:
  Secret() { wipe_object(value_); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { wipe_object(value_); }

  Value& operator*() { return value_; }
  const Value& operator*() const { return value_; }
  Value* operator->() { return &value_; }
  const Value* operator->() const { return &value_; }

 private:
  Value value_;
};

}  // namespace kfo
