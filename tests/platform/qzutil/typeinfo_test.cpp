// ITypeLib / ITypeInfo served from the generated tables of the test type library.
#include "test_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The reference count of an object without changing it.
ULONG Refs(IUnknown* p) {
  // Release returns the count left after dropping the reference just added, which is the count
  // before the call.
  p->AddRef();
  return p->Release();
}

// Opens the test library for each test and closes it again. Type infos obtained through Of, or
// pushed into infos by a test, belong to the fixture; everything else a test receives it must
// release itself, or the count check in TearDown fails.
class TypeInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QzTypeLib::GetTypeLib(LIBID_QzTestLib, 1, 0, &lib), S_OK);
    // The baseline is taken before a test asks for anything, so that TearDown can compare against
    // it.
    libRefs = Refs(lib);
  }
  void TearDown() override {
    // These go first, so that references they may hold on the library are gone before the counts
    // are compared.
    for (ITypeInfo* info : infos) info->Release();
    // Everything handed out was counted and is released again.
    EXPECT_EQ(Refs(lib), libRefs);
    lib->Release();
  }

  // The returned pointer is borrowed: the fixture releases it, and tests must not. Asking twice
  // for one type stores two references, and both are released.
  ITypeInfo* Of(REFGUID guid) {
    ITypeInfo* info = nullptr;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, &info), S_OK);
    if (info) infos.push_back(info);
    return info;
  }

  // The FUNCDESC of the member named name with the given invoke kind.
  FUNCDESC* Func(ITypeInfo* info, const wchar_t* name, INVOKEKIND kind = INVOKE_FUNC) {
    // GetIDsOfNames takes non-const strings but only reads them, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    MEMBERID id = MEMBERID_NIL;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << "no member " << name;
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    // Copied out, because attr is invalid once it is released.
    const WORD funcs = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    // The get, put and putref of a property share one id, so the id alone does not pick a
    // description; the invoke kind must match too. The match is returned unreleased and the caller
    // must pass it to ReleaseFuncDesc, while the others are released here.
    for (UINT i = 0; i < funcs; ++i) {
      FUNCDESC* fd = nullptr;
      EXPECT_EQ(info->GetFuncDesc(i, &fd), S_OK);
      if (fd->memid == id && fd->invkind == kind) return fd;
      info->ReleaseFuncDesc(fd);
    }
    ADD_FAILURE() << "no FUNCDESC for " << name;
    return nullptr;
  }

  // The name of the type a VT_USERDEFINED TYPEDESC refers to.
  std::wstring RefName(ITypeInfo* from, const TYPEDESC& td) {
    EXPECT_EQ(td.vt, VT_USERDEFINED);
    ITypeInfo* ref = nullptr;
    // An HREFTYPE has meaning only for the type info that issued it, which is why from is needed.
    EXPECT_EQ(from->GetRefTypeInfo(td.hreftype, &ref), S_OK);
    if (!ref) return L"";
    BSTR name = nullptr;
    ref->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    std::wstring s = name ? name : L"";
    SysFreeString(name);
    ref->Release();
    return s;
  }

  // Returns the member's name followed by its parameter names. The array has eight places, so max
  // must not exceed 8; a smaller max cuts the list short.
  std::vector<std::wstring> Names(ITypeInfo* info, MEMBERID id, UINT max = 8) {
    BSTR names[8] = {};
    UINT got = 0;
    EXPECT_EQ(info->GetNames(id, names, max, &got), S_OK);
    std::vector<std::wstring> out;
    for (UINT i = 0; i < got; ++i) {
      out.emplace_back(names[i]);
      // The strings were allocated for the caller, so each is freed after it is copied.
      SysFreeString(names[i]);
    }
    return out;
  }

  ITypeLib* lib = nullptr;
  ULONG libRefs = 0;
  std::vector<ITypeInfo*> infos;
};

