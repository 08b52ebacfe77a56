// The static part: linked into every module that has its own module state, so the state below
// and its instance handle are the module's own.
#include "afxwin.h"

namespace {

HINSTANCE OwnInstanceHandle() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnInstanceHandle), &module))
    return nullptr;
  return module;
}

}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state(TRUE, OwnInstanceHandle());
  return &state;
}
