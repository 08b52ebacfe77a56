/*
 * Turns pathed objects, meaning a model object plus the occurrence path it is seen through, into
 * COM objects and answers questions about their type, name, native data and parent document.
 * GetObjectInstance first looks for a live COM object for the same pathed object, then makes an
 * occurrence, a direct object or a proxy, depending on the target and its path. The objects
 * register themselves in a shared list while they exist, which is what makes the reuse possible.
 * That list holds no references, so the clients' references alone decide how long an object lives.
 */
#include "qzmodelapi.h"

#include <new>
#include <vector>

#include "fbxmodel.h"
#include "fbxstridobject.h"
#include "rsedatabase.h"

namespace {

constexpr ULONG kPartTableRowType = 0x0500C200;
constexpr ULONG kAssemblyTableRowType = 0x06004400;

// The model-data object a pathed object names: by reference, or by an identified object's id.
const RDxObject* ModelDataOf(const FBxObject* object) {
  // A reference carries its target, while an identified object is searched by id in the model of
  // its database. Null means the target is gone, its database has no model, or the object is of
  // another kind.
  if (const auto* data = dynamic_cast<const RDxFBxObject*>(object)) return data->Object();
  if (const auto* identified = dynamic_cast<const FBxIDedObject*>(object)) {
    const FBxModel* model = FBxModel::Find(identified->Database());
    return model ? model->FindObject(identified->Id()) : nullptr;
  }
  return nullptr;
}

// Hands out one reference to riid of a new object (count 0), destroying it when the query fails.
HRESULT HandOut(CQzModelApiObject* object, REFIID riid, void** ppv) {
  if (!object) return E_OUTOFMEMORY;
  IUnknown* identity = object->ControllingUnknown();
  // The object starts at count 0. This reference brings it to 1, a successful query to 2, and the
  // release below back to 1, which is the caller's. When the query fails, the same release reaches
  // 0 and destroys the object.
  identity->AddRef();
  HRESULT hr = identity->QueryInterface(riid, ppv);
  identity->Release();
  return hr;
}

// The API object of an object without path, in the document of model.
HRESULT MakeDirect(const FBxModel* model, const FBxPathedObject& pathed, REFIID riid, void** ppv) {
  const FBxObject* object = pathed.Object();
  if (const auto* data = dynamic_cast<const RDxFBxObject*>(object)) {
    const RDxObject* target = data->Object();
    if (!target) return E_FAIL;
    // An object of another document is refused here, and each of the kinds below has its own test
    // for the same rule.
    if (target->Model() != model) return E_INVALIDARG;
    // Sketch geometry gets its own class, whether it is named through a sketch path object or is
    // sketch geometry itself.
    if (dynamic_cast<const RDxFBxSketchOccPathObject*>(object) || target->IsSketchGeometry())
      return HandOut(new (std::nothrow) CQzSketchEntityObject(pathed), riid, ppv);
    return HandOut(new (std::nothrow) CQzModelDataObject(pathed), riid, ppv);
  }
  if (const auto* identified = dynamic_cast<const FBxIDedObject*>(object)) {
    if (identified->Database() != model->Database()) return E_INVALIDARG;
    // The id must still lead to an object in the model; an id without one gives E_FAIL and no COM
    // object.
    if (!ModelDataOf(identified)) return E_FAIL;
    return HandOut(new (std::nothrow) CQzModelDataObject(pathed), riid, ppv);
  }
  if (const FBxStrIDObject* row = FBxObject::FBxStrIDObj(pathed)) {
    if (row->Database() != model->Database()) return E_INVALIDARG;
    // Other string-identified objects have no COM object here, so just the two table row types go
    // on.
    if (row->Type() != kPartTableRowType && row->Type() != kAssemblyTableRowType) return E_FAIL;
    return HandOut(new (std::nothrow) CQzTableRowObject(pathed), riid, ppv);
  }
  if (const auto* kernel = dynamic_cast<const MIxFBxObject*>(object)) {
    const MIxEntity* entity = kernel->Entity();
    if (!entity) return E_FAIL;
    if (entity->Partition() != model) return E_INVALIDARG;
    return HandOut(new (std::nothrow) CQzKernelEntityObject(pathed), riid, ppv);
  }
  return E_FAIL;
}

}  // namespace

