// A model object together with the occurrence path through which it is reached.
//
// The object part is an FBxObject wrapper: a model-data object (RDxFBxObject, major type 2), sketch
// geometry with its sketch occurrence path (RDxFBxSketchOccPathObject), a kernel entity
// (MIxFBxObject, major type 3), an occurrence (FBxOccurrenceObject) or something known only by its
// id (FBxIDedObject; by an integer or string id in a representation: fbxintidobject.h,
// fbxstridobject.h). Wrappers name their target by database, model and id and look it up when
// asked, so a pathed object kept after its document closed answers null instead of dangling.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rseref.h"

class BRxAbsPath;
class FBxIDedObject;
class FBxModel;
class FBxStrIDObject;
class FBxPathedObject;
class ENTITY;
using MIxEntity = ENTITY;  // the kernel entity of fbxmodel.h
class RDxObject;
class RSeDatabase;

// What the pathed object holds. Selections (UTxSelection::Generate) and API objects are chosen by it.
enum class FBxObjectKind {
  ModelObject,       // an object of the database's model (model data, kernel entities, occurrences)
  IdentifiedObject,  // something known only by its id (a browser entry, a component definition)
};

// Major types of the wrappers.
inline constexpr LONG kFBxModelDataMajorType = 2;
inline constexpr LONG kFBxKernelMajorType = 3;
inline constexpr LONG kFBxOccurrenceMajorType = 4;
inline constexpr LONG kFBxIdentifiedMajorType = 5;
inline constexpr LONG kFBxBrowserMajorType = 6;

class FBxObject {
 public:
  virtual ~FBxObject() = default;

  virtual LONG MajorType() const = 0;
  virtual FBxObjectKind Kind() const { return FBxObjectKind::ModelObject; }
  // The database the object lives in (not dereferenced here; null for none).
  RSeDatabase* Database() const { return m_database; }
  // Its identity within the database: the object's reference id, a kernel entity's kernel id, an
  // occurrence's id.
  ULONG Id() const { return m_id; }
  // A display name; empty when the target is gone.
  virtual std::wstring Name() const { return std::wstring(); }
  virtual bool Equals(const FBxObject& other) const;
  virtual std::unique_ptr<FBxObject> Clone() const = 0;

  // The database holding the pathed object; null for an empty one.
  static RSeDatabase* Database(const FBxPathedObject& object);
  // The major type of the pathed object's wrapper; 0 for an empty one.
  static LONG MajorType(const FBxPathedObject& object);
  // The pathed object's wrapper; null for an empty one.
  static const FBxObject* RDxObj(const FBxPathedObject& object);
  // The wrapper as an identified object; null when it is none.
  static const FBxIDedObject* FBxIDedObj(const FBxPathedObject& object);
  // The wrapper as an object known by a string id (fbxstridobject.h); null when it is none.
  static const FBxStrIDObject* FBxStrIDObj(const FBxPathedObject& object);
  // The object type code: a model-data object's (RDxObject::ObjectType, 0 once it is gone), an
  // identified object's (by id, integer id or string id); 0 for anything else.
  static LONG Type(const FBxPathedObject& object);

 protected:
  // model: the serial of the model the target belongs to (0: look the model up by database).
  FBxObject(RSeDatabase* database, ULONG model, ULONG id) : m_database(database), m_model(model), m_id(id) {}
  // The live model of the target; null when it is gone.
  FBxModel* Model() const;

  RSeDatabase* m_database;
  ULONG m_model;
  ULONG m_id;
};

// A model-data object, by its database reference.
class RDxFBxObject : public FBxObject {
 public:
  explicit RDxFBxObject(const RDxObject* object);
  // An object known by database and reference id (looked up in that database's model).
  RDxFBxObject(RSeDatabase* database, ULONG id);

  LONG MajorType() const override { return kFBxModelDataMajorType; }
  // The object; null when it is gone or the database has no model object of that id.
  const RDxObject* Object() const;
  std::wstring Name() const override;
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<RDxFBxObject>(*this); }
};

// Sketch geometry seen through sketch blocks: the geometry and the rigid-set instances (reference
// ids in the geometry's database) from the outermost in.
class RDxFBxSketchOccPathObject : public RDxFBxObject {
 public:
  RDxFBxSketchOccPathObject(const RDxObject* geometry, std::vector<const RDxObject*> path);

  // The rigid-set instances that are still there, in order.
  std::vector<const RDxObject*> SketchOccPath() const;
  const std::vector<ULONG>& SketchOccPathIds() const { return m_path; }
  bool Equals(const FBxObject& other) const override;
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<RDxFBxSketchOccPathObject>(*this); }

 private:
  std::vector<ULONG> m_path;
};

