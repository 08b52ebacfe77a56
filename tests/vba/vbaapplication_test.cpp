// The application object VBA code sees: its faces, names from the framework's type information,
// dispatch by the product's, the server Application only in the server host, the class
// information, and the private factory's creation of it.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>

#include "qzcontrol.h"
#include "qzobjectsupport.h"
#include "qzpandelipvtfactory.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztypelib.h"
#include "qzvbaapplication.h"
#include "qzvbahost.h"
#include "vba_fixture.h"

namespace {

using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;

// Type information over another that names one member differently and may answer ITypeInfo2.
class RenamingTypeInfo : public ITypeInfo2 {
 public:
  // Keeps a reference to the inner information. The object itself starts with a count of 1 that
  // belongs to its creator, so it is put into a smart pointer with Attach and not by assignment,
  // which would add a second one.
  RenamingTypeInfo(ITypeInfo* inner, MEMBERID renamed, const wchar_t* name, bool extended)
      : m_inner(inner), m_renamed(renamed), m_name(name), m_extended(extended) {}
  virtual ~RenamingTypeInfo() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The flag decides only whether ITypeInfo2 is admitted. The pointer handed out is the same for
    // the three ids, because ITypeInfo2 extends ITypeInfo.
    if (riid == IID_IUnknown || riid == IID_ITypeInfo || (m_extended && riid == IID_ITypeInfo2)) {
      *ppv = static_cast<ITypeInfo2*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    // The object deletes itself with its last reference, so it has to be made with new.
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override { return m_inner->GetTypeAttr(attr); }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override { return m_inner->GetTypeComp(comp); }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override {
    return m_inner->GetFuncDesc(index, desc);
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** desc) override { return m_inner->GetVarDesc(index, desc); }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override {
    // Replaces the name of the one renamed member; other ids, and a call without room for a name,
    // go to the inner information. GetIDsOfNames below is passed on unchanged, so a caller can
    // learn the new name through GetNames but cannot look it up there.
    if (memid != m_renamed || max < 1) return m_inner->GetNames(memid, names, max, count);
    names[0] = SysAllocString(m_name.c_str());
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* type) override {
    return m_inner->GetRefTypeOfImplType(index, type);
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
    return m_inner->GetImplTypeFlags(index, flags);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    return m_inner->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepInfo, UINT* argErr) override {
    return m_inner->Invoke(instance, memid, flags, params, result, excepInfo, argErr);
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* file) override {
    return m_inner->GetDocumentation(memid, name, doc, context, file);
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE type, ITypeInfo** info) override {
    return m_inner->GetRefTypeInfo(type, info);
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) override {
    return m_inner->GetContainingTypeLib(lib, index);
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override { m_inner->ReleaseTypeAttr(attr); }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override { m_inner->ReleaseFuncDesc(desc); }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override { m_inner->ReleaseVarDesc(desc); }
  HRESULT STDMETHODCALLTYPE GetTypeKind(TYPEKIND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeFlags(ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFuncIndexOfMemId(MEMBERID, INVOKEKIND, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVarIndexOfMemId(MEMBERID, UINT*) override { return E_NOTIMPL; }

 private:
  CComPtr<ITypeInfo> m_inner;
  MEMBERID m_renamed;
  std::wstring m_name;
  bool m_extended;
  ULONG m_refs = 1;
};

class VbaApplicationObject : public QzVbaTest::VbaDocumentsFixture {
 protected:
  void SetUp() override {
    // The base comes first: it registers the library and starts the framework in server mode,
    // which the server Application and the type information are then made under.
    VbaDocumentsFixture::SetUp();
    server_ = QzTest::TestApplication::Create();
    ASSERT_EQ(S_OK, QzTypeLib::GetTypeInfo(LIBID_Talmaris, IID_VbaApplication, &product_, 1, 0));
  }
  void TearDown() override {
    QzControl::ClearSetting("UTxUtil.ServerHostExe");
    product_.Release();
    // A result of 0 shows that the test left no reference to the server Application behind. It is
    // asked before the base class shuts the framework down.
    EXPECT_EQ(0u, server_->Release());
    VbaDocumentsFixture::TearDown();
  }
  // Through the private factory, as the framework makes it.
  CComPtr<IUnknown> Create() {
    CComQIPtr<_IQzPandeliPvtFactory> factory(factory_);
    CComPtr<IUnknown> made;
    EXPECT_EQ(S_OK, factory->CreateVbaApplication(&made));
    return made;
  }
  static DISPID IdOf(IDispatch* object, const wchar_t* name) {
    // The result of the call is not looked at: an unknown name shows as DISPID_UNKNOWN, which is
    // also the starting value.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
  }

  TalmarisServerObject* server_ = nullptr;
  CComPtr<ITypeInfo> product_;
};

TEST_F(VbaApplicationObject, TheFactoryMakesItAndItAnswersItsFaces) {
  CComQIPtr<_IQzPandeliPvtFactory> factory(factory_);
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(E_INVALIDARG, factory->CreateVbaApplication(nullptr));
  CComPtr<IUnknown> made = Create();
  ASSERT_NE(nullptr, made);
  struct Row {
    const IID* iid;
    HRESULT expected;
  } rows[] = {{&IID_VbaApplication, S_OK},
              {&IID_IDispatch, S_OK},
              {&IID_IProvideClassInfo, S_OK},
              {&IID_IUnknown, S_OK},
              {&IID__IQzObjectSupport, E_NOINTERFACE},
              {&IID_Application, E_NOINTERFACE}};
  for (const Row& row : rows) {
    // Starts as a pointer that is neither null nor an object, so a refusal that clears it can be
    // told from one that leaves it alone.
    void* face = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(row.expected, made->QueryInterface(*row.iid, &face));
    if (SUCCEEDED(row.expected)) {
      // A successful query added a reference, which is given back here so that the object can go
      // at the end of the test.
      static_cast<IUnknown*>(face)->Release();
    } else {
      EXPECT_EQ(nullptr, face);
    }
  }
  EXPECT_EQ(E_INVALIDARG, made->QueryInterface(IID_IDispatch, nullptr));
}

TEST_F(VbaApplicationObject, NamesComeFromTheFrameworksInformationAndInvokeFromTheProducts) {
  CComPtr<ITypeInfo> renaming;
  // Attach takes over the reference the object was born with. Member 1 gets a new name, and the
  // false keeps ITypeInfo2 hidden, so the information is used through ITypeInfo.
  renaming.Attach(new RenamingTypeInfo(product_, 1, L"HostApplication", false));
  QzVba::Host::SetAppTypeInfo(1, 0, renaming);
  CComQIPtr<IDispatch> application(Create());
  ASSERT_NE(nullptr, application);
  EXPECT_EQ(static_cast<ITypeInfo*>(renaming), CQzVbaApplication::DispatchTypeInfo());
  EXPECT_EQ(1, IdOf(application, L"HostApplication"));
  // The product's own name for member 1 must be gone: names are looked up in the framework's
  // information alone, while the call by id 1 below still reaches the product's property.
  EXPECT_EQ(DISPID_UNKNOWN, IdOf(application, L"Application"));
  CComVariant result;
  ASSERT_EQ(S_OK, QzTest::ById(application, 1, DISPATCH_PROPERTYGET, {}, &result));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  CComPtr<IUnknown> identity, running;
  // COM identity is decided by the IUnknown pointer. The property hands out an IDispatch, so both
  // objects are asked for IUnknown before they are compared.
  result.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  server_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&running));
  EXPECT_EQ(running, identity);
  // GetTypeInfo hands out the product's information.
  CComPtr<ITypeInfo> handed;
  ASSERT_EQ(S_OK, application->GetTypeInfo(0, LOCALE_USER_DEFAULT, &handed));
  EXPECT_EQ(product_, handed);
}

TEST_F(VbaApplicationObject, WithoutTheFrameworksInformationTheInterfacesOwnNames) {
  QzVba::Host::SetAppTypeInfo(1, 0, nullptr);
  {
    // The inner block ends the life of this application object, because the check after it needs
    // the last instance to be gone.
    CComQIPtr<IDispatch> application(Create());
    // The product's information does not answer ITypeInfo2: the ITypeInfo path.
    EXPECT_EQ(static_cast<ITypeInfo*>(product_), CQzVbaApplication::DispatchTypeInfo());
    // The lower-case name finds member 1 as well, so the lookup does not depend on case.
    EXPECT_EQ(1, IdOf(application, L"application"));
    EXPECT_EQ(2, IdOf(application, L"ServerApplication"));
  }
  // Freed with the last instance and loaded again by the next.
  EXPECT_EQ(nullptr, CQzVbaApplication::DispatchTypeInfo());
  // An implementation information that answers ITypeInfo2 is taken through it.
  using Statics = XDispatchStatics<VbaApplication>;
  ASSERT_EQ(nullptr, Statics::typeInfo);
  auto* extended = new RenamingTypeInfo(product_, 2, L"Server", true);
  // The static takes over the count of 1 from new, so extended is not released here. It must be
  // set before Create, since the next instance picks its information up from the statics.
  Statics::typeInfo = extended;  // the class statics' reference
  CComQIPtr<IDispatch> application(Create());
  // The cast goes through ITypeInfo2 to ITypeInfo, the same path by which the wrapper answers
  // QueryInterface, so the addresses can be compared.
  EXPECT_EQ(static_cast<ITypeInfo*>(static_cast<ITypeInfo2*>(extended)), CQzVbaApplication::DispatchTypeInfo());
  EXPECT_EQ(2, IdOf(application, L"Server"));
}

TEST_F(VbaApplicationObject, ServerApplicationOnlyInTheServerHost) {
  CComQIPtr<VbaApplication> application(Create());
  ASSERT_NE(nullptr, application);
  CComPtr<TalmarisServerObject> server;
  // The setting is not made yet, so the server object is refused and the out pointer stays null,
  // while get_Application works in the same state.
  EXPECT_EQ(E_FAIL, application->get_ServerApplication(&server));
  EXPECT_EQ(nullptr, server);
  CComPtr<Application> running;
  EXPECT_EQ(S_OK, application->get_Application(&running));
  EXPECT_NE(nullptr, running);
  // Turns the process into the server host as far as this property is concerned. TearDown clears
  // the setting again, so the other tests start without it.
  QzControl::SetSetting("UTxUtil.ServerHostExe", "1");
  ASSERT_EQ(S_OK, application->get_ServerApplication(&server));
  EXPECT_EQ(server_, server);
  EXPECT_EQ(E_INVALIDARG, application->get_ServerApplication(nullptr));
}

TEST_F(VbaApplicationObject, ClassInformationIsTheSameEachTime) {
  CComQIPtr<IProvideClassInfo> provider(Create());
  ASSERT_NE(nullptr, provider);
  CComPtr<ITypeInfo> first, second;
  ASSERT_EQ(S_OK, provider->GetClassInfo(&first));
  ASSERT_EQ(S_OK, provider->GetClassInfo(&second));
  // Compares the pointers, not the contents: the second call must hand out the same object as the
  // first.
  EXPECT_EQ(first, second);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, first->GetTypeAttr(&attr));
  EXPECT_EQ(TKIND_COCLASS, attr->typekind);
  EXPECT_EQ(CLSID_VbaApplicationClass, attr->guid);
  // The attributes belong to the type information and go back to it once both fields have been
  // read.
  first->ReleaseTypeAttr(attr);
  EXPECT_EQ(E_INVALIDARG, provider->GetClassInfo(nullptr));
}

}  // namespace
