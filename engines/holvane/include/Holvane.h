/* Holvane: the crypto engine of Kvracrpt. Sessions over certificate and key stores, envelopes, signatures,
 * digests, PEM text, certificate checks, information and look-ups.
 *
 * Every function returns a status, HVE_OK or one of the HVE_ERR_ codes below. Sessions are independent and
 * may be used on several threads at once, each session by one thread at a time. Every buffer belongs to the
 * caller. Texts are GBK and end with a NUL.
 *
 * Stores are a triple (type, location, password). This engine knows type HVE_STORE_FILE only:
 *   a key store     a PKCS#12 file under its password, holding one private key and its certificate;
 *   a peer store    one certificate in DER or PEM, or a PKCS#12 file (its certificate);
 *   a root store    one or more certificates in DER or PEM, or a PKCS#12 file (its certificates).
 * A NULL password is "". A session whose locations are empty opens, and fails only where it needs them.
 *
 * Size queries: where a length is in and out, a NULL buffer with a length of 0 asks for the length. A buffer
 * that is too small gives HVE_ERR_BUFFER_TOO_SMALL with the length needed, and writes nothing.
 *
 * Formats (docs/engines.md has them in full):
 *   envelope   a DER CMS ContentInfo of AuthEnvelopedData: AES-256-GCM content, the key for the recipient by
 *              RSAES-OAEP with SHA-256, the recipient named by issuer and serial number;
 *   signature  a bare RSA PKCS#1 v1.5 signature of the data's SHA-256 digest;
 *   digest     SHA-256, 32 bytes;
 *   PEM text   Base64 in lines of 64 characters, each ended by CR LF, without header or footer lines.
 * Algorithm numbers: the low 16 bits count; HVE_ALG_SHA256 and HVE_ALG_SHA256_SIGN both mean SHA-256. RSA
 * keys may have up to HVE_MAX_KEY_BITS bits.
 */
#ifndef HOLVANE_H
#define HOLVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define HVE_CALL __stdcall
#else
#define HVE_CALL
#endif

#ifdef __cplusplus
#define HVE_STATIC_ASSERT static_assert
#else
#define HVE_STATIC_ASSERT _Static_assert
#endif

#define HVE_OK 0
#define HVE_ERR_PARAMETER ((int32_t)0x82040001)        /* A NULL or out-of-range argument. */
#define HVE_ERR_STORE_TYPE ((int32_t)0x82040002)       /* A store type other than HVE_STORE_FILE. */
#define HVE_ERR_STORE_UNREADABLE ((int32_t)0x82040003) /* The file cannot be read, or is no store. */
#define HVE_ERR_PASSWORD ((int32_t)0x82040004)         /* The password does not open the PKCS#12 file. */
#define HVE_ERR_NO_KEY ((int32_t)0x82040005)           /* The session has no private key. */
#define HVE_ERR_CERTIFICATE ((int32_t)0x82040006)      /* Not a DER certificate, or no RSA key in it. */
#define HVE_ERR_UNTRUSTED ((int32_t)0x82040007)        /* No chain to the root store. */
#define HVE_ERR_ALGORITHM ((int32_t)0x82040008)        /* An algorithm or operation number unknown here. */
#define HVE_ERR_BUFFER_TOO_SMALL ((int32_t)0x82040009) /* The length is set to what is needed. */
#define HVE_ERR_ENVELOPE ((int32_t)0x8204000A)    /* Not an envelope of ours, not for this key, or changed. */
#define HVE_ERR_SIGNATURE ((int32_t)0x8204000B)   /* The signature does not match. */
#define HVE_ERR_DIRECTORY ((int32_t)0x8204000C)   /* Bad URL, no directory server, or its search failed. */
#define HVE_ERR_NOT_FOUND ((int32_t)0x8204000D)   /* The directory has no certificate for the value. */
#define HVE_ERR_TOO_LARGE ((int32_t)0x8204000E)   /* Over a bound of this header. */
#define HVE_ERR_STORE_WRITE ((int32_t)0x8204000F) /* The new store could not be written; the old stays. */
#define HVE_ERR_EXPIRED ((int32_t)0x82040010)     /* A certificate of the chain is out of its dates. */
#define HVE_ERR_INTERNAL ((int32_t)0x82040011)    /* No memory, or a failure of the crypto library. */

