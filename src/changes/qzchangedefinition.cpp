#include "qzchangedefinition.h"

#include <atlcomcli.h>

#include <algorithm>
#include <new>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzchangedefinitions.h"
#include "qzchangemanager.h"
#include "qzchangeprocessor.h"

namespace {

// A copy of a name for the caller; an empty name that cannot be copied gives a null BSTR.
HRESULT CopyName(const std::wstring& name, BSTR* out) {
  QZ_CHECK_OUT(out);
  *out = SysAllocString(name.c_str());
  if (!*out && !name.empty()) return E_OUTOFMEMORY;
  return S_OK;
}

}  // namespace

CQzChangeDefinition::CQzChangeDefinition(std::wstring internalName, std::wstring displayName,
                                         CQzChangeDefinitions* collection)
    : XUnknown(nullptr),
      XObjectSupport(this),
      m_internalName(std::move(internalName)),
      m_displayName(std::move(displayName)),
      m_collection(collection) {
  AttachConnectionPoints();
}

// The list is empty by now: a processor that someone else holds keeps the definition, and one held
// by the list alone has already left it. The sinks go with the connection point.
CQzChangeDefinition::~CQzChangeDefinition() = default;

const std::wstring* CQzChangeDefinition::ClientId() const {
  const CQzChangeDefinitions* collection = m_collection.Get();
  return collection ? &collection->ClientId() : nullptr;
}

void CQzChangeDefinition::LeaveCollection() { m_collection.Drop(); }

void CQzChangeDefinition::_DoRef(bool adding) { m_collection.DoRef(*this, adding); }

HRESULT CQzChangeDefinition::InternalQueryInterface(REFIID riid, void** ppv) {
  ChangeDefinitionObject* dispatch = this;
  IConnectionPointContainer* container = this;
  IProvideClassInfo* classInfo = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_IDispatch, dispatch},
                     {&IID_ChangeDefinitionObject, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID_IProvideClassInfo, classInfo},
                     {&IID__IQzObjectSupport, support}});
}

ULONG CQzChangeDefinition::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(CLSID_ChangeDefinition, cache);
}

HRESULT CQzChangeDefinition::FireDefinitionEvent(IDispatch* context, IDispatch** processor) {
  if (!processor) return E_INVALIDARG;
  // Never fired into the void: without a sink the caller's pointer stays as it was.
  if (SinkPoint::ConnectionCount() == 0) return E_FAIL;
  // The context and this definition stay for the whole fire, whatever the sinks release.
  ATL::CComPtr<IDispatch> heldContext(context);
  ATL::CComPtr<IUnknown> alive(ControllingUnknown());
  // The sinks get no result VARIANT: the processor comes back through the by-reference argument.
  return Fire_OnCreateChangeProcessor(context, processor, QzNoSinkResult{});
}

void CQzChangeDefinition::RemoveProcessor(CQzChangeProcessor* processor) {
  if (!processor) return;
  const auto it = std::find(m_processors.begin(), m_processors.end(), processor);
  if (it == m_processors.end()) return;
  m_processors.erase(it);
  processor->ExternalRelease();
}

HRESULT CQzChangeDefinition::get_Application(IDispatch** application) {
  QZ_CHECK_OUT(application);
  return QzGetApplication(application);
}

HRESULT CQzChangeDefinition::get_Parent(ChangeManager** manager) {
  QZ_CHECK_OUT(manager);
  CQzChangeDefinitions* collection = m_collection.Get();
  QZ_RETURN_IF_NULL(collection, E_FAIL);
  CQzChangeManager* owner = collection->Manager();
  QZ_RETURN_IF_NULL(owner, E_FAIL);
  return owner->ExternalQueryInterface(IID_ChangeManager, reinterpret_cast<void**>(manager));
}

HRESULT CQzChangeDefinition::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kChangeDefinitionObject;
  return S_OK;
}

HRESULT CQzChangeDefinition::get_InternalName(BSTR* name) { return CopyName(m_internalName, name); }

HRESULT CQzChangeDefinition::get_DisplayName(BSTR* name) { return CopyName(m_displayName, name); }

HRESULT CQzChangeDefinition::get_ClientId(BSTR* clientId) {
  QZ_CHECK_OUT(clientId);
  CQzChangeDefinitions* collection = m_collection.Get();
  QZ_RETURN_IF_NULL(collection, E_FAIL);
  return collection->get_ClientId(clientId);
}

HRESULT CQzChangeDefinition::Delete() {
  CQzChangeDefinitions* collection = m_collection.Get();
  QZ_RETURN_IF_NULL(collection, E_FAIL);
  collection->RemoveDefinition(this);
  return S_OK;
}

HRESULT CQzChangeDefinition::CreateChangeProcessor(IDispatch** processor) {
  QZ_CHECK_OUT(processor);
  return ApiBody("CreateChangeProcessor", [&]() -> HRESULT {
    // Room in the list first, so that nothing can fail once the processor is handed out.
    m_processors.reserve(m_processors.size() + 1);
    CQzChangeProcessor* made = new (std::nothrow) CQzChangeProcessor(this, m_commandType);
    QZ_RETURN_IF_NULL(made, E_OUTOFMEMORY);
    ChangeProcessorObject* face = nullptr;
    const HRESULT hr = made->ExternalQueryInterface(IID_ChangeProcessorObject, reinterpret_cast<void**>(&face));
    if (FAILED(hr)) {
      // Nobody holds it yet: destroyed through its base, as its last Release would.
      delete static_cast<XUnknown*>(made);
      return hr;
    }
    made->ExternalAddRef();
    m_processors.push_back(made);
    *processor = face;
    return S_OK;
  });
}

HRESULT CQzChangeDefinition::get_CommandType(LONG* commandType) {
  QZ_RETURN_IF_NULL(commandType, E_INVALIDARG);
  *commandType = m_commandType;
  return S_OK;
}

// Any value is kept as given; the processor decides what it means.
HRESULT CQzChangeDefinition::put_CommandType(LONG commandType) {
  m_commandType = commandType;
  return S_OK;
}
