/*
 * Sets up a private environment for a fuzzing process, turns raw bytes into values and automation
 * arguments, and drives the server Application by name. Application() calls Scratch() before it
 * registers anything, so the registry file and state folder lie in a temporary folder that an exit
 * handler removes. It then makes the object through the library's class factory and keeps it in a
 * function static. Replay() wraps a file path in a VARIANT and sends it through CallByName().
 * Input consumes the fuzzer's bytes, and Argument builds a VARIANT from them and owns the storage
 * behind it.
 */
#include "qzfuzz.h"

#include <objbase.h>
#include <olectl.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "qzcontrol.h"
#include "qztext.h"

namespace QzFuzz {
namespace {

// The path is allocated and not freed, so it outlives the destruction of statics and
// RemoveFolder() can still read it at exit. An empty path means that no folder has been made yet.
std::filesystem::path& Folder() {
  static std::filesystem::path* folder = new std::filesystem::path;
  return *folder;
}

void RemoveFolder() {
  // The error_code form reports a failure without throwing; an exception leaving an exit handler
  // would end in std::terminate.
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

// The server Application's class id (the library manifest's comClass).
constexpr CLSID kServerClass = {0x9B7F1675, 0xDF44, 0x4633, {0x95, 0x50, 0x30, 0x9E, 0x67, 0x52, 0xCE, 0xC1}};

// Answers IUnknown and IDispatch and fails everything else.
class FailingDispatch : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // The counts are constants because the one instance is a static object that no Release may
  // destroy. For the same reason QueryInterface hands out the pointer without AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_FAIL;
  }
};
FailingDispatch g_foreign;

}  // namespace

const std::filesystem::path& Scratch() {
  if (Folder().empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "talmaris-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Folder() = pattern;
    std::atexit(RemoveFolder);
    setenv("TALMARIS_REGISTRY_FILE", (Folder() / "registry.reg").c_str(), 1);
    std::filesystem::create_directories(Folder() / "state");
    setenv("XDG_STATE_HOME", (Folder() / "state").c_str(), 1);
  }
  return Folder();
}

std::wstring Wide(const std::filesystem::path& path) { return QzText::FromUtf8(path.string()); }

bool WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return out.good();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint8_t Input::Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

// Least significant byte first: 01 02 00 00 gives 0x201, or 513.
uint32_t Input::U32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
  return v;
}

