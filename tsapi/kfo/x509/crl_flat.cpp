#include "tsapi/kfo/x509/crl_flat.h"

#include <cstring>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/fixed_fields.h"

namespace kfo {
namespace {

// The one list of the process, its entries' last node (appending stays constant in time) and the cursor.
USER_crlTbsCertList_INFO g_list;
USER_revokedCert_INFO* g_last = nullptr;
USER_revokedCert_INFO* g_cursor = nullptr;
// Whether a list is begun or read, so that entries can be added and the list signed. A refused call leaves
// none: a list must never be signed with a name, a time or an entry other than the caller gave.
bool g_open = false;

void release_entries() {
  free_USER_revokedCert_INFO(g_list.revokedCertificates);
  g_list.revokedCertificates = g_last = g_cursor = nullptr;
}

// Drops the list and everything it holds; it returns the failure, so that a refusal reads as one line.
u32 abandon() {
  release_entries();
  ini_USER_crlTbsCertList_INFO(&g_list);
  g_open = false;
  return kFailed;
}

USER_revokedCert_INFO* last_of(USER_revokedCert_INFO* first) {
  while (first && first->next) first = first->next;
  return first;
}

void copy_text(char* out, const char* text) { std::memcpy(out, text, std::strlen(text) + 1); }

// Whether a stored time text is a time that the list can be signed with: the conversion that signing runs
// refuses it now, so that the call that gave it is refused and not a later one.
bool is_time(const char* text) {
  X509_TIME time{};
  return u2l_X509_TIME(text, &time) == kOk;
}

}  // namespace

u32 Crl_Begin(u8 version, u16 signatureUid, const u8* parameters, u32 parametersLength,
              KFO_NAME_PARAMETERS(const char*, issuer), const char* thisUpdate, const char* nextUpdate) {
  release_entries();
  ini_USER_crlTbsCertList_INFO(&g_list);
  g_list.version = version;
  g_list.versionPresent = 1;
  g_list.signature.Uid = signatureUid;
  const bool fits = put_bytes(g_list.signature.parameters, &g_list.signature.parametersLength, parameters,
                              parametersLength);
  const bool name_fits = Name_Fields_In(KFO_NAME_ARGUMENTS(issuer), &g_list.issuer);
  const bool times_fit = put_text(g_list.thisUpdate, thisUpdate) && put_text(g_list.nextUpdate, nextUpdate);
  g_list.nextUpdatePresent = g_list.nextUpdate[0] != '\0';
  const bool times_are_times =
      times_fit && is_time(g_list.thisUpdate) && (!g_list.nextUpdatePresent || is_time(g_list.nextUpdate));
  if (!fits || !name_fits || !times_are_times) return abandon();
  g_open = true;
  return kOk;
}

u32 Crl_Add_Revoked(const u8* serialNumber, u32 serialNumberLength, const char* revocationDate, u32 entryMask,
                    u32 entryCriticalMask, u32 reasons, const char* invalidityDate) {
  if (!g_open) return kFailed;
  USER_revokedCert_INFO* node = nullptr;
  if (new_USER_revokedCert_INFO(&node) != kOk) return abandon();
  bool fits =
      put_bytes(node->serialNumber.bytes, &node->serialNumber.length, serialNumber, serialNumberLength) &&
      put_text(node->revocationDate, revocationDate) && is_time(node->revocationDate);
  USER_CRL_ENTRY_EXTENSIONS& extensions = node->extensions;
  if (entryMask & kCrlEntryReason) {
    node->hasExtensions = extensions.hasReason = 1;
    extensions.reason = {reasons, (entryCriticalMask & kCrlEntryReason) ? 1u : 0u};
  }
  if (entryMask & kCrlEntryInvalidityDate) {
    node->hasExtensions = extensions.hasInvalidityDate = 1;
    fits = fits && put_text(extensions.invalidity.date, invalidityDate) &&
           is_user_time(extensions.invalidity.date);
    extensions.invalidity.critical = (entryCriticalMask & kCrlEntryInvalidityDate) ? 1u : 0u;
  }
  if (!fits) {
    free_USER_revokedCert_INFO(node);
    return abandon();
  }
  (g_last ? g_last->next : g_list.revokedCertificates) = node;
  g_last = node;
  g_list.revokedCertificatesPresent = 1;
  return kOk;
}

u32 Crl_Finish(u32 listMask, u32 listCriticalMask, KFO_NAME_PARAMETERS(const char*, authorityIssuer),
               const u8* authoritySerial, u32 authoritySerialLength, const u8* crlNumber, u32 crlNumberLength,
               const char* keyName, const char* keyExtra, u8* out, u32* outLength) {
  if (!g_open) return kFailed;
  // The list with its extensions is made and signed apart, and becomes the list only once it is signed: a
  // refusal leaves what the list reads as it was.
  const HeapRecord<USER_crlTbsCertList_INFO> work;
  if (!work.record) return kFailed;
  USER_crlTbsCertList_INFO& list = *work.record;
  list = g_list;
  USER_CRL_EXTENSIONS& extensions = list.crlExtensions;
  list.crlExtensionsPresent = listMask != 0;
  extensions.hasAuthorityKeyIdentifier = (listMask & kCrlAuthorityKeyIdentifier) ? 1 : 0;
  if (extensions.hasAuthorityKeyIdentifier) {
    USER_XEXT_AuthorityKeyIdentifier& identifier = extensions.authorityKeyIdentifier;
    std::memset(&identifier, 0, sizeof identifier);
    identifier.hasIssuerAndSerial = 1;
    identifier.authorityCertIssuer.count = 1;
    identifier.authorityCertIssuer.entries[0].flags[kDirectoryNameFlag] = 1;
    if (!Name_Fields_In(KFO_NAME_ARGUMENTS(authorityIssuer),
                        &identifier.authorityCertIssuer.entries[0].directoryName) ||
        !put_bytes(identifier.authorityCertSerialNumber.bytes, &identifier.authorityCertSerialNumber.length,
                   authoritySerial, authoritySerialLength)) {
      return kFailed;
    }
    identifier.critical = (listCriticalMask & kCrlAuthorityKeyIdentifier) ? 1 : 0;
  }
  extensions.hasCrlNumber = (listMask & kCrlNumber) ? 1 : 0;
  if (extensions.hasCrlNumber) {
    if (!put_bytes(extensions.crlNumber.number, &extensions.crlNumber.length, crlNumber, crlNumberLength))
      return kFailed;
    extensions.crlNumber.critical = (listCriticalMask & kCrlNumber) ? 1 : 0;
  }
  SIGN_KEY_SPEC key{};
  if (!put_text(key.keyName, keyName) || !put_text(key.keyExtra, keyExtra)) return kFailed;
  if (c2d_USER_CRL(&list, &list.signature, &key, out, outLength) != kOk) return kFailed;
  g_list = list;
  release_entries();
  g_open = false;
  return kOk;
}

u32 Crl_Parse(const u8* der, u32 length, u32* version, u32* signatureUid, u8* parameters,
              u32* parametersLength, KFO_NAME_PARAMETERS(char*, issuer), char* thisUpdate, char* nextUpdate) {
  release_entries();
  USER_X509_ALG_ID signatureAlgorithm;
  u8 signature[kSignatureRoom];
  u32 signatureLength = 0;
  // The decoder releases the entries it made when it fails; what else it filled goes with the list.
  if (d2c_USER_CRL(der, length, &g_list, &signatureAlgorithm, signature, &signatureLength) != kOk) {
    g_list.revokedCertificates = nullptr;
    return abandon();
  }
  *version = g_list.version;
  *signatureUid = g_list.signature.Uid;
  std::memcpy(parameters, g_list.signature.parameters, g_list.signature.parametersLength);
  *parametersLength = g_list.signature.parametersLength;
  Name_Fields_Out(&g_list.issuer, KFO_NAME_ARGUMENTS(issuer));
  copy_text(thisUpdate, g_list.thisUpdate);
  copy_text(nextUpdate, g_list.nextUpdatePresent ? g_list.nextUpdate : "");
  g_cursor = g_list.revokedCertificatesPresent ? g_list.revokedCertificates : nullptr;
  // A list that was read can be added to and signed again: a new entry goes after the last one read.
  g_last = last_of(g_list.revokedCertificates);
  g_open = true;
  return kOk;
}

u32 Crl_Next_Revoked(u8* serialNumber, u32* serialNumberLength, char* revocationDate, u32* entryMask,
                     u32* entryCriticalMask, u32* reasons, char* invalidityDate) {
  if (!g_cursor) return kFailed;
  const USER_revokedCert_INFO& entry = *g_cursor;
  std::memcpy(serialNumber, entry.serialNumber.bytes, entry.serialNumber.length);
  *serialNumberLength = entry.serialNumber.length;
  copy_text(revocationDate, entry.revocationDate);
  *entryMask = *entryCriticalMask = 0;
  if (entry.hasExtensions && entry.extensions.hasReason) {
    *reasons = entry.extensions.reason.reasons;
    *entryMask |= kCrlEntryReason;
    if (entry.extensions.reason.critical) *entryCriticalMask |= kCrlEntryReason;
  }
  if (entry.hasExtensions && entry.extensions.hasInvalidityDate) {
    copy_text(invalidityDate, entry.extensions.invalidity.date);
    *entryMask |= kCrlEntryInvalidityDate;
    if (entry.extensions.invalidity.critical) *entryCriticalMask |= kCrlEntryInvalidityDate;
  }
  g_cursor = entry.next;
  return kOk;
}

u32 Crl_Get_Extensions(u32* listMask, u32* listCriticalMask, KFO_NAME_PARAMETERS(char*, authorityIssuer),
                       u8* authoritySerial, u32* authoritySerialLength, u8* crlNumber, u32* crlNumberLength) {
  *listMask = *listCriticalMask = 0;
  const USER_CRL_EXTENSIONS& extensions = g_list.crlExtensions;
  if (g_list.crlExtensionsPresent && extensions.hasAuthorityKeyIdentifier) {
    const USER_XEXT_AuthorityKeyIdentifier& identifier = extensions.authorityKeyIdentifier;
    *listMask |= kCrlAuthorityKeyIdentifier;
    if (identifier.critical) *listCriticalMask |= kCrlAuthorityKeyIdentifier;
    Name_Fields_Out(&identifier.authorityCertIssuer.entries[0].directoryName,
                    KFO_NAME_ARGUMENTS(authorityIssuer));
    std::memcpy(authoritySerial, identifier.authorityCertSerialNumber.bytes,
                identifier.authorityCertSerialNumber.length);
    *authoritySerialLength = identifier.authorityCertSerialNumber.length;
  }
  if (g_list.crlExtensionsPresent && extensions.hasCrlNumber) {
    *listMask |= kCrlNumber;
    if (extensions.crlNumber.critical) *listCriticalMask |= kCrlNumber;
    std::memcpy(crlNumber, extensions.crlNumber.number, extensions.crlNumber.length);
    *crlNumberLength = extensions.crlNumber.length;
  }
  release_entries();
  g_open = false;
  return kOk;
}

}  // namespace kfo
