// The change processor on live runs: its defaults, the document path (one undoable transaction,
// the events, the status, dirtying), the application path, the lists and the flags.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <qzaccess.h>
#include <qzutil.h>

#include <algorithm>
#include <cstring>

#include "processor_fixture.h"
#include "qzapplicationbase.h"
#include "qzchangeprocessor.h"
#include "qzchangerequest.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "rsedatabase.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "svxapp.h"

namespace QzChangeTest {
namespace {

// Reduces the recorded events to their names, so that a test can compare both the set of events
// and their order with one vector.
std::vector<std::string> EventNames(const std::vector<Event>& events) {
  std::vector<std::string> names;
  for (const Event& e : events) names.push_back(e.name);
  return names;
}

// The same flag goes to the count and to the lookup, so the indexes of the one are valid for the
// other. An empty result means that no transaction was completed, which the tests of failed and
// untransacted runs rely on.
std::vector<std::wstring> CompletedNames() {
  std::vector<std::wstring> names;
  for (ULONG i = 0; i < RSeTxnMgr::GetCompletedTxns(true); ++i) names.push_back(RSeTxnMgr::GetCompletedTxn(i, true)->Name());
  return names;
}

// Reads a flag through a pointer to its getter. The start value 7 is neither VARIANT_TRUE (-1) nor
// VARIANT_FALSE (0), so a getter that answers S_OK without writing its result fails the caller's
// comparison.
VARIANT_BOOL Flag(HRESULT (STDMETHODCALLTYPE ChangeProcessorObject::*get)(VARIANT_BOOL*), ChangeProcessorObject* p) {
  VARIANT_BOOL value = 7;
  EXPECT_EQ(S_OK, (p->*get)(&value));
  return value;
}

// Builds a vector with lower bound 1, so value i goes to index i + 1: {4, 2} puts 4 at index 1 and
// 2 at index 2. The caller owns the array that comes back.
SAFEARRAY* MakeLongs(VARTYPE type, std::vector<LONG> values) {
  SAFEARRAY* array = SafeArrayCreateVector(type, 1, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    LONG index = i + 1;
    // SafeArrayPutElement copies as many bytes as the element type has, so a 16-bit array needs a
    // real SHORT to copy from rather than the address of a LONG.
    if (type == VT_I2) {
      SHORT v = static_cast<SHORT>(values[static_cast<size_t>(i)]);
      SafeArrayPutElement(array, &index, &v);
    } else {
      SafeArrayPutElement(array, &index, &values[static_cast<size_t>(i)]);
    }
  }
  return array;
}

// Lists the documents with their command types (an array of the element type) on the processor.
void SetListed(ChangeProcessorObject* p, std::vector<std::optional<std::wstring>> names, VARTYPE type,
               std::vector<LONG> values) {
  // The variant owns the array of command types and destroys it when it goes out of scope. The
  // list of names sits in no variant and has to be destroyed by hand.
  SAFEARRAY* list = Names(names);
  ATL::CComVariant types;
  types.vt = VT_ARRAY | type;
  types.parray = MakeLongs(type, std::move(values));
  ASSERT_EQ(S_OK, p->SetAffectedDocuments(&list, types));
  SafeArrayDestroy(list);
}

// Gives a path that differs from the original only in letter case, for the tests of how listed
// names are matched.
std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
  return text;
}

using ProcessorRun = ProcessorFixture;

TEST_F(ProcessorRun, NewProcessorStartsTransactedWithTheDefinitionsCommandType) {
  // The type has to be on the definition before NewProcessor runs, because the processor takes it
  // over when it is created.
  ASSERT_EQ(S_OK, Definition()->put_CommandType(static_cast<CommandTypesEnum>(7)));
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  EXPECT_EQ(VARIANT_TRUE, Flag(&ChangeProcessorObject::get_Transacted, p));
  // Transacted is the one flag that starts true; these five start false and share one check.
  for (auto get : {&ChangeProcessorObject::get_ShowChangeMessages, &ChangeProcessorObject::get_WrapInTransaction,
                   &ChangeProcessorObject::get_CoalesceWithPrevious, &ChangeProcessorObject::get_DelayDimensionCleanup,
                   &ChangeProcessorObject::get_TransactionChanged})
    EXPECT_EQ(VARIANT_FALSE, Flag(get, p));
  LONG value = 0;
  EXPECT_EQ(S_OK, p->get_CommandType(&value));
  EXPECT_EQ(7, value);
  EXPECT_EQ(S_OK, p->get_LastRequestStatus(&value));
  // 2 is the status before a first run. Other tests here see 0 after a run that succeeded and 1
  // after one that failed.
  EXPECT_EQ(2, value);
  EXPECT_EQ(S_OK, p->get_Type(&value));
  EXPECT_EQ(0x0300E200, value);
  ATL::CComPtr<ChangeDefinitionObject> parent;
  EXPECT_EQ(S_OK, p->get_Parent(&parent));
  EXPECT_TRUE(parent.IsEqualObject(Definition()));
  ATL::CComQIPtr<IProvideClassInfo> classInfo(p);
  ASSERT_TRUE(classInfo);
  ATL::CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, classInfo->GetClassInfo(&info));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  // EXPECT rather than ASSERT, so that a mismatch still reaches ReleaseTypeAttr; the attributes
  // have to go back to the type info that handed them out.
  EXPECT_EQ(CLSID_ChangeProcessor, attr->guid);
  info->ReleaseTypeAttr(attr);
  // A later change of the definition does not reach a processor made before.
  ASSERT_EQ(S_OK, Definition()->put_CommandType(static_cast<CommandTypesEnum>(1)));
  EXPECT_EQ(S_OK, p->get_CommandType(&value));
  EXPECT_EQ(7, value);
}

