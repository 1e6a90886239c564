/*
 * Builds and takes apart the fixed-width headers and little-endian numbers of the request
 * protocol, and runs scripted servers that speak it. A dispatcher connection reads an 8-byte
 * greeting and answers with a list of addresses; a service connection hands the peer to a script,
 * which reads headers and payloads and replies. The feedback service is such a script, recording
 * what arrives and choosing its answers by the header's flags. Dates in greetings and replies come
 * from the local clock at the time of the call.
 */
#include "tests/support/request_peers.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace support {
namespace {

std::string little_endian(unsigned long long value, int size) {
  std::string bytes;
  // The shift binds tighter than the mask. 1105, or 0x0451, in 2 bytes gives 51 04.
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> 8 * i & 0xFF);
  return bytes;
}

// Left-padded with blanks to the width; a longer text keeps its end.
std::string field(std::string_view text, size_t width) {
  // For width 4, "0" becomes three blanks and "0", while "12345" becomes "2345"; the result has
  // exactly `width` bytes either way.
  std::string padded = std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
  return padded.substr(padded.size() - width);
}

std::tm local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

}  // namespace

int today_day_number() {
  using namespace std::chrono;
  const std::tm local = local_today();
  const year_month_day today{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                             day{static_cast<unsigned>(local.tm_mday)}};
  // Subtracting calendar days keeps clock changes out of the count: 1900-01-01 would give 2.
  return static_cast<int>((sys_days(today) - sys_days(1899y / December / 30)).count());
}

std::string today_text() {
  const std::tm local = local_today();
  // Eight digits and the closing NUL.
  char text[9];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

std::string date_days_ago(int days) {
  using namespace std::chrono;
  const std::tm local = local_today();
  // Going through sys_days carries over months and years: one day before 2024-03-01 is 2024-02-29.
  const year_month_day then{
      sys_days(year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                              day{static_cast<unsigned>(local.tm_mday)}}) -
      std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(then.year()),
                static_cast<unsigned>(then.month()), static_cast<unsigned>(then.day()));
  return text;
}

std::string greeting_bytes(int code) {
  // Three fields of 2, 2 and 4 bytes make up the 8 that the servers here read as a greeting.
  return little_endian(1, 2) + little_endian(static_cast<unsigned>(code), 2) +
         little_endian(static_cast<unsigned>(today_day_number()), 4);
}

long long RequestHeader::payload_length() const {
  // -1 stands for a length field that does not parse as a number.
  return platform::parse_integer<long long>(length).value_or(-1);
}

std::string reply_header(int code, u8 flags, std::string_view name, long long length,
                         std::string_view token) {
  // The widths 4, 1, 8, 50, 8 and 30 add up to 101. The token comes last here, whereas in a
  // request it precedes the name.
  return field(std::to_string(code), 4) + static_cast<char>(flags) + today_text() + field(name, 50) +
         field(std::to_string(length), 8) + field(token, 30);
}

std::optional<RequestHeader> ServiceConnection::header() {
  RequestHeader header;
  header.raw = peer_.read(131);
  // A short read means that the client closed first, so a partial header is dropped.
  if (header.raw.size() < 131) return std::nullopt;
  const std::string_view raw = header.raw;
  const auto trimmed = [&](size_t offset, size_t width) {
    return std::string(platform::trim(raw.substr(offset, width)));
  };
  // Code, date and length keep their exact characters, so that a test can see the padding; token,
  // name and extra lose theirs.
  header.code = header.raw.substr(0, 4);
  header.flags = static_cast<u8>(raw[4]);
  header.date = header.raw.substr(5, 8);
  header.token = trimmed(13, 30);
  header.name = trimmed(43, 50);
  header.length = header.raw.substr(93, 8);
  header.extra = trimmed(101, 30);
  return header;
}

void ServiceConnection::reply(int code, std::string_view message, u8 flags) {
  peer_.write(reply_header(code, flags, "", static_cast<long long>(message.size()), "") +
              std::string(message));
}

void ServiceConnection::send_file(std::string_view name, std::string_view bytes, u8 flags,
                                  std::string_view token) {
  // Code 0 goes with a file, and the length announced is that of the bytes that follow.
  peer_.write(reply_header(0, flags, name, static_cast<long long>(bytes.size()), token));
  peer_.write(bytes);
}

Service::Service(std::function<void(ServiceConnection&)> script)
    : server_([script = std::move(script)](Peer& peer) {
        ServiceConnection connection(peer);
        script(connection);
      }) {}

FeedbackService::FeedbackService(const std::vector<int>& answers, std::optional<int> last)
    : service([this, answers, last](ServiceConnection& connection) {
        constexpr int kAcknowledge = 4001;
        connection.greeting();
        // Counted per connection, so a new connection starts again at the first answer, while the
        // recorded headers and payloads accumulate.
        size_t answered = 0;
        while (std::optional<RequestHeader> header = connection.header()) {
          headers.push_back(*header);
          payloads.push_back(connection.read(static_cast<size_t>(header->payload_length())));
          if (header->flags == 1 && header->length == "00000000") continue;  // the start mark
          // Flags of 0 mark the end: the connection finishes here, with or without a reply.
          if (header->flags == 0) {
            if (last) connection.reply(*last);
            return;
          }
          // A header with bit 8 gets no reply until its companion has come, so the pair uses up
          // one answer.
          if (header->flags & 8 && header->name.find("companion") == std::string::npos) continue;
          connection.reply(answered < answers.size() ? answers[answered++] : kAcknowledge);
        }
      }) {}

Dispatcher::Dispatcher(std::vector<Entry> services, std::optional<int> count)
    : server_([this, services = std::move(services), count](Peer& peer) {
        const std::string greeting = peer.read(8);
        {
          // The lock covers just the recording, which precedes the answer: a client that has its
          // answer finds its greeting already listed.
          const std::scoped_lock lock(mutex_);
          greetings_.push_back(greeting);
        }
        // A given count is announced as it is, even if it differs from the number of entries sent
        // after it.
        std::string answer =
            little_endian(static_cast<unsigned>(count.value_or(static_cast<int>(services.size()))), 4);
        for (const Entry& service : services) {
          std::string address(4, '\0');
          int part[4] = {};
          std::sscanf(service.address.c_str(), "%d.%d.%d.%d", &part[0], &part[1], &part[2], &part[3]);
          for (int i = 0; i < 4; ++i) address[static_cast<size_t>(i)] = static_cast<char>(part[i]);
          answer += little_endian(0, 4) + address + little_endian(static_cast<unsigned>(service.port), 4);
        }
        peer.write(answer);
      }) {}

std::vector<std::string> Dispatcher::greetings() const {
  // The copy is made under the lock, since connections may still be adding greetings.
  const std::scoped_lock lock(mutex_);
  return greetings_;
}

}  // namespace support
