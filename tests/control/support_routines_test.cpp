// Base64, Rw_Utils, util and the certificate files.

#include <openssl/evp.h>

#include "control/Base64.h"
#include "control/Rw_Utils.h"
#include "control/certificates.h"
#include "control/util.h"
#include "platform/files.h"
#include "tests/control/fixture.h"
#include "tests/support/host.h"

namespace control {
namespace {

using testing::ElementsAre;
using Utilities = ControlTest;

TEST(ControlBase64, AgreesWithOpenSsl) {
  for (std::string bytes; bytes.size() < 300; bytes += static_cast<char>(bytes.size() * 167 + 13)) {
    u8 expected[404];
    EVP_EncodeBlock(expected, bytes_of(bytes).data(), static_cast<int>(bytes.size()));
    const std::string text = reinterpret_cast<const char*>(expected);
    EXPECT_EQ(Base64EncodeString(bytes), text);
    EXPECT_EQ(Base64DecodeString(text), bytes);
  }
}

// A text cut short of its padding gives nothing, whatever its length's remainder.
TEST(ControlBase64, GoesByTheLengthAlone) {
  for (const char* unpadded : {"Zg", "Zm9vY", "Zm9vYg", "Zm9vYmE"})
    EXPECT_EQ(Base64DecodeString(unpadded), "");
  EXPECT_EQ(Base64DecodeString("Zm9v\r\n"), "");
  EXPECT_EQ(Base64DecodeString("Zm=v"), "f");
  EXPECT_EQ(Base64DecodeString("Zm9\n"), "fo\xFF") << "a line break spoils only the bits it gives";
  EXPECT_EQ(Base64DecodeString("Zg==Zm\n\xFF"),
            "f\x3F\xFF"
            "f\x7F\xFF");
}

TEST(SplitString, TrimsTheWholeAndDropsOnlyASeparatorsFirstCharacter) {
  EXPECT_THAT(SplitString("\t a; b; ", ";"), ElementsAre("a", " b", ""));
  EXPECT_THAT(SplitString("a::b", "::"), ElementsAre("a", ":b"));
  EXPECT_THAT(SplitString("", ";"), ElementsAre(""));
  EXPECT_THAT(SplitString("a", ""), ElementsAre("a"));
}

TEST_F(Utilities, FoldersAreMadeWithTheirParentsAndEmptiedToTheBottom) {
  EXPECT_THAT(temp.list("install"), ElementsAre()) << "the working folders wait for the methods";
  EXPECT_EQ(EnsureDir(" " + temp.path("a/誠") + "\n"), temp.path("a/誠/"));
  EXPECT_THAT(GetModuleName(), testing::StartsWith(EnsureDir(" ").substr(0, EnsureDir("").size() - 1)));
  WriteStringToFile("x", temp.path("a/誠/deep/er/file"));
  ClearDirectory(temp.path("a/missing"));
  ClearDirectory(temp.path("a/誠"));
  EXPECT_THAT(temp.list("a"), ElementsAre("誠"));
  EXPECT_THAT(temp.list("a/誠"), ElementsAre());
}

// Wine 8 hangs on a write to /dev/full. The code under test is the same on both systems.
#ifndef _WIN32
// The bytes of a short file wait in the buffer, so that a full disk shows only as the file is closed.
TEST_F(Utilities, AWholeFileThatTheDiskHasNoRoomForIsAFailure) {
  support::run_on_host(temp, "ln -s /dev/full full");
  EXPECT_THROW(WriteStringToFile("a few bytes", temp.path("full")), platform::FileError);
}
#endif

TEST(PadRight, FillsUpToTheLengthAndCutsNothing) {
  EXPECT_EQ(PadRight("3301960001", ' ', 22), "3301960001            ");
  EXPECT_EQ(PadRight(std::string(21, 'c'), ' ', 22), std::string(21, 'c') + " ");
  EXPECT_EQ(PadRight(std::string(22, 'c'), ' ', 22), std::string(22, 'c'));
  EXPECT_EQ(PadRight(std::string(23, 'c') + "end", ' ', 22), std::string(23, 'c') + "end");
  EXPECT_EQ(PadRight("", '*', 2), "**");
}

TEST_F(Utilities, AnIniValueIsReadAsFarAsItsBufferHoldsIt) {
  const std::string longest(259, 'a'), longer = std::string(259, 'b') + "cut";
  temp.write("qelt.ini", "[other]\r\nsbPath=wrong\r\n[QELT]\r\nsbpath=" + longest + "\r\nfkPath=" + longer +
                             "\r\nempty=\r\n");
  const std::string ini = temp.path("qelt.ini");
  EXPECT_EQ(ReadIniString("qelt", "sbPath", ini), longest);
  EXPECT_EQ(ReadIniString("qelt", "fkPath", ini), std::string(259, 'b'));
  EXPECT_EQ(ReadIniString("qelt", "empty", ini), "");
  EXPECT_EQ(ReadIniString("qelt", "missing", ini), "");
  EXPECT_EQ(ReadIniString("missing", "sbPath", ini), "");
  EXPECT_EQ(ReadIniString("qelt", "sbPath", temp.path("missing.ini")), "");
}

TEST_F(Utilities, EmptyingAFolderDoesNotFollowALinkOutOfIt) {
  support::run_on_host(temp, "mkdir work kept; printf data >kept/file; ln -s ../kept work/link");
  ClearDirectory(temp.path("work"));
  EXPECT_EQ(temp.read("kept/file"), "data");
  support::run_on_host(temp, "rm -f work/link");  // Wine cannot.
}

TEST_F(Utilities, ADamagedTextDoesNotCostTheStoredCertificate) {
  // Python's base64 made the text, of bytes that a C string or a text-mode write would change.
  EXPECT_TRUE(store_revenue_certificate(workspace, "MIIBCgD/gFw9DQo="));
  EXPECT_FALSE(store_revenue_certificate(workspace, "YmFy\r\n"));
  EXPECT_EQ(temp.read("install/revenue.der"),
            std::string("\x30\x82\x01\x0A\x00\xFF\x80\x5C\x3D\x0D\x0A", 11));
  EXPECT_TRUE(store_revenue_certificate(workspace, ""));
  EXPECT_EQ(temp.read("install/revenue.der"), "");
}

TEST_F(Utilities, ThePersonalCertificateIsReadOrAskedFor) {
  EXPECT_EQ(load_personal_certificate(workspace), "");
  EXPECT_EQ(user.shown(), "[] 请先设置个人证书！");
  temp.write("install/nsr.xml", "<nsr/>");
  EXPECT_EQ(load_personal_certificate(workspace), "<nsr/>");
  EXPECT_EQ(user.shown(), "");
}

struct FakeKey : platform::RegistryKey {
  FakeKey(std::optional<u32> enable, std::optional<std::string> server)
      : enable_(enable), server_(std::move(server)) {}
  std::optional<u32> number(const std::string& name) const override {
    if (name == "ProxyEnable" && !enable_ && server_ == "of another type")
      throw std::runtime_error("ProxyEnable is no number");
    return name == "ProxyEnable" ? enable_ : std::nullopt;
  }
  std::optional<std::string> text(const std::string& name) const override {
    return name == "ProxyServer" ? server_ : std::nullopt;
  }

