// The supported extensions: their lower records and their four operations (frame.h), and the conversion of
// the whole user block. Each value's DER form stands above its routines in its source file.
//
// Where a record cannot hold what a certificate carries (a key identifier over 32 bytes, more than 8 names,
// 16 policies or 8 private extensions, a longer OID, text or value, a pathLenConstraint above 255), the
// conversion fails with a line in the error log; nothing is cut.
//
// The library's profile departs from RFC 5280 in ways its peers rely on: a directoryName is [4] IMPLICIT and
// the only kind of GeneralName; a policy qualifier is a CPS URI (an IA5String) and nothing else; the
// ExtKeyUsage knows eight purposes; BasicConstraints holds no pathLenConstraint without cA.
#pragma once

#include "tsapi/kfo/x509/extensions/list.h"
#include "tsapi/kfo/x509/extensions/user_records.h"

namespace kfo {

// ---- Lower records

struct XEXT_AuthorityKeyIdentifier {
  u8 hasKeyIdentifier;
  u8 hasIssuerAndSerial;
  DATA_BUFFER keyIdentifier;
  DATA_BUFFER authorityCertIssuer;  // The whole GeneralNames DER, tag 30.
  DATA_BUFFER authorityCertSerialNumber;
  u8 critical;
};

struct XEXT_SubjectKeyIdentifier {
  DATA_BUFFER keyIdentifier;
  u8 critical;
};

struct XEXT_PrivateKeyUsagePeriod {
  u8 hasNotBefore;
  u8 hasNotAfter;
  char notBefore[32];  // GeneralizedTime texts, Z included.
  char notAfter[32];
  u8 critical;
};

struct XEXT_PolicyQualifierInfo {
  ASN1_OBJECT_ID policyQualifierId;
  DATA_BUFFER qualifier;
  u32 hasQualifier;
  XEXT_PolicyQualifierInfo* next;
};

struct XEXT_PolicyInformation {
  ASN1_OBJECT_ID policyIdentifier;  // Content only; not looked up.
  XEXT_PolicyQualifierInfo* qualifiers;
  u32 hasQualifiers;
  XEXT_PolicyInformation* next;
};

struct XEXT_CertificatePolicies {
  XEXT_PolicyInformation* policies;
  u8 critical;
};

struct XEXT_BasicConstraints {
  u8 cA;
  u32 pathLenConstraint;
  u8 hasPathLen;
  u8 critical;
};

struct XEXT_KeyUsage {
  u32 firstOctet;   // 0x80 digitalSignature ... 0x01 encipherOnly.
  u32 secondOctet;  // 0x80 decipherOnly.
  u8 critical;
};

struct XEXT_ExtKeyUsage {
  u32 purpose[kKeyPurposes];
  u8 critical;
};

struct NE_EXT_CertType {
  u32 octet;  // 0x80 SSL client ... 0x01 object-signing CA.
  u8 critical;
};

struct SET_EXT_CertType {
  u32 firstOctet;   // 0x80 card ... 0x01 bca.
  u32 secondOctet;  // 0x80 rca, 0x40 acq.
  u8 critical;
};

struct SET_EXT_hashedRootKey {
  DATA_BUFFER value;  // The whole extnValue.
  u8 critical;
};

// ---- GeneralNames and the key identifiers

u32 DER_Encode_GeneralNames(const USER_GeneralNames* names, DATA_BUFFER* der);
u32 DER_Decode_GeneralNames(u32 length, const u8* der, USER_GeneralNames* names);

u32 ini_XEXT_AuthorityKeyIdentifier(XEXT_AuthorityKeyIdentifier* record);
u32 free_XEXT_AuthorityKeyIdentifier(XEXT_AuthorityKeyIdentifier* record);
u32 Encode_XEXT_AuthorityKeyIdentifier(u8 hasKeyIdentifier, u8 hasIssuerAndSerial,
                                       const DATA_BUFFER* keyIdentifier,
                                       const DATA_BUFFER* authorityCertIssuer,
                                       const DATA_BUFFER* authorityCertSerialNumber, u8 critical,
                                       X509_EXTN* node);
u32 Decode_XEXT_AuthorityKeyIdentifier(const X509_EXTN* node, XEXT_AuthorityKeyIdentifier* out);
u32 u2l_XEXT_AuthorityKeyIdentifier(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_AuthorityKeyIdentifier* user);
u32 l2u_XEXT_AuthorityKeyIdentifier(CERT_EXTN_CONTEXT* ctx, USER_XEXT_AuthorityKeyIdentifier* user,
                                    u32* present);

u32 ini_XEXT_SubjectKeyIdentifier(XEXT_SubjectKeyIdentifier* record);
u32 free_XEXT_SubjectKeyIdentifier(XEXT_SubjectKeyIdentifier* record);
u32 Encode_XEXT_SubjectKeyIdentifier(u32 length, const u8* keyIdentifier, u8 critical, X509_EXTN* node);
u32 Decode_XEXT_SubjectKeyIdentifier(const X509_EXTN* node, XEXT_SubjectKeyIdentifier* out);
u32 u2l_XEXT_SubjectKeyIdentifier(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_SubjectKeyIdentifier* user);
u32 l2u_XEXT_SubjectKeyIdentifier(CERT_EXTN_CONTEXT* ctx, USER_XEXT_SubjectKeyIdentifier* user, u32* present);

// ---- Policies, period, constraints and usage

u32 Encode_XEXT_PrivateKeyUsagePeriod(u8 hasNotBefore, u8 hasNotAfter, const char* notBefore,
                                      const char* notAfter, u8 critical, X509_EXTN* node);
u32 Decode_XEXT_PrivateKeyUsagePeriod(const X509_EXTN* node, XEXT_PrivateKeyUsagePeriod* out);
u32 u2l_XEXT_PrivateKeyUsagePeriod(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_PrivateKeyUsagePeriod* user);
u32 l2u_XEXT_PrivateKeyUsagePeriod(CERT_EXTN_CONTEXT* ctx, USER_XEXT_PrivateKeyUsagePeriod* user,
                                   u32* present);

u32 new_XEXT_PolicyQualifierInfo(XEXT_PolicyQualifierInfo** node);
u32 free_XEXT_PolicyQualifierInfo(XEXT_PolicyQualifierInfo* first);
u32 new_XEXT_PolicyInformation(XEXT_PolicyInformation** node);
u32 free_XEXT_PolicyInformation(XEXT_PolicyInformation* first);
u32 Encode_XEXT_PolicyQualifierInfo(const XEXT_PolicyQualifierInfo* head, DATA_BUFFER* der);
u32 Decode_XEXT_PolicyQualifierInfo(u32 length, const u8* der, XEXT_PolicyQualifierInfo** out);
u32 Encode_XEXT_CertificatePolicies(const XEXT_PolicyInformation* head, u8 critical, X509_EXTN* node);
u32 Decode_XEXT_CertificatePolicies(const X509_EXTN* node, XEXT_CertificatePolicies* out);
u32 u2l_XEXT_CertificatePolicies(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_CertificatePolicies* user);
u32 l2u_XEXT_CertificatePolicies(CERT_EXTN_CONTEXT* ctx, USER_XEXT_CertificatePolicies* user, u32* present);

u32 Encode_XEXT_BasicConstraints(u8 cA, u32 pathLenConstraint, u8 hasPathLen, u8 critical, X509_EXTN* node);
u32 Decode_XEXT_BasicConstraints(const X509_EXTN* node, XEXT_BasicConstraints* out);
u32 u2l_XEXT_BasicConstraints(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_BasicConstraints* user);
u32 l2u_XEXT_BasicConstraints(CERT_EXTN_CONTEXT* ctx, USER_XEXT_BasicConstraints* user, u32* present);

u32 Encode_XEXT_KeyUsage(u32 firstOctet, u32 secondOctet, u8 critical, X509_EXTN* node);
u32 Decode_XEXT_KeyUsage(const X509_EXTN* node, XEXT_KeyUsage* out);
u32 u2l_XEXT_KeyUsage(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_KeyUsage* user);
u32 l2u_XEXT_KeyUsage(CERT_EXTN_CONTEXT* ctx, USER_XEXT_KeyUsage* user, u32* present);

u32 Encode_XEXT_ExtKeyUsage(const u32* purpose, u8 critical, X509_EXTN* node);
u32 Decode_XEXT_ExtKeyUsage(const X509_EXTN* node, XEXT_ExtKeyUsage* out);
u32 u2l_XEXT_ExtKeyUsage(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_ExtKeyUsage* user);
u32 l2u_XEXT_ExtKeyUsage(CERT_EXTN_CONTEXT* ctx, USER_XEXT_ExtKeyUsage* user, u32* present);

// ---- Netscape, SET and private extensions

u32 Encode_NE_EXT_CertType(u32 octet, u8 critical, X509_EXTN* node);
u32 Decode_NE_EXT_CertType(const X509_EXTN* node, NE_EXT_CertType* out);
u32 u2l_NE_EXT_CertType(CERT_EXTN_CONTEXT* ctx, const USER_NE_EXT_CertType* user);
u32 l2u_NE_EXT_CertType(CERT_EXTN_CONTEXT* ctx, USER_NE_EXT_CertType* user, u32* present);

u32 Encode_SET_EXT_CertType(u32 firstOctet, u32 secondOctet, u8 critical, X509_EXTN* node);
u32 Decode_SET_EXT_CertType(const X509_EXTN* node, SET_EXT_CertType* out);
u32 u2l_SET_EXT_CertType(CERT_EXTN_CONTEXT* ctx, const USER_SET_EXT_CertType* user);
u32 l2u_SET_EXT_CertType(CERT_EXTN_CONTEXT* ctx, USER_SET_EXT_CertType* user, u32* present);

u32 Encode_SET_EXT_hashedRootKey(u32 length, const u8* value, u8 critical, X509_EXTN* node);
u32 Decode_SET_EXT_hashedRootKey(const X509_EXTN* node, SET_EXT_hashedRootKey* out);
u32 u2l_SET_EXT_hashedRootKey(CERT_EXTN_CONTEXT* ctx, const USER_SET_EXT_hashedRootKey* user);
u32 l2u_SET_EXT_hashedRootKey(CERT_EXTN_CONTEXT* ctx, USER_SET_EXT_hashedRootKey* user, u32* present);

u32 u2l_privateExt(CERT_EXTN_CONTEXT* ctx, const USER_privateExt* user);
// *present becomes 1 when a slot is filled and is never cleared. Never fails: an extension that finds no
// free slot, or does not fit one, is left out.
u32 l2u_privateExt(CERT_EXTN_CONTEXT* ctx, USER_privateExt* user, u32* present);

// ---- The whole block

// The [3] element of the present extensions, in the order AuthorityKeyIdentifier, SubjectKeyIdentifier,
// PrivateKeyUsagePeriod, CertificatePolicies, KeyUsage, BasicConstraints, ExtKeyUsage, the Netscape type,
// the SET type, the SET hashed root key and the private ones. Fails when none is present.
u32 u2l_CERT_EXTN_INFO(const CERT_EXTN_INFO* info, DATA_BUFFER* der);
// Sets all eleven presence words and fills the records of the present extensions; the others are untouched.
u32 l2u_extensions(u32 length, const u8* der, CERT_EXTN_INFO* info);

inline void dispose(XEXT_AuthorityKeyIdentifier& record) { free_XEXT_AuthorityKeyIdentifier(&record); }
inline void dispose(XEXT_SubjectKeyIdentifier& record) { free_XEXT_SubjectKeyIdentifier(&record); }
inline void dispose(XEXT_PolicyQualifierInfo* first) { free_XEXT_PolicyQualifierInfo(first); }
inline void dispose(XEXT_PolicyInformation* first) { free_XEXT_PolicyInformation(first); }
inline void dispose(XEXT_CertificatePolicies& record) { free_XEXT_PolicyInformation(record.policies); }
inline void dispose(SET_EXT_hashedRootKey& record) { free_DATA_BUFFER(&record.value); }

}  // namespace kfo
