/*
 * Keeps browser entries in a graph where an entry can have several parents, with each link held on
 * both sides and never owned. Names, child lists and entry values are written to the entry's
 * database when it has one, so that transactions can move them, and otherwise stay in the object.
 * Visibility and adjustor precedence can differ per path, keyed by the ids along it. Icons and
 * tooltips are asked from adjustors, which entries store by name and look up at each use. The last
 * part registers external entry types and finds external entries by identifier.
 */
#include "brxentry.h"

#include <algorithm>

#include "brxabspath.h"
#include "brxarrangement.h"
#include "brxdocmanager.h"
#include "brxexternaladjustor.h"
#include "rsedatabase.h"

// Each record points to its base's record, so QzExternalEntry leads through BRxExternalEntry to
// BRxEntry. FromIdentifier depends on this chain before it casts.
const RSeMetaType BRxEntry::s_meta("BRxEntry", &RSeVMeta::s_meta);
const RSeMetaType BRxExternalEntry::s_meta("BRxExternalEntry", &BRxEntry::s_meta);
const RSeMetaType QzExternalEntry::s_meta("QzExternalEntry", &BRxExternalEntry::s_meta);

// Links are raw pointers on both sides, so both neighbours must forget this entry or they would
// keep dangling pointers. Children are only unlinked, not deleted.
BRxEntry::~BRxEntry() {
  for (BRxEntry* parent : m_parents) std::erase(parent->m_children, this);
  for (BRxEntry* child : m_children) std::erase(child->m_parents, this);
}

std::wstring BRxEntry::DisplayName(const BRxContext&) const { return Name() + m_addition; }

// For id 7 and generation 2 the key is "browser.name.7.2". A new generation therefore stops an
// earlier rename from being found.
std::wstring BRxEntry::RenameKey() const {
  return L"browser.name." + std::to_wstring(RefId()) + L"." + std::to_wstring(m_nameGeneration);
}

// A rename lives in the database, whose transactions move it back and forth; once the value is
// gone again (the first rename undone) the name set before shows.
const std::wstring& BRxEntry::Name() const {
  if (!m_renamed || !Database()) return m_name;
  std::optional<std::wstring> renamed = Database()->GetValue(RenameKey());
  if (!renamed) return m_name;
  // The text is kept in a member because the function returns a reference. A later call may
  // overwrite it, so callers that need the old name must copy it.
  m_renamedName = std::move(*renamed);
  return m_renamedName;
}

// The flag is set only after the write succeeds, and until then Name() skips the database lookup.
// It stays set after an undo, when Name() finds no value and falls back to m_name.
UTxResult BRxEntry::Rename(const std::wstring& name) {
  if (!Database()) return UTxResult(E_FAIL);
  UTxResult result = Database()->SetValue(RenameKey(), name);
  if (result.IsSuccess()) m_renamed = true;
  return result;
}

const std::vector<BRxEntry*>& BRxEntry::Children(const BRxContext&) const { return m_children; }

// Climbs from the given entry through all its parents. An entry counts as its own ancestor, which
// is how AddChild refuses to put an entry under itself. The recursion ends only because the graph
// has no cycles.
bool BRxEntry::IsAncestorOf(const BRxEntry* entry) const {
  if (!entry) return false;
  if (entry == this) return true;
  for (const BRxEntry* parent : entry->m_parents)
    if (IsAncestorOf(parent)) return true;
  return false;
}

// Changes the links in memory only and writes nothing to the database. Null, a child already
// present and a child that would close a cycle are refused. With children A, C and before = C, the
// flag gives A, X, C when true and A, C, X when false; a null or unknown "before" appends.
bool BRxEntry::AddChild(BRxEntry* child, BRxEntry* before, bool flag) {
  if (!child || AlreadyChild(child) || child->IsAncestorOf(this)) return false;
  auto at = before ? std::find(m_children.begin(), m_children.end(), before) : m_children.end();
  // The flag places the child before the entry given (true) or after it (false).
  if (at != m_children.end() && !flag) ++at;
  m_children.insert(at, child);
  child->m_parents.push_back(this);
  return true;
}

