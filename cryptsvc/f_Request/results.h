// What the request client hands to its caller: library texts, result items and their lists, progress records.
// Each is a library block, which comes back through FreeReturnedMem or FreeProcessInfoMem.
#pragma once

#include <string_view>

#include "cryptsvc/include/Kvracrpt.h"
#include "platform/types.h"

namespace cryptsvc {

// A library text holding the text; null when no block can be had.
char* NewLibraryText(std::string_view text);

// A new item with copies of the texts (a null token or companion stays null); null when a block is missing.
TResultItem* NewResultItem(const char* token, std::string_view file_name, i32 result, const char* companion);
// Every item from this one on, with its texts.
void FreeItemList(TResultItem* item);

// A list whose first item the caller sees, appended at its end.
class ItemList {
 public:
  // `count` may be null.
  ItemList(TResultItem** first, i32* count) : first_(first), count_(count) {}
  void append(TResultItem* item);

 private:
  TResultItem** first_;
  i32* count_;
  TResultItem* last_ = nullptr;
};

// The two lists of request 1105's result.
class UploadLists {
 public:
  explicit UploadLists(TUploadResult* upload)
      : done_(&upload->Done, &upload->DoneCount), failed_(&upload->Failed, &upload->FailedCount) {}
  void AddDoneItem(TResultItem* item) { done_.append(item); }
  void AddFailedItem(TResultItem* item) { failed_.append(item); }

 private:
  ItemList done_, failed_;
};

// A progress record with a copy of the text; null when a block is missing.
TProcessInfo* NewProcessInfo(i32 count, std::string_view text);
void FreeProcessInfo(TProcessInfo* info);

}  // namespace cryptsvc
