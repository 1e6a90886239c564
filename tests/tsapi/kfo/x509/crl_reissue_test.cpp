// A revocation list that was read can be added to and signed again: here one that `openssl ca` made, read
// back by `openssl crl`.

#include <gmock/gmock.h>

#include "tests/support/hex.h"
#include "tests/support/host.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_answers.h"
#include "tests/tsapi/kfo/x509/certificates.h"
#include "tsapi/kfo/x509/crl_flat.h"

namespace kfo {
namespace {

using ::testing::HasSubstr;

class RevocationListReissue : public support::KfoTest {};

// A list of the revoked serials (openssl's -set_serial texts, such as 0x1234), signed by the CA of req.der
// and req.key with md5WithRSAEncryption, in list.der; the CA's key in ca.key as the library reads keys, its
// certificate in ca.pem.
void make_list(const support::TempFolder& folder, const std::vector<std::string>& serials) {
  support::openssl_req_certificate(folder, {});
  folder.write("ca.cnf",
               "[ca]\ndefault_ca = lists\n[lists]\ndatabase = index.txt\ncrlnumber = number\n"
               "certificate = ca.pem\nprivate_key = req.key\ndefault_md = md5\ndefault_crl_days = 30\n");
  std::string revoked;
  for (const std::string& serial : serials) revoked += " " + serial;
  support::run_on_host(
      folder,
      "openssl x509 -inform DER -in req.der -out ca.pem\n"
      "openssl rsa -in req.key -outform DER -traditional -out ca.key\n"
      ": >index.txt\necho 1000 >number\n"
      "for serial in" +
          revoked +
          "; do\n"
          "  openssl req -x509 -config req.cnf -key req.key -md5 -set_serial $serial -out $serial.pem\n"
          "  openssl ca -config ca.cnf -revoke $serial.pem\n"
          "done\n"
          "openssl ca -config ca.cnf -gencrl -out list.pem\n"
          "openssl crl -in list.pem -outform DER -out list.der");
}

// The serials of a list's entries in their order, as `openssl crl -text` prints them.
std::vector<std::string> serials_in(const std::string& text) {
  std::vector<std::string> serials;
  for (size_t at = text.find("Serial Number: "); at != std::string::npos;
       at = text.find("Serial Number: ", at)) {
    at += 15;
    serials.push_back(text.substr(at, text.find('\n', at) - at));
  }
  return serials;
}

// The new entry goes after the last one read however many there are: with three, a walk that stopped one
// entry short would put it in the place of the third.
TEST_F(RevocationListReissue, AnEntryAddedAfterAParseFollowsTheEntriesRead) {
  const struct {
    std::vector<std::string> revoked;
    std::vector<u8> added;
    std::vector<std::string> listed;
  } cases[] = {
      {{"0x1234", "0x123456"}, {0x0A, 0xBC}, {"1234", "123456", "0ABC"}},
      {{"0x01", "0x02", "0x03"}, {0x0A}, {"01", "02", "03", "0A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed.back());
    const support::TempFolder folder;
    make_list(folder, c.revoked);
    const std::string list = folder.read("list.der");

    u32 version = 0, uid = 0, parametersLength = 0;
    u8 parameters[1024];
    char n[kNameSlots][256], thisUpdate[64], nextUpdate[64];
    ASSERT_EQ(Crl_Parse(bytes_of(list).data(), size32(bytes_of(list)), &version, &uid, parameters,
                        &parametersLength, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10],
                        n[11], n[12], n[13], n[14], n[15], thisUpdate, nextUpdate),
              kOk)
        << support::logged();
    EXPECT_EQ(uid, kUidMd5WithRsa);
    ASSERT_EQ(Crl_Add_Revoked(c.added.data(), size32(c.added), "20260301000000", 0, 0, 0, ""), kOk);
    const u8 number[] = {0x10, 0x01};
    std::vector<u8> out(1 << 16);
    u32 length = 0;
    ASSERT_EQ(
        Crl_Finish(kCrlNumber, 0, "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", nullptr, 0,
                   number, sizeof number, folder.path("ca.key").c_str(), "", out.data(), &length),
        kOk)
        << support::logged();
    folder.write("again.der", std::string(text_of({out.data(), length})));

    const std::string text =
        support::run_on_host(folder, "openssl crl -inform DER -in again.der -CAfile ca.pem -noout -text");
    EXPECT_THAT(text, HasSubstr("verify OK"));
    EXPECT_THAT(text, HasSubstr("4097"));
    EXPECT_EQ(serials_in(text), c.listed);
  }
}

TEST_F(RevocationListReissue, AListReadBackIsSignedAgainByteForByte) {
  const u8 kNull[] = {0x05, 0x00}, serial[] = {0x01, 0x02}, number[] = {0x2C};
  ASSERT_EQ(Crl_Begin(1, kUidMd5WithRsa, kNull, 2, "CN", "Revoker", "", "", "", "", "", "", "", "", "", "",
                      "", "", "", "", "20260101000000", "20260201000000"),
            kOk);
  ASSERT_EQ(
      Crl_Add_Revoked(serial, sizeof serial, "20260110120000", kCrlEntryReason | kCrlEntryInvalidityDate,
                      kCrlEntryInvalidityDate, kReasonKeyCompromise, "20260105000000"),
      kOk);
  const auto finish = [&] {
    std::vector<u8> out(1 << 16);
    u32 length = 0;
    const u32 status =
        Crl_Finish(kCrlNumber, 0, "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", nullptr, 0,
                   number, sizeof number, testing::key_file().c_str(), "", out.data(), &length);
    out.resize(status == kOk ? length : 0);
    return out;
  };
  const std::vector<u8> first = finish();
  ASSERT_FALSE(first.empty()) << support::logged();
  u32 version = 0, uid = 0, parametersLength = 0;
  u8 parameters[1024];
  char n[kNameSlots][256], thisUpdate[64], nextUpdate[64];
  ASSERT_EQ(Crl_Parse(first.data(), size32(first), &version, &uid, parameters, &parametersLength, n[0], n[1],
                      n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                      n[15], thisUpdate, nextUpdate),
            kOk);
  EXPECT_EQ(support::to_hex(finish()), support::to_hex(first));
}

}  // namespace
}  // namespace kfo
