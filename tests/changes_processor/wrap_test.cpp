// The API transaction around a change, the API-call block, coalescing, and the processor's
// lifetime beside its definition and its requests.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <algorithm>

#include "qzaccess.h"
#include "processor_fixture.h"
#include "qzchangeprocessor.h"
#include "qzcontrol.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "svxapp.h"

namespace QzChangeTest {
namespace {

// Global() is expected to equal this value whenever no global transaction is open; the tests check
// it after a success, an abort and an early exit.
constexpr ULONG kNone = 0xFFFFFFFC;

ULONG Global() { return SVxApp::Get()->GetGlobalTransactionId(); }

bool AnyExecuted(const std::vector<Event>& events) {
  return std::any_of(events.begin(), events.end(), [](const Event& e) { return e.name == "execute"; });
}

// The same flag goes to the count and to the lookup, so the index runs over the list that the
// count was taken from.
std::vector<std::wstring> Completed() {
  std::vector<std::wstring> names;
  for (ULONG i = 0; i < RSeTxnMgr::GetCompletedTxns(true); ++i) names.push_back(RSeTxnMgr::GetCompletedTxn(i, true)->Name());
  return names;
}

using Wrap = ProcessorFixture;

TEST_F(Wrap, SuccessEndsTheApiTransaction) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  ASSERT_EQ(S_OK, p->put_WrapInTransaction(VARIANT_TRUE));
  // Starts as kNone, so an event that never fires fails the check for a real id below.
  ULONG during = kNone;
  // Starts as true, so the false expected later must have been written by the property itself.
  VARIANT_BOOL changed = VARIANT_TRUE;
  sink->onExecute = [&](Document* document, VARIANT_BOOL*) {
    during = Global();
    p->get_TransactionChanged(&changed);
    Write(document, L"wrapped");
  };
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  EXPECT_NE(kNone, during);
  EXPECT_EQ(VARIANT_FALSE, changed);
  EXPECT_EQ(kNone, Global());
  // The whole run leaves one completed transaction under the display name, which is why a single
  // undo is enough to bring the value back.
  EXPECT_EQ(std::vector<std::wstring>{kDisplayName}, Completed());
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn));
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  EXPECT_EQ("-", Value(Doc()));
}

TEST_F(Wrap, FailureAbortsTheApiTransaction) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  ASSERT_EQ(S_OK, p->put_WrapInTransaction(VARIANT_TRUE));
  sink->onExecute = [&](Document* document, VARIANT_BOOL* succeeded) {
    // The write comes before the refusal, so the abort has something to take back; the "-" read at
    // the end shows that it did.
    Write(document, L"partial");
    *succeeded = VARIANT_FALSE;
  };
  EXPECT_EQ(E_FAIL, p->Execute(Doc()));
  EXPECT_EQ(kNone, Global());
  EXPECT_TRUE(Completed().empty());
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn));
  EXPECT_EQ("-", Value(Doc()));
}

TEST_F(Wrap, AnEarlyExitLeavesNoGlobalTransaction) {
  struct Case {
    const char* name;
    const char* point;
    // The same E_ACCESSDENIED is injected at both points: the scene document's failure reaches the
    // caller unchanged, while the framework document's failure comes out as E_FAIL.
    HRESULT expected;
  } cases[] = {{"scene document", "CQzApiDocument.GetSceneDoc", E_ACCESSDENIED},
               {"framework document", "FWx::InterfaceSet", E_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
    ASSERT_EQ(S_OK, p->put_WrapInTransaction(VARIANT_TRUE));
    // The second Execute of the previous case logged an "execute" event, which AnyExecuted would
    // otherwise find.
    m_events.clear();
    // The first Execute uses up this failure, so the second one on the same processor can succeed.
    QzControl::FailNext(c.point, 1, E_ACCESSDENIED);
    EXPECT_EQ(c.expected, p->Execute(Doc()));
    EXPECT_FALSE(AnyExecuted(m_events));
    EXPECT_EQ(kNone, Global());
    EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn));
    // The next run starts its own transaction again.
    ASSERT_EQ(S_OK, p->Execute(Doc()));
    EXPECT_EQ("changed", Value(Doc()));
    ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  }
}

TEST_F(Wrap, ARefusedStartEndsExecuteBeforeTheDocument) {
  ATL::CComPtr<Transaction> outer;
  // With a global transaction already open, the wrapped Execute cannot start its own and returns
  // before it raises the event.
  ASSERT_EQ(S_OK, Tm()->StartGlobalTransaction(Doc(), ATL::CComBSTR(L"outer"), &outer));
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->put_WrapInTransaction(VARIANT_TRUE));
  EXPECT_EQ(E_FAIL, p->Execute(Doc()));
  EXPECT_FALSE(AnyExecuted(m_events));
  // The refused Execute leaves the outer transaction open, so the test has to end it.
  ASSERT_EQ(S_OK, outer->Abort());
}

