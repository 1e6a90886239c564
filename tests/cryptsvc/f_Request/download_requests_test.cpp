// Requests 1102 and 1104, and custom requests: what the service is sent, what arrives where, the result
// lists.
#include <gmock/gmock.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <limits>
#include <thread>

#include "platform/files.h"
#include "tests/cryptsvc/f_Request/fixture.h"

namespace cryptsvc::testing {
namespace {

using support::ServiceConnection;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using namespace std::string_literals;

// A service of 1102 that takes the query and sends one file, as the last reply.
support::Service sending_one_file(const std::string& name, const std::string& bytes, u8 flags,
                                  const std::string& token = "") {
  // The script is captured by value because it runs after this function has returned, when
  // references to its parameters would no longer be good.
  return support::Service([=](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    // The query of 1102 is 63 characters: two ids of 22 each and a time of 19. Its content does
    // not matter to the tests that use this script, but it has to be taken off the connection
    // before the reply.
    connection.read(63);
    connection.send_file(name, bytes, flags, token);
  });
}

// Each test gets a fresh folder and a fresh sink. The sink sees messages only where a test puts
// its window into the request; the other tests run without progress.
class DownloadRequests : public ::testing::Test {
 protected:
  // Result items name their files with a backslash after the output folder, so expected paths are
  // built that way on either platform. Reading back through `folder` uses forward slashes instead.
  std::string out(std::string_view name = "") const { return folder.path("out\\" + std::string(name)); }

  support::TempFolder folder;
  support::MessageSink sink;
};

// Walks a whole feedback download with a chain of two nodes. In the flags, 1 says that more
// replies follow and 2 that the bytes are a container, so 3 is a container with more to come and 0
// ends the exchange.
TEST_F(DownloadRequests, ReceiveFeedbackStoresEachFileInItsTokensFolderAndOpensContainers) {
  const Keys keys(folder);
  // Sealed twice, so that one node alone cannot finish the job: the first node takes off the outer
  // container, the second the inner one, and "inner feedback" comes out.
  const std::string container = keys.seal_for_client(keys.seal_for_client("inner feedback"));
  std::string greeting, query, rest;
  std::optional<support::RequestHeader> header;
  support::Service service([&](ServiceConnection& connection) {
    greeting = connection.greeting();
    header = connection.header();
    query = connection.read(63);
    // A reply without a name brings a message and no file. It posts no progress either, which is
    // why the count below begins at 1 with plain.txt.
    connection.reply(0, support::gbk("正在发送"), 1);
    connection.send_file("plain.txt", "plain feedback", 1, "T1");
    connection.send_file("sealed.txt", container, 3, "T1");
    connection.send_file("unsealed.txt", container, 3, "T2");
    // With an empty token the file lands in the output folder itself rather than in a folder below
    // it. Its flags of 0 make it the last reply.
    connection.send_file("root.txt", "no token", 0, "");
    // A feedback download acknowledges nothing.
    rest = connection.peer().read_until_closed();
  });
  support::Dispatcher dispatcher(service.port());
  TCipherNode second = keys.client_node();
  TCipherNode first = keys.client_node();
  // The chain is linked by plain pointers, so both nodes and the output string must live until
  // run() has returned.
  first.Next = &second;
  const std::string output = folder.path("out");
  // One id is null here and the other is "12345", and the query carries "12345" in both places.
  // The time is counted in days: 45351 is 2024-02-29, and the half day makes it 12:00:00.
  const TFeedbackQuery params{nullptr, "12345", 45351.5, output.c_str()};
  TClientRequestRec request = record(rcReceiveFeedback, &params, dispatcher.port());
  request.Wnd = sink.window();
  request.CipherChain = &first;
  run(request);
  // The script writes greeting, header, query and rest by reference, so the service is stopped
  // before any of them is looked at.
  service.stop();

  EXPECT_EQ(request.Result, 0);
  EXPECT_EQ(message_of(request), "正在发送");
  EXPECT_EQ(greeting, support::greeting_bytes(1102));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->code, "1102");
  EXPECT_EQ(header->length, "00000063");
  // Each id is filled with zeros on the left to 22 characters, 17 zeros and the five digits here.
  // 22 + 22 + 19 for the time gives the 63 that the header announces.
  EXPECT_EQ(query, std::string(17, '0') + "12345" + std::string(17, '0') + "12345" + "2024-02-29 12:00:00");
  EXPECT_EQ(header->flags, 0);
  EXPECT_EQ(rest, "");

  // The containers are listed with status 0 under the names the service gave them: opening happens
  // in place, and the caller sees one item for each file, in the order of arrival.
  EXPECT_THAT(items_of(static_cast<TResultItem*>(request.Data)),
              ElementsAre(Pair(out("T1\\plain.txt"), 0), Pair(out("T1\\sealed.txt"), 0),
                          Pair(out("T2\\unsealed.txt"), 0), Pair(out("root.txt"), 0)));
  EXPECT_STREQ(static_cast<TResultItem*>(request.Data)->Token, "T1");
  EXPECT_EQ(folder.read("out/T1/plain.txt"), "plain feedback");
  EXPECT_EQ(folder.read("out/T1/sealed.txt"), "inner feedback");
  EXPECT_EQ(folder.read("out/root.txt"), "no token");
  // Nothing of the way there stays behind.
  EXPECT_THAT(folder.list("out/T1"), ElementsAre("plain.txt", "sealed.txt"));

