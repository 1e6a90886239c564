/*
 * Checks the table that links row numbers to encoded object identifiers, in both directions. One
 * test takes the expected octets from OpenSSL, the next feeds the result of each look-up into the
 * other, and the rest cover octets that match no row and the handling of the log. Some rows share
 * their octets, so the look-up by octets must settle on the lowest row. The look-up by row hands
 * out a copy of the octets, which is why its results are held in Owned records.
 */
#include "tsapi/kfo/asn1/object_id.h"

#include <openssl/objects.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

using ObjectIds = support::KfoTest;

// On failure the log takes the place of the octets, so a mismatch in the caller's comparison shows
// why the look-up failed.
std::string octets_of_row(u32 row) {
  Owned<ASN1_OBJECT_ID> id;
  id->oidValue = row;
  return ASN1_Find_Object_ID(&*id) == kOk ? support::to_hex(view(id->value)) : support::logged();
}

// Every row of the table in its dotted form, as the registries write it; "0.0" is the one octet 00 of the
// two rows that stand for no identifier.
constexpr std::pair<u32, const char*> kDottedRows[] = {
    {1, "1.2.840.113549.1.1.2"},
    {2, "1.2.840.113549.1.1.4"},
    {3, "1.3.14.3.2.29"},
    {4, "1.2.10040.4.3"},
    {5, "0.0"},
    {6, "0.0"},
    {7, "1.2.840.113549.1.1"},
    {8, "1.2.840.113549.1.1.1"},
    {9, "1.2.840.113549.1.1.2"},
    {10, "1.2.840.113549.1.1.3"},
    {11, "1.2.840.113549.1.1.4"},
    {12, "1.2.840.113549.1.3"},
    {13, "1.2.840.113549.1.3.1"},
    {14, "1.2.840.113549.1.5"},
    {15, "1.2.840.113549.1.5.1"},
    {16, "1.2.840.113549.1.5.3"},
    {17, "1.2.840.113549.1.7"},
    {18, "1.2.840.113549.1.7.1"},
    {19, "1.2.840.113549.1.7.2"},
    {20, "1.2.840.113549.1.7.3"},
    {21, "1.2.840.113549.1.7.4"},
    {22, "1.2.840.113549.1.7.5"},
    {23, "1.2.840.113549.1.7.6"},
    {24, "1.2.840.113549.1.9"},
    {25, "1.2.840.113549.1.9.1"},
    {26, "1.2.840.113549.1.9.2"},
    {27, "1.2.840.113549.1.9.3"},
    {28, "1.2.840.113549.1.9.4"},
    {29, "1.2.840.113549.1.9.5"},
    {30, "1.2.840.113549.1.9.6"},
    {31, "1.2.840.113549.1.9.7"},
    {32, "1.2.840.113549.1.9.8"},
    {33, "1.2.840.113549.1.9.9"},
    {34, "1.2.840.113549.2.2"},
    {35, "1.2.840.113549.2.4"},
    {36, "1.2.840.113549.2.5"},
    {37, "1.3.14.3.2.6"},
    {38, "1.3.14.3.2.9"},
    {39, "1.3.14.3.2.7"},
    {40, "1.3.14.3.2.17"},
    {41, "1.2.840.113549.3.2"},
    {42, "1.2.840.113549.3.4"},
    {43, "1.3.14.3.2.18"},
    {44, "1.3.14.3.2.15"},
    {45, "1.2.840.113549.3.7"},
    {46, "1.3.14.3.2.8"},
    {47, "1.3.14.3.2.26"},
    {48, "1.2.840.113549.1.1.5"},
    {49, "1.3.14.3.2.13"},
    {50, "1.3.14.3.2.12"},
    {51, "1.2.840.113549.1.5.11"},
    {52, "1.2.840.113549.1.5.12"},
    {53, "1.3.14.3.2.27"},
    {54, "2.5.8.3.101"},
    {55, "2.5.8.3.100"},
    {56, "2.5.4.6"},
    {57, "2.5.4.8"},
    {58, "2.5.4.7"},
    {59, "2.5.4.10"},
    {60, "2.5.4.11"},
    {61, "2.5.4.3"},
    {62, "2.5.4.4"},
    {63, "2.5.4.9"},
    {64, "2.5.4.12"},
    {65, "2.5.4.16"},
    {66, "2.5.4.17"},
    {67, "2.5.4.20"},
    {68, "2.5.4.21"},
    {69, "2.5.4.24"},
    {70, "2.5.4.42"},
    {71, "2.5.4.43"},
    {72, "2.5.4.18"},
    {73, "2.5.29.35"},
    {74, "2.5.29.14"},
    {75, "2.5.29.15"},
    {76, "2.5.29.16"},
    {77, "2.5.29.32"},
    {78, "2.5.29.33"},
    {79, "2.5.29.17"},
    {80, "2.5.29.18"},
    {81, "2.5.29.9"},
    {82, "2.5.29.19"},
    {83, "2.5.29.30"},
    {84, "2.5.29.36"},
    {86, "2.5.29.37"},
    {87, "2.5.29.20"},
    {88, "2.5.29.28"},
    {89, "2.5.29.27"},
    {90, "2.5.29.29"},
    {91, "2.5.29.21"},
    {92, "2.5.29.23"},
    {93, "2.5.29.24"},
    {94, "1.3.6.1.5.5.7.2.1"},
    {95, "1.3.6.1.5.5.7.2.2"},
    {96, "1.3.6.1.5.5.7.48.1"},
    {97, "1.3.6.1.5.5.7.48.2"},
    {98, "1.3.6.1.5.5.7.3.1"},
    {99, "1.3.6.1.5.5.7.3.2"},
    {100, "1.3.6.1.5.5.7.3.3"},
    {101, "1.3.6.1.5.5.7.3.4"},
    {102, "1.3.6.1.5.5.7.3.5"},
    {103, "1.3.6.1.5.5.7.3.6"},
    {104, "1.3.6.1.5.5.7.3.7"},
    {105, "1.3.6.1.5.5.7.3.8"},
    {106, "2.16.840.1.113730.1.1"},
    {107, "2.16.840.1.113730.1.2"},
    {108, "2.16.840.1.113730.1.3"},
    {109, "2.16.840.1.113730.1.4"},
    {110, "2.16.840.1.113730.1.7"},
    {111, "2.16.840.1.113730.1.8"},
    {112, "2.16.840.1.113730.1.12"},
    {113, "2.16.840.1.113730.1.13"},
    {114, "2.16.840.1.113730.2.5"},
    {115, "2.23.42.7.0"},
    {116, "2.23.42.7.1"},
    {117, "2.23.42.7.2"},
    {118, "2.23.42.7.3"},
    {119, "2.23.42.7.4"},
    {120, "2.23.42.7.5"},
    {121, "2.23.42.7.6"},
    {122, "2.16.840.1.113731.1"},
    {123, "2.16.840.1.113731.2"},
    {124, "2.16.840.1.113731.3"},
    {125, "2.16.840.1.113731.4"},
    {126, "2.16.840.1.113731.10"},
    {127, "2.16.840.1.113731.11"},
    {128, "2.16.840.1.113731.12"},
    {129, "2.16.840.1.113731.13"},
    {130, "2.16.840.1.113731.14"},
    {131, "2.16.840.1.113731.15"},
    {132, "2.16.840.1.113731.16"},
    {133, "2.16.840.1.113731.17"},
    {134, "2.16.840.1.113731.18"},
    {135, "2.16.840.1.113731.19"},
};

