#include "cryptsvc/f_Request/results.h"

#include <cstring>
#include <limits>

#include "cryptsvc/library_blocks.h"

namespace cryptsvc {
namespace {

template <typename Record>
Record* new_record() {
  void* block = nullptr;
  return AllocBlock(&block, sizeof(Record)) ? static_cast<Record*>(block) : nullptr;
}

// A null text stays null; false only when a block is missing.
bool copy_optional(const char* text, char** copy) {
  *copy = nullptr;
  return !text || (*copy = NewLibraryText(text)) != nullptr;
}

}  // namespace

char* NewLibraryText(std::string_view text) {
  if (text.size() >= static_cast<size_t>(std::numeric_limits<i32>::max())) return nullptr;
  void* block = nullptr;
  if (!AllocBlock(&block, static_cast<i32>(text.size() + 1))) return nullptr;
  std::memcpy(block, text.data(), text.size());
  return static_cast<char*>(block);
}

TResultItem* NewResultItem(const char* token, std::string_view file_name, i32 result, const char* companion) {
  auto* const item = new_record<TResultItem>();
  if (!item) return nullptr;
  item->Result = result;
  item->FileName = NewLibraryText(file_name);
  if (!item->FileName || !copy_optional(token, &item->Token) || !copy_optional(companion, &item->Companion)) {
    FreeItemList(item);
    return nullptr;
  }
  return item;
}

void FreeItemList(TResultItem* item) {
  while (item) {
    TResultItem* const next = item->Next;
    FreeBlock(item->Token);
    FreeBlock(item->FileName);
    FreeBlock(item->Companion);
    FreeBlock(item);
    item = next;
  }
}

void ItemList::append(TResultItem* item) {
  if (last_) {
    last_->Next = item;
  } else {
    *first_ = item;
  }
  last_ = item;
  if (count_) ++*count_;
}

TProcessInfo* NewProcessInfo(i32 count, std::string_view text) {
  auto* const info = new_record<TProcessInfo>();
  if (!info) return nullptr;
  info->Count = count;
  info->Text = NewLibraryText(text);
  return info;
}

void FreeProcessInfo(TProcessInfo* info) {
  if (!info) return;
  FreeBlock(info->Text);
  FreeBlock(info);
}

}  // namespace cryptsvc
