// How producers inside the library hand an edit to a modeling event family: _IQzFireObjectEvent,
// reached through the Application's member pointer to the family (never by QueryInterface). A
// producer collects the edit's records (BeginEditRecords, AddEditRecord, EndEditRecords), then
// fires the before half at once and queues the after half on the document's change context.
//
// CQzFireObjectEvent holds what every family collects: the records (owned), the edited object's
// paths and the event context they become (BuildEditContext, once per collection).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <memory>
#include <string>
#include <vector>

#include "fbxobjecteditrecord.h"
#include "fbxpathedobject.h"

class FWxDocChangeContext;
class FWxSceneDoc;
class UFRxRep;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class _IQzFireObjectEvent {
 public:
  // 0: clear first when asked; collecting from now on, the context not built.
  virtual void BeginEditRecords(bool clear) = 0;
  // 1: the API object of a model object under name (VT_DISPATCH); nothing on any failure.
  virtual void SetContextObject(const std::wstring& name, const FBxPathedObject& object) = 0;
  // 2: the list owns record from now on.
  virtual void AddEditRecord(FBxObjectEditRecord* record) = 0;
  // 3
  virtual void EndEditRecords() = 0;
  // 4: the records deleted and the family's reference to the context dropped (an after-event
  // queued with the context keeps its own).
  virtual void ClearEditRecords() = 0;
  // 5: the before half at once unless an equal after-event is queued, then the after half queued.
  virtual HRESULT FireAndQueueEvent(LONG dispid, FWxDocChangeContext* context, const FBxPathedObject& object,
                                    HandlingCodeEnum* code) = 0;
  // 6: the before half of the event the object type maps to, with no object argument.
  virtual HRESULT FireBeforeEvent(const void* object, LONG objectType, FWxDocChangeContext* context,
                                  HandlingCodeEnum* code) = 0;
  // 7: the after half queued for the object.
  virtual HRESULT QueueAfterEvent(LONG dispid, FWxDocChangeContext* context, const FBxPathedObject& object,
                                  HandlingCodeEnum* code) = 0;
  virtual ~_IQzFireObjectEvent() = default;
  // 9: the records and paths as context entries, once per collection.
  virtual void BuildEditContext(FWxSceneDoc* document, LONG dispid) = 0;
};

class CQzFireObjectEvent : public _IQzFireObjectEvent {
 public:
  CQzFireObjectEvent() = default;
  ~CQzFireObjectEvent() override { ClearEditRecords(); }
  CQzFireObjectEvent(const CQzFireObjectEvent&) = delete;
  CQzFireObjectEvent& operator=(const CQzFireObjectEvent&) = delete;

  void BeginEditRecords(bool clear) override;
  void SetContextObject(const std::wstring& name, const FBxPathedObject& object) override;
  void AddEditRecord(FBxObjectEditRecord* record) override;
  void EndEditRecords() override { m_collecting = false; }
  void ClearEditRecords() override;
  // The base rule: each record as text under its name, deleted; the context built.
  void BuildEditContext(FWxSceneDoc* document, LONG dispid) override;

  // A copy of paths (nothing when given the own list).
  void SetEditPaths(const std::vector<FBxPathedObject>& paths);
  const std::vector<FBxPathedObject>& EditPaths() const { return m_paths; }
  size_t EditRecordCount() const { return m_records.size(); }
  bool IsCollecting() const { return m_collecting; }
  bool IsContextBuilt() const { return m_contextBuilt; }

  // Stored under name: added, or set when the name is there; the context made when missing.
  HRESULT SetContextValue(const wchar_t* name, const VARIANT& value);
  HRESULT SetContextString(const wchar_t* name, const std::wstring& value);
  HRESULT SetContextLong(const wchar_t* name, LONG value);
  // The context as a NameValueMap (S_OK with null when there is none).
  HRESULT QueryEventContext(ATL::CComPtr<NameValueMap>& out) const;

 protected:
  // The context rules of the families: modeling (typed "ExposedAsProperty", "IsKey",
  // "ModelValueType"), assembly (0x06001004: the paths' API objects, records kept) and sketch
  // (0x03012D16 with one path: "Parent"), each falling back on the base rule where it says.
  void BuildModelingContext();
  void BuildAssemblyContext(FWxSceneDoc* document, LONG dispid);
  void BuildSketchContext(FWxSceneDoc* document, LONG dispid);
  // The representation family's section view: "SectionViewType" and the section planes, made by
  // the document's geometry service; without one nothing is done and the records stay.
  void BuildRepresentationContext(FWxSceneDoc* document, LONG dispid);
  // Section view types: two planes (two kinds), the first plane only, none (the default).
  static constexpr ULONG kSectionViewTwoPlanes = 0x1B101;
  static constexpr ULONG kSectionViewFirstPlane = 0x1B102;
  static constexpr ULONG kSectionViewTwoPlanesOther = 0x1B103;
  static constexpr ULONG kSectionViewNone = 0x1B104;
  // The base rule itself (BuildEditContext is each family's).
  void BuildBaseContext();
  // Each record, in order, taken out of the list and handed to use, then deleted.
  template <class Use>
  void ConsumeRecords(Use use) {
    for (auto& record : m_records) use(*record);
    m_records.clear();
  }
  void MarkContextBuilt() { m_contextBuilt = true; }

 private:
  std::vector<std::unique_ptr<FBxObjectEditRecord>> m_records;
  ATL::CComPtr<NameValueMap> m_context;
  std::vector<FBxPathedObject> m_paths;
  bool m_collecting = false;
  bool m_contextBuilt = false;
};

#pragma GCC diagnostic pop

// The change context a handler passes to the families: the scene document's when the
// representation's database is loaded, else the one of its document. Always true (the context may
// be null).
bool GetDocChangeContextOfRep(UFRxRep* rep, FWxDocChangeContext** context);
// The same for a given representation with a loaded database; otherwise the current one.
bool GetChangeContextOfRep(UFRxRep* rep, FWxDocChangeContext** context);

// The common checks of the families' fire operations.
namespace QzFamilyChecks {
// The Document that sinks receive: E_INVALIDARG without change context, E_FAIL when it has no
// document or the document no Document face.
HRESULT RequireDocument(FWxDocChangeContext* context, ATL::CComPtr<Document>& document);
// The API object of a model object through a document's support face (E_FAIL without it; the
// lookup's own failure).
HRESULT ApiObjectOf(IUnknown* document, const FBxPathedObject& object, ATL::CComPtr<IDispatch>& api);
}  // namespace QzFamilyChecks

// The assembly document's own event source hears an event of the families: the Document queried
// for AssemblyDocument (nothing for another document), then its FireAssemblyEvent; a code of 515
// before it is put back after it. Always S_OK.
HRESULT QzForwardToAssemblyDocument(DISPID dispid, Document* document, IDispatch* object, EventTimingEnum timing,
                                    NameValueMap* context, HandlingCodeEnum* code);
