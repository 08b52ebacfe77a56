/*
 * Keeps the Application's member objects in slots, makes them on first demand and lets them go at
 * the end. A public getter passes through GetMember to MemberGetter, which finds the maker in
 * kWiring, lets it fill the slot and hands the client an interface. Internal callers take the
 * class object from the same slot, through accessors that either make it (MadeMember) or only
 * look. The Fill methods put ready-made objects into empty slots, and the destructor empties the
 * slots in the order of the kQzAppMembers table. A filled slot owns what it holds, so internal
 * accessors return borrowed pointers, while getters give the client a reference of its own.
 */
#include "qzapplicationbase.h"

#include <qzdesigncommon.h>
#include <qzstate.h>
#include <qzutil.h>
#include <rsetxnobserver.h>
#include <utxutil.h>

#include <qzappobjects.h>
#include <qzpublicationevents.h>

#include "qzappproperties.h"
#include "qzassemblyoptions.h"
#include "qzapplicationevents.h"
#include "qzassetlibraries.h"
#include "qzchangemanager.h"
#include "qzclientoperationevents.h"
#include "qzclientresourcemaps.h"
#include "qzcustomdataevents.h"
#include "qzfileaccessevents.h"
#include "qzcolorschemes.h"
#include "qzcontentcenteroptions.h"
#include "qzdisplayoptions.h"
#include "qzdrawingoptions.h"
#include "qzdocuments.h"
#include "qzerrormanager.h"
#include "qzfilelocations.h"
#include "qzfileoptions.h"
#include "qzgeneraloptions.h"
#include "qzhardwareoptions.h"
#include "qzsketchoptions.h"
#include "qzpartoptions.h"
#include "qzlanguagetools.h"
#include "qzmodelingevents.h"
#include "qznotebookoptions.h"
#include "qzplexonoptions.h"
#include "qzpresentationoptions.h"
#include "qzsaveoptions.h"
#include "qzsoftwareversion.h"
#include "qztransactionevents.h"
#include "qztransactionmanager.h"
#include "qzzorbicoptions.h"
#include "qzvbaprojects.h"

