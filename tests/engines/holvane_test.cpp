// The engine through its exports, with the openssl program as the witness of its formats.

#include <Holvane.h>

#include <gmock/gmock.h>

#include "platform/text.h"
#include "platform/types.h"

#include <cstring>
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

 private:
  HVE_SESSION handle_ = nullptr;
};

std::vector<u8> bytes(std::string_view text) { return {text.begin(), text.end()}; }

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
    folder_.write("envelope.der", envelope);
    run_on_host(folder_,
                "openssl cms -decrypt -inform DER -in envelope.der -recip recipient.pem -inkey recipient.key "
                "-binary -out opened");
    EXPECT_EQ(folder_.read("opened"), plain);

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
  for (const std::string bad : {"YQ=", "Y Q==", "YQ==YQ==", "YQ=a", "-----BEGIN X-----"}) {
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

}  // namespace
