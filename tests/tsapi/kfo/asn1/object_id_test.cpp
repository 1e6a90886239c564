#include "tsapi/kfo/asn1/object_id.h"

#include <openssl/objects.h>

#include <map>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

using ObjectIds = support::KfoTest;

std::string octets_of_row(u32 row) {
  Owned<ASN1_OBJECT_ID> id;
  id->oidValue = row;
  return ASN1_Find_Object_ID(&*id) == kOk ? support::to_hex(view(id->value)) : support::logged();
}

std::string octets_by_openssl(const char* name) {
  const std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> id(OBJ_txt2obj(name, 0), ASN1_OBJECT_free);
  return id ? support::to_hex({OBJ_get0_data(id.get()), OBJ_length(id.get())}) : "unknown to OpenSSL";
}

TEST_F(ObjectIds, RowsOfEveryArcAgreeWithOpenSsl) {
  const std::pair<u32, const char*> rows[] = {
      {1, "md2WithRSAEncryption"},
      {3, "sha1WithRSA"},
      {4, "1.2.10040.4.3"},
      {8, "rsaEncryption"},
      {19, "pkcs7-signedData"},
      {29, "signingTime"},
      {36, "md5"},
      {47, "sha1"},
      {54, "2.5.8.3.101"},
      {61, "commonName"},
      {84, "policyConstraints"},
      {86, "extendedKeyUsage"},
      {97, "caIssuers"},
      {105, "timeStamping"},
      {113, "nsComment"},
      {115, "setCext-hashedRoot"},
      {135, "2.16.840.1.113731.19"},
  };
  for (const auto& [row, name] : rows) EXPECT_EQ(octets_of_row(row), octets_by_openssl(name)) << name;
  EXPECT_EQ(octets_of_row(5), "00");
}

TEST_F(ObjectIds, EveryRowIsFoundAgainAndTheFirstOfTwinsWins) {
  const std::map<u32, u32> twins = {{6, 5}, {9, 1}, {11, 2}};
  for (u32 row = 0; row <= 136; ++row) {
    SCOPED_TRACE(row);
    Owned<ASN1_OBJECT_ID> id;
    id->oidValue = row;
    if (row == 0 || row == 85 || row == 136) {
      EXPECT_EQ(ASN1_Find_Object_ID(&*id), kNotFound);
      EXPECT_EQ(support::logged(), "(101, 1, ASN1 oidValue not found)");
      continue;
    }
    ASSERT_EQ(ASN1_Find_Object_ID(&*id), kOk);
    id->oidValue = 0;
    ASSERT_EQ(ASN1_Find_Oid_Value(&*id), kOk);
    EXPECT_EQ(id->oidValue, twins.contains(row) ? twins.at(row) : row);
  }
}

TEST_F(ObjectIds, OctetsMustMatchARowOverTheirWholeLength) {
  for (const char* octets : {"", "55 04", "55 04 03 00", "55 04 05"}) {
    std::vector<u8> bytes = support::from_hex(octets);
    ASN1_OBJECT_ID id{999, {size32(bytes), bytes.data()}};
    EXPECT_EQ(ASN1_Find_Oid_Value(&id), kNotFound) << octets;
    EXPECT_EQ(id.oidValue, 999u);
    EXPECT_EQ(support::logged(), "(102, 1, ASN1 oidValue not found)");
  }
}

}  // namespace
}  // namespace kfo
