// Three services the private factory makes by class id (in-process, context 3): the add-in service
// (the add-in manager), the factory-bound service and the alternative-host service.
//
// Stand-ins: each records what it is asked to the "components" log ("<Service>.<call> ...") and
// counts live instances in "components.objects". Creation is the fault point "<Service>.Create"
// and every call the fault point "<Service>.<call>" (the armed code is the result).
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <qziid.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// An add-in the manager found. 3: makes it active; fails when the add-in refuses.
class IQzAddIn : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Activate() = 0;
};

// The add-in manager. 3: the add-in of a class id among the framework's add-ins, with lookup
// flags; E_FAIL with the out pointer null when none has that id.
class IQzAddInManager : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE FindAddIn(REFCLSID clsid, ULONG flags, IQzAddIn** addIn) = 0;
};

// The factory-bound service. 3: binds it to a private factory (kept without a reference).
class IQzFactoryBoundService : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Initialize(LONG mode, IUnknown* factory) = 0;
};

// The alternative-host service. 3 to 5 reserved; 6 the host's variant object; 7 to 10 calls of
// the host with two objects, answering one object. The stand-in answers 6 with itself and 7 to 10
// with the first object given (the second when the first is null), each with one reference.
class IQzAlternativeHostService : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE _Reserved3() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE _Reserved4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE _Reserved5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE GetXVariantObject(IUnknown** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE Call7(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE Call8(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE Call9(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE Call10(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
};

#pragma GCC diagnostic pop

inline constexpr IID IID_IQzAddIn = {0x3F3A093A, 0xE469, 0x4E81, {0x9D, 0x9B, 0x7C, 0x16, 0x6E, 0xF0, 0x4D, 0x71}};
inline constexpr IID IID_IQzAddInManager = {
    0x91376A17, 0x377D, 0x41C2, {0x9B, 0xE6, 0xD2, 0x4D, 0x6C, 0x08, 0xD9, 0x34}};
inline constexpr IID IID_IQzFactoryBoundService = {
    0xB895A632, 0xFADE, 0x4ABF, {0xA2, 0x06, 0x47, 0x8D, 0xAA, 0x2F, 0xA5, 0x2E}};
inline constexpr IID IID_IQzAlternativeHostService = {
    0x368C9B1D, 0x10C4, 0x48E8, {0x81, 0xD1, 0xD9, 0xCE, 0x73, 0x74, 0x5C, 0xD4}};
inline constexpr CLSID CLSID_QzAddInService = {
    0xE9D9173D, 0xAA7B, 0x4D87, {0xAA, 0xC9, 0x6C, 0x96, 0xBC, 0x69, 0x90, 0xD9}};
inline constexpr CLSID CLSID_QzFactoryBoundService = {
    0x4F44D768, 0x1CA9, 0x489A, {0xBF, 0xA4, 0x19, 0xFE, 0x2C, 0xB6, 0x0F, 0xF4}};
inline constexpr CLSID CLSID_QzAlternativeHostService = {
    0xD041D092, 0x4E49, 0x4710, {0x83, 0xD4, 0x54, 0x61, 0x19, 0x15, 0xF6, 0x6F}};

QZ_DECLARE_IID(IQzAddIn, IID_IQzAddIn);
QZ_DECLARE_IID(IQzAddInManager, IID_IQzAddInManager);
QZ_DECLARE_IID(IQzFactoryBoundService, IID_IQzFactoryBoundService);
QZ_DECLARE_IID(IQzAlternativeHostService, IID_IQzAlternativeHostService);

namespace QzComponents {

// The add-ins the add-in manager knows (what a test or host lists), in the order added.
class AddIns {
 public:
  // refuses: its activation fails. A class id already listed is replaced.
  static void Add(REFCLSID clsid, bool refuses = false);
  static void Clear();
  // Whether the add-in was activated (false for one not listed).
  static bool IsActive(REFCLSID clsid);
};

}  // namespace QzComponents
