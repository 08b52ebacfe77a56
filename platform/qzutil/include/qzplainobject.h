// QzPlainObject<I>: a platform object that is nothing but its dual interface I (XUnknown and the
// dispatch face), for the small objects the platform hands out where the layer only passes them on.
// Each instance counts in a live counter of the control surface and logs its birth and death there,
// so tests see every one of them go.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "qzcontrol.h"
#include "qziid.h"
#include "xdispatch.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class I>
class QzPlainObject : public XUnknown, public XDispatchT3<I> {
 public:
  // counter: the live counter and log channel; name: what the log calls the object.
  QzPlainObject(std::string counter, std::string name)
      : XUnknown(nullptr), m_counter(std::move(counter)), m_name(std::move(name)) {
    QzControl::CountUp(m_counter);
    QzControl::Log(m_counter, m_name + " created");
  }
  ~QzPlainObject() override {
    QzControl::Log(m_counter, m_name + " destroyed");
    QzControl::CountDown(m_counter);
  }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (riid != QZ_IID_OF(I) && riid != IID_IDispatch) return E_NOINTERFACE;
    I* face = this;
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  const IID& PrimaryType() override { return QZ_IID_OF(I); }
  ULONG TypeInfoId() override { return XDispatchT3<I>::TypeIndex(); }
  XUnknown* GetXUnknown() override { return this; }

  const std::string& Name() const { return m_name; }

 private:
  std::string m_counter;
  std::string m_name;
};

#pragma GCC diagnostic pop
