// References to database objects. A reference names its target by database (log id) and object id,
// never by pointer, so it answers null instead of dangling once the object or its database is gone,
// once the object is erased, or while its transacted creation is undone; a redo brings it back.
#pragma once

#include <windows.h>

#include "rsedatabase.h"

// The inner reference: what a transacted reference holds.
class RSeIRef {
 public:
  RSeIRef() = default;
  explicit RSeIRef(const RSeObject* object)
      : m_database(object && object->Database() ? object->Database()->LogId() : 0), m_id(object ? object->RefId() : 0) {}

  // The object; null when gone, erased or not created (as things stand in the current transaction).
  RSeObject* GetTarget() const {
    RSeDatabase* database = RSeDatabase::FromLogId(m_database);
    RSeObject* object = database ? database->ObjectById(m_id) : nullptr;
    return object && !object->IsErased() ? object : nullptr;
  }
  bool IsErased() const { return !GetTarget(); }
  bool IsNull() const { return m_id == 0; }
  // The database it points into (its log id) and the object's id there.
  ULONG DatabaseId() const { return m_database; }
  ULONG ObjID() const { return m_id; }
  bool operator==(const RSeIRef&) const = default;

 private:
  ULONG m_database = 0;
  ULONG m_id = 0;
};

class RSeRefBase {
 public:
  RSeRefBase() = default;
  explicit RSeRefBase(const RSeObject* object) : m_ref(object) {}
  RSeObject* GetTarget() const { return m_ref.GetTarget(); }
  void Set(const RSeObject* object) { m_ref = RSeIRef(object); }
  // A target that exists and is loaded.
  bool IsLoaded() const {
    const RSeObject* target = GetTarget();
    return target && target->IsLoaded();
  }
  bool operator==(const RSeRefBase&) const = default;

 protected:
  RSeIRef m_ref;
};

// A typed reference: set only from a T, so its target (when there is one) is a T. Empty (null)
// when never set or once its object or database is gone.
template <class T>
class RSeRef : public RSeRefBase {
 public:
  RSeRef() = default;
  explicit RSeRef(const T* object) : RSeRefBase(object) {}
  T* GetTarget() const { return static_cast<T*>(RSeRefBase::GetTarget()); }
  bool IsEmpty() const { return GetTarget() == nullptr; }
};

class RSeFatTransactedRefBase : public RSeRefBase {
 public:
  using RSeRefBase::RSeRefBase;
  // The inner reference; null for a reference never set. Null or erased: the object is gone.
  const RSeIRef* IRef() const { return m_ref.IsNull() ? nullptr : &m_ref; }
  // Valid (ever set) and with a live target.
  bool HasTarget() const { return GetTarget() != nullptr; }
  // The target as reading it from its database gives it (null for none). A target that cannot be
  // read throws UTxException: the fault point "RSeRef::Resolve" stands for that.
  RSeObject* Resolve() const;
  ULONG ObjID() const { return m_ref.ObjID(); }
  // The database's order of references: the database the reference points into, then the object id.
  bool operator<(const RSeFatTransactedRefBase& other) const {
    if (m_ref.DatabaseId() != other.m_ref.DatabaseId()) return m_ref.DatabaseId() < other.m_ref.DatabaseId();
    return m_ref.ObjID() < other.m_ref.ObjID();
  }
  // The reference's state word: bit 3 (kErased) once its object is erased; nothing above bit 11.
  static constexpr ULONG kErased = 0x8;
  ULONG State() const { return !m_ref.IsNull() && m_ref.IsErased() ? kErased : 0; }
};
