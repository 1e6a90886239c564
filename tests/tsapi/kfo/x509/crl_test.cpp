/*
 * Builds, signs and reads revocation lists through the flat Crl_ calls and has OpenSSL read the
 * same bytes as a second opinion. The calls take no handle but share one list inside the library,
 * so their order matters. Crl_Begin or Crl_Parse starts a list, Crl_Add_Revoked extends it, and a
 * successful Crl_Finish signs it and ends it. After a parse, Crl_Next_Revoked moves a cursor over
 * the entries and Crl_Get_Extensions closes the list. The helpers begin, add and finish wrap the
 * writing side, and parse, entries and extensions the reading side.
 */
#include "tsapi/kfo/x509/crl_flat.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <functional>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/asn1/der.h"
#include "tsapi/kfo/asn1/owned.h"
#include "tsapi/kfo/x509/crl.h"

namespace kfo {
namespace {

using support::to_hex;

class RevocationLists : public support::KfoTest {};

// The DER NULL, passed as the parameters of the signature algorithm.
const u8 kNull[] = {0x05, 0x00};

// Fills the sixteen name arguments of a flat call: the given text goes into the first slot and the
// others are empty. It is a macro because it must expand to separate arguments. In SIXTEEN("CN")
// the text is the value of that slot, not the name of an attribute.
#define SIXTEEN(text) text, "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""

// The status is dropped here, so a refused Crl_Begin becomes visible in the add or finish that
// follows.
void begin(const char* thisUpdate = "20260101000000", const char* nextUpdate = "20260201000000",
           u8 version = 1) {
  Crl_Begin(version, kUidMd5WithRsa, kNull, 2, "CN", "Revoker", "", "", "", "", "", "", "", "", "", "", "",
            "", "", "", thisUpdate, nextUpdate);
}

// The date parameter is the invalidity date; the revocation date is fixed. It is passed even when
// the mask does not ask for it, and the entry then reads back with mask 0.
u32 add(const std::vector<u8>& serial, u32 mask = 0, u32 critical = 0, u32 reasons = 0,
        const char* date = "20260115000000") {
  return Crl_Add_Revoked(serial.data(), size32(serial), "20260110120000", mask, critical, reasons, date);
}

// An authority issuer, a serial and a list number are passed whatever the mask says; the mask
// decides which extensions get into the list. The default number 01 2C is 300.
u32 finish(std::vector<u8>* der, u32 mask = 0, u32 critical = 0,
           const std::vector<u8>& number = {0x01, 0x2C}) {
  der->assign(1 << 16, 0);
  u32 length = 0;
  const u8 serial[] = {0x0A};
  const u32 status = Crl_Finish(mask, critical, SIXTEEN("CN"), serial, 1, number.data(), size32(number),
                                testing::key_file().c_str(), "", der->data(), &length);
  // After a failure the vector is empty, so the zeros it was filled with can't be taken for a
  // list.
  der->resize(status == kOk ? length : 0);
  return status;
}

// The fixed arrays are the buffers that Crl_Parse writes its texts into; the call is not told
// their sizes.
struct Header {
  u32 status, version, uid, parametersLength;
  char issuer[kNameSlots][256], thisUpdate[64], nextUpdate[64];
};

// Leaves the list open in the library, so that entries and extensions can be called next. A test
// that does not need them still calls extensions to close it.
Header parse(const std::vector<u8>& der) {
  // Zeroed first, so the texts are empty strings if the parse fails before it writes them.
  Header h{};
  u8 parameters[1024];
  char(&n)[kNameSlots][256] = h.issuer;
  h.status = Crl_Parse(der.data(), size32(der), &h.version, &h.uid, parameters, &h.parametersLength, n[0],
                       n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13],
                       n[14], n[15], h.thisUpdate, h.nextUpdate);
  return h;
}

struct Entry {
  std::string serial, date;
  u32 mask, critical, reasons;
  std::string invalidity;
};

// Continues from where the cursor stands and does not rewind: after one Crl_Next_Revoked of two
// entries it returns the second alone. A failure in the middle looks like the end, so callers
// compare the count.
std::vector<Entry> entries() {
  std::vector<Entry> all;
  for (;;) {
    u8 serial[128];
    u32 length = 0, mask = 0, critical = 0, reasons = 0;
    char date[64] = "", invalidity[64] = "";
    if (Crl_Next_Revoked(serial, &length, date, &mask, &critical, &reasons, invalidity) != kOk) return all;
    all.push_back({to_hex({serial, length}), date, mask, critical, reasons, invalidity});
  }
}

struct Extensions {
  u32 mask, critical;
  std::string issuer, serial, number;
};

// Closes the list that was read, so entries must come first. The status is ignored: with no list
// open, the zeroed mask and lengths give an empty result. Of the authority's sixteen name slots
// just the first is kept.
Extensions extensions() {
  Extensions e{};
  char n[kNameSlots][256] = {};
  u8 serial[128], number[128];
  u32 serialLength = 0, numberLength = 0;
  Crl_Get_Extensions(&e.mask, &e.critical, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10],
                     n[11], n[12], n[13], n[14], n[15], serial, &serialLength, number, &numberLength);
  e.issuer = n[0];
  e.serial = to_hex({serial, serialLength});
  e.number = to_hex({number, numberLength});
  return e;
}

using CrlPtr = std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)>;

CrlPtr openssl_crl(const std::vector<u8>& der) {
  // A copy, since d2i_X509_CRL moves the pointer on. The result holds null when the bytes do not
  // decode.
  const u8* p = der.data();
  return {d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())), X509_CRL_free};
}

