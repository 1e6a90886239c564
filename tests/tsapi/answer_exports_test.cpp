// The three answer readers of the shipped library, on answers that OpenSSL signed.

#include <VelmoTimeStamp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <gmock/gmock.h>

#include "tests/support/hex.h"
#include "tests/support/loopback_server.h"
#include "tests/support/openssl_answers.h"
#include "tests/support/openssl_ca.h"
#include "tests/support/temp_folder.h"

namespace {

using support::AnswerRecipe;
using support::changed;
using support::gbk;
using support::openssl_answer;
using support::OpenSslAnswer;
using testing::FieldsAre;

// Stands in the results for a buffer in which no byte of the '?' filling changed, so that a test
// can tell a refused write from an empty text.
constexpr char kUnwritten[] = "(unwritten)";
// Fourteen digits and six Chinese characters of two bytes each in GBK: the 26 bytes that the tests
// expect as its length.
const std::string kSigningTime = gbk("2024年03月15日08时30分00秒");

struct Output {
  u32 status;
  u32 length;
  std::string text;
};

// Calls GetTSDetail with a buffer one byte longer than the capacity it states, which leaves room
// for the terminating NUL. `capacity` goes in as the room and comes back as the length, so the
// result shows the length written, the length needed or, where the reader left it alone, the room
// itself.
Output detail(const std::string& answer, u32 code, u32 capacity = 4000) {
  const std::vector<char> blank(capacity + 1, '?');
  std::vector<char> buffer = blank;
  const u32 status = GetTSDetail(answer.c_str(), size32(bytes_of(answer)), code, buffer.data(), &capacity);
  return {status, capacity, buffer == blank ? kUnwritten : std::string(buffer.data())};
}

struct Info {
  u32 status;
  u32 infoLength;
  std::string info;
  u32 timeLength;
  std::string time;
};

// Works as detail() does, but with two buffers that are judged apart, since one may be written
// while the other is refused: a room of 1 for the issuer and 26 for the time gives an unwritten
// issuer beside a full time.
Info info(const std::string& answer, u32 infoCapacity = 256, u32 timeCapacity = 64) {
  const std::vector<char> blank(std::max(infoCapacity, timeCapacity) + 1, '?');
  std::vector<char> infoBuffer(blank.begin(), blank.begin() + infoCapacity + 1);
  std::vector<char> timeBuffer(blank.begin(), blank.begin() + timeCapacity + 1);
  const u32 status = GetTSInfo(answer.c_str(), size32(bytes_of(answer)), infoBuffer.data(), &infoCapacity,
                               timeBuffer.data(), &timeCapacity);
  const auto text = [](const std::vector<char>& buffer) {
    return std::ranges::all_of(buffer, [](char c) { return c == '?'; }) ? kUnwritten
                                                                        : std::string(buffer.data());
  };
  return {status, infoCapacity, text(infoBuffer), timeCapacity, text(timeBuffer)};
}

// Without a certificate the library gets a null pointer and length 0; with one, the answer must
// also have been made with that certificate's key.
u32 verify(const std::string& answer, Bytes certificate = {}) {
  return VerifyTSValidity(answer.c_str(), size32(bytes_of(answer)),
                          certificate.empty() ? nullptr : certificate.data(),
                          static_cast<u16>(certificate.size()));
}

std::string text_of_der(const std::vector<u8>& der) { return support::base64_lines(der); }

// The bytes of Base64 text in lines, as OpenSSL decodes them.
std::vector<u8> der_of(const std::string& text) {
  std::string base64;
  std::ranges::copy_if(text, std::back_inserter(base64), [](char c) { return c != '\r' && c != '\n'; });
  std::vector<u8> der(base64.size());
  const int decoded = EVP_DecodeBlock(der.data(), bytes_of(base64).data(), static_cast<int>(base64.size()));
  // EVP_DecodeBlock counts padding as bytes of zero: "YWI=" gives 3, and taking off one '=' leaves
  // the 2 bytes of "ab". Its -1 for bad text becomes a huge size, at which resize throws.
  der.resize(static_cast<size_t>(decoded) - static_cast<size_t>(std::ranges::count(base64, '=')));
  return der;
}

// What OpenSSL finds in a certs-only chain given as Base64.
std::vector<std::vector<u8>> chain_certificates(const std::string& text) {
  // d2i_PKCS7 moves the pointer it is given, hence the copy in `p`. Bytes that are no signed
  // message give an empty list, which fails a caller's comparison with the certificates it
  // expects.
  const std::vector<u8> der = der_of(text);
  const u8* p = der.data();
  PKCS7* message = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
  std::vector<std::vector<u8>> certificates;
  if (!message || !PKCS7_type_is_signed(message)) return certificates;
  for (int i = 0; i < sk_X509_num(message->d.sign->cert); ++i) {
    X509* x = sk_X509_value(message->d.sign->cert, i);
    unsigned char* out = nullptr;
    const int length = i2d_X509(x, &out);
    certificates.emplace_back(out, out + length);
    OPENSSL_free(out);
  }
  PKCS7_free(message);
  return certificates;
}

// Takes one answer the whole way: the server has OpenSSL sign the requested content, GetTimeStamp
// fetches the signed text, and the readers then take it apart. The folder of the test's own comes
// first because the library leaves cert.der and certlist.der in the current one.
TEST(AnswerReaders, AStampFromTheServiceIsCheckedAndReadInFull) {
  const support::InOwnFolder current;
  std::string content;
  OpenSslAnswer answer;
  support::LoopbackServer server([&](support::Peer& peer) {
    const std::string request = peer.read_http_request();
    content = support::requested_content(request.substr(request.find("\r\n\r\n") + 4));
    answer = openssl_answer({.content = content});
    peer.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.text.size()) + "\r\n\r\n" +
               answer.text);
  });
  std::vector<char> text(TS_MAX_ANSWER_TEXT + 1);
  u32 length = TS_MAX_ANSWER_TEXT;
  const std::string url = server.url("/");
  ASSERT_EQ(GetTimeStamp(bytes_of("abc").data(), 3, 0, "", url.c_str(), 0, 30, text.data(), &length), TS_OK);
  // The handler fills `content` and `answer` while GetTimeStamp waits; the server is stopped
  // before the test reads them.
  server.stop();
  const std::string stamp(text.data(), length);
  EXPECT_EQ(content, "abc");
  EXPECT_EQ(stamp, answer.text);

  EXPECT_EQ(verify(stamp), TS_OK);
  EXPECT_EQ(verify(stamp, answer.signerCertificate), TS_OK);
  EXPECT_THAT(info(stamp), FieldsAre(TS_OK, 2u, "CN", 26u, kSigningTime));
  EXPECT_EQ(current.folder.read("cert.der"), text_of(answer.signerCertificate));
  // The field is the context tag A0, the long-form mark 82 and the size in two bytes, high one
  // first, before the certificate. A certificate of 800 bytes would give A0 82 03 20.
  EXPECT_EQ(current.folder.read("certlist.der"),
            "\xA0\x82" + std::string(1, static_cast<char>(answer.signerCertificate.size() >> 8)) +
                std::string(1, static_cast<char>(answer.signerCertificate.size())) +
                std::string(text_of(answer.signerCertificate)));

  const std::string certificate = support::base64_lines(answer.signerCertificate);
  EXPECT_THAT(detail(stamp, TS_DETAIL_SIGNING_TIME), FieldsAre(TS_OK, 26u, kSigningTime));
  EXPECT_THAT(detail(stamp, TS_DETAIL_ISSUER), FieldsAre(TS_OK, 2u, "CN"));
  EXPECT_THAT(detail(stamp, TS_DETAIL_CONTENT), FieldsAre(TS_OK, 3u, "abc"));
  EXPECT_THAT(detail(stamp, TS_DETAIL_SIGNER_CERTIFICATE), FieldsAre(TS_OK, certificate.size(), certificate));
  const Output chain = detail(stamp, TS_DETAIL_CERTIFICATE_CHAIN);
  EXPECT_EQ(chain.status, TS_OK);
  EXPECT_EQ(chain.length, chain.text.size());
  EXPECT_EQ(chain.text, support::base64_lines(der_of(chain.text)));
  EXPECT_THAT(chain_certificates(chain.text), testing::ElementsAre(answer.signerCertificate));
  EXPECT_THAT(detail(stamp, TS_DETAIL_COUNTRY), FieldsAre(TS_OK, 2u, "CN"));
  EXPECT_THAT(detail(stamp, TS_DETAIL_ORGANIZATION), FieldsAre(TS_OK, 10u, "Velmo Test"));
  EXPECT_THAT(detail(stamp, TS_DETAIL_ISSUER_PROVINCE), FieldsAre(TS_OK, 7u, "Beijing"));
  EXPECT_THAT(detail(stamp, TS_DETAIL_EMAIL), FieldsAre(TS_OK, 14u, "tsa@example.cn"));
}

