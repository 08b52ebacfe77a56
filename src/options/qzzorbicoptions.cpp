/*
 * Reads options straight from the framework preferences and changes them through a framework
 * request. Each setter checks its value, compares it with the stored one and returns S_OK without
 * a request when they are equal; otherwise SendZorbic submits a request carrying that one value
 * and saves. The list, text and setting helpers take pointers to members, so a property only names
 * its preference field and the matching request member. The two must belong together, or the
 * comparison would look at one option and the request change another.
 */
#include "qzzorbicoptions.h"

#include <oleauto.h>

#include <fwxoptionsrequests.h>
#include <qzutil.h>
#include <utxpath.h>

#include "apiids.h"
#include "apiobject.h"
#include "bstrsafearray.h"
#include "qzapplicationbase.h"
#include "qzoptionpattern.h"

namespace {

using QzOptions::Store;

// Each row pairs a public value with the stored one. The first row is also GetSetting's fallback,
// so reordering the rows changes what an unknown stored value answers.
constexpr QzOptions::EnumPair kSettingA[] = {
    {kZorbicSettingAState1, 0}, {kZorbicSettingAState2, 1}, {kZorbicSettingAState3, 2}};
constexpr QzOptions::EnumPair kSettingB[] = {{kZorbicSettingBState1, 0}, {kZorbicSettingBState2, 1}};

// The tail of every setter, once the value differs from the stored one: the request on this stack
// with the one value set, run, and the application options saved after a run that succeeded.
template <class Set>
HRESULT SendZorbic(Set&& set) {
  // Without the framework application the setter fails before a request is built.
  if (!SVxApp::Get()) return E_FAIL;
  FWxZorbicOptionsRequest request;
  set(request);
  QZ_RETURN_IF_FAILED(QzOptions::SubmitRequest(request));
  // A failed save becomes the setter's result although the request has already run, so an error
  // does not prove that the option is unchanged.
  return QzOptions::Request<FWxZorbicOptionsRequest>::Save();
}

// Only the folder's own hidden attribute counts, not that of a parent folder. Should the folder
// vanish between the two calls, the attributes come back invalid and the answer is false.
bool IsVisibleFolder(const std::wstring& path) {
  if (!UTxPath::FolderExists(path)) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN);
}

HRESULT GetList(std::vector<std::wstring> FWxPreferences::*list, VARIANT* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  // VariantInit does not free earlier contents: the caller's VARIANT is treated as uninitialised.
  // It also leaves VT_EMPTY behind when the store is missing.
  VariantInit(out);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return BstrSafeArray::NewVector(store->*list, out);
}

template <class Set>
HRESULT PutList(const char* name, const VARIANT& value, bool folders, std::vector<std::wstring> FWxPreferences::*list,
                Set&& set) {
  return ApiBody(name, [&]() -> HRESULT {
    std::vector<std::wstring> collected;
    // The whole list is checked before the store is looked up, so one bad entry means that nothing
    // is sent. An array without elements passes as an empty list and is sent if the stored one has
    // entries.
    QZ_RETURN_IF_FAILED(QzOptions::ReadStringList(value, folders, collected));
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    // Order and letter case count: a stored {"A", "B"} differs from a given {"B", "A"}, so that
    // list is sent.
    if (store->*list == collected) return S_OK;
    return SendZorbic([&](FWxZorbicOptionsRequest& r) { (r.*set)(collected); });
  });
}

HRESULT GetText(std::wstring FWxPreferences::*text, BSTR* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return QzOptions::AnswerString(store->*text, out);
}

HRESULT PutText(const char* name, BSTR value, std::wstring FWxPreferences::*text,
                void (FWxZorbicOptionsRequest::*set)(const std::wstring&)) {
  // A NUL inside would be cut off when the options are saved.
  if (!value || !QzUtil::IsWholeText(value)) return E_INVALIDARG;
  return ApiBody(name, [&]() -> HRESULT {
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    // The length comes from the BSTR itself. The comparison is exact, so a change of letter case
    // alone is sent as a new value.
    const std::wstring given(value, SysStringLen(value));
    if (store->*text == given) return S_OK;
    return SendZorbic([&](FWxZorbicOptionsRequest& r) { (r.*set)(given); });
  });
}

