/*
 * Holds one document's browser tree: it owns the entries and the arrangements that take one of
 * them as their top, and turns both into JSON text and back. Parse checks a whole text into plain
 * records before anything is built, so Load can refuse a text and leave the present tree as it is;
 * CheckText and the check registered for document files go through the same Parse. Load builds the
 * entries first and links the children after, while SaveText numbers the entries afresh for the
 * file. Kinds of other libraries must be registered before a text that names them is read.
 */
#include "brxdocmanager.h"

#include "brxexternaladjustor.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"

namespace {

constexpr const wchar_t* kDefaultName = L"Model";
// Levels counted from 1 at an entry without a parent, so a chain of 256 entries is taken and one
// of 257 is refused.
constexpr size_t kMaxDepth = 256;
constexpr uint64_t kMaxPaths = 4096;
// The display states an API entry can be in (normal first).
constexpr LONG kNormalDisplayState = 46849;
// The reader takes 46849 to 46869 as a display state, both ends included, and SaveText writes no
// value outside that range for an API entry.
constexpr LONG kLastDisplayState = 46869;

// Made on first use and never destroyed, so a kind can be registered from another file's static
// initializer, whatever order those run in.
std::vector<BRxDocManager::EntryKind>& EntryKinds() {
  static auto* kinds = new std::vector<BRxDocManager::EntryKind>;
  return *kinds;
}

// The pointer leads into the kinds' vector, so it holds until a new kind is registered and the
// vector moves its elements.
const BRxDocManager::EntryKind* KindNamed(const std::string& name) {
  for (const BRxDocManager::EntryKind& kind : EntryKinds())
    if (kind.kind == name) return &kind;
  return nullptr;
}

// The most derived registered kind the entry is of; null for none.
const BRxDocManager::EntryKind* KindOf(const BRxEntry* entry) {
  const BRxDocManager::EntryKind* found = nullptr;
  // A match replaces the one found before when it derives from it. With kinds registered for a
  // base and for a class derived from it, an entry of the derived class gets the derived kind in
  // either order of registration.
  for (const BRxDocManager::EntryKind& kind : EntryKinds())
    if (kind.meta && kind.meta->IsMetaBaseOf(entry->_GetMeta()) && (!found || found->meta->IsMetaBaseOf(kind.meta)))
      found = &kind;
  return found;
}

// What the reader checked, before anything is built.
struct EntryRecord {
  // The file's own number for the entry, which Load uses to link children and tops; it isn't the
  // object's id in the database.
  ULONG id = 0;
  bool client = false;
  const BRxDocManager::EntryKind* kind = nullptr;  // a registered kind
  std::vector<std::pair<std::wstring, std::wstring>> values;
  std::wstring name, addition, identifier, typeName;
  LONG number = 0;
  ULONG model = 0;
  std::vector<ULONG> children;
  bool visible = true;
  std::wstring slots[4];
  std::vector<std::wstring> adjustors;
  std::vector<LONG> displayStates;
  // An entry made through the API (QzExternalEntry) and its first and second display state.
  bool api = false;
  LONG firstState = kNormalDisplayState, secondState = kNormalDisplayState;
};

struct ArrangementRecord {
  std::wstring internalName, visibleName;
  ULONG top = 0;
  bool apiMade = false, hidden = false;
};

// Both indexes count in the text's order of arrangements, which is the order Load adds them in.
struct TreeRecord {
  std::vector<EntryRecord> entries;
  std::vector<ArrangementRecord> arrangements;
  size_t defaultIndex = 0, translatorIndex = 0;
};

// The position of a key is the value of its BRxEntry::Slot: Load and SaveText both cast the loop
// index to Slot, so this order must follow that enum.
const char* const kSlotKeys[4] = {"icon", "openIcon", "stateIcon", "secondStateIcon"};

// A missing key counts as success and leaves out as it was, so the caller's default stands. A
// value that isn't a string, or one with a null character in it, fails.
bool Text(const nlohmann::json& object, const char* key, std::wstring& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.find('\0') != std::string::npos) return false;
  out = QzText::FromUtf8(text);
  return true;
}

