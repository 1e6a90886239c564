/*
 * Checks the conversions of X.509 fields between three forms: flat user records, in-memory
 * structures that own their buffers, and DER bytes. Calls starting with u2l_ go from the user
 * record to the structure, those starting with l2u_ go back, and the Der_ calls move between
 * structure and bytes. Many tests run a value down and up again, so a mistake in either direction
 * shows as a difference. Refusals are mostly checked through the status and the text that the
 * fixture's log returns. Limits are tested in pairs, with the last accepted length or value next
 * to the first refused one.
 */
#include "tsapi/kfo/x509/fields.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <memory>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/owned.h"
#include "tsapi/kfo/x509/conversions.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;
using ::testing::HasSubstr;
using Fields = support::KfoTest;

// The name's slots after decoding, or the log.
std::string name_of(const std::string& hex) {
  const std::vector<u8> der = from_hex(hex);
  Owned<X500_NAME*> nodes;
  // A failed decode returns the log text in place of the slots, so one table of expected strings
  // can hold both good names and refusals.
  if (Der_Decode_X500_Name(size32(der), der.data(), nodes.out()) != kOk) return support::logged();
  USER_X500_NAME name{};
  l2u_X500_NAME(*nodes, &name);
  std::string text;
  for (u32 slot = 0; slot < kNameSlots; ++slot) {
    // Empty slots are left out, so a name with only a commonName of AB reads "4=AB;", where 4 is
    // the slot index and not part of the OID.
    if (name.slot[slot][0]) text += std::to_string(slot) + "=" + name.slot[slot] + ";";
  }
  return text;
}

// The second case reads as a SEQUENCE of 13 bytes, a SET of 11, a SEQUENCE of 9, the OID 55 04 03
// (commonName) and the PrintableString 41 42, which lands in slot 4 as "AB". Tags 13, 14 and 1E
// are accepted, with 1E taking two bytes per character. Tag 0C (UTF8String) is refused.
TEST_F(Fields, NamesDecodeByTheirStringTypes) {
  struct Case {
    const char* der;
    const char* slots;
  };
  for (const auto& [der, slots] : {
           Case{"30 00", ""},
           Case{"30 0D 31 0B 30 09 06 03 55 04 03 13 02 41 42", "4=AB;"},
           Case{"30 0D 31 0B 30 09 06 03 55 04 03 14 02 41 42", "4=AB;"},
           Case{"30 0D 31 0B 30 09 06 03 55 04 03 1E 02 00 41", "4=A;"},
           // The first and the last slot of the table: countryName and telexNumber.
           Case{"30 0D 31 0B 30 09 06 03 55 04 06 13 02 43 4E", "0=CN;"},
           Case{"30 0D 31 0B 30 09 06 03 55 04 15 13 02 37 37", "15=77;"},
           // Two attributes in one RDN: the first one counts. Two commonNames: the later one.
           Case{"30 18 31 16 30 09 06 03 55 04 03 13 02 41 42 30 09 06 03 55 04 0A 13 02 43 44", "4=AB;"},
           Case{"30 1A 31 0B 30 09 06 03 55 04 03 13 02 41 42 31 0B 30 09 06 03 55 04 03 13 02 43 44",
                "4=CD;"},
           Case{"30 0D 31 0B 30 09 06 03 55 04 03 0C 02 41 42", "type error)"},
           Case{"30 0D 31 0B 30 09 06 03 55 04 05 13 02 41 42", "(102, 1, "},
           Case{"30", "(208, 1, der_x500_name length error, encode error)"},
       }) {
    // The match is on a substring, so a refusal needs to quote just the stable part of its log
    // record.
    EXPECT_THAT(name_of(der), HasSubstr(slots)) << der;
  }
}

