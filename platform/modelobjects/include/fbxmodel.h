// The model of one document: model-data objects, bodies with their kernel entities, the component,
// an active weldment and simulation, the part, and an assembly's occurrences.
//
// Every database has at most one model (FBxModel::Of makes it empty on first use). Model-data
// objects are database objects (RSeObject): the database gives their reference ids, counting up in
// the order they are made (the model's own anchor takes one first). Kernel entities are numbered
// by the stand-in kernel, per model from 1, in the order made: a kernel body, then its faces, edges
// and vertices. Occurrence ids are given by whoever builds the model and are unique per document.
//
// A model is built by tests through the Add/Set calls or read from the "model" key of a document
// file (LoadFromFile):
//
//   "model": {
//     "objects": [{"kind": "object" | "geometry2" | "picture" | "string" | "rigidSetInstance",
//                  "name": "Line1", "objectType": 0}],           (name and objectType optional)
//     "bodies": [{"name": "Solid1", "kernelBodies": [{"faces": 6, "edges": 12, "vertices": 8}],
//                 "range": [[0, 0, 0], [10, 5, 2]]}],         (optional: its box, low then high corner)
//     "component": {"definition": true, "bodies": [0]},           (indexes into "bodies")
//     "weldment": {"bodies": [1, 2]},                             (exactly two: the weld bodies)
//     "simulation": {"bodies": [3]},                              (the bodies it accepts)
//     "part": {"definition": true},
//     "occurrences": [{"id": 3, "name": "Sub:1", "document": "sub.zaf"}]   (relative to the file)
//   }
//
// Every key is optional. Objects are made in file order, then bodies.
#pragma once

#include <windows.h>

#include "bvgegeometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rdxnode.h"
#include "rsedatabase.h"
#include "ufrxrep.h"

class FBxModel;
class FBxOccurrence;
class RDxBody;
class RDxPlanarSketch;

enum class MIxEntityKind { Body, Face, Edge, Vertex };

class BODY;

// An entity of the stand-in modeling kernel (MIxEntity): a kernel body (BODY) or one of the faces,
// edges and vertices it owns.
class ENTITY {
 public:
  ENTITY(const ENTITY&) = delete;
  ENTITY& operator=(const ENTITY&) = delete;
  virtual ~ENTITY() = default;

  MIxEntityKind Kind() const { return m_kind; }
  // The id the kernel gave it, unique in its model.
  ULONG KernelId() const { return m_kernelId; }
  // The kernel body it belongs to (itself for a body).
  const BODY* KernelBody() const;
  // The model body whose kernel body it is part of.
  const RDxBody* ModelBody() const { return m_modelBody; }
  // The model (the kernel's partition) it belongs to.
  FBxModel* Partition() const { return m_model; }

 protected:
  friend class FBxModel;
  ENTITY(FBxModel* model, const RDxBody* modelBody, const BODY* body, MIxEntityKind kind, ULONG id)
      : m_model(model), m_modelBody(modelBody), m_body(body), m_kind(kind), m_kernelId(id) {}

 private:
  FBxModel* m_model;
  const RDxBody* m_modelBody;
  const BODY* m_body;
  MIxEntityKind m_kind;
  ULONG m_kernelId;
};
using MIxEntity = ENTITY;

class BODY : public ENTITY {
 public:
  // Its faces, edges and vertices in the order made.
  const std::vector<const ENTITY*>& Parts() const { return m_parts; }

 private:
  friend class FBxModel;
  BODY(FBxModel* model, const RDxBody* modelBody, ULONG id)
      : ENTITY(model, modelBody, nullptr, MIxEntityKind::Body, id) {}
  std::vector<const ENTITY*> m_parts;
};

inline const BODY* ENTITY::KernelBody() const { return m_body ? m_body : static_cast<const BODY*>(this); }

