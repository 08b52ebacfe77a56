/*
 * Holds references to model, kernel and browser objects as a database, a model serial and an id
 * instead of raw pointers. Lookups find the target anew on each call, so a target that is gone
 * shows up as null or an empty name. FBxPathedObject pairs an occurrence path with one owned
 * reference, and the static helpers of FBxObject take such a pair and ask the wrapped reference
 * for its kind or type. Equality compares stored identity and does not resolve targets.
 */
#include "fbxpathedobject.h"

#include "fbxintidobject.h"
#include "fbxstridobject.h"

#include <typeinfo>

#include "brxabspath.h"
#include "brxarrangement.h"
#include "brxentry.h"
#include "fbxmodel.h"

// The typeid test also serves the overrides: they call this first and stop on false, which is what
// makes their static_cast of other to their own class valid.
bool FBxObject::Equals(const FBxObject& other) const {
  return typeid(*this) == typeid(other) && m_database == other.m_database && m_model == other.m_model &&
         m_id == other.m_id;
}

// A non-zero serial names one particular model; zero means that none was recorded, and the
// database decides instead.
FBxModel* FBxObject::Model() const {
  if (m_model) return FBxModel::FindBySerial(m_model);
  return FBxModel::Find(m_database);
}

RSeDatabase* FBxObject::Database(const FBxPathedObject& object) { return object.Database(); }

LONG FBxObject::MajorType(const FBxPathedObject& object) {
  return object.Object() ? object.Object()->MajorType() : 0;
}

const FBxObject* FBxObject::RDxObj(const FBxPathedObject& object) { return object.Object(); }

const FBxIDedObject* FBxObject::FBxIDedObj(const FBxPathedObject& object) {
  return dynamic_cast<const FBxIDedObject*>(object.Object());
}

const FBxStrIDObject* FBxObject::FBxStrIDObj(const FBxPathedObject& object) {
  return dynamic_cast<const FBxStrIDObject*>(object.Object());
}

LONG FBxObject::Type(const FBxPathedObject& object) {
  // For this kind the type comes from the resolved target, so it turns 0 once the target can no
  // longer be found. The kinds below answer from the reference itself.
  if (const auto* data = dynamic_cast<const RDxFBxObject*>(object.Object())) {
    const RDxObject* target = data->Object();
    return target ? static_cast<LONG>(target->ObjectType()) : 0;
  }
  if (const FBxIDedObject* identified = FBxIDedObj(object)) return static_cast<LONG>(identified->Type());
  if (const auto* level = dynamic_cast<const FBxIntIDObject*>(object.Object())) return static_cast<LONG>(level->Type());
  if (const FBxStrIDObject* row = FBxStrIDObj(object)) return static_cast<LONG>(row->Type());
  if (const auto* browser = dynamic_cast<const BRxFBxObject*>(object.Object())) return static_cast<LONG>(browser->Type());
  return 0;
}

// Gives an empty reference when there is no database or the id no longer resolves.
RSeFatTransactedRefBase FBxIDedObject::IDedObjectRef() const {
  RSeObject* target = m_database ? m_database->ObjectById(m_id) : nullptr;
  return target ? RSeFatTransactedRefBase(target) : RSeFatTransactedRefBase();
}

// The checks sit in the initialisers because the base needs its values before a body could run; a
// null object yields no database, serial 0 and id 0.
RDxFBxObject::RDxFBxObject(const RDxObject* object)
    : FBxObject(object ? object->Database() : nullptr, object && object->Model() ? object->Model()->Serial() : 0,
                object ? object->RefId() : 0) {}

RDxFBxObject::RDxFBxObject(RSeDatabase* database, ULONG id) : FBxObject(database, 0, id) {
  // Recording the serial ties the reference to the model found now. If none is found it stays 0,
  // and Model() searches by database on later calls.
  if (FBxModel* model = FBxModel::Find(database)) m_model = model->Serial();
}

const RDxObject* RDxFBxObject::Object() const {
  FBxModel* model = Model();
  return model ? model->FindObject(m_id) : nullptr;
}

std::wstring RDxFBxObject::Name() const {
  const RDxObject* object = Object();
  return object ? object->Name() : std::wstring();
}

RDxFBxSketchOccPathObject::RDxFBxSketchOccPathObject(const RDxObject* geometry, std::vector<const RDxObject*> path)
    : RDxFBxObject(geometry) {
  // Only ids are kept, so the path does not depend on the instances staying alive. Null instances
  // are skipped.
  for (const RDxObject* instance : path)
    if (instance) m_path.push_back(instance->RefId());
}

