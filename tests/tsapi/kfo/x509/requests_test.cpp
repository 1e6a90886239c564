/*
 * Checks P10_Create, P10_Parse and Netscape_Req_Parse against OpenSSL: what the library writes is
 * read and verified there, and what OpenSSL writes is parsed here. Small wrappers hold the output
 * buffers and report a failure as an empty vector or a status. The later tests take OpenSSL's
 * output apart into elements and wrap them again, complete, shortened or extended, behind a filler
 * signature, which works because neither parser checks the signature. Where several causes give
 * the same kFailed, the text of the error log tells them apart.
 */
#include <openssl/x509.h>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_answers.h"
#include "tests/tsapi/kfo/crypto/keys.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/x509/pkcs10.h"
#include "tsapi/kfo/x509/spkac.h"

namespace kfo {
namespace {

using support::to_hex;

class Requests : public support::KfoTest {};

// The public test key goes into the request and the matching key file signs it, so the result can
// be verified with its own key. A failure comes back as an empty vector, which no finished request
// can be.
std::vector<u8> create(u8 version = 0, const char* organization = "Peer") {
  const std::vector<u8>& key = testing::test_key().publicDer;
  std::vector<u8> der(4096);
  u32 length = 0;
  // The sixteen texts after the version are the name slots in the order P10_Parse gives them back:
  // "CN" is slot 0, the organization slot 1, "Exporter" slot 4 and the mail address slot 10.
  if (P10_Create(version, "CN", organization, "", "", "Exporter", "", "", "", "", "", "ops@example.cn", "",
                 "", "", "", "", key.data(), size32(key), testing::key_file().c_str(), "", der.data(),
                 &length) != kOk) {
    return {};
  }
  der.resize(length);
  return der;
}

struct Parsed {
  u32 status, version;
  char subject[kNameSlots][256];
  std::vector<u8> key;
};

// The key is copied out only on kOk, because the length is not relied on after a failure. The
// record starts zeroed, so a slot that the parser leaves alone reads as an empty string.
Parsed parse(const std::vector<u8>& der) {
  Parsed p{};
  // A reference to the array of slots, so that each n[i] below passes as a pointer to a text of
  // 256 bytes.
  char(&n)[kNameSlots][256] = p.subject;
  u8 key[1024];
  u32 length = 0;
  p.status = P10_Parse(der.data(), size32(der), &p.version, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7],
                       n[8], n[9], n[10], n[11], n[12], n[13], n[14], n[15], key, &length);
  if (p.status == kOk) p.key.assign(key, key + length);
  return p;
}

std::vector<u8> der_of_request(X509_REQ* request) {
  // Given a null pointer, i2d_X509_REQ allocates the output itself, and the caller must free it
  // with OPENSSL_free once the octets are copied.
  unsigned char* out = nullptr;
  const int length = i2d_X509_REQ(request, &out);
  std::vector<u8> der(out, out + length);
  OPENSSL_free(out);
  return der;
}

TEST_F(Requests, OpenSslVerifiesARequestThatReadsBack) {
  const std::vector<u8> der = create();
  ASSERT_FALSE(der.empty()) << support::logged();
  // d2i_X509_REQ moves the pointer past what it has read, so it gets a copy and der stays usable
  // for the parse below.
  const u8* p = der.data();
  const std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> theirs(
      d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())), X509_REQ_free);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(X509_REQ_verify(theirs.get(), X509_REQ_get0_pubkey(theirs.get())), 1);
  EXPECT_EQ(X509_REQ_get_version(theirs.get()), 0);
  // A count of 0 does not mean that the field is absent: the octets checked next show it present
  // and empty, as A0 00.
  EXPECT_EQ(X509_REQ_get_attr_count(theirs.get()), 0);
  // The empty attributes, then md5WithRSAEncryption with NULL.
  EXPECT_NE(to_hex(der).find("A0 00 30 0D 06 09 2A 86 48 86 F7 0D 01 01 04 05 00 03 81 81 00"),
            std::string::npos);

  const Parsed back = parse(der);
  ASSERT_EQ(back.status, kOk) << support::logged();
  EXPECT_EQ(back.version, 0u);
  EXPECT_STREQ(back.subject[0], "CN");
  EXPECT_STREQ(back.subject[1], "Peer");
  EXPECT_STREQ(back.subject[4], "Exporter");
  EXPECT_STREQ(back.subject[10], "ops@example.cn");
  EXPECT_EQ(back.key, testing::test_key().publicDer);

  // Version 0 is the one version accepted; a request for version 1 yields nothing and leaves its
  // reason in the log.
  EXPECT_TRUE(create(1).empty());
  EXPECT_THAT(support::logged(), ::testing::HasSubstr("version error"));
  // A key that is not there: the signing step is named, once.
  std::vector<u8> out(4096);
  u32 length = 0;
  const std::vector<u8>& key = testing::test_key().publicDer;
  EXPECT_EQ(P10_Create(0, "CN", "", "", "", "Exporter", "", "", "", "", "", "", "", "", "", "", "",
                       key.data(), size32(key), "no-such.key", "", out.data(), &length),
            kFailed);
  EXPECT_THAT(support::logged(), ::testing::EndsWith("(613, 3, Crypt_Gen_Signature)"));
  std::vector<u8> badSignature = der;
  // The last byte belongs to the signature. The changed request still parses, so kOk from
  // P10_Parse says nothing about who signed it. Cutting that byte off is different: the outer
  // length then reaches past the input and the parse fails.
  badSignature.back() ^= 1;
  EXPECT_EQ(parse(badSignature).status, kOk);
  EXPECT_EQ(parse(std::vector<u8>(der.begin(), der.end() - 1)).status, kFailed);
}