bool Flag(const nlohmann::json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Takes 1 to 4294967295. Zero is refused because the records use it for no model, and a negative
// number or one like 5.0 is not unsigned to the parser.
bool Id(const nlohmann::json& value, ULONG& out) {
  if (!value.is_number_unsigned()) return false;
  const auto id = value.get<unsigned long long>();
  if (id == 0 || id > 0xFFFFFFFFull) return false;
  out = static_cast<ULONG>(id);
  return true;
}

bool Long(const nlohmann::json& value, LONG& out) {
  if (!value.is_number_integer()) return false;
  const auto number = value.get<long long>();
  if (number < INT32_MIN || number > INT32_MAX) return false;
  out = static_cast<LONG>(number);
  return true;
}

// A present index must be below count: with two arrangements 0 and 1 pass and 2 fails. A missing
// key leaves out unchanged.
bool Index(const nlohmann::json& object, const char* key, size_t count, size_t& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_number_unsigned() || it->get<unsigned long long>() >= count) return false;
  out = static_cast<size_t>(it->get<unsigned long long>());
  return true;
}

// Answers ERROR_FILE_CORRUPT for text that isn't JSON and ERROR_BAD_FORMAT for JSON that breaks a
// rule of the tree. On failure the tree may be partly filled, so callers drop it.
HRESULT Parse(const std::string& text, TreeRecord& tree) {
  const HRESULT bad = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  // The last argument turns exceptions off: broken text comes back as a discarded value, tested on
  // the next line.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  if (!doc.is_object()) return bad;
  // Leads from a file id to the entry's position in tree.entries.
  std::map<ULONG, size_t> byId;
  if (auto it = doc.find("entries"); it != doc.end()) {
    if (!it->is_array()) return bad;
    for (const auto& e : *it) {
      // The keys are tested before they are read, because operator[] on a const object requires
      // the key to exist.
      if (!e.is_object() || !e.contains("id") || !e.contains("kind") || !e["kind"].is_string()) return bad;
      EntryRecord entry;
      if (!Id(e["id"], entry.id)) return bad;
      const std::string& kind = e["kind"].get_ref<const std::string&>();
      if (kind == "client") {
        entry.client = true;
      } else if (kind != "entry") {
        // Any word but "client" and "entry" must name a registered kind. One unknown kind refuses
        // the whole text, so its entry is never silently turned into a plain one.
        entry.kind = KindNamed(kind);
        if (!entry.kind) return bad;
      }
      if (auto v = e.find("values"); v != e.end()) {
        // Values belong to registered kinds alone, and each name must be among those the kind
        // declares.
        if (!entry.kind || !v->is_object()) return bad;
        for (const auto& [name, value] : v->items()) {
          const std::wstring wide = QzText::FromUtf8(name);
          // A null character in the name has to be refused here: the lookup through name.c_str()
          // below would stop at it and search for a shorter key.
          if (!value.is_string() || name.find('\0') != std::string::npos ||
              std::find(entry.kind->values.begin(), entry.kind->values.end(), wide) == entry.kind->values.end())
            return bad;
          std::wstring text;
          if (!Text(*v, name.c_str(), text)) return bad;
          entry.values.emplace_back(wide, std::move(text));
        }
      }
      if (!Text(e, "name", entry.name) || !Text(e, "addition", entry.addition) ||
          !Text(e, "identifier", entry.identifier) || !Text(e, "typeName", entry.typeName) ||
          !Flag(e, "visible", entry.visible))
        return bad;
      // These keys are for client entries. On a plain entry or one of a registered kind they
      // refuse the text instead of being dropped.
      if (!entry.client && (e.contains("identifier") || e.contains("displayStates") || e.contains("typeName") ||
                            e.contains("firstDisplayState") || e.contains("secondDisplayState")))
        return bad;
      // Either key alone makes the record an API entry, and the other state stays normal. With
      // just firstDisplayState 46850, the entry gets 46850 and 46849.
      for (auto [key, state] : {std::pair{"firstDisplayState", &entry.firstState},
                                std::pair{"secondDisplayState", &entry.secondState}}) {
        auto it = e.find(key);
        if (it == e.end()) continue;
        if (!Long(*it, *state) || *state < kNormalDisplayState || *state > kLastDisplayState) return bad;
        entry.api = true;
      }
      if (auto n = e.find("number"); n != e.end() && !Long(*n, entry.number)) return bad;
      // Null is what SaveText writes for an entry without a model, so it reads like a missing key.
      if (auto m = e.find("model"); m != e.end() && !m->is_null() && !Id(*m, entry.model)) return bad;
      if (auto c = e.find("children"); c != e.end()) {
        if (!c->is_array()) return bad;
        for (const auto& child : *c) {
          ULONG id = 0;
          // The same child twice in one list is refused, though several entries may share a child.
          // Whether the id exists can't be told yet, since its entry may follow later in the text.
          if (!Id(child, id) || std::find(entry.children.begin(), entry.children.end(), id) != entry.children.end())
            return bad;
          entry.children.push_back(id);
        }
      }
      for (int slot = 0; slot < 4; ++slot)
        if (!Text(e, kSlotKeys[slot], entry.slots[slot])) return bad;
      if (auto a = e.find("adjustors"); a != e.end()) {
        if (!a->is_array()) return bad;
        for (const auto& name : *a) {
          if (!name.is_string()) return bad;
          const std::string& utf8 = name.get_ref<const std::string&>();
          const std::wstring wide = QzText::FromUtf8(utf8);
          if (wide.empty() || utf8.find('\0') != std::string::npos ||
              std::find(entry.adjustors.begin(), entry.adjustors.end(), wide) != entry.adjustors.end())
            return bad;
          entry.adjustors.push_back(wide);
        }
      }
      if (auto d = e.find("displayStates"); d != e.end()) {
        if (!d->is_array()) return bad;
        for (const auto& state : *d) {
          LONG value = 0;
          if (!Long(state, value)) return bad;
          entry.displayStates.push_back(value);
        }
      }
      // The position is taken before the push, so it is the one the record is about to get. A
      // second entry with the same id refuses the text.
      if (!byId.emplace(entry.id, tree.entries.size()).second) return bad;
      tree.entries.push_back(std::move(entry));
    }
  }
  // With each child id known to exist, the byId.at calls below can't throw.
  for (const EntryRecord& entry : tree.entries)
    for (ULONG child : entry.children)
      if (!byId.count(child)) return bad;
  // No entry may reach itself through its children; the tree's depth and the number of paths to
  // any one entry are bounded, so the walks over it stay small whatever the file says.
  std::vector<size_t> parents(tree.entries.size(), 0);
  for (const EntryRecord& entry : tree.entries)
    for (ULONG child : entry.children) ++parents[byId.at(child)];
  // Entries whose parents are all handled, starting with those that have none.
  std::vector<size_t> order;
  for (size_t i = 0; i < tree.entries.size(); ++i)
    if (parents[i] == 0) order.push_back(i);
  std::vector<size_t> depth(tree.entries.size(), 1);
  // Each entry starts at 1 for itself and adds its parents' counts, so paths from any ancestor
  // count, not just those from a root. A root with two children that share one child gives 1, 2, 2
  // and then 1 + 2 + 2 = 5. Ten such diamonds in a row reach 4093 and pass; an eleventh reaches
  // 8189 and is refused.
  std::vector<uint64_t> paths(tree.entries.size(), 1);
  // The list grows while it is walked, hence the index: an iterator would not outlive a push_back
  // that reallocates.
  for (size_t next = 0; next < order.size(); ++next) {
    const size_t at = order[next];
    for (ULONG child : tree.entries[at].children) {
      const size_t c = byId.at(child);
      depth[c] = std::max(depth[c], depth[at] + 1);
      paths[c] += paths[at];
      if (depth[c] > kMaxDepth || paths[c] > kMaxPaths) return bad;
      // A child is queued when its last parent is done, so its depth and path count are final
      // before they are passed on to its own children.
      if (--parents[c] == 0) order.push_back(c);
    }
  }
  // Entries on a cycle, and those below one, never get down to zero parents. With A holding B and
  // B holding A, order stays empty against two entries, and the text is refused.
  if (order.size() != tree.entries.size()) return bad;
  if (auto it = doc.find("arrangements"); it != doc.end()) {
    if (!it->is_array()) return bad;
    std::set<std::wstring> names;
    for (const auto& a : *it) {
      if (!a.is_object() || !a.contains("internalName") || !a.contains("top")) return bad;
      ArrangementRecord arrangement;
      if (!Text(a, "internalName", arrangement.internalName) || arrangement.internalName.empty()) return bad;
      // Set before the optional key is read, so an arrangement without a visibleName shows its
      // internal name.
      arrangement.visibleName = arrangement.internalName;
      if (!Text(a, "visibleName", arrangement.visibleName) || !Flag(a, "apiMade", arrangement.apiMade) ||
          !Flag(a, "hidden", arrangement.hidden) || !Id(a["top"], arrangement.top) || !byId.count(arrangement.top))
        return bad;
      if (!names.insert(arrangement.internalName).second) return bad;
      tree.arrangements.push_back(std::move(arrangement));
    }
  }
  const size_t count = tree.arrangements.size();
  if (count == 0 && (doc.contains("default") || doc.contains("pathTranslator"))) return bad;
  if (!Index(doc, "default", count, tree.defaultIndex) || !Index(doc, "pathTranslator", count, tree.translatorIndex))
    return bad;
  // Must follow the reading of "default": a text that has no path translator uses the default
  // arrangement for it.
  if (!doc.contains("pathTranslator")) tree.translatorIndex = tree.defaultIndex;
  return S_OK;
}

}  // namespace

