/*
 * Exercises the OLE Automation calls that convert, clear and copy a VARIANT. Values are written as
 * Val records: Build turns one into a VARIANT, Holds compares a VARIANT with one, and Show prints
 * one for failure messages. The rows of ChangeCases feed ChangeTypeTable, which can also pass the
 * source by reference; the other tests drive the calls by hand. Ownership is checked through live
 * string and array counts and the fake objects' reference counts. Those objects live on the stack,
 * so a VARIANT that borrows a pointer to one must not be cleared unless a reference was added for
 * it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "oleauto_counts.h"
#include "qztest_fakes.h"

namespace {

// Adds nothing to its base; deriving gives these tests a suite name of their own.
class VariantTest : public OleCounts {};

using QzTest::FakeDispatch;
using QzTest::FakeUnknown;

// Raises an exception from its default property, with text the caller must free.
class RaisingDispatch : public FakeDispatch {
 public:
  // Ignores which member is asked for and leaves the result untouched, so any read through this
  // object fails the same way.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO* info,
                                   UINT*) override {
    // A caller may pass no EXCEPINFO. Then no strings are allocated, since nobody would receive
    // them and free them.
    if (info) {
      info->bstrSource = SysAllocString(L"Raising");
      info->bstrDescription = SysAllocString(L"no value today");
      info->scode = E_FAIL;
    }
    // Tells the caller that the details are in EXCEPINFO. ObjectConversionRules expects this same
    // code back from the conversion.
    return DISP_E_EXCEPTION;
  }
};

// ---- A value of any automation type, built into a VARIANT and compared with one. ----------

struct Val {
  // Decides which of the other fields count. Build reads just the fields that belong to this type,
  // and Holds compares just those.
  VARTYPE vt = VT_EMPTY;
  // BOOL is kept here as -1 or 0, and CY as its raw count of ten-thousandths.
  int64_t i = 0;   // signed integers, BOOL, ERROR, raw CY
  uint64_t u = 0;  // unsigned integers, DECIMAL mantissa
  double d = 0;    // R4, R8, DATE
  // Carries its own length, so text with a zero character inside, or no characters, can be
  // described.
  std::wstring s;  // BSTR
  BYTE scale = 0;  // DECIMAL
  // Sign of a DECIMAL, whose mantissa is unsigned. Other types carry their sign in i or d.
  bool neg = false;
};

// Leaves the payload at its defaults, which is already a complete value for types without one,
// such as VT_EMPTY and VT_NULL.
Val Mk(VARTYPE vt) {
  Val v;
  v.vt = vt;
  return v;
}
// Widens to 64 bits without a range check. Build narrows again to the width of the type, so the
// caller must pass a value that fits.
Val Signed(VARTYPE vt, int64_t x) {
  Val v = Mk(vt);
  v.i = x;
  return v;
}
Val Unsigned(VARTYPE vt, uint64_t x) {
  Val v = Mk(vt);
  v.u = x;
  return v;
}
Val Real(VARTYPE vt, double x) {
  Val v = Mk(vt);
  v.d = x;
  return v;
}
Val Empty() { return Mk(VT_EMPTY); }
Val Null() { return Mk(VT_NULL); }
// Takes type codes that no VARIANT may hold, so the table can offer them as sources. Build stores
// such a code with a zero-initialised Val behind it and writes no payload.
Val Raw(VARTYPE vt) { return Mk(vt); }
Val I1(int x) { return Signed(VT_I1, x); }
Val I2(int x) { return Signed(VT_I2, x); }
Val I4(int32_t x) { return Signed(VT_I4, x); }
Val Int(int32_t x) { return Signed(VT_INT, x); }
Val I8(int64_t x) { return Signed(VT_I8, x); }
Val UI1(unsigned x) { return Unsigned(VT_UI1, x); }
Val UI2(unsigned x) { return Unsigned(VT_UI2, x); }
Val UI4(uint32_t x) { return Unsigned(VT_UI4, x); }
Val Uint(uint32_t x) { return Unsigned(VT_UINT, x); }
Val UI8(uint64_t x) { return Unsigned(VT_UI8, x); }
// Float to double is exact, so the cast back to float in Build and Holds restores the same value.
Val R4(float x) { return Real(VT_R4, x); }
Val R8(double x) { return Real(VT_R8, x); }
Val Date(double x) { return Real(VT_DATE, x); }
// Takes the scaled integer, not the amount: Cy(15000) is 1.5 and Cy(-5000) is -0.5.
Val Cy(int64_t raw) { return Signed(VT_CY, raw); }
// VARIANT_TRUE is -1, with all bits set, not 1. This is why a true value converts to the number -1
// in the table.
Val Bool(bool b) { return Signed(VT_BOOL, b ? -1 : 0); }
Val Error(SCODE sc) { return Signed(VT_ERROR, sc); }
Val Str(const std::wstring& text) {
  Val v = Mk(VT_BSTR);
  v.s = text;
  return v;
}
// The value is mant divided by ten to the power of scale: Dec(12345, 2) is 123.45 and Dec(5, 3,
// true) is -0.005. The scale is not checked, which lets the table build an invalid one of 29.
Val Dec(uint64_t mant, BYTE scale, bool neg = false) {
  Val v = Unsigned(VT_DECIMAL, mant);
  v.scale = scale;
  v.neg = neg;
  return v;
}

// Fills v from scratch. The old contents are overwritten without being freed, so a VARIANT that
// owns something must be cleared before it is passed here. The caller must clear the result if it
// holds a string.
void Build(const Val& x, VARIANT* v) {
  VariantInit(v);
  switch (x.vt) {
    case VT_I1: v->cVal = static_cast<CHAR>(x.i); break;
    case VT_I2: v->iVal = static_cast<SHORT>(x.i); break;
    case VT_I4: v->lVal = static_cast<LONG>(x.i); break;
    case VT_INT: v->intVal = static_cast<INT>(x.i); break;
    case VT_I8: v->llVal = x.i; break;
    case VT_UI1: v->bVal = static_cast<BYTE>(x.u); break;
    case VT_UI2: v->uiVal = static_cast<USHORT>(x.u); break;
    case VT_UI4: v->ulVal = static_cast<ULONG>(x.u); break;
    case VT_UINT: v->uintVal = static_cast<UINT>(x.u); break;
    case VT_UI8: v->ullVal = x.u; break;
    case VT_R4: v->fltVal = static_cast<float>(x.d); break;
    case VT_R8: v->dblVal = x.d; break;
    case VT_DATE: v->date = x.d; break;
    case VT_CY: v->cyVal.int64 = x.i; break;
    case VT_BOOL: v->boolVal = static_cast<VARIANT_BOOL>(x.i); break;
    case VT_ERROR: v->scode = static_cast<SCODE>(x.i); break;
    // Allocating by length keeps characters after an embedded zero, as in the three-character text
    // 1, zero, 2. Empty text becomes an allocated string of length zero, not a null pointer.
    case VT_BSTR: v->bstrVal = SysAllocStringLen(x.s.data(), static_cast<UINT>(x.s.size())); break;
    case VT_DECIMAL:
      v->decVal.Lo64 = x.u;
      // A DECIMAL mantissa has 96 bits while Val describes 64, so the upper part is fixed at zero.
      // Holds insists on the same.
      v->decVal.Hi32 = 0;
      v->decVal.scale = x.scale;
      v->decVal.sign = x.neg ? DECIMAL_NEG : 0;
      break;
    default: break;
  }
  // A DECIMAL overlays the whole VARIANT, and its first word shares storage with vt. The type is
  // therefore written after the value; assigning a whole DECIMAL after this point would overwrite
  // it.
  v->vt = x.vt;
}

// Prints the number fields and the text whatever the type is, so a failure message also shows a
// value that was put in the wrong field. Characters beyond ASCII appear as question marks.
std::string Show(const Val& x) {
  std::ostringstream o;
  o << "vt " << x.vt << " i " << x.i << " u " << x.u << " d " << x.d << " s \"";
  for (wchar_t c : x.s) o << static_cast<char>(c < 0x80 ? c : '?');
  o << "\"";
  // The scale is a BYTE, which a stream would print as a character, hence the conversion to int.
  if (x.vt == VT_DECIMAL) o << " scale " << int{x.scale} << (x.neg ? " neg" : "");
  return o.str();
}

::testing::AssertionResult Holds(const VARIANT& v, const Val& want) {
  // The type is settled first because it decides which union member may be read below. A number of
  // the right value but the wrong type is a mismatch: 2 as VT_I2 does not match I4(2).
  if (v.vt != want.vt) return ::testing::AssertionFailure() << "vt " << v.vt << ", want " << Show(want);
  bool same = true;
  switch (want.vt) {
    // Plain char may be unsigned, depending on compiler settings. Without the cast, -128 could
    // then read as 128 and differ from the wanted value.
    case VT_I1: same = static_cast<signed char>(v.cVal) == want.i; break;
    case VT_I2: same = v.iVal == want.i; break;
    case VT_I4: same = v.lVal == want.i; break;
    case VT_INT: same = v.intVal == want.i; break;
    case VT_I8: same = v.llVal == want.i; break;
    case VT_UI1: same = v.bVal == want.u; break;
    case VT_UI2: same = v.uiVal == want.u; break;
    case VT_UI4: same = v.ulVal == want.u; break;
    case VT_UINT: same = v.uintVal == want.u; break;
    case VT_UI8: same = v.ullVal == want.u; break;
    case VT_R4: same = v.fltVal == static_cast<float>(want.d); break;
    // This is exact equality, so NaN matches nothing, itself included, and negative zero matches
    // zero. The row that reads "-0.000" therefore accepts either sign.
    case VT_R8: same = v.dblVal == want.d; break;
    case VT_DATE: same = v.date == want.d; break;
    case VT_CY: same = v.cyVal.int64 == want.i; break;
    case VT_BOOL: same = v.boolVal == want.i; break;
    case VT_ERROR: same = v.scode == want.i; break;
    // A null string fails even when empty text is wanted, so converting VT_EMPTY to text has to
    // yield an allocated string. Taking the length from the BSTR makes the comparison cover
    // characters behind an embedded zero.
    case VT_BSTR: same = v.bstrVal && std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) == want.s; break;
    case VT_DECIMAL:
      // Compares the representation, not just the amount: 123.4500 would be equal in value as
      // 1234500 with scale 4, but the table wants 12345 with scale 2, so trailing zeros must have
      // been dropped.
      same = v.decVal.Lo64 == want.u && v.decVal.Hi32 == 0 && v.decVal.scale == want.scale &&
             (v.decVal.sign == DECIMAL_NEG) == want.neg;
      break;
    // Types without a payload, such as VT_EMPTY and VT_NULL, match by type alone. Object and array
    // types would also match here without their pointers being compared, so tests on those check
    // the pointers themselves.
    default: break;
  }
  if (same) return ::testing::AssertionSuccess();
  std::ostringstream o;
  // Reads the same storage in three ways. Which of them is meaningful depends on the type, and the
  // wanted value printed at the end names that type.
  o << "got i8 " << v.llVal << " r8 " << v.dblVal << " r4 " << v.fltVal;
  if (v.vt == VT_BSTR && v.bstrVal) {
    o << " \"";
    for (UINT k = 0; k < SysStringLen(v.bstrVal); ++k) o << static_cast<char>(v.bstrVal[k] < 0x80 ? v.bstrVal[k] : '?');
    o << "\"";
  }
  if (v.vt == VT_DECIMAL) o << " dec " << v.decVal.Lo64 << " scale " << int{v.decVal.scale} << " sign " << int{v.decVal.sign};
  return ::testing::AssertionFailure() << o.str() << ", want " << Show(want);
}

// ---- VariantChangeType table -----------------------------------------------------------------

enum class Ref { None, Direct, ThroughVariant };

// One conversion and its outcome. On a failing hr the want field is ignored, because
// ChangeTypeTable then checks that the destination kept its old value.
struct ChangeCase {
  Val src;
  VARTYPE to;
  HRESULT hr;
  Val want;
  USHORT flags = 0;
  // None passes the source itself, Direct passes a typed reference to its payload, and
  // ThroughVariant passes a VT_VARIANT reference to the whole VARIANT.
  Ref ref = Ref::None;
};

ChangeCase Ok(Val s, VARTYPE to, Val w, USHORT flags = 0) { return {s, to, S_OK, w, flags}; }
// The unused want is an empty Val.
ChangeCase Fails(Val s, VARTYPE to, HRESULT hr, USHORT flags = 0) { return {s, to, hr, Val{}, flags}; }
// Covers successful conversions without flags. A by-reference row that must fail is spelled out
// with braces, as the closing row of the table is.
ChangeCase RefOk(Ref r, Val s, VARTYPE to, Val w) { return {s, to, S_OK, w, 0, r}; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Has no exact double: the nearest one is two to the 64th, 18446744073709551616, which is what the
// VT_R8 row expects.
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

const std::vector<ChangeCase>& ChangeCases() {
  // Dates count days from 12/30/1899, and the fraction is the time of day: 36525.5625 has 0.5625
  // times 24, or 13.5 hours, giving 13:30. For negative dates the fraction still runs forward, so
  // -1.25 is day -1, 12/29/1899, at 06:00 and not 18:00 on the day before. CY rounds half to even
  // in its last place too: "0.00005" is 0.5 units and gives 0, "0.00015" is 1.5 units and gives 2.
  static const std::vector<ChangeCase> cases = {
      // Round half to even into integers, from every non-integer type.
      Ok(R8(2.5), VT_I4, I4(2)),
      Ok(R8(3.5), VT_I4, I4(4)),
      Ok(R8(-2.5), VT_I4, I4(-2)),
      Ok(R8(-3.5), VT_I4, I4(-4)),
      Ok(R8(2.4999), VT_I2, I2(2)),
      Ok(R8(2.5000001), VT_I2, I2(3)),
      Ok(R4(0.5f), VT_UI1, UI1(0)),
      Ok(R4(1.5f), VT_UI1, UI1(2)),
      Ok(R8(-0.5), VT_UI1, UI1(0)),
      Ok(Date(2.5), VT_I4, I4(2)),
      Ok(Cy(25000), VT_I4, I4(2)),
      Ok(Cy(35000), VT_I4, I4(4)),
      Ok(Cy(-25000), VT_I2, I2(-2)),
      Ok(Cy(12345), VT_I4, I4(1)),
      Ok(Dec(25, 1), VT_I4, I4(2)),
      Ok(Dec(35, 1), VT_I8, I8(4)),
      Ok(Dec(25, 1, true), VT_INT, Int(-2)),
      Ok(Dec(2500001, 6), VT_I4, I4(3)),
      // Ranges.
      Ok(I4(-128), VT_I1, I1(-128)),
      Fails(I4(128), VT_I1, DISP_E_OVERFLOW),
      Fails(I4(-129), VT_I1, DISP_E_OVERFLOW),
      Ok(I4(255), VT_UI1, UI1(255)),
      Fails(I4(256), VT_UI1, DISP_E_OVERFLOW),
      Ok(I4(65535), VT_UI2, UI2(65535)),
      Fails(I4(65536), VT_UI2, DISP_E_OVERFLOW),
      Ok(R8(4294967295.4), VT_UINT, Uint(4294967295u)),
      Fails(I4(-1), VT_UI4, DISP_E_OVERFLOW),
      Fails(I4(-1), VT_UINT, DISP_E_OVERFLOW),
      Ok(UI4(4294967295u), VT_I8, I8(4294967295ll)),
      Fails(UI4(2147483648u), VT_I4, DISP_E_OVERFLOW),
      Fails(R8(127.5), VT_I1, DISP_E_OVERFLOW),  // rounds to 128
      Ok(R8(-128.5), VT_I1, I1(-128)),
      Fails(R8(2147483647.5), VT_I4, DISP_E_OVERFLOW),
      Fails(R8(-0.6), VT_UI1, DISP_E_OVERFLOW),
      Fails(R8(1e300), VT_I8, DISP_E_OVERFLOW),
      Fails(R8(kNaN), VT_I4, DISP_E_OVERFLOW),
      Fails(UI8(kU64Max), VT_I8, DISP_E_OVERFLOW),
      Fails(I8(-1), VT_UI8, DISP_E_OVERFLOW),
      Ok(UI8(kU64Max), VT_R8, R8(18446744073709551616.0)),
      Fails(R8(1e39), VT_R4, DISP_E_OVERFLOW),
      Fails(R8(1e20), VT_CY, DISP_E_OVERFLOW),
      Ok(I8(922337203685477ll), VT_CY, Cy(9223372036854770000ll)),
      Fails(I8(922337203685478ll), VT_CY, DISP_E_OVERFLOW),
      Ok(UI8(kU64Max), VT_DECIMAL, Dec(kU64Max, 0)),
      Fails(R8(1e30), VT_DECIMAL, DISP_E_OVERFLOW),
      Fails(R8(3e6), VT_DATE, DISP_E_OVERFLOW),
      Fails(R8(-700000), VT_DATE, DISP_E_OVERFLOW),
      Fails(Dec(1, 29), VT_I4, E_INVALIDARG),  // scale beyond 28: not a DECIMAL
      // Between the other numeric types.
      Ok(I4(-7), VT_R8, R8(-7.0)),
      Ok(Cy(15000), VT_R8, R8(1.5)),
      Ok(R8(1.5), VT_CY, Cy(15000)),
      Ok(R8(0.00005), VT_CY, Cy(0)),
      Ok(R8(1.23456), VT_DECIMAL, Dec(123456, 5)),
      Ok(R8(0.1), VT_DECIMAL, Dec(1, 1)),
      Ok(R4(0.1f), VT_DECIMAL, Dec(1, 1)),
      Ok(Cy(-12345), VT_DECIMAL, Dec(12345, 4, true)),
      Ok(Dec(12345, 2), VT_CY, Cy(1234500)),
      Ok(Dec(123456, 5), VT_CY, Cy(12346)),
      Ok(Dec(5, 3, true), VT_R8, R8(-0.005)),
      Ok(I4(36525), VT_DATE, Date(36525.0)),
      Ok(Date(1.75), VT_R8, R8(1.75)),
      // Text to numbers, invariant locale.
      Ok(Str(L"42"), VT_I4, I4(42)),
      Ok(Str(L" -17 "), VT_I2, I2(-17)),
      Ok(Str(L"+8"), VT_UI1, UI1(8)),
      Ok(Str(L"1,234,567"), VT_I4, I4(1234567)),
      Ok(Str(L"2.5"), VT_I4, I4(2)),
      Ok(Str(L"3.5"), VT_I4, I4(4)),
      Ok(Str(L"1e3"), VT_I4, I4(1000)),
      Ok(Str(L".5E1"), VT_I4, I4(5)),
      Ok(Str(L"1.5E-1"), VT_R8, R8(0.15)),
      Ok(Str(L"0.1"), VT_R4, R4(0.1f)),
      Ok(Str(L"-0.000"), VT_R8, R8(0.0)),
      Ok(Str(L"18446744073709551615"), VT_UI8, UI8(kU64Max)),
      Ok(Str(L"-9223372036854775808"), VT_I8, I8(kI64Min)),
      Ok(Str(L"1.23456"), VT_CY, Cy(12346)),
      Ok(Str(L"0.00005"), VT_CY, Cy(0)),
      Ok(Str(L"0.00015"), VT_CY, Cy(2)),
      Ok(Str(L"123.4500"), VT_DECIMAL, Dec(12345, 2)),
      Ok(Str(L"-0.0000000000000000000000000001"), VT_DECIMAL, Dec(1, 28, true)),
      Fails(Str(L"abc"), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Str(L""), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Str(L"   "), VT_R8, DISP_E_TYPEMISMATCH),
      Fails(Str(L"12abc"), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Str(L"1.2.3"), VT_R8, DISP_E_TYPEMISMATCH),
      Fails(Str(L"1e"), VT_R8, DISP_E_TYPEMISMATCH),
      Fails(Str(std::wstring(L"1\0" L"2", 3)), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Str(L"99999999999"), VT_I4, DISP_E_OVERFLOW),
      Fails(Str(L"300"), VT_UI1, DISP_E_OVERFLOW),
      Fails(Str(L"-1"), VT_UI2, DISP_E_OVERFLOW),
      Fails(Str(L"1e400"), VT_R8, DISP_E_OVERFLOW),
      Fails(Str(L"1e400"), VT_I4, DISP_E_OVERFLOW),
      Fails(Str(L"1e29"), VT_DECIMAL, DISP_E_OVERFLOW),
      // Text to dates.
      Ok(Str(L"12/31/1999"), VT_DATE, Date(36525.0)),
      Ok(Str(L"1999-12-31 13:30:00"), VT_DATE, Date(36525.5625)),
      Ok(Str(L"1/2/30"), VT_DATE, Date(10960.0)),  // 1930-01-02
      Ok(Str(L"6:00 PM"), VT_DATE, Date(0.75)),
      Ok(Str(L"12:00 am"), VT_DATE, Date(0.0)),
      Ok(Str(L"12/29/1899 06:00:00"), VT_DATE, Date(-1.25)),
      Fails(Str(L"13/01/2000"), VT_DATE, DISP_E_TYPEMISMATCH),
      Fails(Str(L"02/30/2000"), VT_DATE, DISP_E_TYPEMISMATCH),
      Fails(Str(L"25:00"), VT_DATE, DISP_E_TYPEMISMATCH),
      Fails(Str(L"not a date"), VT_DATE, DISP_E_TYPEMISMATCH),
      // Numbers and dates to text.
      Ok(I4(-42), VT_BSTR, Str(L"-42")),
      Ok(UI8(kU64Max), VT_BSTR, Str(L"18446744073709551615")),
      Ok(I8(kI64Min), VT_BSTR, Str(L"-9223372036854775808")),
      Ok(R8(2.5), VT_BSTR, Str(L"2.5")),
      Ok(R8(0.1), VT_BSTR, Str(L"0.1")),
      Ok(R8(1.0 / 3.0), VT_BSTR, Str(L"0.333333333333333")),
      Ok(R8(1e20), VT_BSTR, Str(L"1E+20")),
      Ok(R8(0.00001), VT_BSTR, Str(L"1E-05")),
      Ok(R8(123456789012345.0), VT_BSTR, Str(L"123456789012345")),
      Ok(R8(1e15), VT_BSTR, Str(L"1E+15")),
      Ok(R8(-0.0), VT_BSTR, Str(L"0")),
      Ok(R4(0.1f), VT_BSTR, Str(L"0.1")),
      Ok(Cy(12345), VT_BSTR, Str(L"1.2345")),
      Ok(Cy(15000), VT_BSTR, Str(L"1.5")),
      Ok(Cy(-10000), VT_BSTR, Str(L"-1")),
      Ok(Dec(12345, 2), VT_BSTR, Str(L"123.45")),
      Ok(Dec(5, 3, true), VT_BSTR, Str(L"-0.005")),
      Ok(Date(36525.0), VT_BSTR, Str(L"12/31/1999")),
      Ok(Date(36525.5625), VT_BSTR, Str(L"12/31/1999 13:30:00")),
      Ok(Date(0.0), VT_BSTR, Str(L"00:00:00")),
      Ok(Date(0.75), VT_BSTR, Str(L"18:00:00")),
      Ok(Date(-1.25), VT_BSTR, Str(L"12/29/1899 06:00:00")),
      Ok(Date(2958465.0), VT_BSTR, Str(L"12/31/9999")),
      // Booleans.
      Ok(Bool(true), VT_BSTR, Str(L"-1")),
      Ok(Bool(false), VT_BSTR, Str(L"0")),
      Ok(Bool(true), VT_BSTR, Str(L"True"), VARIANT_ALPHABOOL),
      Ok(Bool(false), VT_BSTR, Str(L"False"), VARIANT_ALPHABOOL),
      Ok(Str(L"True"), VT_BOOL, Bool(true)),
      Ok(Str(L"false"), VT_BOOL, Bool(false)),
      Ok(Str(L" TRUE "), VT_BOOL, Bool(true)),
      Ok(Str(L"0"), VT_BOOL, Bool(false)),
      Ok(Str(L"-2.5"), VT_BOOL, Bool(true)),
      Fails(Str(L"yes"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L""), VT_BOOL, DISP_E_TYPEMISMATCH),
      // Every text form OLE Automation reads as a boolean.
      Ok(Str(L"#TRUE#"), VT_BOOL, Bool(true)),
      Ok(Str(L" #false# "), VT_BOOL, Bool(false)),
      Ok(Str(L"&H0"), VT_BOOL, Bool(false)),
      Ok(Str(L"&hFF"), VT_BOOL, Bool(true)),
      Ok(Str(L"&O17"), VT_BOOL, Bool(true)),
      Ok(Str(L"&o00"), VT_BOOL, Bool(false)),
      Ok(Str(L"(1)"), VT_BOOL, Bool(true)),
      Ok(Str(L"(0)"), VT_BOOL, Bool(false)),
      Ok(Str(L"3-"), VT_BOOL, Bool(true)),
      Ok(Str(L"0+"), VT_BOOL, Bool(false)),
      Ok(Str(L"1,000.5"), VT_BOOL, Bool(true)),
      Ok(Str(L"1E-400"), VT_BOOL, Bool(true)),
      Ok(Str(L".0"), VT_BOOL, Bool(false)),
      Fails(Str(L"#TRUE"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"&H"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"&HG"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"&O8"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"(-1)"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"-1-"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"()"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"on"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Fails(Str(L"1 0"), VT_BOOL, DISP_E_TYPEMISMATCH),
      Ok(I4(5), VT_BOOL, Bool(true)),
      Ok(R8(0.0), VT_BOOL, Bool(false)),
      Ok(Dec(0, 0), VT_BOOL, Bool(false)),
      Ok(Bool(true), VT_I4, I4(-1)),
      Ok(Bool(true), VT_UI1, UI1(255)),
      Ok(Bool(true), VT_R8, R8(-1.0)),
      Ok(Bool(true), VT_CY, Cy(-10000)),
      Ok(Bool(true), VT_DECIMAL, Dec(1, 0, true)),
      Ok(Bool(false), VT_DATE, Date(0.0)),
      // Empty, null, error, objects.
      Ok(Empty(), VT_I4, I4(0)),
      Ok(Empty(), VT_R8, R8(0.0)),
      Ok(Empty(), VT_BSTR, Str(L"")),
      Ok(Empty(), VT_BOOL, Bool(false)),
      Ok(Empty(), VT_DECIMAL, Dec(0, 0)),
      Ok(Empty(), VT_NULL, Null()),
      Ok(Null(), VT_NULL, Null()),
      Ok(Null(), VT_EMPTY, Empty()),
      Ok(I4(5), VT_EMPTY, Empty()),
      Ok(Str(L"x"), VT_EMPTY, Empty()),
      Fails(Null(), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(Null(), VT_BSTR, DISP_E_TYPEMISMATCH),
      Fails(I4(1), VT_NULL, DISP_E_TYPEMISMATCH),
      Ok(Error(DISP_E_PARAMNOTFOUND), VT_ERROR, Error(DISP_E_PARAMNOTFOUND)),
      Fails(Error(DISP_E_PARAMNOTFOUND), VT_I4, DISP_E_TYPEMISMATCH),
      Fails(I4(1), VT_ERROR, DISP_E_TYPEMISMATCH),
      Fails(I4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH),
      Fails(Str(L"x"), VT_UNKNOWN, DISP_E_TYPEMISMATCH),
      Fails(Empty(), VT_DISPATCH, DISP_E_TYPEMISMATCH),
      Fails(I4(1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH),
      // Same type: a copy.
      Ok(Str(L"same"), VT_BSTR, Str(L"same")),
      Ok(Dec(7, 3, true), VT_DECIMAL, Dec(7, 3, true)),
      // Invalid type codes, as source or target.
      Fails(Raw(15), VT_I4, DISP_E_BADVARTYPE),
      Fails(Raw(VT_VARIANT), VT_I4, DISP_E_BADVARTYPE),
      Fails(Raw(VT_EMPTY | VT_BYREF), VT_I4, DISP_E_BADVARTYPE),
      Fails(Raw(VT_I4 | VT_VECTOR), VT_I4, DISP_E_BADVARTYPE),
      Fails(Raw(VT_LPWSTR), VT_BSTR, DISP_E_BADVARTYPE),
      Fails(I4(1), 15, DISP_E_BADVARTYPE),
      Fails(I4(1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE),
      Fails(I4(1), VT_VARIANT, DISP_E_BADVARTYPE),
      Fails(I4(1), VT_I4 | VT_VECTOR, DISP_E_BADVARTYPE),
      Fails(I4(1), VT_ILLEGAL, DISP_E_BADVARTYPE),
      Fails(I4(1), VT_HRESULT, DISP_E_BADVARTYPE),
      Fails(I4(1), VT_ARRAY | VT_EMPTY, DISP_E_BADVARTYPE),
      // By-reference sources are read through the reference.
      RefOk(Ref::Direct, I4(7), VT_R8, R8(7.0)),
      RefOk(Ref::Direct, R8(2.5), VT_I2, I2(2)),
      RefOk(Ref::Direct, Str(L"41"), VT_I4, I4(41)),
      RefOk(Ref::Direct, Str(L"keep"), VT_BSTR, Str(L"keep")),
      RefOk(Ref::Direct, Bool(true), VT_BSTR, Str(L"-1")),
      RefOk(Ref::Direct, Dec(15, 1), VT_I4, I4(2)),
      RefOk(Ref::Direct, Cy(-5000), VT_BSTR, Str(L"-0.5")),
      RefOk(Ref::Direct, I4(3), VT_I4, I4(3)),
      RefOk(Ref::ThroughVariant, Str(L"12.5"), VT_R8, R8(12.5)),
      RefOk(Ref::ThroughVariant, I4(3), VT_BSTR, Str(L"3")),
      RefOk(Ref::ThroughVariant, Empty(), VT_I4, I4(0)),
      {Null(), VT_I4, DISP_E_TYPEMISMATCH, Val{}, 0, Ref::ThroughVariant},
  };
  // Two groups of rows are easily broken by a simplification. VARIANT_TRUE becomes 255 in VT_UI1,
  // though the number -1 overflows unsigned targets, so booleans cannot share the integer range
  // check. Text "1E-400" is true as a boolean although it is too small for a double, so parsing it
  // to a double and comparing with zero would give the wrong answer.
  return cases;
}

// Runs each row the same way: build the source, wrap it if asked, convert into a destination that
// already owns a string, then check the result code, the destination and the source before freeing
// both.
TEST_F(VariantTest, ChangeTypeTable) {
  for (const ChangeCase& c : ChangeCases()) {
    // Rows share the expectations below, so the trace is what identifies the failing one.
    SCOPED_TRACE(Show(c.src) + " -> vt " + std::to_string(c.to) + " flags " + std::to_string(c.flags) +
                 " ref " + std::to_string(static_cast<int>(c.ref)));
    VARIANT held, ref, dest;
    Build(c.src, &held);
    // held keeps ownership of the source value in all three modes. ref merely points into it and
    // is never cleared.
    const VARIANT* src = &held;
    if (c.ref == Ref::Direct) {
      VariantInit(&ref);
      ref.vt = c.src.vt | VT_BYREF;
      // A DECIMAL starts at the beginning of the VARIANT, on top of vt, while the other payloads
      // begin at one common address in the union. The address of llVal therefore serves for those
      // types, whatever their width.
      ref.byref = c.src.vt == VT_DECIMAL ? static_cast<void*>(&held.decVal) : static_cast<void*>(&held.llVal);
      src = &ref;
    } else if (c.ref == Ref::ThroughVariant) {
      VariantInit(&ref);
      ref.vt = VT_VARIANT | VT_BYREF;
      ref.pvarVal = &held;
      src = &ref;
    }
    // The destination's old value is freed on success and untouched on failure.
    VariantInit(&dest);
    // A string is used because it owns memory and Holds can tell it from any result by its text.
    dest.vt = VT_BSTR;
    dest.bstrVal = SysAllocString(L"old");
    const HRESULT hr = VariantChangeType(&dest, src, c.flags, c.to);
    EXPECT_EQ(hr, c.hr);
    // Branches on the expected code, not the returned one, so a conversion that wrongly fails is
    // also reported as leaving the wrong value.
    if (SUCCEEDED(c.hr)) {
      EXPECT_TRUE(Holds(dest, c.want));
      if (c.want.vt == VT_BSTR && c.src.vt == VT_BSTR) {
        // Both VARIANTs are cleared below, so a shared pointer would be freed twice.
        EXPECT_NE(dest.bstrVal, held.bstrVal) << "a copy, not the source";
      }
    } else {
      EXPECT_TRUE(Holds(dest, Str(L"old")));
    }
    // Limited to sources reached through a pointer or owning a string. Extending the check to the
    // remaining rows would make the NaN row fail, since Holds finds NaN unequal to itself.
    if (c.ref != Ref::None || held.vt == VT_BSTR) {
      EXPECT_TRUE(Holds(held, c.src)) << "source changed";
    }
    VariantClear(&dest);
    // The mask picks out codes with the array, vector, by-reference or reserved bit; the other
    // tests name the plain codes that are invalid. VariantClear rejects these, so without the
    // reset the expectation below would fail for such rows.
    if (held.vt & ~VT_TYPEMASK || held.vt == 15 || held.vt == VT_VARIANT || held.vt == VT_LPWSTR)
      held.vt = VT_EMPTY;  // invalid on purpose: nothing to free
    EXPECT_EQ(VariantClear(&held), S_OK);
  }
}

// German writes the decimal mark as a comma and groups with a dot, so honouring that locale would
// misread "1,234.5" and print 0.5 as "0,5". The results must be the same for each locale passed.
TEST_F(VariantTest, ChangeTypeExReadsTextInvariantlyForAnyLocale) {
  const LCID german = MAKELCID(MAKELANGID(0x07, SUBLANG_DEFAULT), SORT_DEFAULT);
  for (LCID lcid : {LCID{LOCALE_INVARIANT}, LCID{LOCALE_USER_DEFAULT}, german}) {
    VARIANT src, dest;
    Build(Str(L"1,234.5"), &src);
    VariantInit(&dest);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &src, lcid, 0, VT_R8), S_OK);
    EXPECT_TRUE(Holds(dest, R8(1234.5)));
    // Build overwrites without freeing, so the first string has to go before src is reused. dest
    // needs no such step: the conversion replaces its old value.
    VariantClear(&src);
    Build(R8(0.5), &src);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &src, lcid, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(dest, Str(L"0.5")));
    VariantClear(&dest);
  }
}

// Converts each value to text and back to its own type. Types whose text carries the full value
// must return exactly; doubles and dates get a tolerance.
TEST_F(VariantTest, TextRoundTrips) {
  // The values include cases that strain the text form: a DECIMAL that must regain both mantissa
  // and scale, a date before day zero, the 64-bit limits, and 45000.999988425923, which is
  // 23:59:59, one second short of the next day.
  const std::vector<Val> values = {R8(0.1),        R8(-123.456),   R8(1.0 / 7.0), R8(6.02214076e23), R4(3.14159f),
                                   Cy(-922337203685477),           Dec(123456789012345678u, 9, true),
                                   Date(36525.5625), Date(-1.25),  Date(45000.999988425923), I8(kI64Min),
                                   UI8(kU64Max),   Bool(true)};
  for (const Val& x : values) {
    SCOPED_TRACE(Show(x));
    VARIANT v, text, back;
    Build(x, &v);
    VariantInit(&text);
    VariantInit(&back);
    // The step back needs this text, so a failure here ends the test instead of reading an empty
    // VARIANT.
    ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
    ASSERT_EQ(VariantChangeType(&back, &text, 0, x.vt), S_OK);
    if (x.vt == VT_R8) {
      // Rounding to 15 digits shifts a value by at most about 5e-15 of its size, so this bound
      // leaves a margin of two.
      EXPECT_NEAR(back.dblVal, x.d, std::fabs(x.d) * 1e-14);  // 15 significant digits
    } else if (x.vt == VT_DATE) {
      // The text has whole seconds, so the bound is half a second, expressed as a fraction of a
      // day.
      EXPECT_NEAR(back.date, x.d, 0.5 / 86400);  // to the second
    } else {
      EXPECT_TRUE(Holds(back, x));
    }
    // v and back need no clearing, because the types in the list keep their values inside the
    // VARIANT.
    VariantClear(&text);
  }
}

// Source and destination are the same VARIANT here, so the new value must be complete before the
// old one is freed, and a failed conversion must not have freed it at all.
TEST_F(VariantTest, ChangeTypeInPlace) {
  VARIANT v;
  Build(Str(L"12"), &v);
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_TRUE(Holds(v, I4(12)));
  // The one string made so far was the source, so a live count of zero shows that replacing it
  // with a number released it.
  EXPECT_EQ(LiveBstrs(), 0) << "the source string is freed";
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_TRUE(Holds(v, Str(L"12")));
  VariantClear(&v);
  Build(Str(L"abc"), &v);
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_TRUE(Holds(v, Str(L"abc"))) << "unchanged on failure";
  VariantClear(&v);
  // A reference converted in place leaves the referenced value alone.
  LONG target = 5;
  v.vt = VT_I4 | VT_BYREF;
  v.plVal = &target;
  // The result takes the place of the reference in v. Writing it through the pointer instead would
  // change target.
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_TRUE(Holds(v, Str(L"5")));
  EXPECT_EQ(target, 5);
  VariantClear(&v);
}

// The failing calls also leave v as it was, so it still holds I4(1) when it serves as a valid
// source at the end.
TEST_F(VariantTest, ChangeTypeBadArguments) {
  VARIANT v;
  Build(I4(1), &v);
  EXPECT_EQ(VariantChangeType(nullptr, &v, 0, VT_I2), E_INVALIDARG);
  EXPECT_EQ(VariantChangeType(&v, nullptr, 0, VT_I2), E_INVALIDARG);
  VARIANT ref;
  // A reference with no target is an argument error, not a type mismatch.
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = nullptr;
  EXPECT_EQ(VariantChangeType(&v, &ref, 0, VT_I2), E_INVALIDARG);
  VARIANT inner, outer;
  // outer refers to inner, which itself refers to v. A VARIANT reference may lead to a value or to
  // a typed reference, but not to another VARIANT reference.
  inner.vt = VT_VARIANT | VT_BYREF;
  inner.pvarVal = &v;
  outer.vt = VT_VARIANT | VT_BYREF;
  outer.pvarVal = &inner;
  EXPECT_EQ(VariantChangeType(&v, &outer, 0, VT_I2), E_INVALIDARG);
  // A destination holding an invalid type cannot be cleared.
  VARIANT bad;
  bad.vt = 0x7F;
  // Converting 1 to text would succeed, so the error can come from the destination alone. It must
  // be left as it was, including its type code.
  EXPECT_EQ(VariantChangeType(&bad, &v, 0, VT_BSTR), DISP_E_BADVARTYPE);
  EXPECT_EQ(bad.vt, 0x7F);
}

// ---- Objects ------------------------------------------------------------------------------------

TEST_F(VariantTest, ObjectConvertsThroughItsDefaultProperty) {
  // value is what the object's default property yields, to is the type asked for, and want is
  // ignored when hr is a failure.
  struct Case {
    Val value;
    VARTYPE to;
    HRESULT hr;
    Val want;
  };
  const std::vector<Case> cases = {
      {I4(42), VT_BSTR, S_OK, Str(L"42")},
      {I4(42), VT_R8, S_OK, R8(42.0)},
      {Str(L"2.5"), VT_I4, S_OK, I4(2)},
      {Str(L"x"), VT_BSTR, S_OK, Str(L"x")},
      {Str(L"x"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Bool(true), VT_BSTR, S_OK, Str(L"-1")},
      {Empty(), VT_I4, S_OK, I4(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.value) + " -> vt " + std::to_string(c.to));
    // A new object per case starts with an empty call list and one reference, which the checks
    // below rely on.
    FakeDispatch obj;
    VARIANT value;
    Build(c.value, &value);
    obj.SetValue(value);
    // Cleared before the conversion, so the object has to answer from what SetValue kept.
    VariantClear(&value);
    VARIANT src, dest;
    src.vt = VT_DISPATCH;
    // Borrowed without AddRef. src is therefore not cleared, as that would release a reference
    // nobody took.
    src.pdispVal = &obj;
    VariantInit(&dest);
    // A specific locale is passed so that its arrival in Invoke can be checked below.
    EXPECT_EQ(VariantChangeTypeEx(&dest, &src, 0x409, 0, c.to), c.hr);
    // Guards the access to the first call. One call is also expected when the text "x" cannot
    // become a number, because that failure comes after the property has been read.
    ASSERT_EQ(obj.Calls().size(), 1u);
    const QzTest::InvokeCall& call = obj.Calls()[0];
    // A default property is read as member DISPID_VALUE with a property-get and no arguments.
    EXPECT_EQ(call.dispid, DISPID_VALUE);
    EXPECT_EQ(call.flags, DISPATCH_PROPERTYGET);
    EXPECT_TRUE(call.riid == IID_NULL);
    EXPECT_EQ(call.lcid, 0x409u);
    EXPECT_TRUE(call.args.empty());
    EXPECT_TRUE(call.resultRequested);
    if (SUCCEEDED(c.hr)) {
      EXPECT_TRUE(Holds(dest, c.want));
    }
    VariantClear(&dest);
    EXPECT_EQ(obj.Refs(), 1u) << "every reference taken is given back";
  }
}

// Follows the reference count of one object through a series of conversions. The steps build on
// each other: dest carries over between them, and src borrows its pointers throughout, so it is
// never cleared.
TEST_F(VariantTest, ObjectConversionRules) {
  FakeDispatch obj;
  VARIANT nine;
  Build(I4(9), &nine);
  obj.SetValue(nine);
  VARIANT src, dest;
  src.vt = VT_DISPATCH;
  src.pdispVal = &obj;
  VariantInit(&dest);

  // VARIANT_NOVALUEPROP: no default property.
  EXPECT_EQ(VariantChangeType(&dest, &src, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  // Between the object types: references, no call.
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(dest.vt, VT_UNKNOWN);
  EXPECT_EQ(dest.punkVal, obj.Unknown());
  // One reference belongs to the test and one to dest.
  EXPECT_EQ(obj.Refs(), 2u);
  // Converting in place takes a reference through the new interface and gives back the old one, so
  // the count stays at 2.
  EXPECT_EQ(VariantChangeType(&dest, &dest, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(dest.vt, VT_DISPATCH);
  EXPECT_EQ(obj.Refs(), 2u);
  // dest already refers to this object. The new reference replaces the old, and a third would mean
  // the old one was not released.
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(obj.Refs(), 2u);
  VariantClear(&dest);
  EXPECT_EQ(obj.Refs(), 1u);
  // None of the conversions so far, including the refused one, may have read the default property.
  EXPECT_TRUE(obj.Calls().empty());

  // VT_UNKNOWN is asked for IDispatch, then read through the default property.
  src.vt = VT_UNKNOWN;
  // src still holds the IDispatch pointer, which is also a valid IUnknown pointer in the same
  // union slot, so changing the type code is enough.
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), S_OK);
  EXPECT_TRUE(Holds(dest, Str(L"9")));
  VariantClear(&dest);
  EXPECT_EQ(obj.Calls().size(), 1u);
  FakeUnknown plain;
  // This object offers no IDispatch, so there is neither a default property to read nor an
  // interface to hand out. Both attempts must leave its count at 1.
  src.punkVal = &plain;
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(plain.Refs(), 1u);

  // The call's failure is the conversion's failure; the exception's text is freed.
  src.vt = VT_DISPATCH;
  // The previous step left src pointing at plain.
  src.pdispVal = &obj;
  obj.FailInvoke(DISP_E_MEMBERNOTFOUND);
  // The object's own error code comes through as it is, not turned into a type mismatch. dest was
  // cleared earlier and must stay empty.
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(dest.vt, VT_EMPTY);
  RaisingDispatch raising;
  src.pdispVal = &raising;
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_EXCEPTION);
  EXPECT_EQ(raising.Refs(), 1u);

  // Null objects.
  src.pdispVal = nullptr;
  // A null object has no property to read, so a value conversion fails. Converting between object
  // types just carries the null pointer over.
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(dest.vt, VT_UNKNOWN);
  EXPECT_EQ(dest.punkVal, nullptr);
  EXPECT_EQ(obj.Refs(), 1u);
}

// The default property of outer is another object, so one conversion takes two property reads:
// outer yields inner, inner yields "7", and the text becomes 7.
TEST_F(VariantTest, ObjectByReferenceAndObjectValuedDefault) {
  FakeDispatch inner, outer;
  VARIANT v;
  Build(Str(L"7"), &v);
  inner.SetValue(v);
  VariantClear(&v);
  v.vt = VT_DISPATCH;  // the outer object's default property is the inner object
  v.pdispVal = &inner;
  outer.SetValue(v);
  // A by-reference VARIANT holds the address of a pointer, so a named pointer variable is needed.
  IDispatch* p = &outer;
  VARIANT ref, dest;
  ref.vt = VT_DISPATCH | VT_BYREF;
  ref.ppdispVal = &p;
  VariantInit(&dest);
  EXPECT_EQ(VariantChangeType(&dest, &ref, 0, VT_I4), S_OK);
  EXPECT_TRUE(Holds(dest, I4(7)));
  EXPECT_EQ(outer.Calls().size(), 1u);
  EXPECT_EQ(inner.Calls().size(), 1u);
  EXPECT_EQ(outer.Refs(), 1u);
  // Two references: the test's own, plus one taken when outer was given its value. v just borrowed
  // the pointer, so it is not cleared.
  EXPECT_EQ(inner.Refs(), 2u);  // held by the outer object's value

  // An object whose default property is itself does not recurse forever.
  v.pdispVal = &outer;
  outer.SetValue(v);
  // Replacing the value of outer released its hold on inner.
  EXPECT_EQ(inner.Refs(), 1u);
  EXPECT_EQ(VariantChangeType(&dest, &ref, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // The second reference is the one outer holds on itself through its value; the failed conversion
  // must not add another.
  EXPECT_EQ(outer.Refs(), 2u);
  // Giving outer an empty value breaks the cycle, so the object does not reach the end of its
  // scope still referring to itself.
  VariantInit(&v);
  outer.SetValue(v);
  EXPECT_EQ(outer.Refs(), 1u);
}

// ---- Arrays in conversions -----------------------------------------------------------------------

TEST_F(VariantTest, ArraysConvertToTheirOwnTypeAndBytesToText) {
  // Five is odd on purpose: the length must survive as a byte count, since five bytes are not a
  // whole number of wide characters.
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 5);
  std::memcpy(bytes->pvData, "hello", 5);
  VARIANT src, dest;
  src.vt = VT_ARRAY | VT_UI1;
  src.parray = bytes;
  VariantInit(&dest);
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), S_OK);
  // The bytes go into the string unchanged, not widened to one character each, which would give
  // ten.
  EXPECT_EQ(SysStringByteLen(dest.bstrVal), 5u);
  EXPECT_EQ(std::memcmp(dest.bstrVal, "hello", 5), 0);
  ASSERT_EQ(VariantChangeType(&dest, &dest, 0, VT_ARRAY | VT_UI1), S_OK);
  ASSERT_EQ(dest.vt, VT_ARRAY | VT_UI1);
  // The element count must come from the byte length. The length in characters would be 2 and
  // would lose the last byte.
  EXPECT_EQ(dest.parray->rgsabound[0].cElements, 5u);
  EXPECT_EQ(std::memcmp(dest.parray->pvData, "hello", 5), 0);
  // Same array type: a separate copy.
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantChangeType(&copy, &src, 0, VT_ARRAY | VT_UI1), S_OK);
  EXPECT_NE(copy.parray, bytes);
  EXPECT_EQ(std::memcmp(copy.parray->pvData, "hello", 5), 0);
  // Neither another element type nor a single number is a valid target for a byte array. copy
  // holds its array through both failures.
  EXPECT_EQ(VariantChangeType(&copy, &src, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&copy, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // These are bytes, the array in dest and the one in copy. The failed conversions must not have
  // freed or leaked one.
  EXPECT_EQ(LiveArrays(), 3);
  VariantClear(&copy);
  VariantClear(&dest);
  // src owns bytes, so this is where the first array is destroyed.
  VariantClear(&src);
}

// ---- Lifetime: init, clear, copy ---------------------------------------------------------------

TEST_F(VariantTest, ClearFreesWhatTheVariantOwns) {
  FakeUnknown obj;
  VARIANT v;
  Build(Str(L"text"), &v);
  EXPECT_EQ(LiveBstrs(), 1);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(LiveBstrs(), 0);

  // Gives v a reference of its own, which VariantClear then releases, bringing the count from 2
  // back to 1.
  obj.AddRef();
  v.vt = VT_UNKNOWN;
  v.punkVal = obj.Unknown();
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(obj.Refs(), 1u);

  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG i = 1;
  // SafeArrayPutElement stores a copy, so the test still owns s and frees it. Element 0 stays
  // null, so clearing must also cope with a null string in the array.
  BSTR s = SysAllocString(L"element");
  SafeArrayPutElement(v.parray, &i, s);
  SysFreeString(s);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(LiveArrays(), 0);
  EXPECT_EQ(LiveBstrs(), 0);

  // References own nothing.
  BSTR kept = SysAllocString(L"kept");
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = &kept;
  EXPECT_EQ(VariantClear(&v), S_OK);
  // Clearing the reference resets v but leaves kept alive, so the test frees it itself.
  EXPECT_EQ(LiveBstrs(), 1);
  SysFreeString(kept);

  // A locked array stays.
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  SafeArrayLock(v.parray);
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  // After the failure v must still hold the array; otherwise it could not be unlocked and cleared
  // by the next calls.
  EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
  SafeArrayUnlock(v.parray);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST_F(VariantTest, ClearRefusesInvalidTypes) {
  // Some of these are invalid only in combination: VT_VARIANT needs a reference or array bit, and
  // VT_EMPTY and VT_NULL have no value to refer to or to fill an array with.
  for (VARTYPE vt : {VARTYPE{15}, VARTYPE{VT_VARIANT}, VARTYPE{VT_EMPTY | VT_BYREF}, VARTYPE{VT_NULL | VT_BYREF},
                     VARTYPE{VT_VOID}, VARTYPE{VT_PTR}, VARTYPE{VT_LPSTR}, VARTYPE{VT_I4 | VT_VECTOR},
                     VARTYPE{VT_I4 | VT_RESERVED}, VARTYPE{VT_ARRAY | VT_NULL}, VARTYPE{VT_ILLEGAL}, VARTYPE{0x2F}}) {
    VARIANT v;
    v.vt = vt;
    v.bstrVal = nullptr;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << "vt " << vt;
    EXPECT_EQ(v.vt, vt);
  }
  // These are valid, and with a null payload there is nothing to free. VT_ARRAY with VT_VARIANT
  // shows that a null array pointer is accepted.
  for (VARTYPE vt : {VARTYPE{VT_I4 | VT_BYREF}, VARTYPE{VT_VARIANT | VT_BYREF}, VARTYPE{VT_ARRAY | VT_VARIANT},
                     VARTYPE{VT_ARRAY | VT_BYREF | VT_BSTR}, VARTYPE{VT_DECIMAL}, VARTYPE{VT_UINT}}) {
    VARIANT v;
    v.vt = vt;
    v.byref = nullptr;
    EXPECT_EQ(VariantClear(&v), S_OK) << "vt " << vt;
  }
}

// Reuses src and dest through several types. Each VariantCopy also has to release what dest held
// from the step before.
TEST_F(VariantTest, CopyIsDeep) {
  VARIANT src, dest;
  src.vt = VT_BSTR;
  // Three bytes make one whole wide character and one spare byte. A copy measured in characters
  // would keep two bytes and lose the last.
  src.bstrVal = SysAllocStringByteLen("odd", 3);
  Build(Str(L"old"), &dest);
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_NE(dest.bstrVal, src.bstrVal);
  EXPECT_EQ(SysStringByteLen(dest.bstrVal), 3u);
  EXPECT_EQ(std::memcmp(dest.bstrVal, "odd", 3), 0);
  EXPECT_EQ(LiveBstrs(), 2) << "the destination's old string is freed";
  // Freeing the destination first would destroy the source here, so copying onto itself must
  // change nothing.
  EXPECT_EQ(VariantCopy(&src, &src), S_OK);
  EXPECT_EQ(LiveBstrs(), 2);
  VariantClear(&src);

  src.vt = VT_BSTR;
  src.bstrVal = nullptr;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  // A null string stays null and does not become an allocated empty one.
  EXPECT_EQ(dest.bstrVal, nullptr);

  FakeUnknown obj;
  src.vt = VT_UNKNOWN;
  src.punkVal = &obj;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  // The copy takes its own reference, which clearing dest gives back. src borrows the pointer and
  // is simply overwritten afterwards.
  EXPECT_EQ(obj.Refs(), 2u);
  VariantClear(&dest);
  EXPECT_EQ(obj.Refs(), 1u);

  src.vt = VT_ARRAY | VT_BSTR;
  src.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  LONG i = 0;
  BSTR element = SysAllocString(L"in array");
  SafeArrayPutElement(src.parray, &i, element);
  SysFreeString(element);
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_NE(dest.parray, src.parray);
  EXPECT_EQ(LiveArrays(), 2);
  // One element string in each array: copying the array must copy its strings as well, or clearing
  // both would free the same string twice.
  EXPECT_EQ(LiveBstrs(), 2);
  VariantClear(&dest);
  VariantClear(&src);

  // DECIMAL fills the whole VARIANT; references are copied as references.
  Build(Dec(123, 2, true), &src);
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_TRUE(Holds(dest, Dec(123, 2, true)));
  LONG n = 4;
  src.vt = VT_I4 | VT_BYREF;
  src.plVal = &n;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_I4 | VT_BYREF);
  // Unlike VariantCopyInd, this call does not follow the reference, so both VARIANTs point at n.
  EXPECT_EQ(dest.plVal, &n);

  src.vt = 0x7F;
  EXPECT_EQ(VariantCopy(&dest, &src), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(nullptr, &dest), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(&dest, nullptr), E_INVALIDARG);
}

// Copies what a reference points to, so dest ends up owning a value while ref owns nothing. ref is
// reused for several types, and the originals are freed by the test.
TEST_F(VariantTest, CopyIndDereferences) {
  VARIANT dest;
  VariantInit(&dest);
  BSTR text = SysAllocString(L"by ref");
  VARIANT ref;
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(&dest, &ref), S_OK);
  EXPECT_TRUE(Holds(dest, Str(L"by ref")));
  EXPECT_NE(dest.bstrVal, text);

  FakeUnknown obj;
  IUnknown* unk = &obj;
  ref.vt = VT_UNKNOWN | VT_BYREF;
  ref.ppunkVal = &unk;
  ASSERT_EQ(VariantCopyInd(&dest, &ref), S_OK);
  EXPECT_EQ(dest.vt, VT_UNKNOWN);
  EXPECT_EQ(obj.Refs(), 2u);

  // A lower bound of 3 rather than 0 shows whether the copy keeps the bounds as well as the
  // elements.
  SAFEARRAY* arr = SafeArrayCreateVector(VT_I4, 3, 2);
  ref.vt = VT_ARRAY | VT_I4 | VT_BYREF;
  ref.pparray = &arr;
  ASSERT_EQ(VariantCopyInd(&dest, &ref), S_OK);
  // dest held a reference to obj, which storing the array must release.
  EXPECT_EQ(obj.Refs(), 1u);
  ASSERT_EQ(dest.vt, VT_ARRAY | VT_I4);
  EXPECT_NE(dest.parray, arr);
  LONG lb = 0;
  SafeArrayGetLBound(dest.parray, 1, &lb);
  EXPECT_EQ(lb, 3);
  SafeArrayDestroy(arr);

  // Through a VARIANT reference, and in place.
  VARIANT inner;
  Build(R8(1.5), &inner);
  ref.vt = VT_VARIANT | VT_BYREF;
  ref.pvarVal = &inner;
  ASSERT_EQ(VariantCopyInd(&dest, &ref), S_OK);
  EXPECT_TRUE(Holds(dest, R8(1.5)));
  // The pointer to inner must be read before ref is overwritten, since source and destination are
  // the same. ref then holds the number itself.
  ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);
  EXPECT_TRUE(Holds(ref, R8(1.5)));

  VARIANT plain;
  Build(Str(L"plain"), &plain);
  // Without a reference to follow, this behaves as a normal deep copy.
  ASSERT_EQ(VariantCopyInd(&dest, &plain), S_OK);
  EXPECT_TRUE(Holds(dest, Str(L"plain")));
  EXPECT_NE(dest.bstrVal, plain.bstrVal);
  VariantClear(&plain);
  VariantClear(&dest);
  // ref pointed at this string without owning it, so it is still the test's to free.
  SysFreeString(text);
}

}  // namespace
