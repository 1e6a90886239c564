// The exported functions: each checks its arguments, works inside one catch, and answers with a status.

#include "engines/holvane/include/Holvane.h"

#include <openssl/sha.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "engines/holvane/certificate_info.h"
#include "engines/holvane/directory_lookup.h"
#include "engines/holvane/envelope.h"
#include "engines/holvane/openssl_handles.h"
#include "engines/holvane/stores.h"
#include "engines/holvane/text_forms.h"
#include "platform/boundary.h"

// What an HVE_SESSION points to: made in HVE_InitialSession, changed afterwards only by
// HVE_SetConfiguration, and freed in HVE_ClearSession. It has no lock.
struct HVE_SESSION_DATA {
  holvane::KeyStore own;  // empty when the session was opened without a key store
  std::vector<holvane::Certificate> roots;
  bool check_dates = false;
};

namespace {

using namespace holvane;

constexpr u16 kMaxCertificate = std::numeric_limits<u16>::max();

// Turns an exception from the body into HVE_ERR_INTERNAL, since a C caller cannot handle one.
template <typename Body>
i32 guarded(Body body) noexcept {
  return platform::at_boundary(HVE_ERR_INTERNAL, body);
}

bool known_store(i32 type) { return type == HVE_STORE_FILE; }

// Hands out bytes under the engine's size query: a null buffer with length 0 asks for the length.
template <typename Length>
i32 hand_out(std::string_view bytes, void* buffer, Length* length) {
  // Length is the type of the caller's length, so a u16 caller can be given at most 65535 bytes.
  if (bytes.size() > std::numeric_limits<Length>::max()) return HVE_ERR_TOO_LARGE;
  const auto needed = static_cast<Length>(bytes.size());
  // A negative length counts as too small. For a 32-byte digest, null with 0 gives HVE_OK, null
  // with 64 or a buffer of 16 gives HVE_ERR_BUFFER_TOO_SMALL, and a buffer of 64 is filled;
  // *length becomes 32 in each case.
  if (!buffer || *length < needed) {
    // Worked out before *length is overwritten, as it depends on the caller's value.
    const bool asked = !buffer && *length == 0;
    *length = needed;
    return asked ? HVE_OK : HVE_ERR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  *length = needed;
  return HVE_OK;
}

// The high half is ignored: 0x00010003 counts as 3.
bool is_sha256(u32 algorithm) {
  const u32 low = algorithm & 0xFFFF;
  return low == HVE_ALG_SHA256_SIGN || low == HVE_ALG_SHA256;
}

i32 envelope(HVE_SESSION session, i32 operation, const u8* input, i32 input_length, u8* output,
             i32* output_length, const u8* certificate, u16 certificate_length) {
  // There is no size query here: output is required in both directions, and *output_length is only
  // written, so it conveys no capacity.
  if (!session || !output || !output_length || input_length < 0 || (!input && input_length > 0))
    return HVE_ERR_PARAMETER;
  const Bytes in{input, static_cast<size_t>(input_length)};
  size_t written = 0;
  // Stays as it is for an operation that is neither HVE_SEAL nor HVE_OPEN.
  i32 status = HVE_ERR_ALGORITHM;
  if (operation == HVE_SEAL) {
    const Certificate recipient = parse_certificate(certificate, certificate_length);
    if (!recipient) return HVE_ERR_CERTIFICATE;
    // Keeps the sealed length within an i32: the limit is 2147483647 - 4096 = 2147479551 bytes.
    if (in.size() > size_t{std::numeric_limits<i32>::max() - HVE_MAX_ENVELOPE_OVERHEAD})
      return HVE_ERR_TOO_LARGE;
    status = seal(in, recipient.get(), output, &written);
  } else if (operation == HVE_OPEN) {
    // Opening uses the session's key and certificate; the certificate arguments are not looked at.
    if (!session->own.key) return HVE_ERR_NO_KEY;
    status = open(in, session->own.key.get(), session->own.certificate.get(), output, &written);
  }
  if (status == HVE_OK) *output_length = static_cast<i32>(written);
  return status;
}

}  // namespace

i32 HVE_CALL HVE_InitialSession(HVE_SESSION* session, i32 keyType, const char* keyLocation,
                                const char* keyPassword, u32 reserved, i32 rootType, const char* rootLocation,
                                const char* rootPassword) {
  return guarded([&] {
    if (!session || reserved != 0) return HVE_ERR_PARAMETER;
    // Both types are checked, even where the location is empty.
    if (!known_store(keyType) || !known_store(rootType)) return HVE_ERR_STORE_TYPE;
    // The unique_ptr owns the session until release, so a failure at the second store frees what
    // the first one loaded and leaves *session alone.
    auto opened = std::make_unique<HVE_SESSION_DATA>();
    // Without a location the session has no key, and opening envelopes and signing answer
    // HVE_ERR_NO_KEY.
    if (keyLocation && *keyLocation) {
      const i32 status = read_key_store(keyLocation, password_of(keyPassword), &opened->own);
      if (status != HVE_OK) return status;
    }
    if (rootLocation && *rootLocation) {
      const i32 status = read_certificates(rootLocation, password_of(rootPassword), &opened->roots);
      if (status != HVE_OK) return status;
    }
    *session = opened.release();
    return HVE_OK;
  });
}

// The handle is dead after this; passing it again would delete it twice.
i32 HVE_CALL HVE_ClearSession(HVE_SESSION session) {
  if (!session) return HVE_ERR_PARAMETER;
  // OpenSSL wipes a private key when it frees it.
  delete session;
  return HVE_OK;
}

// Reads the store named by the arguments on each call. The session is only checked for null, and
// its own key store plays no part.
i32 HVE_CALL HVE_GetSelfCertificate(HVE_SESSION session, i32 type, const char* location, const char* password,
                                    u8* certificate, u16* length) {
  return guarded([&] {
    if (!session || !length) return HVE_ERR_PARAMETER;
    if (!known_store(type)) return HVE_ERR_STORE_TYPE;
    std::vector<Certificate> found;
    const i32 status = read_certificates(location ? location : "", password_of(password), &found);
    if (status != HVE_OK) return status;
    // front() relies on read_certificates giving at least one certificate with HVE_OK; of several,
    // the first is handed out.
    return hand_out(der_of(found.front().get()), certificate, length);
  });
}

// Date checks can be switched on but not off again within a session.
i32 HVE_CALL HVE_SetConfiguration(HVE_SESSION session, u32 setting) {
  if (!session) return HVE_ERR_PARAMETER;
  if (setting != HVE_CONFIG_CHECK_DATES) return HVE_ERR_PARAMETER;
  session->check_dates = true;
  return HVE_OK;
}

i32 HVE_CALL HVE_VerifyCertificate(HVE_SESSION session, const u8* certificate, u16 length) {
  return guarded([&] {
    if (!session) return HVE_ERR_PARAMETER;
    const Certificate checked = parse_certificate(certificate, length);
    if (!checked) return HVE_ERR_CERTIFICATE;
    if (session->roots.empty()) return HVE_ERR_UNTRUSTED;

    using Store = platform::Handle<X509_STORE, X509_STORE_free>;
    using Context = platform::Handle<X509_STORE_CTX, X509_STORE_CTX_free>;
    const Store roots(X509_STORE_new());
    const Context context(X509_STORE_CTX_new());
    if (!roots || !context) return HVE_ERR_INTERNAL;
    // X509_STORE_add_cert takes a reference of its own, so the session's certificates outlive this
    // temporary store.
    for (const Certificate& root : session->roots) X509_STORE_add_cert(roots.get(), root.get());
    // No intermediates are passed, so those a chain needs have to be in the root store.
    if (!X509_STORE_CTX_init(context.get(), roots.get(), checked.get(), nullptr)) return HVE_ERR_INTERNAL;
    // Set after the init, which sets up the context's parameters, and before the verification that
    // reads them.
    if (!session->check_dates) X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_NO_CHECK_TIME);
    if (X509_verify_cert(context.get()) == 1) return HVE_OK;
    switch (X509_STORE_CTX_get_error(context.get())) {
      case X509_V_ERR_CERT_HAS_EXPIRED:
      case X509_V_ERR_CERT_NOT_YET_VALID: return HVE_ERR_EXPIRED;
      default: return HVE_ERR_UNTRUSTED;
    }
  });
}

