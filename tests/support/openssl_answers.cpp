#include "tests/support/openssl_answers.h"

#include <openssl/asn1.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/host.h"

namespace support {

using Tlv = std::vector<u8>;

Tlv tlv(u8 tag, Bytes content) {
  Tlv der{tag};
  const size_t length = content.size();
  if (length < 0x80) {
    der.push_back(static_cast<u8>(length));
  } else {
    u8 octets[4];
    int count = 0;
    for (size_t rest = length; rest > 0; rest >>= 8) octets[count++] = static_cast<u8>(rest);
    der.push_back(static_cast<u8>(0x80 | count));
    while (count > 0) der.push_back(octets[--count]);
  }
  der.insert(der.end(), content.begin(), content.end());
  return der;
}

std::vector<Bytes> elements_of(Bytes der) {
  const u8* p = der.data();
  long length = 0;
  int tag = 0, cls = 0;
  if (ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(der.size())) & 0x80) {
    throw std::runtime_error("not DER");
  }
  std::vector<Bytes> elements;
  const u8* const end = p + length;
  while (p < end) {
    const u8* start = p;
    long inner = 0;
    if (ASN1_get_object(&p, &inner, &tag, &cls, end - p) & 0x80) throw std::runtime_error("not DER");
    p += inner;
    elements.emplace_back(start, p);
  }
  return elements;
}

namespace {

using support::tlv;
Tlv tlv(u8 tag, std::string_view text) { return tlv(tag, bytes_of(text)); }

Tlv joined(std::initializer_list<Tlv> parts) {
  Tlv all;
  for (const Tlv& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Tlv constructed(u8 tag, std::initializer_list<Tlv> parts) { return tlv(tag, joined(parts)); }

Tlv oid(const char* dotted) {
  ASN1_OBJECT* object = OBJ_txt2obj(dotted, 1);
  if (!object) throw std::runtime_error("no such identifier");
  unsigned char* der = nullptr;
  const int length = i2d_ASN1_OBJECT(object, &der);
  Tlv result(der, der + length);
  OPENSSL_free(der);
  ASN1_OBJECT_free(object);
  return result;
}

// The content octets of one element.
Bytes content_of(Bytes der) {
  const u8* p = der.data();
  long length = 0;
  int tag = 0, cls = 0;
  if (ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(der.size())) & 0x80) {
    throw std::runtime_error("not DER");
  }
  return {p, static_cast<size_t>(length)};
}

std::vector<u8> md5(Bytes data) {
  std::vector<u8> digest(EVP_MAX_MD_SIZE);
  unsigned size = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr);
  digest.resize(size);
  return digest;
}

std::vector<u8> rsa_sign_raw(EVP_PKEY* key, Bytes block) {
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr),
                                                                            EVP_PKEY_CTX_free);
  size_t size = 0;
  if (EVP_PKEY_sign_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_sign(context.get(), nullptr, &size, block.data(), block.size()) <= 0) {
    throw std::runtime_error("OpenSSL refuses to sign");
  }
  std::vector<u8> signature(size);
  if (EVP_PKEY_sign(context.get(), signature.data(), &size, block.data(), block.size()) <= 0) {
    throw std::runtime_error("OpenSSL refuses to sign");
  }
  signature.resize(size);
  return signature;
}

void add_name_entry(X509_NAME* name, const char* field, int type, const std::string& value) {
  if (!value.empty()) {
    X509_NAME_add_entry_by_txt(name, field, type, reinterpret_cast<const u8*>(value.data()),
                               static_cast<int>(value.size()), -1, 0);
  }
}

}  // namespace

EVP_PKEY* openssl_key(int which) {
  static PkeyPtr keys[] = {PkeyPtr(EVP_RSA_gen(1024), EVP_PKEY_free),
                           PkeyPtr(EVP_RSA_gen(1024), EVP_PKEY_free)};
  return keys[which].get();
}

