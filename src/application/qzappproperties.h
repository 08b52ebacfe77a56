// The Application's properties over the platform: the makers of the members made by class id or
// by the file-reference factory, and the Preferences collection.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "qzapplicationbase.h"

namespace QzAppProperties {

// Makers of kWiring (QzAppCreate). Components come from QzUtil::CoCreateInstance (context 3); a
// creation or getter failure is returned with the slot left empty.
// The content-library component itself; its own getter answers every request.
HRESULT MakeContentLibrary(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);
// The styles component's styles manager (the component is released again).
HRESULT MakeStylesManager(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);
// A transient-objects component, initialised with 1, then its geometry or B-rep getter.
HRESULT MakeTransientGeometry(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);
HRESULT MakeTransientBRep(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);
// The file-reference factory's reference-key events; no factory E_FAIL.
HRESULT MakeReferenceKeyEvents(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);
// The VBA test manager, handed the server Application (kept without a reference) and VBA's runtime
// object: the editor must answer first; a failure at any step leaves the slot empty, so the next
// request runs every step again (no VBA runtime: E_FAIL).
HRESULT MakeTestManager(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);

// The content center through the kept component's own getter.
HRESULT ContentCenterOf(IUnknown* component, REFIID iid, void** out);

// The Preferences collection over its two objects: a map ordered by VarBstrCmp (user-default
// locale, no flags) holding "Graphics" then "General", so item 1 is "General"; names are looked up
// exactly; Type 0x7F000013. The enumerator gets a copy of the map and is queried for iid into
// *out (destroyed when that fails); the local map and its references are freed in any case.
HRESULT MakePreferences(IDispatch* graphics, IDispatch* general, REFIID iid, void** out);

}  // namespace QzAppProperties
