// RSA-1024 signing and verifying (PKCS#1 v1.5, a 35-byte DigestInfo) beside OpenSSL's with the same key. The
// aim is a ratio of at most 10 each: OpenSSL uses assembly, the library portable C++.

#include <benchmark/benchmark.h>
#include <openssl/rsa.h>

#include <memory>

#include "bench/timing.h"
#include "tests/tsapi/kfo/crypto/keys.h"

namespace {

using bench::seconds_for;

using namespace kfo;

// One operation is too short to time well by itself, so each measurement covers 200 of them.
constexpr int kBatch = 200;

// ours and theirs do the same operation once; the iteration's time is ours.
template <typename Ours, typename Theirs>
void compare(benchmark::State& state, Ours ours, Theirs theirs) {
  double ours_total = 0, theirs_total = 0;
  for (auto _ : state) {
    const double seconds = seconds_for(ours, kBatch);
    // The iteration's time is per operation, while the totals keep whole batches; both totals
    // count the same number of operations, so the ratio is right without dividing.
    state.SetIterationTime(seconds / kBatch);
    ours_total += seconds;
    theirs_total += seconds_for(theirs, kBatch);
  }
  // If 20 iterations of 200 operations take OpenSSL 0.01 s each, the total of 0.2 s gives 1000
  // here, and the average over iterations makes it 50 microseconds an operation.
  state.counters["openssl_us"] = {theirs_total * 1e6 / kBatch, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours_total / theirs_total;
}

// OpenSSL's side is set up once, as ours needs no set-up.
using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The operation is chosen by init, which must run before the padding is set: OpenSSL accepts an
// RSA padding only on a context already initialised for an operation.
Context ready(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*)) {
  Context context(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  init(context.get());
  EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING);
  return context;
}

// Fifteen bytes are listed and the language sets the other 20 to zero. Their values do not matter
// here, as both sides are given the same 35 bytes.
const u8 kDigestInfo[35] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                            0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

void Rsa1024Sign(benchmark::State& state) {
  const testing::KeyPair& key = testing::test_key();
  const testing::Pkey theirs = testing::openssl_private(key);
  const Context context = ready(theirs.get(), EVP_PKEY_sign_init);
  u8 signature[kRsaMaxLength], their_signature[kRsaMaxLength];
  u32 length = 0;
  compare(
      state,
      [&] {
        if (RSA_Private_Encrypt(signature, &length, kDigestInfo, 35, &key.privateKey) != kRsaOk)
          state.SkipWithError("no signature");
      },
      [&] {
        // EVP_PKEY_sign takes the buffer's capacity in size and replaces it with the signature's
        // length, so it is set anew for each call.
        size_t size = sizeof their_signature;
        // No digest is set on the context, so OpenSSL pads the 35 bytes just as they are given.
        if (EVP_PKEY_sign(context.get(), their_signature, &size, kDigestInfo, 35) != 1)
          state.SkipWithError("no signature from OpenSSL");
      });
}

void Rsa1024Verify(benchmark::State& state) {
  const testing::KeyPair& key = testing::test_key();
  const testing::Pkey theirs = testing::openssl_public(key);
  const Context context = ready(theirs.get(), EVP_PKEY_verify_recover_init);
  u8 signature[kRsaMaxLength], data[kRsaMaxLength], their_data[kRsaMaxLength];
  u32 length = 0, data_length = 0;
  // The signature is made once, outside the timing, and both sides then recover the data from the
  // same one.
  RSA_Private_Encrypt(signature, &length, kDigestInfo, 35, &key.privateKey);
  compare(
      state,
      [&] {
        if (RSA_Public_Decrypt(data, &data_length, signature, length, &key.publicKey) != kRsaOk)
          state.SkipWithError("no data");
      },
      [&] {
        size_t size = sizeof their_data;
        if (EVP_PKEY_verify_recover(context.get(), their_data, &size, signature, length) != 1)
          state.SkipWithError("no data from OpenSSL");
      });
}

BENCHMARK(Rsa1024Sign)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rsa1024Verify)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
