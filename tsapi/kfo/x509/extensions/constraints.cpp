// BasicConstraints, ExtKeyUsage and PrivateKeyUsagePeriod.
//
//   BasicConstraints ::= SEQUENCE { cA BOOLEAN, pathLenConstraint INTEGER (0..255) OPTIONAL }
//                        and 30 00 when cA is not set: no pathLenConstraint without cA.
//   ExtKeyUsage ::= SEQUENCE OF KeyPurposeId, of the eight purposes serverAuth ... timeStamping.
//   PrivateKeyUsagePeriod ::= SEQUENCE { notBefore [0] IMPLICIT GeneralizedTime OPTIONAL,
//                                        notAfter [1] IMPLICIT GeneralizedTime OPTIONAL }

#include <cstring>
#include <tuple>

#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/extensions/frame.h"

namespace kfo {
namespace {

using namespace extension;

constexpr u32 kMaxPathLength = 255;
constexpr u8 kNotBeforeTag = 0x80;
constexpr u8 kNotAfterTag = 0x81;
constexpr u32 kPeriodLowerRoom = sizeof(XEXT_PrivateKeyUsagePeriod::notBefore);
constexpr u32 kUserTimeLength = 14;  // YYYYMMDDhhmmss, before the Z

u32 encode_period_time(const char* text, u8 identifier, DATA_BUFFER* der) {
  if (ASN1_Encode_GeneralizedTime(static_cast<u32>(strnlen(text, kPeriodLowerRoom)),
                                  reinterpret_cast<const u8*>(text), der) != kOk)
    return kFailed;
  der->data[0] = identifier;
  return kOk;
}

// A period's time back under its own tag, into a field of 32 bytes.
u32 decode_period_time(u32 length, const u8* der, char* text) {
  Owned<DATA_BUFFER> copy, content;
  if (copy_DATA_BUFFER(copy.out(), length, der) != kOk) return kFailed;
  copy->data[0] = tag::kGeneralizedTime;
  if (ASN1_Decode_GeneralizedTime_P(&*copy, content.out()) != kOk) return kFailed;
  if (content->length >= kPeriodLowerRoom) return fail(540, 9, "time too long");
  if (content->length) std::memcpy(text, content->data, content->length);
  text[content->length] = '\0';
  return kOk;
}

}  // namespace

u32 Encode_XEXT_BasicConstraints(u8 cA, u32 pathLenConstraint, u8 hasPathLen, u8 critical, X509_EXTN* node) {
  return encode(506, kOidBasicConstraints, critical, node, [&](DATA_BUFFER* der) {
    SequenceBuilder fields;
    Outcome limits;
    if (cA) {
      fields.add(KFO_NAMED(ASN1_Encode_Boolean), u8{0xFF});
      if (hasPathLen) {
        if (!limits.require(pathLenConstraint <= kMaxPathLength, "pathLenConstraint above 255"))
          return limits;
        const u8 length = static_cast<u8>(pathLenConstraint);
        fields.add(KFO_NAMED(ASN1_Encode_Integer), 1u, &length);
      }
    }
    return fields.encode(der);
  });
}

u32 Decode_XEXT_BasicConstraints(const X509_EXTN* node, XEXT_BasicConstraints* out) {
  return decode(508, node, out, [](Bytes der, XEXT_BasicConstraints* record) {
    record->cA = record->hasPathLen = 0;
    record->pathLenConstraint = 0;
    Outcome steps;
    if (der.size() < 3) return steps;  // 30 00
    SequenceReader fields(der);
    if (!steps.join(fields.outcome())) return steps;
    if (!steps.require(fields.next_is(tag::kBoolean), "certificate encode error")) return steps;
    fields.next(KFO_NAMED(ASN1_Decode_Boolean), &record->cA);
    if (fields.next_is(tag::kInteger)) {
      Owned<DATA_BUFFER> length;
      fields.next(KFO_NAMED(ASN1_Decode_Integer), length.out());
      if (fields.outcome() && steps.require(length->length == 1, "pathLenConstraint above 255")) {
        record->hasPathLen = 1;
        record->pathLenConstraint = length->data[0];
      }
    }
    steps.join(fields.outcome());
    return steps;
  });
}

u32 u2l_XEXT_BasicConstraints(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_BasicConstraints* user) {
  Clear_Error_Messages();
  return append(507, ctx,
                Named{[user](X509_EXTN* node) {
                        return Encode_XEXT_BasicConstraints(user->cA, user->pathLenConstraint,
                                                            user->hasPathLen, user->critical, node);
                      },
                      "Encode_XEXT_BasicConstraints"});
}

u32 l2u_XEXT_BasicConstraints(CERT_EXTN_CONTEXT* ctx, USER_XEXT_BasicConstraints* user, u32* present) {
  return find(509, ctx, kUidBasicConstraints, present, [user](const X509_EXTN* node) {
    XEXT_BasicConstraints record{};
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_XEXT_BasicConstraints), node, &record)) {
      user->cA = record.cA;
      user->pathLenConstraint = record.pathLenConstraint;
      user->hasPathLen = record.hasPathLen;
      user->critical = record.critical;
    }
    return steps;
  });
}

u32 Encode_XEXT_ExtKeyUsage(const u32* purpose, u8 critical, X509_EXTN* node) {
  return encode(552, kOidExtKeyUsage, critical, node, [&](DATA_BUFFER* der) {
    SequenceBuilder purposes;
    Outcome steps;
    for (u32 k = 0; k < kKeyPurposes; ++k) {
      if (!purpose[k]) continue;
      Owned<ASN1_OBJECT_ID> id;
      id->oidValue = kOidKpServerAuth + k;
      if (!steps.run(KFO_NAMED(ASN1_Find_Object_ID), &*id)) return steps;
      purposes.add(KFO_NAMED(ASN1_Encode_Object_P), &*id);
    }
    return purposes.encode(der);
  });
}

