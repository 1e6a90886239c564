#include "cryptsvc/f_Request/wire.h"

#include <cmath>
#include <cstring>

#include "cryptsvc/utility.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace cryptsvc::wire {
namespace {

constexpr i32 kCodeWidth = 4;
constexpr i32 kTokenWidth = 30;
constexpr i32 kNameWidth = 50;
constexpr i32 kLengthWidth = 8;
constexpr i32 kExtraWidth = 30;
constexpr i32 kIdentifierWidth = 22;

// Dates: the days between 1899-12-30 and 1970-01-01, and the range of years 1 to 9999.
constexpr i64 kUnixEpochDay = 25569;
constexpr double kFirstDate = -693593.0;
constexpr double kPastLastDate = 2958466.0;
constexpr i64 kMillisecondsPerDay = 86'400'000;

void put_u16(std::string& bytes, u16 value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}

void put_i32(std::string& bytes, i32 value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes += static_cast<char>(static_cast<u32>(value) >> shift & 0xFF);
}

i32 get_i32(const u8* bytes) {
  return static_cast<i32>(u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16 | u32{bytes[3]} << 24);
}

// A token, name or extra field: trimmed, blanks in front, and the end of what is too long.
std::string text_field(std::string_view text, i32 width) {
  return RightStr(PadLeft(text, width, ' '), width);
}

std::string identifier(std::string_view id) {
  return LeftStr(ZeroPad(id, kIdentifierWidth), kIdentifierWidth);
}

struct CivilDate {
  int year, month, day;
};

// Howard Hinnant's conversion between days since 1970-01-01 and the proleptic Gregorian calendar.
CivilDate civil_from_days(i64 days) {
  days += 719468;
  const i64 era = (days >= 0 ? days : days - 146096) / 146097;
  const i64 day_of_era = days - era * 146097;
  const i64 year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const i64 day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const i64 shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  return {static_cast<int>(year_of_era + era * 400 + (month <= 2)), month, day};
}

i64 days_from_civil(int year, int month, int day) {
  year -= month <= 2;
  const i64 era = (year >= 0 ? year : year - 399) / 400;
  const i64 year_of_era = year - era * 400;
  const i64 day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const i64 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::string date_text(const CivilDate& date) {
  using platform::zero_padded;
  return zero_padded(date.year, 4) + "-" + zero_padded(date.month, 2) + "-" + zero_padded(date.day, 2);
}

}  // namespace

std::string greeting(u16 code, i32 day_number) {
  std::string bytes;
  put_u16(bytes, 1);
  put_u16(bytes, code);
  put_i32(bytes, day_number);
  return bytes;
}

i32 today_day_number() {
  const platform::LocalTime now = platform::local_time();
  return static_cast<i32>(days_from_civil(now.year, now.month, now.day) + kUnixEpochDay);
}

i32 service_count(Bytes count) { return count.size() < kCountSize ? 0 : get_i32(count.data()); }

std::vector<Service> services(Bytes entries) {
  std::vector<Service> found;
  for (size_t at = 0; at + kServiceSize <= entries.size(); at += kServiceSize) {
    Service service{};
    std::memcpy(&service.address, entries.data() + at + 4, sizeof service.address);
    service.port = get_i32(entries.data() + at + 8);
    found.push_back(service);
  }
  return found;
}

std::string dotted(platform::Ipv4Address address) {
  u8 parts[4];
  std::memcpy(parts, &address, sizeof parts);
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

std::optional<platform::Ipv4Address> parse_dotted(std::string_view text) {
  u8 parts[4];
  for (size_t part = 0; part < 4; ++part) {
    const platform::Halves halves = platform::cut(text, ".");
    if (halves.found != (part < 3) || halves.before.empty() || halves.before.size() > 3) return std::nullopt;
    const std::optional<u32> value = platform::parse_integer<u32>(halves.before);
    if (!value || *value > 255) return std::nullopt;
    parts[part] = static_cast<u8>(*value);
    text = halves.after;
  }
  platform::Ipv4Address address = 0;
  std::memcpy(&address, parts, sizeof address);
  return address;
}

Payload classify_payload(i64 length) {
  if (length < 0) return Payload::kMissing;
  return length > kLargestPayload ? Payload::kTooLarge : Payload::kFits;
}

std::string BuildRequestHeader(std::string_view code, u8 flags, std::string_view extra, i64 length,
                               std::string_view name, std::string_view token) {
  std::string header = LeftStr(ZeroPad(code, kCodeWidth), kCodeWidth);
  header += static_cast<char>(flags);
  header += TodayStr();
  header += text_field(token, kTokenWidth);
  header += text_field(name, kNameWidth);
  header += RightStr(ZeroPad(std::to_string(length), kLengthWidth), kLengthWidth);
  header += text_field(extra, kExtraWidth);
  return header;
}

std::optional<ReplyHeader> read_reply_header(std::string_view header) {
  using platform::parse_integer;
  using platform::slice;
  using platform::trim;
  const std::optional<i32> code = parse_integer<i32>(trim(slice(header, 0, 4)));
  const std::optional<i32> length = parse_integer<i32>(trim(slice(header, 63, 8)));
  if (header.size() < kReplyHeaderSize || !code || !length) return std::nullopt;
  return ReplyHeader{*code, static_cast<u8>(header[4]), std::string(trim(slice(header, 13, 50))), *length,
                     std::string(trim(slice(header, 71, 30)))};
}

std::optional<std::string> date_time_text(double date) {
  if (!std::isfinite(date) || date < kFirstDate || date >= kPastLastDate) return std::nullopt;
  const double whole_days = std::trunc(date);
  // A date before 1899-12-30 counts its time forward from midnight too.
  const i64 in_day = std::min<i64>(std::llround(std::fabs(date - whole_days) * kMillisecondsPerDay),
                                   kMillisecondsPerDay - 1);
  const i64 seconds = in_day / 1000;
  using platform::zero_padded;
  return date_text(civil_from_days(static_cast<i64>(whole_days) - kUnixEpochDay)) + " " +
         zero_padded(static_cast<int>(seconds / 3600), 2) + ":" +
         zero_padded(static_cast<int>(seconds / 60 % 60), 2) + ":" +
         zero_padded(static_cast<int>(seconds % 60), 2);
}

std::string days_ago_text(int days) {
  const platform::LocalTime now = platform::local_time();
  return date_text(civil_from_days(days_from_civil(now.year, now.month, now.day) - days)) + " 00:00:00";
}

std::string feedback_query(const char* id1, const char* id2, double since) {
  const std::string first = identifier(id1 ? id1 : id2 ? id2 : "");
  const std::string second = id2 ? identifier(id2) : first;
  return first + second + date_time_text(since).value_or(days_ago_text(kDefaultFeedbackDays));
}

std::optional<std::string> period_query(double from, double to, char kind) {
  const std::optional<std::string> from_text = date_time_text(from);
  const std::optional<std::string> to_text = date_time_text(to);
  if (!from_text || !to_text) return std::nullopt;
  return *from_text + *to_text + kind;
}

std::optional<std::string> socks_login(std::string_view user, std::string_view password) {
  constexpr size_t kLongest = 255;
  if (user.size() > kLongest || password.size() > kLongest) return std::nullopt;
  std::string login(1, '\x01');
  login += static_cast<char>(user.size());
  login += user;
  login += static_cast<char>(password.size());
  login += password;
  return login;
}

std::string socks_connect(platform::Ipv4Address address, u16 port) {
  std::string request("\x05\x01\x00\x01", 4);
  request.append(reinterpret_cast<const char*>(&address), sizeof address);
  request += static_cast<char>(port >> 8);
  request += static_cast<char>(port & 0xFF);
  return request;
}

std::string http_connect(std::string_view host, i32 port) {
  return "CONNECT " + std::string(host) + ":" + std::to_string(port) + " HTTP/1.0\r\n" +
         "User-agent: Mozilla/4.0\r\n\r\n";
}

bool http_connect_accepted(std::string_view reply) {
  // The reply has always been read behind three filler bytes, which the test sees too.
  return reply.size() <= kLongestConnectReply &&
         platform::to_lower("$$$" + std::string(reply)).find(" 200 connection established") !=
             std::string::npos;
}

}  // namespace cryptsvc::wire
