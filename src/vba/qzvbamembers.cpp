/*
 * Lets automation clients list the procedures of a VBA component, set argument values and run a
 * procedure. The member collection asks the component for its procedure names and hands out cached
 * member objects; a member builds its argument collection on first use, and that collection hands
 * out cached arguments holding one value each. Execute gathers those values into an array, climbs
 * from the component to its project and runs the procedure there. Objects below the component
 * refer back to their owner, so a call that needs an owner already gone fails with E_FAIL.
 */
#include "qzvbamembers.h"

#include <oleauto.h>

#include <atlcomcli.h>

#include <new>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxvbautil.h"
#include "qzenum.h"
#include "qzitemindex.h"
#include "qztext.h"
#include "qzvbaobject.h"
#include "qzvbaprojects.h"

namespace {

bool SameText(const std::wstring& a, const std::wstring& b) { return QzText::LowerCase(a) == QzText::LowerCase(b); }

// Item's key of both collections: a name (searched ignoring case) gives the client's text when
// the list has it, else an empty key; a number its entry. lower: the key lower-cased.
HRESULT ItemKey(const VARIANT& index, const std::vector<std::wstring>& names, bool lower, std::wstring& key,
                size_t* position) {
  // An unknown name is not a failure here: the function returns S_OK with an empty key and leaves
  // position alone. Both callers therefore test the key before they use either output.
  key.clear();
  QzItemKey item;
  QZ_RETURN_IF_FAILED(QzItemIndex(index, names.size(), &item));
  if (item.byName) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (SameText(names[i], item.name)) {
        // The client's spelling is kept, not the list's. With names {"Area", "Volume"} and the
        // index "AREA", the key is "AREA" at position 0, or "area" when lower is set.
        key = item.name;
        if (position) *position = i;
        break;
      }
    }
  } else {
    key = names[item.position];
    if (position) *position = item.position;
  }
  if (lower) key = QzText::LowerCase(key);
  return S_OK;
}

// _NewEnum of both collections over their own Item; a failed or empty item is E_FAIL.
template <class Collection, class Interface>
HRESULT NewEnumOverOwnItems(Collection& collection, LONG count, IUnknown** out) {
  return NewEnumOverItems(
      count,
      [&](LONG index, IDispatch** item) -> HRESULT {
        Interface* found = nullptr;
        // The reference that get_Item hands out passes on through item, so it is not released
        // here.
        if (FAILED(collection.get_Item(QzVbaIndex(index), &found)) || !found) return E_FAIL;
        *item = found;
        return S_OK;
      },
      out);
}

// A procedure's result stored where a by-reference VARIANT points: VT_BYREF | VT_VARIANT gets a
// copy, any other type the result converted to it (a failure writes nothing).
HRESULT StoreByReference(VARIANT& target, VARIANT& value) {
  // The checks run before anything is converted, so a null pointer or an array type is turned down
  // with the target untouched.
  if (!target.byref) return E_INVALIDARG;
  if (target.vt == (VT_BYREF | VT_VARIANT)) return VariantCopy(target.pvarVal, &value);
  // Removing the flag leaves the plain type to convert to: VT_BYREF | VT_R8 becomes VT_R8, so a
  // Long result of 3 is stored as the double 3.0.
  const VARTYPE type = target.vt & ~VT_BYREF;
  if (type & (VT_ARRAY | VT_VECTOR)) return DISP_E_TYPEMISMATCH;
  VARIANT converted;
  VariantInit(&converted);
  QZ_RETURN_IF_FAILED(VariantChangeType(&converted, &value, 0, type));
  switch (type) {
    case VT_I1:
      *target.pcVal = converted.cVal;
      break;
    case VT_UI1:
      *target.pbVal = converted.bVal;
      break;
    case VT_I2:
      *target.piVal = converted.iVal;
      break;
    case VT_UI2:
      *target.puiVal = converted.uiVal;
      break;
    case VT_I4:
      *target.plVal = converted.lVal;
      break;
    case VT_UI4:
      *target.pulVal = converted.ulVal;
      break;
    case VT_INT:
      *target.pintVal = converted.intVal;
      break;
    case VT_UINT:
      *target.puintVal = converted.uintVal;
      break;
    case VT_I8:
      *target.pllVal = converted.llVal;
      break;
    case VT_UI8:
      *target.pullVal = converted.ullVal;
      break;
    case VT_R4:
      *target.pfltVal = converted.fltVal;
      break;
    case VT_R8:
      *target.pdblVal = converted.dblVal;
      break;
    case VT_BOOL:
      *target.pboolVal = converted.boolVal;
      break;
    case VT_ERROR:
      *target.pscode = converted.scode;
      break;
    case VT_CY:
      *target.pcyVal = converted.cyVal;
      break;
    case VT_DATE:
      *target.pdate = converted.date;
      break;
    case VT_DECIMAL:
      *target.pdecVal = converted.decVal;
      break;
    case VT_BSTR:
      // The converted string now belongs to the target, so the old one is freed first and the
      // local VARIANT is not cleared; clearing it would free the string just stored.
      SysFreeString(*target.pbstrVal);
      *target.pbstrVal = converted.bstrVal;
      return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      // The same hand-over for interface pointers: the target's old reference is released and the
      // converted one moves in without an AddRef. Both types share this branch because a dispatch
      // pointer is also an IUnknown pointer.
      if (*target.ppunkVal) (*target.ppunkVal)->Release();
      *target.ppunkVal = converted.punkVal;
      return S_OK;
    default:
      // The conversion succeeded but there is no store for this type, so whatever the local
      // VARIANT owns has to be released here.
      VariantClear(&converted);
      return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

}  // namespace

// --- the member collection

CQzVBAMembers::CQzVBAMembers(CQzVBAComponent* component)
    : XUnknown(nullptr), XObjectSupport(this), m_component(component) {}

// Cached members keep a plain pointer back to this collection, so the cache must be dealt with
// before the collection is gone.
CQzVBAMembers::~CQzVBAMembers() { QzVbaReleaseCache(m_cache); }

HRESULT CQzVBAMembers::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzVbaFaces<TalmarisVBAMembers>(this, riid, ppv);
}

