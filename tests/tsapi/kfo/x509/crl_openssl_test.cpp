// Revocation lists that the openssl program's certificate authority wrote, read by the flat functions and
// compared with OpenSSL's own reading of them.

#include <openssl/x509v3.h>

#include <gmock/gmock.h>

#include <ctime>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_ca.h"
#include "tsapi/kfo/x509/crl_flat.h"
#include "tsapi/kfo/x509/name_slots.h"

namespace kfo {
namespace {

using support::to_hex;
using Slots = std::array<std::string, kNameSlots>;

// All that the flat functions give for a list, from Crl_Parse to Crl_Get_Extensions.
struct Reading {
  // The status decides whether the rest means anything: after a failed Crl_Parse the other fields
  // stay zero or empty.
  u32 status, version, uid;
  std::string parameters;
  Slots issuer;
  std::string thisUpdate, nextUpdate;
  struct Entry {
    std::string serial, date;
    u32 mask;
  };
  std::vector<Entry> entries;
  u32 mask, critical;
  Slots authorityIssuer;
  std::string authoritySerial, number;
};

// Each row is copied up to its terminating zero, so two Slots compare by text and not by what lies
// behind it in the buffers.
Slots slots_of(const char (&texts)[kNameSlots][kSlotRoom]) {
  Slots slots;
  std::copy(std::begin(texts), std::end(texts), slots.begin());
  return slots;
}

// The calls take no handle and work on the list that Crl_Parse left in the library, so the order
// is fixed: parse, walk the entries to their end, then ask for the extensions.
Reading read_list(const std::vector<u8>& der) {
  Reading r{};
  u8 parameters[1024];
  u32 parametersLength = 0;
  char n[kNameSlots][kSlotRoom] = {}, thisUpdate[64] = "", nextUpdate[64] = "";
  r.status = Crl_Parse(der.data(), size32(der), &r.version, &r.uid, parameters, &parametersLength, n[0], n[1],
                       n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                       n[15], thisUpdate, nextUpdate);
  if (r.status != kOk) return r;
  r.parameters = to_hex({parameters, parametersLength});
  r.issuer = slots_of(n);
  r.thisUpdate = thisUpdate;
  r.nextUpdate = nextUpdate;
  for (;;) {
    u8 serial[128];
    u32 length = 0, mask = 0, critical = 0, reasons = 0;
    char date[64] = "", invalidity[64] = "";
    // A status other than kOk ends the walk, whether the entries ran out or one failed, so the
    // tests also check how many were read.
    if (Crl_Next_Revoked(serial, &length, date, &mask, &critical, &reasons, invalidity) != kOk) break;
    r.entries.push_back({to_hex({serial, length}), date, mask});
  }
  char a[kNameSlots][kSlotRoom] = {};
  u8 serial[128], number[128];
  u32 serialLength = 0, numberLength = 0;
  Crl_Get_Extensions(&r.mask, &r.critical, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                     a[11], a[12], a[13], a[14], a[15], serial, &serialLength, number, &numberLength);
  r.authorityIssuer = slots_of(a);
  r.authoritySerial = to_hex({serial, serialLength});
  r.number = to_hex({number, numberLength});
  return r;
}

// OpenSSL's reading of the parts.

Slots openssl_slots(const X509_NAME* name) {
  // Slots outside this table stay empty. An attribute that the library reads into another slot
  // therefore shows up as a difference.
  const std::pair<u32, int> attributes[] = {
      {kOidCountryName, NID_countryName},
      {kOidStateOrProvinceName, NID_stateOrProvinceName},
      {kOidLocalityName, NID_localityName},
      {kOidOrganizationName, NID_organizationName},
      {kOidOrganizationalUnitName, NID_organizationalUnitName},
      {kOidCommonName, NID_commonName},
      {kOidEmailAddress, NID_pkcs9_emailAddress},
  };
  Slots slots;
  for (const auto& [oid, nid] : attributes) {
    char text[kSlotRoom] = "";
    // When the attribute is absent OpenSSL returns -1 and leaves the buffer alone, so the initial
    // empty text is what counts.
    X509_NAME_get_text_by_NID(name, nid, text, sizeof text);
    slots[slot_of(oid)] = text;
  }
  return slots;
}

std::string openssl_time(const ASN1_TIME* time) {
  std::tm parts{};
  // This text can't equal a time from the library, so a time that OpenSSL rejects fails the
  // comparison.
  if (ASN1_TIME_to_tm(time, &parts) != 1) return "(no time)";
  char text[16];
  // Fourteen digits and the terminating zero, as in 20260201000000, fit the 16 characters.
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
  return text;
}

std::string openssl_number(const ASN1_INTEGER* number) {
  // Going through a BIGNUM drops the sign octet: the INTEGER content 00 80 comes out as 80, the
  // form in which the library hands out serials.
  BIGNUM* value = ASN1_INTEGER_to_BN(number, nullptr);
  std::vector<u8> bytes(static_cast<size_t>(BN_num_bytes(value)));
  BN_bn2bin(value, bytes.data());
  BN_free(value);
  return to_hex(bytes);
}

using CrlPtr = std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)>;

CrlPtr openssl_crl(const std::vector<u8>& der) {
  // d2i_X509_CRL advances the pointer it is given, hence the copy. A list that does not decode
  // gives a null pointer, which the tests check for.
  const u8* p = der.data();
  return {d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())), X509_CRL_free};
}