// What OpenSSL reads in a name: the text of an attribute, or of the first RDN.
std::string openssl_text(const X509_NAME* name, int nid) {
  char text[256] = "";
  X509_NAME_get_text_by_NID(name, nid, text, sizeof text);
  return text;
}

// Takes the length from the ASN.1 string and not from a NUL. For a name that begins with its
// country this is the country code, like the "CN" that other tests expect as the issuer's text.
std::string openssl_first_value(const X509_NAME* name) {
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0));
  return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
          static_cast<size_t>(ASN1_STRING_length(value))};
}

// The service's certificate comes from an authority of the openssl program, so that each field of its issuer
// differs from the same field of its subject.
TEST(AnswerReaders, TheSignersSubjectAndIssuerFieldsAreTheirOwn) {
  const support::InOwnFolder current;
  support::OpenSslCa ca(current.folder);
  const std::string serial =
      ca.issue("/C=SG/ST=Beijing/O=Velmo Stamps/CN=Stamp Service/emailAddress=tsa@example.cn").at(0);
  const std::string keyText = current.folder.read("party.key");
  const std::unique_ptr<BIO, decltype(&BIO_free)> keyFile(
      BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size())), BIO_free);
  const support::PkeyPtr key(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr),
                             EVP_PKEY_free);
  ASSERT_NE(key, nullptr);
  const OpenSslAnswer answer =
      openssl_answer({.key = key.get(), .signerCertificate = ca.der_of_certificate(serial)});

  const u8* p = answer.signerCertificate.data();
  const std::unique_ptr<X509, decltype(&X509_free)> signer(
      d2i_X509(nullptr, &p, static_cast<long>(answer.signerCertificate.size())), X509_free);
  ASSERT_NE(signer, nullptr);
  const X509_NAME* subject = X509_get_subject_name(signer.get());
  const X509_NAME* issuer = X509_get_issuer_name(signer.get());
  // The codes do not all draw on one name: the country, organization and e-mail address come from
  // the signer's subject, while the issuer text and the province come from its issuer. The issuer
  // text is the first value in that name, whatever its attribute.
  const std::pair<u32, std::string> details[] = {
      {TS_DETAIL_ISSUER, openssl_first_value(issuer)},
      {TS_DETAIL_COUNTRY, openssl_text(subject, NID_countryName)},
      {TS_DETAIL_ORGANIZATION, openssl_text(subject, NID_organizationName)},
      {TS_DETAIL_ISSUER_PROVINCE, openssl_text(issuer, NID_stateOrProvinceName)},
      {TS_DETAIL_EMAIL, openssl_text(subject, NID_pkcs9_emailAddress)},
  };
  // Each read from the other name would differ.
  EXPECT_NE(openssl_first_value(issuer), openssl_first_value(subject));
  EXPECT_NE(openssl_text(subject, NID_countryName), openssl_text(issuer, NID_countryName));
  EXPECT_NE(openssl_text(subject, NID_organizationName), openssl_text(issuer, NID_organizationName));
  EXPECT_NE(openssl_text(issuer, NID_stateOrProvinceName), openssl_text(subject, NID_stateOrProvinceName));
  EXPECT_NE(openssl_text(subject, NID_pkcs9_emailAddress), openssl_text(issuer, NID_pkcs9_emailAddress));

  EXPECT_EQ(verify(answer.text), TS_OK);
  for (const auto& [code, theirs] : details) {
    EXPECT_THAT(detail(answer.text, code), FieldsAre(TS_OK, theirs.size(), theirs)) << code;
  }
  EXPECT_THAT(info(answer.text), FieldsAre(TS_OK, 2u, openssl_first_value(issuer), 26u, kSigningTime));
}

