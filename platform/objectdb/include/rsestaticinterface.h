// Static interfaces declared over the common base, and the record that registers one with the
// object database's set (rsestaticinterfaces.h) while it lives.
//
// Every such interface derives from IFxStaticInterface over IFxInterface: 0 destructor,
// 1 GetInterfaceGuid, 2 and 3 Interfaces; an interface declares the members its callers use at
// their positions and named placeholders between. A library keeps a static record of its instance,
// so the interface is registered while the library is loaded. The set is made on first use, so any
// static initialiser may register.
#pragma once

#include "rsestaticinterfaces.h"
#include "utxguid.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxInterface {
 public:
  virtual ~IFxInterface() = default;
  virtual UTxGUID GetInterfaceGuid() const = 0;
  virtual int Interfaces2() const { return 0; }
  virtual int Interfaces3() const { return 0; }
};

class IFxStaticInterface : public IFxInterface {};

#pragma GCC diagnostic pop

// A set of static interfaces, as a database or the process offers them (RSe::InterfaceSet,
// RSe::StaticInterfaceSet): 0 reserved, 1 Find (the registered interface of that id, null for
// none). The stand-in has one set, that of the records below, which every database's set is too.
class RSeInterfaceSet {
 public:
  virtual void Reserved0() const {}
  virtual IFxStaticInterface* Find(const UTxGUID& id) const;
};

class RSeStaticInterface {
 public:
  explicit RSeStaticInterface(IFxStaticInterface* object);
  // The same under an id given here: a record that is a base of its own interface's object is
  // made before that object can answer GetInterfaceGuid.
  RSeStaticInterface(IFxStaticInterface* object, const UTxGUID& id);
  ~RSeStaticInterface();
  RSeStaticInterface(const RSeStaticInterface&) = delete;
  RSeStaticInterface& operator=(const RSeStaticInterface&) = delete;

  // A registered interface of this family by id; null when none is. Each lookup is the fault
  // point "RSe::StaticInterfaceSet.Find" (an armed call finds nothing).
  static IFxStaticInterface* Find(const UTxGUID& id);

  // The interfaces of the set this record answers for: 1 while its object is the one found under
  // its id, 0 while it is hidden by a later registration or has no object.
  int Interfaces() const;

 private:
  IFxStaticInterface* m_object;
  UTxGUID m_id;
};
