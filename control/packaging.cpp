#include "control/packaging.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>

#include "control/Base64.h"
#include "control/Rw_Utils.h"
#include "control/archive.h"
#include "control/declarations.h"
#include "control/util.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace control {
namespace {

using platform::slice;
using platform::zero_padded;

constexpr size_t kBatchLength = 4;
constexpr size_t kLongestBatch = 6;  // Only dovr allows more than kBatchLength.
constexpr size_t kCodeWidth = 22;

// Ends a packaging with a message for the user.
struct Refusal {
  std::string message;
};

void require(bool condition, const std::string& message) {
  if (!condition) throw Refusal{message};
}

void require_passed(const std::string& check_result) {
  require(check_result == kPassed, text::kDeclarationFailed(check_result));
}

// The batch comes out of the DBF files and goes into a file name.
void require_batch(std::string_view batch, size_t longest, std::string_view as_shown) {
  require(batch.size() >= kBatchLength && batch.size() <= longest && platform::fits_in_file_name(batch),
          text::kNoBatch(as_shown));
}

std::string month_of(std::string_view date) { return std::string(slice(date, 4, 2)); }

Period period_of(const Order& order) { return {std::string(slice(order.sbrq, 0, 6))}; }

// Without a period there is no batch. Its message stands in, and fails the batch's test.
std::string batch_of(const Period& period, const std::string& number) {
  return period.known ? month_of(period.text) + number : period.text;
}

std::string batch_number_of(const TypedForm& form, const DataFolder& folder) {
  std::string number = form.fixed_batch;
  for (const char* file : form.batch_files) {
    number = ReadBatchField(folder, file);
    if (!number.empty() && number != kNoBatchNo) break;
  }
  return number;
}

// What `work` makes, or none if this process has no room for it: its memory is taken, or the size is more
// than a string can hold. A declaration's files, its package and the package's text together are the largest
// thing the control holds, and a 32-bit page runs out of room long before its disk does.
template <typename Work>
auto if_there_is_room(Work work) -> std::optional<decltype(work())> {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return std::nullopt;
}

std::string time_of_day() {
  const platform::LocalTime now = platform::local_time();
  return zero_padded(now.hour, 2) + zero_padded(now.minute, 2) + zero_padded(now.second, 2) +
         zero_padded(now.millisecond, 3);
}

// The archive, written into a block with room for its Base64 text as well. None if libzip fails, or if there
// is no room for the block, which is the largest the packaging takes: the package cannot fit this process.
std::optional<std::string> zip_with_room_for_its_text(const std::vector<FileBytes>& files) {
  const size_t bound = ZipSizeBound(files);
  // A size_t of 32 bits cannot state the room for a package of more than about 3 GB.
  if (bound > SIZE_MAX / 4 * 3) return std::nullopt;
  return if_there_is_room([&] {
           std::string room;
           room.reserve(Base64EncodedLength(bound));
           return ZipFiles(files, std::move(room));
         })
      .value_or(std::nullopt);
}

// The Base64 text of the bytes, made in their own block, so that a large package and its text are never held
// at once. The bytes move to the block's end, and the text that grows from its start never overtakes what is
// still to be read: each piece is encoded from a copy, and the text of the pieces before it is a third
// shorter than the room in front of the bytes.
std::string base64_in_place(std::string bytes) {
  const size_t count = bytes.size(), length = Base64EncodedLength(count), start = length - count;
  bytes.resize(length);
  std::copy_backward(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), bytes.end());
  constexpr size_t kPiece = 3 * 4096;
  char piece[kPiece];
  for (size_t done = 0; done < count; done += kPiece) {
    const size_t size = std::min(kPiece, count - done);
    std::copy_n(bytes.data() + start + done, size, piece);
    Base64EncodeBuffer(piece, size, bytes.data() + done / 3 * 4);
  }
  return bytes;
}

struct Label {
  std::string type;
  std::string batch;
  std::string period;
  const DeclarationKind& kind;
};

// The steps that all declarations share. They differ in the order of them, and in the checks between.
class Road {
 public:
  Road(const Workspace& workspace, const Order& order, UploadState* state)
      : workspace_(workspace), order_(order), state_(state) {}

  std::string run(const std::function<std::string()>& steps) const {
    // Both become part of a file name.
    for (const std::string& part : {order_.Qydm, order_.sbrq}) {
      if (platform::find_any(part, "\\/:") != std::string::npos) return {};
    }
    try {
      return steps();
    } catch (const Refusal& refusal) {
      report_failure(workspace_.dialogs, refusal.message);
      return {};
    }
  }

  DataFolder choose_folder() const {
    const std::optional<std::string> folder =
        order_.dir.empty() ? choose_remembered_folder(workspace_, text::kChooseDeclarationFolder, "sbPath")
                           : platform::with_trailing_backslash(order_.dir);
    require(folder.has_value(), text::kNoFolderChosen());
    return {*folder, workspace_.dialogs};
  }

  void empty_staging_folder() const { prepare_folder(workspace_.folders.OriginalFileDir); }

  // Keeps each file as it was read: the staging folder gets a copy, but another call may replace that
  // before this one is done. Once the files are more than this process can hold, they are let go and only
  // copied, and the checks go on: the zipping fails at its own step.
  void stage(const DataFolder& folder, Names files, const DeclarationKind& kind) {
    for (const char* file : files) {
      const std::string source = folder.path + file;
      std::optional<std::string> bytes = read_to_pack(source);
      const std::string staged = workspace_.folders.OriginalFileDir + file;
      require(bytes && try_for_a_moment([&] { return platform::copy_whole_file(source, staged); }),
              kind.file_missing(source));
      if (!too_large_) staged_.push_back({file, std::move(*bytes), platform::modification_time(source)});
    }
  }