// The kernel's queries.
namespace mix {
FBxModel* PartitionOf(const MIxEntity* entity);
// The kernel id of the entity's kernel body; 0 for null.
ULONG GetBodyId(const MIxEntity* entity);
// The kernel id of any entity; 0 for null.
ULONG GetEntityId(const MIxEntity* entity);
bool is_BODY(const MIxEntity* entity);
bool is_FACE(const MIxEntity* entity);
bool is_EDGE(const MIxEntity* entity);
bool is_VERTEX(const MIxEntity* entity);
// The entity of that kernel id among the given kernel bodies and their parts; null when none is.
const MIxEntity* FindEntity(const std::vector<const BODY*>& bodies, ULONG kernelId);
}  // namespace mix

enum class RDxObjectKind {
  Object,                    // model data of no particular kind
  Geometry2,                 // sketch geometry
  Picture,                   // a sketch picture
  String,                    // sketch text
  RigidSetInstance,          // a sketch block instance (RDxRigidSetInstance2, a node): what sketch
                             // occurrence paths go through
  Body,                      // a model body (RDxBody)
  ComponentInstance,         // the node of an occurrence (RDxComponentInstance)
  DeselTableNode,            // the node of a table of rows (RDxDeselTableNode)
  Node,                      // any other node of the model (RDxModelNode)
  PlanarSketch,              // a sketch (RDxPlanarSketch)
  ComponentPatternElement,   // an element of a component pattern
  BrowserFolder,             // a folder of the browser
  SketchRigidSetDefsFolder,  // a sketch's folder of block definitions
  Part,                      // a part (RDxPart): the part document's own, or its flat pattern
};

// A model-data object: a database object of a model.
class RDxObject : public RSeObject {
 public:
  RDxObjectKind Kind() const { return m_kind; }
  const std::wstring& Name() const { return m_name; }
  // The object type code its API object reports (0: none given).
  ULONG ObjectType() const { return m_type; }
  FBxModel* Model() const { return m_model; }
  // The object as a node of the model; null when it is none.
  const RDxNode* AsNode() const;
  // Geometry, pictures and text of sketches: the objects that carry sketch occurrence paths.
  bool IsSketchGeometry() const {
    return m_kind == RDxObjectKind::Geometry2 || m_kind == RDxObjectKind::Picture || m_kind == RDxObjectKind::String;
  }
  // A named value of the object, kept as a value of its database (so an undo puts it back). While
  // a change runs on the database, a write that changes it is told as entity event 3 before and
  // after (its one record named after the value, holding the new one). An empty name is refused
  // (E_INVALIDARG), as is an object whose database is gone (E_FAIL); the database's own failures
  // come back as they are, with the after half not told.
  UTxResult SetValue(const std::wstring& name, const std::wstring& value);
  std::optional<std::wstring> GetValue(const std::wstring& name) const;

 protected:
  friend class FBxModel;
  RDxObject(FBxModel* model, RDxObjectKind kind, std::wstring name, ULONG type);

 private:
  FBxModel* m_model;
  RDxObjectKind m_kind;
  std::wstring m_name;
  ULONG m_type;
};

// A model body and its kernel bodies.
class RDxBody : public RDxObject {
 public:
  const std::vector<const BODY*>& KernelBodies() const { return m_kernelBodies; }
  // Null when it has none.
  const BODY* FirstKernelBody() const { return m_kernelBodies.empty() ? nullptr : m_kernelBodies.front(); }
  bool HasKernelBody(ULONG kernelBodyId) const;
  // The body's box in model coordinates, when it has one.
  struct Range {
    BvGePoint3d low;
    BvGePoint3d high;
  };
  const std::optional<Range>& GetRange() const { return m_range; }

 private:
  friend class FBxModel;
  RDxBody(FBxModel* model, std::wstring name) : RDxObject(model, RDxObjectKind::Body, std::move(name), 0) {}
  std::vector<const BODY*> m_kernelBodies;
  std::optional<Range> m_range;
};

