#include "ucxbrowserrequests.h"

#include <utility>

#include "brxentry.h"
#include "fwxentryrename.h"
#include "fwxscenedoc.h"
#include "ucxrefusal.h"

namespace {
// A renamed entry is saved with the document: the change dirties it.
constexpr RSeDBCommandClassificationStates kBrowserChange = 0x1;
CRuntimeClass g_classRename = {"UCxRenameBrowserEntryReq", sizeof(UCxRenameBrowserEntryReq), 0xFFFF, nullptr,
                               &FWxChangeRequest::GetThisClass, nullptr};
}  // namespace

UCxRenameBrowserEntryReq::UCxRenameBrowserEntryReq(const BRxEntry* entry, std::wstring name)
    : FWxChangeRequest(kBrowserChange), m_entry(entry), m_name(std::move(name)) {}

CRuntimeClass* UCxRenameBrowserEntryReq::GetThisClass() { return &g_classRename; }
CRuntimeClass* UCxRenameBrowserEntryReq::GetRuntimeClass() const { return GetThisClass(); }

// The reference, not a pointer: the entry may have gone since the request was made.
BRxEntry* UCxRenameBrowserEntryReq::Target(FWxSceneDoc* document) const {
  if (!document || !m_entry.IRef() || !m_entry.HasTarget()) return nullptr;
  auto* entry = dynamic_cast<BRxEntry*>(m_entry.GetTarget());
  return entry && entry->Database() == document->GetRSeDb() ? entry : nullptr;
}

UTxResult UCxRenameBrowserEntryReq::ValidateInputs(FWxSceneDoc* document) {
  UTxResult refused = UCxRefusedByFault("UCxRenameBrowserEntryReq");
  if (refused.IsFailure()) return refused;
  return Target(document) ? UTxResult::Success() : UTxResult(E_INVALIDARG);
}

UTxResult UCxRenameBrowserEntryReq::_Execute(FWxSceneDoc* document) {
  BRxEntry* entry = Target(document);
  if (!entry) return UTxResult(E_INVALIDARG);
  const UTxResult result = FWxEntryRename::Run(document, entry, m_name);
  m_refused = result.Status() == static_cast<int32_t>(E_ABORT);
  return result;
}
