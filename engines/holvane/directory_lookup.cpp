#include "engines/holvane/directory_lookup.h"

#include <vector>

#include "engines/holvane/include/Holvane.h"
#include "platform/text.h"

namespace holvane {
namespace {

constexpr u16 kLdapPort = 389;
constexpr int kTimeoutSec = 30;
constexpr std::string_view kScheme = "ldap://";

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    const std::optional<u8> byte = platform::parse_integer<u8>(platform::slice(text, i + 1, 2), 16);
    if (!byte || i + 2 >= text.size()) return std::nullopt;
    decoded += static_cast<char>(*byte);
    i += 2;
  }
  return decoded;
}

}  // namespace

std::optional<platform::DirectorySearch> parse_directory_url(std::string_view url) {
  if (!platform::equal_ignoring_case(platform::slice(url, 0, kScheme.size()), kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const platform::Halves address = platform::cut(url.substr(0, url.find('?')), "/");
  const platform::Halves host = platform::cut(address.before, ":");
  platform::DirectorySearch search{std::string(host.before), kLdapPort, "", "", "", kTimeoutSec};
  if (host.found) {
    const std::optional<u16> port = platform::parse_integer<u16>(host.after);
    if (!port || *port == 0) return std::nullopt;
    search.port = *port;
  }
  const std::optional<std::string> base = percent_decoded(address.after);
  if (search.host.empty() || !base || platform::find_any(search.host, "@[] ") != std::string::npos)
    return std::nullopt;
  search.base = *base;
  return search;
}

std::string escape_filter_value(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (const char character : utf8) {
    const auto byte = static_cast<u8>(character);
    if (byte > 0x20 && byte < 0x7F && byte != '*' && byte != '(' && byte != ')' && byte != '\\') {
      escaped += character;
    } else {
      escaped += {'\\', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return escaped;
}

int lookup_certificate(std::string_view url, std::string_view gbk_value, std::string* certificate) {
  std::optional<platform::DirectorySearch> search = parse_directory_url(url);
  if (!search) return HVE_ERR_DIRECTORY;

  std::vector<std::string> values;
  if (search->base.empty()) {
    // The server's root entry names the trees it holds.
    search->filter = "(objectClass=*)";
    search->attribute = "namingContexts";
    const platform::DirectoryResult roots = platform::search_directory(*search, &values);
    if (roots == platform::DirectoryResult::kFailed) return HVE_ERR_DIRECTORY;
    if (roots == platform::DirectoryResult::kNothing) return HVE_ERR_NOT_FOUND;
    search->base = values.front();
  }
  search->filter = "(cn=" + escape_filter_value(platform::utf8_from_gbk(gbk_value)) + ")";
  search->attribute = "userCertificate;binary";
  switch (platform::search_directory(*search, &values)) {
    case platform::DirectoryResult::kFound: *certificate = values.front(); return HVE_OK;
    case platform::DirectoryResult::kNothing: return HVE_ERR_NOT_FOUND;
    case platform::DirectoryResult::kFailed: break;
  }
  return HVE_ERR_DIRECTORY;
}

}  // namespace holvane
