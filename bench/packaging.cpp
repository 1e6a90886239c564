// A whole packaging call (check, stage, zip, Base64) beside `zip -6` of the same files. The aim is a ratio of
// at most 1.2.

#include "control/packaging.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>

#include "bench/timing.h"
#include "tests/support/declaration_folder.h"
#include "tests/support/host.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using bench::seconds_for;

constexpr size_t kDeclarationSize = 50'000'000;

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

void PackageA50MbDeclaration(benchmark::State& state) {
  const support::DeclarationCase& declaration =
      *std::ranges::find(support::declaration_cases(), "WMSB", &support::DeclarationCase::type);
  const support::TempFolder temp;
  support::write_declarations(temp, "data", declaration.type);
  const auto file_count = static_cast<size_t>(std::ranges::count(declaration.files, ' '));
  std::mt19937 random;
  std::istringstream files(declaration.files);
  for (std::string file; files >> file;) {
    temp.write("data/" + file, temp.read("data/" + file) + records(kDeclarationSize / file_count, random));
  }

  support::ScriptedDialogs user;
  const control::Workspace workspace{control::Folders::under(temp.path("install")), user};
  const control::Order order{support::kEnterpriseCode, temp.path("data"), support::kDeclarationDate};
  double ours = 0, peers = 0;
  while (state.KeepRunning()) {
    control::UploadState upload;
    std::string package;
    const double seconds =
        seconds_for([&] { package = control::SendDeclaration(workspace, 1, 1, order, &upload); });
    if (package.empty()) return state.SkipWithError(user.shown().c_str());
    state.SetIterationTime(seconds);
    ours += seconds;

    support::run_on_host(temp, "rm -f peer.zip");
    peers += seconds_for([&] { support::run_on_host(temp, "zip -6 -qj peer.zip install/OriginalFile/*"); });
  }
  state.counters["zip_seconds"] = {peers, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours / peers;
}

BENCHMARK(PackageA50MbDeclaration)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
