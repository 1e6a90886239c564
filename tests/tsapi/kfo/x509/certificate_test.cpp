/*
 * Checks certificate creation and parsing against each other and against OpenSSL. A Request
 * describes a certificate, `created` turns it into DER, and `create` does the same but returns a
 * status for the cases that should fail; testing::parse then unpacks the DER into a flat Parsed
 * record. OpenSSL reads what the library wrote, and also writes certificates for the library to
 * read. A Parsed must be initialized before each use, because the parser leaves the outputs of
 * absent extensions as they were. Tests of refusals also compare the text from support::logged,
 * which names the step that failed.
 */
#include "tsapi/kfo/x509/certificate.h"

#include <gmock/gmock.h>
#include <openssl/asn1.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/crypto/service.h"
#include "tsapi/kfo/x509/flat.h"
#include "tsapi/kfo/x509/keys.h"
#include "tsapi/kfo/x509/signed_packet.h"

namespace kfo {
namespace {

using support::from_hex;
using support::gbk;
using support::to_hex;
using testing::create;
using testing::created;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::Parsed;
using testing::Request;
using testing::test_key;
using Certificates = support::KfoTest;

// The policies are the content bytes of object identifiers, without tag and length. The second has
// an arc that takes two bytes: 82 37 is 2 * 128 + 55 = 311.
const u8 kPolicyOne[] = {0x2A, 0x03, 0x04};
const u8 kPolicyTwo[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37};

// Two entries that differ in each respect the round trip must keep: one critical and one not, with
// identifiers and values of different lengths. The structure starts zeroed, so critical[1] is 0,
// and the unused places can be compared byte for byte after parsing.
USER_privateExt two_private_extensions() {
  USER_privateExt extensions{};
  extensions.count = 2;
  const u8 oid[] = {0x2A, 0x03, 0x04, 0x05};
  std::memcpy(extensions.oid[0], oid, sizeof oid);
  extensions.oidLength[0] = sizeof oid;
  extensions.critical[0] = 1;
  // The value is itself DER: an OCTET STRING holding the single byte 41.
  extensions.value[0][0] = 0x04, extensions.value[0][1] = 0x01, extensions.value[0][2] = 0x41;
  extensions.valueLength[0] = 3;
  // CRL distribution points: not in the table, so carried raw.
  const std::vector<u8> points = from_hex("55 1D 1F");
  std::memcpy(extensions.oid[1], points.data(), points.size());
  extensions.oidLength[1] = 3;
  // The lengths nest down to a three-byte location, "a/b": 3 bytes in 86 03, 5 in A0 05, 7 in A0
  // 07, 9 in 30 09 and 11 in 30 0B. A change to the location alters each of them.
  const std::vector<u8> value = from_hex("30 0B 30 09 A0 07 A0 05 86 03 61 2F 62");
  std::memcpy(extensions.value[1], value.data(), value.size());
  extensions.valueLength[1] = static_cast<u32>(value.size());
  return extensions;
}

// A request that uses all the extensions at once, with values chosen near the edges of their
// encodings. Tests that need only one extension start from it and narrow the mask.
Request everything() {
  Request r;
  r.issuer = {"CN", gbk("中国电子口岸"), gbk("数据中心"), gbk("北京"), gbk("根证书"), gbk("东城区")};
  r.issuer[10] = "ca@example.cn";
  // Copied before the subject's own values are set, so the names share most slots but differ in
  // slots 4, 13 and 14. Mixing up issuer and subject would show there.
  r.subject = r.issuer;
  r.subject[4] = gbk("出口退税申报企业");
  r.subject[13] = "100010";
  r.subject[14] = "010-12345678";
  // The sum of the eight mask bits with a meaning: 0x1 + 0x2 + 0x4 + 0x8 + 0x10 + 0x40 + 0x80 +
  // 0x100. Bit 0x20 is left out, since it makes no extension.
  r.extensions = 0x1DF;
  r.critical = kFlatBasicConstraints | kFlatKeyUsage;
  r.authorityIssuer = r.issuer;
  // The first byte has its top bit set, where integer encodings tend to add or drop a zero byte.
  // The parser must give back exactly these two bytes.
  r.authoritySerial = {0x80, 0x01};
  r.policies[0] = {{std::begin(kPolicyOne), std::end(kPolicyOne)}, "http://cps.example.cn/a"};
  r.policies[1] = {{std::begin(kPolicyTwo), std::end(kPolicyTwo)}, ""};
  r.periodNotBefore = "20260101000000";
  r.periodNotAfter = "20270101000000";
  r.cA = 1;
  // Above 127, so a DER INTEGER needs a leading zero: 02 02 00 C8. Without it OpenSSL would read a
  // negative number.
  r.pathLength = 200;
  // Bits 0, 1 and 5 to 8. The last is the ninth named bit and falls in a second byte of the BIT
  // STRING, as does bit 9 of setType below.
  r.keyUsage = 0x1E3;
  r.netscapeType = 0x03;
  r.setType = 0x201;
  r.rootKeyHash.assign(20, 0x5A);
  r.privateExtensions = two_private_extensions();
  return r;
}

// Takes the array by reference to keep its number of slots. Each string ends at the first NUL of
// its slot, so whatever follows the NUL is not compared.
std::vector<std::string> slots(const char (&name)[kNameSlots][256]) {
  return {std::begin(name), std::end(name)};
}

TEST_F(Certificates, EveryExtensionAndAChineseNameComeBackWhole) {
  const Request r = everything();
  const std::vector<u8> der = created(r);
  Parsed p{};
  ASSERT_EQ(testing::parse(der, &p), kOk) << support::logged();

  EXPECT_EQ(p.version, 2u);
  EXPECT_EQ(to_hex({p.serial, p.serialLength}), "01 02 03");
  EXPECT_EQ(p.uid, kUidSha1WithRsaOiw);
  EXPECT_EQ(to_hex({p.parameters, p.parametersLength}), "05 00");
  EXPECT_THAT(slots(p.issuer), ElementsAreArray(r.issuer));
  EXPECT_THAT(slots(p.subject), ElementsAreArray(r.subject));
  EXPECT_STREQ(p.notBefore, "20260101000000");
  EXPECT_STREQ(p.notAfter, "20360101000000");
  EXPECT_EQ(std::vector<u8>(p.publicKey, p.publicKey + p.publicKeyLength), test_key().publicDer);
  // 128 bytes is the signature length of a 1024-bit RSA key, so the test key has that size.
  EXPECT_EQ(p.signatureLength, 128u);
  EXPECT_EQ(p.extensions, 0x1DFu);
  EXPECT_EQ(p.critical, kFlatBasicConstraints | kFlatKeyUsage);
  EXPECT_THAT(slots(p.authorityIssuer), ElementsAreArray(r.issuer));
  EXPECT_EQ(to_hex({p.authoritySerial, p.authoritySerialLength}), "80 01");
  EXPECT_EQ(to_hex({p.policy[0], p.policyLength[0]}), "2A 03 04");
  EXPECT_STREQ(p.qualifier[0], "http://cps.example.cn/a");
  EXPECT_EQ(to_hex({p.policy[1], p.policyLength[1]}), to_hex(kPolicyTwo));
  EXPECT_STREQ(p.qualifier[1], "");
  EXPECT_EQ(p.policyLength[2], 0u);
  // The period went in without a zone letter and comes back with one, whereas the validity above
  // comes back without it. Callers cannot compare the two texts directly.
  EXPECT_STREQ(p.periodNotBefore, "20260101000000Z");
  EXPECT_STREQ(p.periodNotAfter, "20270101000000Z");
  EXPECT_EQ(p.cA, 1u);
  EXPECT_EQ(p.pathLength, 200u);
  EXPECT_EQ(p.keyUsage, 0x1E3u);
  EXPECT_EQ(p.netscapeType, 0x03u);
  EXPECT_EQ(p.setType, 0x201u);
  EXPECT_EQ(to_hex({p.rootKeyHash, p.rootKeyHashLength}), to_hex(r.rootKeyHash));
  // Compares the whole structure, unused entries included. It can match only because both sides
  // were zeroed before they were filled.
  EXPECT_EQ(std::memcmp(&p.privateExtensions, &r.privateExtensions, sizeof p.privateExtensions), 0);

  // OpenSSL's reading: the signature, the Chinese subject, and each extension where it knows one.
  const testing::X509Ptr theirs = testing::openssl_certificate(der);
  ASSERT_TRUE(theirs);
  const testing::Pkey key = testing::openssl_public(test_key());
  EXPECT_EQ(X509_verify(theirs.get(), key.get()), 1);
  const X509_NAME* subject = X509_get_subject_name(theirs.get());
  const X509_NAME_ENTRY* cn =
      X509_NAME_get_entry(subject, X509_NAME_get_index_by_NID(subject, NID_commonName, -1));
  unsigned char* utf8 = nullptr;
  // Converts whichever string type the library wrote and allocates the result, which has to be
  // released with OPENSSL_free. The text expected is UTF-8, though the request was given in GBK.
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(cn));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(length)), "出口退税申报企业");
  OPENSSL_free(utf8);
  // Each extension decoded alone: OpenSSL's summary of them refuses the implicit directoryName of the
  // authority key identifier, which the library's peers rely on.
  ASN1_BIT_STRING* usage =
      static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(theirs.get(), NID_key_usage, nullptr, nullptr));
  ASSERT_NE(usage, nullptr);
  // Goes through all nine named bits, so the clear ones count too: 0x1E3 has bits 2, 3 and 4 at
  // zero, and OpenSSL must find them unset.
  for (int bit = 0; bit < 9; ++bit) EXPECT_EQ(ASN1_BIT_STRING_get_bit(usage, bit), (0x1E3 >> bit) & 1) << bit;
  ASN1_BIT_STRING_free(usage);
  BASIC_CONSTRAINTS* basic = static_cast<BASIC_CONSTRAINTS*>(
      X509_get_ext_d2i(theirs.get(), NID_basic_constraints, nullptr, nullptr));
  ASSERT_NE(basic, nullptr);
  EXPECT_TRUE(basic->ca);
  EXPECT_EQ(ASN1_INTEGER_get(basic->pathlen), 200);
  BASIC_CONSTRAINTS_free(basic);
  CERTIFICATEPOLICIES* policies = static_cast<CERTIFICATEPOLICIES*>(
      X509_get_ext_d2i(theirs.get(), NID_certificate_policies, nullptr, nullptr));
  ASSERT_NE(policies, nullptr);
  EXPECT_EQ(sk_POLICYINFO_num(policies), 2);
  CERTIFICATEPOLICIES_free(policies);
  // This extension was given only as a raw private one. OpenSSL recognizes it by its identifier,
  // which shows that the bytes passed through intact.
  EXPECT_NE(X509_get_ext_by_NID(theirs.get(), NID_crl_distribution_points, -1), -1);

  // And ours of what OpenSSL writes back.
  EXPECT_EQ(testing::der_of(theirs.get()), der);
  // The certificate serves as its own issuer, since it is signed with the key it carries. Its
  // subject and issuer differ in slot 4, so the check cannot depend on the names being equal.
  EXPECT_EQ(Cert_Verify_By_Issuer(der.data(), size32(der), der.data(), size32(der)), kOk);
}

