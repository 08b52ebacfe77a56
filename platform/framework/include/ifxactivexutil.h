// The framework's ActiveX utility, found by UTxGuidForIFxActiveXUtil in the static-interface set and
// called by position: 4 creates an object in the 32-bit host process, 5 tells whether that host
// is there. The framework registers its instance while it is loaded.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <rsestaticinterface.h>

#include <string>

// {D8B5A0C3-6E47-4A1F-9C2B-51E0F3A7B6D9}
inline constexpr GUID UTxGuidForIFxActiveXUtil = {
    0xD8B5A0C3, 0x6E47, 0x4A1F, {0x9C, 0x2B, 0x51, 0xE0, 0xF3, 0xA7, 0xB6, 0xD9}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// 0 to 3 are IFxStaticInterface's.
class IFxActiveXUtil : public IFxStaticInterface {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGUID(UTxGuidForIFxActiveXUtil); }
  // 4: the object of the class made for the client in the host; flags are the host's.
  virtual HRESULT CreateInHost(const std::wstring& clientName, REFCLSID clsid, LONG flags, IUnknown** object) = 0;
  // 5: whether the 32-bit host process is available.
  virtual bool IsHostAvailable() = 0;

  // Out of line, beside the framework's record: a static link that calls Get keeps the record.
  static IFxActiveXUtil* Get();
};

#pragma GCC diagnostic pop

// The framework's implementation. There is no 32-bit host here: IsHostAvailable reads the setting
// "IFxActiveXUtil.HostAvailable" ("1" for true; false by default), and CreateInHost creates the
// object in this process through COM activation and records its three inputs.
class FWxActiveXUtil : public IFxActiveXUtil {
 public:
  struct Creation {
    std::wstring clientName;
    CLSID clsid;
    LONG flags;
  };

  HRESULT CreateInHost(const std::wstring& clientName, REFCLSID clsid, LONG flags, IUnknown** object) override;
  bool IsHostAvailable() override;

  // The registered framework instance.
  static FWxActiveXUtil& Instance();
  const Creation& LastCreation() const { return m_last; }
  int CreationCount() const { return m_count; }

 private:
  Creation m_last{};
  int m_count = 0;
};
