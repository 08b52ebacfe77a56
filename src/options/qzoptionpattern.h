// What every option object shares: the setter sequence as named steps, the getter conversions,
// the Parent bodies and the stub bodies. An option object keeps no value: its getters read the
// preference store when called, and its setters send one no-transaction request built here.
//
// The setter steps, in the order a setter calls them:
//   Validate       the argument (E_INVALIDARG), a public enumeration mapped to the framework's
//   StoreTest      the preference store must be there (E_FAIL)
//   OwnerTest      the owner back pointer must be set (E_FAIL): the Application is gone otherwise
//   EqualityTest   the current value against the new one: equal ends the setter with S_OK
//   Create, Fill, Submit, Save, Release: QzOptionRequest<R> below
// Two orders occur: owner-first (Validate, Owner, Equality, ...) and value-first (Validate, Store,
// Equality, Owner, ...); each setter calls the steps in its own order.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include <fwxpreferences.h>
#include <smartptr.h>
#include <svxapp.h>
#include <svxutil.h>

#include "apiobject.h"
#include "apiresult.h"

namespace QzOptions {

// StoreTest: the process's preference store, or null (the step answers E_FAIL for null).
inline FWxPreferences* Store() { return SVxUtil::GetPreferences(); }
inline FWxFilePreferences* FilePreferences() {
  FWxPreferences* store = Store();
  return store ? &store->file : nullptr;
}
inline HRESULT StoreTest() { return Store() ? S_OK : E_FAIL; }
inline SMxDisplayPreferences* DisplayPreferences() {
  FWxPreferences* store = Store();
  return store ? &store->GetDisplayPreferences() : nullptr;
}

// OwnerTest: the Application gone (its destructor cleared the back pointer) is E_FAIL.
inline HRESULT OwnerTest(const void* owner) { return owner ? S_OK : E_FAIL; }

// EqualityTest: booleans as truth values, doubles within DBL_EPSILON (absolute), strings exactly.
inline bool Equal(bool current, bool value) { return current == value; }
inline bool Equal(double current, double value) { return std::fabs(current - value) < DBL_EPSILON; }
inline bool Equal(const std::wstring& current, const std::wstring& value) { return current == value; }

// A client's VARIANT_BOOL as a truth value: any non-zero input is true.
inline bool Truth(VARIANT_BOOL value) { return value != VARIANT_FALSE; }

// Getter conversions.
inline HRESULT AnswerBool(bool value, VARIANT_BOOL* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
// A new BSTR; no memory E_OUTOFMEMORY.
HRESULT AnswerString(const std::wstring& value, BSTR* out);
// Milliseconds the framework keeps, answered as seconds.
inline HRESULT AnswerSeconds(double milliseconds, double* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = milliseconds / 1000.0;
  return S_OK;
}

// A public enumeration value and the framework's small number it stands for.
struct EnumPair {
  LONG publicValue;
  ULONG frameworkValue;
};
// Framework to public: E_FAIL for a value missing from the table.
template <size_t N, class E>
HRESULT ToPublic(const EnumPair (&table)[N], ULONG frameworkValue, E* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  for (const EnumPair& p : table)
    if (p.frameworkValue == frameworkValue) {
      *out = static_cast<E>(p.publicValue);
      return S_OK;
    }
  return E_FAIL;
}
// Validate of a public enumeration value: E_INVALIDARG for a value missing from the table.
template <size_t N>
HRESULT ToFramework(const EnumPair (&table)[N], LONG publicValue, ULONG* out) {
  for (const EnumPair& p : table)
    if (p.publicValue == publicValue) {
      *out = p.frameworkValue;
      return S_OK;
    }
  return E_INVALIDARG;
}

// Submit of any request, also one the setter holds itself (made on its stack): no framework
// application E_FAIL; a refused request E_FAIL.
inline HRESULT SubmitRequest(FWxNoTxnRequest& request) {
  if (!SVxApp::Get()) return E_FAIL;
  return SVxApp::ProcessNoTxnRequest(request, nullptr).IsSuccess() ? S_OK : E_FAIL;
}

// Create, Fill, Submit, Save and Release of one area request R (a counted no-transaction request
// with a static Create). Release is the holder's: whatever way the setter leaves, the request goes.
template <class R>
class Request {
 public:
  // Create: no request (no memory, or the framework's refusal to make one) is E_OUTOFMEMORY. The
  // arguments are the request's constructor's.
  template <class... Args>
  HRESULT Create(Args&&... args) {
    m_request = SmartPtr<R>::Adopt(R::Create(std::forward<Args>(args)...));
    return m_request ? S_OK : E_OUTOFMEMORY;
  }
  // Fill: the values the setter changes; the rest stay unset and change nothing.
  R& Fields() { return *m_request; }
  // Submit: no framework application E_FAIL; a refused request E_FAIL.
  HRESULT Submit() { return SubmitRequest(*m_request); }
  // Save: after a run that succeeded, the application options go to the registry.
  static HRESULT Save() {
    FWxPreferences::WriteApplicationOptionsToRegistry();
    return S_OK;
  }

 private:
  SmartPtr<R> m_request;
};

// The usual tail of a setter: Create (with the constructor's arguments, if any), Fill (fill is a
// callable taking R&), Submit, Save, Release. A fill that answers an HRESULT may refuse what it
// finds: the request goes unsent with that result.
template <class R, class Fill, class... Args>
HRESULT Send(Fill&& fill, Args&&... args) {
  Request<R> request;
  QZ_RETURN_IF_FAILED(request.Create(std::forward<Args>(args)...));
  if constexpr (std::is_same_v<decltype(fill(request.Fields())), HRESULT>) {
    QZ_RETURN_IF_FAILED(fill(request.Fields()));
  } else {
    fill(request.Fields());
  }
  QZ_RETURN_IF_FAILED(request.Submit());
  return request.Save();
}

// Create, Fill, Submit, then the area's own saver in place of the application options' save (only
// after a run that succeeded), Release.
template <class R, class Fill>
HRESULT SendSavedBy(bool (*save)(), Fill&& fill) {
  Request<R> request;
  QZ_RETURN_IF_FAILED(request.Create());
  fill(request.Fields());
  QZ_RETURN_IF_FAILED(request.Submit());
  save();
  return S_OK;
}

// Create first, then Validate and Fill (fill is a callable taking R& and answering an HRESULT; a
// failure releases the request unsent and is the answer), Submit, Save, Release.
template <class R, class Fill>
HRESULT SendChecked(Fill&& fill) {
  Request<R> request;
  QZ_RETURN_IF_FAILED(request.Create());
  QZ_RETURN_IF_FAILED(fill(request.Fields()));
  QZ_RETURN_IF_FAILED(request.Submit());
  return request.Save();
}

// A getter routine that answers a public enumeration value as LONG, into an out value of the
// interface's enumeration type.
template <class E>
HRESULT AnswerEnum(HRESULT (*get)(LONG*), E* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  LONG value = 0;
  QZ_RETURN_IF_FAILED(get(&value));
  *out = static_cast<E>(value);
  return S_OK;
}

// Parent, form 1: null out E_INVALIDARG; no owner E_FAIL with the out value untouched; else the
// owner's IDispatch.
HRESULT ParentForm1(IUnknown* owner, IDispatch** out);
// Parent, form 2: as form 1, but the out value is cleared before the owner test.
HRESULT ParentForm2(IUnknown* owner, IDispatch** out);

// Stub bodies ("nothing" and "not supported" are QzSucceed and QzNotImplemented).
// "S_FALSE": nothing is read, written or validated; an out value stays as the caller passed it.
inline HRESULT StubSFalse() { return S_FALSE; }
inline HRESULT StubFalse(VARIANT_BOOL* out) { return AnswerBool(false, out); }
inline HRESULT StubTrue(VARIANT_BOOL* out) { return AnswerBool(true, out); }
template <class T>
HRESULT StubZero(T* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = 0;
  return S_OK;
}
template <class T>
HRESULT StubOne(T* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = 1;
  return S_OK;
}

}  // namespace QzOptions
