/*
 * Links member model states to their factory: finds the factory behind an open member, and records
 * in a factory which member is current.
 */
#include "qzmodelstateutil.h"

#include <cwctype>

#include "ufrxrep.h"
#include "utxpath.h"
#include "utxutil.h"

namespace {

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

}  // namespace

UFRxRep* QzModelStateUtil::GetOpenFromFactory(UFRxRep* rep, const UTxPath& path) {
  if (!rep || !rep->IsLODMemberRep()) return nullptr;
  const std::wstring named = path.RepName();
  // A path without a rep name accepts the member as it is; a given name must match its model
  // state, ignoring case.
  if (!named.empty() && !SameNoCase(named, rep->ModelStateName())) return nullptr;
  UFRxRep* factory = rep->Document()->LODFactoryRep();
  if (!factory || factory == rep) return nullptr;
  // The caller receives a reference and must release it.
  factory->AddRef();
  return factory;
}

void QzModelStateUtil::SetFactoryModelState(UFRxRep* factory, UFRxRep* member) {
  if (!factory || factory->IsLODMemberRep()) return;
  // A member of another factory is recorded as 0, the same as no member at all.
  const bool ours = member && member->IsLODMemberRep() && member->Document()->LODFactoryRep() == factory;
  factory->SetRecordedMemberRepID(ours ? member->RepID() : 0);
}

void QzModelStateUtil::SetFactoryModelState(UFRxRep* rep, const std::wstring& fullName) {
  if (!rep) return;
  UFRxRep* factory = rep->Document()->LODFactoryRep();
  const std::wstring state = UTxPath(fullName, UTxPath::kInputName).RepName();
  UFRxRep* member = nullptr;
  // An empty state or the master name leaves member null, so 0 is recorded.
  if (!state.empty() && !SameNoCase(state, UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation))) {
    for (UFRxRep* candidate : UFRxRep::Reps())
      if (candidate->IsLODMemberRep() && candidate->Document()->LODFactoryRep() == factory &&
          SameNoCase(candidate->ModelStateName(), state)) {
        member = candidate;
        break;
      }
  }
  // A name that matched no member also arrives here as null and clears the earlier record.
  SetFactoryModelState(factory, member);
}
