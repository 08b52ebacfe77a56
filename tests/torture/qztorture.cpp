/*
 * Walks the objects reachable from a root IDispatch, calls their members through Invoke with
 * hostile arguments and collects the rules the server broke. Objects are first reached and
 * described, each held by one reference, and then tortured in the order they were found. For each
 * tortured call, slots build and own the arguments, a watchdog limits the time, and the error
 * report and the caller's arrays are checked afterwards. One foreign object serves the whole
 * process, so its count shows references that a server took and did not give back.
 */
#include "qztorture.h"

#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace QzTorture {

// Matched by the bare member name, so a Quit on any interface is skipped.
const std::vector<SkippedMember>& SkippedMembers() {
  static const std::vector<SkippedMember> list = {
      {L"Quit", "ends the application process"},
  };
  return list;
}

namespace {

// Makes text fit for a log line: characters outside printable ASCII become question marks, and
// null gives an empty string.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += (*text >= 0x20 && *text < 0x7F) ? static_cast<char>(*text) : '?';
  return out;
}

// The cast keeps the sign out of the format: E_FAIL gives 0x80004005. Ten characters and the
// terminator fit the buffer.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The foreign object: answers IUnknown and IDispatch, fails everything else. Its count starts at
// 1 (the walk's own reference) and must be back there when the server has let go of it.
class FailingDispatch : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_count); }
  // Does not delete at zero. One release too many therefore shows as a count that is too low, and
  // the object stays usable for the calls that follow.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_FAIL;
  }
  long Count() const { return m_count; }

 private:
  std::atomic<long> m_count{1};
};

// Never deleted, so a reference that a server still holds at process exit does not dangle.
FailingDispatch& Foreign() {
  static FailingDispatch* foreign = new FailingDispatch;
  return *foreign;
}

// A caller's own array on the stack: FADF_AUTO | FADF_FIXEDSIZE, never to be resized or freed.
struct FixedArray {
  SAFEARRAY sa;
  // The storage sa.pvData points at. The strings belong to the slot, which frees them one by one.
  BSTR items[2];
};

// What one argument is: a value made fresh for each call.
enum class Kind {
  Empty, Null, Missing, NullBstr, EmptyBstr, HugeBstr, NulBstr, SurrogateBstr,
  IntMin, IntMax, MinusOne, Zero, NaN, PosInf, NegInf, Huge,
  NullDispatch, ForeignDispatch,
  NoDims, EmptyArray, LowerBound, WrongType, HugeBounds, Fixed,
  // Benign values of the parameter's own type.
  Bstr, Bool, I4, R8,
};

// With byref alone the argument points straight at the typed data; inVariant puts a VARIANT in
// between. Make() looks at byref first, so inVariant has an effect just when byref is set too.
struct Value {
  Kind kind;
  bool byref;      // VT_BYREF | the value's type
  bool inVariant;  // VT_BYREF | VT_VARIANT to a VARIANT holding it
  const char* name;
};

// Holds 52 values: 23 plain ones by value, the same 23 by reference, the fixed-size array, and 5
// chosen ones inside a referenced VARIANT.
const std::vector<Value>& Hostile() {
  static const std::vector<Value> values = [] {
    std::vector<Value> v;
    const std::pair<Kind, const char*> plain[] = {
        {Kind::Empty, "VT_EMPTY"},         {Kind::Null, "VT_NULL"},
        {Kind::Missing, "missing"},        {Kind::NullBstr, "null BSTR"},
        {Kind::EmptyBstr, "empty BSTR"},   {Kind::HugeBstr, "1 MB BSTR"},
        {Kind::NulBstr, "embedded NUL"},   {Kind::SurrogateBstr, "lone surrogates"},
        {Kind::IntMin, "INT_MIN"},         {Kind::IntMax, "INT_MAX"},
        {Kind::MinusOne, "-1"},            {Kind::Zero, "0"},
        {Kind::NaN, "NaN"},                {Kind::PosInf, "+Inf"},
        {Kind::NegInf, "-Inf"},            {Kind::Huge, "1e308"},
        {Kind::NullDispatch, "null IDispatch"}, {Kind::ForeignDispatch, "foreign IDispatch"},
        {Kind::NoDims, "array of no dimensions"}, {Kind::EmptyArray, "empty array"},
        {Kind::LowerBound, "array from 5"}, {Kind::WrongType, "array of doubles"},
        {Kind::HugeBounds, "array at INT_MAX"},
    };
    for (const auto& [kind, name] : plain) v.push_back({kind, false, false, name});
    for (const auto& [kind, name] : plain) v.push_back({kind, true, false, name});
    v.push_back({Kind::Fixed, true, false, "caller's fixed-size array"});
    for (Kind k : {Kind::HugeBstr, Kind::ForeignDispatch, Kind::IntMax, Kind::Null, Kind::LowerBound})
      for (const auto& [kind, name] : plain)
        if (kind == k) v.push_back({kind, true, true, name});
    return v;
  }();
  return values;
}

// Tests inVariant first, because those values have byref set as well. Pending values are matched
// by this text, for instance "byref VARIANT of INT_MAX", so changing the wording changes which of
// them are left out.
std::wstring Label(const Value& v) {
  std::string s = v.inVariant ? "byref VARIANT of " : v.byref ? "byref " : "";
  s += v.name;
  return std::wstring(s.begin(), s.end());
}

