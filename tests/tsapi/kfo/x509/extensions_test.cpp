/*
 * Checks the code that turns X.509 extension records into DER and back, comparing exact octets
 * written by hand. An encoding test hands a filled user record to a u2l writer, looks at the
 * extension the writer left at the tail of the context's list, and often gives the same context to
 * the matching l2u reader. A decoding test builds a one-extension list from hex, so that it can
 * present values the writers would not produce. Size limits are tried in pairs, the full field and
 * one more, and several results are also parsed by OpenSSL as an independent reader. Contexts
 * release their lists in a destructor, so a test may return early from an assertion.
 */
#include "tsapi/kfo/x509/extensions/extensions.h"

#include <gmock/gmock.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_answers.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;
using ::testing::HasSubstr;
using Extensions = support::KfoTest;

// A context whose list is being encoded, released at the end of the test whatever happens.
struct Context {
  // Starts zeroed, because the destructor hands it to the abort call even when an encoder failed
  // before adding anything to the list.
  CERT_EXTN_CONTEXT ctx{};
  ~Context() { Cert_X509_Extensions_Abort(&ctx); }
};

// Lets an expected value mix header octets in digits with readable text. The hex is upper case
// with one space between octets, the form in which the expected strings are written, since the
// comparison is of strings.
std::string hex_of(const char* text) { return to_hex(bytes_of(text)); }

// One row of the round trip: encode fills a fresh context, value is the exact extnValue expected
// at its tail, and decodes_back reads that same context again.
struct EncodeCase {
  const char* name;
  std::function<u32(CERT_EXTN_CONTEXT*)> encode;
  std::string value;  // "" when the encoding fails.
  // May be null, and then the row checks the encoding alone. It returns one bool for all its
  // conditions, so a failure names the row but not the field.
  std::function<bool(CERT_EXTN_CONTEXT*)> decodes_back;
};

// Builds a record in one expression so that it can be const. The caller must name User, since it
// cannot be deduced from a lambda; fields the lambda leaves alone stay zero.
template <typename User>
User with(const std::function<void(User&)>& fill) {
  User user{};
  fill(user);
  return user;
}

// Runs each row through writer, comparison and reader. The records are locals captured by
// reference in the table's lambdas, so they must be declared before the table and outlive the
// loop.
TEST_F(Extensions, ValuesHaveTheirByteForms) {
  // The time has fourteen digits and no zone letter. The writer adds the Z, so the expected value
  // holds 15 octets (0F) and the reader returns "20260101000000Z", not the text put in.
  const auto period = with<USER_XEXT_PrivateKeyUsagePeriod>([](auto& u) {
    u.hasNotBefore = 1;
    std::strcpy(u.notBefore, "20260101000000");
  });
  const auto policies = with<USER_XEXT_CertificatePolicies>([](auto& u) {
    u.count = 1;
    u.policyIdentifier[0][0] = 0x2A, u.policyIdentifier[0][1] = 0x03, u.policyIdentifier[0][2] = 0x04;
    u.policyIdentifierLength[0] = 3;
    std::strcpy(u.qualifier[0], "http://a.b/c");
  });
  // Takes the path length and the flag that says it is there separately, so that a path length of
  // 0 can be told from none.
  const auto basic = [](u8 cA, u32 path, u8 has) { return USER_XEXT_BasicConstraints{cA, path, has, 0}; };
  // Purposes 0 and 1 become the identifiers ending in 03 01 and 03 02, in that order. The reader
  // must then leave purpose 2 clear.
  const auto eku = with<USER_XEXT_ExtKeyUsage>([](auto& u) { u.purpose[0] = u.purpose[1] = 1; });
  const auto root = with<USER_SET_EXT_hashedRootKey>([](auto& u) {
    std::memset(u.rootKeyHash, 0xAB, 20);
    u.rootKeyHashLength = 20;
  });
  // The 29 octets in front of the digest. Their lengths fit a digest of 20 octets: 04 14 states
  // the 20, and 30 2F states 47, which is the remaining 27 octets of the prefix plus 20.
  const std::string prefix =
      "30 2F 30 2D 02 01 00 30 09 06 05 2B 0E 03 02 1A 05 00 30 07 06 05 67 2A 03 00 00 04 14";
  std::string digest;
  // Each octet brings its own leading space, so the result can be appended to the prefix without a
  // separator.
  for (int i = 0; i < 20; ++i) digest += " AB";

  const EncodeCase cases[] = {
      {"period, notBefore only",
       [&](CERT_EXTN_CONTEXT* c) { return u2l_XEXT_PrivateKeyUsagePeriod(c, &period); },
       "30 11 80 0F " + hex_of("20260101000000Z"),
       [](CERT_EXTN_CONTEXT* c) {
         // Checks the absent half too: notAfter must come back with its flag clear and as an empty
         // string.
         USER_XEXT_PrivateKeyUsagePeriod u{};
         u32 present = 0;
         return l2u_XEXT_PrivateKeyUsagePeriod(c, &u, &present) == kOk && present && u.hasNotBefore &&
                !u.hasNotAfter && std::string(u.notBefore) == "20260101000000Z" && u.notAfter[0] == 0;
       }},
      {"one policy with a CPS",
       [&](CERT_EXTN_CONTEXT* c) { return u2l_XEXT_CertificatePolicies(c, &policies); },
       "30 23 30 21 06 03 2A 03 04 30 1A 30 18 06 08 2B 06 01 05 05 07 02 01 16 0C " + hex_of("http://a.b/c"),
       [](CERT_EXTN_CONTEXT* c) {
         USER_XEXT_CertificatePolicies u{};
         u32 present = 0;
         return l2u_XEXT_CertificatePolicies(c, &u, &present) == kOk && u.count == 1 &&
                u.policyIdentifierLength[0] == 3 && std::string(u.qualifier[0]) == "http://a.b/c";
       }},
      {"basic, pathLen without cA",
       [&](CERT_EXTN_CONTEXT* c) {
         // The flag and the 5 are set but cA is not. The writer drops the path length without
         // failing, and what is left is the empty SEQUENCE.
         const auto u = basic(0, 5, 1);
         return u2l_XEXT_BasicConstraints(c, &u);
       },
       "30 00",
       [](CERT_EXTN_CONTEXT* c) {
         // Begins with every field nonzero, so the check passes only if the reader clears cA and
         // hasPathLen itself when the SEQUENCE is empty. A zeroed record would hide a reader that
         // leaves them alone.
         USER_XEXT_BasicConstraints u{1, 9, 1, 1};
         u32 present = 0;
         return l2u_XEXT_BasicConstraints(c, &u, &present) == kOk && !u.cA && !u.hasPathLen;
       }},
      {"basic, CA and 0",
       [&](CERT_EXTN_CONTEXT* c) {
         // A path length of 0 with its flag set is a real limit and must be written as 02 01 00,
         // not treated as missing.
         const auto u = basic(1, 0, 1);
         return u2l_XEXT_BasicConstraints(c, &u);
       },
       "30 06 01 01 FF 02 01 00", nullptr},
      {"basic, CA and 200",
       [&](CERT_EXTN_CONTEXT* c) {
         // 200 is C8, whose top bit would make a one-octet INTEGER negative. The writer has to put
         // 00 in front, which gives 02 02 00 C8.
         const auto u = basic(1, 200, 1);
         return u2l_XEXT_BasicConstraints(c, &u);
       },
       "30 07 01 01 FF 02 02 00 C8",
       [](CERT_EXTN_CONTEXT* c) {
         USER_XEXT_BasicConstraints u{};
         u32 present = 0;
         return l2u_XEXT_BasicConstraints(c, &u, &present) == kOk && u.cA && u.hasPathLen &&
                u.pathLenConstraint == 200;
       }},
      {"basic, CA and 256",
       [&](CERT_EXTN_CONTEXT* c) {
         // The smallest path length that no longer fits one octet. The writer refuses it, and the
         // reader refuses the same number in the next test.
         const auto u = basic(1, 256, 1);
         return u2l_XEXT_BasicConstraints(c, &u);
       },
       "", nullptr},
      {"key usage, three bits",
       [](CERT_EXTN_CONTEXT* c) {
         // Bit n of the record is named bit n of the BIT STRING, counted from the top of the first
         // octet. 0x061 has bits 0, 5 and 6, which give 80 + 04 + 02 = 86. The last bit used is 6,
         // so one bit is unused and the count octet is 01.
         const USER_XEXT_KeyUsage u{0x061, 0};
         return u2l_XEXT_KeyUsage(c, &u);
       },
       "03 02 01 86",
       [](CERT_EXTN_CONTEXT* c) {
         USER_XEXT_KeyUsage u{};
         u32 present = 0;
         return l2u_XEXT_KeyUsage(c, &u, &present) == kOk && u.keyUsage == 0x061;
       }},
      {"key usage, decipherOnly",
       [](CERT_EXTN_CONTEXT* c) {
         // Bit 8 is the first to need a second octet: 00 80, with seven unused bits. A writer that
         // stopped after one octet would lose it.
         const USER_XEXT_KeyUsage u{0x100, 0};
         return u2l_XEXT_KeyUsage(c, &u);
       },
       "03 03 07 00 80",
       [](CERT_EXTN_CONTEXT* c) {
         USER_XEXT_KeyUsage u{};
         u32 present = 0;
         return l2u_XEXT_KeyUsage(c, &u, &present) == kOk && u.keyUsage == 0x100;
       }},
      {"key usage, none",
       [](CERT_EXTN_CONTEXT* c) {
         // A key usage with no bit set is an error for the writer, not an empty BIT STRING.
         const USER_XEXT_KeyUsage u{0, 0};
         return u2l_XEXT_KeyUsage(c, &u);
       },
       "", nullptr},
      {"extended key usage", [&](CERT_EXTN_CONTEXT* c) { return u2l_XEXT_ExtKeyUsage(c, &eku); },
       "30 14 06 08 2B 06 01 05 05 07 03 01 06 08 2B 06 01 05 05 07 03 02",
       [](CERT_EXTN_CONTEXT* c) {
         USER_XEXT_ExtKeyUsage u{};
         u32 present = 0;
         return l2u_XEXT_ExtKeyUsage(c, &u, &present) == kOk && u.purpose[0] && u.purpose[1] && !u.purpose[2];
       }},
      {"Netscape type",
       [](CERT_EXTN_CONTEXT* c) {
         // Bits 0 and 1 become C0, the top two bits of the octet, with six unused.
         const USER_NE_EXT_CertType u{0x03, 0};
         return u2l_NE_EXT_CertType(c, &u);
       },
       "03 02 06 C0",
       [](CERT_EXTN_CONTEXT* c) {
         USER_NE_EXT_CertType u{};
         u32 present = 0;
         return l2u_NE_EXT_CertType(c, &u, &present) == kOk && u.certType == 0x03;
       }},
      {"Netscape type, none",
       [](CERT_EXTN_CONTEXT* c) {
         const USER_NE_EXT_CertType u{0, 0};
         return u2l_NE_EXT_CertType(c, &u);
       },
       "", nullptr},
      {"SET type, acq",
       [](CERT_EXTN_CONTEXT* c) {
         // Bit 9 is 40 in the second octet. Unlike the two bit strings above, the unused count
         // stays 00 here although the six low bits carry nothing, so the trailing zero bits are
         // not trimmed.
         const USER_SET_EXT_CertType u{0x200, 0};
         return u2l_SET_EXT_CertType(c, &u);
       },
       "03 03 00 00 40",
       [](CERT_EXTN_CONTEXT* c) {
         USER_SET_EXT_CertType u{};
         u32 present = 0;
         return l2u_SET_EXT_CertType(c, &u, &present) == kOk && u.certType == 0x200;
       }},
      {"SET type, none",
       [](CERT_EXTN_CONTEXT* c) {
         // Here an empty set is written, as two zero octets, where key usage and the Netscape type
         // fail. Code shared between the three has to keep that difference.
         const USER_SET_EXT_CertType u{0, 0};
         return u2l_SET_EXT_CertType(c, &u);
       },
       "03 03 00 00 00", nullptr},
      {"hashed root key", [&](CERT_EXTN_CONTEXT* c) { return u2l_SET_EXT_hashedRootKey(c, &root); },
       prefix + digest,
       [](CERT_EXTN_CONTEXT* c) {
         // Looks at the length and the twentieth octet, so a digest cut short is noticed.
         USER_SET_EXT_hashedRootKey u{};
         u32 present = 0;
         return l2u_SET_EXT_hashedRootKey(c, &u, &present) == kOk && u.rootKeyHashLength == 20 &&
                u.rootKeyHash[19] == 0xAB;
       }},
  };
  // Each row gets its own context, so the tail is the extension just written and nothing from an
  // earlier row can be found by the reader.
  for (const EncodeCase& c : cases) {
    Context context;
    const u32 status = c.encode(&context.ctx);
    // An empty expected value stands for a refusal. The loop must leave here, as the tail is only
    // meaningful after a successful encode.
    if (c.value.empty()) {
      EXPECT_EQ(status, kFailed) << c.name;
      continue;
    }
    ASSERT_EQ(status, kOk) << c.name << support::logged();
    // Compares the content of extnValue alone; identifier, critical flag and the outer OCTET
    // STRING header are not part of it.
    EXPECT_EQ(to_hex(view(context.ctx.tail->extnValue)), c.value) << c.name;
    if (c.decodes_back) {
      EXPECT_TRUE(c.decodes_back(&context.ctx)) << c.name;
    }
  }
}

