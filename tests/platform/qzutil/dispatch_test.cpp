// Late-bound calls through QzDispatch against the test type library, the way scripts make them.
#include "test_objects.h"

#include <qzinvoke.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Put into argErr before a call. Finding it unchanged afterwards shows that Invoke blamed no
// argument; 0 could not serve, because it is a valid index.
constexpr UINT kUnset = 0xFFFFFFFFu;

// Frees the class-wide statics after each test, so the live counters see nothing left behind.
class DispatchTest : public ::testing::Test {
 protected:
  // Tests that hold objects or type information release them first and come here last.
  void TearDown() override { FreeDispatchStatics(); }
};

// Arguments of one call in the order a client writes them. Owns what it holds.
class Args {
 public:
  Args() = default;
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  // VariantClear frees strings, releases objects and destroys arrays, but leaves a VT_BYREF value
  // alone. What Ref points to therefore stays with the test, which frees it itself.
  ~Args() {
    for (Item& item : m_items) VariantClear(&item.v);
  }

  Args& I4(LONG n) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return Add(v);
  }
  Args& I2(SHORT n) {
    VARIANT v;
    v.vt = VT_I2;
    v.iVal = n;
    return Add(v);
  }
  Args& R8(double d) {
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = d;
    return Add(v);
  }
  // The copy made here belongs to this Args and is freed by its destructor.
  Args& Str(const wchar_t* s) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return Add(v);
  }
  // The automation mark for an argument left out. Unlike simply writing fewer arguments it keeps
  // its position, so further arguments can follow it.
  Args& Missing() {
    VARIANT v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return Add(v);
  }
  Args& Empty() {
    VARIANT v;
    v.vt = VT_EMPTY;
    return Add(v);
  }
  // QueryInterface adds a reference that the destructor gives back. The caller's own reference is
  // untouched and still has to be released by the caller.
  Args& Object(IUnknown* object) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&v.pdispVal));
    return Add(v);
  }
  // Takes the array over: the destructor destroys it, so the caller must not.
  Args& Array(SAFEARRAY* array, VARTYPE element) {
    VARIANT v;
    v.vt = VT_ARRAY | element;
    v.parray = array;
    return Add(v);
  }
  // Keeps only the address. The variable must outlive the call and must have the type named by vt,
  // since the callee may write through it.
  Args& Ref(VARTYPE vt, void* place) {
    VARIANT v;
    v.vt = VT_BYREF | vt;
    v.byref = place;
    return Add(v);
  }
  // The argument added last is passed by name.
  Args& Named(DISPID id) {
    // Needs an argument added before it, because back() on an empty vector is undefined.
    m_items.back().named = true;
    m_items.back().id = id;
    return *this;
  }

  // The parameters point into this object's vectors, so it must live until the call returns. A
  // temporary Args() is fine, as it lasts to the end of the full expression.
  HRESULT Invoke(IDispatch* d, DISPID id, WORD flags, VARIANT* result, UINT* argErr = nullptr,
                 EXCEPINFO* excepInfo = nullptr) {
    DISPPARAMS dp = Params();
    return d->Invoke(id, IID_NULL, 0, flags, &dp, result, excepInfo, argErr);
  }

  // Named arguments first, then the positional ones in reverse order, as clients lay them out.
  DISPPARAMS Params() {
    // Rebuilt on each call, which makes pointers from an earlier Params() stale. The VARIANTs
    // pushed here are plain bitwise copies; m_items alone owns their contents, so nothing in m_rg
    // may be cleared. For example, R8(2).I4(5).Named(1) gives rgvarg {5, 2}, names {1}, cArgs 2
    // and cNamedArgs 1.
    m_rg.clear();
    m_ids.clear();
    for (Item& item : m_items)
      if (item.named) {
        m_rg.push_back(item.v);
        m_ids.push_back(item.id);
      }
    // Because of this reversal an argErr counts from the end of what the client wrote: with two
    // positional arguments, 1 is the first and 0 the second.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
      if (!it->named) m_rg.push_back(it->v);
    DISPPARAMS dp;
    dp.rgvarg = m_rg.empty() ? nullptr : m_rg.data();
    dp.rgdispidNamedArgs = m_ids.empty() ? nullptr : m_ids.data();
    dp.cArgs = static_cast<UINT>(m_rg.size());
    dp.cNamedArgs = static_cast<UINT>(m_ids.size());
    return dp;
  }

 private:
  struct Item {
    VARIANT v;
    bool named = false;
    DISPID id = 0;
  };
  // The item starts out positional; Named changes that afterwards. The VARIANT's contents now
  // belong to m_items.
  Args& Add(VARIANT v) {
    m_items.push_back(Item{v});
    return *this;
  }
  std::vector<Item> m_items;
  std::vector<VARIANT> m_rg;
  std::vector<DISPID> m_ids;
};

// A result as text, for comparing in tables.
std::wstring Show(const VARIANT& v) {
  wchar_t buf[64];
  switch (v.vt) {
    case VT_EMPTY:
      return L"empty";
    case VT_I4:
      return L"I4:" + std::to_wstring(v.lVal);
    case VT_R8:
      // %g drops trailing zeros, so 3.0 reads "R8:3" and 19.5 reads "R8:19.5".
      std::swprintf(buf, 64, L"R8:%g", v.dblVal);
      return buf;
    case VT_BOOL:
      return L"BOOL:" + std::to_wstring(v.boolVal);
    case VT_BSTR:
      // A null BSTR is a valid empty string in automation, while building a std::wstring from a
      // null pointer is undefined.
      return L"BSTR:" + std::wstring(v.bstrVal ? v.bstrVal : L"");
    case VT_DISPATCH:
      return v.pdispVal ? L"dispatch" : L"null dispatch";
    case VT_ARRAY | VT_BSTR: {
      // Stays -1 if the bound cannot be read, which shows as 0 elements. Upper bound plus one is
      // the count only for an array that starts at 0.
      LONG hi = -1;
      SafeArrayGetUBound(v.parray, 1, &hi);
      return L"BSTR array:" + std::to_wstring(hi + 1);
    }
    default:
      return L"vt " + std::to_wstring(v.vt);
  }
}

