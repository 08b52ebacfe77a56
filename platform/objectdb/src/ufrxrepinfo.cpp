/*
 * Lists the representations a document file holds, looks up boolean properties, and keeps two
 * process-wide settings. The first is a counter raised and lowered by nesting scope objects. The
 * second ties itself to a transaction: Enable records the current one's id and creates an
 * observer, and the end or abort of that transaction calls Enable again, which switches the
 * setting off and deletes the observer.
 */
#include "ufrxrepinfo.h"

#include <cstring>

#include "qzcontrol.h"
#include "rsedocumentfile.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "rsetxnobserver.h"
#include "utxutil.h"

// The design-tracking property set.
const GUID RSePropertyMgr::DesignTrackingPropertiesFMTID = {
    0x32853f0c, 0xe5d5, 0x4ba5, {0x8f, 0x4a, 0x3c, 0x7a, 0x19, 0x5e, 0x0b, 0x51}};

HRESULT UFRx::RepInfosOf(const std::wstring& path, std::vector<RepInfo>& infos) {
  // Cleared before the read, so a failed read leaves an empty list and not stale entries.
  infos.clear();
  RSeDocumentRecord record;
  HRESULT hr = RSeDocumentFile::Read(path, record);
  if (FAILED(hr)) return hr;
  const std::wstring masterView = UTxUtil::LoadUTxMessage(UTxMessages::kMasterDesignView);
  const std::wstring master = UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation);
  // Each kind starts with its master entry, added here: a record with one design view and nothing
  // else gives four entries.
  infos.push_back({DesignView, masterView});
  for (const std::wstring& name : record.designViews) infos.push_back({DesignView, name});
  infos.push_back({PosRep, master});
  for (const std::wstring& name : record.positionals) infos.push_back({PosRep, name});
  infos.push_back({ModelState, master});
  for (const std::wstring& name : record.modelStates) infos.push_back({ModelState, name});
  return S_OK;
}

bool RSePropertyMgr::GetBool(const GUID& set, LONG id, bool& value) const {
  // The first match on both id and set wins; without one, value stays untouched.
  for (const Property& p : m_properties)
    if (p.id == id && std::memcmp(&p.set, &set, sizeof(GUID)) == 0) {
      value = p.value;
      return true;
    }
  return false;
}

namespace {
// A count, so that scopes nest: after two enters it is 2, and the inner exit leaves 1, still
// active.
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
ULONG g_closeOnlyTxnId = 0;

// Clears the setting when the recorded transaction is over; made by Enable, gone with the setting.
class CloseOnlyInThisTxnEnd : public RSeTxnObserver {
 public:
  void OnPostEnd(RSeTxn* txn) override { Over(txn); }
  void OnPostAbort(RSeTxn* txn) override { Over(txn); }

 private:
  static void Over(RSeTxn* txn) {
    // Other transactions may end meanwhile, so only the recorded id switches the setting off.
    if (txn && txn->Id() == g_closeOnlyTxnId) UFRxCloseDocsOnlyInThisTxn::Enable(false);
  }
};
CloseOnlyInThisTxnEnd* g_closeOnlyObserver = nullptr;

}  // namespace

void UFRxCloseDocsOnlyInThisTxn::Enable(bool enable) {
  g_closeOnlyInThisTxn = enable;
  RSeTxn* current = enable ? RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn) : nullptr;
  g_closeOnlyTxnId = current ? current->Id() : 0;
  // Enabling again records the then current transaction but keeps the one observer.
  if (enable && !g_closeOnlyObserver) g_closeOnlyObserver = new CloseOnlyInThisTxnEnd;
  if (!enable && g_closeOnlyObserver) {
    delete g_closeOnlyObserver;  // may be inside its own notification: nothing of it is used after
    g_closeOnlyObserver = nullptr;
  }
  QzControl::Log("objectdb", enable ? "CloseDocsOnlyInThisTxn on" : "CloseDocsOnlyInThisTxn off");
}

bool UFRxCloseDocsOnlyInThisTxn::IsEnabled() { return g_closeOnlyInThisTxn; }

// 0 means off, or switched on with no current transaction.
ULONG UFRxCloseDocsOnlyInThisTxn::TxnId() { return g_closeOnlyInThisTxn ? g_closeOnlyTxnId : 0; }
