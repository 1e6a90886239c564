// The user block of a certificate's extensions to its [3] element and back: a table of the supported
// extensions, in the order in which the block writes them. A new extension is a row here, its presence word
// and record in user_records.h, and its four operations in a file of this folder.

#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/extensions/frame.h"

namespace kfo {
namespace {

template <typename Record>
using ToLower = u32 (*)(CERT_EXTN_CONTEXT*, const Record*);
template <typename Record>
using ToUser = u32 (*)(CERT_EXTN_CONTEXT*, Record*, u32*);

struct Row {
  ExtensionSlot slot;
  u32 (*to_lower)(CERT_EXTN_CONTEXT*, const CERT_EXTN_INFO*);
  u32 (*to_user)(CERT_EXTN_CONTEXT*, CERT_EXTN_INFO*, u32*);
  const char* to_lower_name;
  const char* to_user_name;
};

// A row from an extension's record in the block and its two conversions.
template <auto kMember, auto kToLower, auto kToUser>
constexpr Row row(ExtensionSlot slot, const char* to_lower_name, const char* to_user_name) {
  return {slot,
          [](CERT_EXTN_CONTEXT* ctx, const CERT_EXTN_INFO* info) { return kToLower(ctx, &(info->*kMember)); },
          [](CERT_EXTN_CONTEXT* ctx, CERT_EXTN_INFO* info, u32* present) {
            return kToUser(ctx, &(info->*kMember), present);
          },
          to_lower_name, to_user_name};
}

#define KFO_EXTENSION(slot, member, name) \
  row<&CERT_EXTN_INFO::member, u2l_##name, l2u_##name>(slot, "u2l_" #name, "l2u_" #name)

// Written in this order: KeyUsage before BasicConstraints, although the block holds them the other way round.
constexpr Row kWritingOrder[] = {
    KFO_EXTENSION(kAuthorityKeyIdentifierSlot, authorityKeyIdentifier, XEXT_AuthorityKeyIdentifier),
    KFO_EXTENSION(kSubjectKeyIdentifierSlot, subjectKeyIdentifier, XEXT_SubjectKeyIdentifier),
    KFO_EXTENSION(kPrivateKeyUsagePeriodSlot, privateKeyUsagePeriod, XEXT_PrivateKeyUsagePeriod),
    KFO_EXTENSION(kCertificatePoliciesSlot, certificatePolicies, XEXT_CertificatePolicies),
    KFO_EXTENSION(kKeyUsageSlot, keyUsage, XEXT_KeyUsage),
    KFO_EXTENSION(kBasicConstraintsSlot, basicConstraints, XEXT_BasicConstraints),
    KFO_EXTENSION(kExtKeyUsageSlot, extKeyUsage, XEXT_ExtKeyUsage),
    KFO_EXTENSION(kNetscapeCertTypeSlot, netscapeCertType, NE_EXT_CertType),
    KFO_EXTENSION(kSetCertTypeSlot, setCertType, SET_EXT_CertType),
    KFO_EXTENSION(kSetHashedRootKeySlot, setHashedRootKey, SET_EXT_hashedRootKey),
    KFO_EXTENSION(kPrivateExtensionsSlot, privateExtensions, privateExt),
};

#undef KFO_EXTENSION

const Row& row_of(ExtensionSlot slot) {
  for (const Row& row : kWritingOrder) {
    if (row.slot == slot) return row;
  }
  return kWritingOrder[0];
}

// Releases the list and adds the block's own line to those that tell what failed.
u32 abandon(CERT_EXTN_CONTEXT* ctx, u32 func_no, u32 err_no, const char* err_msg) {
  Cert_X509_Extensions_Abort(ctx);
  return fail(func_no, err_no, err_msg);
}

}  // namespace

u32 u2l_CERT_EXTN_INFO(const CERT_EXTN_INFO* info, DATA_BUFFER* der) {
  CERT_EXTN_CONTEXT ctx{};
  Cert_Encode_X509_Extensions_Begin(&ctx);
  for (const Row& row : kWritingOrder) {
    if (!info->present[row.slot]) continue;
    if (row.to_lower(&ctx, info) != kOk) return abandon(&ctx, 0, 1, row.to_lower_name);
  }
  if (Cert_Encode_X509_Extensions_End(&ctx, der) != kOk)
    return abandon(&ctx, 0, 2, "Cert_Encode_X509_Extensions_End");
  return kOk;
}

u32 l2u_extensions(u32 length, const u8* der, CERT_EXTN_INFO* info) {
  Clear_Error_Messages();
  CERT_EXTN_CONTEXT ctx{};
  if (Cert_Decode_X509_Extensions_Begin(length, der, &ctx) != kOk)
    return fail(523, 1, "Cert_Decode_X509_Extensions_Begin");
  info->present[kPrivateExtensionsSlot] = 0;
  // Read in the block's own order; the private extensions come last, from what no look-up claimed.
  for (u32 slot = 0; slot < kExtensionSlots; ++slot) {
    const Row& row = row_of(static_cast<ExtensionSlot>(slot));
    u32 found = 0;
    if (row.to_user(&ctx, info, &found) != kOk) return abandon(&ctx, 523, 2, row.to_user_name);
    info->present[slot] = found;
  }
  if (Cert_Decode_X509_Extensions_End(&ctx) != kOk) return fail(523, 19, "Cert_Decode_X509_Extensions_End");
  return kOk;
}

}  // namespace kfo
