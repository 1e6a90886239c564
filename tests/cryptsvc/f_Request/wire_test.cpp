#include "cryptsvc/f_Request/wire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/request_peers.h"

namespace cryptsvc::wire {
namespace {

using testing::Optional;
using namespace std::string_literals;

TEST(RequestWire, BuildsRequestHeadersFieldByField) {
  const std::string today = support::today_text();
  struct Case {
    std::string code, extra, name, token;
    i64 length;
    std::string expected;
  } cases[] = {
      {"1103", "", "", "client", 5,
       "1103\x01" + today + std::string(24, ' ') + "client" + std::string(50, ' ') + "00000005" +
           std::string(30, ' ')},
      // Short codes get zeros in front; long texts keep their ends; blanks around a text go.
      {"7", " x ", "a.txt", std::string(25, 'a') + std::string(10, 'b'), 123456789,
       "0007\x01" + today + std::string(20, 'a') + std::string(10, 'b') + std::string(45, ' ') + "a.txt" +
           "23456789" + std::string(29, ' ') + "x"},
      // Each field at its width exactly, and an extra longer than it; a missing file's length.
      {" 42\t", std::string(5, 'e') + std::string(30, 'f'), std::string(50, 'n'), std::string(30, 't'), -1,
       "0042\x01" + today + std::string(30, 't') + std::string(50, 'n') + "000000-1" + std::string(30, 'f')},
      {"123456", "", std::string(60, 'n') + "z", "", 0,
       "1234\x01" + today + std::string(30, ' ') + std::string(49, 'n') + "z" + "00000000" +
           std::string(30, ' ')},
  };
  for (const Case& c : cases) {
    const std::string header = BuildRequestHeader(c.code, 1, c.extra, c.length, c.name, c.token);
    EXPECT_EQ(header.size(), kRequestHeaderSize);
    EXPECT_EQ(header, c.expected) << c.code;
  }
}

TEST(RequestWire, AnnouncesOnlyLengthsThatFitEightDigits) {
  EXPECT_EQ(classify_payload(0), Payload::kFits);
  EXPECT_EQ(classify_payload(99'999'999), Payload::kFits);
  EXPECT_EQ(classify_payload(100'000'000), Payload::kTooLarge);
  EXPECT_EQ(classify_payload(-1), Payload::kMissing);
}

TEST(RequestWire, ReadsReplyHeadersAndRefusesOnesWithoutNumbers) {
  const std::optional<ReplyHeader> file = read_reply_header(support::reply_header(0, 3, "a.dat", 12, "tok"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->code, 0);
  EXPECT_EQ(file->flags, 3);
  EXPECT_EQ(file->name, "a.dat");
  EXPECT_EQ(file->length, 12);
  EXPECT_EQ(file->token, "tok");
  EXPECT_TRUE(file->announces_file());

  const std::optional<ReplyHeader> message = read_reply_header(support::reply_header(4002, 0, "", 7, ""));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->code, 4002);
  EXPECT_FALSE(message->announces_file());

  std::string letters = support::reply_header(0, 0, "", 0, "");
  letters.replace(0, 4, "ab12");
  EXPECT_EQ(read_reply_header(letters), std::nullopt);
  std::string no_length = support::reply_header(0, 0, "", 0, "");
  no_length.replace(63, 8, "        ");
  EXPECT_EQ(read_reply_header(no_length), std::nullopt);
  EXPECT_EQ(read_reply_header(support::reply_header(0, 0, "", 0, "").substr(0, 100)), std::nullopt);

  // Fields that fill their widths, and blanks on either side of the numbers.
  const std::string name(50, 'n'), token(30, 't');
  const std::optional<ReplyHeader> full =
      read_reply_header(support::reply_header(9999, 0xFF, name, 99999999, token));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->code, 9999);
  EXPECT_EQ(full->flags, 0xFF);
  EXPECT_EQ(full->name, name);
  EXPECT_EQ(full->length, 99999999);
  EXPECT_EQ(full->token, token);
  std::string padded = support::reply_header(0, 0, "x", 0, "");
  padded.replace(0, 4, "12  ");
  padded.replace(63, 8, " 34     ");
  const std::optional<ReplyHeader> blanks = read_reply_header(padded);
  ASSERT_TRUE(blanks);
  EXPECT_EQ(blanks->code, 12);
  EXPECT_EQ(blanks->length, 34);
  // A name with no length announces no file.
  EXPECT_FALSE(announces_file("x", 0));
  EXPECT_TRUE(announces_file("x", 1));
}

TEST(RequestWire, GreetsWithTheCodeAndTodaysDayNumber) {
  EXPECT_EQ(greeting(1103, today_day_number()), support::greeting_bytes(1103));
  EXPECT_EQ(greeting(0, 45000), std::string("\x01\x00\x00\x00\xC8\xAF\x00\x00", 8));
}

TEST(RequestWire, ReadsTwoServicesAtMost) {
  const std::string entries =
      "xxxx\x7F\x00\x00\x01\x39\x30\x00\x00"s + "xxxx\x0A\x01\x02\x03\x50\x00\x00\x00"s + "short"s;
  const std::vector<Service> found = services(bytes_of(entries));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(dotted(found[0].address), "127.0.0.1");
  EXPECT_EQ(found[0].port, 12345);
  EXPECT_EQ(dotted(found[1].address), "10.1.2.3");
  EXPECT_EQ(found[1].port, 80);
  EXPECT_EQ(service_count(bytes_of(std::string("\x05\0\0\0", 4))), 5);
  EXPECT_THAT(parse_dotted("127.0.0.1"), Optional(found[0].address));
  // Each part at its largest value and its most digits.
  EXPECT_THAT(parse_dotted("255.255.255.255"), Optional(0xFFFFFFFFu));
  EXPECT_THAT(parse_dotted("127.000.000.001"), Optional(found[0].address));
  for (const char* bad : {"127.0.0", "127.0.0.256", "a.b.c.d", "1.2.3.4.5", "", "1..2.3", "127.0.0.0001",
                          "127.0.0.1 ", " 127.0.0.1", "127.0 .0.1", "127.0.0.-1", "127.0.0.+1"})
    EXPECT_EQ(parse_dotted(bad), std::nullopt) << bad;
}

TEST(RequestWire, WritesQueriesWithTheirFixedWidths) {
  // 2024-02-29 13:45:30 is day 45351 and that fraction of it.
  const double leap_day = 45351 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
  EXPECT_EQ(feedback_query(nullptr, "12345", leap_day),
            std::string(17, '0') + "12345" + std::string(17, '0') + "12345" + "2024-02-29 13:45:30");
  EXPECT_EQ(feedback_query("1234567890123456789012345", " 7 ", 0.5),
            "1234567890123456789012" + std::string(21, '0') + "7" + "1899-12-30 12:00:00");
  // Without a time, since midnight 1,000 days ago; without a second identifier, the first twice.
  const std::string thousand_days_ago = support::date_days_ago(1000) + " 00:00:00";
  EXPECT_EQ(feedback_query("1", nullptr, 1e300),
            std::string(21, '0') + "1" + std::string(21, '0') + "1" + thousand_days_ago);
  EXPECT_EQ(feedback_query("1", nullptr, std::numeric_limits<double>::quiet_NaN()).substr(44),
            thousand_days_ago);
  EXPECT_EQ(feedback_query("1", nullptr, 0).size(), kFeedbackQuerySize);

  EXPECT_THAT(period_query(leap_day, -1.25, 'K'), Optional("2024-02-29 13:45:301899-12-29 06:00:00K"s));
  EXPECT_EQ(period_query(std::numeric_limits<double>::quiet_NaN(), 0, 'K'), std::nullopt);
  EXPECT_EQ(period_query(0, 3e6, 'K'), std::nullopt);
  EXPECT_THAT(date_time_text(-693593), Optional("0001-01-01 00:00:00"s));
  EXPECT_THAT(date_time_text(2958465.99999), Optional("9999-12-31 23:59:59"s));
  EXPECT_EQ(date_time_text(2958466), std::nullopt) << "10000-01-01";
  // A time that rounds up to the next midnight stays in its own day.
  EXPECT_THAT(date_time_text(45351.999999999), Optional("2024-02-29 23:59:59"s));
}

TEST(RequestWire, SpeaksToProxies) {
  EXPECT_THAT(socks_login("user", "pw"), Optional("\x01\x04user\x02pw"s));
  EXPECT_THAT(socks_login(std::string(255, 'u'), ""), Optional("\x01\xFF"s + std::string(255, 'u') + '\0'));
  EXPECT_EQ(socks_login(std::string(256, 'u'), "pw"), std::nullopt);
  EXPECT_THAT(socks_login("", std::string(255, 'p')), Optional("\x01\x00\xFF"s + std::string(255, 'p')));
  EXPECT_EQ(socks_login("user", std::string(256, 'p')), std::nullopt);
  EXPECT_EQ(socks_connect(*parse_dotted("127.0.0.1"), 0x1F90), "\x05\x01\x00\x01\x7F\x00\x00\x01\x1F\x90"s);
  EXPECT_EQ(http_connect("10.0.0.1", 8000),
            "CONNECT 10.0.0.1:8000 HTTP/1.0\r\nUser-agent: Mozilla/4.0\r\n\r\n");

  const struct {
    std::string reply;
    bool accepted;
  } replies[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", true},
      {"HTTP/1.0 200 CONNECTION ESTABLISHED\r\nProxy-agent: x\r\n\r\n", true},
      {"HTTP/1.0 200 OK\r\n\r\n", false},
      {"HTTP/1.0 403 Forbidden\r\n\r\n", false},
      {"HTTP/1.0 200 Connection established\r\nX: " + std::string(953, 'x') + "\r\n\r\n", true},
      {"HTTP/1.0 200 Connection established\r\nX: " + std::string(954, 'x') + "\r\n\r\n", false},
  };
  for (const auto& [reply, accepted] : replies) EXPECT_EQ(http_connect_accepted(reply), accepted) << reply;
}

}  // namespace
}  // namespace cryptsvc::wire
