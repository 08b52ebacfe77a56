/*
 * Answers name-list and name-form queries from the thread database and passes item creation on to
 * the Application's design-common private factory. The list methods share ListQuery and the two
 * name conversions share ResolveQuery; both fetch the database anew for each call and fail when
 * there is none. Only CreateItem reads the owner link, walking from the general options to the
 * Application and then to its factory, so the database queries do not depend on the owner.
 */
#include "qzthreadtablequery.h"

#include <string>
#include <vector>

#include <ifxthreaddatabase.h>
#include <qzdesigncommon.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzgeneraloptions.h"
#include "qzoptionpattern.h"
#include "qzspellcheckoptions.h"

using namespace QzOptions;

namespace {

// SysStringLen keeps any NUL inside the text, and a null BSTR becomes an empty string, so
// ListQuery can pass on a null name or key without a check of its own.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

enum class List { ForName, ForNameAndKey, SecondForNameAndKey };

// The three list queries differ only in the database call. S_FALSE for several entries is a
// success code, so callers must test with SUCCEEDED and not compare with S_OK.
HRESULT ListQuery(List which, VARIANT_BOOL flag, BSTR name, BSTR key, SAFEARRAY** out) {
  QZ_CHECK_OUT(out);
  const IFxThreadDatabase* database = IFxThreadDatabase::Get();
  QZ_RETURN_IF_NULL(database, E_FAIL);
  // An unresolved name is no error here, unlike in ResolveQuery.
  std::wstring resolved = database->ResolveName(Text(name));
  if (resolved.empty()) resolved = Text(name);
  const bool on = Truth(flag);
  const int kind = database->GetNameKind(resolved);
  // Kind 1 goes only with a false flag and kind 0 only with a true one: kind 1 with a true flag
  // stops here, kind 1 with a false flag goes on. A name of another kind passes with either flag.
  if ((on && kind == 1) || (!on && kind == 0)) return E_INVALIDARG;
  std::vector<std::wstring> list;
  switch (which) {
    case List::ForName: list = database->GetListForName(resolved, on); break;
    case List::ForNameAndKey: list = database->GetListForNameAndKey(resolved, Text(key), on); break;
    case List::SecondForNameAndKey: list = database->GetSecondListForNameAndKey(resolved, Text(key), on); break;
  }
  // AnswerStringArray tells one entry from several; no entries has to be answered before it.
  if (list.empty()) return E_INVALIDARG;
  return AnswerStringArray(list, out);
}

template <class Resolve>
HRESULT ResolveQuery(BSTR text, BSTR* out, Resolve&& resolve) {
  // The argument checks come before the out value is cleared, so E_INVALIDARG leaves it untouched,
  // while later failures leave it null. Text that begins with a NUL counts as empty, whatever its
  // BSTR length.
  if (!text || !out || !*text) return E_INVALIDARG;
  *out = nullptr;
  const IFxThreadDatabase* database = IFxThreadDatabase::Get();
  QZ_RETURN_IF_NULL(database, E_FAIL);
  const std::wstring answer = resolve(*database, Text(text));
  if (answer.empty()) return E_FAIL;
  return AnswerString(answer, out);
}

}  // namespace

CQzThreadTableQuery::CQzThreadTableQuery(CQzGeneralOptions* owner)
    : XUnknown(nullptr), XObjectSupport(this), m_owner(owner) {}

HRESULT CQzThreadTableQuery::InternalQueryInterface(REFIID riid, void** ppv) {
  // The typed pointers settle which base each interface ID is answered with; IDispatch is reached
  // through ThreadTableQuery.
  ThreadTableQuery* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ThreadTableQuery, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzThreadTableQuery::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ThreadTableQuery, cache);
}

HRESULT CQzThreadTableQuery::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzThreadTableQuery::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kThreadTableQueryObject;
  return S_OK;
}

HRESULT CQzThreadTableQuery::get_TopLevelNames(SAFEARRAY** Result) {
  return ApiBody("ThreadTableQuery.TopLevelNames", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    const IFxThreadDatabase* database = IFxThreadDatabase::Get();
    QZ_RETURN_IF_NULL(database, E_FAIL);
    const std::vector<std::wstring> names = database->GetTopLevelNames();
    if (names.empty()) return E_FAIL;
    return AnswerStringArray(names, Result);
  });
}

HRESULT CQzThreadTableQuery::ListForName(VARIANT_BOOL Flag, BSTR Name, SAFEARRAY** Result) {
  return ApiBody("ThreadTableQuery.ListForName",
                 [&] { return ListQuery(List::ForName, Flag, Name, nullptr, Result); });
}

HRESULT CQzThreadTableQuery::ListForNameAndKey(VARIANT_BOOL Flag, BSTR Name, BSTR Key, SAFEARRAY** Result) {
  return ApiBody("ThreadTableQuery.ListForNameAndKey",
                 [&] { return ListQuery(List::ForNameAndKey, Flag, Name, Key, Result); });
}

HRESULT CQzThreadTableQuery::SecondListForNameAndKey(VARIANT_BOOL Flag, BSTR Name, BSTR Key, SAFEARRAY** Result) {
  return ApiBody("ThreadTableQuery.SecondListForNameAndKey",
                 [&] { return ListQuery(List::SecondForNameAndKey, Flag, Name, Key, Result); });
}

HRESULT CQzThreadTableQuery::ResolveName(BSTR Text, BSTR* Result) {
  return ApiBody("ThreadTableQuery.ResolveName", [&] {
    // The parameter Text hides the helper of the same name in this method; the conversion takes
    // place in ResolveQuery.
    return ResolveQuery(Text, Result, [](const IFxThreadDatabase& d, const std::wstring& t) { return d.ResolveName(t); });
  });
}

HRESULT CQzThreadTableQuery::ResolveNameReverse(BSTR Text, BSTR* Result) {
  return ApiBody("ThreadTableQuery.ResolveNameReverse", [&] {
    return ResolveQuery(Text, Result,
                        [](const IFxThreadDatabase& d, const std::wstring& t) { return d.ResolveNameReverse(t); });
  });
}

HRESULT CQzThreadTableQuery::CreateItem(SHORT Value1, SHORT Value2, BSTR Value3, BSTR Value4, VARIANT Value5,
                                        IDispatch** Result) {
  return ApiBody("ThreadTableQuery.CreateItem", [&]() -> HRESULT {
    // Null strings are refused, but empty ones that are not null go on to the factory.
    if (!Result || !Value3 || !Value4) return E_INVALIDARG;
    *Result = nullptr;
    CQzGeneralOptions* owner = m_owner.Get();
    QZ_RETURN_IF_NULL(owner, E_FAIL);
    CQzApplicationBase* application = owner->Application();
    QZ_RETURN_IF_NULL(application, E_FAIL);
    _IQzApplicationDesignCommonPvtFactory* factory = application->ApplicationDesignCommonPvtFactory();
    QZ_RETURN_IF_NULL(factory, E_FAIL);
    // Asking for IID_IDispatch is what makes the cast of the IDispatch** result valid; the two
    // must change together.
    return factory->CreateThreadTableItem(Value1, Value2, Value3, Value4, Value5, IID_IDispatch,
                                          reinterpret_cast<void**>(Result));
  });
}
