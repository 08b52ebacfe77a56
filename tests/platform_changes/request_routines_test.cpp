// The two request routines: commit and abort with their status, nesting and refusal, the
// transcript step, dirtying of other documents, the post-process notification, and the message
// deletion marks a top-level request honours.
#include <gtest/gtest.h>

#include <memory>

#include "changes_fixture.h"
#include "fwxapiopenscopes.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "recordingpvtfactory.h"
#include "rsedatabase.h"
#include "utxmessage.h"

namespace {

using RoutinesTest = ChangesTest;

// The code comes back unchanged as the HRESULT of ProcessChangeRequest, which is why the failing
// rows below expect E_FAIL.
UTxResult Failure() { return UTxResult(static_cast<int32_t>(E_FAIL)); }

// Each row runs one request on a fresh document and looks at the outcome from all sides: HRESULT,
// status, stored value, modified mark, completed transactions and abort count. They must agree,
// since a kept value with a failed status would mean a half-finished abort.
TEST_F(RoutinesTest, DocumentRequestCommitsOrAbortsItsOwnTransaction) {
  struct Case {
    const char* what;
    bool executeFails;
    bool scriptFails;
    bool commit;
    bool transcripting;
    HRESULT hr;
    ULONG status;
    // Stands for the whole commit side: value stored, document modified, one completed transaction
    // and no AbortTxn call. False expects the opposite of each.
    bool valueKept;
  };
  // The last two rows share a failing script and differ in transcripting alone: switched on, the
  // failure aborts a change that had already executed; switched off, the script does not matter
  // and the change commits.
  const Case cases[] = {
      {"success", false, false, true, false, S_OK, 0, true},
      {"execute fails", true, false, true, false, E_FAIL, 1, false},
      {"commit declined", false, false, false, false, E_FAIL, 1, false},
      {"script fails while transcripting", false, true, true, true, E_FAIL, 1, false},
      {"script not asked without transcripting", false, true, true, false, S_OK, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the transaction of the previous row, so that the completed count below is 0 or 1 for
    // this row alone.
    ResetTransactions();
    FWxSceneDoc document;
    app->SetTranscriptingOn(c.transcripting);
    ScriptedRequest request(1, L"Move hole");
    request.commit = c.commit;
    request.execute = [&](FWxSceneDoc* doc) {
      EXPECT_EQ(&document, doc);
      // Looked up from inside the step, because the request's transaction is open only while the
      // routine runs.
      RSeTxn* txn = RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn);
      EXPECT_TRUE(txn && txn->IsIdentified() && txn->Kind() == 1 && txn->Name() == L"Move hole" &&
                  txn->Database() == document.GetRSeDb());
      // Written before the step reports failure, so the "execute fails" row proves that the abort
      // takes back a change already made.
      EXPECT_TRUE(doc->GetRSeDb()->SetValue(L"hole", L"12").IsSuccess());
      return c.executeFails ? Failure() : UTxResult::Success();
    };
    if (c.scriptFails) request.script = [](FWxSceneDoc*) { return Failure(); };
    // Neither 0 nor 1, so a status the routine forgot to write would show.
    ULONG status = 77;
    EXPECT_EQ(c.hr, document.ProcessChangeRequest(request, true, false, false, true, &status));
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.valueKept, document.GetRSeDb()->GetValue(L"hole").has_value());
    EXPECT_EQ(c.valueKept, document.IsModified());
    EXPECT_EQ(c.valueKept ? 1u : 0u, RSeTxnMgr::GetCompletedTxns(true));
    EXPECT_EQ(c.valueKept ? 0 : 1, request.aborted);
    EXPECT_EQ(1u, request.RefCount()) << "the routine keeps no reference";
  }
}

// Both writes belong to one request and so to one transaction; a single undo must take back `a`
// and `b` together.
TEST_F(RoutinesTest, CommittedChangeUndoesAsOneStep) {
  FWxSceneDoc document;
  ScriptedRequest request;
  request.execute = [&](FWxSceneDoc* doc) {
    doc->GetRSeDb()->SetValue(L"a", L"1");
    doc->GetRSeDb()->SetValue(L"b", L"2");
    return UTxResult::Success();
  };
  ASSERT_EQ(S_OK, document.ProcessChangeRequest(request, false, false, false, false, nullptr));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_FALSE(document.GetRSeDb()->GetValue(L"a"));
  EXPECT_FALSE(document.GetRSeDb()->GetValue(L"b"));
}

