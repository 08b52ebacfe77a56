// The platform's components made by class id, and the registration of their class objects.
//
// Every component writes what it is asked to the "components" log channel; live instances count in
// "components.objects". Pointers appear in the log as PointerText gives them.
#pragma once

#include <windows.h>

#include <string>

namespace QzComponents {

// While at least one scope lives, the class object of every component is registered for
// CLSCTX_INPROC_SERVER (multiple use) with CoRegisterClassObject, so CoCreateInstance finds it
// before the registry (on Linux they are also served without a scope in every process that loads
// this library). COM must be initialised. Scopes nest; the last one to go revokes.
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


}  // namespace QzComponents
