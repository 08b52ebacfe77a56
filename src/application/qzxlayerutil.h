// QzIFxXlayerUtil: the library's one cross-layer utility, made by static initialisation and
// registered under UTxGuidForIFxXLayerUtil by its RSeStaticInterface record from library load to
// unload. Not a COM object; no reference count.
#pragma once

#include <ifxxlayerutil.h>

class QzIFxXlayerUtil : public IFxXLayerUtil {
 public:
  QzIFxXlayerUtil() = default;
  QzIFxXlayerUtil(const QzIFxXlayerUtil&) = delete;
  QzIFxXlayerUtil& operator=(const QzIFxXlayerUtil&) = delete;

  UTxGUID GetInterfaceGuid() const override { return UTxGUID(UTxGuidForIFxXLayerUtil); }
  void NotifyDocEvent13(BRxEntry* entry, uint64_t mask, bool* answer) override;
  void QueryDocEvent14(BRxEntry* entry, uint64_t mask, bool* allowed) override;
  LONG GetBrowserStateIcon(LONG value) override;
  void FireClientFeatureSolveEvent(RDxNode* node, bool a, bool b, int64_t value, LONG* handlingCode) override;
  bool IsHandledCode(LONG code) override { return code == 513; }
  void ForwardBodyToDocument(RSeAcisEntityWrapper* body) override;
  double GetTenUnitsInDocumentLength(FWxSceneDoc* document) override;
  void QueryCustomData(const FxCustomDataMap& query, std::vector<FxCustomDataMap>* answers) override;
  void NotifyCustomData(const FxCustomDataMap& a, const FxCustomDataMap& b) override;
  TalmarisServerObject* GetServerApplication() override;
  IDispatch* GetApplication() override;
};