TEST_F(TypeInfo, Library) {
  EXPECT_EQ(lib->GetTypeInfoCount(), 11u);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_QzTestLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  // SetUp asked for version 1.0 and got 1.2: a newer minor version satisfies an older request.
  EXPECT_EQ(attr->wMinorVerNum, 2);
  EXPECT_EQ(attr->syskind, SYS_WIN64);
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr;
  // Index -1 stands for the library itself, not for one of its types.
  EXPECT_EQ(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"QzTestLib");
  SysFreeString(name);

  // Every type knows its place in the library.
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
    ITypeLib* container = nullptr;
    // Starts at a value beyond the 11 types, so an index that was never written would be caught.
    UINT index = 99;
    EXPECT_EQ(info->GetContainingTypeLib(&container, &index), S_OK);
    EXPECT_EQ(container, lib);
    EXPECT_EQ(index, i);
    // GetContainingTypeLib returned a counted reference, which would otherwise upset the check in
    // TearDown.
    container->Release();
    TYPEKIND kind;
    TYPEATTR* ta = nullptr;
    info->GetTypeAttr(&ta);
    // The kind read straight from the library must agree with the one in the type's own
    // attributes.
    EXPECT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, ta->typekind);
    info->ReleaseTypeAttr(ta);
    info->Release();
  }
  ITypeInfo* none = nullptr;
  // With 11 types the last index is 10, so 11 is the first one past the end.
  EXPECT_EQ(lib->GetTypeInfo(11, &none), TYPE_E_ELEMENTNOTFOUND);
  // IDispatch is used by the library's interfaces but is not a type described in it.
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IDispatch, &none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(none, nullptr);
}

TEST_F(TypeInfo, LibraryVersionsAndIds) {
  // The major version must be equal and the minor one at least as high as requested. The library
  // is 1.2, so 1.0 and 1.2 are served, while 1.3 and 2.0 are reported as not registered. An
  // unknown type in a known library gets a different error.
  struct {
    const char* what;
    GUID libid;
    IID iid;
    WORD major, minor;
    HRESULT hr;
  } cases[] = {
      {"older minor asked", LIBID_QzTestLib, IID_IQzTestItem, 1, 0, S_OK},
      {"exact version", LIBID_QzTestLib, IID_IQzTestItem, 1, 2, S_OK},
      {"newer minor asked", LIBID_QzTestLib, IID_IQzTestItem, 1, 3, TYPE_E_LIBNOTREGISTERED},
      {"other major", LIBID_QzTestLib, IID_IQzTestItem, 2, 0, TYPE_E_LIBNOTREGISTERED},
      {"unknown library", IID_IQzTestItem, IID_IQzTestItem, 1, 0, TYPE_E_LIBNOTREGISTERED},
      {"unknown type", LIBID_QzTestLib, IID_IUnknown, 1, 0, TYPE_E_ELEMENTNOTFOUND},
      {"a dispinterface", LIBID_QzTestLib, DIID_DQzTestEvents, 1, 0, S_OK},
      {"a coclass", LIBID_QzTestLib, CLSID_QzTestObject, 1, 0, S_OK},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts non-null, so a failing call has to clear it. The check below depends on that, and so
    // does the Release, which must not run on this value.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(QzTypeLib::GetTypeInfo(c.libid, c.iid, &info, c.major, c.minor), c.hr);
    EXPECT_EQ(info != nullptr, SUCCEEDED(c.hr));
    if (info) info->Release();
  }
  EXPECT_EQ(QzTypeLib::GetTypeInfo(LIBID_QzTestLib, IID_IQzTestItem, nullptr, 1, 0), E_INVALIDARG);
}