i32 HVE_CALL HVE_Envelope(HVE_SESSION session, i32 operation, const u8* input, i32 inputLength, u8* output,
                          i32* outputLength, const u8* certificate, u16 certificateLength) {
  return guarded([&] {
    return envelope(session, operation, input, inputLength, output, outputLength, certificate,
                    certificateLength);
  });
}

// Shares its whole path with HVE_Envelope, so the statuses are the same too.
i32 HVE_CALL HVE_EnvelopeEx(HVE_SESSION session, i32 operation, const u8* input, i32 inputLength, u8* output,
                            i32* outputLength, const u8* certificate, u16 certificateLength,
                            u32 /*cipherParameter*/) {
  return guarded([&] {
    return envelope(session, operation, input, inputLength, output, outputLength, certificate,
                    certificateLength);
  });
}

i32 HVE_CALL HVE_SignData(HVE_SESSION session, const u8* data, i32 length, u16 algorithm, u8* signature,
                          i32* signatureLength) {
  return guarded([&] {
    if (!session || !signature || !signatureLength || length < 0 || (!data && length > 0))
      return HVE_ERR_PARAMETER;
    if (!is_sha256(algorithm)) return HVE_ERR_ALGORITHM;
    EVP_PKEY* const key = session->own.key.get();
    if (!key) return HVE_ERR_NO_KEY;
    // A key the engine does not take is HVE_ERR_TOO_LARGE here, whereas a certificate's key gives
    // HVE_ERR_CERTIFICATE in sealing and verifying.
    if (!is_usable_key(key)) return HVE_ERR_TOO_LARGE;
    const DigestContext context(EVP_MD_CTX_new());
    // EVP_DigestSignFinal takes this as the buffer's capacity, so signature must hold 4096 / 8 =
    // 512 bytes whatever *signatureLength says on entry.
    size_t written = HVE_MAX_SIGNATURE;
    // With no padding set, OpenSSL signs with PKCS#1 v1.5 for an RSA key; HVE_VerifySignData
    // relies on the same default.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSignUpdate(context.get(), data, static_cast<size_t>(length)) != 1 ||
        EVP_DigestSignFinal(context.get(), signature, &written) != 1)
      return HVE_ERR_INTERNAL;
    *signatureLength = static_cast<i32>(written);
    return HVE_OK;
  });
}

