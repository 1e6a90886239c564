// Request 1105: the items of a folder or a list, each accepted or not on its own, in two lists.
#include <gmock/gmock.h>

#ifdef _WIN32
#include "platform/win32/wide.h"
#else
#include <cstdlib>
#endif

#include "platform/files.h"
#include "tests/cryptsvc/f_Request/fixture.h"

namespace cryptsvc::testing {
namespace {

using support::FeedbackService;
using support::ServiceConnection;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Holds the folder that the uploads are taken from, and a helper for tests that send a whole
// folder through a FeedbackService.
class FeedbackUpload : public ::testing::Test {
 protected:
  // Uploads the data files of the folder `name` to `peer` and ends the service.
  TClientRequestRec upload_folder(FeedbackService& peer, const std::string& name) {
    // Dispatcher, path and parameters live in this call alone. The request is run to its end and
    // the service stopped before they go.
    const support::Dispatcher dispatcher(peer.service.port());
    const std::string source = folder.path(name);
    const TFeedbackUpload params{KVRA_UPLOAD_FOLDER, source.c_str()};
    TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
    run(request);
    peer.service.stop();
    request.Params = nullptr;  // It named what this call alone held.
    // The result lists are still attached, so the caller has to release them with FreeReturnedMem.
    return request;
  }

  support::TempFolder folder;
};

// A list of two data files, one.dat before two.dat.
class FeedbackUploadOfTwo : public FeedbackUpload {
 protected:
  // Runs after the members below are set; they hold paths and pointers only, so the files need not
  // exist before this.
  FeedbackUploadOfTwo() {
    folder.write("one.dat", "one");
    folder.write("two.dat", "two");
  }