std::string octets_by_openssl(const char* dotted) {
  const std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> id(OBJ_txt2obj(dotted, 1),
                                                                     ASN1_OBJECT_free);
  // OBJ_get0_data points into the object, so the text has to be made while id still holds it.
  return id ? support::to_hex({OBJ_get0_data(id.get()), OBJ_length(id.get())}) : "unknown to OpenSSL";
}

// OpenSSL encodes each dotted form; the table must give those octets for the row, and give back for them the
// first row of that dotted form.
TEST_F(ObjectIds, EveryRowAgreesWithOpenSslBothWays) {
  // Rows 1 to 135 without 85 make 134, so a row dropped from this list is noticed.
  ASSERT_EQ(std::size(kDottedRows), 134u);
  for (const auto& [row, dotted] : kDottedRows) {
    SCOPED_TRACE(dotted);
    const std::string theirs = octets_by_openssl(dotted);
    // Stops here if OpenSSL rejects the dotted form, before the phrase could be compared with a
    // row's octets or parsed as hex.
    ASSERT_NE(theirs, "unknown to OpenSSL");
    EXPECT_EQ(octets_of_row(row), theirs) << "row " << row;

    // The list is in ascending row order, so the first match is also the lowest row: for row 9 it
    // is row 1, which has the same dotted form. The string_view makes this a comparison of text,
    // not of pointers.
    const u32 first = std::ranges::find_if(kDottedRows, [dotted = dotted](const auto& other) {
                        return std::string_view(other.second) == dotted;
                      })->first;
    std::vector<u8> octets = support::from_hex(theirs);
    // The record borrows the vector's bytes and so must not be freed. Its label starts at 0, which
    // is no row, so a look-up that reported success without writing a label would fail the check
    // below.
    ASN1_OBJECT_ID id{0, {size32(octets), octets.data()}};
    EXPECT_EQ(ASN1_Find_Oid_Value(&id), kOk);
    EXPECT_EQ(id.oidValue, first);
  }
}

