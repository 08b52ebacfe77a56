/*
 * Keeps one table of the live representations, fills it by reading a document file and the files
 * it references, and answers lookups over it by id, name or position. OpenForContainer starts the
 * recursion, in which OpenTree and OpenReference call each other and share a map of the files
 * already met. Lifetime rests on counts: a reference owns one count on its target unless it is
 * recorded as closing a loop. Construction and destruction change the table and raise a generation
 * number, which tells the cached API list to rebuild.
 */
#include "ufrxrep.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <cwctype>

#include "qzcontrol.h"
#include "qztext.h"
#include "rseevents.h"
#include "rsenotifier.h"
#include "ufrxfactoryrow.h"
#include "ufrxtxedptr.h"

namespace {

bool g_activateEventsDisabled = false;
// Starts at 1 because 0 stands for no representation in FromRepID and in the stored ids.
ULONG g_nextRepId = 1;

// Holds plain pointers without counts: the constructor adds an entry and the destructor takes it
// out, so the order is that of construction.
std::vector<UFRxRep*>& Table() {
  static std::vector<UFRxRep*> table;  // main thread only
  return table;
}
bool g_resolverPromptsDisabled = false;
bool g_resolverAPIEventsDisabled = false;

// Outside Windows a backslash is an ordinary file name character, so separators are converted
// before the path is used.
std::filesystem::path FsPath(const std::wstring& path) {
  std::wstring copy = path;
#ifndef _WIN32
  for (wchar_t& c : copy)
    if (c == L'\\') c = L'/';
  return std::filesystem::path(QzText::ToUtf8(copy));
#else
  return std::filesystem::path(copy);
#endif
}

// The cut keeps the separator: "C:\a\top.x" and "sub\b.x" give "C:\a\sub\b.x". With no separator
// in the first path, the relative one is returned alone.
std::wstring Joined(const std::wstring& folderOf, const std::wstring& relative) {
  size_t slash = folderOf.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? std::wstring() : folderOf.substr(0, slash + 1);
  return folder + relative;
}

HRESULT OpenTree(const std::wstring& path, std::map<std::wstring, UFRxRep*>& opened, std::vector<UFRxRep*>& reading,
                 int depth, UFRxRep** out, bool* loop);

// One reference of the file at path: the API-event resolvers are asked first; without their
// answer the reference's path joined to the referencing file's folder; when that cannot be read,
// the resolvers once more, told that the usual lookup found nothing.
HRESULT OpenReference(const std::wstring& path, const UTxPathLocation& referencing, const RSeDocumentReference& ref,
                      LONG index, std::map<std::wstring, UFRxRep*>& opened, std::vector<UFRxRep*>& reading, int depth,
                      UFRxRep** out, bool* loop) {
  const std::wstring joined = Joined(path, ref.path);
  UTxPath named(joined);
  // Position where the reference's own path begins: for "C:\a\sub\b.x" with "sub\b.x" it is 12 - 7
  // = 5, just after the folder.
  named.SetResolverRelativeStart(joined.size() - ref.path.size());
  UTxPathLocation location(named);
  location.SetResolverRelative(true);
  location.SetInSameLibAsSource(true);
  location.SetCustomField(ref.customField);
  const UTxResolverData data(ref.identity, ref.revision, index, !UTxPath::FileNameIsTalmarisDocument(ref.path));
  UTxPathLocation answer;
  // An answer here is final: if its file cannot be opened, that error is returned and the joined
  // path is not tried.
  if (UTxExternalFileResolver::ResolveReference(location, referencing, &data, false, answer) ==
      UTxExternalFileResolver::kResolved)
    return OpenTree(answer.FilePath(), opened, reading, depth + 1, out, loop);
  const HRESULT hr = OpenTree(joined, opened, reading, depth + 1, out, loop);
  if (SUCCEEDED(hr)) return hr;
  if (UTxExternalFileResolver::ResolveReference(location, referencing, &data, true, answer) ==
      UTxExternalFileResolver::kResolved)
    return OpenTree(answer.FilePath(), opened, reading, depth + 1, out, loop);
  // Without a second answer the caller gets the error of the joined path.
  return hr;
}

// Reads one file and, recursively, what it references; a file met twice is one representation.
// A file read only as a reference (depth above 0) waits for its database until asked.
// A reference back to a file still being read (itself, or one that leads to it) closes a loop: it
// is kept uncounted, or no representation of the loop could ever reach a count of 0.
HRESULT OpenTree(const std::wstring& path, std::map<std::wstring, UFRxRep*>& opened, std::vector<UFRxRep*>& reading,
                 int depth, UFRxRep** out, bool* loop) {
  std::error_code ec;
  std::filesystem::path fs = FsPath(path);
  std::filesystem::path canonical = std::filesystem::weakly_canonical(fs, ec);
#ifdef _WIN32
  // The canonical form makes different spellings of one file share a key; if it cannot be
  // computed, the path as given has to do.
  std::wstring key = ec ? path : canonical.wstring();
#else
  std::wstring key = ec ? path : QzText::FromUtf8(canonical.string());
#endif
  auto it = opened.find(key);
  if (it != opened.end()) {
    *loop = std::find(reading.begin(), reading.end(), it->second) != reading.end();
    // The first parent takes the representation as Create returned it, and a further parent needs
    // a count of its own. If B and C both reference D, D is read under B and gains a count under
    // C.
    if (!*loop) it->second->AddRef();
    *out = it->second;
    return S_OK;
  }
  if (depth > 64) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);  // a reference cycle deeper than any model
  RSeDocumentRecord record;
  HRESULT hr = RSeDocumentFile::Read(path, record);
  if (FAILED(hr)) return hr;
  // From here on the function returns S_OK, so an entry put into the map never has to be
  // withdrawn.
  UFRxRep* rep = UFRxRep::Create(record.documentType, path);
  rep->Record() = record;
  rep->SetLoadedWriteTime(UFRxRep::FileWriteTime(path));
  if (depth > 0) rep->MarkDatabaseNotLoaded();
  // Both entries must exist before the references are followed. Otherwise a file that leads back
  // to itself would not be found and would be read again until the depth limit.
  opened[key] = rep;
  reading.push_back(rep);
  const UTxPathLocation referencing(path);
  for (size_t index = 0; index < record.references.size(); ++index) {
    const RSeDocumentReference& ref = record.references[index];
    UFRxRep* child = nullptr;
    bool closesLoop = false;
    // A reference that cannot be read stays unresolved; the referencing document still opens.
    if (SUCCEEDED(OpenReference(path, referencing, ref, static_cast<LONG>(index), opened, reading, depth, &child,
                                &closesLoop))) {
      if (closesLoop)
        rep->AddLoopReference(child);
      else
        rep->AddReference(child);
    }
  }
  // The list holds just the chain of files now being read. A finished file leaves it, so meeting
  // that file again is plain sharing and not a loop.
  reading.pop_back();
  *out = rep;
  *loop = false;
  return S_OK;
}

}  // namespace

