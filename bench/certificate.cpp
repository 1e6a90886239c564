// Parsing a certificate with every extension the library writes and a Chinese name: Cert_Parse, which decodes
// every field into its flat outputs, beside OpenSSL's d2i_X509 of the same bytes. The aim is a ratio of at
// most 1: a time-stamp check parses its signer's certificate each time.

#include <benchmark/benchmark.h>

#include "bench/timing.h"
#include "tests/support/temp_folder.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tests/tsapi/kfo/x509/certificates.h"

namespace {

using bench::seconds_for;

using namespace kfo;

constexpr int kBatch = 500;

std::vector<u8> certificate() {
  testing::Request r;
  r.issuer = {"CN", support::gbk("中国电子口岸"), support::gbk("数据中心"), support::gbk("北京"),
              support::gbk("根证书")};
  r.subject = r.issuer;
  r.subject[4] = support::gbk("出口退税申报企业");
  r.extensions = 0x1DF;
  r.authorityIssuer = r.issuer;
  r.authoritySerial = {0x01};
  r.policies[0] = {{0x2A, 0x03, 0x04}, "http://cps.example.cn/a"};
  r.periodNotBefore = "20260101000000";
  r.cA = 1;
  r.pathLength = 3;
  r.keyUsage = 0x61;
  r.netscapeType = 0x03;
  r.setType = 0x201;
  r.rootKeyHash.assign(20, 0x5A);
  return testing::created(r);
}

void compare_parsing(benchmark::State& state, const std::vector<u8>& der) {
  static testing::Parsed parsed;
  double ours_total = 0, theirs_total = 0;
  for (auto _ : state) {
    const double ours = seconds_for(
        [&] {
          if (testing::parse(der, &parsed) != kOk) state.SkipWithError("Cert_Parse failed");
        },
        kBatch);
    state.SetIterationTime(ours / kBatch);
    ours_total += ours;
    theirs_total += seconds_for(
        [&] {
          const testing::X509Ptr theirs = testing::openssl_certificate(der);
          if (!theirs) state.SkipWithError("d2i_X509 failed");
        },
        kBatch);
  }
  state.counters["openssl_us"] = {theirs_total * 1e6 / kBatch, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours_total / theirs_total;
}

void CertParse(benchmark::State& state) { compare_parsing(state, certificate()); }

// One that OpenSSL made, with the extensions it writes by itself.
void CertParseOpenSslMade(benchmark::State& state) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  compare_parsing(state, testing::openssl_made(key.get()));
}

BENCHMARK(CertParse)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(CertParseOpenSslMade)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
