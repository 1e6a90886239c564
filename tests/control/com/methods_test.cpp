// The control's own members, called as a page and as a compiled program call them.

#include <random>
#include <sstream>

#include "control/Base64.h"
#include "control/Rw_Utils.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/wide.h"
#include "tests/control/com/fixture.h"
#include "tests/support/proxies.h"
#include "tests/support/zip_builder.h"

namespace control {
namespace {

using support::answering;
using support::kDeclarationDate;
using support::kEnterpriseCode;
using support::LoopbackServer;
using support::utf8;
using testing::HasSubstr;

const std::string kAccepted = "HTTP/1.0 200 OK\r\nSet-Cookie: result=0\r\n\r\n";
const std::string kSent = "[提示] 发送申报文件成功!";

// While it lives, the process has about `room` bytes of address space left for new blocks, in one piece, as
// if the rest had gone to others.
class AddressSpaceLeft {
 public:
  explicit AddressSpaceLeft(size_t room) {
    constexpr size_t kLargest = size_t{1} << 30, kSmallest = 64 * 1024;
    taken_.reserve(65536);
    void* const left = VirtualAlloc(nullptr, room, MEM_RESERVE, PAGE_NOACCESS);
    if (!left) throw std::runtime_error("no room of " + std::to_string(room) + " bytes to leave");
    for (size_t size = kLargest; size >= kSmallest && taken_.size() < taken_.capacity();) {
      if (void* const block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
        taken_.push_back(block);
      else
        size /= 2;
    }
    VirtualFree(left, 0, MEM_RELEASE);
  }
  AddressSpaceLeft(const AddressSpaceLeft&) = delete;
  AddressSpaceLeft& operator=(const AddressSpaceLeft&) = delete;
  ~AddressSpaceLeft() {
    for (void* const block : taken_) VirtualFree(block, 0, MEM_RELEASE);
  }

 private:
  std::vector<void*> taken_;
};

// Which deflate makes little of.
std::string random_printable(size_t size) {
  std::string bytes(size, ' ');
  std::minstd_rand random(7);
  for (char& byte : bytes) byte = static_cast<char>(' ' + random() % 95);
  return bytes;
}

constexpr size_t kLargeTable = 40 << 20;

class Methods : public OcxTest {
 protected:
  // Calls a packaging method by its name, as a script does.
  std::string declare(IDispatch* control, const support::DeclarationCase& declaration) {
    support::write_declarations(temp, "申报誠", declaration.type);
    Text name(declaration.is_dovr() ? "dovr" : declaration.method), package;
    DISPID id = 0;
    BSTR names[] = {name};
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);

    const Text date(kDeclarationDate), folder(utf8(temp.path("申报誠"))), code(kEnterpriseCode);
    std::vector<VARIANT> last_to_first;
    for (BSTR text : {BSTR{date}, BSTR{folder}, BSTR{code}}) {
      last_to_first.emplace_back().vt = VT_BSTR;
      last_to_first.back().bstrVal = text;
    }
    for (const int kind : declaration.is_dovr() ? std::vector{declaration.QyType(), declaration.SbType()}
                                                : std::vector<int>{}) {
      last_to_first.emplace_back().vt = VT_I4;
      last_to_first.back().lVal = kind;
    }
    DISPPARAMS arguments{last_to_first.data(), nullptr, last_to_first.size(), 0};
    VARIANT result{};
    EXPECT_EQ(control->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &arguments, &result, nullptr, nullptr), S_OK);
    *package.out() = result.bstrVal;
    return package.str();
  }

  static LONG send(IYarnwickNewAFX* control) {
    LONG result = 99;
    EXPECT_EQ(control->senddovr(Text("c2ln"), Text("ZGF0"), Text("7"), &result), S_OK);
    return result;
  }