// Compared by ApiList with the value it was built at. Whatever changes the table or the outcome of
// IsSuitableForAPI must raise it, or the old list is served.
uint64_t UFRxRep::s_generation = 0;

UFRxRep::UFRxRep() : m_id(g_nextRepId++) {
  Table().push_back(this);
  ++s_generation;
  QzControl::CountUp("objectdb.reps");
}

UFRxRep::~UFRxRep() {
  // Leaves the table first, because the releases below can destroy other representations, whose
  // destructors walk the table and edit the reference lists found there. This one's list must not
  // change while it is being iterated.
  std::erase(Table(), this);
  ++s_generation;
  // Those that reach this one through an uncounted loop reference forget it.
  for (UFRxRep* other : Table()) {
    if (std::find(other->m_loopReferences.begin(), other->m_loopReferences.end(), this) == other->m_loopReferences.end())
      continue;
    std::erase(other->m_loopReferences, this);
    std::erase(other->m_references, this);
  }
  // Only counted references are given back. If A references B and B loops back to A, destroying A
  // first makes B forget A, then releases A's count on B.
  for (UFRxRep* ref : m_references)
    if (std::find(m_loopReferences.begin(), m_loopReferences.end(), ref) == m_loopReferences.end()) ref->Release();
  if (m_lodFactory) m_lodFactory->Release();
  QzControl::CountDown("objectdb.reps");
}