TEST_F(Certificates, OpenSslReadsEachSignatureAlgorithm) {
  for (const u16 uid : {kUidMd5WithRsa, kUidSha1WithRsaOiw}) {
    Request r;
    r.uid = uid;
    const std::vector<u8> der = created(r);
    const testing::X509Ptr theirs = testing::openssl_certificate(der);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(X509_verify(theirs.get(), testing::openssl_public(test_key()).get()), 1) << uid;
    Parsed p{};
    ASSERT_EQ(testing::parse(der, &p), kOk);
    EXPECT_EQ(p.uid, uid);
    // A default Request asks for no extensions, and the parser must report an empty mask.
    EXPECT_EQ(p.extensions, 0u);
  }
}

TEST_F(Certificates, AnOpenSslCertificateParsesAndPassesTheIssuerCheck) {
  const testing::Pkey key = testing::openssl_private(test_key());
  std::vector<u8> der = testing::openssl_made(key.get());
  Parsed p{};
  ASSERT_EQ(testing::parse(der, &p), kOk) << support::logged();
  EXPECT_EQ(p.version, 2u);
  EXPECT_EQ(to_hex({p.serial, p.serialLength}), "12 34");
  EXPECT_EQ(p.uid, kUidMd5WithRsa);
  EXPECT_STREQ(p.subject[0], "CN");
  EXPECT_STREQ(p.subject[1], "Peer");
  // The name comes out in GBK, whatever string type OpenSSL used to store it.
  EXPECT_EQ(std::string(p.subject[4]), gbk("中文"));
  EXPECT_STREQ(p.notBefore, "20260101000000");
  EXPECT_STREQ(p.notAfter, "20600101000000");
  EXPECT_EQ(std::vector<u8>(p.publicKey, p.publicKey + p.publicKeyLength), test_key().publicDer);
  EXPECT_EQ(p.extensions,
            kFlatAuthorityKeyIdentifier | kFlatKeyUsage | kFlatBasicConstraints | kFlatNetscapeCertType);
  EXPECT_EQ(p.critical, kFlatKeyUsage | kFlatBasicConstraints);
  EXPECT_EQ(p.keyUsage, 0x61u);
  EXPECT_EQ(p.cA, 1u);
  EXPECT_EQ(p.pathLength, 3u);
  EXPECT_EQ(p.netscapeType, 0x03u);
  EXPECT_EQ(p.authoritySerialLength, 0u);
  // CRL distribution points have no bit in the mask, so they are delivered as a private extension
  // and do not appear in p.extensions above.
  ASSERT_EQ(p.privateExtensions.count, 1u);
  EXPECT_EQ(to_hex({p.privateExtensions.oid[0], p.privateExtensions.oidLength[0]}), "55 1D 1F");

  EXPECT_EQ(Cert_Verify_By_Issuer(der.data(), size32(der), der.data(), size32(der)), kOk);
  // A well-formed RSA public key of another size, with exponent 3. It decodes, so the refusal
  // comes from the signature not matching and not from a damaged issuer.
  const std::vector<u8> other = created(testing::request(
      [&](Request& c) { c.publicKey = from_hex("30 0D 02 08 00 C3 2F 5B 3A 11 9D 07 02 01 03"); }));
  EXPECT_EQ(Cert_Verify_By_Issuer(der.data(), size32(der), other.data(), size32(other)), kFailed);
  // The last byte belongs to the signature value. Flipping one bit there leaves the structure
  // readable, so the failure is that of the signature check.
  der[der.size() - 1] ^= 1;
  EXPECT_EQ(Cert_Verify_By_Issuer(der.data(), size32(der), der.data(), size32(der)), kFailed);
}

