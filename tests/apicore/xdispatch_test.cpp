/*
 * Drives an API object built on XDispatchT3 early-bound, late-bound by name and through its
 * separate faces. The tests get the object from NewItem, which hands over one reference that the
 * test must release, and IdOf turns a name into the DISPID that Invoke needs. Each item has its
 * own name string, while XDispatchStatics<IQzTestItem> belongs to the interface and is freed with
 * the last instance. An item left unreleased by one test would therefore upset the checks for
 * empty statics in another. The remaining tests cover lazy members and registration of the
 * library.
 */
#include <gtest/gtest.h>

#include <QzTest.h>

#include "apiids.h"
#include "pandelimodule.h"
#include "apiobject.h"
#include "qzcontrol.h"
#include "xdispatch.h"
#include "xobjectsupport.h"

namespace {

// An API object composed as most classes are: XUnknown, the object-support face, the dispatch face.
class CQzTestItem : public XUnknown, public XObjectSupport, public XDispatchT3<IQzTestItem> {
 public:
  CQzTestItem() : XUnknown(nullptr), XObjectSupport(this) {}

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    // The object has several bases, so the conversion picks the dispatch face before the table is
    // built. Both IIDs then yield one address, which the identity test compares.
    IQzTestItem* dispatch = this;
    return QzFindFace(riid, ppv,
                      {{&IID_IQzTestItem, dispatch},
                       {&IID_IDispatch, dispatch},
                       {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)}});
  }
  const IID& PrimaryType() override { return IID_IQzTestItem; }
  ULONG TypeInfoId() override { return ApiTypeInfoId(IID_IQzTestItem, s_typeInfoId); }
  XUnknown* GetXUnknown() override { return this; }

  // The caller owns the new string; the late-bound test frees it with VariantClear.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    QZ_CHECK_OUT(name);
    *name = SysAllocString(m_name.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    // A null BSTR counts as an empty string in COM, but std::wstring cannot be assigned from a
    // null pointer.
    m_name = name ? name : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override {
    QZ_CHECK_OUT(value);
    *value = 42;
    return S_OK;
  }

 private:
  // Static, so every instance passes the same variable to ApiTypeInfoId.
  static inline ULONG s_typeInfoId = 0xFFFFFFFF;
  std::wstring m_name;
};

// EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
// returns one.
IQzTestItem* NewItem() {
  IQzTestItem* item = nullptr;
  EXPECT_EQ(QzCreateApiObject<CQzTestItem>(&item), S_OK);
  return item;
}

DISPID IdOf(IDispatch* d, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames takes non-const strings although it only reads them, hence the cast.
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << "name";
  return id;
}

}  // namespace

TEST(XDispatchT3, FacesShareOneIdentityAndOneCount) {
  IQzTestItem* item = NewItem();
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(static_cast<IDispatch*>(item), dispatch);

  _IQzObjectSupport* support = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)), S_OK);
  // COM identity: asking any face for IUnknown must give the same pointer, even though the faces
  // themselves have different addresses.
  IUnknown* id1 = nullptr;
  IUnknown* id2 = nullptr;
  ASSERT_EQ(support->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id1)), S_OK);
  ASSERT_EQ(item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id2)), S_OK);
  EXPECT_EQ(id1, id2);
  // Returned here so that exactly three references remain for the counts below.
  id1->Release();
  id2->Release();

  // A non-null start value proves that the failed query itself writes null.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(item->QueryInterface(IID_IEnumVARIANT, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // Three references held through three faces; they all count against one object.
  EXPECT_EQ(support->Release(), 2u);
  EXPECT_EQ(dispatch->Release(), 1u);
  const int64_t before = QzControl::Live("api.objects");
  EXPECT_EQ(item->Release(), 0u);
  EXPECT_EQ(QzControl::Live("api.objects"), before - 1);
}