BRxDocManager::BRxDocManager(RSeDatabase* database)
    : m_database(database), m_databaseLogId(database ? database->LogId() : 0) {
  MakeDefaultTree();
}

// The document's adjustors go with its browser: nothing would ever name their database again.
BRxDocManager::~BRxDocManager() {
  // The database may have gone first, so it is looked up by the log id kept since construction and
  // its pointer is compared before it is used. The watch has to end here because its callback
  // holds this manager.
  if (m_watching && m_database && RSeDatabase::FromLogId(m_databaseLogId) == m_database)
    m_database->UnwatchRestores(this);
  Reset();
  BRxExternalAdjustor::ForgetDocument(m_database);
}

// Leaves the manager with no arrangement at all, so Load fills it again at once. Arrangements go
// before the entries their tops point to, and entry pointers handed out earlier end here.
void BRxDocManager::Reset() {
  m_default = nullptr;
  m_pathTranslator = nullptr;
  m_arrangements.clear();
  m_entries.clear();
}

void BRxDocManager::MakeDefaultTree() {
  auto arrangement = std::make_unique<BRxArrangement>(this, kDefaultName);
  arrangement->SetTop(NewEntry(kDefaultName));
  // Runs on an empty manager, so AddArrangement makes this one both the default and the path
  // translator.
  AddArrangement(std::move(arrangement));
}

