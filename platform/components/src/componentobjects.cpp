// The content-library, styles and transient-objects components, the file-reference private
// factory, and their class objects.
#include "componentobjects.h"

#include <atlcomcli.h>

#include <cwctype>
#include <map>
#include <new>
#include <string>

#include "qzcomponentobjects.h"
#include "qzclassobject.h"
#include "qzcomponents.h"
#ifndef _WIN32
#include "qzbuiltinclasses.h"
#endif
#include "qzcontrol.h"
#include "qzfilerefutil.h"
#include "bvgegeometry.h"
#include "qzgeometry.h"
#include "qzplainobject.h"
#include "utxproject.h"

namespace QzComponents {
namespace {

// Implements the content-library, styles, transient-objects, transient-geometry, file-reference
// and VBA test manager components, each made by a static class object. Most calls pass through
// Fails, which consults a fault point and logs the call before any work is done. Objects for
// clients come from HandOut or QueryNew, where the query supplies the caller's reference. Some
// objects are kept and shared, such as the content center and the projects, while others are made
// anew for each request. The transient-objects getters need a successful Initialize first.
constexpr const char* kObjects = "components.objects";

void Log(const std::string& entry) { QzControl::Log("components", entry); }

// The call's fault point, logged either way (with what it was given, when anything).
bool Fails(const std::string& call, HRESULT* hr, const std::string& given = {}) {
  int32_t code = 0;
  // An armed point with code 0 becomes E_FAIL, so hr is not S_OK when this returns true. With
  // nothing armed hr is S_OK and the call is still logged, without the " failed" ending.
  const bool fails = QzControl::ShouldFail(call, &code);
  *hr = fails ? (code ? code : E_FAIL) : S_OK;
  Log(call + (given.empty() ? "" : " " + given) + (fails ? " failed" : ""));
  return fails;
}

// A new object (null when it could not be made) queried for I into out; deleted when that fails.
template <class I>
HRESULT QueryNew(QzPlainObject<I>* object, I** out) {
  if (!object) return E_OUTOFMEMORY;
  // The object starts with no reference, so a successful query leaves exactly the caller's one.
  // After a failed query nobody holds it and no Release would come, hence the explicit delete.
  HRESULT hr = object->ExternalQueryInterface(QZ_IID_OF(I), reinterpret_cast<void**>(out));
  if (FAILED(hr)) delete object;
  return hr;
}

// A new plain object of interface I, queried into out.
template <class I>
HRESULT HandOut(const char* name, I** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // A failed allocation arrives in QueryNew as null and comes back as E_OUTOFMEMORY, with the out
  // pointer still null.
  return QueryNew(new (std::nothrow) QzPlainObject<I>(kObjects, name), out);
}

// Reference counting, identity and live count of a component with one interface I.
template <class I>
class Component : public QzCounted<I> {
 public:
  explicit Component(const char* name) : QzCounted<I>(kObjects), m_name(name) { Log(m_name + " created"); }
  // Runs after the derived destructor's body, so ContentLibrary, for example, releases its center
  // before this entry is logged.
  ~Component() override { Log(m_name + " destroyed"); }

 protected:
  const std::string m_name;
};

class ContentLibrary final : public Component<_IQzContentLibraryComponent> {
 public:
  ContentLibrary() : Component("ContentLibrary") {}
  ~ContentLibrary() override {
    if (m_center) m_center->Release();
  }
  // The component's one content center, handed out again on every request.
  HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr;
    if (Fails("ContentLibrary.GetInterface", &hr)) return hr;
    // Other ids, IID_IUnknown among them, are refused before the center is made, so a refused
    // request creates nothing.
    if (iid != IID_ContentCenter && iid != IID_IDispatch) return E_NOINTERFACE;
    if (!m_center) {
      // The reference received here belongs to the component and lasts until its destructor. The
      // query below adds a separate one for the caller.
      hr = HandOut("ContentCenter", &m_center);
      if (FAILED(hr)) return hr;
    }
    return m_center->QueryInterface(iid, out);
  }

 private:
  ContentCenter* m_center = nullptr;
};

class StylesComponent final : public Component<_IQzStylesComponent> {
 public:
  StylesComponent() : Component("StylesComponent") {}
  HRESULT STDMETHODCALLTYPE GetStylesManager(StylesManager** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr;
    if (Fails("StylesComponent.GetStylesManager", &hr)) return hr;
    return HandOut("StylesManager", out);
  }
};

// The transient-geometry object: its private face makes the geometry objects handed to clients.
class TransientGeometryObject : public QzPlainObject<TransientGeometry> {
 public:
  TransientGeometryObject() : QzPlainObject(kObjects, "TransientGeometry") {}

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    if (riid == IID__IQzTransientGeomPvtFactory) {
      // The face forwards its counting, so this adds a reference to the whole geometry object on
      // the caller's behalf.
      m_factory.AddRef();
      *ppv = static_cast<_IQzTransientGeomPvtFactory*>(&m_factory);
      return S_OK;
    }
    return QzPlainObject::InternalQueryInterface(riid, ppv);
  }

