// The object properties of the Application that reach the platform: the framework's add-ins, the
// instrumentation, the file-reference and design-common factories, the components made by class
// id, and the Preferences collection.
#include "qzappproperties.h"

#include <atlcomcli.h>
#include <qzappobjects.h>
#include <qzcomponentobjects.h>
#include <qzdesigncommon.h>
#include <qzfilerefutil.h>
#include <qzutil.h>
#include <fwxpreferences.h>
#include <fwxvbautil.h>
#include <grxpreferences.h>
#include <svxapp.h>

#include "qzdispatchenum.h"
#include "qzpreferences.h"

namespace {

// Creates or fetches the platform objects behind the Application's properties, in two ways. The
// Make functions that take a QzAppSlot put one owned reference in its unknown field for the
// Application to keep, and leave the slot alone when a step fails. The get_ methods keep nothing:
// they fetch the object on each call and give the caller its own reference. Temporary references
// sit in smart pointers, so an early return releases them. This constant confines the components
// made by class id to the Application's own process.
constexpr DWORD kInProcess = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// The interface id is derived from the pointer's type, so the two cannot disagree. The output is
// cleared first, so pass an empty pointer: a reference already in it would be lost, not released.
template <class I>
HRESULT CreateComponent(REFCLSID clsid, I** component) {
  *component = nullptr;
  return QzUtil::CoCreateInstance(clsid, nullptr, kInProcess, QZ_IID_OF(I), reinterpret_cast<void**>(component));
}

// A transient-objects component's object: the component made, initialised, asked and let go.
template <class I>
HRESULT MakeTransient(QzAppSlot& slot, HRESULT (STDMETHODCALLTYPE _IQzTransientObjectsComponent::*getter)(I**)) {
  // Held only for this call: the component is released on return, and the slot keeps just the
  // object it gave. Each call makes a new component, so transient geometry and transient B-rep
  // come from separate ones.
  ATL::CComPtr<_IQzTransientObjectsComponent> component;
  QZ_RETURN_IF_FAILED(CreateComponent(CLSID_QzTransientObjectsComponent, &component.p));
  QZ_RETURN_IF_NULL(component, E_FAIL);
  // Must succeed before the getter is called; a failure ends the work with the slot unchanged.
  QZ_RETURN_IF_FAILED(component->Initialize(1));
  I* made = nullptr;
  // The member pointer selects which object is asked for, so both transient makers share the same
  // steps.
  QZ_RETURN_IF_FAILED((component.p->*getter)(&made));
  slot.unknown = made;
  return S_OK;
}

}  // namespace

