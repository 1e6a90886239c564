/*
 * Runs the library's certs-only PKCS#7 writers and readers and checks their bytes, statuses and
 * log lines. Inputs are either elements of an exact size from element_of or real certificates,
 * where OpenSSL judges the result. The helper chain links them into nodes and encodes one message,
 * which P7_Get_Cert_Count and P7_Get_Cert then take apart by position. The flat path needs two
 * steps in order: Cert_Encode_Set makes a SET, then P7_Encode_Cert puts the message around it.
 * Success differs by call: P7_Encode_Two_Certs answers 1 where P7_Encode_Cert_Chain answers 0.
 */
#include "tsapi/kfo/x509/chains.h"

#include <gmock/gmock.h>
#include <openssl/pkcs7.h>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/asn1/owned.h"
#include "tsapi/kfo/x509/flat.h"

namespace kfo {
namespace {

using support::from_hex;
using support::to_hex;
using Chains = support::KfoTest;

// Stands in for a certificate: the writers do not look inside.
std::vector<u8> element_of(u32 length, u8 fill) {
  // The length counts the whole element, header included, and must be at least 4. 1000 gives 30 82
  // 03 E4 and 996 bytes of content. 65546 would leave 65542 after a four-byte header, too much for
  // two length octets, so the header grows to 30 83 01 00 05. Small elements keep the long form,
  // 40 giving 30 82 00 24, so their content still starts at offset 4.
  const u32 header = length - 4 > 0xFFFF ? 5 : 4;
  const u32 content = length - header;
  std::vector<u8> der(length, fill);
  der[0] = 0x30;
  der[1] = static_cast<u8>(0x80 | (header - 2));
  // Length octets go from the highest down: for 996 the shifts are 8 and then 0, which write 03
  // and E4.
  for (u32 at = 2; at < header; ++at) der[at] = static_cast<u8>(content >> (8 * (header - 1 - at)));
  return der;
}

// On failure the result is empty and status holds the code, so a test can check both from one
// call.
std::vector<u8> chain(std::vector<std::vector<u8>>& certificates, i32* status) {
  // Sized before the loop, because the nodes point at one another and a vector that grew would
  // leave those pointers dangling.
  std::vector<CERT_CHAIN_NODE> nodes(certificates.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i] = {certificates[i].data(), size32(certificates[i]),
                i + 1 < nodes.size() ? &nodes[i + 1] : nullptr};
  }
  // The encoder is not told how much room it has, so this must hold the largest message used here:
  // a certificate of 65,546 bytes and the layers around it.
  std::vector<u8> out(70000);
  u32 length = 0;
  *status = P7_Encode_Cert_Chain(nodes.data(), out.data(), &length);
  out.resize(*status == 0 ? length : 0);
  return out;
}

TEST_F(Chains, AChainHasTheCertsOnlyLayout) {
  std::vector<std::vector<u8>> one = {element_of(1000, 0x11)};
  i32 status = -9;
  const std::vector<u8> message = chain(one, &status);
  ASSERT_EQ(status, 0);
  // 1000 bytes of certificate and 47 around it: 4 for the outer header, 11 for the OID, 4 and 4
  // for the [0] and the SEQUENCE, 3 for the version, 2 for the empty digest set, 13 for the inner
  // ContentInfo, 4 for the certificates' [0] and 2 for the empty signer set.
  EXPECT_EQ(message.size(), 1047u);
  // 45 bytes stand before the certificate; the last four of the 49 are its own header, 30 82 03
  // E4.
  EXPECT_EQ(to_hex(Bytes(message).first(49)),
            "30 82 04 13 06 09 2A 86 48 86 F7 0D 01 07 02 A0 82 04 04 30 82 04 00 02 01 01 31 00"
            " 30 0B 06 09 2A 86 48 86 F7 0D 01 07 01 A0 82 03 E8 30 82 03 E4");
  EXPECT_EQ(to_hex(Bytes(message).last(2)), "31 00");
}

TEST_F(Chains, WritersAndTheirFailures) {
  // The sixth certificate is not looked at: an empty one is not refused.
  std::vector<std::vector<u8>> six;
  // Five certificates fill the chain to its limit, and the sixth is the one past it.
  for (u8 i = 0; i < 5; ++i) six.push_back(element_of(40, i));
  six.emplace_back();
  i32 status = -9;
  ::testing::internal::CaptureStderr();
  const std::vector<u8> five = chain(six, &status);
  // The text goes to stderr and the status stays 0, so a caller who looks at the status alone does
  // not learn that the chain was cut to five.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\n ERR , MAX_CHAINLEN IS 5");
  EXPECT_EQ(status, 0);
  u32 count = 0;
  EXPECT_EQ(P7_Get_Cert_Count(five.data(), size32(five), &count), 0);
  EXPECT_EQ(count, 5u);

  // Within the first five nodes an empty certificate is an error, and a good one in front of it
  // does not rescue the message.
  std::vector<std::vector<u8>> hole = {element_of(40, 1), {}};
  EXPECT_TRUE(chain(hole, &status).empty());
  EXPECT_EQ(status, -4);
  u32 length = 0;
  u8 out[200];
  EXPECT_EQ(P7_Encode_Cert_Chain(nullptr, out, &length), -1);

  const std::vector<u8> a = element_of(40, 0xA), b = element_of(50, 0xB);
  // A length of 0 leaves a certificate out even though its pointer is valid, so the message holds
  // one.
  ASSERT_EQ(P7_Encode_Two_Certs(a.data(), size32(a), b.data(), 0, out, &length), 1u);
  EXPECT_EQ(P7_Get_Cert_Count(out, length, &count), 0);
  EXPECT_EQ(count, 1u);
  // With both left out the call still succeeds and writes an empty certificates field, A0 00, in
  // front of the empty signer set.
  ASSERT_EQ(P7_Encode_Two_Certs(a.data(), 0, b.data(), 0, out, &length), 1u);
  EXPECT_THAT(to_hex({out, length}), ::testing::EndsWith("A0 00 31 00"));

  // The SET's own tag is replaced, not nested: 31 00 goes in and A0 00 comes out. The lengths add
  // up as 3 + 2 + 13 + 2 + 2 = 22 (16 hex) for the inner SEQUENCE, 24 (18 hex) with its header,
  // and 11 + 2 + 24 = 37 (25 hex) outside.
  const u8 empty_set[] = {0x31, 0x00};
  ASSERT_EQ(Der_Encode_PKCS7_Certs(empty_set, 2, out, &length), kOk);
  EXPECT_EQ(to_hex({out, length}),
            "30 25 06 09 2A 86 48 86 F7 0D 01 07 02 A0 18 30 16 02 01 01 31 00"
            " 30 0B 06 09 2A 86 48 86 F7 0D 01 07 01 A0 00 31 00");
  u16 certLength = 0;
  u8 cert[64];
  // Positions count from 1, so even the first is out of range in a message without certificates.
  EXPECT_EQ(P7_Get_Cert(out, length, 1, cert, &certLength), -2);
}

TEST_F(Chains, ThePiecesOfAChain) {
  struct Case {
    i32 (*piece)(u32, DATA_BUFFER*);
    u32 selector;
    i32 status;
    const char* bytes;
  };
  // An unsupported selector is not handled alike by the three: the version and OID pieces answer
  // -1, while the digest piece answers 0 and gives no bytes.
  for (const Case& c :
       {Case{P7_Encode_Version, 1, 0, "02 01 01"}, Case{P7_Encode_Version, 2, -1, ""},
        Case{P7_Encode_DigestAlgs_ContentInfo, 1, 0, "31 0D 30 0B 06 09 2A 86 48 86 F7 0D 01 07 01"},
        Case{P7_Encode_DigestAlgs_ContentInfo, 2, 0, ""},
        Case{P7_Encode_SignedData_Oid, 2, 0, "06 09 2A 86 48 86 F7 0D 01 07 02"},
        Case{P7_Encode_SignedData_Oid, 1, -1, ""}}) {
    // A new buffer for each case, so that the bytes of one piece cannot pass for those of a piece
    // that should be empty.
    Owned<DATA_BUFFER> out;
    EXPECT_EQ(c.piece(c.selector, out.out()), c.status);
    EXPECT_EQ(to_hex(view(*out)), c.bytes);
  }
  Owned<DATA_BUFFER> signers;
  ASSERT_EQ(P7_Encode_SignerInfos(signers.out()), 0);
  EXPECT_EQ(to_hex(view(*signers)), "31 00");
}

TEST_F(Chains, ReadersFindEachCertificate) {
  // Different lengths and fills, so that a reader which lands on the wrong element or miscounts
  // its size gives bytes that do not match.
  std::vector<std::vector<u8>> three = {element_of(40, 1), element_of(41, 2), element_of(42, 3)};
  i32 status = -9;
  const std::vector<u8> message = chain(three, &status);
  u32 count = 0;
  ASSERT_EQ(P7_Get_Cert_Count(message.data(), size32(message), &count), 0);
  EXPECT_EQ(count, 3u);
  u8 out[64];
  u16 length = 0;
  ASSERT_EQ(P7_Get_Cert(message.data(), size32(message), 3, out, &length), 0);
  EXPECT_EQ(std::vector<u8>(out, out + length), three[2]);
  EXPECT_EQ(P7_Get_Cert(message.data(), size32(message), 4, out, &length), -2);
  EXPECT_EQ(P7_Get_Cert(message.data(), size32(message), 0, out, &length), -2);
  // A ContentInfo that ends after its OID is well formed but has no content, which gets -2; a
  // message cut off after three bytes does not decode and gets -4.
  const std::vector<u8> no_content = from_hex("30 0B 06 09 2A 86 48 86 F7 0D 01 07 02");
  EXPECT_EQ(P7_Get_Cert_Count(no_content.data(), size32(no_content), &count), -2);
  EXPECT_EQ(P7_Get_Cert_Count(message.data(), 3, &count), -4);

  // A certificate that does not fit the 16 bits of the length.
  std::vector<std::vector<u8>> big = {element_of(65536 + 10, 7)};
  const std::vector<u8> large = chain(big, &status);
  std::vector<u8> room(70000);
  // The message itself is encoded without trouble. It is the u16 that reports the length which
  // cannot hold 65,546, and the call refuses rather than give a length cut to 10.
  EXPECT_EQ(P7_Get_Cert(large.data(), size32(large), 1, room.data(), &length), -4);
  EXPECT_THAT(support::logged(), ::testing::HasSubstr("65,535"));
}

TEST_F(Chains, OpenSslReadsAChainOfRealCertificates) {
  std::vector<std::vector<u8>> certificates;
  for (const u8 serial : {u8{1}, u8{2}, u8{3}})
    certificates.push_back(
        testing::created(testing::request([&](testing::Request& r) { r.serial = {serial}; })));
  i32 status = -9;
  const std::vector<u8> message = chain(certificates, &status);
  ASSERT_EQ(status, 0);
  // d2i_PKCS7 moves the pointer it is given past what it read, so it gets a copy and not the
  // vector's own.
  const unsigned char* in = message.data();
  PKCS7* p7 = d2i_PKCS7(nullptr, &in, static_cast<long>(message.size()));
  ASSERT_NE(p7, nullptr);
  // The content of a PKCS7 is a union by type; d.sign may be read after this check has passed.
  ASSERT_TRUE(PKCS7_type_is_signed(p7));
  STACK_OF(X509)* theirs = p7->d.sign->cert;
  ASSERT_EQ(sk_X509_num(theirs), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(testing::der_of(sk_X509_value(theirs, i)), certificates[static_cast<size_t>(i)]);
  PKCS7_free(p7);

  // The flat way: the SET of two, and the message around it.
  std::vector<u8> set(8192), wrapped(8192);
  u32 setLength = 0, wrappedLength = 0;
  // The SET has to be complete, with its length known, before P7_Encode_Cert can wrap it.
  ASSERT_EQ(Cert_Encode_Set(certificates[0].data(), size32(certificates[0]), certificates[1].data(),
                            size32(certificates[1]), set.data(), &setLength),
            kOk);
  ASSERT_EQ(P7_Encode_Cert(set.data(), setLength, wrapped.data(), &wrappedLength), kOk);
  in = wrapped.data();
  p7 = d2i_PKCS7(nullptr, &in, wrappedLength);
  ASSERT_NE(p7, nullptr);
  EXPECT_EQ(sk_X509_num(p7->d.sign->cert), 2);
  PKCS7_free(p7);
}

// What OpenSSL finds in a certs-only message, in order.
std::vector<std::vector<u8>> openssl_certificates(Bytes message) {
  const unsigned char* in = message.data();
  const std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(
      d2i_PKCS7(nullptr, &in, static_cast<long>(message.size())), PKCS7_free);
  std::vector<std::vector<u8>> certificates;
  // A message that OpenSSL cannot read, or reads as another type, gives an empty list, so the
  // caller's comparison fails instead of reading the wrong member of the union.
  if (!p7 || !PKCS7_type_is_signed(p7.get())) return certificates;
  for (int i = 0; i < sk_X509_num(p7->d.sign->cert); ++i)
    certificates.push_back(testing::der_of(sk_X509_value(p7->d.sign->cert, i)));
  return certificates;
}

// The two certificates stand as they were given, A then B, although B would come first in the sorted order
// of a DER SET OF; and a second one alone makes a set of itself.
TEST_F(Chains, TwoCertificatesStandInTheOrderGiven) {
  const std::vector<u8> a =
      testing::created(testing::request([](testing::Request& r) { r.serial = {0x7E}; }));
  const std::vector<u8> b =
      testing::created(testing::request([](testing::Request& r) { r.serial = {0x01}; }));
  // The test proves something only while A sorts after B: if the two encodings compared the other
  // way, a sorting encoder would pass too.
  ASSERT_GT(a, b);
  std::vector<u8> set(8192), wrapped(8192), two(8192);
  u32 setLength = 0, wrappedLength = 0, twoLength = 0;
  ASSERT_EQ(Cert_Encode_Set(a.data(), size32(a), b.data(), size32(b), set.data(), &setLength), kOk);
  ASSERT_EQ(P7_Encode_Cert(set.data(), setLength, wrapped.data(), &wrappedLength), kOk);
  EXPECT_THAT(openssl_certificates({wrapped.data(), wrappedLength}), ::testing::ElementsAre(a, b));
  ASSERT_EQ(P7_Encode_Two_Certs(a.data(), size32(a), b.data(), size32(b), two.data(), &twoLength), 1u);
  EXPECT_THAT(openssl_certificates({two.data(), twoLength}), ::testing::ElementsAre(a, b));
  // The one-step call and the two-step path must agree to the byte, not just in the certificates
  // that OpenSSL finds.
  EXPECT_EQ(to_hex({two.data(), twoLength}), to_hex({wrapped.data(), wrappedLength}));

  // The empty place is now the first one, with a valid pointer and length 0; the second
  // certificate must not be lost with it.
  ASSERT_EQ(P7_Encode_Two_Certs(b.data(), 0, a.data(), size32(a), two.data(), &twoLength), 1u);
  EXPECT_THAT(openssl_certificates({two.data(), twoLength}), ::testing::ElementsAre(a));
  ASSERT_EQ(Cert_Encode_Set(b.data(), size32(b), a.data(), 0, set.data(), &setLength), kOk);
  ASSERT_EQ(P7_Encode_Cert(set.data(), setLength, wrapped.data(), &wrappedLength), kOk);
  EXPECT_THAT(openssl_certificates({wrapped.data(), wrappedLength}), ::testing::ElementsAre(b));
}

// Each slot of the two holds 2,048 bytes; a longer certificate in either is refused.
TEST_F(Chains, EachSlotOfASetHolds2048Bytes) {
  // 2048 is the last length that fits and 2049 the first that does not.
  const std::vector<u8> full = element_of(2048, 0xA), over = element_of(2049, 0xB),
                        small = element_of(40, 0xC);
  std::vector<u8> out(8192);
  u32 length = 0;
  ASSERT_EQ(Cert_Encode_Set(full.data(), 2048, small.data(), 40, out.data(), &length), kOk);
  // The SET's header takes four bytes, since 2048 + 40 = 2088 needs two length octets.
  EXPECT_EQ(length, 4u + 2048 + 40);
  EXPECT_EQ(std::vector<u8>(out.begin() + 4, out.begin() + 4 + 2048), full);
  ASSERT_EQ(Cert_Encode_Set(small.data(), 40, full.data(), 2048, out.data(), &length), kOk);
  // In second place the full certificate starts after the header and the 40 bytes of the small
  // one, at offset 44.
  EXPECT_EQ(std::vector<u8>(out.begin() + 4 + 40, out.begin() + 4 + 40 + 2048), full);
  EXPECT_EQ(Cert_Encode_Set(over.data(), 2049, small.data(), 40, out.data(), &length), kFailed);
  EXPECT_EQ(Cert_Encode_Set(small.data(), 40, over.data(), 2049, out.data(), &length), kFailed);
}

TEST_F(Chains, ACertificateSetKeepsItsOrder) {
  USER_X509_CERT_SET set{};
  const std::vector<u8> a = element_of(700, 0xA), b = element_of(900, 0xB);
  std::copy(a.begin(), a.end(), set.cert[0]);
  std::copy(b.begin(), b.end(), set.cert[1]);
  set.length[0] = 700;
  set.length[1] = 900;
  std::vector<u8> out(4096);
  u32 length = 0;
  ASSERT_EQ(Der_Encode_X509_Cert_Set(&set, out.data(), &length), kOk);
  // 700 + 900 = 1600, which is 06 40 in hex, and four bytes of header make 1604.
  EXPECT_EQ(length, 1604u);
  EXPECT_EQ(to_hex(Bytes(out).first(5)), "31 82 06 40 30");
  // Offset 708 is past the SET's header, the whole first certificate and the four header bytes of
  // the second: the first fill byte of B.
  EXPECT_EQ(out[4 + 700 + 4], 0xB);
  // A length of 0 ends the set and does not skip a slot: the second still has its 900 bytes, yet
  // the result is empty.
  set.length[0] = 0;
  ASSERT_EQ(Der_Encode_X509_Cert_Set(&set, out.data(), &length), kOk);
  EXPECT_EQ(to_hex({out.data(), length}), "31 00");
}

// With no length of 0 all five slots are in use, the last one too.
TEST_F(Chains, ACertificateSetTakesAllFiveSlots) {
  USER_X509_CERT_SET set{};
  std::vector<u8> expected = {0x31, 0x82, 0x01, 0xF4};  // five of 100 bytes
  for (u32 slot = 0; slot < 5; ++slot) {
    const std::vector<u8> certificate = element_of(100, static_cast<u8>(0xA + slot));
    std::copy(certificate.begin(), certificate.end(), set.cert[slot]);
    set.length[slot] = 100;
    expected.insert(expected.end(), certificate.begin(), certificate.end());
  }
  std::vector<u8> out(4096);
  u32 length = 0;
  ASSERT_EQ(Der_Encode_X509_Cert_Set(&set, out.data(), &length), kOk);
  EXPECT_EQ(to_hex({out.data(), length}), to_hex(expected));
}

// The limits of a chain on both sides: a certificate of 65,535 bytes still fits the 16 bits of the length
// that hands it out, and a node that points at bytes but gives no length is a hole like one without bytes.
TEST_F(Chains, TheWidestCertificateIsHandedOutAndANodeWithoutALengthIsAHole) {
  std::vector<std::vector<u8>> widest = {element_of(65535, 7)};
  i32 status = -9;
  const std::vector<u8> message = chain(widest, &status);
  ASSERT_EQ(status, 0);
  std::vector<u8> room(70000);
  u16 length = 0;
  // The 16-bit length is at its highest value here; one more would wrap to 0.
  ASSERT_EQ(P7_Get_Cert(message.data(), size32(message), 1, room.data(), &length), 0);
  ASSERT_EQ(length, 65535u);
  EXPECT_EQ(std::vector<u8>(room.begin(), room.begin() + 65535), widest[0]);

  std::vector<u8> first = element_of(40, 1), second = element_of(40, 2);
  for (const bool withBytes : {true, false}) {
    SCOPED_TRACE(withBytes);
    // The hole is declared before the head because the head points at it.
    CERT_CHAIN_NODE hole{withBytes ? second.data() : nullptr, 0, nullptr};
    CERT_CHAIN_NODE head{first.data(), size32(first), &hole};
    u32 written = 0;
    EXPECT_EQ(P7_Encode_Cert_Chain(&head, room.data(), &written), -4);
  }
}

// A certificate too long for its slot, in either slot, is refused by the flat call before it is copied in.
TEST_F(Chains, ASetRefusesALongCertificateInEitherSlotBeforeCopyingIt) {
  const std::vector<u8> over = element_of(2049, 0xB), small = element_of(40, 0xC);
  std::vector<u8> out(8192);
  u32 length = 0;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first);
    const std::vector<u8>& a = first ? over : small;
    const std::vector<u8>& b = first ? small : over;
    EXPECT_EQ(Cert_Encode_Set(a.data(), size32(a), b.data(), size32(b), out.data(), &length), kFailed);
    // The text names Cert_Encode_Set itself, which shows that the refusal comes from its own check
    // and not from an encoder further down.
    EXPECT_THAT(support::logged(),
                ::testing::HasSubstr("Cert_Encode_Set: certificate longer than 2,048 bytes"));
  }
}

}  // namespace
}  // namespace kfo