// A stored value outside the table answers the table's first value, with E_FAIL.
template <size_t N, class E>
HRESULT GetSetting(const QzOptions::EnumPair (&table)[N], uint32_t FWxPreferences::*setting, E* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  // With 7 stored for kSettingA, which lists 0 to 2, the caller gets kZorbicSettingAState1
  // together with E_FAIL; the out value is set even though the call fails.
  if (SUCCEEDED(QzOptions::ToPublic(table, store->*setting, out))) return S_OK;
  *out = static_cast<E>(table[0].publicValue);
  return E_FAIL;
}

template <size_t N>
HRESULT PutSetting(const QzOptions::EnumPair (&table)[N], LONG value, uint32_t FWxPreferences::*setting,
                   std::optional<uint32_t> FWxZorbicOptionsRequest::*field) {
  ULONG mapped = 0;
  // A public value missing from the table is refused before the store is touched.
  // kZorbicSettingAState3 maps to 2: with 2 stored the call ends in S_OK, with 0 stored a request
  // carrying 2 is sent.
  QZ_RETURN_IF_FAILED(QzOptions::ToFramework(table, value, &mapped));
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  if (store->*setting == mapped) return S_OK;
  return SendZorbic([&](FWxZorbicOptionsRequest& r) { r.*field = static_cast<uint32_t>(mapped); });
}

}  // namespace

namespace QzOptions {

// Turns a VARIANT holding an array of BSTRs into a list, keeping order and duplicates. The result
// is built in a local list and moved to out only at the end, so a failure leaves out as it was.
HRESULT ReadStringList(const VARIANT& value, bool folders, std::vector<std::wstring>& out) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return E_INVALIDARG;
  // This is how Automation passes an omitted optional argument.
  if (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND) return E_INVALIDARG;
  const VARIANT* v = QzUtil::DereferenceVariant(value);
  QZ_RETURN_IF_NULL(v, E_INVALIDARG);
  SAFEARRAY* array = nullptr;
  // The array may be held directly or by reference; in the second form both the outer pointer and
  // the array it points to can be null, and either is refused. Arrays of other element types, such
  // as VARIANT, are not converted.
  if (v->vt == (VT_ARRAY | VT_BSTR))
    array = v->parray;
  else if (v->vt == (VT_BYREF | VT_ARRAY | VT_BSTR))
    array = v->pparray ? *v->pparray : nullptr;
  else
    return E_INVALIDARG;
  QZ_RETURN_IF_NULL(array, E_INVALIDARG);
  BstrSafeArray strings(array);
  LONG count = 0;
  if (FAILED(strings.GetCount(&count)) || count < 0) return E_INVALIDARG;
  std::vector<std::wstring> list;
  if (count > 0) {
    // An array of no elements may have no data to reach: it is the empty list.
    const BSTR* data = strings.Data();
    QZ_RETURN_IF_NULL(data, E_INVALIDARG);
    for (LONG i = 0; i < count; ++i) {
      const BSTR element = data[i];
      // One null, empty or NUL-containing element refuses the whole list. With folders set, so
      // does a missing or hidden folder: of three paths with the second hidden, none is taken.
      if (!element || SysStringLen(element) == 0 || !QzUtil::IsWholeText(element)) return E_INVALIDARG;
      std::wstring text(element, SysStringLen(element));
      if (folders && !IsVisibleFolder(text)) return E_INVALIDARG;
      list.push_back(std::move(text));
    }
  }
  out = std::move(list);
  return S_OK;
}

}  // namespace QzOptions

CQzZorbicOptions::CQzZorbicOptions(CQzApplicationBase* application) : XUnknown(nullptr), m_application(application) {}

HRESULT CQzZorbicOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  ZorbicOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_ZorbicOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzZorbicOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ZorbicOptions, cache);
}

HRESULT CQzZorbicOptions::get_Parent(IDispatch** Result) { return QzOptions::ParentForm2(m_application, Result); }

