// The observer's document lifecycle handlers: new, close, save, document changes, references and
// migration.
#include <atlcomcli.h>

#include <algorithm>

#include <atxattribmgr.h>
#include <fwxapiopenscopes.h>
#include <fwxappevent.h>
#include <fwxdocchangecontext.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxscenedoc.h>
#include <ifxflatpatternutil.h>
#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>
#include <rsedatabase.h>
#include <qzutil.h>
#include <rseevents.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <ufrxrep.h>

#include "apiids.h"
#include "qzappeventroutines.h"
#include "qzapplicationbase.h"
#include "qzapplicationevents.h"
#include "qzapplicationeventsobserver.h"
#include "qzdeferredevents.h"
#include "qzvbadocumenthelper.h"

using ATL::CComPtr;
using namespace QzAppEventRoutines;

namespace {



std::wstring FriendlyPath(const FWxSceneDoc* document, const std::wstring& path) {
  return SVxDocUtil::GetUserFriendlyFilePath(document, path, true);
}

}  // namespace

// Before creation the event is fired at once without a document; afterwards the AutoNew macro runs
// first, the event is deferred, and the vtable sinks are told directly.
bool CQzApplicationEventsObserver::OnAppEvent0602(const RSeEvent& event) {
  EventTimingEnum timing;
  // The timing is read first because it decides whether AppEventOf must find a document: only the
  // after-event requires one.
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  FWxSceneDoc* scene = nullptr;
  if (!AppEventOf(this, event, &scene, timing == kEventTimingAfter)) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context || FAILED(AddStringToContext(context, L"TemplateFileName", SVxDocUtil::GetPreOpenNotifyPathName())) ||
      FAILED(AddStringToContext(context, L"NewFileName", SVxApp::GetFileAccessEventsMgr()->NewDocumentName())))
    return false;
  HandlingCodeEnum code = kEventNotHandled;
  // Covers abort as well as before: in both cases there is no document to hand over, so null is
  // passed.
  if (timing != kEventTimingAfter) {
    Owner()->FireDocumentEvent(0x03000610, nullptr, timing, context, &code);
    return false;
  }
  CComPtr<Document> document;
  DocumentInterfaceOf(scene, &document);
  if (!document) return false;
  CQzVBADocumentHelper helper(scene);
  bool lost = false;
  helper.RunAutoNew(&lost);
  // If the macro lost the document, the scene is not touched again: no evaluator, no deferral
  // against it, no activation. The after-event is fired immediately instead, so the sinks still
  // hear of it.
  if (lost) {
    Owner()->FireDocumentEvent(0x03000610, document, kEventTimingAfter, context, &code);
    Owner()->FireVtableNewDocument(document);
    return false;
  }
  helper.RegisterDocumentFunctionEvaluator();
  auto deferred = std::make_unique<CQzDeferedPandeliEvent>(this, 0x602, document, context);
  // Queued against the new scene, so document sinks are called later, while the vtable event on
  // the next line goes out now.
  CQzDeferedPandeliEvent::QueueDeferredEvent(deferred, scene);
  Owner()->FireVtableNewDocument(document);
  // A new document that is already the active one gets its activation pair here, before and then
  // after, following the vtable event.
  if (scene == SVxDocUtil::GetActiveDocument()) {
    ActivateDocumentEvents(scene, kEventTimingBefore);
    ActivateDocumentEvents(scene, kEventTimingAfter);
  }
  return false;
}

