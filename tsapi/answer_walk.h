// The reader of time-stamp answers by position. An answer is a PKCS #7 ContentInfo of type signedData:
//
//   ContentInfo ::= SEQUENCE { contentType, [0] SignedData }
//   SignedData  ::= SEQUENCE { version, digestAlgorithms SET,
//                              contentInfo SEQUENCE { type, [0] OCTET STRING },
//                              certificates [0], signerInfos SET { SignerInfo } }
//   SignerInfo  ::= SEQUENCE { version, issuerAndSerialNumber, digestAlgorithm, authenticatedAttributes [0]
//                              { contentType, signingTime, messageDigest }, digestEncryptionAlgorithm,
//                              encryptedDigest OCTET STRING }
//
// The walk checks the structure only: tags where it splits or decodes, and the room of each output. It checks
// no identifier, no version and no attribute type; positions decide, and the callers judge what the pieces
// mean. Where a tag is "any", the element's first byte is read as SEQUENCE whatever it is.
//
// Every walk that reaches the certificates also writes two files into the current folder: certlist.der (the
// whole certificates field) and cert.der (its last certificate). Each is replaced whole, so that walks on
// several threads never leave a mixture; a failure to write them is no failure of the walk.
#pragma once

#include "platform/types.h"

namespace tsapi {

// A caller's buffer. On entry `length` is its capacity; after the walk has copied the piece, its length. No
// piece is NUL-terminated.
struct TS_RESP_PIECE {
  u8* data;
  u32 length;
};

// The seventeen outputs, in the order of their parameters.
struct TS_RESP_PARTS {
  TS_RESP_PIECE contentType;      // whole TLV
  TS_RESP_PIECE digestAlgorithm;  // the first digest algorithm's identifier, whole TLV
  u32 version;                    // the SignedData's version, its first content octet
  u32 signerVersion;              // the SignerInfo's
  TS_RESP_PIECE innerContentType;
  TS_RESP_PIECE signerDigestAlgorithm;
  TS_RESP_PIECE signingTimeType;    // the second attribute's type
  TS_RESP_PIECE messageDigestType;  // the third's
  TS_RESP_PIECE digestEncryptionAlgorithm;
  TS_RESP_PIECE content;          // the stamped octets
  TS_RESP_PIECE certificates;     // the field as received, its tag too
  TS_RESP_PIECE lastCertificate;  // the signer's certificate in a proper answer
  TS_RESP_PIECE issuerText;       // the first value of the issuer's first RDN: a PrintableString's characters
  TS_RESP_PIECE signedAttributes;  // as received, A0 ...
  TS_RESP_PIECE signingTime;       // the second attribute's first value, whole TLV
  TS_RESP_PIECE messageDigest;     // the third attribute's first value, an OCTET STRING's content
  TS_RESP_PIECE signature;         // encryptedDigest's content
};

inline constexpr char kCertificateListFile[] = ".\\certlist.der";
inline constexpr char kCertificateFile[] = ".\\cert.der";

// 0 when every output is filled; -1 when an element is missing or has the wrong tag; -2 when a piece is
// longer than its output's capacity, which then stays as it was. The walk stops at the first failure, and the
// outputs filled before it keep their pieces and lengths. The answer is not modified.
i32 TS_Walk_Resp(const u8* der, u32 derLen, TS_RESP_PARTS* parts);

// Replaces the named file with the bytes: 0, or -1 if the file cannot be written, which then keeps what it
// held before.
i32 TS_Write_File(const char* name, const u8* data, u32 len);

}  // namespace tsapi
