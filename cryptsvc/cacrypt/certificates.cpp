// The certificate, PEM, digest and password exports: each one engine session around the engine's service.

#include <Kvracrpt.h>

#include <memory>

#include "cryptsvc/cacrypt/engine_session.h"
#include "cryptsvc/utility.h"
#include "platform/boundary.h"
#include "platform/files.h"
#include "platform/ownerless_dialogs.h"
#include "platform/text.h"

namespace cryptsvc {
namespace {

constexpr u16 kFirstCertificateRoom = 2050;
constexpr i32 kDigestRoom = 2000;
constexpr i32 kPemPerDigestByte = 10;

// Runs the steps in a session without stores; the result is theirs, whatever ending the session says.
template <typename Steps>
i32 in_session(Steps steps) {
  return platform::at_boundary(i32{ERR_OUT_OF_MEMORY}, [&] {
    EngineSession session;
    const i32 status = session.open(kNoStore, kNoStore);
    return status != 0 ? status : steps(session.get());
  });
}

// Runs the steps on the store's certificate, in a session of their own.
template <typename Steps>
i32 with_store_certificate(const Store& store, Steps steps) {
  return in_session([&](HVE_SESSION session) {
    Block certificate;
    u16 length = 0;
    const i32 status = read_store_certificate(session, store, &certificate, &length);
    return status != 0 ? status : steps(session, certificate, length);
  });
}

i32 status_of_write(const std::string& file, const u8* data, i32 length, i32 failure) {
  return WriteFileData(file, data, length) == length ? 0 : failure;
}

template <size_t kRoom>
void copy_place(char (&place)[kRoom], const char* engine_text, size_t engine_room) {
  platform::copy_text_cut(platform::up_to_nul({engine_text, engine_room}), place, kRoom);
}

// Whatever the engine's texts are, none is read past the end of its record.
void fill_info(const HVE_CERT_INFO& engine, TCertInfoRec* info) {
  const auto* const record = reinterpret_cast<const char*>(&engine);
  const auto room_from = [&](const char* field) {
    return sizeof engine - static_cast<size_t>(field - record);
  };
  info->Version = engine.version;
  copy_place(info->SerialNumber, engine.serialNumber, room_from(engine.serialNumber));
  info->KeyBits = engine.publicKeyBits;
  copy_place(info->NotBefore, engine.notBefore, room_from(engine.notBefore));
  copy_place(info->NotAfter, engine.notAfter, room_from(engine.notAfter));
  copy_place(info->SubjectName, engine.subjectCommonName, room_from(engine.subjectCommonName));
  copy_place(info->IssuerName, engine.issuerCommonName, room_from(engine.issuerCommonName));
  copy_place(info->Subject, engine.subject, room_from(engine.subject));
}

// The digest of a whole file, into a block of kDigestRoom bytes.
i32 digest_file(HVE_SESSION session, const char* input, u32 algorithm, Block* digest, i32* length) {
  if ((algorithm & 0xFFFF) == 0) algorithm |= KVRA_SIGN_DEFAULT;
  const std::string file = input ? input : "";
  const i32 size = GetFileSizeOf(file);
  if (size < 0) return ERR_READ_FILE;
  Block data;
  if (!data.allocate(i64{size} + 1) || !digest->allocate(kDigestRoom)) return ERR_OUT_OF_MEMORY;
  if (ReadFileData(file, data.data(), 0, size) < size) return ERR_READ_FILE;
  *length = kDigestRoom;
  return HVE_Digest(session, data.data(), size, algorithm, digest->data(), length);
}

}  // namespace
}  // namespace cryptsvc

using cryptsvc::Block;
using cryptsvc::in_session;
using cryptsvc::with_store_certificate;

i32 KVRA_CALL KVRA_ChangePassword(i32 StoreType, const char* Location, const char* OldPassword,
                                  const char* NewPassword) {
  return in_session([&](HVE_SESSION session) {
    return HVE_ChangePassword(session, StoreType, Location ? Location : "", OldPassword ? OldPassword : "",
                              NewPassword ? NewPassword : "");
  });
}

i32 KVRA_CALL KVRA_GetCertInfo(i32 StoreType, const char* Location, const char* Password,
                               TCertInfoRec* Info) {
  return with_store_certificate(
      {StoreType, Location, Password}, [&](HVE_SESSION session, const Block& certificate, u16 length) {
        // The engine's record is large, and threads' stacks may be small.
        const auto engine = std::make_unique<HVE_CERT_INFO>();
        const i32 status = HVE_GetCertInfo(session, certificate.data(), length, engine.get());
        if (status == 0) cryptsvc::fill_info(*engine, Info);
        Info->UniqueIdLength = sizeof Info->UniqueId - 1;
        HVE_GetCertUniqueID(session, certificate.data(), length, Info->UniqueId, &Info->UniqueIdLength);
        return status;
      });
}