  // The order of these members matters: the items point into the two strings, and `first` points
  // at `second`, so each has to be set up after what it refers to.
  const std::string one = folder.path("one.dat"), two = folder.path("two.dat");
  const TUploadItemIn second{"t2", two.c_str(), 0, nullptr, nullptr};
  const TUploadItemIn first{"t1", one.c_str(), 0, &second, nullptr};
};

// The folder holds one complete pair and two halves. A half is a failed item of its own and does
// not keep the complete pair from being sent.
TEST_F(FeedbackUpload, SendsEachDataFileOfAFolderWithItsTokenAndListsTheRest) {
  folder.write("in/a.txt", "data of a");
  // The token is the first line that is not blank, so the empty line, the line of spaces and the
  // text after the token must all be passed over.
  folder.write("in/a.txt.rng", "\n  \nTOKEN-A\nnot this\n");
  folder.write("in/b.txt", "no token");
  folder.write("in/c.txt.rng", "no data");
  FeedbackService peer({}, 0);
  TClientRequestRec request = upload_folder(peer, "in");

  EXPECT_EQ(request.Result, 0);
  const auto* const upload = static_cast<TUploadResult*>(request.Data);
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->DoneCount, 1);
  EXPECT_THAT(items_of(upload->Done), ElementsAre(Pair(folder.path("in\\a.txt"), 0)));
  EXPECT_STREQ(upload->Done->Token, "TOKEN-A");
  EXPECT_EQ(upload->FailedCount, 2);
  // The order of the two failures is left open, as they come from a folder's listing.
  EXPECT_THAT(items_of(upload->Failed),
              ::testing::UnorderedElementsAre(Pair(folder.path("in\\b.txt"), ERR_ITEM_TOKEN_MISSING),
                                              Pair(folder.path("in\\c.txt.rng"), ERR_ITEM_DATA_MISSING)));
  // A start mark, the one complete item and an end mark. The items that failed locally send
  // nothing.
  ASSERT_EQ(peer.headers.size(), 3u);
  EXPECT_EQ(peer.headers[0].code, "1105");
  EXPECT_EQ(peer.headers[0].flags, 1);
  // The flag 1 stands for more to come: the start mark and the item carry it, and the 0 of the end
  // mark closes the exchange.
  EXPECT_EQ(peer.headers[1].flags, 1);
  EXPECT_EQ(peer.headers[1].name, "a.txt");
  EXPECT_EQ(peer.headers[1].extra, "TOKEN-A");
  EXPECT_EQ(peer.payloads[1], "data of a");
  EXPECT_EQ(peer.headers[2].flags, 0);
  for (const support::RequestHeader& header : peer.headers) EXPECT_EQ(header.code, "1105");
  FreeReturnedMem(&request);
}

// A token file is known by ".rng" in small letters. The file system finds "d.RNG" as the token file of "d",
// whatever the case of the name, but in the folder's list it is a data file of its own, without a token.
TEST_F(FeedbackUpload, KnowsATokenFileByItsExtensionInSmallLetters) {
  // d and d.RNG show both readings at once: d takes its token from d.RNG, and d.RNG is then tried
  // as a data file as well and fails for want of a token.
  folder.write("in/d", "data of d");
  folder.write("in/d.RNG", "TOKEN-D\n");
  folder.write("in/E.RNG", "alone");
  folder.write("in/f.rng", "no data");
  FeedbackService peer({}, 0);
  TClientRequestRec request = upload_folder(peer, "in");

  EXPECT_EQ(request.Result, 0);
  const auto* const upload = static_cast<TUploadResult*>(request.Data);
  ASSERT_NE(upload, nullptr);
  EXPECT_THAT(items_of(upload->Done), ElementsAre(Pair(folder.path("in\\d"), 0)));
  EXPECT_STREQ(upload->Done->Token, "TOKEN-D");
  // The two names in capitals lack a token, because they count as data. Only f.rng, in small
  // letters, is seen as a token file whose data is missing.
  EXPECT_THAT(items_of(upload->Failed),
              ::testing::UnorderedElementsAre(Pair(folder.path("in\\d.RNG"), ERR_ITEM_TOKEN_MISSING),
                                              Pair(folder.path("in\\E.RNG"), ERR_ITEM_TOKEN_MISSING),
                                              Pair(folder.path("in\\f.rng"), ERR_ITEM_DATA_MISSING)));
  EXPECT_EQ(upload->FailedCount, 3);
  // Just d goes out between the two marks, although four files were in the folder.
  ASSERT_EQ(peer.headers.size(), 3u);
  EXPECT_EQ(peer.headers[1].extra, "TOKEN-D");
  FreeReturnedMem(&request);
}

// A list item's token may be missing, and its companion goes after it unsealed: flags 1 and 8.
TEST_F(FeedbackUploadOfTwo, SendsAListItemWithoutATokenAndWithACompanion) {
  folder.write("one.companion", "beside one");
  const std::string companion = folder.path("one.companion");
  // The item stands alone, without a token and with a companion. In a folder upload a missing
  // token fails the item; in a list it does not.
  const TUploadItemIn item{nullptr, one.c_str(), 0, nullptr, companion.c_str()};
  FeedbackService peer({}, 0);
  support::Dispatcher dispatcher(peer.service.port());
  const TFeedbackUpload params{KVRA_UPLOAD_LIST, &item};
  TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
  run(request);
  peer.service.stop();

  EXPECT_EQ(request.Result, 0);
  const auto* const upload = static_cast<TUploadResult*>(request.Data);
  EXPECT_THAT(items_of(upload->Done), ElementsAre(Pair(one, 0)));
  // The null token comes back as an empty string, so a reader of the list need not check for null
  // here.
  EXPECT_STREQ(upload->Done->Token, "");
  EXPECT_STREQ(upload->Done->Companion, companion.c_str());
  // The start mark, the data file, its companion and the end mark: a companion travels under a
  // header of its own.
  ASSERT_EQ(peer.headers.size(), 4u);
  for (size_t i : {1u, 2u}) {
    // 9 is 1 + 8: more follows, and the item has a companion. Both parts carry the same flags, and
    // neither has the 2 of a sealed container, as there is no chain.
    EXPECT_EQ(peer.headers[i].flags, 9) << i;
    EXPECT_EQ(peer.headers[i].extra, "") << i;
  }
  EXPECT_EQ(peer.headers[1].name, "one.dat");
  EXPECT_EQ(peer.payloads[1], "one");
  EXPECT_EQ(peer.headers[2].name, "one.companion");
  // The length is in bytes: "beside one" has 10, filled with zeros to eight digits.
  EXPECT_EQ(peer.headers[2].length, "00000010");
  EXPECT_EQ(peer.payloads[2], "beside one");
  FreeReturnedMem(&request);
}

// An item whose chain fails is listed with the chain's status and sends nothing; the request goes on. The
// node asks for the peer's certificate to be checked against a root that did not issue it.
TEST_F(FeedbackUploadOfTwo, AnItemWhoseChainFailsIsListedWithItsStatus) {
  const Keys keys(folder);
  TCipherNode node = keys.client_node(KVRA_FLAG_CHECK_PEER);
  const std::string strange_root = folder.path("client.crt");
  node.RootLocation = strange_root.c_str();
  FeedbackService peer({}, 0);
  support::Dispatcher dispatcher(peer.service.port());
  const TFeedbackUpload params{KVRA_UPLOAD_LIST, &first};
  TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
  // The chain belongs to the request and not to an item, so the same node fails for both files.
  request.CipherChain = &node;
  run(request);
  peer.service.stop();

  EXPECT_EQ(request.Result, 0);
  const auto* const upload = static_cast<TUploadResult*>(request.Data);
  EXPECT_THAT(items_of(upload->Done), IsEmpty());
  // Both items are tried: the failure of the first does not stop the second, and the order of the
  // list is kept.
  const std::vector<std::pair<std::string, i32>> failed = items_of(upload->Failed);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].first, one);
  EXPECT_EQ(failed[1].first, two);
  EXPECT_NE(failed[0].second, 0);
  EXPECT_EQ(failed[1].second, failed[0].second);
  // The start mark and the end mark.
  ASSERT_EQ(peer.headers.size(), 2u);
  EXPECT_EQ(peer.headers[1].flags, 0);
  // The chain works on containers of its own, so the caller's file must be as it was.
  EXPECT_EQ(folder.read("one.dat"), "one");
  FreeReturnedMem(&request);
}