class Dispatch : public DispatchTest {
 protected:
  void SetUp() override { object = new TestObject; }
  void TearDown() override {
    // The object goes before the class-wide statics are freed by the base TearDown.
    object->Release();
    DispatchTest::TearDown();
  }

  // Looks the name up through the object itself, as a late-bound client does. A failure is
  // reported but does not stop the test.
  DISPID Id(const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << "no member named " << name;
    return id;
  }

  TestObject* object = nullptr;
};

// One row of a call table: args fills a fresh Args, then the call's HRESULT, result text and
// argErr are compared with the row.
struct CallCase {
  const char* what;
  const wchar_t* member;
  WORD flags;
  std::function<void(Args&)> args;
  HRESULT hr;
  std::wstring result;  // empty: not compared
  // An index into the reversed argument array. Left out of a row, it demands that the call leave
  // argErr untouched.
  UINT argErr = kUnset;
};

// Both flags together, as a script sends them for a call inside an expression, where it cannot
// tell a method from a property with arguments.
constexpr WORD kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

TEST_F(Dispatch, CallsByName) {
  // In the conversion rows argErr follows the reversed order: Str("abc").I4(1) is laid out as {1,
  // "abc"}, so the bad first argument is index 1, while I4(1).Str("x") puts the bad second one at
  // 0. A wrong argument count blames no argument. Scale's default of 2 shows in 1.5 giving 3, and
  // the Numbers row adds 1 + 2 + 0.5 + 1 + 2 + 3 + 10 to 19.5.
  const CallCase cases[] = {
      {"VT_I2 arguments for LONG parameters", L"Add", DISPATCH_METHOD, [](Args& a) { a.I2(2).I4(3); }, S_OK, L"I4:5"},
      {"a string for a number", L"Add", kCall, [](Args& a) { a.Str(L"40").I4(2); }, S_OK, L"I4:42"},
      {"a string that is no number", L"Add", kCall, [](Args& a) { a.Str(L"abc").I4(1); }, DISP_E_TYPEMISMATCH, L"", 1},
      {"the second argument fails", L"Add", kCall, [](Args& a) { a.I4(1).Str(L"x"); }, DISP_E_TYPEMISMATCH, L"", 0},
      {"too few arguments", L"Add", kCall, [](Args& a) { a.I4(1); }, DISP_E_BADPARAMCOUNT, L""},
      {"too many arguments", L"Add", kCall, [](Args& a) { a.I4(1).I4(2).I4(3); }, DISP_E_BADPARAMCOUNT, L""},
      {"a required argument left out", L"Add", kCall, [](Args& a) { a.Missing().I4(1); }, DISP_E_PARAMNOTOPTIONAL,
       L"", 1},
      {"defaultvalue used", L"Scale", kCall, [](Args& a) { a.R8(1.5); }, S_OK, L"R8:3"},
      {"defaultvalue overridden", L"Scale", kCall, [](Args& a) { a.R8(1.5).I4(4); }, S_OK, L"R8:6"},
      {"defaultvalue for the missing mark", L"Scale", kCall, [](Args& a) { a.R8(1.5).Missing(); }, S_OK, L"R8:3"},
      {"optional VARIANT left out", L"Describe", kCall, [](Args&) {}, S_OK, L"BSTR:missing"},
      {"optional VARIANT given as is", L"Describe", kCall, [](Args& a) { a.I2(7); }, S_OK, L"BSTR:I2:7"},
      {"every kind of default", L"Defaults", kCall, [](Args&) {}, S_OK, L"BSTR:7|dflt|-1|16|R8:2.5"},
      {"leading defaults overridden", L"Defaults", kCall, [](Args& a) { a.I4(1).Str(L"x"); }, S_OK,
       L"BSTR:1|x|-1|16|R8:2.5"},
      {"an enum from a string", L"Defaults", kCall, [](Args& a) { a.Missing().Missing().Missing().Str(L"17"); }, S_OK,
       L"BSTR:7|dflt|-1|17|R8:2.5"},
      {"each automation number type", L"Numbers", kCall,
       [](Args& a) { a.I4(1).I4(2).R8(0.5).R8(1.0).I4(2).I4(3).Str(L"10"); }, S_OK, L"R8:19.5"},
      {"six arguments of three types", L"Mixed", kCall,
       [](Args& a) { a.I4(1).Str(L"ab").I4(3).I4(4).Str(L"cde").Str(L"x"); }, S_OK, L"I4:13"},
      {"no arguments, no result", L"Nothing", DISPATCH_METHOD, [](Args&) {}, S_OK, L"empty"},
      {"a member of the base interface", L"Twice", kCall, [](Args& a) { a.I4(21); }, S_OK, L"I4:42"},
      {"a SAFEARRAY retval", L"Fill", kCall, [](Args& a) { a.I4(3); }, S_OK, L"BSTR array:3"},
      {"an interface retval", L"Owner", DISPATCH_PROPERTYGET, [](Args&) {}, S_OK, L"dispatch"},
      {"method and get flags on a property", L"Number", kCall, [](Args&) {}, S_OK, L"I4:0"},
      {"the method flag reaches a property get", L"Number", DISPATCH_METHOD, [](Args&) {}, S_OK, L"I4:0"},
      {"the get flag does not call a method", L"Nothing", DISPATCH_PROPERTYGET, [](Args&) {}, DISP_E_MEMBERNOTFOUND,
       L""},
      {"the put flag does not call a method", L"Add", DISPATCH_PROPERTYPUT, [](Args& a) { a.I4(1); },
       DISP_E_MEMBERNOTFOUND, L""},
      {"no flags", L"Add", 0, [](Args& a) { a.I4(1).I4(2); }, DISP_E_MEMBERNOTFOUND, L""},
      {"a failing method without EXCEPINFO", L"Fail", kCall, [](Args& a) { a.I4(static_cast<LONG>(E_INVALIDARG)); },
       E_INVALIDARG, L"empty"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.what);
    Args args;
    c.args(args);
    VARIANT result;
    // A valid start value is needed both for the VariantClear below and for the rows expecting
    // "empty", which show that the call put nothing here.
    result.vt = VT_EMPTY;
    UINT argErr = kUnset;
    EXPECT_EQ(args.Invoke(object, Id(c.member), c.flags, &result, &argErr), c.hr);
    if (!c.result.empty()) {
      EXPECT_EQ(Show(result), c.result);
    }
    EXPECT_EQ(argErr, c.argErr);
    VariantClear(&result);
  }
}

