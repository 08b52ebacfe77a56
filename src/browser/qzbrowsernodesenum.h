// Browser node enumerators: snapshots of nodes a node hands out (its children, or the nodes below
// it that show one entry). The key table is the map form's map (Count and IEnumUnknown walk it in
// key order); the shim keeps the maker's number table, name table and item list, so Item by number
// and _NewEnum follow the maker's order. A Clone is the plain map form with empty shim tables.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <map>
#include <string>
#include <vector>

#include "qzdispatchenum.h"
#include "qzutf16order.h"

// Client nodes by the number of their entry's identifier (the first node of a number).
using QzBrowserNodeNumbers = std::map<LONG, ATL::CComPtr<IDispatch>>;
// A child's name (without additions) -> the address text that completes its key (the first child
// of that name). Ordinal, case-sensitive.
using QzBrowserNodeNames = std::map<std::wstring, std::wstring, QzUtf16Less>;
// The nodes in the maker's order, each by its dispatch face.
using QzBrowserNodeList = std::vector<ATL::CComPtr<IDispatch>>;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The shim of the node enumerators: the tables besides the key table, and ItemById over them.
class CQzBrowserNodesEnumShimImp : public CQzNewDefaultShimImp<BrowserNodesEnumerator> {
 public:
  // Null out E_INVALIDARG; the number table's node queried for BrowserNode; no such number, or no
  // node under it, E_FAIL.
  HRESULT STDMETHODCALLTYPE ItemById(LONG id, BrowserNode** out) override;

 protected:
  // The maker's tables, each node referenced once more.
  void FillNodesEnumerator(const QzBrowserNodeNumbers& numbers, const QzBrowserNodeNames& names,
                           const QzBrowserNodeList& items);

  QzBrowserNodeNumbers m_numbers;
  QzBrowserNodeNames m_names;
  QzBrowserNodeList m_items;
};

using CQzBrowserNodesEnum =
    CQzVariantEnumT<BrowserNodesEnumerator, BrowserNode, kBrowserNodesEnumeratorObject, CQzBrowserNodesEnumShimImp>;

// The children of a node: keys "{name}:{address}", Item by name through the name table.
class CQzSpclBrowserNodesEnum : public CQzBrowserNodesEnum {
 public:
  CQzSpclBrowserNodesEnum(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                          const QzBrowserNodeNames& names, const QzBrowserNodeList& items, bool exactNames);

  // A string is a child's name (not found: E_FAIL), anything else a 1-based position in the item
  // list (outside it: E_INVALIDARG).
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, BrowserNode** out) override;
  // The item list in its order.
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override;
};

// The nodes that show one entry: keys are full names. Item by name answers the first node for the
// label of the definition all of them share.
class CQzSpclBrowserNodesEnumForRefNodes : public CQzBrowserNodesEnum {
 public:
  CQzSpclBrowserNodesEnumForRefNodes(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                                     const QzBrowserNodeNames& names, const QzBrowserNodeList& items,
                                     bool exactNames);

  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, BrowserNode** out) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override;
};

#pragma GCC diagnostic pop

// The makers: the key table is taken over (the caller's is left empty), the other tables copied.
// The new enumerator starts at its first key and is queried for iid into *out. Null out
// E_INVALIDARG; on failure nothing is left alive.
HRESULT NewChildNodesEnumerator(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                                const QzBrowserNodeNames& names, const QzBrowserNodeList& items, REFIID iid,
                                void** out, bool exactNames = true);
HRESULT NewRefNodesEnumerator(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                              const QzBrowserNodeNames& names, const QzBrowserNodeList& items, REFIID iid,
                              void** out, bool exactNames = true);

// Element index (0-based) of a list queried for iid: null out or an index outside the list
// E_INVALIDARG; a null element E_FAIL.
HRESULT GetEnumItemByIndex(const QzBrowserNodeList& items, LONG index, REFIID iid, void** out);