TEST_F(Certificates, TheMasksSayWhatIsWrittenAndRead) {
  struct Case {
    const char* name;
    void (*fill)(Request&);
    const char* in_der;  // Bytes that the certificate must hold, or "" for no extensions block.
    u32 extensions;
  };
  // The expected bytes include lengths, which pins the whole block. For the private extensions,
  // the critical one takes 16 bytes and the other 22, together 38 or 0x26; the list header makes
  // that 0x28 inside the [3] element.
  const Case cases[] = {
      {"version 0 still carries its field", [](Request& r) { r.version = 0; }, "A0 03 02 01 00", 0},
      {"bit 0x20 means nothing", [](Request& r) { r.extensions = 0x20; }, "", 0},
      {"private extensions need no bit", [](Request& r) { r.privateExtensions = two_private_extensions(); },
       "A3 28 30 26 30 0E 06 04 2A 03 04 05", 0},
      {"a period with notAfter only",
       [](Request& r) {
         // With notBefore left empty only [1] is written: 15 characters of time with its Z are 0F,
         // and the two header bytes bring the SEQUENCE to 17, or 0x11.
         r.extensions = kFlatPrivateKeyUsagePeriod;
         r.periodNotAfter = "20270101000000";
       },
       "30 11 81 0F", kFlatPrivateKeyUsagePeriod},
      {"BasicConstraints with neither cA nor a length",
       [](Request& r) { r.extensions = kFlatBasicConstraints; }, "55 1D 13 04 02 30 00",
       kFlatBasicConstraints},
  };
  for (const Case& c : cases) {
    Request r;
    c.fill(r);
    const std::vector<u8> der = created(r);
    const std::string hex = to_hex(der);
    if (*c.in_der) {
      EXPECT_THAT(hex, HasSubstr(c.in_der)) << c.name;
    }
    Parsed p{};
    // Marks the outputs before the parse, so the test can tell "left alone" from "set to nothing".
    // An absent extension keeps the marks; one that is present without this part must overwrite
    // them.
    p.pathLength = 7;
    std::strcpy(p.periodNotBefore, "untouched");
    ASSERT_EQ(testing::parse(der, &p), kOk) << c.name;
    EXPECT_EQ(p.extensions, c.extensions) << c.name;
    if (c.extensions == kFlatPrivateKeyUsagePeriod) {
      EXPECT_STREQ(p.periodNotBefore, "");
      EXPECT_STREQ(p.periodNotAfter, "20270101000000Z");
    }
    if (c.extensions == kFlatBasicConstraints) {
      // A length that is missing from a present extension has its own value, so that it cannot be
      // confused with a path length of 0.
      EXPECT_EQ(p.pathLength, kNoPathLength);
    }
    if (c.extensions == 0) {
      EXPECT_EQ(p.pathLength, 7u) << c.name;  // The outputs of absent extensions keep what they held.
      EXPECT_STREQ(p.periodNotBefore, "untouched");
    }
  }
}

