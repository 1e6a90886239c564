// Programs of the Linux host as independent witnesses and peers, also for a test that runs under Wine.
#pragma once

#include <string>

#include "platform/types.h"
#include "tests/support/temp_folder.h"

namespace support {

// Runs shell commands in the folder and returns what they print. Throws, with that output, if one fails or is
// not installed.
std::string run_on_host(const TempFolder& folder, const std::string& commands);

// A link of the host's, under this name in the folder, to the folder itself while the object lives: another
// way to name each file in it. It goes before the folder does, which under Wine would follow it round and
// round.
class LinkToItself {
 public:
  LinkToItself(const TempFolder& folder, std::string name);
  LinkToItself(const LinkToItself&) = delete;
  LinkToItself& operator=(const LinkToItself&) = delete;
  ~LinkToItself();

 private:
  const TempFolder& folder_;
  std::string name_;
};

// A server program that runs in the folder while this object lives, and for two minutes at most.
class HostServer {
 public:
  // Returns once the program accepts connections on that port. Throws if it ends before.
  HostServer(const TempFolder& folder, const std::string& command, u16 port);
  ~HostServer();

 private:
  const TempFolder& folder_;
};

}  // namespace support
