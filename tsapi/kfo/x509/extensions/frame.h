// The frame that every supported extension's four operations share, so that each writes only its value:
//
//   Encode_X  fills a node: the identifier of X's table row, the critical flag, and X's value in DER.
//   Decode_X  reads a node's value into X's lower record, with the critical flag.
//   u2l_X     makes X's lower record from its user record, appends a node and runs Encode_X on it.
//   l2u_X     looks X up by its Uid: absent, *present = 0 and the user record is untouched; found,
//             *present = 1, `tail` = the node, Decode_X, and the user record filled from the lower one.
#pragma once

#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/x509/extensions/list.h"

namespace kfo::extension {

// The frame of an Encode_ operation. `value(DATA_BUFFER*)` gives the value's DER as an Outcome, whose failure
// is reported under func_no; a failure releases the identifier and leaves the node for the caller's abort.
template <typename Value>
u32 encode(u32 func_no, u32 oidValue, u8 critical, X509_EXTN* node, Value value) {
  Clear_Error_Messages();
  node->extnID.oidValue = oidValue;
  if (ASN1_Find_Object_ID(&node->extnID) != kOk) return fail(func_no, 1, "ASN1_Find_Object_ID");
  node->critical = critical;
  Owned<DATA_BUFFER> der;
  const Outcome outcome = value(der.out());
  if (!outcome) {
    free_ASN1_OBJECT_ID(&node->extnID);
    return outcome.report(func_no);
  }
  node->extnValue = der.release();
  return kOk;
}

// The frame of a Decode_ operation. `value(Bytes, Lower*)` reads the value as an Outcome.
template <typename Lower, typename Value>
u32 decode(u32 func_no, const X509_EXTN* node, Lower* out, Value value) {
  Clear_Error_Messages();
  out->critical = node->critical;
  return value(view(node->extnValue), out).report(func_no);
}

// The frame of a u2l_ operation, after the lower record is made: a new node, and `encode_node` on it.
template <typename EncodeNode>
u32 append(u32 func_no, CERT_EXTN_CONTEXT* ctx, Named<EncodeNode> encode_node) {
  if (Create_One_New_X509_EXTN(ctx) != kOk) return fail(func_no, 2, "Create_One_New_X509_EXTN");
  if (encode_node.routine(ctx->tail) != kOk) return fail(func_no, 3, encode_node.name);
  return kOk;
}

// The frame of an l2u_ operation: the look-up, then `convert(const X509_EXTN*)`, which decodes the node and
// fills the user record, naming in its failure line the step that failed.
template <typename Convert>
u32 find(u32 func_no, CERT_EXTN_CONTEXT* ctx, i32 uid, u32* present, Convert convert) {
  Clear_Error_Messages();
  if (Find_X509_EXTN_By_Uid(ctx, uid) != kOk) {
    Clear_Error_Messages();
    *present = 0;
    return kOk;
  }
  *present = 1;
  ctx->tail = ctx->found;
  const Outcome outcome = convert(static_cast<const X509_EXTN*>(ctx->found));
  return outcome.report(func_no);
}

// ---- The named-bit extensions: KeyUsage, the Netscape and the SET certificate types.
//
// User bit (1 << n) is bit n of the BIT STRING: 0x80 >> n of its first octet for n below 8, of its second
// octet for n from 8. `bits` says how many the extension names.

struct NamedBitOctets {
  u32 first;
  u32 second;
};

constexpr NamedBitOctets octets_of(u32 user_bits, u32 bits) {
  u32 both = 0;
  for (u32 n = 0; n < bits; ++n) {
    if (user_bits & 1u << n) both |= 0x8000u >> n;
  }
  return {both >> 8, both & 0xFF};
}

constexpr u32 user_bits_of(NamedBitOctets octets, u32 bits) {
  const u32 both = (octets.first & 0xFF) << 8 | (octets.second & 0xFF);
  u32 user_bits = 0;
  for (u32 n = 0; n < bits; ++n) {
    if (both & 0x8000u >> n) user_bits |= 1u << n;
  }
  return user_bits;
}

// The second octet keeps only the bits that the extension names.
constexpr NamedBitOctets named_only(NamedBitOctets octets, u32 bits) {
  return octets_of(user_bits_of(octets, bits), bits);
}

enum class BitForm {
  kMinimal,    // As DER has a named bit list: trailing zero bits dropped. No bit at all cannot be written.
  kTwoOctets,  // Always both octets, with no unused bits.
};

Outcome encode_named_bits(NamedBitOctets octets, BitForm form, DATA_BUFFER* der);
// The first two content octets, whatever the count of unused bits says; missing ones are 0.
Outcome decode_named_bits(Bytes der, NamedBitOctets* octets);

}  // namespace kfo::extension