// A model object that is a node of the model: its node (RDxNode) holds the object itself, and the
// node's kind is the object's type code.
class RDxModelNode : public RDxObject, public RDxNode {
 protected:
  friend class FBxModel;
  RDxModelNode(FBxModel* model, RDxObjectKind kind, std::wstring name, ULONG type)
      : RDxObject(model, kind, std::move(name), type), RDxNode(this, static_cast<LONG>(type), this) {}
};

// The node of an occurrence of the model: the occurrence's id, and the instance of the component it
// places (the model's occurrence of that id), which every component instance of it shares.
class RDxComponentInstance : public RDxModelNode {
 public:
  ULONG GetId() const { return m_id; }
  // Null when the model has no occurrence of that id.
  const FBxOccurrence* GetUFRxInstance() const;

 private:
  friend class FBxModel;
  RDxComponentInstance(FBxModel* model, ULONG id, std::wstring name, ULONG type)
      : RDxModelNode(model, RDxObjectKind::ComponentInstance, std::move(name), type), m_id(id) {}
  ULONG m_id;
};

// A sketch block instance: a node, lying in a planar sketch (or in none).
class RDxRigidSetInstance2 : public RDxModelNode {
 public:
  // Null when it lies in none, or that sketch is gone.
  const RDxPlanarSketch* GetPlanarSketch() const;

 private:
  friend class FBxModel;
  using RDxModelNode::RDxModelNode;
  ULONG m_sketch = 0;  // the sketch's reference id
};

// The node of a table of rows (part or assembly table); its rows are browser entries.
class RDxDeselTableNode : public RDxModelNode {
 private:
  friend class FBxModel;
  using RDxModelNode::RDxModelNode;
};

// A part of the model, with its kind code: the part itself (the part document's component, which
// document support position 37 hands out) or, in a sheet-metal part, its flat pattern.
class RDxPart : public RDxObject, public RDxComponent {
 public:
  static constexpr ULONG kPartKind = 0x09001D00;
  static constexpr ULONG kFlatPatternKind = 0x09001E00;
  ULONG KindCode() const { return m_kindCode; }

 private:
  friend class FBxModel;
  RDxPart(FBxModel* model, ULONG kindCode, std::wstring name, UFRxRep* rep)
      : RDxObject(model, RDxObjectKind::Part, std::move(name), 0), RDxComponent(rep), m_kindCode(kindCode) {}
  ULONG m_kindCode;
};

// A user folder of the model (kind BrowserFolder, made by AddObject of that kind or
// AddUserFolder): a node whose members are what the browser shows under its entry. Its name is
// the model value "name" once renamed, so an undo gives the name before back.
class RDxUserFolder : public RDxModelNode {
 public:
  std::wstring GetFolderName() const;
  // A change of the model; an empty name is refused (E_INVALIDARG), as is an object whose database
  // is gone (E_FAIL).
  UTxResult Rename(const std::wstring& name);
  // The object as a user folder; null when it is none.
  static const RDxUserFolder* Cast(const RSeObject* object) { return dynamic_cast<const RDxUserFolder*>(object); }

 private:
  friend class FBxModel;
  using RDxModelNode::RDxModelNode;
};

// A set of bodies of the model with the lookups the change references make.
class FBxBodySet {
 public:
  const std::vector<const RDxBody*>& Bodies() const { return m_bodies; }
  bool Holds(const RDxBody* body) const;
  // The body one of whose kernel bodies has that id; null when none.
  const RDxBody* BodyWithKernelId(ULONG kernelBodyId) const;
  // The kernel bodies of all the set's bodies.
  std::vector<const BODY*> KernelBodies() const;
  // The kernel bodies of body when the set holds it; false (nothing added) otherwise.
  bool GetBodies(const RDxBody* body, std::vector<const BODY*>& kernelBodies) const;

