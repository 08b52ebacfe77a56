// The user folders directly below a node. The name map (one folder per name, the first of each in
// child order) is the map form's map, so IEnumUnknown and a Clone walk it; Count, Item by position
// and _NewEnum use the folder list, which holds every folder in child order.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <vector>

#include "qzdispatchenum.h"

// The folders in child order, each by its dispatch face.
using QzBrowserFolderList = std::vector<ATL::CComPtr<IDispatch>>;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzBrowserFoldersEnumerator
    : public CQzVariantEnumT<BrowserFoldersEnumerator, BrowserFolder, kBrowserFoldersEnumeratorObject> {
 public:
  // Both containers are taken over (the caller's are left empty); exact name lookup.
  CQzBrowserFoldersEnumerator(QzVariantEnumMap& names, QzBrowserFolderList& folders);

  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  // A string is an exact name (not found: E_INVALIDARG), a number a 1-based position in the
  // folder list (outside it: E_INVALIDARG; a null folder E_FAIL).
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, BrowserFolder** out) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override;

 private:
  QzBrowserFolderList m_folders;
};

#pragma GCC diagnostic pop

// A new enumerator over names and folders (both taken over), queried for iid into *out. Null out
// E_INVALIDARG; allocation failure E_OUTOFMEMORY; on failure nothing is left alive.
HRESULT NewBrowserFoldersEnumerator(QzVariantEnumMap& names, QzBrowserFolderList& folders, REFIID iid, void** out);
