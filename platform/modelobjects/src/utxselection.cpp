/*
 * Wraps a target object in the selection class that fits it and hands out requests to delete it.
 * Deletion here is a mark: the request stores a value under a key made from the object's id, and
 * IsDeleted reads the same key back. IsValid asks IsDeleted each time, so a selection of model
 * data made earlier turns invalid once the request has succeeded. FWxSelection makes such a
 * request, while the base class answers that it has none.
 */
#include "utxselection.h"

#include <new>
#include <string>
#include <utility>

#include "fbxmodel.h"
#include "fwxchangerequest.h"
#include "qzcontrol.h"
#include "rdxentityevent.h"

namespace {

// For id 42 the key is "Deleted/42". The request and IsDeleted must both build it here, or marks
// would go unseen.
std::wstring DeletedKey(ULONG id) { return L"Deleted/" + std::to_wstring(id); }

constexpr RSeDBCommandClassificationStates kModelChange = 0x1;

// Deletes one model-data object of the document it runs on. Fault point
// "FWxSelection.DeleteRequest" refuses it.
class ModelDataDeleteRequest : public FWxChangeRequest {
 public:
  ModelDataDeleteRequest(RSeDatabase* database, ULONG id)
      : FWxChangeRequest(kModelChange), m_database(database), m_id(id) {}

  std::wstring GetRequestIdentityString() const override { return L"Delete"; }
  UTxResult _Execute(FWxSceneDoc*) override {
    // Refused before a listener is told and before the database changes.
    if (QzControl::ShouldFail("FWxSelection.DeleteRequest")) return UTxResult(static_cast<int32_t>(E_FAIL));
    QzControl::Log("requests", "Delete " + std::to_string(m_id));
    // The kernel tells of the deletion before and after it.
    RSeObject* entity = m_database->ObjectById(m_id);
    // One event serves both notices. Its target comes from the id, so it does not depend on the
    // lookup; if that finds no entity, the cast below yields null and no object type is set.
    RDxEntityEvent deleted(RDxEntityEvent::kDeleted, entity, m_database, FBxPathedObject(m_database, m_id));
    if (const auto* object = dynamic_cast<const RDxObject*>(entity)) deleted.SetObjectType(object->ObjectType());
    RSeNotifier::NotifyOf(deleted, RSeNotifier::kBeforeMask);
    UTxResult result = m_database->SetValue(DeletedKey(m_id), L"1");
    // Listeners get the after notice only when the mark was stored. On failure they have had just
    // the before notice, and the caller gets the failed result.
    if (result.IsSuccess()) RSeNotifier::NotifyOf(deleted, RSeNotifier::kAfterMask);
    return result;
  }

 private:
  RSeDatabase* m_database;
  ULONG m_id;
};

}  // namespace

bool UTxDeletedObjects::IsDeleted(RSeDatabase* database, ULONG id) {
  return database && database->GetValue(DeletedKey(id)).value_or(L"") == L"1";
}

UTxSelection* UTxSelection::Generate(FBxPathedObject target) {
  if (target.IsEmpty()) return nullptr;
  // Tested ahead of the major type and the kind, so an object of this class gets an SMxSelection
  // whatever those two report.
  if (dynamic_cast<const SMxFBxObject*>(target.Object())) return new SMxSelection(std::move(target));
  if (target.Object()->MajorType() == kFBxOccurrenceMajorType) return new UCxDocSelection(std::move(target));
  switch (target.Kind()) {
    case FBxObjectKind::ModelObject:
      return new FWxSelection(std::move(target));
    case FBxObjectKind::IdentifiedObject:
      return new UTxIDedSelection(std::move(target));
  }
  return nullptr;
}

UTxSelection::UTxSelection(FBxPathedObject target) : m_target(std::move(target)) {
  QzControl::CountUp("modelobjects.selections");
}

UTxSelection::~UTxSelection() { QzControl::CountDown("modelobjects.selections"); }

// Model data needs both its object and the absence of a deletion mark, and an MIxFBxObject needs
// its entity. Other objects are valid as long as they exist.
bool UTxSelection::IsValid() const {
  const FBxObject* object = m_target.Object();
  if (!object) return false;
  if (const auto* data = dynamic_cast<const RDxFBxObject*>(object))
    return data->Object() && !UTxDeletedObjects::IsDeleted(object->Database(), object->Id());
  if (const auto* entity = dynamic_cast<const MIxFBxObject*>(object)) return entity->Entity() != nullptr;
  return true;
}

HRESULT UTxSelection::GetDeleteRequest(FWxChangeRequest** request) const {
  if (!request) return E_INVALIDARG;
  *request = nullptr;
  // S_FALSE passes the SUCCEEDED test, so a caller has to compare with S_OK or look at the pointer
  // before using the request.
  return S_FALSE;
}

FWxSelection::FWxSelection(FBxPathedObject target) : UTxSelection(std::move(target)) {}

FWxSelection* FWxSelection::Cast(UTxSelection* selection) { return dynamic_cast<FWxSelection*>(selection); }

HRESULT FWxSelection::GetDeleteRequest(FWxChangeRequest** request) const {
  if (!request) return E_INVALIDARG;
  *request = nullptr;
  const auto* data = dynamic_cast<const RDxFBxObject*>(Target().Object());
  if (!data || !data->Object()) return S_FALSE;
  *request = new (std::nothrow) ModelDataDeleteRequest(data->Database(), data->Id());
  // The request keeps the database and the id, not the object, which is looked up again when the
  // request runs. The non-throwing new turns a failed allocation into null, reported as
  // E_OUTOFMEMORY.
  return *request ? S_OK : E_OUTOFMEMORY;
}

UCxDocSelection* UCxDocSelection::Cast(UTxSelection* selection) { return dynamic_cast<UCxDocSelection*>(selection); }

HRESULT UCxDocSelection::GetDeleteRequest(FWxChangeRequest** request) const {
  return UTxSelection::GetDeleteRequest(request);
}

SMxSelection* SMxSelection::Cast(UTxSelection* selection) { return dynamic_cast<SMxSelection*>(selection); }

UTxIDedSelection::UTxIDedSelection(FBxPathedObject target) : UTxSelection(std::move(target)) {}