// Covers the three ways the end can go apart from success: no connection, a last reply with a
// code, and a last reply that cannot be read.
TEST_F(FeedbackUploadOfTwo, EndsWithTheLastReplyOrWhatStoodInItsWay) {
  const TFeedbackUpload params{KVRA_UPLOAD_LIST, &first};
  TClientRequestRec unreachable = record(rcUploadFeedback, &params, kRefusingPort);
  run(unreachable);
  EXPECT_EQ(unreachable.Result, ERR_CONNECT);
  EXPECT_EQ(message_of(unreachable), "无法连接到指定的服务器");
  // Without a connection no item is tried, so there are no lists at all, not even empty ones.
  EXPECT_EQ(unreachable.Data, nullptr);
  FreeReturnedMem(&unreachable);

  for (const auto& [last, result] : {std::pair{"4003", 4003}, {"malformed", ERR_CONNECTION_BROKEN}}) {
    // The script holds its own std::string of the case's name, which also lets it compare with ==
    // below by content and not by address.
    support::Service service([last = std::string(last)](ServiceConnection& connection) {
      connection.greeting();
      while (const std::optional<support::RequestHeader> header = connection.header()) {
        connection.read(static_cast<size_t>(header->payload_length()));
        // Flag 1 marks the start mark and the items, and of these only the items have a name. The
        // start mark gets no reply; one sent for it would be taken for the first item's.
        if (header->flags & 1) {
          if (!header->name.empty()) connection.reply(rcAcknowledge);
          continue;
        }
        const std::string answer = support::reply_header(4003, 0, "", 0, "");
        // Eight characters from offset 63 on are replaced by eight others, two spaces, an x and
        // five spaces. The header keeps its length and is refused for its content, not for being
        // short.
        connection.write(last == "malformed" ? answer.substr(0, 63) + "  x     " + answer.substr(71)
                                             : answer);
        return;
      }
    });
    support::Dispatcher dispatcher(service.port());
    TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
    run(request);
    service.stop();
    EXPECT_EQ(request.Result, result) << last;
    const auto* const upload = static_cast<TUploadResult*>(request.Data);
    // Each item was acknowledged before the end, so both count as done even when the last reply is
    // an error or unreadable.
    EXPECT_THAT(items_of(upload->Done), ElementsAre(Pair(one, 0), Pair(two, 0))) << last;
    FreeReturnedMem(&request);
  }
}