TEST_F(TypeInfo, TypeAttributes) {
  // A dual interface is listed as TKIND_DISPATCH, with the seven IUnknown and IDispatch slots
  // ahead of its members. IQzTestObject2 counts its base's members too, so it has 28 functions and
  // 35 slots. The plain vtable interface has 3 + 2 = 5 slots, the dispinterface just the seven of
  // IDispatch, and a coclass none.
  struct {
    const char* what;
    GUID guid;
    TYPEKIND kind;
    WORD flags;
    WORD funcs, vars, impls, vtableSlots;
  } cases[] = {
      {"dual interface", IID_IQzTestObject, TKIND_DISPATCH,
       TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, 27, 0, 0, 7 + 27},
      {"dual interface with a dual base", IID_IQzTestObject2, TKIND_DISPATCH,
       TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, 28, 0, 1, 7 + 28},
      {"hidden collection", IID_IQzTestCollection, TKIND_DISPATCH,
       TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, 3, 0, 0, 10},
      {"nonextensible item", IID_IQzTestItem, TKIND_DISPATCH,
       TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FNONEXTENSIBLE, 3, 0, 0, 10},
      {"vtable interface", IID_IQzTestSink, TKIND_INTERFACE, TYPEFLAG_FOLEAUTOMATION, 2, 0, 0, 5},
      {"dispinterface", DIID_DQzTestEvents, TKIND_DISPATCH,
       TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE, 2, 1, 0, 7},
      {"coclass", CLSID_QzTestObject, TKIND_COCLASS, TYPEFLAG_FCANCREATE, 0, 0, 4, 0},
      {"noncreatable hidden coclass", CLSID_QzTestItem, TKIND_COCLASS, TYPEFLAG_FHIDDEN, 0, 0, 1, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ITypeInfo* info = Of(c.guid);
    ASSERT_NE(info, nullptr);
    TYPEATTR* a = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a->guid, c.guid);
    EXPECT_EQ(a->typekind, c.kind);
    EXPECT_EQ(a->wTypeFlags, c.flags);
    EXPECT_EQ(a->cFuncs, c.funcs);
    EXPECT_EQ(a->cVars, c.vars);
    EXPECT_EQ(a->cImplTypes, c.impls);
    // The size is in bytes: 34 slots of 8 bytes make 272.
    EXPECT_EQ(a->cbSizeVft, c.vtableSlots * sizeof(void*));
    EXPECT_EQ(a->memidConstructor, MEMBERID_NIL);
    info->ReleaseTypeAttr(a);
  }
}

