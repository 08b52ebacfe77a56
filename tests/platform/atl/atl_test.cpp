/*
 * Checks reference counts, string ownership, conversions and ordering in CComPtr, CComQIPtr,
 * CComBSTR and CComVariant. The fakes start with one reference of their own, so a count of 2 means
 * one smart pointer holds the object and a return to 1 means nothing leaked. String and variant
 * tests read LiveBstrs before an inner block and again after it closes, since the wrappers free
 * their strings in destructors. The comparison tables go through Sign, which reduces an ordering
 * to -1, 0 or 1, so the swapped comparison can be checked by negation. Dec, DecVar and ArrayOf
 * build the decimal and array operands for those tables.
 */
#include "qztest_fakes.h"

#include "qzcontrol.h"

#include <atlbase.h>
#include <atlcomcli.h>
#include <gtest/gtest.h>
#include <oleauto.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using QzTest::FakeDispatch;
using QzTest::FakeUnknown;

// Tests compare this count with an earlier reading, not with zero, so strings that were already
// alive don't disturb the result.
int64_t LiveBstrs() { return QzControl::Live("win.bstr"); }

// Takes the length from the BSTR's own prefix, not from a terminator, so a string of a, NUL and b
// comes back with three characters. A null BSTR and an empty one both give an empty string; tests
// that care about the difference look at m_str itself.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// ---------------------------------------------------------------------------------------------
// CComPtr

TEST(CComPtr, HoldsExactlyOneReferenceThroughCopiesMovesAndAssignment) {
  // Declared outside the block so that they outlive the smart pointers and their final counts can
  // be read.
  FakeDispatch a, b;
  {
    CComPtr<IDispatch> p(&a);
    EXPECT_EQ(a.Refs(), 2u);
    CComPtr<IDispatch> copy(p);
    EXPECT_EQ(a.Refs(), 3u);
    CComPtr<IDispatch> moved(std::move(copy));
    // Reading the moved-from pointer is deliberate: a move has to leave null behind, or two
    // destructors would release the same reference.
    EXPECT_EQ(copy.p, nullptr);
    EXPECT_EQ(a.Refs(), 3u);

    moved = &b;  // releases a, takes b
    EXPECT_EQ(a.Refs(), 2u);
    EXPECT_EQ(b.Refs(), 2u);
    moved = moved;  // self-assignment keeps the reference
    EXPECT_EQ(b.Refs(), 2u);
    moved = p;
    EXPECT_EQ(a.Refs(), 3u);
    EXPECT_EQ(b.Refs(), 1u);
    // Here a has three references: its own, p's and moved's. The move gives back the one moved
    // held and takes over p's, which leaves two.
    moved = std::move(p);
    EXPECT_EQ(a.Refs(), 2u);
    EXPECT_FALSE(p);
    EXPECT_TRUE(moved == static_cast<IDispatch*>(&a));
    EXPECT_TRUE(moved != nullptr);
  }
  EXPECT_EQ(a.Refs(), 1u);
  EXPECT_EQ(b.Refs(), 1u);
}

TEST(CComPtr, AttachDetachCopyToAndRelease) {
  FakeDispatch a, b;
  CComPtr<IDispatch> p;
  EXPECT_TRUE(!p);
  // Attach adopts a reference, so the test has to make one to hand over. Without this call the
  // later release would use up the fake's own reference.
  a.AddRef();
  p.Attach(&a);  // takes the reference given, no AddRef
  EXPECT_EQ(a.Refs(), 2u);
  b.AddRef();
  p.Attach(&b);  // releases what it held
  EXPECT_EQ(a.Refs(), 1u);
  EXPECT_EQ(b.Refs(), 2u);

  // CopyTo adds a reference for the receiver, so b goes from 2 to 3 and the test must release out
  // itself.
  IDispatch* out = nullptr;
  EXPECT_EQ(p.CopyTo(&out), S_OK);
  EXPECT_EQ(out, static_cast<IDispatch*>(&b));
  EXPECT_EQ(b.Refs(), 3u);
  out->Release();
  EXPECT_EQ(p.CopyTo(nullptr), E_POINTER);

  // Detach gives the pointer up without releasing it: the count stays at 2 and the duty to release
  // passes to the caller.
  IDispatch* detached = p.Detach();
  EXPECT_EQ(p.p, nullptr);
  EXPECT_EQ(b.Refs(), 2u);
  detached->Release();

  p = &a;
  p.Release();
  EXPECT_EQ(p.p, nullptr);
  EXPECT_EQ(a.Refs(), 1u);
  p.Release();  // empty: nothing to do
  // One reference to a was added by hand and one by the assignment. Attaching b released the first
  // and p.Release the second, so the totals match.
  EXPECT_EQ(a.AddRefCalls(), a.ReleaseCalls());
}

TEST(CComPtr, QueryInterfacePassesTheObjectsAnswer) {
  FakeDispatch fake;
  // Three holders make up the count checked below: the fake itself, unknown, and dispatch once the
  // query has succeeded.
  CComPtr<IUnknown> unknown(fake.Unknown());
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(unknown.QueryInterface(&dispatch), S_OK);
  EXPECT_EQ(fake.Queried().back(), IID_IDispatch);
  EXPECT_EQ(fake.Refs(), 3u);

  // The out pointer starts at a junk non-null value, so finding null afterwards proves that the
  // failed call wrote to it.
  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_EQ(unknown.QueryInterface(&point), E_NOINTERFACE);
  EXPECT_EQ(point, nullptr);
  // The failure code has to arrive unchanged, not folded into E_NOINTERFACE.
  fake.FailQueryInterface(E_OUTOFMEMORY);
  CComPtr<IDispatch> again;
  EXPECT_EQ(unknown.QueryInterface(&again), E_OUTOFMEMORY);
  EXPECT_FALSE(again);

  // With no object to ask, the wrapper answers by itself: E_POINTER, and the result is still set
  // to null.
  CComPtr<IUnknown> empty;
  IDispatch* none = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(empty.QueryInterface(&none), E_POINTER);
  EXPECT_EQ(none, nullptr);
  // The interface has to be named here because it can't be deduced from nullptr.
  EXPECT_EQ(unknown.QueryInterface<IDispatch>(nullptr), E_POINTER);
}

