// The engine through its exports, with the openssl program as the witness of its formats.

#include <Holvane.h>

#include <gmock/gmock.h>

#include "platform/handle.h"
#include "platform/text.h"
#include "platform/types.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/file_access.h"
#include "tests/support/host.h"
#include "tests/support/pki.h"

namespace {

using support::gbk;
using support::Party;
using support::Pki;
using support::TempFolder;

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (handle_) HVE_ClearSession(handle_);
  }
  i32 open(const std::string& key, const std::string& password, const std::string& root = "") {
    return HVE_InitialSession(&handle_, HVE_STORE_FILE, key.c_str(), password.c_str(), 0, HVE_STORE_FILE,
                              root.c_str(), "");
  }
  HVE_SESSION get() const { return handle_; }
  HVE_SESSION& handle() { return handle_; }

 private:
  HVE_SESSION handle_ = nullptr;
};

std::vector<u8> bytes(std::string_view text) { return {text.begin(), text.end()}; }

const u8* data_of(const std::string& bytes) { return reinterpret_cast<const u8*>(bytes.data()); }
u16 size16(const std::string& bytes) { return static_cast<u16>(bytes.size()); }

// A certificate with what the test's PKI does not choose: its dates, version and serial, and names of any
// length and kind, the issuer's apart from the subject's. It needs no valid signature.
struct Made {
  long version = 2;
  std::string serial_hex = "0A";
  std::string not_before = "20260101000000Z", not_after = "20361231235959Z";
  // Each as (short name, UTF-8 value), in the order of the encoding.
  std::vector<std::pair<std::string, std::string>> subject = {{"CN", "made"}};
  std::vector<std::pair<std::string, std::string>> issuer = {{"CN", "issuer"}};
};

std::string make_certificate(const Made& made) {
  using Key = platform::Handle<EVP_PKEY, EVP_PKEY_free>;
  using Certificate = platform::Handle<X509, X509_free>;
  using Name = platform::Handle<X509_NAME, X509_NAME_free>;
  using Number = platform::Handle<BIGNUM, BN_free>;
  static const Key key(EVP_RSA_gen(2048));
  const auto name_of = [](const auto& entries) {
    Name name(X509_NAME_new());
    // As UTF8String without the mask, so that no upper bound of the attribute's applies.
    for (const auto& [type, value] : entries)
      X509_NAME_add_entry_by_txt(name.get(), type.c_str(), V_ASN1_UTF8STRING,
                                 reinterpret_cast<const u8*>(value.data()), static_cast<int>(value.size()),
                                 -1, 0);
    return name;
  };
  const Certificate certificate(X509_new());
  BIGNUM* serial = nullptr;
  BN_hex2bn(&serial, made.serial_hex.c_str());
  const Number owned_serial(serial);
  const Name subject = name_of(made.subject), issuer = name_of(made.issuer);
  if (!key || !certificate || !serial || X509_set_version(certificate.get(), made.version) != 1 ||
      !BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get())) ||
      ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate.get()), made.not_before.c_str()) != 1 ||
      ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate.get()), made.not_after.c_str()) != 1 ||
      X509_set_subject_name(certificate.get(), subject.get()) != 1 ||
      X509_set_issuer_name(certificate.get(), issuer.get()) != 1 ||
      X509_set_pubkey(certificate.get(), key.get()) != 1 ||
      X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
    throw std::runtime_error("cannot make the certificate");
  const int length = i2d_X509(certificate.get(), nullptr);
  std::string der(static_cast<size_t>(length), '\0');
  auto* next = reinterpret_cast<u8*>(der.data());
  i2d_X509(certificate.get(), &next);
  return der;
}

// "notBefore=Jan  5 08:15:20 2027 GMT" as "20270105081520".
std::string openssl_date(const std::string& line) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::string date = line.substr(line.find('=') + 1);
  char month[4] = {}, time[9] = {};
  int day = 0, year = 0;
  if (std::sscanf(date.c_str(), "%3s %d %8s %d", month, &day, time, &year) != 4) return "unread: " + line;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, static_cast<int>(kMonths.find(month) / 3 + 1), day);
  std::string hms(time);
  std::erase(hms, ':');
  return text + hms;
}

class HolvaneTest : public testing::Test {
 protected:
  HolvaneTest() : pki_(folder_) {}

  // A store's certificate, asked for its size first.
  std::string certificate(HVE_SESSION session, const std::string& file, const std::string& password = "") {
    u16 length = 0;
    EXPECT_EQ(HVE_GetSelfCertificate(session, HVE_STORE_FILE, folder_.path(file).c_str(), password.c_str(),
                                     nullptr, &length),
              HVE_OK);
    std::string der(length, '\0');
    EXPECT_EQ(HVE_GetSelfCertificate(session, HVE_STORE_FILE, folder_.path(file).c_str(), password.c_str(),
                                     reinterpret_cast<u8*>(der.data()), &length),
              HVE_OK);
    return der;
  }

  std::string seal(HVE_SESSION session, const std::string& plain, const std::string& recipient) {
    std::vector<u8> envelope(HVE_MAX_SEALED(plain.size()));
    i32 length = 0;
    EXPECT_EQ(HVE_Envelope(session, HVE_SEAL, reinterpret_cast<const u8*>(plain.data()),
                           static_cast<i32>(plain.size()), envelope.data(), &length,
                           reinterpret_cast<const u8*>(recipient.data()), static_cast<u16>(recipient.size())),
              HVE_OK);
    return {envelope.begin(), envelope.begin() + length};
  }

  // The envelope as `openssl cms` opens it with the key of the store "recipient".
  std::string opened_by_openssl(const std::string& envelope) {
    folder_.write("envelope.der", envelope);
    run_on_host(folder_,
                "openssl cms -decrypt -inform DER -in envelope.der -recip recipient.pem -inkey recipient.key "
                "-binary -out opened");
    return folder_.read("opened");
  }

  i32 open(HVE_SESSION session, const std::string& envelope, std::string* plain) {
    std::vector<u8> out(envelope.size());
    i32 length = 0;
    const i32 status = HVE_Envelope(session, HVE_OPEN, reinterpret_cast<const u8*>(envelope.data()),
                                    static_cast<i32>(envelope.size()), out.data(), &length, nullptr, 0);
    if (status == HVE_OK) plain->assign(out.begin(), out.begin() + length);
    return status;
  }

  TempFolder folder_;
  Pki pki_;
};

TEST_F(HolvaneTest, SealsWhatOpensslOpensAndOpensOnlyWhatIsWhole) {
  const Party recipient = pki_.issue("recipient", "收件人", {.bits = 4096});
  pki_.issue("other", "x");
  Session anyone, own, other;
  ASSERT_EQ(anyone.open("", ""), HVE_OK);
  ASSERT_EQ(own.open(folder_.path("recipient.p12"), gbk("收件人")), HVE_OK);
  ASSERT_EQ(other.open(folder_.path("other.p12"), "x"), HVE_OK);
  const std::string to_recipient = certificate(anyone.get(), "recipient.der");

  for (const std::string& plain :
       {std::string(), std::string("申报数据 DBF\0\r\n", 19), std::string(100000, 'q')}) {
    const std::string envelope = seal(anyone.get(), plain, to_recipient);
    EXPECT_LE(envelope.size(), HVE_MAX_SEALED(plain.size()));
    EXPECT_EQ(opened_by_openssl(envelope), plain);

    std::string opened;
    EXPECT_EQ(open(own.get(), envelope, &opened), HVE_OK);
    EXPECT_EQ(opened, plain);
    EXPECT_EQ(open(other.get(), envelope, &opened), HVE_ERR_ENVELOPE);
    EXPECT_EQ(open(anyone.get(), envelope, &opened), HVE_ERR_NO_KEY);
  }

  const std::string envelope = seal(anyone.get(), "plain text", to_recipient);
  for (size_t at : {size_t{5}, envelope.size() / 2, envelope.size() - 20, envelope.size() - 1}) {
    std::string changed = envelope;
    changed[at] ^= 0x01;
    std::string opened;
    EXPECT_EQ(open(own.get(), changed, &opened), HVE_ERR_ENVELOPE) << "at " << at;
  }
  std::string opened;
  EXPECT_EQ(open(own.get(), envelope.substr(0, envelope.size() - 1), &opened), HVE_ERR_ENVELOPE);
}