std::vector<BRxArrangement*> BRxDocManager::Arrangements() const {
  std::vector<BRxArrangement*> list;
  for (const auto& arrangement : m_arrangements) list.push_back(arrangement.get());
  return list;
}

bool BRxDocManager::DefaultArrangement(BRxArrangement* arrangement) {
  // The pointer is only compared with the manager's own arrangements. A foreign one or null
  // changes nothing and gives false.
  for (const auto& own : m_arrangements)
    if (own.get() == arrangement) {
      m_default = arrangement;
      return true;
    }
  return false;
}

BRxArrangement* BRxDocManager::AddArrangement(std::unique_ptr<BRxArrangement> arrangement) {
  if (!arrangement) return nullptr;
  BRxArrangement* added = arrangement.get();
  m_arrangements.push_back(std::move(arrangement));
  // The first arrangement added takes both roles; later ones leave them as they are.
  if (!m_default) m_default = added;
  if (!m_pathTranslator) m_pathTranslator = added;
  return added;
}

// Hands the arrangement over to the caller; its entries stay with the manager. Null for one that
// isn't the manager's.
std::unique_ptr<BRxArrangement> BRxDocManager::RemoveArrangement(BRxArrangement* arrangement) {
  auto it = std::find_if(m_arrangements.begin(), m_arrangements.end(),
                         [&](const auto& own) { return own.get() == arrangement; });
  if (it == m_arrangements.end()) return nullptr;
  std::unique_ptr<BRxArrangement> removed = std::move(*it);
  m_arrangements.erase(it);
  // A role the removed arrangement held passes to the first one left, or to none when it was the
  // last.
  BRxArrangement* first = m_arrangements.empty() ? nullptr : m_arrangements.front().get();
  if (m_default == arrangement) m_default = first;
  if (m_pathTranslator == arrangement) m_pathTranslator = first;
  QzControl::Log("browsertree", "RemoveArrangement " + QzText::ToUtf8(arrangement->InternalName()));
  return removed;
}