// Each replacement is as long as what it replaces, so the DER around it still parses and only the
// checks of content, attributes and signature can object.
TEST(AnswerReaders, EachChangeAfterSigningHasItsCode) {
  const OpenSslAnswer answer = openssl_answer();
  const auto changed_text = [&](std::string_view from, std::string_view to) {
    return text_of_der(changed(answer.der, from, to));
  };
  std::vector<u8> badSignature = answer.der;
  // The signature ends the answer, so this flips one of its bits. A signature damaged in itself is
  // expected as TS_ERR_ANSWER, whereas a whole one that covers other data gives TS_ERR_DIGEST.
  badSignature.back() ^= 0x01;
  std::string badDigest = support::md5_of("declaration");
  const std::string goodDigest = badDigest;
  badDigest[0] = static_cast<char>(badDigest[0] ^ 0x01);

  EXPECT_EQ(verify(answer.text), TS_OK);
  EXPECT_EQ(verify(changed_text("declaration", "Declaration")), TS_ERR_DIGEST);
  // One second more leaves the content's digest right, but the time is among the signed
  // attributes, and those no longer match the signature.
  EXPECT_EQ(verify(changed_text("240315083000Z", "240315083001Z")), TS_ERR_DIGEST);
  EXPECT_EQ(verify(changed_text(goodDigest, badDigest)), TS_ERR_DIGEST);
  EXPECT_EQ(verify(text_of_der(badSignature)), TS_ERR_ANSWER);
  EXPECT_EQ(verify(answer.text, support::openssl_certificate(support::openssl_key(1))), TS_ERR_ANSWER);
  // A whole answer of another key's: intact, but not made with the caller's certificate.
  EXPECT_EQ(verify(openssl_answer({.key = support::openssl_key(1)}).text, answer.signerCertificate),
            TS_ERR_ANSWER);
  EXPECT_EQ(verify("not an answer"), TS_ERR_ANSWER);
  EXPECT_EQ(verify(answer.text.substr(0, answer.text.size() / 2)), TS_ERR_ANSWER);
}

