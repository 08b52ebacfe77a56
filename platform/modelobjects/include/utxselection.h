// Selections: what the framework's selection sets hold, one pathed object each.
//
// A selection counts its own references and deletes itself when the last one goes. Live selections
// count in "modelobjects.selections". Kinds, as UTxSelection::Generate picks them:
//   FWxSelection      a model object (model data, kernel entities); offers its own delete
//                     request for model data, none for kernel entities
//   UCxDocSelection   an assembly's occurrence (an FWxSelection); offers none
//   SMxSelection      an object of a drawing sheet (SMxFBxObject): not an FWxSelection
//   UTxIDedSelection  something known only by its id: not an FWxSelection
#pragma once

#include <windows.h>

#include "fbxpathedobject.h"

class FWxChangeRequest;

class UTxSelection {
 public:
  UTxSelection(const UTxSelection&) = delete;
  UTxSelection& operator=(const UTxSelection&) = delete;

  // A new selection of the kind the object calls for, with one reference for the caller; null for
  // an empty pathed object.
  static UTxSelection* Generate(FBxPathedObject target);

  ULONG AddRef() const { return ++m_refs; }
  ULONG Release() const {
    const ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  ULONG RefCount() const { return m_refs; }

  const FBxPathedObject& Target() const { return m_target; }

  // Whether the selected object still exists: a model-data object that was deleted (or whose
  // model is gone) is no longer valid.
  virtual bool IsValid() const;
  // The request that deletes the selected object, one reference in *request; S_FALSE with null
  // for kinds that offer none (the default).
  virtual HRESULT GetDeleteRequest(FWxChangeRequest** request) const;

 protected:
  explicit UTxSelection(FBxPathedObject target);
  virtual ~UTxSelection();

 private:
  mutable ULONG m_refs = 1;
  FBxPathedObject m_target;
};

// The selection of a model object, the one the framework's model operations take.
class FWxSelection : public UTxSelection {
 public:
  // The selection as an FWxSelection; null when it is of another kind (or null). No reference added.
  static FWxSelection* Cast(UTxSelection* selection);

  HRESULT GetDeleteRequest(FWxChangeRequest** request) const override;

 protected:
  friend class UTxSelection;
  explicit FWxSelection(FBxPathedObject target);
};

// The selection of an assembly's occurrence.
class UCxDocSelection : public FWxSelection {
 public:
  static UCxDocSelection* Cast(UTxSelection* selection);
  HRESULT GetDeleteRequest(FWxChangeRequest** request) const override;

 private:
  friend class UTxSelection;
  explicit UCxDocSelection(FBxPathedObject target) : FWxSelection(std::move(target)) {}
};

// An object of a drawing sheet, by its database and reference id.
class SMxFBxObject : public RDxFBxObject {
 public:
  SMxFBxObject(RSeDatabase* database, ULONG id) : RDxFBxObject(database, id) {}
  std::unique_ptr<FBxObject> Clone() const override { return std::make_unique<SMxFBxObject>(*this); }
};

// The selection of a drawing's object: the drawing library's own kind, not an FWxSelection.
class SMxSelection : public UTxSelection {
 public:
  static SMxSelection* Cast(UTxSelection* selection);

 private:
  friend class UTxSelection;
  explicit SMxSelection(FBxPathedObject target) : UTxSelection(std::move(target)) {}
};

// The selection of an identified object (a browser entry, say): not a framework selection.
class UTxIDedSelection : public UTxSelection {
 private:
  friend class UTxSelection;
  explicit UTxIDedSelection(FBxPathedObject target);
};

// What deleting a model-data object does: it is marked deleted in its database (a value written
// under the transaction of the request that deletes it, so undo brings it back).
namespace UTxDeletedObjects {
bool IsDeleted(RSeDatabase* database, ULONG id);
}  // namespace UTxDeletedObjects
