/*
 * Checks, without a network, how a request is put together and how the octets received so far are
 * judged. read_answer is given everything received up to now and says whether the answer is
 * complete, incomplete, refused or open-ended, the last meaning that it runs until the peer
 * closes. The tests therefore feed it both whole answers and their beginnings. Most of them pin
 * down where a body ends: by its length, by its chunks or by the close.
 */
#include "tsapi/http.h"

#include <gtest/gtest.h>

namespace tsapi {
namespace {

using namespace std::string_literals;

const std::string kOk = "HTTP/1.1 200 OK\r\n";
// The capital C is deliberate input: the name of the coding is matched without regard to case.
const std::string kChunked = kOk + "Transfer-Encoding: Chunked\r\n\r\n";

TEST(HttpPost, CarriesTheCallersLengthAndRefusesToOutgrowItsLimit) {
  const UrlParts url{"/p", "h", "80"};
  const std::string head =
      "POST /p HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-Length: 10\r\n"
      "Accept: application/octet-stream\r\nUser-Agent: Transport\r\nHost: h:80\r\n\r\n";
  // The header states the caller's 10, yet all twelve characters go out, followed by a line break
  // that the length doesn't count either.
  EXPECT_EQ(format_post(url, "twelve chars", 10), head + "twelve chars\r\n");

  // The port is always written, the default one too, and the length as the caller's signed number.
  UrlParts split;
  // The URL names no port, so the split supplies 80.
  ASSERT_EQ(TS_Split_URL("http://h/p", split.path, split.host, split.port), 0);
  EXPECT_EQ(format_post(split, "", 0xFFFFFFFF),
            "POST /p HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-Length: -1\r\n"
            "Accept: application/octet-stream\r\nUser-Agent: Transport\r\nHost: h:80\r\n\r\n\r\n");

  // Head, text and closing line break come to 2047 octets, the most that format_post accepts. One
  // more gives an empty result. The stated length stays 10 so that the head keeps its size.
  const std::string longest(2047 - head.size() - 2, 'x');
  EXPECT_TRUE(format_post(url, longest, 10));
  EXPECT_FALSE(format_post(url, longest + "x", 10));
}

TEST(HttpAnswer, IsCompleteAtItsLastByteAndNotBefore) {
  // Some rules behind these cases: an interim 1xx answer is passed over, a 204 has no body
  // whatever length it states, and chunks outrank a Content-Length. The chunk of size A holds "0",
  // two line breaks and "56789", ten octets, so the end mark inside it is data. The answer is
  // complete right after the line of the last chunk, without the blank line that may follow.
  const std::pair<std::string, std::string> cases[] = {
      {kOk + "content-length:  3 \r\nX-Content-Length: 1\r\n\r\nabc", "abc"},
      {"HTTP/1.0 299\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n", ""},
      {"HTTP/1.1 204 No Content\r\n\r\n", ""},
      {"HTTP/1.1 100 Continue\r\n\r\n" + kOk + "Content-Length: 4\r\n\r\n\r\n\r\n", "\r\n\r\n"},
      {kChunked + "2;note=1\r\nab\r\nA\r\n0\r\n\r\n56789\r\n0\r\n", "ab0\r\n\r\n56789"},
      {kOk + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n", "ab"},
      {kOk + "Transfer-Encoding: identity\r\nContent-Length: 3\r\n\r\nabc", "abc"},
      {kOk + "Content-Length: 3\r\nTransfer-Encoding: Identity\r\n\r\nabc", "abc"},
      {"HTTP/1.1 199 Early\r\n\r\n" + kOk + "Content-Length: 1\r\n\r\nz", "z"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", ""},
      // Blanks before the colon, which a proxy would take out.
      {kOk + "Content-Length : 3\r\n\r\nabc", "abc"},
      {kOk + "Transfer-Encoding\t: chunked\r\n\r\n1\r\na\r\n0\r\n", "a"},
  };
  for (const auto& [answer, body] : cases) {
    SCOPED_TRACE(answer);
    // Each shorter beginning has to stay incomplete, or a caller reading piece by piece would stop
    // too early.
    for (size_t size = 0; size < answer.size(); ++size) {
      ASSERT_EQ(read_answer(answer.substr(0, size)).state, HttpAnswer::kIncomplete) << size;
    }
    // Octets after the end change neither the state nor the body.
    for (const char* excess : {"", "\r\nexcess"}) {
      EXPECT_EQ(read_answer(answer + excess).state, HttpAnswer::kComplete);
      EXPECT_EQ(read_answer(answer + excess).body, body);
    }
  }
}

TEST(HttpAnswer, IsRefusedWhenItIsNoSuccessOrItsEndIsInDoubt) {
  // 4294967299 is 2 to the 32nd plus 3, which a 32-bit count would take for the 3 octets that
  // follow. Two lengths that differ are refused, though equal ones pass in the test above. In the
  // last case the chunk of size 1 is followed by "b" where its line break belongs.
  for (const std::string& answer : {
           "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nabc"s,
           "HTTP/1.1 300 Elsewhere\r\n\r\n"s,
           "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n"s,
           "HTTP/1.1 099 What\r\n\r\n"s,
           "HTTP/1.1 2000 OK\r\n\r\n"s,
           "SMTP 200 OK\r\n\r\n"s,
           kOk + "X: \0\r\n\r\n"s,
           kOk + "Content-Length: -1\r\n\r\n",
           kOk + "Content-Length: 4294967299\r\n\r\nabc",
           kOk + "Content-Length: 5121\r\n\r\n",
           kOk + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab",
           kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
           kChunked + "x\r\n",
           kChunked + "FFFFFFFF\r\nab\r\n",
           kChunked + "1\r\nab\r\n0\r\n\r\n",
       }) {
    EXPECT_EQ(read_answer(answer).state, HttpAnswer::kRefused) << answer;
  }
}

TEST(HttpAnswer, MayTakeUp5120BytesWithItsHeaders) {
  const auto state_at = [](std::string answer, size_t size) {
    answer.resize(size, 'x');
    return read_answer(answer).state;
  };
  // The head takes 17 + 22 + 2 = 41 octets, and 41 + 5079 = 5120.
  EXPECT_EQ(state_at(kOk + "Content-Length: 5079\r\n\r\n", 5120), HttpAnswer::kComplete);
  EXPECT_EQ(state_at(kOk + "Content-Length: 5080\r\n\r\n", 5121), HttpAnswer::kRefused);
  EXPECT_EQ(state_at(kOk + "\r\n", 5120), HttpAnswer::kOpenEnded);
  EXPECT_EQ(state_at(kOk + "\r\n", 5121), HttpAnswer::kRefused);
  // Headers that haven't ended are held to the same limit.
  EXPECT_EQ(state_at(kOk, 5121), HttpAnswer::kRefused);
  // 1400 is hexadecimal for 5120. A larger size is refused at its own line, before any of the
  // chunk arrives.
  EXPECT_EQ(read_answer(kChunked + "1400\r\n").state, HttpAnswer::kIncomplete);
  EXPECT_EQ(read_answer(kChunked + "1401\r\n").state, HttpAnswer::kRefused);
  // A body of 5120 can't fit together with its headers, but the stated length alone is still
  // accepted. The refusal comes once more than 5120 octets are there.
  EXPECT_EQ(read_answer(kOk + "Content-Length: 5120\r\n\r\n").state, HttpAnswer::kIncomplete);
}

TEST(HttpAnswer, WithoutALengthRunsUntilThePeerCloses) {
  // The identity coding says nothing about the end, so both heads leave the answer open-ended.
  for (const std::string& head : {kOk, kOk + "Transfer-Encoding: identity\r\n"}) {
    const HttpAnswer answer = read_answer(head + "\r\nab");
    EXPECT_EQ(answer.state, HttpAnswer::kOpenEnded) << head;
    EXPECT_EQ(answer.body, "ab") << head;
  }
}

// A header line that begins with a blank continues the field before it, as a space: what it holds is no field
// of its own. One right after the status line continues nothing and is passed over. Blanks are spaces and
// tabs; another control character spoils a value.
TEST(HttpAnswer, AFoldedHeaderLineBelongsToTheFieldBeforeIt) {
  // In the first case the value becomes "3 4", which is no number. In the next two the folded text
  // belongs to X-Note, so no length or coding is known and the answer is open-ended.
  const std::tuple<std::string, HttpAnswer::State, std::string> cases[] = {
      {kOk + "Content-Length: 3\r\n 4\r\n\r\nabc", HttpAnswer::kRefused, ""},
      {kOk + "X-Note: a\r\n Content-Length: 5\r\n\r\nabc", HttpAnswer::kOpenEnded, "abc"},
      {kOk + "X-Note: a\r\n\tTransfer-Encoding: gzip\r\n\r\nabc", HttpAnswer::kOpenEnded, "abc"},
      {kOk + "Transfer-Encoding:\r\n \t chunked\r\n\r\n2\r\nab\r\n0\r\n", HttpAnswer::kComplete, "ab"},
      {kOk + "Content-Length:\r\n\t3\r\n\r\nabc", HttpAnswer::kComplete, "abc"},
      {kOk + " Content-Length: 5\r\nContent-Length: 3\r\n\r\nabc", HttpAnswer::kComplete, "abc"},
      {kOk + "Content-Length: 3\v\r\n\r\nabc", HttpAnswer::kRefused, ""},
      {kOk + "Content-Length: \x01"
             "3\r\n\r\nabc",
       HttpAnswer::kRefused, ""},
      {kOk + "Transfer-Encoding: chunked\f\r\n\r\n0\r\n", HttpAnswer::kRefused, ""},
      {kOk + "Content-Length:\t3\t\r\n\r\nabc", HttpAnswer::kComplete, "abc"},
  };
  for (const auto& [answer, state, body] : cases) {
    const HttpAnswer read = read_answer(answer);
    EXPECT_EQ(read.state, state) << answer;
    EXPECT_EQ(read.body, body) << answer;
  }
}

// A chunk's size line as HTTP/1.1 writes it: hexadecimal digits of either case, then blanks (space or tab)
// only before an extension or the line's end, and extensions, which are passed over. Anything else in it is
// refused, whatever follows.
TEST(HttpAnswer, ReadsAChunkSizeAsHttpWritesItAndRefusesTheRest) {
  // The line of the last chunk follows the same rules, so "0" may also have blanks or an extension
  // after it.
  const std::pair<std::string, std::string> taken[] = {
      {"a\r\n0123456789\r\n0\r\n", "0123456789"},  {"B\r\n0123456789a\r\n0\r\n", "0123456789a"},
      {"0004\r\nabcd\r\n0\r\n", "abcd"},           {"4 \r\nabcd\r\n0\t\r\n", "abcd"},
      {"4\t \r\nabcd\r\n0  ;last\r\n", "abcd"},    {"4 ;name=value\r\nabcd\r\n0\r\n", "abcd"},
      {"4;a;b=\"c d\"\r\nabcd\r\n0;\r\n", "abcd"},
  };
  for (const auto& [chunks, body] : taken) {
    EXPECT_EQ(read_answer(kChunked + chunks).state, HttpAnswer::kComplete) << chunks;
    EXPECT_EQ(read_answer(kChunked + chunks).body, body) << chunks;
  }
  // "0x4" must not pass as a last chunk of size 0 with something behind it. The s suffix keeps the
  // NUL in "4\0".
  for (const std::string& line : {" 4"s, "\t4"s, "4 4"s, "4x"s, "4 x"s, "+4"s, "-4"s, "0x4"s, "4\v"s, "4\f"s,
                                  "4\n"s, "4\r"s, "4\0"s, ""s, ";x"s, " "s, "g"s}) {
    EXPECT_EQ(read_answer(kChunked + line + "\r\nabcd\r\n0\r\n").state, HttpAnswer::kRefused) << line;
  }
  EXPECT_EQ(read_answer(kChunked + "1400\r\n").state, HttpAnswer::kIncomplete);
  // Blanks and an extension don't move the limit: 1400 still passes and 1401 is still refused.
  EXPECT_EQ(read_answer(kChunked + "1400 ;x\r\n").state, HttpAnswer::kIncomplete);
  EXPECT_EQ(read_answer(kChunked + "1401\r\n").state, HttpAnswer::kRefused);
  EXPECT_EQ(read_answer(kChunked + "1401 \r\n").state, HttpAnswer::kRefused);
}

}  // namespace
}  // namespace tsapi
