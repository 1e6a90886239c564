// Files one declaration end to end, as a program of an integrator would, with the public headers and the
// control's type library alone:
//   1. the control packs the declaration folder; Kvracrpt signs the package and seals it for the filing
//      service; the control posts it, and shows the server's verdict;
//   2. the request client uploads the package with a time stamp, which VelmoTimeStamp then checks and reads;
//   3. the request client downloads the feedback, which comes sealed for us, and the control unpacks it.
//
//   file_declaration WORK UPLOAD_URL TIME_STAMP_URL DISPATCHER_PORT
//
// WORK holds keys\ (client.p12, our key store; service.crt, the filing service's certificate; tsa.der, the
// time-stamp service's) and declaration\ (the DBF files); the program writes upload\ and downloads\ there.
// It prints one line for each call, and ends with exit code 1 at the first that fails.

#include <Kvracrpt.h>
#include <VelmoTimeStamp.h>
#include <YarnwickNewProj1_TLB.h>
#include <wincrypt.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the run made the key store with.
constexpr char kStorePassword[] = "example";
constexpr wchar_t kEnterpriseCode[] = L"3301960001";
constexpr wchar_t kDeclarationDate[] = L"20260515";
constexpr long kFormal = 1, kForeignTrade = 1;

// ---- Text: the libraries speak GBK (code page 936), COM speaks UTF-16, and this program prints UTF-8.

std::string narrow(const std::wstring& text, UINT code_page) {
  const int size = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                      nullptr);
  return result;
}

std::wstring widen(const std::string& text, UINT code_page) {
  const int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string gbk(const std::wstring& text) { return narrow(text, 936); }

void say(const std::wstring& line) {
  const std::string text = narrow(line, CP_UTF8) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void fail(const std::wstring& step, const std::wstring& why) {
  say(L"failed: " + step + L": " + why);
  std::exit(1);
}

std::wstring hex(unsigned long status) {
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"0x%08lX", status);
  return text;
}

// ---- Files and Base64

std::string read_file(const std::wstring& path) {
  std::string bytes;
  if (FILE* file = _wfopen(path.c_str(), L"rb")) {
    char buffer[65536];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, count);
    std::fclose(file);
    return bytes;
  }
  fail(L"reading " + path, L"no such file");
}

void write_file(const std::wstring& path, const std::string& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
    fail(L"writing " + path, L"cannot");
}

// Base64 in one line, as the control takes and gives it.
std::wstring base64(const std::string& bytes) {
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD size = 0;
  CryptBinaryToStringW(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size);
  std::wstring text(size, L'\0');
  CryptBinaryToStringW(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &size);
  text.resize(size);
  return text;
}

std::string unbase64(const std::wstring& text) {
  DWORD size = 0;
  CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr);
  std::string bytes(size, '\0');
  CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(bytes.data()), &size,
                       nullptr, nullptr);
  bytes.resize(size);
  return bytes;
}

// The check value that goes with an upload: the CRC-32 of what is sent.
std::wstring crc32_of(const std::string& bytes) {
  unsigned long crc = 0xFFFFFFFF;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%08lx", ~crc & 0xFFFFFFFF);
  return text;
}

// ---- COM: a BSTR that frees itself.

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(text_); }

  operator BSTR() const { return text_; }
  BSTR* out() { return &text_; }
  std::wstring str() const { return {text_, SysStringLen(text_)}; }

 private:
  BSTR text_ = nullptr;
};

void check(HRESULT result, const wchar_t* call) {
  if (FAILED(result)) fail(call, L"HRESULT " + hex(static_cast<unsigned long>(result)));
}

// ---- The request client: one synchronous request to the dispatcher on this machine.

TClientRequestRec request_for(int32_t code, void* params, int32_t dispatcher_port, const TCipherNode* chain) {
  TClientRequestRec request{};
  request.Code = code;
  request.Params = params;
  request.ServerAddr = "127.0.0.1";
  request.ServerPort = dispatcher_port;
  request.CancelState = csRunning;
  request.CipherChain = chain;
  request.Token = "3301960001";
  request.WaitTicks = 50;  // give up after a minute
  return request;
}

std::wstring message_of(const TClientRequestRec& request) {
  return request.Message ? widen(request.Message, 936) : L"";
}