  std::vector<std::string> progress;
  // Each message hands over a TProcessInfo by pointer in its wparam, and whoever takes the message
  // has to release it. The text is copied into `progress` first, since `info` may not be touched
  // after FreeProcessInfoMem.
  for (const support::MessageSink::Message& message : sink.take()) {
    EXPECT_EQ(message.message, 0x8001u);
    EXPECT_EQ(message.lparam, 0);
    auto* const info = reinterpret_cast<TProcessInfo*>(message.wparam);
    progress.push_back(std::to_string(info->Count) + " " + support::utf8(info->Text));
    EXPECT_TRUE(FreeProcessInfoMem(info));
  }
  EXPECT_THAT(progress, ElementsAre("1 接收文件[plain.txt] ...", "2 接收文件[sealed.txt] ...",
                                    "3 接收文件[unsealed.txt] ...", "4 接收文件[root.txt] ..."));
  // The result list belongs to the request until this call, so the items and the message are read
  // before it.
  FreeReturnedMem(&request);
}

// A name without a length announces no file; the mark of a file stored under its own name is for a period
// download alone; and each message replaces the one before.
TEST_F(DownloadRequests, ReceiveFeedbackTakesOnlyWhatItsRepliesAnnounce) {
  // Four replies: a message, a name with no bytes, a real file and a last message. Only the third
  // may leave something on disk or in the result list.
  support::Service service([](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(63);
    connection.reply(0, "first", 1);
    // The header goes out alone, with the length 0 and nothing behind it. If the client waited for
    // bytes here, it would take the header of own.txt for them.
    connection.write(support::reply_header(0, 1, "ghost.txt", 0, "T"));
    // 1 | 8 is 9: more follows, and the file is marked as stored under its own name. In a period
    // download the 8 would keep it out of the list; here it is listed like any other.
    connection.send_file("own.txt", "listed all the same", 1 | 8, "T");
    connection.reply(0, "second", 0);
  });
  support::Dispatcher dispatcher(service.port());
  const std::string output = folder.path("out");
  const TFeedbackQuery params{"1", nullptr, 0, output.c_str()};
  TClientRequestRec request = record(rcReceiveFeedback, &params, dispatcher.port());
  request.Wnd = sink.window();
  run(request);
  service.stop();

  EXPECT_EQ(request.Result, 0);
  EXPECT_EQ(message_of(request), "second");
  EXPECT_THAT(items_of(static_cast<TResultItem*>(request.Data)), ElementsAre(Pair(out("T\\own.txt"), 0)));
  // The ghost's token is "T" as well, so the folder T alone proves nothing about it; the listing
  // of out/T below does.
  EXPECT_THAT(folder.list("out"), ElementsAre("T"));
  EXPECT_THAT(folder.list("out/T"), ElementsAre("own.txt"));
  // Passes with a name post, whether a file came or not.
  EXPECT_THAT(progress_of(sink), ElementsAre("1 接收文件[ghost.txt] ...", "2 接收文件[own.txt] ..."));
  FreeReturnedMem(&request);
}

// A chain that fails halfway must not cost the caller the bytes: what the last good step produced
// stays under the file's name, and the item carries the failing step's status.
TEST_F(DownloadRequests, KeepsWhatAChainCouldNotOpenWithTheStepsStatus) {
  const Keys keys(folder);
  const std::string container = keys.seal_for_client(keys.seal_for_client("inner"));
  support::Service service = sending_one_file("once.txt", container, 2, "T");
  support::Dispatcher dispatcher(service.port());
  // The second node checks the signer's certificate against a root that did not issue it.
  TCipherNode wrong = keys.client_node(KVRA_FLAG_CHECK_PEER);
  const std::string strange_root = folder.path("client.crt");
  // The node keeps a bare pointer to the path, so `strange_root` has to outlive the run.
  wrong.RootLocation = strange_root.c_str();
  TCipherNode first = keys.client_node();
  first.Next = &wrong;
  const std::string output = folder.path("out");
  const TFeedbackQuery params{"1", nullptr, 0, output.c_str()};
  TClientRequestRec request = record(rcReceiveFeedback, &params, dispatcher.port());
  request.CipherChain = &first;
  run(request);
  service.stop();

  // The transfer itself went well, so the request succeeds. A caller learns of the failed opening
  // from the item's status alone.
  EXPECT_EQ(request.Result, 0);
  const std::vector<std::pair<std::string, i32>> items = items_of(static_cast<TResultItem*>(request.Data));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0].second, 0);
  // What the first step made of it: the inner container.
  EXPECT_EQ(folder.read("out/T/once.txt").substr(0, 4), "\x02\0\0\0"s);
  EXPECT_THAT(folder.list("out/T"), ElementsAre("once.txt"));
  FreeReturnedMem(&request);

  // Without a chain, a container stays as it came.
  TClientRequestRec unchained = record(rcReceiveFeedback, &params, dispatcher.port());
  support::Service again = sending_one_file("raw.txt", container, 2, "T");
  support::Dispatcher second_dispatcher(again.port());
  // The record was made with the first dispatcher's port, whose service has been stopped, so it is
  // pointed at the new one before it runs.
  unchained.ServerPort = second_dispatcher.port();
  run(unchained);
  again.stop();
  // The item reports the missing key store, yet the request goes through and the container is on
  // disk byte for byte, so a caller can still open it later.
  EXPECT_THAT(items_of(static_cast<TResultItem*>(unchained.Data)),
              ElementsAre(Pair(out("T\\raw.txt"), ERR_KEY_STORE_FILE_MISSING)));
  EXPECT_EQ(folder.read("out/T/raw.txt"), container);
  FreeReturnedMem(&unchained);
}

