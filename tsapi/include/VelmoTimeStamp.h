/* VelmoTimeStamp: a client for the time-stamp service.
 *
 * The functions keep nothing between calls and may run on several threads at once. Every buffer belongs to
 * the caller, and no pointer may be NULL unless that is stated.
 *
 * Text outputs (outText, outLen): on entry *outLen is the capacity in characters. The buffer must hold ONE
 * BYTE MORE, for the NUL. On success *outLen is the length of the text. TS_ERR_BUFFER_TOO_SMALL sets *outLen
 * to the capacity needed; any other failure leaves it as it was. No failure writes to outText.
 */
#ifndef VELMO_TIME_STAMP_H
#define VELMO_TIME_STAMP_H

#include <stdint.h>

#ifdef _WIN32
#define TS_CALL __stdcall
#else
#define TS_CALL
#endif

#define TS_OK 0u
#define TS_ERR_ANSWER 0x82060000u    /* The answer does not decode, does not fit, or its signature fails. */
#define TS_ERR_DIGEST 0x82060001u    /* A digest of the answer does not match what it signs. */
#define TS_ERR_TRANSPORT 0x82060002u /* Bad URL, no connection, or no whole and successful answer. */
#define TS_ERR_DATA_TOO_LONG 0x82060003u    /* More than TS_MAX_DATA bytes to stamp. */
#define TS_ERR_DETAIL_CODE 0x82060004u      /* GetTSDetail knows no such code. */
#define TS_ERR_BUFFER_TOO_SMALL 0x82060006u /* *outLen holds the capacity needed. */
#define TS_ERR_REQUEST_TOO_LONG 0xFFFFFFFEu /* Cannot happen within TS_MAX_DATA. */
#define TS_ERR_ENCODE 0xFFFFFFFFu           /* No data to stamp, or no memory. */

#define TS_FLAG_EXTENSION 1u /* Adds the request's one extension. Other bits are ignored. */

#define TS_MAX_DATA 256
#define TS_MAX_ANSWER_DER 5120  /* The readers refuse larger answers. */
#define TS_MAX_REQUEST_TEXT 430 /* A capacity that suffices for every request. */
#define TS_MAX_ANSWER_TEXT 5116 /* A capacity that suffices for every answer. */
#define TS_NO_TIMEOUT 10000     /* This many seconds or more mean no limit. */

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the request to stamp 1 to TS_MAX_DATA bytes, as Base64 in lines of 64 characters, each ended by CR
 * LF. extMarker has no effect and may be NULL. */
uint32_t TS_CALL CreateTSRequest(const uint8_t* data, uint32_t dataLen, uint32_t flags, const char* extMarker,
                                 char* outText, uint32_t* outLen);

/* Posts reqText, up to its NUL, and returns the body of the answer without examining it. reqLen is sent as
 * the Content-Length.
 *
 * url is "http://host[:port]/path". The connection is plain TCP whatever the scheme says. A host that does
 * not begin with a letter must be a dotted IPv4 address that resolves back to a name.
 *
 * The server always has five seconds to answer. Beyond those, timeoutSec limits each single wait; it does not
 * limit the connecting. The answer, headers included, may take up 5,120 bytes. */
uint32_t TS_CALL GetTSReponse(const char* reqText, uint32_t reqLen, const char* url, int32_t timeoutSec,
                              char* outText, uint32_t* outLen);

/* CreateTSRequest and GetTSReponse in one call. reserved is ignored. */
uint32_t TS_CALL GetTimeStamp(const uint8_t* data, uint32_t dataLen, uint32_t flags, const char* extMarker,
                              const char* url, uint32_t reserved, int32_t timeoutSec, char* outText,
                              uint32_t* outLen);

/* The answer readers take the answer text that GetTSReponse gives, with or without its line breaks. Each
 * reading writes certlist.der (the answer's certificates) and cert.der (the last of them) into the current
 * folder, replacing each whole; a failure to write them is ignored. */

/* Checks that the answer's content has the digest that it signs, and that the signature over its attributes
 * is made with the key of certDer (certLen bytes of DER). TS_OK, TS_ERR_DIGEST for a digest that differs, and
 * TS_ERR_ANSWER for anything else, also for a text of more than 5,119 characters without line breaks.
 *
 * With certDer NULL the answer is checked against its own last certificate: that shows that the answer is
 * intact, NOT who made it. Nothing of the certificate itself is checked: not its validity, issuer or chain.
 */
uint32_t TS_CALL VerifyTSValidity(const char* respText, uint32_t respLen, const uint8_t* certDer,
                                  uint16_t certLen);

/* The signing time as "YYYY年MM月DD日hh时mm分ss秒" in GBK (26 characters; years from 50 are of the 1900s, and
 * no time zone is applied) and the first value of the signer's issuer name. The text may be PEM or plain
 * Base64. A too-small capacity for the issuer text is found after timeOut has been written. */
uint32_t TS_CALL GetTSInfo(const char* respText, uint32_t respLen, char* infoOut, uint32_t* infoLen,
                           char* timeOut, uint32_t* timeLen);

#define TS_DETAIL_SIGNING_TIME 1001u       /* as GetTSInfo */
#define TS_DETAIL_ISSUER 1002u             /* as GetTSInfo */
#define TS_DETAIL_CONTENT 1003u            /* the stamped bytes */
#define TS_DETAIL_SIGNER_CERTIFICATE 1004u /* Base64 */
#define TS_DETAIL_CERTIFICATE_CHAIN 1005u  /* the certificates as a certs-only PKCS #7 message, in Base64 */
#define TS_DETAIL_COUNTRY 1006u            /* of the signer's subject */
#define TS_DETAIL_ORGANIZATION 1007u       /* of the signer's subject */
#define TS_DETAIL_ISSUER_PROVINCE 1008u    /* stateOrProvinceName of the signer's issuer */
#define TS_DETAIL_EMAIL 1009u              /* of the signer's subject */

/* One detail of the answer. For the issuer and the content, *outLen is the length up to the first NUL. The
 * certificate and the chain come as Base64 in the lines of CreateTSRequest. A "certificate" of fewer than 50
 * bytes is handed out as it stands, and gives empty names. */
uint32_t TS_CALL GetTSDetail(const char* respText, uint32_t respLen, uint32_t code, char* outText,
                             uint32_t* outLen);

#ifdef __cplusplus
}
#endif

#endif