// obj.Items(2) where Items takes nothing: the arguments go to the default member of its result.
TEST_F(Dispatch, ArgumentsOfAMemberWithoutParametersGoToTheDefaultMemberOfItsResult) {
  // Gives Child an object to return, so the last row gets as far as that object's default member
  // instead of stopping at a null result.
  object->m_child = new TestItem(5);
  // The rows tell apart whose answer the caller gets. Items(9) reaches the default member and its
  // E_INVALIDARG comes back unchanged, while a result that is no object leaves the plain
  // DISP_E_BADPARAMCOUNT. The get flag is what lets arguments move on: Items(2) works with kCall
  // and fails with DISPATCH_METHOD alone.
  const CallCase cases[] = {
      {"a method's collection, by index", L"Items", kCall, [](Args& a) { a.I4(2); }, S_OK, L"dispatch"},
      {"a refusal of the default member is the answer", L"Items", kCall, [](Args& a) { a.I4(9); }, E_INVALIDARG,
       L""},
      {"too many for the default member too", L"Items", kCall, [](Args& a) { a.I4(1).I4(2); },
       DISP_E_BADPARAMCOUNT, L""},
      {"a result without a default member", L"Owner", kCall, [](Args& a) { a.I4(1); }, DISP_E_MEMBERNOTFOUND, L""},
      {"a result that is no object", L"Number", kCall, [](Args& a) { a.I4(1); }, DISP_E_BADPARAMCOUNT, L""},
      {"a statement call passes no get", L"Items", DISPATCH_METHOD, [](Args& a) { a.I4(2); }, DISP_E_BADPARAMCOUNT,
       L""},
      {"the default member takes none either", L"Child", kCall, [](Args& a) { a.I4(1); }, DISP_E_BADPARAMCOUNT, L""},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.what);
    Args args;
    c.args(args);
    VARIANT result;
    result.vt = VT_EMPTY;
    EXPECT_EQ(args.Invoke(object, Id(c.member), c.flags, &result, nullptr), c.hr);
    if (!c.result.empty()) {
      EXPECT_EQ(Show(result), c.result);
    }
    // "dispatch" alone would also fit the collection itself. Reading the default value of what
    // came back proves that index 2 was applied, since that item's value is 20.
    if (SUCCEEDED(c.hr)) {
      // The item the index chose: its own default member is its value.
      ASSERT_EQ(result.vt, VT_DISPATCH);
      Args none;
      VARIANT value;
      value.vt = VT_EMPTY;
      EXPECT_EQ(none.Invoke(result.pdispVal, DISPID_VALUE, kCall, &value, nullptr), S_OK);
      EXPECT_EQ(Show(value), L"I4:20");
    }
    VariantClear(&result);
  }
  // Without a result variant the first result is still given back.
  Args two;
  two.I4(2);
  EXPECT_EQ(two.Invoke(object, Id(L"Items"), kCall, nullptr, nullptr), S_OK);
}

TEST_F(Dispatch, NamesInAnyLetterCase) {
  for (const wchar_t* name : {L"Add", L"add", L"ADD", L"aDd"}) {
    // GetIDsOfNames takes non-const strings, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // Starts at a value other than the expected 1, so a call that writes nothing is noticed.
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
  }
}