bool BRxEntry::AlreadyChild(const BRxEntry* child) const {
  return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

// Membership is tested by pointer alone, so null is simply not found and is never dereferenced
// below.
bool BRxEntry::RemoveChild(BRxEntry* child) {
  if (!AlreadyChild(child)) return false;
  std::erase(m_children, child);
  std::erase(child->m_parents, this);
  return true;
}

// Does no checking and no database write; callers must pass a list without nulls, duplicates or
// cycles. The old links go first, so a child in both lists ends with one parent link to this entry
// instead of two.
void BRxEntry::ApplyChildren(const std::vector<BRxEntry*>& children) {
  for (BRxEntry* child : m_children) std::erase(child->m_parents, this);
  m_children = children;
  for (BRxEntry* child : m_children) child->m_parents.push_back(this);
}

namespace {
// Writes the ids in order, for example "12,7,30"; an empty list gives an empty text.
std::wstring ChildListText(const std::vector<BRxEntry*>& children) {
  std::wstring text;
  for (const BRxEntry* child : children) {
    if (!text.empty()) text += L',';
    text += std::to_wstring(child->RefId());
  }
  return text;
}
}  // namespace

// Replaces the whole list, including its order. Every child is checked before anything is changed,
// so an invalid list leaves the entry as it was.
UTxResult BRxEntry::ChangeChildren(const std::vector<BRxEntry*>& children) {
  for (size_t i = 0; i < children.size(); ++i) {
    BRxEntry* child = children[i];
    // The search covers only the children before index i, so finding this one there means it is
    // listed twice.
    if (!child || child == this || std::find(children.begin(), children.begin() + i, child) != children.begin() + i)
      return UTxResult(E_INVALIDARG);
    // A child already here cannot be an ancestor; a new one must not be.
    if (!AlreadyChild(child) && child->IsAncestorOf(this)) return UTxResult(E_INVALIDARG);
  }
  RSeDatabase* database = Database();
  // Without a manager working on the same database the list is changed in memory only, with no
  // stored value for a transaction to move.
  if (!database || !m_manager || m_manager->Database() != database) {
    ApplyChildren(children);
    return UTxResult::Success();
  }
  m_manager->WatchChildLists();
  const std::wstring key = BRxDocManager::ChildrenKey(this);
  // The list as it is now is what an undo goes back to, whatever changed it directly before.
  database->LoadValue(key, ChildListText(m_children));
  UTxResult result = database->SetValue(key, ChildListText(children));
  // The links follow only a successful write, so after a failure the children in memory are still
  // the old ones.
  if (result.IsSuccess()) ApplyChildren(children);
  return result;
}

std::wstring BRxEntry::EntryValueKey(const std::wstring& name) const {
  return L"browser.entry." + std::to_wstring(RefId()) + L"." + name;
}

// The local map is read only while there is no database; otherwise only the database is asked. No
// value at all is distinct from an empty one.
std::optional<std::wstring> BRxEntry::GetEntryValue(const std::wstring& name) const {
  if (!Database()) {
    auto it = m_localValues.find(name);
    return it == m_localValues.end() ? std::nullopt : std::optional<std::wstring>(it->second);
  }
  return Database()->GetValue(EntryValueKey(name));
}

UTxResult BRxEntry::ChangeEntryValue(const std::wstring& name, const std::wstring& value) {
  if (name.empty()) return UTxResult(E_INVALIDARG);
  if (!Database()) {
    m_localValues[name] = value;
    return UTxResult::Success();
  }
  return Database()->SetValue(EntryValueKey(name), value);
}

// Unlike ChangeEntryValue, this stores through LoadValue instead of SetValue and reports no
// result; an empty name is silently ignored.
void BRxEntry::PutEntryValue(const std::wstring& name, const std::wstring& value) {
  if (name.empty()) return;
  if (!Database()) {
    m_localValues[name] = value;
    return;
  }
  Database()->LoadValue(EntryValueKey(name), value);
}

// Only the exact text "1" is true. Any other stored text, even an empty one, is false whatever the
// default; the default counts only when nothing is stored.
bool BRxEntry::GetEntryFlag(const std::wstring& name, bool byDefault) const {
  std::optional<std::wstring> value = GetEntryValue(name);
  return value ? *value == L"1" : byDefault;
}

// Appends to the given vector without clearing it. An entry reached through two parents under the
// same top yields two paths.
void BRxEntry::BuildPaths(std::vector<BRxAbsPath>& paths) const {
  if (!m_manager) return;
  // Walks up every parent chain; each chain that reaches an arrangement's top is a path.
  struct Walk {
    static void Up(const BRxEntry* entry, std::vector<BRxEntry*>& below, BRxDocManager* manager,
                   std::vector<BRxAbsPath>& paths) {
      // Inserting at the front keeps the list in top-down order: from entry X under A under top T
      // it grows as X, then A X, then T A X. The walk continues above a match, because a top may
      // itself lie below another arrangement's top.
      below.insert(below.begin(), const_cast<BRxEntry*>(entry));
      for (BRxArrangement* arrangement : manager->Arrangements())
        if (arrangement->Top() == entry) paths.emplace_back(arrangement, below);
      for (const BRxEntry* parent : entry->Parents()) Up(parent, below, manager, paths);
      // Takes this entry off again so that the next parent of the entry below starts from the same
      // partial path.
      below.erase(below.begin());
    }
  };
  std::vector<BRxEntry*> below;
  Walk::Up(this, below, m_manager, paths);
}

// The key is the sequence of ids from the path, with 0 for a null entry, so the same entry gets
// separate settings under different parents. A context without entries gives an empty key.
BRxEntry::ContextKey BRxEntry::KeyOf(const BRxContext& context) {
  ContextKey key;
  for (const BRxEntry* entry : context.Path().Entries()) key.push_back(entry ? entry->RefId() : 0);
  return key;
}

// The entry's own false hides it everywhere, whatever is stored for a context. When it is true, a
// context can still hide the entry, and a context with no stored value shows it.
bool BRxEntry::GetVisibility(const BRxContext& context) const {
  if (!m_visible) return false;
  auto it = m_contextVisible.find(KeyOf(context));
  return it == m_contextVisible.end() || it->second;
}

void BRxEntry::SetVisibility(const BRxContext& context, bool visible) {
  ContextKey key = KeyOf(context);
  if (key.empty()) {
    m_visible = visible;
    // Setting the general value drops the per-context ones. An entry hidden only on path 3, 7 is
    // visible there again after a call with an empty context and true.
    m_contextVisible.clear();
  } else {
    m_contextVisible[std::move(key)] = visible;
  }
}

// A value stored for exactly this path wins; otherwise the entry's own value applies.
uint16_t BRxEntry::GetAdjustorPrecedence(const BRxContext& context) const {
  auto it = m_contextPrecedence.find(KeyOf(context));
  return it == m_contextPrecedence.end() ? m_precedence : it->second;
}

void BRxEntry::SetAdjustorPrecedence(const BRxContext& context, uint16_t mask) {
  ContextKey key = KeyOf(context);
  // An empty context is the top of a pane: the entry's own value, which leaves the values other
  // panes set where the entry sits lower down.
  if (key.empty()) {
    m_precedence = mask;
  } else {
    m_contextPrecedence[std::move(key)] = mask;
  }
}

// Only the name is kept, so an adjustor can be attached before one of that name can be found.
// Empty and repeated names are refused. This overload does not mark the entry modified; the one
// taking a pointer does, and only when the name was really added.
bool BRxEntry::AddExternalAdjustor(const std::wstring& name) {
  if (name.empty() || GetExternalAdjustor(name)) return false;
  m_external.push_back(name);
  return true;
}

bool BRxEntry::AddExternalAdjustor(const BRxExternalAdjustor* adjustor) {
  if (!adjustor || !AddExternalAdjustor(adjustor->Name())) return false;
  SetModified();
  return true;
}

// The lookup is repeated on each call and may find nothing, so callers must check for null even
// when the slot has a name.
BRxExternalAdjustor* BRxEntry::SlotAdjustor(Slot slot) const {
  const std::wstring& name = GetAdjustor(slot);
  return name.empty() ? nullptr : BRxExternalAdjustor::FromName(name);
}

namespace {
// A null adjustor empties the slot by storing an empty name.
void TakeSlot(BRxEntry& entry, BRxEntry::Slot slot, const BRxExternalAdjustor* adjustor, bool modified) {
  entry.SetAdjustor(slot, adjustor ? adjustor->Name() : std::wstring());
  if (modified) entry.SetModified();
}
}  // namespace

void BRxEntry::SetIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified) {
  TakeSlot(*this, Slot::Icon, adjustor, modified);
}
void BRxEntry::SetStateIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified) {
  TakeSlot(*this, Slot::StateIcon, adjustor, modified);
}
void BRxEntry::SetOpenIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified) {
  TakeSlot(*this, Slot::OpenIcon, adjustor, modified);
}
void BRxEntry::SetSecondStateIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified) {
  TakeSlot(*this, Slot::SecondStateIcon, adjustor, modified);
}

