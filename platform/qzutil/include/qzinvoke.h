// What the generated invoke stubs are made of: one argument holder per parameter and the call
// object that fills them from DISPPARAMS and writes results back.
//
// A stub (see tools/idlc) declares QzIn<T, VT> for [in] parameters, QzOut<T, VT> for [out] and
// [in, out] parameters and for the [retval], asks the call to fill each one, makes the ordinary
// virtual call, and on success hands out parameters and the result back to the call. T is the
// C++ type of the value, VT the VARTYPE it travels as. Holders own what they convert, so every
// way out of a stub frees it.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>
#include <oleauto.h>

#include <qziid.h>
#include <qztypedata.h>

#include <type_traits>

namespace QzInvokeDetail {

// The C++ storage of a VARTYPE and the VARIANT field that holds it.
template <VARTYPE VT, class = void>
struct Vt;

#define QZ_INVOKE_VT(vtc, S, field)                        \
  template <>                                              \
  struct Vt<vtc> {                                         \
    using Storage = S;                                     \
    static Storage& At(VARIANT& v) { return v.field; }     \
    static const Storage& At(const VARIANT& v) { return v.field; } \
  }
QZ_INVOKE_VT(VT_I2, SHORT, iVal);
QZ_INVOKE_VT(VT_I4, LONG, lVal);
QZ_INVOKE_VT(VT_R4, FLOAT, fltVal);
QZ_INVOKE_VT(VT_R8, DOUBLE, dblVal);
QZ_INVOKE_VT(VT_CY, CY, cyVal);
QZ_INVOKE_VT(VT_DATE, DATE, date);
QZ_INVOKE_VT(VT_BSTR, BSTR, bstrVal);
QZ_INVOKE_VT(VT_DISPATCH, IDispatch*, pdispVal);
QZ_INVOKE_VT(VT_BOOL, VARIANT_BOOL, boolVal);
QZ_INVOKE_VT(VT_UNKNOWN, IUnknown*, punkVal);
QZ_INVOKE_VT(VT_UI1, BYTE, bVal);
QZ_INVOKE_VT(VT_UI2, USHORT, uiVal);
QZ_INVOKE_VT(VT_UI4, ULONG, ulVal);
QZ_INVOKE_VT(VT_I8, LONGLONG, llVal);
QZ_INVOKE_VT(VT_UI8, ULONGLONG, ullVal);
QZ_INVOKE_VT(VT_INT, INT, intVal);
QZ_INVOKE_VT(VT_UINT, UINT, uintVal);
#undef QZ_INVOKE_VT

template <VARTYPE VT>
struct Vt<VT, std::enable_if_t<(VT & VT_ARRAY) != 0>> {
  using Storage = SAFEARRAY*;
  static SAFEARRAY*& At(VARIANT& v) { return v.parray; }
  static SAFEARRAY* const& At(const VARIANT& v) { return v.parray; }
};

template <>
struct Vt<VT_VARIANT> {
  using Storage = VARIANT;
  static VARIANT& At(VARIANT& v) { return v; }
  static const VARIANT& At(const VARIANT& v) { return v; }
};

// An interface pointer that must be asked for its own interface (not IDispatch* or IUnknown*).
template <class T>
inline constexpr bool kQueried = std::is_pointer_v<T> && std::is_base_of_v<IUnknown, std::remove_pointer_t<T>> &&
                                 !std::is_same_v<T, IDispatch*> && !std::is_same_v<T, IUnknown*>;

// Releases what a value owns and leaves it empty.
template <class T>
inline void Free(T& value) {
  if constexpr (std::is_same_v<T, BSTR>) {
    SysFreeString(value);
    value = nullptr;
  } else if constexpr (std::is_same_v<T, VARIANT>) {
    VariantClear(&value);
  } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
    if (value) SafeArrayDestroy(value);
    value = nullptr;
  } else if constexpr (std::is_pointer_v<T>) {
    if (value) value->Release();
    value = nullptr;
  }
}

}  // namespace QzInvokeDetail