// A decoding context of one extension with the value given.
struct Decoding : Context {
  // Makes the node by hand: append it, set the number of its identifier, look that number up, then
  // attach the value. The number has to be set before the lookup that uses it. EXPECT is used
  // since the ASSERT macros return from the function, which a constructor does not allow. The
  // local octets die here, so the node needs a copy of its own.
  Decoding(u32 oidValue, const std::string& value) {
    EXPECT_EQ(Create_One_New_X509_EXTN(&ctx), kOk);
    ctx.tail->extnID.oidValue = oidValue;
    EXPECT_EQ(ASN1_Find_Object_ID(&ctx.tail->extnID), kOk);
    const std::vector<u8> bytes = from_hex(value);
    copy_DATA_BUFFER(&ctx.tail->extnValue, size32(bytes), bytes.data());
  }
};

// Each block is a scope of its own, so its context is released before the next is built. The
// values are well-formed DER in outline but carry something the readers do not take.
TEST_F(Extensions, ValuesOutsideTheProfileDoNotDecode) {
  u32 present = 0;
  {
    Decoding d(kOidBasicConstraints, "30 03 02 01 05");  // pathLen without cA
    USER_XEXT_BasicConstraints u{};
    EXPECT_EQ(l2u_XEXT_BasicConstraints(&d.ctx, &u, &present), kFailed);
    EXPECT_THAT(support::logged(), HasSubstr("certificate encode error"));
  }
  {
    // 02 02 01 00 is 256, one above the largest path length accepted; cA is present, so the number
    // alone is the reason for the refusal.
    Decoding d(kOidBasicConstraints, "30 07 01 01 FF 02 02 01 00");  // pathLen 256
    USER_XEXT_BasicConstraints u{};
    EXPECT_EQ(l2u_XEXT_BasicConstraints(&d.ctx, &u, &present), kFailed);
  }
  {
    USER_XEXT_ExtKeyUsage u{};
    // 55 1D is 2.5.29, a valid identifier that is merely a prefix of others, so a match must
    // compare lengths as well as octets.
    Decoding any(kOidExtKeyUsage, "30 04 06 02 55 1D");  // not one of the eight
    EXPECT_EQ(l2u_XEXT_ExtKeyUsage(&any.ctx, &u, &present), kFailed);
    EXPECT_THAT(support::logged(), HasSubstr("encode error"));
  }
  {
    Decoding d(kOidCertificatePolicies, "30 11 30 0F 06 03 2A 03 04 30 08 30 06 06 02 2B 06 30 00");
    USER_XEXT_CertificatePolicies u{};
    EXPECT_EQ(l2u_XEXT_CertificatePolicies(&d.ctx, &u, &present), kFailed);  // a UserNotice
  }
  {
    // Field [1] should hold the issuer's names, but its single octet 00 is not a tagged name, and
    // no serial follows.
    Decoding d(kOidAuthorityKeyIdentifier, "30 03 81 01 00");
    USER_XEXT_AuthorityKeyIdentifier u{};
    EXPECT_EQ(l2u_XEXT_AuthorityKeyIdentifier(&d.ctx, &u, &present), kFailed);
    EXPECT_THAT(support::logged(), HasSubstr("encode error"));
  }
  {
    Decoding d(kOidAuthorityKeyIdentifier, "30 03 80 01 07");
    USER_XEXT_AuthorityKeyIdentifier u{};
    // The value has just a key identifier. The 9 put here beforehand must survive, which shows
    // that the reader does not touch the serial when the issuer and serial are absent.
    u.authorityCertSerialNumber.length = 9;
    ASSERT_EQ(l2u_XEXT_AuthorityKeyIdentifier(&d.ctx, &u, &present), kOk);
    EXPECT_TRUE(u.hasKeyIdentifier && !u.hasIssuerAndSerial && u.keyIdentifierLength == 1);
    EXPECT_EQ(u.authorityCertSerialNumber.length, 9);
  }
}

