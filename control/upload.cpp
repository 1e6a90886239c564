#include "control/upload.h"

#include "control/Base64.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

namespace control {
namespace {

using platform::zero_padded;

constexpr long kDefaultProxyPort = 80;

std::string upload_name(const Upload& upload) { return upload.package.FPackageName + ".DAT"; }

std::string cookie_for(const Upload& upload) {
  const platform::LocalTime now = platform::local_time();
  const std::string today = zero_padded(now.year, 4) + zero_padded(now.month, 2) + zero_padded(now.day, 2);
  std::string cookie = upload.package.FBusinessHead + "111" + today + "; FileName=" + upload_name(upload) +
                       "; Sbny=" + upload.package.FSbny + "; crc=" + upload.crc;
  // Its parts come from the page and the DBF files, and it must stay one whole header line.
  std::erase_if(cookie, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return cookie;
}

}  // namespace

bool send_package(const Workspace& workspace, const Upload& upload) {
  const auto refuse = [&workspace](const std::string& message) {
    report_failure(workspace.dialogs, message);
    return false;
  };
  if (upload.signdata.empty() || upload.sbdata.empty()) return refuse(text::kNotEnveloped());

  const std::string upload_file = workspace.folders.EncryptFileDir + upload_name(upload);
  prepare_folder(workspace.folders.EncryptFileDir);
  WriteStringToFile(Base64DecodeString(upload.signdata) + Base64DecodeString(upload.sbdata), upload_file);
  if (platform::File(upload_file, platform::File::kRead).read(1).empty())
    return refuse(text::kNothingToSend());

  const Verdict verdict = PostFile(workspace, upload, cookie_for(upload), upload_file);
  if (!verdict.accepted) return refuse(text::kUploadFailed(verdict.message));
  workspace.dialogs.inform(upload.package.FSuccessText, text::kHintTitle());
  return true;
}

Verdict PostFile(const Workspace& workspace, const Upload& upload, const std::string& cookie,
                 const std::string& upload_file) {
  // The file is read before any message runs: a nested call may empty its folder.
  HttpPost post{upload.url, "Cookie:" + cookie, ReadFileToString(upload_file)};
  ApplyProxy(upload.proxy, workspace.dialogs, &post);
  Verdict verdict = verdict_of(send_post(post, workspace.dialogs));
  if (!verdict.cookies.empty())
    WriteStringToFile(verdict.cookies, workspace.folders.InstallDir + CookieFileName);
  return verdict;
}

void ApplyProxy(const ProxyState& proxy, platform::Dialogs& dialogs, HttpPost* post) {
  if (!proxy.ProxyEnabled) return;
  dialogs.show(text::kUsingProxy());
  post->proxy = {proxy.ProxyKind, proxy.ProxyHost,
                 platform::parse_integer<i32>(platform::trim(proxy.ProxyPort)).value_or(kDefaultProxyPort)};
}

}  // namespace control
