// The container exports of the shipped library, with the openssl program as the witness of what they write.

#include <Holvane.h>
#include <Kvracrpt.h>

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/types.h"

#include "cryptsvc/cacrypt/container.h"
#include "tests/support/file_access.h"
#include "tests/support/host.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pki.h"

namespace {

using namespace std::string_literals;
using support::gbk;
using support::LoopbackServer;
using support::Pki;
using support::TempFolder;

// Reads four bytes from offset without looking at the string's length, so offset + 4 must lie
// within bytes. Test inputs such as "\2\0\0\0" for version 2 show the byte order: the low byte
// comes first.
u32 number_at(const std::string& bytes, size_t offset) {
  return cryptsvc::get_u32(reinterpret_cast<const u8*>(bytes.data()) + offset);
}

// The arguments of one call, by file names in the test's folder; "" names no file.
struct Call {
  // The defaults describe the sender's side of a complete exchange, so encrypt({}) works as it
  // stands and a test names just the fields that it varies. The fields follow the order in which
  // designated initializers must name them; moving one breaks calls such as {.container = "other",
  // .mode = mode}.
  u32 cipher = 0, algorithm = 0;
  i32 root_type = KVRA_STORE_FILE, key_type = KVRA_STORE_FILE, peer_type = KVRA_STORE_FILE;
  std::string root = "root.pem";
  // The password is kept as source text here; run() turns it into GBK before it reaches an export.
  std::string key = "sender.p12", key_password = "寄件人";
  std::string peer = "recipient.der";
  std::string container = "container", signature = "signature", plain = "plain";
  u16 mode = KVRA_MODE_COMBINED, flags = 0;

  // The other side of the same exchange.
  Call reversed() const {
    // Whatever is not replaced below carries over: root, store types, container, signature, mode,
    // flags, cipher and algorithm. What one side wrote is thus what the other side reads.
    Call back = *this;
    back.key = "recipient.p12";
    back.key_password = "收件人";
    back.peer = "sender.der";
    // A plain name given by the test is replaced as well, as are its key and peer. A test that
    // needs another output or key on the receiving side must therefore reverse first and change
    // the result, or fill in a Call by hand and pass it to run().
    back.plain = "opened";
    return back;
  }
};

// Gives each test a new folder holding the two parties' certificates and keys, and drives the
// exports through Call values whose file names are relative to that folder. encrypt() plays the
// sender and decrypt() the recipient of the same Call, while witness() lets the openssl program
// judge the raw parts independently of the library.
class FileSecurityTest : public testing::Test {
 protected:
  FileSecurityTest() : pki_(folder_) {
    pki_.issue("sender", "寄件人");
    pki_.issue("recipient", "收件人");
  }

  using Export = decltype(&KVRA_EncryptFile);
  // The encrypting, old encrypting and decrypting exports share one signature, which lets a single
  // function serve all three. An empty name goes through as "" instead of becoming the folder's
  // own path.
  i32 run(Export function, const Call& call) {
    const auto path = [&](const std::string& name) { return name.empty() ? "" : folder_.path(name); };
    // The strings made by path() and gbk() are temporaries that last until the end of this full
    // expression. Their c_str() pointers hold for the whole call, but would dangle if they were
    // stored in variables first.
    return function(call.cipher, call.algorithm, call.root_type, path(call.root).c_str(), nullptr,
                    call.key_type, path(call.key).c_str(), gbk(call.key_password).c_str(), call.peer_type,
                    path(call.peer).c_str(), nullptr, path(call.container).c_str(),
                    path(call.signature).c_str(), path(call.plain).c_str(), call.mode, call.flags);
  }
  i32 encrypt(const Call& call) { return run(KVRA_EncryptFile, call); }
  // Takes the sender's Call, not the recipient's: decrypt({.container = "x"}) opens what
  // encrypt({.container = "x"}) wrote, and puts the text in "opened".
  i32 decrypt(const Call& call) { return run(KVRA_DecryptFile, call.reversed()); }

  // Raw parts checked by openssl: the envelope opens for the recipient, the signature verifies for the
  // sender.
  void witness(const std::string& envelope, const std::string& signature, const std::string& plain) {
    // Names of their own keep these copies apart from the container, signature and plain files
    // that the test goes on using.
    folder_.write("witness.env", envelope);
    folder_.write("witness.sig", signature);
    folder_.write("witness.plain", plain);
    // The steps are joined by &&, so the exact output "Verified OK" needs all three: the envelope
    // opens with the recipient's key, the opened bytes equal the plain ones, and the signature
    // fits the sender's public key. The digest is SHA-256 for each algorithm number that the
    // callers of this function encrypt with: 0, 9 and 0x00010002.
    EXPECT_EQ(run_on_host(
                  folder_,
                  "openssl cms -decrypt -inform DER -in witness.env -recip recipient.pem -inkey recipient.key"
                  " -binary -out witness.opened && cmp witness.opened witness.plain && "
                  "openssl dgst -sha256 -verify sender.pub -signature witness.sig witness.plain"),
              "Verified OK\n");
  }

