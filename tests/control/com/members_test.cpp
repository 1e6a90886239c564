// The control's small members, and what a new control finds and makes.

#include "control/Rw_Utils.h"
#include "platform/files.h"
#include "tests/control/com/fixture.h"

namespace control {
namespace {

using Members = OcxTest;
using testing::ElementsAre;

std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const platform::FolderEntry& entry : platform::list_folder(folder)) names.push_back(entry.name);
  return names;
}

TEST_F(Members, ANewControlMakesItsInstallFolderAloneAndStoresOnlyTheRevenueCertificate) {
  ASSERT_TRUE(RemoveDirectoryW(LR"(C:\Program Files\palvex)")) << "the parent folder is made too";
  const ComPtr<IYarnwickNewAFX> control = create();
  EXPECT_TRUE(platform::is_folder(kInstallDir));
  EXPECT_THAT(entries_of(kInstallDir), ElementsAre()) << "the working folders wait for the methods";
  Text session("unchanged");
  ASSERT_EQ(control->get_sessionId(session.out()), S_OK);
  EXPECT_EQ(session.str(), "");

  LONG result = 99;
  ASSERT_EQ(control->SetPrivateCert(Text("1"), Text("证书"), Text("口令"), &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_THAT(entries_of(kInstallDir), ElementsAre()) << "the private certificate's texts stay in memory";

  // Python's base64 made the text. The bytes hold those that a text-mode write or a C string would change.
  const std::string der("\x30\x82\x01\x0A\x00\xFF\x80\x5C\x3D\x0D\x0A", 11);
  WriteStringToFile(std::string(100, 'o'), kInstallDir + std::string("revenue.der"));
  result = 99;
  ASSERT_EQ(control->SetRevenueCert(Text("MIIBCgD/gFw9DQo="), &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileToString(kInstallDir + std::string("revenue.der")), der);
  EXPECT_THAT(entries_of(kInstallDir), ElementsAre("revenue.der"));
}

// The folders are fixed before the proxy settings are read, so a setting that cannot be read costs only the
// proxy.
TEST_F(Members, AProxySettingThatCannotBeReadLeavesTheFoldersFixed) {
  set_internet_setting(L"ProxyEnable", L"1");
  const ComPtr<IYarnwickNewAFX> control = create();
  EXPECT_EQ(user.shown(), kProgram + "The registry value ProxyEnable has the wrong type");
  WriteStringToFile("<nsr/>", kInstallDir + std::string("nsr.xml"));
  VARIANT content{};
  ASSERT_EQ(control->getCertFile(&content), S_OK);
  EXPECT_STREQ(content.bstrVal, L"<nsr/>");
  VariantClear(&content);
}

TEST_F(Members, TheMembersLeftToAnotherComponentAnswerEmptyForAnyInput) {
  const ComPtr<IYarnwickNewAFX> control = create();
  for (const char* input : {"", "MIIBCgD/gFw9DQo=", "签名"}) {
    signed char decoded = 42;
    EXPECT_EQ(control->decodeMsg(Text(input), &decoded), S_OK);
    EXPECT_EQ(decoded, 42) << "the caller's value stays";

    Text signature("unchanged");
    ASSERT_EQ(control->SignString(Text(input), signature.out()), S_OK);
    EXPECT_NE(BSTR{signature}, nullptr);
    EXPECT_EQ(signature.str(), "");
  }
  VARIANT certificate{};
  certificate.vt = VT_I4;
  EXPECT_EQ(control->getCertId(&certificate), S_OK);
  EXPECT_EQ(certificate.vt, VT_EMPTY);
}

}  // namespace
}  // namespace control
