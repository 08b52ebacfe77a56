// Undo and redo: with a user-interface private factory they are its positions 43 and 44 and the
// database is not touched; without one the database undoes and redoes, with the close-unreferenced
// switch and the deferred post-redo work around it. Also the factory's brackets (26, 27) around
// starts, ends and aborts.
#include <gtest/gtest.h>

#include <algorithm>

#include "brxarrangement.h"
#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztest_uipvtfactory.h"
#include "rsetxnmgr.h"
#include "rsetxnobserver.h"
#include "svxdocutil.h"
#include "txn_fixture.h"

namespace {

using QzTest::RecordingUIPvtFactory;
using QzTxnTest::Hex;
using QzTxnTest::TxnFixture;

// CompleteOne puts one undoable step with a visible effect into the history, so in these tests "1"
// from K() means that step is applied and "-" means it is undone.
class UndoRedo : public TxnFixture {
 protected:
  // One completed transaction that wrote "k" = 1.
  void CompleteOne() {
    // The returned pointer is dropped at once. The transaction stays current all the same, and the
    // manager ends it below.
    Start(L"A");
    m_doc.Write(L"k", L"1");
    ATL::CComPtr<Transaction> ended;
    // A fatal assertion in a helper returns from the helper only, so the calling test runs on
    // after a failure here.
    ASSERT_EQ(S_OK, Tm()->EndCurrentTransaction(&ended));
  }
  static int Count(const std::vector<std::string>& entries, const std::string& entry) {
    return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
  }
};

// Neither preset answer is S_OK, which is what the database path gives even when it does nothing.
// Seeing E_ABORT and S_FALSE come back therefore proves that the factory's results are passed on
// unchanged.
TEST_F(UndoRedo, WithTheUserInterfaceItsAnswerAndTheDatabaseUntouched) {
  CompleteOne();
  RecordingUIPvtFactory ui;
  ui.Install();
  ui.SetResult(43, E_ABORT);
  ui.SetResult(44, S_FALSE);
  // Cleared after CompleteOne, whose own database work would otherwise spoil the check for an
  // empty log at the end.
  QzControl::ClearLog("objectdb");
  EXPECT_EQ(Hex(E_ABORT), Hex(Tm()->UndoTransaction()));
  EXPECT_EQ(Hex(S_FALSE), Hex(Tm()->RedoTransaction()));
  EXPECT_EQ((std::vector<std::string>{"43 Undo()", "44 Redo()"}), ui.CallTexts());
  EXPECT_EQ("1", m_doc.K());
  EXPECT_EQ(std::vector<std::string>{"A"}, Completed());
  EXPECT_TRUE(QzControl::LogEntries("objectdb").empty());
}

TEST_F(UndoRedo, WithoutItTheContentMovesAndTheCloseSwitchIsPutBack) {
  CompleteOne();
  // Each pass undoes and redoes the same transaction, so it ends with "k" = 1 and A completed,
  // just as the next pass needs it.
  for (bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "closing on" : "closing off");
    if (closing)
      SVxDocUtil::EnableCloseUnreferencedDocuments();
    else
      SVxDocUtil::DisableCloseUnreferencedDocuments();
    // Cleared after the switch is set, so that the counts below hold only what the undo itself
    // called.
    QzControl::ClearLog("framework");
    EXPECT_EQ(S_OK, Tm()->UndoTransaction());
    EXPECT_EQ("-", m_doc.K());
    EXPECT_EQ(closing, SVxDocUtil::IsCloseUnreferencedDocumentsEnabled());
    const auto log = QzControl::LogEntries("framework");
    // With closing on, the undo turns the switch off and on again, one call each. With closing off
    // it makes neither call, since an unconditional enable at the end would leave the switch on.
    EXPECT_EQ(closing ? 1 : 0, Count(log, "DisableCloseUnreferencedDocuments"));
    EXPECT_EQ(closing ? 1 : 0, Count(log, "EnableCloseUnreferencedDocuments"));

    QzControl::ClearLog("framework");
    EXPECT_EQ(S_OK, Tm()->RedoTransaction());
    EXPECT_EQ("1", m_doc.K());
    // The whole log is compared, so this also shows that a redo, unlike an undo, leaves the close
    // switch alone.
    EXPECT_EQ(std::vector<std::string>{"DeferredPostRedo"}, QzControl::LogEntries("framework"));
  }
}