// Six items, each with a fate of its own: refused by the service, missing, sent with a companion,
// missing its companion, too long, and with a companion too long. Just the third succeeds.
TEST_F(FeedbackUpload, GoesOnPastItemsThatFailAndSucceedsWithoutALastWord) {
  const Keys keys(folder);
  folder.write("one.dat", "one");
  folder.write("two.dat", "two");
  folder.write("two.companion", "its companion");
  // 100,000,000 needs nine digits, and the length in a header has eight, so this is the smallest
  // size that does not fit. It is written sparse to avoid filling the disk.
  write_sparse(folder, "big.dat", 100'000'000);
  const std::string one = folder.path("one.dat"), two = folder.path("two.dat"), big = folder.path("big.dat");
  const std::string companion = folder.path("two.companion"), absent = folder.path("absent");
  // A companion too long for the header fails its item as a data file does, and the request goes on.
  const TUploadItemIn sixth{"t6", two.c_str(), 0, nullptr, big.c_str()};
  // The items are built from last to first, as each one holds the address of the next.
  const TUploadItemIn fifth{"t5", big.c_str(), 0, &sixth, nullptr};
  const TUploadItemIn fourth{"t4", one.c_str(), 0, &fifth, absent.c_str()};
  const TUploadItemIn third{"t3", two.c_str(), 0, &fourth, companion.c_str()};
  const TUploadItemIn second{"t2", absent.c_str(), 0, &third, nullptr};
  const TUploadItemIn first{"t1", one.c_str(), 0, &second, nullptr};
  // The service answers the first item it receives with 4002 and closes without a last word. The
  // upload must still end with 0, since the items carry their own results.
  FeedbackService peer({4002}, std::nullopt);
  support::Dispatcher dispatcher(peer.service.port());
  const TFeedbackUpload params{KVRA_UPLOAD_LIST, &first};
  const TCipherNode node = keys.client_node();
  TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
  request.CipherChain = &node;
  run(request);
  peer.service.stop();

  EXPECT_EQ(request.Result, 0);
  const auto* const upload = static_cast<TUploadResult*>(request.Data);
  // `two` succeeds as the third item and fails as the sixth, where its companion is too long, so
  // the same path appears in both lists.
  EXPECT_THAT(items_of(upload->Done), ElementsAre(Pair(two, 0)));
  EXPECT_STREQ(upload->Done->Companion, companion.c_str());
  // A failure caused by a companion is listed under the item's data file: the fourth shows `one`
  // though `absent` was the missing path.
  EXPECT_THAT(items_of(upload->Failed), ElementsAre(Pair(one, 4002), Pair(absent, ERR_ITEM_DATA_MISSING),
                                                    Pair(one, ERR_ITEM_DATA_MISSING),
                                                    Pair(big, ERR_PARAMETER), Pair(two, ERR_PARAMETER)));
  // Start mark, one, two and its companion, the end mark. The containers go to the service, the companion as
  // it is.
  ASSERT_EQ(peer.headers.size(), 5u);
  // 3 is 1 + 2: more follows, and the bytes are a sealed container.
  EXPECT_EQ(peer.headers[1].flags, 3);
  EXPECT_EQ(keys.open_on_host(peer.payloads[1]), "one");
  // 11 is 1 + 2 + 8: more follows, a sealed container, and an item with a companion. The name
  // stays that of the caller's file, not of the container.
  EXPECT_EQ(peer.headers[2].flags, 11);
  EXPECT_EQ(peer.headers[2].name, "two.dat");
  EXPECT_EQ(keys.open_on_host(peer.payloads[2]), "two");
  EXPECT_EQ(peer.headers[3].name, "two.companion");
  // The companion goes out with the token of its item, so the service can put the two together.
  EXPECT_EQ(peer.headers[3].extra, "t3");
  EXPECT_EQ(peer.payloads[3], "its companion");
  FreeReturnedMem(&request);
}