// The length byte is taken modulo max + 1, so with max 64 a byte of 200 asks for 200 % 65 = 5
// units. Input that runs out ends the text early, and a lone last byte is paired with zero.
std::wstring Input::Text(size_t max) {
  const size_t n = Byte() % (max + 1);
  std::wstring text;
  for (size_t i = 0; i < n && !Empty(); ++i) {
    const uint16_t unit = static_cast<uint16_t>(Byte() | (Byte() << 8));
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

std::string Input::Rest() {
  std::string rest(reinterpret_cast<const char*>(m_data + (m_pos < m_size ? m_pos : m_size)),
                   m_pos < m_size ? m_size - m_pos : 0);
  m_pos = m_size;
  return rest;
}

Argument::Argument() {
  VariantInit(&m_passed);
  VariantInit(&m_backing);
}

Argument::~Argument() {
  // A by-reference m_passed points into this object, so it is only reset here; the value itself is
  // freed once, through m_backing or m_array.
  if (m_passed.vt & VT_BYREF) m_passed.vt = VT_EMPTY;
  VariantClear(&m_passed);
  VariantClear(&m_backing);
  if (m_array) SafeArrayDestroy(m_array);
}

// The first byte steers: modulo 20 it picks the value, bit 0x80 passes it by reference, and bit
// 0x40 then chooses a VARIANT reference over a typed one. For 0x83 (131) the remainder is 11, so
// m_backing holds g_foreign and m_passed becomes VT_BYREF | VT_DISPATCH. Call it once per
// Argument, as earlier contents are overwritten without being freed.
void Argument::Decode(Input& in) {
  const uint8_t kind = in.Byte();
  VARIANT& v = (kind & 0x80) ? m_backing : m_passed;
  switch (kind % 20) {
    case 0: break;
    case 1: v.vt = VT_NULL; break;
    case 2: v.vt = VT_I2; v.iVal = static_cast<SHORT>(in.U32()); break;
    case 3: v.vt = VT_I4; v.lVal = static_cast<LONG>(in.U32()); break;
    case 4: { v.vt = VT_R4; uint32_t b = in.U32(); static_assert(sizeof(FLOAT) == 4); std::memcpy(&v.fltVal, &b, 4); break; }
    case 5: { v.vt = VT_R8; uint64_t b = in.U32() | (static_cast<uint64_t>(in.U32()) << 32); std::memcpy(&v.dblVal, &b, 8); break; }
    case 6: case 7: { const std::wstring t = in.Text(); v.vt = VT_BSTR; v.bstrVal = SysAllocStringLen(t.data(), static_cast<UINT>(t.size())); break; }
    case 8: v.vt = VT_BOOL; v.boolVal = (in.Byte() & 1) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case 9: v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; break;
    case 10: v.vt = VT_DISPATCH; v.pdispVal = nullptr; break;
    case 11: v.vt = VT_DISPATCH; v.pdispVal = &g_foreign; break;
    case 12: v.vt = VT_UNKNOWN; v.punkVal = nullptr; break;
    case 13: v.vt = VT_CY; v.cyVal.int64 = static_cast<int64_t>(in.U32()) << 16; break;
    case 14: { v.vt = VT_DATE; uint64_t b = in.U32() | (static_cast<uint64_t>(in.U32()) << 32); std::memcpy(&v.date, &b, 8); break; }
    case 15: v.vt = VT_I8; v.llVal = static_cast<int64_t>(in.U32() | (static_cast<uint64_t>(in.U32()) << 32)); break;
    case 16: v.vt = VT_UI1; v.bVal = in.Byte(); break;
    case 17: case 18: {
      // Zero to four empty elements (a count byte of 7 gives 2), with any 32-bit value as lower
      // bound.
      SAFEARRAYBOUND bound = {in.Byte() % 5u, static_cast<LONG>(in.U32())};
      SAFEARRAY* sa = SafeArrayCreate(kind % 20 == 17 ? VT_BSTR : VT_VARIANT, 1, &bound);
      if (!sa) break;
      v.vt = static_cast<VARTYPE>(VT_ARRAY | (kind % 20 == 17 ? VT_BSTR : VT_VARIANT));
      v.parray = sa;
      break;
    }
    default: v.vt = VT_I4; v.lVal = in.Byte(); break;
  }
  if (!(kind & 0x80)) return;
  // By reference: typed, or a VARIANT holding the value.
  if (kind & 0x40) {
    m_passed.vt = VT_BYREF | VT_VARIANT;
    m_passed.pvarVal = &m_backing;
  } else if (m_backing.vt & VT_ARRAY) {
    // A typed array reference needs the address of a SAFEARRAY pointer, so the array moves to
    // m_array. The type is read before m_backing is marked empty, which leaves the destructor one
    // owner to free.
    m_array = m_backing.parray;
    m_passed.vt = static_cast<VARTYPE>(VT_BYREF | m_backing.vt);
    m_backing.vt = VT_EMPTY;
    m_passed.pparray = &m_array;
  } else {
    m_passed.vt = static_cast<VARTYPE>(VT_BYREF | m_backing.vt);
    // The values built above share one address in the VARIANT's union, so the address of lVal
    // serves whichever type is stored.
    m_passed.byref = &m_backing.lVal;
  }
}

IDispatch* Application() {
  static IDispatch* app = [] {
    Scratch();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    QzControl::SetSetting("UTxUtil.Server", "1");
    // The framework's server start makes the API server class through COM, from the registry.
    DllRegisterServer();
    IClassFactory* factory = nullptr;
    IDispatch* made = nullptr;
    HRESULT hr = DllGetClassObject(kServerClass, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr) && factory) {
      hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made));
      factory->Release();
    }
    if (!made) {
      std::fprintf(stderr, "fuzz: no server Application (0x%08X)\n", static_cast<unsigned>(hr));
      std::abort();
    }
    return made;
  }();
  return app;
}

HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // IDispatch takes arguments last to first. The copies are shallow, so the caller still owns and
  // clears the VARIANTs. In a property put the new value comes last in args and lands at index 0,
  // where the named DISPID_PROPERTYPUT argument belongs.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = (flags & DISPATCH_PROPERTYPUT) != 0;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), isPut ? &put : nullptr,
                       static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, flags, &params, isPut ? nullptr : result, nullptr, nullptr);
}

HRESULT Replay(const std::filesystem::path& file) {
  VARIANT path;
  path.vt = VT_BSTR;
  path.bstrVal = SysAllocString(Wide(file).c_str());
  VARIANT none;
  VariantInit(&none);
  const HRESULT hr = CallByName(Application(), L"_ReplayTranscript", DISPATCH_METHOD, {path}, &none);
  VariantClear(&none);
  VariantClear(&path);
  return hr;
}

}  // namespace QzFuzz
