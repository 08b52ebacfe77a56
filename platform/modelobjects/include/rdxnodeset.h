// A set of nodes of the document kernel (RDxNode), in the order they joined: what the part-modeling
// requests that work on several model nodes at once take. A node is in it once; null never.
#pragma once

#include <algorithm>
#include <vector>

#include "rdxnode.h"

class RDxNodeSet {
 public:
  RDxNodeSet() = default;

  // False (nothing added) for null and for a node already in the set.
  bool Add(const RDxNode* node) {
    if (!node || Contains(node)) return false;
    m_nodes.push_back(node);
    return true;
  }
  bool Contains(const RDxNode* node) const { return std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end(); }
  bool IsEmpty() const { return m_nodes.empty(); }
  size_t Count() const { return m_nodes.size(); }
  const std::vector<const RDxNode*>& Nodes() const { return m_nodes; }

 private:
  std::vector<const RDxNode*> m_nodes;
};
