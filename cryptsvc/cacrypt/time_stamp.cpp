// The exports that hand a file to another library: the time-stamp client and the encoder.

#include <Kvracrpt.h>
#include <VelmoTimeStamp.h>
#include <teskencode.h>

#include <array>

#include "cryptsvc/utility.h"
#include "platform/boundary.h"
#include "platform/files.h"

namespace cryptsvc {
namespace {

constexpr i32 kAnswerRoom = 6000;
// More than TS_NO_TIMEOUT: the exchange waits as long as the server takes.
constexpr i32 kTimeStampTimeoutSec = 50000;
constexpr u32 kShortestAnswer = 10;
constexpr char kWorkFileSuffix[] = "__tmp.qmr";

// Deletes the work file on every way out.
class WorkFile {
 public:
  explicit WorkFile(std::string name) : name_(std::move(name)) {}
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile() { platform::remove_file(name_); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

i32 time_stamp(const char* url, u32 reserved, u32 flags, const char* marker, const char* input,
               const char* output) {
  const std::string work_name = std::string(input ? input : "") + kWorkFileSuffix;
  const std::string output_name = output ? output : "";
  // The answer would go with the work file, as one that cannot be written would.
  if (platform::names_one_file(output_name, work_name)) return ERR_WRITE_FILE;
  i32 status = KVRA_DigestPEM(input, work_name.c_str(), 0);
  // A digest that was not written whole left the name as it was: only a work file that it wrote is the
  // call's own to delete.
  if (status != 0) return status;
  const WorkFile work(work_name);
  // Now that the work file exists, also by the short name that it got.
  if (platform::names_one_file(output_name, work_name)) return ERR_WRITE_FILE;
  const i32 size = GetFileSizeOf(work_name);
  if (size < 0) return ERR_READ_FILE;
  Block text, answer;
  // One byte more than the capacity, for the NUL that the time-stamp library puts after the text.
  if (!text.allocate(i64{size} + 1) || !answer.allocate(kAnswerRoom + 1)) return ERR_OUT_OF_MEMORY;
  if (ReadFileData(work.name(), text.data(), 0, size) < size) return ERR_READ_FILE;
  u32 answer_length = kAnswerRoom;
  status = static_cast<i32>(GetTimeStamp(text.data(), static_cast<u32>(size), flags, marker ? marker : "",
                                         url ? url : "", reserved, kTimeStampTimeoutSec, answer.text(),
                                         &answer_length));
  if (status != 0) return status;
  if (answer_length <= kShortestAnswer) return ERR_TS_REPLY_TOO_SHORT;
  const auto length = static_cast<i32>(answer_length);
  return WriteFileData(output_name, answer.data(), length) == length ? 0 : ERR_WRITE_FILE;
}

i32 encode(const std::array<const char*, TESK_INPUTS>& inputs, const char* output) {
  std::array<Block, TESK_INPUTS> data;
  std::array<i32, TESK_INPUTS> sizes{};
  for (size_t i = 0; i < inputs.size(); ++i) {
    void* block = nullptr;
    const i32 status = LoadWholeFile(inputs[i], &block, &sizes[i]);
    data[i].adopt(static_cast<u8*>(block));
    if (status != 0) return status;
  }
  const auto encode_into = [&](u8* out, i32* length) {
    return Encode_Tesk(data[0].data(), sizes[0], data[1].data(), sizes[1], data[2].data(), sizes[2],
                       data[3].data(), sizes[3], data[4].data(), sizes[4], out, length);
  };
  i32 length = 0;
  i32 status = encode_into(nullptr, &length);
  if (status != 0) return status;
  Block encoded;
  if (!encoded.allocate(i64{length} + 1)) return ERR_OUT_OF_MEMORY;
  status = encode_into(encoded.data(), &length);
  if (status != 0) return status;
  return WriteFileData(output ? output : "", encoded.data(), length) == length ? 0 : ERR_WRITE_ENCODED;
}

}  // namespace
}  // namespace cryptsvc

i32 KVRA_CALL KVRA_GetTimeStamp(const char* Url, u32 Reserved, u32 Flags, const char* ExtMarker,
                                const char* InputFile, const char* OutputFile) {
  return platform::at_boundary(i32{ERR_OUT_OF_MEMORY}, [&] {
    return cryptsvc::time_stamp(Url, Reserved, Flags, ExtMarker, InputFile, OutputFile);
  });
}

i32 KVRA_CALL KVRA_Encode_TeskFile(const char* Input1, const char* Input2, const char* Input3,
                                   const char* Input4, const char* Input5, const char* OutputFile) {
  return platform::at_boundary(i32{ERR_OUT_OF_MEMORY}, [&] {
    return cryptsvc::encode({Input1, Input2, Input3, Input4, Input5}, OutputFile);
  });
}
