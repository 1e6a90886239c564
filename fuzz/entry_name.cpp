// The name under which an archive's entry lands, judged by the characters that the file system will see.

#include "control/archive.h"
#include "fuzz/fuzz.h"
#include "platform/text.h"

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  using namespace std::string_view_literals;
  for (const bool is_utf8 : {false, true}) {
    const std::optional<std::string> name = control::landing_name(text_of({data, size}), is_utf8);
    if (!name || name->empty()) continue;
    const std::string characters = platform::utf8_from_gbk(*name);
    require(characters.find_first_of("\\/:?*\0"sv) == std::string::npos, "it is one name, and no stream");
    require(characters.find_first_not_of(". ") != std::string::npos,
            "it is neither the folder nor its parent");
  }
  return 0;
}
