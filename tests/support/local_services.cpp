// The filing service's side of the example, on loopback: the upload endpoint of the control, the time-stamp
// service, and the dispatcher with the request service. They are test peers, built from the formats'
// descriptions, and keep what they receive in the work folder for the example's witnesses.
//
//   local_services prepare WORK   writes the sample declaration and the feedback files to send
//   local_services serve WORK     prints "upload=PORT time-stamps=PORT dispatcher=PORT" and serves until its
//                                 input ends
//
// WORK holds keys/ (made by openssl beforehand: tsa.key; serve adds tsa.der, the time-stamp service's
// certificate), declaration/, feedback/ (feedback.env and feedback.sig: the feedback zip sealed for the
// client and signed by the service, by openssl), and received/, which the services fill. Their log is
// services.log.

#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "platform/text.h"
#include "tests/support/declaration_folder.h"
#include "tests/support/little_endian.h"
#include "tests/support/openssl_answers.h"
#include "tests/support/request_peers.h"

namespace {

namespace fs = std::filesystem;

// The enterprise's code, which the service also gives its feedback as a token.
constexpr char kToken[] = "3301960001";
constexpr int kUploadDeclaration = 1101, kReceiveFeedback = 1102;
constexpr u8 kMore = 1, kContainer = 2, kStampFollows = 8;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(file), {}};
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

class Log {
 public:
  explicit Log(const fs::path& path) : file_(path, std::ios::app) {}
  void line(const std::string& text) {
    const std::scoped_lock lock(mutex_);
    file_ << text << std::endl;
  }
  // Runs a service's script for one connection. What goes wrong there ends the connection, not the services.
  template <typename Script>
  void guarded(const char* service, Script&& script) {
    try {
      script();
    } catch (const std::exception& error) {
      line(std::string(service) + ": " + error.what());
    }
  }

 private:
  std::mutex mutex_;
  std::ofstream file_;
};

// A file name that a peer sent, without any folder in it.
std::string plain_name(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  std::string plain(slash == std::string_view::npos ? name : name.substr(slash + 1));
  if (plain.empty() || plain == "." || plain == "..") throw std::runtime_error("no file name");
  return plain;
}

u32 le32(std::string_view bytes, size_t at) {
  u32 value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<u8>(bytes.at(at + i));
  return value;
}

// ---- prepare

void prepare(const fs::path& work) {
  const support::DeclarationCase& formal_foreign_trade = support::declaration_cases()[1];
  for (const auto& [name, content] : support::declaration_files(formal_foreign_trade))
    write_file(work / "declaration" / name, content);
  // What the tax office has to say about the declaration: a record of the result for each batch.
  write_file(
      work / "feedback" / "sent" / "sb_fkxx.dbf",
      support::dbf_file({{"CPCODE", kToken}, {"SB_YM", "202603"}, {"SB_PC", "12"}, {"JG", "审核通过"}}, 3));
  write_file(work / "feedback" / "sent" / "sb_tssb.dbf",
             support::dbf_file({{"SB_YM", "202603"}, {"SB_PC", "12"}, {"TSE", "1024.00"}}, 2));
}

// ---- serve

// The upload endpoint: keeps the body under the name that its cookie gives, and the cookie, and accepts it.
void take_upload(support::Peer& peer, const fs::path& received, Log& log) {
  const std::string request = peer.read_http_request();
  const std::string cookie(platform::cut(platform::cut(request, "\r\nCookie:").after, "\r\n").before);
  const std::string name(platform::cut(platform::cut(cookie, "FileName=").after, ";").before);
  write_file(received / plain_name(name), platform::cut(request, "\r\n\r\n").after);
  write_file(received / "cookie.txt", cookie);
  log.line("upload: " + cookie);
  peer.write("HTTP/1.0 200 OK\r\nSet-Cookie: result=0; path=/\r\n\r\n");
}

std::string utc_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%y%m%d%H%M%SZ", &utc);
  return text;
}

// The time-stamp service: an answer signed with its key for the content of the request.
void stamp(support::Peer& peer, EVP_PKEY* key, const support::CertificateNames& names, Log& log) {
  const std::string request = peer.read_http_request();
  support::AnswerRecipe recipe;
  recipe.content = support::requested_content(platform::cut(request, "\r\n\r\n").after);
  recipe.time = utc_time_now();
  recipe.key = key;
  recipe.names = names;
  const std::string answer = support::openssl_answer(recipe).text;
  log.line("time stamp: " + std::to_string(recipe.content.size()) + " bytes at " + recipe.time);
  peer.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
             std::to_string(answer.size()) + "\r\n\r\n" + answer);
}

