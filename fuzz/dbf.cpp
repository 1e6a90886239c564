// The DBF reader.

#include "control/dbf.h"

#include "fuzz/fuzz.h"
#include "platform/files.h"
#include "tests/support/scripted_dialogs.h"

// Opens a TDBF on the input in memory, reads one record and compares its values with the field
// list. ReadRecord may return only if no dialog was shown; otherwise it has to throw FileError.
// Open stands outside the try, so an exception from it ends the run.
int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::string_view bytes = text_of({data, size});
  support::ScriptedDialogs user;
  control::TDBF file("name", user);
  file.Open(std::string(bytes));
  try {
    const std::vector<std::string> values = file.ReadRecord();
    require(user.shown().empty(), "a damaged file gives no record");
    require(values.empty() || values.size() == file.FieldNames.size(), "there is a value for each name");
    for (size_t i = 0; i < values.size(); ++i) {
      // An empty value passes, as find gives 0 for it.
      require(values[i].size() <= file.Fields[i].length && bytes.find(values[i]) != std::string_view::npos,
              "a value is a piece of the file, and fits its field");
    }
  } catch (const platform::FileError&) {
    // The one way in which a read may fail.
  }
  return 0;
}
