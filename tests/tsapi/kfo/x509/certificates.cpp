#include "tests/tsapi/kfo/x509/certificates.h"

#include <openssl/x509v3.h>

#include <stdexcept>

#include "tests/support/temp_folder.h"
#include "tests/tsapi/kfo/crypto/keys.h"

namespace kfo::testing {
namespace {

// Sixteen name arguments, as a flat call takes them.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KFO_SLOTS(name)                                                                               \
  name[0], name[1], name[2], name[3], name[4], name[5], name[6], name[7], name[8], name[9], name[10], \
      name[11], name[12], name[13], name[14], name[15]
#define KFO_TEXTS(name)                                                                                 \
  name[0].c_str(), name[1].c_str(), name[2].c_str(), name[3].c_str(), name[4].c_str(), name[5].c_str(), \
      name[6].c_str(), name[7].c_str(), name[8].c_str(), name[9].c_str(), name[10].c_str(),             \
      name[11].c_str(), name[12].c_str(), name[13].c_str(), name[14].c_str(), name[15].c_str()
// NOLINTEND(bugprone-macro-parentheses)

}  // namespace

const std::string& key_file() {
  static const support::TempFolder folder;
  static const std::string name = [] {
    const std::vector<u8>& der = test_key().privateDer;
    folder.write("signer.key", std::string(der.begin(), der.end()));
    return folder.path("signer.key");
  }();
  return name;
}

u32 create(const Request& r, std::vector<u8>* der) {
  const std::vector<u8>& key = r.publicKey.empty() ? test_key().publicDer : r.publicKey;
  const std::string& keyName = r.keyName.empty() ? key_file() : r.keyName;
  const auto& p = r.policies;
  std::vector<u8> out(16384);
  u32 length = 0;
  const u32 status = Cert_Create(
      r.version, r.serial.data(), static_cast<u16>(r.serial.size()), r.uid, r.parameters.data(),
      static_cast<u16>(r.parameters.size()), KFO_TEXTS(r.issuer), r.notBefore.c_str(), r.notAfter.c_str(),
      KFO_TEXTS(r.subject), key.data(), static_cast<u32>(key.size()), nullptr, nullptr, nullptr, nullptr,
      r.extensions, r.critical, KFO_TEXTS(r.authorityIssuer), r.authoritySerial.data(),
      static_cast<u32>(r.authoritySerial.size()), p[0].id.data(), static_cast<i32>(p[0].id.size()),
      p[0].qualifier.c_str(), p[1].id.data(), static_cast<i32>(p[1].id.size()), p[1].qualifier.c_str(),
      p[2].id.data(), static_cast<i32>(p[2].id.size()), p[2].qualifier.c_str(), p[3].id.data(),
      static_cast<i32>(p[3].id.size()), p[3].qualifier.c_str(), r.periodNotBefore.c_str(),
      r.periodNotAfter.c_str(), r.cA, r.pathLength, r.keyUsage, r.netscapeType, r.setType,
      r.rootKeyHash.data(), static_cast<u32>(r.rootKeyHash.size()), nullptr, nullptr,
      reinterpret_cast<const u8*>(&r.privateExtensions), keyName.c_str(), "", out.data(), &length);
  if (status == kOk) der->assign(out.begin(), out.begin() + length);
  return status;
}

std::vector<u8> created(const Request& request) {
  std::vector<u8> der;
  if (create(request, &der) != kOk) throw std::runtime_error("Cert_Create failed");
  return der;
}

u32 parse(Bytes der, Parsed* parsed) {
  Parsed* const q = parsed;
  return Cert_Parse(
      der.data(), size32(der), &q->version, q->serial, &q->serialLength, &q->uid, q->parameters,
      &q->parametersLength, KFO_SLOTS(q->issuer), q->notBefore, q->notAfter, KFO_SLOTS(q->subject),
      q->publicKey, &q->publicKeyLength, nullptr, &q->issuerIdLength, nullptr, &q->subjectIdLength,
      q->signature, &q->signatureLength, &q->extensions, &q->critical, KFO_SLOTS(q->authorityIssuer),
      q->authoritySerial, &q->authoritySerialLength, q->policy[0], &q->policyLength[0], q->qualifier[0],
      q->policy[1], &q->policyLength[1], q->qualifier[1], q->policy[2], &q->policyLength[2], q->qualifier[2],
      q->policy[3], &q->policyLength[3], q->qualifier[3], q->periodNotBefore, q->periodNotAfter, &q->cA,
      &q->pathLength, &q->keyUsage, &q->netscapeType, &q->setType, q->rootKeyHash, &q->rootKeyHashLength,
      nullptr, nullptr, reinterpret_cast<u8*>(&q->privateExtensions));
}

X509Ptr openssl_certificate(Bytes der) {
  const unsigned char* in = der.data();
  X509* certificate = d2i_X509(nullptr, &in, static_cast<long>(der.size()));
  if (certificate && in != der.data() + der.size()) {
    X509_free(certificate);
    certificate = nullptr;
  }
  return {certificate, X509_free};
}

std::vector<u8> der_of(X509* certificate) {
  unsigned char* out = nullptr;
  const int length = i2d_X509(certificate, &out);
  if (length <= 0) throw std::runtime_error("i2d_X509 failed");
  std::vector<u8> der(out, out + length);
  OPENSSL_free(out);
  return der;
}

void add_openssl_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!extension) throw std::runtime_error(value);
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

std::vector<u8> openssl_made(EVP_PKEY* key) {
  X509Ptr certificate(X509_new(), X509_free);
  X509* x = certificate.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 0x1234);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "C", V_ASN1_PRINTABLESTRING, reinterpret_cast<const u8*>("CN"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", V_ASN1_PRINTABLESTRING, reinterpret_cast<const u8*>("Peer"), -1, -1,
                             0);
  const u8 bmp_name[] = {0x4E, 0x2D, 0x65, 0x87};  // 中文
  X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_BMPSTRING, bmp_name, sizeof bmp_name, -1, 0);
  X509_set_issuer_name(x, name);
  ASN1_TIME_set_string(X509_getm_notBefore(x), "260101000000Z");
  ASN1_TIME_set_string(X509_getm_notAfter(x), "20600101000000Z");
  X509_set_pubkey(x, key);
  add_openssl_extension(x, NID_basic_constraints, "critical,CA:TRUE,pathlen:3");
  add_openssl_extension(x, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  add_openssl_extension(x, NID_subject_key_identifier, "hash");
  add_openssl_extension(x, NID_authority_key_identifier, "keyid:always");
  add_openssl_extension(x, NID_ext_key_usage, "serverAuth,timeStamping");
  add_openssl_extension(x, NID_netscape_cert_type, "client,server");
  add_openssl_extension(x, NID_crl_distribution_points, "URI:http://crl.example.cn/a.crl");
  if (X509_sign(x, key, EVP_md5()) <= 0) throw std::runtime_error("X509_sign failed");
  return der_of(x);
}

}  // namespace kfo::testing