// Answers that OpenSSL signs over what they then hold, so that each is refused by one check alone.
TEST(AnswerReaders, EachCheckRefusesWhatOnlyItSees) {
  using Digest = std::vector<u8>;
  // one_more and one_less alter the digest before it is signed or stored, so the signature itself
  // stays whole and the length has to be checked too: a comparison of the first 16 bytes alone
  // would let one_more pass.
  const auto one_more = [](Digest digest) {
    digest.push_back(0x00);
    return digest;
  };
  const auto one_less = [](Digest digest) {
    digest.pop_back();
    return digest;
  };
  // The DigestInfo that a standard signature holds around the digest.
  const auto digest_info = [](const Digest& digest) {
    // The lengths add up: 30 0C and its 12 bytes make 14, and 04 10 with the 16 bytes of an MD5
    // digest makes 18, together the 32 that the 20 at the front declares.
    Digest info = support::from_hex("30 20 30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00 04 10");
    info.insert(info.end(), digest.begin(), digest.end());
    return info;
  };
  // A PKCS #7 SignerInfo carries its attributes under the tag A0 but is signed over them under 31,
  // the tag of a SET. Hence the two tag cases: an answer that carries them under 31, or under
  // another context tag, is refused as malformed and not for its digest.
  const struct {
    const char* what;
    AnswerRecipe recipe;
    u32 status;
  } cases[] = {
      {"as the service signs", {}, TS_OK},
      {"the signed attributes under the tag of a SET", {.attributesTag = 0x31}, TS_ERR_ANSWER},
      {"the attributes under another context tag", {.attributesTag = 0xA1}, TS_ERR_ANSWER},
      {"a signed block of the digest and a byte more", {.signedBlock = one_more}, TS_ERR_DIGEST},
      {"a signed block of the digest without its last byte", {.signedBlock = one_less}, TS_ERR_DIGEST},
      {"a signed block of the digest in a DigestInfo", {.signedBlock = digest_info}, TS_ERR_DIGEST},
      {"a messageDigest with a byte more", {.messageDigest = one_more}, TS_ERR_DIGEST},
      {"a messageDigest without its last byte", {.messageDigest = one_less}, TS_ERR_DIGEST},
  };
  for (const auto& c : cases) {
    const OpenSslAnswer answer = openssl_answer(c.recipe);
    EXPECT_EQ(verify(answer.text), c.status) << c.what;
    EXPECT_EQ(verify(answer.text, answer.signerCertificate), c.status) << c.what;
  }
}

TEST(AnswerReaders, TakeTheTextWithOrWithoutLineBreaksAndArmour) {
  const OpenSslAnswer answer = openssl_answer();
  for (const std::string& text :
       {answer.text, support::base64_lines(answer.der, 0), support::base64_lines(answer.der, 76),
        "-----BEGIN TIME STAMP-----\r\n" + answer.text + "-----END TIME STAMP-----\r\n"}) {
    // The armoured text begins with '-' and goes to the other two readers alone.
    if (text.front() != '-') {
      EXPECT_EQ(verify(text), TS_OK);
    }
    EXPECT_THAT(info(text), FieldsAre(TS_OK, 2u, "CN", 26u, kSigningTime));
    EXPECT_THAT(detail(text, TS_DETAIL_CONTENT), FieldsAre(TS_OK, 11u, "declaration"));
  }
}

