// The reader of Netscape certificate requests.

#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/kfo/x509/spkac.h"

// Parses the input as one request, checking the key's length and the challenge's NUL if it is
// accepted.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::vector<u8> der(data, data + size);
  u8 key[1024];
  u32 keyLength = 0;
  char challenge[kfo::kChallengeRoom + 1];
  std::memset(challenge, 'x', sizeof challenge);
  if (kfo::Netscape_Req_Parse(der.data(), static_cast<u32>(size), key, &keyLength, challenge) == kfo::kOk) {
    require(keyLength <= sizeof key, "a key within its room");
    require(std::memchr(challenge, '\0', kfo::kChallengeRoom) != nullptr, "a challenge within its field");
  }
  // Checked after a refusal too, since a parse may write to the challenge before it fails.
  require(challenge[kfo::kChallengeRoom] == 'x', "nothing written past the challenge field");
  return 0;
}
