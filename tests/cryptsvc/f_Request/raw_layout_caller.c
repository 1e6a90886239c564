/* A 32-bit Windows caller that knows the request client's records only as bytes: it puts every field at the
 * offset that the interface gives it, reads the results back the same way, and includes no header of the
 * library, so that a record laid out wrongly there cannot be laid out the same wrong way here. Slots that the
 * library does not read, and the unused bytes of a slot, hold a pattern. */
#include <stdint.h>
#include <string.h>
#include <winsock2.h>

_Static_assert(sizeof(void*) == 4, "the offsets are those of 32-bit records");

/* The exports, as a caller without the header declares them. */
void __stdcall ClientRequest(uint32_t Reserved, void* Request, void(__stdcall* Idle)(void));
uint8_t __stdcall FreeReturnedMem(void* Request);

enum {
  kUnread = 0x5A5A5A5A,
  kUnusedByte = 0xA5,
  /* the request record */
  kRequestSize = 76,
  kCode = 4,
  kParams = 8,
  kProxy = 12,
  kServerAddr = 16,
  kServerPort = 20,
  kHandler = 24,
  kSocket = 28,
  kHandlerStatus = 32,
  kCancelState = 36,
  kCipherChain = 40,
  kToken = 44,
  kWnd = 48,
  kMsg = 52,
  kWaitTicks = 56,
  kAsync = 60,
  kResult = 64,
  kMessage = 68,
  kData = 72,
  kRunning = 2000,
  /* a proxy */
  kProxySize = 20,
  /* a cipher node: a slot not read, eleven values, the flags in a slot, the next node */
  kNodeSize = 56,
  kNodeValues = 4,
  kNodeFlags = 48,
  kNodeNext = 52,
  /* a feedback query */
  kQuerySize = 24,
  /* a period query */
  kPeriodSize = 32,
  /* a result item */
  kItemToken = 0,
  kItemFileName = 4,
  kItemResult = 8,
  kItemNext = 12,
  kItemCompanion = 16,
  /* an upload list item */
  kUploadItemSize = 20,
  /* an upload result */
  kDoneCount = 0,
  kDone = 4,
  kFailedCount = 8,
  kFailed = 12
};

static void put32(uint8_t* record, size_t offset, uint32_t value) { memcpy(record + offset, &value, 4); }
static void put_pointer(uint8_t* record, size_t offset, const void* pointer) {
  put32(record, offset, (uint32_t)(uintptr_t)pointer);
}
static void put_date(uint8_t* record, size_t offset, double date) { memcpy(record + offset, &date, 8); }
static uint32_t get32(const uint8_t* record, size_t offset) {
  uint32_t value;
  memcpy(&value, record + offset, 4);
  return value;
}
static const uint8_t* get_pointer(const uint8_t* record, size_t offset) {
  return (const uint8_t*)(uintptr_t)get32(record, offset);
}

void raw_fill_request(uint8_t* request, int32_t code, const void* params, const char* server, int32_t port,
                      const char* token) {
  memset(request, kUnusedByte, kRequestSize);
  put32(request, 0, kUnread);
  put32(request, kCode, (uint32_t)code);
  put_pointer(request, kParams, params);
  put_pointer(request, kProxy, NULL);
  put_pointer(request, kServerAddr, server);
  put32(request, kServerPort, (uint32_t)port);
  put_pointer(request, kHandler, NULL);
  put32(request, kSocket, 0);
  put32(request, kHandlerStatus, kUnread);
  put32(request, kCancelState, kRunning);
  put_pointer(request, kCipherChain, NULL);
  put_pointer(request, kToken, token);
  put_pointer(request, kWnd, NULL);
  put32(request, kMsg, 0);
  put32(request, kWaitTicks, 0);
  request[kAsync] = 0; /* the other three bytes of the slot keep the pattern */
  put32(request, kResult, 0);
  put_pointer(request, kMessage, NULL);
  put_pointer(request, kData, NULL);
}

void raw_set_window(uint8_t* request, void* window, uint32_t message) {
  put_pointer(request, kWnd, window);
  put32(request, kMsg, message);
  request[kAsync] = 1;
}

void raw_set_proxy(uint8_t* request, uint8_t* proxy, int32_t kind, const char* host, int32_t port,
                   const char* user, const char* password) {
  put32(proxy, 0, (uint32_t)kind);
  put_pointer(proxy, 4, host);
  put32(proxy, 8, (uint32_t)port);
  put_pointer(proxy, 12, user);
  put_pointer(proxy, 16, password);
  put_pointer(request, kProxy, proxy);
}