// An AuthorityKeyIdentifier of `names` directoryNames, whose countryNames are "N1", "N2" ..., and the serial
// 05, in the form this library reads: the names under [4] IMPLICIT.
std::string authority_with_names(int names, bool withSerial = true) {
  std::vector<u8> entries;
  for (int i = 1; i <= names; ++i) {
    const std::string country = "N" + std::to_string(i);
    // Tag 13 is PrintableString, which the reader must take although the writer uses another
    // string type for the same field.
    const std::vector<u8> value = support::tlv(0x13, bytes_of(country));
    std::vector<u8> attribute = from_hex("06 03 55 04 06");
    attribute.insert(attribute.end(), value.begin(), value.end());
    // From the inside out: the attribute SEQUENCE, the SET around it, then A4 directly, with no
    // SEQUENCE between A4 and the SET because the implicit tag replaces it. For "N1" the attribute
    // is 9 octets, so the entry reads A4 0D 31 0B 30 09 and so on.
    const std::vector<u8> entry = support::tlv(0xA4, support::tlv(0x31, support::tlv(0x30, attribute)));
    entries.insert(entries.end(), entry.begin(), entry.end());
  }
  // An entry takes 15 octets for one-digit names. Eight make 120, which one length octet can
  // state; nine make 135, which needs the long form of length.
  std::vector<u8> fields = support::tlv(0xA1, entries);
  if (withSerial) {
    // Field [2] with the one-octet serial 05. Leaving it out gives a value with an issuer and no
    // serial.
    const std::vector<u8> serial = from_hex("82 01 05");
    fields.insert(fields.end(), serial.begin(), serial.end());
  }
  return to_hex(support::tlv(0x30, fields));
}

// Reads one name, the full eight and one too many, with marked memory behind the record to show
// whether a write runs past it.
TEST_F(Extensions, AnAuthorityKeyIdentifierHoldsEightNamesAndNoMore) {
  // The record with what follows it in memory, which a ninth name must never reach.
  struct Guarded {
    USER_XEXT_AuthorityKeyIdentifier record;
    // An array of u8 needs no alignment, so it starts right at the end of the record. It has the
    // size of one whole name, enough to catch an entry written past the record.
    u8 after[sizeof(USER_GeneralName)];
  };
  u32 present = 0;
  for (const int names : {1, 8, 9}) {
    SCOPED_TRACE(names);
    Decoding d(kOidAuthorityKeyIdentifier, authority_with_names(names));
    const auto guarded = std::make_unique<Guarded>();
    // Fills the record as well as the guard. The reader therefore gets no zeroed memory to rely on
    // and has to set the count, the flags and the string terminators itself.
    std::memset(guarded.get(), 0x5A, sizeof *guarded);
    USER_XEXT_AuthorityKeyIdentifier& u = guarded->record;
    const u32 status = l2u_XEXT_AuthorityKeyIdentifier(&d.ctx, &u, &present);
    // Checked before the status, so that it holds for the refused ninth name as much as for the
    // accepted ones.
    EXPECT_EQ(std::vector<u8>(std::begin(guarded->after), std::end(guarded->after)),
              std::vector<u8>(sizeof guarded->after, 0x5A));
    // The refusal must come from the room check with its own message, not from some other decoding
    // error that would also return kFailed.
    if (names == 9) {
      EXPECT_EQ(status, kFailed);
      EXPECT_THAT(support::logged(), HasSubstr("more names than the record holds"));
      continue;
    }
    ASSERT_EQ(status, kOk) << support::logged();
    EXPECT_TRUE(u.hasIssuerAndSerial);
    ASSERT_EQ(u.authorityCertIssuer.count, static_cast<u32>(names));
    for (int i = 0; i < names; ++i) {
      // Order matters: entry i must hold the name numbered i + 1, because the builder counts from
      // 1.
      EXPECT_EQ(u.authorityCertIssuer.entries[i].flags[kDirectoryNameFlag], 1u);
      EXPECT_EQ(std::string(u.authorityCertIssuer.entries[i].directoryName.slot[0]),
                "N" + std::to_string(i + 1));
    }
    EXPECT_EQ(to_hex({u.authorityCertSerialNumber.bytes, u.authorityCertSerialNumber.length}), "05");
  }
}

// The issuer and the serial travel together: either half alone is refused.
TEST_F(Extensions, AnAuthorityKeyIdentifierNeedsItsIssuerAndSerialTogether) {
  u32 present = 0;
  // A serial alone, then a serial beside a key identifier. In both the reader goes on to decode
  // the names, finds none and logs the failure of that step; the key identifier does not excuse
  // the missing half.
  for (const char* half : {"30 03 82 01 05", "30 06 80 01 07 82 01 05"}) {
    Decoding d(kOidAuthorityKeyIdentifier, half);
    USER_XEXT_AuthorityKeyIdentifier u{};
    EXPECT_EQ(l2u_XEXT_AuthorityKeyIdentifier(&d.ctx, &u, &present), kFailed) << half;
    EXPECT_THAT(support::logged(), HasSubstr("DER_Decode_GeneralNames")) << half;
  }
  // The opposite half: the names decode, then the serial is missing, so the log names the serial
  // instead.
  Decoding issuerAlone(kOidAuthorityKeyIdentifier, authority_with_names(1, false));
  USER_XEXT_AuthorityKeyIdentifier u{};
  EXPECT_EQ(l2u_XEXT_AuthorityKeyIdentifier(&issuerAlone.ctx, &u, &present), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("serial number error"));
}

