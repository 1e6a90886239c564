// Version 2 certificate revocation lists (the CertificateList of RFC 5280), in the records of the certificate
// code: a flat user record with a linked list of revoked entries, lower records of DER values, and the
// conversions between them and to DER.
//
//   CertificateList ::= SEQUENCE { tbsCertList, signatureAlgorithm, signature BIT STRING }
//   TBSCertList ::= SEQUENCE { version INTEGER OPTIONAL, signature, issuer, thisUpdate, nextUpdate OPTIONAL,
//                              revokedCertificates SEQUENCE OF SEQUENCE {
//                                userCertificate, revocationDate, crlEntryExtensions OPTIONAL } OPTIONAL,
//                              crlExtensions [0] EXPLICIT Extensions OPTIONAL }
//
// Entry extensions: reasonCode, then invalidityDate. List extensions: authorityKeyIdentifier, then cRLNumber.
// The reasonCode is a BIT STRING in which bit n stands for reason code n, as the lists of this format have
// always carried it, not RFC 5280's ENUMERATED: a list with the ENUMERATED form does not decode.
//
// Decoding checks no signature. A value that does not fit its field fails: a serial or cRLNumber over 128
// octets, a signature over 512 octets. Every time written, the invalidity date too, is a user time
// (conversions.h); another text is refused.
#pragma once

#include "tsapi/kfo/x509/certificate.h"
#include "tsapi/kfo/x509/extensions/list.h"