TEST_F(Fields, SlotsAreWrittenInTheirOrder) {
  USER_X500_NAME name{};
  // Slots 13 and 14 are filled because the encoding does not follow their index. The expected
  // bytes put slot 14 first (55 04 14, "T") and slot 13 after it (55 04 12, "B"). Each letter is
  // written as a BMPString of two bytes, so "T" becomes 00 54.
  std::strcpy(name.slot[13], "B");
  std::strcpy(name.slot[14], "T");
  Owned<X500_NAME*> nodes;
  ASSERT_EQ(u2l_X500_NAME(&name, nodes.out()), kOk);
  Owned<DATA_BUFFER> der;
  ASSERT_EQ(Der_Encode_X500_Name(*nodes, der.out()), kOk);
  EXPECT_EQ(to_hex(view(*der)),
            "30 1A 31 0B 30 09 06 03 55 04 14 1E 02 00 54 31 0B 30 09 06 03 55 04 12 1E 02 00 42");
  // Every slot, the last too, is written and read back into its own place.
  USER_X500_NAME full{};
  // Each slot gets its own text, "s0" to "s15", so two slots exchanged on the way down or up
  // cannot compare equal.
  for (u32 slot = 0; slot < kNameSlots; ++slot)
    std::strcpy(full.slot[slot], ("s" + std::to_string(slot)).c_str());
  ASSERT_EQ(u2l_X500_NAME(&full, nodes.out()), kOk);
  ASSERT_EQ(Der_Encode_X500_Name(*nodes, der.out()), kOk);
  Owned<X500_NAME*> decoded;
  ASSERT_EQ(Der_Decode_X500_Name(der->length, der->data, decoded.out()), kOk);
  USER_X500_NAME back{};
  ASSERT_EQ(l2u_X500_NAME(*decoded, &back), kOk);
  for (u32 slot = 0; slot < kNameSlots; ++slot) EXPECT_STREQ(back.slot[slot], full.slot[slot]) << slot;
  // 255 characters and the NUL at index 255 are the longest text that converts.
  std::memset(name.slot[4], 'a', 255);
  name.slot[4][255] = '\0';
  ASSERT_EQ(u2l_X500_NAME(&name, nodes.out()), kOk);
  // Index 255 is now a letter as well, so the NUL that ended the text is gone and the conversion
  // has to refuse the slot.
  std::memset(name.slot[4], 'a', 256);
  EXPECT_EQ(u2l_X500_NAME(&name, nodes.out()), kFailed);
}

TEST_F(Fields, AlgorithmsCarryParametersAndHaveUids) {
  // The two encodings hold the same OID and differ in the trailing NULL, 05 00, which also raises
  // the outer length from 0B to 0D. The decoder refuses the one without parameters.
  const std::vector<u8> bare = from_hex("30 0B 06 09 2A 86 48 86 F7 0D 01 01 04");
  const std::vector<u8> with_null = from_hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 04 05 00");
  Owned<X509_ALG_ID> id;
  EXPECT_EQ(Der_Decode_X509_Alg_Id(size32(bare), bare.data(), id.out()), kFailed);
  ASSERT_EQ(Der_Decode_X509_Alg_Id(size32(with_null), with_null.data(), id.out()), kOk);
  // Parameters are kept as a whole element, tag and length included, so a NULL is two bytes and
  // not an empty buffer.
  EXPECT_EQ(to_hex(view(id->parameters)), "05 00");
  USER_X509_ALG_ID user{};
  ASSERT_EQ(l2u_signature(&*id, &user), kOk);
  EXPECT_EQ(user.Uid, kUidMd5WithRsa);

  u8 oidValue = 0;
  u32 uid = 0;
  // The pair is checked in both directions, since a Uid and an OID value are different numbers for
  // the same algorithm.
  EXPECT_EQ(Algorithm_Uid2Oid(4, &oidValue), kOk);
  EXPECT_EQ(oidValue, kOidRsaEncryption);
  EXPECT_EQ(Algorithm_Oid2Uid(kOidRsaEncryption, &uid), kOk);
  EXPECT_EQ(uid, 4u);
  // Neither lookup is total: Uid 5 has no OID value, and the SHA-1 with RSA OID value has no Uid,
  // so callers must check the status.
  EXPECT_EQ(Algorithm_Uid2Oid(5, &oidValue), kFailed);
  EXPECT_EQ(Algorithm_Oid2Uid(kOidSha1WithRsaEncryption, &uid), kFailed);
}

