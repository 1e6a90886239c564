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

  // What is posted is what this call wrote, not what the shared folder holds by the time it is read back.
  std::string bytes = Base64DecodeString(upload.signdata) + Base64DecodeString(upload.sbdata);
  prepare_folder(workspace.folders.EncryptFileDir);
  write_working_file(bytes, workspace.folders.EncryptFileDir + upload_name(upload));
  if (bytes.empty()) return refuse(text::kNothingToSend());

  const Verdict verdict = PostFile(workspace, upload, cookie_for(upload), std::move(bytes));
  if (!verdict.accepted) return refuse(text::kUploadFailed(verdict.message));
  workspace.dialogs.inform(upload.package.FSuccessText, text::kHintTitle());
  return true;
}

Verdict PostFile(const Workspace& workspace, const Upload& upload, const std::string& cookie,
                 std::string upload_bytes) {
  HttpPost post{upload.url, "Cookie:" + cookie, std::move(upload_bytes)};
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
