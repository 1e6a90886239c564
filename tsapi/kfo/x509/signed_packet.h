// The outer form of every signed object of the library (certificates, revocation lists, requests):
//
//   SEQUENCE { signed part, signatureAlgorithm AlgorithmIdentifier, signature BIT STRING }
//
// The signed part is carried as its complete DER element and never re-encoded: what was signed is what is
// written, and what is checked is what was read.
#pragma once

#include "tsapi/kfo/x509/records.h"

namespace kfo {

struct COMMON_SIGNED_PACKET {
  DATA_BUFFER tbs;  // The complete element of the signed part.
  X509_ALG_ID algorithm;
  DATA_BUFFER signature;  // Without the unused-bits octet.
};

u32 Der_Encode_COMMON_SIGNED_PACKET(const COMMON_SIGNED_PACKET* packet, DATA_BUFFER* der);
// Writes every part of `packet`. Elements after the third are ignored.
u32 Der_Decode_COMMON_SIGNED_PACKET(u32 length, const u8* der, COMMON_SIGNED_PACKET* packet);
u32 ini_COMMON_SIGNED_PACKET(COMMON_SIGNED_PACKET* packet);
u32 free_COMMON_SIGNED_PACKET(COMMON_SIGNED_PACKET* packet);

inline void dispose(COMMON_SIGNED_PACKET& packet) { free_COMMON_SIGNED_PACKET(&packet); }

// Signs `tbs` with the named key and the digest of `algorithm`'s Uid, and wraps it: the one way in which the
// library makes a signed object. A failure is logged under the caller's func_no.
u32 sign_packet(u32 func_no, Bytes tbs, const USER_X509_ALG_ID* algorithm, const char* keyName,
                DATA_BUFFER* der);

}  // namespace kfo