// The outer request succeeds in both passes: a refused inner request reports to its own caller and
// does not fail the one around it.
TEST_F(RoutinesTest, InnerRequestNestsOnlyWhenTheOuterOneRespectsIt) {
  for (bool respect : {true, false}) {
    SCOPED_TRACE(respect ? "respected" : "refused");
    ResetTransactions();
    FWxSceneDoc document;
    ScriptedRequest inner(1, L"inner");
    inner.execute = [](FWxSceneDoc* doc) { return doc->GetRSeDb()->SetValue(L"inner", L"x"); };
    ScriptedRequest outer(1, L"outer");
    outer.respectInner = respect;
    HRESULT innerHr = S_OK;
    // A value that neither outcome gives, so the check below proves that a refusal writes the
    // status too.
    ULONG innerStatus = 9;
    outer.execute = [&](FWxSceneDoc* doc) {
      // Depth counts running requests: 1 inside the outer step, and back to 0 once the outer call
      // has returned.
      EXPECT_EQ(1u, SVxApp::RequestDepth());
      innerHr = doc->ProcessChangeRequest(inner, false, false, false, false, &innerStatus);
      // Checked after the inner call has returned, refused or not: the routine must put the outer
      // request back instead of leaving none active.
      EXPECT_EQ(&outer, QzEvents::GetActiveChangeRequest()) << "the outer request is active again";
      return UTxResult::Success();
    };
    EXPECT_EQ(S_OK, document.ProcessChangeRequest(outer, false, false, false, false, nullptr));
    EXPECT_EQ(respect ? S_OK : E_FAIL, innerHr);
    EXPECT_EQ(respect ? 0u : 1u, innerStatus);
    // A refusal comes before the inner request's _Execute, so its count stays 0 and no value is
    // stored.
    EXPECT_EQ(respect ? 1 : 0, inner.executed);
    EXPECT_EQ(respect, document.GetRSeDb()->GetValue(L"inner").has_value());
    EXPECT_EQ(1u, RSeTxnMgr::GetCompletedTxns(true)) << "a nested request's transaction is the outer one's";
    EXPECT_EQ(0u, SVxApp::RequestDepth());
    EXPECT_EQ(nullptr, QzEvents::GetActiveChangeRequest());
  }
}

// An application request works without a document and without an open transaction. Its script runs
// after a successful change, and then only with transcripting on and not suspended.
TEST_F(RoutinesTest, ApplicationRequestRunsOutsideTransactionsAndScriptsOnlyWhenAllowed) {
  struct Case {
    const char* what;
    bool transcripting;
    bool suspended;
    bool fails;
    int scripted;
  };
  const Case cases[] = {
      {"transcripting", true, false, false, 1},
      {"transcripting suspended", true, true, false, 0},
      {"not transcripting", false, false, false, 0},
      {"failing change", true, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->SetTranscriptingOn(c.transcripting);
    // Built in each row, but it suspends only where the first argument is true; it ends with the
    // row, so the next one starts unsuspended.
    FWxSuspendTranscripting suspend(c.suspended, false);
    ScriptedNoTxnRequest request;
    request.execute = [&](FWxSceneDoc* document) {
      EXPECT_EQ(nullptr, document);
      EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn));
      return c.fails ? Failure() : UTxResult::Success();
    };
    UTxResult result = SVxApp::ProcessNoTxnRequest(request, nullptr);
    EXPECT_EQ(c.fails, result.IsFailure());
    EXPECT_EQ(c.scripted, request.scripted);
  }
}