i32 HVE_CALL HVE_VerifySignData(HVE_SESSION session, const u8* data, i32 length, u16 algorithm,
                                const u8* signature, i32 signatureLength, const u8* certificate,
                                u16 certificateLength) {
  return guarded([&] {
    if (!session || length < 0 || signatureLength < 0 || (!data && length > 0) ||
        (!signature && signatureLength > 0))
      return HVE_ERR_PARAMETER;
    if (!is_sha256(algorithm)) return HVE_ERR_ALGORITHM;
    // Only the key is taken from the certificate; its chain and dates are left to
    // HVE_VerifyCertificate.
    const Certificate signer = parse_certificate(certificate, certificateLength);
    // A certificate that does not parse leaves key null, which is_usable_key has to refuse, so
    // both cases end as HVE_ERR_CERTIFICATE.
    EVP_PKEY* const key = signer ? X509_get0_pubkey(signer.get()) : nullptr;
    if (!is_usable_key(key)) return HVE_ERR_CERTIFICATE;
    const DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestVerifyUpdate(context.get(), data, static_cast<size_t>(length)) != 1)
      return HVE_ERR_INTERNAL;
    // A failed check may give 0 or a negative value; only 1 counts as a match.
    return EVP_DigestVerifyFinal(context.get(), signature, static_cast<size_t>(signatureLength)) == 1
               ? HVE_OK
               : HVE_ERR_SIGNATURE;
  });
}

i32 HVE_CALL HVE_Digest(HVE_SESSION session, const u8* data, i32 length, u32 algorithm, u8* digest,
                        i32* digestLength) {
  return guarded([&] {
    if (!session || !digestLength || length < 0 || (!data && length > 0)) return HVE_ERR_PARAMETER;
    if (!is_sha256(algorithm)) return HVE_ERR_ALGORITHM;
    u8 value[SHA256_DIGEST_LENGTH];
    SHA256(data, static_cast<size_t>(length), value);
    // hand_out alone decides between asking, refusing and copying, so the digest is computed even
    // for a size query.
    return hand_out({reinterpret_cast<const char*>(value), sizeof value}, digest, digestLength);
  });
}