u32 Decode_XEXT_ExtKeyUsage(const X509_EXTN* node, XEXT_ExtKeyUsage* out) {
  std::memset(out->purpose, 0, sizeof out->purpose);
  return decode(554, node, out, [](Bytes der, XEXT_ExtKeyUsage* record) {
    SequenceReader purposes(der);
    Outcome& steps = purposes.outcome();
    while (purposes.more()) {
      Owned<ASN1_OBJECT_ID> id;
      purposes.next(KFO_NAMED(ASN1_Decode_Object), id.out());
      if (!steps) break;
      const bool known = ASN1_Find_Oid_Value(&*id) == kOk && id->oidValue >= kOidKpServerAuth &&
                         id->oidValue < kOidKpServerAuth + kKeyPurposes;
      if (!steps.require(known, "encode error")) break;
      record->purpose[id->oidValue - kOidKpServerAuth] = 1;
    }
    return steps;
  });
}

u32 u2l_XEXT_ExtKeyUsage(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_ExtKeyUsage* user) {
  Clear_Error_Messages();
  return append(
      553, ctx,
      Named{[user](X509_EXTN* node) { return Encode_XEXT_ExtKeyUsage(user->purpose, user->critical, node); },
            "Encode_XEXT_ExtKeyUsage"});
}

u32 l2u_XEXT_ExtKeyUsage(CERT_EXTN_CONTEXT* ctx, USER_XEXT_ExtKeyUsage* user, u32* present) {
  return find(555, ctx, kUidExtKeyUsage, present, [user](const X509_EXTN* node) {
    XEXT_ExtKeyUsage record{};
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_XEXT_ExtKeyUsage), node, &record)) {
      std::memcpy(user->purpose, record.purpose, sizeof record.purpose);
      user->critical = record.critical;
    }
    return steps;
  });
}

u32 Encode_XEXT_PrivateKeyUsagePeriod(u8 hasNotBefore, u8 hasNotAfter, const char* notBefore,
                                      const char* notAfter, u8 critical, X509_EXTN* node) {
  return encode(538, kOidPrivateKeyUsagePeriod, critical, node, [&](DATA_BUFFER* der) {
    SequenceBuilder times;
    if (hasNotBefore)
      times.add(Named{encode_period_time, "ASN1_Encode_GeneralizedTime"}, notBefore, kNotBeforeTag);
    if (hasNotAfter)
      times.add(Named{encode_period_time, "ASN1_Encode_GeneralizedTime"}, notAfter, kNotAfterTag);
    return times.encode(der);
  });
}

u32 Decode_XEXT_PrivateKeyUsagePeriod(const X509_EXTN* node, XEXT_PrivateKeyUsagePeriod* out) {
  out->hasNotBefore = out->hasNotAfter = 0;
  out->notBefore[0] = out->notAfter[0] = '\0';
  return decode(540, node, out, [](Bytes der, XEXT_PrivateKeyUsagePeriod* record) {
    SequenceReader times(der);
    Outcome& steps = times.outcome();
    while (times.more()) {
      const bool before = times.next_is(kNotBeforeTag);
      if (!steps.require(before || times.next_is(kNotAfterTag), "encode error")) break;
      (before ? record->hasNotBefore : record->hasNotAfter) = 1;
      times.next(Named{decode_period_time, "ASN1_Decode_GeneralizedTime"},
                 before ? +record->notBefore : +record->notAfter);
    }
    return steps;
  });
}

u32 u2l_XEXT_PrivateKeyUsagePeriod(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_PrivateKeyUsagePeriod* user) {
  Clear_Error_Messages();
  // The user gives 14 digits, or the same with the zone letter that a read period carries; the value carries
  // them with their zone letter.
  char notBefore[kPeriodLowerRoom] = "", notAfter[kPeriodLowerRoom] = "";
  for (auto [flag, text, room] : {std::tuple{user->hasNotBefore, user->notBefore, notBefore},
                                  std::tuple{user->hasNotAfter, user->notAfter, notAfter}}) {
    if (!flag) continue;
    if (!is_user_time(text)) return fail(539, 1, "time text error");
    std::memcpy(room, text, kUserTimeLength);
    std::memcpy(room + kUserTimeLength, "Z", 2);
  }
  return append(539, ctx,
                Named{[&](X509_EXTN* node) {
                        return Encode_XEXT_PrivateKeyUsagePeriod(user->hasNotBefore != 0,
                                                                 user->hasNotAfter != 0, notBefore, notAfter,
                                                                 user->critical, node);
                      },
                      "Encode_XEXT_PrivateKeyUsagePeriod"});
}

u32 l2u_XEXT_PrivateKeyUsagePeriod(CERT_EXTN_CONTEXT* ctx, USER_XEXT_PrivateKeyUsagePeriod* user,
                                   u32* present) {
  return find(541, ctx, kUidPrivateKeyUsagePeriod, present, [user](const X509_EXTN* node) {
    XEXT_PrivateKeyUsagePeriod record{};
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_XEXT_PrivateKeyUsagePeriod), node, &record)) {
      user->hasNotBefore = record.hasNotBefore;
      user->hasNotAfter = record.hasNotAfter;
      std::strcpy(user->notBefore, record.hasNotBefore ? record.notBefore : "");
      std::strcpy(user->notAfter, record.hasNotAfter ? record.notAfter : "");
      user->critical = record.critical;
    }
    return steps;
  });
}

}  // namespace kfo
