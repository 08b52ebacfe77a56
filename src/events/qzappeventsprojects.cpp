// The observer's handlers of projects, of objects the user interface wraps for framework objects,
// of the Application's object and of its named items.
#include <atlcomcli.h>
#include <oleauto.h>

#include <fbxstylesfactory.h>
#include <fwxappevent.h>
#include <fwxscenedoc.h>
#include <qzcomponentobjects.h>
#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>
#include <utxproject.h>

#include "apiids.h"
#include "qzappeventroutines.h"
#include "qzapplicationevents.h"
#include "qzapplicationeventsobserver.h"
#include "qzdeferredevents.h"

using ATL::CComPtr;
using namespace QzAppEventRoutines;

namespace {

// The frame of these handlers: an owner, the timing, a new context.
bool Frame(const CQzApplicationEventsObserver* observer, const RSeEvent& event, EventTimingEnum& timing,
           CComPtr<NameValueMap>& context) {
  // The owner is tested first because the handlers call Owner() after this without checking it
  // again. On false the timing and the context may be unset, so a caller must return without using
  // either.
  if (!observer->Owner() || FAILED(EventTimingOf(observer, event, &timing))) return false;
  context = NewContext();
  return context != nullptr;
}

// Kind 1 and the kinds not listed give null. AddProjectKeys still adds a "Reason" key for them,
// holding an empty variant, so clients find the key on every project event that is fired.
const wchar_t* ProjectReason(int kind) {
  switch (kind) {
    case 0: return L"ProjectActivated";
    case 2: return L"ProjectSaved";
    case 3: return L"ProjectModified";
    case 4: return L"ProjectDeleted";
    case 5: return L"ProjectRenamed";
    default: return nullptr;
  }
}

// "Reason" (empty for a kind without a text), "FileName" and, for a rename, "OldFileName".
HRESULT AddProjectKeys(NameValueMap* context, const FWxAppEvent& event, bool withOldName) {
  ATL::CComVariant reason;
  if (const wchar_t* text = ProjectReason(event.Kind())) {
    reason = text;
    // A failed string allocation can show only in the variant's type, so anything but VT_BSTR
    // stops here instead of reaching clients as the reason.
    if (reason.vt != VT_BSTR) return E_OUTOFMEMORY;
  }
  HRESULT hr = context->Add(ATL::CComBSTR(L"Reason"), reason);
  // Each key is added only if the one before it succeeded, so hr is the first failure. A map left
  // half filled is dropped by ProjectHandler, which fires nothing in that case.
  if (SUCCEEDED(hr)) hr = AddStringToContext(context, L"FileName", event.FileName());
  if (SUCCEEDED(hr) && withOldName) hr = AddStringToContext(context, L"OldFileName", event.OldFileName());
  return hr;
}

// Looks the project up by file name through the private factory. Null stands for both a missing
// factory and a failed lookup, and the Release discards whatever a failing call may have left in
// the pointer.
CComPtr<IDispatch> ProjectOf(const std::wstring& file) {
  CComPtr<IDispatch> project;
  _IQzFileRefPvtFactory* factory = QzFileRefUtil::FileRefPvtFactory();
  if (!factory || FAILED(factory->GetProject(file.c_str(), &project))) project.Release();
  return project;
}

// The name the user interface shows for a project: "first+second", "first+" for an empty second,
// "first" without one. False when a step fails.
bool ProjectName(IDispatch* project, std::wstring& name) {
  // Both faces must be present: the project gives the name source, and the source gives the two
  // parts. Without either one there is no name to show and the caller leaves the user interface
  // alone.
  CComPtr<_IQzProject> face;
  CComPtr<_IQzProjectNameSource> source;
  if (FAILED(project->QueryInterface(IID__IQzProject, reinterpret_cast<void**>(&face))) || !face ||
      FAILED(face->GetNameSource(&source)) || !source)
    return false;
  ATL::CComBSTR first, second;
  if (FAILED(source->GetPrimaryName(&first))) return false;
  // A successful call may still leave the string null, which counts as an empty first part.
  // Lengths are passed along, so the text is not cut at an embedded null character.
  name.assign(first ? first.m_str : L"", first ? first.Length() : 0);
  // The comparison is with S_OK itself, not SUCCEEDED, so another success code such as S_FALSE
  // means there is no second part. With "A" and "B" the name becomes "A+B"; with "A" and S_FALSE
  // it stays "A".
  if (source->GetSecondaryName(&second) == S_OK && second) {
    name += L"+";
    name.append(second.m_str, second.Length());
  }
  return true;
}

// Activated or modified: the user interface may show the project's name, and the material
// libraries are read afresh.
void ShowProjectName(IDispatch* project, EventTimingEnum timing, int kind) {
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  if (!ui) return;
  bool wants = false;
  // The name is shown only after the event, and only for kinds 0 (activated) and 3 (modified). A
  // save, kind 2, ends here even when the user interface wants names.
  if (FAILED(ui->WantsProjectName(&wants)) || timing != kEventTimingAfter || !wants || (kind != 0 && kind != 3))
    return;
  std::wstring name;
  if (!ProjectName(project, name)) return;
  ATL::CComBSTR shown(name.c_str());
  // The library reset below depends on this call: if the name cannot be built or set, the
  // libraries stay as they are.
  if (!shown || FAILED(ui->SetProjectName(shown))) return;
  FBxStylesFactory::ResetVelumLibManagerAllLoaded();
}

// Shared body of the three project events, with the event number choosing the method to fire. It
// returns false on every path, whether or not clients were called, and the handling code they
// leave is not read.
bool ProjectHandler(CQzApplicationEventsObserver* observer, const RSeEvent& event, int which) {
  const FWxAppEvent* application = AppEventOf(observer, event, nullptr, false);
  if (!application) {
    // Only 0x60C is passed on to the user interface when AppEventOf yields nothing; 0x627 and
    // 0x628 just end.
    if (which == 0x60C)
      if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->ForwardApplicationEvent(&event);
    return false;
  }
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(observer, event, &timing))) return false;
  // The refresh comes before the project lookup and the fire, so it has already run when clients
  // receive an after event.
  if (timing == kEventTimingAfter) UTx::RefreshCurrentProjectInfo();
  CComPtr<NameValueMap> context = NewContext();
  if (!context || FAILED(AddProjectKeys(context, *application, which == 0x628))) return false;
  // The lookup uses FileName for a rename too; the old name travels only in the context. If no
  // project is found, no event is fired.
  CComPtr<IDispatch> project = ProjectOf(application->FileName());
  if (!project) return false;
  HandlingCodeEnum code = kEventNotHandled;
  CQzApplicationEvents* events = observer->Owner();
  if (which == 0x60C) {
    events->FireProjectEvent(project, timing, context, &code);
    // Runs after the clients were called, and only for 0x60C; deletions and renames leave the
    // shown name untouched.
    ShowProjectName(project, timing, application->Kind());
  } else if (which == 0x627) {
    events->FireProjectDeletedEvent(project, timing, context, &code);
  } else {
    events->FireProjectRenamedEvent(project, timing, context, &code);
  }
  return false;
}