  // Must stay declared before pki_, which is built from it: members are constructed in order of
  // declaration and destroyed in reverse, so the folder outlives the object that refers to it.
  TempFolder folder_;
  Pki pki_;
};

// The combined layout, with e as the envelope's length: version 2 at 0, e at 4, the cipher number
// at 8, the envelope from 12, the algorithm number at 12 + e, and the signature from 16 + e to the
// end.
TEST_F(FileSecurityTest, CombinedContainerIsAsItsTableSaysAndItsPartsAreStandard) {
  // An empty text, one with a line end, a zero byte and 0x1A, which would suffer in text mode or
  // as a C string, and one of 70,000 bytes, more than a 16-bit length can hold. The s suffix keeps
  // the zero byte in the literal.
  for (const std::string& plain : {""s, "申报数据\r\n\0\x1A"s, std::string(70000, '\x5C')}) {
    folder_.write("plain", plain);
    ASSERT_EQ(encrypt({.cipher = 7, .algorithm = 0}), 0);
    const std::string container = folder_.read("container");
    const u32 e = number_at(container, 4);
    // This has to stop the test on failure, since the reads at 12 + e and 16 + e below rely on
    // that many bytes being there.
    ASSERT_GE(container.size(), 16 + e);
    EXPECT_EQ(number_at(container, 0), 2u);
    EXPECT_EQ(number_at(container, 8), 7u);
    EXPECT_EQ(number_at(container, 12 + e), 3u);  // 0 becomes 3
    // 256 bytes is the signature of a 2048-bit key, the size that issue() gives when no other is
    // asked for; with 4096 bits it becomes 512.
    EXPECT_EQ(container.size() - 16 - e, 256u);

    ASSERT_EQ(KVRA_DivideEncryptFile(folder_.path("container").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(folder_.read("container.env"), container.substr(12, e));
    EXPECT_EQ(folder_.read("container.sig"), container.substr(16 + e));
    witness(folder_.read("container.env"), folder_.read("container.sig"), plain);

    // This call carries cipher 0, although the container was made with 7. Decryption succeeds all
    // the same, so the recipient need not repeat the sender's number.
    ASSERT_EQ(decrypt({}), 0);
    EXPECT_EQ(folder_.read("opened"), plain);
  }
}

// Split, each file has its own eight-byte head: the version and the cipher number before the
// envelope, the version and the algorithm number before the signature. No envelope length is
// stored, because the part runs to the end of its file.
TEST_F(FileSecurityTest, SplitContainerIsAsItsTableSaysAndOtherModesAreCombined) {
  folder_.write("plain", "split me");
  ASSERT_EQ(encrypt({.cipher = 9, .algorithm = 0x00010002, .mode = KVRA_MODE_SPLIT}), 0);
  const std::string envelope = folder_.read("container"), signature = folder_.read("signature");
  EXPECT_EQ(number_at(envelope, 0), 2u);
  EXPECT_EQ(number_at(envelope, 4), 9u);
  EXPECT_EQ(number_at(signature, 0), 2u);
  // The algorithm number is stored with its high half intact, where the combined test saw 0 turn
  // into 3.
  EXPECT_EQ(number_at(signature, 4), 0x00010002u);
  EXPECT_EQ(signature.size(), 8u + 256);
  // Without its eight bytes of head, each part must be the plain standard form that openssl reads.
  witness(envelope.substr(8), signature.substr(8), "split me");
  ASSERT_EQ(decrypt({.mode = KVRA_MODE_SPLIT}), 0);
  EXPECT_EQ(folder_.read("opened"), "split me");

  // Neither 0 nor 3 is the split mode, although 3 has the bit of 2 set. The mode is compared as a
  // whole number, not tested bit by bit.
  for (const u16 mode : {u16{0}, u16{3}}) {
    ASSERT_EQ(encrypt({.container = "other", .mode = mode}), 0);
    const std::string container = folder_.read("other");
    EXPECT_EQ(number_at(container, 0), 2u);
    EXPECT_EQ(container.size(), 16 + number_at(container, 4) + 256);
    // Only mode 2 itself asks for the signature file.
    ASSERT_EQ(decrypt({.container = "other", .signature = "none", .mode = mode}), 0);
  }
}

// The old combined layout has no version, cipher or algorithm number: the envelope's length e at
// 0, the envelope from 4, and the signature in the last 256 bytes. Dividing and decrypting must
// both tell this layout from version 2 without being told which one they are given.
TEST_F(FileSecurityTest, OldLayoutsAreAsTheirTablesSay) {
  folder_.write("plain", "old style");
  ASSERT_EQ(run(KVRA_EncryptFile_Old, {.cipher = 5, .algorithm = 9}), 0);
  const std::string container = folder_.read("container");
  const u32 e = number_at(container, 0);
  ASSERT_EQ(container.size(), 4 + e + 256);
  ASSERT_EQ(KVRA_DivideEncryptFile(folder_.path("container").c_str(), folder_.path("raw.env").c_str(),
                                   folder_.path("raw.sig").c_str()),
            0);
  EXPECT_EQ(folder_.read("raw.env"), container.substr(4, e));
  witness(folder_.read("raw.env"), folder_.read("raw.sig"), "old style");
  ASSERT_EQ(decrypt({}), 0);
  EXPECT_EQ(folder_.read("opened"), "old style");

  // Split, the parts are raw, which the decrypting export does not read.
  ASSERT_EQ(run(KVRA_EncryptFile_Old, {.mode = KVRA_MODE_SPLIT}), 0);
  // The sum leaves no room for a head in either file. The value of e from the combined container
  // still applies, because the text and the recipient are the same and the envelope therefore has
  // the same length.
  EXPECT_EQ(folder_.read("container").size() + folder_.read("signature").size(), e + 256);
  witness(folder_.read("container"), folder_.read("signature"), "old style");
  EXPECT_NE(decrypt({.plain = "never", .mode = KVRA_MODE_SPLIT}), 0);
  // The text of the earlier decryption is still there, so the refused call neither replaced nor
  // emptied its output file.
  EXPECT_EQ(folder_.read("opened"), "old style");

  // The peer is read as a file, whatever store type the call names for it.
  ASSERT_EQ(run(KVRA_EncryptFile_Old, {.peer_type = 7, .container = "typed"}), 0);
  ASSERT_EQ(decrypt({.container = "typed"}), 0);
}

TEST_F(FileSecurityTest, TakesKeysOf4096Bits) {
  // Issuing a name again replaces its files, so the default Call picks up the larger keys without
  // any change to its names. Both parties need them: the recipient's key size affects the
  // envelope, the sender's the signature.
  pki_.issue("recipient", "收件人", {.bits = 4096});
  pki_.issue("sender", "寄件人", {.bits = 4096});
  const std::string plain(1 << 20, 'k');
  folder_.write("plain", plain);
  ASSERT_EQ(encrypt({}), 0);
  const std::string container = folder_.read("container");
  // A 4096-bit key signs in 4096 / 8 = 512 bytes. Code that took the signature as a fixed 256
  // bytes at the end would split this container at the wrong place.
  EXPECT_EQ(container.size() - 16 - number_at(container, 4), 512u);
  ASSERT_EQ(KVRA_DivideEncryptFile(folder_.path("container").c_str(), nullptr, nullptr), 0);
  witness(folder_.read("container.env"), folder_.read("container.sig"), plain);
  ASSERT_EQ(decrypt({}), 0);
  EXPECT_EQ(folder_.read("opened"), plain);
}

TEST_F(FileSecurityTest, WritesNoPlainFileForAnythingChangedOrWrongOrUntrusted) {
  // The three differ in what is wrong with them: the intruder is properly issued but has no part
  // in this exchange, the stranger comes from another issuer, and the expired certificate ran out
  // two days ago.
  pki_.issue("intruder", "x");
  pki_.issue("stranger", "", {.by_stranger = true});
  pki_.issue("expired", "", {.valid_from_days = -30, .valid_until_days = -2});
  folder_.write("plain", "the declaration");
  ASSERT_EQ(encrypt({}), 0);
  const std::string container = folder_.read("container");
  const u32 e = number_at(container, 4);
  // Each case is the recipient's call with one thing changed.
  const auto receiving = [](auto change) {
    // The change is applied after reversing. The other way round, reversed() would overwrite a
    // changed key, password or peer, and the case would test an ordinary call.
    Call call = Call{}.reversed();
    change(call);
    return call;
  };
  const auto changed = [&](const std::string& name, size_t at) {
    std::string bytes = container;
    // Flips one bit in a copy stored under the case's own name, leaving the good container for the
    // other cases. For the algorithm the byte at 12 + e is the low one, so the stored 3 becomes
    // 0x43.
    bytes[at] ^= 0x40;
    folder_.write(name, bytes);
    return receiving([&](Call& call) { call.container = name; });
  };
  const auto signer = [&](const std::string& peer, u16 flags) {
    return receiving([&](Call& call) {
      call.peer = peer;
      call.flags = flags;
    });
  };

  // The offsets follow the combined layout: 12 + e / 2 is in the middle of the envelope, 12 + e is
  // the algorithm number, and 16 + e + 100 lies inside the 256 bytes of the signature. Each place
  // has its own status, which tells the caller which part was refused.
  const struct {
    const char* what;
    Call call;
    i32 status;
  } cases[] = {
      {"a byte of the envelope", changed("envelope", 12 + e / 2), HVE_ERR_ENVELOPE},
      {"a byte of the signature", changed("signature", 16 + e + 100), HVE_ERR_SIGNATURE},
      {"the signature algorithm", changed("algorithm", 12 + e), HVE_ERR_ALGORITHM},
      {"the wrong signer", signer("intruder.der", 0), HVE_ERR_SIGNATURE},
      {"an untrusted signer", signer("stranger.der", KVRA_FLAG_CHECK_PEER), HVE_ERR_UNTRUSTED},
      {"an expired signer", signer("expired.der", KVRA_FLAG_CHECK_PEER), HVE_ERR_EXPIRED},
      // Without the check, the expired signer's signature is only one that does not match.
      {"an expired signer, unchecked", signer("expired.der", 0), HVE_ERR_SIGNATURE},
      {"the wrong recipient", receiving([](Call& call) {
         call.key = "intruder.p12";
         // The intruder's own password, so that the key store opens and the failure comes from an
         // envelope made for somebody else, not from the password.
         call.key_password = "x";
       }),
       HVE_ERR_ENVELOPE},
      {"the wrong password", receiving([](Call& call) { call.key_password = "错"; }), HVE_ERR_PASSWORD},
  };
  for (const auto& [what, call, status] : cases) {
    EXPECT_EQ(run(KVRA_DecryptFile, call), status) << what;
    // Nothing in this test decrypts successfully, so "opened" must not exist after any case. A
    // file here would mean that text was written before the signature or the signer had been
    // judged.
    EXPECT_EQ(folder_.read("opened"), "(missing)") << what;
  }

  // On the sending side the flag concerns the recipient's certificate. The refused calls here
  // share the output name "new", so the single look at the end covers all of them; the calls that
  // succeed write "unchecked" instead.
  EXPECT_EQ(encrypt({.peer = "expired.der", .container = "new", .flags = KVRA_FLAG_CHECK_PEER}),
            HVE_ERR_EXPIRED);
  // 3 has bit 0 set beside bit 1, so the check still runs; 2 has bit 1 alone, and the same expired
  // certificate is accepted.
  EXPECT_EQ(encrypt({.peer = "expired.der", .container = "new", .flags = 3}), HVE_ERR_EXPIRED);
  EXPECT_EQ(encrypt({.peer = "expired.der", .container = "unchecked", .flags = 2}), 0) << "bit 0 alone";
  EXPECT_EQ(
      run(KVRA_EncryptFile_Old, {.peer = "stranger.der", .container = "new", .flags = KVRA_FLAG_CHECK_PEER}),
      HVE_ERR_UNTRUSTED);
  EXPECT_EQ(run(KVRA_EncryptFile_Old, {.peer = "stranger.der", .container = "unchecked", .flags = 2}), 0);
  EXPECT_EQ(encrypt({.peer = "stranger.der", .container = "new", .flags = KVRA_FLAG_CHECK_PEER}),
            HVE_ERR_UNTRUSTED);
  EXPECT_EQ(folder_.read("new"), "(missing)");
}

TEST_F(FileSecurityTest, ChecksItsFilesInOrderBeforeTheEngine) {
  folder_.write("plain", "x");
  // For the decrypting rows it is enough that this file exists. It is too short to be a container,
  // yet the row without a signature file expects the code for that file, which shows that
  // existence is checked before any content is read.
  folder_.write("container", "\2\0\0\0");
  // Each encrypting row repairs the first fault of the row before it. With all four files absent
  // the root is reported, then the key, the peer and the plain file, so a change in the order of
  // the checks shows up as a wrong code.
  const struct {
    Call call;
    bool decrypting;
    i32 status;
  } cases[] = {
      {{.root = "none", .key = "none", .peer = "none", .plain = "none"}, false, ERR_ROOT_STORE_FILE_MISSING},
      {{.key = "none", .peer = "none", .plain = "none"}, false, ERR_KEY_STORE_FILE_MISSING},
      {{.peer = "none", .plain = "none"}, false, ERR_PEER_STORE_FILE_MISSING},
      {{.plain = "none"}, false, ERR_PLAIN_FILE_MISSING},
      {{.container = "none"}, true, ERR_INPUT_FILE_MISSING},
      {{.signature = "none", .mode = KVRA_MODE_SPLIT}, true, ERR_SIGNATURE_FILE_MISSING},
      // Other store types go to the engine as they are, which knows none.
      {{.root_type = 1, .root = "none"}, false, HVE_ERR_STORE_TYPE},
  };
  for (const auto& [call, decrypting, status] : cases) {
    Call given = call;
    // Encrypting rows that keep the default name are sent to "written", so that none of them could
    // replace the container that the decrypting rows need.
    given.container = call.container == "container" && !decrypting ? "written" : call.container;
    EXPECT_EQ(decrypting ? decrypt(given) : encrypt(given), status) << given.container << " " << given.plain;
  }
}

TEST_F(FileSecurityTest, RefusesContainersTooShortForTheirFields) {
  folder_.write("plain", "x");
  // Leaves one good split pair. The cases below combine one good half with one damaged half, so
  // that the status can be put down to the damaged one.
  ASSERT_EQ(encrypt({.mode = KVRA_MODE_SPLIT}), 0);
  const std::string signature = folder_.read("signature");
  // The first row claims an envelope of 0x40 = 64 bytes and has 3. The second claims 0xFFFFFFFF:
  // added to the 16 bytes of fields in 32 bits this wraps to 15, less than the file's 20 bytes, so
  // a length check must not let the sum overflow. The rows with seven bytes are one short of their
  // two fields, and the one with three lacks even its first number.
  const struct {
    std::string container, signature;
    u16 mode;
    i32 status;
  } cases[] = {
      {"\2\0\0\0\x40\0\0\0\0\0\0\0abc"s, "", KVRA_MODE_COMBINED, ERR_READ_INPUT},
      {"\2\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0abcdefgh"s, "", KVRA_MODE_COMBINED, ERR_READ_INPUT},
      {"\x05\0\0"s, "", KVRA_MODE_COMBINED, ERR_READ_INPUT},
      {"\2\0\0\0\0\0\0"s, signature, KVRA_MODE_SPLIT, ERR_READ_INPUT},
      {folder_.read("container"), "\2\0\0\0\3\0\0"s, KVRA_MODE_SPLIT, ERR_READ_SIGNATURE},
      // Files of their two fields alone hold a part of no bytes, which the engine judges.
      {folder_.read("container"), "\2\0\0\0\3\0\0\0"s, KVRA_MODE_SPLIT, HVE_ERR_SIGNATURE},
      {"\2\0\0\0\0\0\0\0"s, signature, KVRA_MODE_SPLIT, HVE_ERR_ENVELOPE},
  };
  for (const auto& [container, signature_file, mode, status] : cases) {
    folder_.write("short", container);
    folder_.write("short.sig", signature_file);
    EXPECT_EQ(decrypt({.container = "short", .signature = "short.sig", .mode = mode}), status)
        << container.size() << " " << signature_file.size();
    EXPECT_EQ(folder_.read("opened"), "(missing)");
  }

  // Its envelope length taken as N - 14 leaves a version-2 container no room for the signature, and the
  // envelope alone is no result.
  folder_.write("short", "\2\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0abcdefgh"s);
  // With the file's N = 20 bytes the envelope is taken as 20 - 14 = 6 long, and the signature
  // would start at 16 + 6 = 22, past the end.
  EXPECT_EQ(KVRA_DivideEncryptFile(folder_.path("short").c_str(), nullptr, nullptr), ERR_WRITE_SIGNATURE);
  EXPECT_EQ(folder_.read("short.env"), "(missing)");
  EXPECT_EQ(KVRA_DivideEncryptFile(folder_.path("none").c_str(), nullptr, nullptr), ERR_INPUT_FILE_MISSING);
  // A null container name is answered like the name of a file that does not exist.
  EXPECT_EQ(KVRA_DivideEncryptFile(nullptr, nullptr, nullptr), ERR_INPUT_FILE_MISSING);
  folder_.write("tiny", "\2\0\0");
  // Fewer than four bytes cannot hold the first number. Dividing reports this as ERR_READ_FILE,
  // where decrypting gives ERR_READ_INPUT for a container cut short.
  EXPECT_EQ(KVRA_DivideEncryptFile(folder_.path("tiny").c_str(), nullptr, nullptr), ERR_READ_FILE);
  EXPECT_EQ(folder_.read("tiny.env"), "(missing)");
}

// Each output that cannot be made has its code, and a call that fails leaves every file that it names as it
// was: the other part of a split container is not written either, nor does it replace an earlier one.
TEST_F(FileSecurityTest, AnOutputInAMissingFolderHasItsOwnCode) {
  folder_.write("plain", "the declaration");
  ASSERT_EQ(encrypt({}), 0);
  // The backslash has to count as a folder separator on Linux too. Taken as an ordinary character
  // there, it would give a legal file name, and the calls would succeed.
  const std::string nowhere = "no folder\\part";
  const struct {
    const char* what;
    std::function<i32()> call;
    i32 status;
    // Null where the call has one output. Otherwise it names the part that could have been written
    // and must keep its earlier bytes.
    const char* other;  // the other output, which an earlier call wrote
  } cases[] = {
      {"encrypt", [&] { return encrypt({.container = nowhere}); }, ERR_WRITE_OUTPUT, nullptr},
      {"encrypt, split envelope",
       [&] { return encrypt({.container = nowhere, .signature = "s1", .mode = KVRA_MODE_SPLIT}); },
       ERR_WRITE_OUTPUT, "s1"},
      {"encrypt, split signature",
       [&] { return encrypt({.container = "e2", .signature = nowhere, .mode = KVRA_MODE_SPLIT}); },
       ERR_WRITE_SIGNATURE, "e2"},
      {"old", [&] { return run(KVRA_EncryptFile_Old, {.container = nowhere}); }, ERR_WRITE_OUTPUT, nullptr},
      {"old, split envelope",
       [&] {
         return run(KVRA_EncryptFile_Old, {.container = nowhere, .signature = "s3", .mode = KVRA_MODE_SPLIT});
       },
       ERR_WRITE_OUTPUT, "s3"},
      {"old, split signature",
       [&] {
         return run(KVRA_EncryptFile_Old, {.container = "e4", .signature = nowhere, .mode = KVRA_MODE_SPLIT});
       },
       ERR_WRITE_SIGNATURE, "e4"},
      {"decrypt",
       [&] {
         Call call = Call{}.reversed();
         // Set after reversing, because reversed() puts "opened" here.
         call.plain = nowhere;
         return run(KVRA_DecryptFile, call);
       },
       ERR_WRITE_FILE, nullptr},
      {"divide, envelope",
       [&] {
         return KVRA_DivideEncryptFile(folder_.path("container").c_str(), folder_.path(nowhere).c_str(),
                                       folder_.path("s5").c_str());
       },
       ERR_WRITE_OUTPUT, "s5"},
      {"divide, signature",
       [&] {
         return KVRA_DivideEncryptFile(folder_.path("container").c_str(), folder_.path("e6").c_str(),
                                       folder_.path(nowhere).c_str());
       },
       ERR_WRITE_SIGNATURE, "e6"},
  };
  for (const auto& [what, call, status, other] : cases) {
    if (other) folder_.write(other, "an earlier part");
    // Listed after the other part has been put in place, so that a difference afterwards can come
    // from the call alone: a new part, or a work file left behind.
    const std::vector<std::string> before = folder_.list("");
    EXPECT_EQ(call(), status) << what;
    if (other) {
      EXPECT_EQ(folder_.read(other), "an earlier part") << what;
    }
    EXPECT_EQ(folder_.list(""), before) << what;
  }
}

// Split, a container and a signature of one name would leave the signature alone: the call is refused as one
// whose signature file cannot be made, before anything is written. A name is the file's in any form that the
// system takes for it.
TEST_F(FileSecurityTest, RefusesTwoOutputsOfOneName) {
  folder_.write("plain", "split me");
  ASSERT_EQ(encrypt({}), 0);
  folder_.write("out", "earlier");
  // Creates the folder "sub", without which the path "sub\..\Out" would lead through a folder that
  // does not exist.
  folder_.write("sub/x", "");
  folder_.write("damaged", "no container");
  const support::LinkToItself here(folder_, "here");
  const std::string container = folder_.path("container");
  const auto divide = [&](const char* envelope, const char* signature) {
    return [=, this] {
      // A path made inside the conditional still lives until the end of the full expression, so
      // both pointers hold during the call. A null name is passed on as null, which makes the
      // export derive the name from the container's.
      return KVRA_DivideEncryptFile(container.c_str(), envelope ? folder_.path(envelope).c_str() : nullptr,
                                    signature ? folder_.path(signature).c_str() : nullptr);
    };
  };
  const auto split = [&](Export function, const char* signature) {
    return [=, this] {
      return run(function, {.container = "out", .signature = signature, .mode = KVRA_MODE_SPLIT});
    };
  };
#ifdef _WIN32
  const auto divide_into = [&](const std::string& envelope, const std::string& signature) {
    // Takes whole paths, unlike divide above: the long form puts its prefix before the folder's
    // path and cannot be built from a name within the folder. The strings are copied into the
    // closure because the arguments are gone by the time it runs.
    return [=] { return KVRA_DivideEncryptFile(container.c_str(), envelope.c_str(), signature.c_str()); };
  };
#endif
  // The rows that differ in letter case are expected to be refused on Linux as well, where "out"
  // and "OUT" could be two files. The comparison ignores case on both systems, so a pair of names
  // accepted on one is not lost on the other.
  const struct {
    const char* what;
    std::function<i32()> call;
  } cases[] = {
      {"encrypt", split(KVRA_EncryptFile, "out")},
      {"encrypt, letter case", split(KVRA_EncryptFile, "OUT")},
      {"encrypt, another way", split(KVRA_EncryptFile, "sub\\..\\Out")},
      {"old, letter case", split(KVRA_EncryptFile_Old, "oUt")},
      {"divide", divide("out", "out")},
      {"divide, letter case", divide("out", "OUT")},
      {"divide, the envelope's own name", divide(nullptr, "CONTAINER.ENV")},
      {"divide, the signature's own name", divide("container.SIG", nullptr)},
      {"encrypt, through a link to the folder", split(KVRA_EncryptFile, "here/OUT")},
      {"divide, through a link to the folder", divide("out", "here/out")},
      // Before the container is read.
      {"divide, a damaged container",
       [this] {
         // The damaged file would fail as a container, but the expected code is still the one for
         // the signature's name, so the names are compared first.
         return KVRA_DivideEncryptFile(folder_.path("damaged").c_str(), folder_.path("out").c_str(),
                                       folder_.path("OUT").c_str());
       }},
#ifdef _WIN32
      {"divide, the long form", divide_into(folder_.path("out"), "\\\\?\\" + folder_.path("out"))},
      // The envelope is new, and gets the short name that the signature has.
      {"divide, the short name that the envelope gets",
       divide_into(folder_.path("a long envelope name.bin"),
                   folder_.path(support::short_name_of_a_new(folder_, "a long envelope name.bin")))},
#endif
  };
  const std::vector<std::string> before = folder_.list("");
  for (const auto& [what, call] : cases) {
    EXPECT_EQ(call(), ERR_WRITE_SIGNATURE) << what;
    EXPECT_EQ(folder_.read("out"), "earlier") << what;
    EXPECT_EQ(folder_.list(""), before) << what;
  }
  // Combined, the signature's name is not read.
  EXPECT_EQ(encrypt({.container = "one", .signature = "one"}), 0);
}

// The two parts of a split container take their places together: a signature that cannot take its place
// leaves the envelope's file as it was, with its earlier bytes, and nothing beside either.
TEST_F(FileSecurityTest, ASignatureThatCannotTakeItsPlaceLeavesTheEnvelopeAsItWas) {
  folder_.write("plain", "split me");
  ASSERT_EQ(encrypt({}), 0);
  const auto split = [&](Export function) {
    return [=, this] {
      // "out" could be written without trouble. The obstacle is at the signature alone, so the
      // calls must hold the envelope back until both parts can take their places.
      return run(function, {.container = "out", .signature = "blocked", .mode = KVRA_MODE_SPLIT});
    };
  };
  const std::pair<const char*, std::function<i32()>> calls[] = {
      {"encrypt", split(KVRA_EncryptFile)},
      {"old", split(KVRA_EncryptFile_Old)},
      {"divide",
       [&] {
         return KVRA_DivideEncryptFile(folder_.path("container").c_str(), folder_.path("out").c_str(),
                                       folder_.path("blocked").c_str());
       }},
  };
  // What stands at the signature's name, and keeps it while the call runs.
  const std::pair<const char*, std::function<std::shared_ptr<void>()>> blockers[] = {
      {"a folder",
       [&] {
         // The file inside makes the folder non-empty, so it cannot simply be replaced by a file.
         folder_.write("blocked/inside", "");
         return nullptr;
       }},
#ifdef _WIN32
      {"a file held open",
       [&] {
         folder_.write("blocked", "held");
         return std::make_shared<support::HeldOpen>(folder_.path("blocked"));
       }},
      {"a read-only file",
       [&] {
         folder_.write("blocked", "read-only");
         // A Windows-only case: on Linux, replacing a file by renaming depends on the rights of
         // its folder, not on those of the file, so a read-only file would be no obstacle.
         support::run_on_host(folder_, "chmod a-w blocked");
         return nullptr;
       }},
#endif
  };
  for (const auto& [blocker, block] : blockers) {
    for (const auto& [what, call] : calls) {
      SCOPED_TRACE(std::string(what) + ", " + blocker);
      folder_.write("out", "earlier");
      {
        // The inner block ends the life of this pointer before the clean-up below: on Windows a
        // file still held open could not be removed.
        const std::shared_ptr<void> blocked = block();
        // Taken once the blocker is in place, so the blocker belongs to the expected listing and
        // anything extra is a leftover of the call.
        const std::vector<std::string> before = folder_.list("");
        EXPECT_EQ(call(), ERR_WRITE_SIGNATURE);
        EXPECT_EQ(folder_.read("out"), "earlier");
        EXPECT_EQ(folder_.list(""), before);
      }
      // Write permission is given back first, for the sake of the read-only file. The name must be
      // free again before the next call sets up its own blocker.
      support::run_on_host(folder_, "chmod -R u+w blocked && rm -rf blocked");
    }
  }
}

// A result takes every name that the disk takes, up to 255 bytes on Linux and 255 UTF-16 units on Windows;
// the first that it refuses, and a folder of the name, are the failure to write.
TEST_F(FileSecurityTest, OutputsTakeTheLongestNamesThatTheDiskTakes) {
  const std::string plain = "the declaration";
  folder_.write("plain", plain);
  // At 255 the name is full. An output first written under its own name plus a suffix would fail
  // here, so the name of any work file must not grow out of the output's name.
  const auto longest = [](char letter) { return std::string(255, letter); };
  ASSERT_EQ(encrypt({.container = longest('e'), .signature = longest('s'), .mode = KVRA_MODE_SPLIT}), 0);
  Call back{.container = longest('e'), .signature = longest('s'), .mode = KVRA_MODE_SPLIT};
  ASSERT_EQ(decrypt(back), 0);
  EXPECT_EQ(folder_.read("opened"), plain);
  ASSERT_EQ(encrypt({}), 0);
  ASSERT_EQ(KVRA_DivideEncryptFile(folder_.path("container").c_str(), folder_.path(longest('d')).c_str(),
                                   folder_.path(longest('g')).c_str()),
            0);
  const std::string container = folder_.read("container");
  const u32 e = number_at(container, 4);
  EXPECT_EQ(folder_.read(longest('d')), container.substr(12, e));
  EXPECT_EQ(folder_.read(longest('g')), container.substr(16 + e));

  const auto pem = [&](const std::string& output) {
    return KVRA_PEMEncode_File(folder_.path("plain").c_str(), folder_.path(output).c_str());
  };
  EXPECT_EQ(pem(longest('p')), 0);
  // Fifteen bytes are five groups of three and give 5 * 4 = 20 characters, without padding. The
  // output is the bare Base64 line with CR LF, with no BEGIN or END lines around it.
  EXPECT_EQ(folder_.read(longest('p')), "dGhlIGRlY2xhcmF0aW9u\r\n");
  const std::vector<std::string> before = folder_.list("");
  // One letter more makes 256, which the disk refuses; the library reports it as an ordinary
  // failure to write.
  EXPECT_EQ(pem(longest('p') + "p"), ERR_WRITE_FILE);
  folder_.write("a folder/inside", "");
  EXPECT_EQ(pem("a folder"), ERR_WRITE_FILE);
  EXPECT_EQ(folder_.read("a folder/inside"), "");
  // The one additional entry is the folder that the test itself made, so neither refused call left
  // anything behind.
  EXPECT_EQ(folder_.list("").size(), before.size() + 1);
}

// An output may name the call's input: with room it replaces it, and where it cannot be written whole the
// input stays as it was, with nothing beside it.
TEST_F(FileSecurityTest, AnOutputThatNamesItsInputReplacesItOnlyWhenWhole) {
  const std::string plain(1000, 'p');
  folder_.write("plain", plain);
  ASSERT_EQ(encrypt({}), 0);
  const LoopbackServer server(
      support::answering("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'a')));
  const auto path = [&](const std::string& name) { return folder_.path(name); };
  const auto call = [&](Export function, const Call& arguments) {
    return [=, this] { return run(function, arguments); };
  };
  const auto pem = [&](const std::string& file) {
    return [=] { return KVRA_PEMEncode_File(path(file).c_str(), path(file).c_str()); };
  };
  // KVRA_Digest and KVRA_DigestPEM have the same signature, so the type of one serves for both.
  const auto digest = [&](decltype(&KVRA_Digest) function, const std::string& file) {
    return [=] { return function(path(file).c_str(), path(file).c_str(), 0); };
  };
  const auto encode = [&](const std::string& file) {
    return [=] {
      const std::string in = path(file);
      // One file stands for all five inputs and the output, so every input must have been read
      // before the output replaces it.
      return KVRA_Encode_TeskFile(in.c_str(), in.c_str(), in.c_str(), in.c_str(), in.c_str(), in.c_str());
    };
  };
  const auto stamp = [&](const std::string& file) {
    // The server is captured by reference, as the closures must talk to the one running in this
    // test; it is declared before them and outlives them.
    return [=, &server] {
      return KVRA_GetTimeStamp(server.url("/").c_str(), 0, 0, nullptr, path(file).c_str(),
                               path(file).c_str());
    };
  };
  const auto save = [&](const std::string& file) {
    return
        [=] { return KVRA_SaveCertToFile(KVRA_STORE_FILE, path(file).c_str(), nullptr, path(file).c_str()); };
  };
  Call opening = Call{}.reversed();
  // Set on a call that is already reversed, which is why it goes to run() through call() and not
  // through decrypt(): reversing again would send the text to "opened".
  opening.container = opening.plain = "opened in place";
  const struct {
    const char* file;
    std::string before;
    std::function<i32()> call;
    i32 status;
    // Chosen below the size of the output, so that the write breaks off part way. PEM text of 1000
    // bytes takes at least 334 * 4 = 1336 characters, over the limit of 1000; the time stamp's
    // answer is 1000 bytes against 200.
    u64 limit;  // room for what is written before the output
  } cases[] = {
      {"sealed in place", plain,
       call(KVRA_EncryptFile, {.container = "sealed in place", .plain = "sealed in place"}), ERR_WRITE_OUTPUT,
       1000},
      {"split in place", plain,
       call(KVRA_EncryptFile, {.container = "split in place",
                               .signature = "split signature",
                               .plain = "split in place",
                               .mode = KVRA_MODE_SPLIT}),
       ERR_WRITE_OUTPUT, 1000},
      {"old in place", plain,
       call(KVRA_EncryptFile_Old, {.container = "old in place", .plain = "old in place"}), ERR_WRITE_OUTPUT,
       1000},
      {"opened in place", folder_.read("container"), call(KVRA_DecryptFile, opening), ERR_WRITE_FILE, 100},
      {"divided in place", folder_.read("container"),
       [&] {
         return KVRA_DivideEncryptFile(path("divided in place").c_str(), path("divided in place").c_str(),
                                       path("divided signature").c_str());
       },
       ERR_WRITE_OUTPUT, 100},
      {"PEM in place", plain, pem("PEM in place"), ERR_WRITE_FILE, 1000},
      {"digest in place", plain, digest(KVRA_Digest, "digest in place"), ERR_WRITE_FILE, 8},
      {"PEM digest in place", plain, digest(KVRA_DigestPEM, "PEM digest in place"), ERR_WRITE_FILE, 8},
      {"encoded in place", plain, encode("encoded in place"), ERR_WRITE_ENCODED, 1000},
      {"stamped in place", plain, stamp("stamped in place"), ERR_WRITE_FILE, 200},
      {"saved in place", folder_.read("recipient.pem"), save("saved in place"), ERR_SAVE_CERT, 200},
  };
  for (const auto& [file, before, write, status, limit] : cases) {
    // Each case starts from a file of its own, so one that has been replaced cannot become the
    // input of the next.
    folder_.write(file, before);
    const std::vector<std::string> names = folder_.list("");
#ifndef _WIN32
    // The limited call comes first, while the input is still in its original state. The same
    // closure then runs without a limit, which shows that the limit caused the failure and that
    // the failed attempt did no lasting harm.
    EXPECT_EQ(support::with_file_size_limit(limit, write), status) << file;
    EXPECT_EQ(folder_.read(file), before) << file;
    EXPECT_EQ(folder_.list(""), names) << file;
#endif
    ASSERT_EQ(write(), 0) << file;
    EXPECT_NE(folder_.read(file), before) << file;
  }
  // What was written in place is whole.
  for (const char* sealed : {"sealed in place", "old in place"}) {
    ASSERT_EQ(decrypt({.container = sealed}), 0) << sealed;
    EXPECT_EQ(folder_.read("opened"), plain) << sealed;
  }
  EXPECT_EQ(folder_.read("opened in place"), plain);
  EXPECT_EQ(folder_.read("stamped in place"), std::string(1000, 'a'));
  // The input was the PEM file and the result equals the DER file: saving a certificate converts
  // it, which is also why the content differs from before.
  EXPECT_EQ(folder_.read("saved in place"), folder_.read("recipient.der"));
}

// A null output of the two is the container's name with its suffix, whatever the other one is.
TEST_F(FileSecurityTest, DividingNamesEachMissingOutputByItself) {
  folder_.write("plain", "divided");
  ASSERT_EQ(encrypt({}), 0);
  const std::string container = folder_.read("container");
  const u32 e = number_at(container, 4);
  const std::string c = folder_.path("container");
  ASSERT_EQ(KVRA_DivideEncryptFile(c.c_str(), folder_.path("given.env").c_str(), nullptr), 0);
  EXPECT_EQ(folder_.read("given.env"), container.substr(12, e));
  EXPECT_EQ(folder_.read("container.sig"), container.substr(16 + e));
  // Checked before the second call, which writes this very file. Its absence shows that a given
  // name is used instead of the derived one, not in addition to it.
  EXPECT_EQ(folder_.read("container.env"), "(missing)");
  ASSERT_EQ(KVRA_DivideEncryptFile(c.c_str(), nullptr, folder_.path("given.sig").c_str()), 0);
  EXPECT_EQ(folder_.read("container.env"), container.substr(12, e));
  EXPECT_EQ(folder_.read("given.sig"), container.substr(16 + e));
}

// The old export reads the peer's file with the low 16 bits of its size for the certificate's room: a PEM
// file of 65,535 bytes fits, one of 65,536 leaves no room at all.
TEST_F(FileSecurityTest, OldLayoutTakesThePeersFileUpTo65535Bytes) {
  folder_.write("plain", "old style");
  const std::string pem = folder_.read("recipient.pem");
  for (const size_t size : {size_t{65535}, size_t{65536}}) {
    std::string padded;
    while (padded.size() + pem.size() + 64 < size) padded += std::string(63, 'x') + "\n";
    // The loop above adds 64-byte lines while more than 64 bytes are still to fill, so between 1
    // and 64 remain here. Subtracting 1 for the line end therefore cannot go below zero, and the
    // total is exactly size. The certificate comes last, so a reader that stops early would not
    // find it.
    padded += std::string(size - pem.size() - padded.size() - 1, 'x') + "\n" + pem;
    ASSERT_EQ(padded.size(), size);
    folder_.write("padded.pem", padded);
    const i32 status = run(KVRA_EncryptFile_Old, {.peer = "padded.pem", .container = "old"});
    if (size == 65535) {
      ASSERT_EQ(status, 0);
      ASSERT_EQ(decrypt({.container = "old"}), 0);
      EXPECT_EQ(folder_.read("opened"), "old style");
    } else {
      // The low 16 bits of 65,536 are 0, while those of 65,535 are the whole number: one more byte
      // of padding takes the room from its largest value to nothing.
      EXPECT_EQ(status, HVE_ERR_BUFFER_TOO_SMALL);
    }
  }
}

// A certificate's length is 16-bit: one of 65,535 bytes goes through whole, and one of 65,536 is the
// engine's refusal.
TEST_F(FileSecurityTest, CertificatesOfUpTo65535BytesAreTaken) {
  // The size is tuned by the common name's bytes: up to 64 characters, of one byte or of three.
  const auto der_size = [&](int units, int name_bytes) {
    // Keeps the name within 64 characters by replacing three 'n' with one three-byte character,
    // which saves two characters each time. For 66 bytes, (66 - 63) / 2 = 1 wide character and 63
    // 'n' make 64 characters; for 67, two and 61 make 63.
    const int wide = name_bytes > 64 ? (name_bytes - 63) / 2 : 0;
    std::string name(static_cast<size_t>(name_bytes - 3 * wide), 'n');
    for (int i = 0; i < wide; ++i) name += "大";
    // Replaces the previous "large" files, so the files on disk belong to the latest call of
    // der_size().
    pki_.issue("large", "大", {.common_name = name, .padding_units = units});
    return static_cast<int>(folder_.read("large.der").size());
  };
  const int one = der_size(600, 1);
  const int unit = der_size(601, 1) - one;
  // First the coarse step: the whole units that fit below 65,535, from the measured size of one
  // unit. The name's bytes then fill what is left, which is less than one unit.
  const int units = 600 + (65535 - one) / unit;
  const int base = der_size(units, 1);
  ASSERT_LT(65535 - base, unit) << base;
  folder_.write("plain", "large");
  for (const int target : {65535, 65536}) {
    // base already includes a name of one byte, hence the 1 +. A DER length field can itself grow
    // as the name does, so the size is measured again and the test stops if the target was missed.
    ASSERT_EQ(der_size(units, 1 + target - base), target);
    const std::string der = folder_.read("large.der");
    const i32 expected = target == 65535 ? 0 : HVE_ERR_TOO_LARGE;
    EXPECT_EQ(encrypt({.peer = "large.der", .container = "sealed"}), expected) << target;
    EXPECT_EQ(KVRA_SaveCertToFile(KVRA_STORE_FILE, folder_.path("large.der").c_str(), nullptr,
                                  folder_.path("saved.der").c_str()),
              expected)
        << target;
    u16 length = 0;
    // The null buffer asks for the length alone, here from the key store and not from the
    // certificate's file. 65,535 is the largest value that the 16-bit length can return; 65,536
    // would come back as 0.
    EXPECT_EQ(KVRA_GetCertFromDevice(KVRA_STORE_FILE, folder_.path("large.p12").c_str(),
                                     support::gbk("大").c_str(), nullptr, &length),
              expected)
        << target;
    if (target == 65535) {
      EXPECT_EQ(length, 65535);
      EXPECT_EQ(folder_.read("saved.der"), der);
      // Written out from the recipient's side and given to run() directly, since decrypt() would
      // put the usual recipient's key in place of the large one.
      ASSERT_EQ(run(KVRA_DecryptFile, {.key = "large.p12",
                                       .key_password = "大",
                                       .peer = "sender.der",
                                       .container = "sealed",
                                       .plain = "opened"}),
                0);
      EXPECT_EQ(folder_.read("opened"), "large");
    }
  }
}

// Every export that reads or writes a file whole tells a file that comes up short from one that is whole: the
// reads by a file that holds less than its size says, the writes by a limit on the size of any file written.
TEST_F(FileSecurityTest, TellAShortReadOrWriteByItsCode) {
  folder_.write("plain", std::string(1000, 'p'));
  ASSERT_EQ(encrypt({}), 0);
  // A good split pair, needed by the case with a bad signature file: its envelope must read
  // properly for the signature's code to be reached.
  ASSERT_EQ(encrypt({.container = "envelope", .signature = "signature", .mode = KVRA_MODE_SPLIT}), 0);
  support::make_short_reading_file(folder_, "short");
  const auto path = [&](const char* name) { return folder_.path(name); };
  const auto digest = [&](decltype(&KVRA_Digest) function, const char* input, const char* output) {
    return [=] { return function(path(input).c_str(), path(output).c_str(), 0); };
  };
  const auto pem = [&](const char* input, const char* output) {
    return [=] { return KVRA_PEMEncode_File(path(input).c_str(), path(output).c_str()); };
  };
  const auto divide = [&](const char* container) {
    return [=] { return KVRA_DivideEncryptFile(path(container).c_str(), nullptr, nullptr); };
  };
  const auto encode = [&](const char* last_input) {
    return [=] {
      const std::string plain = path("plain");
      // Four inputs are whole and the fifth is the bad one, so the error must come from the last
      // read; an encoder that checked just its first inputs would be caught.
      return KVRA_Encode_TeskFile(plain.c_str(), plain.c_str(), plain.c_str(), plain.c_str(),
                                  path(last_input).c_str(), path("encoded").c_str());
    };
  };
  const LoopbackServer server(
      support::answering("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'a')));
  const auto stamp = [&](const char* input) {
    return [=, &server] {
      return KVRA_GetTimeStamp(server.url("/").c_str(), 0, 0, nullptr, path(input).c_str(),
                               path("stamp").c_str());
    };
  };
  const auto call = [&](Export function, const Call& arguments) {
    return [=, this] { return run(function, arguments); };
  };
  // The names are those of the sender's call, as with decrypt(), but the result is a closure for
  // the tables below.
  const auto opening = [&](const Call& arguments) { return call(KVRA_DecryptFile, arguments.reversed()); };

  struct Case {
    const char* what;
    std::function<i32()> call;
    i32 status;
  };
  // A file of 2 GiB has a size that no caller's number holds: sparse, it costs nothing.
  run_on_host(folder_, "truncate -s 2147483648 huge");
  // 2,147,483,648 is one more than the largest signed 32-bit number. It must give the same code as
  // the short file in every row, not a negative or truncated length.
  for (const char* bad : {"short", "huge"}) {
    const Case reads[] = {
        {"encrypt, plain", call(KVRA_EncryptFile, {.plain = bad}), ERR_READ_FILE},
        {"old, plain", call(KVRA_EncryptFile_Old, {.plain = bad}), ERR_READ_FILE},
        {"decrypt, container", opening({.container = bad}), ERR_READ_INPUT},
        {"decrypt, envelope", opening({.container = bad, .mode = KVRA_MODE_SPLIT}), ERR_READ_INPUT},
        {"decrypt, signature", opening({.container = "envelope", .signature = bad, .mode = KVRA_MODE_SPLIT}),
         ERR_READ_SIGNATURE},
        {"divide", divide(bad), ERR_READ_FILE},
        {"digest", digest(KVRA_Digest, bad, "digest"), ERR_READ_FILE},
        {"PEM digest", digest(KVRA_DigestPEM, bad, "digest"), ERR_READ_FILE},
        {"PEM text", pem(bad, "text"), ERR_READ_FILE},
        {"time stamp", stamp(bad), ERR_READ_FILE},
        {"encoder", encode(bad), ERR_READ_FILE}};
    for (const Case& read : reads) EXPECT_EQ(read.call(), read.status) << read.what << ", " << bad;
  }

#ifndef _WIN32
  // Each limit lets the files written before the one under test through whole: the time stamp's work file
  // holds the digest's PEM text.
  struct Limited {
    Case write;
    u64 limit;
  };
  // A limit of 8 is less than any digest, raw or as text; 200 is less than the envelopes, texts
  // and certificates written here, each of which carries or describes far more.
  const Limited writes[] = {
      {{"encrypt", call(KVRA_EncryptFile, {.container = "out"}), ERR_WRITE_OUTPUT}, 200},
      {{"encrypt, split", call(KVRA_EncryptFile, {.container = "out", .mode = KVRA_MODE_SPLIT}),
        ERR_WRITE_OUTPUT},
       200},
      {{"old", call(KVRA_EncryptFile_Old, {.container = "out"}), ERR_WRITE_OUTPUT}, 200},
      {{"old, split", call(KVRA_EncryptFile_Old, {.container = "out", .mode = KVRA_MODE_SPLIT}),
        ERR_WRITE_OUTPUT},
       200},
      {{"decrypt", opening({}), ERR_WRITE_FILE}, 200},
      {{"divide", divide("container"), ERR_WRITE_OUTPUT}, 200},
      {{"digest", digest(KVRA_Digest, "plain", "out"), ERR_WRITE_FILE}, 8},
      {{"PEM digest", digest(KVRA_DigestPEM, "plain", "out"), ERR_WRITE_FILE}, 8},
      {{"PEM text", pem("plain", "out"), ERR_WRITE_FILE}, 200},
      {{"time stamp", stamp("plain"), ERR_WRITE_FILE}, 200},
      {{"encoder", encode("plain"), ERR_WRITE_ENCODED}, 200},
      {{"certificate",
        [&] {
          return KVRA_SaveCertToFile(KVRA_STORE_FILE, path("recipient.pem").c_str(), nullptr,
                                     path("out").c_str());
        },
        ERR_SAVE_CERT},
       200}};
  for (const auto& [write, limit] : writes) {
    // The limit applies around this one call, and the unlimited repetition follows at once. It
    // proves that the arguments were good, so the code before it stands for the short write.
    EXPECT_EQ(support::with_file_size_limit(limit, write.call), write.status) << write.what;
    // Unlimited, the same call succeeds.
    EXPECT_EQ(write.call(), 0) << write.what;
  }
  // The last call to write "stamp" was the unlimited one, so the file must hold the server's whole
  // body of 1000 bytes and nothing of the attempt that was cut off.
  EXPECT_EQ(folder_.read("stamp"), std::string(1000, 'a'));
#endif
}

}  // namespace
