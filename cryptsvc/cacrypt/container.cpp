#include "cryptsvc/cacrypt/container.h"

namespace cryptsvc {
namespace {

// The rule that reads a length too large for the file as one that leaves ten bytes for the signature.
constexpr u64 kLengthTooLargeMargin = 4, kAssumedTail = 14;

u64 envelope_length(u32 stated, u64 size) {
  return stated >= size - kLengthTooLargeMargin ? size - kAssumedTail : stated;
}

}  // namespace

ContainerParts read_combined(Bytes container) {
  ContainerParts parts;
  const u64 size = container.size();
  if (size < kOldEnvelopeOffset) return parts;
  const u8* const bytes = container.data();

  if (get_u32(bytes) == kContainerVersion) {
    if (size < kEnvelopeOffset) return parts;
    parts.cipher_parameter = get_u32(bytes + 8);
    if (size < kAssumedTail && get_u32(bytes + 4) >= size - kLengthTooLargeMargin) return parts;
    const u64 length = envelope_length(get_u32(bytes + 4), size);
    if (kEnvelopeOffset + length > size) return parts;
    parts.envelope = container.subspan(kEnvelopeOffset, static_cast<size_t>(length));
    if (kCombinedFields + length > size) return parts;
    parts.sign_algorithm = get_u32(bytes + static_cast<size_t>(kEnvelopeOffset + length));
    parts.signature = container.subspan(static_cast<size_t>(kCombinedFields + length));
    return parts;
  }

  if (size < kAssumedTail && get_u32(bytes) >= size - kLengthTooLargeMargin) return parts;
  const u64 length = envelope_length(get_u32(bytes), size);
  parts.envelope = container.subspan(kOldEnvelopeOffset, static_cast<size_t>(length));
  parts.signature = container.subspan(static_cast<size_t>(kOldEnvelopeOffset + length));
  return parts;
}

ContainerParts read_split(Bytes envelope_file, Bytes signature_file) {
  ContainerParts parts;
  if (envelope_file.size() >= kSplitFields) {
    parts.cipher_parameter = get_u32(envelope_file.data() + 4);
    parts.envelope = envelope_file.subspan(kSplitFields);
  }
  if (signature_file.size() >= kSplitFields) {
    parts.sign_algorithm = get_u32(signature_file.data() + 4);
    parts.signature = signature_file.subspan(kSplitFields);
  }
  return parts;
}

}  // namespace cryptsvc