TEST_F(Requests, AnOpenSslRequestWithinTheProfileParses) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  const std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(X509_REQ_new(), X509_REQ_free);
  X509_NAME* name = X509_REQ_get_subject_name(request.get());
  X509_NAME_add_entry_by_txt(name, "C", V_ASN1_PRINTABLESTRING, reinterpret_cast<const u8*>("CN"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", V_ASN1_PRINTABLESTRING, reinterpret_cast<const u8*>("Peer"), -1, -1,
                             0);
  X509_REQ_set_pubkey(request.get(), key.get());
  // An attribute that P10_Parse has no output for; its presence must not make the request fail.
  X509_REQ_add1_attr_by_NID(request.get(), NID_pkcs9_challengePassword, MBSTRING_ASC,
                            reinterpret_cast<const u8*>("secret"), -1);
  // Signing comes after the name, key and attributes are set, since the signature covers them.
  // X509_REQ_sign returns the signature's size, or 0 on failure, hence the comparison with 0.
  ASSERT_GT(X509_REQ_sign(request.get(), key.get(), EVP_md5()), 0);
  const Parsed p = parse(der_of_request(request.get()));
  ASSERT_EQ(p.status, kOk) << support::logged();
  EXPECT_STREQ(p.subject[1], "Peer");
  EXPECT_EQ(p.key, testing::test_key().publicDer);

  // The request is signed anew after the change, so the version is the one thing in the signed
  // part that differs from the request accepted above.
  X509_REQ_set_version(request.get(), 1);
  ASSERT_GT(X509_REQ_sign(request.get(), key.get(), EVP_md5()), 0);
  EXPECT_EQ(parse(der_of_request(request.get())).status, kFailed);
}

struct Spkac {
  u32 status;
  std::vector<u8> key;
  std::string challenge;
};

// The challenge comes back as a C string in a buffer of kChallengeRoom bytes and is read only
// after kOk, since a failed parse need not have terminated it.
Spkac parse_spkac(const std::vector<u8>& der) {
  Spkac s{};
  u8 key[1024];
  u32 length = 0;
  char challenge[kChallengeRoom];
  s.status = Netscape_Req_Parse(der.data(), size32(der), key, &length, challenge);
  if (s.status == kOk) {
    s.key.assign(key, key + length);
    s.challenge = challenge;
  }
  return s;
}