UTxResult BRxDocManager::GetRoot(BRxArrangement* arrangement, BRxAbsPath& path) const {
  path = BRxAbsPath();
  // Membership is tested by address before the arrangement is dereferenced, so a pointer to one
  // already gone ends in E_INVALIDARG. E_FAIL is for an arrangement of this manager without a top.
  if (std::none_of(m_arrangements.begin(), m_arrangements.end(), [&](const auto& own) { return own.get() == arrangement; }))
    return UTxResult(E_INVALIDARG);
  if (!arrangement->Top()) return UTxResult(E_FAIL);
  path = BRxAbsPath(arrangement, {arrangement->Top()});
  return UTxResult::Success();
}

// The manager owns the entry from here on, but it has no parent: the caller links it as a child or
// makes it a top.
BRxEntry* BRxDocManager::NewEntry(std::wstring name) {
  m_entries.push_back(std::make_unique<BRxEntry>(m_database, std::move(name)));
  m_entries.back()->SetManager(this);
  return m_entries.back().get();
}

BRxExternalEntry* BRxDocManager::NewExternalEntry(std::wstring name, std::wstring identifier) {
  auto entry = std::make_unique<BRxExternalEntry>(m_database, std::move(name));
  entry->SetIdentifier(std::move(identifier));
  entry->SetManager(this);
  BRxExternalEntry* made = entry.get();
  m_entries.push_back(std::move(entry));
  return made;
}

QzExternalEntry* BRxDocManager::NewQzExternalEntry(std::wstring label, std::wstring typeName, BRxEntry* parent,
                                                   RSeDatabase* owner, BRxEntry* before, bool flag) {
  if (owner != m_database || (parent && parent->Manager() != this)) return nullptr;
  auto entry = std::make_unique<QzExternalEntry>(m_database, std::move(label), std::move(typeName));
  entry->SetManager(this);
  // The entry is still owned by the local pointer here, so when the parent refuses it, it is
  // destroyed on return and m_entries never sees it.
  if (parent && !parent->AddChild(entry.get(), before, flag)) return nullptr;
  QzExternalEntry* made = entry.get();
  m_entries.push_back(std::move(entry));
  return made;
}

QzExternalEntry* BRxDocManager::NewQzExternalEntry(std::wstring label, std::wstring typeName,
                                                   BRxArrangement* arrangement, RSeDatabase* owner) {
  if (owner != m_database || !arrangement || arrangement->Manager() != this) return nullptr;
  // Made without a parent, then set as the top. The former top loses that role but stays among the
  // manager's entries.
  QzExternalEntry* made = NewQzExternalEntry(std::move(label), std::move(typeName), nullptr, owner, nullptr, true);
  if (made) arrangement->SetTop(made);
  return made;
}

bool BRxDocManager::DestroyEntry(BRxEntry* entry) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& own) { return own.get() == entry; });
  if (it == m_entries.end()) return false;
  // Done before the erase, so that no arrangement keeps a pointer to a destroyed entry. Such an
  // arrangement stays without a top: GetRoot answers E_FAIL for it and SaveText leaves it out.
  for (const auto& arrangement : m_arrangements)
    if (arrangement->Top() == entry) arrangement->SetTop(nullptr);
  m_entries.erase(it);
  return true;
}

void BRxDocManager::RegisterEntryKind(EntryKind kind) {
  for (EntryKind& known : EntryKinds())
    if (known.kind == kind.kind) {
      // A name registered again is replaced in its place, so pointers to that kind now see the new
      // definition.
      known = std::move(kind);
      return;
    }
  EntryKinds().push_back(std::move(kind));
}

std::wstring BRxDocManager::ChildrenKey(const BRxEntry* entry) {
  // For an entry with RefId 17 this is "browser.children.17". WatchChildLists watches the same
  // prefix and reads the number back, so the two must change together.
  return L"browser.children." + std::to_wstring(entry ? entry->RefId() : 0);
}

