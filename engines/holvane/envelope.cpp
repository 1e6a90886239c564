/*
 * Builds and opens a DER envelope around an AES-256-GCM ciphertext whose content key is encrypted
 * to an RSA key. Sealing works out the header lengths first, so that the ciphertext goes straight
 * to its final offset and the head and tag are written around it once encryption has succeeded.
 * Opening walks the same layout with nested readers, finds the recipient entry with the own
 * certificate's issuer and serial number, recovers the content key and only then deciphers. Both
 * directions share the OAEP settings and the GCM loop, so a change there alters what is written
 * and what is accepted together.
 */
#include "engines/holvane/envelope.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <string>

#include "engines/holvane/include/Holvane.h"
#include "engines/holvane/openssl_handles.h"

namespace holvane {
namespace {

constexpr u8 kInteger = 0x02, kOctetString = 0x04, kNull = 0x05, kOid = 0x06, kSequence = 0x30, kSet = 0x31;
constexpr u8 kExplicit0 = 0xA0, kExplicit1 = 0xA1, kImplicit0 = 0x80, kImplicitConstructed0 = 0xA0;

constexpr size_t kKeyLength = 32, kNonceLength = 12, kTagLength = 16;
// GCM takes at most this much at a time, since its lengths are ints.
constexpr size_t kPiece = size_t{1} << 30;

// Content octets of the object identifiers.
const std::string kAuthEnvelopedData("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01\x17", 11);
const std::string kData("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 9);
const std::string kAes256Gcm("\x60\x86\x48\x01\x65\x03\x04\x01\x2E", 9);
const std::string kRsaesOaep("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x07", 9);
const std::string kMgf1("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x08", 9);
const std::string kSha256("\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9);

// A tag and length without content, so that seal can write the header of bytes it places
// elsewhere. Lengths below 128 take one octet; longer ones take a count octet and the fewest
// big-endian digits, as the loop puts each higher byte in front: 300 is 0x012C and gives 82 01 2C.
std::string header(u8 tag, size_t length) {
  std::string bytes(1, static_cast<char>(tag));
  if (length < 0x80) return bytes + static_cast<char>(length);
  std::string digits;
  for (; length > 0; length >>= 8) digits.insert(digits.begin(), static_cast<char>(length & 0xFF));
  return bytes + static_cast<char>(0x80 | digits.size()) + digits;
}

std::string tlv(u8 tag, std::string_view content) {
  return header(tag, content.size()) + std::string(content);
}

// RSAES-OAEP with SHA-256 and MGF1-SHA-256. The engine writes SHA-256's parameters as NULL; they may as well
// be absent, as OpenSSL writes them, and a reader must take both (RFC 5754).
std::string oaep_algorithm_with(std::string_view sha256_parameters) {
  const std::string sha256 = tlv(kSequence, tlv(kOid, kSha256) + std::string(sha256_parameters));
  return tlv(kSequence, tlv(kOid, kRsaesOaep) +
                            tlv(kSequence, tlv(kExplicit0, sha256) +
                                               tlv(kExplicit1, tlv(kSequence, tlv(kOid, kMgf1) + sha256))));
}

const std::string& oaep_algorithm() {
  static const std::string algorithm = oaep_algorithm_with(tlv(kNull, ""));
  return algorithm;
}

// Compares whole encodings, so the two hash identifiers must both carry NULL or both omit it; a
// mix, another hash or an explicit label does not match.
bool is_oaep_algorithm(std::string_view algorithm) {
  static const std::string without_parameters = oaep_algorithm_with("");
  return algorithm == oaep_algorithm() || algorithm == without_parameters;
}

std::string gcm_algorithm(std::string_view nonce) {
  return tlv(kSequence,
             tlv(kOid, kAes256Gcm) + tlv(kSequence, tlv(kOctetString, nonce) + tlv(kInteger, "\x10")));
}

// Taken from the certificate's own DER, so that it compares byte for byte with the name in an
// envelope. Empty when either part is empty: seal refuses that, and in find_encrypted_key it
// matches nothing, because an element read there has at least two header octets.
std::string issuer_and_serial(X509* certificate) {
  const std::string issuer =
      der_of(certificate, [](X509* c, u8** out) { return i2d_X509_NAME(X509_get_issuer_name(c), out); });
  const std::string serial =
      der_of(certificate, [](X509* c, u8** out) { return i2d_ASN1_INTEGER(X509_get0_serialNumber(c), out); });
  return issuer.empty() || serial.empty() ? std::string() : tlv(kSequence, issuer + serial);
}

KeyContext oaep_context(EVP_PKEY* key) { return KeyContext(EVP_PKEY_CTX_new(key, nullptr)); }

// Call it after the encrypt or decrypt init, which sets the operation these controls apply to. The
// padding comes first because OpenSSL takes an OAEP digest only in OAEP mode. Both digests have to
// agree with what oaep_algorithm_with writes.
bool use_oaep(EVP_PKEY_CTX* context) {
  return EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha256()) > 0 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) > 0;
}

// Returns an empty string on failure. The first EVP_PKEY_encrypt, without an output buffer, only
// reports the room needed; the second encrypts, and the string is cut to the length that one
// reports.
std::string encrypt_key(EVP_PKEY* recipient, const Secret& content_key) {
  const KeyContext context = oaep_context(recipient);
  size_t length = 0;
  if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 || !use_oaep(context.get()) ||
      EVP_PKEY_encrypt(context.get(), nullptr, &length, nullptr, content_key.size()) <= 0)
    return {};
  std::string encrypted(length, '\0');
  if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<u8*>(encrypted.data()), &length,
                       const_cast<Secret&>(content_key).data(), content_key.size()) <= 0)
    return {};
  encrypted.resize(length);
  return encrypted;
}