#define HVE_STORE_FILE 2

#define HVE_SEAL 1
#define HVE_OPEN 2

#define HVE_ALG_SHA256_SIGN 2
#define HVE_ALG_SHA256 3

/* For HVE_SetConfiguration: HVE_VerifyCertificate checks the dates too. Without it, only the chain. */
#define HVE_CONFIG_CHECK_DATES 1

#define HVE_MAX_KEY_BITS 4096
/* What sealing and signing write, where no capacity is passed. The engine refuses to write more. */
#define HVE_MAX_SIGNATURE (HVE_MAX_KEY_BITS / 8)
#define HVE_MAX_ENVELOPE_OVERHEAD 4096 /* An envelope is at most this much longer than its content. */
#define HVE_MAX_SEALED(length) ((length) + HVE_MAX_ENVELOPE_OVERHEAD)
/* Opening never gives more than the envelope's length. */

#define HVE_DIGEST_LENGTH 32

/* The record of HVE_GetCertInfo. Texts are GBK with their NUL, cut on a character boundary if longer. */
typedef struct HVE_CERT_INFO {
  uint8_t version; /* 1 to 3 */
  uint8_t reserved1;
  char serialNumber[128]; /* upper-case hexadecimal */
  uint16_t publicKeyBits;
  char signatureAlgorithm[64]; /* "sha256WithRSAEncryption" */
  uint8_t reserved2[5060];
  char notBefore[64]; /* "YYYYMMDDhhmmss", UTC */
  char notAfter[64];
  char publicKeyAlgorithm[256]; /* "rsaEncryption" */
  char subjectCommonName[256];
  char issuerCommonName[256];
  char subjectOrganization[256];
  char subject[20304]; /* the whole subject, as "CN=...,O=...,C=..." */
} HVE_CERT_INFO;

#define HVE_CERT_INFO_SIZE 26712
HVE_STATIC_ASSERT(sizeof(HVE_CERT_INFO) == HVE_CERT_INFO_SIZE, "the record's size is fixed");
HVE_STATIC_ASSERT(
    offsetof(HVE_CERT_INFO, serialNumber) == 2 && offsetof(HVE_CERT_INFO, publicKeyBits) == 130 &&
        offsetof(HVE_CERT_INFO, signatureAlgorithm) == 132 && offsetof(HVE_CERT_INFO, notBefore) == 5256 &&
        offsetof(HVE_CERT_INFO, notAfter) == 5320 && offsetof(HVE_CERT_INFO, publicKeyAlgorithm) == 5384 &&
        offsetof(HVE_CERT_INFO, subjectCommonName) == 5640 &&
        offsetof(HVE_CERT_INFO, issuerCommonName) == 5896 &&
        offsetof(HVE_CERT_INFO, subjectOrganization) == 6152 && offsetof(HVE_CERT_INFO, subject) == 6408,
    "the fields' offsets are fixed");

typedef struct HVE_SESSION_DATA* HVE_SESSION;

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a session over a key store (for opening envelopes and signing) and a root store (for
 * HVE_VerifyCertificate). reserved must be 0. *session is set on HVE_OK only. */
int32_t HVE_CALL HVE_InitialSession(HVE_SESSION* session, int32_t keyType, const char* keyLocation,
                                    const char* keyPassword, uint32_t reserved, int32_t rootType,
                                    const char* rootLocation, const char* rootPassword);

/* Ends the session and wipes its key. A NULL session is HVE_ERR_PARAMETER. */
int32_t HVE_CALL HVE_ClearSession(HVE_SESSION session);

/* The DER certificate of a store: a key store's own, or a peer store's. *length in and out, as above. */
int32_t HVE_CALL HVE_GetSelfCertificate(HVE_SESSION session, int32_t type, const char* location,
                                        const char* password, uint8_t* certificate, uint16_t* length);