std::vector<u8> openssl_spkac(const std::string& challenge) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  const std::unique_ptr<NETSCAPE_SPKI, decltype(&NETSCAPE_SPKI_free)> spki(NETSCAPE_SPKI_new(),
                                                                           NETSCAPE_SPKI_free);
  NETSCAPE_SPKI_set_pubkey(spki.get(), key.get());
  // The challenge of a new NETSCAPE_SPKI is an IA5String, and setting its content keeps that type,
  // so it is written with tag 16. It has to be set before the signing, which covers it.
  ASN1_STRING_set(spki->spkac->challenge, challenge.data(), static_cast<int>(challenge.size()));
  EXPECT_GT(NETSCAPE_SPKI_sign(spki.get(), key.get(), EVP_md5()), 0);
  unsigned char* out = nullptr;
  const int length = i2d_NETSCAPE_SPKI(spki.get(), &out);
  std::vector<u8> der(out, out + length);
  OPENSSL_free(out);
  return der;
}

TEST_F(Requests, AnOpenSslSpkacParsesWithinItsChallengeField) {
  const std::vector<u8> der = openssl_spkac("challenge-text");
  Spkac s = parse_spkac(der);
  ASSERT_EQ(s.status, kOk) << support::logged();
  EXPECT_EQ(s.key, testing::test_key().publicDer);
  EXPECT_EQ(s.challenge, "challenge-text");
  std::vector<u8> badSignature = der;
  // As with the requests, a wrong signature does not stop the parse. The UTF8String case below
  // relies on this: its altered tag spoils the signature too, yet the failure can only come from
  // the tag.
  badSignature.back() ^= 1;
  EXPECT_EQ(parse_spkac(badSignature).status, kOk);
  EXPECT_EQ(parse_spkac(openssl_spkac("")).challenge, "");
  // The longest challenge taken has 31 characters and one of 32 is refused, because the
  // terminating zero needs a byte of the room as well.
  EXPECT_EQ(parse_spkac(openssl_spkac(std::string(31, 'c'))).challenge, std::string(31, 'c'));
  EXPECT_EQ(parse_spkac(openssl_spkac(std::string(32, 'c'))).status, kFailed);
  // The same challenge as a UTF8String.
  std::vector<u8> utf8 = openssl_spkac("text");
  // In the hex text a byte takes three characters, two digits and a space, so the position divided
  // by 3 is the byte's index. When nothing is found, npos / 3 is still far beyond the size, and
  // the assertion below stops the test before the write.
  const size_t at = to_hex(utf8).find("16 04 74 65 78 74") / 3;
  ASSERT_LT(at, utf8.size());
  utf8[at] = 0x0C;
  EXPECT_EQ(parse_spkac(utf8).status, kFailed);
}

TEST_F(Requests, EveryFailedAllocationFailsCleanly) {
  // The key and its file are made once, before any allocation is made to fail.
  testing::key_file();
  std::vector<u8> der;
  // The lambda stores its result in der, so the request that its last run leaves is the input of
  // the next sweep.
  support::sweep_allocations([&] { return !(der = create()).empty(); });
  support::sweep_allocations([&] { return parse(der).status == kOk; });
  // Made outside the sweep, so that the failing allocations hit the parser and not OpenSSL's
  // encoder.
  const std::vector<u8> spkac = openssl_spkac("challenge");
  support::sweep_allocations([&] { return parse_spkac(spkac).status == kOk; });
}