class ListsOfOpenSsl : public support::KfoTest {
 protected:
  // The folder must be declared before the CA, which is constructed from it; members are built in
  // this order and destroyed in reverse.
  support::TempFolder folder_;
  support::OpenSslCa ca_{folder_};
};

TEST_F(ListsOfOpenSsl, AListWithEntriesAndExtensionsReadsAsOpenSslReadsIt) {
  // 7F and 80: the second serial needs a zero octet in front of its INTEGER.
  const std::vector<std::string> serials = ca_.issue("/CN=Party", 3);
  // 81 is issued but not revoked, so a list that took in the certificates issued would have three
  // entries instead of two.
  ASSERT_THAT(serials, testing::ElementsAre("7F", "80", "81"));
  ca_.revoke("7F");
  ca_.revoke("80");
  const std::vector<u8> der = ca_.revocation_list();
  const CrlPtr theirs = openssl_crl(der);
  ASSERT_NE(theirs, nullptr);

  const Reading ours = read_list(der);
  ASSERT_EQ(ours.status, kOk) << support::logged();
  // Both sides give the encoded number, which is 1 for a version 2 list.
  EXPECT_EQ(ours.version, static_cast<u32>(X509_CRL_get_version(theirs.get())));
  EXPECT_EQ(ours.uid, kUidMd5WithRsa);
  // The DER NULL that accompanies an RSA signature algorithm.
  EXPECT_EQ(ours.parameters, "05 00");
  EXPECT_EQ(ours.issuer, openssl_slots(X509_CRL_get_issuer(theirs.get())));
  // Checked against a literal as well, since two readings that both came out empty would agree.
  EXPECT_EQ(ours.issuer[slot_of(kOidOrganizationName)], "Witness CA");
  EXPECT_EQ(ours.thisUpdate, openssl_time(X509_CRL_get0_lastUpdate(theirs.get())));
  EXPECT_EQ(ours.nextUpdate, openssl_time(X509_CRL_get0_nextUpdate(theirs.get())));

  const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(theirs.get());
  // Both counts are asserted before the loop, which indexes the two lists side by side.
  ASSERT_EQ(ours.entries.size(), 2u);
  ASSERT_EQ(sk_X509_REVOKED_num(revoked), 2);
  for (int i = 0; i < 2; ++i) {
    const X509_REVOKED* entry = sk_X509_REVOKED_value(revoked, i);
    const Reading::Entry& our = ours.entries[static_cast<size_t>(i)];
    EXPECT_EQ(our.serial, openssl_number(X509_REVOKED_get0_serialNumber(entry)));
    EXPECT_EQ(our.date, openssl_time(X509_REVOKED_get0_revocationDate(entry)));
    EXPECT_EQ(our.mask, 0u);
  }
  EXPECT_EQ(ours.entries[1].serial, "80");

  EXPECT_EQ(ours.mask, kCrlAuthorityKeyIdentifier | kCrlNumber);
  EXPECT_EQ(ours.critical, 0u);
  const std::unique_ptr<AUTHORITY_KEYID, decltype(&AUTHORITY_KEYID_free)> authority(
      static_cast<AUTHORITY_KEYID*>(
          X509_CRL_get_ext_d2i(theirs.get(), NID_authority_key_identifier, nullptr, nullptr)),
      AUTHORITY_KEYID_free);
  ASSERT_NE(authority, nullptr);
  // The key identifier, which the flat functions pass over, and no issuer and serial.
  EXPECT_NE(authority->keyid, nullptr);
  EXPECT_EQ(authority->issuer, nullptr);
  EXPECT_EQ(ours.authorityIssuer, Slots{});
  EXPECT_EQ(ours.authoritySerial, "");
  const std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> number(
      static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(theirs.get(), NID_crl_number, nullptr, nullptr)),
      ASN1_INTEGER_free);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(ours.number, openssl_number(number.get()));
  // 01 2C is 300, a number of two octets, so the order of the octets is tested too.
  EXPECT_EQ(ours.number, "01 2C");
}

// This format carries reasonCode as a BIT STRING; the ENUMERATED of the standard, which openssl writes, makes
// the list undecodable, and so does an invalidity date that comes with one.
TEST_F(ListsOfOpenSsl, ReasonsInTheStandardFormAreRefused) {
  const std::vector<std::string> serials = ca_.issue("/CN=Party", 2);
  ca_.revoke(serials[0], "-crl_reason superseded");
  ca_.revoke(serials[1], "-crl_compromise 20260105120000Z");
  const std::vector<u8> der = ca_.revocation_list();
  const CrlPtr theirs = openssl_crl(der);
  ASSERT_NE(theirs, nullptr);
  for (int i = 0; i < 2; ++i) {
    const X509_REVOKED* entry = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(theirs.get()), i);
    // OpenSSL finds a reason in both entries, so the list is sound by its reading and the failure
    // below comes from the form the library expects.
    EXPECT_GE(X509_REVOKED_get_ext_by_NID(entry, NID_crl_reason, -1), 0);
  }

  EXPECT_EQ(read_list(der).status, kFailed);
  // The log names the decoder that met the ENUMERATED where it wanted a BIT STRING.
  EXPECT_THAT(support::logged(), testing::HasSubstr("ASN1_Decode_Bit_String"));
  u32 unused = 0;
  // The failed parse left no list behind, so there is no entry to hand out.
  EXPECT_EQ(Crl_Next_Revoked(nullptr, &unused, nullptr, &unused, &unused, &unused, nullptr), kFailed);
}

}  // namespace
}  // namespace kfo