namespace {

// One line of the wiring: a member and the function that fills its slot. Lines are found by
// comparing the member, not by position, so their order in the table carries no meaning.
struct QzAppWiring {
  QzAppMember member;
  QzAppCreate create;
};

// How each member that the Application makes itself comes into being. nullptr: its class is built
// by later work, and until then its getter answers E_NOTIMPL (after the null-out test) and its
// internal accessor null. Wiring one is giving its line a maker, typically
// QzAppMake<QzAppMember::X, CQzX>. The members a client stores (_TestIO) and the design-common
// private factory are made where they are used and have no line here.
constexpr QzAppWiring kWiring[] = {
    {QzAppMember::ApplicationEvents, &QzAppMake<QzAppMember::ApplicationEvents, CQzApplicationEvents>},
    {QzAppMember::ModelingEvents, &QzAppMake<QzAppMember::ModelingEvents, CQzModelingEvents>},
    {QzAppMember::SketchEvents, &QzAppMake<QzAppMember::SketchEvents, CQzSketchEvents>},
    {QzAppMember::StyleEvents, &QzAppMake<QzAppMember::StyleEvents, CQzStyleEvents>},
    {QzAppMember::RepresentationEvents, &QzAppMake<QzAppMember::RepresentationEvents, CQzRepresentationEvents>},
    {QzAppMember::ModelStateEvents, &QzAppMake<QzAppMember::ModelStateEvents, CQzModelStateEvents>},
    {QzAppMember::AssemblyEvents, &QzAppMake<QzAppMember::AssemblyEvents, CQzAssemblyEvents>},
    {QzAppMember::DrawingEvents, &QzAppMake<QzAppMember::DrawingEvents, CQzDrawingEvents>},
    {QzAppMember::PublicationEvents, &QzAppMake<QzAppMember::PublicationEvents, CQzPublicationEvents>},
    {QzAppMember::CustomDataEvents, &QzAppMake<QzAppMember::CustomDataEvents, CQzCustomDataEvents>},
    {QzAppMember::TxnObserver, &QzObserverOfTxn::Make},
    {QzAppMember::FileAccessEvents, &QzAppMake<QzAppMember::FileAccessEvents, CQzFileAccessEvents>},
    {QzAppMember::TransactionManager, &QzAppMake<QzAppMember::TransactionManager, CQzTransactionManager>},
    {QzAppMember::ChangeManager, &QzAppMake<QzAppMember::ChangeManager, CQzChangeManager>},
    {QzAppMember::VBAProjects, &QzAppMake<QzAppMember::VBAProjects, CQzVBAProjects>},
    {QzAppMember::PerformanceMonitor, &QzAppMake<QzAppMember::PerformanceMonitor, CQzAppPerformanceMonitor>},
    {QzAppMember::FileOptions, &QzAppMake<QzAppMember::FileOptions, CQzFileOptions>},
    {QzAppMember::ClientOperationEvents, &QzAppMake<QzAppMember::ClientOperationEvents, CQzClientOperationEvents>},
    {QzAppMember::DisplayOptions, &QzAppMake<QzAppMember::DisplayOptions, CQzDisplayOptions>},
    {QzAppMember::AssemblyOptions, &QzAppMake<QzAppMember::AssemblyOptions, CQzAssemblyOptions>},
    {QzAppMember::PresentationOptions, &QzAppMake<QzAppMember::PresentationOptions, CQzPresentationOptions>},
    {QzAppMember::GeneralOptions, &QzAppMake<QzAppMember::GeneralOptions, CQzGeneralOptions>},
    {QzAppMember::SketchOptions, &QzAppMake<QzAppMember::SketchOptions, CQzSketchOptions>},
    {QzAppMember::HardwareOptions, &QzAppMake<QzAppMember::HardwareOptions, CQzHardwareOptions>},
    {QzAppMember::PartOptions, &QzAppMake<QzAppMember::PartOptions, CQzPartOptions>},
    {QzAppMember::Sketch3DOptions, &QzAppMake<QzAppMember::Sketch3DOptions, CQzSketch3DOptions>},
    {QzAppMember::PlexonOptions, &QzAppMake<QzAppMember::PlexonOptions, CQzPlexonOptions>},
    {QzAppMember::NotebookOptions, &QzAppMake<QzAppMember::NotebookOptions, CQzNotebookOptions>},
    {QzAppMember::SaveOptions, &QzAppMake<QzAppMember::SaveOptions, CQzSaveOptions>},
    {QzAppMember::ContentCenterOptions, &QzAppMake<QzAppMember::ContentCenterOptions, CQzContentCenterOptions>},
    {QzAppMember::AssetLibraries, &QzAppMake<QzAppMember::AssetLibraries, CQzAssetLibraries>},
    {QzAppMember::ColorSchemes, &QzAppMake<QzAppMember::ColorSchemes, CQzColorSchemes>},
    {QzAppMember::ZorbicOptions, &QzAppMake<QzAppMember::ZorbicOptions, CQzZorbicOptions>},
    {QzAppMember::ClientResourceMaps, &QzAppMake<QzAppMember::ClientResourceMaps, CQzClientResourceMaps>},
    {QzAppMember::ReferenceKeyEvents, &QzAppProperties::MakeReferenceKeyEvents},
    {QzAppMember::DrawingOptions, &QzAppMake<QzAppMember::DrawingOptions, CQzDrawingOptions>},
    {QzAppMember::StylesManager, &QzAppProperties::MakeStylesManager},
    {QzAppMember::ErrorManager, &QzAppMake<QzAppMember::ErrorManager, CQzErrorManager>},
    {QzAppMember::LanguageTools, &QzAppMake<QzAppMember::LanguageTools, CQzLanguageTools>},
    {QzAppMember::ContentCenter, &QzAppProperties::MakeContentLibrary},
    {QzAppMember::TestManager, &QzAppProperties::MakeTestManager},
    {QzAppMember::FileLocations, &QzAppMake<QzAppMember::FileLocations, CQzFileLocations>},
    {QzAppMember::TransientBRep, &QzAppProperties::MakeTransientBRep},
    {QzAppMember::TransientObjects, &QzAppMake<QzAppMember::TransientObjects, CQzTransientObjects>},
    {QzAppMember::TransientGeometry, &QzAppProperties::MakeTransientGeometry},
    {QzAppMember::Documents, &QzAppMake<QzAppMember::Documents, CQzDocuments>},
};

// A linear search in which the first match wins, so a second line for the same member would have
// no effect. A member without a line gives nullptr, the same answer as a line whose maker is
// nullptr, and callers need not tell the two apart.
QzAppCreate MakerOf(QzAppMember member) {
  for (const QzAppWiring& w : kWiring) {
    if (w.member == member) return w.create;
  }
  return nullptr;
}

// The rows that FillMember serves: every interface member, not the factory, observer or flags.
bool IsInterfaceRow(const QzAppMemberRow& row) {
  // The factory and the observer have fill methods of their own, because their slots are filled
  // and emptied differently.
  return row.made != QzAppMade::DesignCommon && row.made != QzAppMade::Observer && row.made != QzAppMade::Flag;
}

}  // namespace

