// Each shipped library as a program that loads it on demand sees it: loaded by its file name, used through
// the exports that it finds, and unloaded, a hundred times over. Each time it must really go, with every
// library that it brought along, and leave no handle behind. Each library has a test, and so a process, of
// its own, for the security library keeps process-wide state and the request client starts threads. The
// process's end counts too: a library that left work for it behind, with the C runtime or on a thread, makes
// it crash.
//
// The test links none of the libraries, or the first load would be the program's and never end.
#include <gmock/gmock.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cryptsvc/include/Kvracrpt.h"
#include "engines/holvane/include/Holvane.h"
#include "engines/teskencode/include/teskencode.h"
#include "platform/shared_library.h"
#include "tests/support/openssl_answers.h"
#include "tests/support/request_peers.h"
#include "tests/support/temp_folder.h"
#include "tsapi/include/VelmoTimeStamp.h"

#ifdef _WIN32
#include <YarnwickNewProj1_TLB.h>
#include <windows.h>
#include <wrl/client.h>
#else
#include <dlfcn.h>

#include <filesystem>
#endif

namespace {

constexpr int kRounds = 100;
// What the first round may leave for good: the system's own caches, such as a system library that stays
// loaded once a library has pulled it in. Every later round must add nothing.
constexpr long kWarmUpAllowance = 4;

// What a process holds that a library may forget to give back.
struct Held {
  long handles = 0;  // kernel handles on Windows, open file descriptors elsewhere
  long gdi_objects = 0;
  long user_objects = 0;
};

#ifdef _WIN32
// Handles are multiples of four from 4 on. They are counted one by one, as Wine's GetProcessHandleCount says
// 0.
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uintptr_t kLastHandle = 0x10000;
#endif

Held held_now() {
  Held held;
#ifdef _WIN32
  for (std::uintptr_t value = kHandleStep; value <= kLastHandle; value += kHandleStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++held.handles;
  }
  // Wine answers 0 for both; Windows counts.
  held.gdi_objects = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  held.user_objects = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
#else
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++held.handles;
#endif
  return held;
}

// Whether the library of that name is still in the process.
bool is_loaded(const std::string& name) {
#ifdef _WIN32
  const std::string file = name.find('.') == std::string::npos ? name + ".dll" : name;
  return GetModuleHandleA(file.c_str()) != nullptr;
#else
  const std::filesystem::path file =
      std::filesystem::read_symlink("/proc/self/exe").replace_filename("lib" + name + ".so");
  void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
#endif
}

template <typename Function>
Function* find(const platform::SharedLibrary& library, const char* name) {
  auto* const function = reinterpret_cast<Function*>(library.find(name));
  if (!function) throw std::runtime_error(std::string("no export ") + name);
  return function;
}

// Loads, uses and unloads the library once for warming up and then kRounds times, and checks after each round
// that `gone` (the library and those that it imports) are no longer there, and after the last that the
// process holds no more than after the first.
template <typename Use>
void reload(const std::string& name, const std::vector<std::string>& gone, Use use) {
  const auto round = [&](int number) {
    {
      const platform::SharedLibrary library(name);
      use(library);
    }
    for (const std::string& library : gone)
      ASSERT_FALSE(is_loaded(library)) << library << ", round " << number;
  };
  for (const std::string& library : gone) ASSERT_FALSE(is_loaded(library)) << library << " was there before";
  round(0);
  if (::testing::Test::HasFatalFailure()) return;
  const Held warm = held_now();
  for (int number = 1; number <= kRounds && !::testing::Test::HasFailure(); ++number) round(number);
  const Held last = held_now();

  ::testing::Test::RecordProperty("handles_after_warm_up", static_cast<int>(warm.handles));
  ::testing::Test::RecordProperty("handles_after_last_round", static_cast<int>(last.handles));
  EXPECT_LE(last.handles, warm.handles + kWarmUpAllowance);
  EXPECT_LE(last.gdi_objects, warm.gdi_objects + kWarmUpAllowance);
  EXPECT_LE(last.user_objects, warm.user_objects + kWarmUpAllowance);
}

// A request made, and an answer of OpenSSL's checked, which takes digests.
TEST(Reloading, VelmoTimeStamp) {
  const support::AnswerRecipe recipe;
  const support::OpenSslAnswer answer = support::openssl_answer(recipe);
  const support::InOwnFolder current;
  reload("VelmoTimeStamp", {"VelmoTimeStamp"}, [&](const platform::SharedLibrary& library) {
    static constexpr u8 kData[] = "a few bytes to stamp";
    char text[TS_MAX_REQUEST_TEXT + 1] = {};
    u32 length = TS_MAX_REQUEST_TEXT;
    EXPECT_EQ(find<decltype(CreateTSRequest)>(library, "CreateTSRequest")(
                  kData, sizeof kData - 1, TS_FLAG_EXTENSION, nullptr, text, &length),
              TS_OK);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(find<decltype(VerifyTSValidity)>(library, "VerifyTSValidity")(
                  answer.text.c_str(), static_cast<u32>(answer.text.size()), nullptr, 0),
              TS_OK);
  });
}

TEST(Reloading, Holvane) {
  reload("Holvane", {"Holvane"}, [](const platform::SharedLibrary& library) {
    HVE_SESSION session = nullptr;
    ASSERT_EQ(find<decltype(HVE_InitialSession)>(library, "HVE_InitialSession")(
                  &session, HVE_STORE_FILE, "", "", 0, HVE_STORE_FILE, "", ""),
              HVE_OK);
    static constexpr u8 kData[] = "abc";
    u8 digest[HVE_DIGEST_LENGTH];
    i32 length = sizeof digest;
    EXPECT_EQ(
        find<decltype(HVE_Digest)>(library, "HVE_Digest")(session, kData, 3, HVE_ALG_SHA256, digest, &length),
        HVE_OK);
    EXPECT_EQ(length, HVE_DIGEST_LENGTH);
    EXPECT_EQ(find<decltype(HVE_ClearSession)>(library, "HVE_ClearSession")(session), HVE_OK);
  });
}

TEST(Reloading, Teskencode) {
  reload("teskencode", {"teskencode"}, [](const platform::SharedLibrary& library) {
    auto* const encode = find<decltype(Encode_Tesk)>(library, "Encode_Tesk");
    static constexpr u8 kPart[] = "part";
    i32 length = 0;
    ASSERT_EQ(encode(kPart, 4, nullptr, 0, kPart, 4, nullptr, 0, kPart, 4, nullptr, &length), TESK_OK);
    std::vector<u8> block(static_cast<size_t>(length));
    EXPECT_EQ(encode(kPart, 4, nullptr, 0, kPart, 4, nullptr, 0, kPart, 4, block.data(), &length), TESK_OK);
    EXPECT_EQ(length, 3 * 4 + TESK_INPUTS * TESK_LENGTH_FIELD);
  });
}

// A digest of a file, found by name and by ordinal, and a text sent to a service on loopback, so that a
// worker thread starts and ends in each round.
TEST(Reloading, Kvracrpt) {
  const support::TempFolder folder;
  folder.write("data", "abc");
  support::Service service([](support::ServiceConnection& connection) {
    connection.greeting();
    const std::optional<support::RequestHeader> header = connection.header();
    if (!header) return;
    const std::string text = connection.read(static_cast<size_t>(header->payload_length()));
    connection.reply(static_cast<int>(text.size()), text);
  });
  support::Dispatcher dispatcher(service.port());
  const std::string data = folder.path("data"), digest = folder.path("digest");

  reload("Kvracrpt", {"Kvracrpt", "VelmoTimeStamp", "Holvane", "teskencode"},
         [&](const platform::SharedLibrary& library) {
           auto* const digest_file = find<decltype(KVRA_Digest)>(library, "KVRA_Digest");
#ifdef _WIN32
           EXPECT_EQ(reinterpret_cast<void*>(digest_file), library.find(u16{5}));
#endif
           EXPECT_EQ(digest_file(data.c_str(), digest.c_str(), 0), 0);

           TClientRequestRec request{};
           request.Code = rcSendText;
           request.Params = const_cast<char*>("eleven");
           request.ServerAddr = "127.0.0.1";
           request.ServerPort = dispatcher.port();
           request.CancelState = csRunning;
           request.Token = "reloading";
           find<decltype(ClientRequest)>(library, "ClientRequest")(0, &request, nullptr);
           EXPECT_EQ(request.Result, 6);
           EXPECT_EQ(find<decltype(FreeReturnedMem)>(library, "FreeReturnedMem")(&request), 1);
         });
  EXPECT_EQ(folder.read("digest").size(), size_t{HVE_DIGEST_LENGTH});
}

#ifdef _WIN32

using Microsoft::WRL::ComPtr;

// The control made through its class object and drawn once, which makes its font and brush, and then given up
// until the library says that it may go.
TEST(Reloading, YarnwickNewProj1) {
  ASSERT_HRESULT_SUCCEEDED(OleInitialize(nullptr));
  const HDC device = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateCompatibleBitmap(device, 64, 64);
  const HGDIOBJ previous = SelectObject(device, bitmap);
  HMODULE seen = nullptr;

  reload("YarnwickNewProj1.ocx", {"YarnwickNewProj1.ocx"}, [&](const platform::SharedLibrary& library) {
    seen = GetModuleHandleW(L"YarnwickNewProj1.ocx");
    ComPtr<IClassFactory> factory;
    ASSERT_HRESULT_SUCCEEDED(find<decltype(DllGetClassObject)>(library, "DllGetClassObject")(
        __uuidof(YarnwickNewAFX), IID_PPV_ARGS(factory.GetAddressOf())));
    ComPtr<IViewObject> view;
    ASSERT_HRESULT_SUCCEEDED(factory->CreateInstance(nullptr, IID_PPV_ARGS(view.GetAddressOf())));
    const RECTL bounds{0, 0, 64, 64};
    EXPECT_HRESULT_SUCCEEDED(
        view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, device, &bounds, nullptr, nullptr, 0));
    view.Reset();
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(find<decltype(DllCanUnloadNow)>(library, "DllCanUnloadNow")(), S_OK);
  });
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  EXPECT_FALSE(GetClassInfoExW(seen, L"TActiveForm", &window_class)) << "a window class outlived the library";

  SelectObject(device, previous);
  DeleteObject(bitmap);
  DeleteDC(device);
  OleUninitialize();
}

#endif

}  // namespace