namespace kfo {

inline constexpr u32 kCrlNumberRoom = 128;
inline constexpr u32 kInvalidityDateRoom = 32;  // 31 characters and the NUL

// The reasons of an entry: bit n of the BIT STRING is reason code n.
enum CrlReasonFlag : u32 {
  kReasonUnspecified = 0x1,
  kReasonKeyCompromise = 0x2,
  kReasonCaCompromise = 0x4,
  kReasonAffiliationChanged = 0x8,
  kReasonSuperseded = 0x10,
  kReasonCessationOfOperation = 0x20,
  kReasonCertificateHold = 0x40,
  kReasonRemoveFromCrl = 0x80,
};

// ---- User level

struct USER_XEXT_CRLReason {
  u32 reasons;
  u32 critical;
};

struct USER_XEXT_InvalidityDate {
  char date[kUserTimeRoom];  // Written from 14 digits; read back with the GeneralizedTime's Z.
  u32 critical;
};

struct USER_CRL_ENTRY_EXTENSIONS {
  USER_XEXT_CRLReason reason;
  USER_XEXT_InvalidityDate invalidity;
  u8 hasReason;
  u8 hasInvalidityDate;
};

struct USER_revokedCert_INFO {
  USER_SERIAL_NUMBER serialNumber;
  char revocationDate[kUserTimeRoom];
  USER_CRL_ENTRY_EXTENSIONS extensions;
  u8 hasExtensions;
  USER_revokedCert_INFO* next;
};

struct USER_XEXT_CRLNumber {
  u8 number[kCrlNumberRoom];  // The INTEGER's content, big-endian.
  u32 length;
  u32 critical;
};

struct USER_CRL_EXTENSIONS {
  u32 hasAuthorityKeyIdentifier;
  u32 hasCrlNumber;
  USER_XEXT_AuthorityKeyIdentifier authorityKeyIdentifier;
  USER_XEXT_CRLNumber crlNumber;
};

// Owns nothing: the entries hanging from it are released with free_USER_revokedCert_INFO.
struct USER_crlTbsCertList_INFO {
  u8 version;  // 0 for version 1, 1 for version 2
  USER_X509_ALG_ID signature;
  USER_X500_NAME issuer;
  char thisUpdate[kUserTimeRoom];
  char nextUpdate[kUserTimeRoom];
  USER_revokedCert_INFO* revokedCertificates;
  USER_CRL_EXTENSIONS crlExtensions;
  u8 versionPresent;
  u8 nextUpdatePresent;
  u8 revokedCertificatesPresent;
  u8 crlExtensionsPresent;
};

// ---- Lower level

struct CRL_TBS_CERT_LIST {
  u8 version;
  X509_ALG_ID signature;
  X500_NAME* issuer;
  X509_TIME thisUpdate;
  X509_TIME nextUpdate;
  DATA_BUFFER revokedCertificates;  // The whole SEQUENCE OF entries.
  DATA_BUFFER crlExtensions;        // The whole [0] element.
  u8 versionPresent;
  u8 nextUpdatePresent;
  u8 revokedCertificatesPresent;
  u8 crlExtensionsPresent;
};

struct CRL_REVOKED_CERT {
  DATA_BUFFER serialNumber;  // The INTEGER's content.
  X509_TIME revocationDate;
  DATA_BUFFER crlEntryExtensions;  // The whole SEQUENCE OF Extension.
  u32 extensionsPresent;
};

struct XEXT_CRLReason {
  BIT_DATA_BUFFER reasons;
  u8 critical;
};

struct XEXT_CRLNumber {
  DATA_BUFFER number;
  u8 critical;
};

struct XEXT_InvalidityDate {
  u8 type;  // always GeneralizedTime
  char text[kInvalidityDateRoom];
  u8 critical;
};

u32 Der_Encode_CRL_Version(const DATA_BUFFER* content, DATA_BUFFER* out);
u32 Der_Decode_CRL_Version(const DATA_BUFFER* encoded, DATA_BUFFER* out);
u32 Der_Encode_CRL_REVOKED_CERT(const CRL_REVOKED_CERT* entry, DATA_BUFFER* out);
u32 Der_Decode_CRL_REVOKED_CERT(const DATA_BUFFER* encoded, CRL_REVOKED_CERT* entry);
u32 Der_Encode_CRL_TBS_CERT_LIST(const CRL_TBS_CERT_LIST* tbs, DATA_BUFFER* out);
u32 Scan_Options_CRL_TBS_CERT_LIST(const ASN1_SEQUENCE* elements, CRL_TBS_CERT_LIST* tbs);
u32 Der_Decode_CRL_TBS_CERT_LIST(const DATA_BUFFER* encoded, CRL_TBS_CERT_LIST* tbs);

// SEQUENCE OF Extension without a wrapper. The decoder refuses an extension that the table does not know.
u32 Der_Encode_X509_Extensions(const X509_EXTN* list, DATA_BUFFER* out);
u32 Der_Decode_X509_Extensions(u32 length, const u8* encoded, X509_EXTN** list);
u32 Crl_Encode_X509_Extensions_Begin(CERT_EXTN_CONTEXT* ctx);
u32 Der_Encode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx, DATA_BUFFER* out);
u32 Crl_Decode_X509_Extensions_Begin(u32 length, const u8* encoded, CERT_EXTN_CONTEXT* ctx);
u32 Crl_Decode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx);

u32 Encode_XEXT_CRLReason(const XEXT_CRLReason* reason, X509_EXTN* node);
u32 u2l_XEXT_CrlReason(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_CRLReason* user);
u32 Decode_XEXT_CRLReason(const X509_EXTN* node, XEXT_CRLReason* out);
u32 l2u_XEXT_CrlReason(CERT_EXTN_CONTEXT* ctx, USER_XEXT_CRLReason* user, u32* found);
u32 Encode_XEXT_InvalidityDate(const XEXT_InvalidityDate* date, X509_EXTN* node);
u32 u2l_XEXT_CrlInvalidDate(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_InvalidityDate* user);
u32 Decode_XEXT_InvalidityDate(const X509_EXTN* node, XEXT_InvalidityDate* out);
u32 l2u_XEXT_CrlInvalidityDate(CERT_EXTN_CONTEXT* ctx, USER_XEXT_InvalidityDate* user, u32* found);
u32 Encode_XEXT_CRLNumber(const XEXT_CRLNumber* number, X509_EXTN* node);
u32 u2l_XEXT_CrlNumber(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_CRLNumber* user);
u32 Decode_XEXT_CRLNumber(const X509_EXTN* node, XEXT_CRLNumber* out);
u32 l2u_XEXT_CrlNumber(CERT_EXTN_CONTEXT* ctx, USER_XEXT_CRLNumber* user, u32* found);

