// The dispatch path: name map and GetIDsOfNames, member choice by DISPID and flags, argument
// binding, and the conversions the generated stubs ask for.
#include <qzdispatch.h>

#include <qzinvoke.h>

#include "qznames.h"
#include "qztypeinfo.h"

#include <oleauto.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

using QzTypeData::Member;
using QzTypeData::Param;

namespace {

// Automation's mark for an argument the caller left out; SetMissing writes the same pair.
bool IsMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// Looks through one VARIANT reference and judges by type alone: a VT_DISPATCH holding a null
// pointer is still an object. Choose uses this to decide between put and putref.
bool IsObject(const VARIANT* v) {
  if (!v) return false;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  const VARTYPE base = v->vt & ~VT_BYREF;
  return base == VT_DISPATCH || base == VT_UNKNOWN;
}

void SetMissing(VARIANT& v) {
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
}

// The system's text for hr without its closing line break; null when the system has none.
BSTR SystemText(HRESULT hr) {
  // The system allocates this buffer, hence the LocalFree below. Inserts are ignored because no
  // arguments are supplied for placeholders in the message.
  LPWSTR text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                          FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (!length || !text) return nullptr;
  UINT end = length;
  while (end && (text[end - 1] == L'\r' || text[end - 1] == L'\n')) --end;
  BSTR out = end ? SysAllocStringLen(text, end) : nullptr;
  LocalFree(text);
  return out;
}

// A failed method reported the way late-bound clients read it: the error information the method
// set, else the system's text for the code, from the interface as source.
HRESULT Report(HRESULT hr, const QzTypeInfoImpl& info, EXCEPINFO* excepInfo) {
  // Without a place for details the caller gets the method's own code; with one it gets
  // DISP_E_EXCEPTION and finds that code in scode.
  if (!excepInfo) return hr;
  std::memset(excepInfo, 0, sizeof(*excepInfo));
  excepInfo->scode = hr;
  IErrorInfo* error = nullptr;
  // GetErrorInfo also takes the object off the thread, so it cannot be reported again for a later
  // failure.
  if (GetErrorInfo(0, &error) == S_OK && error) {
    error->GetSource(&excepInfo->bstrSource);
    error->GetDescription(&excepInfo->bstrDescription);
    error->GetHelpFile(&excepInfo->bstrHelpFile);
    error->GetHelpContext(&excepInfo->dwHelpContext);
    error->Release();
  } else {
    excepInfo->bstrSource = SysAllocString(info.Entry().name);
    excepInfo->bstrDescription = SystemText(hr);
  }
  // A script shows the description as the error's text: never leave it empty, even for a code
  // the system has no text for.
  if (SysStringLen(excepInfo->bstrDescription) == 0) {
    SysFreeString(excepInfo->bstrDescription);
    wchar_t text[32];
    std::swprintf(text, sizeof text / sizeof text[0], L"Unknown error 0x%08X", static_cast<unsigned>(hr));
    excepInfo->bstrDescription = SysAllocString(text);
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

// Chooses the member and binds DISPPARAMS to its parameters.
struct QzDispatchBinder {
  // Picks an accessor by the flags and, for an assignment, by the value. When both put flags are
  // set, an object goes to putref if the group has one, and a plain value goes to put. A negative
  // index means the group lacks that accessor; null means nothing fits.
  static const Member* Choose(const QzTypeInfoImpl& info, const QzMemberGroup& g, WORD flags, const DISPPARAMS& dp) {
    auto member = [&](SHORT s) -> const Member* { return s >= 0 ? &info.Entry().members[s] : nullptr; };
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      const VARIANT* value = nullptr;
      // Arguments lie in reverse order, so without names the assigned value, passed last, is
      // rgvarg[0]. With names it is the one tagged DISPID_PROPERTYPUT.
      if (dp.cNamedArgs == 0) {
        if (dp.cArgs) value = &dp.rgvarg[0];
      } else {
        for (UINT k = 0; k < dp.cNamedArgs; ++k)
          if (dp.rgdispidNamedArgs[k] == DISPID_PROPERTYPUT) value = &dp.rgvarg[k];
      }
      const bool object = IsObject(value);
      if ((flags & DISPATCH_PROPERTYPUTREF) && (!(flags & DISPATCH_PROPERTYPUT) || object) && g.putref >= 0)
        return member(g.putref);
      if (flags & DISPATCH_PROPERTYPUT) {
        if (g.put >= 0) return member(g.put);
        if (object && g.putref >= 0) return member(g.putref);
      }
      // VBScript's Set of an object property that only has a put.
      if ((flags & DISPATCH_PROPERTYPUTREF) && object && g.put >= 0) return member(g.put);
      return nullptr;
    }
    // A method call may also reach a getter, because a script's obj.Name(1) does not tell a call
    // from a read. The method comes first when the group has both.
    if ((flags & DISPATCH_METHOD) && g.func >= 0) return member(g.func);
    if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) && g.get >= 0) return member(g.get);
    return nullptr;
  }

