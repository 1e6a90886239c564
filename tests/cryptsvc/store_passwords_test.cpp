// The stores that the container exports name, each opened with its own password.

#include <Kvracrpt.h>

#include <gmock/gmock.h>

#include "tests/support/host.h"
#include "tests/support/pki.h"

namespace {

using support::gbk;

// Three stores of three passwords: the roots in a PKCS #12 file of their own, the key's and the peer's. The
// peer is checked against the roots both ways.
TEST(StorePasswords, EachStoreOpensWithItsOwn) {
  const support::TempFolder folder;
  support::Pki pki(folder);
  pki.issue("sender", "寄件人");
  pki.issue("recipient", "收件人");
  support::run_on_host(folder,
                       "openssl pkcs12 -export -nokeys -in root.pem -passout pass:roots -out roots.p12");
  folder.write("plain", "declaration");
  const std::string roots = folder.path("roots.p12"), sender = folder.path("sender.p12"),
                    recipient = folder.path("recipient.p12"), container = folder.path("container");
  const std::string sender_password = gbk("寄件人"), recipient_password = gbk("收件人");
  ASSERT_EQ(KVRA_EncryptFile(0, 0, KVRA_STORE_FILE, roots.c_str(), "roots", KVRA_STORE_FILE, sender.c_str(),
                             sender_password.c_str(), KVRA_STORE_FILE, recipient.c_str(),
                             recipient_password.c_str(), container.c_str(), nullptr,
                             folder.path("plain").c_str(), KVRA_MODE_COMBINED, KVRA_FLAG_CHECK_PEER),
            0);
  ASSERT_EQ(KVRA_DecryptFile(0, 0, KVRA_STORE_FILE, roots.c_str(), "roots", KVRA_STORE_FILE,
                             recipient.c_str(), recipient_password.c_str(), KVRA_STORE_FILE, sender.c_str(),
                             sender_password.c_str(), container.c_str(), nullptr,
                             folder.path("opened").c_str(), KVRA_MODE_COMBINED, KVRA_FLAG_CHECK_PEER),
            0);
  EXPECT_EQ(folder.read("opened"), "declaration");
}

}  // namespace