TEST_F(Fields, TimesAndSerialsConvertWithinTheirFields) {
  struct Case {
    const char* user;
    u8 type;
    const char* text;
  };
  // Years 1950 to 2049 fit the two-digit UTCTime. The cases sit on its edges: 2049 becomes
  // "49...", while 2050 and 1949 keep four digits as GeneralizedTime. A Z already in the user text
  // is accepted and not doubled.
  for (const auto& [user, type, text] : {Case{"20491231235959", kUtcTime, "491231235959Z"},
                                         Case{"20500101000000", kGeneralizedTime, "20500101000000Z"},
                                         Case{"19491231235959", kGeneralizedTime, "19491231235959Z"},
                                         Case{"20491231235959Z", kUtcTime, "491231235959Z"}}) {
    X509_TIME time{};
    EXPECT_EQ(u2l_X509_TIME(user, &time), kOk) << user;
    EXPECT_EQ(time.type, type) << user;
    EXPECT_STREQ(time.text, text) << user;
  }
  // Reading back needs the same pivot: 49 expands to 2049 and 50 to 1950.
  for (const auto& [text, user] :
       {std::pair{"491231235959Z", "20491231235959"}, std::pair{"500101000000Z", "19500101000000"}}) {
    X509_TIME time{kUtcTime, {}};
    std::strcpy(time.text, text);
    // Room for 14 digits and the NUL, as the user form carries no Z.
    char back[15];
    EXPECT_EQ(l2u_X509_TIME(&time, back), kOk);
    EXPECT_STREQ(back, user);
  }
  // A revocation list's time of neither type is refused; the validity reads its notAfter as a
  // GeneralizedTime all the same.
  X509_VALIDITY validity{{kUtcTime, "491231235959Z"}, {2, "20500101000000Z"}};
  // The old text makes the later check meaningful: a refused conversion must leave an empty
  // string, not what the caller had there before.
  char back[15] = "stale";
  EXPECT_EQ(l2u_X509_TIME(&validity.notAfter, back), kFailed);
  EXPECT_STREQ(back, "");
  // The expected words must match the log's spelling letter for letter.
  EXPECT_THAT(support::logged(), HasSubstr("tiem type error"));
  char notBefore[15];
  EXPECT_EQ(l2u_X509_VALIDITY(&validity, notBefore, back), kOk);
  EXPECT_STREQ(back, "20500101000000");
  // An empty time cannot be written; the line names the primitive of its type.
  validity.notAfter = {kGeneralizedTime, ""};
  Owned<DATA_BUFFER> der;
  // notBefore still holds a valid UTCTime, so the failure can come from notAfter alone.
  EXPECT_EQ(Der_Encode_Validity(&validity, der.out()), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("(209, 4, ASN1_Encode_GeneralizedTime)"));
  USER_SERIAL_NUMBER serial{};
  // These are the lengths just outside the accepted range of 1 to 128. With length 0 the vector
  // may hand out a null pointer, so the length has to decide without a look at the data.
  for (const u32 length : {0u, 129u}) {
    const std::vector<u8> bytes(length, 1);
    const DATA_BUFFER buffer{length, const_cast<u8*>(bytes.data())};
    EXPECT_EQ(l2u_serialNumber(&buffer, &serial), kFailed);
    EXPECT_THAT(support::logged(), HasSubstr("serial number error"));
  }
}

