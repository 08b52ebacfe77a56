// The substitute utility: the change of substitute that the next assembly activation makes (kind 1
// entering a substitute, 2 leaving one, 3 both; 0 none) and the substitute's name. A static
// interface of the object database's set, absent unless a library registers it; UFRxSubstituteUtil
// is the stand-in's, which a host or test registers with an RSeStaticInterface record.
#pragma once

#include <string>

#include "rsestaticinterface.h"
#include "utxstaticinterfaceids.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxSubstituteUtil : public IFxStaticInterface {
 public:
  // True when a substitute change is pending, with its kind and name.
  virtual bool GetPendingSubstituteChange(int* kind, std::wstring* name) const = 0;

  static IFxSubstituteUtil* Get() {
    return static_cast<IFxSubstituteUtil*>(RSeStaticInterface::Find(UTxGuidForIFxSubstituteUtil));
  }
};

#pragma GCC diagnostic pop

// Holds one pending change (none when made).
class UFRxSubstituteUtil final : public IFxSubstituteUtil {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxSubstituteUtil; }
  bool GetPendingSubstituteChange(int* kind, std::wstring* name) const override {
    if (!m_pending) return false;
    if (kind) *kind = m_kind;
    if (name) *name = m_name;
    return true;
  }
  void SetPending(int kind, std::wstring name) {
    m_pending = true;
    m_kind = kind;
    m_name = std::move(name);
  }
  void ClearPending() { m_pending = false; }

 private:
  bool m_pending = false;
  int m_kind = 0;
  std::wstring m_name;
};
