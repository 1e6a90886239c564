// What the certificate tests share: the flat functions spelled out once, over records of plain values, the
// signing key as a file, and OpenSSL's reading of a certificate as the witness.
#pragma once

#include <openssl/x509.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tsapi/kfo/asn1/error_log.h"
#include "tsapi/kfo/x509/flat.h"

namespace kfo::testing {

using Name = std::array<std::string, kNameSlots>;

struct PolicyGroup {
  std::vector<u8> id;
  std::string qualifier;
};

// The arguments of Cert_Create, with the values of a small certificate.
struct Request {
  u8 version = 2;
  std::vector<u8> serial = {0x01, 0x02, 0x03};
  u16 uid = kUidSha1WithRsaOiw;
  std::vector<u8> parameters = {0x05, 0x00};
  Name issuer = {"CN"};
  std::string notBefore = "20260101000000";
  std::string notAfter = "20360101000000";
  Name subject = {"CN"};
  std::vector<u8> publicKey;  // The test key's, if empty.
  u32 extensions = 0;
  u32 critical = 0;
  Name authorityIssuer;
  std::vector<u8> authoritySerial;
  std::array<PolicyGroup, kFlatPolicies> policies;
  std::string periodNotBefore, periodNotAfter;
  u8 cA = 0;
  i32 pathLength = -1;
  u32 keyUsage = 0, netscapeType = 0, setType = 0;
  std::vector<u8> rootKeyHash;
  USER_privateExt privateExtensions{};
  std::string keyName;  // The test key's file, if empty.
};

// All that Cert_Parse writes.
struct Parsed {
  u32 version, serialLength, uid, parametersLength;
  u8 serial[128], parameters[1024];
  char issuer[kNameSlots][256], notBefore[64], notAfter[64], subject[kNameSlots][256];
  u8 publicKey[1024];
  u32 publicKeyLength, issuerIdLength, subjectIdLength;
  u8 signature[512];
  u32 signatureLength, extensions, critical;
  char authorityIssuer[kNameSlots][256];
  u8 authoritySerial[128];
  u32 authoritySerialLength;
  u8 policy[kFlatPolicies][32];
  u32 policyLength[kFlatPolicies];
  char qualifier[kFlatPolicies][256];
  char periodNotBefore[64], periodNotAfter[64];
  u32 cA, pathLength, keyUsage, netscapeType, setType;
  u8 rootKeyHash[64];
  u32 rootKeyHashLength;
  USER_privateExt privateExtensions;
};

template <typename Fill>
Request request(Fill fill) {
  Request r;
  fill(r);
  return r;
}

// Cert_Create's status and the certificate.
u32 create(const Request& request, std::vector<u8>* der);
std::vector<u8> created(const Request& request);
u32 parse(Bytes der, Parsed* parsed);

// The library's name of a file that holds the test key.
const std::string& key_file();

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
X509Ptr openssl_certificate(Bytes der);
std::vector<u8> der_of(X509* certificate);

// Adds the extension that OpenSSL makes of its configuration text, after those that the certificate has:
// also one of a kind that it has already.
void add_openssl_extension(X509* certificate, int nid, const char* value);

// A certificate that OpenSSL makes within the library's profile: PrintableString and BMPString names, the
// signature md5WithRSAEncryption, the extensions that OpenSSL writes by itself, a validity past 2049.
std::vector<u8> openssl_made(EVP_PKEY* key);

}  // namespace kfo::testing