 private:
  // The private face lives inside the geometry object and has no count of its own. Queries, AddRef
  // and Release all go to the owner, so a client holding just this face keeps the whole object
  // alive.
  class Factory final : public _IQzTransientGeomPvtFactory {
   public:
    explicit Factory(TransientGeometryObject* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_owner->ExternalQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    HRESULT STDMETHODCALLTYPE CreateMatrix(REFIID riid, void** matrix) override {
      if (!matrix) return E_INVALIDARG;
      *matrix = nullptr;
      HRESULT hr;
      if (Fails("TransientGeometry.CreateMatrix", &hr)) return hr;
      return CQzMatrix::Create(riid, matrix);
    }
    HRESULT STDMETHODCALLTYPE CreatePoint(const BvGePoint3d& point, REFIID riid, void** out) override {
      if (!out) return E_INVALIDARG;
      *out = nullptr;
      HRESULT hr;
      if (Fails("TransientGeometry.CreatePoint", &hr)) return hr;
      return CQzPoint::Create(QzXYZ{point.x, point.y, point.z}, riid, out);
    }
    HRESULT STDMETHODCALLTYPE CreateVector(const BvGeVector3d& vector, REFIID riid, void** out) override {
      if (!out) return E_INVALIDARG;
      *out = nullptr;
      HRESULT hr;
      if (Fails("TransientGeometry.CreateVector", &hr)) return hr;
      return CQzVector::Create(QzXYZ{vector.x, vector.y, vector.z}, riid, out);
    }
    HRESULT STDMETHODCALLTYPE CreatePlane(const BvGePoint3d& root, const BvGeVector3d& normal, REFIID riid,
                                          void** out) override {
      if (!out) return E_INVALIDARG;
      *out = nullptr;
      HRESULT hr;
      if (Fails("TransientGeometry.CreatePlane", &hr)) return hr;
      return CQzPlane::Create(QzXYZ{root.x, root.y, root.z}, QzXYZ{normal.x, normal.y, normal.z}, riid, out);
    }

   private:
    // Not counted: a reference from the member to its own owner would keep the object alive for
    // ever.
    TransientGeometryObject* m_owner;
  };

