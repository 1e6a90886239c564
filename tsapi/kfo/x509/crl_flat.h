// Revocation lists through plain arguments, in the manner of the flat certificate functions. A list is built
// with Crl_Begin, Crl_Add_Revoked for each entry and Crl_Finish, which signs and encodes it; it is read with
// Crl_Parse, Crl_Next_Revoked until it gives 1, and Crl_Get_Extensions.
//
// Between the calls the list lives in one record for the whole process, with one cursor over its entries:
// only one build or read can be under way at a time, and callers on several threads take turns themselves.
// Crl_Begin and Crl_Parse release the entries of a list that was left unfinished. Crl_Add_Revoked after
// Crl_Parse adds to the entries read, so that a list can be read, added to and signed again by Crl_Finish.
// Entries are added and a list is signed only between a Crl_Begin or Crl_Parse that succeeded and the
// Crl_Finish or Crl_Get_Extensions that ends it. A refused Crl_Begin, Crl_Parse or Crl_Add_Revoked drops the
// whole list, so that no list is ever signed for a name, a time or a set of entries other than the caller's;
// until the next Crl_Begin or Crl_Parse succeeds, Crl_Add_Revoked and Crl_Finish fail and nothing is read.
//
// Crl_Parse checks no signature. Outputs have the room of their record fields: 256 bytes a name slot, 64 a
// time text, 1,024 the parameters, 128 a serial or number.
#pragma once

#include "tsapi/kfo/x509/crl.h"
#include "tsapi/kfo/x509/flat.h"

namespace kfo {

// The entry masks: reasonCode, invalidityDate.
inline constexpr u32 kCrlEntryReason = 0x400;
inline constexpr u32 kCrlEntryInvalidityDate = 0x800;
// The list masks: authorityKeyIdentifier, cRLNumber.
inline constexpr u32 kCrlAuthorityKeyIdentifier = 0x1;
inline constexpr u32 kCrlNumber = 0x1000;

// 0, or 1 when the parameters, a name text or a time text do not fit their fields, or a time text is no time
// of the form YYYYMMDDhhmmss (a Z after it is taken); no list is then begun. An empty nextUpdate leaves it
// out. The version is always written, 0 too.
u32 Crl_Begin(u8 version, u16 signatureUid, const u8* parameters, u32 parametersLength,
              KFO_NAME_PARAMETERS(const char*, issuer), const char* thisUpdate, const char* nextUpdate);
// 0, or 1 when no list is begun, there is no memory for the entry, its serial does not fit, or its
// revocationDate or invalidity date is no time of the form that Crl_Begin takes; the list is then dropped.
u32 Crl_Add_Revoked(const u8* serialNumber, u32 serialNumberLength, const char* revocationDate, u32 entryMask,
                    u32 entryCriticalMask, u32 reasons, const char* invalidityDate);
// 0, or 1 when no list is begun, a name text, a number or a key text does not fit its field, or encoding or
// signing fails; the list then stays as it was, to be finished again, and reads as it did: its extensions
// change only with a list that is signed. out has room for the whole list.
u32 Crl_Finish(u32 listMask, u32 listCriticalMask, KFO_NAME_PARAMETERS(const char*, authorityIssuer),
               const u8* authoritySerial, u32 authoritySerialLength, const u8* crlNumber, u32 crlNumberLength,
               const char* keyName, const char* keyExtra, u8* out, u32* outLength);
// 0, or 1 when the list does not decode; no list is then held, nor any entry to read.
u32 Crl_Parse(const u8* der, u32 length, u32* version, u32* signatureUid, u8* parameters,
              u32* parametersLength, KFO_NAME_PARAMETERS(char*, issuer), char* thisUpdate, char* nextUpdate);
// 0 with the next entry; 1 when there is none, with nothing written.
u32 Crl_Next_Revoked(u8* serialNumber, u32* serialNumberLength, char* revocationDate, u32* entryMask,
                     u32* entryCriticalMask, u32* reasons, char* invalidityDate);
// Always 0. Releases the entries.
u32 Crl_Get_Extensions(u32* listMask, u32* listCriticalMask, KFO_NAME_PARAMETERS(char*, authorityIssuer),
                       u8* authoritySerial, u32* authoritySerialLength, u8* crlNumber, u32* crlNumberLength);

}  // namespace kfo