TEST_F(ProcessorRun, ExecuteMakesOneUndoableTransactionNamedAfterTheDisplayName) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  EXPECT_EQ("changed", Value(Doc()));
  // Comparing the whole list shows two things at once: there is exactly one completed transaction,
  // and it carries the display name.
  EXPECT_EQ(std::vector<std::wstring>{kDisplayName}, CompletedNames());
  LONG status = -1;
  EXPECT_EQ(S_OK, p->get_LastRequestStatus(&status));
  EXPECT_EQ(0, status);
  EXPECT_EQ((std::vector<std::string>{"execute", "terminate"}), EventNames(m_events));
  EXPECT_TRUE(m_events[0].hadDocument);

  // A single undo has to bring back the value from before the run, and a single redo the changed
  // one. That would not hold if the run had left its work spread over several steps.
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  EXPECT_EQ("-", Value(Doc()));
  ASSERT_EQ(S_OK, Tm()->RedoTransaction());
  EXPECT_EQ("changed", Value(Doc()));
}

TEST_F(ProcessorRun, EventsWhileTranscriptingAndTheRequestsEnd) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  // With the transcript on, a write event comes ahead of execute, in which the sink supplies its
  // inputs. The run of the test above has the transcript off and records only execute and
  // terminate.
  sink->inputsToWrite = L"x=1";
  TranscriptOn(true);
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  // The request dies when Execute lets it go: its end comes before Execute answers.
  EXPECT_EQ((std::vector<std::string>{"write", "execute", "terminate"}), EventNames(m_events));
  EXPECT_EQ(1u, TranscriptLines().size());
}

TEST_F(ProcessorRun, TheExecuteEventRunsInsideTheRequestsScopes) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  std::vector<std::string> switches;
  bool delayed = false, messagesHeld = false;
  // The scopes are open only while Execute is running, so their state is copied here, inside the
  // event, and compared after the call has returned.
  sink->onExecute = [&](Document*, VARIANT_BOOL*) {
    switches = QzControl::LogEntries("documents");
    delayed = SVxApp::Get()->DelayUpdate();
    messagesHeld = QzAccess::SuppressChangeMessages::IsSuppressed();
  };
  // Cleared so that the entries compared below come from this one run.
  QzControl::ClearLog("documents");
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  EXPECT_EQ((std::vector<std::string>{"DocumentSwitch 1 on", "DocumentSwitch 2 on"}), switches);
  // The switches nest: 1 and 2 go on before the event, then 2 goes off before 1. The copy taken
  // inside the event holds only the two "on" entries, which shows that the event lies between
  // them.
  EXPECT_EQ((std::vector<std::string>{"DocumentSwitch 1 on", "DocumentSwitch 2 on", "DocumentSwitch 2 off",
                                      "DocumentSwitch 1 off"}),
            QzControl::LogEntries("documents"));
  EXPECT_TRUE(delayed);
  EXPECT_TRUE(messagesHeld);
  EXPECT_FALSE(SVxApp::Get()->DelayUpdate());
  EXPECT_FALSE(QzAccess::SuppressChangeMessages::IsSuppressed());
  // Delaying that was on already stays on.
  SVxApp::Get()->SetDelayUpdate(true);
  // Execute has to put back the value it found instead of just clearing it. Delaying was false
  // before the first run and ends false; here it was true before the run and ends true.
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  EXPECT_TRUE(SVxApp::Get()->DelayUpdate());
  // The setting belongs to the application object and not to the processor, so the test turns it
  // off again itself.
  SVxApp::Get()->SetDelayUpdate(false);
}

