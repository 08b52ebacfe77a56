// The API wrappers of single object-database transactions (Transaction, CheckPoint) and the two
// enumerators over them.
//
// A wrapper is only a transaction id and the manager that made it: every property is read from
// RSeTxnMgr when asked. The manager caches the wrappers by id and holds one reference to each;
// while a client holds a wrapper, the wrapper holds one reference on its manager, and when the last
// client reference goes the wrapper leaves the cache and is destroyed (CQzTxnWrapper::_DoRef).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <string>
#include <vector>

#include "qzdispatchenum.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzTransactionManager;
class RSeTxn;
class FWxSceneDoc;

// What Transaction and CheckPoint share: the id, the manager link and the cache ownership rule.
class CQzTxnWrapper : public XUnknown {
 public:
  CQzTxnWrapper(ULONG id, CQzTransactionManager* manager) : XUnknown(nullptr), m_id(id), m_manager(manager) {}

  ULONG Id() const { return m_id; }
  // Null once the wrapper has left the manager's cache (or the manager is going).
  CQzTransactionManager* Manager() const { return m_manager; }
  // The manager clears the link before it lets a cached wrapper go.
  void ClearManager() { m_manager = nullptr; }

  // At count 1 adding: one reference on the manager. At count 2 releasing: the link is cleared,
  // the manager drops the wrapper from its cache (releasing the cache's reference here, inside this
  // Release; the cleared link keeps that nested call quiet), then the manager is released.
  void _DoRef(bool adding) override;

 protected:
  // The manager's cache removal for this kind of wrapper.
  virtual void LeaveCache(CQzTransactionManager* manager) = 0;
  // The transaction of the id now; null when the database has none.
  RSeTxn* Txn() const;

  // Bodies both interfaces share.
  HRESULT ParentBody(TransactionManager** manager);
  HRESULT ApplicationBody(IDispatch** application);
  HRESULT IdBody(LONG* id);
  HRESULT NameBody(BSTR* name);

  ULONG m_id;
  CQzTransactionManager* m_manager;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzTransaction : public CQzTxnWrapper, public XObjectSupport, public XDispatchT3<Transaction> {
 public:
  CQzTransaction(ULONG id, CQzTransactionManager* manager);
  ~CQzTransaction() override;

  // The wrapper whose identity (its IUnknown) this is, when it is one of this library's live
  // Transaction objects; else null. Foreign objects that answer Transaction are not.
  static CQzTransaction* FromIdentity(IUnknown* identity);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Transaction; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // _IQzObjectSupport: the RSeTxn of the id; E_FAIL when there is none.
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(TransactionManager** manager) override { return ParentBody(manager); }
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override { return ApplicationBody(application); }
  HRESULT STDMETHODCALLTYPE get_Id(LONG* id) override { return IdBody(id); }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return NameBody(name); }
  HRESULT STDMETHODCALLTYPE get_Document(Document** document) override;
  HRESULT STDMETHODCALLTYPE get_IsNested(VARIANT_BOOL* nested) override;
  HRESULT STDMETHODCALLTYPE IdentifyWithDocument(Document* document) override;
  HRESULT STDMETHODCALLTYPE get_ParentTransaction(Transaction** parent) override;
  HRESULT STDMETHODCALLTYPE get_CheckPoints(CheckPointsEnumerator** checkPoints) override;
  HRESULT STDMETHODCALLTYPE get_ChildTransactions(TransactionsEnumerator** children) override;
  HRESULT STDMETHODCALLTYPE End() override;
  HRESULT STDMETHODCALLTYPE Abort() override;
  HRESULT STDMETHODCALLTYPE get_TransactionType(TransactionTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_MergedWithPrevious(VARIANT_BOOL* merged) override;
  HRESULT STDMETHODCALLTYPE put_MergedWithPrevious(VARIANT_BOOL merged) override;
  HRESULT STDMETHODCALLTYPE SuppressNotifications(SAFEARRAY** eventNames, VARIANT_BOOL suppress) override;

  // The upper-case event names whose change notifications this transaction holds back now.
  const std::vector<std::wstring>& SuppressedNames() const { return m_suppressed; }

 private:
  void LeaveCache(CQzTransactionManager* manager) override;
  // The transaction's database's scene document; false when a step gives nothing.
  bool GetTransactionDocument(FWxSceneDoc** scene) const;
  // Hands every suppressed name back to the framework; the list empties when that succeeds.
  void ReleaseSuppressedDocuments();

  std::vector<std::wstring> m_suppressed;
};

class CQzCheckPoint : public CQzTxnWrapper, public XDispatchT3<CheckPoint> {
 public:
  CQzCheckPoint(ULONG id, CQzTransactionManager* manager) : CQzTxnWrapper(id, manager) {}

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_CheckPoint; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(TransactionManager** manager) override { return ParentBody(manager); }
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override { return ApplicationBody(application); }
  HRESULT STDMETHODCALLTYPE get_Id(LONG* id) override { return IdBody(id); }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return NameBody(name); }
  HRESULT STDMETHODCALLTYPE get_Transaction(Transaction** transaction) override;

 private:
  void LeaveCache(CQzTransactionManager* manager) override;
};

#pragma GCC diagnostic pop

using CQzTransactionsEnumerator = CQzNewEnumT<TransactionsEnumerator, Transaction, kTransactionsEnumeratorObject>;
using CQzCheckPointsEnumerator = CQzNewEnumT<CheckPointsEnumerator, CheckPoint, kCheckPointsEnumeratorObject>;

// A new enumerator over the items (each referenced by the enumerator) at its first item, queried
// for iid. Null out: E_INVALIDARG; a failed query leaves nothing alive and is returned.
HRESULT CreateTransactionsEnumerator(const std::vector<IUnknown*>& items, REFIID iid, void** out);
HRESULT CreateCheckPointsEnumerator(const std::vector<IUnknown*>& items, REFIID iid, void** out);
