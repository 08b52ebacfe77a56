/*
 * Serves VBA code by looking up the application registered in the process at each call and asking
 * it for the wanted interface, so no application is held between calls. A constructor cannot
 * return an HRESULT, so name information that failed to load shows up only later, as E_FAIL from
 * GetIDsOfNames. The name map and the class information wait for the first request that needs
 * them.
 */
#include "qzvbaapplication.h"

#include <atlcomcli.h>
#include <utxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxvbautil.h"
#include "qzutil.h"

CQzVbaApplication::CQzVbaApplication(REFGUID, REFIID iid, WORD major, WORD minor) : XUnknown(nullptr) {
  using Statics = XDispatchT3<VbaApplication>::Statics;
  // Taken before the loads, so a later instance that finds both present skips the fallback below.
  const bool bothLoaded = s_dispatchInfo && Statics::typeInfo;
  if (!s_dispatchInfo) FWxVBAUtil::GetTalmarisVBAAppTypeInfo(&s_dispatchInfo, major, minor);
  if (!Statics::typeInfo) QzDispatch::GetImplTypeInfo(iid, Statics::typeInfo);
  if (bothLoaded) return;
  // Without the framework's information names come from the interface's own.
  if (!s_dispatchInfo && Statics::typeInfo) {
    // ITypeInfo2 is preferred; when it is refused, the pointer is cleared before plain ITypeInfo
    // is asked for. Either query adds a reference of its own, which the destructor releases apart
    // from the dispatch base's.
    if (FAILED(Statics::typeInfo->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(&s_dispatchInfo))) ||
        !s_dispatchInfo) {
      s_dispatchInfo = nullptr;
      Statics::typeInfo->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&s_dispatchInfo));
    }
  }
}

// This object is still counted while its body runs, so a count of 1 means no other instance needs
// the shared information.
CQzVbaApplication::~CQzVbaApplication() {
  if (m_classInfo) m_classInfo->Release();
  m_classInfo = nullptr;
  // The last instance frees the names' information; the dispatch base frees the other.
  if (XDispatchT3<VbaApplication>::Statics::liveInstances != 1) return;
  if (s_dispatchInfo) s_dispatchInfo->Release();
  s_dispatchInfo = nullptr;
  QzDispatch::FreeNameMap(s_names, s_nameCount);
}

HRESULT CQzVbaApplication::InternalQueryInterface(REFIID riid, void** ppv) {
  VbaApplication* dispatch = this;
  IProvideClassInfo* classInfo = this;
  return QzFindFace(riid, ppv,
                    {{&IID_VbaApplication, dispatch}, {&IID_IDispatch, dispatch}, {&IID_IProvideClassInfo, classInfo}});
}

ULONG CQzVbaApplication::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_VbaApplication, cache);
}

HRESULT CQzVbaApplication::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  if (!s_names) {
    QZ_RETURN_IF_NULL(s_dispatchInfo, E_FAIL);
    QZ_RETURN_IF_FAILED(QzDispatch::LoadNameMap(s_dispatchInfo, s_names, s_nameCount));
  }
  return QzDispatch::GetIDsOfNames(names, count, lcid, ids, s_dispatchInfo, s_nameCount, s_names);
}

HRESULT CQzVbaApplication::get_Application(Application** Result) {
  QZ_CHECK_OUT(Result);
  ATL::CComPtr<IDispatch> running;
  QZ_RETURN_IF_FAILED(QzUtil::GetApplication(&running));
  // A lookup that succeeds but yields no application is still a failure for the caller.
  QZ_RETURN_IF_NULL(running, E_FAIL);
  return running->QueryInterface(IID_Application, reinterpret_cast<void**>(Result));
}

HRESULT CQzVbaApplication::get_ServerApplication(TalmarisServerObject** Result) {
  QZ_CHECK_OUT(Result);
  if (!UTxUtil::IsServerHostExe()) return E_FAIL;
  ATL::CComPtr<IDispatch> running;
  QZ_RETURN_IF_FAILED(QzUtil::GetApplication(&running));
  QZ_RETURN_IF_NULL(running, E_FAIL);
  return running->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(Result));
}

HRESULT CQzVbaApplication::GetClassInfo(ITypeInfo** info) {
  QZ_CHECK_OUT(info);
  if (!m_classInfo) QZ_RETURN_IF_FAILED(QzDispatch::GetImplTypeInfo(CLSID_VbaApplicationClass, m_classInfo));
  QZ_RETURN_IF_NULL(m_classInfo, E_FAIL);
  // The cache keeps its own reference until the destructor; this one is the caller's.
  m_classInfo->AddRef();
  *info = m_classInfo;
  return S_OK;
}