// Hooks.
HRESULT CQzApplicationBase::OnAddInDeactivate() { return QzSucceed(); }
HRESULT CQzApplicationBase::OnBalloonTipClicked() { return QzSucceed(); }
// Asking through GetAppEvents does two things besides finding the object: it makes the application
// events if no client has asked for them yet, and it sets up the transaction observer. E_POINTER
// means that the events could not be made.
HRESULT CQzApplicationBase::StartObserving() {
  CQzApplicationEvents* events = GetAppEvents();
  if (!events) return E_POINTER;
  // The same subscription as a client's first advise.
  events->OnFirstAdvise(IID_NULL);
  return S_OK;
}
// From here to OnUpdateCommand a hook does no work, so its answer is its whole effect. The name
// does not tell which answer to expect: OnStartCommand and OnStopCommand report not implemented,
// while OnUpdateCommand and OnCommandDeleted succeed.
HRESULT CQzApplicationBase::CreateCommand() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::GetButtonDefinitionHandler() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::GetEnvironmentBaseHandler() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::OnCommandDeleted() { return QzSucceed(); }
HRESULT CQzApplicationBase::OnContextMenu() { return QzSucceed(); }
HRESULT CQzApplicationBase::OnContextMenu(void*) { return QzSucceed(); }
HRESULT CQzApplicationBase::OnContextualMiniToolbar() { return QzSucceed(); }
HRESULT CQzApplicationBase::GetSubTypeHandler() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::OnMarkingMenu() { return QzSucceed(); }
HRESULT CQzApplicationBase::IsFistTimeFlagValid() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::OnSaveFirstTimeFlagInfo() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::OnStartCommand() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::OnStopCommand() { return QzNotImplemented(); }
HRESULT CQzApplicationBase::OnPanelBarDropDown() { return QzSucceed(); }
HRESULT CQzApplicationBase::OnStopAutomationTest() { return QzSucceed(); }
HRESULT CQzApplicationBase::OnUpdateCommand() { return QzSucceed(); }

// The add-ins enumerator is withdrawn from the active client before any member goes. The members
// then go in the row order of kQzAppMembers, so moving a row there changes the order of teardown.
CQzApplicationBase::~CQzApplicationBase() {
  QzState::ActiveClient::SetAddInsEnumerator(nullptr);
  for (const QzAppMemberRow& row : kQzAppMembers) ReleaseMember(row);
}

// Empties one slot for good, in the way its row's step asks for. Flag rows own nothing, the
// observer is deleted, and the others give up one COM reference, after a Shutdown in the factory's
// case. An empty slot is no error, since members never asked for were never made.
void CQzApplicationBase::ReleaseMember(const QzAppMemberRow& row) {
  QzAppSlot& slot = Slot(row.member);
  switch (row.step) {
    case QzAppStep::Flag:
      return;
    case QzAppStep::Observer:
      // The observer is owned outright, not reference counted, and sits in the untyped object
      // field. The cast gives delete the type whose destructor must run; with an empty slot it
      // deletes null, which does nothing.
      delete static_cast<RSeTxnObserver*>(slot.object);
      slot = {};
      return;
    case QzAppStep::DesignCommon:
      // Shutdown has to come while the reference is still held, so this case breaks out to the
      // common release below instead of returning. The cast is valid because the slot was filled
      // from a pointer of this very interface type.
      if (slot.unknown) static_cast<_IQzApplicationDesignCommonPvtFactory*>(slot.unknown)->Shutdown();
      break;
    default:
      break;
  }
  if (!slot.unknown) return;
  IUnknown* object = slot.unknown;
  // A client still holding the member sees no Application from now on.
  void* member = slot.object;
  // Copied out because the slot is wiped before the release, though the unlink call itself still
  // comes before the wipe.
  void (*unlink)(void*) = slot.unlink;
  // The link is the address of the member's own pointer back to the Application, so it may be
  // written only while the member is surely alive, which the reference not yet released
  // guarantees. The pointer is nulled first, and only then is unlink called, if there is one. A
  // slot without a link skips both, even when it has an unlink function.
  if (row.link == QzAppLink::Cleared && slot.link) {
    *slot.link = nullptr;
    if (unlink) unlink(member);
  }
  // Emptied before the release: if the member's destruction leads back to this slot, it finds
  // nothing there rather than a pointer to a dying object.
  slot = {};
  object->Release();
}

// Lets a member go while the Application lives on. Unlike ReleaseMember it leaves the member's
// link alone, so a client that still holds the object keeps one that knows its Application. The
// next request finds the slot empty and makes a new object.
void CQzApplicationBase::DropMember(QzAppMember member) {
  QzAppSlot& slot = Slot(member);
  IUnknown* object = slot.unknown;
  if (!object) return;
  // Cleared before the release, which may come back here through the member's owner keep-alive.
  slot = {};
  object->Release();
}

// The type of the out pointer decides which interface is asked for, so a getter names only its
// member. A getter declared with the wrong interface type would still compile and would query for
// that type.
template <class I>
HRESULT CQzApplicationBase::GetMember(QzAppMember member, I** out) {
  return MemberGetter(member, QZ_IID_OF(I), reinterpret_cast<void**>(out), MakerOf(member));
}