// Each bit of the mask, given by its value, makes its one extension and no other, marked critical by the same
// bit of the critical mask, as OpenSSL finds them.
TEST_F(Certificates, EachMaskBitMakesItsOneExtension) {
  // The bits are written as numbers and not through the kFlat constants, so that renumbering those
  // constants by mistake would fail here.
  const std::pair<u32, int> bits[] = {
      {0x1, NID_authority_key_identifier}, {0x2, NID_key_usage},          {0x4, NID_private_key_usage_period},
      {0x8, NID_certificate_policies},     {0x10, NID_basic_constraints}, {0x40, NID_netscape_cert_type},
      {0x80, NID_setCext_hashedRoot},      {0x100, NID_setCext_certType},
  };
  for (const auto& [bit, nid] : bits) {
    for (const u32 critical : {0u, bit}) {
      SCOPED_TRACE(::testing::Message() << std::hex << "bit " << bit << " critical " << critical);
      Request r = everything();
      // Private extensions are written without any mask bit. Left in, they would break the count
      // of exactly one extension below.
      r.privateExtensions = {};
      r.extensions = bit;
      r.critical = critical;
      const std::vector<u8> der = created(r);
      const testing::X509Ptr theirs = testing::openssl_certificate(der);
      ASSERT_TRUE(theirs);
      ASSERT_EQ(X509_get_ext_count(theirs.get()), 1);
      // The last argument, -1, starts the search before the first extension. The result 0 is a
      // position, so it means that the extension was found, in first place.
      ASSERT_EQ(X509_get_ext_by_NID(theirs.get(), nid, -1), 0);
      EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(theirs.get(), 0)), critical ? 1 : 0);
      Parsed p{};
      ASSERT_EQ(testing::parse(der, &p), kOk) << support::logged();
      EXPECT_EQ(p.extensions, bit);
      EXPECT_EQ(p.critical, critical);
    }
  }
}

// BasicConstraints as OpenSSL reads it: a length of 0 is written, and so is cA alone.
TEST_F(Certificates, APathLengthOfZeroIsWritten) {
  const struct {
    u8 cA;
    // Signed, because a request uses -1 for "no length". The values include 255, the largest
    // accepted; 256 is refused in CreationRefusesWhatItsFieldsCannotHold.
    i32 pathLength;
    long openSslLength;  // -1 when it has none
  } cases[] = {{1, 0, 0}, {1, 1, 1}, {1, -1, -1}, {1, 255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pathLength);
    Request r;
    r.extensions = kFlatBasicConstraints;
    r.cA = c.cA;
    r.pathLength = c.pathLength;
    const std::vector<u8> der = created(r);
    const testing::X509Ptr theirs = testing::openssl_certificate(der);
    ASSERT_TRUE(theirs);
    BASIC_CONSTRAINTS* basic = static_cast<BASIC_CONSTRAINTS*>(
        X509_get_ext_d2i(theirs.get(), NID_basic_constraints, nullptr, nullptr));
    ASSERT_NE(basic, nullptr);
    EXPECT_TRUE(basic->ca);
    // OpenSSL leaves the pointer null when no length was encoded. Testing it first keeps an absent
    // length apart from an encoded 0.
    EXPECT_EQ(basic->pathlen ? ASN1_INTEGER_get(basic->pathlen) : -1, c.openSslLength);
    BASIC_CONSTRAINTS_free(basic);
    Parsed p{};
    ASSERT_EQ(testing::parse(der, &p), kOk);
    EXPECT_EQ(p.cA, 1u);
    EXPECT_EQ(p.pathLength, c.openSslLength < 0 ? kNoPathLength : static_cast<u32>(c.openSslLength));
  }
}

