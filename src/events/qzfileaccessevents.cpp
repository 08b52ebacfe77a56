/*
 * Asks the API clients where a referenced file lies and tells them when a file becomes dirty. The
 * first client to connect makes the events object current, creates its resolver and registers it
 * with the framework; the last one leaving undoes all of this. A lookup comes either from the
 * resolver, which first stores the timing and the referencing file on the object, or straight from
 * the framework. Each fire builds a context map, calls the dispatch sinks, and turns to the vtable
 * sinks only if the dispatch answer failed or left the code at not handled.
 */
#include "qzfileaccessevents.h"

#include <atlcomcli.h>
#include <combaseapi.h>

#include <string>

#include <fwxfileaccesseventsmgr.h>
#include <fwxdocchangecontext.h>
#include <fwxpreferences.h>
#include <fwxscenedoc.h>
#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>
#include <qzsafearray.h>
#include <qzutil.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <ufrxrep.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "bstrsafearray.h"
#include "qzappeventroutines.h"
#include "qzapplicationbase.h"
#include "qzhandlingcode.h"

namespace {

// A plain pointer without a reference, set on subscribing and cleared on unsubscribing. Code that
// fires through it must take its own hold, as the resolver does.
CQzFileAccessEvents* g_current = nullptr;

// Reasons that mark a document dirtied by a recompute, and those that save flag 1 excuses.
constexpr ULONG kRecomputeReasons = 0x0C048010;
constexpr ULONG kSaveFlag1Reasons = 0x82000;

// A text as a BSTR; an empty text is an empty (not a null) BSTR.
BSTR NewBstr(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Any failure becomes E_FAIL, and so does success with a null map, so callers need to test only
// the result.
HRESULT NewContext(ATL::CComPtr<NameValueMap>& context) {
  const HRESULT hr = QzUtil::GetNameValueMap(&context);
  if (FAILED(hr) || !context) return E_FAIL;
  return S_OK;
}

HRESULT AddString(NameValueMap* context, const wchar_t* name, const std::wstring& value) {
  ATL::CComVariant text;
  // Type and string are set by hand so that the variant owns the new BSTR and frees it on leaving.
  // Building it from a wide string would copy the text again.
  text.vt = VT_BSTR;
  text.bstrVal = NewBstr(value);
  if (!text.bstrVal) return E_OUTOFMEMORY;
  return context->Add(ATL::CComBSTR(name), text);
}

// A GUID as the registry writes it, braced and upper-case.
std::wstring GuidText(const GUID& guid) {
  // Braces, digits and hyphens make 38 characters, 39 with the closing null, so 40 is enough and
  // the call cannot run short of room.
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// The vtable walk of the file-access events: only while the code is 514, tested before each sink;
// it stops after the first sink that leaves another code. The last sink's result; S_OK when none
// was called.
template <class Fire>
HRESULT WalkVtableSinks(HandlingCodeEnum* code, Fire&& fire) {
  if (*code != kEventNotHandled) return S_OK;
  HRESULT last = S_OK;
  // The answer tells the walk whether to go on. If the first sink leaves 514 and the second sets
  // another code, the walk ends there and the second sink's result is returned.
  auto onResult = [&](HRESULT hr) -> bool {
    last = hr;
    return *code == kEventNotHandled;
  };
  fire(onResult);
  return last;
}

// The 32-bit payload of the result VARIANT after the last dispatch sink: the value a sink most
// recently set, since clearing the VARIANT between sinks leaves its payload (0 when no sink set one).
class LastPayload {
 public:
  void operator()(HRESULT, VARIANT& result) {
    // An empty result means this sink set nothing, so the earlier value stays: 5 from the first
    // sink and nothing from the second still gives 5. A result that cannot be converted to a
    // 32-bit integer is passed over in the same way.
    if (result.vt == VT_EMPTY) return;
    VARIANT number;
    VariantInit(&number);
    if (SUCCEEDED(VariantChangeType(&number, &result, 0, VT_I4))) m_value = number.lVal;
  }
  HRESULT Result() const { return static_cast<HRESULT>(m_value); }

 private:
  LONG m_value = 0;
};

}  // namespace

// Zero means that the clients did not settle the file, whether they were not asked, declined,
// cancelled or failed. Only kResolved says that the output location was filled in.
int XLayerExternalResolver::Resolve(const UTxPathLocation& location, const UTxPathLocation& referencing,
                                    const UTxResolverData* data, bool after, UTxPathLocation& out) {
  if (UFRxRep::Struct_ResolverAPIEventsDisabled()) return 0;
  if (!UTxPath::IsKindOf(location, 0)) return 0;
  CQzFileAccessEvents* events = CQzFileAccessEvents::Current();
  if (!events) return 0;
  int status = 0;
  // Nothing of this resolver is used after the fire: a sink leaving last deletes it.
  ApiBody("XLayerExternalResolver::Resolve", [&]() -> HRESULT {
    // A sink may disconnect, or drop the last reference to the events object, while it is being
    // called. This hold keeps the object alive until the lambda ends.
    ATL::CComPtr<IUnknown> hold(events->ControllingUnknown());
    HandlingCodeEnum code = kEventNotHandled;
    const bool relative = location.Kind() == UTxPathLocation::kLibraryRelative || location.IsResolverRelative();
    ATL::CComBSTR relativeName, libraryName;
    // A relative location is told by its resolver-relative name plus a library. Any other is told
    // by its whole document path, and the library name stays null.
    relativeName.Attach(NewBstr(relative ? location.Path().ResolverRelativeName() : location.DocPath()));
    if (!relativeName) return E_OUTOFMEMORY;
    if (relative) {
      // A location that names no library but lies in the same one as its source takes the library
      // of the referencing file.
      const std::wstring& library = location.Library().empty() && location.IsInSameLibAsSource()
                                        ? referencing.Library()
                                        : location.Library();
      libraryName.Attach(NewBstr(library));
      if (!libraryName) return E_OUTOFMEMORY;
    }
    SAFEARRAY* custom = nullptr;
    if (FAILED(QzSafeArray::SafeArrayFromUCharVec(location.CustomField(), &custom))) return S_FALSE;
    // The fire has no parameters for these two values; it reads them from the object's members, so
    // they must be stored before it is called.
    events->SetResolution(after ? kEventTimingAfter : kEventTimingBefore, referencing.FilePath());
    BSTR full = nullptr;
    const HRESULT hr = events->FireOnFileResolution(relativeName, libraryName, &custom, &full, data, &code);
    // A client's answer counts only if the call succeeded, the code is neither not handled nor
    // cancelled, and a name was given. SysStringLen gives 0 for a null string, so a sink that sets
    // none is covered.
    if (SUCCEEDED(hr) && code != kEventNotHandled && code != kEventCanceled && SysStringLen(full) > 0) {
      out.ClearResolvedId();
      out.SetPath(std::wstring(full, SysStringLen(full)));
      UTxPathLocation::ResolvedFrom(out, location, referencing, false);
      status = kResolved;
    }
    // As the sinks left them; what a sink wrote into the custom name is not read.
    if (custom) SafeArrayDestroy(custom);
    SysFreeString(full);
    return S_OK;
  });
  // The result of the guarded body is not looked at. If it stopped early, status is still 0.
  return status;
}

CQzFileAccessEvents::CQzFileAccessEvents(CQzApplicationBase* application)
    : XUnknown(nullptr), m_application(application) {
  AttachConnectionPoints();
}

// Without this the framework would keep a client face, and g_current a pointer, to an object that
// is gone.
CQzFileAccessEvents::~CQzFileAccessEvents() {
  if (m_subscribed) Unsubscribe();
}

CQzFileAccessEvents* CQzFileAccessEvents::Current() { return g_current; }

HRESULT CQzFileAccessEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  // The file-access client face is handed to the framework by the object itself, never here.
  FileAccessEventsObject* dispatch = this;
  // The conversions to each base give the address that belongs to that interface, which can differ
  // between the bases of one object. IDispatch is answered with the same face as
  // FileAccessEventsObject.
  IConnectionPointContainer* container = this;
  IProvideClassInfo* classInfo = this;
  return QzFindFace(riid, ppv,
                    {{&IID_FileAccessEventsObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID_IProvideClassInfo, classInfo}});
}

ULONG CQzFileAccessEvents::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_FileAccessEventsObject, cache);
}