// One argument of one call and everything it owns.
class Slot {
 public:
  Slot() {
    VariantInit(&m_passed);
    VariantInit(&m_backing);
  }
  // A slot must stay where it is: m_passed can point at m_backing or m_arrayPlace inside the same
  // slot, and a copy would still point at the old one. Call() therefore keeps its slots behind
  // unique_ptr.
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  // After Call() has cleared a slot this second pass finds null pointers and empty VARIANTs, so
  // nothing is freed twice.
  ~Slot() { Clear(); }

  VARIANT& Passed() { return m_passed; }

  // Needs a fresh slot, since it overwrites the members without freeing them. FillValue makes the
  // value, and the rest decides whether m_passed holds it or refers to it.
  void Make(const Value& value) {
    m_value = value;
    VARIANT v;
    VariantInit(&v);
    FillValue(value.kind, v);
    if (value.kind == Kind::Fixed) {
      m_passed.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
      // Passed through a pointer cell, so Clear() can tell whether the server put another array in
      // its place.
      m_arrayPlace = &m_fixed->sa;
      m_passed.pparray = &m_arrayPlace;
      return;
    }
    if (!value.byref) {
      // A plain struct copy hands over ownership; v must not be cleared afterwards.
      m_passed = v;
      return;
    }
    m_backing = v;
    if (value.inVariant) {
      m_passed.vt = VT_BYREF | VT_VARIANT;
      m_passed.pvarVal = &m_backing;
      return;
    }
    // A BSTR value becomes VT_BYREF | VT_BSTR, with the string itself kept in m_backing.
    m_passed.vt = static_cast<VARTYPE>(VT_BYREF | m_backing.vt);
    if (m_backing.vt & VT_ARRAY) {
      m_arrayPlace = m_backing.parray;
      // The array now belongs to m_arrayPlace. If m_backing kept its array type, Clear() would
      // destroy the same array a second time.
      m_backing.vt = VT_EMPTY;
      m_passed.pparray = &m_arrayPlace;
    } else {
      m_passed.byref = &m_backing.lVal;  // every scalar field starts at the union's start
    }
  }

  // A benign [out] argument: a reference to an empty place of the parameter's type.
  void MakeOut(VARTYPE inner) {
    m_value = {Kind::Missing, true, false, "out"};
    if (inner == VT_VARIANT) {
      m_passed.vt = VT_BYREF | VT_VARIANT;
      m_passed.pvarVal = &m_backing;
    } else if (inner & VT_ARRAY) {
      m_passed.vt = static_cast<VARTYPE>(VT_BYREF | inner);
      // The cell is null at first; an array the server stores there is destroyed by Clear().
      m_passed.pparray = &m_arrayPlace;
    } else {
      // An enum travels as VT_I4, an interface pointer as VT_DISPATCH.
      if (inner == VT_USERDEFINED) inner = VT_I4;
      if (inner == VT_PTR) inner = VT_DISPATCH;
      // Giving m_backing the type lets VariantClear free a string or release an object that the
      // server wrote through the reference.
      m_backing.vt = inner;
      // Clears all eight bytes, so a string or interface pointer starts as null.
      m_backing.llVal = 0;
      m_passed.vt = static_cast<VARTYPE>(VT_BYREF | inner);
      m_passed.byref = &m_backing.lVal;
    }
  }

  // Frees what the slot holds after the call, checking what the server must not have done.
  void Clear(std::vector<std::string>* faults = nullptr, const std::string& call = std::string()) {
    // The order matters: the first two branches deal with descriptors that SafeArrayDestroy must
    // not get and set m_arrayPlace to null, so the general branch further down sees arrays from
    // the SafeArray functions.
    if (m_fixed) {
      FixedArray& f = *m_fixed;
      const bool intact = m_arrayPlace == &f.sa && f.sa.cDims == 1 && f.sa.pvData == f.items && f.sa.cLocks == 0 &&
                          f.sa.rgsabound[0].cElements == 2 && f.sa.rgsabound[0].lLbound == 0;
      if (!intact && faults) faults->push_back(call + ": the caller's fixed-size array was replaced or changed");
      // Another pointer here is an array the server put in the place of ours, so it is destroyed
      // as a real one.
      if (m_arrayPlace && m_arrayPlace != &f.sa) SafeArrayDestroy(m_arrayPlace);
      for (BSTR& b : f.items) {
        SysFreeString(b);
        b = nullptr;
      }
      m_fixed.reset();
      m_arrayPlace = nullptr;
    }
    if (m_hand) {
      // A hand-made descriptor the server only borrowed.
      if (m_hand->cLocks != 0 && faults) faults->push_back(call + ": a caller's array was left locked");
      if (m_arrayPlace && m_arrayPlace != m_hand.get()) SafeArrayDestroy(m_arrayPlace);
      m_hand.reset();
      m_handData.reset();
      m_arrayPlace = nullptr;
      // The descriptor has just been freed. Dropping the array types keeps the VariantClear calls
      // below from following a dangling pointer.
      if ((m_passed.vt & VT_ARRAY) && !(m_passed.vt & VT_BYREF)) m_passed.vt = VT_EMPTY;
      if (m_backing.vt & VT_ARRAY) m_backing.vt = VT_EMPTY;
    }
    // What remains is a real array passed by reference, or one the server returned through an
    // [out] place.
    if (m_arrayPlace) {
      if (m_arrayPlace->cLocks != 0 && faults) faults->push_back(call + ": a caller's array was left locked");
      SafeArrayDestroy(m_arrayPlace);
      m_arrayPlace = nullptr;
    }
    // Checked before VariantClear, which would free the array and lose the lock count.
    if ((m_passed.vt & VT_ARRAY) && !(m_passed.vt & VT_BYREF) && m_passed.parray && m_passed.parray->cLocks != 0 &&
        faults)
      faults->push_back(call + ": a caller's array was left locked");
    // The data referred to is not owned by m_passed; m_backing or the array branches above free
    // it.
    if (m_passed.vt & VT_BYREF) m_passed.vt = VT_EMPTY;
    VariantClear(&m_passed);
    VariantClear(&m_backing);
  }

