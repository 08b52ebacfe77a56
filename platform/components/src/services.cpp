// The add-in, factory-bound and alternative-host services and their class objects.
#include "services.h"

#include <objbase.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "qzclassobject.h"
#include "qzcomponents.h"
#ifndef _WIN32
#include "qzbuiltinclasses.h"
#endif
#include "qzcontrol.h"
#include "qzservices.h"

namespace QzComponents {
namespace {

// Implements the add-in, factory-bound and alternative-host services as recorders: calls pass a
// fault point through Failing and are written to the "components" log. AddIns edits a process-wide
// list that AddInManager searches by class id. The AddIn it hands out carries just that id, so
// activation searches the list again and sets the flag IsActive reads. The list has no lock, so it
// must not be edited while another thread uses it.
std::string GuidText(REFGUID guid) {
  // The braced text form takes 38 characters and a terminator, so 40 is enough. It is plain ASCII,
  // which lets the loop below narrow each character without loss.
  wchar_t wide[40] = {};
  StringFromGUID2(guid, wide, 40);
  std::string text;
  for (const wchar_t* c = wide; *c; ++c) text += static_cast<char>(*c);
  return text;
}

// An armed fault point of this call: its code (E_FAIL for 0).
bool Failing(const std::string& point, HRESULT* hr) {
  int32_t code = 0;
  // With nothing armed hr is left untouched and nothing is logged, so callers set hr to S_OK
  // beforehand and log the call themselves.
  if (!QzControl::ShouldFail(point, &code)) return false;
  *hr = code ? static_cast<HRESULT>(code) : E_FAIL;
  QzControl::Log("components", point + " failed");
  return true;
}

struct ListedAddIn {
  CLSID clsid;
  bool refuses;
  bool active;
};
std::vector<ListedAddIn>& Listed() {
  // Allocated once and never deleted, so the list is still usable while other static objects are
  // being destroyed at exit.
  static std::vector<ListedAddIn>* list = new std::vector<ListedAddIn>;
  return *list;
}
ListedAddIn* FindListed(REFCLSID clsid) {
  // The result points into the vector. Adding or clearing entries can invalidate it, so it is used
  // at once and not stored.
  for (ListedAddIn& a : Listed())
    if (a.clsid == clsid) return &a;
  return nullptr;
}

// IUnknown of one interface, counted in "components.objects".
template <class I>
class Counted : public QzCounted<I> {
 public:
  Counted() : QzCounted<I>("components.objects") {}
};

class AddIn final : public Counted<IQzAddIn> {
 public:
  explicit AddIn(REFCLSID clsid) : m_clsid(clsid) {}
  HRESULT STDMETHODCALLTYPE Activate() override {
    HRESULT hr = S_OK;
    if (Failing("AddInService.Activate", &hr)) return hr;
    // State belongs to the list entry, not to this object: two AddIn objects of one class id share
    // the active flag, and a changed refusal setting counts even for objects handed out earlier.
    ListedAddIn* listed = FindListed(m_clsid);
    if (!listed) return E_FAIL;  // taken off the list meanwhile
    QzControl::Log("components", "AddInService.Activate " + GuidText(m_clsid) + (listed->refuses ? " refused" : ""));
    if (listed->refuses) return E_FAIL;
    listed->active = true;
    return S_OK;
  }

 private:
  CLSID m_clsid;
};

class AddInManager final : public Counted<IQzAddInManager> {
 public:
  HRESULT STDMETHODCALLTYPE FindAddIn(REFCLSID clsid, ULONG flags, IQzAddIn** addIn) override {
    if (!addIn) return E_INVALIDARG;
    *addIn = nullptr;
    HRESULT hr = S_OK;
    if (Failing("AddInService.FindAddIn", &hr)) return hr;
    // Enough for "0x", eight hex digits and the terminator, 11 characters. The flags are only
    // logged; they do not narrow the search.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(flags));
    const bool found = FindListed(clsid) != nullptr;
    QzControl::Log("components", "AddInService.FindAddIn " + GuidText(clsid) + " flags=" + text +
                                     (found ? " found" : " none"));
    if (!found) return E_FAIL;
    *addIn = new (std::nothrow) AddIn(clsid);
    return *addIn ? S_OK : E_OUTOFMEMORY;
  }
};

class FactoryBoundService final : public Counted<IQzFactoryBoundService> {
 public:
  HRESULT STDMETHODCALLTYPE Initialize(LONG mode, IUnknown* factory) override {
    HRESULT hr = S_OK;
    if (Failing("FactoryBoundService.Initialize", &hr)) return hr;
    if (!factory) return E_INVALIDARG;
    // A later call replaces the pointer. A null factory is refused above and leaves the earlier
    // one in place.
    m_factory = factory;
    QzControl::Log("components", "FactoryBoundService.Initialize(" + std::to_string(mode) + ", " +
                                     PointerText(factory) + ")");
    return S_OK;
  }

