#include "platform/socket.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/socket_api.h"

namespace platform {
namespace {

namespace api = socket_api;

api::Handle native(std::intptr_t handle) { return static_cast<api::Handle>(handle); }

sockaddr_in endpoint_of(Ipv4Address address, u16 port) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_addr.s_addr = address;
  endpoint.sin_port = htons(port);
  return endpoint;
}

sockaddr* generic(sockaddr_in& endpoint) { return reinterpret_cast<sockaddr*>(&endpoint); }

api::Size transfer_size(size_t size) { return static_cast<api::Size>(std::min<size_t>(size, INT_MAX)); }

// Repeats a call that a signal handler of the host program has cut short.
template <typename Call>
auto uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || !api::was_interrupted()) return result;
  }
}

Wait wait_for(api::Handle handle, api::Readiness readiness, WaitLimit limit) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto milliseconds_left = [&] {
    if (!limit) return api::kForEver;
    const milliseconds left = *limit - std::chrono::floor<milliseconds>(Clock::now() - start);
    return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, INT_MAX));
  };
  const int ready = uninterrupted([&] { return api::wait(handle, readiness, milliseconds_left()); });
  if (ready < 0) return Wait::kFailed;
  return ready > 0 ? Wait::kReady : Wait::kTimedOut;
}

}  // namespace

Socket::Socket(Socket&& other) noexcept { *this = std::move(other); }

Socket& Socket::operator=(Socket&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(started_, other.started_);
  return *this;
}

Socket::~Socket() {
  if (handle_ != kNoHandle) api::close(native(handle_));
  if (started_) api::stop();
}

int Socket::start(WinSockVersion version) {
  if (started_) return 0;
  const int error = api::start(static_cast<u16>(version));
  started_ = error == 0;
  return error;
}

int Socket::look_up_name(const char* name, Ipv4Address* address) const {
  char own_name[256] = {};
  if (*name == '\0' && gethostname(own_name, sizeof own_name - 1) == 0) name = own_name;

  addrinfo wanted{};
  wanted.ai_family = AF_INET;
  wanted.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(name, nullptr, &wanted, &found)) return error;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return 0;
}

int Socket::look_up_address(const char* dotted, Ipv4Address* address) const {
  sockaddr_in endpoint = endpoint_of(inet_addr(dotted), 0);
  if (endpoint.sin_addr.s_addr == INADDR_NONE) return EAI_NONAME;
  char name[NI_MAXHOST];
  const int error =
      getnameinfo(generic(endpoint), sizeof endpoint, name, sizeof name, nullptr, 0, NI_NAMEREQD);
  if (error == 0) *address = endpoint.sin_addr.s_addr;
  return error;
}

bool Socket::open() {
  if (handle_ != kNoHandle) api::close(native(handle_));
  handle_ = static_cast<Handle>(api::open());
  return handle_ != kNoHandle;
}

bool Socket::connect(Ipv4Address address, u16 port) {
  sockaddr_in endpoint = endpoint_of(address, port);
  return open() &&
         uninterrupted([&] { return ::connect(native(handle_), generic(endpoint), sizeof endpoint); }) == 0;
}

bool Socket::start_connect(Ipv4Address address, u16 port) {
  sockaddr_in endpoint = endpoint_of(address, port);
  if (!open() || !api::set_non_blocking(native(handle_), true)) return false;
  return ::connect(native(handle_), generic(endpoint), sizeof endpoint) == 0 || api::would_block() ||
         api::was_interrupted();
}

Wait Socket::wait_connected(WaitLimit limit) const {
  return wait_for(native(handle_), api::Readiness::kConnected, limit);
}

int Socket::connect_error() const { return api::pending_error(native(handle_)); }

bool Socket::set_blocking(bool blocking) const { return api::set_non_blocking(native(handle_), !blocking); }

bool Socket::would_block() { return api::would_block(); }

void Socket::shut_down() const {
  if (handle_ != kNoHandle) api::shut_down(native(handle_));
}

std::optional<u16> Socket::bind_to_loopback(u16 port) {
  sockaddr_in endpoint = endpoint_of(htonl(INADDR_LOOPBACK), port);
  socklen_t size = sizeof endpoint;
  if (!open() || bind(native(handle_), generic(endpoint), size) != 0 ||
      getsockname(native(handle_), generic(endpoint), &size) != 0) {
    return std::nullopt;
  }
  return ntohs(endpoint.sin_port);
}

std::optional<u16> Socket::listen_on_loopback(std::optional<int> backlog) {
  const std::optional<u16> port = bind_to_loopback();
  if (!port || listen(native(handle_), backlog.value_or(SOMAXCONN)) != 0) return std::nullopt;
  return port;
}

std::optional<Socket> Socket::accept() const {
  Socket peer;
  if (peer.start(WinSockVersion::k2_2) != 0) return std::nullopt;
  peer.handle_ = uninterrupted([&] { return static_cast<Handle>(api::accept(native(handle_))); });
  if (peer.handle_ == kNoHandle) return std::nullopt;
  return peer;
}

Wait Socket::wait_readable(WaitLimit limit) const {
  return wait_for(native(handle_), api::Readiness::kReadable, limit);
}

Wait Socket::wait_writable(WaitLimit limit) const {
  return wait_for(native(handle_), api::Readiness::kWritable, limit);
}

i32 Socket::send(Bytes bytes) const {
  const api::Size size = transfer_size(bytes.size());
  return static_cast<i32>(
      uninterrupted([&] { return ::send(native(handle_), text_of(bytes).data(), size, api::kSendFlags); }));
}

i32 Socket::receive(std::span<u8> room) const {
  const api::Size size = transfer_size(room.size());
  return static_cast<i32>(
      uninterrupted([&] { return recv(native(handle_), reinterpret_cast<char*>(room.data()), size, 0); }));
}

void Socket::reset_on_close() const {
  const linger at_once{1, 0};
  setsockopt(native(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&at_once), sizeof at_once);
}

}  // namespace platform
