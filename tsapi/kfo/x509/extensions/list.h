// The extensions of a certificate or a revocation list: a list of nodes, each holding one extension with its
// value still in DER, the context that builds or walks the list, and the codec between the list and DER.
//
//   Encoding: Cert_Encode_X509_Extensions_Begin; for each extension Create_One_New_X509_EXTN and the
//             extension's Encode_ on `tail` (its u2l_ does both); Cert_Encode_X509_Extensions_End.
//   Decoding: Cert_Decode_X509_Extensions_Begin; look-ups and l2u_ operations in any order;
//             Cert_Decode_X509_Extensions_End.
//   Either way a failure ends with Cert_X509_Extensions_Abort, which releases whatever is left.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/object_id.h"

namespace kfo {

struct X509_EXTN {
  X509_EXTN* next;
  ASN1_OBJECT_ID extnID;  // oidValue 0: not in the table, a private extension.
  u8 critical;
  DATA_BUFFER extnValue;  // The OCTET STRING's content: the extension's own DER.
};

struct CERT_EXTN_CONTEXT {
  X509_EXTN* head;    // Owned by the context.
  X509_EXTN* tail;    // Encoding: the node to fill. Decoding: the node being converted.
  X509_EXTN* newest;  // Made by the last Create_One_New_X509_EXTN.
  X509_EXTN* found;   // Of the last look-up.
  u32 started;
};

// The extensions' own numbers: 1 to 21, 40 to 48, 60 and 61.
enum ExtensionUid : i32 {
  kUidAuthorityKeyIdentifier = 1,
  kUidSubjectKeyIdentifier = 2,
  kUidKeyUsage = 3,
  kUidPrivateKeyUsagePeriod = 4,
  kUidCertificatePolicies = 5,
  kUidBasicConstraints = 10,
  kUidExtKeyUsage = 14,
  kUidCrlNumber = 15,
  kUidReasonCode = 19,
  kUidInvalidityDate = 21,
  kUidNetscapeCertType = 40,
  kUidSetHashedRootKey = 60,
  kUidSetCertType = 61,
};

u32 Cert_Encode_X509_Extensions_Begin(CERT_EXTN_CONTEXT* ctx);
u32 Create_One_New_X509_EXTN(CERT_EXTN_CONTEXT* ctx);
// Encodes the list as the [3] element, then releases it. A failure leaves the list for the abort.
u32 Cert_Encode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx, DATA_BUFFER* der);
// Takes the whole [3] element (any constructed context or private tag is taken as the wrapper).
u32 Cert_Decode_X509_Extensions_Begin(u32 length, const u8* der, CERT_EXTN_CONTEXT* ctx);
u32 Cert_Decode_X509_Extensions_End(CERT_EXTN_CONTEXT* ctx);
// Keeps the log as it stands: it follows a failure whose lines tell what went wrong.
u32 Cert_X509_Extensions_Abort(CERT_EXTN_CONTEXT* ctx);

u32 Der_Encode_X509_Extn(const X509_EXTN* head, DATA_BUFFER* der);
u32 Der_Decode_X509_Extn(u32 length, const u8* der, X509_EXTN** head);
// SEQUENCE OF Extension without a wrapper, for the lists of revocation lists and their entries.
u32 encode_extension_sequence(u32 func_no, const X509_EXTN* head, DATA_BUFFER* der);
u32 decode_extension_sequence(u32 func_no, Bytes der, X509_EXTN** head);

// 0 and `found`; 1 when there is none (no line) or the Uid has no row ("Uid error").
u32 Find_X509_EXTN_By_Uid(CERT_EXTN_CONTEXT* ctx, i32 uid);
u32 Find_X509_EXTN_By_Oid(CERT_EXTN_CONTEXT* ctx, const u8* oid, u32 length);

u32 new_X509_EXTN(X509_EXTN** node);
u32 ini_X509_EXTN(X509_EXTN* node);
// Every node from `first` on. Logs nothing.
u32 free_X509_EXTN(X509_EXTN* first);

inline void dispose(X509_EXTN* first) { free_X509_EXTN(first); }

}  // namespace kfo
