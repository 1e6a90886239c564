/*
 * Converts the single fields of a certificate between the fixed-size user record and the form that
 * the DER routines work on. The u2l functions go towards the DER side and the l2u functions come
 * back, mostly in pairs that report under neighbouring numbers. Each checks a length, version,
 * type or text against its limit before it copies, since the user side consists of arrays of fixed
 * room. Algorithms pass through one table read in both directions, names through a slot table, and
 * times through a text of 14 digits. The validity and public key functions are built from the
 * simpler ones.
 */
#include "tsapi/kfo/x509/conversions.h"

#include <algorithm>
#include <cstring>

#include "tsapi/kfo/asn1/elements.h"

namespace kfo {
namespace {

struct AlgorithmRow {
  u32 oidValue;
  u32 Uid;
};

// Read in both directions, so neither column may hold a value twice: the first match wins. The
// first column must also fit in a byte, because Algorithm_Uid2Oid narrows it to u8.
constexpr AlgorithmRow kAlgorithms[] = {
    {kOidMd2WithRsaEncryption, kUidMd2WithRsa},
    {kOidMd5WithRsaEncryption, kUidMd5WithRsa},
    {kOidSha1WithRsaOiw, kUidSha1WithRsaOiw},
    {kOidRsaEncryption, kUidRsaEncryption},
};

// YYYYMMDDHHMMSS on the user side. A UTCTime drops the two digits of the century and keeps 12.
constexpr u32 kUserTimeDigits = 14;
constexpr u32 kUtcTimeDigits = 12;
// The hundred years that a two-digit year can express: 50 to 99 stand for 1950 to 1999, and 00 to
// 49 for 2000 to 2049.
constexpr u32 kFirstUtcYear = 1950;
constexpr u32 kLastUtcYear = 2049;
// The encoded number is one less than the version's name, so 2 means version 3.
constexpr u8 kHighestVersion = 2;

constexpr u32 kLastMonth = 12;
constexpr u32 kLastHour = 23;
constexpr u32 kLastMinute = 59;
constexpr u32 kLastSecond = 59;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of `digits` characters from `at`; the caller has seen that they are digits.
u32 number_at(const char* text, u32 at, u32 digits) {
  // For "20240229", at 4 with 2 digits, this goes from 0 to 2 and gives February; at 6 it gives
  // 29.
  u32 number = 0;
  for (u32 i = at; i < at + digits; ++i) number = number * 10 + static_cast<u32>(text[i] - '0');
  return number;
}

// The month must be 1 to 12, as it indexes the table. 2000 and 2024 are leap years and give
// February 29 days; 1900 is divisible by 100 but not by 400 and gives 28.
u32 days_in(u32 year, u32 month) {
  constexpr u32 kDays[kLastMonth] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Up to `count` characters of `from` and a NUL.
char* put(char* to, const char* from, size_t count) {
  // strnlen looks at no more than count characters, so a full field without a NUL is fine as a
  // source. The target needs count + 1 bytes, and the returned pointer is at the NUL, ready for
  // more text.
  const size_t length = strnlen(from, count);
  std::memcpy(to, from, length);
  to[length] = '\0';
  return to + length;
}

// Any type but a UTCTime is read as a GeneralizedTime.
void user_time_text(const X509_TIME* time, char* user) {
  if (time->type != kUtcTime) {
    // The limit of 14 cuts off the final Z: "20500101000000Z" becomes "20500101000000".
    put(user, time->text, kUserTimeDigits);
    return;
  }
  // For "991231235959Z" this is 99, so the century is 19 and the result "19991231235959". A text
  // that does not begin with two digits counts as 0 and gets the century 20.
  const int yy = time->text[0] >= '0' && time->text[0] <= '9' && time->text[1] >= '0' && time->text[1] <= '9'
                     ? (time->text[0] - '0') * 10 + time->text[1] - '0'
                     : 0;
  put(user, yy >= 50 ? "19" : "20", 2);
  // Overwrites the NUL that the century was given, so the two parts form one text.
  put(user + 2, time->text, kUtcTimeDigits);
}

}  // namespace

bool is_user_time(const char* text) {
  // The longest accepted text has 15 characters. Looking at up to 16 is enough to see that a text
  // is too long, without reading on to its end.
  const size_t length = strnlen(text, kUserTimeDigits + 2);
  if (length != kUserTimeDigits && !(length == kUserTimeDigits + 1 && text[kUserTimeDigits] == 'Z'))
    return false;
  // Has to precede number_at, which subtracts '0' from whatever it finds.
  if (!std::all_of(text, text + kUserTimeDigits, is_digit)) return false;
  const u32 year = number_at(text, 0, 4), month = number_at(text, 4, 2), day = number_at(text, 6, 2);
  // The month is tested before days_in is called with it, and && keeps a month of 0 or 13 away
  // from the table. A leap second, 60, is refused.
  return month >= 1 && month <= kLastMonth && day >= 1 && day <= days_in(year, month) &&
         number_at(text, 8, 2) <= kLastHour && number_at(text, 10, 2) <= kLastMinute &&
         number_at(text, 12, 2) <= kLastSecond;
}

u32 Algorithm_Oid2Uid(u8 oidValue, u32* Uid) {
  for (const AlgorithmRow& row : kAlgorithms) {
    // The comma expression stores the result and then returns kOk; an unknown value leaves the
    // output untouched.
    if (row.oidValue == oidValue) return *Uid = row.Uid, kOk;
  }
  return kFailed;
}

u32 Algorithm_Uid2Oid(u32 Uid, u8* oidValue) {
  for (const AlgorithmRow& row : kAlgorithms) {
    if (row.Uid == Uid) return *oidValue = static_cast<u8>(row.oidValue), kOk;
  }
  return kFailed;
}

u32 u2l_version(u8 version, u8* out) {
  Clear_Error_Messages();
  if (version > kHighestVersion) return fail(319, 1, "version error");
  *out = version;
  return kOk;
}

u32 l2u_version(u8 version, USER_X509_TBS_CERT* tbs) {
  Clear_Error_Messages();
  if (version > kHighestVersion) return fail(320, 1, "version error");
  tbs->version = version;
  return kOk;
}

u32 u2l_serialNumber(const USER_SERIAL_NUMBER* serial, DATA_BUFFER* out) {
  Clear_Error_Messages();
  // The bound comes before the copy, which reads as many bytes as the record claims to hold.
  if (serial->length > kSerialRoom) return fail(301, 1, "serial number error");
  return copy_DATA_BUFFER(out, serial->length, serial->bytes) == kOk ? kOk : fail(301, 2, "malloc");
}

u32 l2u_serialNumber(const DATA_BUFFER* serial, USER_SERIAL_NUMBER* out) {
  Clear_Error_Messages();
  // A decoded serial number must have at least one byte and fit the user's array.
  if (serial->length == 0 || serial->length > kSerialRoom) return fail(302, 1, "serial number error");
  std::memcpy(out->bytes, serial->data, serial->length);
  out->length = static_cast<u16>(serial->length);
  return kOk;
}

u32 u2l_signature(const USER_X509_ALG_ID* id, X509_ALG_ID* out) {
  Clear_Error_Messages();
  u8 oidValue = 0;
  if (Algorithm_Uid2Oid(id->Uid, &oidValue) != kOk) return fail(303, 1, "Algorithm_Uid2Oid");
  if (id->parametersLength > kAlgorithmParametersRoom) return fail(303, 2, "parameters too length");
  // The identifier is built in a holder and moved out at the end, so a failed lookup or copy
  // leaves the caller's record unchanged.
  Owned<X509_ALG_ID> made;
  // Set before the lookup, which is given nothing else to find the object identifier by.
  made->algorithm.oidValue = oidValue;
  if (ASN1_Find_Object_ID(&made->algorithm) != kOk) return fail(303, 3, "ASN1_Find_Object_ID");
  if (copy_DATA_BUFFER(&made->parameters, id->parametersLength, id->parameters) != kOk)
    return fail(303, 4, "copy_DATA_BUFFER");
  *out = made.release();
  return kOk;
}

u32 l2u_signature(const X509_ALG_ID* id, USER_X509_ALG_ID* out) {
  Clear_Error_Messages();
  if (id->parameters.length > kAlgorithmParametersRoom) return fail(304, 1, "parameters too length");
  u32 Uid = 0;
  // Without the range test the cast to u8 would drop the high bits, and a value of 0x101 would be
  // looked up as 0x01.
  if (id->algorithm.oidValue > 0xFF ||
      Algorithm_Oid2Uid(static_cast<u8>(id->algorithm.oidValue), &Uid) != kOk)
    return fail(304, 2, "Algorithm_Oid2Uid");
  out->Uid = static_cast<u16>(Uid);
  if (id->parameters.length) std::memcpy(out->parameters, id->parameters.data, id->parameters.length);
  out->parametersLength = static_cast<u16>(id->parameters.length);
  return kOk;
}

u32 u2l_X500_NAME(const USER_X500_NAME* name, X500_NAME** out) {
  Clear_Error_Messages();
  Owned<X500_NAME*> nodes;
  // Points at the link where the next node goes, at first the head of the list, so the first node
  // needs no special case.
  X500_NAME** tail = nodes.out();
  // The nodes follow the writing order and not the slot numbers, and so the order of the
  // attributes in the encoded name is decided by this table.
  for (const u32 slot : kSlotWritingOrder) {
    const size_t length = strnlen(name->slot[slot], kSlotRoom);
    if (length == 0) continue;
    // strnlen returns the full room only if it met no NUL, so the longest text is one character
    // less than the room.
    if (length == kSlotRoom) return fail(305, 1, "slot without its NUL");
    if (new_X500_NAME(tail) != kOk) return fail(305, 2, "new_X500_NAME");
    X500_NAME* const node = *tail;
    // The node is already linked when the tail moves on, so if a later step fails the holder still
    // reaches it.
    tail = &node->next;
    node->type.oidValue = kNameSlotTable[slot];
    if (ASN1_Find_Object_ID(&node->type) != kOk) return fail(305, 3, "ASN1_Find_Object_ID");
    if (copy_DATA_BUFFER(&node->value, static_cast<u32>(length),
                         reinterpret_cast<const u8*>(name->slot[slot])) != kOk)
      return fail(305, 4, "copy_DATA_BUFFER");
  }
  *out = nodes.release();
  return kOk;
}

u32 l2u_X500_NAME(const X500_NAME* first, USER_X500_NAME* out) {
  Clear_Error_Messages();
  // Every slot is emptied first, as the list fills only the slots it has nodes for and older text
  // would otherwise remain.
  for (char* slot : out->slot) slot[0] = '\0';
  for (const X500_NAME* node = first; node; node = node->next) {
    // An attribute without a slot, or with a value that leaves no room for the NUL, is passed over
    // and the call still succeeds. If two nodes share a slot, the later one replaces the earlier.
    const u32 slot = slot_of(node->type.oidValue);
    if (slot == kNameSlots || node->value.length >= kSlotRoom) continue;
    if (node->value.length) std::memcpy(out->slot[slot], node->value.data, node->value.length);
    out->slot[slot][node->value.length] = '\0';
  }
  return kOk;
}

u32 u2l_X509_TIME(const char* user, X509_TIME* out) {
  if (!is_user_time(user)) return fail(926, 1, "time text error");
  const u32 year = number_at(user, 0, 4);
  // "20240229120000" lies inside the range and becomes the UTCTime "240229120000Z";
  // "20500101000000" lies outside and becomes the GeneralizedTime "20500101000000Z".
  if (year < kFirstUtcYear || year > kLastUtcYear) {
    out->type = kGeneralizedTime;
    // put stops after the digits, so a Z in the user's text is not copied and exactly one is
    // appended where the NUL stood.
    std::strcpy(put(out->text, user, kUserTimeDigits), "Z");
  } else {
    out->type = kUtcTime;
    std::strcpy(put(out->text, user + 2, kUtcTimeDigits), "Z");
  }
  return kOk;
}

u32 l2u_X509_TIME(const X509_TIME* time, char* user) {
  // Emptied first, so a refused type leaves an empty text and not an old one.
  user[0] = '\0';
  if (time->type > kGeneralizedTime) return fail(927, 1, "tiem type error");
  user_time_text(time, user);
  return kOk;
}

u32 u2l_X509_VALIDITY(const char* notBefore, const char* notAfter, X509_VALIDITY* out) {
  Clear_Error_Messages();
  // The step number tells the two times apart: 1 is notBefore, 2 is notAfter.
  if (u2l_X509_TIME(notBefore, &out->notBefore) != kOk) return fail(307, 1, "u2l_X509_TIME");
  return u2l_X509_TIME(notAfter, &out->notAfter) == kOk ? kOk : fail(307, 2, "u2l_X509_TIME");
}

u32 l2u_X509_VALIDITY(const X509_VALIDITY* validity, char* notBefore, char* notAfter) {
  Clear_Error_Messages();
  notBefore[0] = notAfter[0] = '\0';
  if (validity->notBefore.type > kGeneralizedTime) return fail(308, 1, "time type error");
  user_time_text(&validity->notBefore, notBefore);
  user_time_text(&validity->notAfter, notAfter);
  return kOk;
}

u32 u2l_subjectPublicKeyInfo(const USER_X509_PUBLIC_KEY* key, X509_PUBLIC_KEY* out) {
  Clear_Error_Messages();
  if (key->keyLength > kPublicKeyRoom) return fail(309, 1, "subject public key too long");
  // The key bytes and the algorithm are gathered in a holder, so if the algorithm is unknown the
  // bytes already copied are released with it.
  Owned<X509_PUBLIC_KEY> made;
  if (copy_DATA_BUFFER(&made->subjectPublicKey, key->keyLength, key->key) != kOk)
    return fail(309, 2, "copy_DATA_BUFFER");
  if (u2l_signature(&key->algorithm, &made->algorithm) != kOk) return fail(309, 3, "u2l_signature");
  *out = made.release();
  return kOk;
}

u32 l2u_subjectPublickeyInfo(const X509_PUBLIC_KEY* key, USER_X509_PUBLIC_KEY* out) {
  Clear_Error_Messages();
  if (key->subjectPublicKey.length >= kPublicKeyRoom) return fail(310, 1, "subject public key too long");
  // An empty key may come with no data pointer, and memcpy must not be given a null one even for 0
  // bytes.
  if (key->subjectPublicKey.length)
    std::memcpy(out->key, key->subjectPublicKey.data, key->subjectPublicKey.length);
  out->keyLength = static_cast<u16>(key->subjectPublicKey.length);
  // The key's algorithm has the same form as a signature's, so the same conversion and the same
  // table serve both.
  return l2u_signature(&key->algorithm, &out->algorithm) == kOk ? kOk : fail(310, 2, "l2u_signature");
}

u32 u2l_certUniqueID(const USER_UNIQUE_ID* id, BIT_DATA_BUFFER* out) {
  Clear_Error_Messages();
  if (id->length > kUniqueIdRoom) return fail(311, 1, "UniqueID too long");
  // The record counts whole bytes, while the certificate holds a bit string, hence the converting
  // copy in place of copy_DATA_BUFFER.
  return copy_NoneBIT_To_BIT(out, id->length, id->bytes) == kOk ? kOk : fail(311, 2, "copy_NoneBIT_To_BIT");
}

u32 l2u_certUniqueID(const BIT_DATA_BUFFER* id, USER_UNIQUE_ID* out) {
  Clear_Error_Messages();
  // Keeps the copy inside the user's array and the length within the range the record can hold.
  if (id->length >= kUniqueIdRoom) return fail(312, 1, "UniqueID too long");
  if (id->length) std::memcpy(out->bytes, id->data, id->length);
  out->length = static_cast<u16>(id->length);
  return kOk;
}

}  // namespace kfo