TEST(XDispatchT3, TypeInformationDescribesTheInterface) {
  IQzTestItem* item = NewItem();
  UINT count = 0;
  EXPECT_EQ(item->GetTypeInfoCount(nullptr), E_INVALIDARG);
  EXPECT_EQ(item->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(item->GetTypeInfo(0, 0, nullptr), E_INVALIDARG);

  ITypeInfo* first = nullptr;
  ITypeInfo* fifth = nullptr;
  ASSERT_EQ(item->GetTypeInfo(0, 0, &first), S_OK);
  // Index 5 and another locale succeed as well: neither argument is used to refuse the call, where
  // a usual IDispatch answers a non-zero index with DISP_E_BADINDEX.
  ASSERT_EQ(item->GetTypeInfo(5, 0x409, &fifth), S_OK);
  TYPEATTR* a = nullptr;
  TYPEATTR* b = nullptr;
  ASSERT_EQ(first->GetTypeAttr(&a), S_OK);
  ASSERT_EQ(fifth->GetTypeAttr(&b), S_OK);
  EXPECT_TRUE(a->guid == IID_IQzTestItem);
  EXPECT_TRUE(b->guid == IID_IQzTestItem);
  // A TYPEATTR belongs to the ITypeInfo that supplied it and must go back there before that object
  // is released.
  first->ReleaseTypeAttr(a);
  fifth->ReleaseTypeAttr(b);
  first->Release();
  fifth->Release();
  item->Release();
}

TEST(XDispatchT3, LateBoundCallsReachTheMethodsAndStaticsReload) {
  for (int round = 0; round < 2; ++round) {
    // Each round starts with no instance alive: the statics were freed and load again.
    EXPECT_EQ(XDispatchStatics<IQzTestItem>::liveInstances, 0u);
    EXPECT_EQ(XDispatchStatics<IQzTestItem>::nameMap, nullptr);
    IQzTestItem* item = NewItem();
    const DISPID name = IdOf(item, L"NAME");
    EXPECT_EQ(IdOf(item, L"value"), IdOf(item, L"Value"));

    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(L"Bracket");
    // A property put passes its new value as a named argument with the id DISPID_PROPERTYPUT, so
    // both counts in DISPPARAMS are 1.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams{&arg, &put, 1, 1};
    EXPECT_EQ(item->Invoke(name, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr), S_OK);
    // The caller still owns the argument. Freeing it before the read shows that the item kept its
    // own copy.
    VariantClear(&arg);

    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Script hosts often combine these flags because their syntax cannot tell a method call from a
    // property read.
    EXPECT_EQ(item->Invoke(name, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr,
                           nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_STREQ(result.bstrVal, L"Bracket");
    VariantClear(&result);
    EXPECT_NE(XDispatchStatics<IQzTestItem>::nameMap, nullptr);
    item->Release();
    EXPECT_EQ(XDispatchStatics<IQzTestItem>::typeInfo, nullptr);
  }
}

TEST(ApiObject, LazyMemberIsMadeOnceAndHandedOutWithAReference) {
  IQzTestItem* member = nullptr;
  int made = 0;
  auto create = [&](IQzTestItem** into) {
    ++made;
    return QzCreateApiObject<CQzTestItem>(into);
  };
  IQzTestItem* a = nullptr;
  IQzTestItem* b = nullptr;
  EXPECT_EQ(QzLazyMember(member, static_cast<IQzTestItem**>(nullptr), create), E_INVALIDARG);
  EXPECT_EQ(QzLazyMember(member, &a, create), S_OK);
  EXPECT_EQ(QzLazyMember(member, &b, create), S_OK);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  // Only the creation reference is left once a and b are released, so the count reaches zero.
  EXPECT_EQ(member->Release(), 0u);

  IQzTestItem* failed = nullptr;
  IQzTestItem* out = reinterpret_cast<IQzTestItem*>(1);
  EXPECT_EQ(QzLazyMember(failed, &out, [](IQzTestItem**) { return E_OUTOFMEMORY; }), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  // A creator that reports success but supplies no object is turned into E_FAIL.
  EXPECT_EQ(QzLazyMember(failed, &out, [](IQzTestItem**) { return S_OK; }), E_FAIL);
}

// What a script host sees end to end: the library registers itself, then an API object of it is
// driven by name alone.
TEST(XDispatchT3, RegisteredLibraryServesObjectsLateBound) {
  // Writes to the current user's registry, so the matching unregister at the end is needed to
  // restore it.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Talmaris.Application", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  if (key) RegCloseKey(key);

  IQzTestItem* item = NewItem();
  IDispatch* script = item;
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The odd capitals show that name lookup ignores case.
  EXPECT_EQ(script->Invoke(IdOf(script, L"vALUE"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                           nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);
  item->Release();

  EXPECT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Talmaris.Application", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}