TEST_F(ProcessorRun, ASinkThatSaysNotSucceededFailsAndAbortsTheChange) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  sink->onExecute = [](Document* document, VARIANT_BOOL* succeeded) {
    // The sink writes before it refuses. The "-" read back below therefore proves that the write
    // was rolled back, and not merely that nothing was written.
    Write(document, L"half done");
    *succeeded = VARIANT_FALSE;
  };
  EXPECT_EQ(E_FAIL, p->Execute(Doc()));
  EXPECT_EQ("-", Value(Doc()));
  EXPECT_TRUE(CompletedNames().empty());
  LONG status = -1;
  EXPECT_EQ(S_OK, p->get_LastRequestStatus(&status));
  EXPECT_EQ(1, status);
}

TEST_F(ProcessorRun, FailingOrMissingSinksFailTheChange) {
  struct Case {
    const char* name;
    bool connect;
    HRESULT answer;
  } cases[] = {{"no sink", false, S_OK}, {"failing sink", true, E_UNEXPECTED}};
  // Both cases must end alike, with E_FAIL, an unchanged document and no completed transaction. A
  // run without a listener counts as a failure, not as an empty success.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ATL::CComPtr<IDispatch> made;
    // Created straight from the definition, because NewProcessor also connects a sink and the
    // first case needs a processor without one.
    ASSERT_EQ(S_OK, Definition()->CreateChangeProcessor(&made));
    ATL::CComQIPtr<ChangeProcessorObject> p(made);
    if (c.connect) Connect(p)->answer = c.answer;
    EXPECT_EQ(E_FAIL, p->Execute(Doc()));
    EXPECT_EQ("-", Value(Doc()));
    EXPECT_TRUE(CompletedNames().empty());
  }
}

TEST_F(ProcessorRun, TheApplicationPathRunsOutsideTransactions) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  ASSERT_EQ(S_OK, p->put_Transacted(VARIANT_FALSE));
  // Both variables start with the opposite of what is expected, so the checks also fail if the
  // event never runs.
  bool inTransaction = true;
  bool writesPermitted = true;
  sink->onExecute = [&](Document*, VARIANT_BOOL*) {
    // Asks for the innermost started transaction; null means that none is open while the event
    // runs.
    inTransaction = RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn) != nullptr;
    writesPermitted = QzAccess::QzInvokeSetting::IsWritePermitted();
  };
  ASSERT_EQ(S_OK, p->Execute(nullptr));
  EXPECT_FALSE(inTransaction);
  EXPECT_FALSE(writesPermitted);
  // Write permission is withdrawn for the length of the event only and is back once Execute has
  // returned.
  EXPECT_TRUE(QzAccess::QzInvokeSetting::IsWritePermitted());
  ASSERT_EQ((std::vector<std::string>{"execute", "terminate"}), EventNames(m_events));
  EXPECT_FALSE(m_events[0].hadDocument);
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  ASSERT_EQ(4u, m_events.size());
  // Each run adds two events, execute and terminate, so index 2 is the execute event of the second
  // run. That run passes a document and the sink sees it, yet it still leaves no completed
  // transaction.
  EXPECT_TRUE(m_events[2].hadDocument);
  EXPECT_TRUE(CompletedNames().empty());
  // A failing request is E_FAIL.
  sink->answer = E_UNEXPECTED;
  EXPECT_EQ(E_FAIL, p->Execute(nullptr));
}

