// Registration of the components' class objects.
#include <objbase.h>

#include <cstdio>
#include <vector>

#include "componentobjects.h"
#include "designcommonpvtfactory.h"
#include "qzcomponentobjects.h"
#include "qzcomponents.h"
#include "qzdesigncommon.h"
#include "qzservices.h"
#include "services.h"

namespace QzComponents {
namespace {

// Keeps the components' class objects registered with COM while at least one ClassObjects scope is
// alive. The first scope's constructor walks the table and stores each cookie in g_registered; the
// last scope's destructor hands the cookies back. Scopes in between only move the counter
// g_scopes.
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
      {CLSID_QzAddInService, &AddInServiceClassObject},
      {CLSID_QzFactoryBoundService, &FactoryBoundServiceClassObject},
      {CLSID_QzAlternativeHostService, &AlternativeHostServiceClassObject},
      {CLSID_QzContentLibrary, &ContentLibraryClassObject},
      {CLSID_QzStylesComponent, &StylesComponentClassObject},
      {CLSID_QzTransientObjectsComponent, &TransientObjectsComponentClassObject},
      {CLSID_QzTransientGeometry, &TransientGeometryClassObject},
      {CLSID_QzFileRefPvtFactory, &FileRefPvtFactoryClassObject},
      {CLSID_QzVBATestManager, &VBATestManagerClassObject},
  };
  for (const Component& c : components) {
    DWORD cookie = 0;
    HRESULT hr = ::CoRegisterClassObject(c.clsid, c.classObject(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // Entries before the failing one stay in g_registered: a failure at the third leaves two
    // cookies, which the constructor revokes.
    if (FAILED(hr)) return hr;
    g_registered.push_back({c.clsid, cookie});
  }
  return S_OK;
}

void RevokeAll() {
  // Newest first, the reverse of registration; on an empty list this does nothing, so the
  // destructor may repeat it after a failed start.
  for (auto it = g_registered.rbegin(); it != g_registered.rend(); ++it) {
    ::CoRevokeClassObject(it->cookie);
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
  // Room for "0x", two hex digits per byte and the terminator: 19 characters with 8-byte pointers.
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}


}  // namespace QzComponents