 private:
  // Expects v to be initialised as VT_EMPTY. Hand-made arrays are stored in the slot's members and
  // v merely refers to them; for the fixed array v stays empty and Make() does the rest.
  void FillValue(Kind kind, VARIANT& v) {
    switch (kind) {
      case Kind::Empty: return;
      case Kind::Null: v.vt = VT_NULL; return;
      // The COM convention for an optional argument that was left out.
      case Kind::Missing: v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; return;
      case Kind::NullBstr: v.vt = VT_BSTR; v.bstrVal = nullptr; return;
      case Kind::EmptyBstr: v.vt = VT_BSTR; v.bstrVal = SysAllocString(L""); return;
      case Kind::HugeBstr: {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(nullptr, 512 * 1024);  // 1 MB of UTF-16
        // A null source leaves the characters unset, so they are filled with a to z over and over:
        // index 26 is a again.
        if (v.bstrVal)
          for (UINT i = 0; i < 512 * 1024; ++i) v.bstrVal[i] = static_cast<OLECHAR>(L'a' + i % 26);
        return;
      }
      case Kind::NulBstr: {
        const OLECHAR text[] = {L'a', L'b', 0, L'c', L'd'};
        v.vt = VT_BSTR;
        // The explicit length keeps the NUL and what follows it; SysAllocString would stop after
        // two characters.
        v.bstrVal = SysAllocStringLen(text, 5);
        return;
      }
      case Kind::SurrogateBstr: {
        // None of these form a pair: a high surrogate before x, a low one after x, and a high one
        // at the end.
        const OLECHAR text[] = {static_cast<OLECHAR>(0xD800), L'x', static_cast<OLECHAR>(0xDC00),
                                static_cast<OLECHAR>(0xDBFF)};
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text, 4);
        return;
      }
      case Kind::IntMin: v.vt = VT_I4; v.lVal = INT_MIN; return;
      case Kind::IntMax: v.vt = VT_I4; v.lVal = INT_MAX; return;
      case Kind::MinusOne: v.vt = VT_I4; v.lVal = -1; return;
      case Kind::Zero: v.vt = VT_I4; v.lVal = 0; return;
      case Kind::NaN: v.vt = VT_R8; v.dblVal = std::numeric_limits<double>::quiet_NaN(); return;
      case Kind::PosInf: v.vt = VT_R8; v.dblVal = std::numeric_limits<double>::infinity(); return;
      case Kind::NegInf: v.vt = VT_R8; v.dblVal = -std::numeric_limits<double>::infinity(); return;
      case Kind::Huge: v.vt = VT_R8; v.dblVal = 1e308; return;
      case Kind::NullDispatch: v.vt = VT_DISPATCH; v.pdispVal = nullptr; return;
      case Kind::ForeignDispatch:
        v.vt = VT_DISPATCH;
        v.pdispVal = &Foreign();
        // This reference belongs to the VARIANT, and VariantClear gives it back. A server that
        // balances its own references leaves the count where it was.
        Foreign().AddRef();
        return;
      case Kind::NoDims: {
        // The value initialisation sets all fields to zero, so pvData is null along with the
        // dimension count.
        m_hand.reset(new SAFEARRAY{});
        m_hand->cDims = 0;
        m_hand->fFeatures = FADF_AUTO;
        m_hand->cbElements = sizeof(VARIANT);
        v.vt = VT_ARRAY | VT_VARIANT;
        v.parray = m_hand.get();
        m_arrayPlace = nullptr;
        return;
      }
      case Kind::EmptyArray: v.vt = VT_ARRAY | VT_BSTR; v.parray = SafeArrayCreateVector(VT_BSTR, 0, 0); return;
      case Kind::LowerBound: {
        v.vt = VT_ARRAY | VT_BSTR;
        // Valid indices are 5 and 6. Code that assumes a lower bound of 0 asks for elements that
        // do not exist.
        v.parray = SafeArrayCreateVector(VT_BSTR, 5, 2);
        if (v.parray) {
          LONG i = 5;
          BSTR text = SysAllocString(L"five");
          // Stores a copy of the string, so the local one is freed below. Element 6 stays null.
          SafeArrayPutElement(v.parray, &i, text);
          SysFreeString(text);
        }
        return;
      }
      case Kind::WrongType: {
        v.vt = VT_ARRAY | VT_R8;
        v.parray = SafeArrayCreateVector(VT_R8, 0, 3);
        return;
      }
      case Kind::HugeBounds: {
        // Two elements from 2147483647: the upper bound would be 2147483648, one more than a LONG
        // can hold.
        SAFEARRAYBOUND bound = {2, INT_MAX};
        v.vt = VT_ARRAY | VT_I4;
        v.parray = SafeArrayCreate(VT_I4, 1, &bound);
        if (!v.parray) {
          // The platform refuses to make one: a caller's own descriptor says the same.
          m_handData.reset(new LONG[2]{7, 8});
          m_hand.reset(new SAFEARRAY{});
          m_hand->cDims = 1;
          m_hand->fFeatures = FADF_AUTO;
          m_hand->cbElements = sizeof(LONG);
          // Real storage for both elements, so a server that reads pvData directly stays inside
          // valid memory.
          m_hand->pvData = m_handData.get();
          m_hand->rgsabound[0] = bound;
          v.parray = m_hand.get();
        }
        return;
      }
      case Kind::Fixed: {
        m_fixed.reset(new FixedArray{});
        m_fixed->items[0] = SysAllocString(L"one");
        m_fixed->items[1] = SysAllocString(L"two");
        m_fixed->sa.cDims = 1;
        m_fixed->sa.fFeatures = FADF_AUTO | FADF_FIXEDSIZE | FADF_BSTR;
        m_fixed->sa.cbElements = sizeof(BSTR);
        m_fixed->sa.pvData = m_fixed->items;
        // Two elements counted from 0; Clear() compares these same numbers to see whether the
        // server changed the descriptor.
        m_fixed->sa.rgsabound[0] = {2, 0};
        return;
      }
      case Kind::Bstr: v.vt = VT_BSTR; v.bstrVal = SysAllocString(L"torture"); return;
      case Kind::Bool: v.vt = VT_BOOL; v.boolVal = VARIANT_FALSE; return;
      case Kind::I4: v.vt = VT_I4; v.lVal = 1; return;
      case Kind::R8: v.vt = VT_R8; v.dblVal = 1.0; return;
    }
  }

  Value m_value{Kind::Empty, false, false, ""};
  VARIANT m_passed;
  // Holds what m_passed refers to when an argument travels by reference, and owns it.
  VARIANT m_backing;
  // The pointer cell handed to the server for arrays by reference. It may be rewritten during the
  // call, so after the call it need not hold the array that was put in.
  SAFEARRAY* m_arrayPlace = nullptr;
  std::unique_ptr<FixedArray> m_fixed;
  // Allocated with new and freed by this pointer; it must not reach SafeArrayDestroy.
  std::unique_ptr<SAFEARRAY> m_hand;
  std::unique_ptr<LONG[]> m_handData;
};

