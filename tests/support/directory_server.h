// A real LDAP directory server (slapd) on loopback, with a configuration and a database of the test's own,
// holding entries of cn and userCertificate under "dc=yarnwick,dc=test".
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tests/support/host.h"

namespace support {

class DirectoryServer {
 public:
  // `entries`: cn (UTF-8) to DER certificate.
  DirectoryServer(const TempFolder& folder, const std::map<std::string, std::string>& entries);

  // "ldap://127.0.0.1:port".
  std::string url() const { return "ldap://127.0.0.1:" + std::to_string(port_); }

 private:
  u16 port_;
  std::unique_ptr<HostServer> server_;
};

}  // namespace support
