// The container exports: a plain file sealed for one recipient and signed, and the way back.

#include <Kvracrpt.h>

#include <algorithm>
#include <vector>

#include "cryptsvc/cacrypt/container.h"
#include "cryptsvc/cacrypt/engine_session.h"
#include "cryptsvc/utility.h"
#include "platform/boundary.h"
#include "platform/files.h"

namespace cryptsvc {

i32 read_store_certificate(HVE_SESSION session, const Store& store, Block* certificate, u16* length) {
  *length = 0;
  // The size query's own status tells nothing that the second call would not.
  HVE_GetSelfCertificate(session, store.type, store.where().c_str(), store.secret(), nullptr, length);
  if (!certificate->allocate(i64{*length} + 1)) return ERR_OUT_OF_MEMORY;
  return HVE_GetSelfCertificate(session, store.type, store.where().c_str(), store.secret(),
                                certificate->data(), length);
}

namespace {

// The sixteen arguments of the three exports.
struct FileSecurityCall {
  u32 cipher_parameter;
  u32 sign_algorithm;
  Store root, key, peer;
  std::string container, signature, plain;
  u16 mode;
  u16 flags;
};

enum class Direction { kSeal, kOpen };

// What the engine may write where no capacity is passed: an envelope and a signature of its header's bounds.
constexpr i64 kSealedRoom = HVE_MAX_SEALED(i64{0}) + HVE_MAX_SIGNATURE;

bool missing_store(const Store& store) {
  return store.type == KVRA_STORE_FILE && !platform::file_exists(store.where());
}

u16 normalised(u16 mode) { return mode == KVRA_MODE_SPLIT ? KVRA_MODE_SPLIT : KVRA_MODE_COMBINED; }

// Everything that is checked before the engine is asked anything, in this order.
i32 check_call(const FileSecurityCall& call, Direction direction) {
  if (missing_store(call.root)) return ERR_ROOT_STORE_FILE_MISSING;
  if (missing_store(call.key)) return ERR_KEY_STORE_FILE_MISSING;
  if (missing_store(call.peer)) return ERR_PEER_STORE_FILE_MISSING;
  if (direction == Direction::kSeal) {
    if (!platform::file_exists(call.plain)) return ERR_PLAIN_FILE_MISSING;
    // Split, the signature would take the envelope's place, as a signature file that cannot be made would.
    if (normalised(call.mode) == KVRA_MODE_SPLIT && platform::names_one_file(call.container, call.signature))
      return ERR_WRITE_SIGNATURE;
  } else {
    if (!platform::file_exists(call.container)) return ERR_INPUT_FILE_MISSING;
    if (call.mode == KVRA_MODE_SPLIT && !platform::file_exists(call.signature))
      return ERR_SIGNATURE_FILE_MISSING;
  }
  return 0;
}

// The peer's certificate, checked against the root store first when the caller asks for it.
i32 check_peer(HVE_SESSION session, u16 flags, const Block& certificate, u16 length) {
  if (!(flags & KVRA_FLAG_CHECK_PEER)) return 0;
  const i32 status = HVE_SetConfiguration(session, HVE_CONFIG_CHECK_DATES);
  return status != 0 ? status : HVE_VerifyCertificate(session, certificate.data(), length);
}

bool written(const std::string& file, const u8* data, i64 length) {
  return WriteFileData(file, data, static_cast<i32>(length)) == length;
}

// Opens the session, runs the steps, and ends the session: the first failure is the result, or else the
// status of ending the session.
template <typename Steps>
i32 in_session(const FileSecurityCall& call, Direction direction, Steps steps) {
  i32 status = check_call(call, direction);
  if (status != 0) return status;
  EngineSession session;
  status = session.open(call.key, call.root);
  if (status != 0) return status;
  status = steps(session.get());
  const i32 closed = session.close();
  return status != 0 ? status : closed;
}

// The plain file in a block of N + 1 bytes, and a container block with room for the engine's output.
i32 read_plain(const std::string& file, i64 container_fields, Block* plain, i32* size, Block* container) {
  *size = GetFileSizeOf(file);
  if (*size < 0) return ERR_READ_FILE;
  if (!plain->allocate(i64{*size} + 1) || !container->allocate(*size + container_fields + kSealedRoom))
    return ERR_OUT_OF_MEMORY;
  return ReadFileData(file, plain->data(), 0, *size) < *size ? ERR_READ_FILE : 0;
}

bool within(i32 length, i64 bound) { return length >= 0 && length <= bound; }

i32 encrypt(const FileSecurityCall& call) {
  const u32 algorithm = call.sign_algorithm == 0 ? KVRA_SIGN_DEFAULT : call.sign_algorithm;
  return in_session(call, Direction::kSeal, [&](HVE_SESSION session) {
    Block plain, container, certificate;
    i32 size = 0, envelope_length = 0, signature_length = 0;
    u16 certificate_length = 0;
    i32 status = read_plain(call.plain, kCombinedFields, &plain, &size, &container);
    if (status != 0) return status;
    u8* const bytes = container.data();
    put_u32(bytes, kContainerVersion);

    status = read_store_certificate(session, call.peer, &certificate, &certificate_length);
    if (status == 0) status = check_peer(session, call.flags, certificate, certificate_length);
    if (status != 0) return status;

    u8* const envelope = bytes + kEnvelopeOffset;
    status = call.cipher_parameter != 0
                 ? HVE_EnvelopeEx(session, HVE_SEAL, plain.data(), size, envelope, &envelope_length,
                                  certificate.data(), certificate_length, call.cipher_parameter)
                 : HVE_Envelope(session, HVE_SEAL, plain.data(), size, envelope, &envelope_length,
                                certificate.data(), certificate_length);
    if (status != 0) return status;
    if (!within(envelope_length, HVE_MAX_SEALED(i64{size}))) return ERR_WRITE_OUTPUT;
    const i64 e = envelope_length;
    put_u32(bytes + 8, call.cipher_parameter);
    status = HVE_SignData(session, plain.data(), size, static_cast<u16>(algorithm),
                          bytes + kCombinedFields + e, &signature_length);
    if (status != 0) return status;
    if (!within(signature_length, HVE_MAX_SIGNATURE)) return ERR_WRITE_SIGNATURE;
    put_u32(bytes + kEnvelopeOffset + e, algorithm);

    if (normalised(call.mode) == KVRA_MODE_COMBINED) {
      put_u32(bytes + 4, static_cast<u32>(e));
      return written(call.container, bytes, i64{kCombinedFields} + e + signature_length) ? 0
                                                                                         : ERR_WRITE_OUTPUT;
    }
    // Split: each file is its part with the version and one number in front. The envelope's is cut out of the
    // one block; the signature's fields would stand on the envelope's last bytes there.
    put_u32(bytes + 4, kContainerVersion);
    std::vector<u8> signature_file(kSplitFields + static_cast<size_t>(signature_length));
    put_u32(signature_file.data(), kContainerVersion);
    std::copy_n(bytes + kEnvelopeOffset + e, signature_file.size() - 4, signature_file.data() + 4);
    return WriteFilesData(
        {{call.container, {bytes + 4, static_cast<size_t>(e) + kSplitFields}, ERR_WRITE_OUTPUT},
         {call.signature, signature_file, ERR_WRITE_SIGNATURE}});
  });
}

i32 encrypt_old(const FileSecurityCall& call) {
  return in_session(call, Direction::kSeal, [&](HVE_SESSION session) {
    Block plain, container, certificate;
    i32 size = 0, envelope_length = 0, signature_length = 0;
    i32 status = read_plain(call.plain, kOldEnvelopeOffset, &plain, &size, &container);
    if (status != 0) return status;

    // The peer is read as a file of its own length, whatever its store type says.
    auto certificate_length = static_cast<u16>(GetFileSizeOf(call.peer.where()));
    if (!certificate.allocate(i64{certificate_length} + 1)) return ERR_OUT_OF_MEMORY;
    status = HVE_GetSelfCertificate(session, KVRA_STORE_FILE, call.peer.where().c_str(), "",
                                    certificate.data(), &certificate_length);
    if (status == 0) status = check_peer(session, call.flags, certificate, certificate_length);
    if (status != 0) return status;

    u8* const bytes = container.data();
    status = HVE_Envelope(session, HVE_SEAL, plain.data(), size, bytes + kOldEnvelopeOffset, &envelope_length,
                          certificate.data(), certificate_length);
    if (status != 0) return status;
    if (!within(envelope_length, HVE_MAX_SEALED(i64{size}))) return ERR_WRITE_OUTPUT;
    const i64 e = envelope_length;
    status = HVE_SignData(session, plain.data(), size, kOldSignAlgorithm, bytes + kOldEnvelopeOffset + e,
                          &signature_length);
    if (status != 0) return status;
    if (!within(signature_length, HVE_MAX_SIGNATURE)) return ERR_WRITE_SIGNATURE;

    if (normalised(call.mode) == KVRA_MODE_COMBINED) {
      put_u32(bytes, static_cast<u32>(e));
      return written(call.container, bytes, i64{kOldEnvelopeOffset} + e + signature_length)
                 ? 0
                 : ERR_WRITE_OUTPUT;
    }
    return WriteFilesData(
        {{call.container, {bytes + kOldEnvelopeOffset, static_cast<size_t>(e)}, ERR_WRITE_OUTPUT},
         {call.signature,
          {bytes + kOldEnvelopeOffset + e, static_cast<size_t>(signature_length)},
          ERR_WRITE_SIGNATURE}});
  });
}

// The container's bytes in one block: the combined file, or the two split files one after the other.
i32 read_container(const FileSecurityCall& call, Block* block, ContainerParts* parts) {
  const i32 size = GetFileSizeOf(call.container);
  if (size < 0) return ERR_READ_INPUT;
  if (normalised(call.mode) == KVRA_MODE_COMBINED) {
    if (!block->allocate(i64{size} + 1)) return ERR_OUT_OF_MEMORY;
    if (ReadFileData(call.container, block->data(), 0, size) < size) return ERR_READ_INPUT;
    *parts = read_combined({block->data(), static_cast<size_t>(size)});
    return parts->envelope && parts->signature ? 0 : ERR_READ_INPUT;
  }
  const i32 signature_size = GetFileSizeOf(call.signature);
  if (signature_size < 0) return ERR_READ_SIGNATURE;
  if (!block->allocate(i64{size} + signature_size + 1)) return ERR_OUT_OF_MEMORY;
  if (ReadFileData(call.container, block->data(), 0, size) < size) return ERR_READ_INPUT;
  if (ReadFileData(call.signature, block->data() + size, 0, signature_size) < signature_size)
    return ERR_READ_SIGNATURE;
  *parts = read_split({block->data(), static_cast<size_t>(size)},
                      {block->data() + size, static_cast<size_t>(signature_size)});
  if (!parts->envelope) return ERR_READ_INPUT;
  return parts->signature ? 0 : ERR_READ_SIGNATURE;
}

i32 decrypt(const FileSecurityCall& call) {
  return in_session(call, Direction::kOpen, [&](HVE_SESSION session) {
    Block certificate, container, plain;
    u16 certificate_length = 0;
    i32 status = read_store_certificate(session, call.peer, &certificate, &certificate_length);
    if (status == 0) status = check_peer(session, call.flags, certificate, certificate_length);
    if (status != 0) return status;

    ContainerParts parts;
    status = read_container(call, &container, &parts);
    if (status != 0) return status;
    const auto envelope_length = static_cast<i32>(parts.envelope->size());
    if (!plain.allocate(i64{envelope_length} + 1)) return ERR_OUT_OF_MEMORY;

    i32 plain_length = 0;
    status = parts.cipher_parameter != 0
                 ? HVE_EnvelopeEx(session, HVE_OPEN, parts.envelope->data(), envelope_length, plain.data(),
                                  &plain_length, nullptr, 0, parts.cipher_parameter)
                 : HVE_Envelope(session, HVE_OPEN, parts.envelope->data(), envelope_length, plain.data(),
                                &plain_length, nullptr, 0);
    if (status != 0) return status;
    if (!within(plain_length, envelope_length)) return ERR_WRITE_FILE;
    status = HVE_VerifySignData(session, plain.data(), plain_length, static_cast<u16>(parts.sign_algorithm),
                                parts.signature->data(), static_cast<i32>(parts.signature->size()),
                                certificate.data(), certificate_length);
    if (status != 0) return status;
    return written(call.plain, plain.data(), plain_length) ? 0 : ERR_WRITE_FILE;
  });
}

i32 divide(const char* container_file, const char* envelope_file, const char* signature_file) {
  const std::string container_name = container_file ? container_file : "";
  if (!platform::file_exists(container_name)) return ERR_INPUT_FILE_MISSING;
  const std::string envelope_name = envelope_file ? envelope_file : container_name + ".env";
  const std::string signature_name = signature_file ? signature_file : container_name + ".sig";
  // The signature would take the envelope's place, as a signature file that cannot be made would.
  if (platform::names_one_file(envelope_name, signature_name)) return ERR_WRITE_SIGNATURE;
  const i32 size = GetFileSizeOf(container_name);
  if (size < 0) return ERR_READ_FILE;
  Block block;
  if (!block.allocate(i64{size} + 1)) return ERR_OUT_OF_MEMORY;
  if (ReadFileData(container_name, block.data(), 0, size) < size) return ERR_READ_FILE;

  const ContainerParts parts = read_combined({block.data(), static_cast<size_t>(size)});
  if (!parts.envelope) return ERR_READ_FILE;
  // A version-2 container whose envelope length was too large has no room left for a signature; the envelope
  // alone is no result.
  if (!parts.signature) return ERR_WRITE_SIGNATURE;
  return WriteFilesData({{envelope_name, *parts.envelope, ERR_WRITE_OUTPUT},
                         {signature_name, *parts.signature, ERR_WRITE_SIGNATURE}});
}

std::string name_of(const char* file) { return file ? file : ""; }

FileSecurityCall gather(u32 cipher_parameter, u32 sign_algorithm, i32 root_type, const char* root_location,
                        const char* root_password, i32 key_type, const char* key_location,
                        const char* key_password, i32 peer_type, const char* peer_location,
                        const char* peer_password, const char* container, const char* signature,
                        const char* plain, u16 mode, u16 flags) {
  return {cipher_parameter,
          sign_algorithm,
          {root_type, root_location, root_password},
          {key_type, key_location, key_password},
          {peer_type, peer_location, peer_password},
          name_of(container),
          name_of(signature),
          name_of(plain),
          mode,
          flags};
}

}  // namespace
}  // namespace cryptsvc

