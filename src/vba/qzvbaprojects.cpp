/*
 * Serves the VBA object model's COM calls: the work goes to FWxVBAUtil, and the extensibility
 * objects that come back are handed out as wrappers. Both collections go through WrapperOf, which
 * looks a VBA object up in the collection's cache by its pointer and otherwise builds a wrapper
 * that takes its own reference. A project makes its component collection, and a component its
 * member collection, on the first request, then keeps it. Control also runs upward: a wrapper's
 * _DoRef can call back into its collection to leave the cache, so destructors cut the owner links
 * before they release children.
 */
#include "qzvbaprojects.h"

#include <oleauto.h>

#include <atlcomcli.h>

#include <new>
#include <string>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxvbautil.h"
#include "qzenum.h"
#include "qzvbamembers.h"
#include "qzvbaobject.h"

namespace {

// Copies by the BSTR's stored length, so embedded null characters survive. A null BSTR gives the
// same empty string as an empty one.
std::wstring TextOf(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// A name from the framework handed on; an empty one is E_FAIL with nothing handed out (a caller
// does not free the out value of a failed call).
HRESULT HandOnName(HRESULT read, BSTR name, BSTR* out) {
  // A failed read may still have left a string behind, so it is freed here; SysFreeString accepts
  // null.
  if (FAILED(read)) {
    SysFreeString(name);
    return read;
  }
  // SysStringLen is 0 for a null BSTR too, so a read that succeeded but set nothing also ends as
  // E_FAIL.
  if (SysStringLen(name) == 0) {
    SysFreeString(name);
    return E_FAIL;
  }
  *out = name;
  // From here the caller owns the string and frees it.
  return S_OK;
}

// The wrapper step both collections share: the cached wrapper of the VBA object, else a new one
// (queried first, then AddRef'd for the cache).
template <class Wrapper, class Interface, class Owner, class Vba>
HRESULT WrapperOf(Owner* owner, std::map<Vba*, Wrapper*>& cache, Vba* object, Interface** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // A null object must not become a cache key. For callers that do not test the framework's answer
  // themselves, such as get_Item of the projects, this is where a missing object turns into
  // E_INVALIDARG.
  if (!object) return E_INVALIDARG;
  // The key is the object's address. The wrapper holds a reference on that object, so the address
  // cannot pass to another object while the entry stands.
  const auto found = cache.find(object);
  if (found != cache.end())
    return found->second->ExternalQueryInterface(QZ_IID_OF(Interface), reinterpret_cast<void**>(out));
  // The last two arguments go to the wrapper's constructor: the collection as owner, then the VBA
  // object.
  return QzVbaCacheNew<Wrapper>(cache, object, out, owner, object);
}

}  // namespace

// --- the project collection

CQzVBAProjects::CQzVBAProjects() : XUnknown(nullptr), XObjectSupport(this) {}

// Each wrapper loses its owner before its reference is released, so its _DoRef has no collection
// to call back into while this one is being destroyed.
CQzVBAProjects::~CQzVBAProjects() { QzVbaReleaseCache(m_cache); }

HRESULT CQzVBAProjects::InternalQueryInterface(REFIID riid, void** ppv) {
  // The conversions to each base select the right subobject address; passing this itself as a void
  // pointer would not. QzVbaFaces does not fit here because the collection also answers
  // _IQzVBASupport.
  TalmarisVBAProjects* dispatch = this;
  _IQzObjectSupport* support = this;
  _IQzVBASupport* vba = this;
  return QzFindFace(riid, ppv,
                    {{&IID_TalmarisVBAProjects, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID__IQzObjectSupport, support},
                     {&IID__IQzVBASupport, vba}});
}

ULONG CQzVBAProjects::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAProjects>(); }

HRESULT CQzVBAProjects::GetProjectWrapper(_VBProject* project, TalmarisVBAProject** out) {
  return ApiBody("VBAProjects.GetProjectWrapper",
                 [&]() -> HRESULT { return WrapperOf<CQzVBAProject>(this, m_cache, project, out); });
}

// Reached from a project wrapper's _DoRef. The release it ends with may destroy this collection,
// so no member may be touched after the call.
void CQzVBAProjects::RemoveCachedProject(_VBProject* project) { QzVbaLeaveCache(m_cache, project); }