// Both lengths come back even when just one room is too small. The time is measured twice, first
// raw and then as text, so a caller who enlarges the buffer as told goes from 12 to 13 and then to
// 26 before it fits.
TEST(AnswerReaders, CapacitiesAtTheirEdges) {
  const std::string text = openssl_answer().text;
  // The issuer's 2 bytes would fit here, yet they stay unwritten because the time is refused.
  EXPECT_THAT(info(text, 2, 12), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 2u, kUnwritten, 13u, kUnwritten));
  // The raw time's 13 characters fit; then the text's 26 do not.
  EXPECT_THAT(info(text, 2, 13), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 2u, kUnwritten, 26u, kUnwritten));
  EXPECT_THAT(detail(text, TS_DETAIL_SIGNING_TIME, 13), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 26u, kUnwritten));
  EXPECT_THAT(info(text, 2, 20), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 2u, kUnwritten, 26u, kUnwritten));
  EXPECT_THAT(info(text, 2, 25), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 2u, kUnwritten, 26u, kUnwritten));
  // The other way round, the time is written although the issuer has no room, so a failed call can
  // leave one buffer filled.
  EXPECT_THAT(info(text, 1, 26), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 2u, kUnwritten, 26u, kSigningTime));
  EXPECT_THAT(info(text, 2, 26), FieldsAre(TS_OK, 2u, "CN", 26u, kSigningTime));
  EXPECT_THAT(detail(text, TS_DETAIL_SIGNING_TIME, 25), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 26u, kUnwritten));
  EXPECT_THAT(detail(text, TS_DETAIL_CONTENT, 10), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 11u, kUnwritten));
  EXPECT_THAT(detail(text, TS_DETAIL_CONTENT, 11), FieldsAre(TS_OK, 11u, "declaration"));
  EXPECT_THAT(detail(text, TS_DETAIL_ORGANIZATION, 9), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 10u, kUnwritten));
  const std::string certificate = support::base64_lines(openssl_answer().signerCertificate);
  const u32 room = static_cast<u32>(certificate.size());
  EXPECT_THAT(detail(text, TS_DETAIL_SIGNER_CERTIFICATE, room - 1),
              FieldsAre(TS_ERR_BUFFER_TOO_SMALL, room, kUnwritten));
  EXPECT_THAT(detail(text, TS_DETAIL_SIGNER_CERTIFICATE, room), FieldsAre(TS_OK, room, certificate));
  // The certificates field is measured first, and then only the chain's text.
  const u32 field = static_cast<u32>(openssl_answer().signerCertificate.size()) + 4;  // A0 82 xx xx
  const Output chain = detail(text, TS_DETAIL_CERTIFICATE_CHAIN);
  ASSERT_EQ(chain.status, TS_OK);
  // The chain asks twice as well: a room one byte short of the field is told the field's size, and
  // a room of exactly that size is told the longer Base64 length.
  EXPECT_THAT(detail(text, TS_DETAIL_CERTIFICATE_CHAIN, field - 1),
              FieldsAre(TS_ERR_BUFFER_TOO_SMALL, field, kUnwritten));
  EXPECT_THAT(detail(text, TS_DETAIL_CERTIFICATE_CHAIN, field),
              FieldsAre(TS_ERR_BUFFER_TOO_SMALL, chain.length, kUnwritten));
  EXPECT_THAT(detail(text, TS_DETAIL_CERTIFICATE_CHAIN, chain.length - 1),
              FieldsAre(TS_ERR_BUFFER_TOO_SMALL, chain.length, kUnwritten));
  EXPECT_THAT(detail(text, TS_DETAIL_CERTIFICATE_CHAIN, chain.length),
              FieldsAre(TS_OK, chain.length, chain.text));

  // An unknown code leaves the stated room as the length. The answer is judged before the code:
  // text that is no answer gives TS_ERR_ANSWER even with 1010.
  EXPECT_THAT(detail(text, 1000), FieldsAre(TS_ERR_DETAIL_CODE, 4000u, kUnwritten));
  EXPECT_THAT(detail(text, 1010), FieldsAre(TS_ERR_DETAIL_CODE, 4000u, kUnwritten));
  EXPECT_THAT(detail("not an answer", 1010), FieldsAre(TS_ERR_ANSWER, 4000u, kUnwritten));
}

// A chain message holds the answer's certificates in their order, five at most: a sixth is refused, and
// nothing is written.
TEST(AnswerReaders, TheChainTakesFiveCertificatesAndRefusesASixth) {
  std::vector<std::vector<u8>> others;
  for (long serial = 1; serial <= 5; ++serial) {
    others.push_back(support::openssl_certificate(support::openssl_key(1), {}, serial));
  }
  // Four others and the signer's own, which comes last, make the five.
  const OpenSslAnswer five = openssl_answer({.otherCertificates = {others.begin(), others.begin() + 4}});
  const Output chain = detail(five.text, TS_DETAIL_CERTIFICATE_CHAIN, 8000);
  ASSERT_EQ(chain.status, TS_OK);
  EXPECT_EQ(chain.length, chain.text.size());
  EXPECT_THAT(chain_certificates(chain.text),
              testing::ElementsAre(others[0], others[1], others[2], others[3], five.signerCertificate));

  // With all five others the signer's is the sixth. The refusal belongs to the chain alone: the
  // content of the same answer can still be read.
  const OpenSslAnswer six = openssl_answer({.otherCertificates = others});
  EXPECT_THAT(detail(six.text, TS_DETAIL_CERTIFICATE_CHAIN, 8000),
              FieldsAre(TS_ERR_ANSWER, 8000u, kUnwritten));
  EXPECT_THAT(detail(six.text, TS_DETAIL_CONTENT), FieldsAre(TS_OK, 11u, "declaration"));
}

