// The reader of PKCS #10 requests.

#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/kfo/x509/pkcs10.h"

// Parses the input as one request and, if it is accepted, checks the version and the key's length.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::vector<u8> der(data, data + size);
  // The version starts at 7, so a parse that succeeds without setting it fails the check for 0.
  u32 version = 7, keyLength = 0;
  char n[kfo::kNameSlots][256];
  u8 key[1024];
  if (kfo::P10_Parse(der.data(), static_cast<u32>(size), &version, n[0], n[1], n[2], n[3], n[4], n[5], n[6],
                     n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14], n[15], key,
                     &keyLength) == kfo::kOk) {
    require(version == 0 && keyLength <= sizeof key, "version 0, and a key within its room");
  }
  return 0;
}
