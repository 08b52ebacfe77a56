// The platform pieces the transactions stand on: the NameValueMap object and its Boolean read,
// objects out of VARIANT arguments, and the document API object with its refresh control.
#include <gtest/gtest.h>

#include <oleauto.h>

#include <memory>

#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qzmisc.h"
#include "qznamevaluemap.h"
#include "qzobjectsupport.h"
#include "qzprivateinterfaces.h"
#include "qztest_fakes.h"
#include "qztest_vtable.h"
#include "qzutil.h"
#include "rsedatabase.h"

namespace {

using QzTest::CallAtPosition;

ATL::CComPtr<NameValueMap> NewMap() {
  ATL::CComPtr<NameValueMap> map;
  EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&map));
  return map;
}

TEST(NameValueMap, KeepsNamesInOrderComparedExactly) {
  ATL::CComPtr<NameValueMap> map = NewMap();
  ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"Global"), ATL::CComVariant(true)));
  ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"Count"), ATL::CComVariant(static_cast<LONG>(3))));
  EXPECT_EQ(E_INVALIDARG, map->Add(ATL::CComBSTR(L"Global"), ATL::CComVariant(false))) << "already there";
  // put_Value adds a name that is missing, where Add refuses one that is present. "global" differs
  // from "Global" in case only and still counts as new, so it becomes the third entry.
  ASSERT_EQ(S_OK, map->put_Value(ATL::CComBSTR(L"global"), ATL::CComVariant(L"other name")));
  LONG count = 0;
  ASSERT_EQ(S_OK, map->get_Count(&count));
  EXPECT_EQ(3, count);
  ATL::CComBSTR name;
  ASSERT_EQ(S_OK, map->get_Name(3, &name));
  EXPECT_TRUE(name == L"global");
  // Emptied because CComBSTR's operator& would otherwise let the next call overwrite the string
  // without freeing it.
  name.Empty();
  EXPECT_EQ(E_INVALIDARG, map->get_Name(0, &name));
  EXPECT_EQ(E_INVALIDARG, map->get_Name(4, &name));

  ATL::CComVariant value;
  // The index may be a number or a text: a number is a position counted from 1, so 2 finds
  // "Count", while a text is looked up as a name.
  ASSERT_EQ(S_OK, map->get_Item(ATL::CComVariant(static_cast<LONG>(2)), &value));
  EXPECT_EQ(VT_I4, value.vt);
  EXPECT_EQ(3, value.lVal);
  value.Clear();
  ASSERT_EQ(S_OK, map->get_Item(ATL::CComVariant(L"Global"), &value));
  EXPECT_EQ(VT_BOOL, value.vt);
  value.Clear();
  // The lookup is as strict about letter case as the adding was, and a missing name is an error,
  // not an empty value.
  EXPECT_EQ(E_INVALIDARG, map->get_Item(ATL::CComVariant(L"GLOBAL"), &value));
  EXPECT_EQ(E_INVALIDARG, map->get_Value(ATL::CComBSTR(L"Missing"), &value));
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, map->get_Type(&type));
  EXPECT_EQ(kNameValueMapObject, type);
}

TEST(NameValueMap, AValueGivenByReferenceIsStoredByValue) {
  ATL::CComPtr<NameValueMap> map = NewMap();
  ATL::CComVariant number(static_cast<LONG>(5));
  // The VARIANT only points at number and owns nothing, so it needs no clearing.
  VARIANT byReference;
  byReference.vt = VT_BYREF | VT_VARIANT;
  byReference.pvarVal = &number;
  ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"N"), byReference));
  // Changing the source after Add shows that the map took a copy: the stored value stays 5 and its
  // type is plain VT_I4 with the by-reference flag gone. A stored pointer would read 6 now and
  // dangle once the caller's variable went.
  number = static_cast<LONG>(6);
  ATL::CComVariant stored;
  ASSERT_EQ(S_OK, map->get_Value(ATL::CComBSTR(L"N"), &stored));
  EXPECT_EQ(VT_I4, stored.vt);
  EXPECT_EQ(5, stored.lVal);
}

// One stored value with the result it must give. For the failing rows, value is not a result: it
// only decides what the out variable holds beforehand.
struct BooleanCase {
  const char* name;
  ATL::CComVariant stored;  // VT_EMPTY: the key is absent
  HRESULT expected;
  bool value;
};