TEST_F(HolvaneTest, OpensWhatOpensslSeals) {
  pki_.issue("recipient", "pw");
  Session own;
  ASSERT_EQ(own.open(folder_.path("recipient.p12"), "pw"), HVE_OK);
  const std::string plain("feedback \0\r\n", 12);
  folder_.write("plain", plain);
  run_on_host(
      folder_,
      "openssl cms -encrypt -binary -aes-256-gcm -outform DER -recip recipient.pem -keyopt "
      "rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -keyopt rsa_mgf1_md:sha256 -in plain -out sealed");
  std::string opened;
  EXPECT_EQ(open(own.get(), folder_.read("sealed"), &opened), HVE_OK);
  EXPECT_EQ(opened, plain);
}

TEST_F(HolvaneTest, SignsAsOpensslVerifies) {
  const Party signer = pki_.issue("signer", "pw");
  Session session;
  ASSERT_EQ(session.open(folder_.path("signer.p12"), "pw"), HVE_OK);
  const std::string own = certificate(session.get(), "signer.p12", "pw");
  EXPECT_EQ(own, folder_.read("signer.der"));

  const std::vector<u8> data = bytes("the declaration");
  u8 signature[HVE_MAX_SIGNATURE];
  i32 length = 0;
  for (const u16 algorithm : {u16{HVE_ALG_SHA256_SIGN}, u16{HVE_ALG_SHA256}}) {
    ASSERT_EQ(HVE_SignData(session.get(), data.data(), 15, algorithm, signature, &length), HVE_OK);
    EXPECT_EQ(length, 256);
    folder_.write("data", "the declaration");
    folder_.write("signature", {reinterpret_cast<char*>(signature), static_cast<size_t>(length)});
    EXPECT_EQ(run_on_host(folder_, "openssl dgst -sha256 -verify signer.pub -signature signature data"),
              "Verified OK\n");
    EXPECT_EQ(HVE_VerifySignData(session.get(), data.data(), 15, algorithm, signature, length,
                                 reinterpret_cast<const u8*>(own.data()), static_cast<u16>(own.size())),
              HVE_OK);
  }
  signature[100] ^= 1;
  EXPECT_EQ(HVE_VerifySignData(session.get(), data.data(), 15, HVE_ALG_SHA256, signature, length,
                               reinterpret_cast<const u8*>(own.data()), static_cast<u16>(own.size())),
            HVE_ERR_SIGNATURE);
  EXPECT_EQ(HVE_SignData(session.get(), data.data(), 15, 1, signature, &length), HVE_ERR_ALGORITHM);
}

TEST_F(HolvaneTest, ReadsEachKindOfStoreAndSaysWhatIsWrongWithOne) {
  pki_.issue("party", "secret");
  folder_.write("garbage", "not a store");
  HVE_SESSION unused = nullptr;
  const std::string p12 = folder_.path("party.p12");
  EXPECT_EQ(HVE_InitialSession(&unused, HVE_STORE_FILE, p12.c_str(), "wrong", 0, HVE_STORE_FILE, "", ""),
            HVE_ERR_PASSWORD);
  EXPECT_EQ(HVE_InitialSession(&unused, 1, p12.c_str(), "secret", 0, HVE_STORE_FILE, "", ""),
            HVE_ERR_STORE_TYPE);
  EXPECT_EQ(HVE_InitialSession(&unused, HVE_STORE_FILE, folder_.path("garbage").c_str(), "", 0,
                               HVE_STORE_FILE, "", ""),
            HVE_ERR_STORE_UNREADABLE);
  EXPECT_EQ(unused, nullptr);

  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  const std::string der = folder_.read("party.der");
  EXPECT_EQ(certificate(session.get(), "party.pem"), der);
  EXPECT_EQ(certificate(session.get(), "party.p12", "secret"), der);
  u16 length = 10;
  u8 small[10];
  EXPECT_EQ(HVE_GetSelfCertificate(session.get(), HVE_STORE_FILE, folder_.path("party.der").c_str(), "",
                                   small, &length),
            HVE_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, der.size());
  u8 signature[HVE_MAX_SIGNATURE];
  i32 signature_length = 0;
  EXPECT_EQ(HVE_SignData(session.get(), small, 1, HVE_ALG_SHA256, signature, &signature_length),
            HVE_ERR_NO_KEY);
}

TEST_F(HolvaneTest, TrustsTheRootsChainsAndTheDatesOnlyWhenAskedTo) {
  pki_.issue("good", "");
  pki_.issue("stranger", "", {.by_stranger = true});
  pki_.issue("expired", "", {.valid_from_days = -30, .valid_until_days = -1});
  pki_.issue("future", "", {.valid_from_days = 10, .valid_until_days = 20});
  Session session;
  ASSERT_EQ(session.open("", "", folder_.path("root.pem")), HVE_OK);
  const auto verify = [&](const std::string& name) {
    const std::string der = folder_.read(name + ".der");
    return HVE_VerifyCertificate(session.get(), reinterpret_cast<const u8*>(der.data()),
                                 static_cast<u16>(der.size()));
  };
  EXPECT_EQ(verify("good"), HVE_OK);
  EXPECT_EQ(verify("stranger"), HVE_ERR_UNTRUSTED);
  EXPECT_EQ(verify("expired"), HVE_OK);
  ASSERT_EQ(HVE_SetConfiguration(session.get(), HVE_CONFIG_CHECK_DATES), HVE_OK);
  EXPECT_EQ(verify("good"), HVE_OK);
  EXPECT_EQ(verify("expired"), HVE_ERR_EXPIRED);
  EXPECT_EQ(verify("future"), HVE_ERR_EXPIRED);

  Session without_roots;
  ASSERT_EQ(without_roots.open("", ""), HVE_OK);
  const std::string der = folder_.read("good.der");
  EXPECT_EQ(HVE_VerifyCertificate(without_roots.get(), reinterpret_cast<const u8*>(der.data()),
                                  static_cast<u16>(der.size())),
            HVE_ERR_UNTRUSTED);
}

TEST_F(HolvaneTest, ChangesAPasswordAndKeepsTheOldStoreOnAFailure) {
  pki_.issue("party", "old");
  const std::string store = folder_.path("party.p12"), before = folder_.read("party.p12");
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  EXPECT_EQ(HVE_ChangePassword(session.get(), HVE_STORE_FILE, store.c_str(), "wrong", "new"),
            HVE_ERR_PASSWORD);
  EXPECT_EQ(folder_.read("party.p12"), before);
  ASSERT_EQ(HVE_ChangePassword(session.get(), HVE_STORE_FILE, store.c_str(), "old", gbk("新口令").c_str()),
            HVE_OK);
  EXPECT_EQ(folder_.list(""), (std::vector<std::string>{"party.der", "party.key", "party.p12", "party.pem",
                                                        "party.pub", "root.der", "root.pem"}));
  Session reopened, refused;
  EXPECT_EQ(reopened.open(store, gbk("新口令")), HVE_OK);
  EXPECT_EQ(refused.open(store, "old"), HVE_ERR_PASSWORD);
  EXPECT_TRUE(support::is_for_its_owner_alone(folder_, "party.p12"));
  run_on_host(folder_, "openssl pkcs12 -in party.p12 -passin pass:新口令 -noout");
}