std::vector<u8> openssl_certificate(EVP_PKEY* key, const CertificateNames& names, long serial) {
  const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
  X509* x = certificate.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_NAME* name = X509_get_subject_name(x);
  add_name_entry(name, "C", names.stringType, names.country);
  add_name_entry(name, "O", names.stringType, names.organization);
  add_name_entry(name, "ST", names.stringType, names.province);
  add_name_entry(name, "CN", names.stringType, names.common);
  add_name_entry(name, "emailAddress", V_ASN1_IA5STRING, names.email);
  X509_set_issuer_name(x, name);
  ASN1_TIME_set_string(X509_getm_notBefore(x), "240101000000Z");
  ASN1_TIME_set_string(X509_getm_notAfter(x), "340101000000Z");
  X509_set_pubkey(x, key);
  if (X509_sign(x, key, EVP_md5()) <= 0) throw std::runtime_error("OpenSSL refuses to sign the certificate");
  unsigned char* der = nullptr;
  const int length = i2d_X509(x, &der);
  std::vector<u8> result(der, der + length);
  OPENSSL_free(der);
  return result;
}

HostCertificate openssl_req_certificate(const TempFolder& folder,
                                        const std::vector<std::string>& extensions) {
  const CertificateNames names;
  folder.write("req.cnf", "[req]\ndistinguished_name = dn\nprompt = no\nstring_mask = nombstr\n[dn]\nC = " +
                              names.country + "\nO = " + names.organization + "\nST = " + names.province +
                              "\nCN = " + names.common + "\nemailAddress = " + names.email + "\n");
  std::string command =
      "openssl req -x509 -config req.cnf -newkey rsa:1024 -nodes -keyout req.key -md5 -days 3650 -outform "
      "DER "
      "-out req.der";
  for (const std::string& extension : extensions) command += " -addext '" + extension + "'";
  run_on_host(folder, command);
  HostCertificate made;
  const std::string der = folder.read("req.der"), key = folder.read("req.key");
  made.der.assign(der.begin(), der.end());
  const std::unique_ptr<BIO, decltype(&BIO_free)> text(
      BIO_new_mem_buf(key.data(), static_cast<int>(key.size())), BIO_free);
  made.key.reset(PEM_read_bio_PrivateKey(text.get(), nullptr, nullptr, nullptr));
  if (!made.key) throw std::runtime_error("the openssl program made no key");
  return made;
}

