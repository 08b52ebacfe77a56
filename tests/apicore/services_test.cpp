// Utility-library services the enumerators and connection points stand on: the index argument
// conversion and the registry of event sources.
#include <gtest/gtest.h>

#include <oleauto.h>

#include <string>

#include "qzcontrol.h"
#include "qzevents.h"
#include "qztest_fakes.h"
#include "qzutil.h"

namespace {

TEST(GetStringOrLong, NumbersNamesAndEverythingElse) {
  // The string rows borrow this BSTR and `general`, so both are freed once, after the loop, and no
  // row clears its VARIANT.
  BSTR two = SysAllocString(L"2");
  LONG four = 4;
  BSTR general = SysAllocString(L"General");
  QzTest::FakeDispatch object;
  VARIANT held;
  held.vt = VT_I4;
  held.lVal = 3;

  struct Case {
    const char* name;
    VARIANT value;
    HRESULT result;
    bool isString;
    LONG number;
    const wchar_t* string;
  };
  // Builds a row's VARIANT in place. The type is set after VariantInit, which would otherwise
  // reset it to VT_EMPTY.
  auto v = [](VARTYPE vt, auto assign) {
    VARIANT value;
    VariantInit(&value);
    value.vt = vt;
    assign(value);
    return value;
  };
  // Reals round half to even, so 2.5 gives 2, and VT_CY counts ten-thousandths, so 30000 is 3.
  // Values beyond a 32-bit LONG, such as 1 << 40, overflow. Booleans and dates are refused
  // although OLE could convert them, and the string \"2\" is not read as a number.
  const Case cases[] = {
      {"VT_I4", v(VT_I4, [](VARIANT& x) { x.lVal = 2; }), S_OK, false, 2, nullptr},
      {"VT_I2", v(VT_I2, [](VARIANT& x) { x.iVal = -7; }), S_OK, false, -7, nullptr},
      {"VT_UI1", v(VT_UI1, [](VARIANT& x) { x.bVal = 200; }), S_OK, false, 200, nullptr},
      {"VT_R8 1.0", v(VT_R8, [](VARIANT& x) { x.dblVal = 1.0; }), S_OK, false, 1, nullptr},
      {"VT_R4 2.5 rounds to even", v(VT_R4, [](VARIANT& x) { x.fltVal = 2.5f; }), S_OK, false, 2, nullptr},
      {"VT_CY 3", v(VT_CY, [](VARIANT& x) { x.cyVal.int64 = 30000; }), S_OK, false, 3, nullptr},
      {"VT_R8 too large", v(VT_R8, [](VARIANT& x) { x.dblVal = 1e12; }), DISP_E_OVERFLOW, false, 0, nullptr},
      {"VT_I8 too large", v(VT_I8, [](VARIANT& x) { x.llVal = 1LL << 40; }), DISP_E_OVERFLOW, false, 0, nullptr},
      {"VT_BSTR reading 2 is a name", v(VT_BSTR, [&](VARIANT& x) { x.bstrVal = two; }), S_OK, true, 0, L"2"},
      {"null VT_BSTR is the empty name", v(VT_BSTR, [](VARIANT& x) { x.bstrVal = nullptr; }), S_OK, true, 0, L""},
      {"VT_BYREF | VT_VARIANT holding 3", v(VT_BYREF | VT_VARIANT, [&](VARIANT& x) { x.pvarVal = &held; }), S_OK,
       false, 3, nullptr},
      {"VT_BYREF | VT_I4", v(VT_BYREF | VT_I4, [&](VARIANT& x) { x.plVal = &four; }), S_OK, false, 4, nullptr},
      {"VT_BYREF | VT_BSTR", v(VT_BYREF | VT_BSTR, [&](VARIANT& x) { x.pbstrVal = &general; }), S_OK, true, 0,
       L"General"},
      {"null reference", v(VT_BYREF | VT_I4, [](VARIANT& x) { x.plVal = nullptr; }), E_INVALIDARG, false, 0, nullptr},
      {"VT_EMPTY", v(VT_EMPTY, [](VARIANT&) {}), DISP_E_TYPEMISMATCH, false, 0, nullptr},
      {"VT_NULL", v(VT_NULL, [](VARIANT&) {}), DISP_E_TYPEMISMATCH, false, 0, nullptr},
      {"VT_ERROR", v(VT_ERROR, [](VARIANT& x) { x.scode = DISP_E_PARAMNOTFOUND; }), DISP_E_TYPEMISMATCH, false, 0,
       nullptr},
      {"VT_BOOL", v(VT_BOOL, [](VARIANT& x) { x.boolVal = VARIANT_TRUE; }), DISP_E_TYPEMISMATCH, false, 0, nullptr},
      {"VT_DATE", v(VT_DATE, [](VARIANT& x) { x.date = 2.0; }), DISP_E_TYPEMISMATCH, false, 0, nullptr},
      {"VT_DISPATCH", v(VT_DISPATCH, [&](VARIANT& x) { x.pdispVal = &object; }), DISP_E_TYPEMISMATCH, false, 0,
       nullptr},
      {"VT_ARRAY | VT_I4", v(VT_ARRAY | VT_I4, [](VARIANT& x) { x.parray = nullptr; }), DISP_E_TYPEMISMATCH, false, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzUtil::StringOrLong out;
    // Not an expected number in the table, so a row cannot pass on a value that was never written.
    out.number = 99;
    EXPECT_EQ(c.result, QzUtil::GetStringOrLong(c.value, out));
    // After a failure the content of `out` is not checked, so callers should not rely on it.
    if (FAILED(c.result)) continue;
    EXPECT_EQ(c.isString, out.isString);
    // A null BSTR counts as an empty string by COM convention, so both sides are compared as an
    // empty std::wstring. The number is not looked at for strings.
    if (c.isString)
      EXPECT_EQ(std::wstring(c.string), out.string ? std::wstring(out.string) : std::wstring());
    else
      EXPECT_EQ(c.number, out.number);
  }
  EXPECT_EQ(1u, object.Refs());
  SysFreeString(two);
  SysFreeString(general);
}

TEST(GetString, AStringDirectlyOrByReferenceAndNothingElse) {
  BSTR text = SysAllocString(L"Name");
  VARIANT direct;
  direct.vt = VT_BSTR;
  direct.bstrVal = text;
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_BSTR;
  byRef.pbstrVal = &text;
  VARIANT variable;
  variable.vt = VT_BYREF | VT_VARIANT;
  // Two steps to the text: the reference leads to `direct`, which holds the BSTR. Script engines
  // pass variables in this form.
  variable.pvarVal = &direct;
  VARIANT nullReference;
  nullReference.vt = VT_BYREF | VT_VARIANT;
  nullReference.pvarVal = nullptr;
  VARIANT nullBstrReference;
  nullBstrReference.vt = VT_BYREF | VT_BSTR;
  nullBstrReference.pbstrVal = nullptr;
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 2;
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  struct Case {
    const char* name;
    const VARIANT* value;
    bool isString;
  };
  const Case cases[] = {
      {"VT_BSTR", &direct, true},
      {"VT_BYREF | VT_BSTR", &byRef, true},
      {"a variable holding a string", &variable, true},
      {"a null variable", &nullReference, false},
      {"a null string reference", &nullBstrReference, false},
      {"a number", &number, false},
      {"a left-out argument", &missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null marker that is never followed. In the failing rows it must have become null, so
    // the output is written on failure too.
    BSTR out = reinterpret_cast<BSTR>(0x10);
    EXPECT_EQ(c.isString, QzUtil::GetString(*c.value, out));
    // Compares addresses, not characters: the caller gets the VARIANT's own string, must not free
    // it and must not use it after the VARIANT's string is gone.
    EXPECT_EQ(c.isString ? text : nullptr, out);
  }
  // The result is the address of the inner VARIANT, or of the argument itself when it is no
  // reference. A null reference gives null, so callers have to check before reading the type.
  EXPECT_EQ(&direct, QzUtil::DereferenceVariant(variable));
  EXPECT_EQ(&number, QzUtil::DereferenceVariant(number));
  EXPECT_EQ(nullptr, QzUtil::DereferenceVariant(nullReference));
  // `direct`, `byRef` and `variable` all lead to this one string, so it is freed once.
  SysFreeString(text);
}

TEST(GetStringOrObject, AStringOrAnObjectDirectlyOrByReference) {
  BSTR text = SysAllocString(L"Favorites");
  QzTest::FakeDispatch object;
  // A variable of its own, because the by-reference row needs the address of an interface pointer
  // and not just the pointer.
  IDispatch* dispatch = &object;
  auto make = [](VARTYPE vt, void* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // The VARIANT's value fields share the same storage, so one pointer written to `byref` serves
    // as bstrVal, pdispVal, punkVal or any of the reference forms, depending on `vt`.
    v.byref = value;
    return v;
  };
  VARIANT direct = make(VT_BSTR, text);
  VARIANT nullText = make(VT_BSTR, nullptr);
  VARIANT textRef = make(VT_BYREF | VT_BSTR, &text);
  VARIANT objectValue = make(VT_DISPATCH, dispatch);
  VARIANT unknownValue = make(VT_UNKNOWN, object.Unknown());
  VARIANT objectRef = make(VT_BYREF | VT_DISPATCH, &dispatch);
  VARIANT nullObject = make(VT_DISPATCH, nullptr);
  VARIANT variable = make(VT_BYREF | VT_VARIANT, &objectValue);
  VARIANT nullVariable = make(VT_BYREF | VT_VARIANT, nullptr);
  VARIANT nullTextRef = make(VT_BYREF | VT_BSTR, nullptr);
  // The null is just filler: the type alone leads to the mismatch.
  VARIANT number = make(VT_I4, nullptr);
  VARIANT missing = make(VT_ERROR, nullptr);
  missing.scode = DISP_E_PARAMNOTFOUND;
  struct Case {
    const char* name;
    const VARIANT* value;
    HRESULT result;
    bool isString;
    BSTR string;
    IUnknown* object;
  };
  const Case cases[] = {
      {"VT_BSTR", &direct, S_OK, true, text, nullptr},
      {"a null BSTR", &nullText, S_OK, true, nullptr, nullptr},
      {"VT_BYREF | VT_BSTR", &textRef, S_OK, true, text, nullptr},
      {"VT_DISPATCH", &objectValue, S_OK, false, nullptr, dispatch},
      {"VT_UNKNOWN", &unknownValue, S_OK, false, nullptr, object.Unknown()},
      {"VT_BYREF | VT_DISPATCH", &objectRef, S_OK, false, nullptr, dispatch},
      {"a null object", &nullObject, S_OK, false, nullptr, nullptr},
      {"a variable holding an object", &variable, S_OK, false, nullptr, dispatch},
      {"a null variable", &nullVariable, E_INVALIDARG, false, nullptr, nullptr},
      {"a null string reference", &nullTextRef, E_INVALIDARG, false, nullptr, nullptr},
      {"a number", &number, DISP_E_TYPEMISMATCH, false, nullptr, nullptr},
      {"a left-out argument", &missing, DISP_E_TYPEMISMATCH, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh result for each row. Unlike in the GetStringOrLong test, the fields are checked
    // after failures as well: isString false and both pointers null.
    QzUtil::StringOrObject out;
    EXPECT_EQ(c.result, QzUtil::GetStringOrObject(*c.value, out));
    EXPECT_EQ(c.isString, out.isString);
    EXPECT_EQ(c.string, out.string);
    EXPECT_EQ(c.object, out.object);
  }
  EXPECT_EQ(1u, object.Refs());  // borrowed, never held
  SysFreeString(text);
}

TEST(GetStringOrObjectOrLong, AStringAnObjectOrANumber) {
  using Kind = QzUtil::StringOrObjectOrLong::Kind;
  // Digits only, on purpose: the type decides and not the content, so this stays a string and is
  // not turned into the number 46850.
  BSTR text = SysAllocString(L"46850");
  QzTest::FakeDispatch object;
  IDispatch* dispatch = &object;
  VARIANT direct;
  VariantInit(&direct);
  direct.vt = VT_BSTR;
  direct.bstrVal = text;
  VARIANT objectRef;
  VariantInit(&objectRef);
  objectRef.vt = VT_BYREF | VT_DISPATCH;
  objectRef.ppdispVal = &dispatch;
  VARIANT small;
  VariantInit(&small);
  small.vt = VT_I2;
  small.iVal = -7;
  VARIANT real;
  VariantInit(&real);
  real.vt = VT_R8;
  real.dblVal = 46851.4;
  VARIANT variable;
  VariantInit(&variable);
  variable.vt = VT_BYREF | VT_VARIANT;
  // Leads to `small`, so the row expects its -7. The reference is followed before the short is
  // converted.
  variable.pvarVal = &small;
  VARIANT huge;
  VariantInit(&huge);
  huge.vt = VT_R8;
  huge.dblVal = 1e300;
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = VARIANT_TRUE;
  struct Case {
    const char* name;
    const VARIANT* value;
    HRESULT result;
    Kind kind;
    LONG number;
  };
  const Case cases[] = {
      {"a string stays a string", &direct, S_OK, Kind::String, 0},
      {"an object by reference", &objectRef, S_OK, Kind::Object, 0},
      {"a short", &small, S_OK, Kind::Number, -7},
      {"a double rounds", &real, S_OK, Kind::Number, 46851},
      {"a script variable", &variable, S_OK, Kind::Number, -7},
      {"out of range", &huge, DISP_E_OVERFLOW, Kind::Number, 0},
      {"a Boolean is none of them", &flag, DISP_E_TYPEMISMATCH, Kind::Number, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzUtil::StringOrObjectOrLong out;
    EXPECT_EQ(c.result, QzUtil::GetStringOrObjectOrLong(*c.value, out));
    // The kind and number given for the failing rows are filler and are not compared.
    if (FAILED(c.result)) continue;
    EXPECT_EQ(c.kind, out.kind);
    EXPECT_EQ(c.number, out.number);
  }
  // The table has no column for the pointers, so the string and the object are checked here by
  // address.
  QzUtil::StringOrObjectOrLong out;
  ASSERT_EQ(S_OK, QzUtil::GetStringOrObjectOrLong(direct, out));
  EXPECT_EQ(text, out.string) << "borrowed";
  ASSERT_EQ(S_OK, QzUtil::GetStringOrObjectOrLong(objectRef, out));
  // Compared as IUnknown*, the type in which the result carries an object even when it arrived as
  // VT_DISPATCH.
  EXPECT_EQ(static_cast<IUnknown*>(dispatch), out.object);
  EXPECT_EQ(1u, object.Refs());
  SysFreeString(text);
}

TEST(QzEvents, RegistryHoldsJoinedContainersWithTheirFlags) {
  // Made-up addresses that serve as keys. Nothing stands behind them, so this works as long as the
  // registry stores and compares the pointers without following them.
  auto* first = reinterpret_cast<XConnectionPointContainerImplBase*>(0x1000);
  auto* second = reinterpret_cast<XConnectionPointContainerImplBase*>(0x2000);
  // The registry is shared, so the test measures against the count it finds and has to take out
  // both entries again.
  const size_t before = QzEvents::RegisteredCount();
  // The second argument says whether the container joins (true) or leaves (false); the last two
  // are the flags kept with it. `second` joins with true and false, and RegisteredFlags gives back
  // the same pair.
  QzEvents::RegisterEventImpl(first, true, false, true);
  QzEvents::RegisterEventImpl(second, true, true, false);
  EXPECT_EQ(before + 2, QzEvents::RegisteredCount());
  bool flag1 = false, flag2 = false;
  ASSERT_TRUE(QzEvents::RegisteredFlags(second, flag1, flag2));
  EXPECT_TRUE(flag1);
  EXPECT_FALSE(flag2);
  QzEvents::RegisterEventImpl(first, false, false, true);
  QzEvents::RegisterEventImpl(first, false, false, true);  // leaving twice is harmless
  EXPECT_FALSE(QzEvents::IsRegistered(first));
  EXPECT_TRUE(QzEvents::IsRegistered(second));
  QzEvents::RegisterEventImpl(second, false, false, false);
  EXPECT_EQ(before, QzEvents::RegisteredCount());
  // An entry's flags go with it: once the container has left, the query reports failure.
  EXPECT_FALSE(QzEvents::RegisteredFlags(second, flag1, flag2));
  // Two joins and three leaves. The repeated leave of `first` changes nothing in the registry but
  // is still logged.
  EXPECT_EQ(5u, QzControl::LogEntries("events.registry").size());
  // Position 0 means that the text starts with \"join \". Entry 1 belongs to the second call, the
  // joining of `second`.
  EXPECT_EQ(0u, QzControl::LogEntries("events.registry")[1].find("join "));
}

}  // namespace