// An [in] argument: borrowed from the caller's VARIANT when it already has the type, else
// converted into a temporary that the holder owns.
template <class T, VARTYPE VT>
class QzIn {
 public:
  QzIn() { m_temp.vt = VT_EMPTY; }
  QzIn(const QzIn&) = delete;
  QzIn& operator=(const QzIn&) = delete;
  ~QzIn() {
    if constexpr (QzInvokeDetail::kQueried<T>) QzInvokeDetail::Free(value);
    if (m_temp.vt != VT_EMPTY) VariantClear(&m_temp);
  }

  T value{};

 private:
  friend class QzDispatchCall;
  VARIANT m_temp;
};

// An [out] or [in, out] argument, or the [retval]: the callee writes value; the call moves it to
// the caller's reference or result on success. Whatever is left is freed, except the caller's own
// array: an [in, out] array of the declared type is lent to the callee as it is, which changes it
// in place (OLE Automation's rule; a copy would free or leak the caller's).
template <class T, VARTYPE VT>
class QzOut {
 public:
  QzOut() = default;
  QzOut(const QzOut&) = delete;
  QzOut& operator=(const QzOut&) = delete;
  ~QzOut() {
    if (!IsLent()) QzInvokeDetail::Free(value);
  }

  T value{};

 private:
  friend class QzDispatchCall;
  static constexpr bool kArray = (VT & VT_ARRAY) != 0;
  bool IsLent() const {
    if constexpr (kArray) return m_lent && value == m_callers;
    return false;
  }
  bool m_lent = false;
  bool m_fixed = false;  // the lent array may not be replaced
  std::conditional_t<kArray, SAFEARRAY*, bool> m_callers{};
};

// One late-bound call in progress, made by QzDispatch for the member chosen by DISPID and flags.
// Argument i is the i-th declared parameter of the member; an argument that failed to convert
// sets the caller's puArgErr to its position in rgvarg.
class QzDispatchCall {
 public:
  static constexpr UINT kMaxParams = 32;

  QzDispatchCall(const QzDispatchCall&) = delete;
  QzDispatchCall& operator=(const QzDispatchCall&) = delete;

  template <class T, VARTYPE VT>
  HRESULT In(UINT i, QzIn<T, VT>& arg) {
    using Field = QzInvokeDetail::Vt<VT>;
    // An argument given with the parameter's own type is borrowed as it is, here; everything
    // else (left out, by reference, converted) goes through Resolve.
    const VARIANT* v = m_src[i];
    if (!v || (VT == VT_VARIANT ? v->vt == (VT_BYREF | VT_VARIANT) : v->vt != VT)) {
      HRESULT hr = Resolve(i, VT, arg.m_temp, v);
      if (FAILED(hr)) return hr;
    }
    if constexpr (VT == VT_VARIANT) {
      arg.value = *v;
    } else if constexpr (QzInvokeDetail::kQueried<T>) {
      IUnknown* p = Field::At(*v);
      if (p && FAILED(p->QueryInterface(QZ_IID_OF(std::remove_pointer_t<T>), reinterpret_cast<void**>(&arg.value)))) {
        arg.value = nullptr;
        return Mismatch(i, DISP_E_TYPEMISMATCH);
      }
    } else {
      arg.value = static_cast<T>(Field::At(*v));
    }
    return S_OK;
  }

  template <class T, VARTYPE VT>
  HRESULT Out(UINT i, QzOut<T, VT>& arg) {
    using Field = QzInvokeDetail::Vt<VT>;
    VARIANT input;
    input.vt = VT_EMPTY;
    if constexpr ((VT & VT_ARRAY) != 0) {
      SAFEARRAY** callers = nullptr;
      HRESULT hr = TargetArray(i, VT, input, callers);
      if (FAILED(hr)) return hr;
      if (callers) {
        arg.value = arg.m_callers = *callers;
        arg.m_lent = true;
        arg.m_fixed = *callers && ((*callers)->fFeatures & kFixedArray);
        return S_OK;
      }
      if (input.vt == VT_EMPTY) return hr;
      arg.value = input.parray;
      return S_OK;
    }
    HRESULT hr = Target(i, VT, input);
    if (FAILED(hr) || input.vt == VT_EMPTY) return hr;
    // The holder takes over the converted input.
    if constexpr (VT == VT_VARIANT) {
      arg.value = input;
    } else if constexpr (QzInvokeDetail::kQueried<T>) {
      IUnknown* p = Field::At(input);
      hr = p ? p->QueryInterface(QZ_IID_OF(std::remove_pointer_t<T>), reinterpret_cast<void**>(&arg.value)) : S_OK;
      VariantClear(&input);
      if (FAILED(hr)) {
        arg.value = nullptr;
        return Mismatch(i, DISP_E_TYPEMISMATCH);
      }
    } else {
      arg.value = static_cast<T>(Field::At(input));
    }
    return S_OK;
  }

