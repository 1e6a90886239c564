// Fields of whole certificates read on both sides: what OpenSSL finds in those that the library writes, and
// what the library finds in those that OpenSSL writes, field by field.

#include <openssl/bn.h>
#include <openssl/x509v3.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_answers.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/x509/certificate.h"
#include "tsapi/kfo/x509/extensions/extensions.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;
using OpenSslReading = support::KfoTest;

// An ASN1_BIT_STRING can be passed as well, since OpenSSL uses one structure for both. Its data
// leaves out the leading count of unused bits, so the content 00 A1 A2 is shown as "A1 A2".
std::string hex_of(const ASN1_STRING* bytes) {
  return to_hex({ASN1_STRING_get0_data(bytes), static_cast<size_t>(ASN1_STRING_length(bytes))});
}

// The result is a new vector, finished before the caller assigns it. That is why callers can write
// `fields = joined({fields, more})` and grow a vector from its own old content.
std::vector<u8> joined(std::initializer_list<Bytes> parts) {
  std::vector<u8> all;
  for (const Bytes part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The certificate with issuerUniqueID [1] and subjectUniqueID [2] put in after its SubjectPublicKeyInfo,
// where RFC 5280 has them; the signature no longer fits, which no reader here checks.
std::vector<u8> with_unique_ids(Bytes der, const std::vector<u8>& issuerId,
                                const std::vector<u8>& subjectId) {
  const std::vector<Bytes> certificate = support::elements_of(der);
  // With the version present, index 0 is the version, 6 the SubjectPublicKeyInfo and 7 the
  // extensions. The input must therefore carry both a version and extensions; with fewer elements
  // `at` throws.
  const std::vector<Bytes> tbs = support::elements_of(certificate.at(0));  // version ... SPKI, extensions
  std::vector<u8> fields;
  for (size_t i = 0; i < 7; ++i) fields = joined({fields, tbs.at(i)});
  // The content of a BIT STRING starts with the number of unused bits in its last byte; 00 says
  // that whole bytes follow. The identifier A1 A2 thus becomes 81 03 00 A1 A2.
  const std::vector<u8> unused = {0x00};
  // An empty identifier is left out.
  if (!issuerId.empty()) fields = joined({fields, support::tlv(0x81, joined({unused, issuerId}))});
  // Tag 0x82 has to follow 0x81, because the fields of a SEQUENCE are read in their fixed order.
  if (!subjectId.empty()) fields = joined({fields, support::tlv(0x82, joined({unused, subjectId}))});
  fields = joined({fields, tbs.at(7)});
  // Both enclosing SEQUENCEs are made anew so that their lengths count the added fields. The
  // algorithm and the signature are carried over unchanged.
  return support::tlv(0x30, joined({support::tlv(0x30, fields), certificate.at(1), certificate.at(2)}));
}

// What d2c_USER_X509_CERT fills in one call, and what signed_by_us reads again. The tests create
// it with make_unique<Record>(), which puts it on the heap and zeroes it before the decode.
struct Record {
  USER_X509_TBS_CERT tbs;
  USER_X509_ALG_ID signatureAlgorithm;
  u8 signature[kSignatureRoom];
  u32 signatureLength;
};

// The record as the library encodes and signs it with the test key, read by OpenSSL; null, with a failure,
// when the library refuses it.
testing::X509Ptr signed_by_us(const Record& record) {
  // std::string::copy writes no terminator. The zeroed structure, together with a limit of one
  // less than the size of keyName, leaves a NUL at the end of the name.
  SIGN_KEY_SPEC signer{};
  testing::key_file().copy(signer.keyName, sizeof signer.keyName - 1);
  // The encoder is told no buffer size, so the vector gets the full work area first and is cut
  // down to the reported length after the call.
  std::vector<u8> ours(kCertificateWorkArea);
  u32 length = 0;
  // The signature and signatureLength of the record are not passed on. A record decoded from a
  // certificate with a stale signature therefore still gives one that verifies under the test key.
  if (c2d_USER_X509_CERT(&record.tbs, &record.signatureAlgorithm, &signer, ours.data(), &length) != kOk) {
    ADD_FAILURE() << support::logged();
    return {nullptr, X509_free};
  }
  ours.resize(length);
  return testing::openssl_certificate(ours);
}

// Reads a certificate with both identifiers through OpenSSL and the library, then changes the
// decoded record and lets OpenSSL read what the library encodes from it. The identifiers differ in
// length and content, so that a swap between issuer and subject shows.
TEST_F(OpenSslReading, UniqueIdentifiersAndTheSubjectKeyIdentifierBothWays) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  const std::vector<u8> made =
      with_unique_ids(testing::openssl_made(key.get()), {0xA1, 0xA2}, {0xB1, 0xB2, 0xB3});
  const testing::X509Ptr theirs = testing::openssl_certificate(made);
  ASSERT_TRUE(theirs);
  const ASN1_BIT_STRING *issuerId = nullptr, *subjectId = nullptr;
  // The pointers returned belong to the certificate: they are not freed here, and they hold only
  // as long as `theirs` does. Further down the same variables are pointed into `read`.
  X509_get0_uids(theirs.get(), &issuerId, &subjectId);
  ASSERT_TRUE(issuerId && subjectId);
  ASSERT_EQ(hex_of(issuerId), "A1 A2");
  ASSERT_EQ(hex_of(subjectId), "B1 B2 B3");

  const auto record = std::make_unique<Record>();
  USER_X509_TBS_CERT& tbs = record->tbs;
  ASSERT_EQ(d2c_USER_X509_CERT(made.data(), size32(made), &tbs, &record->signatureAlgorithm,
                               record->signature, &record->signatureLength),
            kOk)
      << support::logged();
  EXPECT_EQ(tbs.issuerUniqueIDPresent, 1);
  EXPECT_EQ(tbs.subjectUniqueIDPresent, 1);
  EXPECT_EQ(to_hex({tbs.issuerUniqueID.bytes, tbs.issuerUniqueID.length}), "A1 A2");
  EXPECT_EQ(to_hex({tbs.subjectUniqueID.bytes, tbs.subjectUniqueID.length}), "B1 B2 B3");
  // The expected value comes from OpenSSL's reading of the same bytes, so the test needs no
  // knowledge of which key identifier openssl_made puts in.
  const USER_XEXT_SubjectKeyIdentifier& keyId = tbs.extensions.subjectKeyIdentifier;
  ASSERT_EQ(tbs.extensions.present[kSubjectKeyIdentifierSlot], 1u);
  EXPECT_EQ(to_hex({keyId.keyIdentifier, keyId.keyIdentifierLength}),
            hex_of(X509_get0_subject_key_id(theirs.get())));

  // And the other way: new values in the record, encoded and signed by the library.
  tbs.issuerUniqueID = {{0x0A, 0x0B, 0x0C}, 3};
  // One byte takes the place of three, so a length kept from the decode would show. Both presence
  // flags still hold 1 from that decode.
  tbs.subjectUniqueID = {{0x0D}, 1};
  // Only the bytes of the key identifier are replaced; its length stays as decoded. The last
  // comparison thus holds only if the decoded identifier was 20 bytes long too.
  const std::vector<u8> identifier(20, 0x5A);
  std::ranges::copy(identifier, tbs.extensions.subjectKeyIdentifier.keyIdentifier);
  const testing::X509Ptr read = signed_by_us(*record);
  ASSERT_TRUE(read);
  // The signature in `made` was no longer valid after the identifiers were inserted. This one
  // verifies because signed_by_us signed the new encoding.
  EXPECT_EQ(X509_verify(read.get(), key.get()), 1);
  X509_get0_uids(read.get(), &issuerId, &subjectId);
  ASSERT_TRUE(issuerId && subjectId);
  EXPECT_EQ(hex_of(issuerId), "0A 0B 0C");
  EXPECT_EQ(hex_of(subjectId), "0D");
  EXPECT_EQ(hex_of(X509_get0_subject_key_id(read.get())), to_hex(identifier));
}

// Each identifier alone is read as what it is, and written alone, both ways as OpenSSL reads it.
TEST_F(OpenSslReading, EachUniqueIdentifierAloneIsThatOne) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  const std::vector<u8> none, id = {0xC1, 0xC2};
  for (const bool issuerOnly : {true, false}) {
    SCOPED_TRACE(issuerOnly ? "issuerUniqueID alone" : "subjectUniqueID alone");
    const std::vector<u8> made =
        with_unique_ids(testing::openssl_made(key.get()), issuerOnly ? id : none, issuerOnly ? none : id);
    const testing::X509Ptr theirs = testing::openssl_certificate(made);
    ASSERT_TRUE(theirs);
    const ASN1_BIT_STRING *issuerId = nullptr, *subjectId = nullptr;
    X509_get0_uids(theirs.get(), &issuerId, &subjectId);
    // X509_get0_uids gives null for an absent identifier. Comparing the null test with the flag
    // checks in one line that the expected one is there and that the other is not.
    ASSERT_EQ(issuerId != nullptr, issuerOnly);
    ASSERT_EQ(subjectId != nullptr, !issuerOnly);

    const auto record = std::make_unique<Record>();
    USER_X509_TBS_CERT& tbs = record->tbs;
    ASSERT_EQ(d2c_USER_X509_CERT(made.data(), size32(made), &tbs, &record->signatureAlgorithm,
                                 record->signature, &record->signatureLength),
              kOk)
        << support::logged();
    EXPECT_EQ(tbs.issuerUniqueIDPresent, issuerOnly ? 1 : 0);
    EXPECT_EQ(tbs.subjectUniqueIDPresent, issuerOnly ? 0 : 1);
    const USER_UNIQUE_ID& read = issuerOnly ? tbs.issuerUniqueID : tbs.subjectUniqueID;
    EXPECT_EQ(to_hex({read.bytes, read.length}), "C1 C2");
    // The extensions come after the identifiers, so finding the key identifier shows that the
    // reader went on correctly past a lone [1] or [2].
    EXPECT_EQ(tbs.extensions.present[kSubjectKeyIdentifierSlot], 1u);

    // The record written back carries the one identifier, and OpenSSL finds it in its place.
    const testing::X509Ptr back = signed_by_us(*record);
    ASSERT_TRUE(back);
    X509_get0_uids(back.get(), &issuerId, &subjectId);
    ASSERT_EQ(issuerId != nullptr, issuerOnly);
    ASSERT_EQ(subjectId != nullptr, !issuerOnly);
    EXPECT_EQ(hex_of(issuerOnly ? issuerId : subjectId), "C1 C2");
  }
}

