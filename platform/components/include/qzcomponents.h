// The platform's components made by class id, and the registration of their class objects.
//
// Every component writes what it is asked to the "components" log channel; live instances count in
// "components.objects". Pointers appear in the log as PointerText gives them.
#pragma once

#include <windows.h>

#include <string>

namespace QzComponents {

// While at least one scope lives, the class object of every component is registered for
// CLSCTX_INPROC_SERVER (multiple use): with CoRegisterClassObject on Windows, on Linux in the
// process table below. Scopes nest; the last one to go revokes.
class ClassObjects {
 public:
  ClassObjects();
  ~ClassObjects();
  ClassObjects(const ClassObjects&) = delete;
  ClassObjects& operator=(const ClassObjects&) = delete;

  // How the registration went (S_OK once registered, also for a nested scope).
  HRESULT Result() const { return m_result; }

 private:
  HRESULT m_result;
};

// "0x" and the address in lower-case hex; "null" for a null pointer.
std::string PointerText(const void* pointer);

#ifndef _WIN32
// Linux has no class-object table in platform/win yet, so the registered class objects live here
// and QzUtil::CoCreateInstance asks them before CoCreateInstance. The table holds one reference to
// each object; a cookie is never 0.
HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD* cookie);
// CO_E_OBJNOTREG (0x800401FB) for a cookie that names nothing.
HRESULT RevokeClassObject(DWORD cookie);
// The object registered last for clsid in one of the contexts asked, queried for riid;
// REGDB_E_CLASSNOTREG when none is registered.
HRESULT GetRegisteredClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** ppv);
#endif

}  // namespace QzComponents