i32 KVRA_CALL KVRA_GetCertInfoEx(i32 StoreType, const char* Location, const char* Password,
                                 void* EngineInfo) {
  return with_store_certificate(
      {StoreType, Location, Password}, [&](HVE_SESSION session, const Block& certificate, u16 length) {
        return HVE_GetCertInfo(session, certificate.data(), length, static_cast<HVE_CERT_INFO*>(EngineInfo));
      });
}

i32 KVRA_CALL KVRA_GetCertFromCA(const char* Url, const char* Value, const char* OutputFile) {
  return in_session([&](HVE_SESSION session) {
    Block certificate;
    u16 length = cryptsvc::kFirstCertificateRoom;
    if (!certificate.allocate(length)) return ERR_OUT_OF_MEMORY;
    const char* const url = Url ? Url : KVRACRPT_DIRECTORY_URL;
    i32 status = HVE_GetCertificate(session, Value, url, certificate.data(), &length);
    if (status == HVE_ERR_BUFFER_TOO_SMALL && length > 0) {
      if (!certificate.allocate(i64{length} + 1)) return ERR_OUT_OF_MEMORY;
      status = HVE_GetCertificate(session, Value, url, certificate.data(), &length);
    }
    if (status != 0) return status;
    return cryptsvc::status_of_write(OutputFile ? OutputFile : "", certificate.data(), length,
                                     ERR_CONNECTION_BROKEN);
  });
}

i32 KVRA_CALL KVRA_GetCertFromDevice(i32 StoreType, const char* Location, const char* Password,
                                     u8* Certificate, u16* Length) {
  return in_session([&](HVE_SESSION session) {
    return HVE_GetSelfCertificate(session, StoreType, Location ? Location : "", Password ? Password : "",
                                  Certificate, Length);
  });
}

i32 KVRA_CALL KVRA_SaveCertToFile(i32 StoreType, const char* Location, const char* Password,
                                  const char* OutputFile) {
  return with_store_certificate(
      {StoreType, Location, Password}, [&](HVE_SESSION /*session*/, const Block& certificate, u16 length) {
        return cryptsvc::WriteBlockToFile(platform::ownerless_dialogs(), OutputFile ? OutputFile : "",
                                          certificate.data(), length, true)
                   ? 0
                   : ERR_SAVE_CERT;
      });
}

i32 KVRA_CALL KVRA_PEMEncode(const u8* Data, i32 DataLength, char* Text, i32* Length) {
  return in_session(
      [&](HVE_SESSION session) { return HVE_PEMEncode(session, Data, DataLength, Text, Length); });
}

i32 KVRA_CALL KVRA_PEMDecode(const char* Text, i32 TextLength, u8* Data, i32* Length) {
  return in_session(
      [&](HVE_SESSION session) { return HVE_PEMDecode(session, Text, TextLength, Data, Length); });
}

i32 KVRA_CALL KVRA_PEMEncode_File(const char* InputFile, const char* OutputFile) {
  return in_session([&](HVE_SESSION session) {
    const std::string input = InputFile ? InputFile : "";
    const i32 size = cryptsvc::GetFileSizeOf(input);
    if (size < 0) return ERR_READ_FILE;
    Block data, text;
    if (!data.allocate(i64{size} + 1)) return ERR_OUT_OF_MEMORY;
    if (cryptsvc::ReadFileData(input, data.data(), 0, size) < size) return ERR_READ_FILE;
    // The engine says how long the text will be.
    i32 length = 0;
    i32 status = HVE_PEMEncode(session, data.data(), size, nullptr, &length);
    if (status != 0) return status;
    if (!text.allocate(i64{length} + 1)) return ERR_OUT_OF_MEMORY;
    status = KVRA_PEMEncode(data.data(), size, text.text(), &length);
    if (status != 0) return status;
    return cryptsvc::status_of_write(OutputFile ? OutputFile : "", text.data(), length, ERR_WRITE_FILE);
  });
}

i32 KVRA_CALL KVRA_Digest(const char* InputFile, const char* OutputFile, u32 Algorithm) {
  return in_session([&](HVE_SESSION session) {
    Block digest;
    i32 length = 0;
    const i32 status = cryptsvc::digest_file(session, InputFile, Algorithm, &digest, &length);
    if (status != 0) return status;
    return cryptsvc::status_of_write(OutputFile ? OutputFile : "", digest.data(), length, ERR_WRITE_FILE);
  });
}

i32 KVRA_CALL KVRA_DigestPEM(const char* InputFile, const char* OutputFile, u32 Algorithm) {
  return in_session([&](HVE_SESSION session) {
    Block digest, text;
    i32 length = 0;
    i32 status = cryptsvc::digest_file(session, InputFile, Algorithm, &digest, &length);
    if (status != 0) return status;
    i32 text_length = cryptsvc::kPemPerDigestByte * length;
    if (!text.allocate(text_length)) return ERR_OUT_OF_MEMORY;
    status = KVRA_PEMEncode(digest.data(), length, text.text(), &text_length);
    if (status != 0) return status;
    return cryptsvc::status_of_write(OutputFile ? OutputFile : "", text.data(), text_length, ERR_WRITE_FILE);
  });
}
