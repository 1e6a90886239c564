// senddovr: posts the signed and enveloped package, and tells the user the server's verdict.
#pragma once

#include "control/packaging.h"
#include "control/verdict.h"

namespace control {

// Everything that one upload depends on. The page can call the control again while the post waits, so the
// caller hands over a copy that no such call can reach.
struct Upload {
  UploadState package;
  std::string url;
  ProxyState proxy;
  std::string signdata;  // Base64
  std::string sbdata;    // Base64
  std::string crc;
};

// True if the server has accepted the package. Throws if the upload file or the cookie file cannot be
// written.
bool send_package(const Workspace& workspace, const Upload& upload);

// One exchange that posts the upload file's bytes. The answer's cookies, if it has any, replace the cookie
// file.
Verdict PostFile(const Workspace& workspace, const Upload& upload, const std::string& cookie,
                 std::string upload_bytes);

// Routes a post through the workstation's proxy, if it has one, and tells the user so.
void ApplyProxy(const ProxyState& proxy, platform::Dialogs& dialogs, HttpPost* post);

}  // namespace control