TEST_F(UndoRedo, AnIdentifiedTransactionOpenRefusesThemAndAnUnboundOneDoesNot) {
  CompleteOne();
  ATL::CComPtr<Transaction> open = Start(L"Open");
  EXPECT_EQ(E_FAIL, Tm()->UndoTransaction());
  EXPECT_EQ(E_FAIL, Tm()->RedoTransaction());
  EXPECT_EQ(E_FAIL, Tm()->ClearTransactionChain());
  RecordingUIPvtFactory ui;
  ui.Install();
  EXPECT_EQ(E_FAIL, Tm()->UndoTransaction()) << "the factory is not asked";
  EXPECT_TRUE(ui.Calls().empty());
  // Removed so that the undo further down takes the database path and not the factory's.
  ui.Uninstall();
  // The identified transaction has to be closed first, or the last undo would be refused because
  // of it and show nothing about the unbound one.
  EXPECT_EQ(S_OK, open->Abort());
  ATL::CComPtr<Transaction> unbound = StartUnbound();
  // The database itself refuses while anything is open; the manager reports S_OK all the same.
  EXPECT_EQ(S_OK, Tm()->UndoTransaction());
  EXPECT_EQ("1", m_doc.K());
}

TEST_F(UndoRedo, NothingToUndoOrRedoIsSOkAndTouchesNothing) {
  QzControl::ClearLog("framework");
  EXPECT_EQ(S_OK, Tm()->UndoTransaction());
  EXPECT_EQ(S_OK, Tm()->RedoTransaction());
  EXPECT_TRUE(QzControl::LogEntries("framework").empty());
  // The manager finds out that there is nothing to do before it calls the database, so neither
  // database function is reached.
  EXPECT_EQ(0, QzControl::CallCount("RSeTxnMgr.UndoTxn"));
  EXPECT_EQ(0, QzControl::CallCount("RSeTxnMgr.RedoTxn"));
}

TEST_F(UndoRedo, ARefusalOfTheDatabaseIsStillSOkWithTheContentUnchanged) {
  CompleteOne();
  // Armed for a single call, the helper's default, so the second undo below succeeds without any
  // disarming.
  Fail("RSeTxnMgr.UndoTxn");
  EXPECT_EQ(S_OK, Tm()->UndoTransaction());
  EXPECT_EQ("1", m_doc.K());
  EXPECT_EQ(std::vector<std::string>{"A"}, Completed());
  // The refusal comes while the undo is under way, and it must not leave the switch off.
  EXPECT_TRUE(SVxDocUtil::IsCloseUnreferencedDocumentsEnabled());
  // This undo has to work, since the refused redo below needs an undone transaction to act on.
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  Fail("RSeTxnMgr.RedoTxn");
  EXPECT_EQ(S_OK, Tm()->RedoTransaction());
  EXPECT_EQ("-", m_doc.K());
  EXPECT_EQ(std::vector<std::string>{"A"}, Undone());
}

// What an observer's veto does: the undo and redo do not happen, and the answer is S_OK.
class Veto : public RSeTxnObserver {
 public:
  UTxResult OnPreUndo(RSeTxn*) override { return UTxResult::PostHResult(E_ABORT); }
  UTxResult OnPreRedo(RSeTxn*) override { return UTxResult::PostHResult(E_ABORT); }
};