// A list put back names its children by id; an id whose entry is gone since is left out.
void BRxDocManager::WatchChildLists() {
  if (m_watching || !m_database) return;
  // One watch for each manager; the destructor goes by this flag to end it.
  m_watching = true;
  static const std::wstring prefix = L"browser.children.";
  m_database->WatchRestores(this, prefix, [this](const std::wstring& key, const std::optional<std::wstring>& value) {
    // A key restored to no value leaves the entry's present children alone.
    if (!value) return;
    auto* entry = dynamic_cast<BRxEntry*>(m_database->ObjectById(std::wcstoul(key.c_str() + prefix.size(), nullptr, 10)));
    if (!entry || entry->Manager() != this) return;
    std::vector<BRxEntry*> children;
    size_t at = 0;
    // Reads ids parted by commas. For "12,15", at 0 the comma is at 2 and gives 12; from 3 there
    // is none, so the end is 5 and gives 15; at 6 the loop stops. An empty text gives an empty
    // list, which is applied too.
    while (at < value->size()) {
      size_t end = value->find(L',', at);
      if (end == std::wstring::npos) end = value->size();
      auto* child = dynamic_cast<BRxEntry*>(m_database->ObjectById(std::wcstoul(value->substr(at, end - at).c_str(), nullptr, 10)));
      // Also left out are an entry of another manager, the entry itself, a repeated child and a
      // new child that is an ancestor of the entry, which would close a cycle. The ancestor test
      // is skipped for one that is a child already.
      if (child && child->Manager() == this && child != entry &&
          std::find(children.begin(), children.end(), child) == children.end() &&
          (entry->AlreadyChild(child) || !child->IsAncestorOf(entry)))
        children.push_back(child);
      at = end + 1;
    }
    entry->ApplyChildren(children);
  });
}

std::vector<BRxEntry*> BRxDocManager::Entries() const {
  std::vector<BRxEntry*> list;
  for (const auto& entry : m_entries) list.push_back(entry.get());
  return list;
}

HRESULT BRxDocManager::CheckText(const std::string& text) {
  TreeRecord tree;
  return Parse(text, tree);
}

HRESULT BRxDocManager::Load(const std::string& text) {
  TreeRecord tree;
  // Parsed before Reset, so a refused text leaves the present tree, its default and its path
  // translator in place.
  HRESULT hr = Parse(text, tree);
  if (FAILED(hr)) return hr;
  Reset();
  std::map<ULONG, BRxEntry*> made;
  for (EntryRecord& record : tree.entries) {
    BRxEntry* entry = nullptr;
    // The API test comes first because such a record is a client too, and the last branch would
    // make it an ordinary external entry.
    if (record.api) {
      QzExternalEntry* api = NewQzExternalEntry(record.name, record.typeName, nullptr, m_database, nullptr, true);
      api->SetIdentifier(record.identifier);
      api->SetFirstDisplayState(record.firstState);
      api->SetSecondDisplayState(record.secondState);
      entry = api;
    } else if (record.kind) {
      // The kind points into the registered kinds, so a make function must not register a new one
      // while Load runs. A kind without make, or one whose make returns null, gets a plain entry
      // that still takes the values.
      entry = record.kind->make ? record.kind->make(*this, record.name) : nullptr;
      if (!entry) entry = NewEntry(record.name);
      for (const auto& [name, value] : record.values) entry->PutEntryValue(name, value);
    } else {
      entry = record.client ? NewExternalEntry(record.name, record.identifier) : NewEntry(record.name);
    }
    entry->SetNameAddition(record.addition);
    entry->SetNumber(record.number);
    entry->SetModelId(record.model);
    entry->SetVisibility(BRxContext(), record.visible);
    for (int slot = 0; slot < 4; ++slot) entry->SetAdjustor(static_cast<BRxEntry::Slot>(slot), record.slots[slot]);
    for (const std::wstring& name : record.adjustors) entry->AddExternalAdjustor(name);
    // Covers API entries as well, since Parse takes their display state keys on client records
    // alone.
    if (record.client) {
      static_cast<BRxExternalEntry*>(entry)->SetDisplayStates(record.displayStates);
      static_cast<BRxExternalEntry*>(entry)->SetTypeName(record.typeName);
    }
    made[record.id] = entry;
  }
  // A second pass, because a list may name an entry that comes later in the text. Parse has shown
  // that each id exists and that the lists form no cycle.
  for (const EntryRecord& record : tree.entries)
    for (ULONG child : record.children) made[record.id]->AddChild(made[child], nullptr, true);
  std::vector<BRxArrangement*> arrangements;
  for (const ArrangementRecord& record : tree.arrangements) {
    auto arrangement = std::make_unique<BRxArrangement>(this, record.internalName);
    arrangement->VisibleName(record.visibleName);
    arrangement->SetTop(made[record.top]);
    arrangement->SetApiMade(record.apiMade);
    arrangement->SetHidden(record.hidden);
    arrangements.push_back(AddArrangement(std::move(arrangement)));
  }
  // A text without arrangements is valid, even "{}". The default tree is then added beside
  // whatever entries were loaded.
  if (arrangements.empty()) {
    MakeDefaultTree();
  } else {
    // Replaces the choice AddArrangement made, which was the first arrangement. The list keeps the
    // text's order, so the checked indexes fit it.
    m_default = arrangements[tree.defaultIndex];
    m_pathTranslator = arrangements[tree.translatorIndex];
  }
  m_loaded = true;
  return S_OK;
}