TEST_F(Certificates, OneSweepFailsEachAllocationOfACreateAndAParse) {
  // Built outside the lambdas, so that the allocations of the request itself are not among those
  // of the code being swept.
  const Request r = everything();
  // The key and its file are made once for the program, before the sweep.
  std::vector<u8> der = created(r);
  support::sweep_allocations([&] { return create(r, &der) == kOk; });
  support::sweep_allocations([&] {
    // Declared inside the lambda so that each run starts from a zeroed record and sees nothing of
    // an earlier run that stopped halfway.
    Parsed p{};
    return testing::parse(der, &p) == kOk;
  });
}

// ---- What the parser refuses, and the mended faults.

std::vector<u8> with_signature(const std::vector<u8>& der, u32 length) {
  COMMON_SIGNED_PACKET packet{};
  EXPECT_EQ(Der_Decode_COMMON_SIGNED_PACKET(size32(der), der.data(), &packet), kOk);
  std::vector<u8> signature(length, 0x33);
  // The decoded signature is released before the copy puts another buffer in the same field.
  free_DATA_BUFFER(&packet.signature);
  copy_DATA_BUFFER(&packet.signature, length, signature.data());
  DATA_BUFFER out{};
  EXPECT_EQ(Der_Encode_COMMON_SIGNED_PACKET(&packet, &out), kOk);
  // The bytes are copied out before the encoder's buffer is released on the next line.
  std::vector<u8> bytes(out.data, out.data + out.length);
  free_DATA_BUFFER(&out);
  free_COMMON_SIGNED_PACKET(&packet);
  return bytes;
}

TEST_F(Certificates, ASignatureLongerThanItsBufferFailsTheDecode) {
  const std::vector<u8> der = created(Request{});
  Parsed p{};
  // The filler signature is accepted, which shows that parsing does not verify signatures. 512
  // bytes just fit, and one more makes the whole parse fail.
  EXPECT_EQ(testing::parse(with_signature(der, 512), &p), kOk);
  EXPECT_EQ(testing::parse(with_signature(der, 513), &p), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("(318, 4, signature longer than its buffer)"));
}

TEST_F(Certificates, TimesComeBackAsTheyWereWritten) {
  struct Case {
    const char* notBefore;
    const char* utc_or_generalized;  // The encoding's first bytes after the validity's SEQUENCE header.
  };
  // The cases sit on both sides of the range of UTCTime, which has a two-digit year for 1950 to
  // 2049. So 1950 gives 17 0D and "50", while 2050 gives 18 0F and "2050". Read back, "50" must
  // become 1950 and "49" must become 2049.
  for (const Case& time :
       {Case{"19491231235959", "18 0F 31 39 34 39"}, Case{"19500101000000", "17 0D 35 30"},
        Case{"20491231235959", "17 0D 34 39"}, Case{"20500101000000", "18 0F 32 30 35 30"}}) {
    const std::vector<u8> der = created(testing::request([&](Request& c) { c.notBefore = time.notBefore; }));
    EXPECT_THAT(to_hex(der), HasSubstr(time.utc_or_generalized)) << time.notBefore;
    Parsed p{};
    ASSERT_EQ(testing::parse(der, &p), kOk);
    EXPECT_STREQ(p.notBefore, time.notBefore);
  }
}

