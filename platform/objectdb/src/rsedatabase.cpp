// The database's change marks, its objects and the write guard of framework requests.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "qzcontrol.h"
#include "rsedatabase.h"
#include "rsevmeta.h"

namespace {

std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

// The classification goes only to the log; the answer comes from m_changed alone. It is read
// before the clear, so a caller that passes clear still learns of the change, and the next call
// returns false unless something sets the mark again.
bool RSeDatabase::HasChangesFor(RSeDBCommandClassificationStates classification, bool clear) {
  const bool changed = m_changed;
  if (clear) m_changed = false;
  QzControl::Log("objectdb", "HasChangesFor " + Hex(classification) + (changed ? " 1" : " 0"));
  return changed;
}

// Bits 0x20000 and 0x4 do not count as changes (RSe::IsConsideredDirty masks them): 0x20004 is
// logged and dropped, while 0x5 leaves 0x1 after the mask, so the whole 0x5 is added to
// m_dirtyClassification.
void RSeDatabase::DirtyFor(RSeDBCommandClassificationStates classification) {
  QzControl::Log("objectdb", "DirtyFor " + Hex(classification));
  if (!RSe::IsConsideredDirty(classification)) return;
  m_modified = true;
  m_dirtyClassification |= classification;
}

void RSeDatabase::MarkChanged(int kind) {
  QzControl::Log("objectdb", "MarkChanged " + std::to_string(kind));
  m_modified = true;
}

// Detaches the object from its database ahead of its destruction. With m_database null the
// destructor skips its own erase, and ObjectById no longer finds the old id.
void RSe::NotifyOfDelete(RSeObject* object) {
  if (!object || !object->m_database) return;
  object->m_database->m_objects.erase(object->m_id);
  object->m_database = nullptr;
  object->m_id = 0;
}

std::vector<RSeObject*> RSeDatabase::Objects() const {
  std::vector<RSeObject*> objects;
  objects.reserve(m_objects.size());
  for (const auto& [id, object] : m_objects) objects.push_back(object);
  return objects;
}

RSeObject* RSeDatabase::ObjectById(ULONG id) const {
  auto it = m_objects.find(id);
  return it == m_objects.end() ? nullptr : it->second;
}

// An object without a database keeps id 0 and is listed nowhere; otherwise it takes the next
// number of the database's counter, which is its key in m_objects.
RSeObject::RSeObject(RSeDatabase* database) : m_database(database), m_id(0) {
  if (!m_database) return;
  m_id = m_database->m_nextObjectId++;
  m_database->m_objects[m_id] = this;
}

RSeObject::~RSeObject() {
  if (m_database) m_database->m_objects.erase(m_id);
}

std::wstring RSeObject::ExistenceKey() const { return L"rse.exists." + std::to_wstring(m_id); }

// m_transacted is set only once the write succeeds, so a failed first write leaves IsErased
// answering false without asking the database.
UTxResult RSeObject::MarkCreated() {
  if (!m_database) return UTxResult(E_FAIL);
  UTxResult result = m_database->SetValue(ExistenceKey(), L"1");
  if (result.IsSuccess()) m_transacted = true;
  return result;
}

UTxResult RSeObject::Erase() {
  if (!m_database) return UTxResult(E_FAIL);
  // An object never marked existed all along: that is what undoing the erase goes back to.
  if (!m_transacted && !m_database->GetValue(ExistenceKey())) m_database->LoadValue(ExistenceKey(), L"1");
  UTxResult result = m_database->SetValue(ExistenceKey(), L"0");
  if (result.IsSuccess()) m_transacted = true;
  return result;
}

bool RSeObject::IsErased() const {
  if (!m_transacted) return false;
  if (!m_database) return true;
  // A missing value counts as erased, like any value but "1"; an object that was never marked does
  // not get this far.
  const std::optional<std::wstring> value = m_database->GetValue(ExistenceKey());
  return !value || *value != L"1";
}

RSeDatabase::Teflon::Teflon(RSeDatabase* database, RSeDBCommandClassificationStates classification) {
  if (database)
    AddDatabase(database, classification, false);
  else
    QzControl::Log("objectdb.teflon", "none " + Hex(classification));
}

RSeDatabase::Teflon::~Teflon() { QzControl::Log("objectdb.teflon", "end"); }

void RSeDatabase::Teflon::AddDatabase(RSeDatabase* database, RSeDBCommandClassificationStates classification,
                                      bool flag) {
  if (!database) return;
  m_entries.push_back({database, classification, flag});
  QzControl::Log("objectdb.teflon",
                 std::to_string(database->LogId()) + " " + Hex(classification) + (flag ? " 1" : " 0"));
}

namespace {

struct SegmentBlock {
  size_t bytes;
  RSeSegment* segment;  // null once its segment is gone
};

// Every segment block by its start; made on first use and kept, as blocks may be freed late.
std::map<const char*, SegmentBlock>& SegmentBlocks() {
  static auto* blocks = new std::map<const char*, SegmentBlock>;
  return *blocks;
}

}  // namespace

RSeSegment::RSeSegment() = default;

RSeSegment::~RSeSegment() {
  // Blocks may outlive their segment: only the owner is cleared, and the memory stays until Free.
  for (auto& [start, block] : SegmentBlocks())
    if (block.segment == this) block.segment = nullptr;
}

void* RSeSegment::Allocate(size_t bytes) {
  // One byte at least, so that the block's start lies inside its range and Holding can find it.
  if (!bytes) bytes = 1;
  void* block = std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  // Adding the map entry can throw too; the block is then freed, as nobody else knows of it.
  try {
    SegmentBlocks()[static_cast<const char*>(block)] = {bytes, this};
  } catch (...) {
    std::free(block);
    throw;
  }
  return block;
}

void* RSeSegment::TryAllocate(size_t bytes) noexcept {
  if (QzControl::ShouldFail("RSeSegment::New")) return nullptr;
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}

void RSeSegment::Free(void* block) {
  if (!block) return;
  SegmentBlocks().erase(static_cast<const char*>(block));
  std::free(block);
}

size_t RSeSegment::Blocks() const {
  size_t count = 0;
  for (const auto& [start, block] : SegmentBlocks())
    if (block.segment == this) ++count;
  return count;
}

// upper_bound gives the first block starting after the address, so the one before it is the only
// candidate. For a block of 16 bytes starting at 1000, address 1015 yields its segment and 1016
// yields null.
RSeSegment* RSeSegment::Holding(const void* address) {
  if (!address) return nullptr;
  const auto* at = static_cast<const char*>(address);
  auto& blocks = SegmentBlocks();
  auto found = blocks.upper_bound(at);
  if (found == blocks.begin()) return nullptr;
  --found;
  return at < found->first + found->second.bytes ? found->second.segment : nullptr;
}

bool RSe::IsConsideredDirty(RSeDBCommandClassificationStates classification) {
  return (classification & ~static_cast<RSeDBCommandClassificationStates>(0x20004)) != 0;
}

RSeDatabase* RSe::DatabaseOf(const RSeObject* object) { return object ? object->Database() : nullptr; }

RSeSegment* RSe::SegmentOf(const void* object) { return RSeSegment::Holding(object); }

RSeSegment* RSe::TransientSegment(int) {
  static RSeSegment segment;
  return &segment;
}

const RSeMetaType RSeVMeta::s_meta("RSeVMeta", nullptr);