TEST(NameValueMapUtil, BooleansThroughTheVariantConversions) {
  const BooleanCase cases[] = {
      {"true", ATL::CComVariant(true), S_OK, true},
      {"false", ATL::CComVariant(false), S_OK, false},
      {"one", ATL::CComVariant(static_cast<LONG>(1)), S_OK, true},
      {"zero", ATL::CComVariant(static_cast<LONG>(0)), S_OK, false},
      {"text True", ATL::CComVariant(L"True"), S_OK, true},
      {"text that is no Boolean", ATL::CComVariant(L"perhaps"), DISP_E_TYPEMISMATCH, false},
      {"absent", ATL::CComVariant(), E_INVALIDARG, false},
  };
  for (const BooleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ATL::CComPtr<NameValueMap> map = NewMap();
    if (c.stored.vt != VT_EMPTY) {
      ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"Key"), c.stored));
    }
    // Starts as the opposite of the row's value, so a success has to write and a failure has to
    // leave it alone. The "true" row goes from false to true, while the text "perhaps" starts at
    // true and must still be true after the type mismatch.
    bool value = !c.value;
    const bool before = value;
    EXPECT_EQ(c.expected, QzNameValueMapUtil::GetValue(map, L"Key", value));
    EXPECT_EQ(SUCCEEDED(c.expected) ? c.value : before, value);
  }
  bool value = false;
  // A null map and a null key give the same error as a key that is absent.
  EXPECT_EQ(E_INVALIDARG, QzNameValueMapUtil::GetValue(nullptr, L"Key", value));
  EXPECT_EQ(E_INVALIDARG, QzNameValueMapUtil::GetValue(NewMap(), nullptr, value));
}

// Objects: a dispatch or unknown value (null too) is read; any other value is a type mismatch.
TEST(NameValueMapUtil, ObjectsAndMapsOutOfVariants) {
  QzTest::FakeDispatch object;
  ATL::CComPtr<NameValueMap> inner = NewMap();
  struct Row {
    const char* name;
    ATL::CComVariant stored;  // VT_EMPTY: the key is absent
    HRESULT expected;
    IUnknown* value;
  };
  // An object VARIANT with a null pointer is a value of its own. It differs from VT_EMPTY, which
  // in these rows means that nothing is added to the map.
  ATL::CComVariant nullObject(static_cast<IDispatch*>(nullptr));
  const Row rows[] = {
      {"an object", ATL::CComVariant(static_cast<IDispatch*>(&object)), S_OK, object.Unknown()},
      {"an unknown", ATL::CComVariant(object.Unknown()), S_OK, object.Unknown()},
      {"Nothing", nullObject, S_OK, nullptr},
      {"text", ATL::CComVariant(L"nodes"), DISP_E_TYPEMISMATCH, object.Unknown()},
      {"a number", ATL::CComVariant(3L), DISP_E_TYPEMISMATCH, object.Unknown()},
      {"absent", ATL::CComVariant(), E_INVALIDARG, object.Unknown()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ATL::CComPtr<NameValueMap> map = NewMap();
    if (row.stored.vt != VT_EMPTY) ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"Key"), row.stored));
    // Filled beforehand so that both outcomes can be seen: the "Nothing" row must replace it with
    // null, and the failing rows must leave it as it was.
    ATL::CComPtr<IUnknown> value(object.Unknown());
    EXPECT_EQ(row.expected, QzNameValueMapUtil::GetValue(map, L"Key", value));
    EXPECT_EQ(row.value, value.p);
  }

  // A map out of a VARIANT: by value or by reference; anything else is refused.
  IDispatch* asDispatch = inner;
  VARIANT byReference;
  byReference.vt = VT_BYREF | VT_DISPATCH;
  // Copying a by-reference VARIANT copies the pointer and not what it points at, so asDispatch has
  // to outlive the rows built from it below.
  byReference.ppdispVal = &asDispatch;
  struct MapRow {
    const char* name;
    ATL::CComVariant value;
    HRESULT expected;
  };
  const MapRow maps[] = {
      {"a map", ATL::CComVariant(asDispatch), S_OK},
      {"a map by reference", byReference, S_OK},
      {"another object", ATL::CComVariant(static_cast<IDispatch*>(&object)), E_INVALIDARG},
      {"Nothing", nullObject, E_INVALIDARG},
      {"text", ATL::CComVariant(L"map"), E_INVALIDARG},
      {"empty", ATL::CComVariant(), E_INVALIDARG},
  };
  for (const MapRow& row : maps) {
    SCOPED_TRACE(row.name);
    // The dummy value shows that a refusal writes null, unlike GetValue above, which leaves its
    // out variable untouched.
    NameValueMap* map = reinterpret_cast<NameValueMap*>(0x1);
    EXPECT_EQ(row.expected, QzNameValueMapUtil::MapFromVariant(row.value, &map));
    EXPECT_EQ(SUCCEEDED(row.expected) ? inner.p : nullptr, map);
    // A map that was handed out carries a reference for the caller.
    if (map) map->Release();
  }
  EXPECT_EQ(E_INVALIDARG, QzNameValueMapUtil::MapFromVariant(ATL::CComVariant(asDispatch), nullptr));
}

