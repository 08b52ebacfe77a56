// SAFEARRAYs of the layer's byte and string lists.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <vector>

class QzSafeArray {
 public:
  // A new one-dimensional VT_UI1 array (lower bound 0) holding the bytes in order; the caller
  // destroys it. Null out E_INVALIDARG; E_OUTOFMEMORY when it cannot be made (*out null). Fault
  // point "QzSafeArray::SafeArrayFromUCharVec".
  static HRESULT SafeArrayFromUCharVec(const std::vector<unsigned char>& bytes, SAFEARRAY** out);
};
