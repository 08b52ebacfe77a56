// Registration of the components' class objects.
#include <objbase.h>

#include <cstdio>
#include <vector>

#include "designcommonpvtfactory.h"
#include "qzcomponents.h"
#include "qzdesigncommon.h"

namespace QzComponents {
namespace {

struct Registered {
  CLSID clsid;
  DWORD cookie;
};

// Main-thread only, as every entry of the layer.
int g_scopes = 0;
std::vector<Registered> g_registered;

HRESULT RegisterAll() {
  struct Component {
    const CLSID& clsid;
    IClassFactory* (*classObject)();
  };
  static const Component components[] = {
      {CLSID_QzApplicationDesignCommonPvtFactory, &DesignCommonClassObject},
  };
  for (const Component& c : components) {
    DWORD cookie = 0;
#ifdef _WIN32
    HRESULT hr = ::CoRegisterClassObject(c.clsid, c.classObject(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
#else
    HRESULT hr = RegisterClassObject(c.clsid, c.classObject(), CLSCTX_INPROC_SERVER, &cookie);
#endif
    if (FAILED(hr)) return hr;
    g_registered.push_back({c.clsid, cookie});
  }
  return S_OK;
}

void RevokeAll() {
  for (auto it = g_registered.rbegin(); it != g_registered.rend(); ++it) {
#ifdef _WIN32
    ::CoRevokeClassObject(it->cookie);
#else
    RevokeClassObject(it->cookie);
#endif
  }
  g_registered.clear();
}

}  // namespace

ClassObjects::ClassObjects() : m_result(S_OK) {
  if (g_scopes++ > 0) return;
  m_result = RegisterAll();
  if (FAILED(m_result)) RevokeAll();
}

ClassObjects::~ClassObjects() {
  if (--g_scopes == 0) RevokeAll();
}

std::string PointerText(const void* pointer) {
  if (!pointer) return "null";
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

#ifndef _WIN32
namespace {

struct TableEntry {
  CLSID clsid;
  IUnknown* classObject;  // one reference
  DWORD context;
  DWORD cookie;
};

std::vector<TableEntry>& Table() {
  static std::vector<TableEntry>* table = new std::vector<TableEntry>;
  return *table;
}
DWORD g_lastCookie = 0;

}  // namespace

HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD* cookie) {
  if (!cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!classObject) return E_INVALIDARG;
  DWORD next = ++g_lastCookie;
  if (next == 0) next = ++g_lastCookie;
  classObject->AddRef();
  Table().push_back({clsid, classObject, context, next});
  *cookie = next;
  return S_OK;
}

HRESULT RevokeClassObject(DWORD cookie) {
  auto& table = Table();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->cookie != cookie) continue;
    IUnknown* classObject = it->classObject;
    table.erase(it);
    classObject->Release();
    return S_OK;
  }
  return CO_E_OBJNOTREG;
}

HRESULT GetRegisteredClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  const auto& table = Table();
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (it->clsid == clsid && (it->context & context) != 0) return it->classObject->QueryInterface(riid, ppv);
  return REGDB_E_CLASSNOTREG;
}
#endif

}  // namespace QzComponents