TEST_F(Dispatch, UnknownNames) {
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Subtract")};
  DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  // A member with parameter names: each resolves to its position; an unknown one fails alone.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"scale"), const_cast<LPOLESTR>(L"FACTOR"),
                      const_cast<LPOLESTR>(L"Nope"), const_cast<LPOLESTR>(L"value")};
  // The first name is the member and gets its DISPID, 3. The others are parameters and get their
  // zero-based positions: value is 0 and factor is 1. One unknown name makes the whole call return
  // an error, yet the ids of the known ones are still filled in.
  DISPID ids[4] = {};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  EXPECT_EQ(ids[3], 0);

  // Without a known member there is nothing to look parameters up in, so even Factor, found a
  // moment ago, is unknown. The ids still hold 3 and 1 from the call above, so both must have been
  // overwritten.
  LPOLESTR unknownFirst[] = {const_cast<LPOLESTR>(L"Nope"), const_cast<LPOLESTR>(L"Factor")};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, unknownFirst, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(Dispatch, NamedArguments) {
  const DISPID scale = Id(L"Scale");
  VARIANT result;
  result.vt = VT_EMPTY;
  {
    Args a;
    // A named argument carries the parameter's position as its id. Here 1 is the factor, which
    // replaces the default: 2 * 5 = 10.
    a.R8(2).I4(5).Named(1);
    EXPECT_EQ(a.Invoke(object, scale, kCall, &result), S_OK);
    EXPECT_EQ(Show(result), L"R8:10");
  }
  // Named arguments stand first in the array, so a refused name is always index 0 in these rows.
  // In the last row the missing parameter has no argument to point at, and argErr stays unset; a
  // Missing() mark in its place would have had an index.
  struct {
    const char* what;
    std::function<void(Args&)> args;
    HRESULT hr;
    UINT argErr;
  } failures[] = {
      {"a name of no parameter", [](Args& a) { a.R8(2).I4(5).Named(7); }, DISP_E_PARAMNOTFOUND, 0},
      {"the retval by position", [](Args& a) { a.R8(2).I4(5).Named(2); }, DISP_E_PARAMNOTFOUND, 0},
      {"a parameter given twice", [](Args& a) { a.R8(2).I4(5).Named(0); }, DISP_E_PARAMNOTFOUND, 0},
      {"DISPID_PROPERTYPUT outside a put", [](Args& a) { a.R8(2).I4(5).Named(DISPID_PROPERTYPUT); },
       DISP_E_PARAMNOTFOUND, 0},
      {"a required parameter skipped", [](Args& a) { a.I4(5).Named(1); }, DISP_E_PARAMNOTOPTIONAL, kUnset},
  };
  for (auto& f : failures) {
    SCOPED_TRACE(f.what);
    Args a;
    f.args(a);
    UINT argErr = kUnset;
    EXPECT_EQ(a.Invoke(object, scale, kCall, &result, &argErr), f.hr);
    EXPECT_EQ(argErr, f.argErr);
  }
  VariantClear(&result);
}

TEST_F(Dispatch, PropertyPut) {
  const DISPID number = Id(L"Number");
  {
    Args a;
    a.I4(12).Named(DISPID_PROPERTYPUT);
    EXPECT_EQ(a.Invoke(object, number, DISPATCH_PROPERTYPUT, nullptr), S_OK);
    EXPECT_EQ(object->number, 12);
  }
  {
    // Script hosts may leave the name out: the last argument is the value.
    Args a;
    // The text is also converted to the property's number type on the way, giving 34.
    a.Str(L"34");
    EXPECT_EQ(a.Invoke(object, number, DISPATCH_PROPERTYPUT, nullptr), S_OK);
    EXPECT_EQ(object->number, 34);
  }
  {
    Args a;
    // Number takes no index, so one of the two values has no parameter to go to.
    a.I4(1).I4(2);
    EXPECT_EQ(a.Invoke(object, number, DISPATCH_PROPERTYPUT, nullptr), DISP_E_BADPARAMCOUNT);
  }
  {
    Args a;
    // A value named with an ordinary position is not taken for the new value; only
    // DISPID_PROPERTYPUT or no name at all marks it. The count is right, so the error is about the
    // missing value instead.
    a.I4(1).Named(0);
    EXPECT_EQ(a.Invoke(object, number, DISPATCH_PROPERTYPUT, nullptr), DISP_E_PARAMNOTOPTIONAL);
  }
  {
    Args a;
    EXPECT_EQ(a.Invoke(object, number, DISPATCH_PROPERTYPUT, nullptr), DISP_E_BADPARAMCOUNT);
  }
  {
    // The conversion fails before the setter runs, so the property keeps the 34 of the earlier
    // put.
    UINT argErr = kUnset;
    Args a;
    a.Str(L"many");
    EXPECT_EQ(a.Invoke(object, number, DISPATCH_PROPERTYPUT, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    EXPECT_EQ(object->number, 34);
  }
  EXPECT_EQ(object->number, 34);
}

TEST_F(Dispatch, IndexedPropertyPutAndGet) {
  const DISPID cell = Id(L"Cell");
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "value named DISPID_PROPERTYPUT" : "value last");
    Args put;
    // The two rounds write different texts, so the second read cannot succeed on what the first
    // one left behind.
    put.I4(2).I4(3).Str(named ? L"named" : L"last");
    // The value is written last, so it ends up first in the array either way: {value, 3, 2}. Only
    // the name and cNamedArgs differ between the two rounds.
    if (named) put.Named(DISPID_PROPERTYPUT);
    EXPECT_EQ(put.Invoke(object, cell, DISPATCH_PROPERTYPUT, nullptr), S_OK);
    EXPECT_EQ(object->cellRow, 2);
    EXPECT_EQ(object->cellColumn, 3);
    Args get;
    // The indexes go in as a SHORT and a string and must reach the same cell as the LONGs of the
    // put.
    get.I2(2).Str(L"3");
    VARIANT result;
    result.vt = VT_EMPTY;
    EXPECT_EQ(get.Invoke(object, cell, kCall, &result), S_OK);
    EXPECT_EQ(Show(result), named ? L"BSTR:named" : L"BSTR:last");
    VariantClear(&result);
  }
}