void CQzFileAccessEvents::OnFirstAdvise(REFIID) {
  // A repeated call does nothing, so the framework is registered with once per subscription.
  if (m_subscribed) return;
  g_current = this;
  if (!m_resolver) m_resolver = std::make_unique<XLayerExternalResolver>();
  // The current pointer and the resolver are in place before the framework learns of the client,
  // so a call that arrives at once finds both. The user interface is told last, when the
  // subscription is complete.
  SVxApp::SetFileAccessEventsClient(SVxApp::Get(), SupportFace());
  m_subscribed = true;
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->OnFileAccessEventsSubscribed();
}

void CQzFileAccessEvents::OnLastUnadvise(REFIID) {
  if (m_subscribed) Unsubscribe();
}

void CQzFileAccessEvents::Unsubscribe() {
  // If another events object has subscribed since, the current pointer is its own and must stay.
  if (g_current == this) g_current = nullptr;
  // This deletes the resolver, possibly while its Resolve is still on the stack when a sink
  // disconnects during a fire.
  m_resolver.reset();
  SVxApp::SetFileAccessEventsClient(SVxApp::Get(), nullptr);
  m_subscribed = false;
}

HRESULT CQzFileAccessEvents::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kFileAccessEventsObject;
  return S_OK;
}

HRESULT CQzFileAccessEvents::get_Parent(IDispatch** parent) { return get_Application(parent); }

