#include "control/Rw_Utils.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace control {
namespace {

using platform::File;

constexpr char kInternetSettings[] = R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)";

bool mentions(std::string_view text, std::string_view word) {
  return platform::to_lower(text).find(word) != std::string::npos;
}

}  // namespace

std::string EnsureDir(std::string_view folder) {
  folder = platform::trim(folder);
  std::string path =
      folder.empty() ? std::string(platform::folder_of(platform::program_path())) : std::string(folder);
  path = platform::with_trailing_backslash(path);
  platform::create_folders(path);
  return path;
}

std::string ReadFileToString(const std::string& file_name) { return File(file_name, File::kRead).read(); }

void WriteStringToFile(std::string_view bytes, const std::string& file_name) {
  EnsureDir(platform::folder_of(file_name));
  File file(file_name, File::kReplace);
  file.write(bytes);
  file.close();
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  text = platform::trim(text);
  for (size_t at; !separator.empty() && (at = text.find(separator)) != std::string_view::npos;) {
    parts.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.emplace_back(text);
  return parts;
}

std::string GetModuleName() { return platform::module_path(); }

std::string GetVersionInfoValue(const std::string& query) { return platform::module_version_value(query); }

std::string GetVersionString(const std::string& name) {
  const std::string translations = GetVersionInfoValue(R"(\VarFileInfo\Translation)");
  if (translations.size() < 4) return {};
  // Two little-endian words: the language and the code page.
  const Bytes first = bytes_of(translations);
  char table[9];
  std::snprintf(table, sizeof table, "%02X%02X%02X%02X", first[1], first[0], first[3], first[2]);
  return std::string(platform::up_to_nul(GetVersionInfoValue(R"(\StringFileInfo\)" + (table + name))));
}

void LoadProxySettings(ProxyState* proxy) {
  LoadProxySettings(platform::open_user_key(kInternetSettings).get(), proxy);
}

void LoadProxySettings(const platform::RegistryKey* key, ProxyState* proxy) {
  if (!key || !IsProxyEnabled(*key)) {
    proxy->ProxyEnabled = false;
    return;
  }
  const std::string server = GetProxyServer(*key);
  proxy->ProxyEnabled = true;
  if (IsSingleProxy(server)) return SetProxyHostPort(kHttpProxy, server, proxy);

  // The last entry of the wanted kind wins, and "https" counts as "http".
  const TProxyKind kind = mentions(server, "http") ? kHttpProxy : kSocksProxy;
  proxy->ProxyKind = kind;
  for (const std::string& entry : SplitString(server, ";")) {
    const auto [protocol, address, found] = platform::cut(entry, "=");
    if (found && mentions(protocol, kind == kHttpProxy ? "http" : "socks"))
      SetProxyHostPort(kind, address, proxy);
  }
}

bool IsProxyEnabled(const platform::RegistryKey& key) { return key.number("ProxyEnable").value_or(0) != 0; }

std::string GetProxyServer(const platform::RegistryKey& key) { return key.text("ProxyServer").value_or(""); }

bool IsSingleProxy(std::string_view server) { return server.find('=') == std::string_view::npos; }

void SetProxyHostPort(TProxyKind kind, std::string_view host_and_port, ProxyState* proxy) {
  const auto [before, after, found] = platform::cut(host_and_port, ":");
  proxy->ProxyKind = kind;
  proxy->ProxyHost = found ? before : "";
  proxy->ProxyPort = found ? after : before;
}

}  // namespace control
