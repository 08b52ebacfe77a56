// A database object that knows its run-time class (a meta type) and whether it is transient: a
// transient object lives only while the document is open and is never saved with it.
#pragma once

#include "rsedatabase.h"
#include "rsemetatype.h"

class RSeVMeta : public RSeObject {
 public:
  explicit RSeVMeta(RSeDatabase* database) : RSeObject(database) {}

  static const RSeMetaType s_meta;
  // The object's own class; kinds derived from it answer theirs.
  virtual const RSeMetaType* _GetMeta() const { return &s_meta; }

  bool IsTransient() const { return m_transient; }
  void SetTransient(bool transient) { m_transient = transient; }

 private:
  bool m_transient = false;
};