// The value of an attribute of a name, as OpenSSL reads it, in UTF-8.
std::string openssl_text(const X509_NAME* name, int nid) {
  // The search begins after the index given, so -1 covers the name from its first entry.
  const int at = X509_NAME_get_index_by_NID(name, nid, -1);
  if (at < 0) return "(none)";
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(std::max(length, 0)));
  // ASN1_STRING_to_UTF8 allocates the text with OpenSSL's allocator, so it has to go back through
  // OPENSSL_free.
  OPENSSL_free(utf8);
  return text;
}

TEST_F(RevocationLists, OpenSslVerifiesABuiltListThatReadsBackWhole) {
  begin();
  // Three kinds of entry: one with both extensions and two reasons at once, one with none and a
  // serial whose top bit is set, and one with the reason flag for code 0.
  ASSERT_EQ(add({0x01, 0x02}, kCrlEntryReason | kCrlEntryInvalidityDate, kCrlEntryReason,
                kReasonKeyCompromise | kReasonRemoveFromCrl),
            kOk);
  ASSERT_EQ(add({0x80, 0x00}), kOk);
  ASSERT_EQ(add({0x03}, kCrlEntryReason, 0, kReasonUnspecified), kOk);
  std::vector<u8> der;
  ASSERT_EQ(finish(&der, kCrlAuthorityKeyIdentifier | kCrlNumber, kCrlNumber), kOk) << support::logged();

  const CrlPtr theirs = openssl_crl(der);
  ASSERT_NE(theirs, nullptr);
  const testing::Pkey key = testing::openssl_public(testing::test_key());
  // OpenSSL answers 1 for a good signature and 0 or a negative number otherwise, so the result is
  // compared with 1 and not taken as true or false.
  EXPECT_EQ(X509_CRL_verify(theirs.get(), key.get()), 1);
  EXPECT_EQ(X509_CRL_get_version(theirs.get()), 1);
  EXPECT_EQ(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(theirs.get())), 3);
  // reasonCode as this format carries it: a BIT STRING, bit n for reason code n.
  const std::string hex = to_hex(der);
  // After the OID come the critical flag 01 01 FF and an OCTET STRING around the BIT STRING. In 40
  // 80 the first octet has bit 1 set, keyCompromise, and the second has bit 8, removeFromCRL.
  EXPECT_NE(hex.find("06 03 55 1D 15 01 01 FF 04 05 03 03 00 40 80"), std::string::npos);
  // Code 0 is the top bit, 80 00. This entry is not critical, so no 01 01 FF stands between the
  // OID and the OCTET STRING.
  EXPECT_NE(hex.find("06 03 55 1D 15 04 05 03 03 00 80 00"), std::string::npos);

  const Header h = parse(der);
  ASSERT_EQ(h.status, kOk) << support::logged();
  EXPECT_EQ(h.version, 1u);
  EXPECT_EQ(h.uid, kUidMd5WithRsa);
  EXPECT_STREQ(h.issuer[1], "Revoker");
  EXPECT_STREQ(h.thisUpdate, "20260101000000");
  EXPECT_STREQ(h.nextUpdate, "20260201000000");
  const std::vector<Entry> read = entries();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].serial, "01 02");
  EXPECT_EQ(read[0].date, "20260110120000");
  EXPECT_EQ(read[0].mask, kCrlEntryReason | kCrlEntryInvalidityDate);
  EXPECT_EQ(read[0].critical, kCrlEntryReason);
  EXPECT_EQ(read[0].reasons, kReasonKeyCompromise | kReasonRemoveFromCrl);
  // The invalidity date was given without a Z and comes back with one, while the revocation date
  // above comes back as bare digits.
  EXPECT_EQ(read[0].invalidity, "20260115000000Z");
  // The INTEGER needs a zero octet in front, 02 03 00 80 00, which is taken off again on reading.
  EXPECT_EQ(read[1].serial, "80 00");
  EXPECT_EQ(read[1].mask, 0u);
  EXPECT_EQ(read[2].reasons, kReasonUnspecified);
  const Extensions e = extensions();
  EXPECT_EQ(e.mask, kCrlAuthorityKeyIdentifier | kCrlNumber);
  EXPECT_EQ(e.critical, kCrlNumber);
  // The issuer and serial are those that finish passes for the authority key identifier, not the
  // issuer of the list.
  EXPECT_EQ(e.issuer, "CN");
  EXPECT_EQ(e.serial, "0A");
  EXPECT_EQ(e.number, "01 2C");
  u32 unused = 0;
  EXPECT_EQ(Crl_Next_Revoked(nullptr, &unused, nullptr, &unused, &unused, &unused, nullptr), kFailed);
}

TEST_F(RevocationLists, OptionalPartsAndTimesOnEitherSideOfTheirCenturies) {
  // Version 0, no nextUpdate, and a year before 1950, where UTCTime does not reach.
  begin("19400101000000", "", 0);
  std::vector<u8> der;
  ASSERT_EQ(finish(&der), kOk) << support::logged();
  const CrlPtr theirs = openssl_crl(der);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(X509_CRL_get0_nextUpdate(theirs.get()), nullptr);
  EXPECT_EQ(ASN1_STRING_type(X509_CRL_get0_lastUpdate(theirs.get())), V_ASN1_GENERALIZEDTIME);
  const Header h = parse(der);
  ASSERT_EQ(h.status, kOk);
  EXPECT_EQ(h.version, 0u);
  EXPECT_STREQ(h.thisUpdate, "19400101000000");
  EXPECT_STREQ(h.nextUpdate, "");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(extensions().mask, 0u);

  // 2049 is the last year of UTCTime and 2050 the first that needs GeneralizedTime, so one list
  // holds both forms.
  begin("20491231235959", "20500101000000");
  ASSERT_EQ(finish(&der), kOk);
  // 17 0D is a UTCTime of 13 characters beginning with 491231; 18 0F below is a GeneralizedTime of
  // 15 beginning with 205001.
  EXPECT_NE(to_hex(der).find("17 0D 34 39 31 32 33 31"), std::string::npos);
  EXPECT_NE(to_hex(der).find("18 0F 32 30 35 30 30 31"), std::string::npos);
  ASSERT_EQ(parse(der).status, kOk);
  EXPECT_STREQ(parse(der).thisUpdate, "20491231235959");
  // Called to close the list that the parse above left open.
  extensions();
}