// Below 50 bytes the last certificate is no certificate to read: it is handed out as it stands, and its
// name fields are empty whatever the room. From 50 bytes on it must parse, for every code.
TEST(AnswerReaders, ALastCertificateBelowFiftyBytesIsHandedOutAsItStands) {
  // Puts a SEQUENCE header with a one-byte length before filler: 49 gives 30 2F and 47 bytes of
  // 'x'. That form holds up to 127 bytes of content, so `size` must lie between 2 and 129.
  const auto blob = [](size_t size) {
    std::vector<u8> der(size, 'x');
    der[0] = 0x30;
    der[1] = static_cast<u8>(size - 2);
    return der;
  };
  const std::string small = openssl_answer({.laterCertificates = {blob(49)}}).text;
  const std::string text(text_of(blob(49)));
  EXPECT_THAT(detail(small, TS_DETAIL_SIGNER_CERTIFICATE, 49), FieldsAre(TS_OK, 49u, text));
  EXPECT_THAT(detail(small, TS_DETAIL_SIGNER_CERTIFICATE, 48),
              FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 49u, kUnwritten));
  for (const u32 code :
       {TS_DETAIL_COUNTRY, TS_DETAIL_ORGANIZATION, TS_DETAIL_ISSUER_PROVINCE, TS_DETAIL_EMAIL}) {
    // Even a room of 0 succeeds, as an empty text needs nothing but its NUL, for which detail()
    // keeps the extra byte.
    EXPECT_THAT(detail(small, code, 0), FieldsAre(TS_OK, 0u, "")) << code;
    EXPECT_THAT(detail(small, code), FieldsAre(TS_OK, 0u, "")) << code;
  }
  EXPECT_THAT(detail(small, TS_DETAIL_CONTENT), FieldsAre(TS_OK, 11u, "declaration"));
  EXPECT_THAT(detail(small, 1010), FieldsAre(TS_ERR_DETAIL_CODE, 4000u, kUnwritten));

  // With one byte more the filler has to parse as a certificate, which it cannot; that refusal
  // also comes before the one for the unknown code 1010.
  const std::string unreadable = openssl_answer({.laterCertificates = {blob(50)}}).text;
  for (const u32 code :
       {TS_DETAIL_SIGNING_TIME, TS_DETAIL_CONTENT, TS_DETAIL_SIGNER_CERTIFICATE, TS_DETAIL_COUNTRY, 1010u}) {
    EXPECT_THAT(detail(unreadable, code), FieldsAre(TS_ERR_ANSWER, 4000u, kUnwritten)) << code;
  }
}

// The issuer's text and the content are measured whole against the room, and told up to their first NUL.
TEST(AnswerReaders, ATextIsToldUpToItsFirstNul) {
  const std::string answer = openssl_answer({.content = std::string("ab\0cd", 5)}).text;
  EXPECT_THAT(detail(answer, TS_DETAIL_CONTENT, 4), FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 5u, kUnwritten));
  // A room of 5 is needed, but the length told is 2, so a success can report less than the refusal
  // before it asked for.
  EXPECT_THAT(detail(answer, TS_DETAIL_CONTENT, 5), FieldsAre(TS_OK, 2u, "ab"));
  EXPECT_EQ(verify(answer), TS_OK);
}

// The signed attributes of an answer, whole, as the SignerInfo carries them.
Bytes signed_attributes(const std::vector<u8>& der) {
  using support::elements_of;
  // The outer sequence holds the content type and, at 1, a wrapper around the SignedData.
  const Bytes signedData = elements_of(elements_of(der).at(1)).at(0);
  // Version, digest algorithms, content and certificates come before the signer infos at 4, which
  // holds as long as the answer has certificates and no CRLs. In the SignerInfo, version, issuer
  // with serial and digest algorithm precede the attributes at 3.
  const Bytes signerInfo = elements_of(elements_of(signedData).at(4)).at(0);
  return elements_of(signerInfo).at(3);
}