TEST_F(FeedbackUpload, PostsProgressAfterEachItemAndEndsWithTheLastReplysCode) {
  folder.write("one.dat", "one");
  folder.write("two.dat", "two");
  const std::string one = folder.path("one.dat"), two = folder.path("two.dat"),
                    absent = folder.path("absent");
  const TUploadItemIn third{"t3", two.c_str(), 0, nullptr, nullptr};
  const TUploadItemIn second{"t2", absent.c_str(), 0, &third, nullptr};
  const TUploadItemIn first{"t1", one.c_str(), 0, &second, nullptr};
  // Each item is accepted, but the last reply has the code 4003. That code becomes the result of
  // the request, while the lists keep what happened to each item.
  FeedbackService peer({}, 4003);
  support::Dispatcher dispatcher(peer.service.port());
  support::MessageSink sink;
  const TFeedbackUpload params{KVRA_UPLOAD_LIST, &first};
  TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
  request.Wnd = sink.window();
  run(request);
  peer.service.stop();

  EXPECT_EQ(request.Result, 4003);
  const auto* const upload = static_cast<TUploadResult*>(request.Data);
  EXPECT_THAT(items_of(upload->Done), ElementsAre(Pair(one, 0), Pair(two, 0)));
  // The missing file is between two good ones and must not stop the third from being sent.
  EXPECT_THAT(items_of(upload->Failed), ElementsAre(Pair(absent, ERR_ITEM_DATA_MISSING)));
  // An item that failed on its own counts as handled.
  EXPECT_THAT(progress_of(sink), ElementsAre("1 上载文件[" + support::utf8(one) + "] ...",
                                             "2 上载文件[" + support::utf8(absent) + "] ...",
                                             "3 上载文件[" + support::utf8(two) + "] ..."));
  FreeReturnedMem(&request);
}

TEST_F(FeedbackUploadOfTwo, ACancellationEndsAfterTheItemInHandWithoutTheEndMark) {
  FeedbackService peer({}, 0);
  support::Dispatcher dispatcher(peer.service.port());
  support::MessageSink sink;
  const TFeedbackUpload params{KVRA_UPLOAD_LIST, &first};
  TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
  request.Wnd = sink.window();
  // Asked for before the run begins. The request is looked at after an item, not before, so the
  // first one is still sent and finished.
  request.CancelState = csCancelRequested;
  run(request);
  peer.service.stop();

  EXPECT_EQ(request.Result, KVRA_RESULT_CANCELLED);
  // The state changes from requested to acknowledged, by which a caller can tell that the request
  // stopped for this reason.
  EXPECT_EQ(request.CancelState, csCancelAcknowledged);
  const auto* const upload = static_cast<TUploadResult*>(request.Data);
  EXPECT_THAT(items_of(upload->Done), ElementsAre(Pair(one, 0)));
  // The start mark and the first item, and no end mark.
  ASSERT_EQ(peer.headers.size(), 2u);
  EXPECT_EQ(peer.headers[1].name, "one.dat");
  // The first item is in the Done list but posts no progress, since the cancellation is acted on
  // before its message would go out.
  EXPECT_THAT(progress_of(sink), IsEmpty());
  FreeReturnedMem(&request);
}

// Unlike a refusal by the service, a reply that is missing, cut short or unreadable leaves the
// state of the exchange unknown, so the next item is not tried.
TEST_F(FeedbackUploadOfTwo, AnItemWithoutAReplyOrWithAMalformedOneEndsTheRequest) {
  for (const auto& [reply, result] :
       {std::pair{"", ERR_RECEIVE}, {"half", ERR_RECEIVE}, {"malformed", ERR_CONNECTION_BROKEN}}) {
    std::vector<std::string> names;
    support::Service service([&, reply = std::string(reply)](ServiceConnection& connection) {
      connection.greeting();
      while (const std::optional<support::RequestHeader> header = connection.header()) {
        names.push_back(header->name);
        connection.read(static_cast<size_t>(header->payload_length()));
        if (header->name.empty()) continue;  // the start mark
        const std::string answer = support::reply_header(rcAcknowledge, 0, "", 0, "");
        // The first 60 characters of a header, and then the script returns and the connection
        // closes: an unfinished header counts as a failed receive.
        if (reply == "half") connection.write(answer.substr(0, 60));
        // As long as a real header, with an x inside the code, so what fails is the reading of the
        // number.
        if (reply == "malformed") connection.write("40x1" + answer.substr(4));
        return;
      }
    });
    support::Dispatcher dispatcher(service.port());
    const TFeedbackUpload params{KVRA_UPLOAD_LIST, &first};
    TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
    run(request);
    service.stop();

    EXPECT_EQ(request.Result, result) << reply;
    const auto* const upload = static_cast<TUploadResult*>(request.Data);
    EXPECT_THAT(items_of(upload->Done), IsEmpty()) << reply;
    // The item in hand is listed with the same status as the request. The second item appears in
    // neither list, because it was not reached.
    EXPECT_THAT(items_of(upload->Failed), ElementsAre(Pair(one, result))) << reply;
    // The empty name is the start mark. After one.dat no end mark follows, nor does two.dat.
    EXPECT_THAT(names, ElementsAre("", "one.dat")) << reply;
    FreeReturnedMem(&request);
  }
}

