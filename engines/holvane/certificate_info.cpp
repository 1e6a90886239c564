#include "engines/holvane/certificate_info.h"

#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engines/holvane/openssl_handles.h"
#include "platform/text.h"

namespace holvane {
namespace {

template <size_t kRoom>
void put(char (&field)[kRoom], const std::string& utf8) {
  platform::copy_text_cut(platform::gbk_from_utf8(utf8), field, kRoom);
}

std::string entry(X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return {};
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  if (length < 0) return {};
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

std::string one_line(X509_NAME* name) {
  using Memory = platform::Handle<BIO, BIO_free>;
  const Memory text(BIO_new(BIO_s_mem()));
  if (!text || X509_NAME_print_ex(text.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
    return {};
  char* data = nullptr;
  const long length = BIO_get_mem_data(text.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// "YYYYMMDDhhmmss" in UTC.
std::string time_text(const ASN1_TIME* time) {
  tm parts{};
  if (!ASN1_TIME_to_tm(time, &parts)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string serial_text(X509* certificate) {
  using Number = platform::Handle<BIGNUM, BN_free>;
  const Number serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
  char* hex = serial ? BN_bn2hex(serial.get()) : nullptr;
  if (!hex) return {};
  std::string text(hex);
  OPENSSL_free(hex);
  return text;
}

std::string name_of(int nid) {
  const char* const name = OBJ_nid2ln(nid);
  return name ? name : "";
}

}  // namespace

void describe(X509* certificate, HVE_CERT_INFO* info) {
  std::memset(info, 0, sizeof *info);
  X509_NAME* const subject = X509_get_subject_name(certificate);
  X509_NAME* const issuer = X509_get_issuer_name(certificate);
  EVP_PKEY* const key = X509_get0_pubkey(certificate);

  info->version = static_cast<u8>(X509_get_version(certificate) + 1);
  put(info->serialNumber, serial_text(certificate));
  info->publicKeyBits = static_cast<u16>(key ? EVP_PKEY_get_bits(key) : 0);
  put(info->signatureAlgorithm, name_of(X509_get_signature_nid(certificate)));
  put(info->notBefore, time_text(X509_get0_notBefore(certificate)));
  put(info->notAfter, time_text(X509_get0_notAfter(certificate)));
  put(info->publicKeyAlgorithm, key ? name_of(EVP_PKEY_get_base_id(key)) : "");
  put(info->subjectCommonName, entry(subject, NID_commonName));
  put(info->issuerCommonName, entry(issuer, NID_commonName));
  put(info->subjectOrganization, entry(subject, NID_organizationName));
  put(info->subject, one_line(subject));
}

}  // namespace holvane
