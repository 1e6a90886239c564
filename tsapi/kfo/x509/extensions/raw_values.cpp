// The extensions whose values travel as bytes: the SET hashed root key, and the private extensions, whose
// identifiers the table does not hold.
//
//   hashedRootKey: the 29 bytes below, then the root key's 20-byte SHA-1 digest: a SEQUENCE holding a
//   PKCS #7 DigestedData of version 0, SHA-1 with NULL parameters, a content info of type 2.23.42.3.0.0
//   without content, and the digest as an OCTET STRING. Its lengths fix the digest at 20 bytes.

#include <algorithm>
#include <cstring>

#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/extensions/frame.h"

namespace kfo {
namespace {

using namespace extension;

constexpr u8 kHashedRootKeyPrefix[] = {0x30, 0x2F, 0x30, 0x2D, 0x02, 0x01, 0x00, 0x30, 0x09, 0x06,
                                       0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x30, 0x07,
                                       0x06, 0x05, 0x67, 0x2A, 0x03, 0x00, 0x00, 0x04, 0x14};
constexpr u32 kPrefixLength = sizeof kHashedRootKeyPrefix;

}  // namespace

u32 Encode_SET_EXT_hashedRootKey(u32 length, const u8* value, u8 critical, X509_EXTN* node) {
  return encode(562, kOidSetHashedRootKey, critical, node, [&](DATA_BUFFER* der) {
    Outcome steps;
    steps.run(KFO_NAMED(copy_DATA_BUFFER), der, length, value);
    return steps;
  });
}

u32 Decode_SET_EXT_hashedRootKey(const X509_EXTN* node, SET_EXT_hashedRootKey* out) {
  return decode(564, node, out, [](Bytes der, SET_EXT_hashedRootKey* record) {
    Outcome steps;
    steps.run(KFO_NAMED(copy_DATA_BUFFER), &record->value, size32(der), der.data());
    return steps;
  });
}

u32 u2l_SET_EXT_hashedRootKey(CERT_EXTN_CONTEXT* ctx, const USER_SET_EXT_hashedRootKey* user) {
  Clear_Error_Messages();
  if (user->rootKeyHashLength > kRootKeyHashRoom) return fail(563, 1, "digest longer than its field");
  u8 value[kPrefixLength + kRootKeyHashRoom];
  std::memcpy(value, kHashedRootKeyPrefix, kPrefixLength);
  std::memcpy(value + kPrefixLength, user->rootKeyHash, user->rootKeyHashLength);
  const u32 length = kPrefixLength + user->rootKeyHashLength;
  return append(563, ctx,
                Named{[&](X509_EXTN* node) {
                        return Encode_SET_EXT_hashedRootKey(length, value, user->critical != 0, node);
                      },
                      "Encode_SET_EXT_hashedRootKey"});
}

u32 l2u_SET_EXT_hashedRootKey(CERT_EXTN_CONTEXT* ctx, USER_SET_EXT_hashedRootKey* user, u32* present) {
  return find(565, ctx, kUidSetHashedRootKey, present, [user](const X509_EXTN* node) {
    Owned<SET_EXT_hashedRootKey> record;
    Outcome steps;
    if (!steps.run(KFO_NAMED(Decode_SET_EXT_hashedRootKey), node, &*record)) return steps;
    // The prefix is skipped without being compared.
    const u32 length = record->value.length;
    if (!steps.require(length >= kPrefixLength && length - kPrefixLength <= kRootKeyHashRoom,
                       "digest does not fit its field"))
      return steps;
    std::memcpy(user->rootKeyHash, record->value.data + kPrefixLength, length - kPrefixLength);
    user->rootKeyHashLength = length - kPrefixLength;
    user->critical = record->critical;
    return steps;
  });
}

u32 u2l_privateExt(CERT_EXTN_CONTEXT* ctx, const USER_privateExt* user) {
  Clear_Error_Messages();
  if (user->count > kPrivateExtensionsRoom) return fail(556, 1, "more extensions than the record holds");
  for (u32 i = 0; i < user->count; ++i) {
    if (user->oidLength[i] > kPrivateOidRoom || user->valueLength[i] > kPrivateValueRoom)
      return fail(556, 2, "longer than its field");
    if (Create_One_New_X509_EXTN(ctx) != kOk) return fail(556, 3, "Create_One_New_X509_EXTN");
    X509_EXTN* const node = ctx->tail;
    node->critical = user->critical[i];
    if (copy_ASN1_OBJECT_ID(&node->extnID, 0, user->oidLength[i], user->oid[i]) != kOk)
      return fail(556, 4, "malloc");
    if (copy_DATA_BUFFER(&node->extnValue, user->valueLength[i], user->value[i]) != kOk) {
      free_ASN1_OBJECT_ID(&node->extnID);
      return fail(556, 5, "malloc");
    }
  }
  return kOk;
}

// Never fails: an extension that finds no free slot, or whose identifier or value is longer than a slot's
// field, is left out of the record, and the rest of the certificate is read all the same. A certificate from
// another issuer may well carry a long distribution point, and nothing here needs to understand it.
u32 l2u_privateExt(CERT_EXTN_CONTEXT* ctx, USER_privateExt* user, u32* present) {
  Clear_Error_Messages();
  u32 count = 0;
  for (const X509_EXTN* node = ctx->head; node && count < kPrivateExtensionsRoom; node = node->next) {
    if (node->extnID.oidValue != 0) continue;
    if (node->extnID.value.length > kPrivateOidRoom || node->extnValue.length > kPrivateValueRoom) continue;
    user->critical[count] = node->critical;
    std::copy_n(node->extnID.value.data, node->extnID.value.length, user->oid[count]);
    user->oidLength[count] = node->extnID.value.length;
    std::copy_n(node->extnValue.data, node->extnValue.length, user->value[count]);
    user->valueLength[count] = node->extnValue.length;
    ++count;
    *present = 1;
  }
  user->count = count;
  return kOk;
}

}  // namespace kfo
