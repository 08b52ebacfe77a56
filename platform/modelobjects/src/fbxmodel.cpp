/*
 * Keeps the models that belong to open databases, builds their objects, bodies and kernel
 * entities, and reads them from the "model" key of a document's JSON. A process-wide registry
 * leads from a database address to a serial and from the serial to the model; Of creates an entry,
 * while Find and FindBySerial drop one whose database has gone. LoadFromFile and CheckText both
 * run Load, which checks the whole text first and builds only when it was given a model.
 * Occurrences point to other models by serial or file path, so each link is resolved again
 * whenever it is asked for.
 */
#include "fbxmodel.h"

#include "rdxplanarsketch.h"

#include <cmath>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "fwxtranscriptmgr.h"
#include "qzcontrol.h"
#include "rdxentityevent.h"
#include "rsedocumentfile.h"
#include "qztext.h"
#include "utxfile.h"

namespace {

// The kernel as the transcript manager reads it.
class ModelKernel : public FWxTranscriptKernel {
 public:
  // Returns false and leaves id untouched for null and for a body, so that just the parts of a
  // body get an id here.
  bool EntityId(const ENTITY* entity, LONG& id) const override {
    if (!entity || mix::is_BODY(entity)) return false;
    id = static_cast<LONG>(entity->KernelId());
    return true;
  }
  // Appends to the caller's list without clearing it. The interface takes mutable pointers while
  // the parts are walked as const, hence the cast.
  void EntitiesOf(const BODY* body, std::vector<ENTITY*>& entities) const override {
    if (!body) return;
    for (const ENTITY* part : body->Parts()) entities.push_back(const_cast<ENTITY*>(part));
  }
};

// Live models by serial, and which database each belongs to. Main thread only.
struct Registry {
  // Starts at 1 because a serial of 0 means "no model" to FBxOccurrence::Definition.
  ULONG nextSerial = 1;
  // Owns the models. Both maps have to change together, since Find and Of use at() on this one and
  // would throw if a serial from byDatabase were missing.
  std::map<ULONG, std::unique_ptr<FBxModel>> bySerial;
  // A key can outlive its database, so it is compared as an address and not dereferenced.
  std::map<const RSeDatabase*, ULONG> byDatabase;
};

// The function-local static is built on first use, so the registry is ready even for a call made
// during static initialisation.
Registry& Models() {
  static Registry registry;
  return registry;
}

// Document paths are matched as plain strings in FBxOccurrence::Definition, so both sides must use
// one kind of slash: C:\a\b becomes C:/a/b. Letter case and ".." segments stay as given.
std::wstring Slashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

}  // namespace

// Kernel queries.

FBxModel* mix::PartitionOf(const MIxEntity* entity) { return entity ? entity->Partition() : nullptr; }
// An id of 0 stands for no entity here and in GetEntityId; FindKernelEntity refuses 0 for the same
// reason.
ULONG mix::GetBodyId(const MIxEntity* entity) { return entity ? entity->KernelBody()->KernelId() : 0; }
ULONG mix::GetEntityId(const MIxEntity* entity) { return entity ? entity->KernelId() : 0; }
bool mix::is_BODY(const MIxEntity* entity) { return entity && entity->Kind() == MIxEntityKind::Body; }
bool mix::is_FACE(const MIxEntity* entity) { return entity && entity->Kind() == MIxEntityKind::Face; }
bool mix::is_EDGE(const MIxEntity* entity) { return entity && entity->Kind() == MIxEntityKind::Edge; }
bool mix::is_VERTEX(const MIxEntity* entity) { return entity && entity->Kind() == MIxEntityKind::Vertex; }

// Tests each body before its parts and returns the first match. Kernel ids are counted per model,
// so a list that mixes bodies of two models can hold the same id twice, and the earlier body wins.
const MIxEntity* mix::FindEntity(const std::vector<const BODY*>& bodies, ULONG kernelId) {
  for (const BODY* body : bodies) {
    if (!body) continue;
    if (body->KernelId() == kernelId) return body;
    for (const MIxEntity* part : body->Parts())
      if (part->KernelId() == kernelId) return part;
  }
  return nullptr;
}

// Model-data objects and body sets.

RDxObject::RDxObject(FBxModel* model, RDxObjectKind kind, std::wstring name, ULONG type)
    : RSeObject(model->Database()), m_model(model), m_kind(kind), m_name(std::move(name)), m_type(type) {}

namespace {
// Id 12 and name "color" give "rdx.value.12.color". The id is all digits, so the dot after it ends
// it, and a name that contains dots cannot run into another object's keys.
std::wstring ObjectValueKey(ULONG id, const std::wstring& name) {
  return L"rdx.value." + std::to_wstring(id) + L"." + name;
}
}  // namespace