u32 u2l_CRL_ENTRY_EXTENSIONS(const USER_CRL_ENTRY_EXTENSIONS* user, DATA_BUFFER* out);
u32 l2u_CRL_ENTRY_EXTENSIONS(const DATA_BUFFER* der, USER_CRL_ENTRY_EXTENSIONS* user);
u32 u2l_CRL_EXTENSIONS(const USER_CRL_EXTENSIONS* user, DATA_BUFFER* out);
u32 l2u_CRL_EXTENSIONS(const DATA_BUFFER* der, USER_CRL_EXTENSIONS* user);
u32 u2l_crl_version(u8 version, CRL_TBS_CERT_LIST* tbs);
u32 l2u_crl_version(u8 version, u8* out);
u32 u2l_REVOKED_CERT(const USER_revokedCert_INFO* user, CRL_REVOKED_CERT* entry);
u32 l2u_REVOKED_CERT(const CRL_REVOKED_CERT* entry, USER_revokedCert_INFO* user);
u32 u2l_REVOKED_CERT_LIST(const USER_revokedCert_INFO* first, DATA_BUFFER* out);
u32 l2u_REVOKED_CERT_LIST(const DATA_BUFFER* der, USER_revokedCert_INFO** first);
u32 u2l_CRL_TBS_CERT_LIST(const USER_crlTbsCertList_INFO* user, CRL_TBS_CERT_LIST* tbs);
u32 l2u_CRL_TBS_CERT_LIST(const CRL_TBS_CERT_LIST* tbs, USER_crlTbsCertList_INFO* user);
u32 c2d_USER_crlTbsCertList(const USER_crlTbsCertList_INFO* user, DATA_BUFFER* out);
u32 d2c_USER_crlTbsCertList(const DATA_BUFFER* der, USER_crlTbsCertList_INFO* user);
// The caller gives room for the whole list.
u32 c2d_USER_CRL(const USER_crlTbsCertList_INFO* user, const USER_X509_ALG_ID* signatureAlgorithm,
                 const SIGN_KEY_SPEC* key, u8* out, u32* outLength);
// `signature` has room for kSignatureRoom octets. The user record's entries are new; the signature is not
// checked.
u32 d2c_USER_CRL(const u8* der, u32 length, USER_crlTbsCertList_INFO* user,
                 USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength);

u32 ini_CRL_TBS_CERT_LIST(CRL_TBS_CERT_LIST* tbs);
u32 free_CRL_TBS_CERT_LIST(CRL_TBS_CERT_LIST* tbs);
u32 ini_CRL_REVOKED_CERT(CRL_REVOKED_CERT* entry);
u32 free_CRL_REVOKED_CERT(CRL_REVOKED_CERT* entry);
u32 ini_XEXT_CRLReason(XEXT_CRLReason* reason);
u32 free_XEXT_CRLReason(XEXT_CRLReason* reason);
u32 ini_XEXT_CRLNumber(XEXT_CRLNumber* number);
u32 free_XEXT_CRLNumber(XEXT_CRLNumber* number);
u32 ini_USER_crlTbsCertList_INFO(USER_crlTbsCertList_INFO* user);
u32 free_USER_crlTbsCertList_INFO(USER_crlTbsCertList_INFO* user);
u32 ini_USER_revokedCert_INFO(USER_revokedCert_INFO* node);
u32 new_USER_revokedCert_INFO(USER_revokedCert_INFO** node);
// This node and every one after it.
u32 free_USER_revokedCert_INFO(USER_revokedCert_INFO* first);

inline void dispose(CRL_TBS_CERT_LIST& tbs) { free_CRL_TBS_CERT_LIST(&tbs); }
inline void dispose(CRL_REVOKED_CERT& entry) { free_CRL_REVOKED_CERT(&entry); }
inline void dispose(XEXT_CRLReason& reason) { free_XEXT_CRLReason(&reason); }
inline void dispose(XEXT_CRLNumber& number) { free_XEXT_CRLNumber(&number); }
inline void dispose(USER_revokedCert_INFO* first) { free_USER_revokedCert_INFO(first); }

}  // namespace kfo
