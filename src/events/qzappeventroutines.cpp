/*
 * Turns a raw framework notification into what the application-event handlers need to fire an API
 * event: the application event and its document, a timing, the COM faces of documents and edit
 * objects, and filled name/value contexts. A handler usually gates on AppEventOf, asks
 * EventTimingOf for the timing, makes a context and passes it to one of the builders. COM results
 * go out as owned references, while VARIANTs built by hand around them only borrow those
 * references. State outlives a call in two places: the process-wide files-opened flag, and the
 * framework's batch of related factory rows, which BuildGeneratedMemberContext may reset.
 */
#include "qzappeventroutines.h"

#include <atlcomcli.h>
#include <oleauto.h>

#include <cstring>

#include <fbxpathedobject.h>
#include <fbxstyleevent.h>
#include <fwx.h>
#include <fwxappevent.h>
#include <fwxdocchangecontext.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxscenedoc.h>
#include <ifxdocument.h>
#include <ifxsubstituteutil.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <ucxchangeeditobjectevent.h>
#include <ucxfactoryeventsutil.h>
#include <ufrxfactoryrow.h>

#include "bstrsafearray.h"
#include "qzapplicationeventsobserver.h"
#include "qzfireobjectevent.h"

namespace QzAppEventRoutines {

namespace {

HRESULT AddValue(NameValueMap* context, const wchar_t* key, const VARIANT& value) {
  ATL::CComBSTR name(key);
  // Only a null BSTR is refused; an empty key still allocates a valid zero-length BSTR and goes
  // through to Add.
  if (!name) return E_OUTOFMEMORY;
  return context->Add(name, value);
}


// The running Application's Application face.
HRESULT ApplicationFace(ATL::CComPtr<::Application>& application) {
  ATL::CComPtr<IDispatch> server;
  if (FAILED(QzUtil::GetApplication(&server)) || !server) return E_FAIL;
  // The server object need not implement Application, so a failed query is an ordinary outcome for
  // callers. The pointer passed in must be empty, because CComPtr's address-of operator asserts on
  // a held pointer in debug builds.
  if (FAILED(server->QueryInterface(IID_Application, reinterpret_cast<void**>(&application))) || !application)
    return E_FAIL;
  return S_OK;
}

}  // namespace

// The out document is filled before the later checks, so a null return does not mean that it is
// null: an event for a document of type code 12289 gives null and still hands that document out.
// Callers must test the returned event first.
const FWxAppEvent* AppEventOf(const CQzApplicationEventsObserver* observer, const RSeEvent& event,
                              FWxSceneDoc** document, bool documentRequired) {
  if (document) *document = nullptr;
  if (!observer || !observer->Owner()) return nullptr;
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  if (!application) return nullptr;
  FWxSceneDoc* own = application->Document();
  if (document) *document = own;
  if (documentRequired && !own) return nullptr;
  // This applies whether or not a document is required, so handlers that accept a missing document
  // still skip this type.
  if (own && own->GetTypeCode() == 12289) return nullptr;
  return application;
}

// The order of the tests decides the result. A pre notification is "before" without looking at
// failure, and a failed application event is "abort" even when it is also a post notification.
// Because the failure test goes through AppEventOf, an event that it filters out, such as one
// without an owner, is judged by IsPre and IsPost alone.
HRESULT EventTimingOf(const CQzApplicationEventsObserver* observer, const RSeEvent& event, EventTimingEnum* timing) {
  if (event.IsPre()) {
    *timing = kEventTimingBefore;
    return S_OK;
  }
  if (const FWxAppEvent* application = AppEventOf(observer, event, nullptr, false); application && application->Failed()) {
    *timing = kEventTimingAbort;
    return S_OK;
  }
  if (event.IsPost()) {
    *timing = kEventTimingAfter;
    return S_OK;
  }
  *timing = kEventTimingAbort;
  // The timing is written on this path too, so only the HRESULT tells an unclassified event from a
  // real abort.
  return E_FAIL;
}

bool IsOpeningTemplateFromDatabase() {
  SVxApp* app = SVxApp::Get();
  return app && app->IsOpeningTemplate() && !app->IsOpeningFromNonRSeSource();
}

HRESULT DocumentInterfaceOf(FWxSceneDoc* document, Document** result) {
  *result = nullptr;
  // The result was nulled first, so a caller may ignore the HRESULT and test the pointer, as the
  // handlers do.
  IUnknown* outer = document ? document->GetControllingUnknown() : nullptr;
  if (!outer) return E_NOINTERFACE;
  return outer->QueryInterface(IID_Document, reinterpret_cast<void**>(result));
}

namespace {

HRESULT SupportOf(FWxSceneDoc* document, ATL::CComPtr<_IQzDocumentSupport>& support) {
  IUnknown* outer = document ? document->GetControllingUnknown() : nullptr;
  // A missing document, a missing outer object and a refused interface all become E_FAIL; callers
  // cannot tell them apart.
  if (!outer || FAILED(outer->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  return S_OK;
}

}  // namespace

bool HasDocumentSupport(FWxSceneDoc* document) {
  ATL::CComPtr<_IQzDocumentSupport> support;
  // The support reference is dropped on return, so ApiObjectOf queries for it again.
  return SUCCEEDED(SupportOf(document, support));
}

HRESULT ApiObjectOf(FWxSceneDoc* document, const FBxPathedObject& pathed, IDispatch** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  ATL::CComPtr<_IQzDocumentSupport> support;
  if (FAILED(SupportOf(document, support))) return E_FAIL;
  // The lookup's own HRESULT is passed on, and on success the caller owns the reference in
  // *object.
  return support->GetObjectInstance(pathed, IID_IDispatch, reinterpret_cast<void**>(object));
}

namespace {
// A plain flag and not a counter: with nested setters the first clear ends it for all of them.
bool g_filesOpened = false;
}  // namespace

bool FilesOpenedFlag() { return g_filesOpened; }
void SetFilesOpenedFlag(bool set) { g_filesOpened = set; }

ATL::CComPtr<NameValueMap> NewContext() {
  ATL::CComPtr<NameValueMap> context;
  // Releasing here leaves callers one thing to test, a null pointer.
  if (FAILED(QzUtil::GetNameValueMap(&context))) context.Release();
  return context;
}

HRESULT AddStringToContext(NameValueMap* context, const wchar_t* key, const std::wstring& text) {
  // The text is copied up to its first NUL. If the copy cannot be allocated, the variant does not
  // end up as VT_BSTR, which the next line turns into an error.
  ATL::CComVariant value(text.c_str());
  if (value.vt != VT_BSTR) return E_OUTOFMEMORY;
  return AddValue(context, key, value);
}

FWxSceneDoc* TopLevelDocumentOf(FWxSceneDoc* document) {
  // A parent chain is finite (a parent outlives the link), but a broken framework must not hang us.
  for (int steps = 0; document && steps < 4096; ++steps, document = document->GetParentDocument())
    if (document->IsTopLevel()) return document;
  return nullptr;
}

// The reasons are fetched before the context is checked. With a pending change and a null context
// the caller therefore gets E_INVALIDARG, but its reasons have already been overwritten.
HRESULT FillDocumentChangeContext(NameValueMap* context, RSeDBCommandClassificationStates& reasons) {
  FWxDocChangeContext* change = SVxApp::GetFileAccessEventsMgr()->GetChangeContext();
  if (!change || !change->GetReasonsForChange(reasons)) return S_OK;
  if (!context) return E_INVALIDARG;
  ATL::CComVariant display(change->GetRequestDisplayName().c_str());
  HRESULT hr = AddValue(context, L"DisplayName", display);
  if (FAILED(hr)) return hr;
  std::vector<std::wstring> names;
  // One call delivers both the internal name and the list of names, so it has to run before the
  // list is tested below.
  ATL::CComVariant internal(change->GetRequestInternalName(names).c_str());
  hr = AddValue(context, L"InternalName", internal);
  if (FAILED(hr)) return hr;
  if (!names.empty()) {
    VARIANT value;
    if (FAILED(hr = BstrSafeArray::NewVector(names, &value))) return hr;
    hr = AddValue(context, L"InternalNamesList", value);
    // The array is cleared before hr is examined, so that it is freed when the add fails as well.
    VariantClear(&value);
    if (FAILED(hr)) return hr;
  }
  // The key is written only for dirtying reasons; readers test for its presence, and no 0 is ever
  // stored.
  if (RSe::IsConsideredDirty(reasons)) {
    VARIANT dirty;
    VariantInit(&dirty);
    dirty.vt = VT_UI4;
    dirty.ulVal = 1;
    hr = AddValue(context, L"ConsideredDirty", dirty);
  }
  return hr;
}

HRESULT AddDocumentToContext(NameValueMap* context, const wchar_t* key, FWxSceneDoc* document, Document** result) {
  if (!result) return E_INVALIDARG;
  *result = nullptr;
  if (!document) return S_OK;
  // The HRESULT is dropped on purpose of the contract: a document without a Document face leaves
  // *result null, and the key is then added with a null VT_DISPATCH.
  DocumentInterfaceOf(document, result);
  if (!context) return S_OK;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  // The raw VARIANT borrows the caller's reference and must not be cleared here, or *result would
  // be released under the caller. The caller keeps that reference even when the add fails.
  value.pdispVal = *result;
  return AddValue(context, key, value);
}

HRESULT BuildEditObjectContext(NameValueMap* context, const UCxChangeEditObjectEvent* event, IDispatch** object) {
  if (object) *object = nullptr;
  if (!event || !event->Document() || !object) return E_INVALIDARG;
  // Both keys are resolved through the active editing document; the event's own document is only
  // checked for presence.
  FWxSceneDoc* editing = SVxDocUtil::GetActiveEditingDocument();
  HRESULT hr = S_OK;
  if (editing) {
    const IFxDocument* kind = FWx::InterfaceSet(editing, UTxGuidForIFxDocument);
    // A document that does not offer IFxDocument passes this test and is added; only a known kind
    // of 4 is left out.
    if (!kind || kind->GetDocumentKind() != 4) {
      ATL::CComPtr<Document> active;
      if (FAILED(hr = AddDocumentToContext(context, L"ActiveDocument", editing, &active))) return hr;
    }
  }
  const FBxPathedObject* edited = event->EditObject();
  // Having no edit object is a success with *object null. It is tested before the editing
  // document, so such an event succeeds even when nothing is being edited.
  if (!edited) return hr;
  if (!editing) return E_FAIL;
  if (FAILED(hr = ApiObjectOf(editing, *edited, object))) return hr;
  if (!context) return hr;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  // Borrowed like the document above: the reference stays with the caller through *object, also if
  // this add fails.
  value.pdispVal = *object;
  return AddValue(context, L"ActiveEditObject", value);
}

// The two out parameters are written only at the very end, so on false they are untouched and the
// caller has nothing to free. On true the caller owns both the BSTR and the context.
bool BuildGeneratedMemberContext(const FWxAppEvent* event, BSTR* memberName, NameValueMap** context) {
  if (!event || !event->FactoryRow() || !memberName || !context) return false;
  const UFRxFactoryRow& row = *event->FactoryRow();
  ATL::CComBSTR name(row.GetMemberName().c_str());
  ATL::CComPtr<NameValueMap> made;
  if (FAILED(QzUtil::GetNameValueMap(&made)) || !made || row.GetMemberField().empty()) return false;
  std::vector<UFRxFactoryRow> related = UCxFactoryEventsUtil::GetAllRelatedFactoryRows();
  // With a batch of just this row, the local copy and the framework's batch are both emptied and
  // no list key is added. With three rows of which one is elaborated and up to date, the batch
  // stays and the list holds the other two paths.
  if (related.size() == 1 && related.front() == row) {
    related.clear();
    UCxFactoryEventsUtil::ResetRelatedFactoryRows();
  }
  std::vector<std::wstring> paths;
  for (const UFRxFactoryRow& other : related)
    if (!other.IsElaboratedAndUpToDate()) paths.push_back(other.GetMemberPath());
  if (!paths.empty()) {
    VARIANT files;
    HRESULT hr = BstrSafeArray::NewVector(paths, &files);
    if (SUCCEEDED(hr)) hr = AddValue(made, L"AllGeneratedMembersFiles", files);
    VariantClear(&files);
    if (FAILED(hr)) return false;
  }
  if (FAILED(AddStringToContext(made, L"MemberFileName", event->MemberFileName()))) return false;
  *memberName = name.Detach();
  *context = made.Detach();
  return true;
}

bool AddSubstituteReason(const CQzApplicationEventsObserver*, NameValueMap* context) {
  const IFxSubstituteUtil* substitutes = IFxSubstituteUtil::Get();
  int kind = 0;
  std::wstring name;
  if (!substitutes || !context || !substitutes->GetPendingSubstituteChange(&kind, &name)) return false;
  if (kind == 0) return false;
  // Any kind outside 1 to 3 is stored under the empty key, which AddValue accepts.
  const wchar_t* key = kind == 1 ? L"EnterSubstitute" : kind == 2 ? L"LeaveSubstitute" : kind == 3 ? L"BothSubstitutes" : L"";
  return SUCCEEDED(AddStringToContext(context, key, name));
}

FBxPathedObject StylePathedObject(const FBxStyleEvent& event) {
  const FBxStyleObject& style = event.StyleObject();
  // For example, a style from the "Colors" library is typed 0x03006C00; an unlisted library gives
  // type 0, and the object is still built.
  const ULONG type = static_cast<ULONG>(StyleLibraryObjectType(style.GetLibraryName().c_str()));
  return FBxPathedObject(FBxIDedObject(style.Database(), style.Id(), type));
}

// Without a family the event keeps its records. Otherwise they are added between the begin and end
// calls, and the event's list is cleared last, so that the same record pointers are not held by
// two owners.
void MoveStyleEditRecords(const FBxStyleEvent& event, _IQzFireObjectEvent* family) {
  if (!family) return;
  family->BeginEditRecords(true);
  for (FBxObjectEditRecord* record : event.EditRecords()) family->AddEditRecord(record);
  family->EndEditRecords();
  event.EditRecords().clear();
}

HRESULT ActiveApplicationObject(IDispatch** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  ATL::CComPtr<::Application> application;
  if (FAILED(ApplicationFace(application))) return E_FAIL;
  return application->get_ActiveApplicationObject(object);
}

HRESULT FindApplicationItemByName(BSTR name, IDispatch** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  ATL::CComPtr<::Application> application;
  if (FAILED(ApplicationFace(application))) return E_FAIL;
  ATL::CComPtr<ObjectsEnumeratorByVariant> items;
  HRESULT hr = application->get_ApplicationItems(&items);
  if (FAILED(hr)) return hr;
  // A call that succeeds without delivering a collection is still a failure here, because the next
  // step dereferences it.
  if (!items) return E_FAIL;
  // A null BSTR conventionally means an empty string, so it is looked up as one.
  ATL::CComVariant index(name ? name : L"");
  if (index.vt != VT_BSTR) return E_OUTOFMEMORY;
  hr = items->get_Item(index, object);
  // Other success codes, such as S_FALSE, are folded into S_OK.
  return FAILED(hr) ? hr : S_OK;
}

LONG StyleLibraryObjectType(const char* libraryName) {
  struct Library {
    const char* name;
    LONG type;
  };
  static constexpr Library kLibraries[] = {
      {"Materials", 0x03007800}, {"Colors", 0x03006C00},         {"Lighting", 0x03011300},
      {"Dimension", 0x07003000}, {"Text", 0x07001D00},           {"ObjectDefaults", 0x07003600},
      {"Styles Standard", 0x07003500},
  };
  if (!libraryName) return 0;
  for (const Library& library : kLibraries)
    if (std::strcmp(library.name, libraryName) == 0) return library.type;
  return 0;
}

void StringsFromBstrArray(const VARIANT& value, std::vector<std::wstring>& strings) {
  // The type must match exactly, so an array passed by reference (VT_BYREF) is refused too.
  if (value.vt != (VT_ARRAY | VT_BSTR) || !value.parray || SafeArrayGetDim(value.parray) != 1) return;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(value.parray, 1, &upper))) return;
  std::vector<std::wstring> copied;
  // Bounds are inclusive and need not start at 0: bounds 1 to 3 give three strings. An empty array
  // has its upper bound one below the lower, so the loop does not run and the caller's list
  // becomes empty.
  for (LONG i = lower; i <= upper; ++i) {
    BSTR item = nullptr;
    // SafeArrayGetElement returns a copy of the BSTR, which is why each item is freed below. A
    // failure part way leaves the caller's list as it was, since only the local list has grown.
    if (FAILED(SafeArrayGetElement(value.parray, &i, &item))) return;
    // Taking the length from the BSTR keeps embedded NULs, and a null element becomes an empty
    // string.
    copied.emplace_back(item ? item : L"", item ? SysStringLen(item) : 0);
    SysFreeString(item);
  }
  strings = std::move(copied);
}

}  // namespace QzAppEventRoutines
