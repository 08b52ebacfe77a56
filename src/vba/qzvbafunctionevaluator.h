// The VBA user-function evaluators of parameter expressions: one per part or assembly document,
// owned by the document's function manager and running the functions of the document's own VBA
// project, and one application-wide static evaluator, registered from library load to unload as
// the framework's static expression-function manager, which evaluates from a stored module
// snapshot.
//
// Evaluate runs only where "TalmarisEnableParameterMacros" is "1" and "TalmarisDisableAutoMacros"
// is not defined, both read once per process; otherwise it answers E_NOTIMPL with the result 1.0.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include <ifxexternalfunctions.h>
#include <rsedatabase.h>

class FWxSceneDoc;

class CQzVBAFunctionEvaluator : public _IFxExternalFuncEvaluator {
 public:
  // Null document: the static evaluator.
  explicit CQzVBAFunctionEvaluator(FWxSceneDoc* document);
  ~CQzVBAFunctionEvaluator() override;
  CQzVBAFunctionEvaluator(const CQzVBAFunctionEvaluator&) = delete;
  CQzVBAFunctionEvaluator& operator=(const CQzVBAFunctionEvaluator&) = delete;

  LONG SetKeys(const std::vector<std::wstring>& keys) override;
  LONG GetKeys(std::vector<std::wstring>& keys) override;
  LONG Reserved3() override { return 0; }
  LONG Reserved4() override { return 0; }
  HRESULT GetFunctionSnapshot(const std::wstring& name, bool functionsOnly, std::wstring& snapshot) override;
  HRESULT LoadFunctionSnapshot(const std::wstring& name, const std::wstring& snapshot) override;
  LONG IsExpressionModule(const std::wstring& name, LONG& value) override;
  HRESULT Evaluate(const std::wstring& function, const std::vector<double>& arguments, const void* context,
                   LONG flags, double& result) override;
  LONG Destroy() override;

  // Hooks the document project's events for the document's automation Document: the framework's
  // result, or without a Document interface nothing hooked and the IDispatch query's result.
  HRESULT HookProjectEvents();

  // The module it evaluates in: the second key when there are two or more, else "Functions".
  const std::wstring& ModuleName() const;
  bool IsStatic() const { return m_static; }
  bool HasProjectEventsCookie() const { return m_cookie != nullptr; }

 private:
  HRESULT EvaluateInScope(const std::wstring& function, const std::vector<double>& arguments, double& result);

  // The key list's storage comes from the segment that holds the evaluator.
  std::vector<std::wstring, RSeSegmentAllocator<std::wstring>> m_keys;
  FWxSceneDoc* m_document;
  std::wstring m_snapshot;
  IDispatch* m_cookie = nullptr;
  bool m_static;
};

class CQzVBAStaticFunctionEvaluator : public IFxStaticExternalFunctionMgr, public RSeStaticInterface {
 public:
  CQzVBAStaticFunctionEvaluator();
  ~CQzVBAStaticFunctionEvaluator() override = default;
  CQzVBAStaticFunctionEvaluator(const CQzVBAStaticFunctionEvaluator&) = delete;
  CQzVBAStaticFunctionEvaluator& operator=(const CQzVBAStaticFunctionEvaluator&) = delete;

  UTxGUID GetInterfaceGuid() const override { return UTxGUID(UTxGuidForIFxStaticExternalFunctionMgr); }
  int Interfaces2() const override { return RSeStaticInterface::Interfaces(); }
  int Interfaces3() const override { return RSeStaticInterface::Interfaces(); }
  LONG Reserved4() override { return 0; }
  _IFxExternalFuncEvaluator* GetEvaluator() override { return &m_evaluator; }

  // The library's one instance.
  static CQzVBAStaticFunctionEvaluator& Instance();

 private:
  // Its Destroy ends nothing: the manager owns it for the library's life.
  class EmbeddedEvaluator : public CQzVBAFunctionEvaluator {
   public:
    EmbeddedEvaluator() : CQzVBAFunctionEvaluator(nullptr) {}
    LONG Destroy() override { return 0; }
  };
  EmbeddedEvaluator m_evaluator;
};