TEST(QzMisc, InterfaceFromVariant) {
  QzTest::FakeDispatch object;
  IDispatch* dispatch = &object;
  IUnknown* unknown = object.Unknown();
  ATL::CComVariant byValue(dispatch);
  // The by-reference forms and this inner VARIANT are filled by hand and take no reference. Only
  // byValue does, which keeps the count at the end easy to follow.
  VARIANT inner;
  inner.vt = VT_DISPATCH;
  inner.pdispVal = dispatch;
  VARIANT refVariant;
  refVariant.vt = VT_BYREF | VT_VARIANT;
  refVariant.pvarVal = &inner;
  VARIANT refDispatch;
  refDispatch.vt = VT_BYREF | VT_DISPATCH;
  refDispatch.ppdispVal = &dispatch;
  VARIANT refUnknown;
  refUnknown.vt = VT_BYREF | VT_UNKNOWN;
  refUnknown.ppunkVal = &unknown;
  const VARIANT* forms[] = {&byValue, &refVariant, &refDispatch, &refUnknown};
  for (const VARIANT* v : forms) {
    IDispatch* out = nullptr;
    ASSERT_EQ(S_OK, QzMisc::GetInterfaceFromVariant(*v, IID_IDispatch, reinterpret_cast<void**>(&out)));
    EXPECT_EQ(dispatch, out);
    // Each form must hand out its own reference, however the object was wrapped. Missing this
    // release would show in the final count.
    out->Release();
  }
  void* out = reinterpret_cast<void*>(0x1);
  // The object is found but lacks the interface asked for, so this is E_NOINTERFACE with the out
  // pointer cleared. A number is a type mismatch instead, and an object VARIANT holding null is an
  // invalid argument.
  EXPECT_EQ(E_NOINTERFACE, QzMisc::GetInterfaceFromVariant(byValue, IID_IEnumVARIANT, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(DISP_E_TYPEMISMATCH, QzMisc::GetInterfaceFromVariant(ATL::CComVariant(static_cast<LONG>(4)), IID_IUnknown, &out));
  ATL::CComVariant none(static_cast<IDispatch*>(nullptr));
  EXPECT_EQ(E_INVALIDARG, QzMisc::GetInterfaceFromVariant(none, IID_IUnknown, &out));
  EXPECT_EQ(E_INVALIDARG, QzMisc::GetInterfaceFromVariant(byValue, IID_IUnknown, nullptr));
  // Dropping the one reference held by a VARIANT must bring the count back to the fake's own 1,
  // which proves that neither the successful nor the refused calls kept any.
  byValue.Clear();
  EXPECT_EQ(1u, object.Refs());
}

TEST(DocumentObject, FacesNativeObjectDatabaseAndRefreshControl) {
  auto scene = std::make_unique<FWxSceneDoc>();
  ATL::CComPtr<Document> document;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(scene.get(), &document));
  EXPECT_EQ(E_INVALIDARG, CQzApiDocument::Create(scene.get(), nullptr));
  ATL::CComPtr<Document> second;
  // A scene document can have one API object at a time, so a second Create is refused and does not
  // return the first object again.
  EXPECT_EQ(E_INVALIDARG, CQzApiDocument::Create(scene.get(), &second)) << "the scene document has its object";
  EXPECT_TRUE(document.IsEqualObject(scene->GetControllingUnknown()));

  ATL::CComQIPtr<_IQzObjectSupport> support(document);
  ASSERT_TRUE(support);
  void* native = nullptr;
  ASSERT_EQ(S_OK, support->GetNativeObject(&native));
  EXPECT_EQ(scene.get(), native);
  ATL::CComQIPtr<_IQzTalmarisDocumentSupport> talmaris(document);
  ATL::CComQIPtr<_IQzDocumentSupport> plain(document);
  ASSERT_TRUE(talmaris);
  EXPECT_EQ(static_cast<_IQzDocumentSupport*>(talmaris.p), plain.p) << "one face for both ids";

  // Positions 4 and 56 as the callers reach them; the control's 121 and 180 likewise.
  RSeDatabase* database = nullptr;
  ASSERT_EQ(S_OK, CallAtPosition(talmaris.p, 4, &database));
  EXPECT_EQ(scene->GetRSeDb(), database);
  // A raw pointer, so the reference that comes with the control has to be released by hand further
  // down.
  _IQzRefreshControl* control = nullptr;
  ASSERT_EQ(S_OK, CallAtPosition(talmaris.p, 56, &control));
  ASSERT_NE(nullptr, control);
  bool suspended = true;
  ASSERT_EQ(S_OK, CallAtPosition(control, 180, &suspended));
  EXPECT_FALSE(suspended);
  ASSERT_EQ(S_OK, CallAtPosition(control, 121, true));
  ASSERT_EQ(S_OK, CallAtPosition(control, 180, &suspended));
  EXPECT_TRUE(suspended);
  // The flag set through the control is read back from the document object itself, so the control
  // keeps no separate state of its own.
  EXPECT_TRUE(dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(document))->IsRefreshSuspended());
  // Position 180 was called twice and 121 once, and the log has a single entry: setting is logged,
  // reading is not.
  EXPECT_EQ(std::vector<std::string>{"SetRefreshSuspended true"}, QzControl::LogEntries("documents"));
  control->Release();

  // The scene document going first unbinds the object.
  scene.reset();
  EXPECT_EQ(E_FAIL, support->GetNativeObject(&native));
  EXPECT_EQ(E_FAIL, talmaris->GetDatabase(&database));
}

}  // namespace
