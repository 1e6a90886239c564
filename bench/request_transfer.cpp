// The request client on loopback, beside plain sockets doing the same work between the same files: uploading
// and downloading 64 MB, and a synchronous text request beside its two bare exchanges. The aims: at most 1.5
// times the plain copy with less than 16 MB of memory added, and a small multiple for the text, not a tick of
// the synchronous wait.

#include <Kvracrpt.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include <unistd.h>

#include "bench/timing.h"
#include "platform/files.h"
#include "tests/support/request_peers.h"
#include "tests/support/temp_folder.h"

namespace {

using bench::seconds_for;

constexpr size_t kFileSize = 64 << 20;
// Both the client's counterpart and the plain copy move their bytes through peer_to_file and
// file_to_peer, so they share this piece size and the ratio does not depend on a difference in it.
// A file of 64 MB is 1024 full pieces.
constexpr size_t kPiece = 64 << 10;

// The process's resident memory, in bytes.
long resident_bytes() {
  // The first two numbers in statm are the total and the resident size, both counted in pages.
  // With pages of 4096 bytes, a resident count of 2560 gives 10,485,760 bytes, or 10 MB.
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The most memory that the work added while it ran, in MB, sampled each millisecond.
template <typename Work>
double added_megabytes(Work work) {
  // The starting level is read before the sampler thread exists, so the little that the thread
  // itself needs counts as added. The figure covers the whole process, not the client alone.
  const long before = resident_bytes();
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      // Only the sampler writes peak while the work runs, so the separate load and store cannot
      // lose another thread's value. A rise that comes and goes between two samples is not seen.
      peak = std::max(peak.load(), resident_bytes());
      std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
  });
  work();
  done = true;
  // The join has to come before peak is read and before done and peak go out of scope, as the
  // sampler uses both by reference.
  sampler.join();
  // peak starts at the level before the work and only rises, so the result is never negative, even
  // if memory was given back meanwhile.
  return static_cast<double>(peak - before) / (1 << 20);
}

void write_random_file(const support::TempFolder& folder, const std::string& name) {
  std::mt19937_64 random;
  std::string bytes(kFileSize, '\0');
  // Eight bytes are filled at a time, and since 64 MB is a multiple of 8, no tail is left as
  // zeros. The default seed makes the contents the same in each run.
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const u64 value = random();
    std::memcpy(bytes.data() + at, &value, 8);
  }
  folder.write(name, bytes);
}

// Moves `count` bytes from the peer into a file, a piece at a time.
void peer_to_file(support::Peer& peer, const std::string& path, size_t count) {
  platform::File output(path, platform::File::kReplace);
  for (size_t left = count; left > 0;) {
    // Asking for no more than what is left keeps the subtraction below from wrapping and leaves
    // later bytes on the connection unread. A short read is fine, as left falls by what really
    // came; an empty one ends the copy early and leaves a shorter file.
    const std::string piece = peer.read(std::min(left, kPiece));
    if (piece.empty()) break;
    output.write(piece);
    left -= piece.size();
  }
  output.close();
}

void file_to_peer(const std::string& path, support::Peer& peer) {
  platform::File input(path, platform::File::kRead);
  // An empty piece marks the end of the file.
  for (std::string piece; !(piece = input.read(kPiece)).empty();) peer.write(piece);
}

// The record is zeroed first, so the fields not named here start as null or 0. It holds plain
// pointers: what params points to must outlive the request, while the address and the token are
// literals that last for the whole program.
TClientRequestRec request_for(i32 code, const void* params, u16 dispatcher_port) {
  TClientRequestRec request{};
  request.Code = code;
  request.Params = const_cast<void*>(params);
  request.ServerAddr = "127.0.0.1";
  // The client is given the dispatcher's port, not the service's. The dispatcher was built with
  // the service's port, so the service must exist first.
  request.ServerPort = dispatcher_port;
  request.CancelState = csRunning;
  request.Token = "bench";
  return request;
}

