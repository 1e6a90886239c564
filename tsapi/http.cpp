#include "tsapi/http.h"

#include <algorithm>

#include "platform/text.h"

namespace tsapi {
namespace {

using platform::cut;
using platform::equal_ignoring_case;
using platform::Halves;
using platform::parse_integer;
using platform::trim;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr u32 kNoContent = 204;

// What the status line and the headers say about the body.
struct Head {
  u32 status = 0;
  bool chunked = false;
  std::optional<u32> content_length = {};
};

// "HTTP/1.1 200 OK"
std::optional<u32> parse_status(std::string_view line) {
  const std::string_view code = cut(trim(cut(line, " ").after), " ").before;
  if (!line.starts_with("HTTP/") || code.size() != 3) return std::nullopt;
  return parse_integer<u32>(code);
}

// What HTTP takes for white space. Another control character is no blank, and spoils a number or a name.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool starts_blank(std::string_view line) { return !line.empty() && is_blank(line.front()); }

std::string_view trim_blanks(std::string_view text) {
  while (starts_blank(text)) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// One field, whose value may have come on several lines.
bool read_field(std::string_view line, Head* head) {
  const Halves field = cut(line, ":");
  const std::string_view name = trim(field.before);
  const std::string_view value = trim_blanks(field.after);
  if (equal_ignoring_case(name, "Content-Length")) {
    const std::optional<u32> length = parse_integer<u32>(value);
    if (!length || head->content_length.value_or(*length) != *length) return false;
    head->content_length = length;
  } else if (equal_ignoring_case(name, "Transfer-Encoding") && !equal_ignoring_case(value, "identity")) {
    if (!equal_ignoring_case(value, "chunked")) return false;
    head->chunked = true;
  }
  return true;
}

// None if the head is not HTTP or leaves in doubt where the body ends.
//
// A line that begins with a blank folds onto the field before it and stands for one space, as HTTP/1.1 reads
// the old folding; one that has no field before it is passed over.
std::optional<Head> parse_head(std::string_view text) {
  Halves lines = cut(text, kLineEnd);
  const std::optional<u32> status = parse_status(lines.before);
  if (!status || text.find('\0') != std::string_view::npos) return std::nullopt;

  Head head{*status};
  std::optional<std::string> field;
  while (lines.found) {
    lines = cut(lines.after, kLineEnd);
    if (starts_blank(lines.before)) {
      if (field) *field += " " + std::string(trim_blanks(lines.before));
      continue;
    }
    if (field && !read_field(*field, &head)) return std::nullopt;
    field = std::string(lines.before);
  }
  if (field && !read_field(*field, &head)) return std::nullopt;
  return head;
}

// "1a2f", then blanks only before an extension or the line's end; the extensions are passed over.
std::optional<u32> parse_chunk_size(std::string_view line) {
  const size_t digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
  const std::string_view rest = trim_blanks(line.substr(digits));
  if (!rest.empty() && rest.front() != ';') return std::nullopt;
  return parse_integer<u32>(line.substr(0, digits), 16);
}

// The body is whole at its last chunk; the trailer is not waited for.
HttpAnswer read_chunks(std::string_view rest) {
  std::string body;
  for (;;) {
    const Halves line = cut(rest, kLineEnd);
    if (!line.found) return {HttpAnswer::kIncomplete};
    const std::optional<u32> size = parse_chunk_size(line.before);
    if (!size || *size > kMaxAnswerSize) return {HttpAnswer::kRefused};
    if (*size == 0) return {HttpAnswer::kComplete, body};

    if (line.after.size() < *size + kLineEnd.size()) return {HttpAnswer::kIncomplete};
    if (!line.after.substr(*size).starts_with(kLineEnd)) return {HttpAnswer::kRefused};
    body += line.after.substr(0, *size);
    rest = line.after.substr(*size + kLineEnd.size());
  }
}

HttpAnswer read_body(const Head& head, std::string_view rest) {
  if (head.status == kNoContent) return {HttpAnswer::kComplete};
  if (head.chunked) return read_chunks(rest);
  if (!head.content_length) return {HttpAnswer::kOpenEnded, std::string(rest)};
  if (*head.content_length > kMaxAnswerSize) return {HttpAnswer::kRefused};
  if (*head.content_length > rest.size()) return {HttpAnswer::kIncomplete};
  return {HttpAnswer::kComplete, std::string(rest.substr(0, *head.content_length))};
}

HttpAnswer read_final_answer(std::string_view rest) {
  for (;;) {
    const Halves message = cut(rest, kHeadEnd);
    if (!message.found) return {HttpAnswer::kIncomplete};
    const std::optional<Head> head = parse_head(message.before);
    if (!head || head->status < 100 || head->status > 299) return {HttpAnswer::kRefused};
    if (head->status >= 200) return read_body(*head, message.after);
    rest = message.after;
  }
}

}  // namespace

std::optional<std::string> format_post(const UrlParts& url, std::string_view body, u32 content_length) {
  std::string post = std::string("POST ") + url.path + " HTTP/1.1\r\n";
  post += "Content-Type: application/octet-stream\r\n";
  post += "Content-Length: " + std::to_string(static_cast<i32>(content_length)) + "\r\n";
  post += "Accept: application/octet-stream\r\n";
  post += "User-Agent: Transport\r\n";
  post += std::string("Host: ") + url.host + ":" + url.port + "\r\n\r\n";
  post += body;
  post += kLineEnd;  // Part of what the service is sent, although Content-Length does not count it.
  if (post.size() > kMaxPostSize) return std::nullopt;
  return post;
}

HttpAnswer read_answer(std::string_view received) {
  HttpAnswer answer = read_final_answer(received.substr(0, kMaxAnswerSize));
  if (answer.state != HttpAnswer::kComplete && received.size() > kMaxAnswerSize)
    return {HttpAnswer::kRefused};
  return answer;
}

}  // namespace tsapi