// Each piece of an answer fits the room that the readers keep for it, and one byte more is refused.
TEST(AnswerReaders, EachPieceTakesItsRoomAndNoMore) {
  // Puts filler of the given length in place of the digest. It need not be the right digest, as
  // GetTSInfo is expected to accept it if it fits.
  const auto bytes = [](size_t count) {
    return [count](const std::vector<u8>&) { return std::vector<u8>(count, 0x5A); };
  };
  // Sizes from 260 up need the two-byte length: 2048 gives 30 82 07 FC, for the 2044 bytes after
  // the header.
  const auto blob = [](size_t size) {
    std::vector<u8> der(size, 'x');
    der[0] = 0x30;
    der[1] = 0x82;
    der[2] = static_cast<u8>((size - 4) >> 8);
    der[3] = static_cast<u8>(size - 4);
    return der;
  };
  // Six copies more of the first attribute, which the readers pass over, and a time of 21 characters make
  // signed attributes of 256 bytes.
  const std::vector<int> longer = {0, 1, 2, 0, 0, 0, 0, 0, 0};
  // Twelve digits, padded with zeros to the length under test: 18 make 30 characters, and 9 make
  // the 21 that bring the attributes to 256 bytes.
  const std::string time = "240315083000";
  // The checks after the loop pick cases 0, 1, 8 and 9 by index, so a new case belongs at the end.
  const struct {
    const char* what;
    AnswerRecipe recipe;
    bool fits;
  } cases[] = {
      {"content of 512 bytes", {.content = std::string(512, 'c')}, true},
      {"content of 513 bytes", {.content = std::string(513, 'c')}, false},
      {"an issuer text of 256 characters", {.names = {.country = std::string(256, 'C')}}, true},
      {"an issuer text of 257 characters", {.names = {.country = std::string(257, 'C')}}, false},
      {"a signing time of 30 characters", {.time = time + std::string(18, '0')}, true},
      {"a signing time of 31 characters", {.time = time + std::string(19, '0')}, false},
      {"a message digest of 32 bytes", {.messageDigest = bytes(32)}, true},
      {"a message digest of 33 bytes", {.messageDigest = bytes(33)}, false},
      {"signed attributes of 256 bytes",
       {.time = time + std::string(9, '0'), .attributeOrder = longer},
       true},
      {"signed attributes of 257 bytes",
       {.time = time + std::string(10, '0'), .attributeOrder = longer},
       false},
      {"a last certificate of 2,048 bytes", {.laterCertificates = {blob(2048)}}, true},
      {"a last certificate of 2,049 bytes", {.laterCertificates = {blob(2049)}}, false},
  };
  for (const auto& c : cases) {
    const OpenSslAnswer answer = openssl_answer(c.recipe);
    EXPECT_EQ(info(answer.text).status, c.fits ? TS_OK : TS_ERR_ANSWER) << c.what;
  }
  // Proves that the two recipes really meet the edge; if the encoding of an attribute changed, the
  // loop would be testing other sizes than its texts say.
  EXPECT_EQ(signed_attributes(openssl_answer(cases[8].recipe).der).size(), 256u);
  EXPECT_EQ(signed_attributes(openssl_answer(cases[9].recipe).der).size(), 257u);
  // The verifier's rooms are the same for these.
  EXPECT_EQ(verify(openssl_answer(cases[0].recipe).text), TS_OK);
  EXPECT_EQ(verify(openssl_answer(cases[1].recipe).text), TS_ERR_ANSWER);
  EXPECT_EQ(verify(openssl_answer(cases[8].recipe).text), TS_OK);
  EXPECT_EQ(verify(openssl_answer(cases[9].recipe).text), TS_ERR_ANSWER);
  EXPECT_THAT(detail(openssl_answer(cases[0].recipe).text, TS_DETAIL_CONTENT, 512),
              FieldsAre(TS_OK, 512u, std::string(512, 'c')));
}

// The certificates field below 50 bytes is handed out as it stands; from 50 bytes on it becomes a chain.
TEST(AnswerReaders, ACertificatesFieldBelowFiftyBytesIsHandedOutAsItStands) {
  const auto only = [](size_t size) {
    return [size](const std::vector<u8>&) {
      std::vector<u8> der(size, 'x');
      der[0] = 0x30;
      der[1] = static_cast<u8>(size - 2);
      return der;
    };
  };
  // 47 bytes and the two of the header A0 2F make a field of 49, just under the limit.
  const std::string small = openssl_answer({.certificates = only(47)}).text;
  std::string field = "\xA0\x2F" + std::string(text_of(only(47)({})));
  EXPECT_THAT(detail(small, TS_DETAIL_CERTIFICATE_CHAIN, 49), FieldsAre(TS_OK, 49u, field));
  EXPECT_THAT(detail(small, TS_DETAIL_CERTIFICATE_CHAIN, 48),
              FieldsAre(TS_ERR_BUFFER_TOO_SMALL, 49u, kUnwritten));

  // 48 bytes make a field of 50, so the result is a message in Base64. The filler is no
  // certificate that OpenSSL could read, so it is looked for as bytes instead of through
  // chain_certificates().
  const Output chain = detail(openssl_answer({.certificates = only(48)}).text, TS_DETAIL_CERTIFICATE_CHAIN);
  ASSERT_EQ(chain.status, TS_OK);
  const std::vector<u8> message = der_of(chain.text);
  const std::vector<u8> blob = only(48)({});
  EXPECT_EQ(message.front(), 0x30);
  EXPECT_NE(std::search(message.begin(), message.end(), blob.begin(), blob.end()), message.end());
}