// Each decoded value fills its record's field to the last byte, and one byte more is refused: the record
// is never written past.
TEST_F(Extensions, DecodedValuesFillTheirFieldsAndNoMore) {
  // The parentheses matter: with braces, vector<u8>{count, byte} would be a list of two elements,
  // not count copies.
  const auto repeated = [](size_t count, u8 byte) { return std::vector<u8>(count, byte); };
  const auto joined = [](std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> all;
    for (const std::vector<u8>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  using support::tlv;
  // An identifier of `length` content octets: 1.2, then arcs of 1.
  const auto oid = [&](size_t length) { return tlv(0x06, joined({{0x2A}, repeated(length - 1, 0x01)})); };
  // Builds one policy; a qualifier length of 0 leaves the whole qualifier part out.
  const auto policy = [&](size_t oidLength, size_t qualifier) {
    std::vector<u8> information = oid(oidLength);
    if (qualifier > 0) {
      const std::vector<u8> cps = from_hex("06 08 2B 06 01 05 05 07 02 01");
      // Two SEQUENCEs wrap the qualifier: the outer is the list of qualifiers, the inner the
      // single pair of CPS identifier and IA5String (16).
      information =
          joined({information, tlv(0x30, tlv(0x30, joined({cps, tlv(0x16, repeated(qualifier, 'u'))})))});
    }
    return tlv(0x30, information);
  };
  // All policies in the list are identical, so the reader must accept a repeated identifier for
  // the count of 16 to pass.
  const auto policies = [&](size_t count, size_t oidLength, size_t qualifier) {
    std::vector<u8> all;
    for (size_t i = 0; i < count; ++i) all = joined({all, policy(oidLength, qualifier)});
    return to_hex(tlv(0x30, all));
  };
  // The same 29 octets go in front of every digest here, and their inner lengths still state 20.
  // The 64-octet case expects 64 back, so the length read is that of the value less 29, not the
  // one in 04 14.
  const std::vector<u8> rootPrefix =
      from_hex("30 2F 30 2D 02 01 00 30 09 06 05 2B 0E 03 02 1A 05 00 30 07 06 05 67 2A 03 00 00 04 14");

  // Reduces a limit to a number: the reader's own length or count at the limit, and 0 one step
  // beyond. This works because no accepted row expects 0.
  struct Case {
    const char* what;
    u32 oid;
    std::string value;
    std::function<u32(CERT_EXTN_CONTEXT*)> read;  // the length read, or 0 when the read fails
    u32 expected;
  };
  // Shared by all the reading lambdas because the readers demand the argument; its value is not
  // examined.
  u32 present = 0;
  const auto key_id = [&](CERT_EXTN_CONTEXT* c) {
    USER_XEXT_SubjectKeyIdentifier u{};
    return l2u_XEXT_SubjectKeyIdentifier(c, &u, &present) == kOk ? u.keyIdentifierLength : 0u;
  };
  const auto authority_id = [&](CERT_EXTN_CONTEXT* c) {
    USER_XEXT_AuthorityKeyIdentifier u{};
    return l2u_XEXT_AuthorityKeyIdentifier(c, &u, &present) == kOk ? u.keyIdentifierLength : 0u;
  };
  const auto policy_count = [&](CERT_EXTN_CONTEXT* c) {
    // make_unique value-initialises the record, so it starts zeroed just as the smaller ones on
    // the stack do.
    const auto u = std::make_unique<USER_XEXT_CertificatePolicies>();
    return l2u_XEXT_CertificatePolicies(c, u.get(), &present) == kOk ? u->count : 0u;
  };
  const auto policy_oid = [&](CERT_EXTN_CONTEXT* c) {
    const auto u = std::make_unique<USER_XEXT_CertificatePolicies>();
    return l2u_XEXT_CertificatePolicies(c, u.get(), &present) == kOk ? u->policyIdentifierLength[0] : 0u;
  };
  const auto qualifier = [&](CERT_EXTN_CONTEXT* c) {
    const auto u = std::make_unique<USER_XEXT_CertificatePolicies>();
    // Measures with strlen, so it also relies on the reader ending the text. That terminator is
    // why 255 characters fill the field and 256 are refused.
    return l2u_XEXT_CertificatePolicies(c, u.get(), &present) == kOk
               ? static_cast<u32>(std::strlen(u->qualifier[0]))
               : 0u;
  };
  const auto period = [&](CERT_EXTN_CONTEXT* c) {
    USER_XEXT_PrivateKeyUsagePeriod u{};
    // Counts characters only. The rows use 31 and 32 digits "2", which are no date, so what the
    // reader enforces here is the length.
    return l2u_XEXT_PrivateKeyUsagePeriod(c, &u, &present) == kOk ? static_cast<u32>(std::strlen(u.notBefore))
                                                                  : 0u;
  };
  const auto root = [&](CERT_EXTN_CONTEXT* c) {
    USER_SET_EXT_hashedRootKey u{};
    return l2u_SET_EXT_hashedRootKey(c, &u, &present) == kOk ? u.rootKeyHashLength : 0u;
  };
  // Rows come in pairs that differ by one octet, character or policy. If a limit in the records
  // changes, both rows of its pair have to move together.
  const Case cases[] = {
      {"subject key identifier of 32 bytes", kOidSubjectKeyIdentifier, to_hex(tlv(0x04, repeated(32, 0xAB))),
       key_id, 32},
      {"subject key identifier of 33 bytes", kOidSubjectKeyIdentifier, to_hex(tlv(0x04, repeated(33, 0xAB))),
       key_id, 0},
      {"authority key identifier of 32 bytes", kOidAuthorityKeyIdentifier,
       to_hex(tlv(0x30, tlv(0x80, repeated(32, 0xAB)))), authority_id, 32},
      {"authority key identifier of 33 bytes", kOidAuthorityKeyIdentifier,
       to_hex(tlv(0x30, tlv(0x80, repeated(33, 0xAB)))), authority_id, 0},
      {"16 policies", kOidCertificatePolicies, policies(16, 3, 0), policy_count, 16},
      {"17 policies", kOidCertificatePolicies, policies(17, 3, 0), policy_count, 0},
      {"a policy identifier of 32 bytes", kOidCertificatePolicies, policies(1, 32, 0), policy_oid, 32},
      {"a policy identifier of 33 bytes", kOidCertificatePolicies, policies(1, 33, 0), policy_oid, 0},
      {"a qualifier of 255 characters", kOidCertificatePolicies, policies(1, 3, 255), qualifier, 255},
      {"a qualifier of 256 characters", kOidCertificatePolicies, policies(1, 3, 256), qualifier, 0},
      {"a period time of 31 characters", kOidPrivateKeyUsagePeriod,
       to_hex(tlv(0x30, tlv(0x80, repeated(31, '2')))), period, 31},
      {"a period time of 32 characters", kOidPrivateKeyUsagePeriod,
       to_hex(tlv(0x30, tlv(0x80, repeated(32, '2')))), period, 0},
      {"a root key digest of 64 bytes", kOidSetHashedRootKey,
       to_hex(joined({rootPrefix, repeated(64, 0x5A)})), root, 64},
      {"a root key digest of 65 bytes", kOidSetHashedRootKey,
       to_hex(joined({rootPrefix, repeated(65, 0x5A)})), root, 0},
  };
  // The context is rebuilt for each row and released at the end of the pass, whether or not the
  // read succeeded.
  for (const Case& c : cases) {
    Decoding d(c.oid, c.value);
    EXPECT_EQ(c.read(&d.ctx), c.expected) << c.what << support::logged();
  }
}

// Covers the name list by itself, outside any extension: a skipped entry, a name without
// attributes, and two forms the reader refuses.
TEST_F(Extensions, GeneralNamesAreDirectoryNamesUnderAnImplicitTag) {
  USER_GeneralNames names{};
  names.count = 2;
  // The count is 2 but entry 0 has no flag, so the writer passes over it. One name is written, and
  // it comes back as entry 0 with a count of 1: positions are not kept across gaps.
  names.entries[1].flags[kDirectoryNameFlag] = 1;
  std::strcpy(names.entries[1].directoryName.slot[0], "CN");
  Owned<DATA_BUFFER> der;
  ASSERT_EQ(DER_Encode_GeneralNames(&names, der.out()), kOk);
  // The text is written as a BMPString (1E), two octets a character: "CN" becomes 00 43 00 4E. The
  // reader narrows it again, as the comparison below shows.
  EXPECT_EQ(to_hex(view(*der)), "30 11 A4 0F 31 0D 30 0B 06 03 55 04 06 1E 04 00 43 00 4E");
  USER_GeneralNames back{};
  ASSERT_EQ(DER_Decode_GeneralNames(der->length, der->data, &back), kOk);
  EXPECT_EQ(back.count, 1u);
  EXPECT_STREQ(back.entries[0].directoryName.slot[0], "CN");

  // A flagged name with no attribute filled in is not skipped; it is written as an empty A4 00.
  USER_GeneralNames empty{};
  empty.count = 1;
  empty.entries[0].flags[kDirectoryNameFlag] = 1;
  ASSERT_EQ(DER_Encode_GeneralNames(&empty, der.out()), kOk);
  EXPECT_EQ(to_hex(view(*der)), "30 02 A4 00");
  // The first has tag 86, a different kind of name. The second puts a SEQUENCE inside A4, the
  // explicitly tagged form, where this reader wants the SET at once.
  for (const char* refused : {"30 02 86 00", "30 06 A4 04 30 02 31 00"}) {
    const std::vector<u8> bytes = from_hex(refused);
    EXPECT_EQ(DER_Decode_GeneralNames(size32(bytes), bytes.data(), &back), kFailed) << refused;
  }
}

// Covers the whole block: the wrapper tag, the list, the order of the extensions and the critical
// flags, then the same octets read into a new block.
TEST_F(Extensions, TheBlockWritesInItsOrderAndReadsBack) {
  CERT_EXTN_INFO info{};
  // The writer goes by these marks. A record filled in without its mark would not be written, and
  // a marked one has to hold something encodable.
  info.present[kKeyUsageSlot] = info.present[kBasicConstraintsSlot] = info.present[kPrivateExtensionsSlot] =
      1;
  info.keyUsage.keyUsage = 0x01;
  info.basicConstraints.cA = 1;
  info.basicConstraints.critical = 1;
  USER_privateExt& ext = info.privateExtensions;
  ext.count = 1;
  ext.oid[0][0] = 0x2A, ext.oid[0][1] = 0x03, ext.oid[0][2] = 0x04, ext.oid[0][3] = 0x05;
  ext.oidLength[0] = 4;
  ext.critical[0] = 1;
  // The private value is given as finished DER, here an OCTET STRING holding 41. It goes into
  // extnValue unchanged, so the output has 04 03 around 04 01 41.
  ext.value[0][0] = 0x04, ext.value[0][1] = 0x01, ext.value[0][2] = 0x41;
  ext.valueLength[0] = 3;
  Owned<DATA_BUFFER> der;
  ASSERT_EQ(u2l_CERT_EXTN_INFO(&info, der.out()), kOk) << support::logged();
  // Key usage comes before basic constraints, and the private extension last. Key usage is not
  // critical and has no BOOLEAN at all, since DER leaves out a default value; the other two carry
  // 01 01 FF. The three entries take 13, 17 and 16 octets, together 46, the 2E in the header.
  EXPECT_EQ(to_hex(view(*der)),
            "A3 30 30 2E 30 0B 06 03 55 1D 0F 04 04 03 02 07 80"
            " 30 0F 06 03 55 1D 13 01 01 FF 04 05 30 03 01 01 FF"
            " 30 0E 06 04 2A 03 04 05 01 01 FF 04 03 04 01 41");
  CERT_EXTN_INFO back{};
  ASSERT_EQ(l2u_extensions(der->length, der->data, &back), kOk) << support::logged();
  EXPECT_EQ(back.present[kKeyUsageSlot], 1u);
  EXPECT_EQ(back.present[kBasicConstraintsSlot], 1u);
  EXPECT_EQ(back.present[kAuthorityKeyIdentifierSlot], 0u);
  EXPECT_EQ(back.keyUsage.keyUsage, 0x01u);
  EXPECT_EQ(back.basicConstraints.critical, 1);
  // Compares the unused room as well. That works because both blocks started zeroed, and it would
  // show anything the reader left behind outside the used entries.
  EXPECT_EQ(std::memcmp(&back.privateExtensions, &info.privateExtensions, sizeof info.privateExtensions), 0);

  // A block with nothing marked is an error for the writer, just as the empty list below is for
  // the reader.
  CERT_EXTN_INFO none{};
  EXPECT_EQ(u2l_CERT_EXTN_INFO(&none, der.out()), kFailed);
  EXPECT_THAT(support::logged(), HasSubstr("no extension"));
  // An empty list, an extension with an identifier and no value, and one with an identifier and a
  // critical flag but no value.
  for (const char* list :
       {"A3 02 30 00", "A3 07 30 05 30 03 06 01 2A", "A3 0A 30 08 30 06 06 01 2A 01 01 FF"}) {
    const std::vector<u8> bytes = from_hex(list);
    EXPECT_EQ(l2u_extensions(size32(bytes), bytes.data(), &back), kFailed) << list;
  }
  // An explicit FALSE, another wrapper tag, and elements after the value are all taken.
  const std::vector<u8> lenient = from_hex("A5 13 30 11 30 0F 06 03 55 1D 0F 01 01 00 04 03 03 01 00 05 00");
  // The value inside is 03 01 00, a BIT STRING without bits. The reader accepts a key usage with
  // nothing set, though the writer refuses to produce one.
  ASSERT_EQ(l2u_extensions(size32(lenient), lenient.data(), &back), kOk) << support::logged();
  EXPECT_EQ(back.keyUsage.critical, 0u);
}

// Every extension of the block carries its own critical flag: each alone critical, none and all, as OpenSSL
// finds them in the list, as the reader gives them back, and written again from what was read.
TEST_F(Extensions, EachExtensionKeepsItsOwnCriticalFlagBothWays) {
  // Ties together the slot in the block, the identifier OpenSSL searches by, and access to the
  // critical flag, which sits in a different record for each row.
  struct Row {
    u32 slot;
    const char* oid;
    std::function<void(CERT_EXTN_INFO&, u8)> set;
    std::function<u32(const CERT_EXTN_INFO&)> get;
  };
  // The order of the rows need not be the order of writing, because extensions are found by
  // identifier or slot. The last row is the private extension, whose identifier is the one filled
  // in below.
  const Row rows[] = {
      {kAuthorityKeyIdentifierSlot, "2.5.29.35", [](auto& i, u8 c) { i.authorityKeyIdentifier.critical = c; },
       [](const auto& i) { return u32{i.authorityKeyIdentifier.critical}; }},
      {kSubjectKeyIdentifierSlot, "2.5.29.14", [](auto& i, u8 c) { i.subjectKeyIdentifier.critical = c; },
       [](const auto& i) { return u32{i.subjectKeyIdentifier.critical}; }},
      {kPrivateKeyUsagePeriodSlot, "2.5.29.16", [](auto& i, u8 c) { i.privateKeyUsagePeriod.critical = c; },
       [](const auto& i) { return u32{i.privateKeyUsagePeriod.critical}; }},
      {kCertificatePoliciesSlot, "2.5.29.32", [](auto& i, u8 c) { i.certificatePolicies.critical = c; },
       [](const auto& i) { return u32{i.certificatePolicies.critical}; }},
      {kBasicConstraintsSlot, "2.5.29.19", [](auto& i, u8 c) { i.basicConstraints.critical = c; },
       [](const auto& i) { return u32{i.basicConstraints.critical}; }},
      {kKeyUsageSlot, "2.5.29.15", [](auto& i, u8 c) { i.keyUsage.critical = c; },
       [](const auto& i) { return i.keyUsage.critical; }},
      {kExtKeyUsageSlot, "2.5.29.37", [](auto& i, u8 c) { i.extKeyUsage.critical = c; },
       [](const auto& i) { return u32{i.extKeyUsage.critical}; }},
      {kNetscapeCertTypeSlot, "2.16.840.1.113730.1.1", [](auto& i, u8 c) { i.netscapeCertType.critical = c; },
       [](const auto& i) { return i.netscapeCertType.critical; }},
      {kSetCertTypeSlot, "2.23.42.7.1", [](auto& i, u8 c) { i.setCertType.critical = c; },
       [](const auto& i) { return i.setCertType.critical; }},
      {kSetHashedRootKeySlot, "2.23.42.7.0", [](auto& i, u8 c) { i.setHashedRootKey.critical = c; },
       [](const auto& i) { return i.setHashedRootKey.critical; }},
      {kPrivateExtensionsSlot, "1.2.3.4.5", [](auto& i, u8 c) { i.privateExtensions.critical[0] = c; },
       [](const auto& i) { return u32{i.privateExtensions.critical[0]}; }},
  };
  // With every slot marked, each record must hold the least its writer accepts, or the whole block
  // would fail. The contents stay the same throughout the test; only the flags change.
  const auto info = std::make_unique<CERT_EXTN_INFO>();
  for (u32& present : info->present) present = 1;
  // A key identifier is enough here. The issuer and serial stay unflagged, since they would have
  // to be given as a pair.
  info->authorityKeyIdentifier.hasKeyIdentifier = 1;
  info->authorityKeyIdentifier.keyIdentifier[0] = 0x11;
  info->authorityKeyIdentifier.keyIdentifierLength = 1;
  info->subjectKeyIdentifier.keyIdentifier[0] = 0x22;
  info->subjectKeyIdentifier.keyIdentifierLength = 1;
  info->privateKeyUsagePeriod.hasNotBefore = 1;
  std::strcpy(info->privateKeyUsagePeriod.notBefore, "20260101000000");
  info->certificatePolicies.count = 1;
  std::memcpy(info->certificatePolicies.policyIdentifier[0], "\x2A\x03\x04", 3);
  info->certificatePolicies.policyIdentifierLength[0] = 3;
  info->basicConstraints.cA = 1;
  info->keyUsage.keyUsage = 0x01;
  info->extKeyUsage.purpose[kKeyPurposes - 1] = 1;
  info->netscapeCertType.certType = 0x01;
  info->setCertType.certType = 0x01;
  std::memset(info->setHashedRootKey.rootKeyHash, 0xAB, 20);
  info->setHashedRootKey.rootKeyHashLength = 20;
  info->privateExtensions.count = 1;
  std::memcpy(info->privateExtensions.oid[0], "\x2A\x03\x04\x05", 4);
  info->privateExtensions.oidLength[0] = 4;
  std::memcpy(info->privateExtensions.value[0], "\x04\x01\x41", 3);
  info->privateExtensions.valueLength[0] = 3;

  // Which row is critical: all (-2), none (-1), then each alone.
  for (int pattern = -2; pattern < static_cast<int>(std::size(rows)); ++pattern) {
    SCOPED_TRACE(pattern);
    // Gives the expected flag for row r, and is used for setting, for OpenSSL's view and for the
    // reader's, so the three cannot drift apart.
    const auto critical = [&](int r) { return pattern == -2 || pattern == r ? 1u : 0u; };
    // Sets all rows on every pass, zeros included, because the block is reused and would otherwise
    // keep the flags of the previous pattern.
    for (int r = 0; r < static_cast<int>(std::size(rows)); ++r)
      rows[r].set(*info, static_cast<u8>(critical(r)));
    Owned<DATA_BUFFER> der;
    ASSERT_EQ(u2l_CERT_EXTN_INFO(info.get(), der.out()), kOk) << support::logged();

    // OpenSSL reads the SEQUENCE OF Extension inside the [3].
    const size_t header = der->data[1] < 0x80 ? 2 : 2 + (der->data[1] & 0x7F);
    // d2i moves the pointer it is given, so it gets a separate one and der->data stays at the
    // start.
    const unsigned char* in = der->data + header;
    STACK_OF(X509_EXTENSION)* theirs =
        d2i_X509_EXTENSIONS(nullptr, &in, static_cast<long>(der->length - header));
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(sk_X509_EXTENSION_num(theirs), static_cast<int>(std::size(rows)));
    for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
      // The 1 makes OpenSSL read the text as dotted numbers only, never as a name. The search
      // below starts after index -1, that is at the first extension, and gives a negative result
      // when there is none.
      ASN1_OBJECT* oid = OBJ_txt2obj(rows[r].oid, 1);
      const int at = X509v3_get_ext_by_OBJ(theirs, oid, -1);
      ASN1_OBJECT_free(oid);
      ASSERT_GE(at, 0) << rows[r].oid;
      EXPECT_EQ(X509_EXTENSION_get_critical(sk_X509_EXTENSION_value(theirs, at)),
                static_cast<int>(critical(r)))
          << rows[r].oid;
    }
    // Frees the extensions as well as the stack that holds them.
    sk_X509_EXTENSION_pop_free(theirs, X509_EXTENSION_free);

    const auto back = std::make_unique<CERT_EXTN_INFO>();
    ASSERT_EQ(l2u_extensions(der->length, der->data, back.get()), kOk) << support::logged();
    for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
      EXPECT_EQ(back->present[rows[r].slot], 1u) << rows[r].oid;
      EXPECT_EQ(rows[r].get(*back), critical(r)) << rows[r].oid;
    }
    // Written again from what was read, the period without the zone letter that the writer adds.
    back->privateKeyUsagePeriod.notBefore[14] = '\0';
    // Writing what was read must give the same octets, which shows that the reader lost nothing
    // the writer needs.
    Owned<DATA_BUFFER> again;
    ASSERT_EQ(u2l_CERT_EXTN_INFO(back.get(), again.out()), kOk) << support::logged();
    EXPECT_EQ(to_hex(view(*again)), to_hex(view(*der)));
  }
}

