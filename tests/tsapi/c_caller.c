/* A caller in C, which includes nothing but the public header and links through the import library. */
#include <VelmoTimeStamp.h>

uint32_t create_request_from_c(char* text, uint32_t* length) {
  return CreateTSRequest((const uint8_t*)"abc", 3, 0, 0, text, length);
}