HRESULT CQzZorbicOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kZorbicOptionsObject;
  return S_OK;
}

HRESULT CQzZorbicOptions::get_ExternalRuleDirectories(VARIANT* Result) {
  return GetList(&FWxPreferences::externalRuleDirectories, Result);
}
HRESULT CQzZorbicOptions::put_ExternalRuleDirectories(VARIANT Value) {
  // Passing true requires each entry to be an existing folder that is not hidden at the time of
  // the call.
  return PutList("ZorbicOptions.ExternalRuleDirectories", Value, true, &FWxPreferences::externalRuleDirectories,
                 &FWxZorbicOptionsRequest::SetExternalRuleDirectories);
}
HRESULT CQzZorbicOptions::get_ExternalRuleFilenames(VARIANT* Result) {
  return GetList(&FWxPreferences::externalRuleFilenames, Result);
}
HRESULT CQzZorbicOptions::put_ExternalRuleFilenames(VARIANT Value) {
  // Passing false leaves file names unchecked against the disk; they only have to be non-empty and
  // free of NULs.
  return PutList("ZorbicOptions.ExternalRuleFilenames", Value, false, &FWxPreferences::externalRuleFilenames,
                 &FWxZorbicOptionsRequest::SetExternalRuleFilenames);
}

HRESULT CQzZorbicOptions::get_ExternalRuleDefaultExtension(BSTR* Result) {
  return GetText(&FWxPreferences::externalRuleDefaultExtension, Result);
}
HRESULT CQzZorbicOptions::put_ExternalRuleDefaultExtension(BSTR Value) {
  // The extension is stored as given; a leading dot is neither required nor added.
  return PutText("ZorbicOptions.ExternalRuleDefaultExtension", Value, &FWxPreferences::externalRuleDefaultExtension,
                 &FWxZorbicOptionsRequest::SetExternalRuleDefaultExtension);
}
HRESULT CQzZorbicOptions::get_CustomAddinDirectory(BSTR* Result) {
  return GetText(&FWxPreferences::customAddinDirectory, Result);
}
HRESULT CQzZorbicOptions::put_CustomAddinDirectory(BSTR Value) {
  // Unlike the rule directories, this folder is not checked for existence or the hidden attribute.
  return PutText("ZorbicOptions.CustomAddinDirectory", Value, &FWxPreferences::customAddinDirectory,
                 &FWxZorbicOptionsRequest::SetCustomAddinDirectory);
}

HRESULT CQzZorbicOptions::get_ZorbicSettingA(ZorbicSettingAEnum* Result) {
  return GetSetting(kSettingA, &FWxPreferences::zorbicSettingA, Result);
}
HRESULT CQzZorbicOptions::put_ZorbicSettingA(ZorbicSettingAEnum Value) {
  // The table, the preference field and the request field must all be those of the same setting;
  // the compiler does not notice a mix-up, since both settings have the same types.
  return PutSetting(kSettingA, Value, &FWxPreferences::zorbicSettingA, &FWxZorbicOptionsRequest::zorbicSettingA);
}
HRESULT CQzZorbicOptions::get_ZorbicSettingB(ZorbicSettingBEnum* Result) {
  return GetSetting(kSettingB, &FWxPreferences::zorbicSettingB, Result);
}
HRESULT CQzZorbicOptions::put_ZorbicSettingB(ZorbicSettingBEnum Value) {
  return PutSetting(kSettingB, Value, &FWxPreferences::zorbicSettingB, &FWxZorbicOptionsRequest::zorbicSettingB);
}

HRESULT CQzZorbicOptions::get_ZorbicFlag(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return QzOptions::AnswerBool(store->zorbicFlag, Result);
}
HRESULT CQzZorbicOptions::put_ZorbicFlag(VARIANT_BOOL Value) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  // The value is turned into a bool before comparing, since VARIANT_TRUE is -1 and would not equal
  // a stored true, which compares as 1.
  const bool on = QzOptions::Truth(Value);
  if (store->zorbicFlag == on) return S_OK;
  return SendZorbic([&](FWxZorbicOptionsRequest& r) { r.zorbicFlag = on; });
}
