// The stores of type HVE_STORE_FILE: PKCS#12 files, and certificates in DER or PEM.
#pragma once

#include <string>
#include <vector>

#include "engines/holvane/openssl_handles.h"

namespace holvane {

struct KeyStore {
  Key key;
  Certificate certificate;
  std::vector<Certificate> others;
};

// A status of Holvane.h. Reads a PKCS#12 file.
i32 read_key_store(const std::string& location, const Secret& password, KeyStore* store);

// Every certificate of a file: one DER certificate, PEM certificates, or a PKCS#12 file's, its own first.
i32 read_certificates(const std::string& location, const Secret& password, std::vector<Certificate>* found);

// Writes the key store under the new password. The old file stays until the new one is whole.
i32 rewrite_key_store(const std::string& location, const Secret& old_password, const Secret& new_password);

}  // namespace holvane