UFRxRep* UFRxRep::Create(int documentType, std::wstring path) {
  UFRxRep* rep = new UFRxRep;
  rep->m_record.documentType = documentType;
  rep->m_path = std::move(path);
  // The constructor has already raised it, but type and path were set after that.
  ++s_generation;
  return rep;
}

// The result is kept in a local because the count dies with the object. After a return of 0 the
// pointer is no longer valid.
ULONG UFRxRep::Release() {
  ULONG remaining = --m_refs;
  if (remaining == 0) delete this;
  return remaining;
}

// The id of a destroyed representation gives null, as its entry has left the table.
UFRxRep* UFRxRep::FromRepID(ULONG id) {
  if (!id) return nullptr;
  for (UFRxRep* rep : Table())
    if (rep->m_id == id) return rep;
  return nullptr;
}

// Keeps order and duplicates, and adds no counts for the caller.
std::vector<UFRxRep*> UFRxRep::CountedReferences() const {
  std::vector<UFRxRep*> counted;
  for (UFRxRep* ref : m_references)
    if (std::find(m_loopReferences.begin(), m_loopReferences.end(), ref) == m_loopReferences.end())
      counted.push_back(ref);
  return counted;
}

// Stores the id, not the pointer, and keeps nothing alive; once the representation is gone, Get
// returns null instead of a dangling pointer.
void UFRxTxedPtrBase::Set(const UFRxRep* rep) { m_id = rep ? rep->RepID() : 0; }

UFRxRep* UFRxTxedPtrBase::Get() const { return UFRxRep::FromRepID(m_id); }

namespace {

// The references of a document open in the application changed: 0x1002 before, 0x1004 after. A
// representation read only as a reference (no database) tells nobody.
template <class Change>
void ChangeReferences(RSeDatabase* database, Change&& change) {
  if (database) RSeNotifier::NotifyOf(RSeDbRefChangedEvent(RSeDbRefChangedEvent::kRefsChanging, database), RSeNotifier::kBeforeMask);
  change();
  if (database) RSeNotifier::NotifyOf(RSeDbRefChangedEvent(RSeDbRefChangedEvent::kRefsChanged, database), RSeNotifier::kAfterMask);
}

}  // namespace

// Takes over a count the caller already holds; RemoveReference or the destructor gives it back.
void UFRxRep::AddReference(UFRxRep* rep) {
  ChangeReferences(m_database, [&] { m_references.push_back(rep); });
}

// Removes one entry per call, so a target listed twice stays listed once. An unknown or null
// target returns false and sends no event.
bool UFRxRep::RemoveReference(UFRxRep* rep) {
  auto it = std::find(m_references.begin(), m_references.end(), rep);
  if (!rep || it == m_references.end()) return false;
  ChangeReferences(m_database, [&] {
    m_references.erase(std::find(m_references.begin(), m_references.end(), rep));
    auto loop = std::find(m_loopReferences.begin(), m_loopReferences.end(), rep);
    // A loop entry never took a count, so releasing it would drop one that belongs to somebody
    // else.
    if (loop != m_loopReferences.end()) m_loopReferences.erase(loop);
    else rep->Release();
  });
  return true;
}

// Goes into both lists: the first lets RefdReps reach it, the second marks it as uncounted. No
// count is taken and no event is sent.
void UFRxRep::AddLoopReference(UFRxRep* rep) {
  m_references.push_back(rep);
  m_loopReferences.push_back(rep);
}

HRESULT UFRxRep::OpenForContainer(const UTxPathLocation& location, int mode, UFRxRep** rep) {
  if (!rep) return E_INVALIDARG;
  *rep = nullptr;
  // The output is already null here and OpenTree sets it only on success, so a failure leaves
  // null. On success the caller owns the result and must release it.
  if (mode != 4 || location.Path().Path().empty()) return E_INVALIDARG;
  std::map<std::wstring, UFRxRep*> opened;
  std::vector<UFRxRep*> reading;
  bool loop = false;
  HRESULT hr = OpenTree(location.Path().Path(), opened, reading, 0, rep, &loop);
  // The tree holds its own references; the map's were borrowed.
  QzControl::Log("objectdb", "OpenForContainer " + QzText::ToUtf8(location.Path().Path()) +
                                 (SUCCEEDED(hr) ? " ok" : " failed"));
  return hr;
}

