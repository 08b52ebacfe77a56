// The static interfaces that sibling libraries provide: found by id, called by position. A provider
// registers its one instance when it loads and removes it when it unloads; the set holds no
// ownership. A later registration under an id hides the earlier ones until it is removed (a test's
// stand-in over a loaded provider).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "qzcontrol.h"

class RSeStaticInterfaceSet {
 public:
  static void Register(const GUID& id, void* instance);
  // Removes the registration only when it is this instance.
  static void Unregister(const GUID& id, void* instance);
  static void* Find(const GUID& id);
};

// {27788929-A967-4332-B302-1F6CDC6E94C6}
inline constexpr GUID UTxGuidForIFxBvIOxUtilities = {
    0x27788929, 0xa967, 0x4332, {0xb3, 0x02, 0x1f, 0x6c, 0xdc, 0x6e, 0x94, 0xc6}};

// The 2D-format input and output support. Positions count from the first virtual; the unnamed ones
// belong to the provider's other callers.
class IFxBvIOxUtilities {
 public:
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual void Reserved3() {}
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  // 7: whether the file is a 2D-format file of this product (not another product's).
  virtual bool IsNativeGzdFile(std::wstring_view path) = 0;
  virtual void Reserved8() {}
  virtual void Reserved9() {}
  virtual void Reserved10() {}
  // 11: whether the password opens the protected file; accepted passwords stay with the provider
  // for that path's next open only.
  virtual bool CheckPassword(const std::wstring& path, const std::wstring& password) = 0;
  // 12: whether a password was accepted for the path since its last open; the acceptance is used
  // up by the asking (the framework asks when it opens a protected file).
  virtual bool ConsumeAcceptedPassword(const std::wstring&) { return false; }
  virtual void Reserved13() {}
  virtual void Reserved14() {}
  virtual void Reserved15() {}
  virtual void Reserved16() {}
  virtual void Reserved17() {}
  virtual void Reserved18() {}
  virtual void Reserved19() {}
  virtual void Reserved20() {}
  virtual void Reserved21() {}
  virtual void Reserved22() {}
  // 23: starts the 2D-format kit; the provider's result (the stand-in's default answers through
  // the fault point "IFxBvIOxUtilities.StartRealKit", else S_OK).
  virtual HRESULT StartRealKit();

  // The registered support; fault point "IFxBvIOxUtilities::Get" (an armed call finds none).
  static IFxBvIOxUtilities* Get() {
    if (QzControl::ShouldFail("IFxBvIOxUtilities::Get")) return nullptr;
    return static_cast<IFxBvIOxUtilities*>(RSeStaticInterfaceSet::Find(UTxGuidForIFxBvIOxUtilities));
  }

 protected:
  IFxBvIOxUtilities() = default;
  ~IFxBvIOxUtilities() = default;
};

// {388AA10F-C9F2-492F-B1CB-F8D6B648D1F7}
inline constexpr GUID UTxGuidForIFxUFRxSupportedFiles = {
    0x388aa10f, 0xc9f2, 0x492f, {0xb1, 0xcb, 0xf8, 0xd6, 0xb6, 0x48, 0xd1, 0xf7}};

class UTxPathLocation;

// The list of files the object database offers for opening (a file browser's). No provider exists
// here; tests register a recording one.
class IFxUFRxSupportedFiles {
 public:
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual void Reserved3() {}
  // 4: adds a location to the list.
  virtual void AddLocation(const UTxPathLocation& location) = 0;
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  virtual void Reserved7() {}
  virtual void Reserved8() {}
  virtual void Reserved9() {}
  virtual void Reserved10() {}
  virtual void Reserved11() {}
  virtual void Reserved12() {}
  virtual void Reserved13() {}
  // 14: brings the list up to date.
  virtual void Refresh() = 0;

  static IFxUFRxSupportedFiles* Get() {
    return static_cast<IFxUFRxSupportedFiles*>(RSeStaticInterfaceSet::Find(UTxGuidForIFxUFRxSupportedFiles));
  }

 protected:
  IFxUFRxSupportedFiles() = default;
  ~IFxUFRxSupportedFiles() = default;
};