// Values live in the database under a key made from the object's id, not in the object itself. An
// empty name gives E_INVALIDARG and a missing database E_FAIL.
UTxResult RDxObject::SetValue(const std::wstring& name, const std::wstring& value) {
  if (name.empty()) return UTxResult(static_cast<int32_t>(E_INVALIDARG));
  RSeDatabase* database = Database();
  if (!database) return UTxResult(static_cast<int32_t>(E_FAIL));
  const std::wstring key = ObjectValueKey(RefId(), name);
  // Writing the value already held succeeds with no write and no event. A key that was not set yet
  // differs even from an empty string, because an empty optional equals no value.
  if (database->GetValue(key) == value) return UTxResult();
  // When no change is under way on the database, the value is written directly and no event is
  // raised.
  if (!RDxEntityEvents::InChangeOn(database)) return database->SetValue(key, value);
  std::unique_ptr<RDxEntityEvent> changed = RDxEntityEvents::About(RDxEntityEvent::kValueChanged, this);
  // The record is attached before the event is raised, so that a receiver can read which name
  // changes and to what value.
  changed->AddEditRecord(std::make_unique<FBxObjectEditRecord>(name, value));
  UTxResult result;
  // The write itself happens inside the callback. Its full result is captured for the caller,
  // while RaiseAround learns just whether it succeeded.
  RDxEntityEvents::RaiseAround(*changed, [&] { return (result = database->SetValue(key, value)).IsSuccess(); });
  return result;
}

std::optional<std::wstring> RDxObject::GetValue(const std::wstring& name) const {
  RSeDatabase* database = Database();
  // An empty result covers three cases: no database, an empty name, or a key without a value.
  return database && !name.empty() ? database->GetValue(ObjectValueKey(RefId(), name)) : std::nullopt;
}

bool RDxBody::HasKernelBody(ULONG kernelBodyId) const {
  return std::any_of(m_kernelBodies.begin(), m_kernelBodies.end(),
                     [&](const BODY* body) { return body->KernelId() == kernelBodyId; });
}

bool FBxBodySet::Holds(const RDxBody* body) const {
  return body && std::find(m_bodies.begin(), m_bodies.end(), body) != m_bodies.end();
}

// Null means that no body of this set holds the kernel body, even though the model may have it
// elsewhere.
const RDxBody* FBxBodySet::BodyWithKernelId(ULONG kernelBodyId) const {
  for (const RDxBody* body : m_bodies)
    if (body->HasKernelBody(kernelBodyId)) return body;
  return nullptr;
}

std::vector<const BODY*> FBxBodySet::KernelBodies() const {
  std::vector<const BODY*> all;
  for (const RDxBody* body : m_bodies) all.insert(all.end(), body->KernelBodies().begin(), body->KernelBodies().end());
  return all;
}

// Appends to the list, and leaves it untouched when the body is not in this set.
bool FBxBodySet::GetBodies(const RDxBody* body, std::vector<const BODY*>& kernelBodies) const {
  if (!Holds(body)) return false;
  kernelBodies.insert(kernelBodies.end(), body->KernelBodies().begin(), body->KernelBodies().end());
  return true;
}

// An entity of another model gives null, since a part answers for its own model alone.
const RDxBody* FBxPart::GetBody(const MIxEntity* entity) const {
  return entity && entity->Partition() == m_model ? entity->ModelBody() : nullptr;
}

// Unlike FBxBodySet::GetBodies, the test is ownership by the model rather than membership of a
// list, so every body of the model is accepted.
bool FBxPart::GetBodies(const RDxBody* body, std::vector<const BODY*>& kernelBodies) const {
  if (!body || body->Model() != m_model) return false;
  kernelBodies.insert(kernelBodies.end(), body->KernelBodies().begin(), body->KernelBodies().end());
  return true;
}

// Model nodes.

const RDxNode* RDxObject::AsNode() const { return dynamic_cast<const RDxModelNode*>(this); }

// The instance keeps an id and looks the occurrence up on each call. Instances made through
// AddObject carry id 0, which no occurrence may have, so they get null.
const FBxOccurrence* RDxComponentInstance::GetUFRxInstance() const { return Model()->FindOccurrence(m_id); }

// The sketch is held by reference id, so one that has left the database gives null instead of a
// dangling pointer. The kind has to be checked before the static_cast, because the id could name
// an object of another class.
const RDxPlanarSketch* RDxRigidSetInstance2::GetPlanarSketch() const {
  const RDxObject* sketch = m_sketch ? Model()->FindObject(m_sketch) : nullptr;
  return sketch && sketch->Kind() == RDxObjectKind::PlanarSketch ? static_cast<const RDxPlanarSketch*>(sketch)
                                                                   : nullptr;
}