/* `values` are the eleven of KVRA_EncryptFile's or KVRA_DecryptFile's first parameters, numbers or texts. */
void raw_set_chain(uint8_t* request, uint8_t* node, const uint32_t values[11], uint16_t flags) {
  memset(node, kUnusedByte, kNodeSize);
  put32(node, 0, kUnread);
  for (size_t i = 0; i < 11; ++i) put32(node, kNodeValues + 4 * i, values[i]);
  memcpy(node + kNodeFlags, &flags, 2);
  put_pointer(node, kNodeNext, NULL);
  put_pointer(request, kCipherChain, node);
}

void raw_fill_feedback_query(uint8_t* query, const char* id1, const char* id2, double since,
                             const char* output_dir) {
  memset(query, kUnusedByte, kQuerySize);
  put_pointer(query, 0, id1);
  put_pointer(query, 4, id2);
  put_date(query, 8, since);
  put_pointer(query, 16, output_dir);
}

void raw_fill_period_query(uint8_t* query, int32_t header_code, double from, double to, char kind,
                           const char* output_dir) {
  memset(query, kUnusedByte, kPeriodSize);
  put32(query, 0, (uint32_t)header_code);
  put32(query, 4, kUnread);
  put_date(query, 8, from);
  put_date(query, 16, to);
  query[24] = (uint8_t)kind; /* the other three bytes of the slot keep the pattern */
  put_pointer(query, 28, output_dir);
}

/* An upload list of `count` items in `items` (20 bytes each), and the 1105 parameters that name it. */
void raw_fill_upload_list(uint8_t* params, uint8_t* items, size_t count, const char* const tokens[],
                          const char* const files[], const char* const companions[]) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t* item = items + i * kUploadItemSize;
    put_pointer(item, 0, tokens[i]);
    put_pointer(item, 4, files[i]);
    put32(item, 8, kUnread);
    put_pointer(item, 12, i + 1 < count ? item + kUploadItemSize : NULL);
    put_pointer(item, 16, companions[i]);
  }
  put32(params, 0, 1);
  put_pointer(params, 4, items);
}

/* Runs the request; a synchronous one has ended on return. */
void raw_run(uint8_t* request) { ClientRequest(0, request, NULL); }

int32_t raw_result(const uint8_t* request) { return (int32_t)get32(request, kResult); }
const char* raw_message(const uint8_t* request) { return (const char*)get_pointer(request, kMessage); }
const void* raw_data(const uint8_t* request) { return get_pointer(request, kData); }
int32_t raw_handler_status(const uint8_t* request) { return (int32_t)get32(request, kHandlerStatus); }

static size_t append(char* text, size_t room, size_t used, const char* more) {
  const size_t length = strlen(more ? more : "(null)");
  if (!more) more = "(null)";
  if (used + length + 1 > room) return used;
  memcpy(text + used, more, length + 1);
  return used + length;
}

/* "token|file|result|companion;" for each item of a result list. */
static size_t describe_items(const uint8_t* item, char* text, size_t room, size_t used) {
  char number[16];
  for (; item; item = get_pointer(item, kItemNext)) {
    const char* companion = (const char*)get_pointer(item, kItemCompanion);
    used = append(text, room, used, (const char*)get_pointer(item, kItemToken));
    used = append(text, room, used, "|");
    used = append(text, room, used, (const char*)get_pointer(item, kItemFileName));
    wsprintfA(number, "|%d|", (int)get32(item, kItemResult));
    used = append(text, room, used, number);
    used = append(text, room, used, companion ? companion : "(none)");
    used = append(text, room, used, ";");
  }
  return used;
}

/* The result list that Data names, for 1102 and 1104. */
void raw_describe_items(const uint8_t* request, char* text, size_t room) {
  text[0] = 0;
  describe_items(get_pointer(request, kData), text, room, 0);
}

/* "done N: items / failed N: items" of the upload result that Data names, for 1105. */
void raw_describe_upload(const uint8_t* request, char* text, size_t room) {
  const uint8_t* upload = get_pointer(request, kData);
  char count[32];
  size_t used = 0;
  text[0] = 0;
  if (!upload) return;
  wsprintfA(count, "done %d: ", (int)get32(upload, kDoneCount));
  used = append(text, room, used, count);
  used = describe_items(get_pointer(upload, kDone), text, room, used);
  wsprintfA(count, " failed %d: ", (int)get32(upload, kFailedCount));
  used = append(text, room, used, count);
  describe_items(get_pointer(upload, kFailed), text, room, used);
}

uint8_t raw_free(uint8_t* request) { return FreeReturnedMem(request); }

/* A custom request's handler: says "ping" on the greeted connection that the record holds, and keeps the
 * number of bytes sent in the handler's status. */
static void __stdcall say_ping(void* request) {
  const SOCKET connection = (SOCKET)get32(request, kSocket);
  put32(request, kHandlerStatus, (uint32_t)send(connection, "ping", 4, 0));
}

void raw_set_ping_handler(uint8_t* request) { put32(request, kHandler, (uint32_t)(uintptr_t)say_ping); }