HRESULT CQzVBAProjects::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzVBAProjects::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAProjectsObject;
  return S_OK;
}

HRESULT CQzVBAProjects::get_Count(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = 0;
  // Initialization comes before the projects are fetched. get_Item and get__NewEnum call get_Count
  // first and so get this step as well.
  QZ_RETURN_IF_FAILED(FWxVBAUtil::InitializeVBAProjects());
  ATL::CComPtr<_VBProjects> projects;
  FWxVBAUtil::GetApplicationProjects(&projects);
  // The result of GetApplicationProjects is not looked at; a null pointer is what tells that there
  // is no collection.
  QZ_RETURN_IF_NULL(projects, E_FAIL);
  return FWxVBAUtil::GetProjectsCount(projects, Result);
}

HRESULT CQzVBAProjects::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("VBAProjects._NewEnum", [&]() -> HRESULT {
    LONG count = 0;
    QZ_RETURN_IF_FAILED(get_Count(&count));
    ATL::CComPtr<_VBProjects> projects;
    FWxVBAUtil::GetApplicationProjects(&projects);
    QZ_RETURN_IF_NULL(projects, E_FAIL);
    // The lambda captures projects by reference, so the items have to be fetched before this
    // method returns; it must not be stored for later use.
    return NewEnumOverItems(
        count,
        [&](LONG index, IDispatch** item) -> HRESULT {
          ATL::CComPtr<_VBProject> project;
          QZ_RETURN_IF_FAILED(FWxVBAUtil::GetProjectsItem(projects, QzVbaIndex(index), &project));
          // QzVbaFaces answers IDispatch and TalmarisVBAProject with the same pointer, so the
          // enumerator's IDispatch slot can be filled through the other type.
          return GetProjectWrapper(project, reinterpret_cast<TalmarisVBAProject**>(item));
        },
        Result);
  });
}

HRESULT CQzVBAProjects::get_Item(LONG Index, TalmarisVBAProject** Result) {
  QZ_CHECK_OUT(Result);
  LONG count = 0;
  QZ_RETURN_IF_FAILED(get_Count(&count));
  // Positions are 1-based: with three projects, 1 to 3 pass, while 0 and 4 are refused before the
  // framework is asked.
  if (Index < 1 || Index > count) return E_INVALIDARG;
  ATL::CComPtr<_VBProjects> projects;
  FWxVBAUtil::GetApplicationProjects(&projects);
  QZ_RETURN_IF_NULL(projects, E_FAIL);
  ATL::CComPtr<_VBProject> project;
  QZ_RETURN_IF_FAILED(FWxVBAUtil::GetProjectsItem(projects, QzVbaIndex(Index), &project));
  return GetProjectWrapper(project, Result);
}

HRESULT CQzVBAProjects::Add(TalmarisVBAProject** Result) {
  QZ_CHECK_OUT(Result);
  ATL::CComPtr<_VBProjects> projects;
  FWxVBAUtil::GetApplicationProjects(&projects);
  ATL::CComPtr<_VBProject> project;
  QZ_RETURN_IF_FAILED(FWxVBAUtil::Add(projects, &project));
  // A call that succeeds without giving a project is reported as E_INVALIDARG, not as a success
  // with a null result.
  QZ_RETURN_IF_NULL(project, E_INVALIDARG);
  // The new project enters the cache here, so reaching it through Item while the client still
  // holds this wrapper gives the same one.
  return GetProjectWrapper(project, Result);
}

HRESULT CQzVBAProjects::Open(BSTR Path) {
  // A null path and an empty one are refused alike, before the framework is called.
  if (SysStringLen(Path) == 0) return E_INVALIDARG;
  return ApiBody("VBAProjects.Open", [&]() -> HRESULT {
    ATL::CComPtr<_VBProjects> projects;
    FWxVBAUtil::GetApplicationProjects(&projects);
    ATL::CComPtr<_VBProject> opened;
    // The opened project is not handed out; a client reaches it through Item.
    return FWxVBAUtil::Open(projects, TextOf(Path), &opened);
  });
}