TEST_F(RevocationLists, WhatDoesNotFitOrDecodeFails) {
  // One byte more than the 1,024 that the tests here set aside for parameters when reading.
  const std::vector<u8> parameters(1025, 0x05);
  EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, parameters.data(), 1025, SIXTEEN("CN"), "20260101000000", ""),
            kFailed);
  // 64 characters leave no place for the terminating zero in a field of 64.
  const std::string long_time(64, '2');
  EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), "20260101000000", long_time.c_str()),
            kFailed);
  // The same name and parameters with an empty nextUpdate are accepted, so the refusal above was
  // due to the long time alone.
  EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), "20260101000000", ""), kOk);
  begin();
  EXPECT_EQ(add(std::vector<u8>(129, 1)), kFailed);
  begin();
  EXPECT_EQ(add({1}, kCrlEntryInvalidityDate, 0, 0, "2026011500000000000000000000001"), kFailed);
  std::vector<u8> der;
  // The refused add dropped the list, so there is nothing left to sign.
  EXPECT_EQ(finish(&der), kFailed);
  begin();
  // Here no new begin is needed between the calls: a refused Crl_Finish, unlike a refused add,
  // keeps the list.
  EXPECT_EQ(finish(&der, kCrlNumber, 0, std::vector<u8>(129, 1)), kFailed);
  EXPECT_EQ(finish(&der, 0x2), kFailed);
  EXPECT_THAT(support::logged(), ::testing::HasSubstr("no extension"));
  // A key that is not there: the signing step is named, once.
  const u8 serial[] = {0x0A};
  u32 length = 0;
  der.assign(1 << 16, 0);
  EXPECT_EQ(Crl_Finish(0, 0, SIXTEEN("CN"), serial, 1, nullptr, 0, "no-such.key", "", der.data(), &length),
            kFailed);
  EXPECT_THAT(support::logged(), ::testing::EndsWith("(936, 3, Crypt_Gen_Signature)"));

  // The list that has been through three refused signatures can still be added to and signed.
  ASSERT_EQ(add({0x05}, kCrlEntryReason, 0, kReasonSuperseded), kOk);
  ASSERT_EQ(finish(&der), kOk);
  // The standard form, an ENUMERATED, does not decode; nor does a signature list that cut short.
  const std::string text = to_hex(der);
  std::vector<u8> enumerated = der;
  // to_hex writes three characters per byte, two digits and a space, so the position in the text
  // divided by three is the offset in the list. The reason superseded is bit 4, hence 08 00.
  const size_t at = text.find("04 05 03 03 00 08 00") / 3;
  // Two bytes on, past 04 05, is the tag of the BIT STRING; 0A makes it an ENUMERATED and leaves
  // the lengths right.
  enumerated[at + 2] = 0x0A;
  EXPECT_EQ(parse(enumerated).status, kFailed);
  EXPECT_EQ(parse(std::vector<u8>(der.begin(), der.end() - 1)).status, kFailed);
  EXPECT_EQ(entries().size(), 0u);
}

TEST_F(RevocationLists, AnAbandonedListIsReleasedAndItsCursorReset) {
  begin();
  ASSERT_EQ(add({1}), kOk);
  ASSERT_EQ(add({2}), kOk);
  std::vector<u8> withTwo;
  ASSERT_EQ(finish(&withTwo), kOk);
  begin();
  ASSERT_EQ(add({3}), kOk);
  begin();  // the entry of the abandoned build is released: the fixture sees no block left
  std::vector<u8> empty;
  // If the abandoned entry 3 were still attached, it would be signed into this list.
  ASSERT_EQ(finish(&empty), kOk);

  ASSERT_EQ(parse(withTwo).status, kOk);
  u8 serial[128];
  u32 length = 0, mask = 0, critical = 0, reasons = 0;
  char date[64], invalidity[64];
  // Moves the cursor to the second of two entries before another list is read.
  ASSERT_EQ(Crl_Next_Revoked(serial, &length, date, &mask, &critical, &reasons, invalidity), kOk);
  ASSERT_EQ(parse(empty).status, kOk);
  // A cursor left over from the list before would point at an entry here, although this list has
  // none.
  EXPECT_TRUE(entries().empty());
  ASSERT_EQ(parse(withTwo).status, kOk);
  // 30 30 announces 48 bytes of content where one follows. The good list read just before must not
  // remain readable after this failure.
  EXPECT_EQ(parse(std::vector<u8>(3, 0x30)).status, kFailed);
  EXPECT_TRUE(entries().empty());
}

