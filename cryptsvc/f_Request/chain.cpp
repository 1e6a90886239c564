#include "cryptsvc/f_Request/chain.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

namespace cryptsvc {

i32 encrypt_step(const TCipherNode& node, const std::string& plain, const std::string& container) {
  return KVRA_EncryptFile(node.CipherParam, node.SignAlgorithm, node.RootStoreType, node.RootLocation,
                          node.RootPassword, node.KeyStoreType, node.KeyLocation, node.KeyPassword,
                          node.PeerStoreType, node.PeerLocation, node.PeerPassword, container.c_str(),
                          nullptr, plain.c_str(), KVRA_MODE_COMBINED, node.Flags);
}

i32 decrypt_step(const TCipherNode& node, const std::string& container, const std::string& plain) {
  return KVRA_DecryptFile(node.CipherParam, node.SignAlgorithm, node.RootStoreType, node.RootLocation,
                          node.RootPassword, node.KeyStoreType, node.KeyLocation, node.KeyPassword,
                          node.PeerStoreType, node.PeerLocation, node.PeerPassword, container.c_str(),
                          nullptr, plain.c_str(), KVRA_MODE_COMBINED, node.Flags);
}

i64 payload_length(const std::string& path) {
  const std::optional<u64> size = platform::file_size(path);
  return size ? static_cast<i64>(*size) : -1;
}

namespace {

std::string hhnnss(const platform::LocalTime& time) {
  using platform::zero_padded;
  return zero_padded(time.hour, 2) + zero_padded(time.minute, 2) + zero_padded(time.second, 2);
}

}  // namespace

std::string time_of_day_text() { return hhnnss(platform::local_time()); }

std::string date_and_time_text() {
  // One reading of the clock, so that the date and the time belong to the same moment.
  const platform::LocalTime now = platform::local_time();
  return platform::zero_padded(now.month, 2) + platform::zero_padded(now.day, 2) + hhnnss(now);
}

}  // namespace cryptsvc