// Stops the process when one call does not return.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) : m_seconds(seconds), m_thread([this] { Watch(); }) {}
  // Sets the flag under the lock and wakes the thread, so the join need not wait for the next
  // one-second tick. Destroying a thread that has not been joined would end the process.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  // Keeps a copy of the name, so the watching thread can print it while the call is stuck. There
  // is one entry, so calls must not nest.
  void Enter(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_call = call;
    m_started = std::chrono::steady_clock::now();
    m_inCall = true;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inCall = false;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done) {
      // Gives up the mutex while waiting, which lets Enter() and Leave() through. With a limit of
      // 10 s a hang is noticed about 10 to 11 s after the call began.
      m_wake.wait_for(lock, std::chrono::seconds(1));
      if (m_inCall && std::chrono::steady_clock::now() - m_started > std::chrono::seconds(m_seconds)) {
        std::fprintf(stderr, "torture: HANG: %s has not returned after %u s\n", m_call.c_str(), m_seconds);
        std::fflush(stderr);
        // A thread stuck inside the server cannot be made to return from here, so the whole
        // process ends after the name of the call has been flushed.
        std::abort();
      }
    }
  }

  unsigned m_seconds;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::string m_call;
  std::chrono::steady_clock::time_point m_started;
  bool m_inCall = false;
  bool m_done = false;
  // Declared last, so the mutex, the condition and the flags exist before Watch() starts to use
  // them.
  std::thread m_thread;
};

struct Param {
  VARTYPE vt;      // the declared type (the pointed-to type for [out])
  bool out;
  bool optional;
};

// One entry for each way to invoke: a property with a getter and a put gives two members with the
// same id.
struct Member {
  std::string name;
  std::wstring wideName;
  MEMBERID id;
  INVOKEKIND kind;
  std::vector<Param> params;
  VARTYPE result;
};

// Takes off one pointer level. A BSTR* gives VT_BSTR, a pointer to a SAFEARRAY of BSTR gives
// VT_ARRAY | VT_BSTR, and a pointer to a pointer gives VT_PTR, which MakeOut() treats as an
// object.
VARTYPE Declared(const TYPEDESC& t, bool* isPointer) {
  if (t.vt == VT_PTR && t.lptdesc) {
    if (isPointer) *isPointer = true;
    const TYPEDESC& inner = *t.lptdesc;
    if (inner.vt == VT_SAFEARRAY && inner.lptdesc) return static_cast<VARTYPE>(VT_ARRAY | inner.lptdesc->vt);
    return inner.vt;
  }
  if (t.vt == VT_SAFEARRAY && t.lptdesc) return static_cast<VARTYPE>(VT_ARRAY | t.lptdesc->vt);
  return t.vt;
}

