// The flat form of a distinguished name: sixteen GBK texts, one for each attribute that the library knows, in
// a fixed order that every flat interface of the library uses.
#pragma once

#include "tsapi/kfo/asn1/object_id.h"

namespace kfo {

inline constexpr u32 kNameSlots = 16;
inline constexpr u32 kSlotRoom = 256;  // 255 bytes and the NUL.

struct USER_X500_NAME {
  char slot[kNameSlots][kSlotRoom];  // An empty text: the name has no such attribute.
};

// The attribute of each slot: countryName, organizationName, organizationalUnitName, stateOrProvinceName,
// commonName, localityName, title, surname, givenName, initials, emailAddress, postalAddress, postalCode,
// postOfficeBox, telephoneNumber, telexNumber. Each is written as a BMPString, but for the e-mail address,
// which is an IA5String as it stands.
inline constexpr u32 kNameSlotTable[kNameSlots] = {
    kOidCountryName,
    kOidOrganizationName,
    kOidOrganizationalUnitName,
    kOidStateOrProvinceName,
    kOidCommonName,
    kOidLocalityName,
    kOidTitle,
    kOidSurname,
    kOidGivenName,
    kOidInitials,
    kOidEmailAddress,
    kOidPostalAddress,
    kOidPostalCode,
    kOidPostOfficeBox,
    kOidTelephoneNumber,
    kOidTelexNumber,
};

// The order in which the slots are written: postOfficeBox comes last, as peers have always received it.
inline constexpr u32 kSlotWritingOrder[kNameSlots] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 13};

// The slot of an attribute, or kNameSlots for one that has none.
constexpr u32 slot_of(u32 oidValue) {
  for (u32 slot = 0; slot < kNameSlots; ++slot) {
    if (kNameSlotTable[slot] == oidValue) return slot;
  }
  return kNameSlots;
}

}  // namespace kfo
