// A certificate authority that the openssl program runs in a test's folder: an independent maker of the
// certificates, revocation lists and certificate chains that the library reads.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "tests/support/temp_folder.h"

namespace support {

class OpenSslCa {
 public:
  // The authority "/C=CN/ST=Hubei/O=Witness CA/CN=Witness Root": its certificate in ca.pem, its key in
  // ca.key. It writes names as PrintableString where they fit and signs with md5WithRSAEncryption, as the
  // library's profile wants; it numbers its certificates from 7F on.
  explicit OpenSslCa(const TempFolder& folder);

  // `count` certificates of version 3 for time stamping, for the one key in party.key, with a subject such as
  // "/C=CN/CN=Party" kept in its order. Returns their serial numbers in hex, in the order issued; each is
  // also the name of the file <serial>.pem.
  std::vector<std::string> issue(const std::string& subject, int count = 1);

  // `options` as openssl ca takes them beside -revoke, such as "-crl_reason superseded".
  void revoke(const std::string& serial, const std::string& options = "");

  // A list of what is revoked so far, with the list extensions authorityKeyIdentifier (a key identifier) and
  // cRLNumber (300 for the first list). In DER.
  std::vector<u8> revocation_list();

  // A certificate that `issue` made, as DER.
  std::vector<u8> der_of_certificate(const std::string& serial) const;
  // The authority's own certificate, as DER.
  std::vector<u8> der_of_authority() const { return der_of_certificate("ca"); }

 private:
  std::string run(const std::string& commands) const;

  const TempFolder& folder_;
};

}  // namespace support
