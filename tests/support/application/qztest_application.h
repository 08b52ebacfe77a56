// The test Application and recording members for its slots.
//
// TestApplication is composed as the server Application is (XUnknown, XObjectSupport, then
// CQzApplication<TalmarisServerObject>) and registers itself with QzUtil::SetApplication while it
// lives. The recording objects write to a Record what happens to them, so a test reads back the
// order of releases, shutdowns and deletions; a member that keeps a back pointer records whether
// the Application had cleared it by the time of each Release.
#pragma once

#include <windows.h>

#include <QzTalmaris.h>
#include <qzdesigncommon.h>
#include <rsetxnobserver.h>

#include <atlcomcli.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qzapplication.h"
#include "xobjectsupport.h"

namespace QzTest {

class TestApplication : public XUnknown, public XObjectSupport, public CQzApplication<TalmarisServerObject> {
 public:
  // Registered as the process's Application from here to its destructor.
  TestApplication();
  ~TestApplication() override;

  // A new one as its TalmarisServerObject, the caller's reference its only one.
  static TalmarisServerObject* Create();
  static TestApplication* From(TalmarisServerObject* server) { return static_cast<TestApplication*>(server); }
  TalmarisServerObject* Server() { return this; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisServerObject; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  using CQzApplicationBase::FillDesignCommonPvtFactory;
  using CQzApplicationBase::FillMember;
  using CQzApplicationBase::FillTxnObserver;
  using CQzApplicationBase::MemberGetter;

  // The design application's Application face (early-bound only): SilentOperation holds a flag,
  // records every put, and its get answers silentOperationGetResult when that is a failure;
  // ActiveEditObject answers through CQzApplicationBase.
  VARIANT_BOOL silentOperation = VARIANT_FALSE;
  std::vector<VARIANT_BOOL> silentOperationPuts;
  HRESULT silentOperationGetResult = S_OK;
  HRESULT activeEditObjectResult = S_OK;
  // What ActiveApplicationObject answers (null: S_FALSE with null) and the named items of
  // ApplicationItems (name to object; each get makes a new collection over them).
  ATL::CComPtr<IDispatch> activeApplicationObject;
  std::vector<std::pair<std::wstring, ATL::CComPtr<IDispatch>>> applicationItems;
  HRESULT applicationItemsResult = S_OK;
  // Every usage record the Application face was handed, in order.
  std::vector<std::wstring> usageRecords;

 private:
  class ApplicationFace : public Application {
   public:
    explicit ApplicationFace(TestApplication* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_owner->ExternalQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_SilentOperation(VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE put_SilentOperation(VARIANT_BOOL silent) override;
    // The Application's own answer; activeEditObjectResult, when a failure, instead.
    HRESULT STDMETHODCALLTYPE get_ActiveEditObject(IDispatch** result) override;
    HRESULT STDMETHODCALLTYPE get_ActiveApplicationObject(IDispatch** result) override;
    // A new collection over applicationItems (by exact name); applicationItemsResult when a failure.
    HRESULT STDMETHODCALLTYPE get_ApplicationItems(ObjectsEnumeratorByVariant** result) override;
    HRESULT STDMETHODCALLTYPE _RecordUsage(BSTR record) override;
    HRESULT STDMETHODCALLTYPE get_ClientResourceMaps(ClientResourceMaps** result) override {
      return m_owner->get_ClientResourceMaps(result);
    }

   private:
    TestApplication* m_owner;
  };
  ApplicationFace m_applicationFace{this};
};

using Record = std::vector<std::string>;

// An IUnknown for a member slot. It starts with one reference (its maker's, which a slot takes
// over) and deletes itself when the last one goes. Each Release writes "<name> Release" and, for a
// member with a back pointer, whether it was "cleared" or still "set" at that moment.
class RecordingMember : public IUnknown {
 public:
  RecordingMember(std::string name, Record& record, CQzApplicationBase* application = nullptr);
  RecordingMember(const RecordingMember&) = delete;
  RecordingMember& operator=(const RecordingMember&) = delete;
  virtual ~RecordingMember() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override;

  CQzApplicationBase* Application() const { return m_application; }
  // Where the member keeps its Application: what a slot's back-pointer link is.
  CQzApplicationBase** Link() { return &m_application; }
  // Runs inside each Release, before the count drops.
  void OnRelease(std::function<void()> hook) { m_onRelease = std::move(hook); }

 private:
  std::string m_name;
  Record& m_record;
  CQzApplicationBase* m_application;
  bool m_keepsApplication;
  ULONG m_refs = 1;
  std::function<void()> m_onRelease;
};

// A design-common private factory that records Initialize, Shutdown and Release.
class RecordingDesignCommonPvtFactory : public _IQzApplicationDesignCommonPvtFactory {
 public:
  explicit RecordingDesignCommonPvtFactory(Record& record) : m_record(record) {}
  virtual ~RecordingDesignCommonPvtFactory() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Initialize(LONG mode, IDispatch* application) override;
  HRESULT STDMETHODCALLTYPE Shutdown() override;
  // Records "design-common private factory CreateThreadTableItem(v1, v2, v3, v4, v5)" (the fifth
  // as its text) and answers threadItemResult, with threadItem queried for iid when that is S_OK.
  HRESULT STDMETHODCALLTYPE CreateThreadTableItem(SHORT value1, SHORT value2, BSTR value3, BSTR value4,
                                                  VARIANT value5, REFIID iid, void** out) override;

  HRESULT threadItemResult = S_OK;
  ATL::CComPtr<IDispatch> threadItem;

 private:
  Record& m_record;
  ULONG m_refs = 1;
};

// A transaction observer that records its deletion.
class RecordingTxnObserver : public RSeTxnObserver {
 public:
  explicit RecordingTxnObserver(Record& record) : m_record(record) {}
  ~RecordingTxnObserver() override;

 private:
  Record& m_record;
};

// Fills every object slot of the Application with a recording object named as the member table
// names the member: a member whose row clears a back pointer is given the Application and that
// link. Every fill must succeed.
void FillEverySlot(TestApplication& application, Record& record);

}  // namespace QzTest