// The event's second framework object as the user interface wraps it; null when it is no
// application event, has none, or the user interface does not accept or cannot wrap it.
CComPtr<IDispatch> WrappedObject(const RSeEvent& event) {
  CComPtr<IDispatch> wrapped;
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  // The cast gives null for another event type, and the tests run left to right, so SecondObject()
  // is not called on a null pointer.
  if (!application || !application->SecondObject() || !ui) return wrapped;
  bool accepts = false;
  // Acceptance is asked before wrapping, and both a failed call and a plain refusal give null.
  if (FAILED(ui->AcceptsFrameworkObject(application->SecondObject(), &accepts)) || !accepts) return wrapped;
  if (FAILED(ui->WrapFrameworkObject(application->SecondObject(), &wrapped))) wrapped.Release();
  return wrapped;
}

// The same acceptance test as in WrappedObject but without creating a wrapper, for an event whose
// clients receive the Application's object instead.
bool Accepted(const RSeEvent& event) {
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  bool accepts = false;
  return application && application->SecondObject() && ui &&
         SUCCEEDED(ui->AcceptsFrameworkObject(application->SecondObject(), &accepts)) && accepts;
}

// The document test: the object's Parent (read by name: the object comes from outside this
// library), its scene document, and that document's top-level document or itself.
enum class DocumentTest { kMissingLink, kDropped, kPassed };