// `outer` keeps the default respectInner of false, so the refusal applies to application requests
// as it does to document requests. The outer request still commits.
TEST_F(RoutinesTest, ApplicationRequestInsideARequestThatRefusesIsRefused) {
  FWxSceneDoc document;
  ScriptedNoTxnRequest inner;
  ScriptedRequest outer;
  UTxResult innerResult;
  outer.execute = [&](FWxSceneDoc*) {
    innerResult = SVxApp::ProcessNoTxnRequest(inner, nullptr);
    return UTxResult::Success();
  };
  EXPECT_EQ(S_OK, document.ProcessChangeRequest(outer, false, false, false, false, nullptr));
  EXPECT_EQ(FWxRequestErrors::kRefusedWhileRunning, innerResult.Code());
}

TEST_F(RoutinesTest, EveryRunEndsWithThePostProcessNotificationAndItsFlags) {
  // Must exist before the first request runs, as the notifications go to the factory registered at
  // that time.
  RecordingPvtFactory factory;
  FWxSceneDoc document;
  ScriptedRequest failing;
  failing.execute = [](FWxSceneDoc*) { return Failure(); };
  ScriptedNoTxnRequest application;
  document.ProcessChangeRequest(failing, false, false, false, false, nullptr);
  // Set between the two runs, so the first record shows the defaults from SetUp and the second
  // shows that the current flags are passed on.
  FWxPostProcessFlags::Current() = {true, false, true};
  SVxApp::ProcessNoTxnRequest(application, nullptr);
  // Two entries prove that the failing document request was announced as well as the successful
  // application request.
  ASSERT_EQ(2u, factory.posts.size());
  EXPECT_EQ(&failing, factory.posts[0].request);
  EXPECT_FALSE(factory.posts[0].first || factory.posts[0].second || factory.posts[0].third);
  EXPECT_EQ(&application, factory.posts[1].request);
  EXPECT_TRUE(factory.posts[1].first && !factory.posts[1].second && factory.posts[1].third);
}

// The request itself writes nothing, so a modified mark on `other` can come only from the
// alternate database it names.
TEST_F(RoutinesTest, CommittedRequestDirtiesOtherDocumentsByTheirClassification) {
  struct Case {
    RSeDBCommandClassificationStates classification;
    bool dirtied;
  };
  // The bits outside 0x20004 decide: 0x82000 has two of them and dirties, while 4 and 0x20004 have
  // none and leave the other document clean.
  for (const Case& c : {Case{1, true}, Case{0x82000, true}, Case{4, false}, Case{0x20004, false}}) {
    SCOPED_TRACE(c.classification);
    FWxSceneDoc document;
    FWxSceneDoc other;
    ScriptedRequest request;
    request.alternates = {other.GetRSeDb()};
    request.otherClassification = c.classification;
    ASSERT_EQ(S_OK, document.ProcessChangeRequest(request, false, false, false, false, nullptr));
    EXPECT_EQ(c.dirtied, other.IsModified());
  }
}

// A write marks its database modified by itself, so for classification 4 the document must end up
// clean although its value was stored. With 1 the mark remains.
TEST_F(RoutinesTest, NonDirtyingRequestLeavesACleanDocumentClean) {
  for (RSeDBCommandClassificationStates classification : {4ul, 1ul}) {
    SCOPED_TRACE(classification);
    FWxSceneDoc document;
    ScriptedRequest request(classification);
    request.execute = [](FWxSceneDoc* doc) { return doc->GetRSeDb()->SetValue(L"view", L"top"); };
    ASSERT_EQ(S_OK, document.ProcessChangeRequest(request, false, false, false, false, nullptr));
    EXPECT_EQ(RSe::IsConsideredDirty(classification), document.IsModified());
    EXPECT_TRUE(document.GetRSeDb()->GetValue(L"view")) << "the change itself stays";
  }
}

