// GUID text forms and new GUIDs.
#include <windows.h>

#include <sys/random.h>

#include <cerrno>
#include <cwchar>

#include "winsys_internal.h"

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Shifts in four bits per digit, so "1F" gives 0x1F. It doesn't check the length of `text`; the
// caller must have done so. On a bad digit `*v` holds a partial value.
bool ReadHex(std::wstring_view text, size_t at, size_t digits, uint64_t* v) {
  *v = 0;
  for (size_t i = 0; i < digits; ++i) {
    int d = HexDigit(text[at + i]);
    if (d < 0) return false;
    *v = (*v << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

// The text is copied with its terminator into CoTaskMemAlloc memory, which the caller must release
// with CoTaskMemFree. `*out` is untouched on failure.
HRESULT AllocText(const std::wstring& text, LPOLESTR* out) {
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!p) return E_OUTOFMEMORY;
  std::wmemcpy(p, text.c_str(), text.size() + 1);
  *out = p;
  return S_OK;
}

}  // namespace

std::wstring QzWin::GuidText(REFGUID g) {
  // CHARS_IN_GUID is 39: 38 visible characters and the terminator.
  wchar_t buf[CHARS_IN_GUID];
  std::swprintf(buf, CHARS_IN_GUID, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Checks length and punctuation first, so the fixed offsets below stay inside the text. The result
// is built in `r`, leaving `*g` unchanged on failure.
bool QzWin::ParseGuid(std::wstring_view t, GUID* g) {
  if (t.size() != 38 || t[0] != L'{' || t[37] != L'}' || t[9] != L'-' || t[14] != L'-' || t[19] != L'-' ||
      t[24] != L'-')
    return false;
  uint64_t v;
  GUID r{};
  if (!ReadHex(t, 1, 8, &v)) return false;
  r.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(t, 10, 4, &v)) return false;
  r.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(t, 15, 4, &v)) return false;
  r.Data3 = static_cast<uint16_t>(v);
  // Start of each two-digit byte; the step from 22 to 25 jumps the dash at 24.
  static const size_t bytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(t, bytes[i], 2, &v)) return false;
    r.Data4[i] = static_cast<uint8_t>(v);
  }
  *g = r;
  return true;
}

extern "C" {

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < CHARS_IN_GUID) return 0;
  std::wstring text = QzWin::GuidText(rguid);
  std::wmemcpy(lpsz, text.c_str(), text.size() + 1);
  return CHARS_IN_GUID;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = nullptr;
  return AllocText(QzWin::GuidText(rclsid), lplpsz);
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

// Braced text, or a ProgID looked up in the registry as Windows does.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  // Null text is a success that yields GUID_NULL.
  if (!lpsz) return S_OK;
  if (QzWin::ParseGuid(lpsz, pclsid)) return S_OK;
  // Text with an opening brace was meant as a GUID, so it isn't tried as a ProgID.
  if (lpsz[0] == L'{' || lpsz[0] == L'\0') return CO_E_CLASSSTRING;
  HRESULT hr = CLSIDFromProgID(lpsz, pclsid);
  if (FAILED(hr)) *pclsid = GUID_NULL;
  // A registry read error is passed on; other lookup failures become CO_E_CLASSSTRING.
  return SUCCEEDED(hr) ? hr : (hr == REGDB_E_READREGDB ? hr : CO_E_CLASSSTRING);
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  *lpiid = GUID_NULL;
  if (!lpsz) return S_OK;
  return QzWin::ParseGuid(lpsz, lpiid) ? S_OK : E_INVALIDARG;
}

// A random (version 4) GUID.
HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  GUID g;
  auto* p = reinterpret_cast<unsigned char*>(&g);
  size_t done = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so this repeats
  // until all 16 are filled.
  while (done < sizeof g) {
    ssize_t n = getrandom(p + done, sizeof g - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return E_FAIL;
    done += static_cast<size_t>(n);
  }
  // The top four bits carry the version: 0xABCD becomes 0x4BCD.
  g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);
  // The top two bits become binary 10, the RFC variant: 0xFF becomes 0xBF.
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  *pguid = g;
  return S_OK;
}

}  // extern "C"
