// Extensions that the library does not know reach Cert_Parse as they stand, as many as its record holds. One
// that finds no free slot, or does not fit one, is left out, and the rest of the certificate is read: here
// on certificates that the openssl program made.

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <gmock/gmock.h>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_answers.h"
#include "tests/tsapi/kfo/x509/certificates.h"

namespace kfo {
namespace {

using support::to_hex;

class PrivateExtensions : public support::KfoTest {};

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::string two_digits(int byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4 & 0xF], kDigits[byte & 0xF]};
}

// "DER:" and an OCTET STRING of `count` bytes 0x41, 128 to 255 of them: a value of count + 3 bytes.
std::string octets(int count) { return "DER:04:81:" + two_digits(count) + repeated(":41", count); }

// The identifier's content octets, by OpenSSL.
std::string identifier(const std::string& dotted) {
  ASN1_OBJECT* object = OBJ_txt2obj(dotted.c_str(), 1);
  std::string hex = to_hex({OBJ_get0_data(object), OBJ_length(object)});
  ASN1_OBJECT_free(object);
  return hex;
}

struct Case {
  const char* what;
  std::vector<std::string> extensions;  // as the openssl program takes them
  std::vector<std::string> kept;        // the identifiers of the slots, in order
};

TEST_F(PrivateExtensions, WhatDoesNotFitIsLeftOutAndTheRestIsRead) {
  const std::string big = "1.3.6.1.4.1" + repeated(".123456789", 6);  // 5 + 6 x 4 = 29 bytes
  std::vector<std::string> nine, nineKept;
  for (int i = 1; i <= 9; ++i) {
    const std::string oid = "1.2.3.4." + std::to_string(i);
    nine.push_back(oid + (i == 2 ? "=critical," : "=") + "DER:04:01:" + two_digits(i));
    if (i <= 8) nineKept.push_back(oid);
  }
  const Case cases[] = {
      {"a distribution point of 286 bytes, then an access method",
       {"crlDistributionPoints=URI:http://crl.example.cn/" + std::string(240, 'a') + ".crl",
        "authorityInfoAccess=OCSP;URI:http://ocsp.example.cn"},
       {"1.3.6.1.5.5.7.1.1"}},
      {"nine unknown extensions", nine, nineKept},
      {"identifiers of 33 and 32 bytes",
       {big + ".123456789=DER:05:00", big + ".1.2.3=DER:05:00"},
       {big + ".1.2.3"}},
      {"values of 257 and 256 bytes",
       {"1.2.3.5.1=" + octets(254), "1.2.3.5.2=" + octets(253)},
       {"1.2.3.5.2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const support::TempFolder folder;
    const support::HostCertificate made = support::openssl_req_certificate(folder, c.extensions);
    const testing::X509Ptr theirs = testing::openssl_certificate(made.der);
    ASSERT_NE(theirs, nullptr);

    testing::Parsed parsed{};
    ASSERT_EQ(testing::parse(made.der, &parsed), kOk) << support::logged();
    EXPECT_STREQ(parsed.subject[4], "Stamp Service");
    EXPECT_STREQ(parsed.issuer[10], "tsa@example.cn");
    EXPECT_EQ(parsed.publicKeyLength, 140u);
    const USER_privateExt& slots = parsed.privateExtensions;
    ASSERT_EQ(slots.count, c.kept.size());
    for (u32 i = 0; i < slots.count; ++i) {
      SCOPED_TRACE(c.kept[i]);
      EXPECT_EQ(to_hex({slots.oid[i], slots.oidLength[i]}), identifier(c.kept[i]));
      ASN1_OBJECT* object = OBJ_txt2obj(c.kept[i].c_str(), 1);
      X509_EXTENSION* extension = X509_get_ext(theirs.get(), X509_get_ext_by_OBJ(theirs.get(), object, -1));
      ASN1_OBJECT_free(object);
      const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
      EXPECT_EQ(to_hex({slots.value[i], slots.valueLength[i]}),
                to_hex({ASN1_STRING_get0_data(value), static_cast<size_t>(ASN1_STRING_length(value))}));
      EXPECT_EQ(slots.critical[i], X509_EXTENSION_get_critical(extension));
    }
  }
}

}  // namespace
}  // namespace kfo
