// The product's NameValueMap object, which carries option arguments and event contexts, and the
// reads that the layer makes over any NameValueMap.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "xdispatch.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Names in the order they were first set, compared exactly (letter case counts); a null BSTR is the
// empty name. Values are stored by value: a by-reference VARIANT is copied from what it points at.
class CQzNameValueMap : public XUnknown, public XDispatchT3<NameValueMap> {
 public:
  // A new empty map with one reference in *map. E_INVALIDARG for a null out, E_OUTOFMEMORY.
  static HRESULT Create(NameValueMap** map);

  using BSTRVariantMap = std::map<ATL::CComBSTR, ATL::CComVariant>;
  // The pairs of map, when it is the product's NameValueMap, into out (cleared first): S_OK. Any
  // other object leaves out empty: S_FALSE. E_INVALIDARG for a null map; E_OUTOFMEMORY (out
  // empty) when a copy cannot be made.
  static HRESULT GetBSTRVariantMap(NameValueMap* map, BSTRVariantMap& out);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_NameValueMap; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  // A 1-based number or a name (QzUtil::GetStringOrLong); out of range or unknown: E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_Name(LONG index, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  // An unknown name: E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_Value(BSTR name, VARIANT* value) override;
  // Replaces the value of a name, or adds the name at the end.
  HRESULT STDMETHODCALLTYPE put_Value(BSTR name, VARIANT value) override;
  // Adds a new name at the end; a name already there: E_INVALIDARG.
  // Fault point "NameValueMap.Add" (the armed code, nothing added).
  HRESULT STDMETHODCALLTYPE Add(BSTR name, VARIANT value) override;

  // Every pair of source into target in source's order, through the NameValueMap interface: a name
  // new to target is added, an existing one takes the source's value. E_INVALIDARG for a null map;
  // the first failure of a read or write ends the copy with its code.
  static HRESULT CopyNameValuePairs(NameValueMap* source, NameValueMap* target);
  // A null map is empty too.
  static bool IsEmpty(NameValueMap* map);
  // Whether container holds every name of names (true for null or empty names; false for a null
  // container with names).
  static bool ContainsAllNamesIn(NameValueMap* container, NameValueMap* names);
  // Removes name from a map of this class: S_OK, S_FALSE when it was not there; E_INVALIDARG for
  // a null map or one of another class.
  static HRESULT Remove(NameValueMap* map, BSTR name);

 private:
  CQzNameValueMap() : XUnknown(nullptr) {}

  using Entry = std::pair<std::wstring, ATL::CComVariant>;
  Entry* Find(BSTR name);
  HRESULT Store(BSTR name, const VARIANT& value, bool replace);

  std::vector<Entry> m_entries;
};

#pragma GCC diagnostic pop

class QzNameValueMapUtil {
 public:
  // The value of name in map as a Boolean (any value that VariantChangeType turns into VT_BOOL).
  // E_INVALIDARG for a null map or name; a missing name or a value that does not convert gives the
  // failure of the map or of the conversion, and value is left as it was.
  static HRESULT GetValue(NameValueMap* map, const wchar_t* name, bool& value);
  // The same as a 32-bit integer (VT_I4) and as a string (VT_BSTR; a null BSTR is "").
  static HRESULT GetValue(NameValueMap* map, const wchar_t* name, int& value);
  static HRESULT GetValue(NameValueMap* map, const wchar_t* name, std::wstring& value);
  // The same as an object (VT_DISPATCH or VT_UNKNOWN, null allowed: S_OK with value empty); any
  // other value DISP_E_TYPEMISMATCH, value left as it was.
  static HRESULT GetValue(NameValueMap* map, const wchar_t* name, ATL::CComPtr<IUnknown>& value);
  // The NameValueMap a VARIANT holds (by value or by reference, as QzMisc::GetInterfaceFromVariant
  // reads objects), one reference in *map. E_INVALIDARG for a null out and for a value that holds
  // no object or an object that is no NameValueMap; *map is null then.
  static HRESULT MapFromVariant(const VARIANT& value, NameValueMap** map);
};