TEST(CComPtr, IsEqualObjectComparesIdentities) {
  FakeDispatch a, b;
  CComPtr<IDispatch> p(&a);
  // p holds an IDispatch pointer and the argument is an IUnknown, so the objects' identities are
  // compared, not the pointers as they stand. The counts at the end show that references taken for
  // the comparison were given back.
  EXPECT_TRUE(p.IsEqualObject(a.Unknown()));
  EXPECT_FALSE(p.IsEqualObject(b.Unknown()));
  EXPECT_FALSE(p.IsEqualObject(nullptr));
  // Two nulls count as the same object, while null against a real object does not.
  EXPECT_TRUE(CComPtr<IDispatch>().IsEqualObject(nullptr));
  EXPECT_EQ(a.Refs(), 2u);
  EXPECT_EQ(b.Refs(), 1u);
}

TEST(CComPtr, AddressOfAFullPointerAsserts) {
  FakeDispatch fake;
  CComPtr<IDispatch> p(&fake);
  // Writing through the address of a full pointer would lose the reference or string it holds, so
  // operator& asserts. In builds with NDEBUG the macro just runs the statement and expects no
  // death.
  EXPECT_DEBUG_DEATH((void)&p, "");
  CComBSTR s(L"x");
  EXPECT_DEBUG_DEATH((void)&s, "");
}

TEST(CComPtr, OrdersAsAMapKey) {
  FakeDispatch a, b;
  std::map<CComPtr<IDispatch>, int> byObject;
  byObject[CComPtr<IDispatch>(&a)] = 1;
  byObject[CComPtr<IDispatch>(&b)] = 2;
  // The same object gives an equal key even from a new temporary, so this overwrites the 1 with 3
  // and the map stays at two entries.
  byObject[CComPtr<IDispatch>(&a)] = 3;
  EXPECT_EQ(byObject.size(), 2u);
  EXPECT_EQ(byObject[CComPtr<IDispatch>(&a)], 3);
  // The map's keys own references, and clearing it has to return them all.
  byObject.clear();
  EXPECT_EQ(a.Refs(), 1u);
  EXPECT_EQ(b.Refs(), 1u);
}

// ---------------------------------------------------------------------------------------------
// CComQIPtr

TEST(CComQIPtr, AsksForItsInterfaceOnlyWhenGivenAnother) {
  FakeDispatch fake;
  {
    CComQIPtr<IDispatch> same(static_cast<IDispatch*>(&fake));  // its own type: AddRef, no question
    EXPECT_EQ(fake.QueryInterfaceCalls(), 0);
    EXPECT_EQ(fake.Refs(), 2u);

    CComQIPtr<IDispatch> asked(fake.Unknown());
    EXPECT_EQ(fake.QueryInterfaceCalls(), 1);
    EXPECT_EQ(fake.Queried().back(), IID_IDispatch);
    EXPECT_EQ(fake.Refs(), 3u);

    // A refused question still counts as a call. It is the second one, which makes identity's the
    // third, but it adds no reference.
    CComQIPtr<IConnectionPoint> refused(fake.Unknown());
    EXPECT_FALSE(refused);
    EXPECT_EQ(fake.Refs(), 3u);

    CComQIPtr<IUnknown> identity(fake.Unknown());  // always asked: the object's identity
    EXPECT_EQ(fake.QueryInterfaceCalls(), 3);
    EXPECT_EQ(fake.Queried().back(), IID_IUnknown);
    EXPECT_EQ(fake.Refs(), 4u);

    // Neither of the next two pointers asks a question, as the types already match. Each adds one
    // reference, taking the count from 4 to 6.
    CComPtr<IDispatch> plain(&fake);
    CComQIPtr<IDispatch> fromPtr(plain);
    EXPECT_EQ(fake.QueryInterfaceCalls(), 3);
    EXPECT_EQ(fake.Refs(), 6u);
  }
  EXPECT_EQ(fake.Refs(), 1u);
}

TEST(CComQIPtr, AssignmentReleasesTheOldPointerAndFailsToNull) {
  FakeDispatch a, b;
  CComQIPtr<IDispatch> p(a.Unknown());
  p = b.Unknown();
  EXPECT_EQ(a.Refs(), 1u);
  EXPECT_EQ(b.Refs(), 2u);

  // From here on a answers queries with this error, so the assignment below can't get an IDispatch
  // from it.
  a.FailQueryInterface(E_UNEXPECTED);
  p = a.Unknown();  // the question fails: empty, and b released
  EXPECT_FALSE(p);
  EXPECT_EQ(b.Refs(), 1u);
  EXPECT_EQ(a.Refs(), 1u);

  // An IDispatch pointer is taken as it is. With p and other both holding b, its count is 3: one
  // of its own and two held.
  p = static_cast<IDispatch*>(&b);
  CComQIPtr<IDispatch> other;
  other = p;
  EXPECT_EQ(b.Refs(), 3u);
  other = nullptr;
  p = nullptr;
  EXPECT_EQ(b.Refs(), 1u);
  // A null source gives an empty pointer, and nothing is called through it.
  CComQIPtr<IDispatch> fromNull(static_cast<IUnknown*>(nullptr));
  EXPECT_FALSE(fromNull);
}

