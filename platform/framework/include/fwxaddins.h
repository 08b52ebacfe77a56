// The framework's add-ins: the list the add-in manager keeps (here, what tests register), and the
// enumerator SVxApp::GetAppAddIns hands out over it.
//
// Each registered add-in is an object with the framework's add-in interface IFWxAddIn and the
// automation face ApplicationAddIn. Every GetClassId is logged to "framework.addins" as
// "GetClassId <class id>", so a caller that must not read an add-in's class id can be checked.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <qziid.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFWxAddIn : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE get_Activated(VARIANT_BOOL* activated) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClassId(CLSID* clsid) = 0;
};

#pragma GCC diagnostic pop

// {3F7C2B1E-8D4A-4E61-9B35-0C2A7E9D41F6}
inline constexpr IID IID_IFWxAddIn = {0x3F7C2B1E, 0x8D4A, 0x4E61, {0x9B, 0x35, 0x0C, 0x2A, 0x7E, 0x9D, 0x41, 0xF6}};
QZ_DECLARE_IID(IFWxAddIn, IID_IFWxAddIn);

class FWxAddIns {
 public:
  // Adds an add-in at the end of the list (a class id already listed is refused with
  // E_INVALIDARG); the list holds one reference to the automation object, which may be null.
  static HRESULT Register(const CLSID& clsid, bool active, IDispatch* automation);
  // Activates or deactivates a listed add-in; E_INVALIDARG for one not listed.
  static HRESULT SetActive(const CLSID& clsid, bool active);
  // Empties the list (enumerators made earlier keep their add-ins).
  static void Clear();
  static size_t Count();
  // A new enumerator over the list as it is now, one reference.
  static HRESULT NewEnumerator(IUnknown** enumerator);
};
