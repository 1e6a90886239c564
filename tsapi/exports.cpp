// The exported functions. They check the caller's limits, call the layers below and hand out the text.

#include "tsapi/include/VelmoTimeStamp.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "tsapi/answer_reading.h"
#include "tsapi/request.h"
#include "tsapi/text_output.h"
#include "tsapi/transport.h"

namespace {

// More than enough: TS_MAX_REQUEST_TEXT's 430 characters are 416 of Base64 and seven line ends,
// thus at most 312 bytes of DER.
constexpr size_t kRequestDerRoom = 1024;

}  // namespace

u32 TS_CALL CreateTSRequest(const u8* data, u32 dataLen, u32 flags, const char* extMarker, char* outText,
                            u32* outLen) {
  return platform::at_boundary(TS_ERR_ENCODE, [&]() -> u32 {
    // 256 bytes pass and 257 do not; a length of zero is left to the encoder.
    if (dataLen > TS_MAX_DATA) return TS_ERR_DATA_TOO_LONG;

    u8 der[kRequestDerRoom];
    i32 der_length = sizeof der;
    const i32 status = tsapi::TS_Create_Req_Der(data, dataLen, flags, extMarker, der, &der_length);
    // The encoder's negative status turns into the public code by wrapping: -1 is 0xFFFFFFFF,
    // TS_ERR_ENCODE, and -2 is 0xFFFFFFFE, TS_ERR_REQUEST_TOO_LONG.
    if (status != 0) return static_cast<u32>(status);

    return tsapi::hand_out_base64({der, static_cast<size_t>(der_length)}, outText, outLen);
  });
}

u32 TS_CALL GetTSReponse(const char* reqText, u32 reqLen, const char* url, i32 timeoutSec, char* outText,
                         u32* outLen) {
  return platform::at_boundary(TS_ERR_TRANSPORT, [&]() -> u32 {
    const std::optional<std::string> body = tsapi::post(url, reqText, reqLen, {.timeout_sec = timeoutSec});
    if (!body) return TS_ERR_TRANSPORT;
    // The result is NUL-terminated text, so a body with a NUL inside is cut there.
    return tsapi::hand_out(platform::up_to_nul(*body), outText, outLen);
  });
}

u32 TS_CALL GetTimeStamp(const u8* data, u32 dataLen, u32 flags, const char* extMarker, const char* url,
                         u32 /*reserved*/, i32 timeoutSec, char* outText, u32* outLen) {
  // The extra byte holds the NUL, which the capacity passed below does not count. After success
  // request_length is the text's length, and goes out as the Content-Length.
  char request[TS_MAX_REQUEST_TEXT + 1];
  u32 request_length = TS_MAX_REQUEST_TEXT;
  const u32 status = CreateTSRequest(data, dataLen, flags, extMarker, request, &request_length);
  // Returning here leaves outText and *outLen untouched and sends nothing.
  if (status != TS_OK) return status;
  return GetTSReponse(request, request_length, url, timeoutSec, outText, outLen);
}

// No limit is checked here; the lengths and a NULL certDer go on unchanged.
u32 TS_CALL VerifyTSValidity(const char* respText, u32 respLen, const u8* certDer, u16 certLen) {
  return platform::at_boundary(TS_ERR_ANSWER,
                               [&] { return tsapi::Verify_TS_Answer(respText, respLen, certDer, certLen); });
}

u32 TS_CALL GetTSInfo(const char* respText, u32 respLen, char* infoOut, u32* infoLen, char* timeOut,
                      u32* timeLen) {
  return platform::at_boundary(TS_ERR_ANSWER, [&] {
    return tsapi::TS_Answer_Info(respText, respLen, infoOut, infoLen, timeOut, timeLen);
  });
}

u32 TS_CALL GetTSDetail(const char* respText, u32 respLen, u32 code, char* outText, u32* outLen) {
  return platform::at_boundary(
      TS_ERR_ANSWER, [&] { return tsapi::TS_Answer_Detail(respText, respLen, code, outText, outLen); });
}
