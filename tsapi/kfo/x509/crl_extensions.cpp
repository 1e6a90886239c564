// The extensions of revocation lists: the SEQUENCE OF Extension without the [3] of a certificate, reasonCode
// and invalidityDate of an entry, cRLNumber of the list, and the conversions of both blocks. The
// authorityKeyIdentifier of a list is the certificate's own.

#include <cstring>
#include <string_view>

#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/crl.h"
#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/extensions/frame.h"

namespace kfo {
namespace {

using extension::NamedBitOctets;

// Four digits of year and five pairs make 14, which is also the index where the Z goes.
constexpr u32 kUserTimeLength = 14;  // YYYYMMDDhhmmss, before the Z
// Codes run from 0 to 8, so the conversions below work on nine bits, and the ninth needs a second
// octet.
constexpr u32 kRemoveFromCrlReason = 8;

// Reason flag n (below 7) is reason code n; 0x80 is removeFromCRL, code 8. Code 7 is not assigned.
NamedBitOctets reason_octets(u32 reasons) {
  // Keeps codes 0 to 6 and drops every flag that has no code, including those above 0x80. For
  // reasons 0x82, codes starts as 0x02 and the next line adds 0x100, which gives 0x102.
  u32 codes = reasons & 0x7F;
  if (reasons & kReasonRemoveFromCrl) codes |= 1u << kRemoveFromCrlReason;
  return extension::octets_of(codes, kRemoveFromCrlReason + 1);
}

// The inverse of reason_octets: codes 0x102 comes back as 0x02 | 0x80 = 0x82. A bit set for the
// unassigned code 7 is masked out, since it would otherwise land on 0x80 and read as
// removeFromCRL.
u32 reasons_of(NamedBitOctets octets) {
  const u32 codes = extension::user_bits_of(octets, kRemoveFromCrlReason + 1);
  return (codes & 0x7F) | ((codes >> kRemoveFromCrlReason & 1) ? u32{kReasonRemoveFromCrl} : 0u);
}

template <size_t kRoom>
bool put_text(char (&field)[kRoom], std::string_view text) {
  // A text of exactly kRoom characters is refused too, because the NUL needs the last place. A
  // refused text leaves the field untouched.
  if (text.size() >= kRoom) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

}  // namespace

u32 Der_Encode_X509_Extensions(const X509_EXTN* list, DATA_BUFFER* out) {
  Clear_Error_Messages();
  return encode_extension_sequence(551, list, out);
}

// Writes *list only on success. The caller then owns the nodes and releases them with
// free_X509_EXTN, as Crl_Decode_X509_Extensions_End does; after a failure *list is as it was.
u32 Der_Decode_X509_Extensions(u32 length, const u8* encoded, X509_EXTN** list) {
  Clear_Error_Messages();
  Owned<X509_EXTN*> decoded;
  if (decode_extension_sequence(552, {encoded, length}, decoded.out()) != kOk) return kFailed;
  for (const X509_EXTN* node = *decoded; node; node = node->next) {
    // A single node with oidValue 0 refuses the whole list, whether that extension is critical or
    // not.
    if (node->extnID.oidValue == 0) return fail(552, 2, "ASN1_Find_Oid_Value");
  }
  *list = decoded.release();
  return kOk;
}

// Only empties the context and cannot fail, which is why the u2l functions below drop its result.
u32 Crl_Encode_X509_Extensions_Begin(CERT_EXTN_CONTEXT* ctx) {
  *ctx = {};
  return kOk;
}

// The context is spent either way: its nodes are freed and it is emptied even when encoding fails,
// so no Cert_X509_Extensions_Abort is needed afterwards. The status is held in a local because the
// encoder must read the nodes before they are freed.
u32 Der_Encode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx, DATA_BUFFER* out) {
  Clear_Error_Messages();
  const u32 status = Der_Encode_X509_Extensions(ctx->head, out);
  free_X509_EXTN(ctx->head);
  *ctx = {};
  return status == kOk ? kOk : fail(553, 1, "Der_Encode_X509_Extensions");
}

u32 Crl_Decode_X509_Extensions_Begin(u32 length, const u8* encoded, CERT_EXTN_CONTEXT* ctx) {
  Clear_Error_Messages();
  *ctx = {};
  // The decoder writes head only on success, so after a failure the context is still empty from
  // the reset above. Callers can therefore return at once, without Crl_Decode_X509_Extensions_End.
  if (Der_Decode_X509_Extensions(length, encoded, &ctx->head) != kOk)
    return fail(554, 1, "Der_Decode_X509_Extensions");
  ctx->tail = ctx->head;
  return kOk;
}

// Ends what Crl_Decode_X509_Extensions_Begin started. It does not call Clear_Error_Messages, so
// callers can run it between a failed step and the report of that step.
u32 Crl_Decode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx) {
  free_X509_EXTN(ctx->head);
  *ctx = {};
  return kOk;
}