using Fields = std::vector<std::pair<int, std::string>>;  // by NID, in the order of the name

// A version 3 certificate of the key with these names, PrintableStrings but for the e-mail address.
testing::X509Ptr openssl_built(EVP_PKEY* key, const Fields& issuer, const Fields& subject) {
  testing::X509Ptr certificate(X509_new(), X509_free);
  X509* x = certificate.get();
  // The encoded version counts from zero: 2 stands for version 3, the version that permits
  // extensions.
  X509_set_version(x, 2);
  // The serial needs more than 32 bits. Its decimal form, 4886718345, is what the item test
  // expects, so a conversion through a 32-bit integer would be noticed.
  ASN1_INTEGER_set_int64(X509_get_serialNumber(x), 0x0123456789);
  // The two name pointers refer to the names inside the certificate, so entries added through them
  // change the certificate directly and nothing has to be set back.
  for (const auto& [name, fields] :
       {std::pair{X509_get_issuer_name(x), &issuer}, std::pair{X509_get_subject_name(x), &subject}}) {
    for (const auto& [nid, value] : *fields) {
      // The first -1 makes OpenSSL take the length from the terminating NUL, the second appends at
      // the end, and the 0 starts a new relative name. The entries therefore keep the order of
      // `fields`, one in each set.
      X509_NAME_add_entry_by_NID(name, nid,
                                 nid == NID_pkcs9_emailAddress ? V_ASN1_IA5STRING : V_ASN1_PRINTABLESTRING,
                                 reinterpret_cast<const u8*>(value.c_str()), -1, -1, 0);
    }
  }
  // The two lengths choose the two encodings: 13 characters make a UTCTime for 2026, and 15 make a
  // GeneralizedTime for 2060, which lies past the 2049 that a UTCTime can reach.
  ASN1_TIME_set_string(X509_getm_notBefore(x), "260101083000Z");
  ASN1_TIME_set_string(X509_getm_notAfter(x), "20600101000000Z");
  X509_set_pubkey(x, key);
  return certificate;
}