// Looks extensions up by Uid and by identifier octets, and checks that a number without a row in
// the table differs from one whose extension is simply not in the list.
TEST_F(Extensions, LookUpsByUid) {
  Decoding d(kOidKeyUsage, "03 02 07 80");
  EXPECT_EQ(Find_X509_EXTN_By_Uid(&d.ctx, kUidKeyUsage), kOk);
  // 13 lies within the first run, 1 to 21, so it has a row; it fails because the list holds
  // nothing but a key usage.
  EXPECT_EQ(Find_X509_EXTN_By_Uid(&d.ctx, 13), kFailed);
  // The numbers just outside the three runs 1 to 21, 40 to 48 and 60 to 61. They have no row and
  // are reported as a Uid error.
  for (const i32 uid : {0, 22, 39, 49, 59, 62}) {
    EXPECT_EQ(Find_X509_EXTN_By_Uid(&d.ctx, uid), kFailed);
    EXPECT_THAT(support::logged(), HasSubstr("Uid error"));
  }
  // Content octets only, without the 06 03 header, which is how the identifiers are given to this
  // lookup.
  const u8 oid[] = {0x55, 0x1D, 0x0F};
  EXPECT_EQ(Find_X509_EXTN_By_Oid(&d.ctx, oid, 3), kOk);
  // The first and the last Uid of each run of the table find their row.
  for (const auto& [uid, oidValue] : {std::pair{1, 73u}, std::pair{21, 93u}, std::pair{40, 106u},
                                      std::pair{48, 114u}, std::pair{60, 115u}, std::pair{61, 116u}}) {
    // The offset between Uid and table row changes with the run: 1 gives 73 (72 more), 40 gives
    // 106 (66 more), 60 gives 115 (55 more). One formula for all would miss the later runs. The
    // NULL value is not decoded here.
    Decoding one(oidValue, "05 00");
    EXPECT_EQ(Find_X509_EXTN_By_Uid(&one.ctx, uid), kOk) << uid;
    // The lookup leaves its match in found; with a single node in the list that must be the head.
    EXPECT_EQ(one.ctx.found, one.ctx.head) << uid;
  }
}

