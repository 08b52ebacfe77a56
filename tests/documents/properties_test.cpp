// What the wrappers and the enumerators answer: types, parents, nesting, check points and children
// read from the database, Item by 1-based number, Clone at the same position, and the faces each
// object answers.
#include <gtest/gtest.h>

#include "qzcontrol.h"
#include "qzobjectsupport.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::TxnFixture;

using Properties = TxnFixture;

LONG IdOf(Transaction* t) {
  // The check in here is an EXPECT because a gtest ASSERT returns without a value and cannot stand
  // in a function that returns one. A failed read therefore yields 0 and marks the test as failed.
  LONG id = 0;
  EXPECT_EQ(S_OK, t->get_Id(&id));
  return id;
}

TEST_F(Properties, TypesApplicationAndParents) {
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, Tm()->get_Type(&type));
  // The type is compared as a number, so a renumbered enumerator fails here even though code using
  // its name would still compile.
  EXPECT_EQ(0x03002600, type);
  ATL::CComPtr<Transaction> t = Start(L"A");
  ASSERT_EQ(S_OK, t->get_Type(&type));
  EXPECT_EQ(0x03002700, type);
  ATL::CComPtr<CheckPoint> cp;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp));
  ASSERT_EQ(S_OK, cp->get_Type(&type));
  EXPECT_EQ(0x03005900, type);

  ATL::CComPtr<IDispatch> ofManager, ofTransaction, ofCheckPointAsked;
  ASSERT_EQ(S_OK, Tm()->get_Application(&ofManager));
  ASSERT_EQ(S_OK, t->get_Application(&ofTransaction));
  ASSERT_EQ(S_OK, cp->get_Application(&ofCheckPointAsked));
  for (IDispatch* application : {ofManager.p, ofTransaction.p, ofCheckPointAsked.p})
    EXPECT_EQ(static_cast<IDispatch*>(&m_application), application);
  ATL::CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, Tm()->get_Parent(&parent));
  EXPECT_EQ(static_cast<IDispatch*>(&m_application), parent.p);
  // The parents differ by object: the manager's parent is the application, while a check point's
  // parent is the manager and not the transaction it was set in.
  ATL::CComPtr<TransactionManager> owner;
  ASSERT_EQ(S_OK, cp->get_Parent(&owner));
  EXPECT_TRUE(owner.IsEqualObject(Tm()));
  ATL::CComPtr<Transaction> ofCheckPoint;
  // A check point also has a transaction of its own, told apart from ordinary ones by its
  // transaction type. Its name reads as S_OK with a null string, so callers must not take success
  // to mean there is text.
  ASSERT_EQ(S_OK, cp->get_Transaction(&ofCheckPoint));
  TransactionTypeEnum kind{};
  ASSERT_EQ(S_OK, ofCheckPoint->get_TransactionType(&kind));
  EXPECT_EQ(kCheckPointTransactionType, kind);
  ATL::CComBSTR name;
  EXPECT_EQ(S_OK, cp->get_Name(&name));
  EXPECT_EQ(nullptr, name.m_str);
}

TEST_F(Properties, FacesOfEachObject) {
  ATL::CComPtr<Transaction> t = Start(L"A");
  ATL::CComPtr<CheckPoint> cp;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp));
  // CComQIPtr is null when QueryInterface refuses, so the true and false checks in this test read
  // directly as "has this face" and "lacks it".
  ATL::CComQIPtr<_IQzObjectSupport> tmSupport(Tm());
  ASSERT_TRUE(tmSupport);
  void* native = reinterpret_cast<void*>(0x1);
  // The manager offers the object-support face but has no native object behind it, hence E_NOTIMPL
  // and not a missing interface.
  EXPECT_EQ(E_NOTIMPL, tmSupport->GetNativeObject(&native));
  ATL::CComQIPtr<_IQzObjectSupport> txnSupport(t);
  ASSERT_TRUE(txnSupport);
  ASSERT_EQ(S_OK, txnSupport->GetNativeObject(&native));
  // The native object is the database's own transaction, the same one found by looking up the
  // wrapper's id.
  EXPECT_EQ(RSeTxnMgr::GetTxn(static_cast<ULONG>(IdOf(t))), native);
  EXPECT_FALSE(ATL::CComQIPtr<_IQzObjectSupport>(cp)) << "a check point has no object-support face";
  EXPECT_FALSE(ATL::CComQIPtr<CheckPoint>(t));
  EXPECT_FALSE(ATL::CComQIPtr<Transaction>(cp));
  EXPECT_TRUE(ATL::CComQIPtr<IDispatch>(cp));
  // The wrapper outlives its transaction, as t and txnSupport still hold it after the abort. The
  // native object has to be refused from then on, because the database transaction it stood for is
  // gone.
  ASSERT_EQ(S_OK, t->Abort());
  EXPECT_EQ(E_FAIL, txnSupport->GetNativeObject(&native)) << "the transaction is gone";
}