// Each reason flag alone, and a critical invalidity date, as OpenSSL finds them in the list and as they come
// back from the list that OpenSSL writes again.
TEST_F(RevocationLists, EachReasonAndACriticalInvalidityDateAsOpenSslReadsThem) {
  // The first seven flags match the bits one for one: 0x01 is bit 0, written 80 00, and 0x40 is
  // bit 6, written 02 00. The eighth jumps over bit 7: 0x80 stands for code 8 and is written 00
  // 80.
  const struct {
    u32 reasons;
    const char* bits;  // the reasonCode's BIT STRING: bit n for reason code n
  } reasons[] = {{0x01, "03 03 00 80 00"}, {0x02, "03 03 00 40 00"}, {0x04, "03 03 00 20 00"},
                 {0x08, "03 03 00 10 00"}, {0x10, "03 03 00 08 00"}, {0x20, "03 03 00 04 00"},
                 {0x40, "03 03 00 02 00"}, {0x80, "03 03 00 00 80"}};
  begin();
  for (u8 i = 0; i < 8; ++i) {
    ASSERT_EQ(add({static_cast<u8>(i + 1)}, kCrlEntryReason, 0, reasons[i].reasons), kOk);
  }
  // The ninth entry has no reason, so its single extension is the critical date.
  ASSERT_EQ(add({0x09}, kCrlEntryInvalidityDate, kCrlEntryInvalidityDate, 0, "20260115083000"), kOk);
  std::vector<u8> der;
  ASSERT_EQ(finish(&der), kOk) << support::logged();

  const CrlPtr theirs = openssl_crl(der);
  ASSERT_NE(theirs, nullptr);
  const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(theirs.get());
  ASSERT_EQ(sk_X509_REVOKED_num(revoked), 9);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(reasons[i].reasons);
    const X509_REVOKED* entry = sk_X509_REVOKED_value(revoked, i);
    // With exactly one extension in the entry, index 0 below must be the reason.
    ASSERT_EQ(X509_REVOKED_get_ext_count(entry), 1);
    X509_EXTENSION* reason = X509_REVOKED_get_ext(entry, 0);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(reason)), NID_crl_reason);
    EXPECT_EQ(X509_EXTENSION_get_critical(reason), 0);
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(reason);
    EXPECT_EQ(to_hex({ASN1_STRING_get0_data(value), static_cast<size_t>(ASN1_STRING_length(value))}),
              reasons[i].bits);
  }
  const X509_REVOKED* dated = sk_X509_REVOKED_value(revoked, 8);
  ASSERT_EQ(X509_REVOKED_get_ext_count(dated), 1);
  EXPECT_EQ(X509_EXTENSION_get_critical(X509_REVOKED_get_ext(dated, 0)), 1);
  // OpenSSL sets this to 0 or 1 when it finds the extension and to a negative value when it does
  // not.
  int critical = -1;
  ASN1_GENERALIZEDTIME* date = static_cast<ASN1_GENERALIZEDTIME*>(
      X509_REVOKED_get_ext_d2i(dated, NID_invalidity_date, &critical, nullptr));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(critical, 1);
  // The text of an ASN.1 string is counted, so it is built from pointer and length instead of
  // being read up to a zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(date)),
                        static_cast<size_t>(ASN1_STRING_length(date))),
            "20260115083000Z");
  ASN1_GENERALIZEDTIME_free(date);

  // OpenSSL's own encoding of the list, read by the library.
  unsigned char* again = nullptr;
  // With a null pointer to start from, i2d_X509_CRL allocates the buffer itself, which is copied
  // and then freed below.
  const int length = i2d_X509_CRL(theirs.get(), &again);
  ASSERT_GT(length, 0);
  const std::vector<u8> written(again, again + length);
  OPENSSL_free(again);
  ASSERT_EQ(parse(written).status, kOk) << support::logged();
  const std::vector<Entry> read = entries();
  // Closes the list before the assertions below, which may leave the test early.
  extensions();
  ASSERT_EQ(read.size(), 9u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(read[i].mask, kCrlEntryReason);
    EXPECT_EQ(read[i].critical, 0u);
    EXPECT_EQ(read[i].reasons, reasons[i].reasons);
  }
  EXPECT_EQ(read[8].mask, kCrlEntryInvalidityDate);
  EXPECT_EQ(read[8].critical, kCrlEntryInvalidityDate);
  EXPECT_EQ(read[8].invalidity, "20260115083000Z");
}

// Each of the three optional parts with or without the others, as OpenSSL finds them and as they read back.
TEST_F(RevocationLists, EachOptionalPartStandsWithOrWithoutTheOthers) {
  // The three low bits of the counter are the three parts, so 0 to 7 covers the combinations: 5,
  // for instance, has nextUpdate and extensions but no entries.
  for (int parts = 0; parts < 8; ++parts) {
    const bool hasNext = parts & 1, hasEntries = parts & 2, hasExtensions = parts & 4;
    SCOPED_TRACE(::testing::Message() << "nextUpdate " << hasNext << ", entries " << hasEntries
                                      << ", extensions " << hasExtensions);
    begin("20260101000000", hasNext ? "20260201000000" : "");
    if (hasEntries) {
      ASSERT_EQ(add({0x11}), kOk);
    }
    std::vector<u8> der;
    ASSERT_EQ(finish(&der, hasExtensions ? kCrlNumber : 0), kOk) << support::logged();
    const CrlPtr theirs = openssl_crl(der);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(X509_CRL_get0_nextUpdate(theirs.get()) != nullptr, hasNext);
    const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(theirs.get());
    // OpenSSL gives a null stack when the field for the entries is missing, which counts as none.
    EXPECT_EQ(revoked ? sk_X509_REVOKED_num(revoked) : 0, hasEntries ? 1 : 0);
    EXPECT_EQ(X509_CRL_get_ext_count(theirs.get()), hasExtensions ? 1 : 0);

    const Header h = parse(der);
    ASSERT_EQ(h.status, kOk) << support::logged();
    EXPECT_STREQ(h.nextUpdate, hasNext ? "20260201000000" : "");
    const std::vector<Entry> read = entries();
    ASSERT_EQ(read.size(), hasEntries ? 1u : 0u);
    if (hasEntries) {
      EXPECT_EQ(read[0].serial, "11");
    }
    const Extensions e = extensions();
    EXPECT_EQ(e.mask, hasExtensions ? kCrlNumber : 0u);
    EXPECT_EQ(e.number, hasExtensions ? "01 2C" : "");
  }
}

