// CQzChangeProcessor: one run of an add-in command. Execute packs the run into a change request
// (qzchangerequest.h) and hands it to the document as a transacted request, or to the framework
// application as a request outside any transaction; the request fires the processor's events,
// inside which the add-in makes its change.
//
// Lifetime: the definition that made the processor keeps it in its list with one reference. While
// anyone else holds it (the add-in, a change request) the processor holds one reference on its
// definition; when only the list's reference is left it leaves the list (detach) and is destroyed.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include <string>
#include <vector>

#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzChangeDefinition;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzChangeProcessor final : public XUnknown,
                                 public XObjectSupport,
                                 public XDispatchT3<ChangeProcessorObject>,
                                 public XConnectionPointContainerImpl<CQzChangeProcessor>,
                                 public CProxyChangeProcessorSink<CQzChangeProcessor>,
                                 public XProvideClassInfo<CQzChangeProcessor> {
 public:
  using SinkPoint = CProxyChangeProcessorSink<CQzChangeProcessor>;
  using ConnectionMap = XConnectionMap<SinkPoint>;

  // The object type every processor answers.
  static constexpr LONG kObjectType = 0x0300E200;
  // The recorded transaction id while no API transaction of the processor is open.
  static constexpr ULONG kNoTransaction = 0xFFFFFFFC;

  // A processor of the definition (not referenced; see the lifetime rule above), with the
  // definition's command type at this moment. No reference yet.
  CQzChangeProcessor(CQzChangeDefinition* definition, LONG commandType);

  // The processor behind an object handed out by this library; null for anything else.
  static CQzChangeProcessor* FromUnknown(IUnknown* object);

  // Null once the processor has detached from its definition.
  CQzChangeDefinition* Definition() const { return m_definition; }
  bool IsExecuting() const { return m_executing; }
  bool IsTransacted() const { return m_transacted; }
  ULONG RecordedTransactionId() const { return m_recordedTxnId; }
  const std::vector<std::wstring>& AffectedDocuments() const { return m_affectedDocuments; }
  const std::vector<LONG>& DocumentCommandTypes() const { return m_documentCommandTypes; }
  const std::vector<std::wstring>& SuppressedEventNames() const { return m_suppressedNames; }

  // The classification of a position of the affected-document list, or of the whole change for a
  // negative position (or one beyond the document command types).
  static ULONG GetProcessorDocumentClassification(const CQzChangeProcessor* processor, LONG position);

  // The four events, each to every connected sink in connection order: the last sink's HRESULT,
  // E_FAIL with no sink. WriteInputs with a null inputs pointer: E_INVALIDARG.
  static HRESULT FireProcessorExecute(CQzChangeProcessor* processor, Document* document, NameValueMap* context,
                                      VARIANT_BOOL* succeeded);
  static HRESULT FireProcessorReadInputs(CQzChangeProcessor* processor, Document* document, BSTR inputs,
                                         NameValueMap* context);
  static HRESULT FireProcessorWriteInputs(CQzChangeProcessor* processor, Document* document, NameValueMap* context,
                                          BSTR* inputs);
  static HRESULT FireProcessorTerminate(CQzChangeProcessor* processor);

  // The private factory's post-process notification, with the first of its three flags: while a
  // processor runs inside its own API transaction and a request ran under another global
  // transaction id, the API-call block is made, and every Execute is refused until it goes.
  static void PostProcessChangeRequestHook(bool first);
  // Whether the API-call block exists now.
  static bool IsApiCallBlocked();
  // Live processors of the process.
  static size_t LiveCount();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_ChangeProcessor; }
  ULONG TypeInfoId() override;
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(ChangeDefinitionObject** definition) override;
  HRESULT STDMETHODCALLTYPE get_Type(LONG* type) override;
  HRESULT STDMETHODCALLTYPE Execute(Document* document) override;
  HRESULT STDMETHODCALLTYPE get_ShowChangeMessages(VARIANT_BOOL* show) override;
  HRESULT STDMETHODCALLTYPE put_ShowChangeMessages(VARIANT_BOOL show) override;
  HRESULT STDMETHODCALLTYPE get_WrapInTransaction(VARIANT_BOOL* wrap) override;
  HRESULT STDMETHODCALLTYPE put_WrapInTransaction(VARIANT_BOOL wrap) override;
  HRESULT STDMETHODCALLTYPE get_TransactionChanged(VARIANT_BOOL* changed) override;
  HRESULT STDMETHODCALLTYPE get_Transacted(VARIANT_BOOL* transacted) override;
  HRESULT STDMETHODCALLTYPE put_Transacted(VARIANT_BOOL transacted) override;
  HRESULT STDMETHODCALLTYPE get_CoalesceWithPrevious(VARIANT_BOOL* coalesce) override;
  HRESULT STDMETHODCALLTYPE put_CoalesceWithPrevious(VARIANT_BOOL coalesce) override;
  HRESULT STDMETHODCALLTYPE get_CommandType(LONG* commandType) override;
  HRESULT STDMETHODCALLTYPE put_CommandType(LONG commandType) override;
  HRESULT STDMETHODCALLTYPE SetAffectedDocuments(SAFEARRAY** names, VARIANT commandTypes) override;
  HRESULT STDMETHODCALLTYPE get_DelayDimensionCleanup(VARIANT_BOOL* delay) override;
  HRESULT STDMETHODCALLTYPE put_DelayDimensionCleanup(VARIANT_BOOL delay) override;
  HRESULT STDMETHODCALLTYPE SetRequestFlags(VARIANT_BOOL flagA, VARIANT_BOOL flagB) override;
  HRESULT STDMETHODCALLTYPE get_LastRequestStatus(LONG* status) override;
  HRESULT STDMETHODCALLTYPE _Reserved1() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SuppressNotifications(SAFEARRAY** names, VARIANT_BOOL add) override;

 private:
  ~CQzChangeProcessor() override;

  HRESULT ExecuteInDocument(Document* document);
  HRESULT ExecuteInApplication(Document* document);

  CQzChangeDefinition* m_definition;
  bool m_showChangeMessages = false;
  bool m_transacted = true;
  bool m_wrapInTransaction = false;
  bool m_executing = false;
  bool m_coalesce = false;
  ULONG m_recordedTxnId = kNoTransaction;
  LONG m_commandType;
  std::vector<std::wstring> m_affectedDocuments;
  std::vector<LONG> m_documentCommandTypes;
  bool m_delayDimensionCleanup = false;
  bool m_requestFlagA = false;
  bool m_requestFlagB = false;
  ULONG m_lastRequestStatus = 2;
  std::vector<std::wstring> m_suppressedNames;
};

#pragma GCC diagnostic pop
