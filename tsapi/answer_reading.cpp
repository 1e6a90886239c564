#include "tsapi/answer_reading.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "tsapi/answer_walk.h"
#include "tsapi/include/VelmoTimeStamp.h"
#include "tsapi/kfo/asn1/base64.h"
#include "tsapi/kfo/asn1/blocks.h"
#include "tsapi/kfo/asn1/der.h"
#include "tsapi/kfo/asn1/owned.h"
#include "tsapi/kfo/crypto/rsa.h"
#include "tsapi/kfo/x509/flat.h"
#include "tsapi/kfo/x509/keys.h"
#include "tsapi/split.h"
#include "tsapi/text_output.h"

namespace tsapi {
namespace {

constexpr u32 kDigestMd5 = 2;
constexpr u32 kMd5Length = 16;
constexpr u8 kSignedAttributesTag = 0xA0;
constexpr u8 kSetTag = 0x31;    // the tag under which the attributes are signed
constexpr u32 kTimeHeader = 2;  // the UTCTime's tag and one-byte length
// A shorter "certificate" is handed out as it stands and has no name to read.
constexpr u32 kCertificateFloor = 50;
constexpr u32 kMaxChainCertificates = 5;

Bytes view(const TS_RESP_PIECE& piece) { return {piece.data, piece.length}; }

bool md5(Bytes data, u8 (&digest)[kMd5Length]) {
  u32 length = 0;
  return kfo::Crypt_Digest(kDigestMd5, data.data(), size32(data), digest, &length) == kfo::kOk &&
         length == kMd5Length;
}

bool equal(Bytes a, Bytes b) { return std::ranges::equal(a, b); }

// The answer text of GetTSInfo and GetTSDetail: PEM, or Base64 throughout.
bool decode_pem(const char* text, u32 length, std::vector<u8>& der) {
  std::vector<u8> room(kfo::decoded_room(length) + 1);
  u32 decoded = 0;
  if (kfo::PEM_Decode(text, length, room.data(), &decoded) != kfo::kOk || decoded > kAnswerRoom) return false;
  room.resize(decoded);
  der = std::move(room);
  return true;
}

// Bytes copied with a NUL after them; the length told is that of the text up to its first NUL.
u32 hand_out_bytes(Bytes bytes, char* out, u32* capacity_then_length) {
  const std::string_view text = text_of(bytes);
  const u32 status = hand_out(text, out, capacity_then_length);
  if (status == TS_OK) *capacity_then_length = static_cast<u32>(std::strlen(out));
  return status;
}

// A certificate or the certificates field: its own length is checked first. When it is too short to be what
// it claims, it is handed out as it stands; otherwise `encoded` gives its Base64.
template <typename Encode>
u32 hand_out_certificates(Bytes der, char* out, u32* capacity_then_length, Encode encoded) {
  if (der.size() > *capacity_then_length) {
    *capacity_then_length = size32(der);
    return TS_ERR_BUFFER_TOO_SMALL;
  }
  if (der.size() < kCertificateFloor) return hand_out_bytes(der, out, capacity_then_length);
  return encoded();
}

// The signing time: the raw length is checked first, then that of the text.
u32 hand_out_time(const TS_RESP_PIECE& signingTime, char* out, u32* capacity_then_length) {
  const u32 characters = signingTime.length - kTimeHeader;
  if (characters > *capacity_then_length) {
    *capacity_then_length = characters;
    return TS_ERR_BUFFER_TOO_SMALL;
  }
  char text[kSigningTimeLength + 1];
  std::copy_n(signingTime.data + kTimeHeader, kTimeCharacters, text);
  TS_Format_Time_Text(text);
  return hand_out({text, kSigningTimeLength}, out, capacity_then_length);
}

// Whether the answer has a whole signing time to format.
bool has_time(const TS_RESP_PARTS& parts) {
  return parts.signingTime.length >= kTimeHeader + kTimeCharacters;
}

const char* name_slot(const kfo::CERT_FIELDS& fields, u32 code) {
  const u32 country = kfo::slot_of(kfo::kOidCountryName),
            organization = kfo::slot_of(kfo::kOidOrganizationName),
            province = kfo::slot_of(kfo::kOidStateOrProvinceName),
            email = kfo::slot_of(kfo::kOidEmailAddress);
  switch (code) {
    case kDetailCountry: return fields.tbs.subject.slot[country];
    case kDetailOrganization: return fields.tbs.subject.slot[organization];
    case kDetailIssuerProvince: return fields.tbs.issuer.slot[province];
    default: return fields.tbs.subject.slot[email];
  }
}

}  // namespace

u32 Verify_TS_Answer(const char* respText, u32 respLen, const u8* certDer, u16 certLen) {
  char text[kAnswerRoom];
  u32 textLength = 0;
  if (!TS_Strip_CRLF(respText, respLen, text, kAnswerRoom - 1, &textLength)) return TS_ERR_ANSWER;
  text[textLength] = '\0';
  u8 der[kAnswerRoom];
  u32 derLength = 0;
  if (kfo::base64_decode(text, der, &derLength) != kfo::kOk) return TS_ERR_ANSWER;

  WalkedAnswer answer(kChainRoom);
  if (answer.walk({der, derLength}) != 0) return TS_ERR_ANSWER;
  const TS_RESP_PARTS& parts = answer.parts;

  u8 digest[kMd5Length];
  if (!md5(view(parts.content), digest)) return TS_ERR_ANSWER;
  if (!equal(view(parts.messageDigest), digest)) return TS_ERR_DIGEST;

  // Without a certificate of the caller's the answer is checked against its own: that shows it intact, not
  // who made it.
  const u8* cert = certDer ? certDer : parts.lastCertificate.data;
  const u16 certLength = certDer ? certLen : static_cast<u16>(parts.lastCertificate.length);
  u8 block[kfo::kRsaMaxLength];
  u32 blockLength = sizeof block;
  if (kfo::Soft_RSA_Public_Decrypt_By_Cert(parts.signature.data, parts.signature.length, block, &blockLength,
                                           cert, certLength) != 0) {
    return TS_ERR_ANSWER;
  }

  if (parts.signedAttributes.length == 0 || parts.signedAttributes.data[0] != kSignedAttributesTag) {
    return TS_ERR_ANSWER;
  }
  parts.signedAttributes.data[0] = kSetTag;
  if (!md5(view(parts.signedAttributes), digest)) return TS_ERR_ANSWER;
  return equal({block, blockLength}, digest) ? TS_OK : TS_ERR_DIGEST;
}

u32 TS_Answer_Info(const char* respText, u32 respLen, char* infoOut, u32* infoLen, char* timeOut,
                   u32* timeLen) {
  std::vector<u8> der;
  if (!decode_pem(respText, respLen, der)) return TS_ERR_ANSWER;
  WalkedAnswer answer(kAnswerRoom);
  if (answer.walk(der) != 0 || !has_time(answer.parts)) return TS_ERR_ANSWER;
  if (const u32 status = hand_out_time(answer.parts.signingTime, timeOut, timeLen); status != TS_OK)
    return status;
  return hand_out(text_of(view(answer.parts.issuerText)), infoOut, infoLen);
}

u32 TS_Answer_Detail(const char* respText, u32 respLen, u32 code, char* outText, u32* outLen) {
  std::vector<u8> der;
  if (!decode_pem(respText, respLen, der)) return TS_ERR_ANSWER;
  WalkedAnswer answer(kAnswerRoom);
  if (answer.walk(der) != 0) return TS_ERR_ANSWER;
  const TS_RESP_PARTS& parts = answer.parts;

  // The signer's certificate is read before the code is looked at.
  const kfo::HeapRecord<kfo::CERT_FIELDS> fields;
  const bool hasCertificate = parts.lastCertificate.length >= kCertificateFloor;
  if (hasCertificate &&
      (!fields.record ||
       kfo::Cert_Read(parts.lastCertificate.data, parts.lastCertificate.length, fields.record) != kfo::kOk)) {
    return TS_ERR_ANSWER;
  }
  if (code - kDetailSigningTime > kDetailEmail - kDetailSigningTime) return TS_ERR_DETAIL_CODE;

  switch (code) {
    case kDetailSigningTime:
      return has_time(parts) ? hand_out_time(parts.signingTime, outText, outLen) : TS_ERR_ANSWER;
    case kDetailIssuer: return hand_out_bytes(view(parts.issuerText), outText, outLen);
    case kDetailContent: return hand_out_bytes(view(parts.content), outText, outLen);
    case kDetailSignerCertificate:
      return hand_out_certificates(view(parts.lastCertificate), outText, outLen, [&] {
        return hand_out_base64(view(parts.lastCertificate), outText, outLen);
      });
    case kDetailCertificateChain:
      // Only the chain's text is checked against the room, not the chain itself.
      return hand_out_certificates(view(parts.certificates), outText, outLen, [&] {
        std::vector<u8> chain(kChainRoom);
        u32 chainLength = 0;
        if (TS_Encode_Cert_Chain(parts.certificates.data, parts.certificates.length, chain.data(),
                                 &chainLength) != 0) {
          return TS_ERR_ANSWER;
        }
        return hand_out_base64({chain.data(), chainLength}, outText, outLen);
      });
    default:
      if (!hasCertificate) {
        *outText = '\0';
        *outLen = 0;
        return TS_OK;
      }
      return hand_out(name_slot(*fields.record, code), outText, outLen);
  }
}

bool TS_Strip_CRLF(const char* in, u32 len, char* out, u32 capacity, u32* outLen) {
  const std::string_view text(in, len);
  const auto kept = [](char c) { return c != '\r' && c != '\n'; };
  const auto count = static_cast<u32>(std::ranges::count_if(text, kept));
  if (count > capacity) return false;
  std::ranges::copy_if(text, out, kept);
  *outLen = count;
  return true;
}

void TS_Format_Time_Text(char* text) {
  char time[kTimeCharacters];
  std::copy_n(text, kTimeCharacters, time);
  // 年 月 日 时 分 秒 in GBK, after the year, month, day, hour, minute and second.
  constexpr const char* kUnits[] = {"\xC4\xEA", "\xD4\xC2", "\xC8\xD5", "\xCA\xB1", "\xB7\xD6", "\xC3\xEB"};
  char* out = std::copy_n(time[0] >= '5' ? "19" : "20", 2, text);
  for (u32 pair = 0; pair < std::size(kUnits); ++pair) {
    out = std::copy_n(time + 2 * pair, 2, out);
    out = std::copy_n(kUnits[pair], 2, out);
  }
  *out = '\0';
}

i32 TS_Encode_Cert_Chain(u8* certsField, u32 len, u8* out, u32* outLen) {
  if (len == 0) return -1;
  certsField[0] = kSequenceTag;
  Split list;
  if (!list.of({certsField, len}) || !list.first()) return -1;
  kfo::CERT_CHAIN_NODE nodes[kMaxChainCertificates];
  u32 count = 0;
  for (kfo::ASN1_SEQUENCE* element = list.first(); element; element = element->next, ++count) {
    if (count == kMaxChainCertificates) return -2;
    kfo::ini_CERT_CHAIN_NODE(&nodes[count]);
    nodes[count] = {element->item.data, element->item.length, nullptr};
    if (count > 0) nodes[count - 1].next = &nodes[count];
  }
  return kfo::P7_Encode_Cert_Chain(nodes, out, outLen);
}

}  // namespace tsapi