  // Fills m_src with the caller's variant for each visible parameter and m_index with its place in
  // rgvarg, for error reports. A null m_src means the default or the missing mark. Named arguments
  // come first and the rest in reverse: for f(a, b, c:=x), rgvarg is x, b, a with cArgs 3 and
  // cNamed 1, so a is read from index 2 and b from index 1.
  static HRESULT Bind(QzDispatchCall& call, const QzTypeInfoImpl& info, const DISPPARAMS& dp) {
    const Member& m = call.m_member;
    const Param* params = m.paramCount ? call.m_lib.params + m.firstParam : nullptr;
    const UINT visible = info.VisibleParams(m);
    const bool put = (m.invokeKind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0;
    const UINT cArgs = dp.cArgs;
    const UINT cNamed = dp.cNamedArgs;
    // A few parameters as a rule: plain stores (see Run), not three library calls.
    for (UINT i = 0; i < m.paramCount; ++i) {
      call.m_src[i] = nullptr;
      call.m_dest[i] = nullptr;
      call.m_index[i] = 0;
    }
    UINT* argErr = call.m_argErr;
    auto bad = [argErr](UINT k, HRESULT hr) {
      if (argErr) *argErr = k;
      return hr;
    };

    if (put && visible == 0) return DISP_E_BADPARAMCOUNT;
    // Parameters before the put value are the ones addressed by position.
    const UINT addressed = put ? visible - 1 : visible;
    UINT positional = cArgs - cNamed;
    // cArgs is no valid index, so it stands for "no put value", and the skip in the loop over
    // named arguments then matches nothing.
    UINT valueAt = cArgs;
    if (put) {
      if (cNamed == 0) {
        if (cArgs == 0) return DISP_E_BADPARAMCOUNT;
        // For Item(2) = 5 without names, cArgs is 2: rgvarg[0] holds the value 5, and the one
        // positional argument left is the index 2 at rgvarg[1].
        valueAt = 0;
        positional = cArgs - 1;
      } else {
        for (UINT k = 0; k < cNamed && valueAt == cArgs; ++k)
          if (dp.rgdispidNamedArgs[k] == DISPID_PROPERTYPUT) valueAt = k;
        if (valueAt == cArgs) return DISP_E_PARAMNOTOPTIONAL;
      }
      // The put value fills the last visible parameter, whatever its place among the arguments.
      call.m_src[visible - 1] = &dp.rgvarg[valueAt];
      call.m_index[visible - 1] = valueAt;
    }
    if (positional > addressed) return DISP_E_BADPARAMCOUNT;
    for (UINT j = 0; j < positional; ++j) {
      const UINT k = cArgs - 1 - j;
      call.m_src[j] = &dp.rgvarg[k];
      call.m_index[j] = k;
    }
    for (UINT k = 0; k < cNamed; ++k) {
      if (k == valueAt) continue;
      const DISPID d = dp.rgdispidNamedArgs[k];
      // A named argument's id is a parameter position. One that is out of range, or whose
      // parameter already has an argument, is refused, so no value silently replaces another.
      if (d < 0 || static_cast<UINT>(d) >= addressed || call.m_src[d]) return bad(k, DISP_E_PARAMNOTFOUND);
      call.m_src[d] = &dp.rgvarg[k];
      call.m_index[d] = k;
    }
    for (UINT i = 0; i < visible; ++i) {
      VARIANT* s = call.m_src[i];
      if (s && !IsMissing(*s)) continue;
      // An omitted argument and an explicit missing mark both end as null, leaving the stub's
      // conversions one case to handle.
      if (params[i].flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) {
        call.m_src[i] = nullptr;
        continue;
      }
      // An explicit mark has an index to report; an argument that was not passed has none, so
      // argErr is left alone.
      if (s) return bad(call.m_index[i], DISP_E_PARAMNOTOPTIONAL);
      return cNamed ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
    }
    return S_OK;
  }

  // Bind's clearing loops stay loops: a memset call per array costs more than the few stores.
  [[gnu::optimize("no-tree-loop-distribute-patterns")]] static HRESULT Run(const QzTypeInfoImpl& info, const Member& m,
                                                                            void* target, const DISPPARAMS& dp,
                                                                            VARIANT* result, EXCEPINFO* excepInfo,
                                                                            UINT* argErr) {
    QzDispatchCall call(info.Tables(), m, result, argErr);
    HRESULT hr = Bind(call, info, dp);
    if (FAILED(hr)) return hr;
    hr = m.stub(target, call);
    // A refusal noted through RefuseOut replaces the method's success. A failure becomes an
    // exception record unless an argument conversion caused it; conversion errors go back as plain
    // codes, with argErr naming the argument.
    if (SUCCEEDED(hr) && FAILED(call.m_outRefused)) return call.m_outRefused;
    if (FAILED(hr) && !call.m_argumentFailed) return Report(hr, info, excepInfo);
    return hr;
  }
};

namespace {

// Calls the member without arguments, then hands the caller's arguments to the default member of
// the object it returned. When the result holds no object, the arguments have nowhere to go, so
// the call ends as a bad parameter count.
[[gnu::noinline]] HRESULT InvokeDefaultOfResult(const QzTypeInfoImpl& info, const Member& m, void* target, WORD flags,
                                                DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                                UINT* argErr) {
  VARIANT first;
  VariantInit(&first);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  HRESULT hr = QzDispatchBinder::Run(info, m, target, none, &first, excepInfo, nullptr);
  if (FAILED(hr)) return hr;
  if (first.vt != VT_DISPATCH || !first.pdispVal) {
    VariantClear(&first);
    return DISP_E_BADPARAMCOUNT;
  }
  IDispatch* object = first.pdispVal;
  hr = object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result, excepInfo, argErr);
  // Cleared after the inner call and not before: this variant holds the reference that keeps the
  // object alive during it.
  VariantClear(&first);
  return hr;
}

}  // namespace