void check_request(const TClientRequestRec& request, const wchar_t* call) {
  if (request.Result != 0)
    fail(call, L"result " + hex(static_cast<unsigned long>(request.Result)) + L", " + message_of(request));
}

// What the three steps share: the work folder, our key store, the filing service's certificate and the
// dispatcher.
struct Filing {
  std::wstring work;
  std::string client_store, service_cert;
  int32_t dispatcher_port;

  // A chain node with our key and the filing service's certificate, which also roots the check of its peer.
  TCipherNode chain_node(uint16_t flags) const {
    TCipherNode node{};
    node.RootStoreType = node.KeyStoreType = node.PeerStoreType = KVRA_STORE_FILE;
    node.RootLocation = node.PeerLocation = service_cert.c_str();
    node.KeyLocation = client_store.c_str();
    node.KeyPassword = kStorePassword;
    node.Flags = flags;
    return node;
  }
};

// 1. The control packs the declaration; Kvracrpt signs and seals it; the control posts it. The package's
// path.
std::wstring pack_seal_and_post(const Filing& filing, IYarnwickNewAFX* control) {
  Bstr package_text;
  check(control->dovr(kFormal, kForeignTrade, Bstr(kEnterpriseCode), Bstr(filing.work + L"declaration"),
                      Bstr(kDeclarationDate), package_text.out()),
        L"dovr");
  if (package_text.str().empty()) fail(L"dovr", L"no package: the control's box says why");
  const std::wstring package = filing.work + L"upload\\WMSB_3301960001_20260515.zip";
  write_file(package, unbase64(package_text.str()));
  say(L"1 dovr: packed the formal declaration of a foreign-trade enterprise, " +
      std::to_wstring(read_file(package).size()) + L" bytes of zip");

  const std::wstring container = package + L".kvr", envelope = container + L".env",
                     signature = container + L".sig";
  int32_t status = KVRA_EncryptFile(
      0, 0, KVRA_STORE_FILE, filing.service_cert.c_str(), nullptr, KVRA_STORE_FILE,
      filing.client_store.c_str(), kStorePassword, KVRA_STORE_FILE, filing.service_cert.c_str(), nullptr,
      gbk(container).c_str(), nullptr, gbk(package).c_str(), KVRA_MODE_COMBINED, 0);
  if (status != 0) fail(L"KVRA_EncryptFile", L"status " + hex(static_cast<unsigned long>(status)));
  say(L"1 KVRA_EncryptFile: signed with our key and sealed for the filing service, " +
      std::to_wstring(read_file(container).size()) + L" bytes of container");

  status = KVRA_DivideEncryptFile(gbk(container).c_str(), gbk(envelope).c_str(), gbk(signature).c_str());
  if (status != 0) fail(L"KVRA_DivideEncryptFile", L"status " + hex(static_cast<unsigned long>(status)));
  const std::string sealed = read_file(envelope), signed_ = read_file(signature);
  say(L"1 KVRA_DivideEncryptFile: an envelope of " + std::to_wstring(sealed.size()) +
      L" bytes and a signature of " + std::to_wstring(signed_.size()) + L" bytes");

  long sent = -1;
  check(
      control->senddovr(Bstr(base64(signed_)), Bstr(base64(sealed)), Bstr(crc32_of(signed_ + sealed)), &sent),
      L"senddovr");
  if (sent != 0) fail(L"senddovr", L"not accepted: the control's box says why");
  say(L"1 senddovr: 0, the filing server has accepted the package");
  return package;
}

