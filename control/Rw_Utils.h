// Whole files, the module's version block and the workstation's proxy settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace control {

// Trims the name, creates the folder if it can, and returns it with a trailing backslash. A blank name is the
// host program's folder.
std::string EnsureDir(std::string_view folder);

// These throw platform::FileError. Writing creates the file's folder, and replaces an existing file.
std::string ReadFileToString(const std::string& file_name);
void WriteStringToFile(std::string_view bytes, const std::string& file_name);

// The parts of the trimmed text; always at least one. Only a separator's first character is dropped.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);

std::string GetModuleName();

// Empty if the module has no such value. GetVersionString takes a name such as "\FileVersion", and looks
// under the block's first translation.
std::string GetVersionInfoValue(const std::string& query);
std::string GetVersionString(const std::string& name);

enum TProxyKind : u8 { kHttpProxy = 0, kSocksProxy = 1 };

struct ProxyState {
  bool ProxyEnabled = false;
  TProxyKind ProxyKind = kHttpProxy;
  std::string ProxyHost = "127.0.0.1";
  std::string ProxyPort = "8080";
};

// Updates the state from the user's Internet settings, or from `key`, which is null if it did not open. A
// value of the wrong type throws and leaves the state as it was.
void LoadProxySettings(ProxyState* proxy);
void LoadProxySettings(const platform::RegistryKey* key, ProxyState* proxy);

// A profile that has never had a proxy has neither value.
bool IsProxyEnabled(const platform::RegistryKey& key);
std::string GetProxyServer(const platform::RegistryKey& key);

// "host:port" for all protocols, as against a list such as "http=host:port;socks=host:port".
bool IsSingleProxy(std::string_view server);

// A text without ":" is all port and no host.
void SetProxyHostPort(TProxyKind kind, std::string_view host_and_port, ProxyState* proxy);

}  // namespace control
