#include "tests/cryptsvc/f_Request/fixture.h"

#include <filesystem>

#include "platform/files.h"
#include "tests/support/host.h"

namespace cryptsvc::testing {
namespace {

u32 le32(std::string_view bytes, size_t at) {
  u32 value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<u8>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

}  // namespace

std::vector<std::string> progress_of(support::MessageSink& sink) {
  std::vector<std::string> progress;
  for (const support::MessageSink::Message& message : sink.take()) {
    auto* const info = reinterpret_cast<TProcessInfo*>(message.wparam);
    progress.push_back(std::to_string(info->Count) + " " + support::utf8(info->Text));
    FreeProcessInfoMem(info);
  }
  return progress;
}

void write_sparse(const support::TempFolder& folder, std::string_view name, u64 size) {
  folder.write(name, "");
#ifdef _WIN32
  std::filesystem::resize_file(folder.path(name), size);
#else
  std::filesystem::resize_file(folder.host_path(name), size);
#endif
}

Keys::Keys(const support::TempFolder& folder)
    : folder_(folder),
      client_key_(folder.path("client.p12")),
      client_cert_(folder.path("client.crt")),
      service_key_(folder.path("service.p12")),
      service_cert_(folder.path("service.crt")) {
  support::run_on_host(folder, R"(
for who in client service; do
  openssl req -x509 -newkey rsa:2048 -nodes -keyout $who.key -out $who.crt -subj /CN=$who -days 2 2>/dev/null
  openssl pkcs12 -export -inkey $who.key -in $who.crt -out $who.p12 -passout pass:pw
  openssl x509 -in $who.crt -pubkey -noout >$who.pub
done)");
}

TCipherNode Keys::client_node(u16 flags) const {
  TCipherNode node{};
  node.RootStoreType = node.KeyStoreType = node.PeerStoreType = KVRA_STORE_FILE;
  node.RootLocation = service_cert_.c_str();
  node.KeyLocation = client_key_.c_str();
  node.KeyPassword = "pw";
  node.PeerLocation = service_cert_.c_str();
  node.Flags = flags;
  return node;
}

std::string Keys::open_on_host(const std::string& container) const {
  // Version 2, E, cipher parameter, the envelope, the signature algorithm, the signature.
  if (container.size() < 16 || le32(container, 0) != 2) throw std::runtime_error("not a container");
  const size_t envelope_length = le32(container, 4);
  folder_.write("host.env", container.substr(12, envelope_length));
  folder_.write("host.sig", container.substr(16 + envelope_length));
  support::run_on_host(folder_, R"(
openssl cms -decrypt -inform DER -in host.env -inkey service.key -recip service.crt -out host.plain
openssl dgst -sha256 -verify client.pub -signature host.sig host.plain)");
  return folder_.read("host.plain");
}

std::string Keys::seal_for_client(const std::string& plain) const {
  folder_.write("seal.plain", plain);
  platform::remove_file(folder_.path("seal.kvr"));
  const i32 status = KVRA_EncryptFile(0, 0, KVRA_STORE_FILE, client_cert_.c_str(), nullptr, KVRA_STORE_FILE,
                                      service_key_.c_str(), "pw", KVRA_STORE_FILE, client_cert_.c_str(),
                                      nullptr, folder_.path("seal.kvr").c_str(), nullptr,
                                      folder_.path("seal.plain").c_str(), KVRA_MODE_COMBINED, 0);
  if (status != 0) throw std::runtime_error("cannot seal: " + std::to_string(status));
  return folder_.read("seal.kvr");
}

}  // namespace cryptsvc::testing