TEST_F(ObjectIds, EveryRowIsFoundAgainAndTheFirstOfTwinsWins) {
  // Maps the later row of each pair with equal octets to the earlier one, which is the row that
  // the look-up by octets returns.
  const std::map<u32, u32> twins = {{6, 5}, {9, 1}, {11, 2}};
  for (u32 row = 0; row <= 136; ++row) {
    SCOPED_TRACE(row);
    Owned<ASN1_OBJECT_ID> id;
    id->oidValue = row;
    // The loop runs one step past either end of the table, and 85 is the one gap inside it.
    if (row == 0 || row == 85 || row == 136) {
      EXPECT_EQ(ASN1_Find_Object_ID(&*id), kNotFound);
      EXPECT_EQ(support::logged(), "(101, 1, ASN1 oidValue not found)");
      continue;
    }
    ASSERT_EQ(ASN1_Find_Object_ID(&*id), kOk);
    // Without this reset the label would still hold the row, and a look-up by octets that wrote
    // nothing would pass.
    id->oidValue = 0;
    ASSERT_EQ(ASN1_Find_Oid_Value(&*id), kOk);
    EXPECT_EQ(id->oidValue, twins.contains(row) ? twins.at(row) : row);
  }
}

TEST_F(ObjectIds, OctetsMustMatchARowOverTheirWholeLength) {
  // 55 04 03 is row 61. The cases are no octets at all, a prefix of that row, the row with one
  // byte more, and octets of the same length that differ in the last byte and are in no row.
  for (const char* octets : {"", "55 04", "55 04 03 00", "55 04 05"}) {
    std::vector<u8> bytes = support::from_hex(octets);
    ASN1_OBJECT_ID id{999, {size32(bytes), bytes.data()}};
    EXPECT_EQ(ASN1_Find_Oid_Value(&id), kNotFound) << octets;
    // A failed look-up must leave the caller's label alone, so 999 survives.
    EXPECT_EQ(id.oidValue, 999u);
    EXPECT_EQ(support::logged(), "(102, 1, ASN1 oidValue not found)");
  }
}

// The two look-ups begin a log of their own; the record routines leave the log as it was.
TEST_F(ObjectIds, OnlyTheLookUpsClearTheLog) {
  Push_Error_Message(1, 2, "earlier");
  Owned<ASN1_OBJECT_ID> id;
  id->oidValue = 61;
  ASSERT_EQ(ASN1_Find_Object_ID(&*id), kOk);
  EXPECT_EQ(support::logged(), "");
  // The first look-up has already emptied the log, so a line is pushed again; otherwise the second
  // check would pass whatever this look-up did.
  Push_Error_Message(1, 2, "earlier");
  ASSERT_EQ(ASN1_Find_Oid_Value(&*id), kOk);
  EXPECT_EQ(support::logged(), "");

  Push_Error_Message(1, 2, "earlier");
  Owned<ASN1_OBJECT_ID> copy;
  ASSERT_EQ(copy_ASN1_OBJECT_ID(&*copy, 61, id->value.length, id->value.data), kOk);
  free_ASN1_OBJECT_ID(&*copy);
  ini_ASN1_OBJECT_ID(&*copy);
  EXPECT_EQ(support::logged(), "(1, 2, earlier)");
}

}  // namespace
}  // namespace kfo
