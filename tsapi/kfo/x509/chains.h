// Certificates-only PKCS #7 messages: a ContentInfo of type signedData whose SignedData carries certificates
// and nothing else, the usual container of a certificate chain. Every writer gives the same layout:
//
//   30 L  06 09 2A 86 48 86 F7 0D 01 07 02       ContentInfo, signedData
//         A0 L  30 L  02 01 01                   [0] SignedData, version 1
//                     31 00                      digestAlgorithms, empty
//                     30 0B 06 09 ... 07 01      contentInfo of type data, no content
//                     A0 L certificates...       [0] IMPLICIT, in list order
//                     31 00                      signerInfos, empty
//
// For certificates of C bytes in all the message takes at most C + 47 bytes. Output buffers carry no
// capacity.
#pragma once

#include "tsapi/kfo/asn1/buffers.h"
#include "tsapi/kfo/asn1/error_log.h"

namespace kfo {

inline constexpr u32 MAX_CHAINLEN = 5;
// The readers count no further.
inline constexpr u32 kMaxReadCertificates = 200;

struct CERT_CHAIN_NODE {
  u8* data;  // One DER certificate, borrowed by the writers.
  u32 length;
  CERT_CHAIN_NODE* next;
};

// Keeps `data`.
void ini_CERT_CHAIN_NODE(CERT_CHAIN_NODE* node);
// Releases the data of each node along the list, up to a node without data; releases no node.
void free_CERT_CHAIN(CERT_CHAIN_NODE* head);

// 0; -1 for a null head or out; 1 when the [0] wrapping fails; -4 for any other failure. A sixth certificate
// and those after it are left out, with a note on the standard error stream.
i32 P7_Encode_Cert_Chain(const CERT_CHAIN_NODE* head, u8* out, u32* outLen);
// certSet is a complete SET OF certificates (31 ...). 0, or 1 with a line under 604.
u32 Der_Encode_PKCS7_Certs(const u8* certSet, u32 certSetLen, u8* out, u32* outLen);
// SET { cert1, cert2 }, in that order; a length of 0 leaves that certificate out.
u32 P7_Encode_Cert_Set(const u8* cert1, u32 len1, const u8* cert2, u32 len2, DATA_BUFFER* out);
// 1 on success, 0 on failure.
u32 P7_Encode_Two_Certs(const u8* cert1, u32 len1, const u8* cert2, u32 len2, u8* out, u32* outLen);

// The pieces of P7_Encode_Cert_Chain. The selectors are fixed: 1 for the version and the digest algorithms,
// 2 for the content type.
i32 P7_Encode_Version(u32 selector, DATA_BUFFER* out);
i32 P7_Encode_DigestAlgs_ContentInfo(u32 selector, DATA_BUFFER* out);
i32 P7_Encode_Certificates(const CERT_CHAIN_NODE* head, DATA_BUFFER* out);
i32 P7_Encode_SignerInfos(DATA_BUFFER* out);
i32 P7_Encode_SignedData_Oid(u32 selector, DATA_BUFFER* out);
i32 P7_Encode_SignedData(const CERT_CHAIN_NODE* head, DATA_BUFFER* out);

// 0 and the count; -1 at 200 (count 200); -2 without a content; 1 when the certificates field cannot be
// reached; -4 when the message or the field does not split (count 0) or memory runs out.
i32 P7_Get_Cert_Count(const u8* der, u32 len, u32* count);
// Certificate number `index`, from 1. -2 for an index of 0 or past the last; -1 at the 200th; 1 and -4 as
// above, and -4 for a certificate longer than the 16 bits of outLen.
i32 P7_Get_Cert(const u8* der, u32 len, u32 index, u8* out, u16* outLen);
// `content` is the message's [0] element. A new copy of the SignedData's fourth element, whatever its tag,
// with its first byte set to 30. Non-zero on failure.
u32 P7_Get_Certificates(DATA_BUFFER* content, DATA_BUFFER* out);

}  // namespace kfo
