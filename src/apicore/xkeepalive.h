// The owner keep-alive rule of children that their owner keeps with one reference (cached
// wrappers, events objects, document-level objects): while anyone besides the owner holds the
// child, the child holds one reference on its owner. Both helpers are called from the child's
// _DoRef, which runs before the count changes.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "xunknown.h"

// True at the two changes of the rule: a reference added while the owner's is the only one
// (count 1), and a reference released that leaves only the owner's (count 2).
inline bool QzIsOwnerRefChange(const XUnknown& child, bool adding) {
  return child.PrivateRefCount() == (adding ? 1u : 2u);
}

// A class-wide list of the objects whose _DoRef is running, so that the owner's reference change
// (which may release the child again) does not re-enter the same object's _DoRef. Tag is the class.
// Main thread only, as every API object.
template <class Tag>
class QzDoRefInProgress {
 public:
  explicit QzDoRefInProgress(const void* object) : m_object(object) {
    std::vector<const void*>& list = List();
    m_entered = std::find(list.begin(), list.end(), object) == list.end();
    if (m_entered) list.push_back(object);
  }
  ~QzDoRefInProgress() {
    if (m_entered) std::erase(List(), m_object);
  }
  QzDoRefInProgress(const QzDoRefInProgress&) = delete;
  QzDoRefInProgress& operator=(const QzDoRefInProgress&) = delete;

  // False when the object's _DoRef was already running.
  bool Entered() const { return m_entered; }

 private:
  static std::vector<const void*>& List() {
    static std::vector<const void*> list;
    return list;
  }

  const void* m_object;
  bool m_entered = false;
};
