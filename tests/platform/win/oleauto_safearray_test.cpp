/*
 * Checks SAFEARRAY from creation to destruction: bounds and index order, element types, locks,
 * copies, resizing and ownership of the memory. Elements that own something are copied or
 * referenced on the way in and out, so the tests watch live strings, live arrays and reference
 * counts around each step. Several tests also read the descriptor and its data directly, to check
 * the layout that callers may rely on. An array has to be unlocked before it can be resized or
 * destroyed, which sets the order of calls at the end of many tests. OleCounts fails a test that
 * leaves strings or arrays behind.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "oleauto_counts.h"
#include "qztest_fakes.h"

namespace {

// Adds nothing to OleCounts but gives these tests their own suite name.
class SafeArrayTest : public OleCounts {};

// Uses the stored length, so a null BSTR reads as empty and embedded NULs are kept.
std::wstring Text(BSTR b) { return std::wstring(b ? b : L"", SysStringLen(b)); }

LONG LBound(SAFEARRAY* psa, UINT dim) {
  // Starts with a value no test expects as a bound, so a call that does not write it is noticed by
  // the caller's comparison.
  LONG v = 0x7EEEEEEE;
  EXPECT_EQ(SafeArrayGetLBound(psa, dim, &v), S_OK);
  return v;
}
// The upper bound is inclusive: lower bound plus count minus 1.
LONG UBound(SAFEARRAY* psa, UINT dim) {
  LONG v = 0x7EEEEEEE;
  EXPECT_EQ(SafeArrayGetUBound(psa, dim, &v), S_OK);
  return v;
}

// Builds a zero-based array that the caller has to destroy. SafeArrayPutElement stores a copy, so
// the local string is freed on each pass.
SAFEARRAY* BstrVector(const std::vector<std::wstring>& items) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()));
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    BSTR b = SysAllocString(items[i].c_str());
    EXPECT_EQ(SafeArrayPutElement(psa, &i, b), S_OK);
    SysFreeString(b);
  }
  return psa;
}

TEST_F(SafeArrayTest, BoundsFollowTheWindowsDimensionOrder) {
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {4, -2}};  // dimension 1: 1..3, dimension 2: -2..1
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(LiveArrays(), 1);
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  EXPECT_EQ(LBound(psa, 1), 1);
  EXPECT_EQ(UBound(psa, 1), 3);
  EXPECT_EQ(LBound(psa, 2), -2);
  EXPECT_EQ(UBound(psa, 2), 1);
  // The descriptor keeps its bounds in reverse: the last dimension first.
  EXPECT_EQ(psa->rgsabound[0].cElements, 4u);
  EXPECT_EQ(psa->rgsabound[0].lLbound, -2);
  EXPECT_EQ(psa->rgsabound[1].cElements, 3u);
  LONG v;
  // Dimensions are numbered from 1, so for this array 0 and 3 lie just outside on either side.
  EXPECT_EQ(SafeArrayGetLBound(psa, 0, &v), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(psa, 3, &v), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &v), E_INVALIDARG);

  // rgIndices[0] is the leftmost index, and the leftmost index varies fastest in memory.
  for (LONG i = 1; i <= 3; ++i)
    for (LONG j = -2; j <= 1; ++j) {
      LONG idx[2] = {i, j};
      // Gives the 12 cells different values, from 8 to 31, so a mixed-up index cannot pass
      // unnoticed.
      LONG value = i * 10 + j;
      ASSERT_EQ(SafeArrayPutElement(psa, idx, &value), S_OK);
    }
  LONG* data = nullptr;
  // Also locks the array; the lock has to be dropped by SafeArrayUnaccessData before
  // SafeArrayDestroy can succeed.
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  for (LONG i = 1; i <= 3; ++i)
    for (LONG j = -2; j <= 1; ++j) {
      // The offset is the first index from its lower bound, plus the second from its own times 3.
      // For i = 2 and j = 0 that is 1 + 2 * 3 = 7, where 20 is stored.
      EXPECT_EQ(data[(i - 1) + (j + 2) * 3], i * 10 + j);
      LONG idx[2] = {i, j};
      void* p = nullptr;
      EXPECT_EQ(SafeArrayPtrOfIndex(psa, idx, &p), S_OK);
      EXPECT_EQ(p, &data[(i - 1) + (j + 2) * 3]);
      LONG got = 0;
      EXPECT_EQ(SafeArrayGetElement(psa, idx, &got), S_OK);
      EXPECT_EQ(got, i * 10 + j);
    }
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST_F(SafeArrayTest, BadIndicesAndArguments) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 5}};
  SAFEARRAY* psa = SafeArrayCreate(VT_I2, 2, bounds);
  SHORT value = 1;
  void* p;
  // Valid indices are 0..1 and 5..7. The first four pairs miss by one, and the last two use the
  // extremes of LONG, where subtracting the lower bound in 32 bits could wrap into the valid
  // range.
  const std::vector<std::vector<LONG>> bad = {{-1, 5}, {2, 5}, {0, 4}, {0, 8}, {0x7FFFFFFF, 5}, {0, -0x7FFFFFFF - 1}};
  // Copies each pair, because the calls take a pointer to non-const LONG.
  for (auto idx : bad) {
    EXPECT_EQ(SafeArrayGetElement(psa, idx.data(), &value), DISP_E_BADINDEX) << idx[0] << "," << idx[1];
    EXPECT_EQ(SafeArrayPutElement(psa, idx.data(), &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(psa, idx.data(), &p), DISP_E_BADINDEX);
  }
  // The highest valid index in both dimensions, so the failures below come from the null arguments
  // alone.
  LONG ok[2] = {1, 7};
  EXPECT_EQ(SafeArrayGetElement(nullptr, ok, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(psa, nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(psa, ok, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(psa, ok, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPtrOfIndex(psa, ok, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(psa, nullptr), E_INVALIDARG);
  EXPECT_EQ(psa->cLocks, 0u) << "failed calls leave no lock behind";
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  // Destroying null is a success, whereas the element calls above refuse a null array.
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST_F(SafeArrayTest, ElementTypes) {
  // What an element type should lead to: its size in bytes and the exact feature flags of a new
  // array.
  struct Case {
    VARTYPE vt;
    UINT size;
    USHORT features;
  };
  const std::vector<Case> cases = {
      {VT_I1, 1, FADF_HAVEVARTYPE},        {VT_UI1, 1, FADF_HAVEVARTYPE},   {VT_I2, 2, FADF_HAVEVARTYPE},
      {VT_UI2, 2, FADF_HAVEVARTYPE},       {VT_BOOL, 2, FADF_HAVEVARTYPE},  {VT_I4, 4, FADF_HAVEVARTYPE},
      {VT_UI4, 4, FADF_HAVEVARTYPE},       {VT_INT, 4, FADF_HAVEVARTYPE},   {VT_UINT, 4, FADF_HAVEVARTYPE},
      {VT_R4, 4, FADF_HAVEVARTYPE},        {VT_ERROR, 4, FADF_HAVEVARTYPE}, {VT_I8, 8, FADF_HAVEVARTYPE},
      {VT_UI8, 8, FADF_HAVEVARTYPE},       {VT_R8, 8, FADF_HAVEVARTYPE},    {VT_CY, 8, FADF_HAVEVARTYPE},
      {VT_DATE, 8, FADF_HAVEVARTYPE},      {VT_DECIMAL, 16, FADF_HAVEVARTYPE},
      {VT_BSTR, sizeof(BSTR), FADF_HAVEVARTYPE | FADF_BSTR},
      {VT_VARIANT, sizeof(VARIANT), FADF_HAVEVARTYPE | FADF_VARIANT},
      {VT_UNKNOWN, sizeof(void*), FADF_HAVEIID | FADF_UNKNOWN},
      {VT_DISPATCH, sizeof(void*), FADF_HAVEIID | FADF_DISPATCH},
  };
  for (const Case& c : cases) {
    SAFEARRAY* psa = SafeArrayCreateVector(c.vt, -1, 3);
    ASSERT_NE(psa, nullptr) << c.vt;
    EXPECT_EQ(SafeArrayGetElemsize(psa), c.size) << c.vt;
    // Compares the whole flag word, so an unexpected extra flag fails as well.
    EXPECT_EQ(psa->fFeatures, c.features) << c.vt;
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    // The flag tells which hidden value precedes the descriptor: a 4-byte type, or for interface
    // arrays a 16-byte IID.
    if (c.features & FADF_HAVEVARTYPE) {
      DWORD stored;
      std::memcpy(&stored, reinterpret_cast<char*>(psa) - 4, 4);
      EXPECT_EQ(stored, c.vt) << "the type sits in the 4 bytes before the descriptor";
    } else {
      IID stored;
      std::memcpy(&stored, reinterpret_cast<char*>(psa) - 16, 16);
      EXPECT_TRUE(stored == (c.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown));
    }
    // Three elements from -1 on give -1..1, so negative lower bounds work for each type in the
    // table.
    EXPECT_EQ(LBound(psa, 1), -1);
    EXPECT_EQ(UBound(psa, 1), 1);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
  EXPECT_EQ(SafeArrayGetVartype(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(SafeArrayTest, CreateRefusesWhatCannotBeAnArray) {
  SAFEARRAYBOUND one = {1, 0};
  // Besides types that cannot be elements, the list has VT_I4 with a modifier: VT_BYREF or
  // VT_ARRAY in the type is refused too.
  for (VARTYPE vt : {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}, VARTYPE{15}, VARTYPE{VT_I4 | VT_BYREF},
                     VARTYPE{VT_I4 | VT_ARRAY}, VARTYPE{VT_LPWSTR}, VARTYPE{VT_ILLEGAL}})
    EXPECT_EQ(SafeArrayCreate(vt, 1, &one), nullptr) << vt;
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  // The product is 2^48 elements. The first two factors alone make 2^32, which would wrap to 0 in
  // 32-bit arithmetic and look like an empty array.
  SAFEARRAYBOUND huge[3] = {{0x10000, 0}, {0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 3, huge), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0x7FFFFFFF), nullptr);  // size overflows 32 bits
  EXPECT_EQ(LiveArrays(), 0);
}

TEST_F(SafeArrayTest, EmptyArray) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 4, 0);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(LBound(psa, 1), 4);
  // With no elements the upper bound is 4 + 0 - 1 = 3, one below the lower bound.
  EXPECT_EQ(UBound(psa, 1), 3);
  LONG i = 4;
  BSTR b = nullptr;
  // Even the lower bound itself is no valid index here.
  EXPECT_EQ(SafeArrayGetElement(psa, &i, &b), DISP_E_BADINDEX);
  SAFEARRAY* copy = nullptr;
  EXPECT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  EXPECT_EQ(UBound(copy, 1), 3);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST_F(SafeArrayTest, LockRules) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 4);
  // The lock count is already 0 and must not drop below it.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED) << "nothing to unlock";
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  // SafeArrayLock and SafeArrayAccessData raise the same count, so each needs its own matching
  // call later.
  EXPECT_EQ(psa->cLocks, 2u);
  SAFEARRAYBOUND bigger = {8, 0};
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
  // The refused resize left the bounds as they were.
  EXPECT_EQ(UBound(psa, 1), 3);
  // Elements may still be written and read while locked.
  LONG i = 2, value = 77, got = 0;
  EXPECT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
  EXPECT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
  EXPECT_EQ(got, 77);
  // Reading and writing elements leaves the count where it was.
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // One of the two locks is still held, so the array still cannot be destroyed.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  EXPECT_EQ(SafeArrayRedim(psa, &bigger), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
}

TEST_F(SafeArrayTest, BstrElementsAreCopiedInAndOut) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 1, 3);
  // Five bytes are not a whole number of characters, so a copy made by character count would lose
  // the end of the string.
  BSTR mine = SysAllocStringByteLen("abcde", 5);
  LONG i = 2;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, mine), S_OK);
  EXPECT_EQ(LiveBstrs(), 2) << "the array keeps its own copy";
  // The lower bound is 1, so index 2 is the second cell, cells[1].
  BSTR* cells = static_cast<BSTR*>(psa->pvData);
  EXPECT_NE(cells[1], mine);
  EXPECT_EQ(SysStringByteLen(cells[1]), 5u);
  SysFreeString(mine);

  BSTR replacement = SysAllocString(L"second");
  ASSERT_EQ(SafeArrayPutElement(psa, &i, replacement), S_OK);
  SysFreeString(replacement);
  // The array's copy of "second" is the only string left, since both caller strings and the first
  // copy are gone.
  EXPECT_EQ(LiveBstrs(), 1) << "the replaced element is freed";
  // Storing null empties the cell: the old copy is freed and nothing takes its place.
  ASSERT_EQ(SafeArrayPutElement(psa, &i, nullptr), S_OK);
  EXPECT_EQ(LiveBstrs(), 0);
  EXPECT_EQ(cells[1], nullptr);

  replacement = SysAllocString(L"third");
  SafeArrayPutElement(psa, &i, replacement);
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_EQ(Text(out), L"third");
  EXPECT_NE(out, cells[1]);
  // The three are the caller's replacement, the array's copy and the copy handed out.
  EXPECT_EQ(LiveBstrs(), 3);
  SysFreeString(out);
  SysFreeString(replacement);
  i = 1;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_EQ(out, nullptr) << "an unset element is a null BSTR";
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(LiveBstrs(), 0) << "destroy frees the elements";
}

TEST_F(SafeArrayTest, VariantElementsAreCopiedInAndOut) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT* cells = static_cast<VARIANT*>(psa->pvData);
  EXPECT_EQ(cells[0].vt, VT_EMPTY);
  VARIANT v;
  // Both fields are set by hand, so v needs no VariantInit before it is used.
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"inside");
  LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);
  EXPECT_NE(cells[0].bstrVal, v.bstrVal);
  // Frees only the caller's string; the array keeps its own copy, which is read next.
  VariantClear(&v);
  // Left uninitialised on purpose: the call has to overwrite out without trying to clear what it
  // held.
  VARIANT out;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  ASSERT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(Text(out.bstrVal), L"inside");
  EXPECT_NE(out.bstrVal, cells[0].bstrVal);
  VariantClear(&out);
  // A VARIANT holding an invalid type is refused.
  v.vt = 0x7F;
  // The bad value has to be found before the old element is given up, as the next line shows that
  // the string is still in place.
  EXPECT_EQ(SafeArrayPutElement(psa, &i, &v), DISP_E_BADVARTYPE);
  EXPECT_EQ(cells[0].vt, VT_BSTR);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(LiveBstrs(), 0);
}

TEST_F(SafeArrayTest, InterfaceElementsAreReferenced) {
  // The fakes live on the stack, so the counts have to be back at 1 before the test ends.
  QzTest::FakeUnknown a, b;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, a.Unknown()), S_OK);
  EXPECT_EQ(a.Refs(), 2u);
  ASSERT_EQ(SafeArrayPutElement(psa, &i, b.Unknown()), S_OK);
  EXPECT_EQ(a.Refs(), 1u) << "the replaced element is released";
  EXPECT_EQ(b.Refs(), 2u);
  IUnknown* out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_EQ(out, b.Unknown());
  EXPECT_EQ(b.Refs(), 3u);
  out->Release();
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // One reference is the fake's own, one belongs to the array and one to the copy.
  EXPECT_EQ(b.Refs(), 3u);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
  EXPECT_EQ(vt, VT_UNKNOWN);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(b.Refs(), 1u);
}

TEST_F(SafeArrayTest, CopyOfBstrArrayIsDeep) {
  SAFEARRAY* psa = BstrVector({L"one", L"two", L"three"});
  // Locked to show that a lock does not stop copying and is not carried over to the copy.
  SafeArrayLock(psa);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  SafeArrayUnlock(psa);
  EXPECT_EQ(LiveArrays(), 2);
  // Three strings in each array; a shallow copy would leave the count at 3.
  EXPECT_EQ(LiveBstrs(), 6);
  EXPECT_EQ(copy->cLocks, 0u) << "a copy starts unlocked";
  EXPECT_EQ(copy->fFeatures, psa->fFeatures);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  BSTR* a = static_cast<BSTR*>(psa->pvData);
  BSTR* b = static_cast<BSTR*>(copy->pvData);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(a[k], b[k]);
    EXPECT_EQ(Text(a[k]), Text(b[k]));
  }
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(Text(b[2]), L"three") << "the copy outlives the original";
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

  // Copying a null array succeeds and gives a null array.
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(SafeArrayCopy(psa, nullptr), E_INVALIDARG);
}

TEST_F(SafeArrayTest, CopyOfVariantArrayIsDeep) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, bounds);
  VARIANT* cells = static_cast<VARIANT*>(psa->pvData);
  // The cells are filled directly and not through SafeArrayPutElement, so the array takes over
  // these values and the test must not free them.
  cells[0].vt = VT_BSTR;
  cells[0].bstrVal = SysAllocString(L"text");
  cells[1].vt = VT_I4;
  cells[1].lVal = 12;
  cells[2].vt = VT_ARRAY | VT_BSTR;  // a nested array
  cells[2].parray = BstrVector({L"nested"});
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // The outer and the nested array, each in two copies. Likewise "text" and "nested" exist twice,
  // which makes 4 strings.
  EXPECT_EQ(LiveArrays(), 4);
  EXPECT_EQ(LiveBstrs(), 4);
  VARIANT* c = static_cast<VARIANT*>(copy->pvData);
  EXPECT_EQ(c[0].vt, VT_BSTR);
  EXPECT_NE(c[0].bstrVal, cells[0].bstrVal);
  EXPECT_EQ(Text(c[0].bstrVal), L"text");
  EXPECT_EQ(c[1].lVal, 12);
  // The cell that was not filled stays VT_EMPTY in the copy.
  EXPECT_EQ(c[3].vt, VT_EMPTY);
  ASSERT_EQ(c[2].vt, VT_ARRAY | VT_BSTR);
  EXPECT_NE(c[2].parray, cells[2].parray);
  EXPECT_EQ(Text(static_cast<BSTR*>(c[2].parray->pvData)[0]), L"nested");
  EXPECT_EQ(UBound(copy, 2), 1);
  // Destroying the outer array also destroys the nested one in its cell, so the test does not free
  // that itself.
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

  // A cell the copy cannot reproduce fails the copy, leaving nothing behind.
  psa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  cells = static_cast<VARIANT*>(psa->pvData);
  cells[0].vt = VT_BSTR;
  cells[0].bstrVal = SysAllocString(L"fine");
  // Written straight into the cell, because SafeArrayPutElement would refuse this type.
  cells[1].vt = 0x7F;
  EXPECT_EQ(SafeArrayCopy(psa, &copy), DISP_E_BADVARTYPE);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(LiveArrays(), 1);
  // The one string left is the original "fine", so a copy of it made before the bad cell was
  // reached has been freed again.
  EXPECT_EQ(LiveBstrs(), 1);
  // Gives the cell a valid type again, so that destroying the array meets only types it can clear.
  cells[1].vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST_F(SafeArrayTest, RedimChangesTheLastDimensionAndFreesCutElements) {
  SAFEARRAY* psa = BstrVector({L"a", L"b", L"c", L"d", L"e"});
  SAFEARRAYBOUND two = {2, 0};
  ASSERT_EQ(SafeArrayRedim(psa, &two), S_OK);
  // Shrinking from 5 to 2 frees "c", "d" and "e".
  EXPECT_EQ(LiveBstrs(), 2);
  EXPECT_EQ(UBound(psa, 1), 1);
  SAFEARRAYBOUND four = {4, 10};
  ASSERT_EQ(SafeArrayRedim(psa, &four), S_OK);
  // A resize also sets the lower bound. Elements keep their place in memory, so "b" stays in
  // cells[1] but now has index 11.
  EXPECT_EQ(LBound(psa, 1), 10);
  EXPECT_EQ(UBound(psa, 1), 13);
  BSTR* cells = static_cast<BSTR*>(psa->pvData);
  EXPECT_EQ(Text(cells[1]), L"b");
  // Cells that were added start as null BSTRs, so the old strings do not come back.
  EXPECT_EQ(cells[2], nullptr);
  EXPECT_EQ(cells[3], nullptr);
  EXPECT_EQ(SafeArrayRedim(psa, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayRedim(nullptr, &four), E_INVALIDARG);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

  // Two dimensions: only the last (rightmost) one changes.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
  psa = SafeArrayCreate(VT_I4, 2, bounds);
  for (LONG j = 0; j < 3; ++j)
    for (LONG i = 0; i < 2; ++i) {
      // The tens digit holds the first index and the units digit the second, so a value shows
      // which cell it came from.
      LONG idx[2] = {i, j}, value = 10 * i + j;
      SafeArrayPutElement(psa, idx, &value);
    }
  SAFEARRAYBOUND one = {1, 0};
  // Goes from 2 x 3 to 2 x 1. As the first index varies fastest, the cells with j = 0 lie at the
  // front and survive as 0 and 10.
  ASSERT_EQ(SafeArrayRedim(psa, &one), S_OK);
  EXPECT_EQ(UBound(psa, 1), 1);
  EXPECT_EQ(UBound(psa, 2), 0);
  for (LONG i = 0; i < 2; ++i) {
    LONG idx[2] = {i, 0}, got = -1;
    EXPECT_EQ(SafeArrayGetElement(psa, idx, &got), S_OK);
    EXPECT_EQ(got, 10 * i);
  }
  // Was a valid index before the resize.
  LONG gone[2] = {0, 1};
  LONG got;
  EXPECT_EQ(SafeArrayGetElement(psa, gone, &got), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST_F(SafeArrayTest, BoundsWhoseUpperBoundIsNoLongAreRefused) {
  // A lower bound and a count, and whether an array with them can be made.
  struct Case {
    LONG lower;
    ULONG count;
    bool made;
  };
  // The upper bound, lower + count - 1, has to fit into a LONG. INT32_MAX with 2 elements ends one
  // too high, INT32_MIN with 0 ends one too low, and 0 with 0x80000001 ends at 2^31.
  const Case cases[] = {
      {INT32_MAX, 1, true},  {INT32_MAX, 2, false}, {INT32_MIN, 1, true}, {INT32_MIN, 0, false},
      {0, 0x80000001u, false}, {0, 0, true},        {-5, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lower) + " x " + std::to_string(c.count));
    // A bound holds the count first and the lower bound second, the reverse of Case.
    SAFEARRAYBOUND bound = {c.count, c.lower};
    SAFEARRAY* psa = SafeArrayCreate(VT_UI1, 1, &bound);
    EXPECT_EQ(c.made, psa != nullptr);
    if (psa) {
      // Computed in 64 bits, since INT32_MAX + 1 is passed on the way even where the result fits.
      // For -5 and 3 it gives -3.
      EXPECT_EQ(UBound(psa, 1), static_cast<LONG>(static_cast<int64_t>(c.lower) + c.count - 1));
      SafeArrayDestroy(psa);
    }
    SAFEARRAY* vector = SafeArrayCreateVector(VT_UI1, c.lower, c.count);
    EXPECT_EQ(c.made, vector != nullptr);
    if (vector) SafeArrayDestroy(vector);
  }
  // Redim: the same rule, and the array stays as it was.
  SAFEARRAY* psa = BstrVector({L"a", L"b"});
  // The count stays at 2, so the lower bound alone makes this resize fail.
  SAFEARRAYBOUND wraps = {2, INT32_MAX};
  EXPECT_EQ(SafeArrayRedim(psa, &wraps), E_INVALIDARG);
  EXPECT_EQ(LBound(psa, 1), 0);
  EXPECT_EQ(UBound(psa, 1), 1);
  // A single element at the highest index ends exactly at INT32_MAX, which is still allowed.
  SAFEARRAYBOUND last = {1, INT32_MAX};
  EXPECT_EQ(SafeArrayRedim(psa, &last), S_OK);
  EXPECT_EQ(UBound(psa, 1), INT32_MAX);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

// A descriptor of the caller's own (on its stack), marked with the flags of the case, over the
// caller's cells: the elements are released, the memory is never freed, its size never changes.
TEST_F(SafeArrayTest, WhatTheFlagsMarkAsTheCallersIsNeverFreedOrResized) {
  struct Case {
    const char* what;
    USHORT flags;
  };
  const Case cases[] = {
      {"on the stack", FADF_AUTO},
      {"static data", FADF_STATIC},
      {"embedded", FADF_EMBEDDED},
      {"fixed on the stack", FADF_AUTO | FADF_FIXEDSIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The strings come from the library but the cells are the test's own stack memory, so the
    // strings may be freed and the array of cells may not.
    BSTR cells[2] = {SysAllocString(L"x"), SysAllocString(L"y")};
    SAFEARRAY own = {};
    own.cDims = 1;
    // Sets no FADF_HAVEVARTYPE, because no type precedes this descriptor. FADF_BSTR alone says how
    // to treat the elements.
    own.fFeatures = c.flags | FADF_BSTR;
    own.cbElements = sizeof(BSTR);
    own.pvData = cells;
    own.rgsabound[0] = {2, 0};
    // A copy reads only the descriptor (nothing lies before a caller's own) and is the library's.
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(&own, &copy), S_OK);
    // The copy has memory of its own, so the ownership flags must not carry over; with them it
    // could not be freed like other arrays.
    EXPECT_EQ(copy->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE), 0);
    LONG second = 1;
    BSTR got = nullptr;
    EXPECT_EQ(SafeArrayGetElement(copy, &second, &got), S_OK);
    EXPECT_STREQ(got, L"y");
    SysFreeString(got);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    SAFEARRAYBOUND bigger = {4, 0};
    // Gives the same code as a locked array although the lock count is 0, so the code alone does
    // not prove that a lock exists.
    EXPECT_EQ(SafeArrayRedim(&own, &bigger), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(own.rgsabound[0].cElements, 2u);
    ASSERT_EQ(SafeArrayLock(&own), S_OK);
    // A real lock also blocks SafeArrayDestroyData, and the strings stay intact.
    EXPECT_EQ(SafeArrayDestroyData(&own), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(&own), DISP_E_ARRAYISLOCKED);
    EXPECT_STREQ(cells[0], L"x");
    ASSERT_EQ(SafeArrayUnlock(&own), S_OK);
    EXPECT_EQ(SafeArrayDestroyData(&own), S_OK);
    // The strings are freed and their cells set to null, but pvData still points at the caller's
    // cells.
    EXPECT_EQ(own.pvData, cells);
    EXPECT_EQ(cells[0], nullptr);
    EXPECT_EQ(cells[1], nullptr);
    // With null cells there is nothing left to release, so this second call frees no string twice.
    EXPECT_EQ(SafeArrayDestroy(&own), S_OK);
    EXPECT_EQ(LiveBstrs(), 0);
  }
}

TEST_F(SafeArrayTest, FixedSizeAndDestroyDataOfTheLibrarysOwnArrays) {
  SAFEARRAY* psa = BstrVector({L"a", L"b"});
  // Set by hand on an array made by the library: it blocks resizing but says nothing about who
  // owns the memory.
  psa->fFeatures |= FADF_FIXEDSIZE;
  SAFEARRAYBOUND bigger = {4, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(UBound(psa, 1), 1);
  // Its owner may still destroy it.
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

  psa = BstrVector({L"a", L"b"});
  EXPECT_EQ(SafeArrayDestroyData(psa), S_OK);
  // Here the library owns the data, so it is freed and the pointer cleared, unlike the caller's
  // cells in the test above.
  EXPECT_EQ(psa->pvData, nullptr);
  EXPECT_EQ(LiveBstrs(), 0);
  // The descriptor is still allocated after SafeArrayDestroyData and needs this call to be
  // released.
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroyData(nullptr), E_INVALIDARG);
}

}  // namespace
