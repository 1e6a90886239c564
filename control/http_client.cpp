#include "control/http_client.h"

#include <curl/curl.h>

#include <stdexcept>

#include "platform/boundary.h"
#include "platform/handle.h"

namespace control {
namespace {

// How long the host's windows may go without attention.
constexpr int kPumpIntervalMs = 20;

constexpr long kFirstRefusal = 300;

// A failure of libcurl itself, as against one of the network.
struct ClientError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void check(CURLcode code) {
  if (code != CURLE_OK) throw ClientError(curl_easy_strerror(code));
}

void check(CURLMcode code) {
  if (code != CURLM_OK) throw ClientError(curl_multi_strerror(code));
}

// libcurl's global state is counted, and held for one post only: a library that can be unloaded has no safe
// later moment to release it.
struct LibraryUse {
  LibraryUse() { check(curl_global_init(CURL_GLOBAL_DEFAULT)); }
  LibraryUse(const LibraryUse&) = delete;
  LibraryUse& operator=(const LibraryUse&) = delete;
  ~LibraryUse() { curl_global_cleanup(); }
};

struct HttpClient {
  CURLM* driver;
  CURL* transfer;
  curl_slist* headers;
};

void FreeHttp(HttpClient* client) {
  if (client->driver && client->transfer) curl_multi_remove_handle(client->driver, client->transfer);
  curl_easy_cleanup(client->transfer);
  curl_multi_cleanup(client->driver);
  curl_slist_free_all(client->headers);
}

// Keeps the header lines of the last answer: not those of an interim one, nor a chunked body's trailer.
struct HeaderCollector {
  std::vector<std::string> lines;
  bool in_head = false;

  static size_t collect(char* bytes, size_t /*one*/, size_t count, void* self) {
    return platform::at_boundary(0, [&] {
      static_cast<HeaderCollector*>(self)->add({bytes, count});
      return count;
    });
  }

  void add(std::string_view line) {
    line = line.substr(0, line.find_first_of("\r\n"));
    if (!in_head && line.starts_with("HTTP/")) {
      lines.clear();
      in_head = true;
    } else if (line.empty()) {
      in_head = false;
    } else if (in_head) {
      lines.emplace_back(line);
    }
  }
};

size_t drop_body(char* /*bytes*/, size_t /*one*/, size_t count, void* /*unused*/) { return count; }

void configure(HttpClient& client, const HttpPost& post, HeaderCollector* collector, char* error_text) {
  const auto set = [&client](CURLoption option, auto value) {
    check(curl_easy_setopt(client.transfer, option, value));
  };
  // An empty Expect keeps libcurl from asking first. Its own content type is that of a form, which a servlet
  // container might take apart before the upload page gets to read the bytes.
  for (const char* line : {post.header.c_str(), "Expect:", "Content-Type: application/octet-stream"}) {
    curl_slist* const longer = curl_slist_append(client.headers, line);
    if (!longer) check(CURLE_OUT_OF_MEMORY);
    client.headers = longer;
  }
  set(CURLOPT_URL, post.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http");
  set(CURLOPT_HTTPHEADER, client.headers);
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.body.size()));
  set(CURLOPT_POSTFIELDS, post.body.data());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(post.connect_limit.count()));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HEADERFUNCTION, &HeaderCollector::collect);
  set(CURLOPT_HEADERDATA, collector);
  set(CURLOPT_WRITEFUNCTION, &drop_body);
  set(CURLOPT_ERRORBUFFER, error_text);

  // Setting these two, even to nothing, is what keeps libcurl from consulting the environment.
  set(CURLOPT_PROXY, post.proxy ? post.proxy->host.c_str() : "");
  set(CURLOPT_NOPROXY, "");
  if (post.proxy) {
    set(CURLOPT_PROXYPORT, post.proxy->port);
    set(CURLOPT_PROXYTYPE, long{post.proxy->kind == kSocksProxy ? CURLPROXY_SOCKS4 : CURLPROXY_HTTP});
  }
}

// Messages run between libcurl's calls and never inside one, so a nested post finds it at rest.
CURLcode perform(const HttpClient& client, platform::Dialogs& dialogs) {
  check(curl_multi_add_handle(client.driver, client.transfer));
  for (;;) {
    int count = 0;
    check(curl_multi_perform(client.driver, &count));
    if (const CURLMsg* done = curl_multi_info_read(client.driver, &count)) return done->data.result;
    dialogs.pump_messages();
    check(curl_multi_poll(client.driver, nullptr, 0, kPumpIntervalMs, nullptr));
  }
}

HttpResult::Outcome outcome_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpResult::kTimedOut;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY: return HttpResult::kNotConnected;
    default: return HttpResult::kFailed;
  }
}

}  // namespace

HttpResult send_post(const HttpPost& post, platform::Dialogs& dialogs) try {
  const LibraryUse library;
  HeaderCollector collector;
  char error_text[CURL_ERROR_SIZE] = "";
  HttpClient client{curl_multi_init(), curl_easy_init(), nullptr};
  const platform::Handle<HttpClient, FreeHttp> owner(&client);
  if (!client.driver || !client.transfer) check(CURLE_FAILED_INIT);

  configure(client, post, &collector, error_text);
  const CURLcode code = perform(client, dialogs);
  long status = 0;
  check(curl_easy_getinfo(client.transfer, CURLINFO_RESPONSE_CODE, &status));
  // A server or proxy that turns a post down often resets the connection next, with the body unread. Its
  // status says more than that reset. A success counts only if the exchange has ended well.
  if (code == CURLE_OK || status >= kFirstRefusal)
    return {HttpResult::kAnswered, status, std::move(collector.lines)};
  return {.outcome = outcome_of(code), .error = *error_text ? error_text : curl_easy_strerror(code)};
} catch (const ClientError& error) {
  return {.outcome = HttpResult::kFailed, .error = error.what()};
}

}  // namespace control
