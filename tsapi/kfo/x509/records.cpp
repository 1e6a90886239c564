/*
 * Empties, releases and copies the owning records behind a certificate's signed part. A larger
 * record hands its parts to the functions of the smaller ones, so a public key goes through its
 * algorithm identifier down to the buffers. Emptying forgets pointers without releasing them, so
 * it suits a fresh record or one already released. The copies expect an emptied target and report
 * one result for all their steps.
 */
#include "tsapi/kfo/x509/records.h"

#include <cstring>

#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/elements.h"

namespace kfo {

u32 ini_X509_ALG_ID(X509_ALG_ID* id) {
  *id = {};
  return kOk;
}

u32 free_X509_ALG_ID(X509_ALG_ID* id) {
  free_ASN1_OBJECT_ID(&id->algorithm);
  return free_DATA_BUFFER(&id->parameters);
}

u32 copy_X509_ALG_ID(X509_ALG_ID* to, u32 oidValue, u32 oidLength, const u8* oid, u32 parametersLength,
                     const u8* parameters) {
  Outcome steps;
  // If the second copy fails, nothing here takes back the first, so `to` still has to be released
  // by the caller. An identifier without parameters comes with a parametersLength of 0.
  steps.run(KFO_NAMED(copy_ASN1_OBJECT_ID), &to->algorithm, oidValue, oidLength, oid);
  steps.run(KFO_NAMED(copy_DATA_BUFFER), &to->parameters, parametersLength, parameters);
  return steps.report(232);
}

u32 ini_X509_PUBLIC_KEY(X509_PUBLIC_KEY* key) {
  *key = {};
  return kOk;
}

u32 free_X509_PUBLIC_KEY(X509_PUBLIC_KEY* key) {
  // Both results are taken before the test, because || on the calls themselves would skip the
  // second release after a failure of the first.
  const u32 algorithm = free_X509_ALG_ID(&key->algorithm);
  const u32 bytes = free_DATA_BUFFER(&key->subjectPublicKey);
  return algorithm != kOk || bytes != kOk ? fail(237, 1, "free_X509_PUBLIC_KEY") : kOk;
}

u32 copy_X509_PUBLIC_KEY(X509_PUBLIC_KEY* to, u32 oidValue, u32 oidLength, const u8* oid,
                         u32 parametersLength, const u8* parameters, u32 keyLength, const u8* key) {
  Outcome steps;
  steps.run(KFO_NAMED(copy_X509_ALG_ID), &to->algorithm, oidValue, oidLength, oid, parametersLength,
            parameters);
  steps.run(KFO_NAMED(copy_DATA_BUFFER), &to->subjectPublicKey, keyLength, key);
  return steps.report(238);
}

u32 new_X500_NAME(X500_NAME** node) { return new_node(233, node); }

u32 ini_X500_NAME(X500_NAME* node) {
  *node = {};
  return kOk;
}

u32 free_X500_NAME(X500_NAME* first) {
  // The callback releases what one node owns and leaves the walk to free_nodes. A null `first` is
  // an empty name, which is how ini_X509_TBS_CERT leaves both heads.
  return free_nodes(first, [](X500_NAME& node) {
    free_ASN1_OBJECT_ID(&node.type);
    free_DATA_BUFFER(&node.value);
  });
}

u32 ini_X509_TBS_CERT(X509_TBS_CERT* tbs) {
  *tbs = {};
  return kOk;
}

u32 free_X509_TBS_CERT(X509_TBS_CERT* tbs) {
  // The version, validity and presence flags lie inside the record itself and need no release.
  free_DATA_BUFFER(&tbs->serialNumber);
  free_X509_ALG_ID(&tbs->signature);
  free_X500_NAME(tbs->issuer);
  free_X500_NAME(tbs->subject);
  free_X509_PUBLIC_KEY(&tbs->subjectPublicKeyInfo);
  free_BIT_DATA_BUFFER(&tbs->issuerUniqueID);
  free_BIT_DATA_BUFFER(&tbs->subjectUniqueID);
  return free_DATA_BUFFER(&tbs->extensions);
}

u32 copy_X509_TBS_CERT(X509_TBS_CERT* to, const X509_TBS_CERT* from) {
  const X509_ALG_ID& signature = from->signature;
  const X509_PUBLIC_KEY& key = from->subjectPublicKeyInfo;
  Outcome steps;
  steps.run(KFO_NAMED(copy_DATA_BUFFER), &to->serialNumber, from->serialNumber.length,
            from->serialNumber.data);
  steps.run(KFO_NAMED(copy_X509_ALG_ID), &to->signature, signature.algorithm.oidValue,
            signature.algorithm.value.length, signature.algorithm.value.data, signature.parameters.length,
            signature.parameters.data);
  steps.run(KFO_NAMED(copy_X509_PUBLIC_KEY), &to->subjectPublicKeyInfo, key.algorithm.algorithm.oidValue,
            key.algorithm.algorithm.value.length, key.algorithm.algorithm.value.data,
            key.algorithm.parameters.length, key.algorithm.parameters.data, key.subjectPublicKey.length,
            key.subjectPublicKey.data);
  for (auto [target, source] : {std::pair{&to->issuerUniqueID, &from->issuerUniqueID},
                                std::pair{&to->subjectUniqueID, &from->subjectUniqueID}}) {
    // The unused-bit count goes along with the length, since without it the padding in the last
    // octet would count as data.
    steps.run(KFO_NAMED(copy_BIT_DATA_BUFFER), target, source->length, source->unusedBits, source->data);
  }
  steps.run(KFO_NAMED(copy_DATA_BUFFER), &to->extensions, from->extensions.length, from->extensions.data);
  return steps.report(241);
}

u32 ini_USER_X509_TBS_CERT(USER_X509_TBS_CERT* tbs) {
  // Zeroing also turns off the four Present flags, so an optional field counts as absent until its
  // flag is set.
  std::memset(tbs, 0, sizeof *tbs);
  return kOk;
}

u32 free_USER_X509_TBS_CERT(USER_X509_TBS_CERT*) { return kOk; }

}  // namespace kfo
