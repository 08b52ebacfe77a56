// The registry of generated type libraries, by LIBID, and the type information served from it.
#include <qztypelib.h>

#include <qzcontrol.h>
#include <qzdispatch.h>

#include "qztypeinfo.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

using QzTypeData::Library;

namespace {

// Entries sit by value in a vector, so a pointer to one is good only until the next push_back or
// erase, and only under the registry lock.
struct Registered {
  const Library* tables;
  QzTypeLibImpl* built;  // made on first use
};

// A table's entries in libs and byIid are added, and later removed, under one hold of the lock, so
// no lookup sees a half-registered library.
struct Registry {
  std::mutex lock;
  std::vector<Registered> libs;
  // Interface, dispinterface and class ids of all libraries, for GetImplTypeInfo.
  std::unordered_map<GUID, const Library*, QzGuidHash> byIid;
};

// Never destroyed: modules unregister from their static destructors in any order.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Call with the registry lock held: it keeps two threads from building the same library twice.
QzTypeLibImpl& Built(Registered& e) {
  if (!e.built) e.built = new QzTypeLibImpl(*e.tables);
  return *e.built;
}

Registered* FindTables(Registry& r, const Library* tables) {
  for (Registered& e : r.libs)
    if (e.tables == tables) return &e;
  return nullptr;
}

// The registered version of libid with the same major and the highest minor not below minor.
Registered* FindLibrary(Registry& r, REFGUID libid, WORD major, WORD minor) {
  Registered* best = nullptr;
  for (Registered& e : r.libs) {
    const Library& t = *e.tables;
    // With 1.0, 1.2 and 1.5 registered, a request for 1.1 passes over 1.0 and ends on 1.5, while
    // 2.0 matches nothing and gives null.
    if (t.libid != libid || t.major != major || t.minor < minor) continue;
    if (!best || t.minor > best->tables->minor) best = &e;
  }
  return best;
}

std::string Name(const Library& tables) {
  std::string s;
  for (const OLECHAR* p = tables.name; *p; ++p) s += static_cast<char>(*p < 0x80 ? *p : '?');
  return s;
}

}  // namespace

void QzTypeLib::Register(const Library& tables) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Registering the same table again is silent. A different table with the same LIBID and version
  // is logged and dropped below, so its later Unregister finds no entry and returns.
  if (FindTables(r, &tables)) return;
  for (const Registered& e : r.libs) {
    if (e.tables->libid == tables.libid && e.tables->major == tables.major && e.tables->minor == tables.minor) {
      QzControl::Log("qzutil.typelib", "duplicate registration of " + Name(tables) + " ignored");
      return;
    }
  }
  r.libs.push_back(Registered{&tables, nullptr});
  for (USHORT i = 0; i < tables.typeCount; ++i) {
    const QzTypeData::TypeEntry& t = tables.types[i];
    // Types of other kinds get no entry here. When two libraries carry the same id, emplace keeps
    // the first.
    if (t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH || t.kind == TKIND_COCLASS)
      r.byIid.emplace(t.guid, &tables);
  }
}

void QzTypeLib::Unregister(const Library& tables) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Registered* e = FindTables(r, &tables);
  if (!e) return;
  for (auto it = r.byIid.begin(); it != r.byIid.end();) it = it->second == &tables ? r.byIid.erase(it) : std::next(it);
  if (e->built) {
    // References still held by clients do not delay the deletion; their count only goes to the
    // log.
    if (ULONG refs = e->built->OutstandingRefs())
      QzControl::Log("qzutil.typelib", Name(tables) + " unloaded with " + std::to_string(refs) + " references held");
    delete e->built;
  }
  r.libs.erase(r.libs.begin() + (e - r.libs.data()));
}

HRESULT QzTypeLib::GetTypeLib(REFGUID libid, WORD major, WORD minor, ITypeLib** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Registered* e = FindLibrary(r, libid, major, minor);
  if (!e) return TYPE_E_LIBNOTREGISTERED;
  QzTypeLibImpl& lib = Built(*e);
  lib.AddRef();
  *out = &lib;
  return S_OK;
}

HRESULT QzTypeLib::GetTypeInfo(REFGUID libid, REFIID iid, ITypeInfo** out, WORD major, WORD minor) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  int32_t code = 0;
  if (QzControl::ShouldFail("QzTypeLib::GetTypeInfo", &code)) return code ? code : E_FAIL;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Registered* e = FindLibrary(r, libid, major, minor);
  if (!e) return TYPE_E_LIBNOTREGISTERED;
  // The registry lock is still held and is not recursive, so nothing called from here may come
  // back into these functions.
  return Built(*e).GetTypeInfoOfGuid(iid, out);
}

HRESULT QzDispatch::GetImplTypeInfo(REFIID iid, ITypeInfo*& info) {
  if (info) return S_OK;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byIid.find(iid);
  if (it == r.byIid.end()) return TYPE_E_ELEMENTNOTFOUND;
  // FindTables cannot give null here: Unregister drops a table's ids from byIid under the same
  // lock that removes its entry.
  return Built(*FindTables(r, it->second)).GetTypeInfoOfGuid(iid, &info);
}