 protected:
  friend class FBxModel;
  std::vector<const RDxBody*> m_bodies;
};

// The document's component: its bodies, and whether it has a component definition.
class FBxComponent : public FBxBodySet {
 public:
  bool HasDefinition() const { return m_definition; }

 private:
  friend class FBxModel;
  bool m_definition = true;
};

// An active weldment: its two weld bodies.
class FBxWeldment : public FBxBodySet {
 public:
  const RDxBody* WeldBody(int index) const { return index >= 0 && index < 2 ? m_bodies[index] : nullptr; }
};

// An active simulation: the bodies it accepts.
class FBxSimulation : public FBxBodySet {
 public:
  bool Accepts(const RDxBody* body) const { return Holds(body); }
};

// The document's part: every body of the model.
class FBxPart {
 public:
  bool HasDefinition() const { return m_definition; }
  // The model body the entity belongs to, when it is of this part's model; null otherwise.
  const RDxBody* GetBody(const MIxEntity* entity) const;
  // The kernel bodies of body when it is of this part's model; false otherwise.
  bool GetBodies(const RDxBody* body, std::vector<const BODY*>& kernelBodies) const;

 private:
  friend class FBxModel;
  FBxModel* m_model = nullptr;
  bool m_definition = true;
};

// An occurrence of an assembly: an id and the document it places.
class FBxOccurrence {
 public:
  ULONG Id() const { return m_id; }
  const std::wstring& Name() const { return m_name; }
  // The model of the placed document; null when that document is not loaded.
  FBxModel* Definition() const;

 private:
  friend class FBxModel;
  ULONG m_id = 0;
  std::wstring m_name;
  ULONG m_definitionSerial = 0;   // set when built with a model
  std::wstring m_definitionPath;  // set when read from a file: the placed file's full path
};

class FBxModel {
 public:
  FBxModel(const FBxModel&) = delete;
  FBxModel& operator=(const FBxModel&) = delete;
  ~FBxModel();

  // The database's model, made empty on first use; null for null.
  static FBxModel* Of(RSeDatabase* database);
  // The database's model; null when it has none or the database is gone. The pointer is only
  // compared, never dereferenced, so a stale one is safe.
  static FBxModel* Find(const RSeDatabase* database);
  // The live model of that serial; null when it is gone.
  static FBxModel* FindBySerial(ULONG serial);
  // Forgets the database's model (its objects leave the database).
  static void Drop(const RSeDatabase* database);
  // Reads the "model" key of the document file at path into the database's model, which must be
  // empty (else E_UNEXPECTED). A file without the key builds nothing (S_OK). Unreadable:
  // ERROR_FILE_NOT_FOUND, damaged JSON: ERROR_FILE_CORRUPT, content that does not fit the format:
  // ERROR_BAD_FORMAT (as HRESULTs), with nothing built. Records the path as the model's file.
  static HRESULT LoadFromFile(RSeDatabase* database, const std::wstring& path);
  // The same checks of a document file's text, building nothing (the document reader's check).
  static HRESULT CheckText(const std::string& text, const std::wstring& path);

  ULONG Serial() const { return m_serial; }
  // Null once the database is gone.
  RSeDatabase* Database() const;
  // The file the model was read from (full path, "/" separators); empty for a built one.
  const std::wstring& FilePath() const { return m_filePath; }
  bool IsEmpty() const;

