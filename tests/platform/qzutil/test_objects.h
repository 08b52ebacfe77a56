// Small objects implementing the test type library's interfaces, with IDispatch served by
// QzDispatch over class-wide statics the way the API object base serves it.
#pragma once

#include <QzTest.h>
#include <qzdispatch.h>
#include <qztypelib.h>

#include <string>

// The class-wide dispatch statics of one interface.
template <class I>
struct DispatchStatics {
  // Filled on first use by the DispatchObject methods and shared by every object implementing the
  // same I. It holds one reference of its own, which Free gives back.
  static inline ITypeInfo* info = nullptr;
  // A null map means that the names are not loaded yet; GetIDsOfNames tests this and then fills
  // map and count together.
  static inline QzDispatch::NameMap* map = nullptr;
  static inline LONG count = 0;

  static void Free() {
    QzDispatch::FreeNameMap(map, count);
    if (info) info->Release();
    info = nullptr;
  }
};

// IUnknown and IDispatch of a test class implementing I (and so I's bases).
template <class I>
class DispatchObject : public I {
 public:
  // Must be virtual, because Release deletes the object through this base class.
  virtual ~DispatchObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == QZ_IID_OF(I) || Answers(riid)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The count is a plain integer, so an object must not be shared between threads.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result is kept in a local because m_refs is gone once the object is deleted.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 1;
    return S_OK;
  }
  // The type index and locale are ignored, as there is one type info per object.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    HRESULT hr = QzDispatch::GetImplTypeInfo(QZ_IID_OF(I), Statics::info);
    if (FAILED(hr)) return hr;
    // The statics keep their own reference, so the caller needs a separate one to release.
    Statics::info->AddRef();
    *out = Statics::info;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (!Statics::map) {
      // The type info has to come first, because the name map is loaded from it. If either step
      // fails, the error is returned and no lookup is tried.
      HRESULT hr = QzDispatch::GetImplTypeInfo(QZ_IID_OF(I), Statics::info);
      if (SUCCEEDED(hr)) hr = QzDispatch::LoadNameMap(Statics::info, Statics::map, Statics::count);
      if (FAILED(hr)) return hr;
    }
    return QzDispatch::GetIDsOfNames(names, count, lcid, ids, Statics::info, Statics::count, Statics::map);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    // As the object base does: the static once loaded.
    if (!Statics::info) QzDispatch::GetImplTypeInfo(QZ_IID_OF(I), Statics::info);
    // The object is passed as I*, the interface that the type info describes.
    return QzDispatch::Invoke(dispid, riid, lcid, flags, params, result, excepInfo, argErr, Statics::info,
                              static_cast<I*>(this), this, nullptr);
  }

  ULONG Refs() const { return m_refs; }

 protected:
  using Statics = DispatchStatics<I>;
  // Lets a class accept the ids of I's base interfaces, which the test for I's own id does not
  // cover.
  virtual bool Answers(REFIID) { return false; }

 private:
  // A new object starts with one reference, owned by whoever created it. End its life with
  // Release, not delete.
  ULONG m_refs = 1;
};

class TestItem : public DispatchObject<IQzTestItem> {
 public:
  explicit TestItem(LONG value) : m_value(value) {}
  // SysFreeString accepts null, so an item that was never named needs no test.
  ~TestItem() override { SysFreeString(m_name); }

  // The caller gets a copy to free. For an unnamed item SysAllocString(nullptr) gives null, which
  // is a valid empty BSTR.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    *name = SysAllocString(m_name);
    return S_OK;
  }
  // Stores a copy; the argument still belongs to the caller.
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override {
    SysFreeString(m_name);
    m_name = SysAllocString(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override {
    *value = m_value;
    return S_OK;
  }

 private:
  BSTR m_name = nullptr;
  LONG m_value;
};

// Three items valued 10, 20 and 30, by one-based index.
class TestCollection : public DispatchObject<IQzTestCollection> {
 public:
  // Takes any index that converts to VT_I4, so the string "2" works like the number 2 and yields
  // an item valued 20. Each call makes a new item, whose first reference goes to the caller.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQzTestItem** item) override {
    *item = nullptr;
    VARIANT n;
    // VariantChangeType needs an initialised target. The VT_I4 it leaves owns nothing, so no
    // VariantClear follows.
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, &index, 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    if (n.lVal < 1 || n.lVal > 3) return E_INVALIDARG;
    *item = new TestItem(10 * n.lVal);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** e) override {
    *e = nullptr;
    return E_NOTIMPL;
  }
};

