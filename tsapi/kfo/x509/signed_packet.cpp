/*
 * Puts the three parts of a signed object together and takes them apart again. sign_packet copies
 * the signed part into a packet, converts the algorithm, signs the same bytes and hands the packet
 * to the encoder. The decoder goes the other way and gives its caller a packet that owns its
 * buffers.
 */
#include "tsapi/kfo/x509/signed_packet.h"

#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/crypto/service.h"
#include "tsapi/kfo/x509/conversions.h"
#include "tsapi/kfo/x509/fields.h"

namespace kfo {

u32 Der_Encode_COMMON_SIGNED_PACKET(const COMMON_SIGNED_PACKET* packet, DATA_BUFFER* der) {
  Clear_Error_Messages();
  Owned<BIT_DATA_BUFFER> signature;
  // The packet keeps the bare signature octets, while the BIT STRING encoder wants a record with
  // an unused-bit count, so the signature is converted first.
  if (copy_NoneBIT_To_BIT(signature.out(), packet->signature.length, packet->signature.data) != kOk)
    return fail(410, 1, "copy_NoneBIT_To_BIT");
  return SequenceBuilder()
      .add_encoded(view(packet->tbs))
      .add(KFO_NAMED(Der_Encode_X509_Alg_Id), &packet->algorithm)
      .add(KFO_NAMED(ASN1_Encode_Bit_String_P), &*signature)
      .encode(der)
      .report(410);
}

u32 Der_Decode_COMMON_SIGNED_PACKET(u32 length, const u8* der, COMMON_SIGNED_PACKET* packet) {
  Clear_Error_Messages();
  *packet = {};
  // Parts are gathered here and handed over by release() once all have decoded, so a failure
  // leaves the caller's packet empty and the partial one is disposed of.
  Owned<COMMON_SIGNED_PACKET> decoded;
  Owned<BIT_DATA_BUFFER> signature;
  SequenceReader parts({der, length}, " ");
  parts.next_encoded(&decoded->tbs)
      .next(KFO_NAMED(Der_Decode_X509_Alg_Id), &decoded->algorithm)
      .next(KFO_NAMED(ASN1_Decode_Bit_String), signature.out());
  parts.outcome().run(KFO_NAMED(copy_BIT_To_NoneBIT), &decoded->signature, *signature);
  if (!parts.outcome()) return parts.outcome().report(411);
  *packet = decoded.release();
  return kOk;
}

u32 ini_COMMON_SIGNED_PACKET(COMMON_SIGNED_PACKET* packet) {
  *packet = {};
  return kOk;
}

u32 free_COMMON_SIGNED_PACKET(COMMON_SIGNED_PACKET* packet) {
  free_DATA_BUFFER(&packet->tbs);
  free_X509_ALG_ID(&packet->algorithm);
  return free_DATA_BUFFER(&packet->signature);
}

u32 sign_packet(u32 func_no, Bytes tbs, const USER_X509_ALG_ID* algorithm, const char* keyName,
                DATA_BUFFER* der) {
  Owned<COMMON_SIGNED_PACKET> packet;
  u8 signature[kRsaMaxLength];
  u32 signatureLength = 0;
  Outcome steps;
  steps.run(KFO_NAMED(copy_DATA_BUFFER), &packet->tbs, size32(tbs), tbs.data());
  steps.run(KFO_NAMED(u2l_signature), algorithm, &packet->algorithm);
  // The identifier written and the digest used both come from `algorithm`, so they cannot name
  // different algorithms. The + turns the array into a pointer for the template.
  steps.run(KFO_NAMED(Crypt_Gen_Signature), DIGEST_ALG{algorithm->Uid}, keyName, 0u, tbs.data(), size32(tbs),
            +signature, &signatureLength);
  // This has to be a statement after the signing one, because signatureLength is read when the
  // arguments are evaluated.
  steps.run(KFO_NAMED(copy_DATA_BUFFER), &packet->signature, signatureLength, +signature);
  steps.run(KFO_NAMED(Der_Encode_COMMON_SIGNED_PACKET), &*packet, der);
  return steps.report(func_no);
}

}  // namespace kfo