// 1101: keeps the declaration's container, its two parts, and the time stamp that follows it.
// The payload that a request header announces; a length that is no count of bytes fails the connection.
std::string payload_of(support::ServiceConnection& connection, const support::RequestHeader& header) {
  const long long length = header.payload_length();
  if (length < 0) throw std::runtime_error("no payload length in \"" + header.length + "\"");
  return connection.read(static_cast<size_t>(length));
}

void take_declaration(support::ServiceConnection& connection, const fs::path& received, Log& log) {
  const std::optional<support::RequestHeader> declaration = connection.header();
  if (!declaration) return log.line("1101: no header");
  const std::string name = plain_name(declaration->name);
  const std::string container = payload_of(connection, *declaration);
  write_file(received / (name + ".container"), container);
  // Version 2, E, cipher parameter, the envelope, the signature algorithm, the signature.
  if (container.size() >= 16 && le32(container, 0) == 2 && le32(container, 4) <= container.size() - 16) {
    const size_t envelope = le32(container, 4);
    write_file(received / (name + ".container.env"), container.substr(12, envelope));
    write_file(received / (name + ".container.sig"), container.substr(16 + envelope));
  }
  if (declaration->flags & kStampFollows) {
    const std::optional<support::RequestHeader> stamp = connection.header();
    if (!stamp) return log.line("1101: no time stamp");
    write_file(received / plain_name(stamp->name), payload_of(connection, *stamp));
  }
  log.line("1101: " + name + ", " + std::to_string(container.size()) + " bytes, flags " +
           std::to_string(declaration->flags));
  connection.reply(0, platform::gbk_from_utf8("申报数据已受理"));
}

// 1102: a message, then the feedback zip in a container for the client.
void send_feedback(support::ServiceConnection& connection, const fs::path& feedback, Log& log) {
  const std::optional<support::RequestHeader> header = connection.header();
  const std::string query = connection.read(63);
  if (!header || query.size() < 63) return log.line("1102: no query");
  const std::string envelope = read_file(feedback / "feedback.env"),
                    signature = read_file(feedback / "feedback.sig");
  const std::string container = support::little_endian(2, 4) + support::little_endian(envelope.size(), 4) +
                                support::little_endian(0, 4) + envelope + support::little_endian(3, 4) +
                                signature;
  log.line("1102: " + query);
  connection.reply(0, platform::gbk_from_utf8("反馈文件 1 个"), kMore);
  connection.send_file("fk_" + std::string(kToken) + ".zip", container, kContainer, kToken);
}

// One connection to the request service: its greeting names the request.
void serve_request(support::ServiceConnection& connection, const fs::path& work, Log& log) {
  const std::string greeting = connection.greeting();
  const int code =
      greeting.size() == 8 ? static_cast<u8>(greeting[2]) | static_cast<u8>(greeting[3]) << 8 : 0;
  if (code == kUploadDeclaration) {
    take_declaration(connection, work / "received", log);
  } else if (code == kReceiveFeedback) {
    send_feedback(connection, work / "feedback", log);
  } else {
    log.line("a request of code " + std::to_string(code) + ", which this service does not take");
  }
}

int serve(const fs::path& work) {
  Log log(work / "services.log");
  const fs::path received = work / "received";
  fs::create_directories(received);

  const std::unique_ptr<std::FILE, decltype(&std::fclose)> key_file(
      std::fopen((work / "keys" / "tsa.key").c_str(), "r"), std::fclose);
  const support::PkeyPtr key(
      key_file ? PEM_read_PrivateKey(key_file.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key) throw std::runtime_error("no time-stamp key in keys/tsa.key");
  support::CertificateNames names;
  names.country.clear();  // so that the issuer's first value, which the readers give, is its organization
  names.organization = "Local Time-Stamp Service";
  const std::vector<u8> certificate = support::openssl_certificate(key.get(), names);
  write_file(work / "keys" / "tsa.der", text_of(certificate));

  const support::LoopbackServer upload(
      [&](support::Peer& peer) { log.guarded("upload", [&] { take_upload(peer, received, log); }); });
  const support::LoopbackServer time_stamps(
      [&](support::Peer& peer) { log.guarded("time stamp", [&] { stamp(peer, key.get(), names, log); }); });
  support::Service service([&](support::ServiceConnection& connection) {
    log.guarded("request", [&] { serve_request(connection, work, log); });
  });
  const support::Dispatcher dispatcher(service.port());

  std::cout << "upload=" << upload.port() << " time-stamps=" << time_stamps.port()
            << " dispatcher=" << dispatcher.port() << std::endl;
  // Until the example ends.
  for (std::string line; std::getline(std::cin, line);) continue;
  service.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc == 3 ? argv[1] : "";
  if (command != "prepare" && command != "serve") {
    std::cerr << "usage: local_services prepare|serve WORK\n";
    return 2;
  }
  try {
    if (command == "prepare") {
      prepare(argv[2]);
      return 0;
    }
    return serve(argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "local_services: " << error.what() << "\n";
    return 1;
  }
}