// Finds the project that belongs to a scene document and wraps it through the same cache as Item
// and Add. On a failed lookup out is already null.
HRESULT CQzVBAProjects::GetDocumentProject(FWxSceneDoc* document, TalmarisVBAProject** out) {
  if (!document || !out) return E_INVALIDARG;
  *out = nullptr;
  ATL::CComPtr<_VBProject> project;
  // Whether the document has a project is what counts, not the call's result.
  FWxVBAUtil::GetDocumentProject(document, &project);
  QZ_RETURN_IF_NULL(project, E_FAIL);
  return GetProjectWrapper(project, out);
}

// --- a project

CQzVBAProject::CQzVBAProject(CQzVBAProjects* owner, _VBProject* project)
    : XUnknown(nullptr), XObjectSupport(this), m_project(project), m_owner(owner) {
  // The wrapper's own reference, given back in the destructor; callers keep and release theirs.
  // The owner is stored without a reference here, since holding the collection is the business of
  // _DoRef.
  if (m_project) m_project->AddRef();
}

CQzVBAProject::~CQzVBAProject() {
  // The components collection goes first, while the VBA project is still held. QzVbaReleaseChild
  // cuts its link back to this object before releasing it, so the child does not reach for a
  // project in destruction.
  QzVbaReleaseChild(m_components);
  if (m_project) m_project->Release();
  m_project = nullptr;
  m_owner = nullptr;
}

HRESULT CQzVBAProject::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzVbaFaces<TalmarisVBAProject>(this, riid, ppv);
}

ULONG CQzVBAProject::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAProject>(); }

// Gives QzCachedDoRef the way out of the collection's cache. The key is m_project, the pointer
// WrapperOf stored the wrapper under, so m_project must stay the same for the wrapper's whole
// life.
void CQzVBAProject::_DoRef(bool adding) {
  QzCachedDoRef(*this, adding, m_owner, [this](CQzVBAProjects* owner) { owner->RemoveCachedProject(m_project); });
}

HRESULT CQzVBAProject::get_Name(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  // The name is read into a local, so Result keeps the null from QZ_CHECK_OUT unless HandOnName
  // accepts the string.
  BSTR name = nullptr;
  const HRESULT hr = FWxVBAUtil::get_ProjectName(m_project, &name);
  return HandOnName(hr, name, Result);
}

HRESULT CQzVBAProject::put_Name(BSTR Name) {
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  if (SysStringLen(Name) == 0) return E_INVALIDARG;
  return ApiBody("VBAProject.Name", [&]() -> HRESULT { return FWxVBAUtil::put_Name(m_project, TextOf(Name)); });
}

HRESULT CQzVBAProject::SaveAs(BSTR Path) {
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  if (SysStringLen(Path) == 0) return E_INVALIDARG;
  return ApiBody("VBAProject.SaveAs", [&]() -> HRESULT { return FWxVBAUtil::SaveAs(m_project, TextOf(Path)); });
}

HRESULT CQzVBAProject::Save() {
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  return ApiBody("VBAProject.Save", [&]() -> HRESULT { return FWxVBAUtil::Save(m_project); });
}

HRESULT CQzVBAProject::get_Saved(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  bool saved = false;
  const HRESULT hr = FWxVBAUtil::IsProjectSaved(m_project, &saved);
  // On failure Result is left as the caller had it. Otherwise hr itself is returned, so a success
  // code other than S_OK gets through.
  if (FAILED(hr)) return hr;
  *Result = saved ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CQzVBAProject::Close() {
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  // m_project is kept after a close, so later calls on this wrapper still go to the framework with
  // the same object.
  return ApiBody("VBAProject.Close", [&]() -> HRESULT { return FWxVBAUtil::Close(m_project, true, std::wstring()); });
}

HRESULT CQzVBAProject::get_ProjectType(VBAProjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  // Starts outside the table, so a call that succeeds without writing a type ends in the default
  // branch. For example, 1 gives kApplicationVBAProject, while -1 or 3 gives E_FAIL and leaves
  // Result unwritten.
  LONG type = -1;
  QZ_RETURN_IF_FAILED(FWxVBAUtil::GetProjectType(m_project, &type));
  switch (type) {
    case 0:
      *Result = kUserVBAProject;
      return S_OK;
    case 1:
      *Result = kApplicationVBAProject;
      return S_OK;
    case 2:
      *Result = kDocumentVBAProject;
      return S_OK;
    default:
      // A framework value outside the table.
      return E_FAIL;
  }
}

HRESULT CQzVBAProject::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAProjectObject;
  return S_OK;
}