HRESULT QzInvokeMember(const QzTypeInfoImpl& info, void* target, DISPID dispid, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  if (!target || !params) return E_INVALIDARG;
  const DISPPARAMS& dp = *params;
  // Choose and Bind index both arrays without looking again, and Bind subtracts the counts as
  // unsigned numbers: with cNamedArgs above cArgs the number of positional arguments would wrap.
  if ((dp.cArgs && !dp.rgvarg) || dp.cNamedArgs > dp.cArgs || (dp.cNamedArgs && !dp.rgdispidNamedArgs))
    return E_INVALIDARG;
  const QzMemberGroup* g = info.FindId(dispid);
  if (!g) return DISP_E_MEMBERNOTFOUND;
  const Member* m = QzDispatchBinder::Choose(info, *g, flags, dp);
  if (!m || !m->stub) return DISP_E_MEMBERNOTFOUND;
  // A script's obj.Items(1) where Items takes nothing: the arguments are for the default member of
  // what Items returns, as a type library's own Invoke treats them.
  if (dp.cArgs && (flags & DISPATCH_PROPERTYGET) && !(m->invokeKind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) &&
      info.VisibleParams(*m) == 0)
    return InvokeDefaultOfResult(info, *m, target, flags, params, result, excepInfo, argErr);
  return QzDispatchBinder::Run(info, *m, target, dp, result, excepInfo, argErr);
}