TEST_F(RoutinesTest, TopLevelRequestDeletesTheMessagesMarkedBeforeIt) {
  // The message list is process-wide; messages of earlier tests would upset the counts below.
  UTxMessage::DeletePending();
  FWxSceneDoc document;
  UTxMessage::Construct(L"old", UTxResult(1));
  // Marks what is in the list now. "new" is added afterwards, so the next top-level request
  // deletes "old" and keeps "new".
  UTxMessage::MarkPendingForDelete();
  UTxMessage::Construct(L"new", UTxResult(2));
  ASSERT_EQ(2u, UTxMessage::GetPending().size()) << "marked messages stay readable until the next request";

  ScriptedRequest nested;
  ScriptedRequest outer;
  outer.respectInner = true;
  size_t seenInside = 0;
  outer.execute = [&](FWxSceneDoc* doc) {
    UTxMessage::Construct(L"inside", UTxResult(3));
    UTxMessage::MarkPendingForDelete();
    // "new" and "inside" are both marked by now, so a nested request that deleted marked messages
    // would leave none and `seenInside` would be 0, not 2.
    doc->ProcessChangeRequest(nested, false, false, false, false, nullptr);
    seenInside = UTxMessage::GetPending().size();
    return UTxResult::Success();
  };
  document.ProcessChangeRequest(outer, false, false, false, false, nullptr);
  EXPECT_EQ(2u, seenInside) << "a nested request deletes nothing";
  ASSERT_EQ(2u, UTxMessage::GetPending().size());
  EXPECT_EQ(L"new", UTxMessage::GetPending()[0]->GetString(false));

  ScriptedNoTxnRequest next;
  // The application path honours the marks too: both messages were marked inside `outer`, so this
  // run empties the list.
  SVxApp::ProcessNoTxnRequest(next, nullptr);
  EXPECT_TRUE(UTxMessage::GetPending().empty());
}

// The guard logs a line for each database as it is added and "end" when it goes out of scope.
TEST(WriteGuardTest, LogsEachDatabaseWithItsClassificationAndFlag) {
  RSeDatabase first;
  RSeDatabase second;
  QzControl::ClearLog("objectdb.teflon");
  {
    RSeDatabase::Teflon guard(&first, 0x82000);
    guard.AddDatabase(&second, 4, true);
    // A null database adds neither an entry nor a log line, hence two entries after three
    // databases were offered.
    guard.AddDatabase(nullptr, 1, false);
    EXPECT_EQ(2u, guard.Entries().size());
  }
  // A guard built on null still leaves a trace, "none" with its classification. It is alive when
  // the log is compared, so "none 0x2" is the last line expected.
  RSeDatabase::Teflon none(nullptr, 2);
  const std::vector<std::string> expected = {std::to_string(first.LogId()) + " 0x82000 0",
                                             std::to_string(second.LogId()) + " 0x4 1", "end", "none 0x2"};
  EXPECT_EQ(expected, QzControl::LogEntries("objectdb.teflon"));
}

TEST(ClassificationTest, DirtyExactlyWithABitOutside0x20004) {
  // 0x20005 is dirty because of its lowest bit: without 0x20000 and 4, 1 remains. For 0x20004
  // nothing remains.
  const std::pair<RSeDBCommandClassificationStates, bool> cases[] = {
      {0, false}, {4, false}, {0x20000, false}, {0x20004, false}, {1, true}, {2, true}, {0x20005, true}, {0x82000, true}};
  for (auto [classification, dirty] : cases) EXPECT_EQ(dirty, RSe::IsConsideredDirty(classification)) << classification;
}

TEST(DatabaseMarksTest, WritesMarkModifiedAndChangesUntilCleared) {
  RSeDatabase database;
  EXPECT_FALSE(database.IsModified());
  EXPECT_FALSE(database.HasChangesFor(1, true));
  database.SetValue(L"k", L"v");
  EXPECT_TRUE(database.IsModified());
  EXPECT_TRUE(database.HasChangesFor(1, false));
  // Passing true also clears the changes it reports, so this call still answers true and the same
  // call on the next line answers false.
  EXPECT_TRUE(database.HasChangesFor(1, true));
  EXPECT_FALSE(database.HasChangesFor(1, true));
  database.SetModified(false);
  // DirtyFor follows the classification: 4 leaves the cleared mark alone, 0x82000 sets it again.
  database.DirtyFor(4);
  EXPECT_FALSE(database.IsModified());
  database.DirtyFor(0x82000);
  EXPECT_TRUE(database.IsModified());
}

}  // namespace