// The names, the key and the extensions must be set before this call, because the signature covers
// their encoding. An exception is used since a function that returns a value cannot hold a fatal
// assertion.
std::vector<u8> signed_der(X509* certificate, EVP_PKEY* key) {
  if (X509_sign(certificate, key, EVP_md5()) <= 0) throw std::runtime_error("X509_sign failed");
  return testing::der_of(certificate);
}

// A slot holds 255 bytes and its NUL: a longer value leaves its slot empty, and the other slots are read.
TEST_F(OpenSslReading, ANameValueFillsItsSlotTo255BytesAndNoFurther) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  for (const size_t length : {255u, 256u}) {
    SCOPED_TRACE(length);
    // One letter is added later to reach the full length: "i" for the issuer and "s" for the
    // subject. With 255 bytes it lands in the last usable place of the slot, so losing the last
    // byte or mixing up the names shows.
    const std::string organization(length - 1, 'o');
    const Fields issuer = {
        {NID_countryName, "CN"}, {NID_organizationName, organization + "i"}, {NID_commonName, "Issuer"}};
    const Fields subject = {
        {NID_countryName, "HK"}, {NID_organizationName, organization + "s"}, {NID_commonName, "Subject"}};
    const testing::X509Ptr x = openssl_built(key.get(), issuer, subject);
    const std::vector<u8> der = signed_der(x.get(), key.get());
    // The buffer is larger than either length, so OpenSSL does not shorten the value; the
    // assertion on strlen below confirms this before the text serves as the expected one.
    char theirs[512] = "";
    X509_NAME_get_text_by_NID(X509_get_subject_name(x.get()), NID_organizationName, theirs, sizeof theirs);
    ASSERT_EQ(std::strlen(theirs), length);

    testing::Parsed p{};
    ASSERT_EQ(testing::parse(der, &p), kOk) << support::logged();
    const std::string expected = length == 255 ? std::string(theirs) : "";
    EXPECT_EQ(std::string(p.subject[1]), expected);
    EXPECT_EQ(std::string(p.issuer[1]), length == 255 ? organization + "i" : "");
    EXPECT_STREQ(p.subject[0], "HK");
    EXPECT_STREQ(p.subject[4], "Subject");
    EXPECT_STREQ(p.issuer[0], "CN");
    EXPECT_STREQ(p.issuer[4], "Issuer");
    // Neither name has a value for these slots. They must stay empty even when the organization
    // beside them was too long.
    for (const u32 slot : {2u, 3u, 5u}) EXPECT_STREQ(p.subject[slot], "") << slot;
  }
}

