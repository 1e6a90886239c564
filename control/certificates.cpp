#include "control/certificates.h"

#include "control/Base64.h"
#include "control/Rw_Utils.h"
#include "platform/files.h"

namespace control {

bool store_revenue_certificate(const Workspace& workspace, std::string_view base64) {
  const std::string certificate = Base64DecodeString(base64);
  if (certificate.empty() && !base64.empty()) return false;
  WriteStringToFile(certificate, workspace.folders.InstallDir + RevenueCertFileName);
  return true;
}

std::string load_personal_certificate(const Workspace& workspace) {
  const std::string path = workspace.folders.InstallDir + CertFileName;
  if (platform::file_exists(path)) return ReadFileToString(path);
  workspace.dialogs.show(text::kNoPersonalCertificate());
  return {};
}

}  // namespace control
