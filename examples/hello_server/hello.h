// The hello sample: one COM class with one small custom interface, served in process by
// hello_server (.so on Linux, .dll on Windows) and registered per user by its DllRegisterServer.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <qziid.h>

// {C3B1A0F2-6D4E-4A7B-9E21-5F8C3D2B1A07}
inline constexpr CLSID CLSID_HelloSample = {0xC3B1A0F2, 0x6D4E, 0x4A7B, {0x9E, 0x21, 0x5F, 0x8C, 0x3D, 0x2B, 0x1A, 0x07}};
// {8F0E2D4C-3B1A-4E6F-A5D7-C9B8A7F6E501}
inline constexpr IID IID_IHello = {0x8F0E2D4C, 0x3B1A, 0x4E6F, {0xA5, 0xD7, 0xC9, 0xB8, 0xA7, 0xF6, 0xE5, 0x01}};
#define HELLO_PROGID L"Talmaris.HelloSample"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IHello : public IUnknown {
  // "Hello, <name>!" in a new BSTR; an empty name is E_INVALIDARG.
  virtual HRESULT STDMETHODCALLTYPE Greet(BSTR name, BSTR* greeting) = 0;
};
#pragma GCC diagnostic pop

QZ_DECLARE_IID(IHello, IID_IHello);
