#include "tsapi/kfo/asn1/buffers.h"

#include "tsapi/kfo/asn1/blocks.h"

namespace kfo {
namespace {

template <typename Record>
u32 make_empty(Record* record) {
  *record = {};
  return kOk;
}

template <typename Buffer>
u32 free_buffer(Buffer* buffer) {
  kfo_release(buffer->data);
  return make_empty(buffer);
}

template <typename Buffer>
u32 copy_bytes(u32 func_no, Buffer* to, Bytes bytes) {
  if (bytes.empty()) return make_empty(to);
  return fill_block(to, bytes) ? kOk : fail(func_no, 1, "malloc");
}

u32 copy_bits(u32 func_no, BIT_DATA_BUFFER* to, Bytes bytes, u32 unused_bits) {
  const u32 status = copy_bytes(func_no, to, bytes);
  if (status == kOk) to->unusedBits = unused_bits;
  return status;
}

template <typename Node>
u32 free_elements(Node* first) {
  return free_nodes(first, [](Node& node) { free_DATA_BUFFER(&node.item); });
}

}  // namespace

u32 ini_DATA_BUFFER(DATA_BUFFER* buffer) { return make_empty(buffer); }
u32 free_DATA_BUFFER(DATA_BUFFER* buffer) { return free_buffer(buffer); }
u32 copy_DATA_BUFFER(DATA_BUFFER* to, u32 length, const u8* data) {
  return copy_bytes(132, to, {data, length});
}

u32 ini_BIT_DATA_BUFFER(BIT_DATA_BUFFER* buffer) { return make_empty(buffer); }
u32 free_BIT_DATA_BUFFER(BIT_DATA_BUFFER* buffer) { return free_buffer(buffer); }

u32 copy_BIT_DATA_BUFFER(BIT_DATA_BUFFER* to, u32 length, u32 unusedBits, const u8* data) {
  return copy_bits(135, to, {data, length}, unusedBits);
}

u32 copy_BIT_To_NoneBIT(DATA_BUFFER* to, BIT_DATA_BUFFER from) { return copy_bytes(136, to, view(from)); }

u32 copy_NoneBIT_To_BIT(BIT_DATA_BUFFER* to, u32 length, const u8* data) {
  return copy_bits(137, to, {data, length}, 0);
}

u32 new_ASN1_SEQUENCE(ASN1_SEQUENCE** node) { return new_node(138, node); }
u32 ini_ASN1_SEQUENCE(ASN1_SEQUENCE* node) { return make_empty(node); }
u32 free_ASN1_SEQUENCE(ASN1_SEQUENCE* first) { return free_elements(first); }

u32 new_ASN1_SET(ASN1_SET** node) { return new_node(141, node); }
u32 ini_ASN1_SET(ASN1_SET* node) { return make_empty(node); }
u32 free_ASN1_SET(ASN1_SET* first) { return free_elements(first); }

u32 ini_ASN1_TYPE(ASN1_TYPE* type) { return make_empty(type); }
u32 free_ASN1_TYPE(ASN1_TYPE* type) { return free_DATA_BUFFER(&type->value); }

u32 copy_ASN1_TYPE(ASN1_TYPE* to, u8 tag, u32 length, const u8* data) {
  to->tag = tag;
  return copy_DATA_BUFFER(&to->value, length, data) == kOk ? kOk : fail(146, 1, "copy_DATA_BUFFER");
}

u32 new_DATA_BUFFER_LIST(DATA_BUFFER_LIST** node) { return new_node(152, node); }
u32 ini_DATA_BUFFER_LIST(DATA_BUFFER_LIST* node) { return make_empty(node); }

u32 free_DATA_BUFFER_LIST(DATA_BUFFER_LIST* first) {
  return free_nodes(first, [](DATA_BUFFER_LIST& node) { kfo_release(node.data); });
}

}  // namespace kfo
