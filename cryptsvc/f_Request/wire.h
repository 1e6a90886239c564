// What the request client and the filing service say to each other, as functions of bytes and texts alone:
// greetings, the dispatcher's list of services, request and reply headers, queries, and what the two kinds of
// proxy are told. docs/formats.md shows the bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"
#include "platform/types.h"

namespace cryptsvc::wire {

// Greetings: u16 1, u16 the request code (0 to the dispatcher), i32 the local date as a day number.
inline constexpr size_t kGreetingSize = 8;
std::string greeting(u16 code, i32 day_number);
// Whole days since 1899-12-30, the day that dates count from.
i32 today_day_number();

// The dispatcher's answer: i32 a count, then that many services of 12 bytes, of which only two are read.
inline constexpr size_t kCountSize = 4;
inline constexpr size_t kServiceSize = 12;
inline constexpr i32 kMostServices = 2;
struct Service {
  platform::Ipv4Address address;  // in network byte order
  i32 port;
};
i32 service_count(Bytes count);
// The services of `count` * kServiceSize bytes.
std::vector<Service> services(Bytes entries);
std::string dotted(platform::Ipv4Address address);
// Four decimal numbers of 0 to 255 between dots; no name is looked up.
std::optional<platform::Ipv4Address> parse_dotted(std::string_view text);

// Request headers: 131 bytes of text. A payload's length has 8 digits.
inline constexpr size_t kRequestHeaderSize = 131;
inline constexpr i64 kLargestPayload = 99'999'999;
enum class Payload { kFits, kMissing, kTooLarge };
// A length that GetFileSizeOf gave: -1 for a missing file.
Payload classify_payload(i64 length);
// `length` must fit.
std::string BuildRequestHeader(std::string_view code, u8 flags, std::string_view extra, i64 length,
                               std::string_view name, std::string_view token);

// Reply headers: 101 bytes of text.
inline constexpr size_t kReplyHeaderSize = 101;
inline constexpr u8 kReplyMore = 1;       // another reply header follows
inline constexpr u8 kReplyContainer = 2;  // the file is to be opened with the chain
inline constexpr u8 kReplyOwnName = 8;    // 1104: the file is stored under its name, without an item
// A file follows a reply header with a name and a length of 1 or more; else `length` bytes of a message text
// do.
inline bool announces_file(std::string_view name, i32 length) { return !name.empty() && length >= 1; }
struct ReplyHeader {
  i32 code = 0;
  u8 flags = 0;
  std::string name;
  i32 length = 0;
  std::string token;

  bool announces_file() const { return wire::announces_file(name, length); }
};
// None when the code or the length is no number.
std::optional<ReplyHeader> read_reply_header(std::string_view header);

// Flags of request headers.
inline constexpr u8 kRequestMore = 1;       // 1101: the time stamp follows; 1105: a file
inline constexpr u8 kRequestContainer = 2;  // what follows passed through the chain
inline constexpr u8 kRequestCompanion = 8;  // 1101: the time stamp; 1105: a companion follows

// Dates are days since 1899-12-30 with the time as the fraction. None when the value is no date of the years
// 1 to 9999.
std::optional<std::string> date_time_text(double date);  // "yyyy-mm-dd hh:nn:ss"
// 00:00:00 on the local date that many days ago.
std::string days_ago_text(int days);

// The query of 1102: two identifiers of 22 characters and the time since when.
inline constexpr size_t kFeedbackQuerySize = 63;
inline constexpr int kDefaultFeedbackDays = 1000;
std::string feedback_query(const char* id1, const char* id2, double since);
// The query of 1104: two times and the kind. None when a time is no date.
inline constexpr size_t kPeriodQuerySize = 39;
std::optional<std::string> period_query(double from, double to, char kind);

// SOCKS5 (RFC 1928 and RFC 1929).
inline constexpr std::string_view kSocksGreeting{"\x05\x02\x00\x02", 4};  // no login, or user and password
inline constexpr size_t kSocksChoiceSize = 2;
inline constexpr u8 kSocksLoginMethod = 2;
inline constexpr size_t kSocksLoginReplySize = 2;
inline constexpr size_t kSocksConnectReplySize = 10;
// None when the user or the password is longer than 255 bytes.
std::optional<std::string> socks_login(std::string_view user, std::string_view password);
std::string socks_connect(platform::Ipv4Address address, u16 port);

// HTTP CONNECT.
inline constexpr size_t kLongestConnectReply = 997;
std::string http_connect(std::string_view host, i32 port);
// The whole head of the proxy's reply.
bool http_connect_accepted(std::string_view reply);

}  // namespace cryptsvc::wire
