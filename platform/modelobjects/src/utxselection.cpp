#include "utxselection.h"

#include <new>
#include <utility>

#include "qzcontrol.h"

UTxSelection* UTxSelection::Generate(FBxPathedObject target) {
  if (target.IsEmpty()) return nullptr;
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

ULONG UTxSelection::AddRef() const { return ++m_refs; }

ULONG UTxSelection::Release() const {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

FWxSelection::FWxSelection(FBxPathedObject target) : UTxSelection(std::move(target)) {}

FWxSelection* FWxSelection::Cast(UTxSelection* selection) { return dynamic_cast<FWxSelection*>(selection); }

UTxIDedSelection::UTxIDedSelection(FBxPathedObject target) : UTxSelection(std::move(target)) {}
