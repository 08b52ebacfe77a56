// A database of the object database: the model data of one document.
//
// Its content is a set of named values. Every write is a change that the transaction manager
// records in the innermost open transaction (RSeTxnMgr), so aborting, undoing and redoing move
// the values back and forth. Destroying a database makes the transaction manager forget it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "rseexception.h"
#include "rsenotifier.h"
#include "utxresult.h"

namespace RSeInternal {
class TxnManager;
}


// Where a database's storage comes from: one segment per database (and the process's transient
// one), over malloc and free. A segment knows the blocks it gave out, so RSe::SegmentOf finds the
// segment an address lies in. A block outlives its segment harmlessly: Free needs only the block.
//
// A segment that belongs to no database (the transient one, one made on its own) holds no editable
// model: IsOutsideEditableModel, the segment's first virtual test, answers true for it.
class RSeDatabase;
class RSeSegment {
 public:
  RSeSegment();
  explicit RSeSegment(RSeDatabase* database) : m_database(database) {}
  virtual ~RSeSegment();
  // The segment's first query: true for a segment of no database (the transient one), and while a
  // test marks it so (objects there refuse reference keys, for one).
  virtual bool IsOutsideEditableModel() const { return m_database == nullptr || m_markedOutside; }
  void MarkOutsideEditableModel(bool outside) { m_markedOutside = outside; }
  // The database the segment belongs to; null for none.
  RSeDatabase* Database() const { return m_database; }
  RSeSegment(const RSeSegment&) = delete;
  RSeSegment& operator=(const RSeSegment&) = delete;

  void* Allocate(size_t bytes);
  // Allocate, but null instead of an exception, and null when the fault point "RSeSegment::New"
  // fails it: where objects that live in a segment are made (placement new over the block).
  void* TryAllocate(size_t bytes) noexcept;
  static void Free(void* block);
  // The blocks of this segment not freed yet.
  size_t Blocks() const;
  // The live segment with a block that holds the address; null for none.
  static RSeSegment* Holding(const void* address);

 private:
  bool m_markedOutside = false;
  RSeDatabase* m_database = nullptr;
};

class RSeDatabase : public RSeSubject {
 public:
  RSeDatabase();
  virtual ~RSeDatabase();
  RSeDatabase(const RSeDatabase&) = delete;
  RSeDatabase& operator=(const RSeDatabase&) = delete;

  // The controlling IUnknown of the document that owns this database, null when none is attached.
  // No reference is added: the document owns the database, not the other way round.
  virtual IUnknown* GetDocumentIUnknown() const { return m_document; }
  void SetDocumentIUnknown(IUnknown* document) { m_document = document; }

  // Writes a value and records the change. An empty key is refused (E_INVALIDARG); fault point
  // "RSeDatabase.SetValue". Logged to "objectdb".
  UTxResult SetValue(const std::wstring& key, const std::wstring& value);
  // A value read from the document's file: stored content, not a change (no transaction, the
  // document stays unmodified, nothing logged).
  void LoadValue(const std::wstring& key, const std::wstring& value) { m_values[key] = value; }
  // The two application class ids a document file records (the second only when asked for).
  // The file's read failure otherwise, with both left as they were.
  static HRESULT GetApplicationClsId(const std::wstring& path, GUID& first, GUID* second);

  // The value of a key; nullopt when the key has none.
  std::optional<std::wstring> GetValue(const std::wstring& key) const;

  // Whoever keeps state of its own beside a value (the browser tree's child lists) is told when an
  // abort, undo or redo puts back a value whose key starts with the prefix: the key and what it
  // holds now. One watcher per owner and prefix; Unwatch drops every one of the owner's.
  using RestoreWatcher = std::function<void(const std::wstring& key, const std::optional<std::wstring>& value)>;
  void WatchRestores(const void* owner, std::wstring prefix, RestoreWatcher watcher);
  void UnwatchRestores(const void* owner);

  // The owner (the controlling IUnknown of its document), as GetDocumentIUnknown.
  IUnknown* GetOwner() const { return m_document; }

