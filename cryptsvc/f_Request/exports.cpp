// The request client's exports. Nothing thrown gets past them.
#include "cryptsvc/f_Request/request_thread.h"
#include "cryptsvc/f_Request/results.h"
#include "cryptsvc/include/Kvracrpt.h"

extern "C" {

void KVRA_CALL ClientRequest(uint32_t /*Reserved*/, TClientRequestRec* Request, TIdleProc Idle) {
  if (!Request) return;
  try {
    cryptsvc::run_client_request(Request, Idle, cryptsvc::Limits{});
  } catch (...) {
    // Only a thread that cannot be started throws, and then Result says so already.
  }
}

uint8_t KVRA_CALL CancelRequest(TClientRequestRec* Request) {
  return Request && cryptsvc::cancel_request(Request, cryptsvc::Limits{}) ? 1 : 0;
}

uint8_t KVRA_CALL FreeReturnedMem(TClientRequestRec* Request) {
  if (Request) cryptsvc::free_returned_mem(Request);
  return 1;
}

uint8_t KVRA_CALL FreeProcessInfoMem(TProcessInfo* Info) {
  cryptsvc::FreeProcessInfo(Info);
  return 1;
}

}  // extern "C"
