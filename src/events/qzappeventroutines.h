// The routines every application-event handler stands on: finding the framework's application
// event and its timing, the template-open test, a framework document's Document, and the
// context builders shared by several handlers (and, for the change context, the document events).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <string>
#include <vector>

#include "rseexception.h"

class CQzApplicationEventsObserver;
class FWxAppEvent;
class FWxSceneDoc;
class RSeEvent;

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

// The current change context's keys: "DisplayName", "InternalName", "InternalNamesList" (a
// non-empty list, VT_ARRAY|VT_BSTR from 0), "ConsideredDirty" (VT_UI4 1 for dirtying reasons).
// Reasons are written over the caller's when the context has any; with none (or no context)
// nothing is added and the result is S_OK. The first failing add is returned, later keys absent.
HRESULT FillDocumentChangeContext(NameValueMap* context, RSeDBCommandClassificationStates& reasons);
// The document's Document into *result (null when it has none) and, with a context, under key as
// VT_DISPATCH (null too); a null document: S_OK, nothing.
HRESULT AddDocumentToContext(NameValueMap* context, const wchar_t* key, FWxSceneDoc* document, Document** result);
// The object type of a style library, by its exact name; 0 for any other.
LONG StyleLibraryObjectType(const char* libraryName);
// A VARIANT holding a one-dimensional SAFEARRAY of BSTR, as strings; anything else leaves them.
void StringsFromBstrArray(const VARIANT& value, std::vector<std::wstring>& strings);

}  // namespace QzAppEventRoutines