// Deliberately wide: VT_USERDEFINED can also be an enum, and a VARIANT can hold anything. Adopt()
// looks at the value that really came back.
bool IsObjectType(VARTYPE vt) {
  return vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_USERDEFINED || vt == VT_PTR || vt == VT_VARIANT;
}

struct Object {
  // Holds a reference once the object is in the walker's list; the walker's destructor releases
  // it.
  IDispatch* dispatch = nullptr;
  std::string type;
  int depth = 0;
  std::vector<Member> members;
};

class Walker {
 public:
  Walker(const Options& options, Figures& figures) : m_options(options), m_figures(figures), m_dog(options.hangSeconds) {}
  ~Walker() {
    for (Object& o : m_objects) o.dispatch->Release();
  }

  // The list serves as a queue: Discover() appends to it and the loop reads the size again, so new
  // objects are searched as well. It ends because Reach() refuses known objects, too great a depth
  // and more than 600 objects.
  void Run(IDispatch* root) {
    Reach(root, 0);
    // Reach everything before calling anything hostile: a hostile call may close what others
    // stand on, which is part of the point, but it must not hide an object from the walk.
    for (size_t i = 0; i < m_objects.size(); ++i) Discover(i);
    // The list no longer grows here, since torture calls do not adopt results, so a reference into
    // the vector stays valid.
    for (size_t i = 0; i < m_objects.size(); ++i) Torture(m_objects[i]);
    m_figures.objects = static_cast<int>(m_objects.size());
  }

 private:
  static constexpr size_t kMaxObjects = 600;