HRESULT CQzVBAProject::get_VBProject(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  // Hands out VBA's own object, not a wrapper; the reference taken by QueryInterface is the
  // caller's.
  return m_project->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Result));
}

HRESULT CQzVBAProject::get_Components(TalmarisVBAComponents** Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_project, E_FAIL);
  return ApiBody("VBAProject.Components", [&]() -> HRESULT {
    // Only the first request asks the framework; later ones query the collection kept in
    // m_components.
    if (!m_components) {
      _VBComponents* components = nullptr;
      const HRESULT hr = FWxVBAUtil::GetProjectComponents(m_project, &components);
      if (FAILED(hr)) {
        // The pointer is raw, so an object that came along with a failure has to be released by
        // hand.
        if (components) components->Release();
        return hr;
      }
      QZ_RETURN_IF_NULL(components, E_FAIL);
      auto* made = new (std::nothrow) CQzVBAComponents(this, components);
      // The collection took its own reference.
      components->Release();
      // A failed allocation arrives as null and becomes E_OUTOFMEMORY. m_components then stays
      // null, so the next request tries again, and the framework's reference has already been
      // given back above.
      QZ_RETURN_IF_FAILED(QzVbaKeepChild(m_components, made));
    }
    return m_components->ExternalQueryInterface(IID_TalmarisVBAComponents, reinterpret_cast<void**>(Result));
  });
}

HRESULT CQzVBAProject::get_Parent(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  // The parent reported for a project is the application, not the project collection. Once
  // DropOwner has run there is no way to it, hence E_FAIL.
  return m_owner->get_Application(Result);
}

// --- a project's components

CQzVBAComponents::CQzVBAComponents(CQzVBAProject* project, _VBComponents* components)
    : XUnknown(nullptr), XObjectSupport(this), m_project(project), m_components(components) {
  if (m_components) m_components->AddRef();
}

CQzVBAComponents::~CQzVBAComponents() {
  // The component wrappers are released while m_components is still held, and each loses its owner
  // first, as in the project collection.
  QzVbaReleaseCache(m_cache);
  if (m_components) m_components->Release();
  m_components = nullptr;
}

HRESULT CQzVBAComponents::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzVbaFaces<TalmarisVBAComponents>(this, riid, ppv);
}

ULONG CQzVBAComponents::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAComponents>(); }

HRESULT CQzVBAComponents::GetComponentWrapper(_VBComponent* component, TalmarisVBAComponent** out) {
  return ApiBody("VBAComponents.GetComponentWrapper",
                 [&]() -> HRESULT { return WrapperOf<CQzVBAComponent>(this, m_cache, component, out); });
}

void CQzVBAComponents::RemoveCachedComponent(_VBComponent* component) { QzVbaLeaveCache(m_cache, component); }

HRESULT CQzVBAComponents::get_Parent(TalmarisVBAProject** Result) {
  QZ_CHECK_OUT(Result);
  CQzVBAProject* project = m_project.Get();
  // Get gives null once the project has dropped the link, so a collection that outlived its
  // project answers E_FAIL.
  if (!project || !m_components) return E_FAIL;
  return project->ExternalQueryInterface(IID_TalmarisVBAProject, reinterpret_cast<void**>(Result));
}

HRESULT CQzVBAComponents::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAComponentsObject;
  return S_OK;
}

HRESULT CQzVBAComponents::get_Count(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = 0;
  return FWxVBAUtil::GetComponentsCount(m_components, Result);
}

HRESULT CQzVBAComponents::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("VBAComponents._NewEnum", [&]() -> HRESULT {
    LONG count = 0;
    QZ_RETURN_IF_FAILED(get_Count(&count));
    return NewEnumOverItems(
        count,
        [&](LONG index, IDispatch** item) -> HRESULT {
          ATL::CComPtr<_VBComponent> component;
          QZ_RETURN_IF_FAILED(FWxVBAUtil::GetComponentsItem(m_components, QzVbaIndex(index), &component));
          return GetComponentWrapper(component, reinterpret_cast<TalmarisVBAComponent**>(item));
        },
        Result);
  });
}

