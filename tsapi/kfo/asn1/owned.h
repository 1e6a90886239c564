// The owner of a record or a list, which spares the library's routines their clean-up ladders.
//
// A routine works on Owned locals and, as its last step, hands the result to its caller with `release`. Every
// other way out frees what was made so far. A type becomes ownable through an overload of `dispose` beside
// its free_ routine.
#pragma once

#include <type_traits>
#include <utility>

namespace kfo {

// `Value` is a record (DATA_BUFFER) or the pointer that names a list (ASN1_SEQUENCE*). It starts empty.
template <typename Value>
class Owned {
 public:
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { dispose(value_); }

  // Frees the present value and gives the empty place for a routine to fill.
  Value* out() {
    dispose(value_);
    value_ = {};
    return &value_;
  }

  // Passes the value on to another owner.
  [[nodiscard]] Value release() { return std::exchange(value_, {}); }

  Value& operator*() { return value_; }
  const Value& operator*() const { return value_; }
  Value* operator->() requires std::is_class_v<Value> { return &value_; }
  const Value* operator->() const requires std::is_class_v<Value> { return &value_; }

 private:
  Value value_{};
};

}  // namespace kfo