// GCM over the whole input, in pieces. `out` may not overlap `in`.
bool run_gcm(EVP_CIPHER_CTX* context, Bytes in, u8* out) {
  // GCM gives as many bytes as it takes, so one offset serves both buffers: 1.5 GiB goes through
  // as 1 GiB and then 0.5 GiB. Empty input makes no call and succeeds.
  for (size_t done = 0; done < in.size();) {
    const size_t piece = std::min(kPiece, in.size() - done);
    int written = 0;
    if (!EVP_CipherUpdate(context, out + done, &written, in.data() + done, static_cast<int>(piece)))
      return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// A bounded reader of definite-length DER, in the manner of a byte-string parser: every read either takes a
// whole element of the expected tag or fails, and a failed reader stays failed.
class Reader {
 public:
  explicit Reader(Bytes bytes) : rest_(bytes) {}

  // On success the outputs are views into the input and the reader moves past the element; on
  // failure they are left untouched.
  bool read(u8 tag, Bytes* content, Bytes* whole = nullptr) {
    if (!ok_ || rest_.size() < 2 || rest_[0] != tag) return ok_ = false;
    size_t length = rest_[1], offset = 2;
    // Long form: the low seven bits count the length octets that follow. 82 01 2C has two, giving
    // length 300 and offset 4.
    if (length >= 0x80) {
      const size_t digits = length & 0x7F;
      // No digits would be the indefinite form, and a leading zero is not the shortest encoding;
      // DER has neither. Four digits at most keep the length within 32 bits.
      if (digits == 0 || digits > 4 || rest_.size() < 2 + digits || rest_[2] == 0) return ok_ = false;
      length = 0;
      for (size_t i = 0; i < digits; ++i) length = length << 8 | rest_[2 + i];
      // A length below 128 belongs in the short form, so 81 05 is refused.
      if (length < 0x80) return ok_ = false;
      offset += digits;
    }
    // The checks above keep offset within rest_.size(), so the subtraction cannot wrap, whereas
    // offset + length could with a 32-bit size_t.
    if (length > rest_.size() - offset) return ok_ = false;
    *content = rest_.subspan(offset, length);
    if (whole) *whole = rest_.first(offset + length);
    rest_ = rest_.subspan(offset + length);
    return true;
  }
  // For optional fields. Another tag leaves the reader as it was, but a malformed element under
  // this tag fails it, so parse may ignore the result: its next read or at_end reports the
  // failure.
  bool skip_if(u8 tag) {
    Bytes ignored;
    return ok_ && !rest_.empty() && rest_[0] == tag && read(tag, &ignored);
  }
  bool next_is(u8 tag) const { return ok_ && !rest_.empty() && rest_[0] == tag; }
  // Other content under the right tag returns false without failing the reader, and the element is
  // already consumed, so callers have to act on the result.
  bool expect(u8 tag, std::string_view content) {
    Bytes found;
    return read(tag, &found) && text_of(found) == content;
  }
  bool at_end() const { return ok_ && rest_.empty(); }
  bool ok() const { return ok_; }

 private:
  Bytes rest_;
  bool ok_ = true;
};

// Views into the envelope, without the elements' headers; they hold only as long as its buffer
// does.
struct ParsedEnvelope {
  Bytes recipients, nonce, ciphertext, tag;
};

// Each level has its own reader, which has to end exactly where its content does, so stray bytes
// after an element are refused. parts may be partly filled when this returns false.
bool parse(Bytes envelope, ParsedEnvelope* parts) {
  Bytes content_info, explicit_content, authenticated, content, algorithm, parameters;
  Reader outer(envelope);
  if (!outer.read(kSequence, &content_info) || !outer.at_end()) return false;
  Reader info(content_info);
  if (!info.expect(kOid, kAuthEnvelopedData) || !info.read(kExplicit0, &explicit_content) || !info.at_end())
    return false;
  Reader wrapper(explicit_content);
  if (!wrapper.read(kSequence, &authenticated) || !wrapper.at_end()) return false;

  Reader fields(authenticated);
  if (!fields.expect(kInteger, std::string(1, '\0'))) return false;
  fields.skip_if(kImplicitConstructed0);  // originatorInfo
  if (!fields.read(kSet, &parts->recipients) || !fields.read(kSequence, &content)) return false;
  // Authenticated attributes would be part of what the tag covers; this engine writes none.
  if (fields.next_is(kExplicit1)) return false;
  if (!fields.read(kOctetString, &parts->tag) || parts->tag.size() != kTagLength) return false;
  // The tag does not cover these attributes, so they are passed over and nothing in them is used.
  fields.skip_if(0xA2);  // unauthAttrs
  if (!fields.at_end()) return false;

  Reader encrypted(content);
  if (!encrypted.expect(kOid, kData) || !encrypted.read(kSequence, &algorithm) ||
      !encrypted.read(kImplicit0, &parts->ciphertext) || !encrypted.at_end())
    return false;
  Reader cipher(algorithm);
  if (!cipher.expect(kOid, kAes256Gcm) || !cipher.read(kSequence, &parameters) || !cipher.at_end())
    return false;
  Reader gcm(parameters);
  if (!gcm.read(kOctetString, &parts->nonce) || parts->nonce.size() != kNonceLength) return false;
  // The tag length defaults to 12; only 16 is written and taken.
  return gcm.expect(kInteger, "\x10") && gcm.at_end();
}

// The encrypted key of the recipient info that names this certificate, if there is one.
bool find_encrypted_key(Bytes recipients, const std::string& own_name, Bytes* encrypted_key) {
  Reader set(recipients);
  while (set.ok() && !set.at_end()) {
    Bytes info, version, name, whole_name, algorithm, whole_algorithm, key;
    if (!set.next_is(kSequence)) {  // another kind of recipient info
      Bytes ignored;
      // Only tags 0xA1 and 0xA2 are stepped over; with another tag the read expects 0xA2 and
      // fails, which ends the search.
      if (!set.read(set.next_is(0xA1) ? 0xA1 : 0xA2, &ignored)) return false;
      continue;
    }
    if (!set.read(kSequence, &info)) return false;
    Reader fields(info);
    // Name and algorithm are taken with their headers, as the strings they are compared with have
    // theirs. A SEQUENCE without these four fields in this order ends the search instead of being
    // passed over.
    if (!fields.read(kInteger, &version) || !fields.read(kSequence, &name, &whole_name) ||
        !fields.read(kSequence, &algorithm, &whole_algorithm) || !fields.read(kOctetString, &key))
      return false;
    if (text_of(whole_name) == own_name && is_oaep_algorithm(text_of(whole_algorithm))) {
      *encrypted_key = key;
      return true;
    }
  }
  return false;
}

bool decrypt_key(EVP_PKEY* key, Bytes encrypted, Secret* content_key) {
  const KeyContext context = oaep_context(key);
  // The key's full size is the most the decryption can give; the buffer is cut to the real length
  // afterwards.
  content_key->resize(static_cast<size_t>(EVP_PKEY_get_size(key)));
  size_t length = content_key->size();
  if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 || !use_oaep(context.get()) ||
      EVP_PKEY_decrypt(context.get(), content_key->data(), &length, encrypted.data(), encrypted.size()) <= 0)
    return false;
  content_key->resize(length);
  // EVP_DecryptInit_ex takes a bare pointer and reads 32 bytes of key from it, so a shorter key
  // must not get that far.
  return length == kKeyLength;
}

}  // namespace

