// The cross-layer utility: services of the automation layer that the framework and the modelling
// libraries reach without linking to it. Found by UTxGuidForIFxXLayerUtil in the static-interface
// set; callers use this declaration (its order is the interface's).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <rsestaticinterface.h>
#include <utxguid.h>

class BRxEntry;
class FWxSceneDoc;
class RDxNode;
class RSeAcisEntityWrapper;
struct TalmarisServerObject;

// {4B7C2E19-0D5A-4F63-A8E1-96C3B2D07F5E}
inline constexpr GUID UTxGuidForIFxXLayerUtil = {
    0x4B7C2E19, 0x0D5A, 0x4F63, {0xA8, 0xE1, 0x96, 0xC3, 0xB2, 0xD0, 0x7F, 0x5E}};

using FxCustomDataMap = std::map<std::wstring, VARIANT>;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// 0 to 3 are IFxStaticInterface's (destructor, GetInterfaceGuid, the two Interfaces).
class IFxXLayerUtil : public IFxStaticInterface {
 public:
  // 4: document event 13 about the entry; answer is written only when the event was raised.
  virtual void NotifyDocEvent13(BRxEntry* entry, uint64_t mask, bool* answer) = 0;
  // 5: document event 14; allowed is true when no observer left the first flag set.
  virtual void QueryDocEvent14(BRxEntry* entry, uint64_t mask, bool* allowed) = 0;
  // 6: the icon id of a browser state value; 0x80070057 for a value without one.
  virtual LONG GetBrowserStateIcon(LONG value) = 0;
  // 7: the client-feature solve event, when the node is a client feature and it is observed.
  virtual void FireClientFeatureSolveEvent(RDxNode* node, bool a, bool b, int64_t value, LONG* handlingCode) = 0;
  // 8: whether a sink's handling code says its answer is to be used.
  virtual bool IsHandledCode(LONG code) = 0;
  // 9: hands the body to its document's B-rep factory.
  virtual void ForwardBodyToDocument(RSeAcisEntityWrapper* body) = 0;
  // 10: ten database length units in the document's length unit.
  virtual double GetTenUnitsInDocumentLength(FWxSceneDoc* document) = 0;
  // 11, 12: the custom-data events. A query replaces the answers with one map per sink (the
  // values already there cleared first) when the automation layer has its custom-data events
  // object, and leaves them as they were otherwise; the values handed back are the caller's to
  // clear. The maps given are only read.
  virtual void QueryCustomData(const FxCustomDataMap& query, std::vector<FxCustomDataMap>* answers) = 0;
  virtual void NotifyCustomData(const FxCustomDataMap& a, const FxCustomDataMap& b) = 0;
  // 13, 14: the Application with a reference the caller releases; null when none. The type
  // library has no separate Application interface, so 14 hands out its IDispatch.
  virtual TalmarisServerObject* GetServerApplication() = 0;
  virtual IDispatch* GetApplication() = 0;

  static IFxXLayerUtil* Get() {
    return static_cast<IFxXLayerUtil*>(RSeStaticInterface::Find(UTxGUID(UTxGuidForIFxXLayerUtil)));
  }
};

#pragma GCC diagnostic pop