// A user time is a second that there is: each field is taken at its last value and refused at the next one,
// 29 February only in a leap year, and every position must hold a digit. A refused time leaves the record as
// it was, and the validity refuses it on either side.
TEST_F(Fields, OnlyATimeThatIsATimeIsTaken) {
  // The years 2000 and 2024 show both leap rules, division by 400 and by 4. Years 0001 and 9999
  // are the outer ends of the four-digit form.
  const char* const taken[] = {
      "20241231235959", "20240131000000", "20240229120000", "20000229120000", "20230228120000",
      "20240430000000", "20240101000000", "00010101000000", "99991231235959", "20240101000000Z",
  };
  const char* const refused[] = {
      "20241301000000",  // month 13
      "20240001000000",  // month 0
      "20240132000000",  // 32 January
      "20240100000000",  // day 0
      "20230229120000",  // 29 February of a common year
      "19000229120000",  // a century that is not a leap year
      "20240431000000",  // 31 April
      "20240101240000",  // hour 24
      "20240101236000",  // minute 60
      "20240101235960",  // second 60
      "2024010100000",   // 13 digits
      "202401010000000", "20240101000000z", "20240101000000ZZ", "20240101000000+0800", "garbage", "",
  };
  for (const char* text : taken) {
    X509_TIME time{};
    EXPECT_EQ(u2l_X509_TIME(text, &time), kOk) << text;
    char back[15];
    ASSERT_EQ(l2u_X509_TIME(&time, back), kOk) << text;
    // The first 14 characters are compared because one accepted text ends in Z, which the way back
    // drops.
    EXPECT_EQ(std::string(back), std::string(text).substr(0, 14));
  }
  std::vector<std::string> wrong(std::begin(refused), std::end(refused));
  // A character just below and just above the digits, and a letter, in each position in turn.
  for (size_t at = 0; at < 14; ++at) {
    // '/' and ':' are the neighbours of '0' and '9' in ASCII, so a range check that is off by one
    // at either end is caught. Three characters in 14 positions add 42 texts to the list.
    for (const char c : {'/', ':', 'a'}) {
      std::string text = "20241231235959";
      text[at] = c;
      wrong.push_back(text);
    }
  }
  for (const std::string& text : wrong) {
    // The record starts with recognisable content, so a partial write before the refusal would be
    // seen.
    X509_TIME time{kUtcTime, "untouched"};
    EXPECT_EQ(u2l_X509_TIME(text.c_str(), &time), kFailed) << text;
    EXPECT_THAT(support::logged(), HasSubstr("(926, 1, time text error)")) << text;
    EXPECT_STREQ(time.text, "untouched");
    X509_VALIDITY validity{};
    // The wrong text is passed first as notBefore and then as notAfter, with a valid time on the
    // other side. The second number of the log record, 1 or 2, tells which side was refused.
    EXPECT_EQ(u2l_X509_VALIDITY(text.c_str(), "20240101000000", &validity), kFailed) << text;
    EXPECT_THAT(support::logged(), HasSubstr("(307, 1, u2l_X509_TIME)"));
    EXPECT_EQ(u2l_X509_VALIDITY("20240101000000", text.c_str(), &validity), kFailed) << text;
    EXPECT_THAT(support::logged(), HasSubstr("(307, 2, u2l_X509_TIME)"));
  }
}

