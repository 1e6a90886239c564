// What the time-stamp encoders share: elements of fixed bytes, and the status of an element that they build.
#pragma once

#include "tsapi/kfo/asn1/elements.h"

namespace tsapi {

// A copy of an element whose bytes never change: 0, or -1 without the memory for it.
inline i32 copy_fixed(Bytes element, kfo::DATA_BUFFER* out) {
  return kfo::copy_DATA_BUFFER(out, size32(element), element.data()) == kfo::kOk ? 0 : -1;
}

// 0 for a built element, 1 for any failure.
inline i32 result_of(const kfo::Outcome& outcome) { return outcome ? 0 : 1; }

}  // namespace tsapi