using cryptsvc::gather;

i32 KVRA_CALL KVRA_EncryptFile(u32 CipherParam, u32 SignAlgorithm, i32 RootStoreType,
                               const char* RootLocation, const char* RootPassword, i32 KeyStoreType,
                               const char* KeyLocation, const char* KeyPassword, i32 PeerStoreType,
                               const char* PeerLocation, const char* PeerPassword, const char* ContainerFile,
                               const char* SignatureFile, const char* PlainFile, u16 Mode, u16 Flags) {
  return platform::at_boundary(i32{ERR_OUT_OF_MEMORY}, [&] {
    return cryptsvc::encrypt(gather(CipherParam, SignAlgorithm, RootStoreType, RootLocation, RootPassword,
                                    KeyStoreType, KeyLocation, KeyPassword, PeerStoreType, PeerLocation,
                                    PeerPassword, ContainerFile, SignatureFile, PlainFile, Mode, Flags));
  });
}

i32 KVRA_CALL KVRA_DecryptFile(u32 CipherParam, u32 SignAlgorithm, i32 RootStoreType,
                               const char* RootLocation, const char* RootPassword, i32 KeyStoreType,
                               const char* KeyLocation, const char* KeyPassword, i32 PeerStoreType,
                               const char* PeerLocation, const char* PeerPassword, const char* ContainerFile,
                               const char* SignatureFile, const char* PlainFile, u16 Mode, u16 Flags) {
  return platform::at_boundary(i32{ERR_OUT_OF_MEMORY}, [&] {
    return cryptsvc::decrypt(gather(CipherParam, SignAlgorithm, RootStoreType, RootLocation, RootPassword,
                                    KeyStoreType, KeyLocation, KeyPassword, PeerStoreType, PeerLocation,
                                    PeerPassword, ContainerFile, SignatureFile, PlainFile, Mode, Flags));
  });
}