TEST_F(ProcessorRun, ExecuteRefusals) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  // A processor that is still transacted needs a document to run on, so null is a bad argument
  // here. The same call is accepted once Transacted is false.
  EXPECT_EQ(E_INVALIDARG, p->Execute(nullptr));
  // An object that is no document of this layer: only its IUnknown part is ever called.
  QzTest::FakeDispatch foreign;
  EXPECT_EQ(E_FAIL, p->Execute(reinterpret_cast<Document*>(static_cast<IDispatch*>(&foreign))));
  // Armed directly before the run that is meant to meet it. The arguments of that run are good, so
  // the failure comes after its request has been made.
  QzControl::FailNext("FWx::InterfaceSet", 1, 0);
  EXPECT_EQ(E_FAIL, p->Execute(Doc()));
  // The bad arguments end Execute before any request is made; the request of the third run
  // still ends (and says so), but never ran.
  EXPECT_EQ((std::vector<std::string>{"terminate"}), EventNames(m_events));
  // The count is back at one, so the refused call kept no reference to the object it was given.
  EXPECT_EQ(1u, foreign.Refs());
}

TEST_F(ProcessorRun, SettersRefusedWhileExecuting) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  std::vector<HRESULT> results;
  sink->onExecute = [&](Document*, VARIANT_BOOL*) {
    // The results are listed in the order of the calls. The first three setters are refused during
    // a run; the four after them, from the coalesce flag to the request flags, are accepted.
    results = {p->put_Transacted(VARIANT_FALSE), p->put_WrapInTransaction(VARIANT_TRUE),
               p->put_ShowChangeMessages(VARIANT_TRUE), p->put_CoalesceWithPrevious(VARIANT_TRUE),
               p->put_CommandType(64), p->put_DelayDimensionCleanup(VARIANT_TRUE), p->SetRequestFlags(-1, -1)};
  };
  // The coalesce flag set during the event counts for this run: with no earlier step to merge
  // with, the committed change answers E_FAIL.
  EXPECT_EQ(E_FAIL, p->Execute(Doc()));
  EXPECT_EQ((std::vector<HRESULT>{E_FAIL, E_FAIL, E_FAIL, S_OK, S_OK, S_OK, S_OK}), results);
  // A refused setter must leave its value alone: the event asked for Transacted false and for the
  // other two true, and all three still read as before. The accepted coalesce flag reads true.
  EXPECT_EQ(VARIANT_TRUE, Flag(&ChangeProcessorObject::get_Transacted, p));
  EXPECT_EQ(VARIANT_FALSE, Flag(&ChangeProcessorObject::get_WrapInTransaction, p));
  EXPECT_EQ(VARIANT_FALSE, Flag(&ChangeProcessorObject::get_ShowChangeMessages, p));
  EXPECT_EQ(VARIANT_TRUE, Flag(&ChangeProcessorObject::get_CoalesceWithPrevious, p));
  // Idle again: accepted, any non-zero value is true.
  EXPECT_EQ(S_OK, p->put_ShowChangeMessages(5));
  // The 5 that was put comes back as VARIANT_TRUE, which is -1, so the stored flag is normalized
  // and callers may compare it with VARIANT_TRUE.
  EXPECT_EQ(VARIANT_TRUE, Flag(&ChangeProcessorObject::get_ShowChangeMessages, p));
}

TEST_F(ProcessorRun, RequestFlagsReachTheDocument) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->SetRequestFlags(VARIANT_TRUE, VARIANT_FALSE));
  // Cleared after the flags are set and just before the run, so the entry searched for below must
  // come from this Execute. The test looks for that one entry and does not fix what else the run
  // logs.
  QzControl::ClearLog("framework");
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  const std::vector<std::string> log = QzControl::LogEntries("framework");
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), std::string("ProcessChangeRequest Move Hole 1100")));
}

// Classification and dirtying.

TEST_F(ProcessorRun, CommandTypesToClassifications) {
  struct Case {
    LONG commandType;
    ULONG classification;
  };
  ULONG mapped[6];
  ATL::CComQIPtr<_IQzApplicationSupport> support(App());
  ASSERT_TRUE(support);
  // The expected classifications of these four types are asked from the application itself, so the
  // test follows its mapping instead of repeating it. Types 4 and 128 are checked against fixed
  // values, 4 and 0x82000.
  const LONG types[] = {1, 2, 7, 0x40};
  for (size_t i = 0; i < 4; ++i)
    ASSERT_EQ(S_OK, static_cast<CQzApplicationBase*>(support.p)->MapCmdTypeToCmdClass(types[i], &mapped[i]));
  const Case cases[] = {{1, mapped[0]}, {2, mapped[1]}, {4, 4}, {7, mapped[2]}, {0x40, mapped[3]}, {128, 0x82000}};
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(p);
  ASSERT_NE(nullptr, processor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandType);
    ASSERT_EQ(S_OK, p->put_CommandType(c.commandType));
    // Position -1 stands for the processor's own command type, in contrast to the position of a
    // listed document.
    EXPECT_EQ(c.classification, CQzChangeProcessor::GetProcessorDocumentClassification(processor, -1));
  }
  // Without an Application every type is the default classification.
  QzUtil::SetApplication(nullptr);
  for (const Case& c : cases) {
    ASSERT_EQ(S_OK, p->put_CommandType(c.commandType));
    EXPECT_EQ(0x82000u, CQzChangeProcessor::GetProcessorDocumentClassification(processor, -1));
  }
  // The application is set for the whole process, so it has to be put back for the code that runs
  // after this test.
  QzUtil::SetApplication(ATL::CComQIPtr<IDispatch>(App()));
}

