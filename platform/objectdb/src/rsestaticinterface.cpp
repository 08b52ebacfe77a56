/*
 * Ties the registration of a static interface to the lifetime of an RSeStaticInterface object and
 * offers lookup by id. The constructors register the instance and the destructor unregisters it
 * under the same id; a null instance is never registered.
 */
#include "rsestaticinterface.h"

#include "qzcontrol.h"
#include "rseexception.h"

RSeStaticInterface::RSeStaticInterface(IFxStaticInterface* object) : m_object(object) {
  if (m_object) {
    // The id is kept so that the destructor can unregister without asking the instance again.
    m_id = m_object->GetInterfaceGuid();
    RSeStaticInterfaceSet::Register(m_id, m_object);
  }
}

RSeStaticInterface::RSeStaticInterface(IFxStaticInterface* object, const UTxGUID& id) : m_object(object), m_id(id) {
  if (m_object) RSeStaticInterfaceSet::Register(m_id, m_object);
}

RSeStaticInterface::~RSeStaticInterface() {
  if (m_object) RSeStaticInterfaceSet::Unregister(m_id, m_object);
}

int RSeStaticInterface::Interfaces() const {
  // Gives 1 only while this instance is the one Find would return; a later registration under the
  // same id makes it 0.
  return m_object && RSeStaticInterfaceSet::Find(m_id) == m_object ? 1 : 0;
}

IFxStaticInterface* RSeStaticInterface::Find(const UTxGUID& id) {
  if (QzControl::ShouldFail("RSe::StaticInterfaceSet.Find")) return nullptr;
  return static_cast<IFxStaticInterface*>(RSeStaticInterfaceSet::Find(id));
}

IFxStaticInterface* RSeInterfaceSet::Find(const UTxGUID& id) const { return RSeStaticInterface::Find(id); }

const RSeInterfaceSet* RSe::StaticInterfaceSet() {
  static const RSeInterfaceSet set;
  return &set;
}

const RSeInterfaceSet* RSe::InterfaceSet(const RSeDatabase* database) {
  // Any non-null database gets the same shared set.
  return database ? StaticInterfaceSet() : nullptr;
}
