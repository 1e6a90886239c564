// A builder and a reader for the elements of a SEQUENCE or SET, so that a codec reads like its ASN.1:
//
//   // SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY }
//   return SequenceBuilder()
//       .add(KFO_NAMED(ASN1_Encode_Object), id.algorithm)
//       .add_encoded(view(id.parameters))
//       .encode(der)
//       .report(205);
//
//   Owned<X509_ALG_ID> id;
//   SequenceReader fields(der);
//   fields.next(KFO_NAMED(ASN1_Decode_Object), &id->algorithm).next_encoded(&id->parameters);
//   if (!fields.outcome()) return fields.outcome().report(206);
//   *out = id.release();
//
// The first failure sticks and every later step is skipped. So a structure has one failure branch, and no
// later primitive clears the lines that explain the failure.
#pragma once

#include <utility>

#include "tsapi/kfo/asn1/der.h"
#include "tsapi/kfo/asn1/owned.h"

// A routine together with its name, for a codec whose failure line names the callee that failed.
#define KFO_NAMED(routine) (::kfo::Named{routine, #routine})

namespace kfo {

template <typename Routine>
struct Named {
  Routine routine;
  const char* name;
};

template <typename Routine>
Named(Routine, const char*) -> Named<Routine>;

// How a run of steps went. True if none has failed.
class Outcome {
 public:
  explicit operator bool() const { return !culprit_; }

  // Counted from 1, or 0 if none has failed.
  u32 failed_step() const { return culprit_ ? steps_ : 0; }

  // kOk or kFailed, for a codec that logs nothing of its own.
  [[nodiscard]] u32 status() const { return culprit_ ? kFailed : kOk; }

  // The same, after logging the failed step's number and name under `func_no`.
  [[nodiscard]] u32 report(u32 func_no) const { return culprit_ ? fail(func_no, steps_, culprit_) : kOk; }

  // Calls a routine that returns 0 for success, unless an earlier step has failed.
  template <typename Routine, typename... Arguments>
  bool run(Named<Routine> step, const Arguments&... arguments) {
    return !culprit_ && require(step.routine(arguments...) == 0, step.name);
  }

  template <typename Routine, typename... Arguments>
  bool run(Routine routine, const Arguments&... arguments) {
    return run(Named{routine, ""}, arguments...);
  }

  // Takes on the failure of a run of steps of its own, such as a nested reader's, as one step.
  bool join(const Outcome& inner) { return require(static_cast<bool>(inner), inner.culprit_); }

  // A step that is only a condition.
  bool require(bool condition, const char* err_msg) {
    if (culprit_) return false;
    ++steps_;
    if (!condition) culprit_ = err_msg;
    return condition;
  }

 private:
  u32 steps_ = 0;
  const char* culprit_ = nullptr;
};

template <typename Node>
struct ListRoutines;

template <>
struct ListRoutines<ASN1_SEQUENCE> {
  static constexpr auto kNew = KFO_NAMED(new_ASN1_SEQUENCE);
  static constexpr auto kEncode = KFO_NAMED(ASN1_Encode_Sequence);
  static constexpr auto kDecode = KFO_NAMED(ASN1_Decode_Sequence);
};

template <>
struct ListRoutines<ASN1_SET> {
  static constexpr auto kNew = KFO_NAMED(new_ASN1_SET);
  static constexpr auto kEncode = KFO_NAMED(ASN1_Encode_Set);
  static constexpr auto kDecode = KFO_NAMED(ASN1_Decode_Set);
};

template <typename Node>
class ListBuilder {
 public:
  // Appends the element that `encoder(arguments..., DATA_BUFFER*)` writes. Two steps: the node, the encoder.
  template <typename Encoder, typename... Arguments>
  ListBuilder& add(Encoder encoder, const Arguments&... arguments) {
    if (DATA_BUFFER* item = append()) outcome_.run(encoder, arguments..., item);
    return *this;
  }

  // Appends an element that is encoded already.
  ListBuilder& add_encoded(Bytes der) {
    if (DATA_BUFFER* item = append())
      outcome_.run(KFO_NAMED(copy_DATA_BUFFER), item, size32(der), der.data());
    return *this;
  }

  [[nodiscard]] Outcome encode(DATA_BUFFER* der) {
    Owned<DATA_BUFFER> encoding;
    if (outcome_.run(ListRoutines<Node>::kEncode, *list_, encoding.out())) *der = encoding.release();
    return outcome_;
  }

  // Encodes the list under an implicit tag.
  [[nodiscard]] Outcome encode_as(u8 identifier, DATA_BUFFER* der) {
    if (encode(der)) der->data[0] = identifier;
    return outcome_;
  }

 private:
  DATA_BUFFER* append() {
    if (!outcome_.run(ListRoutines<Node>::kNew, tail_)) return nullptr;
    Node* const node = *tail_;
    tail_ = &node->next;
    return &node->item;
  }

  Outcome outcome_;
  Owned<Node*> list_;
  Node** tail_ = list_.out();
};

// Elements that are left unread are no failure.
template <typename Node>
class ListReader {
 public:
  // `missing_text` is the err_msg for an element that is asked for and is not there.
  explicit ListReader(Bytes der, const char* missing_text = "") : missing_text_(missing_text) {
    outcome_.run(ListRoutines<Node>::kDecode, size32(der), der.data(), list_.out());
    next_ = *list_;
  }

  // Whether there is another element, and nothing has failed.
  bool more() const { return outcome_ && next_; }

  // Whether there is another element and it has this identifier: the test for an OPTIONAL or a CHOICE.
  bool next_is(u8 identifier) const { return more() && next_->item.data[0] == identifier; }

  // Gives the next element to `decoder(length, der, outputs...)`.
  template <typename Decoder, typename... Outputs>
  ListReader& next(Decoder decoder, const Outputs&... outputs) {
    if (const DATA_BUFFER* item = take()) outcome_.run(decoder, item->length, item->data, outputs...);
    return *this;
  }

  // Moves the next element, as it stands, into an empty buffer.
  ListReader& next_encoded(DATA_BUFFER* der) {
    if (DATA_BUFFER* item = take()) *der = std::exchange(*item, {});
    return *this;
  }

  // The elements not read yet, for a look ahead.
  const Node* remaining() const { return outcome_ ? next_ : nullptr; }

  // A decoder may run steps of its own on this, between the elements.
  Outcome& outcome() { return outcome_; }

 private:
  DATA_BUFFER* take() {
    return outcome_.require(next_ != nullptr, missing_text_) ? &std::exchange(next_, next_->next)->item
                                                             : nullptr;
  }

  const char* missing_text_;
  Outcome outcome_;
  Owned<Node*> list_;
  Node* next_ = nullptr;
};

using SequenceBuilder = ListBuilder<ASN1_SEQUENCE>;
using SequenceReader = ListReader<ASN1_SEQUENCE>;
using SetBuilder = ListBuilder<ASN1_SET>;
using SetReader = ListReader<ASN1_SET>;

}  // namespace kfo