TEST_F(Dispatch, PutAndPutRefOfAnObject) {
  const DISPID child = Id(L"Child");
  TestItem* item = new TestItem(5);
  // With both flags the value decides: an object goes to putref, anything else to put. Row order
  // matters little for how, but the last row replaces the item set before it.
  struct {
    WORD flags;
    bool object;
    const wchar_t* how;
  } cases[] = {
      {DISPATCH_PROPERTYPUTREF, true, L"putref"},
      {DISPATCH_PROPERTYPUT, true, L"put"},
      {DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, true, L"putref"},
      {DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, false, L"put"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.object ? " object" : " empty"));
    // Cleared so that the accessor recorded by the previous row cannot pass for this one.
    object->how.clear();
    Args a;
    if (c.object)
      a.Object(item);
    else
      a.Empty();
    EXPECT_EQ(a.Invoke(object, child, c.flags, nullptr), S_OK);
    EXPECT_EQ(object->how, c.how);
    // True for the object rows, false for the empty one, which must have removed the item.
    EXPECT_EQ(object->m_child == item, c.object);
  }
  // The getter hands out the child through its dispatch face, counted.
  Args a;
  // The last row above left the property without the item, so it is set again before the getter is
  // tried.
  a.Object(item);
  EXPECT_EQ(a.Invoke(object, child, DISPATCH_PROPERTYPUTREF, nullptr), S_OK);
  VARIANT result;
  result.vt = VT_EMPTY;
  EXPECT_EQ(Args().Invoke(object, child, kCall, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(item));
  // The Args of the loop are gone by now, and their references with them. The remaining Args must
  // still be alive here for the count to hold.
  EXPECT_EQ(item->Refs(), 4u);  // ours, the Args', the object's and the result's
  VariantClear(&result);

  // An object without the parameter's interface does not convert.
  TestObject* other = new TestObject;
  Args wrong;
  wrong.Object(static_cast<IQzTestObject2*>(other));
  UINT argErr = kUnset;
  EXPECT_EQ(wrong.Invoke(object, child, DISPATCH_PROPERTYPUTREF, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  // The refused set leaves the earlier child in place.
  EXPECT_EQ(object->m_child, static_cast<IQzTestItem*>(item));
  // Gives up the test's own reference; the one in wrong lasts until the end of the test.
  other->Release();
  item->Release();
}

TEST_F(Dispatch, ASetOfAnObjectReachesAPropertyWithOnlyAPut) {
  const DISPID cell = Id(L"Cell");
  TestItem* item = new TestItem(5);
  // The flags ask for putref only, which Cell does not have. For an object the call falls back to
  // put, with the row and column passed on as usual.
  Args set;
  set.I4(4).I4(5).Object(item);
  EXPECT_EQ(set.Invoke(object, cell, DISPATCH_PROPERTYPUTREF, nullptr), S_OK);
  EXPECT_EQ(object->cellRow, 4);
  EXPECT_EQ(object->cellColumn, 5);
  // A value that is no object has no reference to set.
  Args text;
  text.I4(6).I4(7).Str(L"text");
  EXPECT_EQ(text.Invoke(object, cell, DISPATCH_PROPERTYPUTREF, nullptr), DISP_E_MEMBERNOTFOUND);
  // Still 4 and not 6, so the setter was not reached.
  EXPECT_EQ(object->cellRow, 4);
  item->Release();
}

TEST_F(Dispatch, ByReferenceArguments) {
  const DISPID swap = Id(L"Swap");
  {
    // References of the parameters' own types.
    LONG a = 5;
    BSTR b = SysAllocString(L"abc");
    Args args;
    args.Ref(VT_I4, &a).Ref(VT_BSTR, &b);
    EXPECT_EQ(args.Invoke(object, swap, DISPATCH_METHOD, nullptr), S_OK);
    EXPECT_EQ(a, 3);
    EXPECT_STREQ(b, L"5");
    SysFreeString(b);
  }
  {
    // VBScript's way: references to VARIANTs holding other types, converted both ways.
    VARIANT a, b;
    a.vt = VT_I2;
    a.iVal = 7;
    b.vt = VT_I4;
    b.lVal = 1234;
    Args args;
    args.Ref(VT_VARIANT, &a).Ref(VT_VARIANT, &b);
    EXPECT_EQ(args.Invoke(object, swap, DISPATCH_METHOD, nullptr), S_OK);
    EXPECT_EQ(Show(a), L"I4:4");
    EXPECT_EQ(Show(b), L"BSTR:7");
    VariantClear(&a);
    VariantClear(&b);
  }
  {
    // Out-only parameters: an old value in the referenced VARIANT is freed, not leaked.
    VARIANT head, rest;
    head.vt = VT_BSTR;
    head.bstrVal = SysAllocString(L"old");
    // Must be a valid VARIANT even though only output is expected, because the old contents are
    // freed before the new value goes in.
    rest.vt = VT_EMPTY;
    LONG length = 0;
    Args args;
    // Typed and VARIANT references can be mixed in one call.
    args.Str(L"xyz").Ref(VT_VARIANT, &head).Ref(VT_I4, &length).Ref(VT_VARIANT, &rest);
    EXPECT_EQ(args.Invoke(object, Id(L"Split"), DISPATCH_METHOD, nullptr), S_OK);
    EXPECT_EQ(Show(head), L"BSTR:x");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Show(rest), L"BSTR:yz");
    VariantClear(&head);
    VariantClear(&rest);
  }
  // A VARIANT reference can change its type to fit, but a typed one cannot: writing a LONG through
  // a SHORT pointer would overrun it. Both faults are in the first of two arguments, hence index
  // 1.
  struct {
    const char* what;
    std::function<void(Args&, LONG*, SHORT*)> args;
    UINT argErr;
  } wrong[] = {
      {"a value where a reference is needed", [](Args& a, LONG*, SHORT*) { a.I4(1).Str(L"b"); }, 1},
      {"a reference of another type", [](Args& a, LONG*, SHORT* s) { a.Ref(VT_I2, s).Str(L"b"); }, 1},
  };
  for (auto& w : wrong) {
    SCOPED_TRACE(w.what);
    LONG l = 0;
    SHORT s = 0;
    Args args;
    w.args(args, &l, &s);
    UINT argErr = kUnset;
    EXPECT_EQ(args.Invoke(object, swap, DISPATCH_METHOD, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, w.argErr);
  }
}

TEST_F(Dispatch, SafeArrayArgument) {
  // Holds 1.5, 3 and 4.5, which add up to 9.
  SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    double d = 1.5 * (i + 1);
    SafeArrayPutElement(values, &i, &d);
  }
  Args args;
  // From here the array belongs to args, so the test does not destroy it.
  args.Array(values, VT_R8);
  VARIANT result;
  result.vt = VT_EMPTY;
  EXPECT_EQ(args.Invoke(object, Id(L"Sum"), kCall, &result), S_OK);
  EXPECT_EQ(Show(result), L"R8:9");
}

// The texts of a one-dimensional BSTR array, "(null)" for a null element.
std::vector<std::wstring> Texts(SAFEARRAY* array) {
  std::vector<std::wstring> texts;
  // Bounds of an empty range, so the loop does not run unless both were read.
  LONG lo = 0, hi = -1;
  if (!array || FAILED(SafeArrayGetLBound(array, 1, &lo)) || FAILED(SafeArrayGetUBound(array, 1, &hi))) return texts;
  // Starts at the array's own lower bound, since callers pass arrays that begin at 1 as well as at
  // 0.
  for (LONG i = lo; i <= hi; ++i) {
    BSTR b = nullptr;
    // Returns a copy of the string, which is why each one is freed after use.
    SafeArrayGetElement(array, &i, &b);
    texts.push_back(b ? b : L"(null)");
    SysFreeString(b);
  }
  return texts;
}

TEST_F(Dispatch, AnInOutArrayOfItsOwnTypeIsTheCallersArrayChangedInPlace) {
  const DISPID grow = Id(L"Grow");
  {
    // One element with lower bound 1, to be grown to three.
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 1, 1);
    // Remembers the descriptor: the same pointer afterwards shows that the caller's array itself
    // was resized.
    SAFEARRAY* before = names;
    Args args;
    args.I4(3).Ref(VT_ARRAY | VT_BSTR, &names);
    EXPECT_EQ(args.Invoke(object, grow, DISPATCH_METHOD, nullptr), S_OK);
    EXPECT_EQ(before, names) << "grown in place, not copied";
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"1", L"2"}), Texts(names));
    // Destroying a locked array fails, so S_OK also shows that the call left no lock on it.
    EXPECT_EQ(SafeArrayDestroy(names), S_OK);
  }
  {
    // Through a VARIANT reference holding an array of the declared type: the same.
    VARIANT held;
    held.vt = VT_ARRAY | VT_BSTR;
    held.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    SAFEARRAY* before = held.parray;
    Args args;
    args.I4(2).Ref(VT_VARIANT, &held);
    EXPECT_EQ(args.Invoke(object, grow, DISPATCH_METHOD, nullptr), S_OK);
    EXPECT_EQ(VT_ARRAY | VT_BSTR, held.vt);
    EXPECT_EQ(before, held.parray);
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"1"}), Texts(held.parray));
    // Frees the array once. The Args held only a reference to the VARIANT and leaves it alone.
    VariantClear(&held);
  }
  {
    // The callee replaces the array, destroying the old one itself; nothing is freed twice.
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 4);
    Args args;
    // A count of 0 makes Grow put a new array with the single text "new" in place of the old one.
    args.I4(0).Ref(VT_ARRAY | VT_BSTR, &names);
    EXPECT_EQ(args.Invoke(object, grow, DISPATCH_METHOD, nullptr), S_OK);
    EXPECT_EQ((std::vector<std::wstring>{L"new"}), Texts(names));
    EXPECT_EQ(SafeArrayDestroy(names), S_OK);
  }
  {
    // No array: the callee's new one reaches the caller.
    SAFEARRAY* names = nullptr;
    Args args;
    args.I4(2).Ref(VT_ARRAY | VT_BSTR, &names);
    EXPECT_EQ(args.Invoke(object, grow, DISPATCH_METHOD, nullptr), S_OK);
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"1"}), Texts(names));
    EXPECT_EQ(SafeArrayDestroy(names), S_OK);
  }
}