// The period download differs from the feedback one in three ways seen here: the client answers
// each file with an acknowledgement, tokens make no folders, and files marked with 8 are stored
// without being listed.
TEST_F(DownloadRequests, ReceiveByPeriodAcknowledgesEveryFileAndListsThoseWithoutAnOwnName) {
  std::string greeting, query;
  std::optional<support::RequestHeader> header;
  std::vector<std::string> acknowledgements;
  support::Service service([&](ServiceConnection& connection) {
    greeting = connection.greeting();
    header = connection.header();
    // The code in the header is the query's own number, 42 filled to four digits, while the
    // greeting stays 1104. On any other header the script leaves at once instead of waiting for a
    // query that may not come.
    if (!header || header->code != "0042") return;
    // Two times of 19 characters and the one-character kind: 19 + 19 + 1 = 39.
    query = connection.read(39);
    // Marked with 8, so it is written to the folder but appears neither in the result list nor in
    // the progress count, where listed.dbf is number 1.
    connection.send_file("own.dbf", "stored as it is", 1 | 8, "");
    // The script takes the acknowledgement before it sends more, which keeps both sides in step.
    // If the client hangs up instead, an empty header is recorded and the comparison below fails
    // without touching a missing value.
    acknowledgements.push_back(connection.header().value_or(support::RequestHeader{}).raw);
    // The token "K" makes no folder here: the file is expected at out/listed.dbf, not at
    // out/K/listed.dbf.
    connection.send_file("listed.dbf", "listed", 1, "K");
    acknowledgements.push_back(connection.header().value_or(support::RequestHeader{}).raw);
    // The two replies without a file are not acknowledged, so the script does not read between
    // them. Both still count as progress, with an empty name.
    connection.reply(0, "", 1);
    connection.reply(0, "done");
  });
  support::Dispatcher dispatcher(service.port());
  const std::string output = folder.path("out");
  // The fraction of a day gives the time: 45351.0 is midnight of 2024-02-29, and 45352.75 is three
  // quarters through the next day, 2024-03-01 18:00:00.
  const TPeriodQuery params{42, 0, 45351.0, 45352.75, 'K', output.c_str()};
  TClientRequestRec request = record(rcReceiveByPeriod, &params, dispatcher.port());
  request.Wnd = sink.window();
  run(request);
  service.stop();

  EXPECT_EQ(request.Result, 0);
  EXPECT_EQ(message_of(request), "done");
  EXPECT_EQ(greeting, support::greeting_bytes(1104));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->flags, 0);
  EXPECT_EQ(header->length, "00000039");
  EXPECT_EQ(query, "2024-02-29 00:00:002024-03-01 18:00:00K");
  // An acknowledgement is a bare request header with the code 4001 and a payload length of
  // 00000000. The zero byte after the code is made with std::string(1, '\0'), because a literal
  // would lose it.
  const std::string ack = "4001" + std::string(1, '\0') + support::today_text() + std::string(18, ' ') +
                          "client-token" + std::string(50, ' ') + "00000000" + std::string(30, ' ');
  EXPECT_THAT(acknowledgements, ElementsAre(ack, ack));
  EXPECT_THAT(items_of(static_cast<TResultItem*>(request.Data)), ElementsAre(Pair(out("listed.dbf"), 0)));
  EXPECT_EQ(folder.read("out/own.dbf"), "stored as it is");
  // Both files are in the folder although the list above names one, so the mark 8 affects the
  // report and not the storing.
  EXPECT_THAT(folder.list("out"), ElementsAre("listed.dbf", "own.dbf"));
  // Every pass posts, the one without a name too.
  EXPECT_THAT(progress_of(sink),
              ElementsAre("1 接收文件[listed.dbf] ...", "2 接收文件[] ...", "3 接收文件[] ..."));
  FreeReturnedMem(&request);
}