// An AuthorityKeyIdentifier of `names` directoryNames under [4] IMPLICIT, the form this library reads, whose
// countryNames are "N1", "N2" ..., and the serial 05: as OpenSSL's raw extension text.
std::string authority_names_text(int names) {
  std::vector<u8> entries;
  for (int i = 1; i <= names; ++i) {
    const std::string country = "N" + std::to_string(i);
    const std::vector<u8> attribute =
        joined({from_hex("06 03 55 04 06"), support::tlv(0x13, bytes_of(country))});
    // For "N1" the attribute is 9 bytes, giving 30 09, then 31 0B, then A4 0D. The tag A4 replaces
    // the outer SEQUENCE tag of the name, which is what IMPLICIT means here, so the SET follows it
    // directly.
    entries = joined({entries, support::tlv(0xA4, support::tlv(0x31, support::tlv(0x30, attribute)))});
  }
  const std::vector<u8> value =
      support::tlv(0x30, joined({support::tlv(0xA1, entries), from_hex("82 01 05")}));
  // The prefix "DER:" makes OpenSSL take the hex digits as the finished extension value. Its own
  // syntax for this extension would not give the implicit form.
  std::string text = "DER:";
  for (const u8 byte : value) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    text += hex;
  }
  return text;
}

// The first name of an authority's issuer names is delivered, with the serial; a ninth name is refused.
TEST_F(OpenSslReading, TheFirstAuthorityNameOfUpToEightIsDelivered) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  // Two names show that the first is chosen, eight is the largest number accepted, and nine must
  // fail the parse as a whole instead of being cut to eight.
  for (const int names : {2, 8, 9}) {
    SCOPED_TRACE(names);
    const testing::X509Ptr x = openssl_built(key.get(), {{NID_countryName, "CN"}}, {{NID_countryName, "CN"}});
    testing::add_openssl_extension(x.get(), NID_authority_key_identifier,
                                   authority_names_text(names).c_str());
    const std::vector<u8> der = signed_der(x.get(), key.get());
    testing::Parsed p{};
    if (names == 9) {
      EXPECT_EQ(testing::parse(der, &p), kFailed);
      continue;
    }
    ASSERT_EQ(testing::parse(der, &p), kOk) << support::logged();
    EXPECT_EQ(p.extensions, kFlatAuthorityKeyIdentifier);
    EXPECT_STREQ(p.authorityIssuer[0], "N1");
    EXPECT_EQ(to_hex({p.authoritySerial, p.authoritySerialLength}), "05");
  }
}

