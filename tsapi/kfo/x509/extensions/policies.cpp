// CertificatePolicies, with CPS qualifiers only.
//
//   CertificatePolicies ::= SEQUENCE OF PolicyInformation
//   PolicyInformation ::= SEQUENCE { policyIdentifier OBJECT IDENTIFIER,
//                                    policyQualifiers SEQUENCE OF PolicyQualifierInfo OPTIONAL }
//   PolicyQualifierInfo ::= SEQUENCE { policyQualifierId OBJECT IDENTIFIER, qualifier IA5String OPTIONAL }

#include <cstring>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/extensions/frame.h"

namespace kfo {
namespace {

using namespace extension;

// Appends nodes to a list that an Owned holds, in order.
template <typename Node>
class Appender {
 public:
  explicit Appender(Owned<Node*>& list) : tail_(list.out()) {}
  template <typename New>
  Node* append(Outcome& steps, Named<New> new_node) {
    if (!steps.run(new_node, tail_)) return nullptr;
    Node* const node = *tail_;
    tail_ = &node->next;
    return node;
  }

 private:
  Node** tail_;
};

u32 encode_policy(const XEXT_PolicyInformation* policy, DATA_BUFFER* der) {
  SequenceBuilder fields;
  fields.add(KFO_NAMED(ASN1_Encode_Object_P), &policy->policyIdentifier);
  if (policy->hasQualifiers) fields.add(KFO_NAMED(Encode_XEXT_PolicyQualifierInfo), policy->qualifiers);
  return fields.encode(der).status();
}

u32 encode_qualifier(const XEXT_PolicyQualifierInfo* qualifier, DATA_BUFFER* der) {
  SequenceBuilder fields;
  fields.add(KFO_NAMED(ASN1_Encode_Object_P), &qualifier->policyQualifierId);
  if (qualifier->hasQualifier) fields.add(KFO_NAMED(ASN1_Encode_IA5String_P), &qualifier->qualifier);
  return fields.encode(der).status();
}

}  // namespace

u32 new_XEXT_PolicyQualifierInfo(XEXT_PolicyQualifierInfo** node) { return new_node(548, node); }

u32 free_XEXT_PolicyQualifierInfo(XEXT_PolicyQualifierInfo* first) {
  return free_nodes(first, [](XEXT_PolicyQualifierInfo& node) {
    free_ASN1_OBJECT_ID(&node.policyQualifierId);
    free_DATA_BUFFER(&node.qualifier);
  });
}

u32 new_XEXT_PolicyInformation(XEXT_PolicyInformation** node) { return new_node(550, node); }

u32 free_XEXT_PolicyInformation(XEXT_PolicyInformation* first) {
  return free_nodes(first, [](XEXT_PolicyInformation& node) {
    free_ASN1_OBJECT_ID(&node.policyIdentifier);
    free_XEXT_PolicyQualifierInfo(node.qualifiers);
  });
}

u32 Encode_XEXT_PolicyQualifierInfo(const XEXT_PolicyQualifierInfo* head, DATA_BUFFER* der) {
  Clear_Error_Messages();
  SequenceBuilder qualifiers;
  for (const XEXT_PolicyQualifierInfo* node = head; node; node = node->next)
    qualifiers.add(KFO_NAMED(encode_qualifier), node);
  return qualifiers.encode(der).report(542);
}

u32 Decode_XEXT_PolicyQualifierInfo(u32 length, const u8* der, XEXT_PolicyQualifierInfo** out) {
  Clear_Error_Messages();
  Owned<XEXT_PolicyQualifierInfo*> list;
  Appender<XEXT_PolicyQualifierInfo> nodes(list);
  SequenceReader elements({der, length});
  Outcome& steps = elements.outcome();
  while (elements.more()) {
    Owned<DATA_BUFFER> element;
    elements.next_encoded(element.out());
    XEXT_PolicyQualifierInfo* const node = nodes.append(steps, KFO_NAMED(new_XEXT_PolicyQualifierInfo));
    if (!node) break;
    SequenceReader fields(view(*element));
    fields.next(KFO_NAMED(ASN1_Decode_Object), &node->policyQualifierId);
    if (fields.more()) {
      fields.next(KFO_NAMED(ASN1_Decode_IA5String), &node->qualifier);
      node->hasQualifier = 1;
    }
    steps.join(fields.outcome());
  }
  if (!steps) return steps.report(543);
  *out = list.release();
  return kOk;
}

u32 Encode_XEXT_CertificatePolicies(const XEXT_PolicyInformation* head, u8 critical, X509_EXTN* node) {
  return encode(544, kOidCertificatePolicies, critical, node, [head](DATA_BUFFER* der) {
    SequenceBuilder policies;
    for (const XEXT_PolicyInformation* policy = head; policy; policy = policy->next)
      policies.add(KFO_NAMED(encode_policy), policy);
    return policies.encode(der);
  });
}

u32 Decode_XEXT_CertificatePolicies(const X509_EXTN* node, XEXT_CertificatePolicies* out) {
  out->policies = nullptr;
  return decode(545, node, out, [](Bytes der, XEXT_CertificatePolicies* record) {
    Owned<XEXT_PolicyInformation*> list;
    Appender<XEXT_PolicyInformation> nodes(list);
    SequenceReader elements(der);
    Outcome& steps = elements.outcome();
    while (elements.more()) {
      Owned<DATA_BUFFER> element;
      elements.next_encoded(element.out());
      XEXT_PolicyInformation* const policy = nodes.append(steps, KFO_NAMED(new_XEXT_PolicyInformation));
      if (!policy) break;
      SequenceReader fields(view(*element));
      fields.next(KFO_NAMED(ASN1_Decode_Object), &policy->policyIdentifier);
      if (fields.more()) {
        fields.next(KFO_NAMED(Decode_XEXT_PolicyQualifierInfo), &policy->qualifiers);
        policy->hasQualifiers = 1;
      }
      steps.join(fields.outcome());
    }
    if (steps) record->policies = list.release();
    return steps;
  });
}

u32 u2l_XEXT_CertificatePolicies(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_CertificatePolicies* user) {
  Clear_Error_Messages();
  if (user->count > kPoliciesRoom) return fail(546, 1, "too many policies");
  Owned<XEXT_PolicyInformation*> list;
  Appender<XEXT_PolicyInformation> nodes(list);
  Outcome steps;
  for (u32 i = 0; i < user->count && steps; ++i) {
    const size_t text = strnlen(user->qualifier[i], kQualifierRoom);
    if (!steps.require(user->policyIdentifierLength[i] <= kPolicyOidRoom && text < kQualifierRoom,
                       "policy longer than its field"))
      break;
    XEXT_PolicyInformation* const policy = nodes.append(steps, KFO_NAMED(new_XEXT_PolicyInformation));
    if (!policy) break;
    steps.run(KFO_NAMED(copy_ASN1_OBJECT_ID), &policy->policyIdentifier, 0u, user->policyIdentifierLength[i],
              user->policyIdentifier[i]);
    if (text == 0) continue;
    if (!steps.run(KFO_NAMED(new_XEXT_PolicyQualifierInfo), &policy->qualifiers)) break;
    policy->hasQualifiers = policy->qualifiers->hasQualifier = 1;
    policy->qualifiers->policyQualifierId.oidValue = kOidQtCps;
    steps.run(KFO_NAMED(ASN1_Find_Object_ID), &policy->qualifiers->policyQualifierId);
    steps.run(KFO_NAMED(copy_DATA_BUFFER), &policy->qualifiers->qualifier, static_cast<u32>(text),
              reinterpret_cast<const u8*>(user->qualifier[i]));
  }
  if (!steps) return steps.report(546);
  return append(
      546, ctx,
      Named{[&](X509_EXTN* node) { return Encode_XEXT_CertificatePolicies(*list, user->critical, node); },
            "Encode_XEXT_CertificatePolicies"});
}

u32 l2u_XEXT_CertificatePolicies(CERT_EXTN_CONTEXT* ctx, USER_XEXT_CertificatePolicies* user, u32* present) {
  return find(547, ctx, kUidCertificatePolicies, present, [user](const X509_EXTN* node) {
    Owned<XEXT_CertificatePolicies> record;
    Outcome steps;
    if (!steps.run(KFO_NAMED(Decode_XEXT_CertificatePolicies), node, &*record)) return steps;
    user->critical = record->critical;
    u32 count = 0;
    for (const XEXT_PolicyInformation* policy = record->policies; policy; policy = policy->next, ++count) {
      const DATA_BUFFER& id = policy->policyIdentifier.value;
      const XEXT_PolicyQualifierInfo* const first = policy->hasQualifiers ? policy->qualifiers : nullptr;
      const u32 text = first ? first->qualifier.length : 0;
      if (!steps.require(count < kPoliciesRoom && id.length <= kPolicyOidRoom && text < kQualifierRoom,
                         "policy longer than its field"))
        return steps;
      if (id.length) std::memcpy(user->policyIdentifier[count], id.data, id.length);
      user->policyIdentifierLength[count] = id.length;
      if (text) std::memcpy(user->qualifier[count], first->qualifier.data, text);
      user->qualifier[count][text] = '\0';
    }
    user->count = count;
    return steps;
  });
}

}  // namespace kfo
