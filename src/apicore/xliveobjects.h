// The live objects of one API class, without references, in the order made: how the library tells
// its own objects from foreign ones that answer the same interface. A class calls Add in its
// constructor and Remove in its destructor. Main thread only, as every API object. The list is never
// freed, so an object that outlives static destruction still finds it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atlcomcli.h>

#include <vector>

template <class T>
class QzLiveObjects {
 public:
  static void Add(T* object) { List().push_back(object); }
  static void Remove(T* object) { std::erase(List(), object); }
  static const std::vector<T*>& All() { return List(); }

  // The live object whose identity (its IUnknown) object has; null for anything else.
  static T* FromUnknown(IUnknown* object) {
    if (!object) return nullptr;
    ATL::CComPtr<IUnknown> identity;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return nullptr;
    for (T* live : List())
      if (live->ControllingUnknown() == identity.p) return live;
    return nullptr;
  }

 private:
  static std::vector<T*>& List() {
    static auto* list = new std::vector<T*>;
    return *list;
  }
};
