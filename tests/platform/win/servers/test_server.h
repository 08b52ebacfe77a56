// The in-process server of the activation tests: one class with a small custom interface.
#pragma once

#include <windows.h>
#include <oleauto.h>

// {6A1F3C52-8E0B-4C1D-9F27-3B5E4D6C7A81}
inline constexpr CLSID CLSID_QzTestServer = {0x6A1F3C52, 0x8E0B, 0x4C1D, {0x9F, 0x27, 0x3B, 0x5E, 0x4D, 0x6C, 0x7A, 0x81}};
// {0C7D2E94-51A3-4B6F-8D12-E4F7A9B30C65}
inline constexpr IID IID_IQzTestServer = {0x0C7D2E94, 0x51A3, 0x4B6F, {0x8D, 0x12, 0xE4, 0xF7, 0xA9, 0xB3, 0x0C, 0x65}};
#define QZ_TEST_SERVER_PROGID L"Talmaris.TestServer"
#define QZ_TEST_SERVER_PROGID_1 L"Talmaris.TestServer.1"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IQzTestServer : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
  // The server's own file, as it finds it with GetModuleHandleExW and GetModuleFileNameW.
  virtual HRESULT STDMETHODCALLTYPE ModulePath(BSTR* path) = 0;
};
#pragma GCC diagnostic pop

// Objects and server locks alive in the server, for the unload tests.
typedef LONG (*QzTestServerLiveFn)();