// A serial, set by AddOccurrence, takes precedence over a path, set by Load. If the model with
// that serial has gone the answer is null, and the path is not tried.
FBxModel* FBxOccurrence::Definition() const {
  if (m_definitionSerial) return FBxModel::FindBySerial(m_definitionSerial);
  if (m_definitionPath.empty()) return nullptr;
  // The search runs on every call, so a document loaded after this one is found as soon as it is
  // registered. If two live models share a path, the one with the lower serial is returned.
  for (auto& [serial, model] : Models().bySerial)
    if (model->Database() && model->FilePath() == m_definitionPath) return model.get();
  return nullptr;
}

// The model and its registry.

FBxModel::FBxModel(RSeDatabase* database) : m_serial(Models().nextSerial++), m_anchor(database) {
  // The transcript reads entities through the kernel once there is a model to read.
  static const ModelKernel kernel;
  // Runs once, when the first model is made; the comma expression turns the call into an
  // initialiser. The kernel is static as well because the manager is handed its address.
  static const bool registered = (FWxTranscriptMgr::SetKernel(&kernel), true);
  (void)registered;
}

FBxModel::~FBxModel() {
  // Objects leave the database before the anchor does.
  m_objects.clear();
}

RSeDatabase* FBxModel::Database() const { return m_anchor.Database(); }

// LoadFromFile refuses a model for which this is false. The file path does not count, so a model
// whose file had no "model" key is still empty and can be loaded again.
bool FBxModel::IsEmpty() const {
  return m_objects.empty() && m_entities.empty() && !m_component && !m_weldment && !m_simulation && !m_part &&
         m_occurrences.empty();
}

// Looks the address up, then asks the model whether its database is still that one. A stale entry
// is destroyed on the way, so a model pointer must not be kept beyond the life of its database.
FBxModel* FBxModel::Find(const RSeDatabase* database) {
  if (!database) return nullptr;
  Registry& registry = Models();
  auto it = registry.byDatabase.find(database);
  if (it == registry.byDatabase.end()) return nullptr;
  FBxModel* model = registry.bySerial.at(it->second).get();
  if (model->Database() == database) return model;
  // The database went away (another may have come at its address): its model goes too.
  registry.bySerial.erase(it->second);
  // The serial above is read through this iterator, so this entry has to be erased second.
  registry.byDatabase.erase(it);
  return nullptr;
}

// Returns the registered model or makes a new one; null comes back for a null database alone. The
// sweep runs just before a new model is made, so a model can outlast its database until then or
// until a lookup meets it.
FBxModel* FBxModel::Of(RSeDatabase* database) {
  if (!database) return nullptr;
  if (FBxModel* model = Find(database)) return model;
  Registry& registry = Models();
  // Models of databases that went away go now.
  for (auto it = registry.byDatabase.begin(); it != registry.byDatabase.end();) {
    if (registry.bySerial.at(it->second)->Database() == it->first) {
      ++it;
      continue;
    }
    registry.bySerial.erase(it->second);
    // erase returns the next entry, which is why the loop header does not advance the iterator.
    it = registry.byDatabase.erase(it);
  }
  std::unique_ptr<FBxModel> model(new FBxModel(database));
  // Taken before the move below, which leaves the unique_ptr empty.
  FBxModel* made = model.get();
  registry.byDatabase[database] = made->m_serial;
  registry.bySerial[made->m_serial] = std::move(model);
  return made;
}

FBxModel* FBxModel::FindBySerial(ULONG serial) {
  Registry& registry = Models();
  auto it = registry.bySerial.find(serial);
  if (it == registry.bySerial.end()) return nullptr;
  FBxModel* model = it->second.get();
  // A model whose database is gone is dropped through Find.
  if (!model->Database()) {
    // byDatabase is keyed by address, and the address of a database that has gone can no longer be
    // asked for, so the entry is searched for by its serial.
    for (auto d = registry.byDatabase.begin(); d != registry.byDatabase.end(); ++d)
      if (d->second == serial) {
        registry.byDatabase.erase(d);
        break;
      }
    registry.bySerial.erase(it);
    return nullptr;
  }
  return model;
}

void FBxModel::Drop(const RSeDatabase* database) {
  Registry& registry = Models();
  auto it = registry.byDatabase.find(database);
  if (it == registry.byDatabase.end()) return;
  // Moving the model out delays its destructor to the end of the function, when neither map lists
  // it any more. Code reached from that destructor then finds both maps in step.
  std::unique_ptr<FBxModel> model = std::move(registry.bySerial.at(it->second));
  registry.bySerial.erase(it->second);
  registry.byDatabase.erase(it);
}

// Building.