int32_t HVE_CALL HVE_SetConfiguration(HVE_SESSION session, uint32_t setting);

/* HVE_OK when the certificate has a chain to the root store, and, after HVE_CONFIG_CHECK_DATES, every
 * certificate of the chain is within its dates. */
int32_t HVE_CALL HVE_VerifyCertificate(HVE_SESSION session, const uint8_t* certificate, uint16_t length);

/* HVE_SEAL: seals input for the certificate's key; output needs HVE_MAX_SEALED(inputLength) bytes.
 * HVE_OPEN: opens an envelope with the session's key (certificate NULL, length 0); output needs inputLength
 * bytes. *outputLength is set to what was written. Nothing is written on a failure. */
int32_t HVE_CALL HVE_Envelope(HVE_SESSION session, int32_t operation, const uint8_t* input,
                              int32_t inputLength, uint8_t* output, int32_t* outputLength,
                              const uint8_t* certificate, uint16_t certificateLength);

/* The same; any cipher parameter gives the same envelope format. */
int32_t HVE_CALL HVE_EnvelopeEx(HVE_SESSION session, int32_t operation, const uint8_t* input,
                                int32_t inputLength, uint8_t* output, int32_t* outputLength,
                                const uint8_t* certificate, uint16_t certificateLength,
                                uint32_t cipherParameter);

/* Signs with the session's key; signature needs HVE_MAX_SIGNATURE bytes. */
int32_t HVE_CALL HVE_SignData(HVE_SESSION session, const uint8_t* data, int32_t length, uint16_t algorithm,
                              uint8_t* signature, int32_t* signatureLength);

int32_t HVE_CALL HVE_VerifySignData(HVE_SESSION session, const uint8_t* data, int32_t length,
                                    uint16_t algorithm, const uint8_t* signature, int32_t signatureLength,
                                    const uint8_t* certificate, uint16_t certificateLength);

/* *length: the capacity in, the digest's length out. */
int32_t HVE_CALL HVE_Digest(HVE_SESSION session, const uint8_t* data, int32_t length, uint32_t algorithm,
                            uint8_t* digest, int32_t* digestLength);

/* *outputLength: the capacity in, the length out. The text gets no NUL. HVE_PEMDecode takes the Base64
 * alphabet, "=" and line breaks, and refuses anything else. */
int32_t HVE_CALL HVE_PEMEncode(HVE_SESSION session, const uint8_t* input, int32_t inputLength, char* output,
                               int32_t* outputLength);
int32_t HVE_CALL HVE_PEMDecode(HVE_SESSION session, const char* input, int32_t inputLength, uint8_t* output,
                               int32_t* outputLength);

int32_t HVE_CALL HVE_GetCertInfo(HVE_SESSION session, const uint8_t* certificate, uint16_t length,
                                 HVE_CERT_INFO* info);

/* The certificate's unique id: the upper-case hexadecimal SHA-1 of its DER, 40 characters and a NUL.
 * *length: the capacity in, not counting the NUL; the text's length out. */
int32_t HVE_CALL HVE_GetCertUniqueID(HVE_SESSION session, const uint8_t* certificate, uint16_t length,
                                     char* uniqueId, uint16_t* uniqueIdLength);

/* Searches the directory at url ("ldap://host[:port][/base DN]"; NULL or "" for the built-in default) for an
 * entry whose cn is value, and gives its userCertificate. Without a base DN, the server's first naming
 * context is searched. */
int32_t HVE_CALL HVE_GetCertificate(HVE_SESSION session, const char* value, const char* url,
                                    uint8_t* certificate, uint16_t* length);

/* Writes the key store anew under the new password. The file is replaced in one step: on any failure the
 * old file stays as it was. */
int32_t HVE_CALL HVE_ChangePassword(HVE_SESSION session, int32_t type, const char* location,
                                    const char* oldPassword, const char* newPassword);

#ifdef __cplusplus
}
#endif

#endif