// Positions are 1-based indexes into the list of names.
BRxEntry::AdjustorPosition BRxEntry::GetFirstAdjustorPosition() const {
  for (size_t i = 0; i < m_external.size(); ++i)
    if (BRxExternalAdjustor::FromName(m_external[i])) return i + 1;
  return 0;
}

BRxEntry::AdjustorPosition BRxEntry::GetLastAdjustorPosition() const {
  for (size_t i = m_external.size(); i > 0; --i)
    if (BRxExternalAdjustor::FromName(m_external[i - 1])) return i;
  return 0;
}

// Returns the adjustor at the position and moves the position to the next name that resolves, or
// to 0 at the end. With names a, b, c and b unresolved, starting at 1 returns a and leaves 3, then
// returns c and leaves 0. A position out of range is reset to 0.
BRxExternalAdjustor* BRxEntry::GetNextAdjustor(AdjustorPosition& position) const {
  if (position == 0 || position > m_external.size()) {
    position = 0;
    return nullptr;
  }
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_external[position - 1]);
  AdjustorPosition next = position + 1;
  while (next <= m_external.size() && !BRxExternalAdjustor::FromName(m_external[next - 1])) ++next;
  position = next <= m_external.size() ? next : 0;
  return adjustor;
}

BRxExternalAdjustor* BRxEntry::GetPreviousAdjustor(AdjustorPosition& position) const {
  if (position == 0 || position > m_external.size()) {
    position = 0;
    return nullptr;
  }
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_external[position - 1]);
  AdjustorPosition previous = position - 1;
  while (previous > 0 && !BRxExternalAdjustor::FromName(m_external[previous - 1])) --previous;
  position = previous;
  return adjustor;
}

