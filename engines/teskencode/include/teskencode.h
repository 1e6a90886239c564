/* teskencode: packs five byte strings into one block.
 *
 * The block is the five inputs in order, each as its length (4 bytes, little-endian) followed by its bytes:
 * 20 bytes more than the inputs together. An input may be empty; its pointer may then be NULL.
 *
 * Called with a NULL output, Encode_Tesk sets *outputLength to the length of the block. Called with an output
 * of at least *outputLength bytes, it writes the block and sets *outputLength to its length.
 */
#ifndef TESKENCODE_H
#define TESKENCODE_H

#include <stdint.h>

#ifdef _WIN32
#define TESK_CALL __stdcall
#else
#define TESK_CALL
#endif

#define TESK_OK 0
#define TESK_ERR_PARAMETER ((int32_t)0x82050001) /* A negative length, or NULL for a non-empty input. */
#define TESK_ERR_BUFFER_TOO_SMALL ((int32_t)0x82050002) /* *outputLength is set to the length needed. */
#define TESK_ERR_TOO_LARGE ((int32_t)0x82050003)        /* The block would be 2 GiB or more. */

#define TESK_INPUTS 5
#define TESK_LENGTH_FIELD 4

#ifdef __cplusplus
extern "C" {
#endif

int32_t TESK_CALL Encode_Tesk(const uint8_t* data1, int32_t length1, const uint8_t* data2, int32_t length2,
                              const uint8_t* data3, int32_t length3, const uint8_t* data4, int32_t length4,
                              const uint8_t* data5, int32_t length5, uint8_t* output, int32_t* outputLength);

#ifdef __cplusplus
}
#endif

#endif