std::string BRxDocManager::SaveText() const {
  // Persistent entries get the file's numbers in the manager's order; transient ones and erased
  // ones (a deleted folder) are left out, with the children lists that name them.
  std::map<const BRxEntry*, ULONG> ids;
  // Numbers run without gaps from 1: of four entries whose second is transient, the others get 1,
  // 2 and 3.
  for (const auto& entry : m_entries)
    if (!entry->IsTransient() && !entry->IsErased()) ids.emplace(entry.get(), static_cast<ULONG>(ids.size() + 1));
  const BRxContext everywhere;
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& own : m_entries) {
    const BRxEntry* entry = own.get();
    auto id = ids.find(entry);
    if (id == ids.end()) continue;
    const auto* client =
        BRxExternalEntry::s_meta.IsMetaBaseOf(entry->_GetMeta()) ? static_cast<const BRxExternalEntry*>(entry) : nullptr;
    // Client entries are never matched to a registered kind, so they are always written as
    // "client", the word the reader takes their extra keys with.
    const EntryKind* kind = client ? nullptr : KindOf(entry);
    nlohmann::json e = {{"id", id->second},
                        {"kind", client ? "client" : kind ? kind->kind : "entry"},
                        {"name", QzText::ToUtf8(entry->Name())},
                        {"addition", QzText::ToUtf8(entry->NameAddition())},
                        {"number", entry->Number()},
                        {"visible", entry->GetVisibility(everywhere)}};
    e["model"] = entry->ModelId() ? nlohmann::json(entry->ModelId()) : nlohmann::json(nullptr);
    nlohmann::json children = nlohmann::json::array();
    for (const BRxEntry* child : entry->Children(everywhere))
      if (auto c = ids.find(child); c != ids.end()) children.push_back(c->second);
    e["children"] = std::move(children);
    if (kind) {
      nlohmann::json values = nlohmann::json::object();
      // A value the entry doesn't have is left out, so after loading it is still unset and not an
      // empty text.
      for (const std::wstring& name : kind->values)
        if (std::optional<std::wstring> value = entry->GetEntryValue(name))
          values[QzText::ToUtf8(name)] = QzText::ToUtf8(*value);
      if (!values.empty()) e["values"] = std::move(values);
    }
    for (int slot = 0; slot < 4; ++slot)
      if (const std::wstring& name = entry->GetAdjustor(static_cast<BRxEntry::Slot>(slot)); !name.empty())
        e[kSlotKeys[slot]] = QzText::ToUtf8(name);
    if (!entry->ExternalAdjustors().empty()) {
      nlohmann::json names = nlohmann::json::array();
      for (const std::wstring& name : entry->ExternalAdjustors()) names.push_back(QzText::ToUtf8(name));
      e["adjustors"] = std::move(names);
    }
    if (client) {
      e["identifier"] = QzText::ToUtf8(client->Identifier());
      if (!client->TypeName().empty()) e["typeName"] = QzText::ToUtf8(client->TypeName());
      e["displayStates"] = client->DisplayStates();
      // An API entry comes back as one, in the display states it was left in.
      if (QzExternalEntry::s_meta.IsMetaBaseOf(entry->_GetMeta())) {
        const auto* api = static_cast<const QzExternalEntry*>(entry);
        // Only a display state is written (the reader takes no other): anything else reads as normal.
        auto state = [](LONG value) {
          return value >= kNormalDisplayState && value <= kLastDisplayState ? value : kNormalDisplayState;
        };
        e["firstDisplayState"] = state(api->FirstDisplayState());
        e["secondDisplayState"] = state(api->SecondDisplayState());
      }
    }
    entries.push_back(std::move(e));
  }
  nlohmann::json arrangements = nlohmann::json::array();
  nlohmann::json doc = {{"entries", std::move(entries)}};
  // Counts the arrangements written, not those held. If the first of three is skipped and the
  // third is the default, "default" becomes 1.
  size_t index = 0;
  std::optional<size_t> defaultIndex, translatorIndex;
  for (const auto& own : m_arrangements) {
    const BRxArrangement* arrangement = own.get();
    if (arrangement->IsTransient() || !arrangement->Top() || !ids.count(arrangement->Top())) continue;
    if (arrangement == m_default) defaultIndex = index;
    if (arrangement == m_pathTranslator) translatorIndex = index;
    arrangements.push_back({{"internalName", QzText::ToUtf8(arrangement->InternalName())},
                            {"visibleName", QzText::ToUtf8(arrangement->VisibleName())},
                            {"top", ids[arrangement->Top()]},
                            {"apiMade", arrangement->IsApiMade()},
                            {"hidden", arrangement->IsHidden()}});
    ++index;
  }
  // Asked before the move below, since a moved-from json value is null and would read as empty.
  const bool any = !arrangements.empty();
  doc["arrangements"] = std::move(arrangements);
  // With no arrangements both keys must be missing, because Parse refuses them then. If the
  // default was skipped, index 0 takes its place; a skipped path translator follows the default.
  if (any) {
    doc["default"] = defaultIndex.value_or(0);
    doc["pathTranslator"] = translatorIndex.value_or(defaultIndex.value_or(0));
  }
  return doc.dump();
}