TEST_F(Dispatch, AnInOutArrayThatCannotChangeIsRefusedAndKept) {
  const DISPID grow = Id(L"Grow");
  // A fixed-size array on the caller's stack, over the caller's own cells.
  BSTR cells[1] = {SysAllocString(L"mine")};
  SAFEARRAY fixed = {};
  fixed.cDims = 1;
  // The flags say that the memory is on the stack and of fixed size, so it may be neither resized
  // nor freed, and that the elements are BSTRs, which may be released.
  fixed.fFeatures = FADF_AUTO | FADF_FIXEDSIZE | FADF_BSTR;
  fixed.cbElements = sizeof(BSTR);
  fixed.pvData = cells;
  // One element, starting at index 0.
  fixed.rgsabound[0] = {1, 0};
  struct Case {
    const char* what;
    LONG count;
    const wchar_t* left;  // the caller's cell afterwards
  };
  // Replacing it, the callee destroys it first: that releases the elements, never the memory.
  for (const Case& c : {Case{"grown", 3, L"mine"}, Case{"replaced", 0, nullptr}}) {
    SCOPED_TRACE(c.what);
    // The callee gets the address of this pointer, not of the array, so a replacement would show
    // as a changed place.
    SAFEARRAY* place = &fixed;
    Args args;
    args.I4(c.count).Ref(VT_ARRAY | VT_BSTR, &place);
    UINT argErr = kUnset;
    EXPECT_EQ(args.Invoke(object, grow, DISPATCH_METHOD, nullptr, &argErr), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(&fixed, place);
    // Bounds and data pointer must be as before: a refused change may not leave the descriptor
    // half altered.
    EXPECT_EQ(1u, fixed.rgsabound[0].cElements);
    EXPECT_EQ(cells, fixed.pvData);
    EXPECT_EQ(c.left ? std::wstring(c.left) : L"(none)", cells[0] ? std::wstring(cells[0]) : L"(none)");
  }

  // A locked array: refused, and the caller still has it (not a copy in its place).
  SAFEARRAY* locked = SafeArrayCreateVector(VT_BSTR, 0, 1);
  // While the lock is held the array can be neither resized nor destroyed, although it is ordinary
  // heap memory.
  ASSERT_EQ(SafeArrayLock(locked), S_OK);
  SAFEARRAY* place = locked;
  {
    Args args;
    args.I4(3).Ref(VT_ARRAY | VT_BSTR, &place);
    EXPECT_EQ(args.Invoke(object, grow, DISPATCH_METHOD, nullptr), DISP_E_ARRAYISLOCKED);
  }
  EXPECT_EQ(locked, place);
  EXPECT_EQ(1u, locked->rgsabound[0].cElements);

  // Has to come before the destroy, which would otherwise fail.
  ASSERT_EQ(SafeArrayUnlock(locked), S_OK);
  EXPECT_EQ(SafeArrayDestroy(locked), S_OK);
  // Null by now if the second case went as expected, and SysFreeString accepts that.
  SysFreeString(cells[0]);
}

TEST_F(Dispatch, RetvalWithoutResultVariantIsFreed) {
  // No place for the result: the BSTR made by the method must not leak (the live counters check).
  Args args;
  args.Str(L"a").Str(L"b");
  EXPECT_EQ(args.Invoke(object, Id(L"Concat"), kCall, nullptr), S_OK);
}

TEST_F(Dispatch, FailureWithExcepInfo) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(L"failed on purpose"));
  create->SetSource(const_cast<LPOLESTR>(L"Talmaris.Test"));
  IErrorInfo* error = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error));
  // Sets the error object for this thread ahead of the call, standing in for a method that
  // describes its own failure. The thread keeps its own reference, so both local ones are
  // released.
  SetErrorInfo(0, error);
  error->Release();
  create->Release();

  Args args;
  args.I4(static_cast<LONG>(E_ACCESSDENIED));
  EXCEPINFO info;
  UINT argErr = kUnset;
  // With an EXCEPINFO the method's code moves into scode and the call returns DISP_E_EXCEPTION.
  // Without one the code itself is returned, as the E_INVALIDARG row in CallsByName shows.
  EXPECT_EQ(args.Invoke(object, Id(L"Fail"), DISPATCH_METHOD, nullptr, &argErr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_ACCESSDENIED);
  // The method's own error information wins over the system's text ("Access is denied.").
  EXPECT_STREQ(info.bstrDescription, L"failed on purpose");
  EXPECT_STREQ(info.bstrSource, L"Talmaris.Test");
  // The method ran and failed by itself, so no argument is to blame.
  EXPECT_EQ(argErr, kUnset);
  // The strings in an EXCEPINFO belong to the caller.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);

  // A conversion failure is no exception of the method.
  Args bad;
  // Fail is not reached, so even with an EXCEPINFO the caller sees the conversion error and not
  // DISP_E_EXCEPTION.
  bad.Str(L"not a number");
  EXPECT_EQ(bad.Invoke(object, Id(L"Fail"), DISPATCH_METHOD, nullptr, &argErr, &info), DISP_E_TYPEMISMATCH);
}