ULONG CQzVBAMembers::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAMembers>(); }

void CQzVBAMembers::RemoveCachedMember(const std::wstring& name) { QzVbaLeaveCache(m_cache, name); }

HRESULT CQzVBAMembers::ProcedureNames(std::vector<std::wstring>& names) {
  // The owner link can be empty once the component has dropped this collection, and the component
  // may have no VBA component behind it; both end in E_FAIL.
  CQzVBAComponent* component = m_component.Get();
  if (!component || !component->VBAComponent()) return E_FAIL;
  return FWxVBAUtil::GetProcedureNames(component->VBAComponent(), names);
}

HRESULT CQzVBAMembers::get_Parent(TalmarisVBAComponent** Result) {
  QZ_CHECK_OUT(Result);
  CQzVBAComponent* component = m_component.Get();
  QZ_RETURN_IF_NULL(component, E_FAIL);
  return component->ExternalQueryInterface(IID_TalmarisVBAComponent, reinterpret_cast<void**>(Result));
}

HRESULT CQzVBAMembers::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAMembersObject;
  return S_OK;
}

HRESULT CQzVBAMembers::get_Count(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("VBAMembers.Count", [&]() -> HRESULT {
    std::vector<std::wstring> names;
    QZ_RETURN_IF_FAILED(ProcedureNames(names));
    *Result = static_cast<LONG>(names.size());
    return S_OK;
  });
}

HRESULT CQzVBAMembers::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("VBAMembers._NewEnum", [&]() -> HRESULT {
    LONG count = 0;
    // The count is taken once, when the enumerator is made, while each item goes through get_Item
    // and its fresh name list. A procedure removed in between can therefore make an item fail.
    QZ_RETURN_IF_FAILED(get_Count(&count));
    return NewEnumOverOwnItems<CQzVBAMembers, TalmarisVBAMember>(*this, count, Result);
  });
}

HRESULT CQzVBAMembers::get_Item(VARIANT Index, TalmarisVBAMember** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("VBAMembers.Item", [&]() -> HRESULT {
    std::vector<std::wstring> names;
    // The names are read before the cache is searched, so a cached member whose procedure has been
    // removed is no longer handed out by name.
    QZ_RETURN_IF_FAILED(ProcedureNames(names));
    std::wstring key;
    QZ_RETURN_IF_FAILED(ItemKey(Index, names, false, key, nullptr));
    if (key.empty()) return E_FAIL;
    const auto found = m_cache.find(key);
    if (found != m_cache.end())
      return found->second->ExternalQueryInterface(IID_TalmarisVBAMember, reinterpret_cast<void**>(Result));
    // The key serves twice, as the cache slot and as the member's name. The two must stay equal,
    // because the member later removes itself from the cache by its name.
    return QzVbaCacheNew<CQzVBAMember>(m_cache, key, Result, this, key);
  });
}