// A validity of seconds that there are is written as OpenSSL reads them; a time that is no time, on either
// side, is refused by the conversion before anything is signed.
TEST_F(Certificates, AValidityIsTwoTimesThatAreTimes) {
  const std::vector<u8> der = created(testing::request([](Request& c) {
    c.notBefore = "20240229235959";
    c.notAfter = "20501231235959Z";
  }));
  const testing::X509Ptr theirs = testing::openssl_certificate(der);
  ASSERT_NE(theirs, nullptr);
  std::tm notBefore{}, notAfter{};
  ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notBefore(theirs.get()), &notBefore), 1);
  ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(theirs.get()), &notAfter), 1);
  // std::tm counts years from 1900 and months from zero, so both are shifted before the
  // comparison.
  EXPECT_THAT(std::vector<int>({notBefore.tm_year + 1900, notBefore.tm_mon + 1, notBefore.tm_mday,
                                notBefore.tm_hour, notBefore.tm_min, notBefore.tm_sec}),
              ElementsAreArray({2024, 2, 29, 23, 59, 59}));
  EXPECT_THAT(std::vector<int>({notAfter.tm_year + 1900, notAfter.tm_mon + 1, notAfter.tm_mday}),
              ElementsAreArray({2050, 12, 31}));
  // The period of use takes the same times, with or without their zone letter, and writes one.
  Parsed p{};
  ASSERT_EQ(testing::parse(created(testing::request([](Request& c) {
                             c.extensions = kFlatPrivateKeyUsagePeriod;
                             c.periodNotBefore = "20240229000000Z";
                             c.periodNotAfter = "20241231235959";
                           })),
                           &p),
            kOk);
  EXPECT_STREQ(p.periodNotBefore, "20240229000000Z");
  EXPECT_STREQ(p.periodNotAfter, "20241231235959Z");
  // Three kinds of wrong time: text that is not digits, February 29 in a year that is not a leap
  // year, and an hour of 24. The last two have the right length, so a check of form alone would
  // let them through.
  for (const char* wrong : {"garbage", "20230229000000", "20241231240000"}) {
    for (const bool before : {true, false}) {
      SCOPED_TRACE(std::string(wrong) + (before ? " as the period's notBefore" : " as its notAfter"));
      std::vector<u8> out;
      EXPECT_EQ(create(testing::request([&](Request& c) {
                         c.extensions = kFlatPrivateKeyUsagePeriod;
                         // Both halves first get a valid time, and then one is overwritten. The
                         // failure can thus come only from the half under test.
                         c.periodNotBefore = c.periodNotAfter = "20240101000000";
                         (before ? c.periodNotBefore : c.periodNotAfter) = wrong;
                       }),
                       &out),
                kFailed);
      EXPECT_THAT(support::logged(), HasSubstr("(539, 1, time text error)"));
      // The vector started empty and must still be so, which shows that a refused request hands
      // out no partial certificate.
      EXPECT_TRUE(out.empty());
    }
  }
  for (const char* wrong : {"garbage", "20230229000000", "20241231240000"}) {
    for (const bool before : {true, false}) {
      SCOPED_TRACE(std::string(wrong) + (before ? " as notBefore" : " as notAfter"));
      std::vector<u8> out;
      EXPECT_EQ(
          create(testing::request([&](Request& c) { (before ? c.notBefore : c.notAfter) = wrong; }), &out),
          kFailed);
      // The log lists the inner failure before the step that called it. The middle number of the
      // second entry tells the halves apart: 1 for notBefore and 2 for notAfter.
      EXPECT_THAT(support::logged(), HasSubstr("(926, 1, time text error)(307, " +
                                               std::string(before ? "1" : "2") + ", u2l_X509_TIME)"));
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST_F(Certificates, CreationRefusesWhatItsFieldsCannotHold) {
  Request r;
  r.extensions = kFlatBasicConstraints;
  r.cA = 1;
  // One more than the largest path length accepted.
  r.pathLength = 256;
  std::vector<u8> der;
  EXPECT_EQ(create(r, &der), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("pathLenConstraint above 255"));
  // The signer's line follows that of the signed part's encoder, which names the conversion.
  EXPECT_THAT(support::logged(),
              HasSubstr("(315, 1, u2l_USER_X509_TBS_CERT)(317, 1, c2d_USER_X509_TBS_CERT)"));
  EXPECT_EQ(create(testing::request([&](Request& c) { c.serial = std::vector<u8>(129, 1); }), &der), kFailed);
  Request long_name;
  // A slot holds 255 bytes and a NUL, so this value is one byte too long. Creation fails here,
  // while the parser in the opposite direction empties the slot and goes on.
  long_name.subject[4] = std::string(256, 'a');
  EXPECT_EQ(create(long_name, &der), kFailed);
  // The certificate is signed by a key file that is not there.
  EXPECT_EQ(create(testing::request([&](Request& c) { c.keyName = "no-such.key"; }), &der), kFailed);
}

TEST_F(Certificates, TheParserRefusesWhatThePeersNeverSend) {
  const std::vector<u8> good = created(Request{});
  Parsed p{};
  std::vector<u8> trailing = good;
  // The certificate itself is complete and correct. The parse must fail only because its length
  // does not reach the end of the input.
  trailing.push_back(0);
  EXPECT_EQ(testing::parse(trailing, &p), kFailed);

  // sha1WithRSAEncryption under its PKCS #1 identifier, and a UTF8String name, both from OpenSSL.
  const testing::Pkey key = testing::openssl_private(test_key());
  testing::X509Ptr x(X509_new(), X509_free);
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x.get()), "CN", V_ASN1_UTF8STRING,
                             reinterpret_cast<const u8*>("utf8"), -1, -1, 0);
  X509_set_issuer_name(x.get(), X509_get_subject_name(x.get()));
  // Times relative to now: the certificate is valid for one hour. Only the parser reads it here,
  // so the validity need not be a fixed date.
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
  X509_set_pubkey(x.get(), key.get());
  // Signed with MD5 first, an algorithm the library reads, so that the refusal comes from the
  // UTF8String; the "type error" in the log confirms it.
  X509_sign(x.get(), key.get(), EVP_md5());
  const std::vector<u8> utf8 = testing::der_of(x.get());
  EXPECT_EQ(testing::parse(utf8, &p), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("type error"));
  // Signing again replaces the algorithm and the signature in the same object, and der_of then
  // gives the new encoding.
  X509_sign(x.get(), key.get(), EVP_sha1());
  EXPECT_EQ(testing::parse(testing::der_of(x.get()), &p), kFailed);
}