 private:
  IUnknown* m_factory = nullptr;  // no reference: the factory owns this service
};

class AlternativeHostService final : public Counted<IQzAlternativeHostService> {
 public:
  HRESULT STDMETHODCALLTYPE GetXVariantObject(IUnknown** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    HRESULT hr = S_OK;
    if (Failing("AlternativeHostService.6", &hr)) return hr;
    QzControl::Log("components", "AlternativeHostService.6");
    // The caller's reference, since the service answers with itself.
    AddRef();
    *object = static_cast<IQzAlternativeHostService*>(this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Call7(IUnknown* a, IUnknown* b, IUnknown** out) override { return Call(7, a, b, out); }
  HRESULT STDMETHODCALLTYPE Call8(IUnknown* a, IUnknown* b, IUnknown** out) override { return Call(8, a, b, out); }
  HRESULT STDMETHODCALLTYPE Call9(IUnknown* a, IUnknown* b, IUnknown** out) override { return Call(9, a, b, out); }
  HRESULT STDMETHODCALLTYPE Call10(IUnknown* a, IUnknown* b, IUnknown** out) override { return Call(10, a, b, out); }

 private:
  // Shared by Call7 to Call10, which differ only in the number used for the fault point and the
  // log, such as "AlternativeHostService.7".
  HRESULT Call(int position, IUnknown* first, IUnknown* second, IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    const std::string name = "AlternativeHostService." + std::to_string(position);
    HRESULT hr = S_OK;
    if (Failing(name, &hr)) return hr;
    QzControl::Log("components", name + " " + PointerText(first) + " " + PointerText(second));
    IUnknown* answer = first ? first : second;
    // With a null first object the second is answered. If both are null the result is S_OK with a
    // null out pointer, so success alone does not promise an object.
    if (answer) answer->AddRef();
    *out = answer;
    return S_OK;
  }
};

// Creation is the fault point "<name>.Create", its outcome logged.
struct ServiceCreation {
  static HRESULT Before(const char* name) {
    HRESULT hr = S_OK;
    // hr stays S_OK unless the point is armed, so the return value of Failing is not needed.
    Failing(std::string(name) + ".Create", &hr);
    return hr;
  }
  static void After(const char* name, HRESULT hr) {
    QzControl::Log("components", std::string(name) + ".Create " + (SUCCEEDED(hr) ? "ok" : "refused"));
  }
};
template <class T>
using ServiceClass = QzStaticClassObject<T, ServiceCreation>;

}  // namespace

IClassFactory* AddInServiceClassObject() {
  static ServiceClass<AddInManager> classObject("AddInService");
  return &classObject;
}
IClassFactory* FactoryBoundServiceClassObject() {
  static ServiceClass<FactoryBoundService> classObject("FactoryBoundService");
  return &classObject;
}
IClassFactory* AlternativeHostServiceClassObject() {
  static ServiceClass<AlternativeHostService> classObject("AlternativeHostService");
  return &classObject;
}

#ifndef _WIN32
// On Linux no installation registers these classes: they are served in every process that loads
// this library (a ClassObjects scope still registers them first, as on Windows).
static const QzWin::BuiltInClass g_builtIn[] = {
    {CLSID_QzAddInService, &AddInServiceClassObject},
    {CLSID_QzFactoryBoundService, &FactoryBoundServiceClassObject},
    {CLSID_QzAlternativeHostService, &AlternativeHostServiceClassObject},
};
#endif

void AddIns::Add(REFCLSID clsid, bool refuses) {
  // Replacing keeps the entry's place in the list but resets its active flag, so the add-in has to
  // be activated again.
  if (ListedAddIn* listed = FindListed(clsid)) {
    *listed = ListedAddIn{clsid, refuses, false};
    return;
  }
  Listed().push_back(ListedAddIn{clsid, refuses, false});
}

// AddIn objects already handed out survive this, but their Activate then finds no entry and
// returns E_FAIL.
void AddIns::Clear() { Listed().clear(); }

bool AddIns::IsActive(REFCLSID clsid) {
  const ListedAddIn* listed = FindListed(clsid);
  return listed && listed->active;
}

}  // namespace QzComponents
