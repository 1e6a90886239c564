// Certificates from an LDAP directory: the URL, the filter and the search.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/directory.h"

namespace holvane {

// "ldap://host[:port][/base DN]", the scheme in any letter case; the base DN may be percent-encoded.
std::optional<platform::DirectorySearch> parse_directory_url(std::string_view url);

// The value as an LDAP filter's assertion value (RFC 4515): every character that could change the filter,
// and every byte outside printable ASCII, as a backslash and two hexadecimal digits.
std::string escape_filter_value(std::string_view utf8);

// A status of Holvane.h, and the certificate's DER.
int lookup_certificate(std::string_view url, std::string_view gbk_value, std::string* certificate);

}  // namespace holvane