namespace QzAppProperties {

// Here the component itself is the member. Its reference moves straight into the slot, so no smart
// pointer may release it.
HRESULT MakeContentLibrary(CQzApplicationBase&, QzAppSlot& slot, REFIID) {
  _IQzContentLibraryComponent* component = nullptr;
  QZ_RETURN_IF_FAILED(CreateComponent(CLSID_QzContentLibrary, &component));
  slot.unknown = component;
  return S_OK;
}

HRESULT MakeStylesManager(CQzApplicationBase&, QzAppSlot& slot, REFIID) {
  ATL::CComPtr<_IQzStylesComponent> component;
  QZ_RETURN_IF_FAILED(CreateComponent(CLSID_QzStylesComponent, &component.p));
  QZ_RETURN_IF_NULL(component, E_FAIL);
  // A raw pointer, because the reference the getter gives becomes the slot's own; the component
  // that supplied it is released on return.
  StylesManager* manager = nullptr;
  // The getter's own result does not count: an empty member afterwards is what fails.
  component->GetStylesManager(&manager);
  slot.unknown = manager;
  return S_OK;
}

HRESULT MakeTransientGeometry(CQzApplicationBase&, QzAppSlot& slot, REFIID) {
  return MakeTransient(slot, &_IQzTransientObjectsComponent::GetTransientGeometry);
}

HRESULT MakeTransientBRep(CQzApplicationBase&, QzAppSlot& slot, REFIID) {
  return MakeTransient(slot, &_IQzTransientObjectsComponent::GetTransientBRep);
}

HRESULT MakeReferenceKeyEvents(CQzApplicationBase&, QzAppSlot& slot, REFIID) {
  // The factory is used as a borrowed pointer and not released here; only the events object's
  // reference goes to the slot.
  _IQzFileRefPvtFactory* factory = QzFileRefUtil::FileRefPvtFactory();
  QZ_RETURN_IF_NULL(factory, E_FAIL);
  ReferenceKeyEvents* events = nullptr;
  QZ_RETURN_IF_FAILED(factory->GetReferenceKeyEvents(&events));
  slot.unknown = events;
  return S_OK;
}

// Wires a new test manager to the server object and the VBA runtime, in that order, and stores it
// only at the end. Any earlier return releases the manager and leaves the slot empty, so a later
// request can start again.
HRESULT MakeTestManager(CQzApplicationBase&, QzAppSlot& slot, REFIID) {
  ATL::CComPtr<IDispatch> editor;
  // Only the success of this call matters: the editor pointer is not used again, but without the
  // editor no manager is made.
  QZ_RETURN_IF_FAILED(FWxVBAUtil::GetVBEAutomation(&editor));
  ATL::CComPtr<_IQzVBATestManager> manager;
  QZ_RETURN_IF_FAILED(CreateComponent(CLSID_QzVBATestManager, &manager.p));
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  ATL::CComPtr<IDispatch> registered;
  QZ_RETURN_IF_FAILED(QzUtil::GetApplication(&registered));
  // The application arrives as a plain IDispatch; the query yields null when it does not support
  // TalmarisServerObject, and the next line turns that into E_FAIL.
  ATL::CComQIPtr<TalmarisServerObject> server(registered);
  QZ_RETURN_IF_NULL(server, E_FAIL);
  QZ_RETURN_IF_FAILED(manager->SetServerApplication(server));
  VBAxApp* vba = VBAxApp::Get();
  ATL::CComPtr<IUnknown> runtime;
  // With no VBA application the runtime stays null, so that case and a failed GetVBARuntime are
  // caught by the same test below.
  if (vba) vba->GetVBARuntime(&runtime);
  // Kept only when every step worked: a manager without the runtime is not handed out.
  QZ_RETURN_IF_NULL(runtime, E_FAIL);
  QZ_RETURN_IF_FAILED(manager->SetVBARuntime(runtime));
  // Detach passes the reference to the slot without a Release; a plain assignment would leave a
  // pointer that the smart pointer's destructor had released.
  slot.unknown = manager.Detach();
  return S_OK;
}

// The cast relies on MakeContentLibrary having stored a _IQzContentLibraryComponent in the slot;
// any other object here would be undefined behaviour. The component must not be null.
HRESULT ContentCenterOf(IUnknown* component, REFIID iid, void** out) {
  return static_cast<_IQzContentLibraryComponent*>(component)->GetInterface(iid, out);
}

HRESULT MakePreferences(IDispatch* graphics, IDispatch* general, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return ApiBody("Preferences", [&]() -> HRESULT {
    QzVariantEnumMap map;
    // The CComPtr takes a reference of its own, so the caller can release its pointers as soon as
    // this function returns.
    map.emplace(ATL::CComBSTR(L"Graphics"), ATL::CComPtr<IDispatch>(graphics));
    map.emplace(ATL::CComBSTR(L"General"), ATL::CComPtr<IDispatch>(general));
    QzVariantEnumMap copy(map);
    // The enumerator is queried for the caller's interface id and written directly to out, which
    // stays null if building the map fails.
    return CreateObjectsEnumeratorByVariant(copy, iid, out, true);
  });
}

}  // namespace QzAppProperties