// The common path of the lazy getters. The tests run in a fixed order: a null out pointer gives
// E_INVALIDARG, then *out is nulled, and only then does a missing maker give E_NOTIMPL. A client
// therefore gets a null pointer with every failure except the first.
HRESULT CQzApplicationBase::MemberGetter(QzAppMember member, REFIID iid, void** out, QzAppCreate create) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!create) return E_NOTIMPL;
  const QzAppMemberRow& row = QzAppRow(member);
  // Left without a value on purpose of the switch: a case must set it or return. A new QzAppMade
  // value that is not listed falls to the default and answers E_NOTIMPL.
  QzLazyForm form;
  switch (row.made) {
    case QzAppMade::KeepNew:
    case QzAppMade::Accessor:
    case QzAppMade::ClassIdKept:
    case QzAppMade::FileRefFactory:
      form = QzLazyForm::Keep;
      break;
    case QzAppMade::HoldNew:
    case QzAppMade::ClassIdHeld:
      form = QzLazyForm::Hold;
      break;
    case QzAppMade::ClassIdOwnGetter: {
      // The content library answers through its component's own getter, which comes with it.
      QzAppSlot& component = Slot(member);
      if (!component.unknown) {
        // A maker that reports success but leaves no object counts as failed: S_OK with an empty
        // slot becomes E_FAIL, while a real error code is passed on. The slot is wiped in both
        // cases, so the next call starts afresh.
        HRESULT hr = create(*this, component, iid);
        if (FAILED(hr) || !component.unknown) {
          component = {};
          return FAILED(hr) ? hr : E_FAIL;
        }
      }
      // What the slot keeps is the component, not the object the client receives, so each call
      // asks the component again.
      return QzAppProperties::ContentCenterOf(component.unknown, iid, out);
    }
    default:
      // The other rows have no getter of this kind.
      return E_NOTIMPL;
  }
  QzAppSlot& slot = Slot(member);
  // The maker writes straight into the slot, and slot.unknown is the same variable that
  // QzLazyMember receives as its first argument. That is why the lambda ignores its own out
  // parameter.
  HRESULT hr = QzLazyMember(slot.unknown, iid, out, form, [&](IUnknown**) { return create(*this, slot, iid); });
  // Only a failure to make the object is translated, which the still empty slot shows. If the
  // object exists and merely refuses the requested interface, the original code goes through. For
  // example, a maker failing with E_OUTOFMEMORY in an Accessor row reaches the client as E_FAIL,
  // or as E_POINTER where the row is marked NoObjectIsPointer.
  if (FAILED(hr) && !slot.unknown && row.made == QzAppMade::Accessor) {
    // The getter asks the accessor, which gives an object or nothing.
    return row.special == QzAppSpecial::NoObjectIsPointer ? E_POINTER : E_FAIL;
  }
  return hr;
}

// Gives the class object behind a member, making it if needed, or null. No reference is added, so
// the caller must not release it. Since the result is untyped, the caller's cast must name exactly
// the class whose address the maker stored: a cast from void* adjusts nothing for base classes. A
// failed maker leaves a wiped slot, and the next call tries again.
void* CQzApplicationBase::MadeMember(QzAppMember member) {
  QzAppSlot& slot = Slot(member);
  if (!slot.unknown) {
    if (QzAppCreate create = MakerOf(member)) {
      if (FAILED(create(*this, slot, IID_IUnknown))) slot = {};
    }
  }
  return slot.unknown ? slot.object : nullptr;
}

// Puts an object made elsewhere into an empty slot. No reference is added here although
// ReleaseMember will release one, so success takes over the caller's reference; with E_INVALIDARG
// the reference stays with the caller. A filled slot is never replaced.
HRESULT CQzApplicationBase::FillMember(QzAppMember member, IUnknown* object, CQzApplicationBase** link,
                                       void* classObject) {
  const QzAppMemberRow& row = QzAppRow(member);
  if (!object || !IsInterfaceRow(row)) return E_INVALIDARG;
  // A link is accepted only where ReleaseMember will clear it. In another row it would be stored
  // and then ignored, and the member would keep pointing at an Application that is gone.
  if (link && row.link != QzAppLink::Cleared) return E_INVALIDARG;
  QzAppSlot& slot = Slot(member);
  if (slot.unknown) return E_INVALIDARG;
  slot = {object, classObject, link};
  return S_OK;
}

// Takes over the caller's reference, as FillMember does. Only the unknown field is set, which is
// the one that the accessor and ReleaseMember read for this member.
HRESULT CQzApplicationBase::FillDesignCommonPvtFactory(_IQzApplicationDesignCommonPvtFactory* factory) {
  QzAppSlot& slot = Slot(QzAppMember::DesignCommonPvtFactory);
  if (!factory || slot.unknown) return E_INVALIDARG;
  slot.unknown = factory;
  return S_OK;
}