HRESULT QzMakeDefault(const QzTypeData::DefaultValue& value, VARIANT& out) {
  // The type stays VT_EMPTY until a value is in place, so after a failure the caller can clear the
  // variant without freeing a stray pointer.
  out.vt = VT_EMPTY;
  switch (value.vt) {
    case VT_BSTR:
      out.bstrVal = SysAllocString(value.text);
      if (!out.bstrVal) return E_OUTOFMEMORY;
      break;
    case VT_R8:
      out.dblVal = value.real;
      break;
    case VT_R4:
      out.fltVal = static_cast<FLOAT>(value.real);
      break;
    case VT_DATE:
      out.date = value.real;
      break;
    case VT_BOOL:
      out.boolVal = value.integer ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_I2:
      out.iVal = static_cast<SHORT>(value.integer);
      break;
    case VT_UI1:
      out.bVal = static_cast<BYTE>(value.integer);
      break;
    case VT_UI2:
      out.uiVal = static_cast<USHORT>(value.integer);
      break;
    case VT_I4:
    case VT_INT:
      out.lVal = static_cast<LONG>(value.integer);
      break;
    case VT_UI4:
    case VT_UINT:
      out.ulVal = static_cast<ULONG>(value.integer);
      break;
    case VT_I8:
      out.llVal = value.integer;
      break;
    case VT_UI8:
      out.ullVal = static_cast<ULONGLONG>(value.integer);
      break;
    default:
      return E_UNEXPECTED;
  }
  out.vt = value.vt;
  return S_OK;
}

// ------------------------------------------------------------------------------------------------
// Conversions for the stubs

HRESULT QzDispatchCall::Mismatch(UINT i, HRESULT hr) {
  // Turns the parameter number into the caller's index in rgvarg, and sets the mark that keeps Run
  // from reporting the failure as an exception of the method.
  if (m_argErr) *m_argErr = m_index[i];
  m_argumentFailed = true;
  return hr;
}

