/*
 * Decodes a browser's signed key request down to its public key and challenge text.
 * Netscape_Req_Parse drives the whole path: the outer packet is opened, its signed part is decoded
 * into an owning record, and that record is converted into flat user fields. The signature and its
 * algorithm are decoded on the way but not used to check anything. Temporary records are held in
 * Owned, so the early returns release them.
 */
#include "tsapi/kfo/x509/spkac.h"

#include <cstring>

#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/fields.h"
#include "tsapi/kfo/x509/signed_packet.h"

namespace kfo {

u32 ini_NETSCAPE_CERT_REQ_INFO(NETSCAPE_CERT_REQ_INFO* info) {
  ini_X509_PUBLIC_KEY(&info->spki);
  info->challenge = {};
  return kOk;
}

u32 free_NETSCAPE_CERT_REQ_INFO(NETSCAPE_CERT_REQ_INFO* info) {
  if (free_X509_PUBLIC_KEY(&info->spki) != kOk) return fail(707, 1, "free_X509_PUBLIC_KEY");
  free_DATA_BUFFER(&info->challenge);
  return kOk;
}

u32 ini_USER_NETSCAPE_CERT_REQ_INFO(USER_NETSCAPE_CERT_REQ_INFO*) { return kOk; }
u32 free_USER_NETSCAPE_CERT_REQ_INFO(USER_NETSCAPE_CERT_REQ_INFO*) { return kOk; }

u32 l2u_challenge(u32 length, const u8* text, char* out) {
  // The test is >= to keep one place for the NUL: 31 characters pass and put it at out[31], while
  // 32 are refused before anything is written.
  if (length >= kChallengeRoom) return fail(701, 1, "challenge too long");
  // An empty challenge may come with a null pointer, which memcpy must not be given even for zero
  // bytes. The result is then an empty text.
  if (length) std::memcpy(out, text, length);
  out[length] = '\0';
  return kOk;
}

u32 l2u_USER_NETSCAPE_CERT_REQ_INFO(const NETSCAPE_CERT_REQ_INFO* info, USER_NETSCAPE_CERT_REQ_INFO* user) {
  Outcome steps;
  steps.run(KFO_NAMED(l2u_subjectPublickeyInfo), &info->spki, &user->subjectPublicKeyInfo);
  steps.run(KFO_NAMED(l2u_challenge), info->challenge.length, info->challenge.data, +user->challenge);
  return steps.report(702);
}

u32 Der_Decode_NETSCAPE_CERT_REQ_INFO(u32 length, const u8* encoded, NETSCAPE_CERT_REQ_INFO* info) {
  Clear_Error_Messages();
  // The caller's record is empty from here until the final hand-over, so a failed decode leaves
  // nothing in it to release.
  ini_NETSCAPE_CERT_REQ_INFO(info);
  Owned<ASN1_SEQUENCE*> elements;
  if (ASN1_Decode_Sequence(length, encoded, elements.out()) != kOk)
    return fail(705, 1, "ASN1_Decode_Sequence");
  const ASN1_SEQUENCE* spki = *elements;
  // A SEQUENCE without elements decodes to a null list, so the head is tested before it is read.
  if (!spki) return fail(705, 1, " ");
  Owned<NETSCAPE_CERT_REQ_INFO> decoded;
  if (Der_Decode_X509_Public_Key(spki->item.length, spki->item.data, &decoded->spki) != kOk)
    return fail(705, 2, "Der_Decode_X509_Public_Key");
  const ASN1_SEQUENCE* challenge = spki->next;
  // A missing challenge and one that is no IA5String share code 3, and the logged text tells them
  // apart. Elements after the second are not looked at.
  if (!challenge) return fail(705, 3, "encode error");
  if (ASN1_Decode_IA5String(challenge->item.length, challenge->item.data, &decoded->challenge) != kOk)
    return fail(705, 3, "ASN1_Decode_IA5String");
  *info = decoded.release();
  return kOk;
}

u32 d2c_USER_NETSCAPE_CERT_REQ_INFO(u32 length, const u8* encoded, USER_NETSCAPE_CERT_REQ_INFO* user) {
  Owned<NETSCAPE_CERT_REQ_INFO> info;
  Outcome steps;
  steps.run(KFO_NAMED(Der_Decode_NETSCAPE_CERT_REQ_INFO), length, encoded, &*info);
  steps.run(KFO_NAMED(l2u_USER_NETSCAPE_CERT_REQ_INFO), &*info, user);
  return steps.report(703);
}

u32 d2c_USER_NETSCAPE_CERT_REQ(const u8* der, u32 length, USER_NETSCAPE_CERT_REQ_INFO* user,
                               USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength) {
  Owned<COMMON_SIGNED_PACKET> packet;
  Outcome steps;
  steps.run(KFO_NAMED(Der_Decode_COMMON_SIGNED_PACKET), length, der, &*packet);
  if (steps)
    steps.run(KFO_NAMED(d2c_USER_NETSCAPE_CERT_REQ_INFO), packet->tbs.length, packet->tbs.data, user);
  steps.run(KFO_NAMED(l2u_signature), &packet->algorithm, signatureAlgorithm);
  // This bounds the memcpy below, whose target has room for kSignatureRoom octets.
  if (steps) steps.require(packet->signature.length <= kSignatureRoom, "signature too long");
  // `signature` and its length are untouched on failure, but `user` may already be filled, for
  // instance when the signature turns out too long.
  if (!steps) return steps.report(704);
  std::memcpy(signature, packet->signature.data, packet->signature.length);
  *signatureLength = packet->signature.length;
  return kOk;
}

u32 Netscape_Req_Parse(const u8* der, u32 length, u8* publicKey, u32* publicKeyLength, char* challenge) {
  USER_NETSCAPE_CERT_REQ_INFO user;
  USER_X509_ALG_ID signatureAlgorithm;
  u8 signature[kSignatureRoom];
  u32 signatureLength = 0;
  // Decoding into locals keeps the caller's buffers unwritten until the whole request has been
  // accepted. A request whose signature algorithm or signature does not decode fails here too,
  // although neither is delivered.
  if (d2c_USER_NETSCAPE_CERT_REQ(der, length, &user, &signatureAlgorithm, signature, &signatureLength) != kOk)
    return kFailed;
  std::memcpy(publicKey, user.subjectPublicKeyInfo.key, user.subjectPublicKeyInfo.keyLength);
  *publicKeyLength = user.subjectPublicKeyInfo.keyLength;
  // The NUL is copied along, so "abc" takes 4 bytes. l2u_challenge has ended the text within its
  // field, which limits the copy to kChallengeRoom.
  std::memcpy(challenge, user.challenge, std::strlen(user.challenge) + 1);
  return kOk;
}

}  // namespace kfo