// Each record has one thing wrong with it, and the request must end before the dispatcher hears a
// greeting. Cases cover both kinds of download, since each has a parameter structure of its own.
TEST_F(DownloadRequests, RefusesBadParametersBeforeConnecting) {
  support::Dispatcher dispatcher(support::unused_port());
  // A plain file stands where a parent folder would be needed, so "file\sub" cannot be made on any
  // platform.
  folder.write("file", "not a folder");
  const std::string blocked = folder.path("file\\sub");
  const std::string output = folder.path("out");
  // One id may be null, as other tests show, but not both.
  const TFeedbackQuery no_ids{nullptr, nullptr, 0, output.c_str()};
  const TFeedbackQuery unmakeable{"1", nullptr, 0, blocked.c_str()};
  // The two bad periods fail at different ends: 1e300 is no date at the start, and in the next
  // record the start is good and the end is infinite.
  const TPeriodQuery no_date{42, 0, 1e300, 0, 'K', output.c_str()};
  const TPeriodQuery no_end{42, 0, 45351.0, std::numeric_limits<double>::infinity(), 'K', output.c_str()};
  const TFeedbackQuery feedback_nowhere{"1", nullptr, 0, nullptr};
  const TPeriodQuery period_nowhere{42, 0, 45351.0, 45352.0, 'K', nullptr};
  const TPeriodQuery period_unmakeable{42, 0, 45351.0, 45352.0, 'K', blocked.c_str()};
  // "(none)" is how message_of shows a request that was given no message. Null pointers and
  // missing ids end that way; a bad period or a folder that cannot be made is explained in words.
  const struct {
    i32 code;
    const void* params;
    std::string message;
  } cases[] = {
      {rcReceiveFeedback, nullptr, "(none)"},
      {rcReceiveFeedback, &no_ids, "(none)"},
      {rcReceiveFeedback, &unmakeable,
       "您设置的输出目录[" + support::utf8(blocked) + "]无法创建，请求失败！"},
      {rcReceiveFeedback, &feedback_nowhere, "(none)"},
      {rcReceiveByPeriod, nullptr, "(none)"},
      {rcReceiveByPeriod, &no_date, "您设置的时间区段无效，请求失败！"},
      {rcReceiveByPeriod, &no_end, "您设置的时间区段无效，请求失败！"},
      {rcReceiveByPeriod, &period_nowhere, "(none)"},
      {rcReceiveByPeriod, &period_unmakeable,
       "您设置的输出目录[" + support::utf8(blocked) + "]无法创建，请求失败！"},
  };
  for (const auto& c : cases) {
    TClientRequestRec request = record(c.code, c.params, dispatcher.port());
    run(request);
    // Several cases share the message "(none)", so a failure there has to be told apart by its
    // place in the table.
    EXPECT_EQ(request.Result, ERR_PARAMETER) << c.message;
    EXPECT_EQ(message_of(request), c.message);
    FreeReturnedMem(&request);
  }
  // Checked once after the loop: a single greeting from any of the cases would show here.
  EXPECT_THAT(dispatcher.greetings(), IsEmpty());
}

// The output folder as callers write it: made with its parents, or refused with the request's message, never
// the end of the process.
TEST_F(DownloadRequests, MakeTheOutputFolderWhateverItsFormOrRefuseIt) {
  // An existing file that the last three cases run into, as a parent, as a direct parent, and as
  // the output folder itself with a slash behind it.
  folder.write("file", "not a folder");
  // The cases append to this directly, so it has to end in a separator.
  const std::string root = folder.path("");
  // Searching such a path byte by byte for separators would cut the character in two. The cases
  // place it before a separator, after one and at the very end of the path.
  const std::string tricky = "\xD5\x5C";  // one character, whose second byte is that of a backslash
  // Slashes, backslashes and mixtures of them must all work, with or without one at the end.
  // Feedback files are stored below the token's folder T; those of a period download go straight
  // into the output folder.
  const struct {
    i32 code;
    std::string output, stored;  // `stored` is where the file lands, empty where the folder is refused
  } cases[] = {
      {rcReceiveFeedback, root + "f1/new1/new2", "f1/new1/new2/T/x.txt"},
      {rcReceiveFeedback, root + "f2/new/", "f2/new/T/x.txt"},
      {rcReceiveFeedback, root + "f3\\" + tricky + "\\", "f3/" + support::utf8(tricky) + "/T/x.txt"},
      {rcReceiveByPeriod, root + "p1/new1\\new2/", "p1/new1/new2/x.txt"},
      {rcReceiveByPeriod, root + tricky + "/" + tricky, support::utf8(tricky + "/" + tricky) + "/x.txt"},
      {rcReceiveFeedback, root + "file/new1/new2", ""},
      {rcReceiveByPeriod, root + "file\\new", ""},
      {rcReceiveByPeriod, root + "file/", ""},
  };
  for (const auto& c : cases) {
    // The service is there for the refused cases too, though nobody calls it then. That way an
    // empty list of greetings means that the request held back, not that nothing was listening.
    support::Service service([&](ServiceConnection& connection) {
      connection.greeting();
      connection.header();
      // The length of the query depends on the request: 63 characters for feedback, 39 for a
      // period.
      connection.read(c.code == rcReceiveFeedback ? 63 : 39);
      connection.send_file("x.txt", "arrived", 0, "T");
    });
    support::Dispatcher dispatcher(service.port());
    const TFeedbackQuery feedback{"1", nullptr, 0, c.output.c_str()};
    const TPeriodQuery period{1104, 0, 45351.0, 45352.0, 'K', c.output.c_str()};
    // The cast gives both branches one type: the two parameter structures are unrelated, so their
    // pointers have no common type until one of them is a const void*.
    TClientRequestRec request =
        record(c.code, c.code == rcReceiveFeedback ? static_cast<const void*>(&feedback) : &period,
               dispatcher.port());
    run(request);
    service.stop();
    if (c.stored.empty()) {
      EXPECT_EQ(request.Result, ERR_PARAMETER) << c.output;
      EXPECT_EQ(message_of(request), "您设置的输出目录[" + support::utf8(c.output) + "]无法创建，请求失败！");
      EXPECT_THAT(dispatcher.greetings(), IsEmpty()) << c.output;
    } else {
      EXPECT_EQ(request.Result, 0) << c.output;
      EXPECT_EQ(folder.read(c.stored), "arrived") << c.output;
    }
    FreeReturnedMem(&request);
  }
  // The obstacle must survive: a refused folder may not be made room for by removing the file in
  // its way.
  EXPECT_EQ(folder.read("file"), "not a folder");
}

