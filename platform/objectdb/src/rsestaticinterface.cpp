#include "rsestaticinterface.h"

#include "qzcontrol.h"

RSeStaticInterface::RSeStaticInterface(IFxStaticInterface* object) : m_object(object) {
  if (m_object) RSeStaticInterfaceSet::Register(m_object->GetInterfaceGuid(), m_object);
}

RSeStaticInterface::~RSeStaticInterface() {
  if (m_object) RSeStaticInterfaceSet::Unregister(m_object->GetInterfaceGuid(), m_object);
}

IFxStaticInterface* RSeStaticInterface::Find(const UTxGUID& id) {
  if (QzControl::ShouldFail("RSe::StaticInterfaceSet.Find")) return nullptr;
  return static_cast<IFxStaticInterface*>(RSeStaticInterfaceSet::Find(id));
}