TEST_F(Certificates, NameFieldsGoInAndOutBySlot) {
  const std::string too_long(256, 'a');
  // Each slot gets a different text, so that two exchanged arguments among the sixteen would be
  // noticed. The last is only a placeholder until the next statement.
  const char* in[kNameSlots] = {"CN", "O", "OU",  "ST", "CN4", "L", "T",   "S",
                                "G",  "I", "e@x", "P",  "Z",   "B", "Tel", ""};
  in[15] = too_long.c_str();
  USER_X500_NAME name{};
  Name_Fields_In(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8], in[9], in[10], in[11], in[12],
                 in[13], in[14], in[15], &name);
  EXPECT_STREQ(name.slot[10], "e@x");
  // A value that is too long leaves its slot empty and writes a log entry, and the other fields
  // are still taken.
  EXPECT_STREQ(name.slot[15], "");
  EXPECT_THAT(support::logged(), HasSubstr("longer than 255"));
  char out[kNameSlots][256];
  Name_Fields_Out(&name, out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9],
                  out[10], out[11], out[12], out[13], out[14], out[15]);
  // Stops before the last slot, because its input was too long and can never equal what comes out.
  for (u32 slot = 0; slot + 1 < kNameSlots; ++slot) EXPECT_STREQ(out[slot], in[slot]) << slot;
}

TEST_F(Certificates, KeysComeOutOfACertificate) {
  const std::vector<u8> der = created(Request{});
  u8 key[kCertificateKeyRoom];
  u32 length = 0;
  ASSERT_EQ(Cert_Get_Public_Key(der.data(), size32(der), key, &length), kOk);
  EXPECT_EQ(std::vector<u8>(key, key + length), test_key().publicDer);

  const std::string data = "declaration";
  u8 signature[kRsaMaxLength];
  u32 signatureLength = 0;
  // Signs with the private key file whose public half is in the certificate. The verification
  // below must name the same first argument, 3, and the same data.
  ASSERT_EQ(Crypt_Gen_Signature(3, testing::key_file().c_str(), 0, reinterpret_cast<const u8*>(data.data()),
                                static_cast<u32>(data.size()), signature, &signatureLength),
            kOk);
  EXPECT_EQ(
      Crypt_Verify_Signature_By_Cert(3, der.data(), size32(der), reinterpret_cast<const u8*>(data.data()),
                                     static_cast<u32>(data.size()), signature, signatureLength),
      kOk);
  u8 block[kRsaMaxLength];
  u32 blockLength = 0;
  // Recovers the block inside the signature without comparing it to any data. These functions
  // report 0, -1 or 1, so their results are compared with numbers and not with kOk.
  EXPECT_EQ(Soft_RSA_Public_Decrypt_By_Cert(signature, signatureLength, block, &blockLength, der.data(),
                                            static_cast<u16>(der.size())),
            0);
  // A SHA-1 DigestInfo is a 15-byte header followed by the 20-byte digest. A length of 35
  // therefore also shows that the RSA padding was removed.
  EXPECT_EQ(blockLength, 35u);  // The DigestInfo of a SHA-1 digest.
  // A length of 10 cuts the certificate off in its first fields, so it cannot be parsed: the
  // result is -1. The next case has a readable certificate whose key is no RSA key, and gives 1.
  EXPECT_EQ(Soft_RSA_Public_Decrypt_By_Cert(signature, signatureLength, block, &blockLength, der.data(), 10),
            -1);
  // An OCTET STRING of two bytes where an RSA public key would be a SEQUENCE. Creation accepts it,
  // so the key bytes are not checked until they are used.
  const std::vector<u8> not_rsa =
      created(testing::request([&](Request& c) { c.publicKey = from_hex("04 02 01 02"); }));
  EXPECT_EQ(Soft_RSA_Public_Decrypt_By_Cert(signature, signatureLength, block, &blockLength, not_rsa.data(),
                                            static_cast<u16>(not_rsa.size())),
            1);
}

// The key handed out has room for 512 bytes: a longer one is refused, with nothing written.
TEST_F(Certificates, AKeyOf512BytesIsHandedOutAndALongerOneIsNot) {
  for (const size_t size : {512u, 513u}) {
    // Not a real key, just a SEQUENCE tag and filler. The test is about copying and its limit, and
    // it relies on the key being handed out without being decoded.
    std::vector<u8> publicKey(size, 0x5A);
    publicKey[0] = 0x30;
    const std::vector<u8> der = created(testing::request([&](Request& c) { c.publicKey = publicKey; }));
    // Twice the permitted room, filled with a marker. A write past 512 bytes would land inside the
    // vector, where the comparisons can see it.
    std::vector<u8> key(1024, 0xEE);
    u32 length = 0xEEEEEEEE;
    const u32 status = Cert_Get_Public_Key(der.data(), size32(der), key.data(), &length);
    if (size == 512) {
      ASSERT_EQ(status, kOk) << support::logged();
      EXPECT_EQ(length, 512u);
      EXPECT_EQ(std::vector<u8>(key.begin(), key.begin() + 512), publicKey);
      EXPECT_EQ(key[512], 0xEE);
    } else {
      EXPECT_EQ(status, kFailed);
      EXPECT_EQ(length, 0xEEEEEEEEu);
      EXPECT_EQ(key, std::vector<u8>(1024, 0xEE));
    }
  }
}

