// CQzTransactionEvents: the one application-wide TransactionEvents object, made and held by the
// transaction manager on first request. Here it has its identity, its dual interface and its hold
// on the manager; its connection points and fires come with the events.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xunknown.h"

class CQzTransactionManager;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzTransactionEvents : public XUnknown, public XDispatchT3<TransactionEventsObject> {
 public:
  // manager: the creating manager (no reference, except while a client holds this object).
  explicit CQzTransactionEvents(CQzTransactionManager* manager) : XUnknown(nullptr), m_manager(manager) {}

  // The manager clears the link before it releases the object.
  void ClearManager() { m_manager = nullptr; }
  CQzTransactionManager* Manager() const { return m_manager; }
  bool IsObserving() const { return m_observing; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TransactionEventsObject; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  // While a client holds the object besides the manager, it holds one reference on the manager.
  void _DoRef(bool adding) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(TransactionManager** manager) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;

 private:
  CQzTransactionManager* m_manager;
  bool m_observing = true;
};

#pragma GCC diagnostic pop