bool FBxModel::Owns(const RDxBody* body) const { return body && body->Model() == this; }

// A body goes through AddBody, which takes no objectType, so that argument is dropped for it.
// Kinds without a class of their own become a plain RDxObject.
RDxObject* FBxModel::AddObject(RDxObjectKind kind, std::wstring name, ULONG objectType) {
  if (kind == RDxObjectKind::Body) return AddBody(std::move(name));
  // Null means that the kind has no class of its own, not that something failed. The name is
  // passed by const reference, so it is still intact for the move below.
  if (RDxObject* made = AddNodeOrSketch(kind, name, objectType)) return made;
  m_objects.push_back(std::unique_ptr<RDxObject>(new RDxObject(this, kind, std::move(name), objectType)));
  RDxEntityEvents::RaiseCreated(m_objects.back().get());
  return m_objects.back().get();
}

// The first two cases return directly because their Add methods already call Keep; a second Keep
// would give the object two owners. A component instance made here has occurrence id 0 and so is
// tied to no occurrence.
RDxObject* FBxModel::AddNodeOrSketch(RDxObjectKind kind, const std::wstring& name, ULONG objectType) {
  RDxObject* made = nullptr;
  switch (kind) {
    case RDxObjectKind::ComponentInstance: return AddComponentInstance(0, name, objectType);
    case RDxObjectKind::PlanarSketch: return AddPlanarSketch(0, name);
    case RDxObjectKind::RigidSetInstance: made = new RDxRigidSetInstance2(this, kind, name, objectType); break;
    case RDxObjectKind::DeselTableNode: made = new RDxDeselTableNode(this, kind, name, objectType); break;
    case RDxObjectKind::Node: made = new RDxModelNode(this, kind, name, objectType); break;
    case RDxObjectKind::BrowserFolder: made = new RDxUserFolder(this, kind, name, objectType); break;
    default: return nullptr;
  }
  return Keep(made);
}

// Takes ownership of a raw pointer. The object is stored before the created event is raised, so a
// receiver already finds it in the model, and the caller gets it back with its own type.
template <class T>
T* FBxModel::Keep(T* made) {
  m_objects.push_back(std::unique_ptr<RDxObject>(made));
  RDxEntityEvents::RaiseCreated(made);
  return made;
}

RDxPart* FBxModel::AddPart(ULONG kindCode, std::wstring name, UFRxRep* rep) {
  return Keep(new RDxPart(this, kindCode, std::move(name), rep));
}

// Returns the first part with this code in the order of creation; AddPart does not refuse a second
// one.
RDxPart* FBxModel::FindPart(ULONG kindCode) const {
  for (const auto& object : m_objects)
    if (auto* part = dynamic_cast<RDxPart*>(object.get()); part && part->KindCode() == kindCode) return part;
  return nullptr;
}

// The occurrence id is not checked here, so the occurrence can be added after the instance.
RDxComponentInstance* FBxModel::AddComponentInstance(ULONG occurrenceId, std::wstring name, ULONG objectType) {
  return Keep(new RDxComponentInstance(this, occurrenceId, std::move(name), objectType));
}

RDxUserFolder* FBxModel::AddUserFolder(std::wstring name) {
  return Keep(new RDxUserFolder(this, RDxObjectKind::BrowserFolder, std::move(name), 0));
}

// The name given at creation stays in the object. A rename is kept as the database value "name"
// and takes precedence.
std::wstring RDxUserFolder::GetFolderName() const {
  std::optional<std::wstring> renamed = GetValue(L"name");
  return renamed ? *renamed : Name();
}

// Goes through SetValue, so renaming to the stored name does nothing and a rename within a change
// raises the value event. Name() still returns the original name afterwards.
UTxResult RDxUserFolder::Rename(const std::wstring& name) {
  if (name.empty()) return UTxResult(E_INVALIDARG);
  return SetValue(L"name", name);
}

RDxPlanarSketch* FBxModel::AddPlanarSketch(ULONG flags, std::wstring name) {
  return Keep(new RDxPlanarSketch(this, flags, std::move(name)));
}

// A null sketch clears the link by storing 0. A sketch of another model is refused because just
// its id is kept, and GetPlanarSketch looks that id up in this model.
bool FBxModel::SetPlanarSketch(RDxRigidSetInstance2* instance, const RDxPlanarSketch* sketch) {
  if (!instance || instance->Model() != this || (sketch && sketch->Model() != this)) return false;
  instance->m_sketch = sketch ? sketch->RefId() : 0;
  return true;
}

RDxBody* FBxModel::AddBody(std::wstring name) {
  auto* body = new RDxBody(this, std::move(name));
  m_objects.push_back(std::unique_ptr<RDxObject>(body));
  // At this point the body has no kernel bodies yet; AddKernelBody and SetBodyRange need the
  // returned pointer and so come after the event.
  RDxEntityEvents::RaiseCreated(body);
  return body;
}

