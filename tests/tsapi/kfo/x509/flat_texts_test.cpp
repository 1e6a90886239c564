// A flat function that signs refuses a text that does not fit its field, rather than sign a request or a list
// for another name: 255 bytes fill a name slot and 256 are refused, 127 fill a key text and 128 are refused.

#include <gmock/gmock.h>

#include <functional>

#include "tests/support/kfo_fixture.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/x509/crl_flat.h"
#include "tsapi/kfo/x509/pkcs10.h"

namespace kfo {
namespace {

using FlatTexts = support::KfoTest;

const u8 kNull[] = {0x05, 0x00};

// The sixteen texts of a name: "CN" in slot 0, `text` in `slot`.
struct NameTexts {
  std::vector<std::string> texts;
  NameTexts(u32 slot, const std::string& text) : texts(kNameSlots) {
    texts[0] = "CN";
    texts[slot] = text;
  }
  const char* operator[](u32 slot) const { return texts[slot].c_str(); }
};

// NOLINTBEGIN(bugprone-macro-parentheses)
#define KFO_NAME_TEXTS(n) \
  n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14], n[15]
// NOLINTEND(bugprone-macro-parentheses)

u32 request(const NameTexts& subject, const std::string& keyExtra = "") {
  const std::vector<u8>& key = testing::test_key().publicDer;
  std::vector<u8> out(1 << 16);
  u32 length = 0;
  return P10_Create(0, KFO_NAME_TEXTS(subject), key.data(), size32(key), testing::key_file().c_str(),
                    keyExtra.c_str(), out.data(), &length);
}

u32 begin(const NameTexts& issuer) {
  return Crl_Begin(1, kUidMd5WithRsa, kNull, 2, KFO_NAME_TEXTS(issuer), "20260101000000", "");
}

u32 finish(const NameTexts& authorityIssuer, const std::string& keyExtra = "") {
  const u8 serial[] = {0x0A};
  std::vector<u8> out(1 << 16);
  u32 length = 0;
  return Crl_Finish(kCrlAuthorityKeyIdentifier, 0, KFO_NAME_TEXTS(authorityIssuer), serial, 1, nullptr, 0,
                    testing::key_file().c_str(), keyExtra.c_str(), out.data(), &length);
}

u32 list(const NameTexts& issuer, const NameTexts& authorityIssuer, const std::string& keyExtra = "") {
  const u32 begun = begin(issuer);
  return finish(authorityIssuer, keyExtra) | begun;
}

TEST_F(FlatTexts, ATextLongerThanItsFieldIsRefused) {
  const std::string full(255, 'a'), over(256, 'a');
  const NameTexts fits(4, full);
  struct Case {
    const char* what;
    std::function<u32(u32, const std::string&)> call;
  } cases[] = {
      {"request subject",
       [](u32 slot, const std::string& text) {
         return request({slot, text});
       }},
      {"list issuer",
       [&](u32 slot, const std::string& text) {
         return list({slot, text}, fits);
       }},
      {"list authority issuer",
       [&](u32 slot, const std::string& text) {
         return list(fits, {slot, text});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const u32 slot : {1u, 10u, 15u}) {
      EXPECT_EQ(c.call(slot, full), kOk) << slot << support::logged();
      EXPECT_EQ(c.call(slot, over), kFailed) << slot;
    }
  }
  EXPECT_EQ(request(fits, std::string(127, 'k')), kOk);
  EXPECT_EQ(request(fits, std::string(128, 'k')), kFailed);
  EXPECT_EQ(list(fits, fits, std::string(128, 'k')), kFailed);
}

}  // namespace
}  // namespace kfo