// The temporary folder of the test's own, where the work folders are made, for as long as it lives.
class OwnTemporaryFolder {
 public:
  explicit OwnTemporaryFolder(const support::TempFolder& folder) : folder_(folder) {
    // The folder is made before the variable names it, so that the library finds an existing place
    // for its work folders.
    platform::create_folders(folder.path("tmp"));
#ifdef _WIN32
    // TMP is the first variable Windows looks at for the temporary folder; elsewhere TMPDIR plays
    // that part.
    SetEnvironmentVariableW(L"TMP", platform::widen(folder.path("tmp")).c_str());
#else
    setenv("TMPDIR", folder.host_path("tmp").c_str(), 1);
#endif
  }
  // A copy's destructor would take the variable away while the other object still relied on it.
  OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
  OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;
  ~OwnTemporaryFolder() {
#ifdef _WIN32
    SetEnvironmentVariableW(L"TMP", nullptr);
#else
    unsetenv("TMPDIR");
#endif
  }

  // The work folders, each with the files in it.
  std::vector<std::pair<std::string, std::vector<std::string>>> work_folders() const {
    // Looks one level down: each entry of tmp is taken for a work folder, and the names inside it
    // are what a test wants to see gone.
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
    for (const std::string& name : folder_.list("tmp")) found.emplace_back(name, folder_.list("tmp/" + name));
    return found;
  }

 private:
  // A reference, so the folder has to outlive this object. In the test it is a member of the
  // fixture and does.
  const support::TempFolder& folder_;
};

// An item's containers go on every way out of it, as they go once the service has taken them: after no reply
// or a malformed one, and after a chain that failed at its second node. The work folder stays.
TEST_F(FeedbackUploadOfTwo, LeavesNoContainerOfAnItemBehind) {
  const Keys keys(folder);
  // Set before the first run, so that the work folders are made where the test can look into them.
  const OwnTemporaryFolder temporary(folder);
  const TCipherNode sealing = keys.client_node();
  TCipherNode failing = keys.client_node(KVRA_FLAG_CHECK_PEER);
  const std::string strange_root = folder.path("client.crt");
  failing.RootLocation = strange_root.c_str();
  TCipherNode first_of_two = sealing;
  // The first node seals and the second fails, so a container exists at the moment of failure and
  // has to be cleared away although nothing was sent.
  first_of_two.Next = &failing;
  // Two nodes that both seal: the first one's container goes once the second has sealed it again.
  TCipherNode second_seal = sealing;
  TCipherNode sealing_twice = sealing;
  sealing_twice.Next = &second_seal;
  const TUploadItemIn only{"t1", one.c_str(), 0, nullptr, nullptr};
  const TFeedbackUpload params{KVRA_UPLOAD_LIST, &only};

  // An empty reply stands for closing without one. The result is that of the request: a refusal
  // with 4002 or a failed chain belongs to the item, so those cases still end with 0.
  const struct {
    const char* reply;
    const TCipherNode* chain;
    i32 result;
  } cases[] = {
      {"", &sealing, ERR_RECEIVE}, {"malformed", &sealing, ERR_CONNECTION_BROKEN},
      {"4001", &first_of_two, 0},  {"4001", &sealing, 0},
      {"4002", &sealing, 0},       {"4001", &sealing_twice, 0},
  };
  for (const auto& [reply, chain, result] : cases) {
    std::vector<std::string> items;
    support::Service service([&, reply = std::string(reply)](ServiceConnection& connection) {
      connection.greeting();
      while (const std::optional<support::RequestHeader> header = connection.header()) {
        const std::string payload = connection.read(static_cast<size_t>(header->payload_length()));
        if (header->name.empty()) {
          // The start mark and the end mark both have no name; the flags tell them apart.
          // Returning here closes the connection, which the upload accepts as a good end.
          if (header->flags == 0) return;  // the end mark, which has no last word
          continue;
        }
        // Kept before any reply is chosen, so the container can be examined even in the cases that
        // break off.
        items.push_back(payload);
        if (reply.empty()) return;
        const std::string answer =
            support::reply_header(reply == "4002" ? 4002 : rcAcknowledge, 0, "", 0, "");
        connection.write(reply == "malformed" ? "40x1" + answer.substr(4) : answer);
      }
    });
    support::Dispatcher dispatcher(service.port());
    TClientRequestRec request = record(rcUploadFeedback, &params, dispatcher.port());
    request.CipherChain = chain;
    run(request);
    service.stop();

    EXPECT_EQ(request.Result, result) << reply;
    // The item's container went out, but where the chain failed.
    ASSERT_EQ(items.size(), chain == &first_of_two ? 0u : 1u) << reply;
    if (!items.empty()) {
      const std::string opened = keys.open_on_host(items[0]);
      // Sealed twice, the content comes out after opening twice; with the single node one opening
      // is enough.
      EXPECT_EQ(chain == &sealing_twice ? keys.open_on_host(opened) : opened, "one") << reply;
    }
    const auto work = temporary.work_folders();
    // At least one work folder must be there. Otherwise the loop below would have nothing to check
    // and would pass even if the containers were left somewhere else.
    ASSERT_FALSE(work.empty()) << reply;
    for (const auto& [name, files] : work) EXPECT_THAT(files, IsEmpty()) << reply << " " << name;
    FreeReturnedMem(&request);
  }
  EXPECT_EQ(folder.read("one.dat"), "one");
}