TEST_F(ProcessorRun, ANonDirtyingChangeLeavesCleanDocumentsClean) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->put_CommandType(4));
  // Both documents get type 4: the main one through the processor's own command type, the other
  // through its place in the list.
  SetListed(p, {Path(1)}, VT_I4, {4});
  // Both start clean; otherwise the checks after the run could not tell whether the run had
  // dirtied them.
  SetModified(Doc(0), false);
  SetModified(Doc(1), false);
  // NewProcessor has just connected this sink and put it at the end of m_sinks, so it is the one
  // that belongs to p.
  ProcessorSink* sink = m_sinks.back().get();
  sink->onExecute = [this](Document* document, VARIANT_BOOL*) {
    Write(document, L"property");
    Write(Doc(1), L"touched");
  };
  ASSERT_EQ(S_OK, p->Execute(Doc(0)));
  EXPECT_EQ("property", Value(Doc(0)));
  EXPECT_FALSE(IsModified(Doc(0)));
  EXPECT_FALSE(IsModified(Doc(1)));
  // A dirtying change marks the document.
  ASSERT_EQ(S_OK, p->put_CommandType(1));
  // The same sink writes the same values again and only the command type differs, so the modified
  // mark comes from the classification and not from what is written.
  ASSERT_EQ(S_OK, p->Execute(Doc(0)));
  EXPECT_TRUE(IsModified(Doc(0)));
}

TEST_F(ProcessorRun, AListedDocumentInAnotherLetterCaseTakesItsListedClassification) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->put_CommandType(1));
  // The list holds the path in upper case while the document is open under its normal spelling, so
  // the entry takes effect only if the comparison ignores case. The type arrives here in a 16-bit
  // array.
  SetListed(p, {Upper(Path(2))}, VT_I2, {4});
  SetModified(Doc(2), false);
  ProcessorSink* sink = m_sinks.back().get();
  sink->onExecute = [this](Document* document, VARIANT_BOOL*) {
    Write(document, L"main");
    Write(Doc(2), L"listed");
  };
  ASSERT_EQ(S_OK, p->Execute(Doc(0)));
  // Classification 4 does not dirty: the listed document stays clean although written.
  EXPECT_EQ("listed", Value(Doc(2)));
  // One run, two outcomes: the main document has type 1 and becomes modified, the listed one has
  // type 4 and stays clean. Each document follows its own classification.
  EXPECT_FALSE(IsModified(Doc(2)));
  EXPECT_TRUE(IsModified(Doc(0)));
}

TEST_F(ProcessorRun, OnlyPositionsInsideBothListsJoinTheWriteGuard) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->put_CommandType(2));
  // Three names but only two types: Path(1) and Path(2) pair with a 4 each, and Path(0) at the
  // third position has no partner.
  SetListed(p, {Path(1), Path(2), Path(0)}, VT_I4, {4, 4});
  QzControl::ClearLog("objectdb.teflon");
  ASSERT_EQ(S_OK, p->Execute(Doc(0)));
  auto id = [](Document* d) { return std::to_string(DatabaseOf(d)->LogId()); };
  std::vector<std::string> log = QzControl::LogEntries("objectdb.teflon");
  // The guard of the processor: the main database (command type 2), then the two listed positions
  // that have a command type; the third listed document takes no part.
  ASSERT_LE(4u, log.size());
  // The trailing space belongs to the comparison. Without it an id such as 1 would also match an
  // entry that starts with 12.
  EXPECT_EQ(id(Doc(0)) + " ", log[0].substr(0, id(Doc(0)).size() + 1));
  EXPECT_EQ(id(Doc(1)) + " 0x4 0", log[1]);
  EXPECT_EQ(id(Doc(2)) + " 0x4 0", log[2]);
  EXPECT_EQ("end", log.back());
  // Path(0) is the main document as well as the unpaired third name. No entry may show it with the
  // 0x4 of the listed ones; it appears under the processor's own type.
  for (const std::string& entry : log) EXPECT_NE(id(Doc(0)) + " 0x4 0", entry);
  // It still counts for the request's alternate databases.
  CQzChangeRequest* request = new CQzChangeRequest(1, CQzChangeProcessor::FromUnknown(p));
  // The count follows the names alone, so all three are there although only two of them have a
  // command type.
  EXPECT_EQ(3u, request->GetAlternateDatabaseForDirtying(nullptr).size());
  // The request is reference counted and was made here with new, so the test gives up its own
  // reference instead of deleting the object.
  request->Release();
}