// ---- reasonCode: BIT STRING of two octets, bit n for reason code n

u32 Encode_XEXT_CRLReason(const XEXT_CRLReason* reason, X509_EXTN* node) {
  return extension::encode(908, kOidReasonCode, reason->critical, node, [&](DATA_BUFFER* der) {
    // An octet that the BIT STRING does not have counts as zero, so a record with one octet or
    // none is encoded without reading past its data.
    return extension::encode_named_bits({reason->reasons.length > 0 ? reason->reasons.data[0] : 0u,
                                         reason->reasons.length > 1 ? reason->reasons.data[1] : 0u},
                                        extension::BitForm::kTwoOctets, der);
  });
}

u32 u2l_XEXT_CrlReason(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_CRLReason* user) {
  Clear_Error_Messages();
  const NamedBitOctets octets = reason_octets(user->reasons);
  // Both octets are stored even when the second is zero: reasons 0x02 still gives a content of
  // length 2.
  const u8 content[2] = {static_cast<u8>(octets.first), static_cast<u8>(octets.second)};
  Owned<XEXT_CRLReason> reason;
  if (copy_BIT_DATA_BUFFER(&reason->reasons, 2, 0, content) != kOk) return fail(909, 1, "malloc");
  reason->critical = static_cast<u8>(user->critical != 0);
  // The lambda holds the record by reference, so it is valid only during this call; the record
  // goes when the function returns.
  return extension::append(
      909, ctx,
      Named{[&](X509_EXTN* node) { return Encode_XEXT_CRLReason(&*reason, node); }, "Encode_XEXT_CRLReason"});
}

u32 Decode_XEXT_CRLReason(const X509_EXTN* node, XEXT_CRLReason* out) {
  return extension::decode(910, node, out, [](Bytes der, XEXT_CRLReason* record) {
    Outcome steps;
    steps.run(KFO_NAMED(ASN1_Decode_Bit_String), size32(der), der.data(), &record->reasons);
    return steps;
  });
}

u32 l2u_XEXT_CrlReason(CERT_EXTN_CONTEXT* ctx, USER_XEXT_CRLReason* user, u32* found) {
  return extension::find(911, ctx, kUidReasonCode, found, [user](const X509_EXTN* node) {
    Owned<XEXT_CRLReason> record;
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_XEXT_CRLReason), node, &*record)) {
      const BIT_DATA_BUFFER& bits = record->reasons;
      // DER drops the trailing zero bits of a named bit list, so a list from another encoder may
      // carry a single octet. The missing one is read as zero, and octets after the second are
      // ignored.
      user->reasons = reasons_of({bits.length > 0 ? bits.data[0] : 0u, bits.length > 1 ? bits.data[1] : 0u});
      user->critical = record->critical;
    }
    return steps;
  });
}

// ---- invalidityDate: GeneralizedTime

u32 Encode_XEXT_InvalidityDate(const XEXT_InvalidityDate* date, X509_EXTN* node) {
  return extension::encode(912, kOidInvalidityDate, date->critical, node, [&](DATA_BUFFER* der) {
    Outcome steps;
    const Bytes text = bytes_of(date->text);
    steps.run(KFO_NAMED(ASN1_Encode_GeneralizedTime), size32(text), text.data(), der);
    return steps;
  });
}

u32 u2l_XEXT_CrlInvalidDate(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_InvalidityDate* user) {
  Clear_Error_Messages();
  XEXT_InvalidityDate date{kGeneralizedTime, {}, static_cast<u8>(user->critical != 0)};
  // A date that a parse delivered carries its Z already, and a list read back is signed again as it was.
  if (!is_user_time(user->date)) return fail(913, 1, "time text error");
  // Relies on the check above for 14 characters to copy. Taking exactly that many leaves out a Z
  // that the input may end in, so the one written next is never doubled.
  std::memcpy(date.text, user->date, kUserTimeLength);
  date.text[kUserTimeLength] = 'Z';
  return extension::append(913, ctx,
                           Named{[&](X509_EXTN* node) { return Encode_XEXT_InvalidityDate(&date, node); },
                                 "Encode_XEXT_InvalidityDate"});
}

