/*
 * Writes a slapd configuration and an LDIF list into the test's folder, loads the list with
 * slapadd, and then runs slapd on a free loopback port. The order matters: the database folder
 * must exist before slapadd fills it, and slapd then serves what was loaded. Paths in the
 * configuration come from host_path, because slapd runs on the host even when the test runs under
 * Wine.
 */
#include "tests/support/directory_server.h"

#include <algorithm>

#include "tests/support/loopback_server.h"

namespace support {
namespace {

constexpr char kSuffix[] = "dc=yarnwick,dc=test";

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    u32 group = 0;
    for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < count ? static_cast<u8>(bytes[i + k]) : 0u);
    // A group of `count` bytes gives count + 1 digits, then padding. The single byte 0x4D makes
    // the group 0x4D0000 and so "TQ==".
    for (size_t k = 0; k < 4; ++k) text += k <= count ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
  }
  return text;
}

// An RDN value as a DN spells it (RFC 4514).
std::string dn_value(const std::string& value) {
  std::string escaped;
  for (const char character : value) {
    if (std::string_view(",+\"\\<>;=").find(character) != std::string_view::npos) escaped += '\\';
    escaped += character;
  }
  return escaped;
}

// The suffix entry comes first, as the parent of the others. A double colon marks a base64 value,
// which lets UTF-8 names and DER bytes stand in a text file. Only the DN escapes the name; cn
// holds it plain.
std::string ldif(const std::map<std::string, std::string>& entries) {
  std::string text = std::string("dn: ") + kSuffix + "\nobjectClass: dcObject\nobjectClass: organization\n" +
                     "dc: yarnwick\no: Yarnwick\n\n";
  for (const auto& [name, certificate] : entries) {
    text += "dn:: " + base64("cn=" + dn_value(name) + "," + kSuffix) + "\nobjectClass: inetOrgPerson\n" +
            "cn:: " + base64(name) + "\nsn: tester\nuserCertificate;binary:: " + base64(certificate) + "\n\n";
  }
  return text;
}

std::string configuration(const TempFolder& folder) {
  return "include /etc/ldap/schema/core.schema\ninclude /etc/ldap/schema/cosine.schema\n"
         "include /etc/ldap/schema/inetorgperson.schema\nmodulepath /usr/lib/ldap\nmoduleload back_mdb\n"
         "pidfile " +
         folder.host_path("slapd.pid") + "\nargsfile " + folder.host_path("slapd.args") +
         "\ndatabase mdb\nmaxsize 16777216\nsuffix \"" + kSuffix + "\"\ndirectory " + folder.host_path("db") +
         "\naccess to * by * read\n";
}

}  // namespace

DirectoryServer::DirectoryServer(const TempFolder& folder, const std::map<std::string, std::string>& entries)
    : port_(free_port()) {
  folder.write("slapd.conf", configuration(folder));
  folder.write("entries.ldif", ldif(entries));
  run_on_host(folder, "mkdir -p db && /usr/sbin/slapadd -q -f slapd.conf -l entries.ldif");
  server_ = std::make_unique<HostServer>(
      folder, "/usr/sbin/slapd -d 0 -f slapd.conf -h ldap://127.0.0.1:" + std::to_string(port_) + "/", port_);
}

}  // namespace support
