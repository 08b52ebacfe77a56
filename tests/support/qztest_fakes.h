// Fake COM objects for tests that assert exact reference traffic.
//
// A fake lives on the test's stack or heap and is never deleted by Release: it starts with one
// reference (the test's own), so Refs() == 1 at the end of a test means every reference taken was
// given back. A Release with no reference left fails the test.
#pragma once

#include <atlcomcli.h>
#include <oaidl.h>
#include <qziid.h>
#include <qzobjectsupport.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace QzTest {

// Counts AddRef, Release and QueryInterface on Interface. QueryInterface answers IUnknown,
// Interface and every id given to Answer() with the object itself: what it hands out for an extra
// id may be used through the methods of Interface only.
template <class Interface>
class FakeObject : public Interface {
 public:
  explicit FakeObject(std::initializer_list<IID> answers = {}) : answers_(answers) {}
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;
  virtual ~FakeObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    ++queryCalls_;
    queried_.push_back(riid);
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (FAILED(queryFailure_)) return queryFailure_;
    if (!Answers(riid)) return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++addRefCalls_;
    return ++refs_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ++releaseCalls_;
    if (refs_ == 0) {
      ADD_FAILURE() << "Release of a fake COM object that holds no reference";
      return 0;
    }
    return --refs_;
  }

  // References held now, the test's own included.
  ULONG Refs() const { return refs_; }
  int AddRefCalls() const { return addRefCalls_; }
  int ReleaseCalls() const { return releaseCalls_; }
  int QueryInterfaceCalls() const { return queryCalls_; }
  // Every id asked for, in order.
  const std::vector<IID>& Queried() const { return queried_; }

  void Answer(REFIID riid) { answers_.push_back(riid); }
  // Every later QueryInterface fails with hr and a null out pointer; S_OK answers normally again.
  void FailQueryInterface(HRESULT hr) { queryFailure_ = hr; }

  IUnknown* Unknown() { return static_cast<Interface*>(this); }

 private:
  bool Answers(REFIID riid) const {
    if (riid == IID_IUnknown || riid == QZ_IID_OF(Interface)) return true;
    for (const IID& iid : answers_)
      if (iid == riid) return true;
    return false;
  }

  std::vector<IID> answers_;
  std::vector<IID> queried_;
  HRESULT queryFailure_ = S_OK;
  ULONG refs_ = 1;
  int addRefCalls_ = 0;
  int releaseCalls_ = 0;
  int queryCalls_ = 0;
};

using FakeUnknown = FakeObject<IUnknown>;

// An owner's object support: GetNativeObject answers the native object the test set (null at
// first) with the code it set (S_OK at first), and counts its calls; the rest answer as the
// defaults of XObjectSupport do.
class FakeObjectSupport : public FakeObject<_IQzObjectSupport> {
 public:
  using FakeObject<_IQzObjectSupport>::FakeObject;

  void SetNativeObject(void* native, HRESULT answer = S_OK) {
    native_ = native;
    nativeAnswer_ = answer;
  }
  int NativeObjectCalls() const { return nativeCalls_; }

  STDMETHOD(GetNativeObject)(void** native) override {
    ++nativeCalls_;
    if (!native) return E_INVALIDARG;
    *native = native_;
    return nativeAnswer_;
  }
  STDMETHOD(GetPathedObject)(FBxPathedObject&) override { return E_NOTIMPL; }
  STDMETHOD(GetParentDocument)(IUnknown** document) override {
    if (document) *document = nullptr;
    return E_FAIL;
  }
  const IID* STDMETHODCALLTYPE GetDispatchIID() override { return &IID_IDispatch; }

 private:
  void* native_ = nullptr;
  HRESULT nativeAnswer_ = S_OK;
  int nativeCalls_ = 0;
};

// One recorded IDispatch::Invoke.
struct InvokeCall {
  DISPID dispid = DISPID_UNKNOWN;
  IID riid = GUID_NULL;
  LCID lcid = 0;
  WORD flags = 0;
  std::vector<ATL::CComVariant> args;  // as passed: the last argument first
  std::vector<DISPID> named;
  bool resultRequested = false;
};

// An IDispatch with one member, its default property (DISPID_VALUE), read with DISPATCH_PROPERTYGET
// or DISPATCH_METHOD and no arguments; it answers the value given to SetValue (VT_EMPTY at first).
// Every Invoke is recorded, whatever it answers. It has no names and no type information. Ids
// given to Answer() (a sink's dispinterface id, say) are answered with its IDispatch.
class FakeDispatch : public FakeObject<IDispatch> {
 public:
  using FakeObject<IDispatch>::FakeObject;

  void SetValue(const VARIANT& value) { value_ = value; }
  // Every later Invoke fails with hr (after being recorded); S_OK answers normally again.
  void FailInvoke(HRESULT hr) { invokeFailure_ = hr; }
  const std::vector<InvokeCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 private:
  ATL::CComVariant value_;
  HRESULT invokeFailure_ = S_OK;
  std::vector<InvokeCall> calls_;
};

}  // namespace QzTest
