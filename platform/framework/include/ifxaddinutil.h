// The framework's add-in utility: a static interface that the framework registers at start
// (UTxGuidForIFxAddInUtil) and whose implementation the automation layer sets. The framework, and
// tests, ask it for an add-in by class id; the call goes to the implementation set, nothing
// happens while none is.
#pragma once

#include <string>

#include "rsestaticinterface.h"
#include "utxguid.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The interface an implementation answers: 0 destructor, 1 GetInterfaceGuid, 2 and 3 Interfaces,
// 4 to 11 reserved, 12 EnsureAddIn, 13 reserved.
class IFxAddInUtil : public IFxStaticInterface {
 public:
  virtual bool Reserved4() = 0;
  virtual bool Reserved5() = 0;
  virtual std::wstring Reserved6() = 0;
  virtual int Reserved7() = 0;
  virtual int Reserved8() = 0;
  virtual void Reserved9() = 0;
  virtual bool Reserved10() = 0;
  virtual void Reserved11() = 0;
  // Makes sure the add-in of this class id is active.
  virtual void EnsureAddIn(const UTxGUID& addInClassId) = 0;
  virtual void Reserved13() = 0;
};

// The framework's registered instance. Its own slots after the interface's: 14 sets the
// implementation (null: none), which it does not own.
class FWxAddInUtil : public IFxAddInUtil {
 public:
  UTxGUID GetInterfaceGuid() const override;
  bool Reserved4() override;
  bool Reserved5() override;
  std::wstring Reserved6() override;
  int Reserved7() override;
  int Reserved8() override;
  void Reserved9() override;
  bool Reserved10() override;
  void Reserved11() override;
  // Logged to "framework" as "EnsureAddIn <class id>"; forwarded to the implementation.
  void EnsureAddIn(const UTxGUID& addInClassId) override;
  void Reserved13() override;
  virtual void SetImplementation(IFxAddInUtil* implementation);

  IFxAddInUtil* Implementation() const { return m_implementation; }

  // The registered instance; null while it is not registered (or its lookup fails).
  static FWxAddInUtil* Get();
  // The framework registers it at start; a test takes it out and puts it back (the
  // implementation set stays with the instance).
  static void SetRegistered(bool registered);

 private:
  IFxAddInUtil* m_implementation = nullptr;
};

#pragma GCC diagnostic pop
