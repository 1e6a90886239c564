/* The request client's records and exports, as a C program sees them. */
#include <Kvracrpt.h>

int request_record_from_c(TClientRequestRec* request, const char* text) {
  request->Code = rcSendText;
  request->Params = (void*)text;
  request->CancelState = csRunning;
  request->Async = 1;
  ClientRequest(0, request, NULL);
  return request->Result;
}