  Factory m_factory{this};
};

class TransientObjectsComponent final : public Component<_IQzTransientObjectsComponent> {
 public:
  TransientObjectsComponent() : Component("TransientObjectsComponent") {}
  HRESULT STDMETHODCALLTYPE Initialize(LONG mode) override {
    HRESULT hr;
    // The mode is part of the fault point's name, so the point for mode 1 is
    // "TransientObjectsComponent.Initialize(1)".
    if (Fails("TransientObjectsComponent.Initialize(" + std::to_string(mode) + ")", &hr)) return hr;
    // Mode 1 alone is accepted. A refused mode leaves m_mode as it was, so an earlier successful
    // call stays in force.
    if (mode != 1) return E_INVALIDARG;
    m_mode = mode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTransientGeometry(TransientGeometry** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr;
    if (Fails("TransientObjectsComponent.GetTransientGeometry", &hr)) return hr;
    // m_mode starts at 0, so this refuses calls made before Initialize(1) has succeeded.
    if (m_mode != 1) return E_UNEXPECTED;
    // Each call makes a separate geometry object; the component keeps no pointer to it.
    return QueryNew<TransientGeometry>(new (std::nothrow) TransientGeometryObject(), out);
  }
  HRESULT STDMETHODCALLTYPE GetTransientBRep(TransientBRep** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr;
    if (Fails("TransientObjectsComponent.GetTransientBRep", &hr)) return hr;
    if (m_mode != 1) return E_UNEXPECTED;
    return HandOut("TransientBRep", out);
  }

 private:
  LONG m_mode = 0;
};

// The names of one project file, read when asked.
class ProjectNameSource final : public Component<_IQzProjectNameSource> {
 public:
  explicit ProjectNameSource(std::wstring file) : Component("ProjectNameSource"), m_file(std::move(file)) {}
  HRESULT STDMETHODCALLTYPE GetPrimaryName(BSTR* name) override {
    if (!name) return E_INVALIDARG;
    std::wstring folder, file;
    // A path that cannot be split is taken as a bare file name.
    if (!UTx::SplitPath(m_file, folder, file)) file = m_file;
    // Cuts the last extension only: "a.b.ext" gives "a.b". A dot in first place is kept, so ".ext"
    // stays whole and does not become an empty name.
    if (const size_t dot = file.rfind(L'.'); dot != std::wstring::npos && dot > 0) file.resize(dot);
    *name = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetSecondaryName(BSTR* name) override {
    if (!name) return E_INVALIDARG;
    *name = nullptr;
    UTxProjectData data;
    // A project that cannot be loaded, or whose first entry is empty, gives S_FALSE with a null
    // name. SUCCEEDED is true for that, so callers must test for S_OK or look at the name. The
    // first entry decides, but the second is what is returned.
    if (FAILED(UTxProject::Load(m_file, data)) || data.dovrin[0].empty()) return S_FALSE;
    *name = SysAllocStringLen(data.dovrin[1].data(), static_cast<UINT>(data.dovrin[1].size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::wstring m_file;
};

class Project final : public QzPlainObject<_IQzProject> {
 public:
  explicit Project(std::wstring file) : QzPlainObject(kObjects, "Project"), m_file(std::move(file)) {}
  HRESULT STDMETHODCALLTYPE GetNameSource(_IQzProjectNameSource** source) override {
    if (!source) return E_INVALIDARG;
    *source = new (std::nothrow) ProjectNameSource(m_file);
    // No AddRef: the new source's starting reference passes to the caller. The source has its own
    // copy of the file name and does not need the Project afterwards.
    return *source ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::wstring m_file;
};

class FileRefPvtFactory final : public Component<_IQzFileRefPvtFactory> {
 public:
  // The newest factory becomes the one QzFileRefUtil reports, in place of an earlier one.
  FileRefPvtFactory() : Component("FileRefPvtFactory") { QzFileRefUtil::SetFileRefPvtFactory(this); }
  ~FileRefPvtFactory() override {
    // Clears the entry only while it still names this object. If factory A was followed by factory
    // B, destroying A must leave B in place.
    if (QzFileRefUtil::FileRefPvtFactory() == this) QzFileRefUtil::SetFileRefPvtFactory(nullptr);
  }
  HRESULT STDMETHODCALLTYPE GetDesignProjectManager(DesignProjectManager** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr;
    if (Fails("FileRefPvtFactory.GetDesignProjectManager", &hr)) return hr;
    return HandOut("DesignProjectManager", out);
  }
  HRESULT STDMETHODCALLTYPE GetFileManager(FileManager** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr;
    if (Fails("FileRefPvtFactory.GetFileManager", &hr)) return hr;
    return HandOut("FileManager", out);
  }
  HRESULT STDMETHODCALLTYPE GetReferenceKeyEvents(ReferenceKeyEvents** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr;
    if (Fails("FileRefPvtFactory.GetReferenceKeyEvents", &hr)) return hr;
    return HandOut("ReferenceKeyEvents", out);
  }
  HRESULT STDMETHODCALLTYPE GetProject(const wchar_t* fileName, IDispatch** project) override {
    if (!project) return E_INVALIDARG;
    *project = nullptr;
    // Refused ahead of the fault point, so a null or empty name leaves no log entry.
    if (!fileName || !*fileName) return E_INVALIDARG;
    HRESULT hr;
    if (Fails("FileRefPvtFactory.GetProject", &hr)) return hr;
    std::wstring key(fileName);
    // Names that differ only in case share one Project, which keeps the spelling of the first
    // request. Nothing else is normalised: two different paths to the same file get two projects.
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
    // The lookup inserts an empty entry for a new key, which is why the failure paths below erase
    // it again. The reference stays valid while the entry exists, as map entries do not move;
    // after an erase it must not be touched.
    ATL::CComPtr<IDispatch>& held = m_projects[key];
    if (!held) {
      auto* made = new (std::nothrow) Project(fileName);
      if (!made) {
        m_projects.erase(key);
        return E_OUTOFMEMORY;
      }
      // This query gives the map its own reference, so the project lives at least as long as the
      // factory. On failure nothing holds the object and it is deleted by hand.
      hr = made->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&held));
      if (FAILED(hr)) {
        delete made;
        m_projects.erase(key);
        return hr;
      }
    }
    *project = held;
    // The caller's reference, on top of the one the map keeps.
    held->AddRef();
    return S_OK;
  }

 private:
  std::map<std::wstring, ATL::CComPtr<IDispatch>> m_projects;
};

// The VBA test manager: what it was handed, for its own use; it answers no member of its own.
class VBATestManager final : public Component<_IQzVBATestManager> {
 public:
  VBATestManager() : Component("VBATestManager") {}
  ~VBATestManager() override {
    if (m_runtime) m_runtime->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // Both ids are restated as the component's own, so the caller gets the _IQzVBATestManager
    // pointer, counted like any other query. This relies on that interface starting with the
    // dispatch methods.
    if (riid == IID_TestManager || riid == IID_IDispatch) return Component::QueryInterface(IID__IQzVBATestManager, ppv);
    return Component::QueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    // GetTypeInfoCount reports 0, so every index is out of range here.
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    // Each requested name gets DISPID_UNKNOWN, so a caller that reads the ids despite the error
    // finds no stray values.
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE SetServerApplication(TalmarisServerObject* application) override {
    HRESULT hr;
    // The pointer is passed as log text and not as part of the fault point's name, so one armed
    // point covers every application. Null is accepted and clears the stored pointer.
    if (Fails("VBATestManager.SetServerApplication", &hr, PointerText(application))) return hr;
    m_application = application;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetVBARuntime(IUnknown* runtime) override {
    HRESULT hr;
    if (Fails("VBATestManager.SetVBARuntime", &hr, PointerText(runtime))) return hr;
    // The new reference is taken before the old one is dropped. If the same runtime is set again
    // and this is its only holder, the count goes 1, 2, 1; the other order would reach 0 and
    // destroy it.
    if (runtime) runtime->AddRef();
    if (m_runtime) m_runtime->Release();
    m_runtime = runtime;
    return S_OK;
  }

 private:
  TalmarisServerObject* m_application = nullptr;  // no reference
  IUnknown* m_runtime = nullptr;
};

// Creation is the fault point "<name>.Create".
struct ComponentCreation : QzCreationHooks {
  static HRESULT Before(const char* name) {
    HRESULT hr = S_OK;
    // The return value can be ignored because Fails always writes hr: S_OK lets the creation go
    // on, an error code refuses it.
    Fails(std::string(name) + ".Create", &hr);
    return hr;
  }
};
template <class T>
using ClassObject = QzStaticClassObject<T, ComponentCreation>;
// An API object starts without a reference; made by its class object it holds one while queried.
template <class T>
class CreatedHeld final : public T {
 public:
  // Only for creation through the class object. GetTransientGeometry makes the plain
  // TransientGeometryObject, because QueryNew expects no starting reference and an extra one would
  // never be released.
  CreatedHeld() { this->ExternalAddRef(); }
};

}  // namespace

IClassFactory* ContentLibraryClassObject() {
  // Built on the first call and shared by later ones. The pointer is returned without an added
  // reference; the other class-object functions here work the same way.
  static ClassObject<ContentLibrary> classObject("ContentLibrary");
  return &classObject;
}
IClassFactory* StylesComponentClassObject() {
  static ClassObject<StylesComponent> classObject("StylesComponent");
  return &classObject;
}
IClassFactory* TransientObjectsComponentClassObject() {
  static ClassObject<TransientObjectsComponent> classObject("TransientObjectsComponent");
  return &classObject;
}
IClassFactory* TransientGeometryClassObject() {
  static ClassObject<CreatedHeld<TransientGeometryObject>> classObject("TransientGeometry");
  return &classObject;
}
IClassFactory* VBATestManagerClassObject() {
  static ClassObject<VBATestManager> classObject("VBATestManager");
  return &classObject;
}
IClassFactory* FileRefPvtFactoryClassObject() {
  static ClassObject<FileRefPvtFactory> classObject("FileRefPvtFactory");
  return &classObject;
}

#ifndef _WIN32
// On Linux no installation registers these classes: they are served in every process that loads
// this library (a ClassObjects scope still registers them first, as on Windows).
static const QzWin::BuiltInClass g_builtIn[] = {
    {CLSID_QzContentLibrary, &ContentLibraryClassObject},
    {CLSID_QzStylesComponent, &StylesComponentClassObject},
    {CLSID_QzTransientObjectsComponent, &TransientObjectsComponentClassObject},
    {CLSID_QzTransientGeometry, &TransientGeometryClassObject},
    {CLSID_QzFileRefPvtFactory, &FileRefPvtFactoryClassObject},
    {CLSID_QzVBATestManager, &VBATestManagerClassObject},
};
#endif

// Makes a new object on every call; a caller that wants a single shared one has to keep it, as
// DesignCommonPvtFactory does.
HRESULT HandOutUnitsOfMeasure(UnitsOfMeasure** out) { return HandOut("UnitsOfMeasure", out); }

}  // namespace QzComponents
