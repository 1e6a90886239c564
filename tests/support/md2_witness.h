// An MD2 that owes nothing to the library's, for checking its MD2 signatures: OpenSSL 3 has no MD2 of its
// own, so Perl's Digest::MD2, itself checked against RFC 1319, gives the digest, and OpenSSL writes the PKCS
// #1 DigestInfo around it.
#pragma once

#include <string>

namespace support {

// Commands for run_on_host that write <file>.info beside a file of the folder: the DER DigestInfo of its MD2.
std::string md2_digest_info_of(const std::string& file);

}  // namespace support