// Each field takes what its room holds, on the way down and on the way up, and refuses one byte more.
TEST_F(Fields, EachFieldTakesItsRoomAndNoMore) {
  // One byte more than the largest limit in the table, so even the refused lengths point at real
  // memory. The non-zero filler lets a check of the last byte prove that it was copied.
  const std::vector<u8> bytes(1025, 0x5A);
  // The buffer borrows the vector's bytes and owns nothing. The cast is needed because the
  // structure's pointer is not const.
  const auto buffer = [&](u32 length) { return DATA_BUFFER{length, const_cast<u8*>(bytes.data())}; };
  struct Case {
    const char* what;
    std::function<u32()> convert;
    u32 status;
  };
  const auto serial_up = [&](u32 length) {
    // The length is captured by value because it is a parameter that ends when the outer lambda
    // returns. The references are to locals of the test body, which outlive the calls made at its
    // end.
    return [&, length] {
      USER_SERIAL_NUMBER serial{};
      const DATA_BUFFER in = buffer(length);
      const u32 status = l2u_serialNumber(&in, &serial);
      // Status, length and last byte must all agree for kOk, so a conversion that reports success
      // after a shortened copy counts as failed. The status comes first, which keeps the index
      // from being used after a refusal.
      return status == kOk && serial.length == length && serial.bytes[length - 1] == 0x5A ? kOk : kFailed;
    };
  };
  const auto serial_down = [&](u16 length) {
    return [&, length] {
      USER_SERIAL_NUMBER serial{};
      std::fill(std::begin(serial.bytes), std::end(serial.bytes), 0x5A);
      serial.length = length;
      Owned<DATA_BUFFER> out;
      const u32 status = u2l_serialNumber(&serial, out.out());
      return status == kOk && out->length == length ? kOk : kFailed;
    };
  };
  const auto unique_up = [&](u32 length) {
    return [&, length] {
      USER_UNIQUE_ID id{};
      // The middle member is the count of unused bits, 0 here, so the bit string is made of whole
      // bytes.
      const BIT_DATA_BUFFER in{length, 0, const_cast<u8*>(bytes.data())};
      const u32 status = l2u_certUniqueID(&in, &id);
      return status == kOk && id.length == length ? kOk : kFailed;
    };
  };
  const auto unique_down = [&](u16 length) {
    return [&, length] {
      USER_UNIQUE_ID id{};
      id.length = length;
      Owned<BIT_DATA_BUFFER> out;
      const u32 status = u2l_certUniqueID(&id, out.out());
      return status == kOk && out->length == length ? kOk : kFailed;
    };
  };
  const auto key_up = [&](u32 length) {
    return [&, length] {
      // make_unique value-initialises the record, so the fields not set below start at zero.
      const auto key = std::make_unique<USER_X509_PUBLIC_KEY>();
      X509_PUBLIC_KEY in{};
      // An algorithm with a known Uid is set so that the length, and not a failed lookup, decides
      // the result.
      in.algorithm.algorithm.oidValue = kOidRsaEncryption;
      in.subjectPublicKey = buffer(length);
      const u32 status = l2u_subjectPublickeyInfo(&in, key.get());
      return status == kOk && key->keyLength == length ? kOk : kFailed;
    };
  };
  const auto key_down = [&](u16 length) {
    return [&, length] {
      const auto key = std::make_unique<USER_X509_PUBLIC_KEY>();
      key->keyLength = length;
      key->algorithm.Uid = kUidRsaEncryption;
      Owned<X509_PUBLIC_KEY> out;
      const u32 status = u2l_subjectPublicKeyInfo(key.get(), out.out());
      return status == kOk && out->subjectPublicKey.length == length ? kOk : kFailed;
    };
  };
  const auto parameters_up = [&](u32 length) {
    return [&, length] {
      const auto id = std::make_unique<USER_X509_ALG_ID>();
      X509_ALG_ID in{};
      in.algorithm.oidValue = kOidRsaEncryption;
      in.parameters = buffer(length);
      const u32 status = l2u_signature(&in, id.get());
      return status == kOk && id->parametersLength == length ? kOk : kFailed;
    };
  };
  const auto parameters_down = [&](u16 length) {
    return [&, length] {
      const auto id = std::make_unique<USER_X509_ALG_ID>();
      // The way down needs the Uid for the same reason, as it has to be turned into an OID value.
      id->Uid = kUidRsaEncryption;
      id->parametersLength = length;
      Owned<X509_ALG_ID> out;
      const u32 status = u2l_signature(id.get(), out.out());
      return status == kOk && out->parameters.length == length ? kOk : kFailed;
    };
  };
  const auto version = [](u8 value) {
    return [value] {
      // 9 is a value that no case passes, so an output left unwritten cannot look like a
      // successful conversion.
      u8 down = 9;
      const auto tbs = std::make_unique<USER_X509_TBS_CERT>();
      const u32 statusDown = u2l_version(value, &down), statusUp = l2u_version(value, tbs.get());
      // Both directions must accept the same versions, whatever the case expects: 2 passes both
      // ways and 3 fails both ways.
      EXPECT_EQ(statusDown, statusUp) << static_cast<int>(value);
      return statusDown == kOk && down == value && tbs->version == value ? kOk : kFailed;
    };
  };
  // The limits are not the same in both directions for each field. Serials (128) and parameters
  // (1,024) match, but a unique identifier is read up to 127 bytes and written up to 128, and a
  // key is read up to 1,023 and written up to 1,024.
  const Case cases[] = {
      {"a serial of 128 bytes read", serial_up(128), kOk},
      {"a serial of 129 bytes read", serial_up(129), kFailed},
      {"a serial of 128 bytes written", serial_down(128), kOk},
      {"a serial of 129 bytes written", serial_down(129), kFailed},
      {"a unique identifier of 127 bytes read", unique_up(127), kOk},
      {"a unique identifier of 128 bytes read", unique_up(128), kFailed},
      {"a unique identifier of 128 bytes written", unique_down(128), kOk},
      {"a unique identifier of 129 bytes written", unique_down(129), kFailed},
      {"a key of 1,023 bytes read", key_up(1023), kOk},
      {"a key of 1,024 bytes read", key_up(1024), kFailed},
      {"a key of 1,024 bytes written", key_down(1024), kOk},
      {"a key of 1,025 bytes written", key_down(1025), kFailed},
      {"parameters of 1,024 bytes read", parameters_up(1024), kOk},
      {"parameters of 1,025 bytes read", parameters_up(1025), kFailed},
      {"parameters of 1,024 bytes written", parameters_down(1024), kOk},
      {"parameters of 1,025 bytes written", parameters_down(1025), kFailed},
      {"version 2", version(2), kOk},
      {"version 3", version(3), kFailed},
  };
  // The closures run here, and the label names the case, since the status alone would not tell
  // which one failed.
  for (const Case& c : cases) EXPECT_EQ(c.convert(), c.status) << c.what;
}

