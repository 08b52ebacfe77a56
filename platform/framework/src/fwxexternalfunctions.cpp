/*
 * Keeps one evaluator manager per part or assembly document and routes user function calls to an
 * evaluator. ManagerOf makes a manager on first request in a process-wide map, and ForgetDocument
 * removes it and destroys its evaluators. EvaluateUserFunction looks up the key list {"VBA"} in
 * the document's manager, or asks the static manager when no document is given. The map is keyed
 * by raw pointer, so ForgetDocument has to run before a document's address can be reused.
 */
#include <map>
#include <memory>
#include <utility>

#include "fwxexternalfunctionmgr.h"
#include "fwxscenedoc.h"
#include "ifxexternalfunctions.h"
#include "qzcontrol.h"

namespace {

class FunctionManager : public IFxExternalFunctionMgr {
 public:
  FunctionManager() = default;
  FunctionManager(const FunctionManager&) = delete;
  FunctionManager& operator=(const FunctionManager&) = delete;
  ~FunctionManager() {
    // Ended in the order they came; an evaluator ends itself through Destroy.
    std::vector<std::pair<std::vector<std::wstring>, _IFxExternalFuncEvaluator*>> evaluators;
    // The list is emptied before the first Destroy, so an evaluator that calls back finds nothing
    // filed and cannot disturb the loop.
    evaluators.swap(m_evaluators);
    for (auto& [keys, evaluator] : evaluators) evaluator->Destroy();
  }

  _IFxExternalFuncEvaluator* FindEvaluator(const std::vector<std::wstring>& keys) override {
    for (auto& [filed, evaluator] : m_evaluators)
      if (filed == keys) return evaluator;
    return nullptr;
  }

  HRESULT RegisterEvaluator(const std::vector<std::wstring>& keys, _IFxExternalFuncEvaluator* evaluator) override {
    if (!evaluator) return E_INVALIDARG;
    for (auto it = m_evaluators.begin(); it != m_evaluators.end(); ++it) {
      if (it->first != keys) continue;
      _IFxExternalFuncEvaluator* old = it->second;
      m_evaluators.erase(it);
      // Registering the same evaluator again only moves it to the end of the list; destroying it
      // here would file a dead pointer below.
      if (old != evaluator) old->Destroy();
      break;
    }
    evaluator->SetKeys(keys);
    m_evaluators.emplace_back(keys, evaluator);
    QzControl::Log("framework", "RegisterEvaluator");
    return S_OK;
  }

 private:
  std::vector<std::pair<std::vector<std::wstring>, _IFxExternalFuncEvaluator*>> m_evaluators;
};

std::map<FWxSceneDoc*, std::unique_ptr<FunctionManager>>& Managers() {
  static auto* managers = new std::map<FWxSceneDoc*, std::unique_ptr<FunctionManager>>;
  return *managers;
}

}  // namespace

IFxExternalFunctionMgr* FWxExternalFunctions::ManagerOf(FWxSceneDoc* document) {
  if (!document) return nullptr;
  const int type = document->GetTypeCode();
  if (type != 12290 && type != 12291) return nullptr;
  std::unique_ptr<FunctionManager>& slot = Managers()[document];
  if (!slot) slot = std::make_unique<FunctionManager>();
  return slot.get();
}

void FWxExternalFunctions::ForgetDocument(FWxSceneDoc* document) {
  auto found = Managers().find(document);
  if (found == Managers().end()) return;
  // The manager leaves the map before its destructor runs, so code called from an evaluator's
  // Destroy cannot reach the dying manager through ManagerOf.
  std::unique_ptr<FunctionManager> manager = std::move(found->second);
  Managers().erase(found);
  manager.reset();
}

HRESULT IFxExternalFunctionMgr::EvaluateUserFunction(FWxSceneDoc* document, const std::wstring& function,
                                                     const std::vector<double>& arguments, double& result) {
  // Gives the caller a defined value on the E_NOTIMPL path too.
  result = 1.0;
  _IFxExternalFuncEvaluator* evaluator = nullptr;
  if (document) {
    if (IFxExternalFunctionMgr* manager = FWxExternalFunctions::ManagerOf(document))
      evaluator = manager->FindEvaluator({L"VBA"});
  } else if (IFxStaticExternalFunctionMgr* statics = IFxStaticExternalFunctionMgr::Get()) {
    evaluator = statics->GetEvaluator();
  }
  if (!evaluator) return E_NOTIMPL;
  return evaluator->Evaluate(function, arguments, nullptr, 0, result);
}
