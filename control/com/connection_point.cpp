#include "control/com/connection_point.h"

#include <utility>

namespace control {
namespace {

constexpr DWORD kCookie = 1;

void hand_out(IConnectionPoint* point, IConnectionPoint** item) { give(point, item); }

void hand_out(IUnknown* sink, CONNECTDATA* item) {
  give(sink, &item->pUnk);
  item->dwCookie = kCookie;
}

// An enumerator over one object, or over none.
template <typename Interface, typename Item, typename Object>
class Enumerator final : public Interface {
 public:
  static HRESULT create(Object* object, bool at_end, Interface** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) Enumerator(object, at_end);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    return give_interface(iid == IID_IUnknown || iid == __uuidof(Interface) ? this : nullptr, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP Next(ULONG wanted, Item* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    const ULONG count = advance(wanted);
    if (count > 0) hand_out(object_.Get(), items);
    if (fetched) *fetched = count;
    return count == wanted ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG wanted) override { return advance(wanted) == wanted ? S_OK : S_FALSE; }
  STDMETHODIMP Reset() override {
    at_end_ = false;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override { return create(object_.Get(), at_end_, out); }

 private:
  Enumerator(Object* object, bool at_end) : object_(object), at_end_(at_end) {}

  ULONG advance(ULONG wanted) { return wanted > 0 && object_ && !std::exchange(at_end_, true) ? 1 : 0; }

  ModuleUse module_use_;
  ULONG references_ = 1;
  ComPtr<Object> object_;
  bool at_end_;
};

}  // namespace

HRESULT ConnectionPoint::find(REFIID events, IConnectionPoint** point) {
  const HRESULT result = give(events == events_ ? this : nullptr, point);
  return FAILED(result) || *point ? result : CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::enumerate(IEnumConnectionPoints** points) {
  return Enumerator<IEnumConnectionPoints, IConnectionPoint*, IConnectionPoint>::create(this, false, points);
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  return give_interface(iid == IID_IUnknown || iid == IID_IConnectionPoint ? this : nullptr, out);
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  if (sink_) return CONNECT_E_ADVISELIMIT;
  if (FAILED(com_method(IID_IConnectionPoint, [&] { sink_changed_(sink); }))) return CONNECT_E_CANNOTCONNECT;
  sink_ = sink;
  *cookie = kCookie;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  if (cookie != kCookie || !sink_) return CONNECT_E_NOCONNECTION;
  const ComPtr<IUnknown> released_last = std::move(sink_);
  return com_method(IID_IConnectionPoint, [&] { sink_changed_(nullptr); });
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  return Enumerator<IEnumConnections, CONNECTDATA, IUnknown>::create(sink_.Get(), false, connections);
}

}  // namespace control