// Here the object field shows whether the slot is taken, because the observer is stored without an
// IUnknown. On success the observer belongs to the Application, which deletes it, so it must have
// been allocated with new.
HRESULT CQzApplicationBase::FillTxnObserver(RSeTxnObserver* observer) {
  QzAppSlot& slot = Slot(QzAppMember::TxnObserver);
  if (!observer || slot.object) return E_INVALIDARG;
  slot.object = observer;
  return S_OK;
}

// Internal accessors.
CQzApplicationEvents* CQzApplicationBase::GetAppEvents() {
  // The observer follows the events object: without one, none is set up.
  auto* events = static_cast<CQzApplicationEvents*>(MadeMember(QzAppMember::ApplicationEvents));
  if (events) InitTxnObserver();
  return events;
}
// This accessor and the two after it make their member on demand, so null means that making it
// failed.
CQzAssetLibraries* CQzApplicationBase::GetAssetLibraries() {
  return static_cast<CQzAssetLibraries*>(MadeMember(QzAppMember::AssetLibraries));
}
CQzColorSchemes* CQzApplicationBase::GetColorSchemes() {
  return static_cast<CQzColorSchemes*>(MadeMember(QzAppMember::ColorSchemes));
}
CQzFileOptions* CQzApplicationBase::GetFileOptions() {
  return static_cast<CQzFileOptions*>(MadeMember(QzAppMember::FileOptions));
}
// From here to GetTxnMgr the accessors only look into the slot. Null is an ordinary answer,
// meaning that the member has not been made or filled yet, and callers must expect it. Reading the
// slot directly keeps an internal query from creating an events object that no client has asked
// for.
CQzModelingEvents* CQzApplicationBase::GetModelingEvents() {
  return static_cast<CQzModelingEvents*>(Slot(QzAppMember::ModelingEvents).object);
}
CQzSketchEvents* CQzApplicationBase::GetSketchEvents() {
  return static_cast<CQzSketchEvents*>(Slot(QzAppMember::SketchEvents).object);
}
CQzStyleEvents* CQzApplicationBase::GetStyleEvents() {
  return static_cast<CQzStyleEvents*>(Slot(QzAppMember::StyleEvents).object);
}
CQzRepresentationEvents* CQzApplicationBase::GetRepresentationEvents() {
  return static_cast<CQzRepresentationEvents*>(Slot(QzAppMember::RepresentationEvents).object);
}
CQzModelStateEvents* CQzApplicationBase::GetModelStateEvents() {
  return static_cast<CQzModelStateEvents*>(Slot(QzAppMember::ModelStateEvents).object);
}
CQzCustomDataEvents* CQzApplicationBase::GetCustomDataEvents() {
  return static_cast<CQzCustomDataEvents*>(Slot(QzAppMember::CustomDataEvents).object);
}
CQzClientOperationEvents* CQzApplicationBase::GetClientOperationEvents() {
  return static_cast<CQzClientOperationEvents*>(Slot(QzAppMember::ClientOperationEvents).object);
}
CQzFileAccessEvents* CQzApplicationBase::GetFileAccessEvents() {
  return static_cast<CQzFileAccessEvents*>(Slot(QzAppMember::FileAccessEvents).object);
}
CQzAssemblyEvents* CQzApplicationBase::GetAssemblyEvents() {
  return static_cast<CQzAssemblyEvents*>(Slot(QzAppMember::AssemblyEvents).object);
}
CQzPublicationEvents* CQzApplicationBase::GetPublicationEvents() {
  return static_cast<CQzPublicationEvents*>(Slot(QzAppMember::PublicationEvents).object);
}
CQzDrawingEvents* CQzApplicationBase::GetDrawingEvents() {
  return static_cast<CQzDrawingEvents*>(Slot(QzAppMember::DrawingEvents).object);
}
CQzTransactionManager* CQzApplicationBase::GetTxnMgr() {
  return static_cast<CQzTransactionManager*>(Slot(QzAppMember::TransactionManager).object);
}

// Makes the factory at first use and returns it borrowed. This needs a registered application that
// offers the server object interface; until there is one the answer is null and the slot stays
// empty, so a later call can still succeed.
_IQzApplicationDesignCommonPvtFactory* CQzApplicationBase::ApplicationDesignCommonPvtFactory() {
  QzAppSlot& slot = Slot(QzAppMember::DesignCommonPvtFactory);
  if (!slot.unknown) {
    IDispatch* registered = nullptr;
    TalmarisServerObject* server = nullptr;
    // The order of the tests matters: registered may be used only after it is known to be set, and
    // the factory is created only once there is a server to initialize it with.
    if (SUCCEEDED(QzUtil::GetApplication(&registered)) && registered &&
        SUCCEEDED(registered->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(&server))) &&
        server) {
      _IQzApplicationDesignCommonPvtFactory* factory = nullptr;
      HRESULT hr = QzUtil::CoCreateInstance(CLSID_QzApplicationDesignCommonPvtFactory, nullptr,
                                            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                            IID__IQzApplicationDesignCommonPvtFactory,
                                            reinterpret_cast<void**>(&factory));
      if (SUCCEEDED(hr) && factory) {
        // Stored before Initialize, so a call that comes back here during initialization finds
        // this factory instead of creating a second one.
        slot.unknown = factory;
        // What the factory answers is its own business: it is kept either way.
        factory->Initialize(1, server);
      }
    }
    // Both references were taken only for this block, and they are given back whether or not the
    // factory was made.
    if (server) server->Release();
    if (registered) registered->Release();
  }
  return static_cast<_IQzApplicationDesignCommonPvtFactory*>(slot.unknown);
}