// Each extension of the list and of an entry carries its own critical flag: with both of a kind present, each
// alone critical, as OpenSSL finds them and as the list reads back.
TEST_F(RevocationLists, EachExtensionCarriesItsOwnCriticalFlag) {
  // One row makes the first extension of each kind critical, one the second, and one neither. With
  // flags mixed up between the two, a row would show the wrong one set.
  const struct {
    u32 entryCritical, listCritical;
  } cases[] = {{kCrlEntryReason, kCrlAuthorityKeyIdentifier}, {kCrlEntryInvalidityDate, kCrlNumber}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entryCritical << " " << c.listCritical);
    begin();
    ASSERT_EQ(add({0x01}, kCrlEntryReason | kCrlEntryInvalidityDate, c.entryCritical, kReasonSuperseded),
              kOk);
    std::vector<u8> der;
    ASSERT_EQ(finish(&der, kCrlAuthorityKeyIdentifier | kCrlNumber, c.listCritical), kOk)
        << support::logged();
    const CrlPtr theirs = openssl_crl(der);
    ASSERT_NE(theirs, nullptr);
    const auto critical_of = [](const X509_EXTENSION* extension) {
      return X509_EXTENSION_get_critical(extension);
    };
    const X509_REVOKED* entry = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(theirs.get()), 0);
    // The extension is looked up by type and not by position, so the check does not depend on the
    // order in which they are written.
    EXPECT_EQ(
        critical_of(X509_REVOKED_get_ext(entry, X509_REVOKED_get_ext_by_NID(entry, NID_crl_reason, -1))),
        c.entryCritical == kCrlEntryReason);
    EXPECT_EQ(
        critical_of(X509_REVOKED_get_ext(entry, X509_REVOKED_get_ext_by_NID(entry, NID_invalidity_date, -1))),
        c.entryCritical == kCrlEntryInvalidityDate);
    EXPECT_EQ(critical_of(X509_CRL_get_ext(
                  theirs.get(), X509_CRL_get_ext_by_NID(theirs.get(), NID_authority_key_identifier, -1))),
              c.listCritical == kCrlAuthorityKeyIdentifier);
    EXPECT_EQ(critical_of(
                  X509_CRL_get_ext(theirs.get(), X509_CRL_get_ext_by_NID(theirs.get(), NID_crl_number, -1))),
              c.listCritical == kCrlNumber);
    ASSERT_EQ(parse(der).status, kOk);
    const std::vector<Entry> read = entries();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].critical, c.entryCritical);
    const Extensions e = extensions();
    EXPECT_EQ(e.mask, kCrlAuthorityKeyIdentifier | kCrlNumber);
    // The list's own mask must agree too: a critical flag on an entry's extension must not appear
    // here, nor the other way round.
    EXPECT_EQ(e.critical, c.listCritical);
  }
}

// Versions 0 and 1 are written; 2 is refused as a version error.
TEST_F(RevocationLists, OnlyVersionsZeroAndOneAreWritten) {
  for (const u8 version : {u8{0}, u8{1}, u8{2}}) {
    SCOPED_TRACE(static_cast<int>(version));
    begin("20260101000000", "20260201000000", version);
    std::vector<u8> der;
    // The helper drops the status of Crl_Begin, so the version is judged by whether a signature
    // comes out and by what the log says.
    if (version == 2) {
      EXPECT_EQ(finish(&der), kFailed);
      EXPECT_THAT(support::logged(), ::testing::HasSubstr("version error"));
      continue;
    }
    ASSERT_EQ(finish(&der), kOk) << support::logged();
    const CrlPtr theirs = openssl_crl(der);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(X509_CRL_get_version(theirs.get()), version);
    // The version INTEGER is followed by the SEQUENCE of the signature algorithm. Version 0 is
    // written out as 02 01 00 and not left away.
    EXPECT_NE(to_hex(der).find("02 01 0" + std::to_string(version) + " 30"), std::string::npos);
    ASSERT_EQ(parse(der).status, kOk);
    EXPECT_EQ(parse(der).version, version);
    extensions();
  }
}