HRESULT QzModelApi::GetObjectInstance(RSeDatabase* database, const FBxPathedObject& pathed, REFIID riid,
                                      void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  const FBxModel* model = FBxModel::Find(database);
  if (pathed.IsEmpty()) return E_INVALIDARG;
  if (!model) return E_FAIL;
  // While a client holds the object for this pathed object, the same one is handed out again, so
  // clients can compare identities. The query adds the caller's reference.
  if (CQzModelApiObject* live = CQzModelApiObject::FindLive(pathed))
    return live->ControllingUnknown()->QueryInterface(riid, ppv);
  const FBxPath& path = pathed.Path();
  // A path without a start is taken to begin at this database, and the next step makes that
  // explicit.
  if (path.Start() && path.Start() != database) return E_INVALIDARG;
  const FBxPath rooted(database, path.Ids());

  if (dynamic_cast<const FBxOccurrenceObject*>(pathed.Object())) {
    std::vector<const FBxOccurrence*> chain;
    // An occurrence is named by the last id of its own path: for the path 3, 7 the object id must
    // be 7. The empty test must come before back(), which needs at least one element.
    if (pathed.Database() != database || path.IsEmpty() || pathed.ObjectId() != path.Ids().back())
      return E_INVALIDARG;
    // The chain itself is not used; resolving it proves that each id on the path still leads to an
    // occurrence.
    if (!model->ResolvePath(path.Ids(), chain)) return E_FAIL;
    return HandOut(new (std::nothrow) CQzComponentOccurrence(FBxPathedObject(*pathed.Object(), rooted)), riid, ppv);
  }
  if (path.IsEmpty()) return MakeDirect(model, pathed, riid, ppv);

  // Seen through an occurrence: the object in the placed document, and the occurrence.
  const FBxModel* placed = model->ModelAtEnd(path.Ids());
  if (!placed) return E_FAIL;
  IDispatch* native = nullptr;
  // The native object is made in the placed document without a path, so it stands for the object
  // as that document knows it.
  HRESULT hr = MakeDirect(placed, FBxPathedObject(*pathed.Object()), IID_IDispatch, reinterpret_cast<void**>(&native));
  if (FAILED(hr)) return hr;
  ComponentOccurrence* occurrence = nullptr;
  // The recursion is one level deep: the object passed is an occurrence whose id ends the path, so
  // the call is answered by a live object or by the occurrence branch above.
  hr = GetObjectInstance(database, FBxPathedObject(FBxOccurrenceObject(database, path.Ids().back()), rooted),
                         IID_ComponentOccurrence, reinterpret_cast<void**>(&occurrence));
  if (SUCCEEDED(hr))
    hr = HandOut(new (std::nothrow) CQzOccurrenceProxy(FBxPathedObject(*pathed.Object(), rooted), native, occurrence),
                 riid, ppv);
  // The proxy took references of its own in its constructor, so these local ones are dropped on
  // success and failure alike. The occurrence is still null if its request failed.
  native->Release();
  if (occurrence) occurrence->Release();
  return hr;
}

// The shared part.

namespace {
std::vector<CQzModelApiObject*>& LiveObjects() {
  // Created on first use. The pointers are bare, which is correct as long as each constructor adds
  // its object and each destructor removes it.
  static std::vector<CQzModelApiObject*> live;
  return live;
}
}  // namespace

CQzModelApiObject::CQzModelApiObject(FBxPathedObject pathed) : XUnknown(nullptr), m_pathed(std::move(pathed)) {
  LiveObjects().push_back(this);
}

CQzModelApiObject::~CQzModelApiObject() { std::erase(LiveObjects(), this); }

// Searches the list one by one and returns the first match without a reference, so the caller must
// take one before anything can release the object.
CQzModelApiObject* CQzModelApiObject::FindLive(const FBxPathedObject& pathed) {
  for (CQzModelApiObject* object : LiveObjects())
    if (object->m_pathed == pathed) return object;
  return nullptr;
}

HRESULT CQzModelApiObject::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // Neither source adds a reference, so one is taken below for whichever face was found.
  IUnknown* face = riid == IID__IQzObjectSupport ? &m_objectSupport : DualFace(riid);
  if (!face) return E_NOINTERFACE;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

HRESULT CQzModelApiObject::ObjectSupport::QueryInterface(REFIID riid, void** ppv) {
  // The support object is a member of its owner; identity and lifetime are the owner's.
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzModelApiObject::ObjectSupport::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzModelApiObject::ObjectSupport::Release() { return m_owner->ExternalRelease(); }

HRESULT CQzModelApiObject::ObjectSupport::GetNativeObject(void** native) {
  if (!native) return E_INVALIDARG;
  *native = m_owner->NativeObject();
  return *native ? S_OK : E_FAIL;
}

HRESULT CQzModelApiObject::ObjectSupport::GetPathedObject(FBxPathedObject& object) {
  // This kind alone is checked for a missing or erased target; other kinds return their pathed
  // object as it is.
  if (const auto* data = dynamic_cast<const RDxFBxObject*>(m_owner->m_pathed.Object())) {
    const RDxObject* target = data->Object();
    if (!target || target->IsErased()) return E_FAIL;
  }
  object = m_owner->m_pathed;
  return S_OK;
}

HRESULT CQzModelApiObject::ObjectSupport::GetParentDocument(IUnknown** document) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  const FBxPathedObject& pathed = m_owner->m_pathed;
  // The start of the path wins, so an object seen through an occurrence reports the document
  // containing that occurrence, not the placed one. Without a path it is the object's own
  // database.
  const RSeDatabase* where = pathed.Path().Start() ? pathed.Path().Start() : pathed.Database();
  // Only a live model's database is asked: the pointer alone may be stale.
  FBxModel* model = FBxModel::Find(where);
  RSeDatabase* database = model ? model->Database() : nullptr;
  IUnknown* owner = database ? database->GetDocumentIUnknown() : nullptr;
  if (!owner) return E_FAIL;
  return owner->QueryInterface(IID_Document, reinterpret_cast<void**>(document));
}

