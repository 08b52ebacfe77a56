/*
 * Gives COM callers a collection of folders reached by exact name, by 1-based position or by
 * walking. The factory builds the object from a name map and a folder list, then queries it for
 * the requested interface. Names are looked up in the base class's map, while counting and
 * positions use the list, so folders sharing a name still count separately.
 */
#include "qzbrowserfoldersenum.h"

#include <new>

#include "apiresult.h"

CQzBrowserFoldersEnumerator::CQzBrowserFoldersEnumerator(QzVariantEnumMap& names, QzBrowserFolderList& folders)
    : CQzVariantEnumT(names, 0, true) {
  m_folders.swap(folders);
}

HRESULT CQzBrowserFoldersEnumerator::get_Count(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = static_cast<LONG>(m_folders.size());
  return S_OK;
}

HRESULT CQzBrowserFoldersEnumerator::get_Item(VARIANT index, BrowserFolder** out) {
  QZ_CHECK_OUT(out);
  QzUtil::StringOrLong key;
  QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));
  if (key.isString)
    return FindVariantEnumItem(true, Map(), Order(), index, QZ_IID_OF(BrowserFolder), reinterpret_cast<void**>(out));
  // The lower bound is tested before the cast, because a negative number would become a huge
  // size_t. With three folders, 3 reads m_folders[2] and 4 is refused.
  if (key.number < 1 || static_cast<size_t>(key.number) > m_folders.size()) return E_INVALIDARG;
  IDispatch* folder = m_folders[static_cast<size_t>(key.number) - 1].p;
  if (!folder) return E_FAIL;
  return folder->QueryInterface(QZ_IID_OF(BrowserFolder), reinterpret_cast<void**>(out));
}

HRESULT CQzBrowserFoldersEnumerator::get__NewEnum(IUnknown** out) { return NewEnumOverList(m_folders, out); }

HRESULT NewBrowserFoldersEnumerator(QzVariantEnumMap& names, QzBrowserFolderList& folders, REFIID iid, void** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("NewBrowserFoldersEnumerator", [&]() -> HRESULT {
    auto* enumerator = new (std::nothrow) CQzBrowserFoldersEnumerator(names, folders);
    if (!enumerator) return E_OUTOFMEMORY;
    return QzHandOutNewObject(enumerator, iid, out);
  });
}
