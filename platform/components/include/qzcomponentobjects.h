// The components the Application makes by class id, and the file-reference private factory. Each
// is called by position (the comment on each member; QueryInterface is 0), hands out small objects
// of its own (live in "components.objects"), logs every call to "components" and can be failed at
// its fault point ("<Component>.<Method>", the armed code returned).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include <QzTalmaris.h>
#include <qziid.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The content library: its one interface getter hands out the component's content center.
class _IQzContentLibraryComponent : public IUnknown {
 public:
  // 3: the component's object for iid (ContentCenter); E_NOINTERFACE for any other.
  virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** out) = 0;
};

// The styles component: made, asked once, released; the styles manager outlives it.
class _IQzStylesComponent : public IUnknown {
 public:
  // 3: a new styles manager, one reference.
  virtual HRESULT STDMETHODCALLTYPE GetStylesManager(StylesManager** out) = 0;
};

// The transient-objects component: initialised with its mode, then asked for one of its objects.
class _IQzTransientObjectsComponent : public IUnknown {
 public:
  // 3: mode 1 is the only one known; the getters refuse to work before it (E_UNEXPECTED).
  virtual HRESULT STDMETHODCALLTYPE Initialize(LONG mode) = 0;
  // 4, 5: a new object, one reference.
  virtual HRESULT STDMETHODCALLTYPE GetTransientGeometry(TransientGeometry** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTransientBRep(TransientBRep** out) = 0;
};

// The VBA test manager: the public TestManager (an interface without members of its own) and its
// two hand-ins, each logged and a fault point ("VBATestManager.<Method>").
class _IQzVBATestManager : public TestManager {
 public:
  // 7: kept without a reference (the Application holds the test manager).
  virtual HRESULT STDMETHODCALLTYPE SetServerApplication(TalmarisServerObject* application) = 0;
  // 8: kept with one reference (a new one replaces it).
  virtual HRESULT STDMETHODCALLTYPE SetVBARuntime(IUnknown* runtime) = 0;
};

// Positions no caller names yet (as in qzprivateinterfaces.h, which undefines it too).
#define QZ_RESERVED_POSITION(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }

// What names a project: its name (the project file's name without its extension) and, for a
// project kept in the data-management system, its vault (S_FALSE and null when it names no
// server; an empty text when it names a server but no vault).
class _IQzProjectNameSource : public IUnknown {
 public:
  QZ_RESERVED_POSITION(3)
  QZ_RESERVED_POSITION(4)
  QZ_RESERVED_POSITION(5)
  QZ_RESERVED_POSITION(6)
  QZ_RESERVED_POSITION(7)
  QZ_RESERVED_POSITION(8)
  QZ_RESERVED_POSITION(9)
  // 10
  virtual HRESULT STDMETHODCALLTYPE GetPrimaryName(BSTR* name) = 0;
  QZ_RESERVED_POSITION(11)
  // 12: read from the project file each time (a file that cannot be read names no vault).
  virtual HRESULT STDMETHODCALLTYPE GetSecondaryName(BSTR* name) = 0;
};

// A project: the file-reference factory keeps one object per project file while it lives.
class _IQzProject : public IDispatch {
 public:
  QZ_RESERVED_POSITION(7)
  QZ_RESERVED_POSITION(8)
  QZ_RESERVED_POSITION(9)
  // 10: a new name source, one reference.
  virtual HRESULT STDMETHODCALLTYPE GetNameSource(_IQzProjectNameSource** source) = 0;
};

// The file-reference library's private factory. It registers itself with
// QzFileRefUtil::SetFileRefPvtFactory when it is made and unregisters when it goes.
class _IQzFileRefPvtFactory : public IUnknown {
 public:
  // 3 to 5: a new object each call, one reference.
  virtual HRESULT STDMETHODCALLTYPE GetDesignProjectManager(DesignProjectManager** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFileManager(FileManager** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReferenceKeyEvents(ReferenceKeyEvents** out) = 0;
  QZ_RESERVED_POSITION(6)
  QZ_RESERVED_POSITION(7)
  QZ_RESERVED_POSITION(8)
  QZ_RESERVED_POSITION(9)
  QZ_RESERVED_POSITION(10)
  QZ_RESERVED_POSITION(11)
  QZ_RESERVED_POSITION(12)
  QZ_RESERVED_POSITION(13)
  QZ_RESERVED_POSITION(14)
  QZ_RESERVED_POSITION(15)
  QZ_RESERVED_POSITION(16)
  QZ_RESERVED_POSITION(17)
  QZ_RESERVED_POSITION(18)
  QZ_RESERVED_POSITION(19)
  // 20: the project object of a project file (the file need not exist: a deleted project still
  // has one), the same object for the same file (compared without regard to case);
  // E_INVALIDARG for an empty name. Fault point "FileRefPvtFactory.GetProject".
  virtual HRESULT STDMETHODCALLTYPE GetProject(const wchar_t* fileName, IDispatch** project) = 0;
};

#undef QZ_RESERVED_POSITION

#pragma GCC diagnostic pop

// Ids of the components and their interfaces.
inline constexpr IID IID__IQzContentLibraryComponent = {
    0x5C8E3B1A, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr CLSID CLSID_QzContentLibrary = {
    0x5C8E3B1B, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr IID IID__IQzStylesComponent = {
    0x5C8E3B1C, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr CLSID CLSID_QzStylesComponent = {
    0x5C8E3B1D, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr IID IID__IQzTransientObjectsComponent = {
    0x5C8E3B1E, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr CLSID CLSID_QzTransientObjectsComponent = {
    0x5C8E3B1F, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr IID IID__IQzFileRefPvtFactory = {
    0x5C8E3B20, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr CLSID CLSID_QzFileRefPvtFactory = {
    0x5C8E3B21, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};

// The transient-geometry object behind Application.TransientGeometry, also made on its own by the
// layer for its private factory.
inline constexpr CLSID CLSID_QzTransientGeometry = {
    0x5C8E3B26, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};

inline constexpr IID IID__IQzVBATestManager = {
    0x5C8E3B24, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr CLSID CLSID_QzVBATestManager = {
    0x5C8E3B25, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};

QZ_DECLARE_IID(_IQzContentLibraryComponent, IID__IQzContentLibraryComponent);
QZ_DECLARE_IID(_IQzVBATestManager, IID__IQzVBATestManager);
QZ_DECLARE_IID(_IQzStylesComponent, IID__IQzStylesComponent);
QZ_DECLARE_IID(_IQzTransientObjectsComponent, IID__IQzTransientObjectsComponent);
QZ_DECLARE_IID(_IQzFileRefPvtFactory, IID__IQzFileRefPvtFactory);
inline constexpr IID IID__IQzProject = {0x5C8E3B22, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
inline constexpr IID IID__IQzProjectNameSource = {
    0x5C8E3B23, 0x6F2D, 0x4A7B, {0x9E, 0x41, 0x2D, 0x7C, 0x0F, 0x6A, 0x3B, 0x11}};
QZ_DECLARE_IID(_IQzProject, IID__IQzProject);
QZ_DECLARE_IID(_IQzProjectNameSource, IID__IQzProjectNameSource);
