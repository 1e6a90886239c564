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
 *
 * Each result file is written beside its name and takes the place of the file of that name only once it is
 * whole; the two files of one call take their places both or neither. So a call that fails leaves the files
 * it names as they were, and an output may name an input. Two outputs of one call whose names lead to one
 * file, in any of its spellings, are refused with ERR_WRITE_SIGNATURE or ERR_WRITE_FILE.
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
 * the input's name with "__tmp.qmr" added, exists while the call runs; OutputFile may not name it. */
int32_t KVRA_CALL KVRA_GetTimeStamp(const char* Url, uint32_t Reserved, uint32_t Flags, const char* ExtMarker,
                                    const char* InputFile, const char* OutputFile);

/* Encodes the five files' contents with teskencode into OutputFile. No input may be NULL. */
int32_t KVRA_CALL KVRA_Encode_TeskFile(const char* Input1, const char* Input2, const char* Input3,
                                       const char* Input4, const char* Input5, const char* OutputFile);

#ifdef __cplusplus
}
#endif

/* ---------------------------------------------------------------------------------------------------------
 * The request client: one exchange with the filing service on a worker thread of its own.
 *
 * The caller fills a TClientRequestRec, sets CancelState to csRunning and calls ClientRequest. The
 * worker reaches the dispatcher (directly or through the proxy), which names a service; it greets that
 * service with the request code and carries the request out; docs/formats.md has the bytes. The outcome is
 * in Result, Message and Data. Synchronous requests return when it is final; asynchronous ones return at once
 * and end with a completion message to Wnd: Msg with wParam 0 and lParam the record's address.
 *
 * While it runs, the worker posts progress messages to Wnd (when Wnd and Msg are both 1 or more): Msg with
 * wParam a TProcessInfo that the receiver gives back through FreeProcessInfoMem, and lParam 0. On POSIX a
 * window is the address of a platform MessageWindow record.
 *
 * Result is -1 while the request runs and final once it is not; Message and Data are complete by then. The
 * record must stay valid, and unchanged but for CancelState, until then. Message and Data are library blocks:
 * the caller gives them back through FreeReturnedMem, never its own allocator. Several requests may run at
 * once on different records.
 */

#define ERR_CONNECT 0x77781002            /* The service was not reached; Message says why. */
#define ERR_SEND 0x77781003               /* A header, payload or file was not sent whole. */
#define ERR_RECEIVE 0x77781004            /* No reply header in time, or a file not received whole. */
#define ERR_ITEM_DATA_MISSING 0x77781005  /* A feedback item without its data file. */
#define ERR_ITEM_TOKEN_MISSING 0x77781006 /* A feedback data file without its token file. */
#define ERR_PARAMETER 0x77791001          /* Bad request parameters. */
/* ERR_CONNECTION_BROKEN is also a malformed reply, an acknowledgement or end mark not sent, or a feedback
 * item source that failed. */

#define KVRA_RESULT_RUNNING (-1)
#define KVRA_RESULT_GAVE_UP (-2) /* The synchronous wait ran out of WaitTicks. */
#define KVRA_RESULT_CANCELLED (-3)

/* Request codes. Any other is a custom request, carried out by the caller's Handler. */
enum TRequestCode {
  rcUploadDeclaration = 1101,
  rcReceiveFeedback = 1102,
  rcSendText = 1103,
  rcReceiveByPeriod = 1104,
  rcUploadFeedback = 1105,
  rcUploadFile = 1106,
  rcAcknowledge = 4001 /* The service took an item of 1105. */
};

enum TCancelState { csRunning = 2000, csCancelAcknowledged = 2001, csCancelRequested = 2009 };

enum TProxyKind {
  pkSocks5 = 1080,     /* RFC 1928, with the user and password of RFC 1929 */
  pkHttpConnect = 8080 /* no login */
};

#define KVRA_NODE_SIDE_FILES 2 /* TCipherNode.Flags of 1101's first node: make the side files. */

#define KVRA_UPLOAD_FOLDER 0
#define KVRA_UPLOAD_LIST 1

typedef struct TClientRequestRec TClientRequestRec;
typedef void(KVRA_CALL* TRequestHandler)(TClientRequestRec* Request);
typedef void(KVRA_CALL* TIdleProc)(void);

typedef struct TProxyRec {
  int32_t Kind;     /* TProxyKind */
  const char* Host; /* dotted IPv4 */
  int32_t Port;
  const char* User; /* SOCKS5 only: at most 255 bytes each */
  const char* Password;
} TProxyRec;

/* One step of a chain: its first eleven values after Reserved are those of KVRA_EncryptFile (uploads) or
 * KVRA_DecryptFile (downloads), Flags their last; the chain runs from the first node on. */
