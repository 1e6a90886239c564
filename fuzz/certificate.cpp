// The certificate parser on the live road of the library, and what reads a parsed certificate: its items,
// its key and the issuer check. The input is one DER certificate; the same bytes also go to the signed
// part's decoder and to the extension block's, as if they were those elements.

#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/kfo/x509/extensions/extensions.h"
#include "tsapi/kfo/x509/fields.h"
#include "tsapi/kfo/x509/flat.h"
#include "tsapi/kfo/x509/keys.h"

namespace {

using namespace kfo;

constexpr u32 kItems = 21;

}  // namespace

// The soft device reports every failed signature check on the standard output, which would drown the fuzzer's
// own lines.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 1;
}

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const u32 length = size32({data, size});
  static CERT_FIELDS fields;
  if (Cert_Read(data, length, &fields) == kOk) {
    const USER_X509_TBS_CERT& tbs = fields.tbs;
    require(tbs.version <= 2, "a version is 0, 1 or 2");
    require(tbs.serialNumber.length >= 1 && tbs.serialNumber.length <= kSerialRoom,
            "a serial fits its field");
    require(fields.signatureLength <= kSignatureRoom, "a signature fits its buffer");
    for (const USER_X500_NAME* name : {&tbs.issuer, &tbs.subject}) {
      for (const char* slot : name->slot)
        require(strnlen(slot, kSlotRoom) < kSlotRoom, "a slot holds its NUL");
    }
    require(tbs.extensions.privateExtensions.count <= kPrivateExtensionsRoom, "private extensions fit");
    require(tbs.extensions.certificatePolicies.count <= kPoliciesRoom, "policies fit");
    std::vector<char> item(1024 + size);
    for (u32 number = 0; number <= kItems + 1; ++number) {
      u32 itemLength = 0;
      const u32 status = Cert_Get_Item(data, length, number, item.data(), &itemLength);
      require(
          number >= 1 && number <= kItems ? status == kOk || status == kNoSuchItem : status == kNoSuchItem,
          "an item is there, or it is no item");
    }
    u8 key[kCertificateKeyRoom];
    u32 keyLength = 0;
    require(Cert_Get_Public_Key(data, length, key, &keyLength) ==
                (tbs.subjectPublicKey.keyLength <= 512 ? kOk : kFailed),
            "the key comes out when it fits");
    Cert_Verify_By_Issuer(data, length, data, length);
  }

  X509_TBS_CERT tbs{};
  if (Der_Decode_X509_Tbs_Cert(length, data, &tbs) == kOk) free_X509_TBS_CERT(&tbs);
  static CERT_EXTN_INFO info;
  l2u_extensions(length, data, &info);
  return 0;
}
