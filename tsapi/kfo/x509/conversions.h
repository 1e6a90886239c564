// The field conversions between the user and the lower records, and the library's algorithm numbers.
//
// Each clears the error log and fails with kFailed and a line; a failed user-to-lower conversion leaves no
// lower record allocated, a failed lower-to-user one a user record that must not be used.
//
// Times: a user time is 14 digits, YYYYMMDDhhmmss, optionally followed by the zone letter Z: a month of 1 to
// 12, a day that the month has (29 February in leap years alone), hours to 23, minutes and seconds to 59.
// Any other text is refused, so that no time is written that is no time. Years from 1950 to 2049 are written
// as a UTCTime, all others as a GeneralizedTime, so that a time is read back as it was written. A UTCTime's
// year yy reads as 19yy from 50 on, else as 20yy.
#pragma once

#include "tsapi/kfo/x509/records.h"

namespace kfo {

// The rows of the algorithm table; the Uids 1 to 3 are also the digest codes of signatures.
u32 Algorithm_Oid2Uid(u8 oidValue, u32* Uid);
u32 Algorithm_Uid2Oid(u32 Uid, u8* oidValue);

u32 u2l_version(u8 version, u8* out);
u32 l2u_version(u8 version, USER_X509_TBS_CERT* tbs);
u32 u2l_serialNumber(const USER_SERIAL_NUMBER* serial, DATA_BUFFER* out);
// 1 to 128 bytes.
u32 l2u_serialNumber(const DATA_BUFFER* serial, USER_SERIAL_NUMBER* out);
u32 u2l_signature(const USER_X509_ALG_ID* id, X509_ALG_ID* out);
u32 l2u_signature(const X509_ALG_ID* id, USER_X509_ALG_ID* out);
// Slots 0 to 12, then 14, 15 and 13; the empty ones are left out.
u32 u2l_X500_NAME(const USER_X500_NAME* name, X500_NAME** out);
// Of two values of one attribute the later wins; a value of 256 bytes or more, or of an attribute without a
// slot, is left out. Always kOk.
u32 l2u_X500_NAME(const X500_NAME* first, USER_X500_NAME* out);
// Either time that is no user time is refused.
u32 u2l_X509_VALIDITY(const char* notBefore, const char* notAfter, X509_VALIDITY* out);
// Each output has room for 15 bytes.
u32 l2u_X509_VALIDITY(const X509_VALIDITY* validity, char* notBefore, char* notAfter);
u32 u2l_subjectPublicKeyInfo(const USER_X509_PUBLIC_KEY* key, X509_PUBLIC_KEY* out);
// At most 1,023 key bytes.
u32 l2u_subjectPublickeyInfo(const X509_PUBLIC_KEY* key, USER_X509_PUBLIC_KEY* out);
u32 u2l_certUniqueID(const USER_UNIQUE_ID* id, BIT_DATA_BUFFER* out);
// At most 127 bytes.
u32 l2u_certUniqueID(const BIT_DATA_BUFFER* id, USER_UNIQUE_ID* out);

// Whether a text is a user time: 14 digits of a second that there is, optionally followed by Z, which names
// the same time (the form in which a period of use and an invalidity date are read back).
bool is_user_time(const char* text);
// One time, the way the validity and the revocation lists write and read them; a text that is no user time
// is refused, with `out` as it was.
u32 u2l_X509_TIME(const char* user, X509_TIME* out);
// The 14-digit text and a NUL into `user` (15 bytes); a type other than the two fails.
u32 l2u_X509_TIME(const X509_TIME* time, char* user);

}  // namespace kfo
