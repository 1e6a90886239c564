#include "control/upload.h"

#include <atomic>
#include <cstdlib>

#include "control/Base64.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/control/fixture.h"
#include "tests/support/hex.h"
#include "tests/support/proxies.h"

namespace control {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using support::answering;
using support::LoopbackServer;
using support::Peer;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string answer_with(const std::string& headers, const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: 4\r\n\r\npage";
}

const std::string kAccepted = answer_with("Set-Cookie: result=0; Path=/\r\n");
const std::string kSent = "[提示] sent", kFailed = "[错误] 文件发送失败！", kViaProxy = "[] 设置代理模式 + ";

std::string today() {
  const platform::LocalTime now = platform::local_time();
  return std::to_string(now.year * 10000 + now.month * 100 + now.day);
}

class Uploading : public ControlTest {
 protected:
  // What the user is told of an upload to a server with that script. Only kSent may go with success.
  std::string told_by(const std::function<void(Peer&)>& script) {
    const LoopbackServer server(script);
    upload.url = server.url("/qelt/uploadfile.jsp");
    return told();
  }

  std::string told() {
    const bool accepted = send_package(workspace, upload);
    std::string shown = user.shown();
    EXPECT_EQ(accepted, shown.ends_with(kSent));
    return shown;
  }

  void use_proxy(TProxyKind kind, u16 port) {
    upload.proxy = {true, kind, "127.0.0.1", std::to_string(port)};
  }

  Upload upload{{"202605", "NAME", "sent", "BusinessHead=H  1002"}, "", {}, "c2lnAA==", "ZGF0YQ==", "crc"};
  std::string request;
};

TEST_F(Uploading, PostsTheSignatureAndTheDataUnderOneCookieLine) {
  const std::string data(3'000'000, 'd');  // Enough for libcurl to want to ask first.
  upload.sbdata = Base64EncodeString(data);
  upload.crc = "12\r\nX: \0y"s;
  temp.write("install/EncryptFile/earlier.DAT", "");
  const std::string day_before = today();
  EXPECT_EQ(told_by(answering(kAccepted, &request)), kSent);

  const auto [head, body, found] = platform::cut(request, "\r\n\r\n");
  const auto cookie_of = [](const std::string& day) {
    return HasSubstr("\r\nCookie:BusinessHead=H  1002111" + day +
                     "; FileName=NAME.DAT; Sbny=202605; crc=12X: y\r\n");
  };
  EXPECT_THAT(std::string(head),
              testing::AllOf(StartsWith("POST /qelt/uploadfile.jsp HTTP/1.1\r\n"), Not(HasSubstr("Expect")),
                             HasSubstr("\r\nContent-Type: application/octet-stream\r\n"),
                             Not(HasSubstr("form-urlencoded")),
                             testing::AnyOf(cookie_of(day_before), cookie_of(today()))));
  EXPECT_TRUE(body == "sig\0"s + data);
  EXPECT_TRUE(body == temp.read("install/EncryptFile/NAME.DAT"));
  EXPECT_THAT(temp.list("install/EncryptFile"), testing::SizeIs(1));
  EXPECT_EQ(temp.read("install/tempfile.tmp"), "result=0; Path=/;");
}

TEST_F(Uploading, EachAnswerGetsItsVerdict) {
  const std::string no_cookies = kFailed + "数据接收失败,服务器返回不正确的信息,可能是服务器出现故障引起!";
  const std::string no_result = kFailed + "发送失败:服务器未返回正确的result信息!";
  const std::string success = "Set-Cookie: result=0\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {answer_with("Set-Cookie: JSESSIONID=1; Path=/\r\n" + success, "201 Created"), kSent},
      {answer_with("Set-Cookie: result=1\r\nSet-Cookie: errorDesc=1ti4tMnqsag=\r\n"),
       kFailed + "发送失败:重复申报!"},
      {answer_with("Set-Cookie: result=00\r\n"), kFailed + "发送失败:!"},
      {answer_with("Set-Cookie: RESULT=2\r\n" + success), kFailed + "发送失败:!"},
      {answer_with("Set-Cookie: Result=0\r\n"), no_result},
      {answer_with("Set-Cookie: a=b; result=0\r\n"), no_result},
      {answer_with("Set-Cookie:result=0\r\n"), no_result},
      {answer_with("Set-Cookie:  result=0\r\n"), no_result},
      {answer_with("Set-Cookie: result=1\r\nSet-Cookie: ERRORDESC=yrG85NLRuf0=\r\n"
                   "Set-Cookie: errorDesc=1ti4tMnqsag=\r\n"),
       kFailed + "发送失败:时间已过!"},
      {answer_with("Set-Cookie: result=1\r\nSet-Cookie: ErrorDesc=1ti4tMnqsag=\r\n"), kFailed + "发送失败:!"},
      {answer_with("Set-Cookie: result=1; Path=/\r\n"), kFailed + "发送失败:!"},
      {answer_with("Set-Cookie: errorDesc=1ti4tMnqsag=\r\n"), no_result},
      {answer_with("Set-Cookie: result=0 ; Path=/\r\n"), kFailed + "发送失败:!"},
      {answer_with("set-cookie: result=0\r\n"), no_cookies},
      {"HTTP/1.1 100 Continue\r\n" + success + "\r\n" + answer_with(""), no_cookies},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\npage\r\n0\r\n" + success + "\r\n",
       no_cookies},
      {answer_with(success, "401 Who"), kFailed + "需要ssl验证"},
      {answer_with(success, "404 What"), kFailed + "禁止访问"},
      {answer_with(success, "500 Oops"), kFailed + "网络连接异常"},
      {answer_with(success, "299 Fine"), kSent},
      {answer_with(success, "300 Choices"), kFailed + "网络连接异常"},
      {answer_with(success + "Location: /elsewhere\r\n", "302 Found"), kFailed + "网络连接异常"},
      {"", kFailed + "Empty reply from server"},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(told_by(answering(answer)), expected) << answer;