bool FBxModel::SetBodyRange(RDxBody* body, const BvGePoint3d& low, const BvGePoint3d& high) {
  const double values[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
  // The finite test is needed besides the comparisons below, because NaN compares false with
  // everything and would pass them. Equal corners are allowed: (0,0,0) to (10,5,0) is a valid flat
  // range.
  for (double v : values)
    if (!std::isfinite(v)) return false;
  if (!Owns(body) || low.x > high.x || low.y > high.y || low.z > high.z) return false;
  body->m_range = RDxBody::Range{low, high};
  return true;
}

// Ids run on through the body, its faces, its edges and its vertices. With the counter at 1, two
// faces, one edge and no vertices give body 1, faces 2 and 3 and edge 4, and the next body gets 5.
// Each id taken must be matched by one push to m_entities, since FindKernelEntity uses the id as
// an index.
const BODY* FBxModel::AddKernelBody(RDxBody* body, int faces, int edges, int vertices) {
  if (!Owns(body) || faces < 0 || edges < 0 || vertices < 0) return nullptr;
  auto* kernelBody = new BODY(this, body, m_nextKernelId++);
  m_entities.push_back(std::unique_ptr<ENTITY>(kernelBody));
  auto add = [&](MIxEntityKind kind, int count) {
    for (int i = 0; i < count; ++i) {
      m_entities.push_back(std::unique_ptr<ENTITY>(new ENTITY(this, body, kernelBody, kind, m_nextKernelId++)));
      // The parts list borrows the pointer. Entities are allocated one by one, so growth of
      // m_entities does not move them.
      kernelBody->m_parts.push_back(m_entities.back().get());
    }
  };
  add(MIxEntityKind::Face, faces);
  add(MIxEntityKind::Edge, edges);
  add(MIxEntityKind::Vertex, vertices);
  body->m_kernelBodies.push_back(kernelBody);
  return kernelBody;
}

// The bodies are checked before the old component is replaced, so a refused call leaves it in
// place. A successful call destroys it, and earlier pointers to it dangle. An empty list is
// accepted.
FBxComponent* FBxModel::SetComponent(bool definition, std::vector<const RDxBody*> bodies) {
  if (!std::all_of(bodies.begin(), bodies.end(), [&](const RDxBody* b) { return Owns(b); })) return nullptr;
  m_component = std::make_unique<FBxComponent>();
  m_component->m_definition = definition;
  m_component->m_bodies = std::move(bodies);
  return m_component.get();
}

// Takes two bodies and does not require them to differ. As with SetComponent, a refusal keeps the
// earlier weldment.
FBxWeldment* FBxModel::SetWeldment(const RDxBody* first, const RDxBody* second) {
  if (!Owns(first) || !Owns(second)) return nullptr;
  m_weldment = std::make_unique<FBxWeldment>();
  m_weldment->m_bodies = {first, second};
  return m_weldment.get();
}

FBxSimulation* FBxModel::SetSimulation(std::vector<const RDxBody*> bodies) {
  if (!std::all_of(bodies.begin(), bodies.end(), [&](const RDxBody* b) { return Owns(b); })) return nullptr;
  m_simulation = std::make_unique<FBxSimulation>();
  m_simulation->m_bodies = std::move(bodies);
  return m_simulation.get();
}

// A part gets the model instead of a list of bodies, because its queries test ownership by the
// model.
FBxPart* FBxModel::SetPart(bool definition) {
  m_part = std::make_unique<FBxPart>();
  m_part->m_model = this;
  m_part->m_definition = definition;
  return m_part.get();
}

// Refuses id 0 and an id already in use, since FindOccurrence would reach just the first of two.
// Without a definition the serial is 0 and there is no path, so Definition returns null.
const FBxOccurrence* FBxModel::AddOccurrence(ULONG id, std::wstring name, const FBxModel* definition) {
  if (id == 0 || FindOccurrence(id)) return nullptr;
  auto occurrence = std::make_unique<FBxOccurrence>();
  occurrence->m_id = id;
  occurrence->m_name = std::move(name);
  occurrence->m_definitionSerial = definition ? definition->m_serial : 0;
  m_occurrences.push_back(std::move(occurrence));
  return m_occurrences.back().get();
}

// Queries.

const RDxObject* FBxModel::FindObject(ULONG referenceId) const {
  RSeDatabase* database = Database();
  if (!database) return nullptr;
  const auto* object = dynamic_cast<const RDxObject*>(database->ObjectById(referenceId));
  // The database's ids are not limited to this model's objects, so both the class and the owning
  // model are checked.
  return object && object->Model() == this ? object : nullptr;
}

const MIxEntity* FBxModel::FindKernelEntity(ULONG kernelId) const {
  // Kernel ids are given in the order the entities are stored.
  if (kernelId == 0 || kernelId > m_entities.size()) return nullptr;
  // Id 1 is at index 0. This holds as long as entities are appended and not removed one by one.
  return m_entities[kernelId - 1].get();
}

const FBxOccurrence* FBxModel::FindOccurrence(ULONG id) const {
  for (const auto& occurrence : m_occurrences)
    if (occurrence->Id() == id) return occurrence.get();
  return nullptr;
}

// Each id is looked up in the model that the previous occurrence stands for: with {3, 7}, 3 is
// sought in this model and 7 in the definition of 3. On success the chain is not empty and its
// last occurrence has a live definition; on failure the chain is empty.
bool FBxModel::ResolvePath(const std::vector<ULONG>& ids, std::vector<const FBxOccurrence*>& chain) const {
  chain.clear();
  const FBxModel* level = this;
  for (ULONG id : ids) {
    const FBxOccurrence* occurrence = level ? level->FindOccurrence(id) : nullptr;
    if (!occurrence) {
      chain.clear();
      return false;
    }
    chain.push_back(occurrence);
    level = occurrence->Definition();
  }
  // A last occurrence whose document is not loaded fails the path too, and so does an empty list
  // of ids.
  if (chain.empty() || !level) {
    chain.clear();
    return false;
  }
  return true;
}

// No ids means this model itself, a case that ResolvePath would report as a failure.
const FBxModel* FBxModel::ModelAtEnd(const std::vector<ULONG>& ids) const {
  if (ids.empty()) return this;
  std::vector<const FBxOccurrence*> chain;
  return ResolvePath(ids, chain) ? chain.back()->Definition() : nullptr;
}

// Reading the file's "model" key.

namespace {

// A body as read from the file, held until the whole text has passed. Each array has the counts of
// faces, edges and vertices, in that order.
struct BodyEntry {
  std::wstring name;
  std::vector<std::array<int, 3>> kernelBodies;
  std::optional<std::array<BvGePoint3d, 2>> range;
};

// A body's "range": two corners of three finite numbers, low first, not above high on any axis.
bool ReadRange(const nlohmann::json& value, std::array<BvGePoint3d, 2>& range) {
  if (!value.is_array() || value.size() != 2) return false;
  for (size_t c = 0; c < 2; ++c) {
    const nlohmann::json& corner = value[c];
    if (!corner.is_array() || corner.size() != 3) return false;
    double xyz[3];
    for (size_t i = 0; i < 3; ++i) {
      if (!corner[i].is_number() || !std::isfinite(corner[i].get<double>())) return false;
      xyz[i] = corner[i].get<double>();
    }
    range[c] = BvGePoint3d{xyz[0], xyz[1], xyz[2]};
  }
  return range[0].x <= range[1].x && range[0].y <= range[1].y && range[0].z <= range[1].z;
}

// With two bodies, [0, 1] passes and [2] fails, as do negative numbers and 1.0. Repeated indexes
// are kept. After a failure the list may be partly filled.
bool ReadIndexes(const nlohmann::json& value, size_t bodies, std::vector<size_t>& out) {
  if (!value.is_array()) return false;
  for (const auto& index : value) {
    if (!index.is_number_unsigned() || index.get<size_t>() >= bodies) return false;
    out.push_back(index.get<size_t>());
  }
  return true;
}

// A missing key succeeds and leaves out as it was, so the caller's default stands. A key with
// another type, null included, fails.
bool OptionalString(const nlohmann::json& object, const char* key, std::wstring& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = QzText::FromUtf8(it->get<std::string>());
  return true;
}

bool OptionalBool(const nlohmann::json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Small enough for int, so the later conversion of a checked count loses nothing.
constexpr uint64_t kMaxCount = 100000;

bool IsCount(const nlohmann::json& value) {
  return value.is_number_unsigned() && value.get<unsigned long long>() <= kMaxCount;
}

// Accepts 1 to 4294967295, which fits ULONG; 0 is kept for "no occurrence".
bool IsId(const nlohmann::json& value) {
  return value.is_number_unsigned() && value.get<unsigned long long>() >= 1 &&
         value.get<unsigned long long>() <= 0xFFFFFFFFull;
}

}  // namespace

// The model must still be empty, otherwise E_UNEXPECTED is returned and nothing is read. A failed
// load adds no content, but the model that Of made stays registered.
HRESULT FBxModel::LoadFromFile(RSeDatabase* database, const std::wstring& path) {
  FBxModel* model = Of(database);
  if (!model) return E_INVALIDARG;
  if (!model->IsEmpty()) return E_UNEXPECTED;
  const std::wstring full = Slashed(path);
  std::string text;
  const HRESULT readHr = UTxFile::ReadAll(std::filesystem::path(QzText::ToUtf8(full)), text);
  if (FAILED(readHr)) return readHr;
  const HRESULT hr = Load(model, text, full);
  if (SUCCEEDED(hr)) QzControl::Log("modelobjects", "LoadFromFile " + QzText::ToUtf8(full));
  return hr;
}

// Without a model, Load stops after its checks, so a document is judged here by the same rules as
// in a real load.
HRESULT FBxModel::CheckText(const std::string& text, const std::wstring& path) {
  return Load(nullptr, text, Slashed(path));
}

// Text that is not a JSON object gives ERROR_FILE_CORRUPT and a malformed "model" value
// ERROR_BAD_FORMAT, both as HRESULTs. A document without that key is valid and gives S_OK.
HRESULT FBxModel::Load(FBxModel* model, const std::string& text, const std::wstring& full) {
  const HRESULT badFormat = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  // Each kernel body's counts are capped; their total is bounded by what the file itself holds,
  // so a small file cannot make the reader build millions of entities.
  const uint64_t entityBudget = 3 * kMaxCount + 64 * static_cast<uint64_t>(text.size());
  // Sums faces, edges and vertices over all bodies. A text of 1000 bytes allows 300000 + 64000 =
  // 364000 of them; the first term lets one kernel body with all three counts at the cap pass
  // whatever the text size.
  uint64_t entities = 0;
  // With exceptions turned off, a syntax error yields a discarded value, which the next line
  // tests.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  // Set before the content is looked at, so that a document without a "model" key can still be
  // found by path from an occurrence.
  if (model) model->m_filePath = full;
  auto content = doc.find("model");
  if (content == doc.end()) return S_OK;
  if (!content->is_object()) return badFormat;
  const nlohmann::json& m = *content;

  // Everything is checked before anything is made, so a bad file builds nothing.
  struct ObjectEntry {
    RDxObjectKind kind;
    std::wstring name;
    ULONG type = 0;
  };
  std::vector<ObjectEntry> objects;
  if (auto it = m.find("objects"); it != m.end()) {
    if (!it->is_array()) return badFormat;
    // Any other kind is refused, even one that AddObject could make; bodies come from the "bodies"
    // list instead.
    static const std::map<std::string, RDxObjectKind> kinds = {
        {"object", RDxObjectKind::Object},   {"geometry2", RDxObjectKind::Geometry2},
        {"picture", RDxObjectKind::Picture}, {"string", RDxObjectKind::String},
        {"rigidSetInstance", RDxObjectKind::RigidSetInstance}};
    for (const auto& o : *it) {
      if (!o.is_object() || !o.contains("kind") || !o["kind"].is_string()) return badFormat;
      auto kind = kinds.find(o["kind"].get<std::string>());
      if (kind == kinds.end()) return badFormat;
      ObjectEntry entry{kind->second, {}, 0};
      if (!OptionalString(o, "name", entry.name)) return badFormat;
      if (auto t = o.find("objectType"); t != o.end()) {
        if (!t->is_number_unsigned() || t->get<unsigned long long>() > 0xFFFFFFFFull) return badFormat;
        entry.type = static_cast<ULONG>(t->get<unsigned long long>());
      }
      objects.push_back(std::move(entry));
    }
  }
  std::vector<BodyEntry> bodies;
  if (auto it = m.find("bodies"); it != m.end()) {
    if (!it->is_array()) return badFormat;
    for (const auto& b : *it) {
      BodyEntry entry;
      if (!b.is_object() || !OptionalString(b, "name", entry.name)) return badFormat;
      if (auto k = b.find("kernelBodies"); k != b.end()) {
        if (!k->is_array()) return badFormat;
        for (const auto& kb : *k) {
          if (!kb.is_object()) return badFormat;
          // A count missing from the file stays 0.
          std::array<int, 3> counts{0, 0, 0};
          const char* keys[3] = {"faces", "edges", "vertices"};
          for (int i = 0; i < 3; ++i) {
            if (auto c = kb.find(keys[i]); c != kb.end()) {
              if (!IsCount(*c)) return badFormat;
              counts[i] = c->get<int>();
              entities += static_cast<uint64_t>(counts[i]);
              if (entities > entityBudget) return badFormat;
            }
          }
          entry.kernelBodies.push_back(counts);
        }
      }
      if (auto r = b.find("range"); r != b.end()) {
        std::array<BvGePoint3d, 2> range;
        if (!ReadRange(*r, range)) return badFormat;
        entry.range = range;
      }
      bodies.push_back(std::move(entry));
    }
  }
  bool hasComponent = false, componentDefinition = true, hasWeldment = false, hasSimulation = false;
  bool hasPart = false, partDefinition = true;
  std::vector<size_t> componentBodies, weldBodies, simulationBodies;
  if (auto it = m.find("component"); it != m.end()) {
    hasComponent = true;
    if (!it->is_object() || !OptionalBool(*it, "definition", componentDefinition)) return badFormat;
    // The list is optional, and a component without it gets no bodies. The indexes refer to
    // "bodies" as read above, so that list has to be read first.
    if (auto b = it->find("bodies"); b != it->end() && !ReadIndexes(*b, bodies.size(), componentBodies))
      return badFormat;
  }
  if (auto it = m.find("weldment"); it != m.end()) {
    hasWeldment = true;
    // The key is tested with contains first, because operator[] on a const JSON object requires
    // the key to exist.
    if (!it->is_object() || !it->contains("bodies") || !ReadIndexes((*it)["bodies"], bodies.size(), weldBodies) ||
        weldBodies.size() != 2)
      return badFormat;
  }
  if (auto it = m.find("simulation"); it != m.end()) {
    hasSimulation = true;
    if (!it->is_object()) return badFormat;
    if (auto b = it->find("bodies"); b != it->end() && !ReadIndexes(*b, bodies.size(), simulationBodies))
      return badFormat;
  }
  if (auto it = m.find("part"); it != m.end()) {
    hasPart = true;
    if (!it->is_object() || !OptionalBool(*it, "definition", partDefinition)) return badFormat;
  }
  struct OccurrenceEntry {
    ULONG id;
    std::wstring name;
    std::wstring document;
  };
  std::vector<OccurrenceEntry> occurrences;
  if (auto it = m.find("occurrences"); it != m.end()) {
    if (!it->is_array()) return badFormat;
    // The folder keeps its last slash: "C:/work/a.doc" gives "C:/work/". A path without a slash
    // gives an empty folder.
    const size_t slash = full.find_last_of(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
    for (const auto& o : *it) {
      if (!o.is_object() || !o.contains("id") || !IsId(o["id"])) return badFormat;
      OccurrenceEntry entry{static_cast<ULONG>(o["id"].get<unsigned long long>()), {}, {}};
      if (!OptionalString(o, "name", entry.name) || !OptionalString(o, "document", entry.document)) return badFormat;
      // Building below bypasses AddOccurrence, so duplicate ids have to be caught here.
      for (const auto& other : occurrences)
        if (other.id == entry.id) return badFormat;
      if (!entry.document.empty()) {
        entry.document = Slashed(entry.document);
        if (entry.document.front() != L'/') entry.document = folder + entry.document;
      }
      occurrences.push_back(std::move(entry));
    }
  }

  if (!model) return S_OK;  // only checked
  for (auto& entry : objects) model->AddObject(entry.kind, std::move(entry.name), entry.type);
  std::vector<RDxBody*> made;
  for (auto& entry : bodies) {
    RDxBody* body = model->AddBody(std::move(entry.name));
    for (const auto& counts : entry.kernelBodies) model->AddKernelBody(body, counts[0], counts[1], counts[2]);
    // Cannot be refused for its values, since ReadRange has applied the same finite and order
    // tests.
    if (entry.range) model->SetBodyRange(body, (*entry.range)[0], (*entry.range)[1]);
    made.push_back(body);
  }
  // made runs parallel to bodies, and the indexes were checked against that size, so they can be
  // used without another test.
  auto pick = [&](const std::vector<size_t>& indexes) {
    std::vector<const RDxBody*> picked;
    for (size_t index : indexes) picked.push_back(made[index]);
    return picked;
  };
  if (hasComponent) model->SetComponent(componentDefinition, pick(componentBodies));
  if (hasWeldment) model->SetWeldment(made[weldBodies[0]], made[weldBodies[1]]);
  if (hasSimulation) model->SetSimulation(pick(simulationBodies));
  if (hasPart) model->SetPart(partDefinition);
  // Filled in directly because AddOccurrence takes a model, while the file gives a path. The
  // referenced document need not be loaded yet.
  for (auto& entry : occurrences) {
    auto occurrence = std::make_unique<FBxOccurrence>();
    occurrence->m_id = entry.id;
    occurrence->m_name = std::move(entry.name);
    occurrence->m_definitionPath = std::move(entry.document);
    model->m_occurrences.push_back(std::move(occurrence));
  }
  return S_OK;
}

namespace {
// A document whose "model" key does not describe a model is refused when the file is read.
const bool g_modelCheckRegistered = (RSeDocumentFile::AddContentCheck("model", L"a model", &FBxModel::CheckText), true);
}  // namespace