TEST_F(Properties, NestingCountsOnlyAnIdentifiedParent) {
  ATL::CComPtr<Transaction> a = Start(L"A");
  ATL::CComPtr<Transaction> b = Start(L"B");
  VARIANT_BOOL nested = VARIANT_FALSE;
  ASSERT_EQ(S_OK, b->get_IsNested(&nested));
  EXPECT_EQ(VARIANT_TRUE, nested);
  ATL::CComPtr<Transaction> parent;
  ASSERT_EQ(S_OK, b->get_ParentTransaction(&parent));
  EXPECT_TRUE(parent.IsEqualObject(a));
  // Released before its address is taken again, since CComPtr's operator& expects an empty
  // pointer. The refused calls further down leave it empty, so it needs no second release.
  parent.Release();
  ASSERT_EQ(S_OK, a->get_IsNested(&nested));
  EXPECT_EQ(VARIANT_FALSE, nested) << "the root is not identified";
  EXPECT_EQ(E_FAIL, a->get_ParentTransaction(&parent));

  ATL::CComPtr<Transaction> unbound = StartUnbound();
  EXPECT_EQ(E_FAIL, unbound->get_IsNested(&nested)) << "no document";
  // C starts inside the unbound transaction, which itself sits inside B and A. Only the direct
  // parent counts: the identified ones further out do not make C nested.
  ATL::CComPtr<Transaction> c = Start(L"C");
  ASSERT_EQ(S_OK, c->get_IsNested(&nested));
  EXPECT_EQ(VARIANT_FALSE, nested) << "its parent is not identified";
  EXPECT_EQ(E_FAIL, c->get_ParentTransaction(&parent));
  ATL::CComPtr<Document> document;
  EXPECT_EQ(E_FAIL, unbound->get_Document(&document));
  ASSERT_EQ(S_OK, c->get_Document(&document));
  EXPECT_TRUE(document.IsEqualObject(m_doc.Doc()));
}

TEST_F(Properties, CheckPointsAreThoseOfTheCurrentTransactionWhicheverWrapperIsAsked) {
  ATL::CComPtr<Transaction> a = Start(L"A");
  ATL::CComPtr<CheckPoint> cp1, cp2, cp3;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp1));
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp2));
  ATL::CComPtr<Transaction> b = Start(L"B");
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp3));
  // Turns the enumerator into bare identity pointers in list order, reading items 1 to count. The
  // order is compared as well as the membership.
  auto list = [](Transaction* t) {
    std::vector<IUnknown*> items;
    ATL::CComPtr<CheckPointsEnumerator> e;
    EXPECT_EQ(S_OK, t->get_CheckPoints(&e));
    LONG count = 0;
    e->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      ATL::CComPtr<CheckPoint> cp;
      EXPECT_EQ(S_OK, e->get_Item(i, &cp));
      items.push_back(ATL::CComQIPtr<IUnknown>(cp).p);  // compared while the holders live
    }
    return items;
  };
  // COM promises that asking one object for IUnknown gives the same pointer each time, so raw
  // pointers can be compared for identity. cp1 to cp3 keep the objects alive meanwhile.
  const std::vector<IUnknown*> ofB = {ATL::CComQIPtr<IUnknown>(cp3).p};
  EXPECT_EQ(ofB, list(a)) << "asked of A while B is current";
  EXPECT_EQ(ofB, list(b));
  // Ending B makes A current again, so the same question put to the same wrapper now answers cp1
  // and cp2 in the order they were set, and cp3 is no longer listed.
  ASSERT_EQ(S_OK, b->End());
  const std::vector<IUnknown*> ofA = {ATL::CComQIPtr<IUnknown>(cp1).p, ATL::CComQIPtr<IUnknown>(cp2).p};
  EXPECT_EQ(ofA, list(a));
  ATL::CComPtr<Transaction> unbound = StartUnbound();
  ATL::CComPtr<CheckPointsEnumerator> none;
  EXPECT_EQ(E_FAIL, unbound->get_CheckPoints(&none)) << "no document";
  // A does have a document, so the refusal that follows comes from the armed database read and not
  // from the check that stopped the unbound wrapper.
  Fail("RSeTxnMgr.GetChildTxns");
  EXPECT_EQ(E_FAIL, a->get_CheckPoints(&none));
}

TEST_F(Properties, ChildTransactionsAreAllDescendantsOldestFirst) {
  ATL::CComPtr<Transaction> a = Start(L"A");
  ATL::CComPtr<TransactionsEnumerator> children;
  ASSERT_EQ(S_OK, a->get_ChildTransactions(&children));
  LONG count = -1;
  ASSERT_EQ(S_OK, children->get_Count(&count));
  EXPECT_EQ(0, count) << "no children: an empty enumerator";
  children.Release();

  // B starts in A and C in B, and C ends before B. D then starts directly in A and stays open. The
  // answer B, C, D therefore follows the order of starting and not of ending, includes the
  // grandchild C, and does not wait for D to end.
  ATL::CComPtr<Transaction> b = Start(L"B");
  ATL::CComPtr<Transaction> c = Start(L"C");
  ASSERT_EQ(S_OK, c->End());
  ASSERT_EQ(S_OK, b->End());
  ATL::CComPtr<Transaction> d = Start(L"D");
  ASSERT_EQ(S_OK, a->get_ChildTransactions(&children));
  EXPECT_EQ((std::vector<std::string>{"B", "C", "D"}), QzTxnTest::Names(children));
}