// Makes the observer once; later calls find the slot filled and do nothing. The maker's result is
// dropped, and true is returned even when no observer came about, so a caller that needs to know
// must look at the slot. IID_NULL is passed because no interface is being asked for.
bool CQzApplicationBase::InitTxnObserver() {
  QzAppSlot& slot = Slot(QzAppMember::TxnObserver);
  if (!slot.object) {
    if (QzAppCreate create = MakerOf(QzAppMember::TxnObserver)) create(*this, slot, IID_NULL);
  }
  return true;
}

void CQzApplicationBase::SetReady(bool ready) { m_ready = ready; }

// The argument is not compared with the slot: whatever error manager is held there is dropped.
void CQzApplicationBase::ReleaseErrorManager(ErrorManager*) { DropMember(QzAppMember::ErrorManager); }

void CQzApplicationBase::ResetTestManager() { DropMember(QzAppMember::TestManager); }

// Member getters.
HRESULT CQzApplicationBase::get_Documents(Documents** Result) { return GetMember(QzAppMember::Documents, Result); }
// No slot stands behind this getter: the running version is read anew at each call and handed to a
// new request for an object.
HRESULT CQzApplicationBase::get_SoftwareVersion(SoftwareVersion** Result) {
  const UTxVersionInfo running = UTxVersionInfo::Software(false);
  return QzCreateApiObject<CQzSoftwareVersion>(Result, &running, true, false);
}
// The observer is set up here as well as in GetAppEvents, so it exists whichever way the events
// were first asked for. Its outcome does not change the answer to the client.
HRESULT CQzApplicationBase::get_ApplicationEvents(ApplicationEventsObject** Result) {
  const HRESULT hr = GetMember(QzAppMember::ApplicationEvents, Result);
  if (SUCCEEDED(hr)) InitTxnObserver();
  return hr;
}
HRESULT CQzApplicationBase::get_ModelingEvents(ModelingEventsObject** Result) {
  return GetMember(QzAppMember::ModelingEvents, Result);
}
HRESULT CQzApplicationBase::get_SketchEvents(SketchEventsObject** Result) {
  return GetMember(QzAppMember::SketchEvents, Result);
}
HRESULT CQzApplicationBase::get_StyleEvents(StyleEventsObject** Result) {
  return GetMember(QzAppMember::StyleEvents, Result);
}
HRESULT CQzApplicationBase::get_RepresentationEvents(RepresentationEventsObject** Result) {
  return GetMember(QzAppMember::RepresentationEvents, Result);
}
HRESULT CQzApplicationBase::get_AssemblyEvents(AssemblyEventsObject** Result) {
  return GetMember(QzAppMember::AssemblyEvents, Result);
}
HRESULT CQzApplicationBase::get_DrawingEvents(DrawingEventsObject** Result) {
  return GetMember(QzAppMember::DrawingEvents, Result);
}
HRESULT CQzApplicationBase::get__PublicationEvents(PublicationEvents** Result) {
  return GetMember(QzAppMember::PublicationEvents, Result);
}
HRESULT CQzApplicationBase::get_FileAccessEvents(FileAccessEventsObject** Result) {
  return GetMember(QzAppMember::FileAccessEvents, Result);
}
HRESULT CQzApplicationBase::get_ModelStateEvents(ModelStateEventsObject** Result) {
  return GetMember(QzAppMember::ModelStateEvents, Result);
}
HRESULT CQzApplicationBase::get_FileLocations(FileLocations** Result) {
  return GetMember(QzAppMember::FileLocations, Result);
}
HRESULT CQzApplicationBase::get_TransactionManager(TransactionManager** Result) {
  return GetMember(QzAppMember::TransactionManager, Result);
}
HRESULT CQzApplicationBase::get_ChangeManager(ChangeManager** Result) {
  return GetMember(QzAppMember::ChangeManager, Result);
}
HRESULT CQzApplicationBase::get_TransientGeometry(TransientGeometry** Result) {
  return GetMember(QzAppMember::TransientGeometry, Result);
}
HRESULT CQzApplicationBase::get_TransientObjects(TransientObjects** Result) {
  return GetMember(QzAppMember::TransientObjects, Result);
}
// With VBA disabled, *Result is not even nulled, and a null Result gives E_FAIL instead of
// E_INVALIDARG. A caller must therefore go by the returned code and not by the pointer.
HRESULT CQzApplicationBase::get_VBAProjects(TalmarisVBAProjects** Result) {
  // Refused before anything else, the out pointer included.
  if (UTxUtil::IsVBADisabled()) return E_FAIL;
  return GetMember(QzAppMember::VBAProjects, Result);
}
HRESULT CQzApplicationBase::get_AssemblyOptions(AssemblyOptions** Result) {
  return GetMember(QzAppMember::AssemblyOptions, Result);
}
HRESULT CQzApplicationBase::get_GeneralOptions(GeneralOptions** Result) {
  return GetMember(QzAppMember::GeneralOptions, Result);
}
HRESULT CQzApplicationBase::get_SketchOptions(SketchOptions** Result) {
  return GetMember(QzAppMember::SketchOptions, Result);
}
HRESULT CQzApplicationBase::get_PartOptions(PartOptions** Result) {
  return GetMember(QzAppMember::PartOptions, Result);
}
HRESULT CQzApplicationBase::get_Sketch3DOptions(Sketch3DOptions** Result) {
  return GetMember(QzAppMember::Sketch3DOptions, Result);
}
HRESULT CQzApplicationBase::get_DrawingOptions(DrawingOptions** Result) {
  return GetMember(QzAppMember::DrawingOptions, Result);
}
HRESULT CQzApplicationBase::get_SaveOptions(SaveOptions** Result) {
  return GetMember(QzAppMember::SaveOptions, Result);
}
HRESULT CQzApplicationBase::get_FileOptions(FileOptions** Result) {
  return GetMember(QzAppMember::FileOptions, Result);
}
HRESULT CQzApplicationBase::get_HardwareOptions(HardwareOptions** Result) {
  return GetMember(QzAppMember::HardwareOptions, Result);
}
HRESULT CQzApplicationBase::get_ContentCenter(ContentCenter** Result) {
  return GetMember(QzAppMember::ContentCenter, Result);
}
HRESULT CQzApplicationBase::get_PlexonOptions(PlexonOptions** Result) {
  return GetMember(QzAppMember::PlexonOptions, Result);
}
HRESULT CQzApplicationBase::get_NotebookOptions(NotebookOptions** Result) {
  return GetMember(QzAppMember::NotebookOptions, Result);
}
HRESULT CQzApplicationBase::get_DisplayOptions(DisplayOptions** Result) {
  return GetMember(QzAppMember::DisplayOptions, Result);
}
HRESULT CQzApplicationBase::get_LanguageTools(LanguageTools** Result) {
  return GetMember(QzAppMember::LanguageTools, Result);
}
HRESULT CQzApplicationBase::get_TransientBRep(TransientBRep** Result) {
  return GetMember(QzAppMember::TransientBRep, Result);
}
HRESULT CQzApplicationBase::get_ErrorManager(ErrorManager** Result) {
  return GetMember(QzAppMember::ErrorManager, Result);
}
HRESULT CQzApplicationBase::get_ContentCenterOptions(ContentCenterOptions** Result) {
  return GetMember(QzAppMember::ContentCenterOptions, Result);
}
HRESULT CQzApplicationBase::get_StylesManager(StylesManager** Result) {
  return GetMember(QzAppMember::StylesManager, Result);
}