  // The modified state of the document over this database: every write (SetValue, and the values
  // put back by abort, undo and redo) sets it; the document sets and clears it.
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }

  // Whether values changed since the last call that cleared the mark (a dirtying classification
  // or not: the mark is the database's, the classification only logged); clear resets the mark.
  bool HasChangesFor(RSeDBCommandClassificationStates classification, bool clear);
  // Marks the document modified for a dirtying classification (RSe::IsConsideredDirty); a
  // non-dirtying one changes nothing. Logged to "objectdb" as "DirtyFor 0x<classification>".
  void DirtyFor(RSeDBCommandClassificationStates classification);
  // The dirtying classifications the document was marked for since it was made (or cleared), those
  // within mask; 0 for none.
  RSeDBCommandClassificationStates GetDirtyClassification(RSeDBCommandClassificationStates mask) const {
    return m_dirtyClassification & mask;
  }
  void ClearDirtyClassification() { m_dirtyClassification = 0; }
  // Records a change of a kind outside the model values (2: the browser's arrangements): the
  // document becomes modified. Logged to "objectdb" as "MarkChanged <kind>".
  void MarkChanged(int kind);

  // The database's own segment.
  RSeSegment* Segment() { return &m_segment; }

  // The objects of this database that references name: ids count up from 1 and are never reused
  // within the database. Null when no live object has the id.
  RSeObject* ObjectById(ULONG id) const;
  // The live objects, by id.
  std::vector<RSeObject*> Objects() const;
  // The live object of some database at that address; null when none is there (an address handed
  // over as an opaque native object may be anything).
  static RSeObject* LiveObjectAt(const void* address);

  // The write guard of a framework request: while one lives, writes to the databases it was given
  // are allowed under their classification. Each database it is given is logged to
  // "objectdb.teflon" as "<database id> 0x<classification> <flag 0|1>" (the first with flag 0;
  // "none" for a guard made without database); its end as "end".
  class Teflon {
   public:
    Teflon(RSeDatabase* database, RSeDBCommandClassificationStates classification);
    ~Teflon();
    Teflon(const Teflon&) = delete;
    Teflon& operator=(const Teflon&) = delete;
    void AddDatabase(RSeDatabase* database, RSeDBCommandClassificationStates classification, bool flag);
    struct Entry {
      RSeDatabase* database;
      RSeDBCommandClassificationStates classification;
      bool flag;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }

   private:
    std::vector<Entry> m_entries;
  };

  // A number that names the database in logs: counts up from 1 over the process, never reused.
  ULONG LogId() const { return m_logId; }
  // The live database of a log id; null once it is gone (references keep ids, never pointers).
  static RSeDatabase* FromLogId(ULONG logId);

 private:
  friend class RSeObject;
  friend class RSe;
  friend class RSeInternal::TxnManager;
  // Puts a value back without recording it (abort, undo, redo).
  void Restore(const std::wstring& key, const std::optional<std::wstring>& value);

  struct Watch {
    const void* owner;
    std::wstring prefix;
    RestoreWatcher watcher;
  };

  IUnknown* m_document = nullptr;
  std::map<std::wstring, std::wstring> m_values;
  std::vector<Watch> m_watches;
  bool m_modified = false;
  bool m_changed = false;
  RSeDBCommandClassificationStates m_dirtyClassification = 0;
  ULONG m_logId;
  ULONG m_nextObjectId = 1;
  std::map<ULONG, RSeObject*> m_objects;
  RSeSegment m_segment{this};
};

// An object of a database that references (and so transcripts) can name by its id. The model
// derives its objects from it; an object joins its database when made and leaves when destroyed.
//
// Its existence can be transacted: MarkCreated records the creation in the innermost open
// transaction (an undo of it takes the object out of existence, the redo brings it back) and Erase
// records a delete. An object never marked exists as long as it lives. Both write the database
// value "rse.exists.<id>" (fault point "RSeDatabase.SetValue"); E_FAIL once the database is gone.
class RSeObject : public RSeSubject {
 public:
  explicit RSeObject(RSeDatabase* database);
  virtual ~RSeObject();
  RSeObject(const RSeObject&) = delete;
  RSeObject& operator=(const RSeObject&) = delete;

  // Null once the database is gone.
  RSeDatabase* Database() const { return m_database; }
  // 0 once the database is gone.
  ULONG RefId() const { return m_id; }

  UTxResult MarkCreated();
  UTxResult Erase();
  // True once erased, or while its transacted creation is undone.
  bool IsErased() const;
  // Loaded unless marked otherwise: a lightweight-resolved document leaves parts of its data on
  // disk (tests mark objects that way).
  bool IsLoaded() const { return m_loaded; }
  void SetLoaded(bool loaded) { m_loaded = loaded; }

 private:
  friend class RSeDatabase;
  friend class RSe;
  std::wstring ExistenceKey() const;
  RSeDatabase* m_database;
  ULONG m_id;
  bool m_transacted = false;
  bool m_loaded = true;
};


// A standard allocator over a segment, for containers whose storage lives in one (null: the
// ordinary heap). Copies share the segment; allocators of different segments never compare equal.
template <class T>
class RSeSegmentAllocator {
 public:
  using value_type = T;
  explicit RSeSegmentAllocator(RSeSegment* segment = nullptr) noexcept : m_segment(segment) {}
  template <class U>
  RSeSegmentAllocator(const RSeSegmentAllocator<U>& other) noexcept : m_segment(other.Segment()) {}
  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(m_segment ? m_segment->Allocate(count * sizeof(T)) : ::operator new(count * sizeof(T)));
  }
  void deallocate(T* block, size_t) noexcept {
    if (m_segment) {
      RSeSegment::Free(block);
    } else {
      ::operator delete(block);
    }
  }
  RSeSegment* Segment() const noexcept { return m_segment; }
  template <class U>
  bool operator==(const RSeSegmentAllocator<U>& other) const noexcept {
    return m_segment == other.Segment();
  }
  template <class U>
  bool operator!=(const RSeSegmentAllocator<U>& other) const noexcept {
    return m_segment != other.Segment();
  }

 private:
  RSeSegment* m_segment;
};