  const support::DeclarationCase& formal = support::declaration_cases()[1];
  std::string request;
};

TEST_F(Methods, AScriptFilesADeclarationAndUnpacksFeedback) {
  support::write_declarations(temp, "申报誠", "WMSB");
  temp.write("damaged/cpinfo.dbf", "");
  const std::string feedback = support::gbk(R"(C:\Program Files\palvex\反馈誠\)");
  WriteStringToFile("[qelt]\r\nfkPath=" + feedback + "\r\n", kInstallDir + std::string("qelt.ini"));
  WriteStringToFile("old", feedback + "sb_tssb.dbf");
  LoopbackServer server(answering(kAccepted, &request));

  ASSERT_EQ(run(L"cscript //nologo filing.js " + platform::widen(temp.path("") + " " + server.url("/"))), 0u);
  EXPECT_EQ(temp.read("results.txt"),
            "version 1.0.0.15\r\nrefused true\r\ntyped UEsD\r\nsenddovr 0\r\nsbfk 0\r\nempty 0 "
            "undefined\r\ndamaged true\r\n");
  EXPECT_EQ(user.shown(), "[错误] 申报失败！未知的企业类型[3]！1外贸企业，2生产企业！ + " + kSent +
                              " + [browser] 请选择反馈文件保存路径 + [信息?] 目标文件" + utf8(feedback) +
                              "sb_tssb.dbf" + "已经存在！是否覆盖？ + [信息] 数据接收完毕！ + [cscript] " +
                              utf8(temp.path("damaged/cpinfo.dbf")) +
                              "读取出错,非DBF格式文件！ + [错误] The file \"" +
                              utf8(temp.path("damaged/cpinfo.dbf")) + "\" is not open");
  server.stop();
  EXPECT_EQ(support::masked_cookie(request), formal.cookie("42"));
  temp.write("received.zip", platform::cut(request, "\r\n\r\nsig").after);
  support::run_on_host(temp, "unzip -tqq received.zip");
  EXPECT_EQ(ReadFileToString(feedback + "sb_tssb.dbf"), temp.read("申报誠/sb_tssb.dbf"));
}

TEST_F(Methods, EachPackagingMethodLeadsToItsOwnDeclaration) {
  const ComPtr<IYarnwickNewAFX> control = create();
  for (const support::DeclarationCase& declaration : support::declaration_cases()) {
    LoopbackServer server(answering(kAccepted, &request));
    control->put_URL(Text(server.url("/")));
    EXPECT_THAT(declare(control.Get(), declaration), testing::StartsWith("UEsD"));
    EXPECT_EQ(send(control.Get()), 0);
    server.stop();
    EXPECT_EQ(support::masked_cookie(request), declaration.cookie("7"));
    EXPECT_EQ(user.shown(), declaration.is_pre_declaration() ? "[提示] 发送预申报文件成功!" : kSent);
  }
}

TEST_F(Methods, ACancelledBrowserGivesAnEmptyTextOrMinusOne) {
  user.agrees = false;
  const ComPtr<IYarnwickNewAFX> control = create();
  VARIANT folder{};
  ASSERT_EQ(control->selectDir(&folder), S_OK);
  EXPECT_EQ(folder.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(folder.bstrVal), 0u);
  VariantClear(&folder);

  LONG result = 0;
  EXPECT_EQ(control->sbfk(Text(Base64EncodeString(support::zip_archive({{"mine"}}))), &result), S_OK);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(user.shown(), "[browser] 请选择申报文件所在路径 + [browser] 请选择反馈文件保存路径");
}

// Feedback as a page hands it over, in a 32-bit process: an entry whose headers state 1.75 GiB and which
// holds 2 MiB, and one of zeros that holds far more than it packs, each beside a small file that must not be
// lost.
TEST_F(Methods, FeedbackOfAnySizeReachesTheChosenFolder) {
  constexpr int kZerosMebibytes = 256;
  temp.write("write.py", R"(import random, struct, zipfile
noise = random.Random(23).randbytes(2 << 20)
open("BIG.bin", "wb").write(noise)
with zipfile.ZipFile("lying.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("BIG.DBF", noise)
    z.writestr("GOOD.DBF", b"good!")
archive = bytearray(open("lying.zip", "rb").read())
for signature, size_at in ((b"PK\3\4", 22), (b"PK\1\2", 24)):
    at = archive.find(signature)
    struct.pack_into("<I", archive, at + size_at, 0x70000000)
open("lying.zip", "wb").write(archive)
)");
  support::run_on_host(temp, "python3 write.py && unzip -l lying.zip | grep -q '1879048192 .*BIG.DBF'");
  const std::pair<const char*, std::string> archives[] = {
      {"lying", temp.read("lying.zip")},
      {"zeros", support::archive_of_zeros(temp, "ZEROS.DBF", kZerosMebibytes)}};
  const std::string feedback = support::gbk(R"(C:\Program Files\palvex\大反馈\)");
  EnsureDir(feedback);
  WriteStringToFile("[qelt]\r\nfkPath=" + feedback + "\r\n", kInstallDir + std::string("qelt.ini"));
  const ComPtr<IYarnwickNewAFX> control = create();
  for (const auto& [name, archive] : archives) {
    SCOPED_TRACE(name);
    const Text content(Base64EncodeString(archive));
    LONG result = -1;
    for (int tries = 0; tries < 20 && result != 0; ++tries)  // See box_watcher.h.
      ASSERT_EQ(control->sbfk(content, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(user.shown(), "[browser] 请选择反馈文件保存路径 + [信息] 数据接收完毕！");
    EXPECT_EQ(ReadFileToString(feedback + "GOOD.DBF"), "good!");
    platform::remove_file(feedback + "GOOD.DBF");
  }
  EXPECT_TRUE(ReadFileToString(feedback + "BIG.DBF") == temp.read("BIG.bin"));
  EXPECT_EQ(platform::file_size(feedback + "ZEROS.DBF"), u64{kZerosMebibytes} << 20);
}

TEST_F(Methods, TheUrlAndTheSessionBelongToTheProcess) {
  const ComPtr<IYarnwickNewAFX> first = create();
  Text value;
  first->get_URL(value.out());
  EXPECT_EQ(value.str(), "http://" UPLOAD_HOST ":7001/qelt/uploadfile.jsp");
  first->put_URL(Text("http://elsewhere/"));
  first->put_sessionId(Text("会话"));
  create()->get_URL(value.out());
  EXPECT_EQ(value.str(), "http://elsewhere/");
  create()->get_sessionId(value.out());
  EXPECT_EQ(value.str(), "会话");
}

TEST_F(Methods, CertificatesLiveInTheInstallFolderAndAFileErrorIsToldInABox) {
  const ComPtr<IYarnwickNewAFX> control = create();
  const std::string install_dir = kInstallDir;
  WriteStringToFile(support::gbk("<名/>"), install_dir + "nsr.xml");
  VARIANT content{};
  ASSERT_EQ(control->getCertFile(&content), S_OK);
  EXPECT_STREQ(content.bstrVal, L"<名/>");
  VariantClear(&content);

  LONG result = 99;
  EXPECT_EQ(control->SetRevenueCert(Text("Zm9"), &result), S_OK);
  EXPECT_EQ(result, -1);

  EnsureDir(install_dir + "revenue.der");
  result = 0;
  EXPECT_EQ(control->SetRevenueCert(Text("Zm9v"), &result), S_OK);
  EXPECT_EQ(result, -1);
  EXPECT_THAT(user.shown(),
              testing::StartsWith("[错误] Cannot create file \"" + install_dir + "revenue.der\": "));
}

// A property has no box and no result to fail with: its failure is its HRESULT, with the error's text.
TEST_F(Methods, APropertyFailsWithItsErrorInformation) {
  const ComPtr<IYarnwickNewAFX> control = create();
  EXPECT_EQ(control->put_Font(nullptr), E_POINTER);
  EXPECT_EQ(as<ISupportErrorInfo>(control)->InterfaceSupportsErrorInfo(__uuidof(IYarnwickNewAFX)), S_OK);
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(GetErrorInfo(0, error.GetAddressOf()), S_OK);
  Text description;
  error->GetDescription(description.out());
  EXPECT_EQ(description.str(), "OLE error 80004003");
}

// A page's process has 2 GB of address space, of which the browser takes much. A declaration whose package
// does not fit in what is left ends in the zipping's box and the empty text: whether the room runs out as it
// is zipped or as its text is handed over.
TEST_F(Methods, ADeclarationTooLargeForThePagesProcessEndsInItsBox) {
  support::write_declarations(temp, "申报誠", "SCGHW");
  temp.write("申报誠/ZYHW.DBF", random_printable(kLargeTable));
  const ComPtr<IYarnwickNewAFX> control = create();
  const Text code(kEnterpriseCode), folder(utf8(temp.path("申报誠"))), date(kDeclarationDate);
  for (const size_t room : {kLargeTable * 3 / 2, kLargeTable * 3}) {
    Text package;
    HRESULT result = E_FAIL;
    {
      const AddressSpaceLeft left(room);
      result = control->SCGHW(code, folder, date, package.out());
    }
    EXPECT_EQ(result, S_OK) << room;
    EXPECT_EQ(package.str(), "") << room;
    EXPECT_EQ(user.shown(), "[错误] 文件压缩失败！") << room;
  }
  Text package;
  {
    const AddressSpaceLeft left(kLargeTable * 5);
    EXPECT_EQ(control->SCGHW(code, folder, date, package.out()), S_OK);
  }
  EXPECT_EQ(user.shown(), "");
  const std::string zips = std::string(kInstallDir) + "ZipFile\\";
  const std::vector<platform::FolderEntry> zipped = platform::list_folder(zips);
  ASSERT_EQ(zipped.size(), 1u);
  EXPECT_TRUE(Base64DecodeString(package.str()) == ReadFileToString(zips + zipped.front().name));
}

TEST_F(Methods, TheWorkstationsProxyIsReadAtEachCreation) {
  const support::TinyProxy proxy;
  set_internet_setting(L"ProxyEnable", 1);
  set_internet_setting(L"ProxyServer", L"ftp=x:1;http=127.0.0.1:" + std::to_wstring(proxy.port()));
  const ComPtr<IYarnwickNewAFX> control = create();
  LoopbackServer server(answering(kAccepted, &request));
  control->put_URL(Text(server.url("/")));
  declare(control.Get(), formal);
  EXPECT_EQ(send(control.Get()), 0);
  EXPECT_EQ(user.shown(), kProgram + "设置代理模式 + " + kSent);
  server.stop();
  EXPECT_THAT(request, HasSubstr("tinyproxy"));

  set_internet_setting(L"ProxyEnable", L"1");
  create();
  EXPECT_EQ(user.shown(), kProgram + "The registry value ProxyEnable has the wrong type");
}

TEST_F(Methods, ThePageMayMeddleWithTheControlAndDropItDuringAnUpload) {
  static std::function<void()> meddle;
  static std::atomic<bool> has_meddled = false;
  ComPtr<IYarnwickNewAFX> control = create();
  declare(control.Get(), formal);
  meddle = [&] {
    control->put_URL(Text("http://127.0.0.1:1/"));
    EXPECT_NE(declare(control.Get(), support::declaration_cases()[0]), "");
    control.Reset();
    EXPECT_EQ(can_unload_now(), S_FALSE);
    CoFreeUnusedLibrariesEx(0, 0);
  };
  LoopbackServer server([&](support::Peer& peer) {
    for (int i = 0; i < 6000 && !has_meddled; ++i) Sleep(5);
    answering(kAccepted, &request)(peer);
  });
  control->put_URL(Text(server.url("/")));
  const TIMERPROC once = [](HWND, UINT, UINT_PTR timer, DWORD) __stdcall {
    KillTimer(nullptr, timer);
    meddle();
    has_meddled = true;
  };
  SetTimer(nullptr, 0, 1, once);

  EXPECT_EQ(send(control.Get()), 0);
  EXPECT_FALSE(control) << "no messages were pumped";
  EXPECT_EQ(user.shown(), kSent) << "the text of the package that was sent, not of the later one";
  server.stop();
  EXPECT_EQ(support::masked_cookie(request), formal.cookie("7"));
}

// Each page of a browser has a process of its own, with a control of its own, and all share the install
// folder.
TEST_F(Methods, TwoPagesInTwoProcessesEachPackageTheirOwnFiles) {
  constexpr int kCalls = 30;
  support::write_ours_and_theirs(temp, "WMSB");
  const std::string folders[] = {"ours", "theirs"};
  // Each page has a copy of the script of its own. Wine's script host, started twice at once on one file, now
  // and then reads nothing of it in one of the two, which then ends with 0 as if it had run.
  const std::string script =
      ReadFileToString(std::string(platform::folder_of(platform::program_path())) + "packaging.js");
  std::vector<std::wstring> pages;
  for (const std::string& folder : folders) {
    temp.write(folder + ".js", script);
    pages.push_back(platform::widen("cscript //nologo " + temp.path(folder + ".js") + " " +
                                    temp.path(folder) + " " + std::to_string(kCalls) + " " +
                                    temp.path(folder + ".txt")));
  }
  EXPECT_THAT(run_at_once(pages), testing::Each(0u));
  for (const std::string& folder : folders) {
    ASSERT_TRUE(platform::file_exists(temp.path(folder + ".txt")))
        << "the page of " << folder << " never ran";
    std::istringstream lines(temp.read(folder + ".txt"));
    std::vector<std::string> packages, zips;
    for (std::string line; std::getline(lines, line);) packages.emplace_back(platform::trim(line));
    ASSERT_EQ(packages.size(), kCalls) << testing::PrintToString(packages);
    ASSERT_THAT(packages, testing::Each(testing::StartsWith("UEsD"))) << folder;
    for (const std::string& package : packages) zips.push_back(Base64DecodeString(package));
    EXPECT_EQ(support::strangers_in(temp, zips, folder), "") << folder;
  }
}

}  // namespace
}  // namespace control