typedef struct TCipherNode {
  int32_t Reserved;
  uint32_t CipherParam;
  uint32_t SignAlgorithm;
  int32_t RootStoreType;
  const char* RootLocation;
  const char* RootPassword;
  int32_t KeyStoreType;
  const char* KeyLocation;
  const char* KeyPassword;
  int32_t PeerStoreType;
  const char* PeerLocation;
  const char* PeerPassword;
  uint16_t Flags; /* KVRA_FLAG_CHECK_PEER, and KVRA_NODE_SIDE_FILES */
  struct TCipherNode* Next;
} TCipherNode;

struct TClientRequestRec {
  int32_t Reserved;
  int32_t Code;           /* TRequestCode, or a custom code */
  void* Params;           /* the request's parameters, below */
  const TProxyRec* Proxy; /* NULL: direct */
  const char* ServerAddr; /* the dispatcher, dotted IPv4 */
  int32_t ServerPort;
  TRequestHandler Handler; /* custom requests: runs on the worker thread once the service is greeted */
  int32_t Socket;          /* custom requests: the greeted connection, blocking; the worker closes it */
  int32_t HandlerStatus;   /* custom requests: 0 before the handler runs, then the handler's */
  int32_t CancelState;     /* TCancelState */
  const TCipherNode* CipherChain;
  const char* Token; /* the client's identity, in every request header */
  void* Wnd;         /* receives progress and completion messages; NULL for none */
  uint32_t Msg;
  int32_t WaitTicks; /* synchronous: give up after that many checks, one each 1.2 s; 0 or less: never */
  uint8_t Async;     /* bit 0: asynchronous; ClientRequest clears the others */
  int32_t Result;    /* KVRA_RESULT_, 0, the service's reply code or a status */
  char* Message;     /* library text or NULL: the service's message or the library's own */
  void* Data;        /* library block or NULL: 1101 a text, 1102 and 1104 a TResultItem list, 1105 a
                        TUploadResult */
};

/* Progress: Count items handled so far and a text. */
typedef struct TProcessInfo {
  int32_t Count;
  int32_t Reserved;
  char* Text;
} TProcessInfo;

typedef struct TResultItem {
  char* Token;
  char* FileName;
  int32_t Result; /* 0, or why this file failed */
  struct TResultItem* Next;
  char* Companion; /* 1105 list items only */
} TResultItem;

typedef struct TUploadResult {
  int32_t DoneCount;
  TResultItem* Done; /* accepted */
  int32_t FailedCount;
  TResultItem* Failed;
  int32_t Reserved;
} TUploadResult;

/* Params of 1101. With a chain whose first node asks for KVRA_NODE_SIDE_FILES, DeclFile gets ".env", ".sig",
 * ".dj" and ".pem" files beside it, the last a time stamp from TsUrl. */
typedef struct TUploadDeclParams {
  int32_t HeaderCode;
  const char* DeclFile; /* its name at most 45 bytes */
  const char* TsUrl;
  uint32_t TsPassThrough;
} TUploadDeclParams;

/* Params of 1102. Dates are days since 1899-12-30, with the time of day as the fraction. */
typedef struct TFeedbackQuery {
  const char* Id1; /* one of the two may be NULL */
  const char* Id2;
  double Since;
  const char* OutputDir; /* the files go to OutputDir\token\ */
} TFeedbackQuery;

/* Params of 1104. */
typedef struct TPeriodQuery {
  int32_t HeaderCode;
  int32_t Unused;
  double FromTime;
  double ToTime;
  char Kind;
  const char* OutputDir;
} TPeriodQuery;

/* Params of 1105. */
typedef struct TFeedbackUpload {
  uint32_t Kind; /* KVRA_UPLOAD_FOLDER: Source is a folder's path; KVRA_UPLOAD_LIST: a TUploadItemIn list */
  const void* Source;
} TFeedbackUpload;

typedef struct TUploadItemIn {
  const char* Token;
  const char* DataFile;
  int32_t Unused;
  const struct TUploadItemIn* Next;
  const char* CompanionFile; /* NULL for none */
} TUploadItemIn;

/* On POSIX the records have their natural layout. */
#if defined(_WIN32) && !defined(_WIN64)
KVRA_STATIC_ASSERT(
    sizeof(TClientRequestRec) == 76 && offsetof(TClientRequestRec, Code) == 4 &&
        offsetof(TClientRequestRec, Params) == 8 && offsetof(TClientRequestRec, Proxy) == 12 &&
        offsetof(TClientRequestRec, ServerAddr) == 16 && offsetof(TClientRequestRec, ServerPort) == 20 &&
        offsetof(TClientRequestRec, Handler) == 24 && offsetof(TClientRequestRec, Socket) == 28 &&
        offsetof(TClientRequestRec, HandlerStatus) == 32 && offsetof(TClientRequestRec, CancelState) == 36 &&
        offsetof(TClientRequestRec, CipherChain) == 40 && offsetof(TClientRequestRec, Token) == 44 &&
        offsetof(TClientRequestRec, Wnd) == 48 && offsetof(TClientRequestRec, Msg) == 52 &&
        offsetof(TClientRequestRec, WaitTicks) == 56 && offsetof(TClientRequestRec, Async) == 60 &&
        offsetof(TClientRequestRec, Result) == 64 && offsetof(TClientRequestRec, Message) == 68 &&
        offsetof(TClientRequestRec, Data) == 72,
    "the request record's fields are where callers expect them");