// A file under the arrival file's name would be overwritten by the next one: it is refused before a byte of
// it is written, as a name with a folder in it is.
TEST_F(DownloadRequests, RefuseAFileNamedAsTheArrivalFile) {
  // The spelling varies from case to case because the name has to be recognized whatever its
  // capitals. The last case adds the mark 8, which must not carry the name past the check.
  const struct {
    i32 code;
    std::string name;
    u8 flags;
  } cases[] = {
      {rcReceiveFeedback, "tmp21.~lo", 1},
      {rcReceiveFeedback, "TMP21.~LO", 0},
      {rcReceiveByPeriod, "Tmp21.~Lo", 1},
      {rcReceiveByPeriod, "tmp21.~LO", 1 | 8},
  };
  for (const auto& c : cases) {
    // A folder for each case, so that the listing at the end shows what this one case left and
    // nothing from the case before.
    const support::TempFolder own;
    support::Service service([&](ServiceConnection& connection) {
      connection.greeting();
      connection.header();
      connection.read(c.code == rcReceiveFeedback ? 63 : 39);
      connection.send_file("first.txt", "first", 1);
      // A period download acknowledges first.txt, and the script must take that off the connection
      // before going on. A feedback download sends nothing, and waiting for it would hold up the
      // script.
      if (c.code == rcReceiveByPeriod) connection.header();
      connection.send_file(c.name, "would be lost", c.flags);
      if (c.code == rcReceiveByPeriod) connection.header();
      // Offered after the refused file, to show that the request really ended there: next.txt must
      // appear neither in the list nor in the folder.
      connection.send_file("next.txt", "next", 0);
    });
    support::Dispatcher dispatcher(service.port());
    const std::string output = own.path("out");
    const TFeedbackQuery feedback{"1", nullptr, 0, output.c_str()};
    const TPeriodQuery period{1104, 0, 45351.0, 45352.0, 'K', output.c_str()};
    TClientRequestRec request =
        record(c.code, c.code == rcReceiveFeedback ? static_cast<const void*>(&feedback) : &period,
               dispatcher.port());
    run(request);
    service.stop();
    // The refused name counts as a malformed reply, so the whole request fails with it, but
    // first.txt stays stored and listed.
    EXPECT_EQ(request.Result, ERR_CONNECTION_BROKEN) << c.name;
    EXPECT_THAT(items_of(static_cast<TResultItem*>(request.Data)),
                ElementsAre(Pair(own.path("out\\first.txt"), 0)))
        << c.name;
    EXPECT_THAT(own.list("out"), ElementsAre("first.txt")) << c.name;
    FreeReturnedMem(&request);
  }
}

// A reply with a code ends the download with that code and its message, whatever stands in its name field,
// and what came before it stays.
TEST_F(DownloadRequests, EndWithTheServicesCodeAndMessageKeepingTheEarlierFiles) {
  const std::string message = support::gbk("查无此批次");
  // With the code 0, "..", "a\b" and the arrival file's name would each be refused as malformed.
  // The reply's code has to be looked at before its name, or the service's own error would be
  // lost.
  for (const std::string name : {"", "..", "a\\b", "tmp21.~lo", "x.txt"}) {
    const support::TempFolder own;
    support::Service service([&](ServiceConnection& connection) {
      connection.greeting();
      connection.header();
      connection.read(63);
      connection.send_file("one.txt", "one", 1, "T");
      connection.send_file("two.txt", "two", 1, "");
      // The message is the payload, and its length is counted in bytes of GBK: five characters of
      // two bytes each make 10. The token ".." must be passed over just as the name is.
      connection.write(support::reply_header(5, 0, name, static_cast<long long>(message.size()), "..") +
                       message);
    });
    support::Dispatcher dispatcher(service.port());
    const std::string output = own.path("out");
    const TFeedbackQuery params{"1", nullptr, 0, output.c_str()};
    TClientRequestRec request = record(rcReceiveFeedback, &params, dispatcher.port());
    run(request);
    service.stop();
    EXPECT_EQ(request.Result, 5) << name;
    EXPECT_EQ(message_of(request), "查无此批次") << name;
    // The files stored before the error are still handed to the caller, one in its token's folder
    // and one without a token in the output folder.
    EXPECT_THAT(items_of(static_cast<TResultItem*>(request.Data)),
                ElementsAre(Pair(own.path("out\\T\\one.txt"), 0), Pair(own.path("out\\two.txt"), 0)))
        << name;
    EXPECT_EQ(own.read("out/T/one.txt"), "one");
    EXPECT_EQ(own.read("out/two.txt"), "two");
    FreeReturnedMem(&request);
  }
}