// 2. The request client uploads the package with a time stamp; VelmoTimeStamp checks and reads the stamp.
void upload_with_time_stamp(const Filing& filing, const std::wstring& package,
                            const std::string& time_stamp_url) {
  // The envelope, signature, digest and time stamp beside the package.
  const TCipherNode seal = filing.chain_node(KVRA_NODE_SIDE_FILES);
  const std::string declaration = gbk(package);
  TUploadDeclParams upload{rcUploadDeclaration, declaration.c_str(), time_stamp_url.c_str(), 0};
  TClientRequestRec request = request_for(rcUploadDeclaration, &upload, filing.dispatcher_port, &seal);
  ClientRequest(0, &request, nullptr);
  check_request(request, L"ClientRequest 1101");
  say(L"2 ClientRequest 1101: 0, \"" + message_of(request) + L"\", with the time stamp of the envelope");
  FreeReturnedMem(&request);

  const std::string stamp = read_file(package + L".pem"), stamper = read_file(filing.work + L"keys\\tsa.der");
  if (stamper.size() > UINT16_MAX)
    fail(L"VerifyTSValidity", L"the time-stamp service's certificate is too long");
  const uint32_t verified = VerifyTSValidity(stamp.c_str(), static_cast<uint32_t>(stamp.size()),
                                             reinterpret_cast<const uint8_t*>(stamper.data()),
                                             static_cast<uint16_t>(stamper.size()));
  if (verified != TS_OK) fail(L"VerifyTSValidity", L"status " + hex(verified));
  say(L"2 VerifyTSValidity: 0, the stamp is whole and signed with the time-stamp service's key");

  char issuer[257], time[65];
  uint32_t issuer_length = sizeof issuer - 1, time_length = sizeof time - 1;
  const uint32_t read = GetTSInfo(stamp.c_str(), static_cast<uint32_t>(stamp.size()), issuer, &issuer_length,
                                  time, &time_length);
  if (read != TS_OK) fail(L"GetTSInfo", L"status " + hex(read));
  say(L"2 GetTSInfo: stamped " + widen(time, 936) + L" by " + widen(issuer, 936));
}

// 3. The request client downloads the feedback, which comes sealed for us, and the control unpacks it where
// the user says.
void receive_and_unpack(const Filing& filing, IYarnwickNewAFX* control) {
  const TCipherNode open = filing.chain_node(0);  // the service's signature must be on it
  SYSTEMTIME now;
  GetLocalTime(&now);
  double today = 0;
  SystemTimeToVariantTime(&now, &today);
  const std::string downloads = gbk(filing.work + L"downloads");
  TFeedbackQuery query{"3301960001", nullptr, today - 30, downloads.c_str()};
  TClientRequestRec request = request_for(rcReceiveFeedback, &query, filing.dispatcher_port, &open);
  ClientRequest(0, &request, nullptr);
  check_request(request, L"ClientRequest 1102");
  const auto* item = static_cast<const TResultItem*>(request.Data);
  if (!item) fail(L"ClientRequest 1102", L"no feedback file");
  if (item->Result != 0)
    fail(L"ClientRequest 1102",
         L"the container does not open: " + hex(static_cast<unsigned long>(item->Result)));
  const std::string feedback = read_file(widen(item->FileName, 936));
  say(L"3 ClientRequest 1102: 0, \"" + message_of(request) + L"\", " + widen(item->FileName, 936) +
      L" opened, " + std::to_wstring(feedback.size()) + L" bytes of zip");
  FreeReturnedMem(&request);

  // -1 without a box is also what a cancelled folder browser gives; a page would offer to try again, and so
  // does this program, a few times.
  long unpacked = -1;
  for (int tries = 0; tries < 5 && unpacked != 0; ++tries)
    check(control->sbfk(Bstr(base64(feedback)), &unpacked), L"sbfk");
  if (unpacked != 0) fail(L"sbfk", L"not unpacked: the control's box says why");
  say(L"3 sbfk: 0, the feedback files are in the folder that the user chose");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) fail(L"usage", L"file_declaration WORK UPLOAD_URL TIME_STAMP_URL DISPATCHER_PORT");
  const std::wstring work = std::wstring(argv[1]) + L"\\";
  const Filing filing{work, gbk(work + L"keys\\client.p12"), gbk(work + L"keys\\service.crt"),
                      _wtoi(argv[4])};
  CreateDirectoryW((work + L"upload").c_str(), nullptr);
  CreateDirectoryW((work + L"downloads").c_str(), nullptr);

  check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), L"CoInitializeEx");
  IYarnwickNewAFX* control = nullptr;
  check(CoCreateInstance(__uuidof(YarnwickNewAFX), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&control)),
        L"CoCreateInstance");
  check(control->put_URL(Bstr(argv[2])), L"URL");

  const std::wstring package = pack_seal_and_post(filing, control);
  upload_with_time_stamp(filing, package, gbk(argv[3]));
  receive_and_unpack(filing, control);

  control->Release();
  CoUninitialize();
  return 0;
}
