/*
 * Converts the signed part of a certificate between its user record and DER, with X509_TBS_CERT as
 * the form in between, and builds on that the signed certificate and the set of certificates.
 * Encoding goes from user record to X509_TBS_CERT to a DER buffer of its own, and only then to the
 * caller's buffer, so the size is known before a byte is handed out. Decoding takes the same road
 * backwards, after splitting the signed packet when the input is a whole certificate. Intermediate
 * results sit in Owned holders, and a failure is reported under its routine's number together with
 * the step that failed.
 */
#include "tsapi/kfo/x509/certificate.h"

#include <cstdio>
#include <cstring>

#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/fields.h"
#include "tsapi/kfo/x509/signed_packet.h"

namespace kfo {
namespace {

// The value of length on entry is not read. The callers come here last, after the steps that can
// fail, so a failed call leaves both outputs as they were.
u32 hand_out(const DATA_BUFFER& der, u8* out, u32* length) {
  std::memcpy(out, der.data, der.length);
  *length = der.length;
  return kOk;
}

}  // namespace

u32 u2l_USER_X509_TBS_CERT(const USER_X509_TBS_CERT* user, X509_TBS_CERT* tbs) {
  Clear_Error_Messages();
  // The result is put into its initial state before a step can fail, and the fields are made in a
  // separate record that moves over at the end. The caller sees either a complete record or an
  // initial one, not a half-converted one.
  ini_X509_TBS_CERT(tbs);
  Owned<X509_TBS_CERT> made;
  Outcome steps;
  steps.run(KFO_NAMED(u2l_version), user->version, &made->version);
  made->versionPresent = user->versionPresent;
  steps.run(KFO_NAMED(u2l_serialNumber), &user->serialNumber, &made->serialNumber);
  steps.run(KFO_NAMED(u2l_signature), &user->signature, &made->signature);
  steps.run(KFO_NAMED(u2l_X500_NAME), &user->issuer, &made->issuer);
  steps.run(KFO_NAMED(u2l_X509_VALIDITY), user->notBefore, user->notAfter, &made->validity);
  steps.run(KFO_NAMED(u2l_X500_NAME), &user->subject, &made->subject);
  steps.run(KFO_NAMED(u2l_subjectPublicKeyInfo), &user->subjectPublicKey, &made->subjectPublicKeyInfo);
  // Any non-zero flag of the user record becomes 1. The flag is set without a look at the step's
  // result, because the check below returns before the record is handed over.
  if (user->issuerUniqueIDPresent) {
    steps.run(KFO_NAMED(u2l_certUniqueID), &user->issuerUniqueID, &made->issuerUniqueID);
    made->issuerUniqueIDPresent = 1;
  }
  if (user->subjectUniqueIDPresent) {
    steps.run(KFO_NAMED(u2l_certUniqueID), &user->subjectUniqueID, &made->subjectUniqueID);
    made->subjectUniqueIDPresent = 1;
  }
  if (!steps) return steps.report(313);
  // A console program sees this line once the fields are made: the library has always printed it.
  std::puts("ok");
  // Extensions are converted only after all the fields have succeeded, so a failure here comes
  // after "ok" has been printed.
  if (user->extensionsPresent) {
    if (u2l_CERT_EXTN_INFO(&user->extensions, &made->extensions) != kOk)
      return fail(313, steps.failed_step() + 20, "u2l_CERT_EXTN_INFO");
    made->extensionsPresent = 1;
  }
  *tbs = made.release();
  return kOk;
}

u32 l2u_USER_X509_TBS_CERT(const X509_TBS_CERT* tbs, USER_X509_TBS_CERT* user) {
  Clear_Error_Messages();
  ini_USER_X509_TBS_CERT(user);
  Outcome steps;
  steps.run(KFO_NAMED(l2u_version), tbs->version, user);
  steps.run(KFO_NAMED(l2u_serialNumber), &tbs->serialNumber, &user->serialNumber);
  steps.run(KFO_NAMED(l2u_signature), &tbs->signature, &user->signature);
  steps.run(KFO_NAMED(l2u_X500_NAME), tbs->issuer, &user->issuer);
  // The unary plus turns each char array into a pointer to its first character, the type that
  // l2u_X509_VALIDITY takes.
  steps.run(KFO_NAMED(l2u_X509_VALIDITY), &tbs->validity, +user->notBefore, +user->notAfter);
  steps.run(KFO_NAMED(l2u_X500_NAME), tbs->subject, &user->subject);
  steps.run(KFO_NAMED(l2u_subjectPublickeyInfo), &tbs->subjectPublicKeyInfo, &user->subjectPublicKey);
  // The presence flag is copied only if the conversion succeeded. An absent optional field keeps
  // the state that ini_USER_X509_TBS_CERT gave it.
  if (tbs->issuerUniqueIDPresent &&
      steps.run(KFO_NAMED(l2u_certUniqueID), &tbs->issuerUniqueID, &user->issuerUniqueID))
    user->issuerUniqueIDPresent = tbs->issuerUniqueIDPresent;
  if (tbs->subjectUniqueIDPresent &&
      steps.run(KFO_NAMED(l2u_certUniqueID), &tbs->subjectUniqueID, &user->subjectUniqueID))
    user->subjectUniqueIDPresent = tbs->subjectUniqueIDPresent;
  if (tbs->extensionsPresent &&
      steps.run(KFO_NAMED(l2u_extensions), tbs->extensions.length, tbs->extensions.data, &user->extensions))
    user->extensionsPresent = tbs->extensionsPresent;
  // This routine fills the caller's record directly, unlike the other direction, so a failure has
  // to free what the earlier steps put there.
  if (!steps) {
    free_USER_X509_TBS_CERT(user);
    return steps.report(314);
  }
  return kOk;
}

u32 Check_USER_X509_TBS_CERT(const USER_X509_TBS_CERT*) { return kOk; }

namespace {

// The body of c2d_USER_X509_TBS_CERT, into a buffer of its own, so that a signer can measure it first.
u32 encode_signed_part(const USER_X509_TBS_CERT* user, DATA_BUFFER* encoding) {
  Clear_Error_Messages();
  Check_USER_X509_TBS_CERT(user);
  Owned<X509_TBS_CERT> tbs;
  if (u2l_USER_X509_TBS_CERT(user, tbs.out()) != kOk) return fail(315, 1, "u2l_USER_X509_TBS_CERT");
  if (Der_Encode_X509_Tbs_Cert(&*tbs, encoding) != kOk) return fail(315, 2, "Der_Encode_X509_Tbs_Cert");
  return kOk;
}

}  // namespace

u32 c2d_USER_X509_TBS_CERT(const USER_X509_TBS_CERT* user, u8* der, u32* length) {
  Owned<DATA_BUFFER> encoding;
  if (encode_signed_part(user, encoding.out()) != kOk) return kFailed;
  return hand_out(*encoding, der, length);
}

u32 d2c_USER_X509_TBS_CERT(const u8* der, u32 length, USER_X509_TBS_CERT* user) {
  Clear_Error_Messages();
  Owned<X509_TBS_CERT> tbs;
  // The DER routines take the length before the bytes, the reverse of the order in this function's
  // own parameters.
  if (Der_Decode_X509_Tbs_Cert(length, der, tbs.out()) != kOk)
    return fail(316, 1, "Der_Decode_X509_Tbs_Cert");
  if (l2u_USER_X509_TBS_CERT(&*tbs, user) != kOk) return fail(316, 2, "l2u_USER_X509_TBS_CERT");
  return kOk;
}

u32 c2d_USER_X509_CERT(const USER_X509_TBS_CERT* user, const USER_X509_ALG_ID* signatureAlgorithm,
                       const SIGN_KEY_SPEC* key, u8* der, u32* length) {
  Clear_Error_Messages();
  Owned<DATA_BUFFER> signed_part, certificate;
  if (encode_signed_part(user, signed_part.out()) != kOk) return fail(317, 1, "c2d_USER_X509_TBS_CERT");
  // The limit is tested before the key is used: a signed part of 8,192 bytes is still signed, one
  // of 8,193 is not.
  if (signed_part->length > kCertificateWorkArea)
    return fail(317, 2, "signed part longer than the work area");
  // A key name may fill all 128 characters of its field and have no NUL. strncat reads at most
  // that many and adds the NUL itself, for which the array has its 129th byte.
  char keyName[kKeyNameRoom + 1] = "";
  std::strncat(keyName, key->keyName, kKeyNameRoom);
  if (sign_packet(317, view(*signed_part), signatureAlgorithm, keyName, certificate.out()) != kOk)
    return kFailed;
  return hand_out(*certificate, der, length);
}

u32 d2c_USER_X509_CERT(const u8* der, u32 length, USER_X509_TBS_CERT* user,
                       USER_X509_ALG_ID* signatureAlgorithm, u8* signature, u32* signatureLength) {
  Clear_Error_Messages();
  Owned<COMMON_SIGNED_PACKET> packet;
  if (Der_Decode_COMMON_SIGNED_PACKET(length, der, packet.out()) != kOk)
    return fail(318, 1, "Der_Decode_COMMON_SIGNED_PACKET");
  // The signed part is kept as an encoding inside the packet, so it goes through the same decoder
  // as a bare signed part.
  if (d2c_USER_X509_TBS_CERT(packet->tbs.data, packet->tbs.length, user) != kOk)
    return fail(318, 2, "d2c_USER_X509_TBS_CERT");
  if (l2u_signature(&packet->algorithm, signatureAlgorithm) != kOk) return fail(318, 3, "l2u_signature");
  // Must come before the copy, since the caller's buffer is promised only kSignatureRoom bytes. A
  // 4,096-bit key gives 4,096 / 8 = 512 bytes, which just fits.
  if (packet->signature.length > kSignatureRoom) return fail(318, 4, "signature longer than its buffer");
  if (packet->signature.length) std::memcpy(signature, packet->signature.data, packet->signature.length);
  *signatureLength = packet->signature.length;
  return kOk;
}

u32 Der_Encode_X509_Cert_Set(const USER_X509_CERT_SET* set, u8* der, u32* length) {
  Clear_Error_Messages();
  SetBuilder certificates;
  // The first length of 0 ends the set even if later slots are filled: lengths of 900, 0, 700
  // encode the first certificate alone.
  for (u32 slot = 0; slot < kCertSetSlots && set->length[slot] != 0; ++slot) {
    // A greater length would make the builder read beyond this slot's row of the array.
    if (set->length[slot] > kCertSetSlotRoom) return fail(321, 1, "certificate longer than its slot");
    certificates.add_encoded({set->cert[slot], set->length[slot]});
  }
  Owned<DATA_BUFFER> encoding;
  const Outcome outcome = certificates.encode(encoding.out());
  if (!outcome) return outcome.report(321);
  return hand_out(*encoding, der, length);
}

}  // namespace kfo
