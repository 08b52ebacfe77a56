// User functions of parameter expressions: the evaluator interface that a provider (the automation
// layer's VBA evaluator) implements, the per-document manager of a part or an assembly (in its
// framework interface set under UTxGuidForIFxExternalFunctionMgr) and the application-wide static
// manager (a static interface, UTxGuidForIFxStaticExternalFunctionMgr). Positions are the
// interfaces' order.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "rsestaticinterface.h"
#include "utxstaticinterfaceids.h"

class FWxSceneDoc;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class _IFxExternalFuncEvaluator {
 public:
  // 0
  virtual ~_IFxExternalFuncEvaluator() = default;
  // 1, 2: the key list the framework files the evaluator under; both answer 0.
  virtual LONG SetKeys(const std::vector<std::wstring>& keys) = 0;
  virtual LONG GetKeys(std::vector<std::wstring>& keys) = 0;
  // 3, 4
  virtual LONG Reserved3() = 0;
  virtual LONG Reserved4() = 0;
  // 5, 6: a module's functions as a snapshot text, and a snapshot given back.
  virtual HRESULT GetFunctionSnapshot(const std::wstring& name, bool functionsOnly, std::wstring& snapshot) = 0;
  virtual HRESULT LoadFunctionSnapshot(const std::wstring& name, const std::wstring& snapshot) = 0;
  // 7: 0 when the module loaded from that snapshot is there (value: its revision), 1 when not.
  virtual LONG IsExpressionModule(const std::wstring& name, LONG& value) = 0;
  // 8: the function's value for the arguments.
  virtual HRESULT Evaluate(const std::wstring& function, const std::vector<double>& arguments, const void* context,
                           LONG flags, double& result) = 0;
  // 9: ends the evaluator (it deletes itself); 0.
  virtual LONG Destroy() = 0;
};

class IFxExternalFunctionMgr {
 public:
  // The evaluator filed under exactly that key list; null for none.
  virtual _IFxExternalFuncEvaluator* FindEvaluator(const std::vector<std::wstring>& keys) = 0;
  // Files the evaluator under the key list (its keys set to them) and owns it from then on; an
  // evaluator already under those keys is ended first. E_INVALIDARG for a null one.
  virtual HRESULT RegisterEvaluator(const std::vector<std::wstring>& keys, _IFxExternalFuncEvaluator* evaluator) = 0;

  // What the parameter code does for a user-function call: through the document's {"VBA"}
  // evaluator, or for a document-less expression (document null) the static one. E_NOTIMPL and
  // 1.0 when there is no evaluator.
  static HRESULT EvaluateUserFunction(FWxSceneDoc* document, const std::wstring& function,
                                      const std::vector<double>& arguments, double& result);

 protected:
  ~IFxExternalFunctionMgr() = default;
};

// 0 to 3 are IFxStaticInterface's.
class IFxStaticExternalFunctionMgr : public IFxStaticInterface {
 public:
  // 4
  virtual LONG Reserved4() = 0;
  // 5: the application-wide evaluator.
  virtual _IFxExternalFuncEvaluator* GetEvaluator() = 0;

  static IFxStaticExternalFunctionMgr* Get() {
    return static_cast<IFxStaticExternalFunctionMgr*>(
        RSeStaticInterface::Find(UTxGUID(UTxGuidForIFxStaticExternalFunctionMgr)));
  }
};

#pragma GCC diagnostic pop