void UploadA64MbFile(benchmark::State& state) {
  const support::TempFolder folder;
  write_random_file(folder, "source.bin");
  const std::string source = folder.path("source.bin"), target = folder.path("target.bin");
  support::Service service([&](support::ServiceConnection& connection) {
    connection.greeting();
    const std::optional<support::RequestHeader> header = connection.header();
    if (!header) return;
    // The header announces how many bytes follow, and exactly that many are taken. The reply goes
    // out only once the file is written and closed.
    peer_to_file(connection.peer(), target, static_cast<size_t>(header->payload_length()));
    connection.reply(0);
  });
  support::Dispatcher dispatcher(service.port());
  support::LoopbackServer plain([&](support::Peer& peer) {
    peer_to_file(peer, target, kFileSize);
    // This one byte tells the client that the whole file has been written. Without it the plain
    // copy's clock would stop as soon as the last bytes were in the socket's buffers, and the
    // comparison would flatter the peer.
    peer.write("k");
  });

  double ours = 0, peers = 0, added = 0;
  for (auto _ : state) {
    TClientRequestRec request = request_for(rcUploadFile, source.c_str(), dispatcher.port());
    double seconds = 0;
    // The clock runs inside the memory measurement, so starting and joining the sampler are not
    // timed. The largest growth over the iterations is kept, not the mean.
    added = std::max(
        added, added_megabytes([&] { seconds = seconds_for([&] { ClientRequest(0, &request, nullptr); }); }));
    if (request.Result != 0) return state.SkipWithError("the upload failed");
    // What the request returned is released after the clock has stopped and before the next
    // iteration makes a new record.
    FreeReturnedMem(&request);
    state.SetIterationTime(seconds);
    ours += seconds;

    peers += seconds_for([&] {
      support::Peer client(support::connect_to_loopback(plain.port()));
      file_to_peer(source, client);
      client.read(1);
    });
  }
  state.counters["peer_seconds"] = {peers, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours / peers;
  state.counters["added_MB"] = added;
}

void DownloadA64MbFile(benchmark::State& state) {
  const support::TempFolder folder;
  write_random_file(folder, "source.bin");
  const std::string source = folder.path("source.bin"), output = folder.path("out");
  support::Service service([&](support::ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(63);
    // The announced size must equal what follows: source.bin was written with exactly kFileSize
    // bytes, and file_to_peer sends it to its end.
    connection.write(support::reply_header(0, 0, "target.bin", kFileSize, ""));
    file_to_peer(source, connection.peer());
  });
  support::Dispatcher dispatcher(service.port());
  support::LoopbackServer plain([&](support::Peer& peer) {
    // The plain server sends nothing until the client has asked with one byte, so the peer's time
    // also holds a request before the data.
    peer.read(1);
    file_to_peer(source, peer);
  });

  double ours = 0, peers = 0, added = 0;
  // The query lives outside the loop because each record only points to it, and it in turn points
  // into output.
  const TFeedbackQuery query{"1", nullptr, 45351.0, output.c_str()};
  for (auto _ : state) {
    TClientRequestRec request = request_for(rcReceiveFeedback, &query, dispatcher.port());
    double seconds = 0;
    added = std::max(
        added, added_megabytes([&] { seconds = seconds_for([&] { ClientRequest(0, &request, nullptr); }); }));
    if (request.Result != 0) return state.SkipWithError("the download failed");
    FreeReturnedMem(&request);
    state.SetIterationTime(seconds);
    ours += seconds;

    peers += seconds_for([&] {
      support::Peer client(support::connect_to_loopback(plain.port()));
      client.write("k");
      // The copy ends by count, after kFileSize bytes, and does not wait for the server to close
      // the connection.
      peer_to_file(client, folder.path("plain.bin"), kFileSize);
    });
  }
  state.counters["peer_seconds"] = {peers, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours / peers;
  state.counters["added_MB"] = added;
}

void SendATextSynchronously(benchmark::State& state) {
  support::Service service([](support::ServiceConnection& connection) {
    connection.greeting();
    const std::optional<support::RequestHeader> header = connection.header();
    if (!header) return;
    // The text is read off the connection before the reply and then dropped; nothing is written to
    // disk here.
    connection.read(static_cast<size_t>(header->payload_length()));
    connection.reply(0);
  });
  support::Dispatcher dispatcher(service.port());

  double ours = 0, peers = 0;
  for (auto _ : state) {
    TClientRequestRec request = request_for(rcSendText, "x", dispatcher.port());
    const double seconds = seconds_for([&] { ClientRequest(0, &request, nullptr); });
    if (request.Result != 0) return state.SkipWithError("the request failed");
    state.SetIterationTime(seconds);
    ours += seconds;

    // The same two exchanges over bare sockets: the dispatcher's greeting and list, the service's request
    // and reply.
    peers += seconds_for([&] {
      // The bare exchange talks to the same dispatcher and service as the client does, so their
      // own work weighs on both sides of the ratio.
      support::Peer to_dispatcher(support::connect_to_loopback(dispatcher.port()));
      to_dispatcher.write(support::greeting_bytes(0));
      to_dispatcher.read(16);
      support::Peer to_service(support::connect_to_loopback(service.port()));
      // The zero byte is added as a character because a literal ending in '\0' would be cut at it
      // when appended as a C string. The whole request goes out in one write.
      to_service.write(support::greeting_bytes(1103) + "1103" + '\0' + support::today_text() +
                       std::string(80, ' ') + "00000001" + std::string(30, ' ') + "x");
      // Waiting for the reply's bytes makes the time cover the full exchange, as it does for the
      // client.
      to_service.read(101);
    });
  }
  state.counters["peer_seconds"] = {peers, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours / peers;
}

// Manual time means that only what SetIterationTime was given is reported, so the peer's half of
// each iteration does not show in it.
BENCHMARK(UploadA64MbFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DownloadA64MbFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SendATextSynchronously)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
