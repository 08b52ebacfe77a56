// An object known by a string id in a document representation, with an object type: the rows of
// part and assembly tables. Beside FBxIntIDObject (fbxintidobject.h), wrapped as an
// FBxPathedObject; its database is the representation's.
#pragma once

#include <string>
#include <utility>

#include "fbxpathedobject.h"
#include "ufrxrep.h"

inline constexpr LONG kFBxStrIdMajorType = 7;

class FBxStrIDObject : public FBxObject {
 public:
  FBxStrIDObject(std::wstring id, UFRxRep* rep, ULONG type)
      : FBxObject(rep ? rep->Database(0) : nullptr, 0, 0), m_stringId(std::move(id)), m_rep(rep), m_type(type) {}
  LONG MajorType() const override { return kFBxStrIdMajorType; }
  FBxObjectKind Kind() const override { return FBxObjectKind::IdentifiedObject; }
  const std::wstring& ID() const { return m_stringId; }
  UFRxRep* Rep() const { return m_rep; }
  ULONG Type() const { return m_type; }
  std::wstring Name() const override { return m_stringId; }
  bool Equals(const FBxObject& other) const override {
    const auto* same = dynamic_cast<const FBxStrIDObject*>(&other);
    return same && same->m_stringId == m_stringId && same->m_rep == m_rep && same->m_type == m_type;
  }
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<FBxStrIDObject>(*this); }

 private:
  std::wstring m_stringId;
  UFRxRep* m_rep;
  ULONG m_type;
};
