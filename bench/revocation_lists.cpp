// Building (Crl_Begin, Crl_Add_Revoked for each entry, Crl_Finish with its signature) and parsing (Crl_Parse,
// Crl_Next_Revoked for each entry, Crl_Get_Extensions) a revocation list of 100,000 entries, as a ratio to
// the same for 10,000. Entries are appended at the list's tail, so the aim is at most 12: nearly linear.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/x509/crl_flat.h"

namespace {

using namespace kfo;

double seconds_for_list(u32 entries) {
  const u8 null[] = {0x05, 0x00};
  // Room for 100,000 entries is 64 + 4,800,000 = 4,800,064 bytes. Crl_Finish is told no capacity,
  // as length goes in as 0, so 48 bytes an entry must cover the entries and leave enough over for
  // the names and the signature.
  std::vector<u8> der(64 + entries * 48);
  u32 length = 0;
  const auto start = std::chrono::steady_clock::now();
  // None of these calls takes a handle, so the list being built is state within the library: one
  // list at a time, in the order begin, add, finish. The same holds for reading, where Crl_Parse
  // has to come before the other two.
  Crl_Begin(1, kUidMd5WithRsa, null, 2, "CN", "Revoker", "", "", "", "", "", "", "", "", "", "", "", "", "",
            "", "20260101000000", "20260201000000");
  for (u32 i = 0; i < entries; ++i) {
    // The low 24 bits of i make each serial different, and the leading 0x01 keeps them all
    // positive and four bytes long. Entry 70,000, or 0x011170, becomes 01 01 11 70.
    const u8 serial[] = {0x01, static_cast<u8>(i >> 16), static_cast<u8>(i >> 8), static_cast<u8>(i)};
    Crl_Add_Revoked(serial, sizeof serial, "20260110120000", kCrlEntryReason, 0, kReasonKeyCompromise, "");
  }
  if (Crl_Finish(0, 0, "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", nullptr, 0, nullptr, 0,
                 testing::key_file().c_str(), "", der.data(), &length) != kOk) {
    return -1;
  }
  u32 version = 0, uid = 0, parametersLength = 0;
  u8 parameters[1024];
  char n[kNameSlots][256], thisUpdate[64], nextUpdate[64];
  if (Crl_Parse(der.data(), length, &version, &uid, parameters, &parametersLength, n[0], n[1], n[2], n[3],
                n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14], n[15], thisUpdate,
                nextUpdate) != kOk) {
    return -1;
  }
  u32 read = 0;
  for (;;) {
    u8 serial[128];
    u32 serialLength = 0, mask = 0, critical = 0, reasons = 0;
    char date[64], invalidity[64];
    // Any status but kOk ends the loop, the end of the list and an error alike. The count tells
    // them apart below: a list that stopped early has fewer entries than were added and gives -1.
    if (Crl_Next_Revoked(serial, &serialLength, date, &mask, &critical, &reasons, invalidity) != kOk) break;
    ++read;
  }
  u32 mask = 0, critical = 0, serialLength = 0, numberLength = 0;
  u8 serial[128], number[128];
  Crl_Get_Extensions(&mask, &critical, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10],
                     n[11], n[12], n[13], n[14], n[15], serial, &serialLength, number, &numberLength);
  if (read != entries) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RevocationList100kVs10k(benchmark::State& state) {
  double large_total = 0, small_total = 0;
  for (auto _ : state) {
    const double large = seconds_for_list(100000);
    const double small = seconds_for_list(10000);
    if (large < 0 || small < 0) state.SkipWithError("a list was not built or read back whole");
    state.SetIterationTime(large);
    large_total += large;
    small_total += small;
  }
  state.counters["entries_10k_ms"] = {small_total * 1e3, benchmark::Counter::kAvgIterations};
  // Strictly linear work would give 10, and work that walked the whole list for each entry would
  // come near 100, so a limit of 12 tells the two apart clearly.
  state.counters["ratio"] = large_total / small_total;
}

BENCHMARK(RevocationList100kVs10k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