// With no error information set, the description is the system's text for the code (no closing
// line break) and the source the object's interface; a code the system has no text for is named
// in the description, which is never left empty (a script shows it as the error's text).
TEST_F(Dispatch, FailureWithoutErrorInfoReadsTheSystemText) {
  struct {
    HRESULT code;
    const wchar_t* description;
  } cases[] = {
      {E_INVALIDARG, L"The parameter is incorrect."},
      {E_FAIL, L"Unspecified error"},
      {DISP_E_OVERFLOW, L"Out of present range."},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"The system cannot find the file specified."},
      {static_cast<HRESULT>(0x80041234u), L"Unknown error 0x80041234"},
      {static_cast<HRESULT>(0xE04BA376u), L"Unknown error 0xE04BA376"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Args args;
    args.I4(static_cast<LONG>(c.code));
    EXCEPINFO info;
    EXPECT_EQ(args.Invoke(object, Id(L"Fail"), DISPATCH_METHOD, nullptr, nullptr, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, c.code);
    EXPECT_STREQ(info.bstrDescription, c.description);
    EXPECT_STREQ(info.bstrSource, L"IQzTestObject2");  // the interface the object dispatches
    // Null, which leaves only the source and the description to free.
    EXPECT_EQ(info.bstrHelpFile, nullptr);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
  }
}

TEST_F(Dispatch, BadCalls) {
  Args none;
  // No arguments at all: both pointers are null and both counts 0. That is valid, so each of the
  // next two calls fails only for the one thing it gets wrong.
  DISPPARAMS dp = none.Params();
  EXPECT_EQ(object->Invoke(12345, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // The interface id is a reserved parameter and has to be IID_NULL.
  EXPECT_EQ(object->Invoke(Id(L"Nothing"), IID_IDispatch, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(object->Invoke(Id(L"Nothing"), IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  VARIANT one;
  one.vt = VT_I4;
  one.lVal = 1;
  DISPID named[] = {0, 1};
  // Two names for one argument. The second name would belong to an argument past the end of the
  // array, so the call is refused before anything is read.
  DISPPARAMS inconsistent = {&one, named, 1, 2};
  EXPECT_EQ(object->Invoke(Id(L"Add"), IID_NULL, 0, DISPATCH_METHOD, &inconsistent, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  // Neither refused call to Nothing got as far as the method.
  EXPECT_EQ(object->nothingCalls, 0);
}

TEST_F(Dispatch, ThroughTheBaseInterfaceTypeInfo) {
  // The base interface's own type information drives the same object through that face.
  ITypeInfo* base = nullptr;
  ASSERT_EQ(QzTypeLib::GetTypeInfo(LIBID_QzTestLib, IID_IQzTestObject, &base, 1, 0), S_OK);
  Args args;
  args.I4(20).I4(22);
  // Used for three calls in a row, which works because Invoke does not take over the arguments. It
  // points into args, so args must outlive them all.
  DISPPARAMS dp = args.Params();
  VARIANT result;
  result.vt = VT_EMPTY;
  // Calls go through the vtable that the type information describes, so the pointer has to be the
  // object's face for that same interface.
  IQzTestObject* face = static_cast<IQzTestObject*>(object);
  EXPECT_EQ(QzDispatch::Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr, base, face, face,
                               nullptr),
            S_OK);
  EXPECT_EQ(Show(result), L"I4:42");
  // Twice belongs to the derived interface only.
  EXPECT_EQ(QzDispatch::Invoke(30, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr, base, face, face,
                               nullptr),
            DISP_E_MEMBERNOTFOUND);
  // ITypeInfo::Invoke takes the same path.
  EXPECT_EQ(base->Invoke(face, 1, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(Show(result), L"I4:42");
  base->Release();
}

class NameMaps : public DispatchTest {
 protected:
  void TearDown() override {
    // Also has to accept a null map with count 0, which is what a test that freed its map leaves
    // behind.
    QzDispatch::FreeNameMap(map, count);
    if (info) info->Release();
    DispatchTest::TearDown();
  }
  // Fills info first, since the map is built from it. A failed ASSERT leaves only this helper, not
  // the test that called it.
  void Load(REFIID iid) {
    ASSERT_EQ(QzDispatch::GetImplTypeInfo(iid, info), S_OK);
    ASSERT_EQ(QzDispatch::LoadNameMap(info, map, count), S_OK);
  }
  ITypeInfo* info = nullptr;
  QzDispatch::NameMap* map = nullptr;
  LONG count = 0;
};

TEST_F(NameMaps, OneEntryPerName) {
  Load(IID_IQzTestObject);
  // 27 members; the property accessors share their names.
  EXPECT_EQ(count, 21);
  // Checks each pair against the type information, so a name joined to the wrong DISPID is caught
  // even when the count is right.
  for (LONG i = 0; i < count; ++i) {
    LPOLESTR names[] = {map[i].name};
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(map[i].dispid, id);
  }
  QzDispatch::NameMap* before = map;
  EXPECT_EQ(QzDispatch::LoadNameMap(info, map, count), S_OK);
  EXPECT_EQ(map, before);  // a loaded map stays
}

TEST_F(NameMaps, EveryNameOfAWideInterface) {
  Load(IID_IQzTestWide);
  ASSERT_EQ(count, 200);
  // The ids run from 1 to 200 without a gap, matching the count above.
  for (DISPID id = 1; id <= 200; ++id) {
    BSTR name = nullptr;
    UINT got = 0;
    ASSERT_EQ(info->GetNames(id, &name, 1, &got), S_OK);
    std::wstring lower = name;
    for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
    // The cast gives both list elements one type, as name is a non-const pointer. Each name is
    // tried as declared and in lower case, and both must give the same id.
    for (const wchar_t* spelling : {static_cast<const wchar_t*>(name), lower.c_str()}) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(spelling)};
      DISPID found = 0;
      EXPECT_EQ(QzDispatch::GetIDsOfNames(names, 1, 0, &found, info, count, map), S_OK) << spelling;
      EXPECT_EQ(found, id);
    }
    // Only after the inner loop, which still reads the string.
    SysFreeString(name);
  }
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Length10")};
  DISPID found = 0;
  EXPECT_EQ(QzDispatch::GetIDsOfNames(unknown, 1, 0, &found, info, count, map), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(found, DISPID_UNKNOWN);
}

TEST_F(NameMaps, FreedMapIsEmpty) {
  Load(IID_IQzTestItem);
  EXPECT_EQ(count, 2);
  // Resets both variables through its reference parameters, so a second free, as in TearDown,
  // finds nothing left to do.
  QzDispatch::FreeNameMap(map, count);
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(QzDispatch::LoadNameMap(nullptr, map, count), E_INVALIDARG);
}

TEST_F(NameMaps, ImplTypeInfoLoadsOnce) {
  Load(IID_IQzTestItem);
  ITypeInfo* kept = info;
  // A pointer that is already set is kept, and the call still succeeds. TearDown releases info
  // once, which matches a single load.
  EXPECT_EQ(QzDispatch::GetImplTypeInfo(IID_IQzTestItem, info), S_OK);
  EXPECT_EQ(info, kept);
  ITypeInfo* none = nullptr;
  // The test library does not describe this interface, so the lookup fails and leaves the pointer
  // null.
  EXPECT_EQ(QzDispatch::GetImplTypeInfo(IID_IDispatch, none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
