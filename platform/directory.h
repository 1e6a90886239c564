// Searches of an LDAP directory server through the system's own client: anonymous, version 3, plain TCP.
// Its texts are UTF-8, as LDAP's are.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct DirectorySearch {
  std::string host;
  u16 port;
  std::string base;  // searched with all below it; the empty base is the server's root entry alone
  std::string filter;
  std::string attribute;
  int timeout_sec;
};

enum class DirectoryResult { kFound, kNothing, kFailed };

// The values of the attribute in the first entry that matches, if one has any.
DirectoryResult search_directory(const DirectorySearch& search, std::vector<std::string>* values);

}  // namespace platform
