// CIFxAddInUtil: this library's implementation of the framework's add-in utility, handed to the
// framework by the server Application's constructor. One instance per process.
#pragma once

#include <ifxaddinutil.h>

class CIFxAddInUtil final : public IFxAddInUtil {
 public:
  // The one instance (made on first use, lives to process exit).
  static CIFxAddInUtil& Instance();

  UTxGUID GetInterfaceGuid() const override { return UTxGUID::Nil(); }
  bool Reserved4() override { return false; }
  bool Reserved5() override { return false; }
  std::wstring Reserved6() override { return std::wstring(); }
  int Reserved7() override { return 0; }
  int Reserved8() override { return 0; }
  void Reserved9() override {}
  bool Reserved10() override { return false; }
  void Reserved11() override {}
  // Activates the add-in through the private factory's add-in manager, at most once per class id
  // in the process: once the manager was reached the outcome is remembered and never retried; a
  // missing factory or manager records nothing, so a later call tries again.
  void EnsureAddIn(const UTxGUID& addInClassId) override;
  void Reserved13() override {}

  // The outcome remembered for a class id: false when none is (or it was false).
  static bool Recorded(const UTxGUID& addInClassId, bool* activated);
};
