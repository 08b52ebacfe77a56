#include "qztransactionevents.h"

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qztransactionmanager.h"
#include "xkeepalive.h"

HRESULT CQzTransactionEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  TransactionEventsObject* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_TransactionEventsObject, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzTransactionEvents::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_TransactionEventsObject, cache);
}

void CQzTransactionEvents::_DoRef(bool adding) {
  if (!m_manager || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzTransactionEvents> running(this);
  if (!running.Entered()) return;
  if (adding)
    m_manager->ExternalAddRef();
  else
    m_manager->ExternalRelease();
}

HRESULT CQzTransactionEvents::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kTransactionEventsObject;
  return S_OK;
}

HRESULT CQzTransactionEvents::get_Parent(TransactionManager** manager) {
  QZ_CHECK_OUT(manager);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  return m_manager->ExternalQueryInterface(IID_TransactionManager, reinterpret_cast<void**>(manager));
}

HRESULT CQzTransactionEvents::get_Application(IDispatch** application) {
  QZ_CHECK_OUT(application);
  QZ_RETURN_IF_NULL(m_manager, E_FAIL);
  return m_manager->get_Application(application);
}
