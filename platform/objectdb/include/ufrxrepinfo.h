// What a document file lists of its representations and properties, read without opening it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace UFRx {

enum RepInfoKind { DesignView = 1, PosRep = 2, ModelState = 3 };

struct RepInfo {
  RepInfoKind kind;
  std::wstring name;
};

// The representations a file lists, masters included (each kind's master first). The file's read
// failure otherwise, with infos empty.
HRESULT RepInfosOf(const std::wstring& path, std::vector<RepInfo>& infos);

// While one lives, only the master model state loads. Logged to "objectdb" as
// "SkipAltRepOnLoad enter|exit".
class SkipAltRepOnLoad {
 public:
  SkipAltRepOnLoad();
  ~SkipAltRepOnLoad();
  SkipAltRepOnLoad(const SkipAltRepOnLoad&) = delete;
  SkipAltRepOnLoad& operator=(const SkipAltRepOnLoad&) = delete;
  static bool Active();
};

}  // namespace UFRx

// While enabled, closing spares the documents opened before the current transaction. Enabling
// records the transaction open at that moment; the setting is cleared when that transaction ends
// or is aborted. Logged to "objectdb" as "CloseDocsOnlyInThisTxn on|off".
class UFRxCloseDocsOnlyInThisTxn {
 public:
  static void Enable(bool enable);
  static bool IsEnabled();
  // The transaction recorded when enabled (0 while not enabled).
  static ULONG TxnId();
};

// A file's property sets (the document's stored properties).
class RSePropertyMgr {
 public:
  // The design-tracking property set.
  static const GUID DesignTrackingPropertiesFMTID;

  struct Property {
    GUID set;
    LONG id;
    bool value;
  };

  explicit RSePropertyMgr(std::vector<Property> properties) : m_properties(std::move(properties)) {}
  // The Boolean value of a property; false when the set has no such Boolean property.
  bool GetBool(const GUID& set, LONG id, bool& value) const;

 private:
  std::vector<Property> m_properties;
};
