// A transaction-safe pointer to a document representation: it keeps no reference and answers null
// once the representation is destroyed (it remembers the representation's process-unique id).
#pragma once

#include <windows.h>

class UFRxRep;

class UFRxTxedPtrBase {
 public:
  UFRxTxedPtrBase() = default;
  explicit UFRxTxedPtrBase(const UFRxRep* rep) { Set(rep); }

  void Set(const UFRxRep* rep);
  void Clear() { m_id = 0; }
  // The representation while it lives; null when empty or gone.
  UFRxRep* Get() const;
  bool IsSet() const { return m_id != 0; }

 private:
  ULONG m_id = 0;
};