// The eight purposes are the table's rows from serverAuth to timeStamping: the first and the last are read
// into their places, and the rows just outside them (caIssuers, the Netscape certificate type) are refused.
TEST_F(Extensions, AnExtendedKeyUsageTakesTheEightPurposesAndNoNeighbour) {
  const struct {
    // Content octets of the identifier; the loop adds the 06 header and the SEQUENCE around it.
    const char* oid;
    int purpose;  // -1 for a refusal.
  } cases[] = {{"2B 06 01 05 05 07 03 01", 0},
               {"2B 06 01 05 05 07 03 08", 7},
               {"2B 06 01 05 05 07 30 02", -1},
               {"60 86 48 01 86 F8 42 01 01", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oid);
    Decoding d(kOidExtKeyUsage, to_hex(support::tlv(0x30, support::tlv(0x06, from_hex(c.oid)))));
    USER_XEXT_ExtKeyUsage u{};
    u32 present = 0;
    EXPECT_EQ(l2u_XEXT_ExtKeyUsage(&d.ctx, &u, &present), c.purpose < 0 ? kFailed : kOk);
    // Goes through all eight places, so a hit in the wrong one is noticed. For a refusal the
    // purpose is -1, which equals no k, so the record must be left entirely clear.
    for (int k = 0; k < static_cast<int>(kKeyPurposes); ++k)
      EXPECT_EQ(u.purpose[k], k == c.purpose ? 1u : 0u);
  }
}

// The writer and the reader of a named-bit extension, over the bits of its user record.
struct BitsCodec {
  // Gives three record types one form, so a single loop can test them. ~0 is free to mean failure,
  // since the widest set tested is 0x3FF.
  std::function<u32(CERT_EXTN_CONTEXT*, u32)> encode;
  std::function<u32(CERT_EXTN_CONTEXT*)> decode;  // the bits read, or ~0 when the reader fails
};