HRESULT CQzFileAccessEvents::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzFileAccessEvents::FireResolution(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                            EventTimingEnum timing, NameValueMap* context, BSTR* fullFileName,
                                            HandlingCodeEnum* code) {
  // The caller's code is not reset here, unlike in FireOnFileResolution. It must come in as not
  // handled for the vtable sinks to have a turn.
  if (!customLogicalName || !fullFileName || !code) return E_INVALIDARG;
  *fullFileName = nullptr;
  ATL::CComPtr<IUnknown> hold(ControllingUnknown());
  // The fire's answer is the result VARIANT's payload, not a sink's call result.
  LastPayload payload;
  Dispatch().Fire_OnFileResolution(relativeFileName, libraryName, customLogicalName, timing, context, fullFileName,
                                   code, payload);
  const HRESULT hr = payload.Result();
  // A failed payload goes on to the walk, but the walk calls a sink only while the code is still
  // 514. The walk's own result is dropped and S_OK returned.
  if (SUCCEEDED(hr) && *code != kEventNotHandled) return hr;
  WalkVtableSinks(code, [&](auto& onResult) {
    Vtable().Fire_OnFileResolution(relativeFileName, libraryName, customLogicalName, fullFileName, code, onResult);
  });
  return S_OK;
}

HRESULT CQzFileAccessEvents::OnFileResolution(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                              BSTR* fullFileName, HandlingCodeEnum* code) {
  // The framework brings no resolver data, so the context holds only the two file names. The
  // timing is the one last stored on the object.
  return FireOnFileResolution(relativeFileName, libraryName, customLogicalName, fullFileName, nullptr, code);
}

HRESULT CQzFileAccessEvents::OnFileDirty(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                         BSTR fullFileName, IDispatch* document, HandlingCodeEnum* code) {
  // With an empty list of affected documents the context gets no AffectedFiles entry.
  return OnFilesDirty(relativeFileName, libraryName, customLogicalName, fullFileName, document, {}, code);
}

