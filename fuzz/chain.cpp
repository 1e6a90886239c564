// The readers of certs-only PKCS #7 messages. Each certificate that comes out is written into a chain of its
// own and must come back from it unchanged.

#include <algorithm>
#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/kfo/x509/chains.h"

namespace {

using namespace kfo;

// Counts the certificates of the input, takes out at most the first eight, and sends each on a
// round trip: P7_Encode_Cert_Chain wraps it as a chain of one node, and P7_Get_Cert must return
// the same bytes from that message. A failed count ends the run early. At the end, the index after
// the last certificate is asked for.
constexpr u32 kMostRead = 8;

}  // namespace

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const u32 length = size32({data, size});
  u32 count = 0;
  const i32 status = P7_Get_Cert_Count(data, length, &count);
  require(status == 0 || status == -1 || status == -2 || status == 1 || status == -4,
          "a count's status is listed");
  if (status != 0) return 0;
  // A certificate is a part of the input, so size bytes hold it. The 64 extra bytes of message
  // leave space for the wrapping, which is checked below to be at most 47.
  std::vector<u8> certificate(size), again(size + 64), message(size + 64);
  // Certificates are numbered from 1, so the last index is count itself.
  for (u32 index = 1; index <= std::min(count, kMostRead); ++index) {
    u16 certificateLength = 0;
    // A certificate that is counted but cannot be read is passed over; only those that come out
    // have to survive the round trip.
    if (P7_Get_Cert(data, length, index, certificate.data(), &certificateLength) != 0) continue;
    if (certificateLength == 0) continue;
    CERT_CHAIN_NODE node{certificate.data(), certificateLength, nullptr};
    u32 messageLength = 0;
    if (P7_Encode_Cert_Chain(&node, message.data(), &messageLength) != 0) continue;
    // For example, a certificate of 1000 bytes may give a message of 1047 bytes, but not of 1048.
    require(messageLength <= u32{certificateLength} + 47u, "a message takes at most 47 bytes more");
    u16 againLength = 0;
    require(P7_Get_Cert(message.data(), messageLength, 1, again.data(), &againLength) == 0 &&
                std::equal(again.begin(), again.begin() + againLength, certificate.begin(),
                           certificate.begin() + certificateLength) &&
                againLength == certificateLength,
            "a certificate comes back from its own chain");
  }
  // With a count of 3, index 4 must be refused. From a count of 200 on, the result is not held to
  // this.
  require(P7_Get_Cert(data, length, count + 1, certificate.data(), nullptr) != 0 || count >= 200,
          "there is nothing past the last certificate");
  return 0;
}