  void Reach(IDispatch* candidate, int depth) {
    if (!candidate || depth > m_options.depth || m_objects.size() >= kMaxObjects) return;
    // Identities of walked objects stay valid: the walk holds each object until it ends.
    IUnknown* identity = nullptr;
    // COM requires one object to answer the same pointer for IUnknown each time, whichever
    // interface it was reached through, so this pointer serves as the key for duplicates.
    if (FAILED(candidate->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return;
    identity->Release();
    if (m_identities.count(identity)) return;
    Object o;
    o.depth = depth;
    if (!Describe(candidate, o)) DescribeUntyped(candidate, o);
    m_identities.insert(identity);
    Note(m_figures.types, o.type);
    // The walk takes its own reference; the caller still has to release the one it came with.
    candidate->AddRef();
    o.dispatch = candidate;
    m_objects.push_back(std::move(o));
  }

  // The members from the object's own type information.
  bool Describe(IDispatch* object, Object& o) {
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfo(0, 0, &info)) || !info) return false;
    BSTR name = nullptr;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) o.type = Narrow(name);
    SysFreeString(name);
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || !attr) {
      info->Release();
      return false;
    }
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      FUNCDESC* desc = nullptr;
      if (FAILED(info->GetFuncDesc(f, &desc)) || !desc) continue;
      Member m;
      m.id = desc->memid;
      m.kind = desc->invkind;
      m.result = Declared(desc->elemdescFunc.tdesc, nullptr);
      BSTR memberName = nullptr;
      UINT got = 0;
      if (SUCCEEDED(info->GetNames(desc->memid, &memberName, 1, &got)) && got == 1 && memberName) {
        m.wideName.assign(memberName, SysStringLen(memberName));
        m.name = Narrow(memberName);
      }
      SysFreeString(memberName);
      for (SHORT p = 0; p < desc->cParams; ++p) {
        const ELEMDESC& e = desc->lprgelemdescParam[p];
        const USHORT flags = e.paramdesc.wParamFlags;
        // Invoke delivers the return value through its result argument, so this parameter takes no
        // place among the arguments.
        if (flags & PARAMFLAG_FRETVAL) continue;
        bool pointer = false;
        Param param;
        param.vt = Declared(e.tdesc, &pointer);
        param.out = (flags & PARAMFLAG_FOUT) != 0;
        param.optional = (flags & PARAMFLAG_FOPT) != 0;
        m.params.push_back(param);
      }
      // IDispatch's and IUnknown's own members, when a library lists them, are not the object's.
      if (m.id >= 0x60000000 && m.id <= 0x60010003) {
        // The continue jumps over the release at the end of the loop, so the description is given
        // back here.
        info->ReleaseFuncDesc(desc);
        continue;
      }
      o.members.push_back(std::move(m));
      info->ReleaseFuncDesc(desc);
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
    return true;
  }

  // An object without type information (a private object handed out as a plain IDispatch): its
  // IDispatch face must say so and fail cleanly; it is called at a few DISPIDs as a script would
  // guess them, each as a method, a getter and a put of one argument.
  void DescribeUntyped(IDispatch* object, Object& o) {
    o.type = "(untyped)";
    const std::string call = o.type + " IDispatch";
    // Starts at 99 so that a server which succeeds without writing the count is reported too.
    UINT count = 99;
    m_dog.Enter(call);
    const HRESULT counted = object->GetTypeInfoCount(&count);
    object->GetTypeInfoCount(nullptr);
    ITypeInfo* info = nullptr;
    const HRESULT typed = object->GetTypeInfo(1, 0, &info);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Name")};
    DISPID id = 0;
    object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    m_dog.Leave();
    // Two GetTypeInfoCount calls, one GetTypeInfo and one GetIDsOfNames.
    m_figures.calls += 4;
    if (SUCCEEDED(counted) && count != 0) Fault(call + ": GetTypeInfoCount answers " + std::to_string(count) + " without type information");
    if (SUCCEEDED(typed) && !info) Fault(call + ": GetTypeInfo succeeds without type information");
    if (info) info->Release();
    // Five ids in three kinds make 15 members for such an object.
    for (MEMBERID guessed : {MEMBERID(DISPID_VALUE), MEMBERID(1), MEMBERID(10), MEMBERID(DISPID_NEWENUM), MEMBERID(0x7FFFFFFF)})
      for (INVOKEKIND kind : {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT}) {
        Member m;
        m.id = guessed;
        m.kind = kind;
        m.name = "dispid " + std::to_string(guessed) + (kind == INVOKE_FUNC ? "" : kind == INVOKE_PROPERTYGET ? " get" : " put");
        // One optional VARIANT gives the hostile values a position to go to. The empty result type
        // below keeps Discover() from calling these members to look for further objects.
        m.params.push_back({VT_VARIANT, false, true});
        m.result = VT_EMPTY;
        o.members.push_back(std::move(m));
      }
  }

  // Adds line to list once.
  static void Note(std::vector<std::string>& list, const std::string& line) {
    for (const std::string& l : list)
      if (l == line) return;
    list.push_back(line);
  }

  bool Skipped(const Object& o, const Member& m) {
    for (const SkippedMember& s : SkippedMembers()) {
      if (m.wideName != s.name) continue;
      Note(m_figures.skipped, o.type + "." + m.name + ": " + s.why);
      return true;
    }
    return false;
  }

  // A pending case: a member by "<Interface>.<Member>" or a hostile value by its name.
  bool Pending(const std::string& name) {
    // A name is noted when it matches, so the figures show which pending entries took effect.
    for (const std::string& p : m_options.pending) {
      if (p != name) continue;
      Note(m_figures.pending, name);
      return true;
    }
    return false;
  }
  bool Pending(const Object& o, const Member& m) { return Pending(o.type + "." + m.name); }
  bool PendingValue(const Value& v) { return Pending(Narrow(Label(v).c_str())); }

  // Counts the inputs a caller must supply: a member with one required, one optional and one [out]
  // parameter gives 1.
  static size_t Required(const Member& m) {
    size_t n = 0;
    for (const Param& p : m.params)
      if (!p.optional && !p.out) ++n;
    return n;
  }

  static WORD Flags(INVOKEKIND kind) {
    switch (kind) {
      case INVOKE_PROPERTYGET: return DISPATCH_PROPERTYGET;
      case INVOKE_PROPERTYPUT: return DISPATCH_PROPERTYPUT;
      case INVOKE_PROPERTYPUTREF: return DISPATCH_PROPERTYPUTREF;
      default: return DISPATCH_METHOD;
    }
  }

  // Objects reached from o: its getters and methods without required arguments that return an
  // object, and for a collection its items 1 and Count.
  void Discover(size_t index) {
    // Works on a copy because Adopt() may append to m_objects, and a growing vector would leave a
    // reference dangling.
    const Object o = Copy(m_objects[index]);
    // At the depth limit the getters are no longer followed. Items get the depth of their
    // collection, so they are still reached.
    if (o.depth >= m_options.depth) return DiscoverItems(o, o.depth);
    for (const Member& m : o.members) {
      if (m.kind == INVOKE_PROPERTYPUT || m.kind == INVOKE_PROPERTYPUTREF) continue;
      if (Required(m) != 0 || !IsObjectType(m.result) || Skipped(o, m) || Pending(o, m)) continue;
      VARIANT result;
      VariantInit(&result);
      CallWith(o, m, Flags(m.kind), {}, &result, "reach");
      Adopt(result, o.depth + 1);
    }
    DiscoverItems(o, o.depth);
  }

  void DiscoverItems(const Object& o, int depth) {
    const Member* count = nullptr;
    const Member* item = nullptr;
    for (const Member& m : o.members) {
      if (m.name == "Count" && m.kind == INVOKE_PROPERTYGET) count = &m;
      if (m.name == "Item" && m.kind != INVOKE_PROPERTYPUT && m.kind != INVOKE_PROPERTYPUTREF) item = &m;
    }
    if (!count || !item) return;
    VARIANT n;
    VariantInit(&n);
    CallWith(o, *count, DISPATCH_PROPERTYGET, {}, &n, "reach");
    LONG last = 0;
    // If the call failed or the value does not convert to a number, last stays 0 and no item is
    // asked for.
    if (SUCCEEDED(VariantChangeType(&n, &n, 0, VT_I4))) last = n.lVal;
    VariantClear(&n);
    std::vector<LONG> items;
    if (last >= 1) items.push_back(1);
    // Count 7 asks for items 1 and 7; with Count 1 the first item is also the last and is asked
    // for once.
    if (last > 1) items.push_back(last);
    for (LONG i : items) {
      VARIANT arg;
      arg.vt = VT_I4;
      arg.lVal = i;
      VARIANT result;
      VariantInit(&result);
      CallRaw(o, *item, Flags(item->kind), &arg, 1, nullptr, 0, &result, "reach");
      Adopt(result, depth);
    }
  }

  void Adopt(VARIANT& result, int depth) {
    // Also accepts VT_UNKNOWN, since both pointers share the same place in the union and the query
    // below settles whether there is an IDispatch.
    if ((result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN) && result.punkVal) {
      IDispatch* d = nullptr;
      if (SUCCEEDED(result.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) && d) {
        Reach(d, depth);
        // Reach() added its own reference if it kept the object, so the one from the query and the
        // one in result are both given back here.
        d->Release();
      }
    }
    VariantClear(&result);
  }

  static Object Copy(const Object& o) {
    Object c;
    // Copied without AddRef; the reference held by m_objects keeps the pointer valid.
    c.dispatch = o.dispatch;
    c.type = o.type;
    c.depth = o.depth;
    c.members = o.members;
    return c;
  }

  // A benign value for a parameter of this type.
  static Kind Benign(VARTYPE vt) {
    switch (vt & VT_TYPEMASK) {
      case VT_BSTR: return Kind::Bstr;
      case VT_BOOL: return Kind::Bool;
      case VT_R4: case VT_R8: case VT_DATE: case VT_CY: return Kind::R8;
      case VT_DISPATCH: case VT_UNKNOWN: case VT_PTR: return Kind::NullDispatch;
      // Enums and VARIANT parameters end up here and get the number 1.
      default: return (vt & VT_ARRAY) || vt == VT_SAFEARRAY ? Kind::Missing : Kind::I4;
    }
  }

  void Torture(const Object& o) {
    for (const Member& m : o.members) {
      if (Skipped(o, m) || Pending(o, m)) continue;
      ++m_figures.members;
      const auto started = std::chrono::steady_clock::now();
      TortureMember(o, m);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      m_figures.slowest.push_back({o.type + "." + m.name, ms});
      // Sorted slowest first, so dropping the sixth entry keeps the five longest times.
      std::sort(m_figures.slowest.begin(), m_figures.slowest.end(),
                [](const auto& a, const auto& b) { return a.second > b.second; });
      if (m_figures.slowest.size() > 5) m_figures.slowest.pop_back();
    }
  }

  // A method with three parameters and nothing pending gets 212 calls: argument counts 0, 2 and 4,
  // one unknown named argument, and 52 hostile values, each once everywhere and once in each of
  // three positions. A getter gets one more.
  void TortureMember(const Object& o, const Member& m) {
    {
      const WORD flags = Flags(m.kind);
      const size_t n = m.params.size();
      // Arity: none, one too few, one too many, and a named argument the member does not have.
      std::set<size_t> counts = {0, n + 1};
      // Without this test n - 1 would wrap around for a member without parameters. For one
      // parameter it gives 0, which the set already holds.
      if (n >= 1) counts.insert(n - 1);
      for (size_t c : counts) Call(o, m, flags, c, nullptr, SIZE_MAX, false, "arguments " + std::to_string(c));
      Call(o, m, flags, n + 1, nullptr, SIZE_MAX, true, "unknown named argument");
      // Every hostile value in every position, and in all of them at once.
      for (const Value& v : Hostile()) {
        if (n == 0 || PendingValue(v)) continue;
        Call(o, m, flags, n, &v, SIZE_MAX, false, Narrow(Label(v).c_str()) + " everywhere");
        // With a single parameter the call above has already covered position 0.
        if (n >= 2)
          for (size_t p = 0; p < n; ++p)
            Call(o, m, flags, n, &v, p, false, Narrow(Label(v).c_str()) + " at " + std::to_string(p));
      }
      // A script engine asks a property as a method too.
      if (m.kind == INVOKE_PROPERTYGET)
        Call(o, m, DISPATCH_METHOD | DISPATCH_PROPERTYGET, n, nullptr, SIZE_MAX, false, "method or get");
    }
  }

  // One call with count arguments: hostile value v at position `at` (SIZE_MAX: everywhere), the
  // rest benign of their type.
  void Call(const Object& o, const Member& m, WORD flags, size_t count, const Value* v, size_t at, bool unknownNamed,
            const std::string& what) {
    std::vector<std::unique_ptr<Slot>> slots;
    for (size_t i = 0; i < count; ++i) {
      slots.push_back(std::make_unique<Slot>());
      Slot& s = *slots.back();
      // Without a v no argument is hostile, so the arity calls use benign values throughout.
      const bool hostile = v && (at == SIZE_MAX || at == i);
      if (hostile) {
        s.Make(*v);
      } else if (i < m.params.size() && m.params[i].out) {
        s.MakeOut(m.params[i].vt);
      } else {
        // An argument beyond the declared parameters has no type to follow and is sent as a
        // number.
        s.Make({i < m.params.size() ? Benign(m.params[i].vt) : Kind::I4, false, false, "benign"});
      }
    }
    // Arguments travel last first.
    std::vector<VARIANT> args(count);
    // With three arguments, slot 0 goes to args[2]. These are plain copies: the slots still own
    // the contents, so args must not be cleared.
    for (size_t i = 0; i < count; ++i) args[count - 1 - i] = slots[i]->Passed();
    // Named arguments are the first of rgvarg: the unknown one is the extra last argument, the
    // put value the member's last.
    std::vector<DISPID> named;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (unknownNamed) named.push_back(0x7FFF);
    // The comparison keeps the names from outnumbering the arguments: a put called with none gets
    // no name. With an extra unknown argument, the put value's name is the second and so belongs
    // to args[1].
    if (put && count > named.size()) named.push_back(DISPID_PROPERTYPUT);
    VARIANT result;
    VariantInit(&result);
    const std::string label = what;
    CallRaw(o, m, flags, args.data(), static_cast<UINT>(count), named.data(), static_cast<UINT>(named.size()),
            put ? nullptr : &result, label);
    VariantClear(&result);
    // Done after the call, while the label is still at hand, so a lock left behind or a changed
    // array is reported with the call that caused it.
    for (auto& s : slots) s->Clear(&m_figures.faults, o.type + "." + m.name + " [" + label + "]");
  }

  void CallWith(const Object& o, const Member& m, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                const std::string& what) {
    CallRaw(o, m, flags, args.empty() ? nullptr : args.data(), static_cast<UINT>(args.size()), nullptr, 0, result, what);
  }

  // Members are invoked through here alone, so tracing, the watchdog, the call count and the
  // checks on the error report cover each of those calls.
  void CallRaw(const Object& o, const Member& m, WORD flags, VARIANT* args, UINT count, DISPID* named, UINT namedCount,
               VARIANT* result, const std::string& what) {
    const std::string call = o.type + "." + m.name + " [" + what + "]";
    if (m_options.trace) m_options.trace(call);
    DISPPARAMS params = {count ? args : nullptr, namedCount ? named : nullptr, count, namedCount};
    EXCEPINFO excep;
    std::memset(&excep, 0, sizeof excep);
    // A value no real index can have: if the server does not set it, the check below sees it as
    // out of range and prints it as -1.
    UINT argErr = 0xFFFFFFFF;
    m_dog.Enter(call);
    const HRESULT hr = o.dispatch->Invoke(m.id, IID_NULL, 0, flags, &params, result, &excep, &argErr);
    m_dog.Leave();
    ++m_figures.calls;
    // Runs after Leave(), so its time does not count towards the hang limit.
    if (m_options.afterCall) m_options.afterCall();
    if (hr == DISP_E_EXCEPTION) {
      // A server may put off filling in the texts; this has to run before the fields are read.
      if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
      if (!excep.bstrDescription || SysStringLen(excep.bstrDescription) == 0)
        Fault(call + ": DISP_E_EXCEPTION (" + Hex(excep.scode) + ") without a description");
      // A server may report through wCode instead of scode, so a success scode counts as a fault
      // just when wCode is 0 too.
      if (!FAILED(excep.scode) && excep.wCode == 0) Fault(call + ": DISP_E_EXCEPTION carrying a success code");
    }
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argErr >= count)
      Fault(call + ": " + Hex(hr) + " names argument " + std::to_string(static_cast<int>(argErr)) + " of " +
            std::to_string(count));
    // The caller owns these strings whatever the call returned; they are null if the server left
    // them alone, which SysFreeString accepts.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }

  void Fault(const std::string& what) {
    // Keeps the first 200, so a server that fails on each call does not fill memory with messages.
    if (m_figures.faults.size() < 200) m_figures.faults.push_back(what);
  }

  const Options& m_options;
  Figures& m_figures;
  Watchdog m_dog;
  std::vector<Object> m_objects;
  // Used as keys and not referenced; the entries in m_objects keep the addresses from being
  // reused.
  std::set<IUnknown*> m_identities;
};

}  // namespace

