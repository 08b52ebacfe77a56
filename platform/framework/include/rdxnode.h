// A node of the document kernel: it holds one object (the reference its interfaces are asked
// about) and a set of framework interfaces by id. A client feature's node offers IFxClientFeature.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "rsestaticinterface.h"
#include "utxguid.h"

// {9F014D45-FF97-4331-9CD9-DEE781893585}
inline const UTxGUID UTxGuidForIFxClientFeature =
    GUID{0x9F014D45, 0xFF97, 0x4331, {0x9C, 0xD9, 0xDE, 0xE7, 0x81, 0x89, 0x35, 0x85}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// 0 destructor, 1 GetInterfaceGuid, 2 and 3 Interfaces (IFxInterface), then:
class IFxClientFeature : public IFxInterface {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxClientFeature; }
  // 4: whether the object is a client feature.
  virtual bool IsClientFeature(const void* reference) = 0;
};

#pragma GCC diagnostic pop

class RDxObject;

class RDxNode {
 public:
  // The kind of a client feature's node.
  static constexpr LONG kClientFeatureKind = 0x05019100;

  explicit RDxNode(const void* reference = nullptr, LONG kind = 0, const RDxObject* modelObject = nullptr)
      : m_reference(reference), m_kind(kind), m_modelObject(modelObject) {}
  // The object the node holds.
  const void* Reference() const { return m_reference; }
  // What the node is (0: nothing the automation layer knows).
  LONG Kind() const { return m_kind; }
  // The model object behind the node, whose database gives its document (null for none).
  const RDxObject* ModelObject() const { return m_modelObject; }

  // The node's interface set; interfaces are not owned and must outlive the node's use.
  void AddInterface(IFxInterface* object) {
    if (object) m_interfaces.push_back(object);
  }
  // Null when the set has none of that id.
  IFxInterface* FindInterface(const UTxGUID& id) const {
    for (IFxInterface* object : m_interfaces)
      if (object->GetInterfaceGuid() == id) return object;
    return nullptr;
  }

 private:
  const void* m_reference;
  LONG m_kind;
  const RDxObject* m_modelObject;
  std::vector<IFxInterface*> m_interfaces;
};