// No capacity is passed: envelope needs room for plain.size() plus HVE_MAX_ENVELOPE_OVERHEAD
// bytes, and must not overlap plain.
i32 seal(Bytes plain, X509* recipient, u8* envelope, size_t* length) {
  EVP_PKEY* const public_key = X509_get0_pubkey(recipient);
  if (!is_usable_key(public_key)) return HVE_ERR_CERTIFICATE;
  const std::string recipient_name = issuer_and_serial(recipient);
  if (recipient_name.empty()) return HVE_ERR_CERTIFICATE;

  Secret content_key;
  content_key.resize(kKeyLength);
  std::string nonce(kNonceLength, '\0');
  // A nonce repeated under one key breaks GCM, so both are drawn here for each call.
  if (RAND_bytes(content_key.data(), kKeyLength) != 1 ||
      RAND_bytes(reinterpret_cast<u8*>(nonce.data()), kNonceLength) != 1)
    return HVE_ERR_INTERNAL;
  const std::string encrypted_key = encrypt_key(public_key, content_key);
  if (encrypted_key.empty()) return HVE_ERR_INTERNAL;

  // Everything before the ciphertext, then the ciphertext, then the tag.
  const std::string version = tlv(kInteger, std::string(1, '\0'));
  const std::string recipients = tlv(
      kSet, tlv(kSequence, version + recipient_name + oaep_algorithm() + tlv(kOctetString, encrypted_key)));
  // Ends with the ciphertext's own tag and length. For 1000 plain bytes it is 11 + 32 + 4 = 47
  // bytes long, and content_length is 1047.
  const std::string content_head = tlv(kOid, kData) + gcm_algorithm(nonce) + header(kImplicit0, plain.size());
  const size_t content_length = content_head.size() + plain.size();
  const size_t mac_length = 2 + kTagLength;
  // Lengths add up from the inside outwards, because each header states the size of all it
  // encloses. A field added to the envelope has to be counted here and written into head as well.
  const size_t fields_length = version.size() + recipients.size() + header(kSequence, content_length).size() +
                               content_length + mac_length;
  const size_t explicit_length = header(kSequence, fields_length).size() + fields_length;
  const std::string type = tlv(kOid, kAuthEnvelopedData);
  const size_t info_length = type.size() + header(kExplicit0, explicit_length).size() + explicit_length;
  const std::string head = header(kSequence, info_length) + type + header(kExplicit0, explicit_length) +
                           header(kSequence, fields_length) + version + recipients +
                           header(kSequence, content_length) + content_head;
  // Tested before the first write to the caller's buffer. A very long issuer name can lead here.
  if (head.size() + mac_length > HVE_MAX_ENVELOPE_OVERHEAD) return HVE_ERR_TOO_LARGE;

  const CipherContext context(EVP_CIPHER_CTX_new());
  u8 tag[kTagLength];
  int final_length = 0;
  // Twelve bytes is GCM's default nonce length, so none is set. The tag can be fetched only after
  // the final call, which itself puts out no bytes for GCM.
  if (!context ||
      !EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, content_key.data(),
                          reinterpret_cast<const u8*>(nonce.data())) ||
      !run_gcm(context.get(), plain, envelope + head.size()) ||
      !EVP_EncryptFinal_ex(context.get(), tag, &final_length) ||
      !EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, tag))
    return HVE_ERR_INTERNAL;
  std::copy(head.begin(), head.end(), envelope);
  u8* mac = envelope + head.size() + plain.size();
  mac[0] = kOctetString;
  mac[1] = kTagLength;
  std::copy(tag, tag + kTagLength, mac + 2);
  *length = head.size() + plain.size() + mac_length;
  return HVE_OK;
}

