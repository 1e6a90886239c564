// The container's readers: whatever the bytes, every part they find lies inside them.

#include "cryptsvc/cacrypt/container.h"
#include "fuzz/fuzz.h"

namespace {

// Reads the input first as one combined container, then cut in two as a split one, and checks that
// each part found is a range within the bytes it was read from. An absent part counts as inside,
// so the readers are free to find nothing.
bool inside(const std::optional<Bytes>& part, Bytes whole) {
  return !part ||
         (part->data() >= whole.data() && part->data() + part->size() <= whole.data() + whole.size());
}

}  // namespace

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const Bytes input{data, size};
  const cryptsvc::ContainerParts combined = cryptsvc::read_combined(input);
  require(inside(combined.envelope, input) && inside(combined.signature, input), "combined parts lie inside");
  require(!combined.signature || combined.envelope, "no signature without an envelope");
  if (combined.envelope && combined.signature) {
    // The envelope's position tells which layout was read, and with it how many bytes the fields
    // take up in the sum below.
    const auto offset = static_cast<size_t>(combined.envelope->data() - data);
    const size_t fields =
        offset == cryptsvc::kEnvelopeOffset ? cryptsvc::kCombinedFields : cryptsvc::kOldEnvelopeOffset;
    // A trailing byte that belongs to neither part makes the sum fall short of the size.
    require(fields + combined.envelope->size() + combined.signature->size() == size,
            "the parts fill the file");
  }

  // With an odd size the second half gets the extra byte: 5 bytes are cut into 2 and 3.
  const Bytes first = input.first(size / 2), second = input.subspan(size / 2);
  const cryptsvc::ContainerParts split = cryptsvc::read_split(first, second);
  require(inside(split.envelope, first) && inside(split.signature, second), "split parts lie inside");
  return 0;
}