// The document is non-null only with kPassed. It is a plain pointer on which no reference is taken
// here. Callers treat kMissingLink differently: 0x60D needs kPassed, while 0x60E and 0x613 stop
// only on kDropped.
DocumentTest TestDocument(IDispatch* object, bool topLevel, FWxSceneDoc** document) {
  *document = nullptr;
  // GetIDsOfNames takes an array of non-const strings, hence the cast on the literal.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Parent")};
  DISPID parentId = DISPID_UNKNOWN;
  if (!object || FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &parentId)))
    return DocumentTest::kMissingLink;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ATL::CComVariant parent;
  // The property is read late bound with no arguments. ChangeType then brings the result to an
  // IDispatch pointer or fails, so a Parent that is a number or text ends as kMissingLink. The
  // variant keeps the parent referenced while it is queried below.
  if (FAILED(object->Invoke(parentId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &parent, nullptr,
                            nullptr)) ||
      FAILED(parent.ChangeType(VT_DISPATCH)) || !parent.pdispVal)
    return DocumentTest::kMissingLink;
  CComPtr<_IQzTalmarisDocumentSupport> support;
  FWxSceneDoc* scene = nullptr;
  if (FAILED(parent.pdispVal->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support || FAILED(support->GetSceneDoc(&scene)) || !scene)
    return DocumentTest::kMissingLink;
  // The replacement comes before the type test, so with topLevel set it is the top-level
  // document's type code that decides, not that of the direct parent.
  if (topLevel) scene = TopLevelDocumentOf(scene);
  if (!scene) return DocumentTest::kMissingLink;
  if (scene->GetTypeCode() == 12289) return DocumentTest::kDropped;
  *document = scene;
  return DocumentTest::kPassed;
}

}  // namespace

// The event number is passed as a constant because ProjectHandler chooses the fire, the extra
// rename key and the forwarding by it.
bool CQzApplicationEventsObserver::OnAppEvent060C(const RSeEvent& event) { return ProjectHandler(this, event, 0x60C); }
bool CQzApplicationEventsObserver::OnAppEvent0627(const RSeEvent& event) { return ProjectHandler(this, event, 0x627); }
bool CQzApplicationEventsObserver::OnAppEvent0628(const RSeEvent& event) { return ProjectHandler(this, event, 0x628); }

bool CQzApplicationEventsObserver::OnAppEvent060D(const RSeEvent& event) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!Frame(this, event, timing, context)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  // Before the event clients are called at once with no object. The other timings go on to wrap
  // the object and queue the event.
  if (timing == kEventTimingBefore) {
    Owner()->FireObjectResultEvent(0x0300061F, nullptr, kEventTimingBefore, context, &code);
    return false;
  }
  CComPtr<IDispatch> wrapped = WrappedObject(event);
  FWxSceneDoc* top = nullptr;
  // The queue call below is given the top-level document, so a broken link to it ends the handler
  // just as a dropped document does.
  if (!wrapped || TestDocument(wrapped, true, &top) != DocumentTest::kPassed) return false;
  // The deferred event carries the context and the wrapped object, since this handler has returned
  // by the time the event is fired.
  auto deferred = std::make_unique<CQzDeferedPandeliEvent>(this, 0x60D, nullptr, context, wrapped);
  CQzDeferedPandeliEvent::QueueDeferredEvent(deferred, top);
  return false;
}