// The listed names compare as the runtime's "C" locale does: only ASCII letters fold.
TEST_F(ProcessorRun, ListedNamesFoldOnlyAsciiLetters) {
  RSeDocumentRecord record;
  record.documentType = 1;
  const std::wstring folder = QzText::FromUtf8(m_folder.string()) + L"/";
  const std::wstring path = folder + L"caf\u00e9.zpf";
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(path, record));
  ATL::CComPtr<Documents> documents;
  ASSERT_EQ(S_OK, App()->get_Documents(&documents));
  ATL::CComPtr<Document> cafe;
  ASSERT_EQ(S_OK, documents->Open(ATL::CComBSTR(path.c_str()), VARIANT_FALSE, &cafe));
  // The file name holds a small e with acute, U+00E9. The first row changes only ASCII letters and
  // matches. The other two hold the capital U+00C9, which is not folded, so they fail even where
  // the ASCII letters agree exactly.
  struct Row {
    std::wstring listed;
    bool matches;
  } rows[] = {
      {folder + L"CAF\u00e9.ZPF", true},
      {folder + L"caf\u00c9.zpf", false},
      {folder + L"CAF\u00c9.ZPF", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(QzText::ToUtf8(row.listed));
    ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
    ASSERT_EQ(S_OK, p->put_CommandType(1));
    SetListed(p, {row.listed}, VT_I4, {4});
    CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(p);
    const ULONG whole = CQzChangeProcessor::GetProcessorDocumentClassification(processor, -1);
    // If the processor's own classification were 4 as well, a matching and a failing row would
    // give the same answer and the rows would prove nothing.
    ASSERT_NE(4u, whole);
    CQzNoTxnRequest* request = new CQzNoTxnRequest(2, processor);
    EXPECT_EQ(row.matches ? 4u : whole, request->GetClassificationForOtherChangedDocument(SceneOf(Doc(0)), SceneOf(cafe)));
    request->Release();
  }
  ASSERT_EQ(S_OK, cafe->Close(VARIANT_TRUE));
}

TEST_F(ProcessorRun, OtherChangedDocumentsTakeTheirListedClassification) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->put_CommandType(1));
  SetListed(p, {Upper(Path(2))}, VT_I4, {4});
  CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(p);
  const ULONG whole = CQzChangeProcessor::GetProcessorDocumentClassification(processor, -1);
  // The request is made with 2 so that the three possible sources can be told apart: 4 from the
  // list, the value in whole from the processor, and 2 from the request itself.
  CQzNoTxnRequest* request = new CQzNoTxnRequest(2, processor);
  EXPECT_EQ(4u, request->GetClassificationForOtherChangedDocument(SceneOf(Doc(0)), SceneOf(Doc(2))));
  // Unlisted: the processor's own classification, not the request's 2.
  EXPECT_EQ(whole, request->GetClassificationForOtherChangedDocument(SceneOf(Doc(0)), SceneOf(Doc(1))));
  EXPECT_NE(2u, whole);
  // Without another document there is nothing to look up in the list, and the request answers with
  // its own classification.
  EXPECT_EQ(2u, request->GetClassificationForOtherChangedDocument(SceneOf(Doc(0)), nullptr));
  EXPECT_TRUE(request->UseAlternateDatabaseForDirtying());
  request->Release();
}

// Lists.