TEST_F(Properties, EnumeratorsItemByNumberCloneAndNewEnum) {
  for (const wchar_t* name : {L"A", L"B", L"C"}) ASSERT_EQ(S_OK, Start(name)->End());
  ATL::CComPtr<TransactionsEnumerator> list;
  ASSERT_EQ(S_OK, Tm()->get_CompletedTransactions(&list));
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, list->get_Type(&type));
  EXPECT_EQ(0x03002800, type);
  LONG count = 0;
  ASSERT_EQ(S_OK, list->get_Count(&count));
  ASSERT_EQ(3, count);
  ATL::CComPtr<Transaction> item;
  // With three entries the valid numbers are 1 to 3, so 0 and 4 are the nearest refused ones.
  EXPECT_EQ(E_INVALIDARG, list->get_Item(0, &item));
  EXPECT_EQ(E_INVALIDARG, list->get_Item(count + 1, &item));
  EXPECT_EQ(E_INVALIDARG, list->get_Item(1, nullptr));

  ATL::CComQIPtr<IEnumUnknown> walk(list);
  ASSERT_TRUE(walk);
  ATL::CComPtr<IUnknown> first;
  // The IEnum contract allows a null fetched count when exactly one element is asked for.
  ASSERT_EQ(S_OK, walk->Next(1, &first, nullptr));
  ATL::CComPtr<IEnumUnknown> clone;
  // Cloned after one element was taken, so both walkers must give the second one next. Comparing
  // with get_Item(2) shows it really is the second, and that reading by number does not depend on
  // how far the walk has gone.
  ASSERT_EQ(S_OK, walk->Clone(&clone));
  ATL::CComPtr<IUnknown> fromClone, fromOriginal;
  ASSERT_EQ(S_OK, clone->Next(1, &fromClone, nullptr));
  ASSERT_EQ(S_OK, walk->Next(1, &fromOriginal, nullptr));
  EXPECT_EQ(fromOriginal.p, fromClone.p) << "the clone went on from the same position";
  ATL::CComPtr<Transaction> second;
  ASSERT_EQ(S_OK, list->get_Item(2, &second));
  EXPECT_TRUE(second.IsEqualObject(fromClone));

  ATL::CComPtr<IUnknown> newEnum;
  // The list itself has already moved past two entries, yet the new enumerator must start from the
  // first. Asked for four it gives all three, and reports S_FALSE because fewer came than were
  // wanted.
  ASSERT_EQ(S_OK, list->get__NewEnum(&newEnum));
  ATL::CComQIPtr<IEnumVARIANT> variants(newEnum);
  ASSERT_TRUE(variants);
  VARIANT v[4];
  ULONG fetched = 0;
  for (VARIANT& x : v) VariantInit(&x);
  EXPECT_EQ(S_FALSE, variants->Next(4, v, &fetched));
  EXPECT_EQ(3u, fetched);
  for (ULONG i = 0; i < fetched; ++i) {
    EXPECT_EQ(VT_DISPATCH, v[i].vt);
    // Each filled VARIANT owns a reference to its transaction that has to be given back. The
    // fourth was never filled and holds nothing.
    VariantClear(&v[i]);
  }

  // This check point is set before D starts, so it must not show up in D's list. That leaves inD
  // as the single entry, with 1 as the only valid number and 2 already out of range.
  ATL::CComPtr<CheckPoint> cp;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp));
  ATL::CComPtr<Transaction> current;
  ASSERT_EQ(S_OK, Tm()->get_CurrentTransaction(&current));
  ATL::CComPtr<Transaction> a = Start(L"D");
  ATL::CComPtr<CheckPoint> inD;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&inD));
  ATL::CComPtr<CheckPointsEnumerator> checkPoints;
  ASSERT_EQ(S_OK, a->get_CheckPoints(&checkPoints));
  ASSERT_EQ(S_OK, checkPoints->get_Type(&type));
  EXPECT_EQ(0x03005A00, type);
  ATL::CComPtr<CheckPoint> one;
  EXPECT_EQ(E_INVALIDARG, checkPoints->get_Item(0, &one));
  EXPECT_EQ(E_INVALIDARG, checkPoints->get_Item(2, &one));
  ASSERT_EQ(S_OK, checkPoints->get_Item(1, &one));
  EXPECT_TRUE(one.IsEqualObject(inD));
}

TEST_F(Properties, EntriesTheDatabaseDoesNotGiveAreSkipped) {
  for (const wchar_t* name : {L"A", L"B"}) ASSERT_EQ(S_OK, Start(name)->End());
  // Completed transactions are read newest first, so the armed failure hits B. The list is still
  // handed out with S_OK and just comes one shorter: Names would print "?" for an empty slot, and
  // there is none. The second read, with the failure used up, gives both.
  Fail("RSeTxnMgr.GetCompletedTxn");
  EXPECT_EQ(std::vector<std::string>{"A"}, Completed());
  EXPECT_EQ((std::vector<std::string>{"B", "A"}), Completed());
}

}  // namespace