  // An answer cut short says no more than its status: a refusal is one, but a success is not.
  const auto cut_short = [](const std::string& answer) {
    return answering(answer.substr(0, answer.size() - 1));
  };
  EXPECT_THAT(told_by(cut_short(kAccepted)),
              testing::AllOf(StartsWith(kFailed), Not(HasSubstr("网络连接异常"))));
  EXPECT_THAT(told_by(cut_short(answer_with(success, "299 Fine"))),
              testing::AllOf(StartsWith(kFailed), Not(HasSubstr("网络连接异常"))));
  EXPECT_EQ(told_by(cut_short(answer_with(success, "300 Choices"))), kFailed + "网络连接异常");
  EXPECT_EQ(told_by(cut_short(answer_with(success, "404 What"))), kFailed + "禁止访问");
}

// Each status beside one that has a message of its own, and both ends of success.
TEST(UploadVerdict, OnlyASuccessfulStatusLetsTheCookiesSpeak) {
  const std::pair<long, const char*> cases[] = {
      {199, "网络连接异常"},
      {200, "发送成功!"},
      {299, "发送成功!"},
      {300, "网络连接异常"},
      {399, "网络连接异常"},
      {400, "网络连接异常"},
      {401, "需要ssl验证"},
      {402, "网络连接异常"},
      {403, "网络连接异常"},
      {404, "禁止访问"},
      {405, "网络连接异常"},
      {406, "网络连接异常"},
      {407, "代理用户名或口令验证失败"},
      {408, "网络连接异常"},
      {0, "网络连接异常"},
  };
  for (const auto& [status, expected] : cases) {
    const Verdict verdict = verdict_of({HttpResult::kAnswered, status, {"Set-Cookie: result=0"}});
    EXPECT_EQ(utf8(verdict.message), expected) << status;
    EXPECT_EQ(verdict.accepted, status / 100 == 2) << status;
    EXPECT_EQ(verdict.cookies, status / 100 == 2 ? "result=0;" : "") << status;
  }
}

// A failed exchange, or an answer without cookies, leaves the file as the last answer with cookies left it.
TEST_F(Uploading, TheCookieFileHoldsTheCookiesOfTheLastAnswerThatHadAny) {
  const std::pair<std::string, std::string> cases[] = {
      {kAccepted, "result=0; Path=/;"},
      {answer_with("Set-Cookie: result=1\r\nSet-Cookie: errorDesc=1ti4tMnqsag=\r\n"),
       "result=1;errorDesc=1ti4tMnqsag=;"},
      {kAccepted, "result=0; Path=/;"},
      {answer_with("Set-Cookie: JSESSIONID=7\r\n"), "JSESSIONID=7;"},
      {answer_with(""), "JSESSIONID=7;"},
      {answer_with("Set-Cookie: result=1\r\n", "500 Oops"), "JSESSIONID=7;"},
  };
  for (const auto& [answer, cookies] : cases) {
    told_by(answering(answer));
    EXPECT_EQ(temp.read("install/tempfile.tmp"), cookies) << answer;
  }
}

