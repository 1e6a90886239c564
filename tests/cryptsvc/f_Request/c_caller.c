/* The request client's records and exports, as a C program sees them. */
#include <Kvracrpt.h>

int request_record_from_c(TClientRequestRec* request, const char* text) {
  request->Code = KVRA_RC_SEND_TEXT;
  request->Params = (void*)text;
  request->CancelState = KVRA_CS_RUNNING;
  request->Async = 1;
  ClientRequest(0, request, NULL);
  return request->Result;
}