// The bit field has a different name in some of the records, so it is passed as a member pointer.
// The two functions are captured by value, which keeps the codec usable after this call returns.
template <typename User, u32 User::*kBits>
BitsCodec bits_codec(u32 (*write)(CERT_EXTN_CONTEXT*, const User*),
                     u32 (*read)(CERT_EXTN_CONTEXT*, User*, u32*)) {
  return {[write](CERT_EXTN_CONTEXT* c, u32 bits) {
            User user{};
            user.*kBits = bits;
            return write(c, &user);
          },
          [read](CERT_EXTN_CONTEXT* c) {
            User user{};
            u32 present = 0;
            return read(c, &user, &present) == kOk ? user.*kBits : ~0u;
          }};
}

// Every purpose is written, the last as well as the first, as OpenSSL reads them; so is the last named bit of
// each bit string, alone, and each reads back.
TEST_F(Extensions, TheLastRowOfEachTableIsWritten) {
  // Listed in the order of the purpose indexes, because the comparison below is ordered: entry k
  // is what OpenSSL must see for purpose k.
  const int purposeNids[kKeyPurposes] = {NID_server_auth,   NID_client_auth,    NID_code_sign,
                                         NID_email_protect, NID_ipsecEndSystem, NID_ipsecTunnel,
                                         NID_ipsecUser,     NID_time_stamp};
  // -1 selects all eight purposes and 7 just the last. The second case fails if a loop in the
  // writer stops one row early, even where the first could be misread.
  for (const int only : {-1, static_cast<int>(kKeyPurposes) - 1}) {
    SCOPED_TRACE(only);
    USER_XEXT_ExtKeyUsage user{};
    for (u32 k = 0; k < kKeyPurposes; ++k) user.purpose[k] = only < 0 || static_cast<int>(k) == only;
    Context c;
    ASSERT_EQ(u2l_XEXT_ExtKeyUsage(&c.ctx, &user), kOk) << support::logged();
    const unsigned char* in = c.ctx.tail->extnValue.data;
    EXTENDED_KEY_USAGE* theirs = d2i_EXTENDED_KEY_USAGE(nullptr, &in, c.ctx.tail->extnValue.length);
    ASSERT_NE(theirs, nullptr);
    std::vector<int> nids;
    nids.reserve(kKeyPurposes);
    for (int i = 0; i < sk_ASN1_OBJECT_num(theirs); ++i)
      nids.push_back(OBJ_obj2nid(sk_ASN1_OBJECT_value(theirs, i)));
    EXTENDED_KEY_USAGE_free(theirs);
    if (only < 0) {
      EXPECT_THAT(nids, ::testing::ElementsAreArray(purposeNids));
    } else {
      EXPECT_THAT(nids, ::testing::ElementsAre(NID_time_stamp));
    }
    USER_XEXT_ExtKeyUsage back{};
    u32 present = 0;
    ASSERT_EQ(l2u_XEXT_ExtKeyUsage(&c.ctx, &back, &present), kOk) << support::logged();
    // Compares the whole array, so a purpose wrongly set by the reader counts as much as a missing
    // one.
    EXPECT_EQ(std::memcmp(back.purpose, user.purpose, sizeof user.purpose), 0);
  }

  // The template arguments are spelled out since the member pointer cannot be deduced from the
  // functions.
  const BitsCodec keyUsage = bits_codec<USER_XEXT_KeyUsage, &USER_XEXT_KeyUsage::keyUsage>(u2l_XEXT_KeyUsage,
                                                                                           l2u_XEXT_KeyUsage),
                  netscape = bits_codec<USER_NE_EXT_CertType, &USER_NE_EXT_CertType::certType>(
                      u2l_NE_EXT_CertType, l2u_NE_EXT_CertType),
                  set = bits_codec<USER_SET_EXT_CertType, &USER_SET_EXT_CertType::certType>(
                      u2l_SET_EXT_CertType, l2u_SET_EXT_CertType);
  // Worked through: 0x080 is bit 7, the lowest of the first octet, so 01 with none unused. 0x1FF
  // fills that octet and the top of the next, FF 80 with seven unused. 0x3FF gives FF C0, again
  // with the count left at 00. The codecs are held by reference and must outlive the array.
  const struct {
    const char* what;
    u32 bits;
    const BitsCodec& codec;
    const char* value;
  } lastBits[] = {
      {"key usage, encipherOnly", 0x080, keyUsage, "03 02 00 01"},
      {"key usage, every bit", 0x1FF, keyUsage, "03 03 07 FF 80"},
      {"Netscape type, object-signing CA", 0x80, netscape, "03 02 00 01"},
      {"SET type, every bit", 0x3FF, set, "03 03 00 FF C0"},
  };
  for (const auto& b : lastBits) {
    Context c;
    ASSERT_EQ(b.codec.encode(&c.ctx, b.bits), kOk) << b.what << support::logged();
    EXPECT_EQ(to_hex(view(c.ctx.tail->extnValue)), b.value) << b.what;
    const unsigned char* in = c.ctx.tail->extnValue.data;
    ASN1_BIT_STRING* theirs = d2i_ASN1_BIT_STRING(nullptr, &in, c.ctx.tail->extnValue.length);
    ASSERT_NE(theirs, nullptr) << b.what;
    // Bits 0 to 9 cover the widest of the three sets. OpenSSL numbers them from the top of the
    // first octet and answers 0 past the end, so the shorter strings can be asked for all ten.
    for (int n = 0; n < 10; ++n)
      EXPECT_EQ(ASN1_BIT_STRING_get_bit(theirs, n), (b.bits >> n) & 1) << b.what << n;
    ASN1_BIT_STRING_free(theirs);
    EXPECT_EQ(b.codec.decode(&c.ctx), b.bits) << b.what;
  }
}

// Eight authority names are written and read back in their order, and a count of nine is refused.
TEST_F(Extensions, EightAuthorityNamesAreWrittenAndNineAreNot) {
  for (const u32 names : {8u, 9u}) {
    SCOPED_TRACE(names);
    auto user = std::make_unique<USER_XEXT_AuthorityKeyIdentifier>();
    std::memset(user.get(), 0, sizeof *user);
    user->hasIssuerAndSerial = 1;
    user->authorityCertIssuer.count = names;
    // Fills the eight entries that exist, even when the count says nine. Only the count is out of
    // range, so the test itself writes nothing past the array.
    for (u32 i = 0; i < kGeneralNamesRoom; ++i) {
      user->authorityCertIssuer.entries[i].flags[kDirectoryNameFlag] = 1;
      std::strcpy(user->authorityCertIssuer.entries[i].directoryName.slot[0],
                  ("N" + std::to_string(i)).c_str());
    }
    user->authorityCertSerialNumber.bytes[0] = 5;
    user->authorityCertSerialNumber.length = 1;
    Context c;
    // The writer must refuse on the count before it reads a ninth entry, and log the same message
    // as the reader does.
    if (names > kGeneralNamesRoom) {
      EXPECT_EQ(u2l_XEXT_AuthorityKeyIdentifier(&c.ctx, user.get()), kFailed);
      EXPECT_THAT(support::logged(), HasSubstr("more names than the record holds"));
      continue;
    }
    ASSERT_EQ(u2l_XEXT_AuthorityKeyIdentifier(&c.ctx, user.get()), kOk) << support::logged();
    // The names stand under the profile's implicit tag, which OpenSSL does not read: the reader is the
    // witness.
    auto back = std::make_unique<USER_XEXT_AuthorityKeyIdentifier>();
    u32 present = 0;
    ASSERT_EQ(l2u_XEXT_AuthorityKeyIdentifier(&c.ctx, back.get(), &present), kOk) << support::logged();
    ASSERT_EQ(back->authorityCertIssuer.count, 8u);
    for (u32 i = 0; i < 8; ++i)
      EXPECT_STREQ(back->authorityCertIssuer.entries[i].directoryName.slot[0],
                   ("N" + std::to_string(i)).c_str());
  }
}

