// The service's side: the request decoder, the answer encoder and the structured answer decoder.

#include <gmock/gmock.h>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_answers.h"
#include "tsapi/answer_decoder.h"
#include "tsapi/answer_encoder.h"
#include "tsapi/answer_reading.h"
#include "tsapi/answer_walk.h"
#include "tsapi/include/VelmoTimeStamp.h"
#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/asn1/heap.h"
#include "tsapi/request.h"
#include "tsapi/request_decoder.h"

namespace tsapi {
namespace {

using support::openssl_answer;
using support::OpenSslAnswer;
using Certificates = std::vector<std::vector<u8>>;

class ServerCodec : public support::KfoTest {};

std::string text(Bytes bytes) { return std::string(text_of(bytes)); }

// Made once and shared by the tests. The five have the same key and names and differ in their
// serials, 1 to 5, so none matches the signer, whose serial is 7.
const Certificates& other_certificates() {
  static const Certificates others = {support::openssl_certificate(support::openssl_key(1), {}, 1),
                                      support::openssl_certificate(support::openssl_key(1), {}, 2),
                                      support::openssl_certificate(support::openssl_key(1), {}, 3),
                                      support::openssl_certificate(support::openssl_key(1), {}, 4),
                                      support::openssl_certificate(support::openssl_key(1), {}, 5)};
  return others;
}

struct Made {
  i32 status;
  std::vector<u8> der;
};

// An answer from TS_Create_Resp, signed by OpenSSL as the service signs.
Made create(const Certificates& chain, const std::vector<u8>& signer, i32 capacity = 8192, u32 alg = 2,
            const std::string& content = "declaration", const std::string& time = "240315083000Z") {
  // The nodes are allocated at full number first, since each points at the one after it and a
  // growing vector would move them. The last one gets a null pointer as the end of the chain.
  std::vector<CERT_CHAIN_NODE> nodes(chain.size());
  for (size_t i = 0; i < chain.size(); ++i) {
    nodes[i] = {const_cast<u8*>(chain[i].data()), size32(chain[i]),
                i + 1 < chain.size() ? &nodes[i + 1] : nullptr};
  }
  const std::string digest = support::md5_of(content);
  u8* attributes = nullptr;
  u32 attributesLength = 0;
  // The status -99 marks a failure before TS_Create_Resp is reached, so a test cannot take it for
  // one of the encoder's own codes.
  if (Der_Encode_Auth_Attrs(bytes_of(digest).data(), 16, time.c_str(), &attributes, &attributesLength) != 0) {
    return {-99, {}};
  }
  std::vector<u8> signed_part(attributes, attributes + attributesLength);
  // The encoder allocated the attributes with the library's heap, so they go back through
  // kfo_release, after the copy has been made.
  kfo_release(attributes);
  // PKCS #7 signs the attributes as a SET, tag 31, whatever tag they bear inside the answer.
  // Without this change the signature would be over other octets than a verifier hashes.
  signed_part[0] = 0x31;
  const std::vector<u8> signature = support::signed_md5(signed_part, support::openssl_key());
  // At least one byte is allocated, so that there is a valid pointer even for a capacity of 0 or
  // less, which is itself passed on unchanged.
  std::vector<u8> out(static_cast<size_t>(std::max(capacity, 1)), 0xEE);
  i32 length = capacity;
  const i32 status =
      TS_Create_Resp(nodes.empty() ? nullptr : nodes.data(), signer.data(), size32(signer), alg, time.c_str(),
                     bytes_of(digest).data(), 16, bytes_of(content).data(), size32(bytes_of(content)), 0,
                     signature.data(), size32(signature), out.data(), &length);
  // After a failure, der tells whether the output was touched: it is empty when every byte is
  // still 0xEE and holds a single 00 otherwise. Tests that expect IsEmpty therefore check that
  // nothing was written.
  if (status != 0)
    return {status, std::all_of(out.begin(), out.end(), [](u8 b) { return b == 0xEE; })
                        ? std::vector<u8>{}
                        : std::vector<u8>{0x00}};
  out.resize(static_cast<size_t>(length));
  return {status, out};
}

TEST_F(ServerCodec, TheEncoderWritesWhatOpenSslAssemblesAndTheReadersAccept) {
  // The signer's certificate stands after the others in OpenSSL's answer, so the chain below ends
  // with it too; another order would break the comparison of the octets.
  const OpenSslAnswer theirs =
      openssl_answer({.otherCertificates = {other_certificates()[0], other_certificates()[1]}});
  const Made ours = create({other_certificates()[0], other_certificates()[1], theirs.signerCertificate},
                           theirs.signerCertificate);
  ASSERT_EQ(ours.status, 0) << support::logged();
  EXPECT_EQ(support::to_hex(ours.der), support::to_hex(theirs.der));
  // The set of digest algorithms: a SET of 14 octets that holds one AlgorithmIdentifier of 12, md5
  // with a NULL.
  EXPECT_THAT(text(ours.der),
              testing::HasSubstr(text(support::from_hex("31 0E 30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00"))));
  // Verify_TS_Answer takes the answer as base64 text, not as DER, so it is converted first.
  const std::string answer = support::base64_lines(ours.der);
  EXPECT_EQ(Verify_TS_Answer(answer.c_str(), size32(bytes_of(answer)), nullptr, 0), TS_OK);
}

TEST_F(ServerCodec, TheEncoderRefusesWhatItCannotWrite) {
  const std::vector<u8> signer = openssl_answer().signerCertificate;
  // Four of the other certificates and the signer make five, the largest chain taken. The fifth of
  // the others is held back to make the chain of six.
  Certificates five(other_certificates().begin(), other_certificates().end() - 1);
  five.push_back(signer);
  const Made fits = create(five, signer);
  ASSERT_EQ(fits.status, 0);
  Certificates six = five;
  six.push_back(other_certificates()[4]);
  EXPECT_THAT(create(six, signer), testing::FieldsAre(1, testing::IsEmpty()));
  // Algorithm 3 is refused with the same status as a chain that is too long, and so is a signer
  // that is a well-formed SEQUENCE but no certificate.
  EXPECT_THAT(create({signer}, signer, 8192, 3), testing::FieldsAre(1, testing::IsEmpty()));
  EXPECT_THAT(create({signer}, support::from_hex("30 03 02 01 01")),
              testing::FieldsAre(1, testing::IsEmpty()));
  // The answer's own size is enough as capacity; one byte less gives -2, a code apart from the 1
  // of bad input, and leaves the buffer alone.
  const i32 size = static_cast<i32>(fits.der.size());
  EXPECT_EQ(create(five, signer, size).status, 0);
  EXPECT_THAT(create(five, signer, size - 1), testing::FieldsAre(-2, testing::IsEmpty()));
  // Any status but 0 counts as a failed run, the -99 of create included, since the attributes are
  // encoded within the sweep as well.
  support::sweep_allocations([&] { return create(five, signer).status == 0; });
}

struct Parsed {
  i32 status;
  std::vector<u8> signerCert;
  u32 alg = 0;
  std::string time, digest, content, signature;
};

// Each length passed to TS_Parse_Resp is the room on the way in and the octets written on the way
// out. That is why the signer's vector is sized before the call and cut by signerRoom after it. On
// a failure the fields stay empty and just the status is meaningful.
Parsed parse(Bytes der, i32 signerRoom = 4096) {
  Parsed p{};
  std::vector<u8> signer(static_cast<size_t>(signerRoom));
  char time[kTimeTextRoom] = {};
  u8 digest[32], content[512], signature[512];
  i32 digestLength = sizeof digest, contentLength = sizeof content, signatureLength = sizeof signature;
  p.status = TS_Parse_Resp(signer.data(), &signerRoom, &p.alg, time, digest, &digestLength, content,
                           &contentLength, 0, signature, &signatureLength, der.data(), size32(der));
  if (p.status == 0) {
    p.signerCert.assign(signer.begin(), signer.begin() + signerRoom);
    p.time = time;
    p.digest = text({digest, static_cast<size_t>(digestLength)});
    p.content = text({content, static_cast<size_t>(contentLength)});
    p.signature = text({signature, static_cast<size_t>(signatureLength)});
  }
  return p;
}

TEST_F(ServerCodec, TheStructuredDecoderFindsTheSignerAmongTheCertificates) {
  const std::vector<u8> signer = openssl_answer().signerCertificate;
  // The signer stands between two others, so taking simply the first or the last certificate would
  // not pass.
  const Made made = create({other_certificates()[0], signer, other_certificates()[1]}, signer);
  ASSERT_EQ(made.status, 0);
  const Parsed p = parse(made.der);
  ASSERT_EQ(p.status, 0) << support::logged();
  EXPECT_EQ(p.signerCert, signer);
  EXPECT_EQ(p.alg, 2u);
  // The answer was made with "240315083000Z"; the time comes back without its last character.
  EXPECT_EQ(p.time, "240315083000");
  EXPECT_EQ(p.digest, support::md5_of("declaration"));
  EXPECT_EQ(p.content, "declaration");
  EXPECT_EQ(p.signature.size(), 128u);
  // The certificate's room may be exactly its length; with one byte less the whole parse fails and
  // nothing is cut short.
  EXPECT_EQ(parse(made.der, static_cast<i32>(signer.size())).status, 0);
  EXPECT_EQ(parse(made.der, static_cast<i32>(signer.size()) - 1).status, -1);
  support::sweep_allocations([&] { return parse(made.der).status == 0; });

  // Only the first five certificates are read.
  const Certificates& others = other_certificates();
  // The signer is put in front of five others and is found, however many follow. In the next check
  // five others precede it, which makes it the sixth, out of reach.
  EXPECT_EQ(parse(openssl_answer(
                      {.otherCertificates = {signer, others[0], others[1], others[2], others[3], others[4]}})
                      .der)
                .status,
            0);
  EXPECT_EQ(
      parse(
          openssl_answer({.otherCertificates = {others[0], others[1], others[2], others[3], others[4]}}).der)
          .status,
      -1);

  // A set without certificates is read as such, and then no signer is found.
  u8 noCertificates[] = {0xA0, 0x00};
  DATA_BUFFER set{sizeof noCertificates, noCertificates};
  // Zeroed beforehand, so that the null data below is what an empty set leaves for the search for
  // the signer.
  CERT_CHAIN_NODE chain{};
  EXPECT_EQ(Der_Decode_Cert_Set(&set, &chain), 0);
  EXPECT_EQ(chain.data, nullptr);

  // The octets 01 07 02 end the identifier of signed data and 01 07 01 that of plain data, so the
  // answer now claims another content type and is refused.
  EXPECT_EQ(parse(support::changed(made.der, "\x01\x07\x02", "\x01\x07\x01")).status, -1);
  for (const std::string& time : {std::string(), std::string(32, '1')}) {
    EXPECT_EQ(parse(openssl_answer({.time = time}).der).status, -1) << time.size();
  }
  // The last character is dropped whatever it is, not only a Z: 31 digits give 30. An empty time
  // and one of 32 characters are refused above.
  EXPECT_EQ(parse(openssl_answer({.time = std::string(31, '1')}).der).time, std::string(30, '1'));
}

// The signer is the certificate whose issuer and serial both match: certificates that share one of the two
// with it come first and are passed over.
TEST_F(ServerCodec, TheSignerIsFoundByItsIssuerAndSerialBoth) {
  const std::vector<u8> signer = openssl_answer().signerCertificate;  // serial 7, issued by "Velmo Test"
  support::CertificateNames decoy;
  // Another organization gives this certificate another issuer name, while its serial is the
  // signer's 7. The other decoy is the reverse, with the signer's issuer and serial 8.
  decoy.organization = "Velmo Decoy";
  const std::vector<u8> sameSerial = support::openssl_certificate(support::openssl_key(1), decoy, 7);
  const std::vector<u8> sameIssuer = support::openssl_certificate(support::openssl_key(1), {}, 8);
  // First one decoy, then both, stand before the signer. A search that compared the serial alone,
  // or the issuer alone, would return one of them.
  for (const Certificates& first : {Certificates{sameSerial}, Certificates{sameIssuer, sameSerial}}) {
    const Parsed p = parse(openssl_answer({.otherCertificates = first}).der);
    ASSERT_EQ(p.status, 0) << support::logged();
    EXPECT_EQ(p.signerCert, signer) << first.size();
  }
}

// The digest algorithm must be md5, and the content and the digest fit their rooms: 512 and 32 bytes.
TEST_F(ServerCodec, TheStructuredDecoderKeepsToMd5AndItsRooms) {
  // Replaces the message digest by as many octets 5A as asked for, whatever the content is. 5A is
  // the letter Z, which is why 32 of them are expected as a string of Z below.
  const auto digest = [](size_t size) {
    return [size](const std::vector<u8>&) { return std::vector<u8>(size, 0x5A); };
  };
  const std::vector<u8> md5 = support::from_hex("2A 86 48 86 F7 0D 02 05"),
                        md2 = support::from_hex("2A 86 48 86 F7 0D 02 02");
  // The two identifiers have the same length and differ in the last octet, so the lengths around
  // them still hold and the refusal is due to the algorithm.
  EXPECT_EQ(parse(support::changed(openssl_answer().der, text(md5), text(md2))).status, -1);
  // An identifier of another class than md5's is refused; the Authenticode request's shares its class.
  const struct {
    const char* identifier;
    i32 status;
  } algorithms[] = {
      {"2A 81 1C 01 C5 38 A2", -1}, {"2A 86 48 86 F7 0D 01 07 02", -1}, {"2B 06 01 04 01 82 37 03 02 01", 0}};
  for (const auto& [identifier, status] : algorithms) {
    // The answer gives the algorithm back as its class, not as its identifier, so the one that
    // passes reports 2, the same as md5.
    const Parsed p = parse(openssl_answer({.digestAlgorithm = support::from_hex(identifier)}).der);
    EXPECT_EQ(p.status, status) << identifier;
    if (status == 0) {
      EXPECT_EQ(p.alg, 2u);
    }
  }
  EXPECT_EQ(parse(openssl_answer({.content = std::string(512, 'c')}).der).content, std::string(512, 'c'));
  EXPECT_EQ(parse(openssl_answer({.content = std::string(513, 'c')}).der).status, -1);
  EXPECT_EQ(parse(openssl_answer({.messageDigest = digest(32)}).der).digest, std::string(32, 'Z'));
  EXPECT_EQ(parse(openssl_answer({.messageDigest = digest(33)}).der).status, -1);
}

struct Request {
  i32 status;
  std::string text;
  u32 alg = 0;
  std::string digest, content;
};

// The rooms default to 16 and 128, the smallest the decoder takes. The text starts zeroed, so it
// reads as empty when the decoder does not fill it.
Request parse_request(Bytes der, i32 digestRoom = 16, i32 contentRoom = 128) {
  Request r{};
  char text[kRequestTextRoom] = {};
  u8 digest[64] = {}, content[512] = {};
  r.status = TS_Parse_Req(text, &r.alg, digest, &digestRoom, content, &contentRoom, der.data(),
                          static_cast<i32>(der.size()));
  r.text = text;
  // The content is read for both accepted forms, whose statuses are not negative. The digest is
  // read for status 0 alone, as the Authenticode form brings none.
  if (r.status >= 0) r.content = std::string(text_of({content, static_cast<size_t>(contentRoom)}));
  if (r.status == 0) r.digest = std::string(text_of({digest, static_cast<size_t>(digestRoom)}));
  return r;
}

std::vector<u8> encoded(kfo::SequenceBuilder& builder) {
  kfo::Owned<DATA_BUFFER> der;
  // Owned releases the encoder's buffer at the end of the function, so the octets are copied into
  // the vector that is returned.
  EXPECT_TRUE(builder.encode(der.out()));
  return {der->data, der->data + der->length};
}

// A request of the own form: type, ContentInfo, attributes.
std::vector<u8> own_request(const std::string& content, const std::string& id, const std::vector<u8>& digest,
                            const std::string& contentTypeHex = "06 09 2A 86 48 86 F7 0D 01 07 01") {
  const TS_REQ_ATTRS attributes{id.c_str(), 2, {size32(digest), const_cast<u8*>(digest.data())}};
  const DATA_BUFFER value{size32(bytes_of(content)), const_cast<u8*>(bytes_of(content).data())};
  kfo::SequenceBuilder info;
  // The type is given with its tag and length and goes in as it stands, which lets a test put
  // another identifier where id-data belongs.
  info.add_encoded(support::from_hex(contentTypeHex)).add(Der_Encode_TS_Explicit_Octets, &value);
  const std::vector<u8> contentInfo = encoded(info);
  kfo::SequenceBuilder request;
  request.add(TS_Req_Type_OID).add_encoded(contentInfo).add(Der_Encode_TS_Req_Attrs, &attributes);
  return encoded(request);
}

TEST_F(ServerCodec, TheRequestDecoderTakesTheTwoFormsWithinTheirRooms) {
  // Fifteen octets are the longest digest taken: one of 16 is refused below with -1, although the
  // room is 16.
  const std::vector<u8> digest(15, 0xAB);
  const Request own = parse_request(own_request("abc", "id-17", digest));
  EXPECT_EQ(own.status, 0) << support::logged();
  EXPECT_EQ(own.text, "id-17");
  EXPECT_EQ(own.alg, 2u);
  EXPECT_EQ(own.digest, text(digest));
  EXPECT_EQ(own.content, "abc");
  const std::vector<u8> request = own_request("abc", "id-17", digest);
  support::sweep_allocations([&] { return parse_request(request).status == 0; });
  EXPECT_EQ(parse_request(own_request("abc", "id", std::vector<u8>(16, 1))).status, -1);
  // The type is compared only when it is as long as id-data's nine octets. The md5 identifier,
  // with eight, passes, while signed data, also with nine, is refused.
  EXPECT_EQ(parse_request(own_request("abc", "id", digest, "06 08 2A 86 48 86 F7 0D 02 05")).status, 0);
  EXPECT_EQ(parse_request(own_request("abc", "id", digest, "06 09 2A 86 48 86 F7 0D 01 07 02")).status, -1);
  EXPECT_EQ(parse_request(own_request(std::string(128, 'c'), "id", digest)).status, 0);
  EXPECT_EQ(parse_request(own_request(std::string(129, 'c'), "id", digest)).status, -3);
  // The rooms are checked against fixed minimums, not against what the request needs: "abc" would
  // fit in 127 bytes and 15 octets of digest in 15, yet both calls give -3.
  EXPECT_EQ(parse_request(own_request("abc", "id", digest), 16, 127).status, -3);
  EXPECT_EQ(parse_request(own_request("abc", "id", digest), 15).status, -3);
  EXPECT_EQ(parse_request(own_request("abc", std::string(32, 'x'), digest)).status, 0);
  // The identifier travels as an INTEGER. With its top bit set it gets a 00 in front, so 32
  // characters become 33 octets, one more than the plain 32 accepted above.
  EXPECT_EQ(parse_request(own_request("abc", "\xB0" + std::string(31, 'x'), digest)).status, -1);

  // A SHA-1 algorithm (with NULL, and an element more that the decoder ignores) has no class.
  std::vector<u8> sha1 = own_request("abc", "id", digest);
  const std::string md5Id = text(support::from_hex("30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00"));
  // The replacement has the same 14 octets in all, 7 for the identifier, 2 for the NULL and 3 for
  // the extra element after a header of 2, so the lengths around it stay right.
  sha1 = support::changed(sha1, md5Id, text(support::from_hex("30 0C 06 05 2B 0E 03 02 1A 05 00 04 01 00")));
  EXPECT_EQ(parse_request(sha1).status, -4);

  // What TS_Create_Req_Der writes is not the form read here: its last element is a SEQUENCE, where
  // own_request puts the attributes under tag A0. Both of its variants are refused.
  for (const u32 flags : {0u, 1u}) {
    u8 der[512];
    i32 length = sizeof der;
    ASSERT_EQ(TS_Create_Req_Der(bytes_of("abc").data(), 3, flags, "", der, &length), 0);
    EXPECT_EQ(parse_request({der, static_cast<size_t>(length)}).status, -1);
  }

  const std::vector<u8> authenticode = support::from_hex(
      "30 20 06 0A 2B 06 01 04 01 82 37 03 02 01 30 12 06 09 2A 86 48 86 F7 0D 01 07 01 A0 05 04 03 61 62 "
      "63");
  const Request stamped = parse_request(authenticode);
  EXPECT_EQ(stamped.status, kAuthenticodeRequest);
  EXPECT_EQ(stamped.content, "abc");
  EXPECT_EQ(stamped.text, "");
  EXPECT_EQ(parse_request({authenticode.data(), 0}).status, -3);
  i32 room = 128;
  // The pointers are checked first: a single octet is no request, yet the status is the -2 of
  // missing pointers.
  EXPECT_EQ(TS_Parse_Req(nullptr, nullptr, nullptr, &room, nullptr, &room, authenticode.data(), 1), -2);
}

std::vector<u8> joined(std::initializer_list<Bytes> parts) {
  std::vector<u8> all;
  for (const Bytes part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Like parse, but with the room for the signature chosen by the test. The buffer behind it keeps
// its 512 bytes, so the number passed sets the limit, not the memory.
Parsed parse_with_signature_room(Bytes der, i32 signatureRoom) {
  Parsed p{};
  std::vector<u8> signer(4096), signature(512);
  i32 signerRoom = 4096, digestRoom = 32, contentRoom = 512;
  u8 digest[32], content[512];
  char time[kTimeTextRoom] = {};
  p.status = TS_Parse_Resp(signer.data(), &signerRoom, &p.alg, time, digest, &digestRoom, content,
                           &contentRoom, 0, signature.data(), &signatureRoom, der.data(), size32(der));
  if (p.status == 0) p.signature = text({signature.data(), static_cast<size_t>(signatureRoom)});
  return p;
}

TEST_F(ServerCodec, TheSignatureFitsARoomOfExactlyItsLength) {
  const std::vector<u8> der = openssl_answer().der;
  // The size also proves the status, since the signature stays empty unless the parse gives 0.
  EXPECT_EQ(parse_with_signature_room(der, 128).signature.size(), 128u) << support::logged();
  EXPECT_EQ(parse_with_signature_room(der, 127).status, -1);
}

// An identifier is of a class only with the very octets of its row: none shorter or longer.
TEST_F(ServerCodec, TheDigestAlgorithmMatchesMd5OverItsWholeLength) {
  // The first is SHA-1's identifier, with five octets; the second is md5's without its last octet;
  // the third is md5's with a 00 added. The latter two would pass if just the common part were
  // compared.
  for (const char* octets : {"2B 0E 03 02 1A", "2A 86 48 86 F7 0D 02", "2A 86 48 86 F7 0D 02 05 00"}) {
    EXPECT_EQ(parse(openssl_answer({.digestAlgorithm = support::from_hex(octets)}).der).status, -1) << octets;
  }
}

// A request of the own form written by hand: its type, a ContentInfo and attributes of the algorithm given.
std::vector<u8> request_by_hand(const std::string& typeHex, const std::vector<u8>& contentInfo,
                                const std::string& idText, const std::string& algorithmHex,
                                const std::string& digest = "0123456789abcde") {
  using support::from_hex;
  using support::tlv;
  // The octets are put together without the library's encoder, so the algorithm can be one that
  // the encoder has no number for. The identifier's text becomes the INTEGER's content as it is,
  // with no 00 added. The default digest has 15 characters, the longest taken.
  const std::vector<u8> attributes =
      tlv(0xA0, joined({tlv(0x02, bytes_of(idText)),
                        tlv(0x30, joined({tlv(0x06, from_hex(algorithmHex)), from_hex("05 00")})),
                        tlv(0x04, bytes_of(digest))}));
  return tlv(0x30, joined({tlv(0x06, from_hex(typeHex)), contentInfo, attributes}));
}

std::vector<u8> content_info(const std::string& typeHex, const std::string& content) {
  return support::tlv(0x30, joined({support::tlv(0x06, support::from_hex(typeHex)),
                                    support::tlv(0xA0, support::tlv(0x04, bytes_of(content)))}));
}

TEST_F(ServerCodec, TheRequestDecoderGivesEachFormItsOwnOutcome) {
  const char* const requestType = "2A 81 1C 01 C5 38 A2";
  const char* const authenticode = "2B 06 01 04 01 82 37 03 02 01";
  const char* const md5 = "2A 86 48 86 F7 0D 02 05";
  const char* const signedData = "2A 86 48 86 F7 0D 01 07 02";
  const char* const data = "2A 86 48 86 F7 0D 01 07 01";
  using support::tlv;
  const std::vector<u8> info = content_info(data, "abc");
  // A ContentInfo that has its type but no content, to show that neither form of request is
  // accepted without one.
  const std::vector<u8> typeOnly = tlv(0x30, support::from_hex(std::string("06 09 ") + data));
  struct Case {
    const char* what;
    std::vector<u8> der;
    i32 status;
    u32 alg;
  };
  // The expected algorithm counts only for status 0 and is given as 0 elsewhere. The classes seen
  // here are 1 for the request type, 2 for md5 and the Authenticode request, and 4 for signed
  // data.
  for (const auto& [what, der, status, alg] : {
           Case{"own", request_by_hand(requestType, info, "id", md5), 0, 2},
           // The attributes' algorithm is given as its class, whichever identifier of a class it is.
           Case{"request type", request_by_hand(requestType, info, "id", requestType), 0, 1},
           Case{"authenticode", request_by_hand(requestType, info, "id", authenticode), 0, 2},
           Case{"signed data", request_by_hand(requestType, info, "id", signedData), 0, 4},
           // A type identifier of another length than id-data's is taken unchecked.
           Case{"ten octets", request_by_hand(requestType, content_info(authenticode, "abc"), "id", md5), 0,
                2},
           Case{"no content", request_by_hand(requestType, typeOnly, "id", md5), -1, 0},
           Case{"id alone",
                tlv(0x30, joined({tlv(0x06, support::from_hex(requestType)), info,
                                  tlv(0xA0, tlv(0x02, bytes_of("id")))})),
                -1, 0},
           Case{"no attributes", tlv(0x30, joined({tlv(0x06, support::from_hex(requestType)), info})), -1, 0},
           // md5 shares the Authenticode request's class, and so reads as one.
           Case{"md5 first", tlv(0x30, joined({tlv(0x06, support::from_hex(md5)), info})),
                kAuthenticodeRequest, 0},
           Case{"signed data first", request_by_hand(signedData, info, "id", md5), -1, 0},
           Case{"authenticode, more elements",
                tlv(0x30, joined({tlv(0x06, support::from_hex(authenticode)), info, tlv(0x05, {})})),
                kAuthenticodeRequest, 0},
           Case{"authenticode alone", tlv(0x30, tlv(0x06, support::from_hex(authenticode))), -1, 0},
           Case{"authenticode without content",
                tlv(0x30, joined({tlv(0x06, support::from_hex(authenticode)), typeOnly})), -1, 0},
           Case{"authenticode, content too long",
                tlv(0x30, joined({tlv(0x06, support::from_hex(authenticode)),
                                  content_info(data, std::string(129, 'c'))})),
                -3, 0},
       }) {
    const Request r = parse_request(der);
    EXPECT_EQ(r.status, status) << what;
    if (status == 0) {
      EXPECT_EQ(r.alg, alg) << what;
      EXPECT_EQ(r.text, "id") << what;
      EXPECT_EQ(r.content, "abc") << what;
      EXPECT_EQ(r.digest, "0123456789abcde") << what;
    }
    // The Authenticode form has no attributes to read, so the content is the one output compared.
    if (status == kAuthenticodeRequest) {
      EXPECT_EQ(r.content, "abc") << what;
    }
  }

  // A text of 31 characters, the first with its top bit set, takes 34 octets with its 00 in front: the
  // largest taken. The 00 is no part of the text.
  const std::string high = "\xB0" + std::string(30, 'x');
  const Request longest = parse_request(own_request("abc", high, std::vector<u8>(15, 1)));
  EXPECT_EQ(longest.status, 0);
  EXPECT_EQ(longest.text, high);

  // Each pointer that must be given, left out alone.
  const std::vector<u8> der = request_by_hand(requestType, info, "id", md5);
  // Each run replaces one pointer by null and leaves the others valid. The request itself is the
  // one accepted as "own" above, so -2 can only be due to the missing pointer.
  for (int missing = 0; missing < 6; ++missing) {
    char text[kRequestTextRoom];
    u32 alg = 0;
    u8 digest[16], content[128];
    i32 digestLen = 16, contentLen = 128;
    EXPECT_EQ(TS_Parse_Req(missing == 0 ? nullptr : text, missing == 1 ? nullptr : &alg, digest,
                           missing == 2 ? nullptr : &digestLen, missing == 3 ? nullptr : content,
                           missing == 4 ? nullptr : &contentLen, missing == 5 ? nullptr : der.data(),
                           static_cast<i32>(der.size())),
              -2)
        << missing;
  }
}

TEST_F(ServerCodec, TheFifthCertificateIsTheLastOneRead) {
  const Certificates& others = other_certificates();
  // Four others come first, which puts the signer in the fifth place, the last one still read.
  // With one more in front it is the sixth, and the parse fails for want of a signer.
  const OpenSslAnswer fifth =
      openssl_answer({.otherCertificates = {others[0], others[1], others[2], others[3]}});
  const Parsed p = parse(fifth.der);
  ASSERT_EQ(p.status, 0) << support::logged();
  EXPECT_EQ(p.signerCert, fifth.signerCertificate);
  EXPECT_EQ(
      parse(
          openssl_answer({.otherCertificates = {others[0], others[1], others[2], others[3], others[4]}}).der)
          .status,
      -1);
}

}  // namespace
}  // namespace tsapi