namespace {

// Converts src to vt into out (which holds nothing), the way arguments are converted.
HRESULT Convert(VARIANT& out, const VARIANT* src, VARTYPE vt) {
  // Empty and Null given for an object parameter become a null pointer here, ahead of
  // VariantChangeType.
  if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && (src->vt == VT_EMPTY || src->vt == VT_NULL)) {
    out.vt = vt;
    out.punkVal = nullptr;
    return S_OK;
  }
  // mingw-w64 declares the source without const.
  HRESULT hr = VariantChangeType(&out, const_cast<VARIANT*>(src), 0, vt);
  if (FAILED(hr)) {
    // Reset so that a later clear finds nothing to free. Overflow and lack of memory keep their
    // codes; other failures are folded into a type mismatch.
    out.vt = VT_EMPTY;
    return hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

}  // namespace

// Points out at parameter i's value as vt: the caller's own variant when it already fits, else
// temp, which must therefore outlive the use of out.
HRESULT QzDispatchCall::Resolve(UINT i, VARTYPE vt, VARIANT& temp, const VARIANT*& out) {
  const Param& p = m_lib.params[m_member.firstParam + i];
  const VARIANT* src = m_src[i];
  if (!src) {
    // A negative defaultValue means the parameter declares no default, so the callee sees the
    // missing mark. A default of another type than vt is converted; if that fails there is no
    // argument index to report, so Mismatch is not used.
    if (p.defaultValue < 0) {
      SetMissing(temp);
    } else {
      HRESULT hr = QzMakeDefault(m_lib.defaults[p.defaultValue], temp);
      if (SUCCEEDED(hr) && vt != VT_VARIANT && temp.vt != vt) hr = VariantChangeType(&temp, &temp, 0, vt);
      if (FAILED(hr)) {
        VariantClear(&temp);
        m_argumentFailed = true;
        return hr;
      }
    }
    out = &temp;
    return S_OK;
  }
  // Removes one VARIANT reference, the form in which scripts pass variables. References to other
  // types go on to Convert unless vt names that same reference type.
  if (src->vt == (VT_BYREF | VT_VARIANT)) {
    if (!src->pvarVal) return Mismatch(i, DISP_E_TYPEMISMATCH);
    src = src->pvarVal;
  }
  if (vt == VT_VARIANT || src->vt == vt) {
    out = src;
    return S_OK;
  }
  HRESULT hr = Convert(temp, src, vt);
  if (FAILED(hr)) return Mismatch(i, hr);
  out = &temp;
  return S_OK;
}

// Prepares a parameter the method writes: m_dest notes the caller's variant, and input gets the
// current value if the parameter is also read.
HRESULT QzDispatchCall::Target(UINT i, VARTYPE vt, VARIANT& input) {
  const Param& p = m_lib.params[m_member.firstParam + i];
  VARIANT* src = m_src[i];
  if (!src) {
    // Left out (an optional [in, out] argument): the callee sees the default or the missing mark.
    if (!(p.flags & PARAMFLAG_FIN)) return S_OK;
    // With no argument bound, Resolve puts its value in input itself, so this pointer can be
    // dropped.
    const VARIANT* value = nullptr;
    HRESULT hr = Resolve(i, vt, input, value);
    if (FAILED(hr)) return hr;
    return S_OK;
  }
  // The reference must be to vt exactly or to a VARIANT. A VT_BYREF | VT_I2 argument for a VT_I4
  // parameter is refused although its value would convert, because the caller's storage has two
  // bytes.
  if ((src->vt != (VT_BYREF | vt) && src->vt != (VT_BYREF | VT_VARIANT)) || !src->byref)
    return Mismatch(i, DISP_E_TYPEMISMATCH);
  m_dest[i] = src;
  if (!(p.flags & PARAMFLAG_FIN)) return S_OK;
  const VARIANT* current = src->vt == (VT_BYREF | VT_VARIANT) ? src->pvarVal : src;
  HRESULT hr = vt == VT_VARIANT ? VariantCopy(&input, const_cast<VARIANT*>(current)) : Convert(input, current, vt);
  if (FAILED(hr)) {
    input.vt = VT_EMPTY;
    return Mismatch(i, hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH);
  }
  return S_OK;
}

// Lets an [in, out] array that already has the right type be used in place: callers points at the
// caller's own SAFEARRAY pointer and input stays unused. In other cases callers is null and Target
// does the work through input.
HRESULT QzDispatchCall::TargetArray(UINT i, VARTYPE vt, VARIANT& input, SAFEARRAY**& callers) {
  callers = nullptr;
  const Param& p = m_lib.params[m_member.firstParam + i];
  VARIANT* src = m_src[i];
  if (src && (p.flags & PARAMFLAG_FIN)) {
    if (src->vt == (VT_BYREF | vt) && src->pparray) {
      m_dest[i] = src;
      callers = src->pparray;
      return S_OK;
    }
    if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal && src->pvarVal->vt == vt) {
      m_dest[i] = src;
      callers = &src->pvarVal->parray;
      return S_OK;
    }
  }
  return Target(i, vt, input);
}

void QzDispatchCall::RefuseOut(UINT i, HRESULT hr) {
  // The first refusal stands, so the code and argErr keep describing the same argument.
  if (FAILED(m_outRefused)) return;
  if (m_argErr) *m_argErr = m_index[i];
  m_outRefused = hr;
}

// ------------------------------------------------------------------------------------------------
// QzDispatch