  // Packs the files that this call has staged, whatever else the staging folder may hold now.
  std::string zip(const Label& label) {
    const Folders& folders = workspace_.folders;
    const std::string name =
        label.type + "_" + order_.Qydm + "_" + label.batch + "_" + order_.sbrq + time_of_day();
    const std::string zip_file = folders.ZipFileDir + name + ".zip";
    prepare_folder(folders.ZipFileDir);
    std::optional<std::string> zip;
    // Files that were too large to hold leave none here, and no archive is made of none.
    if (platform::is_plain_file_name(name)) zip = zip_with_room_for_its_text(staged_);
    staged_ = {};
    require(zip && try_for_a_moment([&] { return platform::write_whole_file(zip_file, *zip); }),
            text::kZipFailed());

    *state_ = {label.period, name, label.kind.success(),
               "BusinessHead=" + PadRight(order_.Qydm, ' ', kCodeWidth) + label.kind.business_code};
    return base64_in_place(std::move(*zip));
  }

 private:
  // None if the file is missing or cannot be read; empty if it is too large to be held.
  std::optional<std::string> read_to_pack(const std::string& path) try {
    if (!platform::file_exists(path)) return std::nullopt;
    if (!too_large_) {
      if (std::optional<std::string> bytes = if_there_is_room([&] { return ReadFileToString(path); }))
        return bytes;
      too_large_ = true;
      staged_ = {};
    }
    return std::string();
  } catch (const platform::FileError&) {
    return std::nullopt;
  }

  const Workspace& workspace_;
  const Order& order_;
  UploadState* state_;
  std::vector<FileBytes> staged_;
  bool too_large_ = false;
};

}  // namespace

std::string SendDeclaration(const Workspace& workspace, i32 SbType, i32 QyType, const Order& order,
                            UploadState* state) {
  Road road(workspace, order, state);
  return road.run([&] {
    const DataFolder folder = road.choose_folder();
    const EnterpriseKind* enterprise = find_enterprise_kind(QyType);
    if (!enterprise) throw Refusal{text::kUnknownEnterpriseKind(std::to_string(QyType))};
    road.empty_staging_folder();

    const std::string key_path = folder.path + enterprise->key_file;
    require(CheckCodeLibVersion(folder.dialogs, key_path), text::kOldCodeLibrary());
    require(CheckClientVersion(folder.dialogs, QyType, key_path), text::kOldClient());
    require(CheckCustomsDateSetting(folder.dialogs, key_path), text::kWrongCustomsDate());

    const DeclarationKind* kind = find_declaration_kind(SbType);
    if (!kind) throw Refusal{text::kUnknownDeclarationKind(std::to_string(SbType))};
    road.stage(folder, enterprise->files[SbType], *kind);

    Period period = period_of(order);
    std::string batch;
    if (QyType == kForeignTrade) {
      require_passed(CheckSysinFile(folder, order.Qydm, kind->note()));
      period = ReadDeclYearMonth(folder, enterprise->key_file);
      batch = batch_of(period, ReadBatchNo(folder, enterprise->batch_file[SbType]));
    } else {
      require_passed(CheckCpinfoFile(folder, order.Qydm, period.text));
      batch = MakeBatchNo(month_of(order.sbrq));
    }
    require_batch(batch, kLongestBatch, batch);
    return road.zip({std::string(enterprise->type_prefix) + kind->type_suffix, batch, period.text, *kind});
  });
}

std::string SendTypedDeclaration(const Workspace& workspace, const std::string& type, const Order& order,
                                 UploadState* state) {
  const DeclarationKind& kind = *find_declaration_kind(kFormalDeclaration);
  Road road(workspace, order, state);
  return road.run([&] {
    road.empty_staging_folder();
    const DataFolder folder = road.choose_folder();
    const TypedForm* form = find_typed_form(type);
    if (!form) throw Refusal{text::kDeclarationFailed("")};
    road.stage(folder, form->files, kind);

    const std::string key_file = form->files.front();
    require_passed(form->check(folder, order.Qydm, key_file));
    const Period period = form->period == TypedForm::kPeriodFromKeyFile ? ReadDeclYearMonth(folder, key_file)
                                                                        : period_of(order);
    const std::string batch = batch_of(period, batch_number_of(*form, folder));

    require(CheckClientVersionFile(folder.dialogs, folder.path + key_file, form->version),
            form->version == kVersion15 ? text::kOldForeignTradeClient() : text::kOldManufacturingClient());
    require_batch(platform::trim(batch), kBatchLength, batch);
    return road.zip({type, std::string(platform::trim(batch)), period.text, kind});
  });
}

std::string SendRecordDeclaration(const Workspace& workspace, const std::string& type, const Order& order,
                                  UploadState* state) {
  const DeclarationKind& kind = *find_declaration_kind(kFormalDeclaration);
  const Names files = record_declaration_files();
  Road road(workspace, order, state);
  return road.run([&] {
    road.empty_staging_folder();
    const DataFolder folder = road.choose_folder();
    road.stage(folder, files, kind);

    require_passed(CheckRecordCpinfo(folder, order.Qydm));
    require(CheckClientVersionSC(folder.dialogs, folder.path + files.front()),
            text::kOldManufacturingClient());
    const std::string year(slice(order.sbrq, 0, 4));
    require_batch(year, kBatchLength, year);
    if (std::string message; !CheckRecordFiles(type, folder, &message)) throw Refusal{message};
    return road.zip({type, year, period_of(order).text, kind});
  });
}

}  // namespace control
