// Transaction names, selections, change-notification suppression and the after-events scope.
#include "apiroutines.h"

#include <oleauto.h>
#include <windows.h>

#include <climits>
#include <cwchar>
#include <limits>
#include <string_view>

#include "fbxpathedobject.h"
#include "fwxfileaccesseventsmgr.h"
#include "qzcontrol.h"
#include "qzfilerefutil.h"
#include "qzobjectsupport.h"
#include "qzprivateinterfaces.h"
#include "rsetxn.h"
#include "svxapp.h"
#include "utxselection.h"

LONG WcstolLong32(const wchar_t* text) {
  const long long number = std::wcstoll(text, nullptr, 10);
  // LONG is 32 bits everywhere; the C library's LONG_MAX is a 64-bit long's on Linux.
  if (number < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  if (number > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(number);
}

HRESULT TxnNameToBstr(RSeTxn* txn, BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  if (!txn) return E_FAIL;
  const std::wstring& text = txn->Name();
  if (text.empty()) return S_OK;
  // Out of memory is a result here: Transaction.Name and CheckPoint.Name have no exception guard.
  if (QzControl::ShouldFail("TxnNameToBstr.SysAllocString") || text.size() > UINT_MAX) return E_OUTOFMEMORY;
  BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!copy) return E_OUTOFMEMORY;
  *name = copy;
  return S_OK;
}

HRESULT SelectionFromPathedObject(_IQzObjectSupport* object, SmartPtr<FWxSelection>& selection) {
  if (!object) return E_INVALIDARG;
  FBxPathedObject pathed;
  const HRESULT hr = object->GetPathedObject(pathed);
  if (FAILED(hr)) return hr;
  UTxSelection* generated = UTxSelection::Generate(pathed);
  if (!generated) return E_FAIL;
  selection = FWxSelection::Cast(generated);
  generated->Release();
  return selection ? S_OK : E_FAIL;
}

HRESULT SuppressChangeNotificationsByEventName(ULONG id, bool suppress, const std::vector<std::wstring>& names) {
  static constexpr std::wstring_view kAppDocumentChange = L"APPLICATIONEVENTS.ONDOCUMENTCHANGE";
  static constexpr std::wstring_view kDocumentChange = L"DOCUMENTEVENTS.ONCHANGE";
  if (!SVxApp::Get()) return S_OK;
  FWxFileAccessEventsMgr* manager = GetFileAccessEventsMgr();
  for (const std::wstring& name : names) {
    if (name == kAppDocumentChange)
      manager->SuppressAppDocumentChangeNotifications(id, suppress);
    else if (name == kDocumentChange)
      manager->SuppressDocumentChangeNotifications(id, suppress);
  }
  return S_OK;
}

// The two ends ask for the factory separately: it may register or go while the events fire.
NotifyUIPvtFactory::NotifyUIPvtFactory() {
  if (_IQzPandeliUIPvtFactory* factory = QzFileRefUtil::PandeliUIPvtFactory()) factory->NotifyAfterEvents(true);
}

NotifyUIPvtFactory::~NotifyUIPvtFactory() {
  if (_IQzPandeliUIPvtFactory* factory = QzFileRefUtil::PandeliUIPvtFactory()) factory->NotifyAfterEvents(false);
}