TEST_F(Uploading, FailsBeforeTheServerIsReached) {
  upload.url = "http://127.0.0.1:" + std::to_string(support::unused_port());
  EXPECT_EQ(told(), kFailed + "网络连接异常");
  upload.url = "http://host.invalid/";  // A name reserved never to resolve.
  EXPECT_EQ(told(), kFailed + "网络连接异常");
  for (const std::string& url : {"https://127.0.0.1/"s, "file://" + temp.host_path("file")}) {
    upload.url = url;
    EXPECT_THAT(told(), StartsWith(kFailed + "Protocol"));
  }
  // Texts that decode to nothing still leave an upload file, an empty one, in place of the last.
  temp.write("install/EncryptFile/earlier.DAT", "");
  upload.signdata = upload.sbdata = "x";
  EXPECT_EQ(told(), "[错误] 报送数据大小为0，不能发送。");
  EXPECT_THAT(temp.list("install/EncryptFile"), testing::ElementsAre("NAME.DAT"));
  EXPECT_EQ(temp.read("install/EncryptFile/NAME.DAT"), "");
  upload.signdata = "";
  EXPECT_EQ(told(), "[错误] 报送数据加密失败。");

  upload.signdata = "c2ln";
  workspace.folders.EncryptFileDir = temp.path("install/EncryptFile/NAME.DAT/");
  EXPECT_THROW(send_package(workspace, upload), platform::FileError);
}

TEST_F(Uploading, PostsNothingWithoutBothTheSignatureAndTheData) {
  int requests = 0;
  LoopbackServer server([&requests](Peer& peer) {
    ++requests;
    answering(kAccepted)(peer);
  });
  upload.url = server.url("/");
  temp.write("install/EncryptFile/earlier.DAT", "kept");
  for (const auto& [signdata, sbdata] : {std::pair{"c2ln", ""}, {"", "ZGF0YQ=="}, {"", ""}}) {
    upload.signdata = signdata;
    upload.sbdata = sbdata;
    EXPECT_EQ(told(), "[错误] 报送数据加密失败。");
  }
  server.stop();
  EXPECT_EQ(requests, 0);
  EXPECT_THAT(temp.list("install/EncryptFile"), testing::ElementsAre("earlier.DAT"));
}

TEST_F(Uploading, AConnectionThatNeverComesAboutTimesOut) {
  const LoopbackServer silent_proxy([](Peer& peer) { peer.read_until_closed(); });
  const HttpPost post{
      "http://127.0.0.1/", "X: y", "body", {{kSocksProxy, "127.0.0.1", silent_proxy.port()}}, 300ms};
  EXPECT_EQ(utf8(verdict_of(send_post(post, user)).message), "网络连接超时");
}

TEST_F(Uploading, GoesThroughARealHttpProxy) {
  const support::TinyProxy open, locked("BasicAuth user password");
  use_proxy(kHttpProxy, open.port());
  EXPECT_EQ(told_by(answering(kAccepted, &request)), kViaProxy + kSent);
  EXPECT_THAT(request, testing::AllOf(HasSubstr("tinyproxy"), HasSubstr("FileName=NAME.DAT"),
                                      EndsWith("\r\n\r\nsig\0data"s)));

  use_proxy(kHttpProxy, locked.port());
  EXPECT_EQ(told_by(answering(kAccepted)), kViaProxy + kFailed + "代理用户名或口令验证失败");

  // A workstation with the proxy switched on but no server named goes straight to the server.
  upload.proxy = {true, kHttpProxy, "", ""};
  EXPECT_EQ(told_by(answering(kAccepted, &request)), kViaProxy + kSent);
  EXPECT_THAT(request, Not(HasSubstr("tinyproxy")));
}