u32 Decode_XEXT_InvalidityDate(const X509_EXTN* node, XEXT_InvalidityDate* out) {
  return extension::decode(914, node, out, [](Bytes der, XEXT_InvalidityDate* record) {
    Owned<DATA_BUFFER> text;
    Outcome steps;
    // The order matters: the decoded text is looked at only once decoding has succeeded, and type
    // is set only when the text also fits with its NUL.
    if (steps.run(KFO_NAMED(ASN1_Decode_GeneralizedTime), size32(der), der.data(), text.out()) &&
        steps.require(put_text(record->text, text_of(view(*text))), "invalidity date too long")) {
      record->type = kGeneralizedTime;
    }
    return steps;
  });
}

u32 l2u_XEXT_CrlInvalidityDate(CERT_EXTN_CONTEXT* ctx, USER_XEXT_InvalidityDate* user, u32* found) {
  return extension::find(915, ctx, kUidInvalidityDate, found, [user](const X509_EXTN* node) {
    XEXT_InvalidityDate record{};
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_XEXT_InvalidityDate), node, &record)) {
      put_text(user->date, record.text);
      user->critical = record.critical;
    }
    return steps;
  });
}

// ---- cRLNumber: INTEGER

u32 Encode_XEXT_CRLNumber(const XEXT_CRLNumber* number, X509_EXTN* node) {
  return extension::encode(916, kOidCrlNumber, number->critical, node, [&](DATA_BUFFER* der) {
    Outcome steps;
    steps.run(KFO_NAMED(ASN1_Encode_Integer_P), &number->number, der);
    return steps;
  });
}

u32 u2l_XEXT_CrlNumber(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_CRLNumber* user) {
  Clear_Error_Messages();
  // A number that fills the room exactly is accepted, since it is counted by length and has no
  // terminator. The check comes before the copy, so an oversized number allocates nothing.
  if (user->length > kCrlNumberRoom) return fail(917, 1, "cRLNumber too long");
  Owned<XEXT_CRLNumber> number;
  if (copy_DATA_BUFFER(&number->number, user->length, user->number) != kOk) return fail(917, 1, "malloc");
  number->critical = static_cast<u8>(user->critical != 0);
  return extension::append(
      917, ctx,
      Named{[&](X509_EXTN* node) { return Encode_XEXT_CRLNumber(&*number, node); }, "Encode_XEXT_CRLNumber"});
}

u32 Decode_XEXT_CRLNumber(const X509_EXTN* node, XEXT_CRLNumber* out) {
  return extension::decode(918, node, out, [](Bytes der, XEXT_CRLNumber* record) {
    Outcome steps;
    steps.run(KFO_NAMED(ASN1_Decode_Integer), size32(der), der.data(), &record->number);
    return steps;
  });
}

u32 l2u_XEXT_CrlNumber(CERT_EXTN_CONTEXT* ctx, USER_XEXT_CRLNumber* user, u32* found) {
  return extension::find(919, ctx, kUidCrlNumber, found, [user](const X509_EXTN* node) {
    Owned<XEXT_CRLNumber> record;
    Outcome steps;
    // A decoded INTEGER can be longer than the fixed field of the user record, so its length is
    // checked before the memcpy. On a refusal number, length and critical keep their old values.
    if (steps.run(KFO_NAMED(Decode_XEXT_CRLNumber), node, &*record) &&
        steps.require(record->number.length <= kCrlNumberRoom, "cRLNumber too long")) {
      std::memcpy(user->number, record->number.data, record->number.length);
      user->length = record->number.length;
      user->critical = record->critical;
    }
    return steps;
  });
}

// ---- The extensions of an entry and of the list

