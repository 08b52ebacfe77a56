// The framework requests that carry an add-in command: CQzChangeRequest runs in a document
// transaction, CQzNoTxnRequest outside any. Both fire the events of the change processor that
// made them (or, on transcript replay, of the processor the add-in makes for the record), write
// the "API Change" / "API No Transaction Change" transcript record, and tell the framework which
// other documents the change touches.
//
// Both classes are registered with the transcript manager from this library's static
// initialisation, before any Application or framework application exists.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "fwxchangerequest.h"

class CQzChangeProcessor;

// Results of the requests' own failures.
namespace QzChangeRequestErrors {
inline constexpr uint32_t kFailed = 0xE04BA5A0;
inline constexpr uint32_t kNoInputs = 0xE04BA1BA;
inline constexpr const wchar_t* kSource = L"QzChangeRequest";
inline constexpr const wchar_t* kInputsKey = L"ClientInputs";
}  // namespace QzChangeRequestErrors

template <class B>
class CQzChangeRequestBase : public B {
 public:
  // processor may be null (a request made from a transcript record); it receives one reference.
  CQzChangeRequestBase(RSeDBCommandClassificationStates classification, CQzChangeProcessor* processor,
                       bool documentRequest);
  // Fires the processor's terminate event, then releases it.
  ~CQzChangeRequestBase() override;

  void Serialize(CArchive&) override {}
  void AssertValid() const override {}
  void Dump(CDumpContext&) const override {}
  UTxStringResource GetRequestIdentity() const override { return {0, 0x604BA668}; }
  // The display name of the processor's definition; empty without one.
  std::wstring GetRequestIdentityString() const override;
  UTxResult Script(FWxSceneDoc* document) override;
  UTxResult InitFromTranscript(FWxSceneDoc* document, const std::wstring& record) override;
  bool RespectInnerRequest(FWxChangeRequest*) const override { return true; }
  RSeDBCommandClassificationStates GetClassificationForOtherChangedDocument(FWxSceneDoc* target,
                                                                           FWxSceneDoc* other) const override;
  bool UseAlternateDatabaseForDirtying() const override;
  std::vector<RSeDatabase*> GetAlternateDatabaseForDirtying(FWxSceneDoc* document) const override;
  UTxResult _Execute(FWxSceneDoc* document) override;

  CQzChangeProcessor* Processor() const { return m_processor; }
  const std::wstring& Inputs() const { return m_inputs; }
  bool IsDocumentRequest() const { return m_documentRequest; }

 private:
  std::wstring m_inputs;
  CQzChangeProcessor* m_processor;
  bool m_documentRequest;
};

class CQzChangeRequest : public CQzChangeRequestBase<FWxChangeRequest> {
 public:
  CQzChangeRequest(RSeDBCommandClassificationStates classification, CQzChangeProcessor* processor)
      : CQzChangeRequestBase(classification, processor, true) {}
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
};

class CQzNoTxnRequest : public CQzChangeRequestBase<FWxNoTxnRequest> {
 public:
  CQzNoTxnRequest(RSeDBCommandClassificationStates classification, CQzChangeProcessor* processor)
      : CQzChangeRequestBase(classification, processor, false) {}
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
};

// The newest completed transaction merged into the previous identified one, when it is identified
// and there are two identified steps of kind 1; false when it cannot be (or the merge fails).
bool QzMergeLastWithPreviousIdedTxn();

// The record names the two classes are registered under.
inline constexpr const wchar_t* kQzApiChangeRecord = L"API Change";
inline constexpr const wchar_t* kQzApiNoTxnChangeRecord = L"API No Transaction Change";
