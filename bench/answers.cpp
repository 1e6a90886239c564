// Checking a time-stamp answer: VerifyTSValidity's work (Base64, the walk, two MD5 digests, the RSA public
// operation on the answer's own certificate) beside OpenSSL doing the same on the same message: d2i_PKCS7 of
// the DER after EVP_DecodeBlock, the parse of the signer's certificate, the same two digests and the same RSA
// operation. The two files that each walk writes are timed apart and taken off. The aim is a ratio of at
// most 1.

#include <benchmark/benchmark.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <filesystem>

#include "bench/timing.h"
#include "tests/support/openssl_answers.h"
#include "tests/support/temp_folder.h"
#include "tsapi/answer_reading.h"
#include "tsapi/answer_walk.h"
#include "tsapi/include/VelmoTimeStamp.h"

namespace {

using bench::seconds_for;

constexpr int kBatch = 200;

bool openssl_verifies(const std::string& text) {
  std::string base64;
  std::ranges::copy_if(text, std::back_inserter(base64), [](char c) { return c != '\r' && c != '\n'; });
  std::vector<u8> der(base64.size());
  const int length = EVP_DecodeBlock(der.data(), bytes_of(base64).data(), static_cast<int>(base64.size()));
  const u8* p = der.data();
  PKCS7* message = d2i_PKCS7(nullptr, &p, length);
  if (!message) return false;
  bool good = false;
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(message), 0);
  X509* certificate = sk_X509_value(message->d.sign->cert, sk_X509_num(message->d.sign->cert) - 1);
  ASN1_OCTET_STRING* content = message->d.sign->contents->d.data;
  if (signer && certificate && content) {
    u8 digest[16], block[128];
    EVP_Digest(content->data, static_cast<size_t>(content->length), digest, nullptr, EVP_md5(), nullptr);
    unsigned char* attributes = nullptr;
    const int attributesLength = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &attributes,
                                               ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
    EVP_Digest(attributes, static_cast<size_t>(attributesLength), digest, nullptr, EVP_md5(), nullptr);
    OPENSSL_free(attributes);
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    size_t blockLength = sizeof block;
    good = EVP_PKEY_verify_recover_init(context) > 0 &&
           EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) > 0 &&
           EVP_PKEY_verify_recover(context, block, &blockLength, signer->enc_digest->data,
                                   static_cast<size_t>(signer->enc_digest->length)) > 0 &&
           blockLength == 16 && std::equal(block, block + 16, digest);
    EVP_PKEY_CTX_free(context);
  }
  PKCS7_free(message);
  return good;
}

void VerifyTSValidity(benchmark::State& state) {
  const support::TempFolder folder;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder.host_path(""));
  const support::AnswerRecipe recipe;
  const support::OpenSslAnswer answer = support::openssl_answer(recipe);
  const u32 length = size32(bytes_of(answer.text));
  // The whole certificates field and the last certificate: what the walk writes.
  const auto certificate = std::search(answer.der.begin(), answer.der.end(), answer.signerCertificate.begin(),
                                       answer.signerCertificate.end());
  const std::vector<u8> field(certificate - 4,
                              certificate + static_cast<long>(answer.signerCertificate.size()));
  double ours_total = 0, theirs_total = 0;
  for (auto _ : state) {
    const double ours = seconds_for(
        [&] {
          if (tsapi::Verify_TS_Answer(answer.text.c_str(), length, nullptr, 0) != TS_OK)
            state.SkipWithError("refused");
        },
        kBatch);
    const double files = seconds_for(
        [&] {
          tsapi::TS_Write_File(tsapi::kCertificateListFile, field.data(), size32(field));
          tsapi::TS_Write_File(tsapi::kCertificateFile, answer.signerCertificate.data(),
                               size32(answer.signerCertificate));
        },
        kBatch);
    state.SetIterationTime((ours - files) / kBatch);
    ours_total += ours - files;
    theirs_total += seconds_for(
        [&] {
          if (!openssl_verifies(answer.text)) state.SkipWithError("OpenSSL refused");
        },
        kBatch);
  }
  std::filesystem::current_path(before);
  state.counters["openssl_us"] = {theirs_total * 1e6 / kBatch, benchmark::Counter::kAvgIterations};
  state.counters["ratio"] = ours_total / theirs_total;
}

BENCHMARK(VerifyTSValidity)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
