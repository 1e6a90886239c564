// The library block: the only memory that Kvracrpt hands to its callers, who give it back through the
// library.
//
// A block comes from the process's own heap with a header in front that holds the allocation's address; the
// caller gets the byte after the header. Its bytes are zero.
#pragma once

#include "platform/types.h"

namespace cryptsvc {

// True with the block in *block. Size 0 gives true and null. False, with *block as it was, when no block can
// be had or the size is negative.
bool AllocBlock(void** block, i32 size) noexcept;
inline bool GetBlock(void** block, i32 size) noexcept { return AllocBlock(block, size); }

// Null is allowed. Always true.
bool FreeBlock(void* block) noexcept;

// A block that goes with the scope unless it is handed on.
class Block {
 public:
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { FreeBlock(data_); }

  // Replaces the block with a new one. False when none can be had.
  bool allocate(i64 size);
  // Takes a block that AllocBlock gave.
  void adopt(u8* block) {
    FreeBlock(data_);
    data_ = block;
  }
  u8* data() const { return data_; }
  char* text() const { return reinterpret_cast<char*>(data_); }

 private:
  u8* data_ = nullptr;
};

}  // namespace cryptsvc