TEST_F(FeedbackUpload, RefusesWhatCannotBeUploadedBeforeConnecting) {
  // Writing a file two levels down creates `empty` with a folder in it and no file of its own,
  // which is what "no data files" has to mean.
  folder.write("empty/.keep/x", "");
  folder.write("blank/a.txt", "a");
  // A token file that exists but has no line with text in it. It is used in the last part of the
  // test.
  folder.write("blank/a.txt.rng", "  \n\n");
  support::Dispatcher dispatcher(support::unused_port());
  const std::string missing = folder.path("missing"), empty = folder.path("empty");
  // The kind 2 is neither of the two known ones. Its source is not null, so nothing but the kind
  // can be the reason for the refusal.
  const TFeedbackUpload wrong_kind{2, "x"};
  const TFeedbackUpload no_source{KVRA_UPLOAD_LIST, nullptr};
  const TFeedbackUpload no_folder{KVRA_UPLOAD_FOLDER, missing.c_str()};
  const TFeedbackUpload no_files{KVRA_UPLOAD_FOLDER, empty.c_str()};
  // Each case but the null parameters has a message of its own, and where a folder is the cause,
  // the message names it in UTF-8 after conversion.
  const struct {
    const TFeedbackUpload* params;
    std::string message;
  } cases[] = {
      {nullptr, "(none)"},
      {&wrong_kind, "反馈数据上载结构的参数类型不正确，请求失败！"},
      {&no_source, "反馈数据上载结构的集合指针为空，请求失败！"},
      {&no_folder, "反馈数据目录[" + support::utf8(missing) + "]不存在，请求失败！"},
      {&no_files, "在反馈数据目录[" + support::utf8(empty) + "]中找不到数据文件，请求失败！"},
  };
  for (const auto& c : cases) {
    TClientRequestRec request = record(rcUploadFeedback, c.params, dispatcher.port());
    run(request);
    EXPECT_EQ(request.Result, ERR_PARAMETER) << c.message;
    EXPECT_EQ(message_of(request), c.message);
    FreeReturnedMem(&request);
  }
  // None of the refused uploads reached the dispatcher.
  EXPECT_THAT(dispatcher.greetings(), IsEmpty());

  // The blank token gets a service that would accept it, so its failure cannot come from the
  // connection.
  FeedbackService peer({}, 0);
  support::Dispatcher reachable(peer.service.port());
  const std::string blank = folder.path("blank");
  const TFeedbackUpload blank_token{KVRA_UPLOAD_FOLDER, blank.c_str()};
  TClientRequestRec request = record(rcUploadFeedback, &blank_token, reachable.port());
  run(request);
  peer.service.stop();
  // Not ERR_PARAMETER as in the cases above: a token file without a token ends the whole request
  // with this status and a message about matching tokens to files, where a missing token file
  // fails its item alone.
  EXPECT_EQ(request.Result, ERR_CONNECTION_BROKEN);
  EXPECT_EQ(message_of(request), "在获取令牌与反馈文件对照时发生错误！");
  FreeReturnedMem(&request);
}

}  // namespace
}  // namespace cryptsvc::testing
