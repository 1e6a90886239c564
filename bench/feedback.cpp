// A whole feedback call (Base64, the working files, unpacking, delivery into the chosen folder) beside
// `unzip -o -j` of the same archive. The aims, for an entry of 1 GiB: a ratio of at most 1.2, and a peak of
// at most 64 MB above that of the process before the call, which holds the archive's text.

#include "control/feedback.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/timing.h"
#include "control/Base64.h"
#include "platform/files.h"
#include "tests/support/host.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/zip_builder.h"

namespace {

using bench::seconds_for;

constexpr int kEntryMebibytes = 1024;

class Feedback {
 public:
  // Zeros, as the largest feedback that a page could hand over: its Base64 text is small, its entry is not.
  explicit Feedback(const support::TempFolder& temp)
      : temp_(temp),
        text_(control::Base64EncodeString(support::archive_of_zeros(temp, "BIG.DBF", kEntryMebibytes))) {
    user_.folder = temp.path("chosen");
    platform::create_folders(*user_.folder);
    user_.answer = true;  // The files of the run before are replaced.
  }

  bool run() { return control::receive_feedback(workspace_, text_); }

  double seconds_of_peer() const {
    return seconds_for([&] { support::run_on_host(temp_, "unzip -qq -o -j zeros.zip -d peer"); });
  }

  std::string shown() { return user_.shown(); }

 private:
  const support::TempFolder& temp_;
  const std::string text_;
  support::ScriptedDialogs user_;
  const control::Workspace workspace_{control::Folders::under(temp_.path("install")), user_};
};

double max_resident_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

struct Peak {
  double before = -1, during = -1;
};

// The most memory of a process of its own before the call and until its end, in MB; -1 if it fails.
Peak peak_megabytes(Feedback& feedback) {
  int before_pipe[2];
  if (pipe(before_pipe) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const double before = max_resident_megabytes();
    const bool received = feedback.run();
    _exit(write(before_pipe[1], &before, sizeof before) == sizeof before && received ? 0 : 1);
  }
  close(before_pipe[1]);
  Peak peak;
  if (read(before_pipe[0], &peak.before, sizeof peak.before) != sizeof peak.before) peak.before = -1;
  close(before_pipe[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  peak.during = static_cast<double>(usage.ru_maxrss) / 1024;
  return peak;
}

void UnpackA1GiBFeedbackEntry(benchmark::State& state) {
  const support::TempFolder temp;
  Feedback feedback(temp);
  double ours = 0, peers = 0;
  while (state.KeepRunning()) {
    bool received = false;
    const double seconds = seconds_for([&] { received = feedback.run(); });
    if (!received) return state.SkipWithError(feedback.shown().c_str());
    state.SetIterationTime(seconds);
    ours += seconds;
    peers += feedback.seconds_of_peer();
  }
  state.counters["unzip_seconds"] = {peers, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours / peers;
  const Peak peak = peak_megabytes(feedback);
  state.counters["peak_before_MB"] = peak.before;
  state.counters["peak_MB"] = peak.during;
  state.counters["peak_growth_MB"] = peak.during - peak.before;
  state.counters["peak_growth_allowed_MB"] = 64;
  state.counters["entry_MB"] = kEntryMebibytes;
}

BENCHMARK(UnpackA1GiBFeedbackEntry)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