// Four policy groups: the first four policies in order, and the groups past the last policy emptied.
TEST_F(OpenSslReading, PoliciesFillTheGroupsFromTheFirst) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  // Six policies are more than the four groups hold, and the surplus is dropped without an error.
  // Two leave the last two groups to be emptied.
  for (const int count : {6, 2}) {
    SCOPED_TRACE(count);
    const testing::X509Ptr x = openssl_built(key.get(), {{NID_countryName, "CN"}}, {{NID_countryName, "CN"}});
    // PolicyInformation { 1.2.3.i } for each i, as raw DER.
    std::vector<u8> policies;
    for (int i = 1; i <= count; ++i) {
      const std::vector<u8> arc = {static_cast<u8>(i)};
      policies = joined({policies, from_hex("30 05 06 03 2A 03"), arc});
    }
    // to_hex puts spaces between the bytes. They are removed so that the text after "DER:" is one
    // run of digits, as authority_names_text builds it.
    std::string text = "DER:" + to_hex(support::tlv(0x30, policies));
    std::erase(text, ' ');
    testing::add_openssl_extension(x.get(), NID_certificate_policies, text.c_str());
    const std::vector<u8> der = signed_der(x.get(), key.get());
    testing::Parsed p{};
    // Old content is put in first. Without it, groups that the parser never touched would look the
    // same as groups that it emptied.
    for (u32 k = 0; k < kFlatPolicies; ++k) {
      p.policyLength[k] = 99;
      std::strcpy(p.qualifier[k], "stale");
    }
    ASSERT_EQ(testing::parse(der, &p), kOk) << support::logged();
    EXPECT_EQ(p.extensions, kFlatCertificatePolicies);
    for (u32 k = 0; k < kFlatPolicies; ++k) {
      SCOPED_TRACE(k);
      EXPECT_STREQ(p.qualifier[k], "");
      if (static_cast<int>(k) >= count) {
        EXPECT_EQ(p.policyLength[k], 0u);
        continue;
      }
      // 1.2.3.k: 2A 03 k
      EXPECT_EQ(to_hex({p.policy[k], p.policyLength[k]}),
                to_hex(std::vector<u8>{0x2A, 0x03, static_cast<u8>(k + 1)}));
    }
  }
}