// The service's names become paths, and must not lead out of the folder.
TEST_F(DownloadRequests, TakesAReplyWhoseNameOrTokenIsNoPlainNameForMalformed) {
  // Stands in the output folder from the start, so the final listing must show it unchanged beside
  // what the good cases add.
  folder.write("out/keep.txt", "kept");
  const std::string gbk_backslash = support::gbk("表.txt");  // 0xB1 0xED: no backslash, but see below
  // One double-byte character whose second byte has the value of a backslash. It is a plain name,
  // so it must be accepted both as a file name and as a token; a check byte by byte would refuse
  // it.
  const std::string second_byte_5c = std::string("\x81\x5C", 2) + ".txt";
  // The bad names hold a step upwards, a separator, a device name, a drive, or a zero byte. The
  // table is the same on each platform. The name with the zero byte needs the s suffix, as it
  // would otherwise shrink to a harmless "x".
  const struct {
    std::string name, token;
    i32 result;
  } cases[] = {
      {"..", "T", ERR_CONNECTION_BROKEN},
      {"a\\b.txt", "T", ERR_CONNECTION_BROKEN},
      {"../keep.txt", "", ERR_CONNECTION_BROKEN},
      {"NUL.txt", "T", ERR_CONNECTION_BROKEN},
      {"c:x.txt", "T", ERR_CONNECTION_BROKEN},
      {"x.txt", "..", ERR_CONNECTION_BROKEN},
      {"x.txt", "a/b", ERR_CONNECTION_BROKEN},
      {"x\0y"s, "T", ERR_CONNECTION_BROKEN},
      {second_byte_5c, "T", 0},
      {gbk_backslash, second_byte_5c, 0},
  };
  for (const auto& c : cases) {
    support::Service service = sending_one_file(c.name, "bytes", 0, c.token);
    support::Dispatcher dispatcher(service.port());
    const std::string output = folder.path("out");
    const TFeedbackQuery params{"1", nullptr, 0, output.c_str()};
    TClientRequestRec request = record(rcReceiveFeedback, &params, dispatcher.port());
    run(request);
    service.stop();
    EXPECT_EQ(request.Result, c.result) << c.name << " in " << c.token;
    // The service offers a single file, so a refused reply leaves no list at all, and an accepted
    // one must leave a list.
    EXPECT_EQ(request.Data == nullptr, c.result != 0) << c.name;
    FreeReturnedMem(&request);
  }
  EXPECT_EQ(folder.read("out/keep.txt"), "kept");
  // T comes from the accepted file with the token "T", the last entry from the token with the 0x5C
  // byte. Anything more would be the trace of a refused name.
  EXPECT_THAT(folder.list("out"), ElementsAre("T", "keep.txt", support::utf8(second_byte_5c)));
}

