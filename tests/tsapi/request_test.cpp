/*
 * Compares the request encoder and its parts with exact octets, either spelled out in hex or
 * written by OpenSSL. The helpers return the encoding as hex or the status as a decimal text, so
 * one comparison covers success and failure alike. Besides the octets, the tests fix the failure
 * contract: an output buffer and its length stay as they were, and different causes give different
 * codes.
 */
#include "tsapi/request.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tsapi/kfo/asn1/owned.h"

namespace tsapi {
namespace {

using support::to_hex;
using Request = support::KfoTest;

// The request in hex, or else the status.
std::string request_for(std::string_view data, u32 flags, i32 capacity = 1024, const char* marker = nullptr) {
  // The fill of 0xEE makes a stray write visible after a failure. A negative capacity gets an
  // empty buffer here but is still passed on as it is.
  std::vector<u8> der(static_cast<size_t>(std::max(capacity, 0)), 0xEE);
  i32 length = capacity;
  const i32 status =
      TS_Create_Req_Der(bytes_of(data).data(), size32(bytes_of(data)), flags, marker, der.data(), &length);
  if (status == 0) return to_hex({der.data(), static_cast<size_t>(length)});
  EXPECT_EQ(length, capacity);
  EXPECT_THAT(der, testing::Each(0xEE));
  return std::to_string(status);
}

TEST_F(Request, IsWhatTheServiceExpectsToTheByte) {
  const std::string plain =
      "30 1F 06 07 2A 81 1C 01 C5 38 A2 30 12 06 09 2A 86 48 86 F7 0D 01 07 01 A0 05 04 03 61 62 63 30 00";
  const std::string extended =
      "30 30 06 07 2A 81 1C 01 C5 38 A2 30 12 06 09 2A 86 48 86 F7 0D 01 07 01 A0 05 04 03 61 62 63 "
      "30 11 30 0F 06 07 2A 81 1C 01 C5 37 A2 01 01 00 04 01 00";
  EXPECT_EQ(request_for("abc", 0), plain);
  EXPECT_EQ(request_for("abc", 1), extended);
  // Only the lowest bit of the flags counts: 0xFFFFFFFE has it clear and gives the plain form, 3
  // has it set. The marker changes nothing in either.
  EXPECT_EQ(request_for("abc", 0xFFFFFFFE, 1024, "x"), plain);
  EXPECT_EQ(request_for("abc", 3, 1024, "x"), extended);
  // 127 is the last length in one octet, 7F; 128 needs two, 81 80.
  EXPECT_THAT(request_for(std::string(127, 'a'), 0), testing::HasSubstr("A0 81 81 04 7F 61"));
  EXPECT_THAT(request_for(std::string(128, 'a'), 0), testing::HasSubstr("30 81 91 06 09 2A 86 48 86 F7 0D 01 "
                                                                        "07 01 A0 81 83 04 81 80 61"));
  // The capacity is exact: 0x0133 is 307 octets of content, and with the header of four that makes
  // 311.
  EXPECT_THAT(request_for(std::string(256, 'a'), 1, 311),
              testing::AllOf(testing::StartsWith("30 82 01 33 06"),
                             testing::HasSubstr("A0 82 01 04 04 82 01 00 61")));
}

// The elements that the service does not define are the standard ones, as another encoder writes them.
TEST_F(Request, FixedElementsAreTheStandardIdentifiers) {
  const auto element = [](i32 (*encoder)(DATA_BUFFER*)) {
    kfo::Owned<DATA_BUFFER> der;
    return encoder(der.out()) == 0 ? to_hex(view(*der)) : "failed";
  };
  const auto by_openssl = [](int nid) {
    // i2d_ASN1_OBJECT advances the pointer it is given, so the start is kept in der.
    u8 der[32];
    u8* end = der;
    return to_hex({der, static_cast<size_t>(i2d_ASN1_OBJECT(OBJ_nid2obj(nid), &end))});
  };
  EXPECT_EQ(element(TS_Data_OID), by_openssl(NID_pkcs7_data));
  EXPECT_EQ(element(TS_SHA1_OID), by_openssl(NID_sha1));

  const std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> md5(X509_ALGOR_new(), X509_ALGOR_free);
  X509_ALGOR_set_md(md5.get(), EVP_md5());
  u8* md5_der = nullptr;
  const int md5_length = i2d_X509_ALGOR(md5.get(), &md5_der);
  EXPECT_EQ(element([](DATA_BUFFER* out) { return Der_Encode_MD5_AlgId(kDigestMd5, out); }),
            to_hex({md5_der, static_cast<size_t>(md5_length)}));
  OPENSSL_free(md5_der);
}

TEST_F(Request, FailsWithoutWritingAnything) {
  // The plain request for "abc" takes 33 bytes, 1F of content and two of header, so 32 is one too
  // few.
  EXPECT_EQ(request_for("abc", 0, 32), "-2");
  EXPECT_EQ(request_for("abc", 0, -1), "-2");
  EXPECT_EQ(request_for("", 0), "-1");
  EXPECT_EQ(support::logged(), "(216, 1, data length equal zero)");
  support::sweep_allocations([] { return request_for("abc", 1) != "-1"; });
}

TEST_F(Request, AttributesHaveTheirOwnFailureCodes) {
  const auto attributes = [](const char* id, u32 algorithm, int failing_allocation = 0) {
    u8 digest[] = {0xD1, 0xD2};
    const TS_REQ_ATTRS record{id, algorithm, {sizeof digest, digest}};
    kfo::Owned<DATA_BUFFER> der;
    // Set just before the call, so the count starts with the encoder's own allocations.
    support::fail_allocation(failing_allocation);
    const i32 status = Der_Encode_TS_Req_Attrs(&record, der.out());
    return status == 0 ? to_hex(view(*der)) : std::to_string(status);
  };
  // The identifier is written as an INTEGER, so B0, with its top bit set, gets a 00 in front and
  // two characters become three octets.
  EXPECT_EQ(attributes("\xB0\xA1", 2),
            "A0 17 02 03 00 B0 A1 30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00 04 02 D1 D2");
  EXPECT_EQ(attributes("7", 2, 1), "-1");
  EXPECT_EQ(attributes("", 2), "-2");
  EXPECT_EQ(attributes("7", 2, 3), "1");
  EXPECT_EQ(attributes("7", 3), "1");
  EXPECT_EQ(attributes(std::string(33, '7').c_str(), 2), "1");
}

}  // namespace
}  // namespace tsapi