HRESULT QzDispatch::LoadNameMap(ITypeInfo* info, NameMap*& map, LONG& count) {
  if (!info) return E_INVALIDARG;
  // A map already loaded is kept. Both outputs are set at the very end, so a failure leaves them
  // as they were.
  if (map) return S_OK;
  TYPEATTR* attr = nullptr;
  HRESULT hr = info->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  const UINT funcs = attr->cFuncs;
  const UINT vars = attr->cVars;
  info->ReleaseTypeAttr(attr);

  // One entry per DISPID: the accessors of a property share their name.
  std::vector<std::pair<BSTR, DISPID>> names;
  std::unordered_set<DISPID> seen;
  auto add = [&](MEMBERID memid) -> HRESULT {
    if (!seen.insert(memid).second) return S_OK;
    BSTR name = nullptr;
    UINT got = 0;
    HRESULT r = info->GetNames(memid, &name, 1, &got);
    if (FAILED(r)) return r;
    if (got != 1 || !name) return E_UNEXPECTED;
    // The vector now owns the string; it passes to the map entries below, or is freed there if the
    // map cannot be built.
    names.emplace_back(name, memid);
    return S_OK;
  };
  for (UINT i = 0; i < funcs && SUCCEEDED(hr); ++i) {
    FUNCDESC* fd = nullptr;
    hr = info->GetFuncDesc(i, &fd);
    if (SUCCEEDED(hr)) {
      const MEMBERID memid = fd->memid;
      info->ReleaseFuncDesc(fd);
      hr = add(memid);
    }
  }
  for (UINT i = 0; i < vars && SUCCEEDED(hr); ++i) {
    VARDESC* vd = nullptr;
    hr = info->GetVarDesc(i, &vd);
    if (SUCCEEDED(hr)) {
      const MEMBERID memid = vd->memid;
      info->ReleaseVarDesc(vd);
      hr = add(memid);
    }
  }
  // A type without members still gets an array of one, so its map is not null and the next call
  // finds it loaded.
  NameMap* entries = SUCCEEDED(hr) ? new (std::nothrow) NameMap[names.empty() ? 1 : names.size()] : nullptr;
  if (!entries) {
    for (auto& n : names) SysFreeString(n.first);
    return FAILED(hr) ? hr : E_OUTOFMEMORY;
  }
  const LONG n = static_cast<LONG>(names.size());
  for (LONG i = 0; i < n; ++i) {
    entries[i] = NameMap{names[i].first, names[i].second, QzNames::Hash(names[i].first), -1, -1};
  }
  // The array is its own hash table: head of entry b starts bucket b, and next links the names in
  // it. Going backwards and pushing in front keeps each chain in index order. With n = 4 and
  // hashes 5 and 9 at entries 0 and 2, both fall in bucket 1: entry 2 goes in first, then entry 0
  // with next = 2.
  for (LONG i = n - 1; i >= 0; --i) {
    NameMap& bucket = entries[entries[i].hash % static_cast<ULONG>(n)];
    entries[i].next = bucket.head;
    bucket.head = i;
  }
  map = entries;
  count = n;
  return S_OK;
}

// Frees the names along with the array, since the entries own them. Resetting both values makes a
// second call harmless and lets LoadNameMap fill the map again.
void QzDispatch::FreeNameMap(NameMap*& map, LONG& count) {
  if (map) {
    for (LONG i = 0; i < count; ++i) SysFreeString(map[i].name);
    delete[] map;
  }
  map = nullptr;
  count = 0;
}

HRESULT QzDispatch::GetIDsOfNames(LPOLESTR* names, UINT count, LCID, DISPID* ids, ITypeInfo* info, LONG nameCount,
                                  const NameMap* map) {
  if (!names || !ids) return E_INVALIDARG;
  // Set before any lookup, so the early failures below leave no stale ids behind.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (count == 0) return S_OK;
  // Without a usable map the type information resolves everything, the member name included.
  if (!map || nameCount <= 0) {
    if (!info) return E_INVALIDARG;
    return info->GetIDsOfNames(names, count, ids);
  }
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  // The bucket and the filter in the loop both rest on this hash, so names that QzNames::Equal
  // accepts as the same must hash alike or they would not be found.
  const ULONG hash = QzNames::Hash(names[0]);
  LONG i = map[hash % static_cast<ULONG>(nameCount)].head;
  while (i >= 0 && !(map[i].hash == hash && QzNames::Equal(map[i].name, names[0]))) i = map[i].next;
  if (i < 0) return DISP_E_UNKNOWNNAME;
  ids[0] = map[i].dispid;
  if (count == 1) return S_OK;
  // Parameter names belong to the type information.
  if (!info) return DISP_E_UNKNOWNNAME;
  return info->GetIDsOfNames(names, count, ids);
}

HRESULT QzDispatch::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr, ITypeInfo* info, void* target, IDispatch*, void*) {
  // Automation reserves riid, which must be IID_NULL.
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!info) return E_INVALIDARG;
  const QzTypeInfoImpl* impl = QzTypeInfoImpl::From(info);
  // Someone else's type information performs the call itself.
  if (!impl) return info->Invoke(target, dispid, flags, params, result, excepInfo, argErr);
  return QzInvokeMember(*impl, target, dispid, flags, params, result, excepInfo, argErr);
}
