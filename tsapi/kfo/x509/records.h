// The records of a certificate's signed part, at two levels.
//
// The user level is flat and fixed in size: texts, byte arrays and small numbers that a caller fills before
// encoding or reads after decoding. It owns nothing. The lower level mirrors the DER one to one, in the
// buffers, lists and identifiers of asn1/, and owns what it holds. The same records serve revocation lists,
// certification requests and the name and key-identifier extensions.
//
// ini_ empties a record before first use (always kOk); free_ releases what it owns; copy_ fills an emptied
// one. A failure is kFailed with one line in the error log.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"
#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/asn1/object_id.h"
#include "tsapi/kfo/x509/extensions/user_records.h"

namespace kfo {

inline constexpr u32 kAlgorithmParametersRoom = 1024;
inline constexpr u32 kPublicKeyRoom = 1024;
inline constexpr u32 kUniqueIdRoom = 128;
inline constexpr u32 kUserTimeRoom = 64;
inline constexpr u32 kTimeTextRoom = 32;  // 31 characters and the NUL.

// ---- User level

// The library's algorithm numbers.
enum AlgorithmUid : u16 {
  kUidMd2WithRsa = 1,
  kUidMd5WithRsa = 2,
  kUidSha1WithRsaOiw = 3,
  kUidRsaEncryption = 4,
};

struct USER_X509_ALG_ID {
  u16 Uid;
  u8 parameters[kAlgorithmParametersRoom];  // One complete element, such as 05 00 for NULL.
  u16 parametersLength;                     // 0: the identifier has no parameters.
};

struct USER_X509_PUBLIC_KEY {
  u8 key[kPublicKeyRoom];  // The BIT STRING's content: an RSAPublicKey DER.
  u16 keyLength;
  USER_X509_ALG_ID algorithm;
};

struct USER_UNIQUE_ID {
  u8 bytes[kUniqueIdRoom];
  u16 length;
};

struct USER_X509_TBS_CERT {
  u8 version;  // 0 = v1, 1 = v2, 2 = v3.
  USER_SERIAL_NUMBER serialNumber;
  USER_X509_ALG_ID signature;
  USER_X500_NAME issuer;
  char notBefore[kUserTimeRoom];  // YYYYMMDDhhmmss, UTC, without a zone letter.
  char notAfter[kUserTimeRoom];
  USER_X500_NAME subject;
  USER_X509_PUBLIC_KEY subjectPublicKey;
  USER_UNIQUE_ID issuerUniqueID;
  USER_UNIQUE_ID subjectUniqueID;
  CERT_EXTN_INFO extensions;
  u8 versionPresent;  // The version is written as the explicit [0] field.
  u8 issuerUniqueIDPresent;
  u8 subjectUniqueIDPresent;
  u8 extensionsPresent;
};

// ---- Lower level

struct X509_ALG_ID {
  ASN1_OBJECT_ID algorithm;
  DATA_BUFFER parameters;  // One complete element as it stands, or empty.
};

struct X509_PUBLIC_KEY {
  X509_ALG_ID algorithm;
  DATA_BUFFER subjectPublicKey;  // Without the unused-bits octet.
};

// One relative distinguished name of one attribute; a name is the list of them, and an empty name no list.
struct X500_NAME {
  X500_NAME* next;
  ASN1_OBJECT_ID type;
  DATA_BUFFER value;  // GBK text for a BMPString, the bytes as they stand for the other types. No NUL.
};

enum TimeType : u8 { kUtcTime = 0, kGeneralizedTime = 1 };

struct X509_TIME {
  u8 type;
  char text[kTimeTextRoom];  // The content as it stands, its Z included.
};

struct X509_VALIDITY {
  X509_TIME notBefore;
  X509_TIME notAfter;
};

struct X509_TBS_CERT {
  u8 version;
  DATA_BUFFER serialNumber;  // The INTEGER's content without one leading 00.
  X509_ALG_ID signature;
  X500_NAME* issuer;
  X509_VALIDITY validity;
  X500_NAME* subject;
  X509_PUBLIC_KEY subjectPublicKeyInfo;
  BIT_DATA_BUFFER issuerUniqueID;
  BIT_DATA_BUFFER subjectUniqueID;
  DATA_BUFFER extensions;  // The complete [3] element.
  u8 versionPresent;
  u8 issuerUniqueIDPresent;
  u8 subjectUniqueIDPresent;
  u8 extensionsPresent;
};

u32 ini_X509_ALG_ID(X509_ALG_ID* id);
u32 free_X509_ALG_ID(X509_ALG_ID* id);
u32 copy_X509_ALG_ID(X509_ALG_ID* to, u32 oidValue, u32 oidLength, const u8* oid, u32 parametersLength,
                     const u8* parameters);

u32 ini_X509_PUBLIC_KEY(X509_PUBLIC_KEY* key);
// Releases both parts whatever happens to the first.
u32 free_X509_PUBLIC_KEY(X509_PUBLIC_KEY* key);
u32 copy_X509_PUBLIC_KEY(X509_PUBLIC_KEY* to, u32 oidValue, u32 oidLength, const u8* oid,
                         u32 parametersLength, const u8* parameters, u32 keyLength, const u8* key);

u32 new_X500_NAME(X500_NAME** node);
u32 ini_X500_NAME(X500_NAME* node);
// Every node from `first` on. Logs nothing.
u32 free_X500_NAME(X500_NAME* first);

u32 ini_X509_TBS_CERT(X509_TBS_CERT* tbs);
// Leaves the name heads naming released lists: empty the record again before reading it.
u32 free_X509_TBS_CERT(X509_TBS_CERT* tbs);
// Serial, signature, public key, unique identifiers and extensions; not the version, names, validity or
// flags.
u32 copy_X509_TBS_CERT(X509_TBS_CERT* to, const X509_TBS_CERT* from);

u32 ini_USER_X509_TBS_CERT(USER_X509_TBS_CERT* tbs);
u32 free_USER_X509_TBS_CERT(USER_X509_TBS_CERT* tbs);

inline void dispose(X509_ALG_ID& id) { free_X509_ALG_ID(&id); }
inline void dispose(X509_PUBLIC_KEY& key) { free_X509_PUBLIC_KEY(&key); }
inline void dispose(X500_NAME* first) { free_X500_NAME(first); }
inline void dispose(X509_TBS_CERT& tbs) { free_X509_TBS_CERT(&tbs); }

}  // namespace kfo