// The later extension of each kind has another value, and the later basicConstraints is critical
// as well. A reader that took the last one, or merged the two, would give another key usage, path
// length or critical mask.
TEST_F(OpenSslReading, TheFirstOfTwoExtensionsOfOneKindIsRead) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  const testing::X509Ptr x = openssl_built(key.get(), {{NID_countryName, "CN"}}, {{NID_countryName, "CN"}});
  testing::add_openssl_extension(x.get(), NID_key_usage, "digitalSignature");
  testing::add_openssl_extension(x.get(), NID_basic_constraints, "CA:TRUE,pathlen:3");
  testing::add_openssl_extension(x.get(), NID_key_usage, "keyCertSign");
  testing::add_openssl_extension(x.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:5");
  const std::vector<u8> der = signed_der(x.get(), key.get());
  // Confirms that OpenSSL appended the repeated extensions and did not replace the earlier ones;
  // otherwise the test would have no duplicates to read.
  ASSERT_EQ(X509_get_ext_count(x.get()), 4);

  testing::Parsed p{};
  ASSERT_EQ(testing::parse(der, &p), kOk) << support::logged();
  EXPECT_EQ(p.extensions, kFlatKeyUsage | kFlatBasicConstraints);
  EXPECT_EQ(p.critical, 0u);
  // Named bit n has the value 1 << n, so digitalSignature alone is 0x001. The second extension,
  // keyCertSign, would have given 0x020.
  EXPECT_EQ(p.keyUsage, 0x001u);
  EXPECT_EQ(p.pathLength, 3u);
}

// One extension in a [3] element, as a certificate carries it.
std::vector<u8> extensions_of(const char* oid, const char* value) {
  // Built from the inside out: identifier and value, the extension, the list of extensions, the
  // [3] element. No critical field is written, which in DER means false.
  return support::tlv(0xA3,
                      support::tlv(0x30, support::tlv(0x30, joined({support::tlv(0x06, from_hex(oid)),
                                                                    support::tlv(0x04, from_hex(value))}))));
}

