#include "qztalmarisserver.h"

#include <new>

#include <afxwin.h>
#include <grxdriversettings.h>
#include <ifxaddinutil.h>
#include <qzcomponents.h>
#include <qzprinting.h>
#include <qzutil.h>
#include <rseexception.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <utxutil.h>
#ifndef _WIN32
#include <qzxmldom.h>
#endif

#include "apiids.h"
#include "apiobject.h"
#include "pandeliclsid.h"
#include "qzaddinutil.h"
#include "serverapplicationentry.h"

namespace {

// The process's one server Application; main thread only.
CQzTalmarisServer* g_server = nullptr;

// The hidden frame: overlapped, not visible; then sized without moving it or changing its place
// in the Z order.
constexpr DWORD kFrameStyle = 0xCF0000;
constexpr UINT kFramePositionFlags = 0x206;
constexpr int kFrameSize = 256;

// The 2D-format kit did not start.
constexpr HRESULT kGzdKitNotStarted = static_cast<HRESULT>(0x80040201u);

}  // namespace

// The components, the print component and (on Linux, where no system provides one) the DOM of
// transcript and journal files. A client that loads only this library reaches them through these
// registrations; the process's own registrations, when it made any, come first.
struct CQzTalmarisServer::PlatformClasses {
  QzComponents::ClassObjects components;
  QzPrinting::ClassObject printing;
#ifndef _WIN32
  QzXmlDom::ClassObject dom;
#endif
};

CQzTalmarisServer::CQzTalmarisServer()
    : XUnknown(nullptr), XObjectSupport(this), m_classes(new (std::nothrow) PlatformClasses) {
  g_server = this;
  QzUtil::SetApplication(static_cast<TalmarisServerObject*>(this));
  if (FWxAddInUtil* framework = FWxAddInUtil::Get()) framework->SetImplementation(&CIFxAddInUtil::Instance());

  if (!UTxUtil::IsMurlAvailable()) return;
  if (GRxDriverSettings::GetFeatureLevel() == 1) GRxDriverSettings::SetFeatureLevel(2);
  if (GRxDriverSettings::GetMurlSupport() != 2) GRxDriverSettings::SetMurlSupport(2);

  CWinThread* thread = AfxGetThread();
  if (thread && thread->GetMainWnd()) return;
  m_frame = new CFrameWnd;
  m_frame->Create(nullptr, L"", kFrameStyle, CFrameWnd::rectDefault, nullptr, nullptr, 0, nullptr);
  m_frame->SetWindowPos(nullptr, 0, 0, kFrameSize, kFrameSize, kFramePositionFlags);
  CWinApp* app = AfxGetModuleState()->m_pCurrentWinApp;
  if (app && !app->m_pMainWnd) {
    app->m_pMainWnd = m_frame;
    m_frameOwner = app;
  }
}

// Nothing that runs while the documents close may find this Application, so it is unregistered
// first; the framework is told of the exit and the server ends before the members are released
// (the base destructor, last).
CQzTalmarisServer::~CQzTalmarisServer() {
  QzUtil::SetApplication(nullptr);
  SVxDocUtil::CloseAllDocuments();
  if (SVxApp::Get() && UTxUtil::IsServer()) {
    RSe::AppExiting(true);
    SVxApp::TerminateServer();
  }
  if (g_server == this) g_server = nullptr;
  if (m_frame) {
    // The last Release may come in any module state: the application given the frame is the one
    // that was current when it was made.
    if (m_frameOwner && m_frameOwner->m_pMainWnd == m_frame) m_frameOwner->m_pMainWnd = nullptr;
    m_frameOwner = nullptr;
    m_frame->DestroyWindow();
    delete m_frame;
    m_frame = nullptr;
  }
}

CQzTalmarisServer* CQzTalmarisServer::Instance() { return g_server; }

HRESULT CQzTalmarisServer::InternalQueryInterface(REFIID riid, void** ppv) {
  TalmarisServerObject* dispatch = this;
  return QzFindFace(riid, ppv,
                    {{&IID_TalmarisServerObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&CLSID_TalmarisServer, dispatch},
                     {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)},
                     {&IID__IQzApplicationSupport, ApplicationSupport()}});
}

ULONG CQzTalmarisServer::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_TalmarisServerObject, cache);
}

HRESULT CQzTalmarisServer::GetNativeObject(void**) { return E_NOTIMPL; }

HRESULT CreateServerApplication(TalmarisServerObject** application) {
  if (!application) return E_INVALIDARG;
  *application = nullptr;
  if (CQzTalmarisServer* existing = CQzTalmarisServer::Instance())
    return existing->ExternalQueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(application));
  if (!InitializeGzdRealKit()) return kGzdKitNotStarted;
  auto* server = new (std::nothrow) CQzTalmarisServer;
  if (!server) return E_OUTOFMEMORY;
  const HRESULT hr = server->ExternalQueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(application));
  if (FAILED(hr)) {
    *application = nullptr;
    delete server;
  }
  return hr;
}
