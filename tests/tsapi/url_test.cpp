/*
 * Runs a table of URLs through TS_Split_URL and a few strings through port_number. Each split is
 * folded into one string, host, port and path joined by blanks, so one comparison covers the
 * status and all three parts.
 */
#include "tsapi/url.h"

#include <gtest/gtest.h>

namespace tsapi {
namespace {

TEST(Url, IsSplitOrRefused) {
  // The longest accepted parts: 63, 31 and 127 characters. The rows that lengthen one of them to
  // 64, 32 or 128 expect a refusal.
  const std::string host(63, 'h'), port(31, '0'), path(127, '/');
  const std::pair<std::string, std::string> cases[] = {
      {"http://tshost:8080/tsa?x=1:2", "tshost 8080 /tsa?x=1:2"},
      {"https://10.1.2.3/", "10.1.2.3 80 /"},
      {"anything//h:/p//q", "h  /p//q"},
      {"//h:80:90/p", "h 80:90 /p"},
      {"http:///p", " 80 /p"},
      {"//" + host + ":" + port + path, host + " " + port + " " + path},
      {"//h" + host + "/", "refused"},
      {"//h:0" + port + "/", "refused"},
      {"//h/" + path, "refused"},
      {"tshost/tsa", "refused"},
      {"http://tshost", "refused"},
      {"http://h/p\rX: y", "refused"},
      {"http://h:80\nX: y/p", "refused"},
  };
  for (const auto& [url, expected] : cases) {
    UrlParts parts;
    const i32 status = TS_Split_URL(url.c_str(), parts.path, parts.host, parts.port);
    EXPECT_EQ(status == -1 ? "refused" : std::string(parts.host) + " " + parts.port + " " + parts.path,
              expected);
  }
}

TEST(Url, ThePortIsItsLeadingDigitsInSixteenBits) {
  EXPECT_EQ(port_number("8080x1"), 8080);
  EXPECT_EQ(port_number("x80"), 0);
  // 65616 - 65536 = 80: the value wraps and is not refused.
  EXPECT_EQ(port_number("65616"), 80);
  EXPECT_EQ(port_number("65535"), 65535);
  EXPECT_EQ(port_number("65536"), 0);
  EXPECT_EQ(port_number("0"), 0);
  EXPECT_EQ(port_number("19"), 19);
  EXPECT_EQ(port_number(""), 0);
  EXPECT_EQ(port_number("80:90"), 80);
}

}  // namespace
}  // namespace tsapi
