// The model of one browser tree pane: a top entry, internal and visible names, and the flags the
// API reads. It lives in its document's database, so references name it.
#pragma once

#include <string>
#include <utility>

#include "rseref.h"
#include "rsevmeta.h"

class BRxDocManager;
class BRxEntry;

class BRxArrangement : public RSeVMeta {
 public:
  // A loose arrangement (no manager, no database).
  BRxArrangement() : RSeVMeta(nullptr) {}
  BRxArrangement(BRxDocManager* manager, std::wstring internalName);
  BRxArrangement(const BRxArrangement&) = delete;
  BRxArrangement& operator=(const BRxArrangement&) = delete;

  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }

  // Arrangements made through the API live in the document's browser segment (placement new over
  // RSeSegment::TryAllocate); deleting one gives its block back to wherever it came from.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void* operator new(size_t, void* block) noexcept { return block; }
  static void operator delete(void* block);

  BRxDocManager* Manager() const { return m_manager; }
  // The reference the arrangement keeps to itself.
  RSeFatTransactedRefBase SelfRef() const { return RSeFatTransactedRefBase(this); }

  BRxEntry* Top() const { return m_top; }
  void SetTop(BRxEntry* top) { m_top = top; }

  const std::wstring& InternalName() const { return m_internalName; }
  const std::wstring& VisibleName() const { return m_visibleName; }
  // Renames it.
  void VisibleName(std::wstring name) { m_visibleName = std::move(name); }

  // Made through the API (not built in), and hidden (only such arrangements are hidden here).
  bool IsApiMade() const { return m_apiMade; }
  void SetApiMade(bool made) { m_apiMade = made; }
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool hidden) { m_hidden = hidden; }

  // Marks the tree for a full rebuild at its next refresh. Logged to "browsertree".
  void SetFullRebuild();
  bool IsFullRebuild() const { return m_fullRebuild; }
  // Whether a model change rebuilds it (every arrangement with a top entry here).
  bool IsToRebuildModification() const { return m_top != nullptr; }

 private:
  BRxDocManager* m_manager = nullptr;
  BRxEntry* m_top = nullptr;
  std::wstring m_internalName;
  std::wstring m_visibleName;
  bool m_apiMade = false;
  bool m_hidden = false;
  bool m_fullRebuild = false;
};