namespace {

// Whether an opened document is to be reported as changed by its open: dirty, or, when it needed
// bringing up to date, opened inside another open whose flat-pattern state it does not share.
bool ChangedByOpen(FWxSceneDoc* scene) {
  // The tests run from cheap and decisive to indirect: dirty wins at once, an up-to-date document
  // is never reported, and an open without an outer open is not either.
  if (scene->IsDirty(true)) return true;
  if (scene->IsUpToDateOnOpen()) return false;
  FWxFileOpenContext* open = FWxFileOpenContext::Current();
  FWxFileOpenContext* outer = open ? open->GetOuter() : nullptr;
  if (!outer) return false;
  const IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
  // True only when the two states differ: outer active and this scene not gives true, both
  // inactive gives false. A missing utility counts as inactive.
  return outer->IsFlatPatternActive() != (flat && flat->IsFlatPatternActive(scene));
}

// The name a deferred open fires with: the open string of the representation opened (the member
// asked for when the document's is its master), else the name the Document reports.
std::wstring OpenedName(FWxSceneDoc* scene, Document* document) {
  // Tried in order: the representation's string, then the Document's own name. If both yield
  // nothing, the result is empty.
  std::wstring name;
  if (const UFRxRep* rep = scene->GetUFRxRep()) {
    // The member replaces the document's representation only if it is a level-of-detail member;
    // any other explicit representation is ignored.
    if (const UFRxDocOpenContextBuilder* open = UFRxDocOpenContextBuilder::Current())
      if (const UFRxRep* member = open->GetExplicitOpenRepForFactory(rep); member && member->IsLODMemberRep())
        rep = member;
    name = rep->IsAltRep() ? rep->OpenPhysicalString() : rep->OpenString();
  }
  if (name.empty()) {
    ATL::CComBSTR reported;
    // Copied with its length, so the null check on the BSTR must come first.
    if (SUCCEEDED(document->get_FullDocumentName(&reported)) && reported) name.assign(reported, reported.Length());
  }
  return name;
}

}  // namespace