// ---------------------------------------------------------------------------------------------
// CComBSTR

TEST(CComBSTR, ConstructionCopiesAndOwns) {
  const int64_t before = LiveBstrs();
  {
    // No source and a null source leave m_str null, while an empty literal allocates a string of
    // length zero. With an explicit count the length is what the caller said: counted keeps its
    // embedded NUL, and room gets four characters although no text was given.
    CComBSTR none;
    CComBSTR null(static_cast<LPCOLESTR>(nullptr));
    CComBSTR empty(L"");
    CComBSTR counted(3, L"a\0b");
    CComBSTR room(4, nullptr);
    EXPECT_EQ(none.m_str, nullptr);
    EXPECT_EQ(null.m_str, nullptr);
    ASSERT_NE(empty.m_str, nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(counted.Length(), 3u);
    EXPECT_EQ(counted.ByteLength(), 3u * sizeof(OLECHAR));
    EXPECT_EQ(Text(counted), std::wstring(L"a\0b", 3));
    EXPECT_EQ(room.Length(), 4u);
    // A constructor has no HRESULT to return, so a negative length is reported by an exception.
    EXPECT_THROW(CComBSTR(-1, L"x"), std::invalid_argument);

    CComBSTR copy(counted);  // deep, embedded NUL kept
    EXPECT_NE(copy.m_str, counted.m_str);
    EXPECT_EQ(Text(copy), Text(counted));
    // Remembers the address, to prove that the move hands over the same string and doesn't copy
    // it.
    BSTR held = copy.m_str;
    CComBSTR moved(std::move(copy));
    EXPECT_EQ(moved.m_str, held);
    EXPECT_EQ(copy.m_str, nullptr);

    copy = moved;
    EXPECT_EQ(Text(copy), Text(counted));
    copy = L"plain";
    EXPECT_EQ(Text(copy), L"plain");
    // The source lies in the buffer that this assignment replaces, so the new string must be made
    // before the old one is freed. Skipping two characters of "plain" leaves "ain".
    copy = copy.m_str + 2;  // text inside its own string
    EXPECT_EQ(Text(copy), L"ain");
    copy = static_cast<LPCOLESTR>(nullptr);
    EXPECT_EQ(copy.m_str, nullptr);
    // moved already owns a string here. If the assignment failed to free it, the live count after
    // the block would be one too high.
    moved = std::move(counted);
    EXPECT_EQ(counted.m_str, nullptr);
  }
  EXPECT_EQ(LiveBstrs(), before);
}

TEST(CComBSTR, GuidForm) {
  // The text is the registry form, with braces and hyphens. Both GUIDs contain hex letters, so
  // lower-case digits would fail.
  EXPECT_EQ(Text(CComBSTR(IID_IDispatch)), L"{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(Text(CComBSTR(IID_IConnectionPointContainer)), L"{B196B284-BAB4-101A-B69C-00AA00341D07}");
}

TEST(CComBSTR, Append) {
  // Each row starts from a fresh string, applies one append, and checks both the result code and
  // the text left behind.
  struct Case {
    const wchar_t* start;  // null: a null BSTR
    std::function<HRESULT(CComBSTR&)> append;
    HRESULT hr;
    std::wstring expected;
  };
  // Two rows append from the very buffer that is being replaced: s.m_str turns "ab" into "abab",
  // and one character from s.m_str + 1 gives "abb". The refused rows, null text with a count of 2
  // and a count of -1, must leave "ab" as it was. Null text without a count is not an error and
  // adds nothing.
  const Case cases[] = {
      {nullptr, [](CComBSTR& s) { return s.Append(L"ab"); }, S_OK, L"ab"},
      {nullptr, [](CComBSTR& s) { return s.Append(static_cast<LPCOLESTR>(nullptr)); }, S_OK, L""},
      {L"ab", [](CComBSTR& s) { return s.Append(L""); }, S_OK, L"ab"},
      {L"ab", [](CComBSTR& s) { return s.Append(L"cd"); }, S_OK, L"abcd"},
      {L"ab", [](CComBSTR& s) { return s.Append(L"x\0y", 3); }, S_OK, std::wstring(L"abx\0y", 5)},
      {L"ab", [](CComBSTR& s) { return s.Append(L'!'); }, S_OK, L"ab!"},
      {L"ab", [](CComBSTR& s) { return s.Append(CComBSTR(3, L"\0z\0")); }, S_OK, std::wstring(L"ab\0z\0", 5)},
      {L"ab", [](CComBSTR& s) { return s.AppendBSTR(s.m_str); }, S_OK, L"abab"},
      {L"ab", [](CComBSTR& s) { return s.Append(s.m_str + 1, 1); }, S_OK, L"abb"},
      {L"ab", [](CComBSTR& s) { return s.AppendBSTR(nullptr); }, S_OK, L"ab"},
      {L"ab", [](CComBSTR& s) { return s.Append(nullptr, 2); }, E_INVALIDARG, L"ab"},
      {L"ab", [](CComBSTR& s) { return s.Append(L"x", -1); }, E_INVALIDARG, L"ab"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The append functions can't be printed, so the row number is what identifies a failing case.
    SCOPED_TRACE(i);
    CComBSTR s(cases[i].start);
    EXPECT_EQ(cases[i].append(s), cases[i].hr);
    EXPECT_EQ(Text(s), cases[i].expected);
    // Length has to include embedded NULs: "ab" plus the three characters x, NUL, y must report 5.
    EXPECT_EQ(s.Length(), cases[i].expected.size());
  }
  CComBSTR s(L"a");
  s += L"b";
  s += CComBSTR(L"c");
  EXPECT_EQ(Text(s), L"abc");
}

TEST(CComBSTR, AttachDetachCopyAndCopyTo) {
  const int64_t before = LiveBstrs();
  {
    CComBSTR s(3, L"a\0b");
    // The caller owns the copy. Leaving it unfreed would show in the live count at the end.
    BSTR copy = s.Copy();
    EXPECT_NE(copy, s.m_str);
    EXPECT_EQ(SysStringByteLen(copy), s.ByteLength());
    SysFreeString(copy);
    EXPECT_EQ(CComBSTR().Copy(), nullptr);

    // A null string copies out as null with S_OK. The junk start value shows that out was really
    // written.
    BSTR out = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(CComBSTR().CopyTo(&out), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s.CopyTo(&out), S_OK);
    EXPECT_EQ(Text(out), Text(s));
    SysFreeString(out);
    EXPECT_EQ(s.CopyTo(static_cast<BSTR*>(nullptr)), E_POINTER);

    // Initialised before use so that CopyTo meets a valid empty variant. It then owns a copy of
    // the string, which VariantClear frees.
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(s.CopyTo(&v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(Text(v.bstrVal), Text(s));
    VariantClear(&v);
    EXPECT_EQ(s.CopyTo(static_cast<VARIANT*>(nullptr)), E_POINTER);

    // Detach and Attach pass the pointer itself, so the string returns at the same address and no
    // second one is made.
    BSTR detached = s.Detach();
    EXPECT_EQ(s.m_str, nullptr);
    s.Attach(detached);
    EXPECT_EQ(s.m_str, detached);
    s.Attach(SysAllocString(L"next"));  // frees the one it held
    EXPECT_EQ(Text(s), L"next");
    s.Empty();
    EXPECT_EQ(s.m_str, nullptr);

    // operator& exposes m_str for an API to fill. It needs an empty object, because a value stored
    // this way doesn't free an earlier one.
    CComBSTR filled;
    *&filled = SysAllocString(L"through operator&");
    EXPECT_EQ(Text(filled), L"through operator&");
  }
  EXPECT_EQ(LiveBstrs(), before);
}

// Sign of a <=> b for CComBSTR.
int Sign(std::weak_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

TEST(CComBSTR, ComparesOrdinallyWithNullEqualToEmpty) {
  // A std::wstring can't be null, so aNull and bNull mark the operands that have to be null BSTRs.
  struct Case {
    std::wstring a;
    bool aNull;
    std::wstring b;
    bool bNull;
    int sign;
  };
  // U+10000 is D800 DC00 in UTF-16, so it sorts before U+E000 on both targets.
  const std::wstring astral = L"\U00010000";
  // Where wchar_t has 32 bits, a plain comparison would put 0x10000 after 0xE000, the opposite of
  // the row's answer; comparing by UTF-16 units gives D800 before E000. The D7FF row pins the
  // other side, as D800 comes after it. Lengths count as well: a followed by NUL is greater than a
  // alone.
  const Case cases[] = {
      {L"", true, L"", false, 0},
      {L"", true, L"", true, 0},
      {L"", true, L"a", false, -1},
      {L"a", false, L"b", false, -1},
      {L"B", false, L"a", false, -1},  // ordinal: upper case first
      {L"a", false, L"A", false, 1},
      {L"ab", false, L"a", false, 1},
      {std::wstring(L"a\0", 2), false, L"a", false, 1},
      {std::wstring(L"a\0b", 3), false, std::wstring(L"a\0c", 3), false, -1},
      {astral, false, L"\uE000", false, -1},
      {astral, false, L"\uD7FF", false, 1},
      {astral + L"a", false, astral + L"b", false, -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    CComBSTR a = c.aNull ? CComBSTR() : CComBSTR(static_cast<int>(c.a.size()), c.a.data());
    if (!c.aNull && c.a.empty()) a = L"";
    CComBSTR b = c.bNull ? CComBSTR() : CComBSTR(static_cast<int>(c.b.size()), c.b.data());
    // Assigning the empty literal makes sure that the operand is an allocated string of length
    // zero, which is what a row compares with null.
    if (!c.bNull && c.b.empty()) b = L"";
    EXPECT_EQ(Sign(a <=> b), c.sign);
    EXPECT_EQ(Sign(b <=> a), -c.sign);
    EXPECT_EQ(a == b, c.sign == 0);
    EXPECT_EQ(a != b, c.sign != 0);
    EXPECT_EQ(a < b, c.sign < 0);
    // A plain wchar_t pointer ends at its first NUL, so rows whose b has one inside can't be
    // expressed this way. An embedded NUL in a is still tested: a followed by NUL must stay
    // greater than the plain text L"a".
    if (c.b.find(L'\0') == std::wstring::npos) {
      const wchar_t* text = c.bNull ? nullptr : c.b.c_str();
      EXPECT_EQ(Sign(a <=> text), c.sign);
      EXPECT_EQ(a == text, c.sign == 0);
    }
  }
}

TEST(CComBSTR, OrderedMapKey) {
  std::map<CComBSTR, int> byName;
  byName[CComBSTR(L"b")] = 1;
  byName[CComBSTR(L"B")] = 2;
  byName[CComBSTR(L"a")] = 3;
  byName[CComBSTR()] = 4;
  // Five insertions give four keys, since this one finds the null key and changes its value from 4
  // to 5.
  byName[CComBSTR(L"")] = 5;  // the same key as the null one
  std::vector<std::wstring> order;
  for (const auto& [key, value] : byName) order.push_back(Text(key.m_str));
  // Upper-case B is 0x42 and lower-case a is 0x61, so B comes first; a case-insensitive order
  // would put it next to b.
  EXPECT_EQ(order, (std::vector<std::wstring>{L"", L"B", L"a", L"b"}));
  EXPECT_EQ(byName[CComBSTR()], 5);
  EXPECT_EQ(byName.count(CComBSTR(L"b")), 1u);
}

// ---------------------------------------------------------------------------------------------
// CComVariant

TEST(CComVariant, ValueConstructorsGiveTheAutomationTypes) {
  // An int64_t can hold the expected value of each integer type listed. For VT_UI8 it carries the
  // bit pattern, and 1 << 63 is cast back to unsigned before it is compared.
  struct Case {
    CComVariant v;
    VARTYPE vt;
    int64_t integer;
  };
  // The optional second argument chooses between types with the same storage, such as VT_I4,
  // VT_INT and VT_ERROR. One that doesn't fit the value, like VT_BSTR for an integer, gives a
  // VT_ERROR variant with E_INVALIDARG in scode. Note that VARIANT_TRUE is -1, not 1.
  const Case cases[] = {
      {CComVariant(), VT_EMPTY, 0},
      {CComVariant(true), VT_BOOL, VARIANT_TRUE},
      {CComVariant(false), VT_BOOL, VARIANT_FALSE},
      {CComVariant('x'), VT_I1, 'x'},
      {CComVariant(static_cast<BYTE>(200)), VT_UI1, 200},
      {CComVariant(static_cast<SHORT>(-3)), VT_I2, -3},
      {CComVariant(static_cast<USHORT>(65535)), VT_UI2, 65535},
      {CComVariant(-7), VT_I4, -7},
      {CComVariant(static_cast<LONG>(-8)), VT_I4, -8},
      {CComVariant(9, VT_INT), VT_INT, 9},
      {CComVariant(static_cast<LONG>(E_FAIL), VT_ERROR), VT_ERROR, static_cast<int32_t>(E_FAIL)},
      {CComVariant(static_cast<HRESULT>(DISP_E_PARAMNOTFOUND), VT_ERROR), VT_ERROR,
       static_cast<int32_t>(DISP_E_PARAMNOTFOUND)},
      {CComVariant(1, VT_BSTR), VT_ERROR, static_cast<int32_t>(E_INVALIDARG)},
      {CComVariant(4000000000u), VT_UI4, 4000000000ll},
      {CComVariant(5u, VT_UINT), VT_UINT, 5},
      {CComVariant(static_cast<LONGLONG>(-1) << 40), VT_I8, -(1ll << 40)},
      {CComVariant(static_cast<ULONGLONG>(1) << 63), VT_UI8, static_cast<int64_t>(1ull << 63)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    // Stops the test on a mismatch, because the switch below reads the union member that belongs
    // to the expected type.
    ASSERT_EQ(c.v.vt, c.vt);
    switch (c.vt) {
      case VT_BOOL: EXPECT_EQ(c.v.boolVal, c.integer); break;
      case VT_I1: EXPECT_EQ(c.v.cVal, c.integer); break;
      case VT_UI1: EXPECT_EQ(c.v.bVal, c.integer); break;
      case VT_I2: EXPECT_EQ(c.v.iVal, c.integer); break;
      case VT_UI2: EXPECT_EQ(c.v.uiVal, c.integer); break;
      case VT_I4: case VT_INT: EXPECT_EQ(c.v.lVal, c.integer); break;
      case VT_ERROR: EXPECT_EQ(c.v.scode, c.integer); break;
      case VT_UI4: case VT_UINT: EXPECT_EQ(c.v.ulVal, static_cast<uint64_t>(c.integer)); break;
      case VT_I8: EXPECT_EQ(c.v.llVal, c.integer); break;
      case VT_UI8: EXPECT_EQ(c.v.ullVal, static_cast<uint64_t>(c.integer)); break;
      default: break;
    }
  }

  CComVariant r4(1.5f), r8(2.25), date(45000.5, VT_DATE), badDouble(1.0, VT_I4);
  EXPECT_EQ(r4.vt, VT_R4);
  EXPECT_EQ(r4.fltVal, 1.5f);
  EXPECT_EQ(r8.vt, VT_R8);
  EXPECT_EQ(r8.dblVal, 2.25);
  EXPECT_EQ(date.vt, VT_DATE);
  EXPECT_EQ(date.date, 45000.5);
  EXPECT_EQ(badDouble.vt, VT_ERROR);
  CY cy;
  // A CY counts ten-thousandths, so this is 1.2345. The raw integer has to pass through unscaled.
  cy.int64 = 12345;
  CComVariant money(cy);
  EXPECT_EQ(money.vt, VT_CY);
  EXPECT_EQ(money.cyVal.int64, 12345);

  // Null text still makes a VT_BSTR, with a null string in it, and not VT_EMPTY. The string from
  // the CComBSTR keeps its leading NUL, so its length is taken from the BSTR.
  CComVariant text(L"text"), nullText(static_cast<LPCOLESTR>(nullptr)), fromBstr(CComBSTR(2, L"\0q"));
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(Text(text.bstrVal), L"text");
  EXPECT_EQ(nullText.vt, VT_BSTR);
  EXPECT_EQ(nullText.bstrVal, nullptr);
  EXPECT_EQ(Text(fromBstr.bstrVal), std::wstring(L"\0q", 2));
}

TEST(CComVariant, CopiesOwnTheirValues) {
  FakeDispatch object;
  const int64_t before = LiveBstrs();
  {
    CComVariant held(static_cast<IDispatch*>(&object));
    EXPECT_EQ(held.vt, VT_DISPATCH);
    EXPECT_EQ(object.Refs(), 2u);
    CComVariant unknown(object.Unknown());
    EXPECT_EQ(unknown.vt, VT_UNKNOWN);
    EXPECT_EQ(object.Refs(), 3u);

    CComVariant copy(held);
    EXPECT_EQ(object.Refs(), 4u);
    CComVariant text(L"abc");
    CComVariant textCopy(text);
    EXPECT_NE(textCopy.bstrVal, text.bstrVal);
    // The strings have different addresses, so equality has to come from their text.
    EXPECT_TRUE(textCopy == text);

    copy = text;  // releases the object
    EXPECT_EQ(object.Refs(), 3u);
    copy = copy;
    EXPECT_EQ(Text(copy.bstrVal), L"abc");
    // The source must end as VT_EMPTY, otherwise both destructors would free one string.
    CComVariant moved(std::move(copy));
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(Text(moved.bstrVal), L"abc");
    // The reference moves from held to moved, so the count stays at 3: the object's own, unknown's
    // and moved's. Assigning 5 next drops moved's.
    moved = std::move(held);
    EXPECT_EQ(held.vt, VT_EMPTY);
    EXPECT_EQ(moved.vt, VT_DISPATCH);
    EXPECT_EQ(object.Refs(), 3u);

    moved = 5;  // from the value types through the constructors
    EXPECT_EQ(object.Refs(), 2u);
    EXPECT_EQ(moved.vt, VT_I4);
    moved = L"again";
    EXPECT_EQ(moved.vt, VT_BSTR);

    // A plain VARIANT has no destructor, so the test clears it by hand. Both fromRaw and moved
    // must own copies that survive this.
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_BSTR;
    raw.bstrVal = SysAllocString(L"raw");
    CComVariant fromRaw(raw);
    EXPECT_NE(fromRaw.bstrVal, raw.bstrVal);
    moved = raw;
    EXPECT_TRUE(moved == raw);
    VariantClear(&raw);

    raw.vt = 0x7F;  // not a type: copying it gives the error as the value
    CComVariant invalid(raw);
    EXPECT_EQ(invalid.vt, VT_ERROR);
    EXPECT_EQ(invalid.scode, DISP_E_BADVARTYPE);
    // raw owns nothing any more; this just puts a valid type back in place of the invalid one.
    raw.vt = VT_EMPTY;
  }
  EXPECT_EQ(object.Refs(), 1u);
  EXPECT_EQ(LiveBstrs(), before);
}

TEST(CComVariant, ClearCopyAttachDetachCopyTo) {
  const int64_t before = LiveBstrs();
  {
    CComVariant v(L"value");
    EXPECT_EQ(v.Clear(), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    CComVariant source(L"source");
    EXPECT_EQ(v.Copy(&source), S_OK);
    EXPECT_TRUE(v == source);
    // Copying a variant onto itself must not clear it first, or "source" would be gone before it
    // could be read.
    EXPECT_EQ(v.Copy(&v), S_OK);
    EXPECT_EQ(Text(v.bstrVal), L"source");
    EXPECT_EQ(v.Copy(nullptr), E_POINTER);

    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_BSTR;
    raw.bstrVal = SysAllocString(L"taken");
    BSTR taken = raw.bstrVal;
    EXPECT_EQ(v.Attach(&raw), S_OK);  // frees "source", takes the string without a copy
    // The source is emptied by Attach, which leaves v as the one owner of the string.
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(v.bstrVal, taken);
    // The refused null leaves v holding taken, which the Detach below hands back.
    EXPECT_EQ(v.Attach(nullptr), E_INVALIDARG);

    raw.vt = VT_BSTR;
    raw.bstrVal = SysAllocString(L"overwritten");
    EXPECT_EQ(v.Detach(&raw), S_OK);  // clears the destination first
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(raw.bstrVal, taken);
    EXPECT_EQ(v.Detach(nullptr), E_POINTER);
    VariantClear(&raw);

    BSTR out = nullptr;
    CComVariant text(L"copy me");
    EXPECT_EQ(text.CopyTo(&out), S_OK);
    EXPECT_EQ(Text(out), L"copy me");
    SysFreeString(out);
    // A by-reference variant points at the BSTR variable and doesn't own the string. CopyTo
    // follows the pointer and makes a copy, so both out and referenced have to be freed.
    BSTR referenced = SysAllocString(L"by reference");
    VARIANT byRef;
    byRef.vt = VT_BSTR | VT_BYREF;
    byRef.pbstrVal = &referenced;
    EXPECT_EQ(CComVariant(byRef).CopyTo(&out), S_OK);
    EXPECT_EQ(Text(out), L"by reference");
    SysFreeString(out);
    SysFreeString(referenced);
    // Reset so that the failing CopyTo starts from null and a stray write would be seen.
    out = nullptr;
    EXPECT_EQ(CComVariant(3).CopyTo(&out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text.CopyTo(nullptr), E_POINTER);
  }
  EXPECT_EQ(LiveBstrs(), before);
}

TEST(CComVariant, ChangeTypeConvertsOrLeavesTheValue) {
  CComVariant number(42);
  EXPECT_EQ(number.ChangeType(VT_BSTR), S_OK);
  ASSERT_EQ(number.vt, VT_BSTR);
  EXPECT_EQ(Text(number.bstrVal), L"42");

  // A failed conversion must leave both the type and the text as they were, so callers can go on
  // using the value.
  CComVariant text(L"not a number");
  EXPECT_EQ(text.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(Text(text.bstrVal), L"not a number");

  // With a source argument the result replaces what target held, and source keeps its own type.
  CComVariant target(L"replaced");
  CComVariant source(L"17");
  EXPECT_EQ(target.ChangeType(VT_I2, &source), S_OK);
  EXPECT_EQ(target.vt, VT_I2);
  EXPECT_EQ(target.iVal, 17);
  EXPECT_EQ(source.vt, VT_BSTR);

  // Converting an object means reading its default property: one call with DISPID_VALUE, whose 2.5
  // becomes the value. The number then takes the object's place in the variant, so its reference
  // is released and the count returns to 1.
  FakeDispatch object;
  object.SetValue(CComVariant(2.5));
  CComVariant viaDefault(static_cast<IDispatch*>(&object));
  EXPECT_EQ(viaDefault.ChangeType(VT_R8), S_OK);
  EXPECT_EQ(viaDefault.vt, VT_R8);
  EXPECT_EQ(viaDefault.dblVal, 2.5);
  ASSERT_EQ(object.Calls().size(), 1u);
  EXPECT_EQ(object.Calls()[0].dispid, DISPID_VALUE);
  EXPECT_EQ(object.Refs(), 1u);
}

// The value is the 96-bit integer made of hi and lo, divided by ten to the power of scale, with
// the sign kept apart. Dec(false, 2, 0, 100) is 1.00, and a zero can carry a minus sign.
DECIMAL Dec(bool negative, BYTE scale, ULONG hi, ULONGLONG lo) {
  DECIMAL d{};
  d.sign = negative ? DECIMAL_NEG : 0;
  d.scale = scale;
  d.Hi32 = hi;
  d.Lo64 = lo;
  return d;
}

CComVariant DecVar(const DECIMAL& d) {
  CComVariant v;
  // decVal overlays the whole variant, including vt, so the type has to be set after this
  // assignment or it would be overwritten.
  v.decVal = d;
  v.vt = VT_DECIMAL;
  return v;
}

// Builds a one-dimensional array whose indexes start at lbound: with lbound 1, two items go to 1
// and 2. The returned variant owns the array and destroys it when cleared.
CComVariant ArrayOf(VARTYPE vt, LONG lbound, const std::vector<CComVariant>& items) {
  SAFEARRAY* psa = SafeArrayCreateVector(vt, lbound, static_cast<ULONG>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    LONG index = lbound + static_cast<LONG>(i);
    // Works on a copy, as ChangeType converts in place and the items are const.
    CComVariant item(items[i]);
    if (vt != VT_VARIANT) item.ChangeType(vt);
    // SafeArrayPutElement wants the BSTR itself for strings but a pointer to the value for other
    // types. The address of lVal serves for other simple types too, because the union's members
    // share it. The array stores its own copy, so item can free its string afterwards.
    void* element = vt == VT_VARIANT ? static_cast<void*>(&item)
                    : vt == VT_BSTR  ? static_cast<void*>(item.bstrVal)
                                     : static_cast<void*>(&item.lVal);
    SafeArrayPutElement(psa, &index, element);
  }
  CComVariant v;
  v.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  v.parray = psa;
  return v;
}

TEST(CComVariant, OrdersByTypeThenValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  LONG three = 3, alsoThree = 3, four = 4;
  VARIANT refThree, refAlsoThree, refFour;
  // These variants point at the local LONGs. three and alsoThree have different addresses but must
  // compare equal, so the comparison has to follow the pointers.
  refThree.vt = refAlsoThree.vt = refFour.vt = VT_I4 | VT_BYREF;
  refThree.plVal = &three;
  refAlsoThree.plVal = &alsoThree;
  refFour.plVal = &four;
  FakeDispatch x, y;
  struct Case {
    CComVariant a, b;
    int sign;
  };
  // Different types are ordered by their VARTYPE number: VT_I4 is 3 and VT_R8 is 5, so the integer
  // 2 sorts below 1.0. A NaN equals itself and sorts above 1e300, because a map needs a consistent
  // order. Decimals compare by value across scales, even at the full 96 bits. Arrays of one type
  // compare their elements, a prefix sorts before the longer array, and a lower bound of 1 sorts
  // after 0.
  const Case cases[] = {
      {CComVariant(), CComVariant(), 0},
      {CComVariant(1), CComVariant(2), -1},
      {CComVariant(-1), CComVariant(1), -1},
      {CComVariant(2), CComVariant(1.0), -1},  // VT_I4 before VT_R8, whatever the values
      {CComVariant(static_cast<LONGLONG>(1)), CComVariant(1), 1},
      {CComVariant(4000000000u), CComVariant(1u), 1},
      {CComVariant(false), CComVariant(true), -1},
      {CComVariant(static_cast<LPCOLESTR>(nullptr)), CComVariant(L""), 0},
      {CComVariant(L"B"), CComVariant(L"a"), -1},
      {CComVariant(0.0), CComVariant(-0.0), 0},
      {CComVariant(nan), CComVariant(nan), 0},
      {CComVariant(1e300), CComVariant(nan), -1},
      {CComVariant(1.5f), CComVariant(2.5f), -1},
      {DecVar(Dec(false, 1, 0, 10)), DecVar(Dec(false, 2, 0, 100)), 0},  // 1.0 == 1.00
      {DecVar(Dec(true, 0, 0, 0)), DecVar(Dec(false, 5, 0, 0)), 0},     // -0 == 0
      {DecVar(Dec(true, 0, 0, 1)), DecVar(Dec(false, 1, 0, 5)), -1},    // -1 < 0.5
      {DecVar(Dec(true, 0, 0, 2)), DecVar(Dec(true, 0, 0, 1)), -1},     // -2 < -1
      {DecVar(Dec(false, 0, 0xFFFFFFFF, ~0ull)), DecVar(Dec(false, 28, 0xFFFFFFFF, ~0ull)), 1},
      {DecVar(Dec(false, 0, 1, 0)), DecVar(Dec(false, 0, 0, ~0ull)), 1},
      {CComVariant(refThree), CComVariant(refAlsoThree), 0},
      {CComVariant(refThree), CComVariant(refFour), -1},
      {CComVariant(static_cast<IDispatch*>(&x)), CComVariant(static_cast<IDispatch*>(&x)), 0},
      {ArrayOf(VT_I4, 0, {1, 2}), ArrayOf(VT_I4, 0, {1, 2}), 0},
      {ArrayOf(VT_I4, 0, {1, 2}), ArrayOf(VT_I4, 0, {1, 3}), -1},
      {ArrayOf(VT_I4, 1, {1, 2}), ArrayOf(VT_I4, 0, {1, 2}), 1},
      {ArrayOf(VT_I4, 0, {1}), ArrayOf(VT_I4, 0, {1, 2}), -1},
      {ArrayOf(VT_BSTR, 0, {L"a", L"b"}), ArrayOf(VT_BSTR, 0, {L"a", L"b"}), 0},
      {ArrayOf(VT_BSTR, 0, {L"a", L"b"}), ArrayOf(VT_BSTR, 0, {L"a", L"c"}), -1},
      {ArrayOf(VT_VARIANT, 0, {1, L"x"}), ArrayOf(VT_VARIANT, 0, {1, L"x"}), 0},
      {ArrayOf(VT_VARIANT, 0, {1, L"x"}), ArrayOf(VT_VARIANT, 0, {1, 2}), 1},  // VT_BSTR after VT_I4
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    EXPECT_EQ(Sign(c.a <=> c.b), c.sign);
    EXPECT_EQ(Sign(c.b <=> c.a), -c.sign);
    EXPECT_EQ(c.a == c.b, c.sign == 0);
    EXPECT_EQ(c.a < c.b, c.sign < 0);
    EXPECT_EQ(c.a > c.b, c.sign > 0);
    EXPECT_TRUE(c.a == c.a);
    // The cast selects the comparison with a plain VARIANT. For strings and arrays the copy has
    // storage of its own, so equality must rest on content.
    EXPECT_TRUE(c.a == static_cast<const VARIANT&>(CComVariant(c.a)));  // a copy equals its source
  }
  const CComVariant px(static_cast<IDispatch*>(&x)), py(static_cast<IDispatch*>(&y));
  EXPECT_NE(px, py);
  // Which of two objects sorts first isn't fixed, so the test asks just that exactly one direction
  // holds.
  EXPECT_NE(px < py, py < px);
}

TEST(CComVariant, OrderedMapKey) {
  std::map<CComVariant, int> byValue;
  byValue[CComVariant(L"b")] = 1;
  byValue[CComVariant(2)] = 2;
  byValue[CComVariant(L"a")] = 3;
  byValue[CComVariant(1)] = 4;
  byValue[CComVariant(CComBSTR(L"a"))] = 5;  // the same key as L"a"
  byValue[CComVariant(1.0)] = 6;             // not the same key as the integer 1
  std::vector<int> order;
  for (const auto& [key, value] : byValue) order.push_back(value);
  // Type comes first, then value: the integers 1 and 2 give 4 and 2, the double gives 6, and the
  // strings a and b give 5 and 1.
  EXPECT_EQ(order, (std::vector<int>{4, 2, 6, 5, 1}));
  EXPECT_EQ(byValue.count(CComVariant(L"a")), 1u);
  EXPECT_EQ(byValue.count(CComVariant(L"c")), 0u);
}

TEST(CComVariant, ArrayConstructorCopiesTheArray) {
  // A lower bound of 1 differs from the usual 0, so a copy that lost the bounds would be noticed.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 1, 2);
  LONG index = 1;
  BSTR first = SysAllocString(L"first");
  SafeArrayPutElement(psa, &index, first);
  // The array has stored its own copy, so the original can go.
  SysFreeString(first);
  {
    CComVariant v(psa);
    ASSERT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    EXPECT_NE(v.parray, psa);
    LONG lbound = 0;
    SafeArrayGetLBound(v.parray, 1, &lbound);
    EXPECT_EQ(lbound, 1);
    // SafeArrayGetElement returns a copy of the string, which the caller has to free.
    BSTR read = nullptr;
    SafeArrayGetElement(v.parray, &index, &read);
    EXPECT_EQ(Text(read), L"first");
    SysFreeString(read);
  }
  // v destroyed its copy at the end of the block, so the original array is still there to be
  // destroyed separately.
  SafeArrayDestroy(psa);
  // A null array can't become an array value, so the variant reports E_INVALIDARG as its content.
  CComVariant none(static_cast<const SAFEARRAY*>(nullptr));
  EXPECT_EQ(none.vt, VT_ERROR);
  EXPECT_EQ(none.scode, E_INVALIDARG);
}

}  // namespace
