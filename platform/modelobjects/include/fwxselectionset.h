// The framework's selection set: an ordered list of selections, equal by target (adding an object
// twice keeps one copy), with the colour it is drawn in. Every selection is held with one
// reference. The class is header-only: the framework keeps sets per document (FWxSelectionSetMgr,
// the pre-selection and preview sets) without linking this library.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "grxcolor.h"
#include "utxselection.h"

// The selection sets' name for the graphics colour.
using FWxColor = GRxColor;

class FWxSelectionSet {
 public:
  FWxSelectionSet() = default;
  ~FWxSelectionSet() { RemoveAll(); }
  FWxSelectionSet(const FWxSelectionSet&) = delete;
  FWxSelectionSet& operator=(const FWxSelectionSet&) = delete;

  // Adds a reference to a selection whose target is not there yet; null and repeats are ignored.
  void Add(UTxSelection* selection) {
    if (!selection || IndexOf(*selection) >= 0) return;
    selection->AddRef();
    m_items.push_back(selection);
  }
  // Every selection of other, in its order, as Add does.
  void AddMultipleAPI(const FWxSelectionSet& other) {
    for (UTxSelection* selection : other.m_items) Add(selection);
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
  }
  void RemoveAll() {
    std::vector<UTxSelection*> items;
    items.swap(m_items);
    for (UTxSelection* selection : items) selection->Release();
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

  std::vector<UTxSelection*> m_items;
  FWxColor m_color;
};
