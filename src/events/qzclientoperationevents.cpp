/*
 * Announces an operation in two stages: the framework's handlers get the context copied into a map
 * of variants, then the connected sinks get the context object itself. FireClientOperationEvent
 * checks the sender and joins Fire, which the framework enters directly. One process-wide flag
 * guards the sink stage alone, so a fire made from inside a sink still reaches the handlers before
 * it is turned away.
 */
#include "qzclientoperationevents.h"

#include <atlcomcli.h>
#include <combaseapi.h>

#include <map>
#include <string>

#include <fwxclientoperationevent.h>
#include <qzstate.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"

namespace {

constexpr DISPID kDispidOnClientOperation = 0x03022002;

bool g_firing = false;

// Set for the sinks' calls; cleared however the call ends.
class FiringScope {
 public:
  FiringScope() { g_firing = true; }
  ~FiringScope() { g_firing = false; }
  FiringScope(const FiringScope&) = delete;
  FiringScope& operator=(const FiringScope&) = delete;
};

// The framework's view of a context: its named entries, each value a copy owned here.
struct HandlerContext {
  std::map<std::wstring, VARIANT> entries;
  HandlerContext() = default;
  HandlerContext(const HandlerContext&) = delete;
  HandlerContext& operator=(const HandlerContext&) = delete;
  ~HandlerContext() {
    for (auto& entry : entries) VariantClear(&entry.second);
  }
};

// Best effort: a null context or a failed count leaves out empty, and an entry whose name or value
// cannot be read is skipped, so the handlers may see fewer entries than count.
void ReadContext(NameValueMap* context, HandlerContext& out) {
  if (!context) return;
  LONG count = 0;
  if (FAILED(context->get_Count(&count))) return;
  for (LONG i = 1; i <= count; ++i) {
    BSTR name = nullptr;
    if (FAILED(context->get_Name(i, &name))) continue;
    if (SysStringLen(name) == 0) {
      SysFreeString(name);
      continue;
    }
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(context->get_Value(name, &value))) {
      // The map takes the VARIANT bit for bit, and with it the duty to clear it. For a name met
      // twice the first value stays, and the second still belongs here and is cleared.
      auto [it, inserted] = out.entries.emplace(std::wstring(name, SysStringLen(name)), value);
      if (!inserted) VariantClear(&value);
    }
    SysFreeString(name);
  }
}

// An integer result a sink returned, when it returned one.
bool IntegerResult(const VARIANT& result, LONG& value) {
  switch (result.vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_I8:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_UI8: {
      VARIANT number;
      VariantInit(&number);
      if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&result), 0, VT_I4))) {
        // An unsigned value beyond LONG keeps its 32 bits.
        if (result.vt != VT_UI4 && result.vt != VT_UINT) return false;
        // For example, 0x80004005 held as VT_UI4 overflows the conversion and comes out as
        // -2147467259, the same bits as E_FAIL.
        value = static_cast<LONG>(result.ulVal);
        return true;
      }
      value = number.lVal;
      return true;
    }
    default:
      return false;
  }
}

// Whether the active add-in may announce under this id.
bool SenderAllowed(BSTR clientId) {
  const GUID active = QzState::GetActiveClient();
  if (active == GUID_NULL || SysStringLen(clientId) == 0) return true;
  IID claimed = GUID_NULL;
  if (FAILED(IIDFromString(clientId, &claimed))) return false;
  return claimed == active;
}

}  // namespace

CQzClientOperationEvents::CQzClientOperationEvents(CQzApplicationBase* application)
    : XUnknown(nullptr), m_application(application) {
  AttachConnectionPoints();
}

CQzClientOperationEvents* CQzClientOperationEvents::FromInterface(IUnknown* object) {
  return dynamic_cast<CQzClientOperationEvents*>(XUnknown::FromInterface(object));
}

bool CQzClientOperationEvents::IsFiring() { return g_firing; }

HRESULT CQzClientOperationEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  ClientOperationEventsObject* dispatch = this;
  IConnectionPointContainer* container = this;
  IProvideClassInfo* classInfo = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ClientOperationEventsObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID_IProvideClassInfo, classInfo}});
}

ULONG CQzClientOperationEvents::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ClientOperationEventsObject, cache);
}

HRESULT CQzClientOperationEvents::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzClientOperationEvents::get_Parent(IDispatch** parent) { return get_Application(parent); }

HRESULT CQzClientOperationEvents::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kClientOperationEventsObject;
  return S_OK;
}

HRESULT CQzClientOperationEvents::FireClientOperationEvent(BSTR clientId, BSTR operation, EventTimingEnum timing,
                                                          NameValueMap* context, HandlingCodeEnum* code) {
  // Comes before the null test in Fire, so a refused sender gets E_ACCESSDENIED even with a null
  // code.
  if (!SenderAllowed(clientId)) return E_ACCESSDENIED;
  return Fire(clientId, operation, timing, context, code);
}

HRESULT CQzClientOperationEvents::Fire(BSTR clientId, BSTR operation, EventTimingEnum timing, NameValueMap* context,
                                       HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  return ApiBody("FireClientOperationEvent", [&]() -> HRESULT {
    // Held for the call: a handler or sink may let go of everything else that holds this object.
    ATL::CComPtr<IUnknown> self(ControllingUnknown());
    NotifyClientOperationHandlers(clientId, operation, context);
    return FireClientOperationSinks(clientId, operation, timing, context, code);
  });
}

void CQzClientOperationEvents::NotifyClientOperationHandlers(BSTR clientId, BSTR operation, NameValueMap* context) {
  if (!clientId || !operation) return;
  // A snapshot for the handlers: nothing is written back from it, so the sinks work from the
  // context object and not from this map.
  HandlerContext entries;
  ReadContext(context, entries);
  FWxClientOperationEvent::NotifyAllEventHandlers(clientId, operation, entries.entries);
}

HRESULT CQzClientOperationEvents::FireClientOperationSinks(BSTR clientId, BSTR operation, EventTimingEnum timing,
                                                          NameValueMap* context, HandlingCodeEnum* code) {
  // Must be tested before the scope is made: an inner scope would clear the flag on its way out
  // while the outer fire is still calling sinks.
  if (g_firing) return E_UNEXPECTED;
  FiringScope firing;
  LONG last = 0;
  auto onResult = [&last](HRESULT, VARIANT& result) {
    LONG value = 0;
    // Results of 5, then a string, then nothing leave 5; a later 0 would replace it.
    if (IntegerResult(result, value)) last = value;
  };
  Dispatch().Fire_OnClientOperation(clientId, operation, timing, context, code, onResult);
  // The integer is handed back as the HRESULT, so a sink's 1 reads as S_FALSE and a negative
  // number as a failure.
  return static_cast<HRESULT>(last);
}