// --- a member

CQzVBAMember::CQzVBAMember(CQzVBAMembers* owner, std::wstring name)
    : XUnknown(nullptr), XObjectSupport(this), m_name(std::move(name)), m_owner(owner) {}

CQzVBAMember::~CQzVBAMember() {
  // The argument collection is let go while the member is still whole, since it refers back to
  // this member as its owner.
  QzVbaReleaseChild(m_arguments);
  m_owner = nullptr;
}

HRESULT CQzVBAMember::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzVbaFaces<TalmarisVBAMember>(this, riid, ppv);
}

ULONG CQzVBAMember::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAMember>(); }

void CQzVBAMember::_DoRef(bool adding) {
  // The callback takes this member out of the owner's cache under m_name, so m_name must not
  // change after construction.
  QzCachedDoRef(*this, adding, m_owner, [this](CQzVBAMembers* owner) { owner->RemoveCachedMember(m_name); });
}

HRESULT CQzVBAMember::ReachComponent(_VBComponent** component) {
  *component = nullptr;
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  ATL::CComPtr<TalmarisVBAComponent> wrapper;
  // The results of get_Parent and get_VBComponent are not looked at; the null tests after each
  // call decide instead. On success the caller owns one reference to the component.
  m_owner->get_Parent(&wrapper);
  QZ_RETURN_IF_NULL(wrapper, E_FAIL);
  ATL::CComPtr<IDispatch> vba;
  wrapper->get_VBComponent(&vba);
  QZ_RETURN_IF_NULL(vba, E_FAIL);
  if (FAILED(vba->QueryInterface(IID__VBComponent, reinterpret_cast<void**>(component))) || !*component) {
    *component = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CQzVBAMember::get_Name(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  if (m_name.empty()) return E_FAIL;
  return QzHandOutText(m_name, Result);
}

HRESULT CQzVBAMember::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAMemberObject;
  return S_OK;
}

HRESULT CQzVBAMember::get_Parent(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  // A member's parent is the component, not the collection that lists it, so the call is passed on
  // to the collection's own get_Parent.
  return m_owner->get_Parent(reinterpret_cast<TalmarisVBAComponent**>(Result));
}

HRESULT CQzVBAMember::get_Arguments(TalmarisVBAArguments** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("VBAMember.Arguments", [&]() -> HRESULT {
    // The signature is read on the first call only. If the procedure's parameters are edited
    // later, this member keeps the old names and types.
    if (!m_arguments) {
      ATL::CComPtr<_VBComponent> component;
      QZ_RETURN_IF_FAILED(ReachComponent(&component));
      std::vector<std::wstring> names, types;
      QZ_RETURN_IF_FAILED(FWxVBAUtil::GetArguments(component, m_name, names, types));
      QZ_RETURN_IF_FAILED(
          QzVbaKeepChild(m_arguments, new (std::nothrow) CQzVBAArguments(this, std::move(names), std::move(types))));
    }
    return m_arguments->ExternalQueryInterface(IID_TalmarisVBAArguments, reinterpret_cast<void**>(Result));
  });
}

HRESULT CQzVBAMember::InactiveMemberAction() { return QzNotImplemented(); }

HRESULT CQzVBAMember::get_MemberType(VBAMemberTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("VBAMember.MemberType", [&]() -> HRESULT {
    ATL::CComPtr<_VBComponent> component;
    QZ_RETURN_IF_FAILED(ReachComponent(&component));
    LONG kind = -1;
    // An unknown procedure leaves the kind at -1, which is refused below.
    FWxVBAUtil::GetProcedureType(component, m_name, &kind);
    // The three property kinds fold into one member type, so a client cannot tell them apart here.
    switch (kind) {
      case 0:
      case 1:
      case 2:
        *Result = kPropertyVBAMember;
        return S_OK;
      case 3:
        *Result = kEventVBAMember;
        return S_OK;
      case 4:
        *Result = kFunctionVBAMember;
        return S_OK;
      case 5:
        *Result = kSubVBAMember;
        return S_OK;
      default:
        return E_INVALIDARG;
    }
  });
}

HRESULT CQzVBAMember::Execute(VARIANT* Result) {
  if (m_name.empty()) return E_FAIL;
  return ApiBody("VBAMember.Execute", [&]() -> HRESULT {
    ATL::CComPtr<_VBComponent> component;
    QZ_RETURN_IF_FAILED(ReachComponent(&component));
    // ExecuteProcedure wants the project and a module name, so the path goes from the component to
    // its collection and on to the project. The results of these two lookups are not used; a null
    // pointer is what stops the run.
    ATL::CComPtr<_VBComponents> components;
    FWxVBAUtil::GetComponentCollection(component, &components);
    QZ_RETURN_IF_NULL(components, E_FAIL);
    ATL::CComPtr<_VBProject> project;
    FWxVBAUtil::GetComponentsParent(components, &project);
    QZ_RETURN_IF_NULL(project, E_FAIL);
    ATL::CComBSTR module;
    QZ_RETURN_IF_FAILED(FWxVBAUtil::GetComponentName(component, &module));

    ATL::CComPtr<TalmarisVBAArguments> arguments;
    // This builds the argument collection if the client never asked for it. An argument that was
    // never set still takes its place in the call, as VT_EMPTY.
    QZ_RETURN_IF_FAILED(get_Arguments(&arguments));
    LONG count = 0;
    QZ_RETURN_IF_FAILED(arguments->get_Count(&count));

    // The array and the local result are freed on every path.
    struct Run {
      SAFEARRAY* array = nullptr;
      VARIANT result;
      Run() { VariantInit(&result); }
      ~Run() {
        if (array) SafeArrayDestroy(array);
        VariantClear(&result);
      }
    } run;
    // A procedure without arguments is run with a null array pointer rather than an empty array.
    if (count > 0) {
      run.array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
      QZ_RETURN_IF_NULL(run.array, E_FAIL);
      for (LONG position = 1; position <= count; ++position) {
        ATL::CComPtr<TalmarisVBAArgument> argument;
        QZ_RETURN_IF_FAILED(arguments->get_Item(QzVbaIndex(position), &argument));
        QZ_RETURN_IF_NULL(argument, E_FAIL);
        ATL::CComVariant value;
        QZ_RETURN_IF_FAILED(argument->get_Value(&value));
        // Item counts from 1 and the array from 0: with three arguments, positions 1 to 3 fill
        // elements 0 to 2.
        LONG element = position - 1;
        // SafeArrayPutElement stores a copy, and value frees its own at the end of each pass.
        // Nothing is copied back after the run, so the argument objects keep the values the client
        // set.
        QZ_RETURN_IF_FAILED(SafeArrayPutElement(run.array, &element, &value));
      }
    }

    // A null module name becomes an empty string, because a std::wstring must not be built from a
    // null pointer.
    const std::wstring moduleName(module ? module.m_str : L"", module.Length());
    HRESULT hr = FWxVBAUtil::ExecuteProcedure(project, moduleName, m_name, run.array, &run.result);
    // Without a result VARIANT the procedure still runs and its result is dropped. Failures after
    // this line concern only the delivery of the result, as the procedure has already run.
    if (FAILED(hr) || !Result) return hr;
    if (!(Result->vt & VT_BYREF)) {
      // The caller must pass an initialised VARIANT, because its old content is freed before the
      // copy.
      QZ_RETURN_IF_FAILED(VariantClear(Result));
      return VariantCopy(Result, &run.result);
    }
    if (run.result.vt == VT_EMPTY) return hr;
    return StoreByReference(*Result, run.result);
  });
}

// --- the argument collection

CQzVBAArguments::CQzVBAArguments(CQzVBAMember* member, std::vector<std::wstring> names, std::vector<std::wstring> types)
    : XUnknown(nullptr), XObjectSupport(this), m_member(member), m_names(std::move(names)), m_types(std::move(types)) {}

// Each cached argument has this collection as its owner, so the cache is released before the
// collection's other fields go.
CQzVBAArguments::~CQzVBAArguments() { QzVbaReleaseCache(m_cache); }

HRESULT CQzVBAArguments::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzVbaFaces<TalmarisVBAArguments>(this, riid, ppv);
}