KVRA_STATIC_ASSERT(sizeof(TProxyRec) == 20 && offsetof(TProxyRec, Host) == 4 &&
                       offsetof(TProxyRec, Port) == 8 && offsetof(TProxyRec, User) == 12 &&
                       offsetof(TProxyRec, Password) == 16,
                   "a proxy's fields are where callers expect them");
KVRA_STATIC_ASSERT(
    sizeof(TCipherNode) == 56 && offsetof(TCipherNode, CipherParam) == 4 &&
        offsetof(TCipherNode, SignAlgorithm) == 8 && offsetof(TCipherNode, RootStoreType) == 12 &&
        offsetof(TCipherNode, RootLocation) == 16 && offsetof(TCipherNode, RootPassword) == 20 &&
        offsetof(TCipherNode, KeyStoreType) == 24 && offsetof(TCipherNode, KeyLocation) == 28 &&
        offsetof(TCipherNode, KeyPassword) == 32 && offsetof(TCipherNode, PeerStoreType) == 36 &&
        offsetof(TCipherNode, PeerLocation) == 40 && offsetof(TCipherNode, PeerPassword) == 44 &&
        offsetof(TCipherNode, Flags) == 48 && offsetof(TCipherNode, Next) == 52,
    "a cipher node's fields are where callers expect them");
KVRA_STATIC_ASSERT(sizeof(TProcessInfo) == 12 && offsetof(TProcessInfo, Reserved) == 4 &&
                       offsetof(TProcessInfo, Text) == 8,
                   "a progress record's fields are where callers expect them");
KVRA_STATIC_ASSERT(sizeof(TResultItem) == 20 && offsetof(TResultItem, FileName) == 4 &&
                       offsetof(TResultItem, Result) == 8 && offsetof(TResultItem, Next) == 12 &&
                       offsetof(TResultItem, Companion) == 16 && sizeof(TUploadResult) == 20 &&
                       offsetof(TUploadResult, Done) == 4 && offsetof(TUploadResult, FailedCount) == 8 &&
                       offsetof(TUploadResult, Failed) == 12 && offsetof(TUploadResult, Reserved) == 16,
                   "the result records' fields are where callers expect them");
KVRA_STATIC_ASSERT(sizeof(TUploadDeclParams) == 16 && offsetof(TUploadDeclParams, DeclFile) == 4 &&
                       offsetof(TUploadDeclParams, TsUrl) == 8 &&
                       offsetof(TUploadDeclParams, TsPassThrough) == 12,
                   "a declaration upload's fields are where callers expect them");
KVRA_STATIC_ASSERT(sizeof(TFeedbackQuery) == 24 && offsetof(TFeedbackQuery, Id2) == 4 &&
                       offsetof(TFeedbackQuery, Since) == 8 && offsetof(TFeedbackQuery, OutputDir) == 16,
                   "a feedback query's fields are where callers expect them");
KVRA_STATIC_ASSERT(sizeof(TPeriodQuery) == 32 && offsetof(TPeriodQuery, Unused) == 4 &&
                       offsetof(TPeriodQuery, FromTime) == 8 && offsetof(TPeriodQuery, ToTime) == 16 &&
                       offsetof(TPeriodQuery, Kind) == 24 && offsetof(TPeriodQuery, OutputDir) == 28,
                   "a period query's fields are where callers expect them");
KVRA_STATIC_ASSERT(sizeof(TFeedbackUpload) == 8 && offsetof(TFeedbackUpload, Source) == 4 &&
                       sizeof(TUploadItemIn) == 20 && offsetof(TUploadItemIn, DataFile) == 4 &&
                       offsetof(TUploadItemIn, Unused) == 8 && offsetof(TUploadItemIn, Next) == 12 &&
                       offsetof(TUploadItemIn, CompanionFile) == 16,
                   "a feedback upload's fields are where callers expect them");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the request. Synchronous: returns when it has ended, calling Idle (if given) about every 200 ms
 * meanwhile, on this thread; Idle may call CancelRequest. Reserved is not read. */
void KVRA_CALL ClientRequest(uint32_t Reserved, TClientRequestRec* Request, TIdleProc Idle);

/* Asks the worker to stop between two files (1102, 1104, 1105: Result -3); other requests are cancelled only
 * as they end. Waits up to a minute for the worker to see it: true when it did. False at once when
 * CancelState is no TCancelState. */
uint8_t KVRA_CALL CancelRequest(TClientRequestRec* Request);

/* Gives back Message and Data and sets both to NULL. A Data that a custom handler stored is not freed. */
uint8_t KVRA_CALL FreeReturnedMem(TClientRequestRec* Request);

/* Gives back a progress message's record and its text. */
uint8_t KVRA_CALL FreeProcessInfoMem(TProcessInfo* Info);

#ifdef __cplusplus
}
#endif

#endif
