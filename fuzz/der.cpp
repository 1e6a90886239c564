// Every DER decoder, on the input and on the elements inside it.

#include "tsapi/kfo/asn1/der.h"

#include "fuzz/fuzz.h"
#include "tsapi/kfo/asn1/owned.h"

namespace {

using namespace kfo;

// Gives the input to one decoder after another, then goes down into it: the inside of an explicit
// tag and the items of a sequence or set go through decode again. Each decoder's status passes
// through succeeded, which holds it against the error log. The input has depth 0, so elements down
// to depth 8 are decoded and those at 9 are dropped, which bounds the recursion.
constexpr int kMaxDepth = 8;

// Has to follow its decoder directly, before another call can touch the log. The buffer starts out
// empty, so a log that writes nothing counts as no failure.
bool succeeded(u32 status) {
  char log[kErrorTextRoom] = "";
  Get_Error_Messages(log);
  require(status == (*log ? kFailed : kOk), "a failure, and only a failure, is in the log");
  return status == kOk;
}

template <typename Value>
void decode_with(u32 (*decoder)(const DATA_BUFFER*, Value*), const DATA_BUFFER& der) {
  // Not an Owned: what a failed decoder leaves behind must show as a leak.
  Value value{};
  if (succeeded(decoder(&der, &value))) dispose(value);
}

// Declared ahead because split_with and decode call each other.
void decode(const DATA_BUFFER& der, int depth);

// Splits the element into a list, encodes the list again and compares the contents alone, so a
// header written in another form is no failure. Then each item is decoded one level deeper, while
// the list still owns it.
template <typename Node>
void split_with(u32 (*decoder)(const DATA_BUFFER*, Node**), u32 (*encoder)(const Node*, DATA_BUFFER*),
                const DATA_BUFFER& der, int depth) {
  Owned<Node*> list;
  // A list without items ends here, before the encoder sees it.
  if (!succeeded(decoder(&der, list.out())) || !*list) return;
  Owned<DATA_BUFFER> again;
  require(encoder(*list, again.out()) == kOk &&
              text_of(read_element(view(*again)).content) == text_of(read_element(view(der)).content),
          "the elements add up to the content");
  for (const Node* node = *list; node; node = node->next) decode(node->item, depth + 1);
}

void decode(const DATA_BUFFER& der, int depth) {
  if (depth > kMaxDepth) return;
  // The braced list works only for decoders of one signature; one that fills another type of value
  // needs a call of its own.
  for (const auto decoder : {ASN1_Decode_Integer_P, ASN1_Decode_Octet_String_P, ASN1_Decode_PrintableString_P,
                             ASN1_Decode_IA5String_P, ASN1_Decode_T61String_P, ASN1_Decode_UTCTime_P,
                             ASN1_Decode_GeneralizedTime_P}) {
    decode_with(decoder, der);
  }
  decode_with(ASN1_Decode_Bit_String_P, der);

  u8 octet = 0;
  succeeded(ASN1_Decode_Boolean_P(&der, &octet));

  Owned<ASN1_OBJECT_ID> id;
  // The result of the lookup is not used; it is called to see that it copes with any identifier
  // that decodes.
  if (succeeded(ASN1_Decode_Object_P(&der, id.out()))) ASN1_Find_Oid_Value(&*id);

  Owned<DATA_BUFFER> inner;
  if (succeeded(ASN1_Decode_Explicit_Tag_P(&der, inner.out(), &octet))) decode(*inner, depth + 1);

  split_with(ASN1_Decode_Sequence_P, ASN1_Encode_Sequence, der, depth);
  split_with(ASN1_Decode_Set_P, ASN1_Encode_Set, der, depth);
}

}  // namespace

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  // The cast is there because DATA_BUFFER holds a pointer to non-const bytes; the decoders get the
  // buffer itself as const.
  decode({size32({data, size}), const_cast<u8*>(data)}, 0);
  return 0;
}