// A late-bound client sees a member without its HRESULT: the [retval] parameter becomes the result
// and drops out of the parameter list.
TEST_F(TypeInfo, DualMembersAsClientsSeeThem) {
  ITypeInfo* info = Of(IID_IQzTestObject);
  {
    FUNCDESC* fd = Func(info, L"Add");
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->memid, 1);
    EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
    EXPECT_EQ(fd->callconv, CC_STDCALL);
    // Add comes right after the seven IUnknown and IDispatch methods, at byte 56 with 8-byte
    // pointers.
    EXPECT_EQ(fd->oVft, 7 * static_cast<SHORT>(sizeof(void*)));
    ASSERT_EQ(fd->cParams, 2);  // the [retval] is the result
    EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_I4);
    EXPECT_EQ(fd->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FIN);
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_I4);
    info->ReleaseFuncDesc(fd);
  }
  {
    FUNCDESC* fd = Func(info, L"Swap");
    ASSERT_EQ(fd->cParams, 2);
    const TYPEDESC& a = fd->lprgelemdescParam[0].tdesc;
    // An [in, out] argument travels by address, so its type is a pointer and lptdesc gives the
    // type pointed to.
    EXPECT_EQ(a.vt, VT_PTR);
    EXPECT_EQ(a.lptdesc->vt, VT_I4);
    EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
    EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_BSTR);
    // With no [retval] parameter there is no result to report.
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_VOID);
    info->ReleaseFuncDesc(fd);
  }
  {
    FUNCDESC* fd = Func(info, L"Defaults");
    ASSERT_EQ(fd->cParams, 5);
    struct {
      // The declared type of each parameter and the type its default is stored in. They differ
      // twice: the enum is a user-defined type with a VT_I4 default, and the VARIANT holds a
      // VT_R8.
      VARTYPE type, value;
    } expected[] = {{VT_I4, VT_I4}, {VT_BSTR, VT_BSTR}, {VT_BOOL, VT_BOOL}, {VT_USERDEFINED, VT_I4},
                    {VT_VARIANT, VT_R8}};
    for (int i = 0; i < 5; ++i) {
      const ELEMDESC& e = fd->lprgelemdescParam[i];
      EXPECT_EQ(e.tdesc.vt, expected[i].type);
      EXPECT_EQ(e.paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
      // PARAMFLAG_FHASDEFAULT promises this pointer, and the next line reads through it, so the
      // test stops here if it is null.
      ASSERT_NE(e.paramdesc.pparamdescex, nullptr);
      EXPECT_EQ(e.paramdesc.pparamdescex->varDefaultValue.vt, expected[i].value);
    }
    EXPECT_STREQ(fd->lprgelemdescParam[1].paramdesc.pparamdescex->varDefaultValue.bstrVal, L"dflt");
    EXPECT_EQ(fd->lprgelemdescParam[2].paramdesc.pparamdescex->varDefaultValue.boolVal, VARIANT_TRUE);
    EXPECT_EQ(fd->lprgelemdescParam[3].paramdesc.pparamdescex->varDefaultValue.lVal, kQzTestGreen);
    EXPECT_EQ(RefName(info, fd->lprgelemdescParam[3].tdesc), L"QzTestColorEnum");
    info->ReleaseFuncDesc(fd);
  }
  {
    FUNCDESC* fd = Func(info, L"Describe");
    // Optional but with no default: neither the flag nor the default's description may be present.
    EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
    EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.pparamdescex, nullptr);
    info->ReleaseFuncDesc(fd);
  }
  {
    FUNCDESC* fd = Func(info, L"Child", INVOKE_PROPERTYGET);
    EXPECT_EQ(fd->cParams, 0);
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_PTR);
    // The result is a pointer to a user-defined type, so one level is followed before the name is
    // looked up.
    EXPECT_EQ(RefName(info, *fd->elemdescFunc.tdesc.lptdesc), L"IQzTestItem");
    info->ReleaseFuncDesc(fd);
    // The putref has the same name as the get, and only the invoke kind tells them apart. The
    // first description is released before fd is used again.
    fd = Func(info, L"Child", INVOKE_PROPERTYPUTREF);
    EXPECT_EQ(fd->memid, 10);
    EXPECT_EQ(fd->cParams, 1);
    info->ReleaseFuncDesc(fd);
  }
  {
    FUNCDESC* fd = Func(info, L"Sum");
    // For an array, lptdesc describes the element type.
    EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_SAFEARRAY);
    EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_R8);
    info->ReleaseFuncDesc(fd);
    fd = Func(info, L"Fill");
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_SAFEARRAY);
    EXPECT_EQ(fd->elemdescFunc.tdesc.lptdesc->vt, VT_BSTR);
    info->ReleaseFuncDesc(fd);
    fd = Func(info, L"Numbers");
    EXPECT_EQ(fd->wFuncFlags, FUNCFLAG_FHIDDEN);
    info->ReleaseFuncDesc(fd);
  }
  FUNCDESC* none = reinterpret_cast<FUNCDESC*>(1);
  // The 27 functions have indexes 0 to 26, so 27 is the first one refused, and the out pointer
  // must be cleared.
  EXPECT_EQ(info->GetFuncDesc(27, &none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(none, nullptr);
}

TEST_F(TypeInfo, CollectionShape) {
  ITypeInfo* info = Of(IID_IQzTestCollection);
  FUNCDESC* item = Func(info, L"Item", INVOKE_PROPERTYGET);
  // DISPID_VALUE marks the default member, which a client calls when it names none, as in
  // collection(1).
  EXPECT_EQ(item->memid, DISPID_VALUE);
  ASSERT_EQ(item->cParams, 1);
  EXPECT_EQ(item->lprgelemdescParam[0].tdesc.vt, VT_VARIANT);
  info->ReleaseFuncDesc(item);
  FUNCDESC* newEnum = Func(info, L"_NewEnum", INVOKE_PROPERTYGET);
  // Clients that loop over a collection ask for its enumerator by this fixed id, not by name.
  EXPECT_EQ(newEnum->memid, DISPID_NEWENUM);
  EXPECT_EQ(newEnum->wFuncFlags, FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN);
  EXPECT_EQ(newEnum->elemdescFunc.tdesc.vt, VT_UNKNOWN);
  info->ReleaseFuncDesc(newEnum);
}

TEST_F(TypeInfo, VtableInterfaceKeepsItsSignature) {
  ITypeInfo* info = Of(IID_IQzTestSink);
  FUNCDESC* fd = Func(info, L"OnQuery");
  EXPECT_EQ(fd->funckind, FUNC_PUREVIRTUAL);
  // Three IUnknown methods come first and OnQuery is the second method of its own, which makes
  // slot 4.
  EXPECT_EQ(fd->oVft, 4 * static_cast<SHORT>(sizeof(void*)));
  // A vtable caller needs the true signature, so the HRESULT stays the return type and the
  // [retval] stays a parameter, unlike in the dual interfaces.
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT);
  ASSERT_EQ(fd->cParams, 2);
  EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.vt, VT_PTR);
  EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_BOOL);
  EXPECT_EQ(fd->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  info->ReleaseFuncDesc(fd);
  // Not dispatchable: no late-bound call reaches it.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(info->Invoke(info, 0x60020000, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST_F(TypeInfo, DispinterfaceMembersAndProperties) {
  ITypeInfo* info = Of(DIID_DQzTestEvents);
  FUNCDESC* fd = Func(info, L"OnClose");
  // The ids of a dispinterface cover methods and properties together: 1 is the property Level, 2
  // is OnClose and 3 is OnRename.
  EXPECT_EQ(fd->memid, 2);
  EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_VOID);
  ASSERT_EQ(fd->cParams, 2);
  EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_DISPATCH);
  EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.vt, VT_PTR);
  EXPECT_EQ(fd->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FOUT);
  info->ReleaseFuncDesc(fd);
  VARDESC* vd = nullptr;
  // A dispinterface property is described as a variable, not as a get and put pair of functions.
  ASSERT_EQ(info->GetVarDesc(0, &vd), S_OK);
  EXPECT_EQ(vd->memid, 1);
  EXPECT_EQ(vd->varkind, VAR_DISPATCH);
  EXPECT_EQ(vd->elemdescVar.tdesc.vt, VT_I4);
  info->ReleaseVarDesc(vd);
  EXPECT_EQ(Names(info, 1), std::vector<std::wstring>{L"Level"});
  EXPECT_EQ(Names(info, 3), (std::vector<std::wstring>{L"OnRename", L"OldName", L"NewName"}));
}