// A copy takes each field from its own source: every field of the record set, and each unlike the others.
// What the copy does not take (version, names, validity, the presence flags) stays as the emptying left it.
TEST_F(Fields, EachCopyTakesEveryFieldFromItsOwnSource) {
  const auto bytes = [](const char* hex) { return from_hex(hex); };
  // No two of these byte strings are equal, so a field filled from its neighbour's source shows up
  // in the comparisons below.
  const std::vector<u8> serial = bytes("01 02"), signatureOid = bytes("2A 86 48 86 F7 0D 01 01 04"),
                        signatureParameters = bytes("05 00"), keyOid = bytes("2A 86 48 86 F7 0D 01 01 01"),
                        keyParameters = bytes("04 01 AA"), key = bytes("30 03 02 01 03"),
                        issuerId = bytes("A1 A2"), subjectId = bytes("B1 B2 B3"), extensions = bytes("A3 00");
  Owned<X509_TBS_CERT> from;
  from->version = 2;
  ASSERT_EQ(copy_DATA_BUFFER(&from->serialNumber, size32(serial), serial.data()), kOk);
  ASSERT_EQ(copy_X509_ALG_ID(&from->signature, kOidMd5WithRsaEncryption, size32(signatureOid),
                             signatureOid.data(), size32(signatureParameters), signatureParameters.data()),
            kOk);
  ASSERT_EQ(
      copy_X509_PUBLIC_KEY(&from->subjectPublicKeyInfo, kOidRsaEncryption, size32(keyOid), keyOid.data(),
                           size32(keyParameters), keyParameters.data(), size32(key), key.data()),
      kOk);
  // The unused-bit counts, 3 here and 5 for the subject, differ as well, so a count lost or
  // exchanged is noticed even when the bytes are right.
  ASSERT_EQ(copy_BIT_DATA_BUFFER(&from->issuerUniqueID, size32(issuerId), 3, issuerId.data()), kOk);
  ASSERT_EQ(copy_BIT_DATA_BUFFER(&from->subjectUniqueID, size32(subjectId), 5, subjectId.data()), kOk);
  ASSERT_EQ(copy_DATA_BUFFER(&from->extensions, size32(extensions), extensions.data()), kOk);
  // Both names get a real node. Without it, the null pointers expected in the copy would prove
  // nothing, because the source would have been null too.
  for (X500_NAME** name : {&from->issuer, &from->subject}) {
    ASSERT_EQ(new_X500_NAME(name), kOk);
    (*name)->type.oidValue = kOidCommonName;
  }
  from->validity = {{kUtcTime, "260101000000Z"}, {kGeneralizedTime, "20600101000000Z"}};
  // The flags are set for the same purpose: zeros in the copy then mean that they were not taken
  // over.
  from->versionPresent = from->issuerUniqueIDPresent = from->subjectUniqueIDPresent =
      from->extensionsPresent = 1;

  Owned<X509_TBS_CERT> to;
  ASSERT_EQ(copy_X509_TBS_CERT(to.out(), &*from), kOk);
  EXPECT_EQ(to_hex(view(to->serialNumber)), "01 02");
  EXPECT_EQ(to->signature.algorithm.oidValue, kOidMd5WithRsaEncryption);
  EXPECT_EQ(to_hex(view(to->signature.algorithm.value)), to_hex(signatureOid));
  EXPECT_EQ(to_hex(view(to->signature.parameters)), "05 00");
  const X509_PUBLIC_KEY& copied = to->subjectPublicKeyInfo;
  EXPECT_EQ(copied.algorithm.algorithm.oidValue, kOidRsaEncryption);
  EXPECT_EQ(to_hex(view(copied.algorithm.algorithm.value)), to_hex(keyOid));
  EXPECT_EQ(to_hex(view(copied.algorithm.parameters)), "04 01 AA");
  EXPECT_EQ(to_hex(view(copied.subjectPublicKey)), "30 03 02 01 03");
  EXPECT_EQ(to_hex(view(to->issuerUniqueID)), "A1 A2");
  EXPECT_EQ(to->issuerUniqueID.unusedBits, 3u);
  EXPECT_EQ(to_hex(view(to->subjectUniqueID)), "B1 B2 B3");
  EXPECT_EQ(to->subjectUniqueID.unusedBits, 5u);
  EXPECT_EQ(to_hex(view(to->extensions)), "A3 00");
  // Deep: no block is shared with the source.
  EXPECT_NE(to->serialNumber.data, from->serialNumber.data);
  EXPECT_NE(copied.subjectPublicKey.data, from->subjectPublicKeyInfo.subjectPublicKey.data);
  EXPECT_EQ(to->version, 0);
  EXPECT_EQ(to->issuer, nullptr);
  EXPECT_EQ(to->subject, nullptr);
  EXPECT_STREQ(to->validity.notBefore.text, "");
  EXPECT_STREQ(to->validity.notAfter.text, "");
  // A single flag carried over would make the sum 1.
  EXPECT_EQ(
      to->versionPresent + to->issuerUniqueIDPresent + to->subjectUniqueIDPresent + to->extensionsPresent, 0);

  // The labels of the buffers' own copies.
  ASN1_TYPE type{};
  ASSERT_EQ(copy_ASN1_TYPE(&type, 0x13, size32(serial), serial.data()), kOk);
  EXPECT_EQ(type.tag, 0x13);
  EXPECT_EQ(to_hex(view(type.value)), "01 02");
  // This is a plain local without an Owned around it, so its copied block has to be freed by hand,
  // as does the one in the object identifier below.
  free_ASN1_TYPE(&type);
  ASN1_OBJECT_ID id{};
  // The bytes do not encode commonName on purpose of the check: the copy takes the OID value and
  // the bytes as given and does not compare them.
  ASSERT_EQ(copy_ASN1_OBJECT_ID(&id, kOidCommonName, size32(keyParameters), keyParameters.data()), kOk);
  EXPECT_EQ(id.oidValue, kOidCommonName);
  EXPECT_EQ(to_hex(view(id.value)), "04 01 AA");
  free_ASN1_OBJECT_ID(&id);
}

