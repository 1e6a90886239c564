/* Kvracrpt: signed envelopes of files for one recipient, certificates, PEM text, digests and time stamps,
 * through the crypto engine Holvane (Holvane.h says what its stores, formats and statuses are).
 *
 * Every function returns a status: 0 for success, one of the codes below, or the engine's, the time-stamp
 * library's or the encoder's status unchanged. Each call opens an engine session of its own and closes it;
 * nothing outlives a call, and calls may run on several threads at once. Every buffer belongs to the caller.
 * Texts and file names are GBK, and a NULL password is "".
 *
 * A store is a triple (type, location, password). For type KVRA_STORE_FILE the location must name an
 * existing file; other types go to the engine as they are.
 *
 * The container, for one recipient (all numbers 4 bytes, little-endian; E and S the envelope's and the
 * signature's lengths):
 *   combined       2, E, cipher parameter, envelope, signature algorithm, signature  (16 + E + S bytes)
 *   split          file one: 2, cipher parameter, envelope; file two: 2, signature algorithm, signature
 *   old, combined  E, envelope, signature (signature algorithm 2, cipher parameter 0)
 *   old, split     the envelope alone, and the signature alone
 * The signature is made over the plain file's bytes with the sender's key.
 */
#ifndef KVRACRPT_H
#define KVRACRPT_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define KVRA_CALL __stdcall
#else
#define KVRA_CALL
#endif

#ifdef __cplusplus
#define KVRA_STATIC_ASSERT static_assert
#else
#define KVRA_STATIC_ASSERT _Static_assert
#endif

#define ERR_ROOT_STORE_FILE_MISSING 0x77770001 /* A root store of type 2 is no existing file. */
#define ERR_KEY_STORE_FILE_MISSING 0x77770003  /* A key store of type 2 is no existing file. */
#define ERR_PEER_STORE_FILE_MISSING 0x77770005 /* A peer store of type 2 is no existing file. */
#define ERR_INPUT_FILE_MISSING 0x77770007      /* The container file is missing. */
#define ERR_SIGNATURE_FILE_MISSING 0x77770008  /* The separate signature file is missing. */
#define ERR_PLAIN_FILE_MISSING 0x77770009      /* The plain file is missing. */
#define ERR_ENCODE_INPUT_MISSING 0x7777000A    /* An encoder input is NULL or missing. */
#define ERR_READ_INPUT 0x77771001        /* The container cannot be read, or is too short for its fields. */
#define ERR_WRITE_OUTPUT 0x77771002      /* The container or envelope file was not written whole. */
#define ERR_READ_SIGNATURE 0x77771003    /* The signature file cannot be read, or is too short. */
#define ERR_WRITE_SIGNATURE 0x77771004   /* The signature file was not written whole. */
#define ERR_READ_FILE 0x77771007         /* An input file cannot be read whole. */
#define ERR_WRITE_FILE 0x77771008        /* A result file was not written whole. */
#define ERR_SAVE_CERT 0x77771009         /* The certificate file was not written whole. */
#define ERR_WRITE_ENCODED 0x7777100A     /* The encoded result was not written whole. */
#define ERR_CONNECTION_BROKEN 0x77781001 /* KVRA_GetCertFromCA: its output file was not written whole. */
#define ERR_OUT_OF_MEMORY 0x77791002     /* No memory for the data. */
#define ERR_TS_REPLY_TOO_SHORT ((int32_t)0x82060028) /* The time-stamp answer has 10 bytes or fewer. */

#define KVRA_STORE_FILE 2

#define KVRA_MODE_COMBINED 1 /* Any other value but KVRA_MODE_SPLIT means this too. */
#define KVRA_MODE_SPLIT 2
#define KVRA_FLAG_CHECK_PEER 1 /* First check the peer against the root store, dates included. */

#define KVRA_SIGN_DEFAULT 3 /* What a signature or digest algorithm of 0 becomes. */

#define KVRA_ENGINE_INFO_SIZE 26712 /* The room for KVRA_GetCertInfoEx's engine record. */

/* What KVRA_GetCertInfo tells of a store's certificate. Texts end with a NUL; one that the engine gives
 * longer is cut at a character's boundary. */
typedef struct TCertInfoRec {
  uint8_t Version;
  char SerialNumber[129]; /* hexadecimal */
  uint16_t KeyBits;
  char UniqueId[128];
  uint16_t UniqueIdLength; /* the length of UniqueId's text */
  char NotBefore[64];      /* "YYYYMMDDhhmmss", UTC */
  char NotAfter[64];
  char SubjectName[256]; /* the subject's common name */
  char IssuerName[256];  /* the issuer's common name */
  char Subject[512];     /* the whole subject */
} TCertInfoRec;

KVRA_STATIC_ASSERT(sizeof(TCertInfoRec) == 1414, "the record's size is fixed");
KVRA_STATIC_ASSERT(offsetof(TCertInfoRec, KeyBits) == 130 && offsetof(TCertInfoRec, UniqueId) == 132 &&
                       offsetof(TCertInfoRec, UniqueIdLength) == 260 &&
                       offsetof(TCertInfoRec, NotBefore) == 262 &&
                       offsetof(TCertInfoRec, SubjectName) == 390 && offsetof(TCertInfoRec, Subject) == 902,
                   "the record's fields are where callers expect them");