// The mirror of 0x60D: here the after event fires without an object, and the other timings fire
// with the wrapped one. All of them fire at once, with nothing queued.
bool CQzApplicationEventsObserver::OnAppEvent060E(const RSeEvent& event) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!Frame(this, event, timing, context)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  if (timing == kEventTimingAfter) {
    Owner()->FireObjectResultEvent(0x03000622, nullptr, kEventTimingAfter, context, &code);
    return false;
  }
  CComPtr<IDispatch> wrapped = WrappedObject(event);
  FWxSceneDoc* top = nullptr;
  // Only a dropped document stops the event. An object whose document cannot be reached still goes
  // to clients, unlike in 0x60D.
  if (!wrapped || TestDocument(wrapped, true, &top) == DocumentTest::kDropped) return false;
  Owner()->FireObjectResultEvent(0x03000622, wrapped, timing, context, &code);
  return false;
}

namespace {

// The Application's object on every timing but the one skipped.
bool ApplicationObjectResult(CQzApplicationEventsObserver* observer, const RSeEvent& event, DISPID dispid,
                             EventTimingEnum skipped, bool secondAccepted) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  // Frame must run first, since it sets the timing compared next. The acceptance test is made only
  // for callers that ask for it.
  if (!Frame(observer, event, timing, context) || timing == skipped || (secondAccepted && !Accepted(event)))
    return false;
  CComPtr<IDispatch> application;
  if (FAILED(ActiveApplicationObject(&application)) || !application) return false;
  HandlingCodeEnum code = kEventNotHandled;
  observer->Owner()->FireObjectResultEvent(dispid, application, timing, context, &code);
  return false;
}

}  // namespace

// Fires on after and abort, and only if the user interface accepts the event's second object.
bool CQzApplicationEventsObserver::OnAppEvent060F(const RSeEvent& event) {
  return ApplicationObjectResult(this, event, 0x03000623, kEventTimingBefore, true);
}

// Fires on before and abort, without looking at the event's second object.
bool CQzApplicationEventsObserver::OnAppEvent0610(const RSeEvent& event) {
  return ApplicationObjectResult(this, event, 0x03000624, kEventTimingAfter, false);
}

bool CQzApplicationEventsObserver::OnAppEvent0611(const RSeEvent& event) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!Frame(this, event, timing, context)) return false;
  CComPtr<IDispatch> wrapped = WrappedObject(event);
  if (!wrapped) return false;
  HandlingCodeEnum code = kEventNotHandled;
  // OnAppEvent0612 delegates here, so the event's own number picks the dispid: 0x611 gives
  // 0x03000635, anything else 0x03000636.
  Owner()->FireObjectResultEvent(event.Event() == 0x611 ? 0x03000635 : 0x03000636, wrapped, timing, context, &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0612(const RSeEvent& event) { return OnAppEvent0611(event); }

bool CQzApplicationEventsObserver::OnAppEvent0613(const RSeEvent& event) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!Frame(this, event, timing, context)) return false;
  CComPtr<IDispatch> application;
  if (FAILED(ActiveApplicationObject(&application)) || !application) return false;
  FWxSceneDoc* document = nullptr;
  // The test starts from the Application's object and looks at its parent's own document, not the
  // top-level one. A missing link does not stop the event, and the document pointer is not used
  // further.
  if (TestDocument(application, false, &document) == DocumentTest::kDropped) return false;
  HandlingCodeEnum code = kEventNotHandled;  // 514
  Owner()->FireObjectEvent620(application, timing, context, &code);
  return false;
}

