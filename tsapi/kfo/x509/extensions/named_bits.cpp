// KeyUsage, the Netscape certificate type and the SET certificate type: three BIT STRINGs of named bits that
// share one mapping (frame.h).
//
//   KeyUsage        BIT STRING, trailing zero bits dropped; one octet when the second holds nothing.
//   NetscapeType    BIT STRING of one octet, trailing zero bits dropped: SSL client and server give
//                   03 02 06 C0.
//   SetCertType     BIT STRING of always two octets and no unused bits: acq alone gives 03 03 00 00 40.

#include <bit>

#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/extensions/frame.h"

namespace kfo {
namespace extension {

Outcome encode_named_bits(NamedBitOctets octets, BitForm form, DATA_BUFFER* der) {
  const u8 content[2] = {static_cast<u8>(octets.first), static_cast<u8>(octets.second)};
  u32 length = 2, unused = 0;
  if (form == BitForm::kMinimal) {
    length = content[1] != 0 ? 2 : 1;
    const u8 last = content[length - 1];
    unused = last != 0 ? static_cast<u32>(std::countr_zero(last)) : 8;
  }
  Owned<BIT_DATA_BUFFER> bits;
  Outcome steps;
  steps.run(KFO_NAMED(copy_BIT_DATA_BUFFER), bits.out(), length, unused, content);
  steps.run(KFO_NAMED(ASN1_Encode_Bit_String_P), &*bits, der);
  return steps;
}

Outcome decode_named_bits(Bytes der, NamedBitOctets* octets) {
  Owned<BIT_DATA_BUFFER> bits;
  Outcome steps;
  if (steps.run(KFO_NAMED(ASN1_Decode_Bit_String), size32(der), der.data(), bits.out())) {
    octets->first = bits->length > 0 ? bits->data[0] : 0;
    octets->second = bits->length > 1 ? bits->data[1] : 0;
  }
  return steps;
}

}  // namespace extension

namespace {

using namespace extension;

constexpr u32 kKeyUsageBits = 9;
constexpr u32 kNetscapeTypeBits = 8;
constexpr u32 kSetTypeBits = 10;

}  // namespace

u32 Encode_XEXT_KeyUsage(u32 firstOctet, u32 secondOctet, u8 critical, X509_EXTN* node) {
  return encode(510, kOidKeyUsage, critical, node, [&](DATA_BUFFER* der) {
    return encode_named_bits({firstOctet, secondOctet}, BitForm::kMinimal, der);
  });
}

u32 Decode_XEXT_KeyUsage(const X509_EXTN* node, XEXT_KeyUsage* out) {
  return decode(511, node, out, [](Bytes der, XEXT_KeyUsage* record) {
    NamedBitOctets octets{};
    const Outcome steps = decode_named_bits(der, &octets);
    octets = named_only(octets, kKeyUsageBits);
    record->firstOctet = octets.first;
    record->secondOctet = octets.second;
    return steps;
  });
}

u32 u2l_XEXT_KeyUsage(CERT_EXTN_CONTEXT* ctx, const USER_XEXT_KeyUsage* user) {
  Clear_Error_Messages();
  const NamedBitOctets octets = octets_of(user->keyUsage, kKeyUsageBits);
  const auto critical = static_cast<u8>(user->critical != 0);
  return append(512, ctx,
                Named{[&](X509_EXTN* node) {
                        return Encode_XEXT_KeyUsage(octets.first, octets.second, critical, node);
                      },
                      "Encode_XEXT_KeyUsage"});
}

u32 l2u_XEXT_KeyUsage(CERT_EXTN_CONTEXT* ctx, USER_XEXT_KeyUsage* user, u32* present) {
  return find(513, ctx, kUidKeyUsage, present, [user](const X509_EXTN* node) {
    XEXT_KeyUsage record{};
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_XEXT_KeyUsage), node, &record)) {
      user->keyUsage = user_bits_of({record.firstOctet, record.secondOctet}, kKeyUsageBits);
      user->critical = record.critical;
    }
    return steps;
  });
}

u32 Encode_NE_EXT_CertType(u32 octet, u8 critical, X509_EXTN* node) {
  return encode(514, kOidNetscapeCertType, critical, node, [&](DATA_BUFFER* der) {
    return encode_named_bits({octet, 0}, BitForm::kMinimal, der);
  });
}

u32 Decode_NE_EXT_CertType(const X509_EXTN* node, NE_EXT_CertType* out) {
  return decode(515, node, out, [](Bytes der, NE_EXT_CertType* record) {
    NamedBitOctets octets{};
    const Outcome steps = decode_named_bits(der, &octets);
    record->octet = octets.first;
    return steps;
  });
}

u32 u2l_NE_EXT_CertType(CERT_EXTN_CONTEXT* ctx, const USER_NE_EXT_CertType* user) {
  Clear_Error_Messages();
  const NamedBitOctets octets = octets_of(user->certType, kNetscapeTypeBits);
  const auto critical = static_cast<u8>(user->critical != 0);
  return append(516, ctx,
                Named{[&](X509_EXTN* node) { return Encode_NE_EXT_CertType(octets.first, critical, node); },
                      "Encode_NE_EXT_CertType"});
}

u32 l2u_NE_EXT_CertType(CERT_EXTN_CONTEXT* ctx, USER_NE_EXT_CertType* user, u32* present) {
  return find(517, ctx, kUidNetscapeCertType, present, [user](const X509_EXTN* node) {
    NE_EXT_CertType record{};
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_NE_EXT_CertType), node, &record)) {
      user->certType = user_bits_of({record.octet, 0}, kNetscapeTypeBits);
      user->critical = record.critical;
    }
    return steps;
  });
}

u32 Encode_SET_EXT_CertType(u32 firstOctet, u32 secondOctet, u8 critical, X509_EXTN* node) {
  return encode(558, kOidSetCertificateType, critical, node, [&](DATA_BUFFER* der) {
    return encode_named_bits({firstOctet, secondOctet}, BitForm::kTwoOctets, der);
  });
}

u32 u2l_SET_EXT_CertType(CERT_EXTN_CONTEXT* ctx, const USER_SET_EXT_CertType* user) {
  Clear_Error_Messages();
  const NamedBitOctets octets = octets_of(user->certType, kSetTypeBits);
  const auto critical = static_cast<u8>(user->critical != 0);
  return append(559, ctx,
                Named{[&](X509_EXTN* node) {
                        return Encode_SET_EXT_CertType(octets.first, octets.second, critical, node);
                      },
                      "Encode_SET_EXT_CertType"});
}

u32 Decode_SET_EXT_CertType(const X509_EXTN* node, SET_EXT_CertType* out) {
  return decode(560, node, out, [](Bytes der, SET_EXT_CertType* record) {
    NamedBitOctets octets{};
    const Outcome steps = decode_named_bits(der, &octets);
    octets = named_only(octets, kSetTypeBits);
    record->firstOctet = octets.first;
    record->secondOctet = octets.second;
    return steps;
  });
}

u32 l2u_SET_EXT_CertType(CERT_EXTN_CONTEXT* ctx, USER_SET_EXT_CertType* user, u32* present) {
  return find(561, ctx, kUidSetCertType, present, [user](const X509_EXTN* node) {
    SET_EXT_CertType record{};
    Outcome steps;
    if (steps.run(KFO_NAMED(Decode_SET_EXT_CertType), node, &record)) {
      user->certType = user_bits_of({record.firstOctet, record.secondOctet}, kSetTypeBits);
      user->critical = record.critical;
    }
    return steps;
  });
}

}  // namespace kfo
