// The routines every application-event handler stands on: finding the framework's application
// event and its timing, the template-open test, a framework document's Document, and the
// context builders shared by several handlers (and, for the change context, the document events).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <string>
#include <vector>

#include "rseexception.h"

class CQzApplicationEventsObserver;
class FBxPathedObject;
class FBxStyleEvent;
class FWxAppEvent;
class FWxSceneDoc;
class RSeEvent;
class UCxChangeEditObjectEvent;
class _IQzFireObjectEvent;

namespace QzAppEventRoutines {

// The application event behind a notification: null without an owner or for another event; the
// out document gets the event's document; with documentRequired a null document gives null; a
// document of type code 12289 gives null.
const FWxAppEvent* AppEventOf(const CQzApplicationEventsObserver* observer, const RSeEvent& event,
                              FWxSceneDoc** document, bool documentRequired);
// 4097 before; 4099 for an aborted application event; 4098 after; else 4099 and E_FAIL.
HRESULT EventTimingOf(const CQzApplicationEventsObserver* observer, const RSeEvent& event, EventTimingEnum* timing);
// The framework is opening the template of a new document from the database's own format.
bool IsOpeningTemplateFromDatabase();
// The framework document's outer object as Document (one reference); null without one.
HRESULT DocumentInterfaceOf(FWxSceneDoc* document, Document** result);
// Whether the document's API object answers the document support.
bool HasDocumentSupport(FWxSceneDoc* document);
// The API object of a pathed object through the document's support (E_FAIL without one).
HRESULT ApiObjectOf(FWxSceneDoc* document, const FBxPathedObject& pathed, IDispatch** object);
// The document itself or the first of its parents that is top-level; null for none.
FWxSceneDoc* TopLevelDocumentOf(FWxSceneDoc* document);

// Set while the open handler reports documents that came in changed by their open (the file-access
// events read it to give the report its reason). Process-wide, main thread only; clear otherwise.
bool FilesOpenedFlag();
void SetFilesOpenedFlag(bool set);

// A new empty context; null when it cannot be made.
ATL::CComPtr<NameValueMap> NewContext();
// Adds text under key as VT_BSTR.
HRESULT AddStringToContext(NameValueMap* context, const wchar_t* key, const std::wstring& text);

// The current change context's keys: "DisplayName", "InternalName", "InternalNamesList" (a
// non-empty list, VT_ARRAY|VT_BSTR from 0), "ConsideredDirty" (VT_UI4 1 for dirtying reasons).
// Reasons are written over the caller's when the context has any; with none (or no context)
// nothing is added and the result is S_OK. The first failing add is returned, later keys absent.
HRESULT FillDocumentChangeContext(NameValueMap* context, RSeDBCommandClassificationStates& reasons);
// The document's Document into *result (null when it has none) and, with a context, under key as
// VT_DISPATCH (null too); a null document: S_OK, nothing.
HRESULT AddDocumentToContext(NameValueMap* context, const wchar_t* key, FWxSceneDoc* document, Document** result);
// An edit-object change: "ActiveDocument" = the active editing document unless it is a drawing,
// "ActiveEditObject" = the API object of the event's edit object (its document's GetObjectInstance,
// also handed out). E_INVALIDARG for a null event or one without document; E_FAIL for an edit
// object without an editing document; else the first failure or the last add's result.
HRESULT BuildEditObjectContext(NameValueMap* context, const UCxChangeEditObjectEvent* event, IDispatch** object);
// A generated-member event: its row's member name, and a new context with "MemberFileName" and,
// when members of the batch need generating, "AllGeneratedMembersFiles" (their paths in row order).
// A batch that is this row alone counts as none and is reset. False without event, row or member
// field, or when the context cannot be made or filled.
bool BuildGeneratedMemberContext(const FWxAppEvent* event, BSTR* memberName, NameValueMap** context);
// The pending substitute change of an assembly activation under "EnterSubstitute" (1),
// "LeaveSubstitute" (2), "BothSubstitutes" (3), another kind under an empty key; kind 0 adds
// nothing. False without the substitute utility, without a pending change, or when the add fails.
bool AddSubstituteReason(const CQzApplicationEventsObserver* observer, NameValueMap* context);
// The style of a style event as a pathed object: an identified object typed by its library.
FBxPathedObject StylePathedObject(const FBxStyleEvent& event);
// The running Application's ActiveApplicationObject (E_FAIL without an Application face).
HRESULT ActiveApplicationObject(IDispatch** object);
// The item of that name in the Application's ApplicationItems: failures as they come, successes S_OK.
HRESULT FindApplicationItemByName(BSTR name, IDispatch** object);

// The object type of a style library, by its exact name; 0 for any other.
LONG StyleLibraryObjectType(const char* libraryName);
// A VARIANT holding a one-dimensional SAFEARRAY of BSTR, as strings; anything else leaves them.
void StringsFromBstrArray(const VARIANT& value, std::vector<std::wstring>& strings);
// The style event's records handed to the family (which owns them from now on), in order; the
// event's list is emptied.
void MoveStyleEditRecords(const FBxStyleEvent& event, _IQzFireObjectEvent* family);

}  // namespace QzAppEventRoutines
