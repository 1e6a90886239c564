// Keys and certificates made for a test, as the stores of the crypto engine read them, and the same in the
// forms that the openssl program takes as a witness.
#pragma once

#include <memory>
#include <string>

#include "tests/support/temp_folder.h"

namespace support {

struct Party {
  std::string name;      // the files are <name>.p12, <name>.der, <name>.pem, <name>.key (PEM) and <name>.pub
  std::string password;  // of <name>.p12, UTF-8
};

class Pki {
 public:
  // A root "Test Root" in root.der and root.pem.
  explicit Pki(const TempFolder& folder);
  ~Pki();

  struct Options {
    int bits = 2048;
    std::string common_name{};  // UTF-8; the party's name if empty
    long valid_from_days = -1;  // from now
    long valid_until_days = 365;
    bool by_stranger = false;  // issued by a root that the test never trusts
    int padding_units = 0;     // organizational units of 30 Chinese characters, for a large certificate
    std::string not_before{};  // "YYYYMMDDhhmmssZ", in place of valid_from_days
    std::string not_after{};   // the same, in place of valid_until_days
  };
  Party issue(const std::string& name, const std::string& password, const Options& options);
  Party issue(const std::string& name, const std::string& password) { return issue(name, password, {}); }

 private:
  struct Keys;
  const TempFolder& folder_;
  std::unique_ptr<Keys> keys_;
};

}  // namespace support
