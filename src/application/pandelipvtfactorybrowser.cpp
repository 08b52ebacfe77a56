// The private factory's browser positions: the document's panes collection (63) and what the user
// interface asks of a pane (67, 68, 71 to 75).
#include <new>

#include "apiobject.h"
#include "pandelipvtfactory.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"

namespace {
CQzBrowserPane* PaneOf(IUnknown* pane) { return CQzBrowserPane::FromUnknown(pane); }
}  // namespace

HRESULT CPandeliPvtFactory::CreateBrowserPanes(_IQzTalmarisDocumentSupport* document, BrowserPanes** out) {
  if (!document || !out) return E_INVALIDARG;
  return QzCreateApiObject<CQzBrowserPanes>(out, document);
}

HRESULT CPandeliPvtFactory::GetBrowserPaneInfo(IDispatch* pane, ULONGLONG* handle, bool* isTreePane,
                                               FWxSceneDoc** document) {
  if (!handle) return E_INVALIDARG;
  *handle = 0;
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  *handle = object->GetNativePane();
  if (isTreePane) *isTreePane = CQzTreeBrowserPane::FromUnknown(pane) != nullptr;
  if (document) {
    if (!object->Owner()) return E_FAIL;
    *document = object->Owner()->GetSceneDoc();
  }
  return *handle ? S_OK : E_FAIL;
}

HRESULT CPandeliPvtFactory::ReleasePaneControl(BrowserPaneObject* pane, IUnknown* control) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->ReleasePaneControl(control);
  return S_OK;
}

HRESULT CPandeliPvtFactory::FireBrowserPaneEvent1(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->FireBrowserPaneEvent1();
  return S_OK;
}

HRESULT CPandeliPvtFactory::FireBrowserPaneEvent2(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->FireBrowserPaneEvent2();
  return S_OK;
}

HRESULT CPandeliPvtFactory::DetachBrowserPane(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->Detach();
  return S_OK;
}

HRESULT CPandeliPvtFactory::FireBrowserPaneEvent3(BrowserPaneObject* pane, bool* answer) {
  if (!answer) return E_INVALIDARG;
  *answer = false;
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  return object->FireBrowserPaneEvent3(answer);
}

HRESULT CPandeliPvtFactory::ClearPaneUIObject(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->ClearPaneUIObject();
  return S_OK;
}
