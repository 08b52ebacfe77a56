// The framework's change requests: a document request (FWxChangeRequest) runs inside a transaction
// of its document's database (FWxSceneDoc::ProcessChangeRequest); an application request
// (FWxNoTxnRequest) runs outside any transaction (SVxApp::ProcessNoTxnRequest). Subclasses
// override the hooks below; every default is neutral (it changes nothing the routine does).
//
// Requests are intrusively counted: one reference when made, destroyed when Release brings the
// count to 0. The routines hold their own reference while a request runs. Live requests count in
// "framework.requests".
#pragma once

#include <windows.h>

#include <afx.h>

#include <string>
#include <vector>

#include "rsedatabase.h"
#include "utxresult.h"
#include "utxstringresource.h"

class FWxSceneDoc;

class FWxChangeRequest : public CObject {
 public:
  explicit FWxChangeRequest(RSeDBCommandClassificationStates classification);

  ULONG AddRef() { return ++m_refs; }
  ULONG Release();
  ULONG RefCount() const { return m_refs; }

  RSeDBCommandClassificationStates Classification() const { return m_classification; }
  // Whether the request's last run committed (a document request's transaction ended, an
  // application request's steps succeeded); false before it ran.
  bool Committed() const { return m_committed; }
  void SetCommitted(bool committed) { m_committed = committed; }

  // The overridable operations, in the order of the framework's table.
  CRuntimeClass* GetRuntimeClass() const override;
  ~FWxChangeRequest() override;
  void Serialize(CArchive& ar) override;
  void AssertValid() const override;
  void Dump(CDumpContext& dc) const override;
  // What the request is, as a string resource ({0, 0} by default).
  virtual UTxStringResource GetRequestIdentity() const;
  // The name of the request's transaction (empty by default).
  virtual std::wstring GetRequestIdentityString() const;
  // What the change context reports of the request: its display name and its internal name with
  // the list of internal names it stands for (by default the identity string, and no list).
  virtual std::wstring GetRequestDisplayName() const { return GetRequestIdentityString(); }
  virtual std::wstring GetRequestInternalName(std::vector<std::wstring>& names) const {
    names.clear();
    return GetRequestIdentityString();
  }
  // Writes the request's transcript record; the default writes nothing and succeeds.
  virtual UTxResult Script(FWxSceneDoc* document);
  // Sets the request up from a transcript record (the record's text, unescaped); the default
  // takes nothing from it and succeeds.
  virtual UTxResult InitFromTranscript(FWxSceneDoc* document, const std::wstring& record);
  // Asked before the request runs; a failure stops it before anything is opened.
  virtual UTxResult ValidateInputs(FWxSceneDoc* document);
  // Whether the document routine's transaction is identified with the database (true) or unbound.
  virtual bool IdentifyTxn() const;
  // Whether the routine sets a check point right after starting its transaction (false).
  virtual bool CheckPointTxn() const;
  // Asked after a successful run, before the commit: false aborts instead (true).
  virtual bool CommitTxn(FWxSceneDoc* document);
  // Told after the routine aborted its transaction.
  virtual void AbortTxn(FWxSceneDoc* document);
  // Told before the routine aborts its transaction.
  virtual void OnPreAbortTxn(FWxSceneDoc* document);
  // Other documents the change touches; each is dirtied as the alternate databases are (none).
  virtual void GetOtherChangedDocuments(FWxSceneDoc* document, std::vector<FWxSceneDoc*>& others) const;
  virtual bool UseWaitCursor() const;
  virtual bool AllowIgnore() const;
  virtual bool IsChild() const;
  // Whether a request started while this one runs may run nested in it; refused otherwise (false).
  virtual bool RespectInnerRequest(FWxChangeRequest* inner) const;
  // The classification another document changed by this request is dirtied with (the request's).
  virtual RSeDBCommandClassificationStates GetClassificationForOtherChangedDocument(FWxSceneDoc* target,
                                                                                   FWxSceneDoc* other) const;
  // The classification the request runs under (the request's own).
  virtual RSeDBCommandClassificationStates ChooseClassification() const;
  virtual void CacheInputStrings();
  // Whether GetAlternateDatabaseForDirtying names databases to dirty (false).
  virtual bool UseAlternateDatabaseForDirtying() const;
  virtual std::vector<RSeDatabase*> GetAlternateDatabaseForDirtying(FWxSceneDoc* document) const;
  virtual bool ModifiesSelectedObjects() const;
  virtual void AddVYLCustomData();
  virtual bool BlockRegisterEditingRep() const;
  virtual bool BlockRegisterOtherDocumentEditingRep() const;
  virtual bool SupportMemberExecute() const;
  virtual bool SupportPreMemberExecute() const;
  virtual bool SupportPostMemberExecute() const;
  virtual bool SupportRevAllFactoryRows() const;
  // The document the request is meant for (none).
  virtual FWxSceneDoc* TargetDocument() const;
  // Around the change: _PreExecute, _Execute, _PostExecute; a failure of any ends the run failed.
  virtual UTxResult _PreExecute(FWxSceneDoc* document);
  virtual UTxResult _Execute(FWxSceneDoc* document);
  virtual UTxResult _PostExecute(FWxSceneDoc* document);
  virtual UTxResult _PreMemberExecute(FWxSceneDoc* document);
  virtual UTxResult _PostMemberExecute(FWxSceneDoc* document);
  // Whether a committed dirtying change marks the request's own document modified (true).
  virtual bool ShouldDirtyDocument(FWxSceneDoc* document) const;

  static CRuntimeClass* GetThisClass();

  FWxChangeRequest(const FWxChangeRequest&) = delete;
  FWxChangeRequest& operator=(const FWxChangeRequest&) = delete;

 private:
  ULONG m_refs = 1;
  RSeDBCommandClassificationStates m_classification;
  bool m_committed = false;
};

class FWxNoTxnRequest : public FWxChangeRequest {
 public:
  explicit FWxNoTxnRequest(RSeDBCommandClassificationStates classification);
  CRuntimeClass* GetRuntimeClass() const override;
  // An application request has no document transaction to validate against: success.
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();
};

// The flags the routines hand the registered private factory's OnPostProcessChangeRequest after
// every request: false, false, false for every request run for a caller; tests set them.
struct FWxPostProcessFlags {
  bool first = false;
  bool second = false;
  bool third = false;
  static FWxPostProcessFlags& Current();
};

// Error codes of the request routines (UTxResult errors with source "FWxChangeRequest").
namespace FWxRequestErrors {
// A request started while another ran whose RespectInnerRequest said no.
constexpr uint32_t kRefusedWhileRunning = 0xE04F2001;
// The document request has no document or the document no database.
constexpr uint32_t kNoDocument = 0xE04F2002;
// CommitTxn answered false after a successful run.
constexpr uint32_t kCommitDeclined = 0xE04F2003;
// An observer of the document change (application event 0x608) vetoed it before it ran.
constexpr uint32_t kVetoed = 0xE04F2004;
}  // namespace FWxRequestErrors
