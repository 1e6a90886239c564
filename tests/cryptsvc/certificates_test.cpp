// The certificate, PEM, digest and password exports of the shipped library.

#include <Holvane.h>
#include <Kvracrpt.h>

#include <gmock/gmock.h>

#include <cstring>

#include "platform/types.h"

#ifdef _WIN32
#include "tests/support/box_watcher.h"
#endif
#include "tests/support/directory_server.h"
#include "tests/support/host.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pki.h"

namespace {

using support::gbk;
using support::Pki;
using support::TempFolder;

// These tests run the library's C exports on files in a temporary folder and compare what comes
// back with the files that the test PKI wrote there, with fixed texts, or with what the openssl
// program on the host says of the same files. GoogleTest builds the fixture anew for each test, so
// each starts with a fresh folder and a freshly issued "party" and can overwrite files or change
// the store's password without touching the next. A name given to the fixture's path and the same
// name in a host command mean the same file, which is how the library and openssl meet.
class CertificatesTest : public testing::Test {
 protected:
  CertificatesTest() : pki_(folder_) { pki_.issue("party", "口令"); }

  std::string path(const std::string& name) const { return folder_.path(name); }

  // Must stay declared before pki_: members are initialised in the order of declaration, and pki_
  // is built from this folder.
  TempFolder folder_;
  Pki pki_;
};

TEST_F(CertificatesTest, HandOutAStoresCertificateAndWhatItSays) {
  // The exports take the password in GBK, four bytes for these two characters, while the PKI was
  // given the source text unconverted.
  const std::string der = folder_.read("party.der"), store = path("party.p12"), password = gbk("口令");
  u16 length = 0;
  // Without a buffer the export only tells the length; the next call then gets a buffer of exactly
  // that size.
  ASSERT_EQ(KVRA_GetCertFromDevice(KVRA_STORE_FILE, store.c_str(), password.c_str(), nullptr, &length), 0);
  EXPECT_EQ(length, der.size());
  std::string buffer(length, '\0');
  ASSERT_EQ(KVRA_GetCertFromDevice(KVRA_STORE_FILE, store.c_str(), password.c_str(),
                                   reinterpret_cast<u8*>(buffer.data()), &length),
            0);
  EXPECT_EQ(buffer, der);

  // Old content longer than the certificate: a save that did not truncate the file would leave a
  // tail of "o" behind and fail the comparison.
  folder_.write("saved.der", std::string(5000, 'o'));
  ASSERT_EQ(
      KVRA_SaveCertToFile(KVRA_STORE_FILE, path("party.pem").c_str(), nullptr, path("saved.der").c_str()), 0);
  EXPECT_EQ(folder_.read("saved.der"), der);
  EXPECT_EQ(KVRA_SaveCertToFile(KVRA_STORE_FILE, store.c_str(), "wrong", path("other.der").c_str()),
            HVE_ERR_PASSWORD);

  TCertInfoRec info{};
  ASSERT_EQ(KVRA_GetCertInfo(KVRA_STORE_FILE, store.c_str(), password.c_str(), &info), 0);
  EXPECT_EQ(info.Version, 3);
  EXPECT_EQ(info.KeyBits, 2048);
  EXPECT_STREQ(info.SubjectName, "party");
  EXPECT_STREQ(info.IssuerName, "Test Root");
  EXPECT_STREQ(info.Subject, "CN=party,O=Yarnwick Tests,C=CN");
  // The 20 bytes of a SHA-1 as two hexadecimal digits each; the next check also needs a terminator
  // right after the 40th.
  EXPECT_EQ(info.UniqueIdLength, 40);
  EXPECT_EQ(std::string(info.UniqueId).size(), 40u);
  const std::string witness = run_on_host(folder_, "openssl x509 -in party.pem -noout -serial");
  EXPECT_THAT(witness, testing::HasSubstr("serial=" + std::string(info.SerialNumber)));

  auto engine = std::make_unique<HVE_CERT_INFO>();
  ASSERT_EQ(KVRA_GetCertInfoEx(KVRA_STORE_FILE, store.c_str(), password.c_str(), engine.get()), 0);
  EXPECT_STREQ(engine->notAfter, info.NotAfter);
  EXPECT_EQ(KVRA_GetCertInfo(KVRA_STORE_FILE, path("none").c_str(), nullptr, &info),
            HVE_ERR_STORE_UNREADABLE);
}

// Two dates that differ in every field, the later one after 2049 and so a GeneralizedTime, read as the
// openssl program reads them; the unique id is the SHA-1 of the DER, as openssl gives its fingerprint.
TEST_F(CertificatesTest, TellTheDatesAndTheUniqueIdAsOpenSslReadsThem) {
  pki_.issue("dated", "", {.not_before = "20210304050607Z", .not_after = "20510817193849Z"});
  TCertInfoRec info;
  // No byte starts as zero, so a field left unwritten or a text left unterminated shows up below.
  std::memset(&info, 'x', sizeof info);
  ASSERT_EQ(KVRA_GetCertInfo(KVRA_STORE_FILE, path("dated.der").c_str(), nullptr, &info), 0);
  // Deleting dashes, colons, spaces and the Z turns 2021-03-04 05:06:07Z into 20210304050607, the
  // form the record uses. The "--" keeps tr from reading its set, which begins with a dash, as an
  // option.
  const std::string dates = run_on_host(
      folder_, "openssl x509 -in dated.pem -noout -startdate -enddate -dateopt iso_8601 | tr -d -- '-: Z'");
  EXPECT_EQ(dates, "notBefore=20210304050607\nnotAfter=20510817193849\n");
  EXPECT_EQ("notBefore=" + std::string(info.NotBefore) + "\nnotAfter=" + std::string(info.NotAfter) + "\n",
            dates);

  const std::string fingerprint =
      run_on_host(folder_, "openssl x509 -in dated.pem -noout -fingerprint -sha1 | cut -d= -f2 | tr -d ':'");
  EXPECT_EQ(std::string(info.UniqueId) + "\n", fingerprint);
  EXPECT_EQ(info.UniqueIdLength, 40);
  EXPECT_STREQ(info.SubjectName, "dated");
}

// The file exports that cannot make their output say which, on both systems.
TEST_F(CertificatesTest, AnOutputInAMissingFolderIsAFailure) {
  folder_.write("data", "abc");
  // The failure depends on the backslash being taken as a folder separator; as an ordinary
  // character it would only name a new file in the folder that exists.
  const std::string input = path("data"), output = path("no folder\\out");
  EXPECT_EQ(KVRA_Digest(input.c_str(), output.c_str(), 0), ERR_WRITE_FILE);
  EXPECT_EQ(KVRA_DigestPEM(input.c_str(), output.c_str(), 0), ERR_WRITE_FILE);
  EXPECT_EQ(KVRA_PEMEncode_File(input.c_str(), output.c_str()), ERR_WRITE_FILE);
#ifdef _WIN32
  // The library's box tells the user why; someone at the desktop answers it.
  support::BoxWatcher user;
#endif
  EXPECT_EQ(KVRA_SaveCertToFile(KVRA_STORE_FILE, path("party.der").c_str(), nullptr, output.c_str()),
            ERR_SAVE_CERT);
#ifdef _WIN32
  EXPECT_THAT(user.shown(), testing::StartsWith("[信息] "));
#endif
}

TEST_F(CertificatesTest, CutsTheEnginesLongTextsAtACharacterBoundary) {
  // 64 characters of two bytes each, and so 128 bytes, more than the subject's name has room for after
  // "CN=" and the rest.
  std::string wide_name;
  for (int i = 0; i < 64; ++i) wide_name += "税";
  pki_.issue("wide", "", {.common_name = wide_name});
  TCertInfoRec info{};
  ASSERT_EQ(KVRA_GetCertInfo(KVRA_STORE_FILE, path("wide.der").c_str(), nullptr, &info), 0);
  // All 128 bytes of the name arrive here, and the whole subject below is 3 + 128 + 22 = 153
  // bytes, also uncut.
  EXPECT_STREQ(info.SubjectName, gbk(wide_name).c_str());
  std::string subject = gbk("CN=" + wide_name + ",O=Yarnwick Tests,C=CN");
  EXPECT_STREQ(info.Subject, subject.c_str());

  // An engine's text longer than its place: the whole subject, which runs on past 511 bytes through a
  // two-byte character that byte 511 would split.
  std::string odd_name = "a";
  // "CN=a" takes four bytes, so the two-byte characters after it start at even offsets.
  for (int i = 0; i < 63; ++i) odd_name += "税";
  pki_.issue("padded", "", {.common_name = odd_name, .padding_units = 6});
  ASSERT_EQ(KVRA_GetCertInfo(KVRA_STORE_FILE, path("padded.der").c_str(), nullptr, &info), 0);
  subject = info.Subject;
  // The first 511 bytes would end in half a character; that half is dropped too, which leaves 510.
  EXPECT_EQ(subject.size(), 510u);
  // The record still held the previous subject, where a two-byte character followed "CN="; the "a"
  // proves that it was replaced.
  EXPECT_EQ(subject.substr(0, 4), "CN=a");
  EXPECT_EQ(subject.substr(subject.size() - 2), gbk("税"));
}

TEST_F(CertificatesTest, DigestsAndPemTextOfFiles) {
  folder_.write("data", "abc");
  folder_.write("empty", "");
  ASSERT_EQ(KVRA_Digest(path("data").c_str(), path("digest").c_str(), 0), 0);
  folder_.write("digest.hex", run_on_host(folder_, "openssl dgst -sha256 -binary data | od -An -tx1"));
  EXPECT_EQ(run_on_host(folder_, "od -An -tx1 digest"), folder_.read("digest.hex"));
  // A nonzero value that must give the same digest as 0, whereas 1 is refused.
  ASSERT_EQ(KVRA_Digest(path("data").c_str(), path("digest2").c_str(), 0x00010000), 0);
  EXPECT_EQ(folder_.read("digest2"), folder_.read("digest"));
  EXPECT_EQ(KVRA_Digest(path("data").c_str(), path("digest3").c_str(), 1), HVE_ERR_ALGORITHM);
  EXPECT_EQ(KVRA_Digest(path("none").c_str(), path("digest3").c_str(), 0), ERR_READ_FILE);

  ASSERT_EQ(KVRA_DigestPEM(path("data").c_str(), path("digest.pem").c_str(), 0), 0);
  // 32 bytes make eleven groups of four characters, the last padded with one "=", then a line end
  // and no BEGIN or END lines.
  EXPECT_EQ(folder_.read("digest.pem"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=\r\n");

  // Files of no byte and of one, for which three bytes of text a byte would not be enough.
  for (const auto& [file, text] : {std::pair{"empty", ""}, {"one", "MQ==\r\n"}}) {
    if (std::string(file) == "one") folder_.write("one", "1");
    ASSERT_EQ(KVRA_PEMEncode_File(path(file).c_str(), path("out.pem").c_str()), 0);
    // A file that does not exist reads as "(missing)", so the empty text on the first pass proves
    // that an empty output was created.
    EXPECT_EQ(folder_.read("out.pem"), text);
  }
  // Bytes with the high bit set would expose an encoder that treats them as signed.
  const std::string large(100000, '\x80');
  folder_.write("large", large);
  ASSERT_EQ(KVRA_PEMEncode_File(path("large").c_str(), path("out.pem").c_str()), 0);
  EXPECT_EQ(run_on_host(folder_, "openssl base64 -d -in out.pem | cmp - large && echo same"), "same\n");
  EXPECT_EQ(KVRA_PEMEncode_File(path("none").c_str(), path("out.pem").c_str()), ERR_READ_FILE);

  char text[8];
  i32 length = 8;
  // The length goes in as the room, 8, and comes out as the 6 bytes written: four characters and
  // the line end. The decoder below gets all six and so has to pass over the line end.
  ASSERT_EQ(KVRA_PEMEncode(reinterpret_cast<const u8*>("ab"), 2, text, &length), 0);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "YWI=\r\n");
  u8 data[4];
  i32 data_length = 4;
  ASSERT_EQ(KVRA_PEMDecode(text, length, data, &data_length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(data_length)), "ab");
  // One byte less than the six needed is refused.
  length = 5;
  EXPECT_EQ(KVRA_PEMEncode(reinterpret_cast<const u8*>("ab"), 2, text, &length), HVE_ERR_BUFFER_TOO_SMALL);
}

TEST_F(CertificatesTest, ChangesAStoresPassword) {
  const std::string store = path("party.p12");
  // The refused attempt must leave the store as it was, since the next call still opens it with
  // the old password.
  EXPECT_EQ(KVRA_ChangePassword(KVRA_STORE_FILE, store.c_str(), nullptr, "new"), HVE_ERR_PASSWORD);
  // A null new password leaves a store that opens with an empty one.
  ASSERT_EQ(KVRA_ChangePassword(KVRA_STORE_FILE, store.c_str(), gbk("口令").c_str(), nullptr), 0);
  u16 length = 0;
  EXPECT_EQ(KVRA_GetCertFromDevice(KVRA_STORE_FILE, store.c_str(), "", nullptr, &length), 0);
  EXPECT_EQ(length, folder_.read("party.der").size());
}

TEST_F(CertificatesTest, LooksCertificatesUpInARealDirectory) {
  // Characters with a meaning in an LDAP filter. Put in unescaped, the name would close its own
  // clause and add "cn=*", which matches the other entries as well.
  const std::string tricky = "x*)(cn=*\\";
  pki_.issue("decoy", "");
  pki_.issue("large", "", {.bits = 4096, .padding_units = 20});
  pki_.issue("tricky", "");
  const std::string large = folder_.read("large.der");
  // Guards the premise: with a smaller certificate the lookup below would pass without trying a
  // large one.
  ASSERT_GT(large.size(), 2050u);
  const support::DirectoryServer directory(
      folder_,
      {{"decoy", folder_.read("decoy.der")}, {"申报 large", large}, {tricky, folder_.read("tricky.der")}});
  const std::string base = directory.url() + "/dc=yarnwick,dc=test";

  ASSERT_EQ(KVRA_GetCertFromCA(base.c_str(), tricky.c_str(), path("found.der").c_str()), 0);
  EXPECT_EQ(folder_.read("found.der"), folder_.read("tricky.der"));
  // This URL names no base, and the name goes in as GBK although the directory was given the
  // source text.
  ASSERT_EQ(KVRA_GetCertFromCA(directory.url().c_str(), gbk("申报 large").c_str(), path("found.der").c_str()),
            0);
  EXPECT_EQ(folder_.read("found.der"), large);
  // Taken literally, "*" names no entry; as a wildcard it would match all three.
  EXPECT_EQ(KVRA_GetCertFromCA(base.c_str(), "*", path("none.der").c_str()), HVE_ERR_NOT_FOUND);
  // The entry exists, so it is the saving that fails here, and this is the code for it.
  EXPECT_EQ(KVRA_GetCertFromCA(base.c_str(), "decoy", path("no folder\\found.der").c_str()),
            ERR_CONNECTION_BROKEN);
  EXPECT_EQ(folder_.read("none.der"), "(missing)");
  const std::string nobody = "ldap://127.0.0.1:" + std::to_string(support::unused_port());
  EXPECT_EQ(KVRA_GetCertFromCA(nobody.c_str(), "decoy", path("none.der").c_str()), HVE_ERR_DIRECTORY);
  EXPECT_EQ(KVRA_GetCertFromCA("http://127.0.0.1/", "decoy", path("none.der").c_str()), HVE_ERR_DIRECTORY);
}

}  // namespace
