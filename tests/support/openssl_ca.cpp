#include "tests/support/openssl_ca.h"

#include <sstream>

#include "tests/support/host.h"

namespace support {
namespace {

// The authority's configuration: it issues certificates of version 3 for time-stamp services, keeps every
// name field that a request brings, and makes lists valid for a week. A list names its authority by key
// identifier alone: openssl tags an issuer name of that extension [4] EXPLICIT, which the library's format
// does not read.
constexpr char kConfiguration[] = R"([req]
distinguished_name = request_name
string_mask = default
prompt = no
[request_name]
[authority]
subjectKeyIdentifier = hash
basicConstraints = critical, CA:true
[ca]
default_ca = witness
[witness]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
crlnumber = crlnumber
default_md = md5
default_days = 30
default_crl_days = 7
policy = any_names
preserve = yes
unique_subject = no
x509_extensions = issued
crl_extensions = list_extensions
[issued]
extendedKeyUsage = critical, timeStamping
[any_names]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied
emailAddress = optional
[list_extensions]
authorityKeyIdentifier = keyid:always
)";

// Each openssl command's chatter goes to a log, which is shown when the command fails.
constexpr char kQuietly[] = "quietly() { \"$@\" >openssl.log 2>&1 || { cat openssl.log; return 1; }; }\n";

constexpr char kAuthority[] = " -config ca.cnf -keyfile ca.key -cert ca.pem";

}  // namespace

OpenSslCa::OpenSslCa(const TempFolder& folder) : folder_(folder) {
  folder_.write("ca.cnf", kConfiguration);
  folder_.write("index.txt", "");
  folder_.write("serial", "7F\n");
  folder_.write("crlnumber", "012C\n");
  run("quietly openssl req -config ca.cnf -x509 -extensions authority -newkey rsa:1024 -nodes -keyout ca.key"
      " -out ca.pem -days 30 -md5 -subj /C=CN/ST=Hubei/O=Witness\\ CA/CN=Witness\\ Root\n"
      "quietly openssl genrsa -out party.key 1024");
}

std::vector<std::string> OpenSslCa::issue(const std::string& subject, int count) {
  const std::string output =
      run("quietly openssl req -config ca.cnf -new -key party.key -subj '" + subject +
          "' -out party.csr\n"
          "quietly openssl ca" +
          kAuthority + " -batch -notext -preserveDN -infiles $(yes party.csr | head -n " +
          std::to_string(count) + ")\ntail -n " + std::to_string(count) + " index.txt | cut -f 4");
  std::vector<std::string> serials;
  std::istringstream lines(output);
  for (std::string serial; std::getline(lines, serial);) serials.push_back(serial);
  return serials;
}

void OpenSslCa::revoke(const std::string& serial, const std::string& options) {
  run("quietly openssl ca" + std::string(kAuthority) + " -revoke " + serial + ".pem " + options);
}

std::vector<u8> OpenSslCa::revocation_list() {
  run("quietly openssl ca" + std::string(kAuthority) +
      " -gencrl -out list.pem\nquietly openssl crl -in list.pem -outform DER -out list.der");
  const std::string der = folder_.read("list.der");
  return {der.begin(), der.end()};
}

std::vector<u8> OpenSslCa::der_of_certificate(const std::string& serial) const {
  run("quietly openssl x509 -in " + serial + ".pem -outform DER -out " + serial + ".der");
  const std::string der = folder_.read(serial + ".der");
  return {der.begin(), der.end()};
}

std::string OpenSslCa::run(const std::string& commands) const {
  return run_on_host(folder_, kQuietly + commands);
}

}  // namespace support