// The caller makes sure that key is not null. plain needs room for the ciphertext, which is
// shorter than the envelope, and must not overlap it.
i32 open(Bytes envelope, EVP_PKEY* key, X509* own_certificate, u8* plain, size_t* length) {
  ParsedEnvelope parts;
  Bytes encrypted_key;
  Secret content_key;
  if (!parse(envelope, &parts) ||
      !find_encrypted_key(parts.recipients, issuer_and_serial(own_certificate), &encrypted_key) ||
      !decrypt_key(key, encrypted_key, &content_key))
    return HVE_ERR_ENVELOPE;

  const CipherContext context(EVP_CIPHER_CTX_new());
  if (!context ||
      !EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, content_key.data(),
                          parts.nonce.data()) ||
      !EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength,
                           const_cast<u8*>(parts.tag.data())))
    return HVE_ERR_INTERNAL;
  int final_length = 0;
  u8 nothing[kTagLength];  // GCM writes nothing here
  // run_gcm writes plain bytes before they are verified; only a 1 from EVP_DecryptFinal_ex, which
  // compares the tag set above, confirms them.
  if (!run_gcm(context.get(), parts.ciphertext, plain) ||
      EVP_DecryptFinal_ex(context.get(), nothing, &final_length) != 1) {
    // What was deciphered of a changed envelope is not to be trusted, nor left about.
    OPENSSL_cleanse(plain, parts.ciphertext.size());
    return HVE_ERR_ENVELOPE;
  }
  *length = parts.ciphertext.size();
  return HVE_OK;
}

}  // namespace holvane