void UFRxRep::RefdReps(bool direct, bool indirect, bool loadedOnly, std::vector<UFRxRep*>& reps) const {
  // A stack walked depth first; pushing in reverse makes entries pop in list order. With
  // references B and C, and D under B, asking for direct and indirect gives B, D, C.
  std::vector<const UFRxRep*> pending(m_references.rbegin(), m_references.rend());
  std::vector<const UFRxRep*> seen;
  while (!pending.empty()) {
    const UFRxRep* next = pending.back();
    pending.pop_back();
    // Skipping this representation and those already seen ends the walk on loops and reports a
    // shared one once.
    if (next == this || std::find(seen.begin(), seen.end(), next) != seen.end()) continue;
    seen.push_back(next);
    // Decided by membership, not by route: one reached first through another reference still
    // counts as direct if it is listed here.
    bool isDirect = std::find(m_references.begin(), m_references.end(), next) != m_references.end();
    if (((isDirect && direct) || (!isDirect && indirect)) && (!loadedOnly || next->Component())) {
      // Each reported entry carries a count that the caller must release. The filters limit only
      // what is reported; the walk still descends through entries left out.
      const_cast<UFRxRep*>(next)->AddRef();
      reps.push_back(const_cast<UFRxRep*>(next));
    }
    if (indirect)
      for (auto it = next->m_references.rbegin(); it != next->m_references.rend(); ++it) pending.push_back(*it);
  }
}

void UFRxRep::Struct_Activate(void*) {
  if (QzControl::ShouldFail("UFRxRep::Struct_Activate")) {
    m_defunct = true;
    return;
  }
  m_activated = true;
  // The switch silences the log entry only; the representation is already marked activated.
  if (g_activateEventsDisabled) return;
  QzControl::Log("objectdb", "activate " + QzText::ToUtf8(m_path));
}

bool UFRxRep::Struct_ActivateAPIEventsDisabled() { return g_activateEventsDisabled; }

// Returns true only when the flag changed. A nested caller that asks for the same state gets false
// and so knows the flag is not its own to restore.
bool UFRxRep::Struct_DisableActivateAPIEvents(bool disable) {
  if (g_activateEventsDisabled == disable) return false;
  g_activateEventsDisabled = disable;
  return true;
}

bool UFRxRep::Struct_ResolverPromptsDisabled() { return g_resolverPromptsDisabled; }

bool UFRxRep::Struct_ResolverAPIEventsDisabled() { return g_resolverAPIEventsDisabled; }

void UFRxRep::Struct_DisableResolverAPIEvents(bool disable) {
  g_resolverAPIEventsDisabled = disable;
  QzControl::Log("objectdb", disable ? "DisableResolverAPIEvents true" : "DisableResolverAPIEvents false");
}

void UFRxRep::Struct_DisableResolverPrompts(bool disable) {
  g_resolverPromptsDisabled = disable;
  QzControl::Log("objectdb", disable ? "DisableResolverPrompts true" : "DisableResolverPrompts false");
}

// Returns 0 on error. The clock's epoch depends on the library, so a value is only good for
// comparing with others from here; negative counts wrap to large numbers but keep their order
// among themselves.
ULONGLONG UFRxRep::FileWriteTime(const std::wstring& path) {
  std::error_code ec;
  auto time = std::filesystem::last_write_time(FsPath(path), ec);
  if (ec) return 0;
  return static_cast<ULONGLONG>(time.time_since_epoch().count());
}

// Returns a copy, so the table may change while the caller iterates, but no counts are added to
// keep the entries alive.
std::vector<UFRxRep*> UFRxRep::Reps() { return Table(); }

std::vector<UFRxRep*> UFRxRep::OpenedReps() {
  std::vector<UFRxRep*> opened;
  for (UFRxRep* rep : Table())
    if (rep->Component()) opened.push_back(rep);
  return opened;
}

namespace {
// The representations suitable for the API, in table order, as of one generation of the table.
const std::vector<UFRxRep*>& ApiList() {
  static std::vector<UFRxRep*> list;  // main thread only
  // The largest value differs from the starting generation of 0, so the first call builds the
  // list.
  static uint64_t built = ~uint64_t{0};
  if (built != UFRxRep::Generation()) {
    list.clear();
    for (UFRxRep* rep : Table())
      if (rep->IsSuitableForAPI()) list.push_back(rep);
    built = UFRxRep::Generation();
  }
  return list;
}
}  // namespace

