// The framework's selection set: an ordered list of selections, equal by target (adding an object
// twice keeps one copy), with the colour it is drawn in. Every selection is held with one
// reference. The class is header-only: the framework keeps sets per document (FWxSelectionSetMgr,
// the pre-selection and preview sets) without linking this library.
#pragma once

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "grxcolor.h"
#include "utxselection.h"

// The selection sets' name for the graphics colour.
using FWxColor = GRxColor;

class FWxSelectionSet;
class FWxSelectionSetObserver;

// A counted pointer to a selection set (the count lives in the set).
class FWxSelectionSetPtr {
 public:
  FWxSelectionSetPtr() = default;
  explicit FWxSelectionSetPtr(FWxSelectionSet* set);
  FWxSelectionSetPtr(const FWxSelectionSetPtr& other) : FWxSelectionSetPtr(other.m_set) {}
  FWxSelectionSetPtr(FWxSelectionSetPtr&& other) noexcept : m_set(other.m_set) { other.m_set = nullptr; }
  FWxSelectionSetPtr& operator=(FWxSelectionSetPtr other) noexcept {
    std::swap(m_set, other.m_set);
    return *this;
  }
  ~FWxSelectionSetPtr() { Reset(); }
  void Reset();
  FWxSelectionSet* Get() const { return m_set; }
  FWxSelectionSet* operator->() const { return m_set; }
  explicit operator bool() const { return m_set != nullptr; }

 private:
  FWxSelectionSet* m_set = nullptr;
};

// What a selection set tells its observers, each change callback given a counted pointer to the
// set. An observer still registered with the batcher when it goes is taken off.
class FWxSelectionSetObserver {
 public:
  FWxSelectionSetObserver() = default;
  FWxSelectionSetObserver(const FWxSelectionSetObserver&) = delete;
  FWxSelectionSetObserver& operator=(const FWxSelectionSetObserver&) = delete;
  virtual void OnObjectsAdded(FWxSelectionSetPtr set) = 0;
  virtual void OnObjectsRemoved(FWxSelectionSetPtr set) = 0;
  virtual void OnCleared(FWxSelectionSetPtr set) = 0;
  virtual void OnReplaced(FWxSelectionSetPtr set) = 0;
  // The set is being destroyed (the observer is dropped afterwards).
  virtual void OnSetDeleted(FWxSelectionSet* set) { (void)set; }
  // A selection batch this observer registered with ended.
  virtual void OnBatchEnded() {}
  virtual ~FWxSelectionSetObserver();
  virtual void OnCompositeChange() {}
};

// Selection changes grouped into one: while a batch runs (FWxSelectionBatch scopes nest), observers
// register instead of reacting; the outermost batch's end calls each registered one's OnBatchEnded
// once, in registration order.
class FWxSelectionBatcher {
 public:
  static bool Batching() { return Depth() > 0; }
  // Registers once (a repeat is ignored); nothing outside a batch.
  static void Register(FWxSelectionSetObserver* observer) {
    if (!observer || !Batching()) return;
    if (std::find(Registered().begin(), Registered().end(), observer) == Registered().end())
      Registered().push_back(observer);
  }
  static void Unregister(FWxSelectionSetObserver* observer) {
    auto& all = Registered();
    all.erase(std::remove(all.begin(), all.end(), observer), all.end());
  }
  static void Begin() { ++Depth(); }
  static void End() {
    if (Depth() == 0 || --Depth() > 0) return;
    // One at a time: a callback may let others go.
    while (!Registered().empty()) {
      FWxSelectionSetObserver* observer = Registered().front();
      Registered().erase(Registered().begin());
      observer->OnBatchEnded();
    }
  }

 private:
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
  static std::vector<FWxSelectionSetObserver*>& Registered() {
    static std::vector<FWxSelectionSetObserver*> registered;
    return registered;
  }
};

// A selection batch for the scope's life.
class FWxSelectionBatch {
 public:
  FWxSelectionBatch() { FWxSelectionBatcher::Begin(); }
  ~FWxSelectionBatch() { FWxSelectionBatcher::End(); }
  FWxSelectionBatch(const FWxSelectionBatch&) = delete;
  FWxSelectionBatch& operator=(const FWxSelectionBatch&) = delete;
};

inline FWxSelectionSetObserver::~FWxSelectionSetObserver() { FWxSelectionBatcher::Unregister(this); }