namespace {

// The slot's adjustor when it holds a value, else the last attached one that does.
template <class Get, class Holds>
auto Shown(const BRxEntry& entry, BRxEntry::Slot slot, Get get, Holds holds, decltype(get(nullptr)) none) {
  if (const BRxExternalAdjustor* adjustor = entry.SlotAdjustor(slot); adjustor && holds(get(adjustor)))
    return get(adjustor);
  BRxEntry::AdjustorPosition position = entry.GetLastAdjustorPosition();
  while (position) {
    const BRxExternalAdjustor* adjustor = entry.GetPreviousAdjustor(position);
    if (adjustor && holds(get(adjustor))) return get(adjustor);
  }
  return none;
}

bool HoldsImage(ULONG index) { return index != kBRxNoImage; }
// An adjustor whose text equals s_strNoTooltip is passed over and the search goes on to the next
// one.
bool HoldsText(const std::wstring& text) { return text != BRxExternalAdjustor::s_strNoTooltip; }

}  // namespace

// The entry's own image is the fallback once no adjustor supplies one. The context plays no part
// in the choice.
ULONG BRxEntry::GetIcon(const BRxContext&) const {
  return Shown(*this, Slot::Icon, [](const BRxExternalAdjustor* a) { return a ? a->GetIconIndex() : kBRxNoImage; },
               HoldsImage, OwnImage(Slot::Icon));
}

ULONG BRxEntry::GetOpenIcon(const BRxContext&) const {
  return Shown(*this, Slot::OpenIcon,
               [](const BRxExternalAdjustor* a) { return a ? a->GetOpenIconIndex() : kBRxNoImage; }, HoldsImage,
               OwnImage(Slot::OpenIcon));
}

ULONG BRxEntry::GetStateIcon(const BRxContext&) const {
  return Shown(*this, Slot::StateIcon,
               [](const BRxExternalAdjustor* a) { return a ? a->GetStateIconIndex() : kBRxNoImage; }, HoldsImage,
               OwnImage(Slot::StateIcon));
}

