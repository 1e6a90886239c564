/*
 * Converts RSA key records to DER and back. The encoders cut each fixed-width big-endian field
 * down to its magnitude, queue the values in the order of the SEQUENCE and copy the finished
 * buffer out through hand_out. The decoders wipe the record, take the elements in that same order
 * and set each value against the right end of its field.
 */
#include "tsapi/kfo/crypto/key_codec.h"

#include "tsapi/kfo/asn1/elements.h"
#include "tsapi/kfo/crypto/wipe.h"

namespace kfo {
namespace {

constexpr u32 kHalfSizeLength = kRsaMaxLength / 2;
constexpr u8 kVersion[] = {0x00};

// A field's magnitude without its leading zeros; a field of zeros is the single byte 0x00.
template <size_t kWidth>
Bytes magnitude(const u8 (&field)[kWidth]) {
  // Stopping at the last byte leaves at least one: 00 00 01 00 01 gives 01 00 01, and 00 00 gives
  // 00.
  size_t start = 0;
  while (start + 1 < kWidth && field[start] == 0) ++start;
  return Bytes(field).subspan(start);
}

SequenceBuilder& add_integer(SequenceBuilder& fields, Bytes value) {
  return fields.add(KFO_NAMED(ASN1_Encode_Integer), size32(value), value.data());
}

u32 hand_out(Outcome outcome, const DATA_BUFFER& der, u8* out, u32* outLength) {
  // After a failed encoding, out and outLength stay as they were.
  if (!outcome) return kFailed;
  Mem_Copy(out, der.data, der.length);
  *outLength = der.length;
  return kOk;
}

// Right-aligned into its field, if it fits.
template <size_t kWidth>
bool right_align(const DATA_BUFFER& value, u8 (&field)[kWidth]) {
  if (value.length > kWidth) return false;
  // Bytes to the left are not cleared here, so the field must already be zero, which is why the
  // decoders wipe the record first. A 3-byte exponent in a 128-byte field lands in bytes 125 to
  // 127.
  Mem_Copy(field + kWidth - value.length, value.data, value.length);
  return true;
}

// The element's INTEGER right-aligned into the field; a step of the reader.
template <size_t kWidth>
void read_integer(SequenceReader& fields, u8 (&field)[kWidth]) {
  Owned<DATA_BUFFER> value;
  if (!fields.next(KFO_NAMED(ASN1_Decode_Integer), value.out()).outcome()) return;
  fields.outcome().require(right_align(*value, field), "longer than its field");
}

}  // namespace

u32 Der_Encode_RSA_Public_Key(const RSA_PUBLIC_KEY* key, u8* out, u32* outLength) {
  SequenceBuilder fields;
  add_integer(fields, magnitude(key->modulus));
  add_integer(fields, magnitude(key->exponent));
  Owned<DATA_BUFFER> der;
  return hand_out(fields.encode(der.out()), *der, out, outLength);
}

u32 Der_Decode_RSA_Public_Key(const u8* der, u32 length, RSA_PUBLIC_KEY* key) {
  wipe_object(*key);
  Owned<DATA_BUFFER> modulus, exponent;
  SequenceReader fields({der, length}, "missing");
  fields.next(KFO_NAMED(ASN1_Decode_Integer), modulus.out())
      .next(KFO_NAMED(ASN1_Decode_Integer), exponent.out());
  // The outcome is tested first, so the two buffers are looked at only after both decoded.
  if (!fields.outcome() || !right_align(*modulus, key->modulus) || !right_align(*exponent, key->exponent))
    return kFailed;
  key->bits = static_cast<u16>(modulus->length <= kHalfSizeLength ? kRsaMaxBits / 2 : kRsaMaxBits);
  return kOk;
}

u32 Der_Encode_RSA_Private_Key(const RSA_PRIVATE_KEY* key, u8* out, u32* outLength) {
  SequenceBuilder fields;
  add_integer(fields, kVersion);
  add_integer(fields, magnitude(key->modulus));
  add_integer(fields, magnitude(key->publicExponent));
  add_integer(fields, magnitude(key->exponent));
  add_integer(fields, magnitude(key->prime[0]));
  add_integer(fields, magnitude(key->prime[1]));
  add_integer(fields, magnitude(key->primeExponent[0]));
  add_integer(fields, magnitude(key->primeExponent[1]));
  add_integer(fields, magnitude(key->coefficient));
  Owned<DATA_BUFFER> der;
  return hand_out(fields.encode(der.out()), *der, out, outLength);
}

u32 Der_Decode_RSA_Private_Key(const u8* der, u32 length, RSA_PRIVATE_KEY* key) {
  wipe_object(*key);
  key->bits = kRsaMaxBits;
  Owned<DATA_BUFFER> version;
  SequenceReader fields({der, length}, "missing");
  // Steps past the version, which would otherwise be taken for the modulus.
  fields.next_encoded(version.out());
  // Pointers to whole arrays keep the width in the type, and read_integer deduces kWidth from it;
  // the fields of the other width need a loop of their own.
  for (u8(*field)[kRsaMaxLength] : {&key->modulus, &key->publicExponent, &key->exponent}) {
    read_integer(fields, *field);
  }
  for (u8(*field)[kRsaPrimeLength] :
       {&key->prime[0], &key->prime[1], &key->primeExponent[0], &key->primeExponent[1], &key->coefficient}) {
    read_integer(fields, *field);
  }
  // A failure can leave bits and the earlier fields filled in, so the caller must go by the
  // status.
  return fields.outcome().status();
}

}  // namespace kfo
