/*
 * Carries custom data between framework callers and automation sinks. The static calls find the
 * running application's object, turn the caller's maps into NameValueMap objects and fire; a query
 * then reads one reply map back per sink, while a notification collects nothing. Their bool tells
 * that the fire was started, not how the sinks fared.
 */
#include "qzcustomdataevents.h"

#include <atlcomcli.h>

#include <qzutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzapplicationbase.h"

namespace {

constexpr DISPID kDispidOnQueryCustomData = 0x03020081;

}  // namespace

CQzCustomDataEvents::CQzCustomDataEvents(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {
  AttachConnectionPoints();
}

HRESULT CQzCustomDataEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  CustomDataEventsObject* dispatch = this;
  IConnectionPointContainer* container = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_CustomDataEventsObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID__IQzObjectSupport, support}});
}

ULONG CQzCustomDataEvents::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_CustomDataEventsObject, cache);
}

HRESULT CQzCustomDataEvents::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kCustomDataEventsObject;
  return S_OK;
}

HRESULT CQzCustomDataEvents::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzCustomDataEvents::get_Parent(IDispatch** parent) { return get_Application(parent); }

CQzCustomDataEvents* CQzCustomDataEvents::FindAppCustomDataEvents() {
  // The pointer comes back without a reference for the caller, so both static operations take one
  // before they fire.
  CQzApplicationBase* application = QzRunningApplicationBase();
  return application ? application->GetCustomDataEvents() : nullptr;
}

HRESULT CQzCustomDataEvents::MakeNameValueMapFromMap(const Map& map, NameValueMap** out) {
  QZ_RETURN_IF_NULL(out, E_POINTER);
  *out = nullptr;
  ATL::CComPtr<NameValueMap> made;
  const HRESULT hr = QzUtil::GetNameValueMap(&made);
  // Success without a map counts as failure too, and the original code is not passed on.
  if (FAILED(hr) || !made) return E_FAIL;
  for (const auto& [name, value] : map) QZ_RETURN_IF_FAILED(made->put_Value(name, value));
  *out = made.Detach();
  return S_OK;
}

bool CQzCustomDataEvents::QueryCustomData(const Map& query, std::vector<Map>& out) {
  CQzCustomDataEvents* events = FindAppCustomDataEvents();
  if (!events) return false;
  // Held for the fire: a sink may let go of everything else that holds the object.
  ATL::CComPtr<IUnknown> self(events->ControllingUnknown());
  ATL::CComPtr<NameValueMap> context;
  if (FAILED(MakeNameValueMapFromMap(query, &context))) return false;
  // The result is dropped: if a reply map could not be made, the caller still gets true, with
  // empty entries from that sink on.
  events->FireCustomDataSinks(context, out);
  return true;
}

bool CQzCustomDataEvents::NotifyCustomData(const Map& first, const Map& second) {
  CQzCustomDataEvents* events = FindAppCustomDataEvents();
  if (!events) return false;
  ATL::CComPtr<IUnknown> self(events->ControllingUnknown());
  ATL::CComPtr<NameValueMap> a, b;
  if (FAILED(MakeNameValueMapFromMap(first, &a)) || FAILED(MakeNameValueMapFromMap(second, &b))) return false;
  events->FireCustomDataNotifySinks(a, b);
  return true;
}

HRESULT CQzCustomDataEvents::FireCustomDataSinks(NameValueMap* context, std::vector<Map>& out) {
  out.clear();
  // Sized before the walk, while a sink may connect or disconnect others during its call; hence
  // the bound check on entry below.
  out.resize(Dispatch().ConnectionCount());
  HRESULT result = S_OK;
  size_t entry = 0;
  Dispatch().WalkConnections([&](size_t index, IUnknown* sink) -> bool {
    ATL::CComPtr<NameValueMap> made;
    if (FAILED(QzUtil::GetNameValueMap(&made)) || !made) {
      result = E_OUTOFMEMORY;
      return false;
    }
    // The by-reference slot holds a reference of its own, which a sink may release and replace;
    // made keeps the map alive apart from it.
    NameValueMap* reply = made;
    reply->AddRef();
    // DISPPARAMS lists arguments last to first: args[1] is the sink's first parameter, the
    // context, and args[0] its second, the reply. Neither is cleared as a VARIANT, since the
    // context is only borrowed and the reply's reference is released by hand.
    VARIANT args[2];
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = context;
    args[0].vt = VT_BYREF | VT_DISPATCH;
    args[0].ppdispVal = reinterpret_cast<IDispatch**>(&reply);
    DISPPARAMS params = {args, nullptr, 2, 0};
    VARIANT answer;
    VariantInit(&answer);
    // The sink pointer came from QueryInterface for the dispatch sink interface.
    InvokeSink(&Dispatch(), static_cast<int>(index), static_cast<IDispatch*>(sink), kDispidOnQueryCustomData,
               IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &answer, nullptr, nullptr);
    VariantClear(&answer);
    // Since made still holds the map, its address cannot have been reused, so equal pointers prove
    // that the slot still names the map made here. A replaced reply is not read, and its entry
    // stays empty.
    if (entry < out.size() && reply == made.p) CQzNameValueMap::GetBSTRVariantMap(made, out[entry]);
    // Releases whatever the slot holds now, the original or the sink's replacement; a sink that
    // emptied it leaves nothing to release.
    if (reply) reply->Release();
    ++entry;
    return true;
  });
  return result;
}

HRESULT CQzCustomDataEvents::FireCustomDataNotifySinks(NameValueMap* first, NameValueMap* second) {
  Dispatch().Fire_OnCustomDataNotification(first, second);
  return S_OK;
}