// Natives.

void* CQzModelDataObject::NativeObject() { return const_cast<RDxObject*>(ModelDataOf(Pathed().Object())); }

IUnknown* CQzTableRowObject::DualFace(REFIID riid) {
  // A row answers to the table row interface of its own type alone: asking a part row for
  // IID_AssemblyTableRow goes on to the base class. The interfaces accepted here share one
  // ModelObject pointer.
  const LONG type = FBxObject::Type(Pathed());
  if (riid == IID_BrowserExcludedObject ||
      (riid == IID_PartTableRow && type == static_cast<LONG>(kPartTableRowType)) ||
      (riid == IID_AssemblyTableRow && type == static_cast<LONG>(kAssemblyTableRowType)))
    return static_cast<ModelObject*>(this);
  return CQzModelObjectApi::DualFace(riid);
}

void* CQzSketchEntityObject::NativeObject() {
  const auto* object = dynamic_cast<const RDxFBxObject*>(Pathed().Object());
  return object ? const_cast<RDxObject*>(object->Object()) : nullptr;
}

void* CQzKernelEntityObject::NativeObject() {
  const auto* object = dynamic_cast<const MIxFBxObject*>(Pathed().Object());
  return object ? const_cast<MIxEntity*>(object->Entity()) : nullptr;
}

// The native form of an occurrence is the id list of its path. The caller gets the address of that
// list, not a copy, and must not free it.
void* CQzComponentOccurrence::NativeObject() { return const_cast<std::vector<ULONG>*>(&Pathed().Path().Ids()); }

CQzOccurrenceProxy::CQzOccurrenceProxy(FBxPathedObject pathed, IDispatch* native, ComponentOccurrence* occurrence)
    : CQzModelApi(std::move(pathed)), m_native(native), m_occurrence(occurrence) {
  // The proxy takes its own references and the destructor gives them back, so the creator still
  // releases its pair. Both pointers must be non-null.
  m_native->AddRef();
  m_occurrence->AddRef();
}

CQzOccurrenceProxy::~CQzOccurrenceProxy() {
  m_native->Release();
  m_occurrence->Release();
}

HRESULT CQzOccurrenceProxy::get_NativeObject(IDispatch** object) {
  if (!object) return E_INVALIDARG;
  *object = m_native;
  m_native->AddRef();
  return S_OK;
}

HRESULT CQzOccurrenceProxy::get_ContainingOccurrence(ComponentOccurrence** occurrence) {
  if (!occurrence) return E_INVALIDARG;
  *occurrence = m_occurrence;
  m_occurrence->AddRef();
  return S_OK;
}

void* CQzOccurrenceProxy::NativeObject() {
  // The answer comes from the native object through its support interface. The result of
  // GetNativeObject can be ignored because the pointer stays null when it fails. The support
  // reference can be dropped before returning, since m_native still holds the object.
  _IQzObjectSupport* support = nullptr;
  if (FAILED(m_native->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)))) return nullptr;
  void* native = nullptr;
  support->GetNativeObject(&native);
  support->Release();
  return native;
}

namespace {
// Whether the pathed object's target is still there.
bool TargetExists(const FBxPathedObject& object) {
  const FBxObject* target = object.Object();
  if (!target) return false;
  // These two kinds can outlive what they name, so the target is looked up again. A kernel object
  // is asked for its entity below, and any other kind counts as existing.
  if (dynamic_cast<const RDxFBxObject*>(target) || dynamic_cast<const FBxIDedObject*>(target))
    return ModelDataOf(target) != nullptr;
  if (const auto* entity = dynamic_cast<const MIxFBxObject*>(target)) return entity->Entity() != nullptr;
  return true;
}
}  // namespace

HRESULT QzModelApi::ObjectType(const FBxPathedObject& object, LONG* type) {
  if (!type) return E_INVALIDARG;
  *type = 0;
  // On failure the type is already 0, so callers must go by the result code.
  if (!TargetExists(object)) return E_FAIL;
  *type = FBxObject::Type(object);
  return S_OK;
}

HRESULT QzModelApi::ObjectName(const FBxPathedObject& object, BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  if (!TargetExists(object)) return E_FAIL;
  // The name of the model data comes first; kinds without model data use the name of the object
  // itself, which TargetExists has shown to be non-null.
  const RDxObject* data = ModelDataOf(object.Object());
  const std::wstring text = data ? data->Name() : object.Object()->Name();
  *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // An empty name still yields an allocated, empty BSTR, so null here means that the allocation
  // failed.
  return *name ? S_OK : E_OUTOFMEMORY;
}
