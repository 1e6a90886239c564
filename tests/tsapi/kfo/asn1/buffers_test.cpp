/*
 * Checks the routines that copy, convert, allocate and free byte buffers, bit strings, labelled
 * values and lists. The first two tests follow records through copying, conversion and release.
 * The last one makes the first allocation of each call fail and compares the lines left in the
 * log. All of them copy from the same two bytes.
 */
#include "tsapi/kfo/asn1/buffers.h"

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/object_id.h"
#include "tsapi/kfo/asn1/owned.h"

namespace kfo {
namespace {

using Buffers = support::KfoTest;

u8 g_bytes[] = {0x01, 0x80};

TEST_F(Buffers, CopiesAreDeepAndCarryTheUnusedBitsTheyShould) {
  Owned<BIT_DATA_BUFFER> bits;
  ASSERT_EQ(copy_BIT_DATA_BUFFER(bits.out(), 2, 7, g_bytes), kOk);
  EXPECT_NE(bits->data, g_bytes);
  EXPECT_EQ(bits->unusedBits, 7u);

  Owned<DATA_BUFFER> plain;
  // Conversion to plain bytes drops the count of 7 unused bits, so converting back can only give
  // 0, while both bytes survive.
  ASSERT_EQ(copy_BIT_To_NoneBIT(plain.out(), *bits), kOk);
  ASSERT_EQ(copy_NoneBIT_To_BIT(bits.out(), plain->length, plain->data), kOk);
  EXPECT_EQ(support::to_hex(view(*bits)), "01 80");
  EXPECT_EQ(bits->unusedBits, 0u);

  // A length of 0 yields no block although the source pointer is valid, yet the count of 5 is
  // still stored.
  ASSERT_EQ(copy_BIT_DATA_BUFFER(bits.out(), 0, 5, g_bytes), kOk);
  EXPECT_THAT(*bits, testing::FieldsAre(0u, 5u, nullptr));
}

TEST_F(Buffers, FreeingKeepsTheLabelAndReleasesWholeLists) {
  ASN1_TYPE type{};
  ASSERT_EQ(copy_ASN1_TYPE(&type, 0x13, 2, g_bytes), kOk);
  free_ASN1_TYPE(&type);
  EXPECT_THAT(type, testing::FieldsAre(0x13, testing::FieldsAre(0u, nullptr)));

  ASN1_OBJECT_ID id{};
  ASSERT_EQ(copy_ASN1_OBJECT_ID(&id, 61, 2, g_bytes), kOk);
  free_ASN1_OBJECT_ID(&id);
  EXPECT_THAT(id, testing::FieldsAre(61u, testing::FieldsAre(0u, nullptr)));

  DATA_BUFFER_LIST* list = nullptr;
  DATA_BUFFER block{};
  ASSERT_EQ(new_DATA_BUFFER_LIST(&list), kOk);
  ASSERT_EQ(new_DATA_BUFFER_LIST(&list->next), kOk);
  ASSERT_EQ(copy_DATA_BUFFER(&block, 2, g_bytes), kOk);
  // The second node takes over the block without a copy, so the single call on the head has to
  // release it.
  list->next->data = block.data;
  EXPECT_EQ(free_DATA_BUFFER_LIST(list), kOk);
}

TEST_F(Buffers, ExhaustedMemoryGivesEachRoutinesLine) {
  DATA_BUFFER buffer{};
  BIT_DATA_BUFFER bits{};
  ASN1_TYPE type{};
  ASN1_OBJECT_ID id{};
  ASN1_SEQUENCE* sequence = nullptr;
  ASN1_SET* set = nullptr;
  DATA_BUFFER_LIST* list = nullptr;
  // Inner lines come first: 132 from the buffer copy, then the caller's own. The last case relies
  // on the failed copy before it having left label 8 in id, because label 0 would end in "not
  // found" before any allocation.
  const std::pair<std::function<u32()>, const char*> cases[] = {
      {[&] { return copy_DATA_BUFFER(&buffer, 2, g_bytes); }, "(132, 1, malloc)"},
      {[&] { return copy_BIT_DATA_BUFFER(&bits, 2, 3, g_bytes); }, "(135, 1, malloc)"},
      {[&] {
         return copy_BIT_To_NoneBIT(&buffer, {2, 0, g_bytes});
       },
       "(136, 1, malloc)"},
      {[&] { return copy_NoneBIT_To_BIT(&bits, 2, g_bytes); }, "(137, 1, malloc)"},
      {[&] { return new_ASN1_SEQUENCE(&sequence); }, "(138, 1, malloc)"},
      {[&] { return new_ASN1_SET(&set); }, "(141, 1, malloc)"},
      {[&] { return copy_ASN1_TYPE(&type, 4, 2, g_bytes); }, "(132, 1, malloc)(146, 1, copy_DATA_BUFFER)"},
      {[&] { return copy_ASN1_OBJECT_ID(&id, 8, 2, g_bytes); }, "(132, 1, malloc)(149, 1, copy_DATA_BUFFER)"},
      {[&] { return new_DATA_BUFFER_LIST(&list); }, "(152, 1, malloc)"},
      {[&] { return ASN1_Find_Object_ID(&id); }, "(132, 1, malloc)(101, 2, copy DATA_BUFFER)"},
  };
  for (const auto& [call, lines] : cases) {
    // Copy routines add to the log without clearing it, so lines of the previous case would
    // otherwise join this comparison.
    Clear_Error_Messages();
    support::fail_allocation(1);
    EXPECT_EQ(call(), kFailed) << lines;
    EXPECT_EQ(support::logged(), lines);
  }
  EXPECT_THAT(buffer, testing::FieldsAre(0u, nullptr));
  EXPECT_THAT(bits, testing::FieldsAre(0u, 0u, nullptr));
}

}  // namespace
}  // namespace kfo