HRESULT CQzVBAComponents::get_Item(VARIANT Index, TalmarisVBAComponent** Result) {
  QZ_CHECK_OUT(Result);
  ATL::CComPtr<_VBComponent> component;
  // Unlike the project collection's Item, the index goes to the framework as the client gave it,
  // with no range test; which kinds of index work is decided there.
  QZ_RETURN_IF_FAILED(FWxVBAUtil::GetComponentsItem(m_components, Index, &component));
  QZ_RETURN_IF_NULL(component, E_INVALIDARG);
  return GetComponentWrapper(component, Result);
}

HRESULT CQzVBAComponents::Add(BSTR Name, TalmarisVBAComponent** Result) {
  QZ_CHECK_OUT(Result);
  if (SysStringLen(Name) == 0) return E_INVALIDARG;
  return ApiBody("VBAComponents.Add", [&]() -> HRESULT {
    ATL::CComPtr<_VBComponent> component;
    // The component type is fixed to a standard module; the interface gives the client no way to
    // choose another kind.
    QZ_RETURN_IF_FAILED(FWxVBAUtil::Add(m_components, vbext_ct_StdModule, TextOf(Name), &component));
    QZ_RETURN_IF_NULL(component, E_INVALIDARG);
    return GetComponentWrapper(component, Result);
  });
}

// --- a component

CQzVBAComponent::CQzVBAComponent(CQzVBAComponents* owner, _VBComponent* component)
    : XUnknown(nullptr), XObjectSupport(this), m_component(component), m_owner(owner) {
  if (m_component) m_component->AddRef();
}

CQzVBAComponent::~CQzVBAComponent() {
  QzVbaReleaseChild(m_members);
  if (m_component) m_component->Release();
  m_component = nullptr;
  m_owner = nullptr;
}

HRESULT CQzVBAComponent::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzVbaFaces<TalmarisVBAComponent>(this, riid, ppv);
}

ULONG CQzVBAComponent::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAComponent>(); }

void CQzVBAComponent::_DoRef(bool adding) {
  // As for a project: m_component is the cache key and must not change while the wrapper lives.
  QzCachedDoRef(*this, adding, m_owner, [this](CQzVBAComponents* owner) { owner->RemoveCachedComponent(m_component); });
}

HRESULT CQzVBAComponent::get_Name(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_component, E_FAIL);
  BSTR name = nullptr;
  const HRESULT hr = FWxVBAUtil::GetComponentName(m_component, &name);
  return HandOnName(hr, name, Result);
}

HRESULT CQzVBAComponent::put_Name(BSTR Name) {
  QZ_RETURN_IF_NULL(m_component, E_FAIL);
  if (SysStringLen(Name) == 0) return E_INVALIDARG;
  return ApiBody("VBAComponent.Name", [&]() -> HRESULT { return FWxVBAUtil::put_Name(m_component, TextOf(Name)); });
}

HRESULT CQzVBAComponent::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAComponentObject;
  return S_OK;
}

HRESULT CQzVBAComponent::get_Parent(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  // The parent is the project, not the component collection, so the question goes on to the
  // collection. The cast holds because both interfaces share one pointer in QzVbaFaces.
  return m_owner->get_Parent(reinterpret_cast<TalmarisVBAProject**>(Result));
}

HRESULT CQzVBAComponent::get_VBComponent(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_component, E_FAIL);
  return m_component->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Result));
}

HRESULT CQzVBAComponent::get_Members(TalmarisVBAMembers** Result) {
  QZ_CHECK_OUT(Result);
  // Made on first request and held with one reference. If the allocation fails, m_members stays
  // null and a later call can try again.
  if (!m_members) QZ_RETURN_IF_FAILED(QzVbaKeepChild(m_members, new (std::nothrow) CQzVBAMembers(this)));
  return m_members->ExternalQueryInterface(IID_TalmarisVBAMembers, reinterpret_cast<void**>(Result));
}