HRESULT CQzFileAccessEvents::OnFilesDirty(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                          BSTR fullFileName, IDispatch* document,
                                          const std::vector<FWxSceneDoc*>& affected, HandlingCodeEnum* code) {
  return FireOnFileDirty(relativeFileName, libraryName, customLogicalName, fullFileName, document, affected, code);
}

HRESULT CQzFileAccessEvents::FireOnFileResolution(BSTR relativeFileName, BSTR libraryName,
                                                  SAFEARRAY** customLogicalName, BSTR* fullFileName,
                                                  const UTxResolverData* data, HandlingCodeEnum* code) {
  if (!customLogicalName || !fullFileName || !code) return E_INVALIDARG;
  return ApiBody("FireOnFileResolution", [&]() -> HRESULT {
    ATL::CComPtr<IUnknown> hold(ControllingUnknown());
    const FWxSceneDoc* opening = SVxApp::GetFileAccessEventsMgr()->OpeningDocument();
    // While a document is being opened, its path is the top-level name. Otherwise the direct
    // referencing file stands in, and both entries hold the same text.
    const std::wstring topLevel = opening ? opening->GetPathName() : m_directReferencingFile;
    ATL::CComPtr<NameValueMap> context;
    QZ_RETURN_IF_FAILED(NewContext(context));
    if (FAILED(AddString(context, L"TopLevelFilename", topLevel)) ||
        FAILED(AddString(context, L"DirectReferencingFileName", m_directReferencingFile)))
      return E_FAIL;
    if (data) {
      // A nil identifier is left out of the context and not written as zeros, so a client must be
      // ready for the entry to be missing.
      if (!data->TargetDbID().IsNil() && FAILED(AddString(context, L"InternalName", GuidText(data->TargetDbID()))))
        return E_FAIL;
      if (!data->TargetDbRevID().IsNil() &&
          FAILED(AddString(context, L"DatabaseRevisionId", GuidText(data->TargetDbRevID()))))
        return E_FAIL;
      QZ_RETURN_IF_FAILED(context->Add(ATL::CComBSTR(L"RedirectionStreamIndex"), ATL::CComVariant(data->RefdFileID())));
      ATL::CComVariant foreign;
      foreign.vt = VT_BOOL;
      foreign.boolVal = data->IsForeignFile() ? VARIANT_TRUE : VARIANT_FALSE;
      QZ_RETURN_IF_FAILED(context->Add(ATL::CComBSTR(L"IsForeignFile"), foreign));
    }
    *code = kEventNotHandled;
    LastPayload payload;
    Dispatch().Fire_OnFileResolution(relativeFileName, libraryName, customLogicalName,
                                     static_cast<EventTimingEnum>(m_timing), context, fullFileName, code, payload);
    HRESULT result = payload.Result();
    // The vtable sinks are asked only when the dispatch sinks failed or left the file unhandled,
    // and their last result then replaces the payload.
    if (FAILED(result) || *code == kEventNotHandled) {
      result = WalkVtableSinks(code, [&](auto& onResult) {
        Vtable().Fire_OnFileResolution(relativeFileName, libraryName, customLogicalName, fullFileName, code, onResult);
      });
    }
    return result;
  });
}