  // Building. Each returns what it made (owned by the model).
  // Nodes and sketches are made as their classes (a component instance of occurrence id 0, a
  // sketch with no flags).
  RDxObject* AddObject(RDxObjectKind kind, std::wstring name = {}, ULONG objectType = 0);
  RDxComponentInstance* AddComponentInstance(ULONG occurrenceId, std::wstring name = {}, ULONG objectType = 0);
  RDxPlanarSketch* AddPlanarSketch(ULONG flags, std::wstring name = {});
  RDxUserFolder* AddUserFolder(std::wstring name = {});
  // Puts a rigid-set instance into a sketch of this model (null: into none); false when either is
  // of another model.
  bool SetPlanarSketch(RDxRigidSetInstance2* instance, const RDxPlanarSketch* sketch);
  RDxBody* AddBody(std::wstring name = {});
  // A part of that kind code, whose component is the representation rep (null: none).
  RDxPart* AddPart(ULONG kindCode, std::wstring name = {}, UFRxRep* rep = nullptr);
  // The first part of that kind code; null for none.
  RDxPart* FindPart(ULONG kindCode) const;
  // A kernel body of body with the given numbers of faces, edges and vertices.
  const BODY* AddKernelBody(RDxBody* body, int faces, int edges, int vertices);
  // Gives body its box; false (nothing set) for a body of another model, a coordinate that is not
  // finite or a low corner above the high one on some axis.
  bool SetBodyRange(RDxBody* body, const BvGePoint3d& low, const BvGePoint3d& high);
  FBxComponent* SetComponent(bool definition, std::vector<const RDxBody*> bodies);
  // Null unless the two bodies are of this model.
  FBxWeldment* SetWeldment(const RDxBody* first, const RDxBody* second);
  FBxSimulation* SetSimulation(std::vector<const RDxBody*> bodies);
  FBxPart* SetPart(bool definition);
  // Null for an id this model already has or 0. definition may be null (nothing placed).
  const FBxOccurrence* AddOccurrence(ULONG id, std::wstring name, const FBxModel* definition);

  // Queries. Null when there is none.
  const RDxObject* FindObject(ULONG referenceId) const;
  const std::vector<std::unique_ptr<RDxObject>>& Objects() const { return m_objects; }
  const MIxEntity* FindKernelEntity(ULONG kernelId) const;
  const FBxComponent* Component() const { return m_component.get(); }
  const FBxWeldment* Weldment() const { return m_weldment.get(); }
  const FBxSimulation* Simulation() const { return m_simulation.get(); }
  const FBxPart* Part() const { return m_part.get(); }
  const FBxOccurrence* FindOccurrence(ULONG id) const;
  const std::vector<std::unique_ptr<FBxOccurrence>>& Occurrences() const { return m_occurrences; }
  // The occurrences a path names from this model, top first: each id names an occurrence of the
  // model placed by the one before. False (chain emptied) when an id names none or a placed
  // document is not loaded; an empty path is false too.
  bool ResolvePath(const std::vector<ULONG>& ids, std::vector<const FBxOccurrence*>& chain) const;
  // The model an object seen through that path lives in (this one for an empty path); null when
  // the path does not resolve.
  const FBxModel* ModelAtEnd(const std::vector<ULONG>& ids) const;

 private:
  // Reads a document file's text into model; a null model only checks it.
  static HRESULT Load(FBxModel* model, const std::string& text, const std::wstring& full);
  explicit FBxModel(RSeDatabase* database);
  bool Owns(const RDxBody* body) const;
  // The kinds made as their own classes (null for the others).
  RDxObject* AddNodeOrSketch(RDxObjectKind kind, const std::wstring& name, ULONG objectType);
  // Takes a new object of the model and tells of its making.
  template <class T>
  T* Keep(T* made);

  ULONG m_serial;
  RSeObject m_anchor;  // tells a live database from a gone one (and from a new one at its address)
  std::wstring m_filePath;
  ULONG m_nextKernelId = 1;
  std::vector<std::unique_ptr<RDxObject>> m_objects;
  std::vector<std::unique_ptr<MIxEntity>> m_entities;
  std::unique_ptr<FBxComponent> m_component;
  std::unique_ptr<FBxWeldment> m_weldment;
  std::unique_ptr<FBxSimulation> m_simulation;
  std::unique_ptr<FBxPart> m_part;
  std::vector<std::unique_ptr<FBxOccurrence>> m_occurrences;
};
