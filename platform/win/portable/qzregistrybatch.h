// Several registry writes as one. On Linux the registry is one file that every change locks,
// reads and writes whole; inside a batch the changes go to the tree in memory under one hold of
// the file's lock, and the file is written once when the outermost batch ends. Readers of this
// process see the changes at once; other processes see all of them or none. Windows writes its
// registry as it likes: there the batch does nothing.
#pragma once

#include <windows.h>

class QzRegistryBatch {
 public:
#ifdef _WIN32
  QzRegistryBatch() {}
  LSTATUS Commit() { return ERROR_SUCCESS; }
#else
  QzRegistryBatch();
  ~QzRegistryBatch();
  // Ends the batch (the file written when this is the outermost); what writing answered. Once
  // committed, the destructor does nothing.
  LSTATUS Commit();

 private:
  bool open_ = true;
#endif
  QzRegistryBatch(const QzRegistryBatch&) = delete;
  QzRegistryBatch& operator=(const QzRegistryBatch&) = delete;
};