TEST_F(UndoRedo, ASinksVetoIsStillSOk) {
  CompleteOne();
  {
    // Declaring the observer is all it takes to have it heard, and the block ends its life before
    // the next undo. That undo must succeed, or there would be nothing for the second observer to
    // veto.
    Veto veto;
    EXPECT_EQ(S_OK, Tm()->UndoTransaction());
    EXPECT_EQ("1", m_doc.K());
  }
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  Veto veto;
  EXPECT_EQ(S_OK, Tm()->RedoTransaction());
  EXPECT_EQ("-", m_doc.K());
}

// Positions 26 and 27 around every single start, end and abort, also a refused one; the token of
// 26 reaches 27.
TEST_F(UndoRedo, TheUserInterfaceBracketsStartsEndsAndAborts) {
  RecordingUIPvtFactory ui;
  ui.Install();
  ui.SetToken(0x1f);
  // The first text shows zero passed in to 26, the second shows the token that 26 returned. A
  // bracket that lost the token would show another value in 27.
  const std::vector<std::string> bracket = {"26 PreTransactionOperation(0x0)", "27 PostTransactionOperation(0x1f)"};

  ATL::CComPtr<Transaction> a = Start(L"A");
  EXPECT_EQ(bracket, ui.CallTexts()) << "StartTransaction";
  ui.ClearCalls();
  Fail("RSeTxnMgr.StartTxn");
  // The failed start leaves A as the current transaction, which is why the EndCurrentTransaction
  // below still has something to end.
  Start(L"Refused", E_FAIL);
  EXPECT_EQ(bracket, ui.CallTexts()) << "a refused start";
  ui.ClearCalls();
  ATL::CComPtr<Transaction> ended;
  EXPECT_EQ(S_OK, Tm()->EndCurrentTransaction(&ended));
  EXPECT_EQ(bracket, ui.CallTexts()) << "EndCurrentTransaction";
  ui.ClearCalls();
  ATL::CComPtr<Transaction> b = Start(L"B");
  // Starting B made a bracket of its own. It is dropped here so that the comparison sees only the
  // one made by End.
  ui.ClearCalls();
  EXPECT_EQ(S_OK, b->End());
  EXPECT_EQ(bracket, ui.CallTexts()) << "Transaction.End";
  ui.ClearCalls();
  ATL::CComPtr<Transaction> c = Start(L"C");
  ui.ClearCalls();
  EXPECT_EQ(S_OK, c->Abort());
  EXPECT_EQ(bracket, ui.CallTexts()) << "Transaction.Abort";
  ui.ClearCalls();
  ATL::CComPtr<Transaction> unbound = StartUnbound();
  EXPECT_TRUE(ui.Calls().empty()) << "unbound starts are not bracketed";
}

// Views are updated only when the transaction left current is not an identified one. Traced:
// ending A leaves outer, count 1; ending C leaves B, still 1; aborting B leaves outer again, count
// 2.
TEST_F(UndoRedo, EndsUpdateTheActiveDocumentsViewsAndAbortsAlsoRebuildItsBrowser) {
  SVxDocUtil::SetActiveDocument(m_doc.Scene());
  ATL::CComPtr<Transaction> outer = StartUnbound();
  ATL::CComPtr<Transaction> a = Start(L"A");
  EXPECT_EQ(S_OK, a->End());
  EXPECT_EQ(1, m_doc.Scene()->UpdateViewsCount()) << "the current one, outer, is not identified";
  ATL::CComPtr<Transaction> b = Start(L"B");
  ATL::CComPtr<Transaction> c = Start(L"C");
  ATL::CComPtr<Transaction> ended;
  EXPECT_EQ(S_OK, Tm()->EndCurrentTransaction(&ended));
  EXPECT_EQ(1, m_doc.Scene()->UpdateViewsCount()) << "the current one, B, is identified";
  EXPECT_EQ(S_OK, b->Abort());
  EXPECT_EQ(2, m_doc.Scene()->UpdateViewsCount());
  EXPECT_TRUE(m_doc.Scene()->GetBRxDocManager()->DefaultArrangement()->IsFullRebuild());
}

}  // namespace
