/*
 * Tests the reader and builder that chain element calls, using a small codec that decodes a
 * sequence and encodes its fields again as a set. After a failure the log holds the callee's
 * lines, then one with the codec's own func_no.
 */
#include "tsapi/kfo/asn1/elements.h"

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"

namespace kfo {
namespace {

using support::from_hex;
using support::logged;
using Elements = support::KfoTest;

// A codec in the library's style: SEQUENCE { flag BOOLEAN OPTIONAL, number INTEGER, anything ANY }
u32 recode(Bytes der, DATA_BUFFER* out) {
  u8 flag = 0;
  Owned<DATA_BUFFER> number, anything;
  SequenceReader fields(der, "missing");
  // An absent flag stays 0 and is still encoded, as 01 01 00.
  if (fields.next_is(tag::kBoolean)) fields.next(KFO_NAMED(ASN1_Decode_Boolean), &flag);
  fields.next(KFO_NAMED(ASN1_Decode_Integer), number.out()).next_encoded(anything.out());
  if (!fields.outcome()) return fields.outcome().report(900);

  // Elements come out in the order they are added, here the reverse of how they were read.
  return SetBuilder()
      .add_encoded(view(*anything))
      .add(KFO_NAMED(ASN1_Encode_Integer_P), &*number)
      .add(KFO_NAMED(ASN1_Encode_Boolean), flag)
      .encode(out)
      .report(901);
}

TEST_F(Elements, TheFirstFailureSticksAndItsCalleesLinesSurvive) {
  // Elements after the third field are ignored, as the trailing 04 00 shows. An empty integer
  // decodes, but its encoder refuses it, hence 901.
  const std::pair<const char*, const char*> cases[] = {
      {"30 08 01 01 FF 02 01 07 05 00", "31 08 05 00 02 01 07 01 01 FF"},
      {"30 07 02 01 07 05 00 04 00", "31 08 05 00 02 01 07 01 01 00"},
      {"31 00", "(108, 2, tag type error)(900, 1, ASN1_Decode_Sequence)"},
      {"30 07 01 00 02 01 07 05 00", "(114, 1, data length less than 2)(900, 3, ASN1_Decode_Boolean)"},
      {"30 03 02 01 07", "(900, 4, missing)"},
      {"30 04 02 00 05 00", "(208, 1, data length equal zero)(901, 4, ASN1_Encode_Integer_P)"},
  };
  for (const auto& [input, expected] : cases) {
    Owned<DATA_BUFFER> out;
    EXPECT_EQ(recode(from_hex(input), out.out()) == kOk ? support::to_hex(view(*out)) : logged(), expected);
  }
}

TEST_F(Elements, NoFailedAllocationLeaksOrPassesForSuccess) {
  support::sweep_allocations([] {
    DATA_BUFFER out{};
    if (recode(from_hex("30 08 01 01 FF 02 01 07 05 00"), &out) == kOk) return free_DATA_BUFFER(&out) == kOk;
    EXPECT_THAT(out, testing::FieldsAre(0u, nullptr));
    return false;
  });
}

}  // namespace
}  // namespace kfo