namespace {

// What a named-item event fires on each timing: the item, no object with a fixed timing, or
// nothing.
enum class ItemFire { kItem, kNone, kNothing };

// One row for each event. The field fixed matters only if one of the three timings is kNone; kItem
// fires with the event's own timing.
struct NamedItemRule {
  DISPID dispid;
  ItemFire before, after, abort;
  EventTimingEnum fixed;  // the timing of a fire with no object
};

bool NamedItemEvent(CQzApplicationEventsObserver* observer, const RSeEvent& event, const NamedItemRule& rule) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!Frame(observer, event, timing, context)) return false;
  // Abort is the fallback: a timing that is neither before nor after takes rule.abort.
  const ItemFire fire = timing == kEventTimingBefore ? rule.before : timing == kEventTimingAfter ? rule.after : rule.abort;
  HandlingCodeEnum code = kEventNotHandled;
  // This branch comes before the name check, so a fire without an object needs neither an
  // application event nor a file name.
  if (fire == ItemFire::kNone) {
    observer->Owner()->FireObjectResultEvent(rule.dispid, nullptr, rule.fixed, context, &code);
    return false;
  }
  if (fire == ItemFire::kNothing) return false;
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  if (!application || application->FileName().empty()) return false;
  ATL::CComBSTR name(application->FileName().c_str());
  CComPtr<IDispatch> item;
  // An item that cannot be found does not stop the event: clients are called with a null object.
  // OnAppEvent0618 differs and fires nothing in that case.
  if (!name || FAILED(FindApplicationItemByName(name, &item))) item.Release();
  observer->Owner()->FireObjectResultEvent(rule.dispid, item, timing, context, &code);
  return false;
}

}  // namespace

bool CQzApplicationEventsObserver::OnAppEvent0614(const RSeEvent& event) {
  // Before fires with no object, after and abort with the named item.
  return NamedItemEvent(this, event, {0x03000631, ItemFire::kNone, ItemFire::kItem, ItemFire::kItem, kEventTimingBefore});
}
bool CQzApplicationEventsObserver::OnAppEvent0615(const RSeEvent& event) {
  // The reverse of 0x614: before and abort carry the item, after carries none.
  return NamedItemEvent(this, event, {0x03000630, ItemFire::kItem, ItemFire::kNone, ItemFire::kItem, kEventTimingAfter});
}
bool CQzApplicationEventsObserver::OnAppEvent0616(const RSeEvent& event) {
  // Nothing is fired before the event. No timing here is kNone, so the last field has no effect;
  // the same holds for 0x617.
  return NamedItemEvent(this, event,
                        {0x0300062E, ItemFire::kNothing, ItemFire::kItem, ItemFire::kItem, kEventTimingAfter});
}
bool CQzApplicationEventsObserver::OnAppEvent0617(const RSeEvent& event) {
  return NamedItemEvent(this, event,
                        {0x0300062F, ItemFire::kItem, ItemFire::kNothing, ItemFire::kItem, kEventTimingBefore});
}

bool CQzApplicationEventsObserver::OnAppEvent0618(const RSeEvent& event) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!Frame(this, event, timing, context)) return false;
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  if (!application || application->FileName().empty()) return false;
  ATL::CComBSTR name(application->FileName().c_str());
  CComPtr<IDispatch> item;
  if (!name || FAILED(FindApplicationItemByName(name, &item))) return false;
  VARIANT value;
  // VariantCopy clears its destination first, so the variant must be initialised before the call.
  VariantInit(&value);
  if (HRESULT hr = VariantCopy(&value, const_cast<VARIANT*>(&application->Value())); FAILED(hr)) {
    // A failed copy does not end the handler. The value becomes an error variant holding the code,
    // so clients see that in the context in place of the value.
    value.vt = VT_ERROR;
    value.scode = hr;
  }
  ATL::CComBSTR valueName(application->OldFileName().c_str());
  // An error variant with DISP_E_PARAMNOTFOUND is the Automation form of an argument left out.
  // Like an empty or null value it adds no key, yet the event still fires with the value's name.
  const bool omitted = value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND;
  if (value.vt != VT_EMPTY && value.vt != VT_NULL && !omitted) {
    // The value is stored under its own name, taken from OldFileName. With the name "Size" and the
    // value 5, the context gets the key "Size" holding 5.
    const HRESULT hr = valueName ? context->Add(valueName, value) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      VariantClear(&value);
      return false;
    }
  }
  // The variant is finished with once the context has been filled, so it is cleared here and on
  // the failing path above, which frees any string or reference it holds.
  VariantClear(&value);
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireNamedValueEvent(0x03000632, item, valueName, timing, context, &code);
  return false;
}
