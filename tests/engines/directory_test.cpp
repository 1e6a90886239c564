// The engine's directory look-up: what its URL means, against a real directory server.

#include <Holvane.h>

#include <gmock/gmock.h>

#include "platform/types.h"
#include "tests/support/directory_server.h"
#include "tests/support/pki.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <ldap.h>

#include <mutex>
#include <vector>

// On Linux the engine reaches the system's LDAP client through the dynamic linker, so this definition is the
// one it calls. While a test records, it keeps each URL that the engine hands over and lets none reach the
// network; otherwise it goes on to the real client, with the address that a test may have put in the place
// of one.
namespace {

struct Handed {
  std::mutex mutex;
  bool recording = false;
  std::vector<std::string> urls;
  std::string from, to;
} handed;

}  // namespace

extern "C" int ldap_initialize(LDAP** directory, const char* url) {
  std::string target = url;
  {
    const std::lock_guard lock(handed.mutex);
    if (handed.recording) {
      handed.urls.emplace_back(url);
      return LDAP_CONNECT_ERROR;
    }
    if (target == handed.from) target = handed.to;
  }
  using Initialize = int (*)(LDAP**, const char*);
  static const auto real = reinterpret_cast<Initialize>(dlsym(RTLD_NEXT, "ldap_initialize"));
  return real ? real(directory, target.c_str()) : LDAP_LOCAL_ERROR;
}
#endif

namespace {

using support::TempFolder;

class DirectoryLookUp : public testing::Test {
 protected:
  DirectoryLookUp() : pki_(folder_) {
    pki_.issue("party", "");
    EXPECT_EQ(HVE_InitialSession(&session_, HVE_STORE_FILE, "", "", 0, HVE_STORE_FILE, "", ""), HVE_OK);
  }
  ~DirectoryLookUp() override { HVE_ClearSession(session_); }

  // The status, and what was found.
  std::pair<i32, std::string> look_up(const char* value, const char* url) {
    std::string found(4096, '\0');
    u16 length = static_cast<u16>(found.size());
    const i32 status = HVE_GetCertificate(session_, value, url, reinterpret_cast<u8*>(found.data()), &length);
    found.resize(status == HVE_OK ? length : 0);
    return {status, found};
  }

  TempFolder folder_;
  support::Pki pki_;
  HVE_SESSION session_ = nullptr;
};

// A percent-encoded base DN is searched as what it stands for: encoded, it would be no DN at all.
TEST_F(DirectoryLookUp, SearchesTheBaseDnThatTheUrlSpellsWithEscapes) {
  const std::string der = folder_.read("party.der");
  const support::DirectoryServer directory(folder_, {{"party", der}});
  const std::string url = directory.url();
  EXPECT_EQ(look_up("party", (url + "/dc%3Dyarnwick%2cdc=test").c_str()), std::pair(HVE_OK, der));
  EXPECT_EQ(look_up("party", (url + "/dc=yarnwick,dc=test").c_str()), std::pair(HVE_OK, der));
  EXPECT_EQ(look_up("party", (url + "/dc=yarnwick,dc=test?cn?sub").c_str()), std::pair(HVE_OK, der));
  EXPECT_EQ(look_up("party", (url + "/dc%3Dother,dc%3Dtest").c_str()).first, HVE_ERR_NOT_FOUND);
  EXPECT_EQ(look_up("nobody", (url + "/dc%3Dyarnwick,dc%3Dtest").c_str()).first, HVE_ERR_NOT_FOUND);

  // The certificate as every buffer gets it: asked for its size, at exactly its room, and one byte short.
  const std::string base = url + "/dc%3Dyarnwick,dc%3Dtest";
  u16 length = 0;
  ASSERT_EQ(HVE_GetCertificate(session_, "party", base.c_str(), nullptr, &length), HVE_OK);
  EXPECT_EQ(length, der.size());
  std::string found(der.size() + 1, '\xCC');
  length = static_cast<u16>(der.size() - 1);
  EXPECT_EQ(HVE_GetCertificate(session_, "party", base.c_str(), reinterpret_cast<u8*>(found.data()), &length),
            HVE_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, der.size());
  EXPECT_EQ(found, std::string(der.size() + 1, '\xCC'));
  ASSERT_EQ(HVE_GetCertificate(session_, "party", base.c_str(), reinterpret_cast<u8*>(found.data()), &length),
            HVE_OK);
  EXPECT_EQ(length, der.size());
  EXPECT_EQ(found, der + '\xCC');
}

#ifndef _WIN32
// Which server each URL names, as the engine hands it to the system's client, or none when it refuses the
// URL.
TEST_F(DirectoryLookUp, GoesToPort389UnlessTheUrlNamesAnother) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "ldap://localhost:389"},
      {"", "ldap://localhost:389"},
      {"ldap://directory.test", "ldap://directory.test:389"},
      {"LDAP://Directory.Test/cn=x?cn?sub", "ldap://Directory.Test:389"},
      {"ldap://directory.test:1/", "ldap://directory.test:1"},
      {"ldap://directory.test:65535/dc=x", "ldap://directory.test:65535"},
      {"ldap://directory.test:0/", nullptr},
      {"ldap://directory.test:65536/", nullptr},
      {"ldap://directory.test:/", nullptr},
      {"ldap://directory.test:x/", nullptr},
      {"ldap:///dc=x", nullptr},
      {"ldap://user@directory.test/", nullptr},
      {"ldap://[::1]/", nullptr},
      {"ldap://directory .test/", nullptr},
      {"ldap://directory.test/dc%3", nullptr},
      {"ldap://directory.test/dc%zz", nullptr},
      {"ldaps://directory.test/", nullptr},
      {"http://directory.test/", nullptr},
      {"directory.test", nullptr},
  };
  const auto recording = [](bool on) {
    const std::lock_guard lock(handed.mutex);
    handed.recording = on;
    std::vector<std::string> urls;
    urls.swap(handed.urls);
    return urls;
  };
  for (const auto& [url, server] : cases) {
    SCOPED_TRACE(url ? url : "(null)");
    recording(true);
    EXPECT_EQ(look_up("party", url).first, HVE_ERR_DIRECTORY);
    EXPECT_EQ(recording(false), server ? std::vector<std::string>{server} : std::vector<std::string>{});
  }
}

// The whole look-up, with the directory on port 389 of this machine standing in at a port of its own.
TEST_F(DirectoryLookUp, FindsACertificateAtTheDefaultPort) {
  const std::string der = folder_.read("party.der");
  const support::DirectoryServer directory(folder_, {{"party", der}});
  {
    const std::lock_guard lock(handed.mutex);
    handed.from = "ldap://127.0.0.1:389";
    handed.to = directory.url();
  }
  EXPECT_EQ(look_up("party", "ldap://127.0.0.1/dc=yarnwick,dc=test"), std::pair(HVE_OK, der));
  EXPECT_EQ(look_up("party", "ldap://127.0.0.1"), std::pair(HVE_OK, der));
  const std::lock_guard lock(handed.mutex);
  handed.from.clear();
}
#endif

}  // namespace
