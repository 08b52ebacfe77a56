// A server-mode session for a test: COM, the library registered, the framework started as a server
// (SVxApp::InitializeAsServer), undone in reverse by Stop or the destructor. Header only: the
// program that uses it links the library (Pandeli) and the framework.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "pandelimodule.h"
#include "svxapp.h"

namespace QzTest {

class ServerSession {
 public:
  ServerSession() = default;
  ~ServerSession() { Stop(); }
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // S_OK when every step came up; a failing step's own result otherwise (what came up stays up
  // until Stop).
  HRESULT Start() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return hr;
    m_com = true;
    hr = DllRegisterServer();
    if (FAILED(hr)) return hr;
    m_registered = true;
    return SVxApp::InitializeAsServer() ? S_OK : E_FAIL;
  }
  void Stop() {
    SVxApp::TerminateServer();
    if (m_registered) DllUnregisterServer();
    m_registered = false;
    if (m_com) CoUninitialize();
    m_com = false;
  }

 private:
  bool m_com = false;
  bool m_registered = false;
};

}  // namespace QzTest
