// What the three answer readers do behind their exports: check an answer's digests and signature, give its
// signing time and issuer, and give one of its nine details. Each decodes the answer text, walks it by
// position and works on its own buffers; the only lasting effect is the walk's two files.
#pragma once

#include <algorithm>
#include <iterator>

#include "tsapi/answer_walk.h"
#include "tsapi/kfo/x509/chains.h"

namespace tsapi {

// Every answer fits this many bytes of DER, and VerifyTSValidity's text this many characters less one.
inline constexpr u32 kAnswerRoom = 5120;
inline constexpr u32 kChainRoom = 10240;

// The walk's outputs, in buffers of the capacities that the readers give it: those of GetTSInfo and
// GetTSDetail with certificatesRoom kAnswerRoom, those of VerifyTSValidity with kChainRoom.
class WalkedAnswer {
 public:
  explicit WalkedAnswer(u32 certificatesRoom) {
    TS_RESP_PIECE* small[] = {&parts.contentType,
                              &parts.digestAlgorithm,
                              &parts.innerContentType,
                              &parts.signerDigestAlgorithm,
                              &parts.signingTimeType,
                              &parts.messageDigestType,
                              &parts.digestEncryptionAlgorithm,
                              &parts.signingTime,
                              &parts.messageDigest};
    for (size_t i = 0; i < std::size(small); ++i) *small[i] = {small_[i], kSmallRoom};
    parts.content = {content_, sizeof content_};
    parts.certificates = {certificates_, std::min(certificatesRoom, kChainRoom)};
    parts.lastCertificate = {last_, sizeof last_};
    parts.issuerText = {issuer_, sizeof issuer_};
    parts.signedAttributes = {attributes_, sizeof attributes_};
    parts.signature = {signature_, sizeof signature_};
  }

  // What TS_Walk_Resp gives.
  i32 walk(Bytes der) { return TS_Walk_Resp(der.data(), size32(der), &parts); }

  TS_RESP_PARTS parts{};

 private:
  static constexpr u32 kSmallRoom = 32;
  u8 small_[9][kSmallRoom];
  u8 content_[512];
  u8 certificates_[kChainRoom];
  u8 last_[2048];
  u8 issuer_[256];
  u8 attributes_[256];
  u8 signature_[512];
};

enum TsDetail : u32 {
  kDetailSigningTime = 1001,
  kDetailIssuer,
  kDetailContent,
  kDetailSignerCertificate,
  kDetailCertificateChain,
  kDetailCountry,
  kDetailOrganization,
  kDetailIssuerProvince,
  kDetailEmail,
};

u32 Verify_TS_Answer(const char* respText, u32 respLen, const u8* certDer, u16 certLen);
u32 TS_Answer_Info(const char* respText, u32 respLen, char* infoOut, u32* infoLen, char* timeOut,
                   u32* timeLen);
u32 TS_Answer_Detail(const char* respText, u32 respLen, u32 code, char* outText, u32* outLen);

// Copies the len characters of `in` without CR and LF, if what is left fits `capacity`; no NUL.
bool TS_Strip_CRLF(const char* in, u32 len, char* out, u32 capacity, u32* outLen);

inline constexpr u32 kTimeCharacters = 12;     // YYMMDDhhmmss; what follows, the Z, is dropped
inline constexpr u32 kSigningTimeLength = 26;  // YYYY年MM月DD日hh时mm分ss秒 in GBK

// Rewrites the first twelve characters of a UTCTime's value as the signing-time text, in a buffer of
// kSigningTimeLength + 1 bytes. The years from 50 are those of the 1900s. The caller makes sure of the
// twelve.
void TS_Format_Time_Text(char* text);

// The certificates field of an answer (any first byte) as a certs-only PKCS #7 chain: 0; -1 when the field
// does not split or holds no certificate; -2 for a sixth certificate; otherwise what the chain encoder gives.
// The field's first byte becomes 30.
i32 TS_Encode_Cert_Chain(u8* certsField, u32 len, u8* out, u32* outLen);

}  // namespace tsapi