// A one-dimensional array of 32-bit elements whose element type is VT_USERDEFINED (as enum arrays
// arrive from clients), built in the Windows descriptor layout.
struct UserDefinedArray {
  explicit UserDefinedArray(std::vector<LONG> values) : data(std::move(values)) {
    std::memset(block, 0, sizeof(block));
    const DWORD vt = VT_USERDEFINED;
    // The descriptor begins at byte 16 of the block. With FADF_HAVEVARTYPE the element type is
    // read from the four bytes in front of the descriptor, here bytes 12 to 15.
    std::memcpy(block + 12, &vt, sizeof(vt));
    array = reinterpret_cast<SAFEARRAY*>(block + 16);
    array->cDims = 1;
    // FADF_STATIC marks memory that was not allocated by the SafeArray functions; block and data
    // belong to this struct.
    array->fFeatures = FADF_HAVEVARTYPE | FADF_STATIC;
    array->cbElements = sizeof(LONG);
    array->pvData = data.data();
    array->rgsabound[0].cElements = static_cast<ULONG>(data.size());
    array->rgsabound[0].lLbound = 0;
  }
  // Aligned to 16 so that the descriptor, 16 bytes into the block, is properly aligned too.
  alignas(16) unsigned char block[16 + sizeof(SAFEARRAY)];
  std::vector<LONG> data;
  // Points into block of this same object, and pvData points into data. A copy would still refer
  // to the original, so the struct has to be built in place and must outlive each use of the
  // array.
  SAFEARRAY* array;
};

TEST_F(ProcessorRun, SetAffectedDocumentsCommandTypes) {
  enum Form { kEmpty, kI2, kI4, kUserByValue, kUserByRef, kR8 };
  struct Case {
    const char* name;
    Form form;
    std::vector<LONG> values;
    HRESULT expected;
    // What the processor holds after the call, also when the call is refused. For {2, 0, 4} the
    // walk stores 2, stops at the 0 and answers E_INVALIDARG, which leaves {2}.
    std::vector<LONG> stored;
  } cases[] = {
      {"missing", kEmpty, {}, S_OK, {}},
      {"16-bit, sign-extended, more than names", kI2, {-1, 2, 4, 8}, S_OK, {-1, 2, 4, 8}},
      {"32-bit", kI4, {1, 64}, S_OK, {1, 64}},
      {"element 0 stops", kI4, {2, 0, 4}, E_INVALIDARG, {2}},
      {"type 29 by value, fewer", kUserByValue, {4}, S_OK, {4}},
      {"type 29 by value, more", kUserByValue, {1, 2, 4, 8}, E_INVALIDARG, {}},
      {"type 29 by reference, fewer", kUserByRef, {4}, E_INVALIDARG, {}},
      {"type 29 by reference, as many", kUserByRef, {4, 2, 1}, S_OK, {4, 2, 1}},
      {"another element type", kR8, {}, S_OK, {}},
  };
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(p);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // There are three names in each case, so "more" and "fewer" in the case names are measured
    // against 3.
    SAFEARRAY* names = Names({Path(0), Path(1), Path(2)});
    VARIANT types;
    VariantInit(&types);
    SAFEARRAY* owned = nullptr;
    std::optional<UserDefinedArray> user;
    switch (c.form) {
      // An omitted optional argument reaches a COM method as VT_ERROR with DISP_E_PARAMNOTFOUND,
      // and it has to be accepted as "no command types".
      case kEmpty: types.vt = VT_ERROR; types.scode = DISP_E_PARAMNOTFOUND; break;
      case kI2: owned = MakeLongs(VT_I2, c.values); types.vt = VT_ARRAY | VT_I2; types.parray = owned; break;
      case kI4: owned = MakeLongs(VT_I4, c.values); types.vt = VT_ARRAY | VT_I4; types.parray = owned; break;
      case kR8: owned = SafeArrayCreateVector(VT_R8, 0, 2); types.vt = VT_ARRAY | VT_R8; types.parray = owned; break;
      // The variant only borrows the array in user, which is why types is a plain VARIANT that is
      // never cleared.
      case kUserByValue: user.emplace(c.values); types.vt = VT_ARRAY | VT_USERDEFINED; types.parray = user->array; break;
      case kUserByRef:
        user.emplace(c.values);
        types.vt = VT_BYREF | VT_ARRAY | VT_USERDEFINED;
        types.pparray = &user->array;
        break;
    }
    EXPECT_EQ(c.expected, p->SetAffectedDocuments(&names, types));
    // The names are replaced whatever the command types hold.
    EXPECT_EQ(3u, processor->AffectedDocuments().size());
    // One processor serves all the cases, so the types of the case before must not survive: the
    // four-element case that is refused follows one that stored {4}, and has to leave the list
    // empty.
    EXPECT_EQ(c.stored, processor->DocumentCommandTypes());
    SafeArrayDestroy(names);
    if (owned) SafeArrayDestroy(owned);
  }
}