OpenSslAnswer openssl_answer(const AnswerRecipe& recipe) {
  EVP_PKEY* key = recipe.key ? recipe.key : openssl_key();
  OpenSslAnswer answer;
  answer.signerCertificate =
      recipe.signerCertificate.empty() ? openssl_certificate(key, recipe.names) : recipe.signerCertificate;

  // The signer's issuer and serial number, by position in its TBSCertificate: version, serial, algorithm,
  // issuer.
  const std::vector<Bytes> tbs = elements_of(elements_of(answer.signerCertificate).at(0));
  const Tlv issuerAndSerial =
      constructed(0x30, {Tlv(tbs.at(3).begin(), tbs.at(3).end()), Tlv(tbs.at(1).begin(), tbs.at(1).end())});

  const Tlv md5Algorithm = constructed(0x30, {oid("1.2.840.113549.2.5"), tlv(0x05, "")});
  const Tlv digestAlgorithm = recipe.digestAlgorithm.empty()
                                  ? md5Algorithm
                                  : constructed(0x30, {tlv(0x06, recipe.digestAlgorithm), tlv(0x05, "")});
  std::vector<u8> messageDigest = md5(bytes_of(recipe.content));
  if (recipe.messageDigest) messageDigest = recipe.messageDigest(messageDigest);
  const Tlv each[] = {
      constructed(0x30, {oid("1.2.840.113549.1.9.3"), constructed(0x31, {oid("1.2.840.113549.1.7.1")})}),
      constructed(0x30, {oid("1.2.840.113549.1.9.5"), constructed(0x31, {tlv(0x17, recipe.time)})}),
      constructed(0x30, {oid("1.2.840.113549.1.9.4"), constructed(0x31, {tlv(0x04, messageDigest)})}),
  };
  Tlv attributes;
  for (const int place : recipe.attributeOrder)
    attributes.insert(attributes.end(), each[place].begin(), each[place].end());
  std::vector<u8> block = md5(tlv(0x31, attributes));
  if (recipe.signedBlock) block = recipe.signedBlock(block);
  const Tlv signature = rsa_sign_raw(key, block);

  Tlv certificates;
  for (const std::vector<u8>& other : recipe.otherCertificates)
    certificates.insert(certificates.end(), other.begin(), other.end());
  certificates.insert(certificates.end(), answer.signerCertificate.begin(), answer.signerCertificate.end());
  for (const std::vector<u8>& later : recipe.laterCertificates)
    certificates.insert(certificates.end(), later.begin(), later.end());
  if (recipe.certificates) certificates = recipe.certificates(certificates);

  const Tlv signerInfo =
      constructed(0x30, {
                            tlv(0x02, std::string_view("\x01", 1)),
                            issuerAndSerial,
                            md5Algorithm,
                            tlv(recipe.attributesTag, attributes),
                            constructed(0x30, {oid("1.2.840.113549.1.1.1"), tlv(0x05, "")}),
                            tlv(0x04, signature),
                        });
  const Tlv signedData = constructed(
      0x30, {tlv(0x02, std::string_view("\x01", 1)), constructed(0x31, {digestAlgorithm}),
             constructed(0x30, {oid("1.2.840.113549.1.7.1"), constructed(0xA0, {tlv(0x04, recipe.content)})}),
             tlv(0xA0, certificates), constructed(0x31, {signerInfo})});
  answer.der = constructed(0x30, {oid("1.2.840.113549.1.7.2"), constructed(0xA0, {signedData})});
  answer.text = base64_lines(answer.der);
  return answer;
}

std::vector<u8> changed(std::vector<u8> der, std::string_view from, std::string_view to) {
  const Bytes pattern = bytes_of(from);
  const auto found = std::search(der.begin(), der.end(), pattern.begin(), pattern.end());
  if (found == der.end() || from.size() != to.size()) throw std::runtime_error("nothing to change");
  std::ranges::copy(bytes_of(to), found);
  return der;
}

std::string md5_of(std::string_view data) { return std::string(text_of(md5(bytes_of(data)))); }

std::vector<u8> signed_md5(Bytes data, EVP_PKEY* key) { return rsa_sign_raw(key, md5(data)); }

std::string base64_lines(Bytes der, size_t line) {
  std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der.data(),
                                     static_cast<int>(der.size()));
  text.resize(static_cast<size_t>(length));
  if (line == 0) return text;
  std::string lines;
  for (size_t at = 0; at < text.size(); at += line) lines += text.substr(at, line) + "\r\n";
  return lines;
}

std::string requested_content(std::string_view requestText) {
  std::string base64;
  std::ranges::copy_if(requestText, std::back_inserter(base64),
                       [](char c) { return c != '\r' && c != '\n'; });
  std::vector<u8> der(base64.size());
  const int decoded = EVP_DecodeBlock(der.data(), reinterpret_cast<const u8*>(base64.data()),
                                      static_cast<int>(base64.size()));
  if (decoded < 0) throw std::runtime_error("no Base64");
  der.resize(static_cast<size_t>(decoded) - static_cast<size_t>(std::ranges::count(base64, '=')));
  // Request { type, ContentInfo { id-data, [0] { OCTET STRING } }, ... }
  const Bytes octets = elements_of(elements_of(elements_of(der).at(1)).at(1)).at(0);
  return std::string(text_of(content_of(octets)));
}

}  // namespace support
