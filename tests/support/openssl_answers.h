// Time-stamp answers assembled and signed here, with OpenSSL's keys, certificates and RSA and a DER writer of
// the fixture's own, so that the library's readers meet answers that its own encoder never touched.
#pragma once

#include <openssl/asn1.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "tests/support/temp_folder.h"

namespace support {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The DER of one element: tag, minimal definite length, content.
std::vector<u8> tlv(u8 tag, Bytes content);
// The elements of one constructed element's content, read with OpenSSL. Throws if it is no DER.
std::vector<Bytes> elements_of(Bytes der);

// A 1,024-bit key of OpenSSL's, made once per program: `which` tells two apart.
EVP_PKEY* openssl_key(int which = 0);

struct CertificateNames {
  std::string country = "CN", organization = "Velmo Test", province = "Beijing", common = "Stamp Service",
              email = "tsa@example.cn";
  int stringType = V_ASN1_PRINTABLESTRING;  // of all but the e-mail address
};

// A version 3 certificate for the key, issued by itself, signed with md5WithRSAEncryption.
std::vector<u8> openssl_certificate(EVP_PKEY* key, const CertificateNames& names = {}, long serial = 7);

// A self-signed certificate that the openssl program makes with `req -x509`, with md5WithRSAEncryption, a
// new 1,024-bit key, the default CertificateNames in PrintableStrings, and an -addext argument for each of
// `extensions` ("name=value", as the program takes them).
struct HostCertificate {
  std::vector<u8> der;
  PkeyPtr key{nullptr, EVP_PKEY_free};
};
HostCertificate openssl_req_certificate(const TempFolder& folder, const std::vector<std::string>& extensions);

struct AnswerRecipe {
  std::string content = "declaration";
  std::string time = "240315083000Z";
  // Sent before the signer's, which comes last.
  std::vector<std::vector<u8>> otherCertificates{};
  EVP_PKEY* key = nullptr;  // openssl_key() if null
  CertificateNames names{};
  // The signed attributes by their usual places: contentType 0, signingTime 1, messageDigest 2.
  std::vector<int> attributeOrder = {0, 1, 2};
  // The signer's certificate, of version 3, for the key; if empty, openssl_certificate() of the key and
  // names.
  std::vector<u8> signerCertificate{};
  // The tag that the SignerInfo gives its signed attributes; they are signed under that of a SET whatever it
  // is.
  u8 attributesTag = 0xA0;
  // If given, what becomes of the bare MD5 of the content in the messageDigest attribute, and of the bare MD5
  // of the attributes in the signed block: a digest with a byte more or less, for instance.
  std::function<std::vector<u8>(std::vector<u8>)> messageDigest{}, signedBlock{};
  // Sent after the signer's, so that the last of the certificates is not the signer's.
  std::vector<std::vector<u8>> laterCertificates{};
  // If given, what becomes of the certificates, the content of their field, once all are in.
  std::function<std::vector<u8>(const std::vector<u8>&)>
      certificates{};  // The content octets of the identifier in digestAlgorithms, md5's if empty; the
                       // signer's stays md5.
  std::vector<u8> digestAlgorithm{};
};

struct OpenSslAnswer {
  std::vector<u8> der;
  std::vector<u8> signerCertificate;
  std::string text;  // Base64 in lines of 64 characters, each ended by CR LF, as the service sends it
};

// An answer as the service writes it: the signature is the RSA private operation, with block type 1, over the
// bare MD5 of the attributes under the tag of a SET.
OpenSslAnswer openssl_answer(const AnswerRecipe& recipe = {});

// `der` with the first run of `from` replaced by `to`, of the same length. Throws if there is none.
std::vector<u8> changed(std::vector<u8> der, std::string_view from, std::string_view to);

std::string md5_of(std::string_view data);

// The RSA private operation with block type 1 over the bare MD5 of the bytes: how the service signs.
std::vector<u8> signed_md5(Bytes data, EVP_PKEY* key);

// Base64 in lines of `line` characters, each ended by CR LF; 0 for one line without a break.
std::string base64_lines(Bytes der, size_t line = 64);

// The content of a time-stamp request: what the request's [0] OCTET STRING holds, read with OpenSSL.
std::string requested_content(std::string_view requestText);

}  // namespace support
