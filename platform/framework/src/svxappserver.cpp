// Server mode of the framework: the application object with the library's private factory, made
// by class id through COM as the real framework makes it.
#include <windows.h>
#include <objbase.h>

#include <QzTalmaris.h>
#include <qzpandelipvtfactory.h>

#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "qzcontrol.h"
#include "svxapp.h"
#include "utxutil.h"

SVxApp* SVxApp::InitializeAsServer() {
  if (QzControl::ShouldFail("SVxApp::InitializeAsServer")) {
    QzControl::Log("framework", "InitializeAsServer failed");
    return nullptr;
  }
  // A server start reads the application options again (another process may have saved them).
  FWxPreferences::Store().LoadFromRegistry();
  const bool made = Get() == nullptr;
  SVxApp* app = made ? Create() : Get();
  if (!app->m_pvtFactory) {
    _IQzPandeliPvtFactory* factory = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID__IQzPandeliPvtFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) {
      if (made) Destroy();
      QzControl::Log("framework", "InitializeAsServer failed");
      return nullptr;
    }
    app->m_pvtFactory = factory;
  }
  FWxDocManager::StartServer();
  QzControl::Log("framework", "InitializeAsServer");
  return app;
}

void SVxApp::TerminateServer() {
  SVxApp* app = Get();
  if (!app) return;
  // Documents go while the factory that detaches them is still there.
  FWxDocManager::StopServer();
  if (_IQzPandeliPvtFactory* factory = app->m_pvtFactory) {
    app->m_pvtFactory = nullptr;
    factory->Release();
  }
  UTxUtil::SetServerProcess(false);
  QzControl::Log("framework", "TerminateServer");
  QzControl::Log("lifecycle", "SVxApp::TerminateServer");
  Destroy();
}