TEST_F(HolvaneTest, DescribesACertificateInGbkCutToItsFields) {
  const std::string long_name = "申报企业" + std::string(56, 'n');  // 64 characters, 72 bytes in GBK
  pki_.issue("party", "", {.common_name = long_name});
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  const std::string der = folder_.read("party.der");
  auto info = std::make_unique<HVE_CERT_INFO>();
  ASSERT_EQ(HVE_GetCertInfo(session.get(), reinterpret_cast<const u8*>(der.data()),
                            static_cast<u16>(der.size()), info.get()),
            HVE_OK);
  EXPECT_EQ(info->version, 3);
  EXPECT_EQ(info->publicKeyBits, 2048);
  EXPECT_STREQ(info->signatureAlgorithm, "sha256WithRSAEncryption");
  EXPECT_STREQ(info->publicKeyAlgorithm, "rsaEncryption");
  EXPECT_STREQ(info->subjectCommonName, gbk(long_name).c_str());
  EXPECT_STREQ(info->issuerCommonName, "Test Root");
  EXPECT_STREQ(info->subjectOrganization, "Yarnwick Tests");
  EXPECT_STREQ(info->subject, gbk("CN=" + long_name + ",O=Yarnwick Tests,C=CN").c_str());
  EXPECT_EQ(std::string(info->notAfter).size(), 14u);
  EXPECT_TRUE(platform::parse_integer<u64>(info->notAfter).has_value()) << info->notAfter;
  const std::string witness =
      run_on_host(folder_, "openssl x509 -in party.pem -noout -serial -fingerprint -sha1");
  EXPECT_THAT(witness, testing::HasSubstr("serial=" + std::string(info->serialNumber) + "\n"));

  char id[41];
  u16 id_length = 40;
  ASSERT_EQ(HVE_GetCertUniqueID(session.get(), reinterpret_cast<const u8*>(der.data()),
                                static_cast<u16>(der.size()), id, &id_length),
            HVE_OK);
  std::string fingerprint = witness.substr(witness.find('=', witness.find("Fingerprint")) + 1);
  std::erase(fingerprint, ':');
  std::erase(fingerprint, '\n');
  EXPECT_EQ(std::string(id, id_length), fingerprint);
  id_length = 39;
  EXPECT_EQ(HVE_GetCertUniqueID(session.get(), reinterpret_cast<const u8*>(der.data()),
                                static_cast<u16>(der.size()), id, &id_length),
            HVE_ERR_BUFFER_TOO_SMALL);
}

TEST_F(HolvaneTest, DigestsAndPemTextFollowTheirStandards) {
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  u8 digest[32];
  i32 length = 32;
  ASSERT_EQ(HVE_Digest(session.get(), bytes("abc").data(), 3, 0x00010003, digest, &length), HVE_OK);
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(digest), 32),
      std::string("\xba\x78\x16\xbf\x8f\x01\xcf\xea\x41\x41\x40\xde\x5d\xae\x22\x23\xb0\x03\x61\xa3\x96\x17"
                  "\x7a\x9c\xb4\x10\xff\x61\xf2\x00\x15\xad",
                  32));
  length = 31;
  EXPECT_EQ(HVE_Digest(session.get(), bytes("abc").data(), 3, HVE_ALG_SHA256, digest, &length),
            HVE_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 32);
  EXPECT_EQ(HVE_Digest(session.get(), bytes("abc").data(), 3, 5, digest, &length), HVE_ERR_ALGORITHM);
  EXPECT_EQ(HVE_Digest(session.get(), bytes("abc").data(), 3, 0x0103, digest, &length), HVE_ERR_ALGORITHM);

  const std::string data(100, '\xFF');
  const std::string line = std::string(64, '/') + "\r\n";
  for (const auto& [plain, text] :
       std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                        {"a", "YQ==\r\n"},
                                                        {"ab", "YWI=\r\n"},
                                                        {data.substr(0, 48), line},
                                                        {data, line + line + "/////w==\r\n"}}) {
    i32 text_length = 0;
    ASSERT_EQ(HVE_PEMEncode(session.get(), reinterpret_cast<const u8*>(plain.data()),
                            static_cast<i32>(plain.size()), nullptr, &text_length),
              HVE_OK);
    std::string encoded(static_cast<size_t>(text_length), '?');
    ASSERT_EQ(HVE_PEMEncode(session.get(), reinterpret_cast<const u8*>(plain.data()),
                            static_cast<i32>(plain.size()), encoded.data(), &text_length),
              HVE_OK);
    EXPECT_EQ(encoded, text);
    std::vector<u8> decoded(plain.size() + 1);
    i32 decoded_length = static_cast<i32>(decoded.size());
    ASSERT_EQ(HVE_PEMDecode(session.get(), text.data(), static_cast<i32>(text.size()), decoded.data(),
                            &decoded_length),
              HVE_OK);
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + decoded_length), plain);
  }
  for (const std::string bad : {"YQ=", "Y Q==", "YQ==YQ==", "YQ=a", "Y===", "====", "-----BEGIN X-----"}) {
    u8 out[16];
    i32 out_length = sizeof out;
    EXPECT_EQ(HVE_PEMDecode(session.get(), bad.data(), static_cast<i32>(bad.size()), out, &out_length),
              HVE_ERR_PARAMETER)
        << bad;
  }
}

