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

// The cached form, from a wrapper's _DoRef: its owner's cache holds it with one reference. While
// anyone besides the cache holds it, it holds one reference on its owner; the release that leaves
// only the cache's clears the link, takes the wrapper out of the cache (leaveCache(owner): the
// cache's reference goes inside this release, and the cleared link keeps that nested call quiet)
// and releases the owner. QzCachedLeave is that release's part: a wrapper a client holds that must
// leave its cache for good (deleted, say) takes the same steps.
template <class Owner, class LeaveCache>
void QzCachedLeave(Owner*& owner, LeaveCache&& leaveCache) {
  Owner* leaving = owner;
  owner = nullptr;
  leaveCache(leaving);
  leaving->ExternalRelease();
}

template <class Owner, class LeaveCache>
void QzCachedDoRef(const XUnknown& child, bool adding, Owner*& owner, LeaveCache&& leaveCache) {
  if (!owner || !QzIsOwnerRefChange(child, adding)) return;
  if (adding) {
    owner->ExternalAddRef();
    return;
  }
  QzCachedLeave(owner, leaveCache);
}

// A child's link to its owner, which holds the child with one reference (the owner form of
// reference forwarding; cached wrappers use the helpers above directly). While anyone besides the
// owner holds the child, the child holds one reference on the owner (taken at the
// child's count 1 to 2, given back at 2 to 1); Tag's class-wide list stops the owner's reference
// change from re-entering the same child. Once dropped the link is empty and does nothing.
template <class Tag, class Owner>
class QzOwnerLink {
 public:
  explicit QzOwnerLink(Owner* owner) : m_owner(owner) {}
  QzOwnerLink(const QzOwnerLink&) = delete;
  QzOwnerLink& operator=(const QzOwnerLink&) = delete;

  Owner* Get() const { return m_owner; }

  // From the child's _DoRef, before its count changes.
  void DoRef(const XUnknown& child, bool adding) {
    if (!m_owner || !QzIsOwnerRefChange(child, adding)) return;
    QzDoRefInProgress<Tag> running(&child);
    if (!running.Entered()) return;
    if (adding) {
      m_holding = true;
      m_owner->ExternalAddRef();
    } else if (m_holding) {
      m_holding = false;
      m_owner->ExternalRelease();
    }
  }

  // The owner drops the child: the link is cleared first, then a reference held on the owner is
  // given back (the owner may go with it).
  void Drop() {
    Owner* owner = m_owner;
    m_owner = nullptr;
    if (!m_holding) return;
    m_holding = false;
    owner->ExternalRelease();
  }

 private:
  Owner* m_owner;
  bool m_holding = false;
};