ULONG CQzVBAArguments::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAArguments>(); }

HRESULT CQzVBAArguments::get_Parent(TalmarisVBAMember** Result) {
  QZ_CHECK_OUT(Result);
  CQzVBAMember* member = m_member.Get();
  QZ_RETURN_IF_NULL(member, E_FAIL);
  return member->ExternalQueryInterface(IID_TalmarisVBAMember, reinterpret_cast<void**>(Result));
}

HRESULT CQzVBAArguments::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAArgumentsObject;
  return S_OK;
}

HRESULT CQzVBAArguments::get_Count(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = static_cast<LONG>(m_names.size());
  return S_OK;
}

HRESULT CQzVBAArguments::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("VBAArguments._NewEnum", [&]() -> HRESULT {
    LONG count = 0;
    QZ_RETURN_IF_FAILED(get_Count(&count));
    return NewEnumOverOwnItems<CQzVBAArguments, TalmarisVBAArgument>(*this, count, Result);
  });
}

HRESULT CQzVBAArguments::get_Item(VARIANT Index, TalmarisVBAArgument** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("VBAArguments.Item", [&]() -> HRESULT {
    std::wstring key;
    size_t position = 0;
    // Lower-casing makes spellings meet: for an argument listed as "Width", the names "width" and
    // "WIDTH" and its number all lead to the key "width", and so to one object with one value.
    QZ_RETURN_IF_FAILED(ItemKey(Index, m_names, true, key, &position));
    if (key.empty()) return E_FAIL;
    const auto found = m_cache.find(key);
    if (found != m_cache.end())
      return found->second->ExternalQueryInterface(IID_TalmarisVBAArgument, reinterpret_cast<void**>(Result));
    // The two lists are parallel, and this test keeps the type lookup below within range.
    // Arguments already in the cache were returned before it.
    if (m_names.size() != m_types.size()) return E_FAIL;
    // The lower-cased key is also the argument's name, so Name and TypeName report lower-case
    // text, such as "width" and "double" for a parameter Width As Double.
    return QzVbaCacheNew<CQzVBAArgument>(m_cache, key, Result, this, key, QzText::LowerCase(m_types[position]));
  });
}