TEST_F(Fields, TheSignedPartIsWalkedInItsOrder) {
  // A version that is not the first element.
  const std::vector<u8> late_version = from_hex("30 08 02 01 01 A0 03 02 01 02");
  Owned<X509_TBS_CERT> tbs;
  EXPECT_EQ(Der_Decode_X509_Tbs_Cert(size32(late_version), late_version.data(), tbs.out()), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("Der_Decode_Version"));
  const std::vector<u8> empty = from_hex("30 00");
  // The sequence is well formed but has no elements, so the walk fails for want of a first one.
  EXPECT_EQ(Der_Decode_X509_Tbs_Cert(2, empty.data(), tbs.out()), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("p==NULL"));
}

// A time's text fills its field up to 31 characters and the NUL, and one character more is refused. A unique
// identifier that is its tag alone is refused by its length, before a bit string is looked for.
TEST_F(Fields, ATimeTakesItsRoomAndAUniqueIdNeedsItsContent) {
  // The text is 14 digits, a dot, the fraction and a Z: 15 fraction digits give 31 characters, and
  // 16 give 32.
  for (const auto& [fraction, status] : {std::pair{15u, kOk}, std::pair{16u, kFailed}}) {
    const std::string text = "20261231235959." + std::string(fraction, '5') + "Z";
    // 0x18 is the GeneralizedTime tag. One length byte is enough because both texts are shorter
    // than 128 characters.
    std::vector<u8> der = {0x18, static_cast<u8>(text.size())};
    der.insert(der.end(), text.begin(), text.end());
    const DATA_BUFFER buffer{size32(der), der.data()};
    X509_TIME time{};
    EXPECT_EQ(Der_Decode_X509_TIME(&buffer, &time), status) << text.size();
    if (status == kOk) {
      EXPECT_EQ(std::string(time.text), text);
    }
  }
  // Both decoders share one signature, so a function pointer and the expected log record are all
  // that differs between the two cases.
  const struct {
    u32 (*decode)(u32, u8*, BIT_DATA_BUFFER*);
    const char* line;
  } unique[] = {{Der_Decode_X509_issuerUniqueID, "(216, 1, ASN1_Decode_Bit_String)"},
                {Der_Decode_X509_subjectUniqueID, "(218, 1, ASN1_Decode_Bit_String)"}};
  for (const auto& [decode, line] : unique) {
    // The same byte serves both decoders, though 0x81 is the issuer's tag [1] and the subject's is
    // [2], because the length of 1 already settles the refusal.
    u8 tagOnly[] = {0x81};
    BIT_DATA_BUFFER id{};
    EXPECT_EQ(decode(1, tagOnly, &id), kFailed);
    EXPECT_THAT(support::logged(), HasSubstr(line));
  }
}

}  // namespace
}  // namespace kfo
