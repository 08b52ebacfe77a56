/*
 * Publishes a single add-in utility as a static interface and passes EnsureAddIn on to whichever
 * implementation has been set. The registration is made while statics are initialised, and
 * SetRegistered can withdraw and restore it without replacing the utility, so the implementation
 * that was set survives.
 */
#include "ifxaddinutil.h"

#include <windows.h>
#include <objbase.h>

#include <memory>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxstaticinterfaceids.h"

namespace {

FWxAddInUtil& Instance() {
  // Never deleted, like the holder in Record, so neither depends on the order of destruction at
  // exit.
  static FWxAddInUtil* instance = new FWxAddInUtil;
  return *instance;
}

// Registered from load; a test may take the record away for a while.
std::unique_ptr<RSeStaticInterface>& Record() {
  static std::unique_ptr<RSeStaticInterface>* record =
      new std::unique_ptr<RSeStaticInterface>(std::make_unique<RSeStaticInterface>(&Instance()));
  return *record;
}

// The comma expression calls Record for its effect, which makes the registration at load; the
// value itself is of no interest.
[[maybe_unused]] const bool g_registeredAtLoad = (Record(), true);

std::string GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return QzText::ToUtf8(text);
}

}  // namespace

UTxGUID FWxAddInUtil::GetInterfaceGuid() const { return UTxGuidForIFxAddInUtil; }
bool FWxAddInUtil::Reserved4() { return false; }
bool FWxAddInUtil::Reserved5() { return false; }
std::wstring FWxAddInUtil::Reserved6() { return std::wstring(); }
int FWxAddInUtil::Reserved7() { return 0; }
int FWxAddInUtil::Reserved8() { return 0; }
void FWxAddInUtil::Reserved9() {}
bool FWxAddInUtil::Reserved10() { return false; }
void FWxAddInUtil::Reserved11() {}
void FWxAddInUtil::Reserved13() {}

void FWxAddInUtil::EnsureAddIn(const UTxGUID& addInClassId) {
  QzControl::Log("framework", "EnsureAddIn " + GuidText(addInClassId));
  // Without an implementation the request is only logged.
  if (m_implementation) m_implementation->EnsureAddIn(addInClassId);
}

// The pointer is not owned: the implementation must outlive its use here, or be replaced by null
// first.
void FWxAddInUtil::SetImplementation(IFxAddInUtil* implementation) { m_implementation = implementation; }

FWxAddInUtil* FWxAddInUtil::Get() {
  return static_cast<FWxAddInUtil*>(RSeStaticInterface::Find(UTxGuidForIFxAddInUtil));
}

void FWxAddInUtil::SetRegistered(bool registered) {
  std::unique_ptr<RSeStaticInterface>& record = Record();
  // Asking twice for the same state changes nothing, since an existing record is kept.
  if (registered && !record) record = std::make_unique<RSeStaticInterface>(&Instance());
  if (!registered) record.reset();
}