std::wstring BRxBrowserUtil::RemoveEntryNameAdditions(const BRxEntry* entry, const std::wstring& displayName) {
  if (!entry) return displayName;
  const std::wstring& addition = entry->NameAddition();
  // The size test keeps the subtraction from wrapping below zero. "Part1 (Default)" with the
  // addition " (Default)" compares from 15 - 10 = 5 and leaves "Part1"; a name that doesn't end in
  // the addition comes back whole.
  if (addition.empty() || displayName.size() < addition.size() ||
      displayName.compare(displayName.size() - addition.size(), addition.size(), addition) != 0)
    return displayName;
  return displayName.substr(0, displayName.size() - addition.size());
}

std::vector<BRxEntry*> BRxBrowserUtil::GetBrowserChildren(const BRxAbsPath& path, int) {
  const BRxEntry* last = path.Entry();
  if (!last) return {};
  // The whole path is the context, so the answer can depend on the way the entry was reached. An
  // empty path has no children.
  return last->Children(BRxContext(path));
}

std::vector<BRxAbsPath> BRxBrowserUtil::GetBrowserChildrenPaths_Actual(const BRxAbsPath& path) {
  std::vector<BRxAbsPath> paths;
  for (BRxEntry* child : GetBrowserChildren(path, 0)) {
    // Each child gets its own copy of the parent's path, so the given path is unchanged.
    BRxAbsPath childPath = path;
    childPath.Push(child);
    paths.push_back(std::move(childPath));
  }
  return paths;
}

namespace {
// A document whose "browser" key the reader refuses is refused when the file is read.
HRESULT CheckFileText(const std::string& text, const std::wstring&) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  auto browser = doc.find("browser");
  // A document without a browser tree is in order.
  if (browser == doc.end()) return S_OK;
  // Written out as text again so that the check runs through the very Parse that Load uses.
  return BRxDocManager::CheckText(browser->dump());
}
// The variable exists for its initializer, which registers the check while static objects are set
// up; the comma expression gives it a value.
const bool g_browserCheckRegistered =
    (RSeDocumentFile::AddContentCheck("browser", L"a browser tree", &CheckFileText), true);
}  // namespace