// Settles the name of the top-level file first, then fires directly for before, abort and a lost
// document, and defers the normal after-open.
bool CQzApplicationEventsObserver::OnAppEvent0603(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  if (!AppEventOf(this, event, &scene, false)) {
    // With no application event to work on, the raw event is passed to the UI factory if there is
    // one, and this handler does nothing more.
    if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->ForwardApplicationEvent(&event);
    return false;
  }
  if (IsOpeningTemplateFromDatabase()) return false;
  const std::wstring eventName = SVxDocUtil::GetPreOpenNotifyPathName();
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  // Two sources in order: the document whose open started it all, then the path of the current
  // open context. If both are empty the key is left out for now, and the after branch may add it.
  std::wstring topLevel = FWxFileOpenTopDoc::TopOpeningDoc();
  if (topLevel.empty())
    if (const UFRxDocOpenContextBuilder* open = UFRxDocOpenContextBuilder::Current()) topLevel = open->GetPath();
  if (!topLevel.empty() && FAILED(AddStringToContext(context, L"TopLevelFilename", topLevel))) return false;
  ATL::CComBSTR shown(eventName.c_str());
  HandlingCodeEnum code = kEventNotHandled;
  CComPtr<Document> document;
  if (timing == kEventTimingAfter) {
    // An after-open without a scene means no document came of it, so it is reported as an abort
    // with the name alone.
    if (!scene) {
      Owner()->FireOpenDocumentEvent(nullptr, shown, kEventTimingAbort, context, &code);
      return false;
    }
    DocumentInterfaceOf(scene, &document);
    if (!document) return false;
    // Runs only when no top-level name was found above, so "TopLevelFilename" is not added twice.
    if (FWxSceneDoc* opening = SVxApp::GetFileAccessEventsMgr()->OpeningDocument(); opening && topLevel.empty()) {
      FWxSceneDoc* active = SVxDocUtil::GetActiveDocument();
      // The active document's top level is preferred; the document being opened serves when none
      // is active. An empty path falls back to the name of this event.
      FWxSceneDoc* top = active ? TopLevelDocumentOf(active) : opening;
      topLevel = top ? FriendlyPath(top, top->GetPathName()) : std::wstring();
      if (topLevel.empty()) topLevel = eventName;
      if (FAILED(AddStringToContext(context, L"TopLevelFilename", topLevel))) return false;
    }
  }
  if (timing != kEventTimingAfter) {
    Owner()->FireOpenDocumentEvent(nullptr, shown, timing, context, &code);
    return false;
  }
  if (ChangedByOpen(scene)) {
    // The flag is set just around the dirty notice and cleared right after it, so it covers this
    // one call and not the macros that follow.
    SetFilesOpenedFlag(true);
    const RSeDatabase* database = scene->GetRSeDb();
    SVxApp::GetFileAccessEventsMgr()->OnFileDirtyInformational(
        {scene}, database ? database->GetDirtyClassification(0xFFFFFFFF) : 0);
    SetFilesOpenedFlag(false);
  }
  CQzVBADocumentHelper helper(scene);
  helper.RegisterDocumentFunctionEvaluator();
  bool lost = false;
  helper.RunAutoOpen(&lost);
  // As with AutoNew, a document lost in the macro is reported at once and the scene is no longer
  // used.
  if (lost) {
    Owner()->FireOpenDocumentEvent(document, shown, kEventTimingAfter, context, &code);
    Owner()->FireVtableOpenDocument(document);
    return false;
  }
  // Carries the opened representation's string as its name, while the immediate events above use
  // the pre-open path name.
  auto deferred = std::make_unique<CQzDeferedPandeliEvent>(this, 0x603, document, context, nullptr,
                                                           OpenedName(scene, document));
  // A document that is not top level is not queued: the deferred event ends with its unique_ptr
  // and only the vtable event goes out.
  if (scene->IsTopLevel()) CQzDeferedPandeliEvent::QueueDeferredEvent(deferred, scene);
  Owner()->FireVtableOpenDocument(document);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0604(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  const FWxAppEvent* application = AppEventOf(this, event, &scene, false);
  if (!application) return false;
  // A closing document must not stay behind as the one awaiting deactivation, so the entry is
  // dropped even if the rest of the handler ends early.
  if (scene && PendingDeactivatedDocument() == scene) SetPendingDeactivatedDocument(nullptr);
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  auto listed = std::find(m_closing.begin(), m_closing.end(), scene);
  // m_closing holds scenes between before-close and the next after or abort. An abort removes the
  // entry too, so a later close attempt is reported again. The upkeep comes ahead of the tests
  // below, which may end the handler.
  if (timing == kEventTimingBefore) {
    if (listed != m_closing.end()) return false;  // a repeated before-close
    m_closing.push_back(scene);
  } else if (listed != m_closing.end()) {
    m_closing.erase(listed);
  }
  if (!scene || SVxDocUtil::IsAbandonedSceneDoc(scene)) return false;
  CComPtr<Document> document;
  DocumentInterfaceOf(scene, &document);
  if (!document) return false;
  ATL::CComBSTR fullName;
  document->get_FullFileName(&fullName);
  // The Document's full file name is preferred; an unsaved or unnamed document gives none, and the
  // friendly form of the scene's path is used.
  std::wstring name = fullName ? std::wstring(fullName, fullName.Length()) : std::wstring();
  if (name.empty()) name = FriendlyPath(scene, scene->GetPathName());
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  // Depends only on whether the scene still has a database: 11778 with one, 11781 without.
  ATL::CComVariant health(static_cast<LONG>(scene->GetRSeDb() ? 11778 : 11781));
  if (FAILED(context->Add(ATL::CComBSTR(L"HealthStatusEnum"), health))) return false;
  HandlingCodeEnum code = kEventNotHandled;
  ATL::CComBSTR shown(name.c_str());
  if (timing == kEventTimingBefore) {
    CQzVBADocumentHelper helper(scene);
    bool lost = false;
    helper.RunAutoClose(&lost);
    Owner()->FireDocumentNameEvent(0x03000613, document, shown, kEventTimingBefore, context, &code);
    // A cancel is honoured only while the document still exists. If AutoClose lost it, there is no
    // close left to stop and no scene to clean up.
    if (!lost) {
      // Returning here keeps the live references and leaves the vtable sinks uncalled, since the
      // close will not take place.
      if (code == kEventCanceled) {
        application->SetFailed(true);
        return false;
      }
      ATxAttribMgr::RemoveLiveReferencesToDocument(scene->GetRSeDb(), 0, true);
    }
    Owner()->FireVtableCloseDocument(document, kEventTimingBefore);
    return false;
  }
  // Only the after-close is deferred, with the name saved along, as the document may no longer be
  // able to supply it. An abort reaches the vtable sinks alone.
  if (timing == kEventTimingAfter) {
    auto deferred = std::make_unique<CQzDeferedPandeliEvent>(this, 0x604, document, context, nullptr, name);
    CQzDeferedPandeliEvent::QueueDeferredEventFlagged(deferred, false);
  }
  Owner()->FireVtableCloseDocument(document, timing);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0605(const RSeEvent& event) {
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  FWxSceneDoc* released = application ? application->Document() : nullptr;
  if (!released) return false;
  // Only the address is compared; the document is being released and is not asked for anything.
  if (PendingDeactivatedDocument() == released) SetPendingDeactivatedDocument(nullptr);
  // Nor do the lists keep it: a document made later at its address is not this one (a reference
  // change without a later document change, for one, would mark that document's first change).
  std::erase(m_closing, released);
  std::erase(m_referenceChanged, released);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0606(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  const FWxAppEvent* application = AppEventOf(this, event, &scene, true);
  CComPtr<Document> document;
  // The document stays null when there is no application event, so the single test below covers
  // both.
  if (application) DocumentInterfaceOf(scene, &document);
  if (!document) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  // Before the save the current path is the target; afterwards the path last saved to is reported.
  const std::wstring path = timing == kEventTimingBefore ? scene->GetPathName() : scene->GetLastSavedPathName();
  // The key tells the sinks the kind of save: kind 3 uses "SaveCopyAsFileName", every other kind
  // "SaveFileName".
  if (FAILED(AddStringToContext(context, application->SaveKind() == 3 ? L"SaveCopyAsFileName" : L"SaveFileName",
                       FriendlyPath(scene, path))))
    return false;
  // Added only while a save is under way with a top document, so the sinks can tell a referenced
  // file's save from the one asked for.
  if (FWxSceneDoc* top = SVxApp::GetFileAccessEventsMgr()->SavingDocument();
      top && FAILED(AddStringToContext(context, L"TopLevelSaveFileName", FriendlyPath(top, top->GetPathName()))))
    return false;
  if (timing == kEventTimingBefore) {
    // Whether AutoSave ran changes nothing here.
    CQzVBADocumentHelper helper(scene);
    bool lost = false;
    helper.RunAutoSave(&lost);
  }
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireDocumentEvent(0x03000612, document, timing, context, &code);
  // Only a before-save can be cancelled. The application event is marked failed and the vtable
  // sinks are not called.
  if (timing == kEventTimingBefore && code == kEventCanceled) {
    application->SetFailed(true);
    return false;
  }
  Owner()->FireVtableSaveDocument(document, timing);
  return false;
}

// An aborted save uses the dispatch id of 0x606 with abort timing and an empty context: no paths
// are added and no macro runs.
bool CQzApplicationEventsObserver::OnAppEvent0607(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  CComPtr<Document> document;
  if (AppEventOf(this, event, &scene, true)) DocumentInterfaceOf(scene, &document);
  CComPtr<NameValueMap> context = NewContext();
  if (!document || !context) return false;
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireDocumentEvent(0x03000612, document, kEventTimingAbort, context, &code);
  Owner()->FireVtableSaveDocument(document, kEventTimingAbort);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0625(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  if (!AppEventOf(this, event, &scene, true)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CComPtr<Document> document;
  DocumentInterfaceOf(scene, &document);
  CComPtr<NameValueMap> context = NewContext();
  if (!document || !context) return false;
  HandlingCodeEnum code = kEventNotHandled;
  // Sent for whatever timing the event has; there is no vtable call beside it, and the handling
  // code is not read.
  Owner()->FireDocumentEvent(0x03000637, document, timing, context, &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0608(const RSeEvent& event) {
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  if (!application || !Owner()) return false;
  FWxDocChangeContext* change = SVxApp::GetFileAccessEventsMgr()->GetChangeContext();
  FWxSceneDoc* scene = nullptr;
  CComPtr<Document> document;
  // Without a change context that passes DocumentCheck, the event goes out with a null document.
  // With one, a missing or abandoned scene ends the handling instead.
  if (change && change->DocumentCheck()) {
    scene = application->Document();
    if (!scene || SVxDocUtil::IsAbandonedSceneDoc(scene)) return false;
    DocumentInterfaceOf(scene, &document);
    if (!document) return false;
  }
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  RSeDBCommandClassificationStates reasons = 0;
  // Fills the context and also collects the command classes in reasons, which the mapping below
  // turns into the event's command types.
  if (FAILED(FillDocumentChangeContext(context, reasons))) return false;
  // The events object can outlive its Application: without it there is no command type.
  CQzApplicationBase* base = Owner()->ApplicationBase();
  CommandTypesEnum types{};
  if (!base || FAILED(base->MapCmdClassToCmdType(reasons, &types))) return false;
  ULONG commandTypes = static_cast<ULONG>(types);
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  // The descriptor is added only once the change has been made or aborted, and its absence is no
  // error; only failing to add it is.
  if (timing != kEventTimingBefore) {
    CComPtr<IDispatch> descriptor;
    if (change && SUCCEEDED(change->GetChangeDescriptor(&descriptor)) && descriptor) {
      ATL::CComVariant value(descriptor.p);
      if (FAILED(context->Add(ATL::CComBSTR(L"DebugChangeInfo"), value))) return false;
    }
  }
  if (timing == kEventTimingAfter && scene) {
    auto changed = std::find(m_referenceChanged.begin(), m_referenceChanged.end(), scene);
    // The mark left by 0x1002 is used once: types 0x2 become 0x42 for this change, and the next
    // change starts without the bit.
    if (changed != m_referenceChanged.end()) {
      m_referenceChanged.erase(changed);
      commandTypes |= 0x40;
    }
  }
  // Has to follow the step above: a change with only the reference mark stays 0x40, and 0x10
  // stands in only when nothing at all is set.
  if (commandTypes == 0) commandTypes = 0x10;
  // Tested this late, the flag stops only the firing; a reference mark has by then been used up.
  if (!SVxApp::GetFileAccessEventsMgr()->GetFileDirtyEventsFlag()) return false;
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireDocumentChangeEvent(document, timing, commandTypes, context, &code);
  if (timing == kEventTimingBefore && code == kEventCanceled) application->SetFailed(true);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent1002(const RSeEvent& event) {
  const auto* references = dynamic_cast<const RSeDbRefChangedEvent*>(&event);
  if (!references || !references->Database()) return false;
  FWxSceneDoc* scene = SVxDocUtil::DocumentOf(references->Database());
  // Listed at most once, so the single erase in 0x608 clears it however many reference events came
  // before. 0x605 drops it if the document goes first.
  if (scene && std::find(m_referenceChanged.begin(), m_referenceChanged.end(), scene) == m_referenceChanged.end())
    m_referenceChanged.push_back(scene);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent6001104(const RSeEvent& event) {
  const auto* migration = dynamic_cast<const RSeExplicitMigrateEvent*>(&event);
  // Only a migration with both First() and Second() unset is reported, and the database is needed
  // to find the document.
  if (!migration || migration->First() || migration->Second() || !migration->Database() || !Owner()) return false;
  CComPtr<Document> document;
  DocumentInterfaceOf(SVxDocUtil::DocumentOf(migration->Database()), &document);
  if (!document) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  HandlingCodeEnum code = kEventNotHandled;
  // Sent at once for each timing, with an empty context; the handling code is not read, so a
  // cancel has no effect here.
  Owner()->FireMigrateEvent(document, timing, context, &code);
  return false;
}
