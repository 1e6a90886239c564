// Stands in for libFuzzer: runs a target on every file of a folder, and on every beginning of each.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz.h"

int main(int argc, char** argv) {
  require(argc == 2, "the one argument is a folder of inputs");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream file(entry.path(), std::ios::binary);
    require(file.is_open(), "each input can be read");
    const std::vector<char> whole(std::istreambuf_iterator<char>(file), {});
    for (auto end = whole.begin(); end != whole.end();) {
      // A block of its own, so that a sanitizer sees a read past the end.
      const std::vector<u8> input(whole.begin(), ++end);
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    ++files;
  }
  require(files > 0, "there are inputs");
  std::printf("replayed %d inputs\n", files);
  return 0;
}