TEST_F(HolvaneTest, SessionsRunOnSeveralThreadsAtOnce) {
  pki_.issue("party", "pw");
  const std::string recipient = folder_.read("party.der");
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::atomic<int> opened{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      Session session;
      if (session.open(folder_.path("party.p12"), "pw") != HVE_OK) return;
      for (int i = 0; i < 5; ++i) {
        std::string plain = "message " + std::to_string(i), back;
        if (open(session.get(), seal(session.get(), plain, recipient), &back) == HVE_OK && back == plain)
          ++opened;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(opened, 20);
}

TEST_F(HolvaneTest, GivesTheDatesAsOpensslReadsThem) {
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  // Every field of a date apart from the others; a month at each end of the year; both kinds of DER time.
  const std::pair<const char*, const char*> dates[] = {
      {"20270105081520Z", "20491231235958Z"},
      {"19991201000000Z", "20500131120000Z"},
  };
  for (const auto& [not_before, not_after] : dates) {
    SCOPED_TRACE(not_before);
    const std::string der = make_certificate({.not_before = not_before, .not_after = not_after});
    folder_.write("dated.der", der);
    const std::string witness = run_on_host(folder_, "openssl x509 -inform DER -in dated.der -noout -dates");
    const size_t line_break = witness.find('\n');
    ASSERT_NE(line_break, std::string::npos) << witness;
    const std::string before = openssl_date(witness.substr(0, line_break));
    const std::string after = openssl_date(witness.substr(line_break + 1));
    EXPECT_EQ(before, std::string(not_before, 14));
    EXPECT_EQ(after, std::string(not_after, 14));

    auto info = std::make_unique<HVE_CERT_INFO>();
    std::memset(info.get(), 0xCC, sizeof *info);
    ASSERT_EQ(HVE_GetCertInfo(session.get(), data_of(der), size16(der), info.get()), HVE_OK);
    EXPECT_STREQ(info->notBefore, before.c_str());
    EXPECT_STREQ(info->notAfter, after.c_str());
  }
}

// Each text longer than its field keeps its beginning, cut where a GBK character ends; the subject and the
// issuer are told apart.
TEST_F(HolvaneTest, DescribesACertificateWhoseTextsOutgrowTheirFields) {
  std::string tax, units;
  for (int i = 0; i < 200; ++i) tax += "税";
  const std::string unit(11000, 'u');
  Made made{.version = 0, .serial_hex = std::string(120, '9') + "ABCDEF12"};
  made.subject = {{"C", "CN"}, {"O", tax.substr(0, 3 * 130)}, {"OU", unit}, {"OU", unit}, {"CN", tax}};
  made.issuer = {{"O", "签发单位"}, {"CN", std::string(300, 'i')}};
  const std::string der = make_certificate(made);
  folder_.write("long.der", der);
  std::string witness = run_on_host(folder_, "openssl x509 -inform DER -in long.der -noout -serial");
  for (size_t at; (at = witness.find("\\\n")) != std::string::npos;) witness.erase(at, 2);  // its line breaks

  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  auto info = std::make_unique<HVE_CERT_INFO>();
  ASSERT_EQ(HVE_GetCertInfo(session.get(), data_of(der), size16(der), info.get()), HVE_OK);
  EXPECT_EQ(info->version, 1);
  EXPECT_EQ(witness, "serial=" + std::string(120, '9') + "ABCDEF12\n");
  EXPECT_EQ(std::string(info->serialNumber), std::string(120, '9') + "ABCDEF1");
  EXPECT_EQ(std::string(info->subjectCommonName), gbk(tax.substr(0, 3 * 127)));
  EXPECT_EQ(std::string(info->subjectOrganization), gbk(tax.substr(0, 3 * 127)));
  EXPECT_EQ(std::string(info->issuerCommonName), std::string(255, 'i'));
  const std::string whole =
      "CN=" + tax + ",OU=" + unit + ",OU=" + unit + ",O=" + tax.substr(0, 3 * 130) + ",C=CN";
  EXPECT_EQ(std::string(info->subject), gbk(whole).substr(0, sizeof info->subject - 1));
}

TEST_F(HolvaneTest, AUniqueIdEndsInItsNulAndNeedsRoomForFortyCharacters) {
  pki_.issue("party", "");
  const std::string der = folder_.read("party.der");
  folder_.write("party.crt", der);
  std::string fingerprint =
      run_on_host(folder_, "openssl x509 -inform DER -in party.crt -noout -fingerprint -sha1");
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  std::erase(fingerprint, ':');
  std::erase(fingerprint, '\n');
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);

  u16 length = 0;
  EXPECT_EQ(HVE_GetCertUniqueID(session.get(), data_of(der), size16(der), nullptr, &length), HVE_OK);
  EXPECT_EQ(length, 40);
  char id[42];
  std::memset(id, 0xCC, sizeof id);
  length = 39;
  EXPECT_EQ(HVE_GetCertUniqueID(session.get(), data_of(der), size16(der), id, &length),
            HVE_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 40);
  EXPECT_EQ(std::string(id, sizeof id), std::string(sizeof id, '\xCC'));
  length = 40;
  ASSERT_EQ(HVE_GetCertUniqueID(session.get(), data_of(der), size16(der), id, &length), HVE_OK);
  EXPECT_EQ(length, 40);
  EXPECT_EQ(std::string(id, 42), fingerprint + std::string("\0\xCC", 2));
}

// What each function that hands out bytes does with a buffer of exactly the room needed, one byte short, and
// none.
TEST_F(HolvaneTest, HandsOutBytesIntoExactlyTheirRoomAndNotOneByteLess) {
  pki_.issue("party", "");
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  const std::string der = folder_.read("party.der"), store = folder_.path("party.der");
  const std::string plain(50, 'p');
  std::string text;
  for (int i = 0; i < 16; ++i) text += "cHBw";
  text += "\r\ncHA=\r\n";
  // (what is handed out, a call with a buffer and a length that it takes and sets)
  using Call = std::function<i32(u8*, i32*)>;
  const auto narrow = [](auto call) {
    return [call](u8* buffer, i32* length) {
      u16 short_length = static_cast<u16>(*length);
      const i32 status = call(buffer, &short_length);
      *length = short_length;
      return status;
    };
  };
  const std::pair<std::string, Call> calls[] = {
      {der, narrow([&](u8* buffer, u16* length) {
         return HVE_GetSelfCertificate(session.get(), HVE_STORE_FILE, store.c_str(), "", buffer, length);
       })},
      {std::string(32, '?'),
       [&](u8* buffer, i32* length) {
         return HVE_Digest(session.get(), data_of(plain), 50, HVE_ALG_SHA256, buffer, length);
       }},
      {text,
       [&](u8* buffer, i32* length) {
         return HVE_PEMEncode(session.get(), data_of(plain), 50, reinterpret_cast<char*>(buffer), length);
       }},
      {plain,
       [&](u8* buffer, i32* length) {
         return HVE_PEMDecode(session.get(), text.data(), static_cast<i32>(text.size()), buffer, length);
       }},
  };
  for (const auto& [expected, call] : calls) {
    SCOPED_TRACE(expected.size());
    const i32 room = static_cast<i32>(expected.size());
    i32 length = 0;
    EXPECT_EQ(call(nullptr, &length), HVE_OK);
    EXPECT_EQ(length, room);
    length = 1;
    EXPECT_EQ(call(nullptr, &length), HVE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, room);

    std::string buffer(expected.size() + 1, '\xCC');
    length = room - 1;
    EXPECT_EQ(call(reinterpret_cast<u8*>(buffer.data()), &length), HVE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, room);
    EXPECT_EQ(buffer, std::string(expected.size() + 1, '\xCC'));
    length = room;
    ASSERT_EQ(call(reinterpret_cast<u8*>(buffer.data()), &length), HVE_OK);
    EXPECT_EQ(length, room);
    if (expected != std::string(32, '?')) {
      EXPECT_EQ(buffer, expected + '\xCC');
    }
    EXPECT_EQ(buffer.back(), '\xCC');
  }
}

// Plain bytes that show where each one went.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + i * 7 % 251);
  return bytes;
}

constexpr char kOaep[] =
    "-keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -keyopt rsa_mgf1_md:sha256";

// The content's length takes one to three bytes of DER at these sizes, and each side of each step.
TEST_F(HolvaneTest, SealsAndOpensEachLengthOfALength) {
  pki_.issue("recipient", "pw");
  Session own;
  ASSERT_EQ(own.open(folder_.path("recipient.p12"), "pw"), HVE_OK);
  const std::string to_recipient = folder_.read("recipient.der");
  for (const size_t size :
       {size_t{1}, size_t{127}, size_t{128}, size_t{255}, size_t{256}, size_t{65535}, size_t{65536}}) {
    SCOPED_TRACE(size);
    const std::string plain = pattern(size);
    const std::string envelope = seal(own.get(), plain, to_recipient);
    EXPECT_EQ(opened_by_openssl(envelope), plain);
    std::string opened;
    EXPECT_EQ(open(own.get(), envelope, &opened), HVE_OK);
    EXPECT_EQ(opened, plain);
  }
}

// Lengths of four bytes: the envelope has more than 16 MiB, and so has its content.
TEST_F(HolvaneTest, SealsAndOpensAnEnvelopeOfMoreThan16MiB) {
  pki_.issue("recipient", "pw");
  Session own;
  ASSERT_EQ(own.open(folder_.path("recipient.p12"), "pw"), HVE_OK);
  const std::string plain = pattern(size_t{1} << 24);
  const std::string envelope = seal(own.get(), plain, folder_.read("recipient.der"));
  ASSERT_GT(envelope.size(), plain.size());
  EXPECT_EQ(envelope.substr(0, 2), "\x30\x84");
  folder_.write("envelope.der", envelope);
  folder_.write("plain", plain);
  EXPECT_EQ(run_on_host(folder_,
                        "openssl cms -decrypt -inform DER -in envelope.der -recip recipient.pem -inkey "
                        "recipient.key -binary -out opened && cmp opened plain"),
            "");
  std::string opened;
  EXPECT_EQ(open(own.get(), envelope, &opened), HVE_OK);
  EXPECT_TRUE(opened == plain);

  run_on_host(folder_,
              std::string("openssl cms -encrypt -binary -aes-256-gcm -outform DER -recip recipient.pem ") +
                  kOaep + " -in plain -out sealed");
  const std::string sealed = folder_.read("sealed");
  EXPECT_EQ(sealed.substr(0, 2), "\x30\x84");
  EXPECT_EQ(open(own.get(), sealed, &opened), HVE_OK);
  EXPECT_TRUE(opened == plain);
}

