#include "tests/support/host.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/files.h"
#include "tests/support/loopback_server.h"

namespace support {
namespace {

using namespace std::chrono_literals;

// Wine can start a host program but not wait for it. So on both systems the script runs on its own, and
// leaves <job>.output and at last <job>.status behind.
//
// The next job of the name rewrites the script as soon as the status is there. A shell reads its script as
// it goes, so one that was slow to end after its status would read on into the new script and run the tail
// of its commands beside the new shell. So the whole script is one group, which the shell reads to its end
// before it runs any of it, and which ends the shell.
void start(const TempFolder& folder, const std::string& job, const std::string& commands) {
  platform::remove_file(folder.path(job + ".status"));
  folder.write(
      job + ".sh",
      "{\ncd " + folder.host_path("") + " && job=" + job + " || exit\n" +
          "export LC_ALL=C.UTF-8 PATH=/usr/bin:/bin\n(set -e\n" + commands +
          "\n) >$job.output 2>&1 </dev/null\necho $? >$job.part && mv $job.part $job.status\nexit\n}\n");
#ifdef _WIN32
  const std::string launch = "start /unix /bin/sh " + folder.host_path(job + ".sh");
#else
  const std::string launch = "/bin/sh " + folder.host_path(job + ".sh") + " >/dev/null 2>&1 &";
#endif
  if (std::system(launch.c_str()) != 0) throw std::runtime_error("cannot start the host's shell");
}

bool has_ended(const TempFolder& folder, const std::string& job) {
  return platform::file_exists(folder.path(job + ".status"));
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 100s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool accepts_connections(u16 port) try {
  connect_to_loopback(port);
  return true;
} catch (const std::runtime_error&) {
  return false;
}

}  // namespace

std::string run_on_host(const TempFolder& folder, const std::string& commands) {
  start(folder, "command", commands);
  eventually([&] { return has_ended(folder, "command"); });
  std::string output = folder.read("command.output");
  if (folder.read("command.status") != "0\n")
    throw std::runtime_error("failed on the host: " + commands + "\n" + output);
  return output;
}

HostServer::HostServer(const TempFolder& folder, const std::string& command, u16 port) : folder_(folder) {
  folder.write("server.wanted", "");
  start(folder, "server",
        "timeout 120 " + command +
            " &\nwhile [ -e server.wanted ] && kill -0 $!; do sleep 0.02; done\nkill $!; wait");
  eventually([&] { return has_ended(folder, "server") || accepts_connections(port); });
  if (!accepts_connections(port))
    throw std::runtime_error("no server: " + command + "\n" + folder.read("server.output"));
}

LinkToItself::LinkToItself(const TempFolder& folder, std::string name)
    : folder_(folder), name_(std::move(name)) {
  run_on_host(folder_, "ln -s . '" + name_ + "'");
}

LinkToItself::~LinkToItself() {
  try {
    run_on_host(folder_, "rm '" + name_ + "'");
  } catch (const std::exception&) {
    // The test has failed on its own account already, or will by the files that it finds.
  }
}

HostServer::~HostServer() {
  platform::remove_file(folder_.path("server.wanted"));
  eventually([this] { return has_ended(folder_, "server"); });
}

}  // namespace support