// A key identifier of 32 bytes fills its field and is written whole, in either extension, as OpenSSL reads
// it; one of 33 is refused.
TEST_F(Extensions, AKeyIdentifierOfItsWholeRoomIsWrittenAndALongerOneIsNot) {
  // The same two lengths are put to both writers, one context each, so that each result is the
  // tail of its own list.
  for (const u32 length : {kKeyIdentifierRoom, kKeyIdentifierRoom + 1}) {
    SCOPED_TRACE(length);
    const bool fits = length <= kKeyIdentifierRoom;
    auto authority = std::make_unique<USER_XEXT_AuthorityKeyIdentifier>();
    std::memset(authority.get(), 0, sizeof *authority);
    authority->hasKeyIdentifier = 1;
    // Fills the field by its size, not by the length under test; at 33 only the stated length is
    // too large.
    std::memset(authority->keyIdentifier, 0xA5, sizeof authority->keyIdentifier);
    authority->keyIdentifierLength = length;
    USER_XEXT_SubjectKeyIdentifier subject{};
    std::memset(subject.keyIdentifier, 0x5A, sizeof subject.keyIdentifier);
    subject.keyIdentifierLength = length;
    Context a, s;
    ASSERT_EQ(u2l_XEXT_AuthorityKeyIdentifier(&a.ctx, authority.get()), fits ? kOk : kFailed);
    ASSERT_EQ(u2l_XEXT_SubjectKeyIdentifier(&s.ctx, &subject), fits ? kOk : kFailed);
    if (!fits) continue;
    const unsigned char* in = a.ctx.tail->extnValue.data;
    // OpenSSL can parse this one because it carries a key identifier alone, with none of the
    // implicitly tagged names.
    AUTHORITY_KEYID* theirs = d2i_AUTHORITY_KEYID(nullptr, &in, a.ctx.tail->extnValue.length);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(to_hex({ASN1_STRING_get0_data(theirs->keyid),
                      static_cast<size_t>(ASN1_STRING_length(theirs->keyid))}),
              to_hex(std::vector<u8>(32, 0xA5)));
    AUTHORITY_KEYID_free(theirs);
    in = s.ctx.tail->extnValue.data;
    ASN1_OCTET_STRING* id = d2i_ASN1_OCTET_STRING(nullptr, &in, s.ctx.tail->extnValue.length);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(to_hex({ASN1_STRING_get0_data(id), static_cast<size_t>(ASN1_STRING_length(id))}),
              to_hex(std::vector<u8>(32, 0x5A)));
    ASN1_OCTET_STRING_free(id);
  }
}

// The writers take each record at its full room: sixteen policies of 32-byte identifiers, as OpenSSL reads
// them, and eight private extensions of 32-byte identifiers and 256-byte values. One more of either, or a
// policy identifier of 33 bytes, is refused.
TEST_F(Extensions, TheWritersTakeTheirRecordsAtFullRoomAndNoMore) {
  // Fills all sixteen entries whatever the count, and gives the tested length to entry 0 alone, so
  // a single bad entry must be enough for a refusal.
  const auto policies = [](u32 count, u32 idLength) {
    auto user = std::make_unique<USER_XEXT_CertificatePolicies>();
    std::memset(user.get(), 0, sizeof *user);
    user->count = count;
    for (u32 i = 0; i < kPoliciesRoom; ++i) {
      std::memset(user->policyIdentifier[i], 0x01, kPolicyOidRoom);
      user->policyIdentifier[i][0] = 0x2A;
      // Makes each identifier different from the others. The values 0 to 15 stay below 80, so the
      // last octet still ends its arc and the identifier remains valid.
      user->policyIdentifier[i][kPolicyOidRoom - 1] = static_cast<u8>(i);
      user->policyIdentifierLength[i] = i == 0 ? idLength : kPolicyOidRoom;
    }
    return user;
  };
  // The full record, then one policy too many, then one identifier too long. Each refused row
  // breaks one limit and keeps within the other.
  for (const auto& [count, idLength, fits] :
       {std::tuple{kPoliciesRoom, kPolicyOidRoom, true}, std::tuple{kPoliciesRoom + 1, kPolicyOidRoom, false},
        std::tuple{1u, kPolicyOidRoom + 1, false}}) {
    SCOPED_TRACE(count);
    Context c;
    const auto user = policies(count, idLength);
    ASSERT_EQ(u2l_XEXT_CertificatePolicies(&c.ctx, user.get()), fits ? kOk : kFailed);
    if (!fits) continue;
    const unsigned char* in = c.ctx.tail->extnValue.data;
    CERTIFICATEPOLICIES* theirs = d2i_CERTIFICATEPOLICIES(nullptr, &in, c.ctx.tail->extnValue.length);
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(sk_POLICYINFO_num(theirs), static_cast<int>(kPoliciesRoom));
    // Checks the length of the content octets as OpenSSL holds them, so an identifier cut short
    // would be noticed.
    for (int i = 0; i < sk_POLICYINFO_num(theirs); ++i)
      EXPECT_EQ(OBJ_length(sk_POLICYINFO_value(theirs, i)->policyid), kPolicyOidRoom);
    CERTIFICATEPOLICIES_free(theirs);
  }

  // The same three steps for private extensions: full, one entry too many, and a value one octet
  // too long.
  for (const auto& [count, valueLength, fits] :
       {std::tuple{kPrivateExtensionsRoom, kPrivateValueRoom, true},
        std::tuple{kPrivateExtensionsRoom + 1, 1u, false}, std::tuple{1u, kPrivateValueRoom + 1, false}}) {
    SCOPED_TRACE(count);
    auto user = std::make_unique<USER_privateExt>();
    std::memset(user.get(), 0, sizeof *user);
    user->count = count;
    for (u32 i = 0; i < kPrivateExtensionsRoom; ++i) {
      std::memset(user->oid[i], 0x01, kPrivateOidRoom);
      user->oid[i][0] = 0x2A;
      user->oidLength[i] = kPrivateOidRoom;
      // Fills value i with the octet i, so that the walk below can tell which record each node
      // came from.
      std::memset(user->value[i], static_cast<int>(i), kPrivateValueRoom);
      user->valueLength[i] = i == 0 ? valueLength : kPrivateValueRoom;
    }
    Context c;
    ASSERT_EQ(u2l_privateExt(&c.ctx, user.get()), fits ? kOk : kFailed);
    if (!fits) continue;
    u32 nodes = 0;
    // The writer adds a node for each private extension. The counter serves twice: as the total,
    // and as the octet expected in the current node, which also proves the order.
    for (const X509_EXTN* node = c.ctx.head; node; node = node->next, ++nodes) {
      EXPECT_EQ(node->extnID.value.length, kPrivateOidRoom);
      EXPECT_EQ(to_hex(view(node->extnValue)),
                to_hex(std::vector<u8>(kPrivateValueRoom, static_cast<u8>(nodes))));
    }
    EXPECT_EQ(nodes, kPrivateExtensionsRoom);
  }

  // The root key's digest: its whole field after the fixed 29 bytes, and not a byte more.
  for (const auto& [length, fits] :
       {std::tuple{kRootKeyHashRoom, true}, std::tuple{kRootKeyHashRoom + 1, false}}) {
    SCOPED_TRACE(length);
    USER_SET_EXT_hashedRootKey user{};
    // The field is filled to its size for both lengths; the second case differs only in the length
    // it states.
    std::memset(user.rootKeyHash, 0x5A, sizeof user.rootKeyHash);
    user.rootKeyHashLength = length;
    Context c;
    ASSERT_EQ(u2l_SET_EXT_hashedRootKey(&c.ctx, &user), fits ? kOk : kFailed);
    if (!fits) continue;
    const DATA_BUFFER& value = c.ctx.tail->extnValue;
    // The full digest makes a value of 29 + 64 = 93 octets. The comparison after it takes the last
    // 64, so the digest must stand directly behind the fixed part, to the end.
    ASSERT_EQ(value.length, 29 + kRootKeyHashRoom);
    EXPECT_EQ(to_hex(view(value).last(kRootKeyHashRoom)), to_hex(std::vector<u8>(kRootKeyHashRoom, 0x5A)));
  }
}

}  // namespace
}  // namespace kfo