i32 HVE_CALL HVE_PEMEncode(HVE_SESSION session, const u8* input, i32 inputLength, char* output,
                           i32* outputLength) {
  return guarded([&] {
    if (!session || !outputLength || inputLength < 0 || (!input && inputLength > 0)) return HVE_ERR_PARAMETER;
    // The length is known before encoding, so the text goes straight into the caller's buffer and
    // hand_out's rules are repeated here. By the format in Holvane.h, 100 bytes make 136
    // characters in three lines, 142 with the line ends.
    const size_t needed = pem_length(static_cast<size_t>(inputLength));
    // Has to come before the casts to i32 below, which could not hold a larger value.
    if (needed > size_t{std::numeric_limits<i32>::max()}) return HVE_ERR_TOO_LARGE;
    if (!output || *outputLength < static_cast<i32>(needed)) {
      const bool asked = !output && *outputLength == 0;
      *outputLength = static_cast<i32>(needed);
      return asked ? HVE_OK : HVE_ERR_BUFFER_TOO_SMALL;
    }
    pem_encode({input, static_cast<size_t>(inputLength)}, output);
    *outputLength = static_cast<i32>(needed);
    return HVE_OK;
  });
}

i32 HVE_CALL HVE_PEMDecode(HVE_SESSION session, const char* input, i32 inputLength, u8* output,
                           i32* outputLength) {
  return guarded([&] {
    if (!session || !outputLength || inputLength < 0 || (!input && inputLength > 0)) return HVE_ERR_PARAMETER;
    std::string data;
    // The length comes out of the decoding, so a size query decodes the whole text too, and bad
    // text is refused even then.
    if (!pem_decode({input, static_cast<size_t>(inputLength)}, &data)) return HVE_ERR_PARAMETER;
    return hand_out(data, output, outputLength);
  });
}

i32 HVE_CALL HVE_GetCertInfo(HVE_SESSION session, const u8* certificate, u16 length, HVE_CERT_INFO* info) {
  return guarded([&] {
    if (!session || !info) return HVE_ERR_PARAMETER;
    const Certificate parsed = parse_certificate(certificate, length);
    if (!parsed) return HVE_ERR_CERTIFICATE;
    describe(parsed.get(), info);
    return HVE_OK;
  });
}

i32 HVE_CALL HVE_GetCertUniqueID(HVE_SESSION session, const u8* certificate, u16 length, char* uniqueId,
                                 u16* uniqueIdLength) {
  return guarded([&] {
    if (!session || !uniqueIdLength) return HVE_ERR_PARAMETER;
    // Parsed only to refuse what is no certificate; the id is the hash of the bytes as passed.
    if (!parse_certificate(certificate, length)) return HVE_ERR_CERTIFICATE;
    static constexpr char kHex[] = "0123456789ABCDEF";
    u8 digest[SHA_DIGEST_LENGTH];
    SHA1(certificate, length, digest);
    std::string text;
    // High half first: 0x4F gives "4F", and the 20 bytes give 40 characters.
    for (const u8 byte : digest) text += {kHex[byte >> 4], kHex[byte & 0xF]};
    const i32 status = hand_out(text, uniqueId, uniqueIdLength);
    // hand_out counts the text alone, so a capacity of 40 needs a buffer of 41 bytes. A size query
    // also answers HVE_OK, hence the test for null.
    if (status == HVE_OK && uniqueId) uniqueId[text.size()] = '\0';
    return status;
  });
}

i32 HVE_CALL HVE_GetCertificate(HVE_SESSION session, const char* value, const char* url, u8* certificate,
                                u16* length) {
  return guarded([&] {
    if (!session || !value || !length) return HVE_ERR_PARAMETER;
    std::string found;
    const i32 status = lookup_certificate(url && *url ? url : HOLVANE_DIRECTORY_URL, value, &found);
    if (status != HVE_OK) return status;
    if (found.size() > kMaxCertificate) return HVE_ERR_TOO_LARGE;
    return hand_out(found, certificate, length);
  });
}

i32 HVE_CALL HVE_ChangePassword(HVE_SESSION session, i32 type, const char* location, const char* oldPassword,
                                const char* newPassword) {
  return guarded([&] {
    if (!session || !location || !*location) return HVE_ERR_PARAMETER;
    if (!known_store(type)) return HVE_ERR_STORE_TYPE;
    // Works on the file alone: a session that has already loaded this key keeps it.
    return rewrite_key_store(location, password_of(oldPassword), password_of(newPassword));
  });
}