// The dispatch test surface.
class TestObject : public DispatchObject<IQzTestObject2> {
 public:
  // Gives back what the object owns: the child's reference and any string, array or interface
  // inside the stored cell.
  ~TestObject() override {
    if (m_child) m_child->Release();
    VariantClear(&m_cell);
  }

  // These fields are public so that a test can see what a call did. Nothing has no result, so its
  // counter is the only trace it leaves.
  LONG nothingCalls = 0;
  std::wstring how;  // "put" or "putref" for Child
  LONG number = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  QzTestColorEnum color = kQzTestRed;
  // The place of the last put_Cell; a single cell is remembered.
  LONG cellRow = 0, cellColumn = 0;
  // All zero is VT_EMPTY, so VariantCopy and VariantClear may work on it from the start.
  VARIANT m_cell{};
  // Null or a counted reference, replaced through SetChild.
  IQzTestItem* m_child = nullptr;

  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    return S_OK;
  }
  // A null BSTR means an empty string in Automation, so it is replaced by "" before a wstring is
  // built from it.
  HRESULT STDMETHODCALLTYPE Concat(BSTR a, BSTR b, BSTR* result) override {
    std::wstring s = std::wstring(a ? a : L"") + (b ? b : L"");
    *result = SysAllocString(s.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scale(DOUBLE value, LONG factor, DOUBLE* result) override {
    *result = value * factor;
    return S_OK;
  }
  // Returns the value's type along with its content, which shows how the argument arrived: 5 as a
  // VT_I4 gives "I4:5".
  HRESULT STDMETHODCALLTYPE Describe(VARIANT value, BSTR* text) override {
    *text = SysAllocString(Text(value).c_str());
    return S_OK;
  }
  // Joins what arrived with bars, so one string shows all five arguments. For 7, "x",
  // VARIANT_TRUE, kQzTestGreen and 2.5 it is "7|x|-1|16|R8:2.5", as VARIANT_TRUE is -1 and
  // kQzTestGreen is 0x10.
  HRESULT STDMETHODCALLTYPE Defaults(LONG count, BSTR text, VARIANT_BOOL flagIn, QzTestColorEnum colorIn, VARIANT any,
                                     BSTR* result) override {
    std::wstring s = std::to_wstring(count) + L"|" + (text ? text : L"") + L"|" + std::to_wstring(flagIn) + L"|" +
                     std::to_wstring(static_cast<LONG>(colorIn)) + L"|" + Text(any);
    *result = SysAllocString(s.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Swap(LONG* a, BSTR* b) override {
    // a gets the length of b, b the decimal text of a.
    LONG length = static_cast<LONG>(SysStringLen(*b));
    std::wstring text = std::to_wstring(*a);
    // Both inputs have been read by now. The old string passes to the callee of an [in, out] BSTR,
    // which must free it before storing another. With 12 and "abc" the caller ends up with 3 and
    // "12".
    SysFreeString(*b);
    *b = SysAllocString(text.c_str());
    *a = length;
    return S_OK;
  }
  // "hello" gives "h", 5 and "ello". A text of one character or none gives an empty string as the
  // rest, not a null one.
  HRESULT STDMETHODCALLTYPE Split(BSTR text, BSTR* head, LONG* length, VARIANT* rest) override {
    std::wstring t = text ? text : L"";
    *head = SysAllocString(t.substr(0, 1).c_str());
    *length = static_cast<LONG>(t.size());
    // Written without a VariantClear, since an [out] VARIANT holds no earlier value to free.
    rest->vt = VT_BSTR;
    rest->bstrVal = SysAllocString(t.size() > 1 ? t.substr(1).c_str() : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Number(LONG* value) override {
    *value = number;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Number(LONG value) override {
    number = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cell(LONG row, LONG column, VARIANT* value) override {
    // Another row or column than the last one stored is refused, so swapped index arguments show
    // up as an error.
    if (row != cellRow || column != cellColumn) return E_INVALIDARG;
    return VariantCopy(value, &m_cell);
  }
  HRESULT STDMETHODCALLTYPE put_Cell(LONG row, LONG column, VARIANT value) override {
    cellRow = row;
    cellColumn = column;
    // VariantCopy frees the old content and duplicates strings, so the cell does not depend on the
    // caller's value.
    return VariantCopy(&m_cell, &value);
  }
  HRESULT STDMETHODCALLTYPE get_Child(IQzTestItem** child) override {
    *child = m_child;
    // The caller gets its own reference; with no child it gets null and still S_OK.
    if (m_child) m_child->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Child(IQzTestItem* child) override { return SetChild(child, L"put"); }
  HRESULT STDMETHODCALLTYPE putref_Child(IQzTestItem* child) override { return SetChild(child, L"putref"); }
  HRESULT STDMETHODCALLTYPE get_Flag(VARIANT_BOOL* value) override {
    *value = flag;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Flag(VARIANT_BOOL value) override {
    flag = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Color(QzTestColorEnum* value) override {
    *value = color;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Color(QzTestColorEnum value) override {
    color = value;
    return S_OK;
  }
  // Works with any lower bound, and an empty array sums to 0. The elements must be doubles,
  // because SafeArrayGetElement copies each one straight into d.
  HRESULT STDMETHODCALLTYPE Sum(SAFEARRAY* values, DOUBLE* total) override {
    *total = 0;
    LONG lo = 0, hi = -1;
    if (!values || SafeArrayGetLBound(values, 1, &lo) != S_OK || SafeArrayGetUBound(values, 1, &hi) != S_OK)
      return E_INVALIDARG;
    for (LONG i = lo; i <= hi; ++i) {
      double d = 0;
      SafeArrayGetElement(values, &i, &d);
      *total += d;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Fill(LONG count, SAFEARRAY** values) override {
    *values = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(count));
    for (LONG i = 0; i < count; ++i) {
      BSTR b = SysAllocString(std::to_wstring(i).c_str());
      // The array stores its own copy of the string, so the local one is freed right after.
      SafeArrayPutElement(*values, &i, b);
      SysFreeString(b);
    }
    return S_OK;
  }
  // Lets the caller choose the HRESULT that the method returns.
  HRESULT STDMETHODCALLTYPE Fail(LONG code) override { return static_cast<HRESULT>(code); }
  // Every argument feeds the sum, strings by their length and a VARIANT only when it is VT_I4. For
  // 1, "ab", 3, 2, "c", 4 the total is 1 + 2 + 2 + 1 + 3 + 4 = 13.
  HRESULT STDMETHODCALLTYPE Mixed(LONG l1, BSTR s1, VARIANT v1, LONG l2, BSTR s2, VARIANT v2, LONG* total) override {
    *total = l1 + l2 + static_cast<LONG>(SysStringLen(s1) + SysStringLen(s2)) + (v1.vt == VT_I4 ? v1.lVal : 0) +
             (v2.vt == VT_I4 ? v2.lVal : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Nothing() override {
    ++nothingCalls;
    return S_OK;
  }
  // Takes one argument of each size and kind. A CY is an integer scaled by 10000, so an int64 of
  // 25000 adds 2.5.
  HRESULT STDMETHODCALLTYPE Numbers(SHORT i2, BYTE u1, FLOAT r4, DATE when, CY money, ULONG u4, LONGLONG i8,
                                    DOUBLE* total) override {
    *total = i2 + u1 + r4 + when + static_cast<double>(money.int64) / 10000.0 + u4 + static_cast<double>(i8);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Items(IQzTestCollection** items) override {
    *items = new TestCollection;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Owner(IDispatch** owner) override {
    *owner = this;
    // The object hands out itself, so the caller's pointer needs a reference of its own.
    AddRef();
    return S_OK;
  }
  // An [in, out] array the way the library's string lists use theirs: Count > 0 grows it in place
  // to Count elements "0", "1", ... (made when there is none); Count 0 replaces it with a new
  // one-element array "new", destroying the old one as such a callee must.
  HRESULT STDMETHODCALLTYPE Grow(LONG count, SAFEARRAY** values) override {
    if (count == 0) {
      if (*values) {
        const HRESULT hr = SafeArrayDestroy(*values);
        // A failed destroy, as for a locked array, leaves the caller's array in place.
        if (FAILED(hr)) return hr;
      }
      *values = SafeArrayCreateVector(VT_BSTR, 0, 1);
      LONG at = 0;
      BSTR b = SysAllocString(L"new");
      SafeArrayPutElement(*values, &at, b);
      SysFreeString(b);
      return S_OK;
    }
    // Stays 0 for a new array; an existing one keeps its own lower bound. With a lower bound of 1
    // and a count of 3, indexes 1 to 3 are written.
    LONG lower = 0;
    if (!*values) {
      *values = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(count));
      if (!*values) return E_OUTOFMEMORY;
    } else {
      HRESULT hr = SafeArrayGetLBound(*values, 1, &lower);
      SAFEARRAYBOUND bound{static_cast<ULONG>(count), lower};
      if (SUCCEEDED(hr)) hr = SafeArrayRedim(*values, &bound);
      if (FAILED(hr)) return hr;
    }
    for (LONG i = 0; i < count; ++i) {
      LONG at = lower + i;
      BSTR b = SysAllocString(std::to_wstring(i).c_str());
      // Overwrites old elements as well as new ones; the array frees the string it held there and
      // copies this one.
      SafeArrayPutElement(*values, &at, b);
      SysFreeString(b);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Twice(LONG n, LONG* result) override {
    *result = 2 * n;
    return S_OK;
  }

  // The prefix names the VARTYPE, so a value that was converted on its way reads differently from
  // one that was not.
  static std::wstring Text(const VARIANT& v) {
    switch (v.vt) {
      case VT_ERROR:
        // Automation passes an omitted optional argument as a VT_ERROR with this code.
        return v.scode == DISP_E_PARAMNOTFOUND ? L"missing" : L"error";
      case VT_I4:
        return L"I4:" + std::to_wstring(v.lVal);
      case VT_I2:
        return L"I2:" + std::to_wstring(v.iVal);
      case VT_R8:
        // to_wstring writes six decimals and three characters are kept, so 2.5 becomes "2.500000"
        // and then "2.5".
        return L"R8:" + std::to_wstring(v.dblVal).substr(0, 3);
      case VT_BSTR:
        return L"BSTR:" + std::wstring(v.bstrVal ? v.bstrVal : L"");
      case VT_EMPTY:
        return L"empty";
      case VT_BYREF | VT_I4:
        return L"ref I4:" + std::to_wstring(*v.plVal);
      default:
        return L"vt " + std::to_wstring(v.vt);
    }
  }

 protected:
  // The class is built on IQzTestObject2, so the id of its base interface must be accepted here.
  bool Answers(REFIID riid) override { return riid == IID_IQzTestObject; }

 private:
  HRESULT SetChild(IQzTestItem* child, const wchar_t* kind) {
    // The new child is counted before the old one is released; otherwise setting the same child
    // again could destroy it in between. Null simply clears the child.
    if (child) child->AddRef();
    if (m_child) m_child->Release();
    m_child = child;
    how = kind;
    return S_OK;
  }
};

// Frees the class-wide statics, as the object base does when the last instance dies.
inline void FreeDispatchStatics() {
  // The statics exist once per interface, so each interface implemented above needs its own line.
  DispatchStatics<IQzTestItem>::Free();
  DispatchStatics<IQzTestCollection>::Free();
  DispatchStatics<IQzTestObject2>::Free();
}