TEST_F(TypeInfo, EnumConstants) {
  ITypeInfo* info = nullptr;
  // The enum is looked up by name, since no GUID constant for it is used here. The loop ends as
  // soon as info is set.
  for (UINT i = 0; i < lib->GetTypeInfoCount() && !info; ++i) {
    BSTR name = nullptr;
    lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr);
    if (std::wstring(name) == L"QzTestColorEnum") lib->GetTypeInfo(i, &info);
    SysFreeString(name);
  }
  ASSERT_NE(info, nullptr);
  // Handed to the fixture only after the null check, because TearDown calls Release on every
  // entry.
  infos.push_back(info);
  TYPEATTR* a = nullptr;
  info->GetTypeAttr(&a);
  EXPECT_EQ(a->typekind, TKIND_ENUM);
  ASSERT_EQ(a->cVars, 7);
  info->ReleaseTypeAttr(a);
  // Kept in declaration order, which the index follows. Blue and All share the value 0x11, so they
  // can be told apart only by member id and name. Negative constants must stay signed.
  const LONG values[] = {0, 0x10, 0x11, 0x11, 0x03000100, -5, -1};
  const wchar_t* names[] = {L"kQzTestRed", L"kQzTestGreen", L"kQzTestBlue", L"kQzTestAll",
                            L"kQzTestObjectType", L"kQzTestNegative", L"kQzTestHigh"};
  for (UINT i = 0; i < 7; ++i) {
    VARDESC* vd = nullptr;
    ASSERT_EQ(info->GetVarDesc(i, &vd), S_OK);
    EXPECT_EQ(vd->varkind, VAR_CONST);
    ASSERT_EQ(vd->lpvarValue->vt, VT_I4);
    EXPECT_EQ(vd->lpvarValue->lVal, values[i]);
    EXPECT_EQ(Names(info, vd->memid), std::vector<std::wstring>{names[i]});
    info->ReleaseVarDesc(vd);
  }
  // Checks at compile time that the enum in the header has the same values as the type library.
  static_assert(kQzTestHigh == -1 && kQzTestAll == 0x11 && kQzTestObjectType == 0x03000100);
}

