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
#define TS_ERR_TRANSPORT 0x82060002u        /* Bad URL, no connection, or no whole and successful answer. */
#define TS_ERR_DATA_TOO_LONG 0x82060003u    /* More than TS_MAX_DATA bytes to stamp. */
#define TS_ERR_BUFFER_TOO_SMALL 0x82060006u /* *outLen holds the capacity needed. */
#define TS_ERR_REQUEST_TOO_LONG 0xFFFFFFFEu /* Cannot happen within TS_MAX_DATA. */
#define TS_ERR_ENCODE 0xFFFFFFFFu           /* No data to stamp, or no memory. */

#define TS_FLAG_EXTENSION 1u /* Adds the request's one extension. Other bits are ignored. */

#define TS_MAX_DATA 256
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

#ifdef __cplusplus
}
#endif

#endif