TEST_F(Uploading, GoesThroughSocks4) {
  std::string greeting;
  LoopbackServer proxy(support::socks4_proxy(&greeting));
  use_proxy(kSocksProxy, proxy.port());
  EXPECT_EQ(told_by(answering(kAccepted, &request)), kViaProxy + kSent);
  proxy.stop();
  EXPECT_EQ(support::to_hex(bytes_of(greeting.erase(2, 2))), "04 01 7F 00 00 01 00");
  EXPECT_THAT(request, EndsWith("\r\n\r\nsig\0data"s));

  HttpPost post;
  ApplyProxy({true, kSocksProxy, "host", "eighty"}, user, &post);
  EXPECT_EQ(post.proxy->port, 80);
  EXPECT_EQ(user.shown(), "[] 设置代理模式");
  for (const auto& [port, read] : {std::pair{"", 80}, {" 8080", 8080}, {"8080 ", 8080}}) {
    support::ScriptedDialogs others;
    ApplyProxy({true, kHttpProxy, "host", port}, others, &post);
    EXPECT_EQ(post.proxy->port, read) << port;
  }

  // A proxy that turns the connection down is a network failure like a server that cannot be reached.
  const LoopbackServer refusing([](Peer& client) {
    client.read(8);
    client.read_through({"\0", 1});
    client.write({"\0\x5B\0\0\0\0\0\0", 8});
  });
  use_proxy(kSocksProxy, refusing.port());
  EXPECT_EQ(told_by(answering(kAccepted)), kViaProxy + kFailed + "网络连接异常");
}

TEST_F(Uploading, TakesNoProxyFromTheEnvironment) {
  for (const char* setting : {"http_proxy=127.0.0.1:1", "all_proxy=127.0.0.1:1"})
    putenv(const_cast<char*>(setting));
  EXPECT_EQ(told_by(answering(kAccepted)), kSent);

  putenv(const_cast<char*>("no_proxy=*"));
  use_proxy(kHttpProxy, support::unused_port());
  EXPECT_EQ(told_by(answering(kAccepted)), kViaProxy + kFailed + "网络连接异常");
}

TEST_F(Uploading, ASecondUploadFromInsideTheWaitLeavesTheFirstAlone) {
  std::atomic<bool> second_is_done = false;
  std::string second_request;
  LoopbackServer second_server(answering(answer_with("Set-Cookie: result=1\r\n"), &second_request));
  user.meanwhile = [&, started = false]() mutable {
    if (std::exchange(started, true)) return;
    EXPECT_FALSE(send_package(
        workspace, {{"", "OTHER", "", ""}, second_server.url("/"), ProxyState(), "eHh4", "eXl5", ""}));
    second_is_done = true;
  };
  const auto answers_only_afterwards = [&](Peer& peer) {
    for (int i = 0; i < 6000 && !second_is_done; ++i) std::this_thread::sleep_for(5ms);
    answering(kAccepted, &request)(peer);
  };
  EXPECT_EQ(told_by(answers_only_afterwards), kFailed + "发送失败:! + " + kSent);
  second_server.stop();
  EXPECT_THAT(request, EndsWith("sig\0data"s));
  EXPECT_THAT(second_request, EndsWith("xxxyyy"));
}

TEST_F(Uploading, TwoThreadsUploadingAtOnceEachPostTheirOwnBytes) {
  constexpr int kCalls = 30;
  const std::string sbdata[] = {"ZGF0YQ==", "b3RoZXI="}, posted[] = {"sig\0data"s, "sig\0other"s};
  std::vector<std::string> requests[2];
  std::vector<std::string> told[2];
  {
    std::vector<std::jthread> threads;
    for (const int side : {0, 1}) {
      threads.emplace_back([&, side] {
        const LoopbackServer server([&requests, side](Peer& peer) {
          requests[side].push_back(peer.read_http_request());
          peer.write(kAccepted);
        });
        support::ScriptedDialogs own_user;
        const Workspace own{workspace.folders, own_user};
        Upload own_upload = upload;
        own_upload.url = server.url("/");
        own_upload.sbdata = sbdata[side];
        for (int call = 0; call < kCalls; ++call) {
          try {
            send_package(own, own_upload);
            told[side].push_back(own_user.shown());
          } catch (const platform::FileError& error) {
            told[side].push_back(error.what());
          }
        }
      });
    }
  }
  for (const int side : {0, 1}) {
    EXPECT_THAT(told[side], testing::Each(kSent));
    EXPECT_THAT(requests[side], testing::Each(EndsWith(posted[side])));
    EXPECT_EQ(requests[side].size(), kCalls);
  }
}

}  // namespace
}  // namespace control