TEST_F(OpenSslReading, NamedBitsAreReadWhateverTheUnusedBitsSay) {
  // Bit 0 is the highest bit of the first byte and has the value 1. Thus 86, binary 10000110, sets
  // bits 0, 5 and 6, which is 0x01 + 0x20 + 0x40 = 0x61, though a count of 7 declares all but bit
  // 0 unused. A second byte 80 adds bit 8, which is 0x100.
  const struct {
    const char* oid;
    const char* value;
    u32 (*bits)(const CERT_EXTN_INFO&);
    u32 expected;
  } cases[] = {
      // digitalSignature, keyCertSign and cRLSign, with a count of 7 unused bits.
      {"55 1D 0F", "03 02 07 86", [](const CERT_EXTN_INFO& i) { return i.keyUsage.keyUsage; }, 0x061},
      {"55 1D 0F", "03 03 07 86 80", [](const CERT_EXTN_INFO& i) { return i.keyUsage.keyUsage; }, 0x161},
      // SSL client, SSL server and the object-signing CA.
      {"60 86 48 01 86 F8 42 01 01", "03 02 07 C1",
       [](const CERT_EXTN_INFO& i) { return i.netscapeCertType.certType; }, 0x083},
      // card and acq.
      {"67 2A 07 01", "03 03 07 80 40", [](const CERT_EXTN_INFO& i) { return i.setCertType.certType; },
       0x201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<u8> der = extensions_of(c.oid, c.value);
    CERT_EXTN_INFO info{};
    ASSERT_EQ(l2u_extensions(size32(der), der.data(), &info), kOk) << support::logged();
    EXPECT_EQ(c.bits(info), c.expected);
  }
}

// Gives UTCTime and GeneralizedTime the same form with a four-digit year: "260101083000Z" becomes
// "20260101083000", without the zone letter.
std::string fourteen_digits(const ASN1_TIME* time) {
  std::tm tm{};
  ASN1_TIME_to_tm(time, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
  return text;
}

TEST_F(OpenSslReading, ItemsAreWhatOpenSslReadsInTheSameCertificate) {
  // The position in this array fixes the item number: entry k is item 4 + k for the issuer and 13
  // + k for the subject. The arrays of values below follow the same order.
  const int kNameItems[] = {NID_countryName,         NID_organizationName, NID_organizationalUnitName,
                            NID_stateOrProvinceName, NID_commonName,       NID_localityName,
                            NID_pkcs9_emailAddress};
  const std::string issuer[] = {"CN",        "Issuer Org", "Issuer Unit",  "Beijing",
                                "Issuer CA", "Dongcheng",  "ca@example.cn"};
  const std::string subject[] = {"HK",         "Subject Org", "Subject Unit", "Guangdong",
                                 "Subject Co", "Shenzhen",    "co@example.cn"};
  Fields issuerFields, subjectFields;
  // In another order than the items', so that no item is right by its place in the name.
  for (const int i : {4, 6, 0, 5, 2, 1, 3}) {
    issuerFields.emplace_back(kNameItems[i], issuer[i]);
    subjectFields.emplace_back(kNameItems[i], subject[i]);
  }
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  const testing::X509Ptr x = openssl_built(key.get(), issuerFields, subjectFields);
  const std::vector<u8> der = signed_der(x.get(), key.get());

  // One place more than there are items, so that an item number serves directly as the index;
  // place 0 stays unused.
  std::vector<std::string> witness(21);
  witness[1] = std::to_string(X509_get_version(x.get()));
  // Converting through a BIGNUM gives the decimal text at any length of serial. Both the number
  // and its text are allocated by OpenSSL and are released by their own functions.
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x.get()), nullptr);
  char* decimal = BN_bn2dec(serial);
  witness[2] = decimal;
  OPENSSL_free(decimal);
  BN_free(serial);
  witness[3] = OBJ_nid2ln(X509_get_signature_nid(x.get()));
  for (size_t k = 0; k < 7; ++k) {
    char text[256];
    X509_NAME_get_text_by_NID(X509_get_issuer_name(x.get()), kNameItems[k], text, sizeof text);
    witness[4 + k] = text;
    X509_NAME_get_text_by_NID(X509_get_subject_name(x.get()), kNameItems[k], text, sizeof text);
    witness[13 + k] = text;
  }
  witness[11] = fourteen_digits(X509_get0_notBefore(x.get()));
  witness[12] = fourteen_digits(X509_get0_notAfter(x.get()));
  // The bytes of the key without the leading count of unused bits. They are binary, so the
  // expected text is made with an explicit length.
  const ASN1_BIT_STRING* publicKey = X509_get0_pubkey_bitstr(x.get());
  witness[20] =
      std::string(text_of({ASN1_STRING_get0_data(publicKey), static_cast<size_t>(publicKey->length)}));

  for (u32 item = 1; item <= 20; ++item) {
    SCOPED_TRACE(item);
    char out[1024];
    u32 length = 0;
    ASSERT_EQ(Cert_Get_Item(der.data(), size32(der), item, out, &length), kOk);
    // Uses the reported length and not the terminating NUL, because the public key of item 20 can
    // contain zero bytes.
    EXPECT_EQ(std::string(out, length), witness[item]);
  }
}

}  // namespace
}  // namespace kfo