// A set made on the heap may be counted (FWxSelectionSetPtr): releasing the last count deletes it.
// A set on the stack or in a member is never counted. Changes are told to the set's observers.
class FWxSelectionSet {
 public:
  FWxSelectionSet() = default;
  virtual ~FWxSelectionSet() {
    for (FWxSelectionSetObserver* observer : std::vector<FWxSelectionSetObserver*>(m_observers))
      observer->OnSetDeleted(this);
    m_observers.clear();
    RemoveAll();
  }
  FWxSelectionSet(const FWxSelectionSet&) = delete;
  FWxSelectionSet& operator=(const FWxSelectionSet&) = delete;

  void AddCount() { ++m_count; }
  void ReleaseCount() {
    if (m_count > 0 && --m_count == 0) delete this;
  }

  // Once each; a repeat or null is ignored.
  static void AddObserver(FWxSelectionSet* set, FWxSelectionSetObserver* observer) {
    if (!set || !observer) return;
    auto& all = set->m_observers;
    if (std::find(all.begin(), all.end(), observer) == all.end()) all.push_back(observer);
  }
  static void RemoveObserver(FWxSelectionSet* set, FWxSelectionSetObserver* observer) {
    if (!set) return;
    auto& all = set->m_observers;
    all.erase(std::remove(all.begin(), all.end(), observer), all.end());
  }
  size_t ObserverCount() const { return m_observers.size(); }

  // Adds a reference to a selection whose target is not there yet; null and repeats are ignored.
  void Add(UTxSelection* selection) {
    if (!AddQuietly(selection)) return;
    Tell(&FWxSelectionSetObserver::OnObjectsAdded);
  }
  // Every selection of other, in its order, as Add does; one change told.
  void AddMultipleAPI(const FWxSelectionSet& other) {
    bool added = false;
    for (UTxSelection* selection : other.m_items) added = AddQuietly(selection) || added;
    if (added) Tell(&FWxSelectionSetObserver::OnObjectsAdded);
  }
  // The selection of the same target; nothing when there is none.
  void Remove(const UTxSelection* selection) {
    if (!selection) return;
    const int index = IndexOf(*selection);
    if (index >= 0) RemoveAt(static_cast<size_t>(index));
  }
  // 0-based; nothing outside the set.
  void RemoveAt(size_t index) {
    if (index >= m_items.size()) return;
    UTxSelection* selection = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    selection->Release();
    Tell(&FWxSelectionSetObserver::OnObjectsRemoved);
  }
  void RemoveAll() {
    std::vector<UTxSelection*> items;
    items.swap(m_items);
    for (UTxSelection* selection : items) selection->Release();
    if (!items.empty()) Tell(&FWxSelectionSetObserver::OnCleared);
  }

  size_t Count() const { return m_items.size(); }
  bool IsEmpty() const { return m_items.empty(); }
  // 0-based, no reference added; null outside the set.
  UTxSelection* Item(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
  bool Contains(const FBxPathedObject& target) const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const UTxSelection* item) { return item->Target() == target; });
  }

  const FWxColor& GetColor() const { return m_color; }
  void SetColor(const FWxColor& color) { m_color = color; }

 private:
  int IndexOf(const UTxSelection& selection) const {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i] == &selection || m_items[i]->Target() == selection.Target()) return static_cast<int>(i);
    return -1;
  }

  bool AddQuietly(UTxSelection* selection) {
    if (!selection || IndexOf(*selection) >= 0) return false;
    selection->AddRef();
    m_items.push_back(selection);
    return true;
  }
  // Every observer of the moment that is still one, given a counted pointer (only a counted set
  // has observers worth telling: an uncounted one is never handed out).
  void Tell(void (FWxSelectionSetObserver::*change)(FWxSelectionSetPtr)) {
    if (m_observers.empty() || m_count == 0) return;
    FWxSelectionSetPtr self(this);
    for (FWxSelectionSetObserver* observer : std::vector<FWxSelectionSetObserver*>(m_observers))
      if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) (observer->*change)(self);
  }

  std::vector<UTxSelection*> m_items;
  FWxColor m_color;
  std::vector<FWxSelectionSetObserver*> m_observers;
  ULONG m_count = 0;
};

inline FWxSelectionSetPtr::FWxSelectionSetPtr(FWxSelectionSet* set) : m_set(set) {
  if (m_set) m_set->AddCount();
}

inline void FWxSelectionSetPtr::Reset() {
  if (FWxSelectionSet* set = std::exchange(m_set, nullptr)) set->ReleaseCount();
}
