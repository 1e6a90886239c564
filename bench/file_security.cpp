// Sealing and signing a 64 MB file, and the way back, beside the openssl program doing the same with the same
// algorithms. The aims: a ratio of at most 1.2 each way, and a peak of at most three times the file plus 32
// MB.

#include <Kvracrpt.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <random>

#include "bench/timing.h"
#include "tests/support/host.h"
#include "tests/support/pki.h"

namespace {

using bench::seconds_for;

// 64 << 20 is 67,108,864 bytes. The plain file, the timings and the allowance in report all rest
// on this one size.
constexpr size_t kFileSize = 64 << 20;

// The most memory that the work takes at once, in a process of its own, in MB.
double peak_megabytes(const std::function<i32()>& work) {
  // The work runs in a child because ru_maxrss is a high-water mark that never falls: measured in
  // this process, it would still show the peak of earlier iterations.
  const pid_t child = fork();
  // _exit leaves without running destructors or atexit handlers and without flushing stdio buffers
  // copied from the parent, so nothing of the benchmark's own clean-up happens twice. Only whether
  // the work returned 0 comes back, as the exit status.
  if (child == 0) _exit(work() == 0 ? 0 : 1);
  int status = 0;
  rusage usage{};
  // wait4 yields the usage of this one child, where getrusage with RUSAGE_CHILDREN would mix in
  // the openssl programs run before. A child that was killed, or whose work failed, gives -1, and
  // that is then what peak_MB shows.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // Linux gives ru_maxrss in kilobytes, so one division by 1024 makes it MB.
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

class Exchange {
 public:
  Exchange() : pki_(folder_) {
    pki_.issue("sender", "s");
    pki_.issue("recipient", "r");
    // The generator keeps its default seed, so each run of the program seals the same bytes.
    std::mt19937 random;
    std::string plain(kFileSize, '\0');
    for (char& byte : plain) byte = static_cast<char>(random());
    folder_.write("plain", plain);
  }

  // The two directions swap the roles: the sender's key with the recipient's certificate to seal,
  // the recipient's key with the sender's certificate to open. Both name the same container file,
  // so encrypt must have succeeded before decrypt is called.
  i32 encrypt() const { return call(KVRA_EncryptFile, "sender.p12", "s", "recipient.der", "plain"); }
  i32 decrypt() const { return call(KVRA_DecryptFile, "recipient.p12", "r", "sender.der", "opened"); }

  // Sealing and signing are two programs here, so the peer's time includes two starts and two
  // readings of the plain file. The && keeps the signature from being made if the sealing failed.
  void peer_encrypt() const {
    support::run_on_host(
        folder_,
        "openssl cms -encrypt -binary -aes-256-gcm -outform DER -recip recipient.pem "
        "-keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -keyopt rsa_mgf1_md:sha256 "
        "-in plain -out peer.env && openssl dgst -sha256 -sign sender.key -out peer.sig plain");
  }
  void peer_decrypt() const {
    support::run_on_host(folder_,
                         "openssl cms -decrypt -binary -inform DER -in peer.env -recip recipient.pem "
                         "-inkey recipient.key -out peer.plain && "
                         "openssl dgst -sha256 -verify sender.pub -signature peer.sig peer.plain >/dev/null");
  }

 private:
  // The pointer's type is taken from KVRA_EncryptFile, so this compiles for KVRA_DecryptFile only
  // as long as both have the same signature.
  i32 call(decltype(&KVRA_EncryptFile) function, const char* key, const char* password, const char* peer,
           const char* plain) const {
    // The strings returned by path are temporaries that live until the end of this full
    // expression, which is long enough for the call to use their pointers.
    return function(0, 0, KVRA_STORE_FILE, folder_.path("root.der").c_str(), nullptr, KVRA_STORE_FILE,
                    folder_.path(key).c_str(), password, KVRA_STORE_FILE, folder_.path(peer).c_str(), nullptr,
                    folder_.path("container").c_str(), "", folder_.path(plain).c_str(), KVRA_MODE_COMBINED,
                    0);
  }

  // Members are built in the order of declaration, and pki_ is constructed from folder_, so
  // folder_ has to stay first.
  support::TempFolder folder_;
  support::Pki pki_;
};

// ours and peers are sums over all iterations. kAvgIterations divides the peer's sum by their
// number; the ratio needs no such division, as it would cancel out.
void report(benchmark::State& state, double ours, double peers, double peak) {
  state.counters["openssl_seconds"] = {peers, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours / peers;
  state.counters["peak_MB"] = peak;
  // 3 * 64 + 32 gives 224 MB.
  state.counters["peak_allowed_MB"] = 3.0 * kFileSize / (1 << 20) + 32;
}

void EncryptA64MbFile(benchmark::State& state) {
  const Exchange exchange;
  double ours = 0, peers = 0;
  while (state.KeepRunning()) {
    i32 status = 0;
    const double seconds = seconds_for([&] { status = exchange.encrypt(); });
    // The status is checked after the clock has stopped, and a failed run leaves before its time
    // is added to the sums.
    if (status != 0) return state.SkipWithError("KVRA_EncryptFile failed");
    state.SetIterationTime(seconds);
    ours += seconds;
    peers += seconds_for([&] { exchange.peer_encrypt(); });
  }
  // The peak comes from one more run after the loop, so the cost of forking is in none of the
  // times.
  report(state, ours, peers, peak_megabytes([&] { return exchange.encrypt(); }));
}

void DecryptA64MbFile(benchmark::State& state) {
  const Exchange exchange;
  // Both sides' inputs are made once, untimed: the container for decrypt, and peer.env and
  // peer.sig for peer_decrypt. Each iteration then opens the same files again.
  if (exchange.encrypt() != 0) return state.SkipWithError("KVRA_EncryptFile failed");
  exchange.peer_encrypt();
  double ours = 0, peers = 0;
  while (state.KeepRunning()) {
    i32 status = 0;
    const double seconds = seconds_for([&] { status = exchange.decrypt(); });
    if (status != 0) return state.SkipWithError("KVRA_DecryptFile failed");
    state.SetIterationTime(seconds);
    ours += seconds;
    peers += seconds_for([&] { exchange.peer_decrypt(); });
  }
  report(state, ours, peers, peak_megabytes([&] { return exchange.decrypt(); }));
}

BENCHMARK(EncryptA64MbFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(DecryptA64MbFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