u32 u2l_CRL_ENTRY_EXTENSIONS(const USER_CRL_ENTRY_EXTENSIONS* user, DATA_BUFFER* out) {
  CERT_EXTN_CONTEXT ctx;
  Crl_Encode_X509_Extensions_Begin(&ctx);
  Outcome steps;
  if (user->hasReason) steps.run(KFO_NAMED(u2l_XEXT_CrlReason), &ctx, &user->reason);
  if (user->hasInvalidityDate) steps.run(KFO_NAMED(u2l_XEXT_CrlInvalidDate), &ctx, &user->invalidity);
  if (!steps) {
    // The nodes appended so far belong to the context, and the End call that would free them is
    // not reached on this path.
    Cert_X509_Extensions_Abort(&ctx);
    return steps.report(920);
  }
  // No abort follows a failure here, because this call frees the nodes whatever its result.
  steps.run(KFO_NAMED(Der_Encode_X509_Extensions_End), &ctx, out);
  return steps.report(920);
}

u32 l2u_CRL_ENTRY_EXTENSIONS(const DATA_BUFFER* der, USER_CRL_ENTRY_EXTENSIONS* user) {
  CERT_EXTN_CONTEXT ctx;
  if (Crl_Decode_X509_Extensions_Begin(der->length, der->data, &ctx) != kOk)
    return fail(921, 1, "Crl_Decode_X509_Extensions_Begin");
  // The l2u functions report presence through a u32, while the entry record keeps its flags as u8,
  // so the flags pass through locals. The list record has u32 flags and hands them over directly.
  u32 reason = 0, date = 0;
  Outcome steps;
  steps.run(KFO_NAMED(l2u_XEXT_CrlReason), &ctx, &user->reason, &reason);
  steps.run(KFO_NAMED(l2u_XEXT_CrlInvalidityDate), &ctx, &user->invalidity, &date);
  user->hasReason = static_cast<u8>(reason);
  user->hasInvalidityDate = static_cast<u8>(date);
  // Called outside steps, so that the decoded nodes are released whether or not a lookup failed.
  Crl_Decode_X509_Extensions_End(&ctx);
  return steps.report(921);
}

u32 u2l_CRL_EXTENSIONS(const USER_CRL_EXTENSIONS* user, DATA_BUFFER* out) {
  CERT_EXTN_CONTEXT ctx;
  Crl_Encode_X509_Extensions_Begin(&ctx);
  Outcome steps;
  if (user->hasAuthorityKeyIdentifier)
    steps.run(KFO_NAMED(u2l_XEXT_AuthorityKeyIdentifier), &ctx, &user->authorityKeyIdentifier);
  if (user->hasCrlNumber) steps.run(KFO_NAMED(u2l_XEXT_CrlNumber), &ctx, &user->crlNumber);
  if (!steps) {
    Cert_X509_Extensions_Abort(&ctx);
    return steps.report(922);
  }
  Owned<DATA_BUFFER> list;
  steps.run(KFO_NAMED(Der_Encode_X509_Extensions_End), &ctx, list.out());
  // X.509 puts the extensions of a list under an explicit [0], so the finished SEQUENCE is wrapped
  // once more. Those of an entry go out bare, as u2l_CRL_ENTRY_EXTENSIONS leaves them.
  steps.run(KFO_NAMED(ASN1_Encode_Explicit_Tag_P), &*list, 0u, out);
  return steps.report(922);
}

// Undoes u2l_CRL_EXTENSIONS from the outside in: the explicit tag comes off first, and the
// SEQUENCE inside it is then decoded into the context.
u32 l2u_CRL_EXTENSIONS(const DATA_BUFFER* der, USER_CRL_EXTENSIONS* user) {
  Owned<DATA_BUFFER> list;
  u8 number = 0;
  if (ASN1_Decode_Explicit_Tag_P(der, list.out(), &number) != kOk)
    return fail(923, 1, "ASN1_Decode_Explicit_Tag");
  CERT_EXTN_CONTEXT ctx;
  if (Crl_Decode_X509_Extensions_Begin(list->length, list->data, &ctx) != kOk)
    return fail(923, 2, "Crl_Decode_X509_Extensions_Begin");
  Outcome steps;
  steps.run(KFO_NAMED(l2u_XEXT_AuthorityKeyIdentifier), &ctx, &user->authorityKeyIdentifier,
            &user->hasAuthorityKeyIdentifier);
  steps.run(KFO_NAMED(l2u_XEXT_CrlNumber), &ctx, &user->crlNumber, &user->hasCrlNumber);
  Crl_Decode_X509_Extensions_End(&ctx);
  return steps.report(923);
}

}  // namespace kfo