i32 KVRA_CALL KVRA_EncryptFile_Old(u32 CipherParam, u32 SignAlgorithm, i32 RootStoreType,
                                   const char* RootLocation, const char* RootPassword, i32 KeyStoreType,
                                   const char* KeyLocation, const char* KeyPassword, i32 PeerStoreType,
                                   const char* PeerLocation, const char* PeerPassword,
                                   const char* ContainerFile, const char* SignatureFile,
                                   const char* PlainFile, u16 Mode, u16 Flags) {
  return platform::at_boundary(i32{ERR_OUT_OF_MEMORY}, [&] {
    return cryptsvc::encrypt_old(gather(CipherParam, SignAlgorithm, RootStoreType, RootLocation, RootPassword,
                                        KeyStoreType, KeyLocation, KeyPassword, PeerStoreType, PeerLocation,
                                        PeerPassword, ContainerFile, SignatureFile, PlainFile, Mode, Flags));
  });
}

i32 KVRA_CALL KVRA_DivideEncryptFile(const char* ContainerFile, const char* EnvelopeFile,
                                     const char* SignatureFile) {
  return platform::at_boundary(i32{ERR_OUT_OF_MEMORY},
                               [&] { return cryptsvc::divide(ContainerFile, EnvelopeFile, SignatureFile); });
}