// Copies the cached list, which a later call may rebuild; the argument has no effect.
std::vector<UFRxRep*> UFRxRep::GetRepsForAPI(bool) { return ApiList(); }

LONG UFRxRep::GetRepsForAPICount() { return static_cast<LONG>(ApiList().size()); }

UFRxRep* UFRxRep::GetRepForAPIByIndex(LONG index) {
  const std::vector<UFRxRep*>& list = ApiList();
  // Positions start at 1: with three entries, 1 gives the first, 3 the last, and 0 or 4 gives
  // null.
  if (index < 1 || static_cast<size_t>(index) > list.size()) return nullptr;
  return list[static_cast<size_t>(index) - 1];
}

FWxSceneDoc* UFRxRep::SceneDoc(int) const { return m_sceneDoc; }

namespace {
// Compares unit by unit, with case folding that follows the current C locale. The length check
// keeps the index inside both strings.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}
}  // namespace

// Tests suitability on the live table instead of the cached list; the first match in table order
// wins.
UFRxRep* UFRxRep::GetRepForAPIByName(const std::wstring& name) {
  if (name.empty()) return nullptr;
  for (UFRxRep* rep : Table())
    if (rep->IsSuitableForAPI() && SameIgnoringCase(rep->OpenString(), name)) return rep;
  return nullptr;
}

RSeDatabase* UFRxRep::Database(int loadOption) const {
  // Option 1 sets the flag and logs once while the flag stays set. The result does not depend on
  // it: without a scene document the caller gets null.
  if (loadOption == 1 && !m_databaseLoaded) {
    m_databaseLoaded = true;
    QzControl::Log("objectdb", "load database " + QzText::ToUtf8(m_path));
  }
  return m_sceneDoc ? m_database : nullptr;
}

UFRxRep* UFRxRep::CreateLODMember(UFRxRep* factory, std::wstring modelState) {
  // A member cannot serve as a factory, so the relation is one level deep and LODFactoryRep needs
  // a single step.
  if (!factory || factory->m_lodFactory) return nullptr;
  UFRxRep* member = Create(factory->DocumentType(), factory->FilePath());
  member->m_record = factory->m_record;
  member->m_lodFactory = factory;
  // The member's count keeps its factory alive; the destructor releases it.
  factory->AddRef();
  member->m_modelState = std::move(modelState);
  // For file "a.x" and state "S1" the open string is "a.x<S1>", which tells members of one file
  // apart by name.
  member->m_openString = factory->FilePath() + L"<" + member->m_modelState + L">";
  ++s_generation;
  return member;
}

// True only while a member is alive, since destroyed members leave the table.
bool UFRxRep::IsLODFactoryRep() const {
  for (const UFRxRep* rep : Table())
    if (rep->m_lodFactory == this) return true;
  return false;
}

// A member leads to its factory and any other representation to itself, so the last active id is
// kept in one place for the whole family.
UFRxRep* UFRxDocument::LODFactoryRep() const {
  return const_cast<UFRxRep*>(m_rep->m_lodFactory ? m_rep->m_lodFactory : m_rep);
}

UFRxRep* UFRxDocument::LastActiveLODRep() const {
  ULONG id = LODFactoryRep()->m_lastActive;
  if (!id) return nullptr;
  // Only an id is stored, so a representation destroyed since then gives null.
  for (UFRxRep* rep : Table())
    if (rep->RepID() == id) return rep;
  return nullptr;
}

void UFRxDocument::SetLastActiveRepID(ULONG id) { LODFactoryRep()->m_lastActive = id; }

UFRxFactoryRow::UFRxFactoryRow(const UFRxRep* member) {
  // A null member leaves the row as its fields were initialized.
  if (!member) return;
  m_name = member->ModelStateName();
  m_path = member->OpenString();
  m_field = member->ModelStateName();
}

std::wstring UFRxRep::OpenPhysicalString() const {
  UTxPath physical(m_path, UTxPath::kInputName);
  // The file comes from the stored path and only the representation name from the open string; if
  // that name is empty, nothing is added.
  const std::wstring rep = UTxPath(OpenString(), UTxPath::kInputName).RepName();
  if (!rep.empty()) physical.SetRep(rep);
  return physical.Path();
}
