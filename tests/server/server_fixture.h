// A process of the headless server: COM, the components' class objects, the library registered,
// "UTxUtil.Server" on, and an activation context made from the library's manifest, so the server
// class is reached as a client reaches it (ProgID, CoCreateInstance).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atlcomcli.h>

#include <memory>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "pandelimodule.h"
#include "qzcomponents.h"
#include "qzcontrol.h"
#include "qztest_byname.h"
#include "svxapp.h"

namespace QzServerTest {

// The library's own file, as GetModuleFileNameW gives it.
inline std::wstring LibraryFile() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&DllGetClassObject), &module);
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, n);
}

// An activation context made from the library's manifest resource, active while it lives.
class ManifestContext {
 public:
  ManifestContext() {
    const std::wstring library = LibraryFile();
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = library.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(2);
    m_context = CreateActCtxW(&request);
    if (m_context != INVALID_HANDLE_VALUE) m_active = ActivateActCtx(m_context, &m_cookie);
  }
  ~ManifestContext() {
    if (m_active) DeactivateActCtx(0, m_cookie);
    if (m_context != INVALID_HANDLE_VALUE) ReleaseActCtx(m_context);
  }
  ManifestContext(const ManifestContext&) = delete;
  ManifestContext& operator=(const ManifestContext&) = delete;
  bool Active() const { return m_active; }

 private:
  HANDLE m_context = INVALID_HANDLE_VALUE;
  ULONG_PTR m_cookie = 0;
  bool m_active = false;
};

class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    classObjects_ = std::make_unique<QzComponents::ClassObjects>();
    ASSERT_EQ(S_OK, classObjects_->Result());
    ASSERT_EQ(S_OK, DllRegisterServer());
    QzControl::SetSetting("UTxUtil.Server", "1");
    context_ = std::make_unique<ManifestContext>();
    ASSERT_TRUE(context_->Active());
    apiObjects_ = QzControl::Live("api.objects");
  }
  void TearDown() override {
    if (SVxApp::Get()) SVxApp::TerminateServer();
    context_.reset();
    DllUnregisterServer();
    classObjects_.reset();
    CoUninitialize();
  }

  // A new request for the server Application by ProgID, as a client makes it.
  HRESULT NewServer(REFIID iid, void** out) {
    CLSID clsid = {};
    HRESULT hr = CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
  }
  ATL::CComPtr<IDispatch> NewServer() {
    ATL::CComPtr<IDispatch> app;
    EXPECT_EQ(S_OK, NewServer(IID_IDispatch, reinterpret_cast<void**>(&app)));
    return app;
  }

  int64_t apiObjects_ = 0;

 private:
  std::unique_ptr<QzComponents::ClassObjects> classObjects_;
  std::unique_ptr<ManifestContext> context_;
};

using QzTest::ByName;

}  // namespace QzServerTest