// Item 3 names each signature algorithm that a certificate can be signed with.
TEST_F(Certificates, TheAlgorithmItemNamesEachSignature) {
  const std::pair<u16, std::string> names[] = {{kUidMd2WithRsa, "md2WithRSAEncryption"},
                                               {kUidMd5WithRsa, "md5WithRSAEncryption"},
                                               {kUidSha1WithRsaOiw, "sha1WithRSAEncryption"}};
  for (const auto& [signature, name] : names) {
    // A lambda may not capture a structured binding.
    const u16 uid = signature;
    const std::vector<u8> der = created(testing::request([&](Request& c) { c.uid = uid; }));
    char out[1024] = "";
    u32 length = 0;
    ASSERT_EQ(Cert_Get_Item(der.data(), size32(der), 3, out, &length), kOk) << uid;
    EXPECT_EQ(std::string(out, length), name) << uid;
    EXPECT_STREQ(out, name.c_str()) << uid;
  }
}

TEST_F(Certificates, ItemsAreTexts) {
  Request r;
  // Two bytes, so that the decimal text 256 shows that the serial is converted as one number and
  // not byte by byte.
  r.serial = {0x01, 0x00};
  r.subject[4] = "Subject";
  const std::vector<u8> der = created(r);
  struct Case {
    u32 item;
    std::string text;
    u32 status;
  };
  // Item 17 is the subject's common name: the subject's items start at 13, and this is the fifth
  // of them. The numbers 0 and 22 lie outside the items and must leave the length at 0.
  for (const auto& [item, text, status] :
       {Case{1, "2", kOk}, Case{2, "256", kOk}, Case{3, "sha1WithRSAEncryption", kOk}, Case{4, "CN", kOk},
        Case{11, "20260101000000", kOk}, Case{17, "Subject", kOk}, Case{0, "", kNoSuchItem},
        Case{22, "", kNoSuchItem}}) {
    char out[1024] = "";
    u32 length = 0;
    EXPECT_EQ(Cert_Get_Item(der.data(), size32(der), item, out, &length), status) << item;
    EXPECT_EQ(std::string(out, length), text) << item;
  }
  u8 id[20];
  u32 idLength = 0;
  // The function gets only the key bytes, yet the digest expected below covers the algorithm
  // header as well. It must therefore put that header in front of the key before hashing.
  ASSERT_EQ(
      Crypt_Gen_Key_Identifier(test_key().publicDer.data(), size32(test_key().publicDer), id, &idLength),
      kOk);
  // OpenSSL's subject key identifier is the SHA-1 digest of the key bytes alone; this one covers the whole
  // SubjectPublicKeyInfo, so the witness is the digest of that DER.
  const testing::X509Ptr theirs = testing::openssl_certificate(der);
  unsigned char* info = nullptr;
  // Given a null pointer, i2d_X509_PUBKEY allocates the output itself. It encodes the whole
  // SubjectPublicKeyInfo, which is then released after hashing.
  const int infoLength = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(theirs.get()), &info);
  u8 digest[20];
  SHA1(info, static_cast<size_t>(infoLength), digest);
  OPENSSL_free(info);
  EXPECT_EQ(to_hex({id, idLength}), to_hex(digest));
}

// A private-key usage period with one half given carries that half alone, as OpenSSL reads it, and reads back
// with the other half empty.
TEST_F(Certificates, APeriodWithOneHalfGivenCarriesThatHalfAlone) {
  for (const bool notBefore : {true, false}) {
    SCOPED_TRACE(notBefore);
    Request r;
    r.extensions = kFlatPrivateKeyUsagePeriod;
    (notBefore ? r.periodNotBefore : r.periodNotAfter) = "20260101000000";
    const std::vector<u8> der = created(r);
    ASSERT_FALSE(der.empty());
    const testing::X509Ptr x = testing::openssl_certificate(der);
    ASSERT_NE(x, nullptr);
    auto* period = static_cast<PKEY_USAGE_PERIOD*>(
        X509_get_ext_d2i(x.get(), NID_private_key_usage_period, nullptr, nullptr));
    ASSERT_NE(period, nullptr);
    // OpenSSL leaves an absent half null, so each line checks presence in one run of the loop and
    // absence in the other.
    EXPECT_EQ(period->notBefore != nullptr, notBefore);
    EXPECT_EQ(period->notAfter != nullptr, !notBefore);
    PKEY_USAGE_PERIOD_free(period);
    Parsed p{};
    ASSERT_EQ(testing::parse(der, &p), kOk);
    // The half that was given comes back with its zone letter added; the other must be an empty
    // text and not a default time.
    EXPECT_STREQ(p.periodNotBefore, notBefore ? "20260101000000Z" : "");
    EXPECT_STREQ(p.periodNotAfter, notBefore ? "" : "20260101000000Z");
  }
}

}  // namespace
}  // namespace kfo