  template <class T, VARTYPE VT>
  void PutOut(UINT i, QzOut<T, VT>& arg) {
    using Field = QzInvokeDetail::Vt<VT>;
    using Storage = typename Field::Storage;
    VARIANT* d = m_dest[i];
    if (!d) return;
    if constexpr ((VT & VT_ARRAY) != 0) {
      if (arg.m_lent) {
        // The caller's array was the callee's to change or replace (freeing the old one itself),
        // except one fixed in size or in the caller's own memory: that one stays in its place.
        if (arg.value != arg.m_callers && arg.m_fixed) {
          QzInvokeDetail::Free(arg.value);
          RefuseOut(i, DISP_E_ARRAYISLOCKED);
          return;
        }
        SAFEARRAY** place = d->vt == (VT_BYREF | VT_VARIANT) ? &d->pvarVal->parray : d->pparray;
        *place = arg.value;
        arg.m_lent = false;
        arg.value = nullptr;
        return;
      }
    }
    if (VT == VT_VARIANT || d->vt == (VT_BYREF | VT_VARIANT)) {
      VARIANT* target = d->pvarVal;
      VariantClear(target);
      Store<T, VT>(*target, arg);
    } else {
      Storage* place = static_cast<Storage*>(d->byref);
      QzInvokeDetail::Free(*place);
      *place = static_cast<Storage>(arg.value);
      arg.value = T{};
    }
  }

  template <class T, VARTYPE VT>
  void PutResult(QzOut<T, VT>& arg) {
    if (m_result) Store<T, VT>(*m_result, arg);
  }

 private:
  friend struct QzDispatchBinder;
  QzDispatchCall(const QzTypeData::Library& lib, const QzTypeData::Member& member, VARIANT* result, UINT* argErr)
      : m_lib(lib), m_member(member), m_result(result), m_argErr(argErr) {}

  // Moves the holder's value into v, which holds nothing.
  template <class T, VARTYPE VT>
  static void Store(VARIANT& v, QzOut<T, VT>& arg) {
    if constexpr (VT == VT_VARIANT) {
      v = arg.value;
      arg.value.vt = VT_EMPTY;
    } else {
      v.vt = VT;
      QzInvokeDetail::Vt<VT>::At(v) = static_cast<typename QzInvokeDetail::Vt<VT>::Storage>(arg.value);
      arg.value = T{};
    }
  }

  // *out = the argument as vt: the caller's VARIANT, or temp holding a conversion or a default.
  HRESULT Resolve(UINT i, VARTYPE vt, VARIANT& temp, const VARIANT*& out);
  // Checks an [out] argument's reference and remembers it; for [in, out] input receives a
  // converted copy of the current value.
  HRESULT Target(UINT i, VARTYPE vt, VARIANT& input);
  // Target for an array: an [in, out] array of type vt itself (its place in callers), else what
  // Target gives.
  HRESULT TargetArray(UINT i, VARTYPE vt, VARIANT& input, SAFEARRAY**& callers);
  // An [out] value that could not be handed back: the call answers hr (the first such) although
  // the callee succeeded.
  void RefuseOut(UINT i, HRESULT hr);
  static constexpr USHORT kFixedArray = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE;
  HRESULT Mismatch(UINT i, HRESULT hr);

  const QzTypeData::Library& m_lib;
  const QzTypeData::Member& m_member;
  VARIANT* m_result;
  UINT* m_argErr;
  bool m_argumentFailed = false;
  HRESULT m_outRefused = S_OK;
  VARIANT* m_src[kMaxParams];   // the argument in rgvarg; null when left out
  VARIANT* m_dest[kMaxParams];  // the reference an [out] value goes to
  UINT m_index[kMaxParams];     // the argument's position in rgvarg
};
