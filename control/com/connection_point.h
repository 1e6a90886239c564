// The point at which a container connects to the control's events. It takes one sink at a time.
#pragma once

#include <functional>

#include "control/com/ole.h"

namespace control {

// A member of its container: it has an identity of its own, and the container's lifetime.
class ConnectionPoint final : public IConnectionPoint {
 public:
  // `sink_changed` gets the new sink, or null, and refuses a sink by throwing.
  ConnectionPoint(IConnectionPointContainer& container, REFIID events,
                  std::function<void(IUnknown*)> sink_changed)
      : container_(container), events_(events), sink_changed_(std::move(sink_changed)) {}

  // The container's two methods.
  HRESULT find(REFIID events, IConnectionPoint** point);
  HRESULT enumerate(IEnumConnectionPoints** points);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return container_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return container_.Release(); }

  STDMETHODIMP GetConnectionInterface(IID* events) override { return give_value(events_, events); }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override {
    return give(&container_, out);
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

 private:
  IConnectionPointContainer& container_;
  const IID events_;
  const std::function<void(IUnknown*)> sink_changed_;
  ComPtr<IUnknown> sink_;
};

}  // namespace control
