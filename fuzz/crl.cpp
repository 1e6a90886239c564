// Revocation lists, through their flat reader: the list, each entry and the extensions.

#include <vector>

#include "fuzz/fuzz.h"
#include "tsapi/kfo/x509/crl_flat.h"

namespace {

// Whether an entry can be added to the list of the process: to none after a refused or a finished read.
bool takes_an_entry() {
  // A success here would really add the entry to the list, so this is asked only where the answer
  // has to be no.
  const u8 serial[] = {0x01};
  return kfo::Crl_Add_Revoked(serial, sizeof serial, "20260101000000", 0, 0, 0, "") == kfo::kOk;
}

}  // namespace

// Follows the order in which a list is read: Crl_Parse, then Crl_Next_Revoked until it fails, then
// Crl_Get_Extensions. No handle passes between these calls; the list is state of the process, and
// so it outlives a single input.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::vector<u8> der(data, data + size);
  u32 version = 0, uid = 0, parametersLength = 0;
  u8 parameters[1024];
  char n[kfo::kNameSlots][256], thisUpdate[64], nextUpdate[64];
  if (kfo::Crl_Parse(der.data(), static_cast<u32>(size), &version, &uid, parameters, &parametersLength, n[0],
                     n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                     n[15], thisUpdate, nextUpdate) != kfo::kOk) {
    u8 serial[128];
    u32 length = 0, mask = 0, critical = 0, reasons = 0;
    char date[64], invalidity[64];
    // A refused parse must also leave nothing of a list that an earlier input opened, or its
    // entries would be read here as if they belonged to this one.
    require(kfo::Crl_Next_Revoked(serial, &length, date, &mask, &critical, &reasons, invalidity) != kfo::kOk,
            "no entry to read after a refused list");
    require(!takes_an_entry(), "no list to add to after a refused one");
    return 0;
  }
  require(version <= 1 && parametersLength <= sizeof parameters,
          "a version and parameters within their fields");
  // Ends at the first call that gives no entry. The variables are made anew in each round, so a
  // number that the reader leaves unset is 0 and not that of the entry before.
  for (;;) {
    u8 serial[128];
    u32 length = 0, mask = 0, critical = 0, reasons = 0;
    char date[64], invalidity[64];
    if (kfo::Crl_Next_Revoked(serial, &length, date, &mask, &critical, &reasons, invalidity) != kfo::kOk)
      break;
    // The critical bits must be a subset of the mask: with mask 5, critical 4 passes, while
    // critical 2 leaves a bit over and fails.
    require(length <= sizeof serial && (critical & ~mask) == 0, "an entry within its fields");
  }
  u32 mask = 0, critical = 0, serialLength = 0, numberLength = 0;
  u8 serial[128], number[128];
  // The name buffers of the parse are used again for output. The status is not looked at; mask and
  // critical start at 0, so the check below also holds when nothing is written.
  kfo::Crl_Get_Extensions(&mask, &critical, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10],
                          n[11], n[12], n[13], n[14], n[15], serial, &serialLength, number, &numberLength);
  require((critical & ~mask) == 0, "a critical extension is one that is there");
  require(!takes_an_entry(), "no list to add to once it is read");
  return 0;
}
