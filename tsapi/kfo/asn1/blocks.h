// The bodies that the copy_, new_ and free_ routines of the library share, and the heap record that holds a
// working record too large for the stack.
#pragma once

#include <algorithm>
#include <new>
#include <utility>

#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/heap.h"

namespace kfo {

// Gives a record with `data` and `length` a new block holding `bytes`, even if there are none. When memory is
// exhausted, `data` is null and `length` stays.
template <typename Record>
[[nodiscard]] bool fill_block(Record* record, Bytes bytes) {
  record->data = static_cast<u8*>(kfo_allocate(bytes.size()));
  if (!record->data) return false;
  std::ranges::copy(bytes, record->data);
  record->length = size32(bytes);
  return true;
}

template <typename Node>
u32 new_node(u32 func_no, Node** node) {
  void* const block = kfo_allocate(sizeof(Node));
  *node = block ? new (block) Node{} : nullptr;
  return block ? kOk : fail(func_no, 1, "malloc");
}

// Releases every node from `first` on, after `free_members` has released what the node owns.
template <typename Node, typename FreeMembers>
u32 free_nodes(Node* first, FreeMembers free_members) {
  while (first) {
    free_members(*first);
    kfo_release(std::exchange(first, first->next));
  }
  return kOk;
}

// A working record too large for the stack, zeroed, on the library's heap; `record` is null when memory is
// exhausted.
template <typename Record>
struct HeapRecord {
  HeapRecord() : record(static_cast<Record*>(kfo_allocate(sizeof(Record)))) {
    if (record) std::fill_n(reinterpret_cast<unsigned char*>(record), sizeof(Record), 0);
  }
  HeapRecord(const HeapRecord&) = delete;
  HeapRecord& operator=(const HeapRecord&) = delete;
  ~HeapRecord() { kfo_release(record); }

  Record* const record;
};

}  // namespace kfo