// A kernel entity (body, face, edge, vertex), by its kernel id in its model.
class MIxFBxObject : public FBxObject {
 public:
  explicit MIxFBxObject(const MIxEntity* entity);

  LONG MajorType() const override { return kFBxKernelMajorType; }
  // The entity; null when its model is gone.
  const MIxEntity* Entity() const;
  std::wstring Name() const override;
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<MIxFBxObject>(*this); }
};

// An occurrence of an assembly: the pathed object's path names it, its id is the last one there.
class FBxOccurrenceObject : public FBxObject {
 public:
  FBxOccurrenceObject(RSeDatabase* root, ULONG id) : FBxObject(root, 0, id) {}
  LONG MajorType() const override { return kFBxOccurrenceMajorType; }
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<FBxOccurrenceObject>(*this); }
};

// Something known only by its id, with an object type code (0: without type).
class FBxIDedObject : public FBxObject {
 public:
  FBxIDedObject(RSeDatabase* database, ULONG id, ULONG type = 0) : FBxObject(database, 0, id), m_type(type) {}
  LONG MajorType() const override { return kFBxIdentifiedMajorType; }
  FBxObjectKind Kind() const override { return FBxObjectKind::IdentifiedObject; }
  ULONG Type() const { return m_type; }
  // A transacted reference to the database object of that id (empty when there is none).
  RSeFatTransactedRefBase IDedObjectRef() const;
  bool Equals(const FBxObject& other) const override;
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<FBxIDedObject>(*this); }

 private:
  ULONG m_type;
};

// A browser path (a folder of the browser): its arrangement and entries by reference, with the
// object type its API object reports. The database is the last entry's (the path's document);
// Id is that entry's object id.
class BRxFBxObject : public FBxObject {
 public:
  BRxFBxObject(const BRxAbsPath& path, ULONG type);

  LONG MajorType() const override { return kFBxBrowserMajorType; }
  FBxObjectKind Kind() const override { return FBxObjectKind::IdentifiedObject; }
  ULONG Type() const { return m_type; }
  // The path now; false (path emptied) when the arrangement or an entry is gone.
  bool GetPath(BRxAbsPath& path) const;
  bool Equals(const FBxObject& other) const override;
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<BRxFBxObject>(*this); }

 private:
  RSeFatTransactedRefBase m_arrangement;
  std::vector<RSeFatTransactedRefBase> m_entries;
  ULONG m_type;
};

// An occurrence path: the document it starts in and the occurrence ids from there down.
class FBxPath {
 public:
  FBxPath() = default;
  FBxPath(RSeDatabase* start, std::vector<ULONG> ids) : m_start(start), m_ids(std::move(ids)) {}

  // The top document's database (not dereferenced here; null when the path's start is unknown).
  RSeDatabase* Start() const { return m_start; }
  const std::vector<ULONG>& Ids() const { return m_ids; }
  bool IsEmpty() const { return m_ids.empty(); }
  bool operator==(const FBxPath&) const = default;

 private:
  RSeDatabase* m_start = nullptr;
  std::vector<ULONG> m_ids;
};

class FBxPathedObject {
 public:
  // Empty: no object, no path.
  FBxPathedObject() = default;
  FBxPathedObject(const FBxObject& object, FBxPath path = {}) : m_object(object.Clone()), m_path(std::move(path)) {}
  // An object known by database and id: a model-data object, or with IdentifiedObject an
  // FBxIDedObject; the path's start is left unknown.
  FBxPathedObject(RSeDatabase* database, ULONG objectId, std::vector<ULONG> occurrencePath = {},
                  FBxObjectKind kind = FBxObjectKind::ModelObject);
  FBxPathedObject(const FBxPathedObject& other)
      : m_object(other.m_object ? other.m_object->Clone() : nullptr), m_path(other.m_path) {}
  FBxPathedObject(FBxPathedObject&&) noexcept = default;
  FBxPathedObject& operator=(const FBxPathedObject& other) {
    if (this != &other) *this = FBxPathedObject(other);
    return *this;
  }
  FBxPathedObject& operator=(FBxPathedObject&&) noexcept = default;

  bool IsEmpty() const { return !m_object || !m_object->Database(); }
  const FBxObject* Object() const { return m_object.get(); }
  RSeDatabase* Database() const { return m_object ? m_object->Database() : nullptr; }
  ULONG ObjectId() const { return m_object ? m_object->Id() : 0; }
  const FBxPath& Path() const { return m_path; }
  // Occurrence ids from the top document down to the object's own document.
  const std::vector<ULONG>& OccurrencePath() const { return m_path.Ids(); }
  FBxObjectKind Kind() const { return m_object ? m_object->Kind() : FBxObjectKind::ModelObject; }

  bool operator==(const FBxPathedObject& other) const;

 private:
  std::unique_ptr<FBxObject> m_object;
  FBxPath m_path;
};