// A call that is refused leaves no list to add to or sign: a list is never signed for another name, time or
// set of entries than the caller gave, until a list is begun or read again.
TEST_F(RevocationLists, ARefusedCallLeavesNoListToAddToOrSign) {
  begin();
  ASSERT_EQ(add({0x07}), kOk);
  std::vector<u8> good;
  // Signed before the cases run, since two of them need a list that parses.
  ASSERT_EQ(finish(&good), kOk);
  // Longer than the 256 bytes that the buffers here give a name slot.
  const std::string organization(300, 'O');
  const struct {
    const char* what;
    // The calls capture good and organization by reference, so both must be declared before the
    // table and outlive it.
    std::function<void()> refuse;
    bool refusal;  // the list is dropped and nothing is left to read
  } cases[] = {
      {"a Crl_Begin with a 300-byte organization",
       [&] {
         EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, "CN", organization.c_str(), "", "", "", "", "", "",
                             "", "", "", "", "", "", "", "", "20260101000000", "20260201000000"),
                   kFailed);
       },
       true},
      {"a Crl_Begin with a nextUpdate longer than its field",
       [&] {
         EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), "20260101000000",
                             std::string(64, '2').c_str()),
                   kFailed);
       },
       true},
      {"a Crl_Parse that fails after a good one",
       [&] {
         ASSERT_EQ(parse(good).status, kOk);
         // One byte short, so the outer length runs past the end. The good list parsed a moment
         // ago must go too.
         EXPECT_EQ(parse(std::vector<u8>(good.begin(), good.end() - 1)).status, kFailed);
       },
       true},
      {"a Crl_Begin with the thisUpdate \"garbage\"",
       [&] {
         EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), "garbage", "20260201000000"),
                   kFailed);
       },
       true},
      {"a Crl_Begin with a nextUpdate of 30 February",
       [&] {
         EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), "20260101000000", "20260230000000"),
                   kFailed);
       },
       true},
      {"a Crl_Add_Revoked with the revocation date \"garbage\"",
       [&] {
         const u8 serial[] = {0x0D};
         EXPECT_EQ(Crl_Add_Revoked(serial, 1, "garbage", 0, 0, 0, ""), kFailed);
       },
       true},
      {"a Crl_Add_Revoked with a serial of 129 bytes",
       [&] { EXPECT_EQ(add(std::vector<u8>(129, 1)), kFailed); }, true},
      {"a Crl_Add_Revoked with an invalidity date longer than its field",
       [&] { EXPECT_EQ(add({1}, kCrlEntryInvalidityDate, 0, 0, std::string(64, '2').c_str()), kFailed); },
       true},
      {"a Crl_Finish that succeeded",
       [&] {
         std::vector<u8> der;
         EXPECT_EQ(finish(&der), kOk);
       },
       false},
      {"a Crl_Get_Extensions",
       [&] {
         ASSERT_EQ(parse(good).status, kOk);
         extensions();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A list under way, with an entry and a name of its own, which the refusal must not leave behind.
    Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("US"), "20260101000000", "");
    ASSERT_EQ(add({0x09}), kOk);
    c.refuse();
    // After the case there must be no list at all: neither the one begun above with entry 09 nor
    // one that the case itself started.
    EXPECT_EQ(add({0x0B}), kFailed);
    // The buffer and the length are filled with a pattern to show that a refused Crl_Finish writes
    // to neither.
    std::vector<u8> out(1 << 16, 0xEE);
    u32 length = 0xEEEEEEEE;
    const u8 serial[] = {0x0A};
    EXPECT_EQ(Crl_Finish(0, 0, SIXTEEN("CN"), serial, 1, nullptr, 0, testing::key_file().c_str(), "",
                         out.data(), &length),
              kFailed);
    EXPECT_EQ(length, 0xEEEEEEEEu);
    EXPECT_EQ(out, std::vector<u8>(1 << 16, 0xEE));
    // Checked for the refusals; the two other cases end a list by a call that succeeds.
    if (c.refusal) {
      EXPECT_TRUE(entries().empty());
      EXPECT_EQ(extensions().mask, 0u);
    }
    // A list begun again is signed for its own name, with its own entry alone.
    begin();
    ASSERT_EQ(add({0x0C}), kOk);
    std::vector<u8> der;
    ASSERT_EQ(finish(&der), kOk);
    const CrlPtr theirs = openssl_crl(der);
    ASSERT_NE(theirs, nullptr);
    // The name of the list under way was US without an organization, so Revoker can come from the
    // new Crl_Begin alone.
    EXPECT_EQ(openssl_text(X509_CRL_get_issuer(theirs.get()), NID_organizationName), "Revoker");
    const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(theirs.get());
    ASSERT_EQ(sk_X509_REVOKED_num(revoked), 1);
    // The single entry is 0C: neither 09 from before the case nor the refused 0B has got in.
    EXPECT_EQ(ASN1_INTEGER_get(X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, 0))), 0x0C);
  }
}

// Times at the last value of each field are signed as OpenSSL reads them; a time that is no time is refused
// by the call that gives it, whether thisUpdate, nextUpdate or a revocation date, and nothing is signed.
TEST_F(RevocationLists, OnlyTimesThatAreTimesAreSigned) {
  const u8 serial[] = {0x01};
  // In order: no digits, month 13, 32 January, 29 February in a common year, hour 24, minute 60,
  // second 60, a letter in the last place, and 13 digits instead of 14.
  for (const char* wrong : {"garbage", "20241301000000", "20240132000000", "20230229000000", "20240101240000",
                            "20240101006000", "20240101000060", "2024010100000a", "2024010100000"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), wrong, ""), kFailed);
    EXPECT_THAT(support::logged(), ::testing::HasSubstr("time text error"));
    // The same text now as nextUpdate, behind a thisUpdate that is valid, so this refusal is about
    // the second time.
    EXPECT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), "20240101000000", wrong), kFailed);
    // A list with a good entry is under way when the wrong revocation date comes; the finish below
    // shows that it is dropped and not signed without the refused entry.
    begin();
    ASSERT_EQ(add({0x02}), kOk);
    EXPECT_EQ(Crl_Add_Revoked(serial, 1, wrong, 0, 0, 0, ""), kFailed);
    std::vector<u8> der;
    EXPECT_EQ(finish(&der), kFailed);
    begin();
    // The invalidity date is checked because its mask bit is set, and refusing it drops the list
    // in the same way.
    EXPECT_EQ(add({0x03}, kCrlEntryInvalidityDate, 0, 0, wrong), kFailed);
    EXPECT_EQ(finish(&der), kFailed);
  }

  // A time may come with or without its Z. 2024 is a leap year, so 29 February stands.
  ASSERT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, SIXTEEN("CN"), "20241231235959", "20240229235959Z"), kOk);
  // 2000 is a leap year although it ends a century, because 400 divides it.
  ASSERT_EQ(Crl_Add_Revoked(serial, 1, "20000229000000", 0, 0, 0, ""), kOk);
  // Years far outside UTCTime: 1900 as a revocation date here, and 2100 as an invalidity date in
  // the next entry.
  ASSERT_EQ(Crl_Add_Revoked(serial, 1, "19000131000000", kCrlEntryInvalidityDate, 0, 0, "20240229235959Z"),
            kOk);
  ASSERT_EQ(Crl_Add_Revoked(serial, 1, "20240101000000", kCrlEntryInvalidityDate, 0, 0, "21001231000000"),
            kOk);
  std::vector<u8> der;
  ASSERT_EQ(finish(&der), kOk) << support::logged();
  const CrlPtr theirs = openssl_crl(der);
  ASSERT_NE(theirs, nullptr);
  const auto fields = [](const ASN1_TIME* time) {
    std::tm t{};
    // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda has to return
    // one.
    EXPECT_EQ(ASN1_TIME_to_tm(time, &t), 1);
    // tm counts years from 1900 and months from 0, so both are brought back to calendar numbers.
    return std::vector<int>{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  };
  using ::testing::ElementsAre;
  EXPECT_THAT(fields(X509_CRL_get0_lastUpdate(theirs.get())), ElementsAre(2024, 12, 31, 23, 59, 59));
  EXPECT_THAT(fields(X509_CRL_get0_nextUpdate(theirs.get())), ElementsAre(2024, 2, 29, 23, 59, 59));
  const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(theirs.get());
  ASSERT_EQ(sk_X509_REVOKED_num(revoked), 3);
  // Entry 0 was added without an invalidity date, so the check covers 1 and 2. The second was
  // given without a Z and has one in the list.
  for (const auto& [at, text] : {std::pair{1, "20240229235959Z"}, std::pair{2, "21001231000000Z"}}) {
    ASN1_GENERALIZEDTIME* date = static_cast<ASN1_GENERALIZEDTIME*>(
        X509_REVOKED_get_ext_d2i(sk_X509_REVOKED_value(revoked, at), NID_invalidity_date, nullptr, nullptr));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(ASN1_TIME_check(date), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(date)),
                          static_cast<size_t>(ASN1_STRING_length(date))),
              text);
    ASN1_GENERALIZEDTIME_free(date);
  }
  EXPECT_THAT(fields(X509_REVOKED_get0_revocationDate(sk_X509_REVOKED_value(revoked, 0))),
              ElementsAre(2000, 2, 29, 0, 0, 0));
  EXPECT_THAT(fields(X509_REVOKED_get0_revocationDate(sk_X509_REVOKED_value(revoked, 1))),
              ElementsAre(1900, 1, 31, 0, 0, 0));
}

