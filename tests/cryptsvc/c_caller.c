/* The public headers compile as C. */
#include <Holvane.h>
#include <Kvracrpt.h>
#include <teskencode.h>

int32_t size_query_from_c(int32_t* length) {
  *length = 0;
  return Encode_Tesk(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, length) | (sizeof(TCertInfoRec) != 1414) |
         (sizeof(HVE_CERT_INFO) != HVE_CERT_INFO_SIZE);
}