TEST_F(DownloadRequests, APeerThatBreaksOffLeavesTheEarlierFilesAndNoLeak) {
  // How far the service goes in the second file's exchange before it closes.
  const struct {
    std::string stage;
    i32 result;
  } stages[] = {{"nothing", ERR_RECEIVE},   {"half a header", ERR_RECEIVE},
                {"a header", ERR_RECEIVE},  {"half a file", ERR_RECEIVE},
                {"a file without more", 0}, {"a malformed header", ERR_CONNECTION_BROKEN}};
  // The stages share one output folder, so first.dbf is replaced again and again; the number of
  // items shows how far each request came.
  for (const auto& [stage, result] : stages) {
    // The name from the structured binding is captured through a copy of its own, because a plain
    // reference capture of such a name is not allowed before C++20.
    support::Service service([&, stage = stage](ServiceConnection& connection) {
      connection.greeting();
      connection.header();
      connection.read(39);
      connection.send_file("first.dbf", "first", 1);
      // Takes the acknowledgement of the first file, so that the break happens during the second
      // exchange and not earlier.
      connection.header();
      // Announces the 6 bytes of "second". The flags are 0 for the one stage that ends properly
      // and 1 for the rest, which promise more than they deliver.
      const std::string header =
          support::reply_header(0, stage == "a file without more" ? 0 : 1, "second.dbf", 6, "");
      if (stage == "half a header") connection.write(header.substr(0, 50));
      if (stage == "a header" || stage == "half a file" || stage == "a file without more")
        connection.write(header);
      // Three of the six announced bytes, then the connection closes: the half file must not
      // become an item.
      if (stage == "half a file") connection.write("sec");
      if (stage == "a file without more") connection.write("second");
      // The header keeps its full length but its code no longer begins with a digit. That gives
      // ERR_CONNECTION_BROKEN, while a header or file cut short gives ERR_RECEIVE.
      if (stage == "a malformed header") connection.write("x" + header.substr(1));
    });
    support::Dispatcher dispatcher(service.port());
    const std::string output = folder.path("out");
    const TPeriodQuery params{1104, 0, 45351.0, 45352.0, 'K', output.c_str()};
    TClientRequestRec request = record(rcReceiveByPeriod, &params, dispatcher.port());
    run(request);
    service.stop();
    EXPECT_EQ(request.Result, result) << stage;
    EXPECT_EQ(folder.read("out/first.dbf"), "first") << stage;
    // The second file counts only where it came whole: two items for "a file without more", one
    // for each broken stage.
    EXPECT_EQ(items_of(static_cast<TResultItem*>(request.Data)).size(), result == 0 ? 2u : 1u) << stage;
    EXPECT_TRUE(FreeReturnedMem(&request));
    EXPECT_EQ(request.Data, nullptr);
    // Freeing clears Data, so a second call finds nothing to release and must still succeed.
    EXPECT_TRUE(FreeReturnedMem(&request));
  }
}

// Three exchanges with different obstacles. In the first the arrival file cannot be opened; in the
// other two the file arrives but cannot be moved to its final name.
TEST_F(DownloadRequests, AFileThatCannotBeWrittenIsNeitherAcknowledgedNorPutInPlaceOfTheOld) {
  // A folder where the file would arrive makes its writing fail.
  folder.write("out/tmp21.~lo/blocker", "");
  // Has the same name as the file about to be sent, to show that the old content is not touched
  // until the new one has arrived whole.
  folder.write("out/old.dbf", "the old file");
  std::optional<support::RequestHeader> after_file;
  support::Service service([&](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(39);
    connection.send_file("old.dbf", "a new file", 1);
    // The client closes without acknowledging, so header() finds nothing and after_file stays
    // empty. An acknowledgement would tell the service that the file is safely stored.
    after_file = connection.header();
  });
  support::Dispatcher dispatcher(service.port());
  const std::string output = folder.path("out");
  const TPeriodQuery params{1104, 0, 45351.0, 45352.0, 'K', output.c_str()};
  TClientRequestRec request = record(rcReceiveByPeriod, &params, dispatcher.port());
  run(request);
  service.stop();
  EXPECT_EQ(request.Result, ERR_RECEIVE);
  EXPECT_EQ(after_file, std::nullopt);
  EXPECT_EQ(folder.read("out/old.dbf"), "the old file");
  FreeReturnedMem(&request);

  // A file whose name is taken by a folder cannot replace it: the item and the request say so, and its bytes
  // stay where they arrived.
  platform::remove_file(folder.path("out/tmp21.~lo/blocker"));
  // The blocker had to be removed first, as this call takes away a folder only when it is empty.
  // After it the arrival file can be written again.
  platform::remove_empty_folder(folder.path("out/tmp21.~lo"));
  // A folder with something in it, so that it cannot be replaced by a file of the same name.
  folder.write("out/taken.dbf/inside", "stays");
  support::Service replacing([](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(63);
    connection.send_file("taken.dbf", "new", 1);
    // Must not be taken: the failed replacement ends the request, and a further arrival would
    // overwrite the bytes of taken.dbf, the only copy the caller has.
    connection.send_file("next.dbf", "next", 0);
  });
  support::Dispatcher second(replacing.port());
  const TFeedbackQuery feedback{"1", nullptr, 0, output.c_str()};
  TClientRequestRec blocked = record(rcReceiveFeedback, &feedback, second.port());
  run(blocked);
  replacing.stop();
  EXPECT_EQ(blocked.Result, ERR_WRITE_FILE);
  EXPECT_THAT(items_of(static_cast<TResultItem*>(blocked.Data)),
              ElementsAre(Pair(out("taken.dbf"), ERR_WRITE_FILE)));
  EXPECT_EQ(folder.read("out/taken.dbf/inside"), "stays");
  EXPECT_EQ(folder.read("out/tmp21.~lo"), "new");
  EXPECT_EQ(folder.read("out/next.dbf"), "(missing)");
  FreeReturnedMem(&blocked);

  // Nor can a file stored under its own name: it is not acknowledged, and the request ends.
  support::Service own_name([&](ServiceConnection& connection) {
    connection.greeting();
    connection.header();
    connection.read(39);
    // Marked with 8, so the file has no item in the result list that could carry its failure. The
    // request's result and the missing acknowledgement have to tell of it.
    connection.send_file("taken.dbf", "own", 1 | 8);
    after_file = connection.header();
  });
  support::Dispatcher third(own_name.port());
  TClientRequestRec own = record(rcReceiveByPeriod, &params, third.port());
  run(own);
  own_name.stop();
  EXPECT_EQ(own.Result, ERR_WRITE_FILE);
  EXPECT_EQ(after_file, std::nullopt);
  EXPECT_EQ(folder.read("out/taken.dbf/inside"), "stays");
  FreeReturnedMem(&own);
}