Figures Walk(IDispatch* root, const Options& options) {
  Figures figures;
  {
    // The inner scope ends the walker before the figures are returned. By then the objects are
    // released and the watchdog thread is joined, so a caller can check reference counts straight
    // away.
    Walker walker(options, figures);
    walker.Run(root);
  }
  return figures;
}

// Takes off the reference the object starts with: a count of 3 gives 2 still held, 0 means
// balanced, and a negative number means too many releases.
long ForeignReferences() { return Foreign().Count() - 1; }

// Faults are not part of this text; they have to be read from the figures. Times lose their
// fraction, so 12.9 ms is printed as 12.
std::string Summary(const Figures& f) {
  std::string s = "calls " + std::to_string(f.calls) + ", objects " + std::to_string(f.objects) + ", members " +
                  std::to_string(f.members) + ", skipped " + std::to_string(f.skipped.size()) + ", pending " +
                  std::to_string(f.pending.size()) + "\n";
  for (const std::string& line : f.skipped) s += "  skipped " + line + "\n";
  for (const std::string& line : f.pending) s += "  pending " + line + "\n";
  for (const auto& [member, ms] : f.slowest) s += "  slowest " + member + " " + std::to_string(static_cast<long>(ms)) + " ms\n";
  return s;
}

}  // namespace QzTorture
