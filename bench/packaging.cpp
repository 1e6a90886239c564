// A whole packaging call (check, stage, zip, Base64) beside `zip -6` of the same files. The aims: a ratio of
// at most 1.2, and for a declaration of 200 MB that does not compress, a peak of at most 450 MB: the package
// and its Base64 text, and little more.

#include "control/packaging.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <sstream>

#include "bench/timing.h"
#include "platform/files.h"
#include "tests/support/declaration_folder.h"
#include "tests/support/host.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using bench::seconds_for;

constexpr size_t kDeclarationSize = 50'000'000;
constexpr size_t kIncompressibleSize = 200'000'000;
constexpr double kMegabyte = 1 << 20;

// Like the lines of a declaration: numbers and a few recurring texts, in padded fields.
std::string records(size_t size, std::mt19937& random) {
  const std::string goods[] = {support::gbk("棉制男式衬衫"), support::gbk("不锈钢餐具"),
                               support::gbk("电动自行车零件")};
  std::string bytes;
  while (bytes.size() < size) {
    for (std::string field :
         {std::string(support::kEnterpriseCode), std::to_string(random()), goods[random() % 3],
          std::to_string(random() % 100000) + ".00", std::to_string(random() % 500)}) {
      field.resize(24, ' ');
      bytes += field;
    }
  }
  return bytes;
}

// Random bytes, which deflate cannot shrink.
std::string noise(size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

const support::DeclarationCase& formal_foreign_trade() {
  return *std::ranges::find(support::declaration_cases(), "WMSB", &support::DeclarationCase::type);
}

// A sound declaration in "data" whose files together have that many bytes more, appended in pieces of at most
// 16 MB so that this process stays small.
void write_declaration(const support::TempFolder& temp, size_t added,
                       const std::function<std::string(size_t, std::mt19937&)>& filler) {
  const support::DeclarationCase& declaration = formal_foreign_trade();
  support::write_declarations(temp, "data", declaration.type);
  const auto file_count = static_cast<size_t>(std::ranges::count(declaration.files, ' '));
  std::mt19937 random;
  std::istringstream files(declaration.files);
  for (std::string file; files >> file;) {
    // The name of the list, which finds the file whatever the case of its name.
    platform::File out(temp.path("data/" + file), platform::File::kReadAndWrite);
    out.seek_to_end();
    for (size_t left = added / file_count; left > 0;) {
      // A filler may give a little more than it is asked for.
      const std::string piece = filler(std::min<size_t>(left, 16 << 20), random);
      const size_t size = std::min(left, piece.size());
      out.write(std::string_view(piece).substr(0, size));
      left -= size;
    }
    out.close();
  }
}

class Packaging {
 public:
  explicit Packaging(const support::TempFolder& temp)
      : temp_(temp), order_{support::kEnterpriseCode, temp.path("data"), support::kDeclarationDate} {}

  // The package's Base64 text, or the empty text after a message.
  std::string run() {
    control::UploadState upload;
    return control::SendDeclaration(workspace_, 1, 1, order_, &upload);
  }

  double seconds_of_peer() const {
    support::run_on_host(temp_, "rm -f peer.zip");
    return seconds_for([&] { support::run_on_host(temp_, "zip -6 -qj peer.zip install/OriginalFile/*"); });
  }

  std::string shown() { return user_.shown(); }

 private:
  const support::TempFolder& temp_;
  support::ScriptedDialogs user_;
  const control::Workspace workspace_{control::Folders::under(temp_.path("install")), user_};
  const control::Order order_;
};

// The most memory that one packaging takes at once, in a process of its own, in MB; -1 if it fails.
double peak_megabytes(Packaging& packaging) {
  const pid_t child = fork();
  if (child == 0) _exit(packaging.run().empty() ? 1 : 0);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

void run(benchmark::State& state, Packaging& packaging) {
  double ours = 0, peers = 0;
  while (state.KeepRunning()) {
    std::string package;
    const double seconds = seconds_for([&] { package = packaging.run(); });
    if (package.empty()) return state.SkipWithError(packaging.shown().c_str());
    state.SetIterationTime(seconds);
    ours += seconds;
    peers += packaging.seconds_of_peer();
  }
  state.counters["zip_seconds"] = {peers, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours / peers;
}

void PackageA50MbDeclaration(benchmark::State& state) {
  const support::TempFolder temp;
  write_declaration(temp, kDeclarationSize, records);
  Packaging packaging(temp);
  run(state, packaging);
}

void PackageA200MbIncompressibleDeclaration(benchmark::State& state) {
  const support::TempFolder temp;
  write_declaration(temp, kIncompressibleSize, noise);
  Packaging packaging(temp);
  run(state, packaging);
  state.counters["peak_MB"] = peak_megabytes(packaging);
  state.counters["peak_allowed_MB"] = 450;
  state.counters["declaration_MB"] = kIncompressibleSize / kMegabyte;
}

BENCHMARK(PackageA50MbDeclaration)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(PackageA200MbIncompressibleDeclaration)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