// An answer of exactly `size` bytes, made so by a filler in front of the signer's certificate.
OpenSslAnswer answer_of_size(size_t size) {
  AnswerRecipe recipe;
  const size_t bare = openssl_answer().der.size();
  // The filler brings its own header and can lengthen those around it, so eight lengths are tried,
  // each with a newly signed answer. The subtraction is unsigned: `size` must be at least 8 above
  // the bare answer.
  for (size_t filler = size - bare - 8; filler < size - bare; ++filler) {
    std::vector<u8> other(filler, 'x');
    // The header of an OCTET STRING with a two-byte length: a filler of 1000 gives 04 82 03 E8.
    other.insert(other.begin(), {0x04, 0x82, static_cast<u8>(filler >> 8), static_cast<u8>(filler)});
    recipe.otherCertificates = {other};
    OpenSslAnswer answer = openssl_answer(recipe);
    if (answer.der.size() == size) return answer;
  }
  throw std::runtime_error("no answer of that size");
}

TEST(AnswerReaders, AnswersBeyondTheirBuffersAreRefused) {
  // 3,837 bytes make 5,116 characters of Base64 and 3,838 make 5,120: one more than the room.
  EXPECT_EQ(verify(answer_of_size(3837).text), TS_OK);
  // 3,838 bytes are 1,279 groups of three and one byte left over, which takes four characters to
  // itself.
  EXPECT_EQ(verify(answer_of_size(3838).text), TS_ERR_ANSWER);
  // The other readers keep 5,120 bytes for the answer and as much for its certificates.
  EXPECT_THAT(detail(answer_of_size(TS_MAX_ANSWER_DER).text, TS_DETAIL_CONTENT),
              FieldsAre(TS_OK, 11u, "declaration"));
  const OpenSslAnswer largest = answer_of_size(TS_MAX_ANSWER_DER + 1);
  EXPECT_THAT(detail(largest.text, TS_DETAIL_CONTENT), FieldsAre(TS_ERR_ANSWER, 4000u, kUnwritten));
  // A signing time without its twelve digits.
  const std::string shortTime = openssl_answer({.time = "2403150830Z"}).text;
  // The signature covers these ten digits as they stand, so the verifier accepts them; the readers
  // that must turn them into a date refuse.
  EXPECT_EQ(verify(shortTime), TS_OK);
  EXPECT_THAT(info(shortTime), FieldsAre(TS_ERR_ANSWER, 256u, kUnwritten, 64u, kUnwritten));
  EXPECT_THAT(detail(shortTime, TS_DETAIL_SIGNING_TIME), FieldsAre(TS_ERR_ANSWER, 4000u, kUnwritten));
}

// The signing time has two digits for its year: 49 is read as 2049 and 50 as 1950.
TEST(AnswerReaders, CenturiesTurnAtFifty) {
  EXPECT_EQ(info(openssl_answer({.time = "491231235959Z"}).text).time, gbk("2049年12月31日23时59分59秒"));
  EXPECT_EQ(info(openssl_answer({.time = "500101000000Z"}).text).time, gbk("1950年01月01日00时00分00秒"));
}

// Twelve digits are a whole signing time, with or without what follows them; eleven are none.
TEST(AnswerReaders, ASigningTimeNeedsItsTwelveDigitsAndNoMore) {
  const struct {
    const char* time;
    u32 status;
    std::string text;
  } cases[] = {
      {"240315083000", TS_OK, kSigningTime},
      {"240315083000Z", TS_OK, kSigningTime},
      {"24031508300", TS_ERR_ANSWER, kUnwritten},
  };
  for (const auto& c : cases) {
    const std::string answer = openssl_answer({.time = c.time}).text;
    EXPECT_EQ(info(answer).time, c.text) << c.time;
    EXPECT_EQ(detail(answer, TS_DETAIL_SIGNING_TIME).status, c.status) << c.time;
    EXPECT_EQ(verify(answer), TS_OK) << c.time;
  }
}

}  // namespace
