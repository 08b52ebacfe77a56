// A browser pane's add folder with options over a NameValueMap decoded from the input (the two
// keys the pane reads and others, values of every kind, object collections of nodes and other
// objects) or over any decoded argument, in a part and an assembly: every call answers, a folder
// comes back exactly when the call succeeds, and undo takes each folder away again.
#include <windows.h>
#include <oleauto.h>

#include <atlcomcli.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fwxscenedoc.h"
#include "pandelipvtfactory.h"
#include "pmxpartdoc.h"
#include "qzapidocument.h"
#include "qzfuzz.h"
#include "qzobjectcollection.h"
#include "qzutil.h"
#include "rsetxnmgr.h"

namespace {

// A document of the kind with its pane and top node, made once for the process.
struct Browser {
  std::unique_ptr<FWxSceneDoc> scene;
  ATL::CComPtr<Document> document;
  ATL::CComPtr<BrowserPaneObject> pane;
  ATL::CComPtr<IDispatch> top;
};

Browser& BrowserOf(int kind) {
  static _IQzPandeliPvtFactory* factory = [] {
    QzFuzz::Scratch();
    _IQzPandeliPvtFactory* made = nullptr;
    if (FAILED(CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&made)))) std::abort();
    return made;
  }();
  (void)factory;
  // Kept for the process and never destroyed: their release at exit would run after the
  // library's own statics are gone.
  static Browser* browsers = new Browser[2];
  Browser& browser = browsers[kind];
  if (!browser.scene) {
    browser.scene = kind == 0 ? std::make_unique<PMxPartDoc>(nullptr) : std::make_unique<FWxSceneDoc>();
    if (FAILED(CQzApiDocument::Create(browser.scene.get(), &browser.document, kind == 0 ? 1 : 2))) std::abort();
    ATL::CComPtr<BrowserPanes> panes;
    if (FAILED(browser.document->get_BrowserPanes(&panes)) || FAILED(panes->get_Item(ATL::CComVariant(1L), &browser.pane)) ||
        FAILED(browser.pane->get_TopNode(&browser.top)))
      std::abort();
  }
  return browser;
}

// An object collection of some of: the top node, the document, Nothing-like gaps.
ATL::CComVariant Collection(QzFuzz::Input& in, Browser& browser) {
  ATL::CComPtr<ObjectCollection> collection;
  if (FAILED(CQzObjectCollection::Create(&collection))) std::abort();
  for (int n = in.Byte() % 4; n > 0; --n) collection->Add(in.Byte() % 2 ? browser.top : browser.document);
  return ATL::CComVariant(static_cast<IDispatch*>(collection));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  Browser& browser = BrowserOf(mode & 1);
  ATL::CComVariant options;
  QzFuzz::Argument argument;
  if (mode & 2) {
    argument.Decode(in);
  } else {
    ATL::CComPtr<NameValueMap> map;
    if (FAILED(QzUtil::GetNameValueMap(&map)) || !map) std::abort();
    for (int n = in.Byte() % 6; n > 0 && !in.Empty(); --n) {
      const uint8_t pick = in.Byte();
      const std::wstring name = pick < 100 ? L"PartFeatureFolder" : pick < 200 ? L"BrowserNodes" : in.Text(16);
      ATL::CComBSTR key(static_cast<int>(name.size()), name.data());
      if (in.Byte() < 96) {
        map->put_Value(key, Collection(in, browser));
      } else {
        QzFuzz::Argument value;
        value.Decode(in);
        map->put_Value(key, value.Passed());
      }
    }
    options = static_cast<IDispatch*>(map);
  }
  const std::wstring name = in.Text(16);
  ATL::CComBSTR folderName(static_cast<int>(name.size()), name.data());
  IDispatch* folder = nullptr;
  const HRESULT hr = browser.pane->AddBrowserFolderWithOptions(folderName, (mode & 2) ? argument.Passed() : options,
                                                               &folder);
  if (SUCCEEDED(hr) != (folder != nullptr)) std::abort();
  if (folder) {
    folder->Release();
    if (RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsFailure()) std::abort();
  }
  RSeTxnMgr::ClearTxnChain();
  return 0;
}
