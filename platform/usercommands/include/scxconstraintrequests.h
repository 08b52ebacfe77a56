// The sketch constraint requests of the constraint services: the constraint options (the twelve
// values of an FWxSketchConstraintOptions the request points at, which must live until the request
// has been processed) and the relax mode. Running one writes its values into the sketch area and
// logs "<class> ..." to "framework.preferences"; refused while the store is absent.
#pragma once

#include "fwxchangerequest.h"

class FWxSketchConstraintOptions;

class SCxConstraintOptionsReq : public FWxNoTxnRequest {
 public:
  // Fault point "SCxConstraintOptionsReq.Create".
  static SCxConstraintOptionsReq* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  // Not owned. A request without options changes nothing.
  void SetOptions(const FWxSketchConstraintOptions* options) { m_options = options; }

 private:
  SCxConstraintOptionsReq() : FWxNoTxnRequest(2) {}
  const FWxSketchConstraintOptions* m_options = nullptr;
};

class SCxRelaxModeReq : public FWxNoTxnRequest {
 public:
  // Fault point "SCxRelaxModeReq.Create".
  static SCxRelaxModeReq* Create(bool relax);
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  bool Relax() const { return m_relax; }

 private:
  explicit SCxRelaxModeReq(bool relax) : FWxNoTxnRequest(2), m_relax(relax) {}
  bool m_relax;
};
