// An occurrence path of the document kernel: the top assembly's database and the occurrence ids
// from it down, each naming an occurrence of the document the one before places (the path the
// assembly factory gives an occurrence object).
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

class RSeDatabase;

class RDxOccurrencePath {
 public:
  RDxOccurrencePath() = default;
  RDxOccurrencePath(RSeDatabase* top, std::vector<ULONG> ids) : m_top(top), m_ids(std::move(ids)) {}

  // Not dereferenced here; null when the path is empty.
  RSeDatabase* Top() const { return m_top; }
  const std::vector<ULONG>& Ids() const { return m_ids; }
  bool IsEmpty() const { return m_ids.empty(); }

 private:
  RSeDatabase* m_top = nullptr;
  std::vector<ULONG> m_ids;
};