// --- an argument

CQzVBAArgument::CQzVBAArgument(CQzVBAArguments* owner, std::wstring name, std::wstring type)
    : XUnknown(nullptr), XObjectSupport(this), m_owner(owner), m_name(std::move(name)), m_type(std::move(type)) {
  // The VARIANT has to be valid from the start, since put_Value and the destructor both clear it.
  VariantInit(&m_value);
}

CQzVBAArgument::~CQzVBAArgument() { VariantClear(&m_value); }

HRESULT CQzVBAArgument::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzVbaFaces<TalmarisVBAArgument>(this, riid, ppv);
}

ULONG CQzVBAArgument::TypeInfoId() { return QzVbaTypeInfoId<TalmarisVBAArgument>(); }

HRESULT CQzVBAArgument::get_Name(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  if (m_name.empty()) return E_FAIL;
  return QzHandOutText(m_name, Result);
}

HRESULT CQzVBAArgument::get_TypeName(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  if (m_type.empty()) return E_FAIL;
  return QzHandOutText(m_type, Result);
}

HRESULT CQzVBAArgument::get_Parent(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  CQzVBAArguments* owner = m_owner.Get();
  QZ_RETURN_IF_NULL(owner, E_FAIL);
  // As with members, one level is skipped: the parent of an argument is the member, reached
  // through the collection's get_Parent.
  return owner->get_Parent(reinterpret_cast<TalmarisVBAMember**>(Result));
}

HRESULT CQzVBAArgument::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kVBAArgumentObject;
  return S_OK;
}

HRESULT CQzVBAArgument::get_Value(VARIANT* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  // Clearing frees what the caller's VARIANT held, so it must be initialised beforehand. The
  // client gets a copy and can change or free it without touching the stored value.
  QZ_RETURN_IF_FAILED(VariantClear(Result));
  return VariantCopy(Result, &m_value);
}

HRESULT CQzVBAArgument::put_Value(VARIANT Value) {
  if (Value.vt == VT_EMPTY || Value.vt == VT_NULL) return E_INVALIDARG;
  // A reference would outlive the caller's storage: the value it points to is kept.
  VARIANT copy;
  VariantInit(&copy);
  QZ_RETURN_IF_FAILED(VariantCopyInd(&copy, &Value));
  // The second test catches what the first cannot see: a VT_BYREF | VT_VARIANT pointing to an
  // empty VARIANT passes the check on Value and only shows as VT_EMPTY once followed.
  if (copy.vt == VT_EMPTY || copy.vt == VT_NULL) {
    VariantClear(&copy);
    return E_INVALIDARG;
  }
  // The old value is given up only now that the new one is complete, so each earlier exit leaves
  // it in place. The plain assignment moves ownership into m_value, so copy must not be cleared
  // afterwards.
  VariantClear(&m_value);
  m_value = copy;
  return S_OK;
}