std::vector<u8> joined(std::initializer_list<Bytes> parts) {
  std::vector<u8> all;
  for (const Bytes part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A signed packet around the signed part, with a signature of `signatureLength` octets that nothing checks.
std::vector<u8> packet_of(const std::vector<u8>& signedPart, size_t signatureLength = 128) {
  // A BIT STRING starts with the number of unused bits, here 0, so 128 octets of signature make a
  // content of 129.
  std::vector<u8> bits(signatureLength + 1, 0x5A);
  bits[0] = 0x00;
  return support::tlv(0x30,
                      joined({signedPart, support::from_hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 04 05 00"),
                              support::tlv(0x03, bits)}));
}

// The elements of a certificationRequestInfo that OpenSSL writes: version, subject, key, attributes.
std::vector<Bytes> openssl_request_info(std::vector<u8>& der) {
  const testing::Pkey key = testing::openssl_private(testing::test_key());
  const std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(X509_REQ_new(), X509_REQ_free);
  X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(request.get()), "O", V_ASN1_PRINTABLESTRING,
                             reinterpret_cast<const u8*>("Peer"), -1, -1, 0);
  X509_REQ_set_pubkey(request.get(), key.get());
  EXPECT_GT(X509_REQ_sign(request.get(), key.get(), EVP_md5()), 0);
  der = der_of_request(request.get());
  // The first element of the request is its signed part, and the elements of that are returned.
  // They are views into der, which is why the caller supplies der and must keep it unchanged while
  // it uses them.
  return support::elements_of(support::elements_of(der).at(0));
}

TEST_F(Requests, ARequestInfoTakesItsElementsInOrderAndIgnoresWhatFollows) {
  std::vector<u8> theirs;
  const std::vector<Bytes> e = openssl_request_info(theirs);
  // OpenSSL writes the attributes even when there are none, so four elements are there to be left
  // out one by one.
  ASSERT_EQ(e.size(), 4u);
  const std::vector<u8> extra = support::from_hex("05 00");
  struct Case {
    const char* what;
    std::vector<u8> info;
    const char* logged;  // empty when the request parses
  };
  // The expected log text also picks the branch below. The failures share the status kFailed, so
  // the text shows that the parser stopped at the intended element and not earlier.
  for (const auto& [what, info, logged] : {
           Case{"all four", support::tlv(0x30, joined({e[0], e[1], e[2], e[3]})), ""},
           Case{"no attributes", support::tlv(0x30, joined({e[0], e[1], e[2]})), ""},
           Case{"one more", support::tlv(0x30, joined({e[0], e[1], e[2], e[3], extra})), ""},
           Case{"empty", support::from_hex("30 00"), "(604, 1, encode error)"},
           Case{"version alone", support::tlv(0x30, e[0]), "(604, 3,  )"},
           Case{"no key", support::tlv(0x30, joined({e[0], e[1]})), "(604, 4,  )"},
           Case{"version 1", support::tlv(0x30, joined({support::from_hex("02 01 01"), e[1], e[2], e[3]})),
                "version error"},
       }) {
    const Parsed p = parse(packet_of(info));
    if (*logged == '\0') {
      ASSERT_EQ(p.status, kOk) << what << support::logged();
      EXPECT_STREQ(p.subject[1], "Peer") << what;
      EXPECT_EQ(p.key, testing::test_key().publicDer) << what;
    } else {
      EXPECT_EQ(p.status, kFailed) << what;
      EXPECT_THAT(support::logged(), ::testing::HasSubstr(logged)) << what;
    }
  }
}

std::vector<u8> key_of_length(size_t length) {
  // SEQUENCE { INTEGER modulus, INTEGER 65537 } with four-octet headers.
  const std::vector<u8> exponent = support::from_hex("02 03 01 00 01");
  // The 13 octets taken off are the two headers of four and the exponent's five: for a length of
  // 1,023 the modulus gets 1,010, and 4 + 4 + 1,010 + 5 is 1,023 again. Headers are of four octets
  // only while the modulus has 256 or more.
  std::vector<u8> modulus(length - 4 - 4 - exponent.size(), 0xC3);
  // 0xC3 has its top bit set, so without the leading 00 the INTEGER would be negative.
  modulus[0] = 0x00;
  std::vector<u8> key = support::tlv(0x30, joined({support::tlv(0x02, modulus), exponent}));
  EXPECT_EQ(key.size(), length);
  return key;
}

TEST_F(Requests, KeysAndSignaturesAtTheEdgesOfTheirRooms) {
  std::vector<u8> der(8192);
  for (const size_t length : {1023u, 1024u, 1025u}) {
    const std::vector<u8> key = key_of_length(length);
    u32 derLength = 0;
    // The key in the request is made up and does not belong to the key file that signs. Creation
    // succeeds all the same, so P10_Create does not compare the two, and the length alone decides.
    const u32 status =
        P10_Create(0, "CN", "Peer", "", "", "", "", "", "", "", "", "", "", "", "", "", "", key.data(),
                   size32(key), testing::key_file().c_str(), "", der.data(), &derLength);
    // A key of 1,024 bytes is written but not read back: reading keeps room for the length.
    EXPECT_EQ(status, length <= 1024 ? kOk : kFailed) << length;
    if (status != kOk) continue;
    const Parsed back = parse({der.begin(), der.begin() + derLength});
    EXPECT_EQ(back.status, length < 1024 ? kOk : kFailed) << length;
    if (back.status == kOk) {
      EXPECT_EQ(back.key, key);
    }
  }

  std::vector<u8> theirs;
  const std::vector<Bytes> e = openssl_request_info(theirs);
  const std::vector<u8> info = support::tlv(0x30, joined({e[0], e[1], e[2], e[3]}));
  const std::vector<u8> spkacDer = openssl_spkac("challenge");
  const std::vector<Bytes> spkac = support::elements_of(spkacDer);
  // The signed part of an SPKAC, key and challenge, copied out of the view so that it can be put
  // into a new packet.
  const std::vector<u8> keyAndChallenge(spkac.at(0).begin(), spkac.at(0).end());
  for (const size_t length : {512u, 513u}) {
    // Both parsers are held to the same limit, taken from kSignatureRoom; the signature's content
    // does not matter, as it is filler.
    const u32 expected = length <= kSignatureRoom ? kOk : kFailed;
    EXPECT_EQ(parse(packet_of(info, length)).status, expected) << length;
    EXPECT_EQ(parse_spkac(packet_of(keyAndChallenge, length)).status, expected) << length;
  }
}

TEST_F(Requests, AnSpkacNeedsItsKeyAndChallengeAndIgnoresWhatFollows) {
  const std::vector<u8> der = openssl_spkac("text");
  // Both levels are views into der, so der has to outlive them; the vector of the outer elements
  // may go at once.
  const std::vector<Bytes> e = support::elements_of(support::elements_of(der).at(0));
  ASSERT_EQ(e.size(), 2u);
  struct Case {
    const char* what;
    std::vector<u8> content;
    const char* logged;
  };
  // The key must be followed by the challenge. Unlike the attributes of a request, the second
  // element cannot be left out, while a third one is passed over.
  for (const auto& [what, content, logged] : {
           Case{"both", support::tlv(0x30, joined({e[0], e[1]})), ""},
           Case{"one more", support::tlv(0x30, joined({e[0], e[1], support::from_hex("05 00")})), ""},
           Case{"empty", support::from_hex("30 00"), "(705, 1,  )"},
           Case{"key alone", support::tlv(0x30, e[0]), "(705, 3, encode error)"},
       }) {
    const Spkac s = parse_spkac(packet_of(content));
    if (*logged == '\0') {
      ASSERT_EQ(s.status, kOk) << what << support::logged();
      EXPECT_EQ(s.key, testing::test_key().publicDer) << what;
      EXPECT_EQ(s.challenge, "text") << what;
    } else {
      EXPECT_EQ(s.status, kFailed) << what;
      EXPECT_THAT(support::logged(), ::testing::HasSubstr(logged)) << what;
    }
  }
}

}  // namespace
}  // namespace kfo
