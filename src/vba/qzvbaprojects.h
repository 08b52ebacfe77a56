// The VBA object model's upper half: the application's project collection, a project, a
// project's component collection and a component. Each wraps one of VBA's extensibility objects,
// reached only through FWxVBAUtil; the wrappers keep no VBA data of their own.
//
// Identity and lifetime: a collection caches the wrappers it made by the VBA object's pointer and
// holds one reference on each, so the same VBA object reached twice while a client holds its
// wrapper gives the same wrapper. While a client holds a cached wrapper the wrapper holds its
// collection; when the last client lets go it leaves the cache and dies (QzCachedDoRef). A
// project holds its components collection (made on first request), which holds the project while
// anyone else holds it (QzOwnerLink); a component holds its members collection the same way.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>

#include "qzprivateinterfaces.h"
#include "vbaextensibility.h"
#include "xdispatch.h"
#include "xface.h"
#include "xkeepalive.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzVBAProject;
class CQzVBAComponents;
class CQzVBAComponent;
class CQzVBAMembers;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzVBAProjects : public XUnknown,
                       public XObjectSupport,
                       public XDispatchT3<TalmarisVBAProjects>,
                       public XForwardingFace<CQzVBAProjects, _IQzVBASupport> {
 public:
  CQzVBAProjects();
  ~CQzVBAProjects() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAProjects; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // The wrapper of a VBA project: the cached one, else a new one cached. The caller keeps (and
  // releases) its own reference to the project. Null project or out E_INVALIDARG.
  HRESULT GetProjectWrapper(_VBProject* project, TalmarisVBAProject** out);
  // A wrapper leaves the cache; the cache's reference goes last.
  void RemoveCachedProject(_VBProject* project);
  size_t CachedCount() const { return m_cache.size(); }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, TalmarisVBAProject** Result) override;
  HRESULT STDMETHODCALLTYPE Add(TalmarisVBAProject** Result) override;
  HRESULT STDMETHODCALLTYPE Open(BSTR Path) override;

  // _IQzVBASupport
  HRESULT STDMETHODCALLTYPE GetDocumentProject(FWxSceneDoc* document, TalmarisVBAProject** out) override;

 private:
  std::map<_VBProject*, CQzVBAProject*> m_cache;
};

class CQzVBAProject : public XUnknown, public XObjectSupport, public XDispatchT3<TalmarisVBAProject> {
 public:
  CQzVBAProject(CQzVBAProjects* owner, _VBProject* project);
  ~CQzVBAProject() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAProject; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  _VBProject* VBAProject() const { return m_project; }
  CQzVBAProjects* Owner() const { return m_owner; }
  // The owner goes first: the wrapper no longer holds it or leaves its cache.
  void DropOwner() { m_owner = nullptr; }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR Name) override;
  HRESULT STDMETHODCALLTYPE SaveAs(BSTR Path) override;
  HRESULT STDMETHODCALLTYPE Save() override;
  HRESULT STDMETHODCALLTYPE get_Saved(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_ProjectType(VBAProjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_VBProject(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Components(TalmarisVBAComponents** Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;

 private:
  _VBProject* m_project;
  CQzVBAProjects* m_owner;
  CQzVBAComponents* m_components = nullptr;
};

class CQzVBAComponents : public XUnknown, public XObjectSupport, public XDispatchT3<TalmarisVBAComponents> {
 public:
  CQzVBAComponents(CQzVBAProject* project, _VBComponents* components);
  ~CQzVBAComponents() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAComponents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_project.DoRef(*this, adding); }

  void DropOwner() { m_project.Drop(); }
  // As the project collection's GetProjectWrapper, for a VBA component.
  HRESULT GetComponentWrapper(_VBComponent* component, TalmarisVBAComponent** out);
  void RemoveCachedComponent(_VBComponent* component);
  size_t CachedCount() const { return m_cache.size(); }

  HRESULT STDMETHODCALLTYPE get_Parent(TalmarisVBAProject** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, TalmarisVBAComponent** Result) override;
  HRESULT STDMETHODCALLTYPE Add(BSTR Name, TalmarisVBAComponent** Result) override;

 private:
  QzOwnerLink<CQzVBAComponents, CQzVBAProject> m_project;
  _VBComponents* m_components;
  std::map<_VBComponent*, CQzVBAComponent*> m_cache;
};

class CQzVBAComponent : public XUnknown, public XObjectSupport, public XDispatchT3<TalmarisVBAComponent> {
 public:
  CQzVBAComponent(CQzVBAComponents* owner, _VBComponent* component);
  ~CQzVBAComponent() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAComponent; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  _VBComponent* VBAComponent() const { return m_component; }
  void DropOwner() { m_owner = nullptr; }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR Name) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_VBComponent(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Members(TalmarisVBAMembers** Result) override;

 private:
  _VBComponent* m_component;
  CQzVBAComponents* m_owner;
  CQzVBAMembers* m_members = nullptr;
};

#pragma GCC diagnostic pop
