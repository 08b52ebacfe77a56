// Small argument helpers of the family utility library.
#pragma once

#include <windows.h>
#include <oaidl.h>

class QzMisc {
 public:
  // The object a VARIANT argument holds, queried for iid: VT_DISPATCH or VT_UNKNOWN, also by
  // reference (VT_BYREF with either, or VT_BYREF | VT_VARIANT holding one, as scripts pass their
  // variables). E_INVALIDARG for a null out or a null object; DISP_E_TYPEMISMATCH for any other
  // type; else the object's QueryInterface. *out is null on failure.
  static HRESULT GetInterfaceFromVariant(const VARIANT& value, REFIID iid, void** out);

  // Whether API changes are written to the transcript (on by default); the setter logs
  // "TranscriptAPI true|false" to "qzutil".
  static bool TranscriptAPI();
  static void TranscriptAPI(bool transcript);
};