// The conversion that writes an entry's invalidity date refuses one that is no time, as a list read with
// such a date would give it to be signed again.
TEST_F(RevocationLists, AnInvalidityDateThatIsNoTimeIsNotWritten) {
  for (const auto& [date, status] : {std::pair{"20240229235959", kOk}, std::pair{"20240229235959Z", kOk},
                                     std::pair{"garbage", kFailed}, std::pair{"20230229235959Z", kFailed}}) {
    // Filled by hand and passed to the conversion directly, because Crl_Add_Revoked refuses such a
    // date before it gets this far.
    USER_CRL_ENTRY_EXTENSIONS user{};
    user.hasInvalidityDate = 1;
    std::strcpy(user.invalidity.date, date);
    Owned<DATA_BUFFER> der;
    EXPECT_EQ(u2l_CRL_ENTRY_EXTENSIONS(&user, der.out()), status) << date;
    if (status == kOk) {
      // Both valid forms end in the same bytes: the Z is added when it is missing and not doubled
      // when it is there. 18 0F is a GeneralizedTime of 15 characters.
      EXPECT_THAT(to_hex(view(*der)), ::testing::EndsWith("18 0F " + to_hex(bytes_of("20240229235959Z"))));
    } else {
      EXPECT_THAT(support::logged(), ::testing::HasSubstr("(913, 1, time text error)")) << date;
    }
  }
}

// A Crl_Finish that is refused, for whatever reason, changes nothing that the list reads: after a parse the
// entries still come from where the cursor stood and the extensions are those of the list read. A list
// refused can still be signed.
TEST_F(RevocationLists, ARefusedFinishLeavesTheListAsItReads) {
  begin();
  ASSERT_EQ(add({0x01}), kOk);
  ASSERT_EQ(add({0x02}), kOk);
  std::vector<u8> read;
  // The list has the number 2C, critical, and no authority key identifier, so that whatever the
  // refused calls pass can be told apart from it.
  ASSERT_EQ(finish(&read, kCrlNumber, kCrlNumber, {0x2C}), kOk);
  const std::vector<u8> long_serial(129, 0x0A), serial = {0x0A};
  const std::string long_key(128, 'k');
  const struct {
    const char* what;
    u32 mask;
    // A reference, so the serials named in the rows must be variables that outlive the table.
    const std::vector<u8>& authoritySerial;
    std::vector<u8> number;
    // Empty stands for the test key, so that those rows fail for the reason they name and not for
    // want of a key.
    std::string key;
  } cases[] = {
      {"a key file that does not exist", 0, serial, {}, "no-such.key"},
      {"an authority serial of 129 bytes", kCrlAuthorityKeyIdentifier | kCrlNumber, long_serial, {0x07}, ""},
      {"a number of 129 bytes", kCrlAuthorityKeyIdentifier | kCrlNumber, serial, std::vector<u8>(129, 1), ""},
      {"a mask of no extension", 0x2, serial, {}, ""},
      {"a key name longer than its field", kCrlAuthorityKeyIdentifier, serial, {}, long_key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(parse(read).status, kOk);
    u8 first[128];
    u32 length = 0, mask = 0, critical = 0, reasons = 0;
    char date[64], invalidity[64];
    // Reads one entry so that the cursor stands in the middle; a refusal that rewound it would
    // make 01 appear again below.
    ASSERT_EQ(Crl_Next_Revoked(first, &length, date, &mask, &critical, &reasons, invalidity), kOk);
    std::vector<u8> out(1 << 16, 0xEE);
    u32 outLength = 0xEEEEEEEE;
    const std::string key = c.key.empty() ? testing::key_file() : c.key;
    // Passes the name AU, its own serial and number, and the mask as the critical flags too. None
    // of these may show in what the list reads afterwards.
    EXPECT_EQ(Crl_Finish(c.mask, c.mask, SIXTEEN("AU"), c.authoritySerial.data(), size32(c.authoritySerial),
                         c.number.data(), size32(c.number), key.c_str(), "", out.data(), &outLength),
              kFailed);
    EXPECT_EQ(outLength, 0xEEEEEEEEu);
    const std::vector<Entry> rest = entries();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].serial, "02");
    const Extensions e = extensions();
    EXPECT_EQ(e.mask, kCrlNumber);
    EXPECT_EQ(e.critical, kCrlNumber);
    EXPECT_EQ(e.number, "2C");
    // The list read has no authority, so a text here would be one kept from the refused call.
    EXPECT_EQ(e.issuer, "");
    EXPECT_EQ(e.serial, "");
  }
  // Refused, and then signed again with the extensions that it was read with.
  ASSERT_EQ(parse(read).status, kOk);
  const u8 none[] = {0x0A};
  std::vector<u8> out(1 << 16);
  u32 length = 0;
  ASSERT_EQ(Crl_Finish(0, 0, SIXTEEN("CN"), none, 1, nullptr, 0, "no-such.key", "", out.data(), &length),
            kFailed);
  std::vector<u8> again;
  ASSERT_EQ(finish(&again, kCrlNumber, kCrlNumber, {0x2C}), kOk);
  // An RSA signature with MD5 has no random part, so the same key over the same content gives the
  // same bytes; a lost entry or a changed extension would show.
  EXPECT_EQ(again, read);
}