  std::optional<u32> enable_;
  std::optional<std::string> server_;
};

TEST(ProxySettings, AreReadFromTheWorkstationsValues) {
  const std::pair<FakeKey, const char*> cases[] = {
      {{std::nullopt, "h:1"}, "off http [old]:9"},
      {{0, "h:1"}, "off http [old]:9"},
      {{2, "h:1"}, "on http [h]:1"},
      {{1, "h"}, "on http []:h"},
      {{1, std::nullopt}, "on http []:"},
      {{1, "ftp=f:1;HTTP=h:2;https=s:3;socks=k:4;http"}, "on http [s]:3"},
      {{1, "ftp=f:1;Socks=k:4"}, "on socks [k]:4"},
      {{1, "ftp=f:1"}, "on socks [old]:9"},
      {{1, "socks=httpgate:4"}, "on http [old]:9"},
      {{1, "http=h:2;socks=k:4"}, "on http [h]:2"},
      {{1, "socks=k:4;http=h:2"}, "on http [h]:2"},
      {{1, "socks=k:4;socks=l:5"}, "on socks [l]:5"},
      {{1, "https=s"}, "on http []:s"},
      {{1, "h:1:2"}, "on http [h]:1:2"},
      {{1, "ftp=f:1;http=a=b:1:2"}, "on http [a=b]:1:2"},
  };
  for (const auto& [key, expected] : cases) {
    ProxyState proxy{true, kHttpProxy, "old", "9"};
    LoadProxySettings(&key, &proxy);
    EXPECT_EQ(std::string(proxy.ProxyEnabled ? "on " : "off ") +
                  (proxy.ProxyKind == kSocksProxy ? "socks [" : "http [") + proxy.ProxyHost +
                  "]:" + proxy.ProxyPort,
              expected);
  }

  // A value of the wrong type is an error, and the state stays as it was.
  const FakeKey wrong_type(std::nullopt, "of another type");
  ProxyState proxy{true, kSocksProxy, "old", "9"};
  EXPECT_THROW(LoadProxySettings(&wrong_type, &proxy), std::runtime_error);
  EXPECT_TRUE(proxy.ProxyEnabled);
  EXPECT_EQ(proxy.ProxyKind, kSocksProxy);
  EXPECT_EQ(proxy.ProxyHost + ":" + proxy.ProxyPort, "old:9");

  // Without a key, no proxy.
  LoadProxySettings(nullptr, &proxy);
  EXPECT_FALSE(proxy.ProxyEnabled);
}

}  // namespace
}  // namespace control
