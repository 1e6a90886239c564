#include "tsapi/kfo/x509/extensions/list.h"

#include <algorithm>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/elements.h"

namespace kfo {
namespace {

constexpr u32 kExtensionsTagNumber = 3;

// The table row of an extension's Uid, or 0 for a Uid without one.
u32 oid_value_of(i32 uid) {
  if (uid >= 1 && uid <= 21) return 72 + static_cast<u32>(uid);
  if (uid >= 40 && uid <= 48) return 66 + static_cast<u32>(uid);
  if (uid == kUidSetHashedRootKey) return kOidSetHashedRootKey;
  if (uid == kUidSetCertType) return kOidSetCertificateType;
  return 0;
}

// Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }
u32 encode_extension(const X509_EXTN* node, DATA_BUFFER* der) {
  SequenceBuilder fields;
  fields.add(KFO_NAMED(ASN1_Encode_Object_P), &node->extnID);
  if (node->critical) fields.add(KFO_NAMED(ASN1_Encode_Boolean), u8{0xFF});
  return fields.add(KFO_NAMED(ASN1_Encode_Octet_String_P), &node->extnValue).encode(der).status();
}

void decode_extension(Outcome& steps, const DATA_BUFFER& element, X509_EXTN* node) {
  SequenceReader fields(view(element), "certificate encode error");
  fields.next(KFO_NAMED(ASN1_Decode_Object), &node->extnID);
  if (!steps.join(fields.outcome())) return;
  // Not in the table: a private extension, oidValue 0. The look-up's line explains nothing then.
  if (ASN1_Find_Oid_Value(&node->extnID) != kOk) Clear_Error_Messages();
  if (!steps.require(fields.more(), "")) return;
  if (fields.next_is(tag::kBoolean)) {
    fields.next(KFO_NAMED(ASN1_Decode_Boolean), &node->critical);
    if (!steps.join(fields.outcome())) return;
  }
  fields.next(KFO_NAMED(ASN1_Decode_Octet_String), &node->extnValue);
  steps.join(fields.outcome());
}

void empty(CERT_EXTN_CONTEXT* ctx) {
  free_X509_EXTN(ctx->head);
  *ctx = {};
}

}  // namespace

u32 encode_extension_sequence(u32 func_no, const X509_EXTN* head, DATA_BUFFER* der) {
  if (!head) return fail(func_no, 1, "no extension");
  SequenceBuilder extensions;
  for (const X509_EXTN* node = head; node; node = node->next)
    extensions.add(KFO_NAMED(encode_extension), node);
  return extensions.encode(der).report(func_no);
}

u32 decode_extension_sequence(u32 func_no, Bytes der, X509_EXTN** head) {
  SequenceReader elements(der);
  Outcome& steps = elements.outcome();
  if (steps && !elements.more()) return fail(func_no, 1, "no extension");
  Owned<X509_EXTN*> list;
  X509_EXTN** tail = list.out();
  while (elements.more()) {
    Owned<DATA_BUFFER> element;
    elements.next_encoded(element.out());
    if (!steps.run(KFO_NAMED(new_X509_EXTN), tail)) break;
    decode_extension(steps, *element, *tail);
    tail = &(*tail)->next;
  }
  if (!steps) return steps.report(func_no);
  *head = list.release();
  return kOk;
}

u32 Cert_Encode_X509_Extensions_Begin(CERT_EXTN_CONTEXT* ctx) {
  ctx->head = ctx->tail = ctx->newest = nullptr;
  ctx->started = 0;
  return kOk;
}

u32 Create_One_New_X509_EXTN(CERT_EXTN_CONTEXT* ctx) {
  Clear_Error_Messages();
  X509_EXTN* node = nullptr;
  if (new_X509_EXTN(&node) != kOk) {
    empty(ctx);
    return fail(504, 1, "new_X509_EXTN");
  }
  (ctx->started ? ctx->tail->next : ctx->head) = node;
  ctx->started = 1;
  ctx->tail = ctx->newest = node;
  return kOk;
}

u32 Cert_Encode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx, DATA_BUFFER* der) {
  Clear_Error_Messages();
  if (Der_Encode_X509_Extn(ctx->head, der) != kOk) return fail(501, 1, "Der_Encode_X509_Extn");
  empty(ctx);
  return kOk;
}

u32 Cert_Decode_X509_Extensions_Begin(u32 length, const u8* der, CERT_EXTN_CONTEXT* ctx) {
  Clear_Error_Messages();
  *ctx = {};
  if (Der_Decode_X509_Extn(length, der, &ctx->head) != kOk) return fail(502, 1, "Der_Decode_X509_Extn");
  ctx->tail = ctx->head;
  return kOk;
}

u32 Cert_Decode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx) {
  Clear_Error_Messages();
  empty(ctx);
  return kOk;
}

u32 Cert_X509_Extensions_Abort(CERT_EXTN_CONTEXT* ctx) {
  empty(ctx);
  return kOk;
}

// [3] EXPLICIT SEQUENCE OF Extension
u32 Der_Encode_X509_Extn(const X509_EXTN* head, DATA_BUFFER* der) {
  Clear_Error_Messages();
  Owned<DATA_BUFFER> extensions;
  if (encode_extension_sequence(518, head, extensions.out()) != kOk) return kFailed;
  if (ASN1_Encode_Explicit_Tag_P(&*extensions, kExtensionsTagNumber, der) != kOk)
    return fail(518, 2, "ASN1_Encode_Explicit_Tag");
  return kOk;
}

u32 Der_Decode_X509_Extn(u32 length, const u8* der, X509_EXTN** head) {
  Clear_Error_Messages();
  Owned<DATA_BUFFER> inner;
  u8 number = 0;
  if (ASN1_Decode_Explicit_Tag(length, der, inner.out(), &number) != kOk)
    return fail(519, 1, "ASN1_Decode_Explicit_Tag");
  return decode_extension_sequence(519, view(*inner), head);
}

u32 Find_X509_EXTN_By_Uid(CERT_EXTN_CONTEXT* ctx, i32 uid) {
  Clear_Error_Messages();
  const u32 oidValue = oid_value_of(uid);
  if (oidValue == 0) return fail(520, 1, "Uid error");
  for (X509_EXTN* node = ctx->head; node; node = node->next) {
    if (node->extnID.oidValue == oidValue) return ctx->found = node, kOk;
  }
  return kFailed;
}

u32 Find_X509_EXTN_By_Oid(CERT_EXTN_CONTEXT* ctx, const u8* oid, u32 length) {
  for (X509_EXTN* node = ctx->head; node; node = node->next) {
    if (std::ranges::equal(view(node->extnID.value), Bytes{oid, length})) return ctx->found = node, kOk;
  }
  return kFailed;
}

u32 new_X509_EXTN(X509_EXTN** node) { return new_node(524, node); }

u32 ini_X509_EXTN(X509_EXTN* node) {
  *node = {};
  return kOk;
}

u32 free_X509_EXTN(X509_EXTN* first) {
  return free_nodes(first, [](X509_EXTN& node) {
    free_ASN1_OBJECT_ID(&node.extnID);
    free_DATA_BUFFER(&node.extnValue);
  });
}

}  // namespace kfo