HRESULT CQzFileAccessEvents::FireOnFileDirty(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                             BSTR fullFileName, IDispatch* document,
                                             const std::vector<FWxSceneDoc*>& affected, HandlingCodeEnum* code) {
  // The full file name is not checked, because here it is an input passed through to the sinks and
  // not a place to write to.
  if (!customLogicalName || !code) return E_INVALIDARG;
  return ApiBody("FireOnFileDirty", [&]() -> HRESULT {
    ATL::CComPtr<IUnknown> hold(ControllingUnknown());
    FWxFileAccessEventsMgr* manager = SVxApp::GetFileAccessEventsMgr();
    ATL::CComPtr<NameValueMap> context;
    QZ_RETURN_IF_FAILED(NewContext(context));
    RSeDBCommandClassificationStates reasons = 0;
    ATL::CComPtr<_IQzDocumentSupport> support;
    // Without a document, or with one that lacks this interface, reasons stays 0. The context then
    // has no ReasonsForChange entry and DirtyByRecompute is false.
    if (document &&
        SUCCEEDED(document->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) && support) {
      FWxSceneDoc* scene = nullptr;
      QZ_RETURN_IF_FAILED(support->GetSceneDoc(&scene));
      if (const FWxDocChangeContext* change = manager->GetChangeContext()) change->GetReasonsForChange(reasons);
      QZ_RETURN_IF_NULL(m_application, E_FAIL);
      CommandTypesEnum type{};
      QZ_RETURN_IF_FAILED(m_application->MapCmdClassToCmdType(reasons, &type));
      ATL::CComVariant value;
      value.vt = VT_UI4;
      // A classification that maps to no command type is reported as 16, the same default that the
      // document's change event uses.
      value.ulVal = type == 0 ? 16u : static_cast<ULONG>(type);
      QZ_RETURN_IF_FAILED(context->Add(ATL::CComBSTR(L"ReasonsForChange"), value));
    }
    if (manager->IsInformational())
      QZ_RETURN_IF_FAILED(AddString(context, L"Reason", QzAppEventRoutines::FilesOpenedFlag() ? L"FilesOpened" : L"Update"));
    *code = kEventNotHandled;
    HRESULT result = S_OK;
    if (!affected.empty()) {
      std::vector<std::wstring> paths;
      // A null entry keeps its place in the list and goes to the path helper with an empty name,
      // so the array has one text for each affected document.
      for (FWxSceneDoc* scene : affected)
        paths.push_back(SVxDocUtil::GetUserFriendlyFilePath(scene, scene ? scene->GetPathName() : std::wstring(), true));
      ATL::CComVariant files;
      QZ_RETURN_IF_FAILED(BstrSafeArray::NewVector(paths, &files));
      result = context->Add(ATL::CComBSTR(L"AffectedFiles"), files);
      QZ_RETURN_IF_FAILED(result);
    }
    bool byRecompute = (reasons & kRecomputeReasons) != 0;
    const FWxFilePreferences* preferences = FWxPreferences::GetFilePreferences();
    // The two masks share no bit, so both kinds of reason must be present for the exception.
    // Reasons 0x2010 hit the first mask with 0x10 and the second with 0x2000: true without the
    // preference, false with it. Reasons 0x10 alone stay true.
    if (byRecompute && preferences && preferences->saveFlag1 && (reasons & kSaveFlag1Reasons) != 0)
      byRecompute = false;
    ATL::CComVariant recompute;
    recompute.vt = VT_BOOL;
    recompute.boolVal = byRecompute ? VARIANT_TRUE : VARIANT_FALSE;
    result = context->Add(ATL::CComBSTR(L"DirtyByRecompute"), recompute);
    QZ_RETURN_IF_FAILED(result);
    // With the events switched off no sink is called, and the caller gets success with the code at
    // not handled. The context has been built by then, so a failure in building it is returned
    // even in this case.
    if (!manager->GetFileDirtyEventsFlag()) return result;
    LastPayload payload;
    Dispatch().Fire_OnFileDirty(relativeFileName, libraryName, customLogicalName, fullFileName, document,
                                kEventTimingBefore, context, code, payload);
    result = payload.Result();
    if (FAILED(result) || *code == kEventNotHandled) {
      // The vtable sinks receive neither the timing nor the context, so the reasons and the
      // affected files reach only dispatch clients.
      result = WalkVtableSinks(code, [&](auto& onResult) {
        Vtable().Fire_OnFileDirty(relativeFileName, libraryName, customLogicalName, fullFileName, document, code,
                                  onResult);
      });
    }
    return result;
  });
}