// GCM deciphers before the tag tells that the envelope was changed: what it deciphered must not stay.
TEST_F(HolvaneTest, AChangedEnvelopeLeavesNoneOfItsDecipheredBytes) {
  pki_.issue("recipient", "pw");
  Session own;
  ASSERT_EQ(own.open(folder_.path("recipient.p12"), "pw"), HVE_OK);
  const std::string plain = pattern(300);
  const std::string envelope = seal(own.get(), plain, folder_.read("recipient.der"));
  for (const size_t at : {envelope.size() - 1, envelope.size() - 18 - 1, envelope.size() - 18 - 300}) {
    SCOPED_TRACE(at);
    std::string changed = envelope;
    changed[at] ^= 0x20;
    std::vector<u8> out(changed.size(), 0xCC);
    i32 length = -7;
    EXPECT_EQ(HVE_Envelope(own.get(), HVE_OPEN, data_of(changed), static_cast<i32>(changed.size()),
                           out.data(), &length, nullptr, 0),
              HVE_ERR_ENVELOPE);
    EXPECT_EQ(length, -7);
    size_t kept = 0;
    for (size_t i = 0; i < plain.size(); ++i) kept += out[i] == static_cast<u8>(plain[i]);
    EXPECT_EQ(kept, 0u);
  }
}