#ifdef __cplusplus
extern "C" {
#endif

/* Seals PlainFile for the peer's certificate and signs it with the key store's key, into ContainerFile (mode
 * 1), or ContainerFile and SignatureFile (mode 2). CipherParam 0 or any other value give the same envelope
 * and are kept in the container; SignAlgorithm 0 is 3. Flags: KVRA_FLAG_CHECK_PEER. */
int32_t KVRA_CALL KVRA_EncryptFile(uint32_t CipherParam, uint32_t SignAlgorithm, int32_t RootStoreType,
                                   const char* RootLocation, const char* RootPassword, int32_t KeyStoreType,
                                   const char* KeyLocation, const char* KeyPassword, int32_t PeerStoreType,
                                   const char* PeerLocation, const char* PeerPassword,
                                   const char* ContainerFile, const char* SignatureFile,
                                   const char* PlainFile, uint16_t Mode, uint16_t Flags);

/* Opens a container with the key store's key and checks its signature with the peer's certificate; only then
 * is PlainFile written. CipherParam and SignAlgorithm are not read: the container has them. Mode 2 reads the
 * split files of KVRA_EncryptFile. */
int32_t KVRA_CALL KVRA_DecryptFile(uint32_t CipherParam, uint32_t SignAlgorithm, int32_t RootStoreType,
                                   const char* RootLocation, const char* RootPassword, int32_t KeyStoreType,
                                   const char* KeyLocation, const char* KeyPassword, int32_t PeerStoreType,
                                   const char* PeerLocation, const char* PeerPassword,
                                   const char* ContainerFile, const char* SignatureFile,
                                   const char* PlainFile, uint16_t Mode, uint16_t Flags);

/* KVRA_EncryptFile for the old layouts. CipherParam, SignAlgorithm and PeerPassword are not read; the peer
 * store is always read as a file. */
int32_t KVRA_CALL KVRA_EncryptFile_Old(uint32_t CipherParam, uint32_t SignAlgorithm, int32_t RootStoreType,
                                       const char* RootLocation, const char* RootPassword,
                                       int32_t KeyStoreType, const char* KeyLocation, const char* KeyPassword,
                                       int32_t PeerStoreType, const char* PeerLocation,
                                       const char* PeerPassword, const char* ContainerFile,
                                       const char* SignatureFile, const char* PlainFile, uint16_t Mode,
                                       uint16_t Flags);

/* Writes the raw envelope and the raw signature of a combined container, of either layout. A NULL output is
 * the container's name with ".env" or ".sig" added. */
int32_t KVRA_CALL KVRA_DivideEncryptFile(const char* ContainerFile, const char* EnvelopeFile,
                                         const char* SignatureFile);

int32_t KVRA_CALL KVRA_ChangePassword(int32_t StoreType, const char* Location, const char* OldPassword,
                                      const char* NewPassword);

/* Fills the record from the store's certificate. */
int32_t KVRA_CALL KVRA_GetCertInfo(int32_t StoreType, const char* Location, const char* Password,
                                   TCertInfoRec* Info);

/* The engine's own record for the store's certificate, into KVRA_ENGINE_INFO_SIZE bytes. */
int32_t KVRA_CALL KVRA_GetCertInfoEx(int32_t StoreType, const char* Location, const char* Password,
                                     void* EngineInfo);

/* Looks the value up in the directory at Url (NULL: the built-in default) and writes the certificate's DER
 * to OutputFile. */
int32_t KVRA_CALL KVRA_GetCertFromCA(const char* Url, const char* Value, const char* OutputFile);

/* The store's DER certificate. *Length is the capacity in and the length out; a NULL Certificate with a
 * length of 0 asks for the length. */
int32_t KVRA_CALL KVRA_GetCertFromDevice(int32_t StoreType, const char* Location, const char* Password,
                                         uint8_t* Certificate, uint16_t* Length);

/* Writes the store's DER certificate to OutputFile, replacing it. */
int32_t KVRA_CALL KVRA_SaveCertToFile(int32_t StoreType, const char* Location, const char* Password,
                                      const char* OutputFile);

/* The engine's PEM text. *Length is the capacity in and the length out; the text gets no NUL. */
int32_t KVRA_CALL KVRA_PEMEncode(const uint8_t* Data, int32_t DataLength, char* Text, int32_t* Length);
int32_t KVRA_CALL KVRA_PEMDecode(const char* Text, int32_t TextLength, uint8_t* Data, int32_t* Length);
int32_t KVRA_CALL KVRA_PEMEncode_File(const char* InputFile, const char* OutputFile);

/* The file's digest, raw or as PEM text. An algorithm whose low 16 bits are 0 gets 3 there. */
int32_t KVRA_CALL KVRA_Digest(const char* InputFile, const char* OutputFile, uint32_t Algorithm);
int32_t KVRA_CALL KVRA_DigestPEM(const char* InputFile, const char* OutputFile, uint32_t Algorithm);

/* Stamps the file's digest at the time-stamp server Url and writes the server's answer text to OutputFile.
 * Reserved, Flags and ExtMarker go to VelmoTimeStamp's GetTimeStamp; ExtMarker may be NULL. A work file,
 * the input's name with "__tmp.qmr" added, exists while the call runs. */
int32_t KVRA_CALL KVRA_GetTimeStamp(const char* Url, uint32_t Reserved, uint32_t Flags, const char* ExtMarker,
                                    const char* InputFile, const char* OutputFile);

/* Encodes the five files' contents with teskencode into OutputFile. No input may be NULL. */
int32_t KVRA_CALL KVRA_Encode_TeskFile(const char* Input1, const char* Input2, const char* Input3,
                                       const char* Input4, const char* Input5, const char* OutputFile);

#ifdef __cplusplus
}
#endif

#endif
