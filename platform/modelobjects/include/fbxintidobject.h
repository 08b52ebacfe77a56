// A level-of-detail or model-state object known by an integer id: the representation id, the
// document's representation it belongs to and an object type. Beside FBxIDedObject
// (fbxpathedobject.h), wrapped as an FBxPathedObject; its database is the representation's.
#pragma once

#include "fbxpathedobject.h"
#include "ufrxrep.h"

inline constexpr LONG kFBxIntIdMajorType = 6;

class FBxIntIDObject : public FBxObject {
 public:
  FBxIntIDObject(ULONG repId, UFRxRep* rep, ULONG type)
      : FBxObject(rep ? rep->Database(0) : nullptr, 0, repId), m_rep(rep), m_type(type) {}
  LONG MajorType() const override { return kFBxIntIdMajorType; }
  FBxObjectKind Kind() const override { return FBxObjectKind::IdentifiedObject; }
  UFRxRep* Rep() const { return m_rep; }
  ULONG Type() const { return m_type; }
  bool Equals(const FBxObject& other) const override {
    const auto* same = dynamic_cast<const FBxIntIDObject*>(&other);
    return same && same->Id() == Id() && same->m_rep == m_rep && same->m_type == m_type;
  }
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<FBxIntIDObject>(*this); }

 private:
  UFRxRep* m_rep;
  ULONG m_type;
};
