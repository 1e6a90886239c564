// The DER codec of a certificate's fields, RFC 5280 in the library's profile, on the lower records.
//
// Encoders write one complete encoding into an empty DATA_BUFFER; decoders fill a record that its ini_ has
// emptied. Each clears the error log and fails with kFailed and one line.
//
// What the decoders accept beyond what the encoders write: a name value may be a PrintableString, T61String,
// IA5String or BMPString (a BMPString becomes GBK text); a time may be either type anywhere; elements after
// the last one read are ignored. What they refuse, as the peers of the library have always been served:
//   - a UTF8String or any other string type in a name ("type error");
//   - a name attribute or algorithm whose identifier the table does not hold;
//   - an AlgorithmIdentifier without a parameters element.
// Only the first attribute of a relative distinguished name is read.
#pragma once

#include "tsapi/kfo/x509/records.h"

namespace kfo {

u32 Der_Encode_Version(u32 length, const u8* version, DATA_BUFFER* der);
u32 Der_Decode_Version(u32 length, const u8* der, DATA_BUFFER* version);
u32 Der_Encode_serialNumber(u32 length, const u8* magnitude, DATA_BUFFER* der);
u32 Der_Decode_serialNumber(u32 length, const u8* der, DATA_BUFFER* magnitude);
u32 Der_Encode_X509_Alg_Id(const X509_ALG_ID* id, DATA_BUFFER* der);
u32 Der_Decode_X509_Alg_Id(u32 length, const u8* der, X509_ALG_ID* id);
// The empty name is 30 00, both ways.
u32 Der_Encode_X500_Name(const X500_NAME* first, DATA_BUFFER* der);
u32 Der_Decode_X500_Name(u32 length, const u8* der, X500_NAME** first);
u32 Der_Encode_Validity(const X509_VALIDITY* validity, DATA_BUFFER* der);
u32 Der_Decode_Validity(u32 length, const u8* der, X509_VALIDITY* validity);
u32 Der_Encode_X509_Public_Key(const X509_PUBLIC_KEY* key, DATA_BUFFER* der);
u32 Der_Decode_X509_Public_Key(u32 length, const u8* der, X509_PUBLIC_KEY* key);
// [1] and [2] IMPLICIT BIT STRING. The decoders overwrite the first byte of their input with 03.
u32 Der_Encode_X509_issuerUniqueID(const BIT_DATA_BUFFER* id, DATA_BUFFER* der);
u32 Der_Decode_X509_issuerUniqueID(u32 length, u8* der, BIT_DATA_BUFFER* id);
u32 Der_Encode_X509_subjectUniqueID(const BIT_DATA_BUFFER* id, DATA_BUFFER* der);
u32 Der_Decode_X509_subjectUniqueID(u32 length, u8* der, BIT_DATA_BUFFER* id);
u32 Der_Encode_X509_Tbs_Cert(const X509_TBS_CERT* tbs, DATA_BUFFER* der);
// Sets the four presence flags from the tags of the elements, wherever they stand.
u32 Scan_X509_Tbs_Cert(const ASN1_SEQUENCE* first, X509_TBS_CERT* tbs);
// Positional: the flags say that an element exists; the elements are taken in the order of RFC 5280.
u32 Der_Decode_X509_Tbs_Cert(u32 length, const u8* der, X509_TBS_CERT* tbs);
// For revocation lists.
u32 Der_Encode_X509_TIME(const X509_TIME* time, DATA_BUFFER* der);
u32 Der_Decode_X509_TIME(const DATA_BUFFER* der, X509_TIME* time);

}  // namespace kfo
