// Selections: what the framework's selection sets hold, one pathed object each.
//
// A selection counts its own references and deletes itself when the last one goes. Live selections
// count in "modelobjects.selections".
#pragma once

#include <windows.h>

#include "fbxpathedobject.h"

class UTxSelection {
 public:
  UTxSelection(const UTxSelection&) = delete;
  UTxSelection& operator=(const UTxSelection&) = delete;

  // A new selection of the kind the object calls for, with one reference for the caller; null for
  // an empty pathed object. A model object gives an FWxSelection, an identified object a
  // UTxIDedSelection.
  static UTxSelection* Generate(FBxPathedObject target);

  ULONG AddRef() const;
  ULONG Release() const;
  ULONG RefCount() const { return m_refs; }

  const FBxPathedObject& Target() const { return m_target; }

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

 private:
  friend class UTxSelection;
  explicit FWxSelection(FBxPathedObject target);
};

// The selection of an identified object (a browser entry, say): not a framework selection.
class UTxIDedSelection : public UTxSelection {
 private:
  friend class UTxSelection;
  explicit UTxIDedSelection(FBxPathedObject target);
};