TEST_F(TypeInfo, NamesAndDocumentation) {
  ITypeInfo* info = Of(IID_IQzTestObject);
  EXPECT_EQ(Names(info, 1), (std::vector<std::wstring>{L"Add", L"A", L"B"}));
  // Room for two names cuts off "B", and the call still succeeds.
  EXPECT_EQ(Names(info, 1, 2), (std::vector<std::wstring>{L"Add", L"A"}));
  EXPECT_EQ(Names(info, 8), std::vector<std::wstring>{L"Number"});  // the get, without its retval
  EXPECT_EQ(Names(info, 9), (std::vector<std::wstring>{L"Cell", L"Row", L"Column"}));
  BSTR names[2];
  // Starts at 5, so a 0 afterwards proves that the failing call reset it.
  UINT got = 5;
  EXPECT_EQ(info->GetNames(999, names, 2, &got), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(got, 0u);

  BSTR name = nullptr;
  // MEMBERID_NIL asks for the name of the type itself, not of a member.
  EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"IQzTestObject");
  SysFreeString(name);
  EXPECT_EQ(info->GetDocumentation(12, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"Color");
  SysFreeString(name);
  EXPECT_EQ(info->GetDocumentation(999, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfo, CoclassInterfaces) {
  ITypeInfo* info = Of(CLSID_QzTestObject);
  // In the order of the coclass: its default interface, a further one, then the default event
  // source and a further source. FSOURCE marks interfaces that the object calls rather than
  // implements.
  struct {
    IID iid;
    INT flags;
  } expected[] = {
      {IID_IQzTestObject, IMPLTYPEFLAG_FDEFAULT},
      {IID_IQzTestObject2, 0},
      {DIID_DQzTestEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
      {IID_IQzTestSink, IMPLTYPEFLAG_FSOURCE},
  };
  for (UINT i = 0; i < 4; ++i) {
    HREFTYPE ref = 0;
    INT flags = -1;
    // Reaching an implemented interface takes two steps: the index gives a reference, and
    // GetRefTypeInfo turns that into a type info which must be released.
    ASSERT_EQ(info->GetRefTypeOfImplType(i, &ref), S_OK);
    EXPECT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(flags, expected[i].flags);
    ITypeInfo* impl = nullptr;
    ASSERT_EQ(info->GetRefTypeInfo(ref, &impl), S_OK);
    TYPEATTR* a = nullptr;
    impl->GetTypeAttr(&a);
    EXPECT_EQ(a->guid, expected[i].iid);
    impl->ReleaseTypeAttr(a);
    impl->Release();
  }
  HREFTYPE ref = 0;
  INT flags = 0;
  // The coclass lists four interfaces, so index 4 is the first past the end for both calls.
  EXPECT_EQ(info->GetRefTypeOfImplType(4, &ref), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info->GetImplTypeFlags(4, &flags), TYPE_E_ELEMENTNOTFOUND);

  // An interface's base in the same library is its implemented type.
  ITypeInfo* derived = Of(IID_IQzTestObject2);
  ASSERT_EQ(derived->GetRefTypeOfImplType(0, &ref), S_OK);
  ITypeInfo* base = nullptr;
  ASSERT_EQ(derived->GetRefTypeInfo(ref, &base), S_OK);
  // Pointers are compared, so the library must give out the same object for the same type. Of adds
  // a reference owned by the fixture, while the one in base is released separately.
  EXPECT_EQ(base, Of(IID_IQzTestObject));
  base->Release();
  // IQzTestObject has no base in this library, so it lists no implemented type at all.
  EXPECT_EQ(Of(IID_IQzTestObject)->GetRefTypeOfImplType(0, &ref), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfo, IdsOfNamesOnTheTypeInfo) {
  ITypeInfo* info = Of(IID_IQzTestObject2);
  // The first name is the member and the others are its parameters, matched without regard to
  // case. "color" therefore gives 3, its zero-based place in Defaults, and not 12, the id of the
  // property Color.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"DEFAULTS"), const_cast<LPOLESTR>(L"color"),
                      const_cast<LPOLESTR>(L"Result")};
  MEMBERID ids[3] = {};
  // The [retval] is no parameter a client can name.
  EXPECT_EQ(info->GetIDsOfNames(names, 3, ids), DISP_E_UNKNOWNNAME);
  // Names that were found keep their ids although the call fails; only the unknown one becomes
  // MEMBERID_NIL.
  EXPECT_EQ(ids[0], 5);
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(ids[2], MEMBERID_NIL);
  LPOLESTR twice[] = {const_cast<LPOLESTR>(L"twice")};
  EXPECT_EQ(info->GetIDsOfNames(twice, 1, ids), S_OK);
  EXPECT_EQ(ids[0], 30);
}

}  // namespace

namespace {

// Every member of every type of the library is found by its DISPID (its name comes back), and ids
// next to them that no member has are not: the id table must separate each id from the others.
TEST_F(TypeInfo, EveryMemberIdIsFoundAndNoOtherIs) {
  const UINT types = lib->GetTypeInfoCount();
  ASSERT_GT(types, 0u);
  for (UINT t = 0; t < types; ++t) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, lib->GetTypeInfo(t, &info));
    // Stored before the next ASSERT can leave the test, so the reference is released in any case.
    infos.push_back(info);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    // An id may appear more than once, since the get and put of a property share one; the search
    // below does not mind.
    std::vector<MEMBERID> ids;
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      FUNCDESC* desc = nullptr;
      ASSERT_EQ(S_OK, info->GetFuncDesc(f, &desc));
      ids.push_back(desc->memid);
      info->ReleaseFuncDesc(desc);
    }
    for (UINT v = 0; v < attr->cVars; ++v) {
      VARDESC* desc = nullptr;
      ASSERT_EQ(S_OK, info->GetVarDesc(v, &desc));
      ids.push_back(desc->memid);
      info->ReleaseVarDesc(desc);
    }
    info->ReleaseTypeAttr(attr);
    // Asks for a single name, so a member with parameters also reports a count of 1. The string
    // starts as null, which makes freeing it after a failed call harmless.
    auto named = [&](MEMBERID id) {
      BSTR name = nullptr;
      UINT count = 0;
      const HRESULT hr = info->GetNames(id, &name, 1, &count);
      SysFreeString(name);
      return hr == S_OK && count == 1;
    };
    for (MEMBERID id : ids) EXPECT_TRUE(named(id)) << "type " << t << " id " << id;
    for (MEMBERID id : ids) {
      // The neighbours differ by one, in a single high bit, or by 0x10000, which leaves the low 16
      // bits the same. For id 1 they are 2, 0, 0x40000001 and 0x10001, so a table that compared
      // only part of an id would find one of them.
      for (MEMBERID other : {id + 1, id - 1, id ^ 0x40000000, id + 0x10000}) {
        // A neighbour may be a real member itself, as 2 is next to 1 in the event interface, and
        // is then skipped.
        if (std::find(ids.begin(), ids.end(), other) != ids.end()) continue;
        EXPECT_FALSE(named(other)) << "type " << t << " id " << other;
      }
    }
  }
}

}  // namespace
