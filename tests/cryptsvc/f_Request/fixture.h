// What the request client's tests share: a record to fill, short time limits, the peers, and the keys of a
// client and a service.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cryptsvc/f_Request/request_thread.h"
#include "cryptsvc/include/Kvracrpt.h"
#include "tests/support/message_sink.h"
#include "tests/support/request_peers.h"
#include "tests/support/temp_folder.h"

namespace cryptsvc::testing {

using namespace std::chrono_literals;

// Limits that no test sits out.
inline const Limits kQuick{1'500ms, 3'000ms, 20ms};

// A record for one request of `code` to a dispatcher.
inline TClientRequestRec record(i32 code, const void* params, u16 dispatcher_port) {
  TClientRequestRec request{};
  request.Code = code;
  request.Params = const_cast<void*>(params);
  request.ServerAddr = "127.0.0.1";
  request.ServerPort = dispatcher_port;
  request.CancelState = csRunning;
  request.Token = "client-token";
  request.Msg = 0x8001;
  return request;
}

// Port 0 of a loopback address refuses every connection at once, as no server can hold it, whatever else runs
// on the machine. The address 127.0.0.n tells several such services apart.
inline constexpr u16 kRefusingPort = 0;
inline support::Dispatcher::Entry refusing_service(int n = 1) { return {"127.0.0." + std::to_string(n), 0}; }

inline void run(TClientRequestRec& request, const Limits& limits = kQuick, TIdleProc idle = nullptr) {
  run_client_request(&request, idle, limits);
}

inline std::string message_of(const TClientRequestRec& request) {
  return request.Message ? support::utf8(request.Message) : "(none)";
}

// The names and results of a result list.
inline std::vector<std::pair<std::string, i32>> items_of(const TResultItem* item) {
  std::vector<std::pair<std::string, i32>> found;
  for (; item; item = item->Next) found.emplace_back(item->FileName, item->Result);
  return found;
}

// The progress messages that came to the sink, as "Count Text", each record given back to the library.
std::vector<std::string> progress_of(support::MessageSink& sink);

// A file of `size` zero bytes that takes no room on the disk, for lengths too large for a header.
void write_sparse(const support::TempFolder& folder, std::string_view name, u64 size);

// A client and a service with keys and certificates of their own, made by openssl, and the chain nodes of the
// client. Their key stores are PKCS#12 files under the password "pw".
class Keys {
 public:
  explicit Keys(const support::TempFolder& folder);

  // The client's node: it signs with the client's key and seals for the service's certificate, or opens with
  // the client's key and checks the service's signature.
  TCipherNode client_node(u16 flags = 0) const;

  // Opens a combined container with the service's key on the host and checks the client's signature: the
  // plain bytes. Throws if either fails.
  std::string open_on_host(const std::string& container) const;
  // A container from the service to the client.
  std::string seal_for_client(const std::string& plain) const;

 private:
  const support::TempFolder& folder_;
  std::string client_key_, client_cert_, service_key_, service_cert_;
};

}  // namespace cryptsvc::testing