// No maker stands behind this member: until a client has stored an object the answer is E_FAIL.
// The query gives the caller its own reference, and the slot keeps the one it has.
HRESULT CQzApplicationBase::get__TestIO(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  IUnknown* held = Slot(QzAppMember::TestIO).unknown;
  if (!held) return E_FAIL;
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Result));
}

// Null is refused, so a stored object can be replaced but not taken away through this setter.
HRESULT CQzApplicationBase::put__TestIO(IDispatch* Value) {
  if (!Value) return E_INVALIDARG;
  QzAppSlot& slot = Slot(QzAppMember::TestIO);
  if (slot.unknown == Value) return S_OK;
  IUnknown* previous = slot.unknown;
  // The new object is held and in place before the old one is released. If that release destroys
  // the old object and leads back here, the slot already shows the new one.
  Value->AddRef();
  slot.unknown = Value;
  if (previous) previous->Release();
  return S_OK;
}

HRESULT CQzApplicationBase::get__AppPerformanceMonitor(AppPerformanceMonitor** Result) {
  return GetMember(QzAppMember::PerformanceMonitor, Result);
}
HRESULT CQzApplicationBase::get_TestManager(TestManager** Result) {
  return GetMember(QzAppMember::TestManager, Result);
}
HRESULT CQzApplicationBase::get_PresentationOptions(PresentationOptions** Result) {
  return GetMember(QzAppMember::PresentationOptions, Result);
}
// Does not use GetMember, because the favourites step needs the class object and not just an
// interface. The price is a coarser error: any failure to make the collection is E_FAIL here,
// whatever the maker reported.
HRESULT CQzApplicationBase::get_AssetLibraries(AssetLibraries** Result) {
  QZ_CHECK_OUT(Result);
  CQzAssetLibraries* libraries = GetAssetLibraries();
  QZ_RETURN_IF_NULL(libraries, E_FAIL);
  // Its result is not the getter's: the collection answers without a favourites library too.
  libraries->EnsureFavoritesLibrary();
  return libraries->ExternalQueryInterface(IID_AssetLibraries, reinterpret_cast<void**>(Result));
}
// Asks the collection directly, without the EnsureFavoritesLibrary step that get_AssetLibraries
// takes first.
HRESULT CQzApplicationBase::get_FavoriteAssets(AssetsEnumerator** Result) {
  QZ_CHECK_OUT(Result);
  CQzAssetLibraries* libraries = GetAssetLibraries();
  QZ_RETURN_IF_NULL(libraries, E_FAIL);
  return libraries->GetFavoriteAssets(Result);
}
// The flag picks the kind of library: true for appearances here and in the setter below, false for
// materials in the next pair. The four methods must keep to this, or a library set through one
// property would be read back through the other.
HRESULT CQzApplicationBase::get_ActiveAppearanceLibrary(AssetLibrary** Result) {
  QZ_CHECK_OUT(Result);
  CQzAssetLibraries* libraries = GetAssetLibraries();
  QZ_RETURN_IF_NULL(libraries, E_FAIL);
  return libraries->GetActiveLibrary(true, Result);
}
// Library is passed on untested, so how a null is answered is up to SetActiveLibrary.
HRESULT CQzApplicationBase::put_ActiveAppearanceLibrary(AssetLibrary* Library) {
  CQzAssetLibraries* libraries = GetAssetLibraries();
  QZ_RETURN_IF_NULL(libraries, E_FAIL);
  return libraries->SetActiveLibrary(true, Library);
}
HRESULT CQzApplicationBase::get_ActiveMaterialLibrary(AssetLibrary** Result) {
  QZ_CHECK_OUT(Result);
  CQzAssetLibraries* libraries = GetAssetLibraries();
  QZ_RETURN_IF_NULL(libraries, E_FAIL);
  return libraries->GetActiveLibrary(false, Result);
}
HRESULT CQzApplicationBase::put_ActiveMaterialLibrary(AssetLibrary* Library) {
  CQzAssetLibraries* libraries = GetAssetLibraries();
  QZ_RETURN_IF_NULL(libraries, E_FAIL);
  return libraries->SetActiveLibrary(false, Library);
}
HRESULT CQzApplicationBase::get_ColorSchemes(ColorSchemes** Result) {
  return GetMember(QzAppMember::ColorSchemes, Result);
}
// Asking for the active scheme makes the whole collection if it does not exist yet.
HRESULT CQzApplicationBase::get_ActiveColorScheme(ColorScheme** Result) {
  QZ_CHECK_OUT(Result);
  CQzColorSchemes* schemes = GetColorSchemes();
  QZ_RETURN_IF_NULL(schemes, E_FAIL);
  return schemes->GetActiveColorScheme(Result);
}
HRESULT CQzApplicationBase::get_ClientOperationEvents(ClientOperationEventsObject** Result) {
  return GetMember(QzAppMember::ClientOperationEvents, Result);
}
HRESULT CQzApplicationBase::get_ZorbicOptions(ZorbicOptions** Result) {
  return GetMember(QzAppMember::ZorbicOptions, Result);
}
HRESULT CQzApplicationBase::get_ReferenceKeyEvents(ReferenceKeyEvents** Result) {
  return GetMember(QzAppMember::ReferenceKeyEvents, Result);
}
HRESULT CQzApplicationBase::get__CustomDataEvents(CustomDataEventsObject** Result) {
  return GetMember(QzAppMember::CustomDataEvents, Result);
}
HRESULT CQzApplicationBase::get_ClientResourceMaps(ClientResourceMaps** Result) {
  return GetMember(QzAppMember::ClientResourceMaps, Result);
}

// Returns the registered application as its implementation class, or null if there is none or it
// lacks the support interface. The pointer is borrowed: both references taken here are given back
// before returning, so it is good only as long as someone else keeps the application alive, and
// the caller must not release it.
CQzApplicationBase* QzRunningApplicationBase() {
  IDispatch* application = nullptr;
  if (FAILED(QzUtil::GetApplication(&application)) || !application) return nullptr;
  _IQzApplicationSupport* support = nullptr;
  // The result code is not looked at; support starts as null, and the test after the release
  // decides.
  application->QueryInterface(IID__IQzApplicationSupport, reinterpret_cast<void**>(&support));
  application->Release();
  if (!support) return nullptr;
  // The face is the CQzApplicationBase itself.
  support->Release();
  return static_cast<CQzApplicationBase*>(support);
}