TEST_F(ProcessorRun, SetAffectedDocumentsNames) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(p);
  VARIANT none;
  VariantInit(&none);
  SAFEARRAY* first = Names({L"a.zpf", L"b.zpf"});
  ASSERT_EQ(S_OK, p->SetAffectedDocuments(&first, none));
  // A null name stops the walk with what came before it kept.
  SAFEARRAY* broken = Names({L"c.zpf", std::nullopt, L"d.zpf"});
  // The names of the earlier call are gone as well: "a.zpf" and "b.zpf" were dropped before the
  // walk, "c.zpf" was stored, and "d.zpf" after the null was never reached.
  EXPECT_EQ(E_INVALIDARG, p->SetAffectedDocuments(&broken, none));
  EXPECT_EQ(std::vector<std::wstring>{L"c.zpf"}, processor->AffectedDocuments());
  // Another shape changes nothing.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* square = SafeArrayCreate(VT_BSTR, 2, bounds);
  EXPECT_EQ(E_INVALIDARG, p->SetAffectedDocuments(&square, none));
  EXPECT_EQ(std::vector<std::wstring>{L"c.zpf"}, processor->AffectedDocuments());
  SAFEARRAY* null = nullptr;
  // A pointer to a null array and a null pointer are two different inputs, and both have to be
  // refused.
  EXPECT_EQ(E_INVALIDARG, p->SetAffectedDocuments(&null, none));
  EXPECT_EQ(E_INVALIDARG, p->SetAffectedDocuments(nullptr, none));
  for (SAFEARRAY* a : {first, broken, square}) SafeArrayDestroy(a);
}

TEST_F(ProcessorRun, SuppressNotificationsStoresUpperCaseNamesOnceAndBracketsOnlyTheExecuteEvent) {
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
  CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(p);
  // Two spellings of one event, passed in two calls, make four additions that must end as a single
  // upper-case entry.
  SAFEARRAY* names = Names({L"DocumentEvents.OnChange", L"documentevents.onchange"});
  ASSERT_EQ(S_OK, p->SuppressNotifications(&names, VARIANT_TRUE));
  ASSERT_EQ(S_OK, p->SuppressNotifications(&names, VARIANT_TRUE));
  EXPECT_EQ(std::vector<std::wstring>{L"DOCUMENTEVENTS.ONCHANGE"}, processor->SuppressedEventNames());
  SafeArrayDestroy(names);

  std::vector<std::string> seen;
  // The log is copied while the event runs. One suppression entry at that point and two at the end
  // mean that the second was written after the event.
  sink->onExecute = [&](Document*, VARIANT_BOOL*) { seen = QzControl::LogEntries("framework"); };
  QzControl::ClearLog("framework");
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  auto count = [](const std::vector<std::string>& log, const std::string& prefix) {
    // rfind with start position 0 can match only at the beginning, so this tests whether the entry
    // starts with the prefix.
    return std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  };
  const std::vector<std::string> after = QzControl::LogEntries("framework");
  // On before the event, off after it.
  EXPECT_EQ(1, count(seen, "SuppressDocumentChangeNotifications"));
  EXPECT_EQ(2, count(after, "SuppressDocumentChangeNotifications"));

  // A third spelling, so the removal has to fold the name in the same way as the addition to find
  // the stored entry.
  SAFEARRAY* removal = Names({L"DOCUMENTEVENTS.onChange"});
  ASSERT_EQ(S_OK, p->SuppressNotifications(&removal, VARIANT_FALSE));
  EXPECT_TRUE(processor->SuppressedEventNames().empty());
  SafeArrayDestroy(removal);
  SAFEARRAY* broken = Names({L"a", std::nullopt, L"b"});
  EXPECT_EQ(E_INVALIDARG, p->SuppressNotifications(&broken, VARIANT_TRUE));
  // As with the affected documents, the null stops the walk and keeps what came before it: "a" is
  // stored as "A" and "b" is never reached.
  EXPECT_EQ(std::vector<std::wstring>{L"A"}, processor->SuppressedEventNames());
  SafeArrayDestroy(broken);
}

}  // namespace
}  // namespace QzChangeTest
