// BstrSafeArray: the one wrapper for one-dimensional SAFEARRAYs of BSTR at the COM boundary.
//
// It wraps the caller's array (never destroying it) or one it creates itself on first use (owned:
// destroyed at its end unless ownership was given away). BSTR pointers move in and out; the wrapper
// copies no string. It lives for one method call, on the stack.
//
// Handing a list out through an [in, out] array: see HandOut. Reading a caller's list: wrap it,
// GetCount, Data, read elements 0 to count-1. A null caller array reads as one null BSTR (Get
// creates a one-element array, which the wrapper destroys at its end).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <vector>

// The steps the [in, out] array wrappers share, whatever the element type: the one-element array
// made when the caller gave none, the element count of a caller's array of the type, and growing
// it in its one dimension.
namespace QzSafeArraySteps {
// One element, lower bound 0; null when it cannot be made.
SAFEARRAY* NewOneElement(VARTYPE vt);
// The element count of dimension 1; an array whose elements are not of the type E_INVALIDARG, a
// failing bound query its result.
HRESULT Count(SAFEARRAY* array, VARTYPE vt, LONG* count);
// To n elements, keeping the lower bound; E_INVALIDARG for an array of more than one dimension.
// The array's data must not be accessed meanwhile.
HRESULT Grow(SAFEARRAY* array, LONG n);
}  // namespace QzSafeArraySteps

class BstrSafeArray {
 public:
  // array: the caller's (not owned), possibly null.
  explicit BstrSafeArray(SAFEARRAY* array) : m_array(array) {}
  ~BstrSafeArray();
  BstrSafeArray(const BstrSafeArray&) = delete;
  BstrSafeArray& operator=(const BstrSafeArray&) = delete;

  // The array, created on first use: one element holding a null BSTR, lower bound 0, owned (also
  // when its data access could not be taken). Null when creation failed.
  SAFEARRAY* Get();
  // The element count of dimension 1 (count 0 first). E_FAIL when no array can be had; a failing
  // bound query gives its result; an array whose elements are not BSTRs gives E_INVALIDARG.
  HRESULT GetCount(LONG* count);
  // Moves n strings into elements 0 to n-1, counted from the first element whatever the lower
  // bound; later elements keep their values. A string an element held before is freed (unless it
  // is the one stored there). A too small array grows (SafeArrayRedim, same lower bound) only with
  // allowGrow and only in one dimension, else E_INVALIDARG. S_FALSE when it grew, S_OK otherwise;
  // on any failure nothing is moved and the strings stay the caller's.
  HRESULT Assign(LONG n, BSTR* strings, bool allowGrow);
  // The elements, taking the data access first when the wrapper does not hold it; null when it
  // cannot be taken.
  BSTR* Data();

  // Whether the wrapper destroys the array at its end. A method that hands the array Get created to
  // its caller stores it in the caller's out and sets this to false.
  bool Owns() const { return m_owns; }
  void SetOwns(bool owns) { m_owns = owns; }

  // The hand-out recipe of every method that fills a caller's [in, out] string array: new BSTRs in
  // task memory, the caller's array wrapped (or created and stored in *array at once, then the
  // caller's), Assign with growing; the strings freed when Assign fails; the task memory freed.
  // Null array pointer E_INVALIDARG; a string or the task memory that cannot be allocated
  // E_OUTOFMEMORY (nothing changes); else Assign's result.
  static HRESULT HandOut(const std::vector<std::wstring>& strings, SAFEARRAY** array);
  // A new VT_ARRAY | VT_BSTR VARIANT holding the strings in order, from 0, one element each (an
  // empty list has none). The VARIANT is initialised first; a failure frees what was made and is
  // E_OUTOFMEMORY.
  static HRESULT NewVector(const std::vector<std::wstring>& strings, VARIANT* value);
  // The same as a bare array (an out parameter of SAFEARRAY type) into *out; null out E_INVALIDARG.
  static HRESULT NewVector(const std::vector<std::wstring>& strings, SAFEARRAY** out);
  // The caller's one-dimensional array of BSTRs, from its lower to its upper bound; a null element
  // is "". Another element type E_INVALIDARG.
  static HRESULT ReadElements(SAFEARRAY* array, std::vector<std::wstring>& strings);

 private:
  HRESULT Access();

  SAFEARRAY* m_array;
  bool m_owns = false;
  BSTR* m_data = nullptr;
};

// The hand-out of bytes through a caller's [in, out] array of unsigned char, by the same recipe: a
// null *array gets a new one-element array (then the caller's); a shorter one-dimensional array
// grows to the bytes' count (S_FALSE); a longer one keeps its extra bytes. The bytes go to the start
// of the data. The array is never destroyed. Null array pointer E_INVALIDARG; an array of another
// element type, or a shorter one of more dimensions, E_INVALIDARG; the array calls' failures as they
// come.
namespace ByteSafeArray {
HRESULT HandOut(const std::vector<uint8_t>& bytes, SAFEARRAY** array);
}  // namespace ByteSafeArray
