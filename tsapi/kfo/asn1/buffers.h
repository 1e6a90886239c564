// The plain records that every DER value lives in, and the lists that carry a constructed value's elements.
//
// A record belongs to whoever declares it; the block that it points to belongs to the record.
//   ini_   empties a record that has never been filled. Value-initialising it does the same.
//   copy_  fills an empty record. Like every encoder and decoder, it does not release an old block.
//   free_  releases the block and empties the record; for a list, every node from the given one on.
//   new_   makes one empty list node.
// Running out of memory is the only failure: kFailed, a line in the error log, and no block.
#pragma once

#include "platform/types.h"

namespace kfo {

// Empty is length 0 and no block. A decoder may also leave length 0 with a block of no bytes.
struct DATA_BUFFER {
  u32 length;
  u8* data;
};

struct BIT_DATA_BUFFER {
  u32 length;
  u32 unusedBits;  // Of the last byte, at its low end: 0 to 7.
  u8* data;
};

// A list is named by its first node; null is the empty list. Each item is one complete encoded element.
struct ASN1_SEQUENCE {
  ASN1_SEQUENCE* next;
  DATA_BUFFER item;
};

struct ASN1_SET {
  ASN1_SET* next;
  DATA_BUFFER item;
};

struct ASN1_TYPE {
  u8 tag;
  DATA_BUFFER value;
};

struct DATA_BUFFER_LIST {
  u32 length;
  u8* data;
  DATA_BUFFER_LIST* next;
};

u32 ini_DATA_BUFFER(DATA_BUFFER* buffer);
u32 free_DATA_BUFFER(DATA_BUFFER* buffer);
// A length of 0 allocates nothing, here and in the other copies.
u32 copy_DATA_BUFFER(DATA_BUFFER* to, u32 length, const u8* data);

u32 ini_BIT_DATA_BUFFER(BIT_DATA_BUFFER* buffer);
u32 free_BIT_DATA_BUFFER(BIT_DATA_BUFFER* buffer);
u32 copy_BIT_DATA_BUFFER(BIT_DATA_BUFFER* to, u32 length, u32 unusedBits, const u8* data);
// Drops the count of unused bits.
u32 copy_BIT_To_NoneBIT(DATA_BUFFER* to, BIT_DATA_BUFFER from);
// Every bit is used.
u32 copy_NoneBIT_To_BIT(BIT_DATA_BUFFER* to, u32 length, const u8* data);

u32 new_ASN1_SEQUENCE(ASN1_SEQUENCE** node);
u32 ini_ASN1_SEQUENCE(ASN1_SEQUENCE* node);
u32 free_ASN1_SEQUENCE(ASN1_SEQUENCE* first);

u32 new_ASN1_SET(ASN1_SET** node);
u32 ini_ASN1_SET(ASN1_SET* node);
u32 free_ASN1_SET(ASN1_SET* first);

u32 ini_ASN1_TYPE(ASN1_TYPE* type);
// Keeps the tag.
u32 free_ASN1_TYPE(ASN1_TYPE* type);
u32 copy_ASN1_TYPE(ASN1_TYPE* to, u8 tag, u32 length, const u8* data);

u32 new_DATA_BUFFER_LIST(DATA_BUFFER_LIST** node);
u32 ini_DATA_BUFFER_LIST(DATA_BUFFER_LIST* node);
u32 free_DATA_BUFFER_LIST(DATA_BUFFER_LIST* first);

inline Bytes view(const DATA_BUFFER& buffer) { return {buffer.data, buffer.length}; }
inline Bytes view(const BIT_DATA_BUFFER& buffer) { return {buffer.data, buffer.length}; }

// For Owned.
inline void dispose(DATA_BUFFER& buffer) { free_DATA_BUFFER(&buffer); }
inline void dispose(BIT_DATA_BUFFER& buffer) { free_BIT_DATA_BUFFER(&buffer); }
inline void dispose(ASN1_SEQUENCE* first) { free_ASN1_SEQUENCE(first); }
inline void dispose(ASN1_SET* first) { free_ASN1_SET(first); }

}  // namespace kfo