TEST_F(RevocationLists, EveryFailedAllocationFailsCleanly) {
  // The key and its file are made once, before any allocation is made to fail.
  testing::key_file();
  std::vector<u8> der;
  support::sweep_allocations([&] {
    begin();
    if (add({1, 2}, kCrlEntryReason | kCrlEntryInvalidityDate, 0, kReasonCaCompromise) != kOk ||
        add({3}) != kOk) {
      // A failed step may leave entries behind, and beginning anew releases them, so a run does
      // not hand its blocks to the next.
      begin();
      return false;
    }
    const bool built = finish(&der, kCrlAuthorityKeyIdentifier | kCrlNumber) == kOk;
    if (!built) begin();
    return built;
  });
  // Reads what the sweep above left in der. A failed finish empties that vector, so it holds a
  // list when the last run there succeeded.
  support::sweep_allocations([&] {
    // The number of entries is part of success, because an allocation that fails inside
    // Crl_Next_Revoked just makes the walk shorter.
    const bool parsed = parse(der).status == kOk && entries().size() == 2;
    // Called whether or not the parse succeeded, to close the list before the next run.
    extensions();
    return parsed;
  });
}

// The presence scan goes by the tags alone: the element lists here hold empty elements under the tags that
// it looks at. After thisUpdate come at most nextUpdate, the entries and the extensions, in that order, and
// what stands after the extensions is not looked at.
TEST_F(RevocationLists, ThePresenceScanTakesTheOptionalPartsInTheirOrder) {
  struct Case {
    const char* elements;
    const char* outcome;  // the flags version, nextUpdate, entries, extensions; or the line logged
  };
  // Without a leading 02 the version is absent, and the first two 30 are the algorithm and the
  // issuer. A time after thisUpdate is nextUpdate, a 30 is the entries and A0 the extensions, so
  // 30 30 17 30 A0 gives 0011. A third time or a second 30 behind the entries is refused. In the
  // fourth row the 05 after A0 is passed over.
  for (const auto& [elements, outcome] : {
           Case{"02 00 30 00 30 00 17 00", "1000"},
           Case{"30 00 30 00 18 00 17 00 30 00 A0 00", "0111"},
           Case{"30 00 30 00 17 00 30 00 A0 00", "0011"},
           Case{"30 00 30 00 17 00 17 00 30 00 A0 00 05 00", "0111"},
           Case{"30 00 30 00 17 00 A0 00", "0001"},
           Case{"04 00 30 00 30 00 17 00", "(906, 1, encode error)"},
           Case{"30 00 30 00 30 00", "(906, 7, encode error)"},
           Case{"30 00 30 00 17 00 05 00", "(906, 9, encode error)"},
           Case{"30 00 30 00 17 00 17 00 17 00", "(906, 10, encode error)"},
           Case{"30 00 30 00 17 00 17 00 30 00 30 00", "(906, 11, encode error)"},
       }) {
    SCOPED_TRACE(elements);
    const std::vector<u8> content = support::from_hex(elements);
    // A single length octet is enough, as the longest row has 14 bytes of content.
    std::vector<u8> der = {0x30, static_cast<u8>(content.size())};
    der.insert(der.end(), content.begin(), content.end());
    Owned<ASN1_SEQUENCE*> list;
    ASSERT_EQ(ASN1_Decode_Sequence(size32(der), der.data(), list.out()), kOk);
    // Zeroed, so a part that the scan does not mark as present reads as 0.
    CRL_TBS_CERT_LIST tbs{};
    if (Scan_Options_CRL_TBS_CERT_LIST(*list, &tbs) == kOk) {
      // Turns four flags of 0 or 1 into digits, so that one text compares them and a failure shows
      // which is wrong.
      const std::string flags = {static_cast<char>('0' + tbs.versionPresent),
                                 static_cast<char>('0' + tbs.nextUpdatePresent),
                                 static_cast<char>('0' + tbs.revokedCertificatesPresent),
                                 static_cast<char>('0' + tbs.crlExtensionsPresent)};
      EXPECT_EQ(flags, outcome);
    } else {
      EXPECT_THAT(support::logged(), ::testing::EndsWith(outcome));
    }
  }
}

}  // namespace
}  // namespace kfo