HRESULT CQzApplicationBase::get_ApplicationAddIns(ApplicationAddIns** Result) {
  QZ_CHECK_OUT(Result);
  SVxApp* app = SVxApp::Get();
  QZ_RETURN_IF_NULL(app, E_FAIL);
  ATL::CComPtr<IUnknown> enumerator;
  QZ_RETURN_IF_FAILED(app->GetAppAddIns(&enumerator.p));
  QZ_RETURN_IF_NULL(enumerator, E_FAIL);
  // The query adds the caller's reference before the smart pointer drops the local one on return.
  return enumerator->QueryInterface(IID_ApplicationAddIns, reinterpret_cast<void**>(Result));
}

HRESULT CQzApplicationBase::get_VBE(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  ATL::CComPtr<IDispatch> editor;
  QZ_RETURN_IF_FAILED(FWxVBAUtil::GetVBEAutomation(&editor));
  QZ_RETURN_IF_NULL(editor, E_FAIL);
  return editor->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Result));
}

HRESULT CQzApplicationBase::get__DebugInstrumentation(DebugInstrumentation** Result) {
  QZ_CHECK_OUT(Result);
  // Served by one shared instrumentation object, not by a member of the Application.
  return CQzInstrumentation::TheInstrumentation()->ExternalQueryInterface(IID_DebugInstrumentation,
                                                                          reinterpret_cast<void**>(Result));
}

HRESULT CQzApplicationBase::get_DesignProjectManager(DesignProjectManager** Result) {
  QZ_CHECK_OUT(Result);
  _IQzFileRefPvtFactory* factory = QzFileRefUtil::FileRefPvtFactory();
  QZ_RETURN_IF_NULL(factory, E_FAIL);
  // The factory writes the caller's pointer itself, and its result code is returned unchanged.
  return factory->GetDesignProjectManager(Result);
}

HRESULT CQzApplicationBase::get_FileManager(FileManager** Result) {
  QZ_CHECK_OUT(Result);
  _IQzFileRefPvtFactory* factory = QzFileRefUtil::FileRefPvtFactory();
  QZ_RETURN_IF_NULL(factory, E_FAIL);
  return factory->GetFileManager(Result);
}

HRESULT CQzApplicationBase::get_UnitsOfMeasure(UnitsOfMeasure** Result) {
  QZ_CHECK_OUT(Result);
  _IQzApplicationDesignCommonPvtFactory* factory = ApplicationDesignCommonPvtFactory();
  QZ_RETURN_IF_NULL(factory, E_FAIL);
  // The object is picked by interface id from the design-common factory, so no separate getter or
  // member is needed.
  return factory->GetApplicationObject(IID_UnitsOfMeasure, reinterpret_cast<void**>(Result));
}

HRESULT CQzApplicationBase::get_Preferences(ObjectsEnumeratorByVariant** Result) {
  QZ_CHECK_OUT(Result);
  // A new pair on every call; the Application keeps neither.
  GRxDisplayPreferences* graphicsBlock = GRxPreferences::GetDisplayPreferences();
  // Each block goes to the constructor of its own wrapper below: the display block to the graphics
  // object, the file block to the general one.
  FWxFilePreferences* file = FWxPreferences::GetFilePreferences();
  ATL::CComPtr<IDispatch> graphics;
  QZ_RETURN_IF_FAILED(QzCreateApiObject<CQzGraphicsPreferences>(&graphics.p, graphicsBlock));
  ATL::CComPtr<IDispatch> general;
  // If this second object cannot be made, the graphics object is released by its smart pointer and
  // Result stays null.
  QZ_RETURN_IF_FAILED(QzCreateApiObject<CQzGeneralPreferences>(&general.p, file));
  // The locals let go of both objects on return; from then on they live through the references
  // taken while the collection was built.
  return QzAppProperties::MakePreferences(graphics, general, IID_ObjectsEnumeratorByVariant,
                                          reinterpret_cast<void**>(Result));
}
