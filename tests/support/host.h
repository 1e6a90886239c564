// Programs of the Linux host as independent witnesses and peers, also for a test that runs under Wine.
#pragma once

#include <string>

#include "platform/types.h"
#include "tests/support/temp_folder.h"

namespace support {

// Runs shell commands in the folder and returns what they print. Throws, with that output, if one fails or is
// not installed.
std::string run_on_host(const TempFolder& folder, const std::string& commands);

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