// An envelope of this engine's made wrong in one place at a time, each a place that only one check reads.
TEST_F(HolvaneTest, OpensOnlyAnEnvelopeOfItsOwnFormat) {
  pki_.issue("recipient", "pw");
  Session own;
  ASSERT_EQ(own.open(folder_.path("recipient.p12"), "pw"), HVE_OK);
  const std::string plain = pattern(20);
  const std::string envelope = seal(own.get(), plain, folder_.read("recipient.der"));
  // SEQUENCE, the type, [0] and SEQUENCE, each with a length of two bytes, then the version.
  ASSERT_EQ(envelope.substr(0, 2), "\x30\x82");
  ASSERT_EQ(envelope.substr(17, 2), "\xA0\x82");
  ASSERT_EQ(envelope.substr(21, 2), "\x30\x82");
  ASSERT_EQ(envelope.substr(25, 4), std::string("\x02\x01\x00\x31", 4));
  const auto with = [&](std::string_view found, size_t offset, char value) {
    std::string changed = envelope;
    const size_t at = changed.find(found);
    EXPECT_NE(at, std::string::npos);
    changed[at + offset] = value;
    return changed;
  };
  // One byte more inside the fields: their three lengths of two bytes grow by one.
  const auto grown = [](std::string changed) {
    for (const size_t length_at : {size_t{2}, size_t{19}, size_t{23}}) {
      const u32 length =
          u32{static_cast<u8>(changed[length_at])} << 8 | static_cast<u8>(changed[length_at + 1]);
      changed[length_at] = static_cast<char>((length + 1) >> 8);
      changed[length_at + 1] = static_cast<char>((length + 1) & 0xFF);
    }
    return changed;
  };
  std::string long_version = envelope;
  long_version.replace(25, 3, std::string("\x02\x81\x01\x00", 4));
  long_version = grown(long_version);
  // A nonce of 13 bytes, whose first 12 are the right ones; the lengths of one byte around it grow by one:
  // the content's, the algorithm's and its parameters'.
  std::string long_nonce = envelope;
  const size_t aes = long_nonce.find("\x60\x86\x48\x01\x65\x03\x04\x01\x2E");
  const size_t data = long_nonce.find("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01");
  ASSERT_EQ(long_nonce.substr(aes + 11, 2), "\x04\x0C");
  long_nonce.insert(aes + 13 + 12, 1, '\0');
  for (const size_t length_at : {aes + 12, aes + 10, aes - 3, data - 3}) ++long_nonce[length_at];
  long_nonce = grown(long_nonce);
  const std::pair<const char*, std::string> changes[] = {
      {"a byte after it", envelope + '\0'},
      {"a length with a leading zero", "\x30\x83" + std::string(1, '\0') + envelope.substr(2)},
      {"a short length in the long form", long_version},
      {"version 1", with(std::string("\x02\x01\x00\x31", 4), 2, '\x01')},
      {"another content type", with("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01\x17", 10, '\x02')},
      {"content that is not data", with("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 8, '\x02')},
      {"AES-256-CBC", with("\x60\x86\x48\x01\x65\x03\x04\x01\x2E", 8, '\x2A')},
      {"a tag of 12 bytes", with("\x02\x01\x10\x80", 2, '\x0C')},
      {"a nonce of 13 bytes", long_nonce},
  };
  for (const auto& [change, changed] : changes) {
    std::string opened;
    EXPECT_EQ(open(own.get(), changed, &opened), HVE_ERR_ENVELOPE) << change;
  }
  std::string opened;
  EXPECT_EQ(open(own.get(), envelope, &opened), HVE_OK);
}

// The recipient's name is the whole of its issuer's, so a long one finds the bound.
TEST_F(HolvaneTest, AnEnvelopeIsAtMost4096BytesLongerThanItsContent) {
  Session anyone;
  ASSERT_EQ(anyone.open("", ""), HVE_OK);
  const std::string plain = pattern(10);
  std::vector<u8> envelope(HVE_MAX_SEALED(plain.size()) + 1);
  const auto seal_for = [&](size_t name_length, i32* length) {
    const std::string recipient = make_certificate({.issuer = {{"CN", std::string(name_length, 'i')}}});
    std::fill(envelope.begin(), envelope.end(), 0xCC);
    return HVE_Envelope(anyone.get(), HVE_SEAL, data_of(plain), 10, envelope.data(), length,
                        data_of(recipient), size16(recipient));
  };
  i32 length = 0;
  ASSERT_EQ(seal_for(3000, &length), HVE_OK);
  const size_t overhead = static_cast<size_t>(length) - plain.size();
  ASSERT_LT(overhead, size_t{HVE_MAX_ENVELOPE_OVERHEAD});
  const size_t longest = 3000 + HVE_MAX_ENVELOPE_OVERHEAD - overhead;
  ASSERT_EQ(seal_for(longest, &length), HVE_OK);
  EXPECT_EQ(length, HVE_MAX_SEALED(10));
  EXPECT_EQ(envelope.back(), 0xCC);
  length = -7;
  EXPECT_EQ(seal_for(longest + 1, &length), HVE_ERR_TOO_LARGE);
  EXPECT_EQ(length, -7);
  EXPECT_EQ(std::count(envelope.begin(), envelope.end(), 0xCC), static_cast<long>(envelope.size()));
}

// A recipient is found by its issuer and serial number and by the key transport this engine uses.
TEST_F(HolvaneTest, EachRecipientOfAnOpensslEnvelopeOpensItsOwn) {
  pki_.issue("first", "pw");
  pki_.issue("second", "pw");
  Session first, second;
  ASSERT_EQ(first.open(folder_.path("first.p12"), "pw"), HVE_OK);
  ASSERT_EQ(second.open(folder_.path("second.p12"), "pw"), HVE_OK);
  const std::string plain("two recipients\0", 15);
  folder_.write("plain", plain);
  const std::string encrypt = "openssl cms -encrypt -binary -aes-256-gcm -outform DER -in plain";
  run_on_host(folder_, encrypt + " -recip first.pem " + kOaep + " -recip second.pem " + kOaep + " -out both");
  // The first's name under PKCS#1 v1.5 key transport comes before its own under OAEP.
  run_on_host(folder_, encrypt + " -recip first.pem -recip first.pem " + kOaep + " -out either");
  run_on_host(folder_, encrypt + " -recip first.pem -out old_padding");

  for (Session* session : {&first, &second}) {
    std::string opened;
    EXPECT_EQ(open(session->get(), folder_.read("both"), &opened), HVE_OK);
    EXPECT_EQ(opened, plain);
  }
  std::string opened;
  EXPECT_EQ(open(first.get(), folder_.read("either"), &opened), HVE_OK);
  EXPECT_EQ(opened, plain);
  EXPECT_EQ(open(second.get(), folder_.read("either"), &opened), HVE_ERR_ENVELOPE);
  EXPECT_EQ(open(first.get(), folder_.read("old_padding"), &opened), HVE_ERR_ENVELOPE);
}

TEST_F(HolvaneTest, AnyCipherParameterSealsTheSameWay) {
  pki_.issue("recipient", "pw");
  Session own;
  ASSERT_EQ(own.open(folder_.path("recipient.p12"), "pw"), HVE_OK);
  const std::string recipient = folder_.read("recipient.der"), plain = pattern(40);
  for (const u32 parameter : {0u, 1u, 3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(parameter);
    std::vector<u8> envelope(HVE_MAX_SEALED(plain.size()));
    i32 length = 0;
    ASSERT_EQ(HVE_EnvelopeEx(own.get(), HVE_SEAL, data_of(plain), 40, envelope.data(), &length,
                             data_of(recipient), size16(recipient), parameter),
              HVE_OK);
    EXPECT_EQ(opened_by_openssl({reinterpret_cast<char*>(envelope.data()), static_cast<size_t>(length)}),
              plain);
    std::vector<u8> out(static_cast<size_t>(length));
    i32 out_length = 0;
    ASSERT_EQ(HVE_EnvelopeEx(own.get(), HVE_OPEN, envelope.data(), length, out.data(), &out_length, nullptr,
                             0, parameter),
              HVE_OK);
    EXPECT_EQ(std::string(out.begin(), out.begin() + out_length), plain);
  }
}

TEST_F(HolvaneTest, TrustsWhatTheCertificatesOfAnyRootStoreIssued) {
  pki_.issue("good", "");
  pki_.issue("stranger", "", {.by_stranger = true});
  pki_.issue("other", "");
  run_on_host(folder_,
              "cat other.pem root.pem >roots.pem\n"
              "openssl pkcs12 -export -nokeys -in root.pem -passout pass:pw -out cas.p12\n"
              "openssl pkcs12 -export -inkey other.key -in other.pem -certfile root.pem -passout pass:pw "
              "-out with_key.p12");
  const std::string good = folder_.read("good.der"), stranger = folder_.read("stranger.der");
  for (const char* roots : {"root.der", "root.pem", "roots.pem", "cas.p12", "with_key.p12"}) {
    SCOPED_TRACE(roots);
    Session session;
    ASSERT_EQ(HVE_InitialSession(&session.handle(), HVE_STORE_FILE, "", "", 0, HVE_STORE_FILE,
                                 folder_.path(roots).c_str(), "pw"),
              HVE_OK);
    EXPECT_EQ(HVE_VerifyCertificate(session.get(), data_of(good), size16(good)), HVE_OK);
    EXPECT_EQ(HVE_VerifyCertificate(session.get(), data_of(stranger), size16(stranger)), HVE_ERR_UNTRUSTED);
  }
  // A key store's own certificate comes first, before those of its CAs.
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  EXPECT_EQ(certificate(session.get(), "with_key.p12", "pw"), folder_.read("other.der"));

  HVE_SESSION unused = nullptr;
  EXPECT_EQ(HVE_InitialSession(&unused, HVE_STORE_FILE, "", "", 0, HVE_STORE_FILE,
                               folder_.path("cas.p12").c_str(), "wrong"),
            HVE_ERR_PASSWORD);
  EXPECT_EQ(HVE_InitialSession(&unused, HVE_STORE_FILE, folder_.path("cas.p12").c_str(), "pw", 0,
                               HVE_STORE_FILE, "", ""),
            HVE_ERR_NO_KEY);
  EXPECT_EQ(HVE_InitialSession(&unused, HVE_STORE_FILE, "", "", 0, HVE_STORE_FILE,
                               folder_.path("missing.pem").c_str(), ""),
            HVE_ERR_STORE_UNREADABLE);
  EXPECT_EQ(unused, nullptr);
}

// A certificate is the whole of the bytes given, and its key RSA of at most 4,096 bits.
TEST_F(HolvaneTest, RefusesACertificateWithBytesAfterItsDerOrAKeyItCannotUse) {
  pki_.issue("party", "pw");
  pki_.issue("largest", "pw", {.bits = 4096});
  pki_.issue("too_large", "pw", {.bits = 4098});
  run_on_host(
      folder_,
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=ec -keyout ec.key "
      "-outform DER -out ec.der 2>/dev/null");
  Session session;
  ASSERT_EQ(session.open(folder_.path("party.p12"), "pw", folder_.path("root.pem")), HVE_OK);
  const std::string der = folder_.read("party.der");
  struct Row {
    std::string certificate;
    i32 read, keyed;  // by the functions that read the certificate, and by those that use its key
  };
  const Row rows[] = {
      {der + '\0', HVE_ERR_CERTIFICATE, HVE_ERR_CERTIFICATE},
      {der.substr(0, der.size() - 1), HVE_ERR_CERTIFICATE, HVE_ERR_CERTIFICATE},
      {folder_.read("ec.der"), HVE_OK, HVE_ERR_CERTIFICATE},
      {folder_.read("too_large.der"), HVE_OK, HVE_ERR_CERTIFICATE},
      {folder_.read("largest.der"), HVE_OK, HVE_OK},
  };
  const std::string data = "data";
  u8 signature[HVE_MAX_SIGNATURE];
  i32 signature_length = 0;
  ASSERT_EQ(HVE_SignData(session.get(), data_of(data), 4, HVE_ALG_SHA256, signature, &signature_length),
            HVE_OK);
  for (const auto& [certificate, read, keyed] : rows) {
    SCOPED_TRACE(certificate.size());
    const u8* const bytes = data_of(certificate);
    const u16 size = size16(certificate);
    EXPECT_EQ(HVE_VerifyCertificate(session.get(), bytes, size) == HVE_ERR_CERTIFICATE,
              read == HVE_ERR_CERTIFICATE);
    HVE_CERT_INFO info;
    EXPECT_EQ(HVE_GetCertInfo(session.get(), bytes, size, &info), read);
    char id[41];
    u16 id_length = 40;
    EXPECT_EQ(HVE_GetCertUniqueID(session.get(), bytes, size, id, &id_length), read);
    std::vector<u8> envelope(HVE_MAX_SEALED(4));
    i32 length = 0;
    EXPECT_EQ(HVE_Envelope(session.get(), HVE_SEAL, data_of(data), 4, envelope.data(), &length, bytes, size),
              keyed);
    // The signature is the party's, so a usable key of another finds it wrong.
    EXPECT_EQ(HVE_VerifySignData(session.get(), data_of(data), 4, HVE_ALG_SHA256, signature, signature_length,
                                 bytes, size),
              keyed == HVE_OK ? HVE_ERR_SIGNATURE : keyed);
  }
}

TEST_F(HolvaneTest, RefusesWhatItIsNotGiven) {
  pki_.issue("party", "pw");
  const std::string der = folder_.read("party.der"), p12 = folder_.path("party.p12");
  Session session;
  ASSERT_EQ(session.open(p12, "pw"), HVE_OK);
  HVE_SESSION const none = nullptr;
  u8 buffer[HVE_MAX_SIGNATURE];
  i32 length = sizeof buffer;
  u16 short_length = 100;
  HVE_CERT_INFO info;
  const std::pair<const char*, i32> calls[] = {
      {"ClearSession", HVE_ClearSession(none)},
      {"GetSelfCertificate",
       HVE_GetSelfCertificate(none, HVE_STORE_FILE, p12.c_str(), "pw", buffer, &short_length)},
      {"SetConfiguration", HVE_SetConfiguration(none, HVE_CONFIG_CHECK_DATES)},
      {"VerifyCertificate", HVE_VerifyCertificate(none, data_of(der), size16(der))},
      {"Envelope", HVE_Envelope(none, HVE_SEAL, buffer, 1, buffer, &length, data_of(der), size16(der))},
      {"EnvelopeEx",
       HVE_EnvelopeEx(none, HVE_SEAL, buffer, 1, buffer, &length, data_of(der), size16(der), 0)},
      {"SignData", HVE_SignData(none, buffer, 1, HVE_ALG_SHA256, buffer, &length)},
      {"VerifySignData",
       HVE_VerifySignData(none, buffer, 1, HVE_ALG_SHA256, buffer, 1, data_of(der), size16(der))},
      {"Digest", HVE_Digest(none, buffer, 1, HVE_ALG_SHA256, buffer, &length)},
      {"PEMEncode", HVE_PEMEncode(none, buffer, 1, reinterpret_cast<char*>(buffer), &length)},
      {"PEMDecode", HVE_PEMDecode(none, "YQ==", 4, buffer, &length)},
      {"GetCertInfo", HVE_GetCertInfo(none, data_of(der), size16(der), &info)},
      {"GetCertUniqueID",
       HVE_GetCertUniqueID(none, data_of(der), size16(der), reinterpret_cast<char*>(buffer), &short_length)},
      {"GetCertificate", HVE_GetCertificate(none, "party", "ldap://127.0.0.1:1", buffer, &short_length)},
      {"ChangePassword", HVE_ChangePassword(none, HVE_STORE_FILE, p12.c_str(), "pw", "new")},
      // Each argument besides the session that may not be null or out of range, one at a time.
      {"InitialSession reserved",
       HVE_InitialSession(&session.handle(), HVE_STORE_FILE, "", "", 1, HVE_STORE_FILE, "", "")},
      {"InitialSession handle",
       HVE_InitialSession(nullptr, HVE_STORE_FILE, "", "", 0, HVE_STORE_FILE, "", "")},
      {"SetConfiguration 0", HVE_SetConfiguration(session.get(), 0)},
      {"SetConfiguration 2", HVE_SetConfiguration(session.get(), 2)},
      {"GetSelfCertificate length",
       HVE_GetSelfCertificate(session.get(), HVE_STORE_FILE, p12.c_str(), "pw", buffer, nullptr)},
      {"Envelope output",
       HVE_Envelope(session.get(), HVE_SEAL, buffer, 1, nullptr, &length, data_of(der), size16(der))},
      {"Envelope length out",
       HVE_Envelope(session.get(), HVE_SEAL, buffer, 1, buffer, nullptr, data_of(der), size16(der))},
      {"Envelope negative",
       HVE_Envelope(session.get(), HVE_SEAL, buffer, -1, buffer, &length, data_of(der), size16(der))},
      {"Envelope no input", HVE_Envelope(session.get(), HVE_OPEN, nullptr, 1, buffer, &length, nullptr, 0)},
      {"SignData no data", HVE_SignData(session.get(), nullptr, 1, HVE_ALG_SHA256, buffer, &length)},
      {"SignData negative", HVE_SignData(session.get(), buffer, -1, HVE_ALG_SHA256, buffer, &length)},
      {"SignData output", HVE_SignData(session.get(), buffer, 1, HVE_ALG_SHA256, nullptr, &length)},
      {"SignData length out", HVE_SignData(session.get(), buffer, 1, HVE_ALG_SHA256, buffer, nullptr)},
      {"VerifySignData no data",
       HVE_VerifySignData(session.get(), nullptr, 1, HVE_ALG_SHA256, buffer, 1, data_of(der), size16(der))},
      {"VerifySignData negative",
       HVE_VerifySignData(session.get(), buffer, -1, HVE_ALG_SHA256, buffer, 1, data_of(der), size16(der))},
      {"VerifySignData no signature",
       HVE_VerifySignData(session.get(), buffer, 1, HVE_ALG_SHA256, nullptr, 1, data_of(der), size16(der))},
      {"VerifySignData negative signature",
       HVE_VerifySignData(session.get(), buffer, 1, HVE_ALG_SHA256, buffer, -1, data_of(der), size16(der))},
      {"Digest no data", HVE_Digest(session.get(), nullptr, 1, HVE_ALG_SHA256, buffer, &length)},
      {"Digest negative", HVE_Digest(session.get(), buffer, -1, HVE_ALG_SHA256, buffer, &length)},
      {"Digest length", HVE_Digest(session.get(), buffer, 1, HVE_ALG_SHA256, buffer, nullptr)},
      {"PEMEncode no input",
       HVE_PEMEncode(session.get(), nullptr, 1, reinterpret_cast<char*>(buffer), &length)},
      {"PEMEncode negative",
       HVE_PEMEncode(session.get(), buffer, -1, reinterpret_cast<char*>(buffer), &length)},
      {"PEMEncode length", HVE_PEMEncode(session.get(), buffer, 1, reinterpret_cast<char*>(buffer), nullptr)},
      {"PEMDecode no input", HVE_PEMDecode(session.get(), nullptr, 4, buffer, &length)},
      {"PEMDecode negative", HVE_PEMDecode(session.get(), "YQ==", -1, buffer, &length)},
      {"PEMDecode length", HVE_PEMDecode(session.get(), "YQ==", 4, buffer, nullptr)},
      {"GetCertInfo record", HVE_GetCertInfo(session.get(), data_of(der), size16(der), nullptr)},
      {"GetCertUniqueID length", HVE_GetCertUniqueID(session.get(), data_of(der), size16(der),
                                                     reinterpret_cast<char*>(buffer), nullptr)},
      {"GetCertificate value",
       HVE_GetCertificate(session.get(), nullptr, "ldap://127.0.0.1:1", buffer, &short_length)},
      {"GetCertificate length",
       HVE_GetCertificate(session.get(), "party", "ldap://127.0.0.1:1", buffer, nullptr)},
      {"ChangePassword location", HVE_ChangePassword(session.get(), HVE_STORE_FILE, nullptr, "pw", "new")},
      {"ChangePassword empty", HVE_ChangePassword(session.get(), HVE_STORE_FILE, "", "pw", "new")},
  };
  for (const auto& [call, status] : calls) EXPECT_EQ(status, HVE_ERR_PARAMETER) << call;

  // Store types other than files, for each store.
  HVE_SESSION unused = nullptr;
  EXPECT_EQ(HVE_InitialSession(&unused, 1, p12.c_str(), "pw", 0, HVE_STORE_FILE, "", ""), HVE_ERR_STORE_TYPE);
  EXPECT_EQ(HVE_InitialSession(&unused, HVE_STORE_FILE, "", "", 0, 3, folder_.path("root.pem").c_str(), ""),
            HVE_ERR_STORE_TYPE);
  EXPECT_EQ(unused, nullptr);
  EXPECT_EQ(HVE_GetSelfCertificate(session.get(), 1, p12.c_str(), "pw", buffer, &short_length),
            HVE_ERR_STORE_TYPE);
  EXPECT_EQ(HVE_ChangePassword(session.get(), 0, p12.c_str(), "pw", "new"), HVE_ERR_STORE_TYPE);
  EXPECT_EQ(HVE_GetSelfCertificate(session.get(), HVE_STORE_FILE, "", "", buffer, &short_length),
            HVE_ERR_STORE_UNREADABLE);

  // Unknown operations and algorithms; an input that would outgrow an i32 envelope.
  EXPECT_EQ(HVE_Envelope(session.get(), 3, buffer, 1, buffer, &length, data_of(der), size16(der)),
            HVE_ERR_ALGORITHM);
  EXPECT_EQ(HVE_Envelope(session.get(), 0, buffer, 1, buffer, &length, data_of(der), size16(der)),
            HVE_ERR_ALGORITHM);
  EXPECT_EQ(HVE_Envelope(session.get(), HVE_SEAL, buffer, INT32_MAX - HVE_MAX_ENVELOPE_OVERHEAD + 1, buffer,
                         &length, data_of(der), size16(der)),
            HVE_ERR_TOO_LARGE);
  const i32 signed_status = HVE_SignData(session.get(), buffer, 1, HVE_ALG_SHA256, buffer, &length);
  ASSERT_EQ(signed_status, HVE_OK);
  for (const u16 algorithm : {u16{0}, u16{1}, u16{4}}) {
    EXPECT_EQ(HVE_VerifySignData(session.get(), buffer + 300, 1, algorithm, buffer, length, data_of(der),
                                 size16(der)),
              HVE_ERR_ALGORITHM);
    EXPECT_EQ(HVE_SignData(session.get(), buffer, 1, algorithm, buffer, &length), HVE_ERR_ALGORITHM);
  }
}

TEST_F(HolvaneTest, SignaturesFillTheirBoundAtTheLargestKey) {
  pki_.issue("largest", "pw", {.bits = 4096});
  pki_.issue("too_large", "pw", {.bits = 4098});
  Session largest, too_large;
  ASSERT_EQ(largest.open(folder_.path("largest.p12"), "pw"), HVE_OK);
  ASSERT_EQ(too_large.open(folder_.path("too_large.p12"), "pw"), HVE_OK);
  std::vector<u8> signature(HVE_MAX_SIGNATURE + 16, 0xCC);
  i32 length = 0;
  ASSERT_EQ(HVE_SignData(largest.get(), bytes("data").data(), 4, HVE_ALG_SHA256, signature.data(), &length),
            HVE_OK);
  EXPECT_EQ(length, HVE_MAX_SIGNATURE);
  EXPECT_EQ(signature[HVE_MAX_SIGNATURE], 0xCC);
  folder_.write("data", "data");
  folder_.write("signature", {reinterpret_cast<char*>(signature.data()), HVE_MAX_SIGNATURE});
  EXPECT_EQ(run_on_host(folder_, "openssl dgst -sha256 -verify largest.pub -signature signature data"),
            "Verified OK\n");
  length = 0;
  EXPECT_EQ(HVE_SignData(too_large.get(), bytes("data").data(), 4, HVE_ALG_SHA256, signature.data(), &length),
            HVE_ERR_TOO_LARGE);
  EXPECT_EQ(length, 0);
}

// A file that is no key store is refused with what is wrong with it, and nothing is written: not a missing
// store, nor over a certificate, a store of certificates alone or a key without its certificate.
TEST_F(HolvaneTest, APasswordChangeOfNoKeyStoreWritesNothing) {
  pki_.issue("party", "pw");
  run_on_host(folder_,
              "openssl pkcs12 -export -nokeys -in root.pem -passout pass:pw -out cas.p12\n"
              "openssl pkcs12 -export -nocerts -inkey party.key -passout pass:pw -out bare_key.p12");
  const std::pair<const char*, i32> cases[] = {
      {"missing.p12", HVE_ERR_STORE_UNREADABLE},
      {"party.der", HVE_ERR_STORE_UNREADABLE},
      {"cas.p12", HVE_ERR_NO_KEY},
      {"bare_key.p12", HVE_ERR_NO_KEY},
  };
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  const std::vector<std::string> files = folder_.list("");
  for (const auto& [file, status] : cases) {
    const std::string before = folder_.read(file);
    EXPECT_EQ(HVE_ChangePassword(session.get(), HVE_STORE_FILE, folder_.path(file).c_str(), "pw", "new"),
              status)
        << file;
    EXPECT_EQ(folder_.read(file), before) << file;
  }
  EXPECT_EQ(folder_.list(""), files);
}

// The new store cannot be written whole on a full disk, nor take the old one's place while another program
// holds that open.
TEST_F(HolvaneTest, AStoreThatCannotBeWrittenAnewStaysAsItWas) {
  pki_.issue("party", "old");
  const std::string before = folder_.read("party.p12");
  const std::vector<std::string> files = folder_.list("");
  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  const auto change = [&] {
    return HVE_ChangePassword(session.get(), HVE_STORE_FILE, folder_.path("party.p12").c_str(), "old", "new");
  };
#ifdef _WIN32
  const support::HeldOpen held(folder_.path("party.p12"));
  EXPECT_EQ(change(), HVE_ERR_STORE_WRITE);
#else
  constexpr u64 kFewerBytesThanTheStore = 100;
  EXPECT_EQ(support::with_file_size_limit(kFewerBytesThanTheStore, change), HVE_ERR_STORE_WRITE);
#endif
  EXPECT_EQ(folder_.read("party.p12"), before);
  EXPECT_EQ(folder_.list(""), files);
  Session reopened;
  EXPECT_EQ(reopened.open(folder_.path("party.p12"), "old"), HVE_OK);
}

// A store written anew holds what it held, as openssl reads it under the new password, which alone opens it:
// the key, its certificate and every CA certificate, in their order and with their names.
TEST_F(HolvaneTest, AStoreWrittenAnewKeepsItsKeyItsCertificateAndEveryCaCertificate) {
  pki_.issue("party", "pw");
  pki_.issue("other", "pw", {.by_stranger = true});
  run_on_host(
      folder_,
      "cat root.pem other.pem >cas.pem\n"
      "openssl pkcs12 -export -inkey party.key -in party.pem -name party -certfile cas.pem -caname root "
      "-caname other -passout pass:old -out chain.p12");
  // Each bag's attributes and PEM, without the format's own details, which go to the standard error.
  const auto held = [&](const std::string& password) {
    return run_on_host(
        folder_, "openssl pkcs12 -in chain.p12 -passin 'pass:" + password + "' -info -nodes 2>/dev/null");
  };
  const auto opens = [&](const std::string& password) {
    return run_on_host(folder_, "openssl pkcs12 -in chain.p12 -passin 'pass:" + password +
                                    "' -noout 2>/dev/null && echo opens || echo refused");
  };
  const std::string before = held("old");
  const auto count = [&](const std::string& text) {
    size_t found = 0;
    for (size_t at = before.find(text); at != std::string::npos; at = before.find(text, at + 1)) ++found;
    return found;
  };
  ASSERT_EQ(count("-----BEGIN PRIVATE KEY-----"), 1u) << before;
  ASSERT_EQ(count("-----BEGIN CERTIFICATE-----"), 3u) << before;
  ASSERT_EQ(count("friendlyName: party"), 2u) << before;
  ASSERT_EQ(count("friendlyName: root"), 1u) << before;
  ASSERT_EQ(count("friendlyName: other"), 1u) << before;

  Session session;
  ASSERT_EQ(session.open("", ""), HVE_OK);
  const std::string store = folder_.path("chain.p12");
  for (const auto& [from, to] : {std::pair{"old", "新口令"}, {"新口令", "新口令"}, {"新口令", ""}}) {
    SCOPED_TRACE(std::string(from) + " to " + to);
    ASSERT_EQ(
        HVE_ChangePassword(session.get(), HVE_STORE_FILE, store.c_str(), gbk(from).c_str(), gbk(to).c_str()),
        HVE_OK);
    EXPECT_EQ(held(to), before);
    EXPECT_EQ(opens(to), "opens\n");
    if (std::string(from) != to) {
      EXPECT_EQ(opens(from), "refused\n");
    }
  }
}

}  // namespace
