// The requests that send one thing up: a declaration through the cipher chain with its side files (1101), a
// text (1103) and a file (1106).
#include "cryptsvc/f_Request/chain.h"
#include "cryptsvc/f_Request/request_thread.h"
#include "cryptsvc/f_Request/results.h"
#include "cryptsvc/messages.h"
#include "cryptsvc/utility.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace cryptsvc {
namespace {

// The service keeps declaration names in a field of this many bytes.
constexpr size_t kLongestDeclarationName = 45;

}  // namespace

i32 TRequestThread::SendNamedFile(const std::string& code, u8 flags, const std::string& path,
                                  const std::string& name, const std::string& extra) {
  const i64 length = payload_length(path);
  switch (wire::classify_payload(length)) {
    case wire::Payload::kMissing: return ERR_SEND;
    case wire::Payload::kTooLarge: return ERR_PARAMETER;
    case wire::Payload::kFits: break;
  }
  return SendHeader(code, flags, extra, length, name) && SendFile(Socket, path, length) ? 0 : ERR_SEND;
}

i32 TRequestThread::SendText() {
  if (!Request->Params) return ERR_PARAMETER;
  const std::string text = static_cast<const char*>(Request->Params);
  if (wire::classify_payload(static_cast<i64>(text.size())) != wire::Payload::kFits) return ERR_PARAMETER;
  if (!ConnectService()) return ERR_CONNECT;
  SendGreeting();
  if (!SendCommand("1103", 0, text)) return ERR_SEND;
  return FinalReply();
}

i32 TRequestThread::UploadFile() {
  if (!Request->Params) return ERR_PARAMETER;
  const std::string path = static_cast<const char*>(Request->Params);
  if (wire::classify_payload(payload_length(path)) == wire::Payload::kTooLarge) return ERR_PARAMETER;
  if (!ConnectService()) return ERR_CONNECT;
  SendGreeting();
  if (const i32 status = SendNamedFile("1106", 0, path, std::string(platform::last_component(path)), ""))
    return status;
  return FinalReply();
}

i32 TRequestThread::UploadDeclaration() {
  const auto* const params = static_cast<const TUploadDeclParams*>(Request->Params);
  if (!params || !params->DeclFile) return ERR_PARAMETER;
  const std::string declaration = params->DeclFile;
  const std::string name(platform::last_component(declaration));
  if (name.size() > kLongestDeclarationName)
    return fail(ERR_PARAMETER, text::request::declaration_name_too_long(name, kLongestDeclarationName));

  // The chain's containers lie beside the declaration, each made from the one before and then deleted.
  u8 flags = 0;
  std::string current = declaration;
  const std::string folder(platform::folder_of(declaration));
  const std::string time = time_of_day_text();
  int step = 1;
  for (const TCipherNode* node = Request->CipherChain; node; node = node->Next, ++step) {
    flags |= wire::kRequestContainer;
    const std::string next = step_file(folder, time, step);
    platform::remove_file(next);
    if (const i32 status = encrypt_step(*node, current, next)) return status;
    if (step > 1) platform::remove_file(current);
    current = next;
    if (step == 1 && (node->Flags & KVRA_NODE_SIDE_FILES)) {
      flags |= wire::kRequestMore | wire::kRequestCompanion;
      if (const i32 status = MakeSideFiles(current, declaration)) {
        platform::remove_file(current);
        return status;
      }
    }
  }
  const std::string time_stamp = declaration + ".pem";
  const bool sends_time_stamp = (flags & wire::kRequestCompanion) != 0;
  if (wire::classify_payload(payload_length(current)) == wire::Payload::kTooLarge ||
      (sends_time_stamp && wire::classify_payload(payload_length(time_stamp)) == wire::Payload::kTooLarge))
    return ERR_PARAMETER;

  if (!ConnectService()) return ERR_CONNECT;
  SendGreeting();
  const std::string code = std::to_string(params->HeaderCode);
  if (const i32 status = SendNamedFile(code, flags, current, name, "")) return status;
  // The caller's declaration stays; what the chain made of it goes once it was sent. A container that was
  // not sent stays beside the declaration, as those of a chain that failed do.
  if (current != declaration) platform::remove_file(current);
  if (sends_time_stamp) {
    if (const i32 status =
            SendNamedFile(code, 0, time_stamp, std::string(platform::last_component(time_stamp)), ""))
      return status;
  }

  const i32 status = FinalReply();
  if (status != 0) return status;
  Request->Data = NewLibraryText(Request->Message ? Request->Message : "");
  return Request->Data ? 0 : ERR_RECEIVE;
}

i32 TRequestThread::MakeSideFiles(const std::string& container, const std::string& declaration) {
  const std::string envelope = container + ".env";
  const std::string signature = container + ".sig";
  // The four files belong together: none of an earlier upload may stand beside this one's.
  for (const char* extension : {".env", ".sig", ".dj", ".pem"})
    platform::remove_file(declaration + extension);
  const auto cleaned = [&](i32 status) {
    platform::remove_file(envelope);
    platform::remove_file(signature);
    return status;
  };

  if (const i32 status = KVRA_DivideEncryptFile(container.c_str(), envelope.c_str(), signature.c_str()))
    return cleaned(status);
  const auto* const params = static_cast<const TUploadDeclParams*>(Request->Params);
  const std::string time_stamp = declaration + ".pem";
  if (const i32 status = KVRA_GetTimeStamp(params->TsUrl ? params->TsUrl : "", params->TsPassThrough, 1,
                                           nullptr, envelope.c_str(), time_stamp.c_str()))
    return cleaned(status);
  if (const i32 status = KVRA_DigestPEM(envelope.c_str(), (declaration + ".dj").c_str(), 0))
    return cleaned(status);
  if (!platform::replace_file(envelope, declaration + ".env")) return cleaned(ERR_WRITE_FILE);
  return cleaned(KVRA_PEMEncode_File(signature.c_str(), (declaration + ".sig").c_str()));
}

}  // namespace cryptsvc
