#include "ufrxrepinfo.h"

#include <cstring>

#include "qzcontrol.h"
#include "rsedocumentfile.h"
#include "utxutil.h"

// The design-tracking property set.
const GUID RSePropertyMgr::DesignTrackingPropertiesFMTID = {
    0x32853f0c, 0xe5d5, 0x4ba5, {0x8f, 0x4a, 0x3c, 0x7a, 0x19, 0x5e, 0x0b, 0x51}};

HRESULT UFRx::RepInfosOf(const std::wstring& path, std::vector<RepInfo>& infos) {
  infos.clear();
  RSeDocumentRecord record;
  HRESULT hr = RSeDocumentFile::Read(path, record);
  if (FAILED(hr)) return hr;
  const std::wstring masterView = UTxUtil::LoadUTxMessage(UTxMessages::kMasterDesignView);
  const std::wstring master = UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation);
  infos.push_back({DesignView, masterView});
  for (const std::wstring& name : record.designViews) infos.push_back({DesignView, name});
  infos.push_back({PosRep, master});
  for (const std::wstring& name : record.positionals) infos.push_back({PosRep, name});
  infos.push_back({ModelState, master});
  for (const std::wstring& name : record.modelStates) infos.push_back({ModelState, name});
  return S_OK;
}

bool RSePropertyMgr::GetBool(const GUID& set, LONG id, bool& value) const {
  for (const Property& p : m_properties)
    if (p.id == id && std::memcmp(&p.set, &set, sizeof(GUID)) == 0) {
      value = p.value;
      return true;
    }
  return false;
}

namespace {
int g_skipAltReps = 0;  // main thread only
}  // namespace

UFRx::SkipAltRepOnLoad::SkipAltRepOnLoad() {
  ++g_skipAltReps;
  QzControl::Log("objectdb", "SkipAltRepOnLoad enter");
}

UFRx::SkipAltRepOnLoad::~SkipAltRepOnLoad() {
  --g_skipAltReps;
  QzControl::Log("objectdb", "SkipAltRepOnLoad exit");
}

bool UFRx::SkipAltRepOnLoad::Active() { return g_skipAltReps > 0; }

namespace {
bool g_closeOnlyInThisTxn = false;  // main thread only
}  // namespace

void UFRxCloseDocsOnlyInThisTxn::Enable(bool enable) {
  g_closeOnlyInThisTxn = enable;
  QzControl::Log("objectdb", enable ? "CloseDocsOnlyInThisTxn on" : "CloseDocsOnlyInThisTxn off");
}

bool UFRxCloseDocsOnlyInThisTxn::IsEnabled() { return g_closeOnlyInThisTxn; }