TEST_F(Wrap, AGlobalIdChangedInsideTheEventBlocksEveryExecuteUntilTheOuterOneEnds) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  ATL::CComPtr<ChangeProcessorObject> inner = NewProcessor();
  // The inner processor runs with a null document below, inside p's own transaction, so it must
  // not ask for a transaction itself.
  ASSERT_EQ(S_OK, inner->put_Transacted(VARIANT_FALSE));
  ASSERT_EQ(S_OK, p->put_WrapInTransaction(VARIANT_TRUE));
  VARIANT_BOOL changed = VARIANT_FALSE;
  std::vector<HRESULT> inside;
  sink->onExecute = [&](Document*, VARIANT_BOOL*) {
    const ULONG recorded = Global();
    // An id other than the recorded one is what makes TransactionChanged answer true.
    SVxApp::Get()->SetGlobalTransactionId(recorded + 100);
    p->get_TransactionChanged(&changed);
    // A request run now ends with the post-process notification, which makes the block.
    inside.push_back(inner->Execute(nullptr));
    // The first run succeeds and leaves the block behind, so this second one is refused with
    // E_FAIL.
    inside.push_back(inner->Execute(nullptr));
    // The flag is stored as an HRESULT so that one vector holds all three results; S_OK here means
    // blocked.
    inside.push_back(CQzChangeProcessor::IsApiCallBlocked() ? S_OK : S_FALSE);
    // The recorded id is back before the event returns, and p's Execute is then expected to
    // succeed and the block to be gone.
    SVxApp::Get()->SetGlobalTransactionId(recorded);
  };
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  EXPECT_EQ(VARIANT_TRUE, changed);
  EXPECT_EQ((std::vector<HRESULT>{S_OK, E_FAIL, S_OK}), inside);
  EXPECT_FALSE(CQzChangeProcessor::IsApiCallBlocked());
  // The block was made inside the inner run's own setting and ended after it: what held before
  // both comes back.
  EXPECT_TRUE(QzAccess::QzInvokeSetting::IsReadPermitted());
  EXPECT_TRUE(QzAccess::QzInvokeSetting::IsWritePermitted());
  EXPECT_EQ(S_OK, inner->Execute(nullptr));
}

// Coalescing.

TEST_F(Wrap, CoalescingMergesTheChangeIntoThePreviousStep) {
  ATL::CComPtr<ChangeProcessorObject> first = NewProcessor();
  ASSERT_EQ(S_OK, first->Execute(Doc()));
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> second = NewProcessor(&sink);
  // Writing under another key keeps the two changes apart, so the single undo can be seen to
  // remove both.
  sink->onExecute = [](Document* document, VARIANT_BOOL*) { Write(document, L"again", L"j"); };
  ASSERT_EQ(S_OK, second->put_CoalesceWithPrevious(VARIANT_TRUE));
  ASSERT_EQ(S_OK, second->Execute(Doc()));
  EXPECT_EQ(1u, Completed().size());
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  EXPECT_EQ("-", Value(Doc()));
  EXPECT_EQ("-", Value(Doc(), L"j"));
}

TEST_F(Wrap, CoalescingWithoutAPreviousStepFailsButTheChangeStays) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->put_CoalesceWithPrevious(VARIANT_TRUE));
  // E_FAIL does not mean a rollback here: the change is already completed as a step of its own,
  // and only the merge failed.
  EXPECT_EQ(E_FAIL, p->Execute(Doc()));
  EXPECT_EQ("changed", Value(Doc()));
  EXPECT_EQ(1u, Completed().size());
}

// Lifetimes.

TEST_F(Wrap, AReleasedProcessorLivesUntilItsRequestDiesAndTerminatesOnce) {
  const size_t before = CQzChangeProcessor::LiveCount();
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  ChangeProcessorObject* raw = p.p;
  bool aliveAfterRelease = false;
  sink->onExecute = [&](Document*, VARIANT_BOOL*) {
    // The add-in lets go during its own event.
    p.Release();
    aliveAfterRelease = CQzChangeProcessor::LiveCount() == before + 1;
  };
  // Releasing p inside the event clears the smart pointer and drops its reference; this extra one
  // keeps raw valid until the Release after Execute.
  raw->AddRef();
  ASSERT_EQ(S_OK, raw->Execute(Doc()));
  raw->Release();
  EXPECT_TRUE(aliveAfterRelease);
  EXPECT_EQ(before, CQzChangeProcessor::LiveCount());
  EXPECT_EQ(1, std::count_if(m_events.begin(), m_events.end(), [](const Event& e) { return e.name == "terminate"; }));
  // One reference remains, so the processor has given back the one it took on the sink.
  EXPECT_EQ(1u, sink->Refs());
}

TEST_F(Wrap, AProcessorKeepsItsDefinitionWhileHeld) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ATL::CComPtr<ChangeDefinitionObject> parent;
  ASSERT_EQ(S_OK, p->get_Parent(&parent));
  // The test must hold no reference across Delete, or the definition would survive because of the
  // test and not the processor.
  parent.Release();
  ASSERT_EQ(S_OK, Definition()->Delete());
  // Dropped from its collection, the definition lives on for the processor.
  ASSERT_EQ(S_OK, p->get_Parent(&parent));
  BSTR name = nullptr;
  ASSERT_EQ(S_OK, parent->get_InternalName(&name));
  EXPECT_STREQ(kCommand, name);
  SysFreeString(name);
  // Counted while p is still alive, hence one less after the release.
  const size_t before = CQzChangeProcessor::LiveCount();
  p.Release();
  EXPECT_EQ(before - 1, CQzChangeProcessor::LiveCount());
}

}  // namespace
}  // namespace QzChangeTest