// The handler is a plain function without captures, so it reports to the tests through variables
// at namespace level. The test resets the count before it starts.
int handler_calls = 0;
// Begins at -1, so that the 0 expected later can only have been written by a handler that ran.
i32 status_on_entry = -1;
// Leaves a distinct mark in each field it may set: 7 for a usable socket and -7 for none, and a
// result of 1234 that must reach the caller unchanged.
void KVRA_CALL exchange_a_word(TClientRequestRec* request) {
  ++handler_calls;
  status_on_entry = request->HandlerStatus;
  request->HandlerStatus = request->Socket >= 0 ? 7 : -7;
  request->Result = 1234;
}

TEST_F(DownloadRequests, ACustomRequestHandsTheGreetedConnectionToItsHandler) {
  std::string greeting;
  support::Service service([&](ServiceConnection& connection) { greeting = connection.greeting(); });
  support::Dispatcher dispatcher(service.port());
  // The greeting carries the low 16 bits of the code: 0x12345 becomes 0x2345. The higher bit is
  // what sets it apart from a built-in request.
  TClientRequestRec request = record(0x12345, nullptr, dispatcher.port());
  request.Handler = exchange_a_word;
  // A leftover value, which must be cleared before the handler is called: the handler is expected
  // to see 0.
  request.HandlerStatus = 99;
  handler_calls = 0;
  run(request);
  service.stop();
  EXPECT_EQ(request.Result, 1234);
  EXPECT_EQ(status_on_entry, 0);
  EXPECT_EQ(request.HandlerStatus, 7);
  EXPECT_EQ(greeting, support::greeting_bytes(0x2345));

  // No service, no handler.
  TClientRequestRec unreachable = record(0x12345, nullptr, kRefusingPort);
  unreachable.Handler = exchange_a_word;
  run(unreachable);
  EXPECT_EQ(unreachable.Result, ERR_CONNECT);
  EXPECT_EQ(message_of(unreachable), "无法连接到指定的服务器");
  // Still the one call from the first run: when the connection fails, the handler is not entered
  // and the request has its own result and message.
  EXPECT_EQ(handler_calls, 1);
  FreeReturnedMem(&unreachable);

  TClientRequestRec without = record(0x12345, nullptr, dispatcher.port());
  run(without);
  EXPECT_EQ(without.Result, ERR_PARAMETER);
}

#ifdef _WIN32
using SystemSocket = SOCKET;
using ReceiveLength = int;
#else
using SystemSocket = int;
using ReceiveLength = size_t;
#endif

// A handler's own exchange, in the system's plain calls: it says it holds the connection, then waits in
// receive for the four bytes of the answer. Its status is how many came.
std::string answer_received;
// Uses the socket as a caller's code would. Had it been left in non-blocking mode, the first recv
// would return at once with an error, and the status would be 0 instead of 4.
void KVRA_CALL wait_for_the_answer(TClientRequestRec* request) {
  const auto connection = static_cast<SystemSocket>(request->Socket);
  send(connection, "here", 4, 0);
  char answer[4];
  size_t count = 0;
  // One receive may bring fewer than four bytes, so it is repeated with what is left of the
  // buffer, until all have come or the peer closes or fails.
  while (count < sizeof answer) {
    const auto received =
        recv(connection, answer + count, static_cast<ReceiveLength>(sizeof answer - count), 0);
    if (received <= 0) break;
    count += static_cast<size_t>(received);
  }
  // The buffer has no zero at its end, so the count is passed along and only the bytes that came
  // are taken.
  answer_received.assign(answer, count);
  request->HandlerStatus = static_cast<i32>(count);
}

TEST_F(DownloadRequests, ACustomRequestsHandlerGetsABlockingConnection) {
  std::string word;
  support::Service service([&](ServiceConnection& connection) {
    connection.greeting();
    // Only once the handler holds the connection, and late, so that a receive that may not wait fails.
    word = connection.read(4);
    // By now the handler is in recv or about to be. The 300 ms make sure that it has to wait there
    // for its answer.
    std::this_thread::sleep_for(300ms);
    connection.write("pong");
  });
  support::Dispatcher dispatcher(service.port());
  TClientRequestRec request = record(0x12345, nullptr, dispatcher.port());
  request.Handler = wait_for_the_answer;
  // Limits of the library's own, so that no step of a loaded machine runs out of time.
  run(request, Limits{});
  service.stop();
  EXPECT_EQ(word, "here");
  EXPECT_EQ(request.HandlerStatus, 4);
  EXPECT_EQ(answer_received, "pong");
}

}  // namespace
}  // namespace cryptsvc::testing
