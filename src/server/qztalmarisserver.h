// CQzTalmarisServer: the Application object of the headless server, at most one per process.
//
// XUnknown, XObjectSupport, then CQzApplication<TalmarisServerObject>: every member of the server
// interface forwards to the CQzApplicationBase method of its name (generated forwarders). The
// constructor registers the process-wide Application, gives the framework this library's add-in
// utility and prepares the graphics settings and a hidden main window; the destructor closes the
// documents and ends the server (the order is written at the destructor).
#pragma once

#include <windows.h>

#include <memory>

#include <QzTalmaris.h>

#include "qzapplication.h"
#include "xobjectsupport.h"

class CFrameWnd;
class CWinApp;

class CQzTalmarisServer : public XUnknown, public XObjectSupport, public CQzApplication<TalmarisServerObject> {
 public:
  CQzTalmarisServer();
  ~CQzTalmarisServer() override;

  // The process's server Application; null while none lives.
  static CQzTalmarisServer* Instance();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisServerObject; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // The server has no native object.
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  // The hidden frame window; null when none was made.
  CFrameWnd* FrameWindow() const { return m_frame; }

 private:
  // The platform's own classes the server makes by class id, registered while it lives.
  struct PlatformClasses;
  std::unique_ptr<PlatformClasses> m_classes;
  CFrameWnd* m_frame = nullptr;
  // The module application that took the frame as its main window; null when none did.
  CWinApp* m_frameOwner = nullptr;
};