std::vector<const RDxObject*> RDxFBxSketchOccPathObject::SketchOccPath() const {
  std::vector<const RDxObject*> path;
  FBxModel* model = Model();
  if (!model) return path;
  // Instances that no longer resolve are left out, so the result can be shorter than the stored
  // path.
  for (ULONG id : m_path)
    if (const RDxObject* instance = model->FindObject(id)) path.push_back(instance);
  return path;
}

bool RDxFBxSketchOccPathObject::Equals(const FBxObject& other) const {
  return FBxObject::Equals(other) && static_cast<const RDxFBxSketchOccPathObject&>(other).m_path == m_path;
}

MIxFBxObject::MIxFBxObject(const MIxEntity* entity)
    : FBxObject(entity && entity->Partition() ? entity->Partition()->Database() : nullptr,
                entity && entity->Partition() ? entity->Partition()->Serial() : 0, entity ? entity->KernelId() : 0) {}

// The partition's serial was stored as the model serial, so Model() leads back to the model whose
// kernel entities are searched.
const MIxEntity* MIxFBxObject::Entity() const {
  FBxModel* model = Model();
  return model ? model->FindKernelEntity(m_id) : nullptr;
}

std::wstring MIxFBxObject::Name() const {
  const MIxEntity* entity = Entity();
  if (!entity) return std::wstring();
  // Indexed by the numeric value of Kind(), so the order here must follow that enum. A face with
  // kernel id 12 is named "Face12".
  static const wchar_t* const kinds[] = {L"Body", L"Face", L"Edge", L"Vertex"};
  return kinds[static_cast<int>(entity->Kind())] + std::to_wstring(entity->KernelId());
}

bool FBxIDedObject::Equals(const FBxObject& other) const {
  return FBxObject::Equals(other) && static_cast<const FBxIDedObject&>(other).m_type == m_type;
}

// Every kind other than IdentifiedObject is wrapped as an RDxFBxObject.
FBxPathedObject::FBxPathedObject(RSeDatabase* database, ULONG objectId, std::vector<ULONG> occurrencePath,
                                 FBxObjectKind kind)
    : m_path(nullptr, std::move(occurrencePath)) {
  if (kind == FBxObjectKind::IdentifiedObject)
    m_object = std::make_unique<FBxIDedObject>(database, objectId);
  else
    m_object = std::make_unique<RDxFBxObject>(database, objectId);
}

bool FBxPathedObject::operator==(const FBxPathedObject& other) const {
  if (!(m_path == other.m_path)) return false;
  // Two pairs without an object are equal when their paths are; an object on one side only makes
  // them differ.
  if (!m_object || !other.m_object) return !m_object && !other.m_object;
  return m_object->Equals(*other.m_object);
}

// Browser paths.

BRxFBxObject::BRxFBxObject(const BRxAbsPath& path, ULONG type)
    : FBxObject(path.Entry() ? path.Entry()->Database() : nullptr, 0, path.Entry() ? path.Entry()->SelfRef().ObjID() : 0),
      m_arrangement(path.Arrangement() ? path.Arrangement()->SelfRef() : RSeFatTransactedRefBase()),
      m_type(type) {
  // A null entry keeps its place as an empty reference, so positions still match the original
  // path.
  for (BRxEntry* entry : path.Entries()) m_entries.push_back(entry ? entry->SelfRef() : RSeFatTransactedRefBase());
}

bool BRxFBxObject::GetPath(BRxAbsPath& path) const {
  // The result is cleared first and filled only at the end, so a failure leaves an empty path,
  // never a partial one.
  path = BRxAbsPath();
  auto* arrangement = dynamic_cast<BRxArrangement*>(m_arrangement.GetTarget());
  // Fails only when an arrangement was recorded but no longer resolves; a path recorded without
  // one goes on with a null arrangement.
  if (m_arrangement.IRef() && !arrangement) return false;
  BRxAbsPath resolved(arrangement);
  for (const RSeFatTransactedRefBase& ref : m_entries) {
    auto* entry = dynamic_cast<BRxEntry*>(ref.GetTarget());
    if (!entry) return false;
    resolved.Push(entry);
  }
  path = std::move(resolved);
  return true;
}

bool BRxFBxObject::Equals(const FBxObject& other) const {
  if (!FBxObject::Equals(other)) return false;
  const auto& path = static_cast<const BRxFBxObject&>(other);
  return path.m_arrangement == m_arrangement && path.m_entries == m_entries && path.m_type == m_type;
}