ULONG BRxEntry::GetSecondStateIcon(const BRxContext&) const {
  return Shown(*this, Slot::SecondStateIcon,
               [](const BRxExternalAdjustor* a) { return a ? a->GetSecondStateIcon() : kBRxNoImage; }, HoldsImage,
               OwnImage(Slot::SecondStateIcon));
}

std::wstring BRxEntry::GetIconTooltip(const BRxContext&) const {
  return Shown(*this, Slot::Icon,
               [](const BRxExternalAdjustor* a) { return a ? a->GetTooltip() : std::wstring(); }, HoldsText,
               std::wstring());
}

std::wstring BRxEntry::GetStateIconTooltip(const BRxContext&) const {
  return Shown(*this, Slot::StateIcon,
               [](const BRxExternalAdjustor* a) { return a ? a->GetStateTooltip() : std::wstring(); }, HoldsText,
               std::wstring());
}

std::wstring BRxEntry::GetSecondStateIconTooltip(const BRxContext&) const {
  return Shown(*this, Slot::SecondStateIcon,
               [](const BRxExternalAdjustor* a) { return a ? a->GetSecondStateTooltip() : std::wstring(); }, HoldsText,
               std::wstring());
}

// Tells whether the name is attached, not whether an adjustor of that name can be found.
bool BRxEntry::GetExternalAdjustor(const std::wstring& name) const {
  return std::find(m_external.begin(), m_external.end(), name) != m_external.end();
}

// Detaches the name only; a slot that uses the same name keeps it.
bool BRxEntry::RemoveExternalAdjustor(const std::wstring& name) { return std::erase(m_external, name) > 0; }

// True for a strict prefix within the same arrangement: T A starts T A B, but not T A itself. The
// size test also keeps std::equal from reading past the end of the other path.
bool BRxAbsPath::IsOnlyStartOf(const BRxAbsPath& other) const {
  return m_arrangement == other.m_arrangement && m_entries.size() < other.m_entries.size() &&
         std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin());
}

// Entry types and external entries.

namespace {
std::vector<BRxExternalEntryType*>& EntryTypes() {
  // Created on first use and never destroyed, so entry types with static storage can register and
  // unregister in any order across source files, including at program exit.
  static auto* types = new std::vector<BRxExternalEntryType*>;
  return *types;
}
}  // namespace

BRxExternalEntryType::BRxExternalEntryType(std::wstring name) : m_name(std::move(name)) {
  EntryTypes().push_back(this);
}

BRxExternalEntryType::BRxExternalEntryType(std::wstring name, std::wstring first, std::wstring second,
                                           ULONG_PTR bitmap, ULONG_PTR openBitmap, bool firstFlag, bool secondFlag)
    : m_name(std::move(name)),
      m_first(std::move(first)),
      m_second(std::move(second)),
      m_bitmap(bitmap),
      m_openBitmap(openBitmap),
      m_firstFlag(firstFlag),
      m_secondFlag(secondFlag) {
  EntryTypes().push_back(this);
}

// The list does not own the types, so each must take itself out or FromName would read a destroyed
// object.
BRxExternalEntryType::~BRxExternalEntryType() { std::erase(EntryTypes(), this); }

// Names are not checked for uniqueness on registration; among equal names the type registered
// first is returned.
BRxExternalEntryType* BRxExternalEntryType::FromName(const std::wstring& name) {
  for (BRxExternalEntryType* type : EntryTypes())
    if (type->m_name == name) return type;
  return nullptr;
}

// Scans every object in the database, so the cost grows with its size, and the first match wins.
// An empty identifier is refused because it would match any entry that has none.
BRxExternalEntry* BRxExternalEntry::FromIdentifier(const std::wstring& identifier, RSeDatabase* database) {
  if (!database || identifier.empty()) return nullptr;
  for (RSeObject* object : database->Objects()) {
    auto* meta = dynamic_cast<RSeVMeta*>(object);
    // This check is what makes the static_cast below valid; it also accepts types derived from
    // BRxExternalEntry.
    if (!meta || !BRxExternalEntry::s_meta.IsMetaBaseOf(meta->_GetMeta())) continue;
    auto* entry = static_cast<BRxExternalEntry*>(meta);
    if (entry->m_identifier == identifier) return entry;
  }
  return nullptr;
}
