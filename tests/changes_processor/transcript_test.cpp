// Transcript records of add-in commands: what a live run writes, what a replay hands the add-in,
// and the replays that cannot be done.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <fstream>

#include "fwxtranscriptmgr.h"
#include "processor_fixture.h"
#include "qzchangeprocessor.h"
#include "qzchangerequest.h"
#include "qzevents.h"
#include "qztest_advise.h"
#include "qztext.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxutil.h"

namespace QzChangeTest {
namespace {

// Adds the text of records to the fixture, so that a test can compare what a live run wrote with
// it, or put it in a file and replay it without a live run.
class Transcript : public ProcessorFixture {
 protected:
  // The id the transcript gives the first document.
  std::string DocumentId() {
    std::wstring id;
    EXPECT_TRUE(FWxTranscriptMgr::GetDocumentId(SceneOf(Doc()), id).IsSuccess());
    return QzText::ToUtf8(id);
  }
  // Puts the fields in the order in which a live run writes them. Record("API Change", "i") starts
  // with "D:" and the document id and ends in "ClientInputs=[i];"; with document false the start
  // is "A:". The inputs go in as they are, because the escaping is done by EncodeLine.
  std::string Record(const std::string& request, const std::string& inputs, bool document = true) {
    return (document ? "D:" + DocumentId() : std::string("A:")) + ";Request=" + request +
           ";ClientId=" + QzText::ToUtf8(kClientId) + ";CommandInternalName=" + QzText::ToUtf8(kCommand) +
           ";ClientInputs=[" + inputs + "];";
  }
  // Writes a transcript file of the given record texts (escaped as the file layer does).
  std::filesystem::path WriteFile(const std::vector<std::wstring>& records) {
    // The name is the same for each call, so a new file replaces the one before and a test has to
    // replay it before it writes the next.
    const std::filesystem::path path = m_folder / "replay.ztr";
    // Binary mode keeps each line end a single "\n", without the translation that text mode does
    // on Windows.
    std::ofstream out(path, std::ios::binary);
    out << FWxTranscriptMgr::kHeader << "\n";
    for (const std::wstring& record : records) out << FWxTranscriptMgr::EncodeLine(record) << "\n";
    return path;
  }
  std::vector<Event> Reads() const {
    std::vector<Event> reads;
    for (const Event& e : m_events)
      if (e.name == "read") reads.push_back(e);
    return reads;
  }
};

TEST_F(Transcript, InputsRoundTripExactly) {
  // Inputs that could be mistaken for the record's own syntax: the closing "];", a second
  // ClientInputs field, line ends and backslashes. The last one adds characters beyond ASCII,
  // among them one outside the 16-bit range.
  const std::wstring cases[] = {
      L"",
      L"a];b",
      L"x;ClientInputs=[y",
      L"line one\nline two\r\nback\\slash",
      L"\u00e9\u4e2d\U0001F600 face",
  };
  for (const std::wstring& inputs : cases) {
    SCOPED_TRACE(QzText::ToUtf8(inputs));
    m_events.clear();
    // Each case starts with no events and no transcript file, so the counts of one line and one
    // read below belong to this case alone.
    std::filesystem::remove(TranscriptPath());
    ProcessorSink* sink = nullptr;
    ATL::CComPtr<ChangeProcessorObject> p = NewProcessor(&sink);
    sink->inputsToWrite = inputs;
    TranscriptOn(true);
    ASSERT_EQ(S_OK, p->Execute(Doc()));
    const std::vector<std::string> lines = TranscriptLines();
    ASSERT_EQ(1u, lines.size());
    std::wstring record;
    ASSERT_TRUE(FWxTranscriptMgr::DecodeLine(lines[0], record));
    EXPECT_EQ(Record("API Change", QzText::ToUtf8(inputs)), QzText::ToUtf8(record));
    // A raw line end inside the inputs would split the record in two when the file is read back,
    // so it has to be stored in escaped form.
    EXPECT_EQ(std::string::npos, lines[0].find('\n'));

    // The replay writes the same record into its own transcript.
    const std::filesystem::path replayed = m_folder / "replayed.ztr";
    // The replay records into the transcript path again. The recording is moved aside first, so
    // that the file being read and the file being written are not the same.
    std::filesystem::copy_file(std::filesystem::path(QzText::ToUtf8(TranscriptPath())), replayed,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(TranscriptPath());
    m_events.clear();
    Replayer().makeProcessor = [this, inputs]() -> IDispatch* {
      ProcessorSink* replaySink = nullptr;
      ATL::CComPtr<ChangeProcessorObject> made = NewProcessor(&replaySink);
      replaySink->inputsToWrite = inputs;
      // Detach passes the reference on to the caller; otherwise the local pointer would release
      // the processor on return.
      return made.Detach();
    };
    ASSERT_TRUE(Replay(replayed).IsSuccess());
    const std::vector<Event> reads = Reads();
    ASSERT_EQ(1u, reads.size());
    EXPECT_EQ(inputs, reads[0].inputs);
    // Recording, replaying and recording again must give the same line, so nothing is lost or
    // escaped twice on the way.
    EXPECT_EQ(lines, TranscriptLines());
    TranscriptOn(false);
  }
}

TEST_F(Transcript, ClientIdsAndInternalNamesRoundTripWhateverTheyHold) {
  struct Case {
    const wchar_t* clientId;
    const wchar_t* internalName;
  };
  // Both names come from the add-in and may hold the separators of the record, or even the start
  // of a following field.
  const Case cases[] = {
      {L"{semi;colon}", L"Move;Hole"},
      {L"ends];", L"x];y];"},
      {L"id;CommandInternalName=MoveHole", L"n;ClientInputs=[forged];"},
      {L"back\\slash\\s", L"\\"},
      {L"plain", L"=equals="},
  };
  ATL::CComPtr<ChangeManager> manager;
  ASSERT_EQ(S_OK, App()->get_ChangeManager(&manager));
  for (const Case& c : cases) {
    SCOPED_TRACE(QzText::ToUtf8(c.clientId) + " / " + QzText::ToUtf8(c.internalName));
    ATL::CComPtr<ChangeDefinitions> definitions;
    ASSERT_EQ(S_OK, manager->Add(ATL::CComBSTR(c.clientId), &definitions));
    ATL::CComPtr<ChangeDefinitionObject> definition;
    ASSERT_EQ(S_OK, definitions->Add(ATL::CComBSTR(c.internalName), ATL::CComBSTR(L"Named"), &definition));
    // The fixture's own replayer listens to the fixture's definition. Each case makes a definition
    // of its own and therefore needs its own listener.
    DefinitionSink replayer;
    replayer.makeProcessor = [this, &definition]() -> IDispatch* {
      ATL::CComPtr<IDispatch> made;
      EXPECT_EQ(S_OK, definition->CreateChangeProcessor(&made));
      ATL::CComQIPtr<ChangeProcessorObject> processor(made);
      Connect(processor)->inputsToWrite = L"in;puts";
      return made.Detach();
    };
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, QzTest::Advise(definition, DIID_ChangeDefinitionSink, replayer.Unknown(), &cookie));

    std::filesystem::remove(TranscriptPath());
    m_events.clear();
    ATL::CComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, definition->CreateChangeProcessor(&made));
    ATL::CComQIPtr<ChangeProcessorObject> live(made);
    Connect(live)->inputsToWrite = L"in;puts";
    TranscriptOn(true);
    ASSERT_EQ(S_OK, live->Execute(Doc()));
    // Turned off before the replay, which then adds nothing to the transcript.
    TranscriptOn(false);
    ASSERT_EQ(1u, TranscriptLines().size());

    const std::filesystem::path recorded = m_folder / "names.ztr";
    std::filesystem::copy_file(std::filesystem::path(QzText::ToUtf8(TranscriptPath())), recorded,
                               std::filesystem::copy_options::overwrite_existing);
    m_events.clear();
    EXPECT_TRUE(Replay(recorded).IsSuccess());
    EXPECT_EQ(1, replayer.calls) << "the replay found the command by its names";
    const std::vector<Event> reads = Reads();
    ASSERT_EQ(1u, reads.size());
    // For the internal name "n;ClientInputs=[forged];" a reader that took the name literally would
    // find "forged" as the inputs. The real ones have to come back, semicolon included.
    EXPECT_EQ(L"in;puts", reads[0].inputs);

    // The replayer is local to this pass of the loop, so it has to be disconnected before it goes
    // out of scope.
    QzTest::Unadvise(definition, DIID_ChangeDefinitionSink, cookie);
    EXPECT_EQ(S_OK, definition->Delete());
  }
}

TEST_F(Transcript, ReplayRunsTheChangeAgain) {
  TranscriptOn(true);
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  ASSERT_EQ(S_OK, p->Execute(Doc()));
  TranscriptOn(false);
  // The live change is undone first, so that the value found after the replay can only have come
  // from the replay.
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  ASSERT_EQ("-", Value(Doc()));
  const std::filesystem::path recorded = std::filesystem::path(QzText::ToUtf8(TranscriptPath()));
  ASSERT_TRUE(Replay(recorded).IsSuccess());
  EXPECT_EQ("changed", Value(Doc()));
  // The replay gets its processor by asking the definition's listener, and it asks once for the
  // one record.
  EXPECT_EQ(1, Replayer().calls);
}

TEST_F(Transcript, AReplayedRunThatAsksForCoalescingJoinsThePreviousStep) {
  int made = 0;
  Replayer().makeProcessor = [&]() -> IDispatch* {
    ProcessorSink* sink = nullptr;
    ATL::CComPtr<ChangeProcessorObject> processor = NewProcessor(&sink);
    // The two runs write under different keys, so the second does not simply overwrite the first,
    // and the undo below can be checked for each of them.
    const std::wstring key = made == 0 ? L"k" : L"j";
    sink->onExecute = [key](Document* document, VARIANT_BOOL*) { Write(document, L"replayed", key); };
    // The second command merges with the first, as its live run asked.
    if (made++ == 1) processor->put_CoalesceWithPrevious(VARIANT_TRUE);
    return processor.Detach();
  };
  const std::wstring record = QzText::FromUtf8(Record("API Change", ""));
  ASSERT_TRUE(Replay(WriteFile({record, record})).IsSuccess());
  EXPECT_EQ(2, made);
  EXPECT_EQ("replayed", Value(Doc(), L"j"));
  // Two runs but one completed step, so the single undo that follows has to clear both keys.
  EXPECT_EQ(1u, RSeTxnMgr::GetCompletedTxns(true));
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  EXPECT_EQ("-", Value(Doc(), L"k"));
  EXPECT_EQ("-", Value(Doc(), L"j"));
}

TEST_F(Transcript, ANoTransactionRecordReplaysUntransacted) {
  // Both start with values other than the expected false and 2, so an event that never runs is
  // noticed.
  bool transacted = true;
  ULONG classification = 0;
  Replayer().makeProcessor = [&]() -> IDispatch* {
    ProcessorSink* sink = nullptr;
    ATL::CComPtr<ChangeProcessorObject> made = NewProcessor(&sink);
    // Captured as a plain pointer by value: the callback runs after this function has returned,
    // when the local smart pointer is gone and the processor belongs to the replay.
    sink->onExecute = [&, raw = made.p](Document* document, VARIANT_BOOL*) {
      VARIANT_BOOL flag = VARIANT_TRUE;
      raw->get_Transacted(&flag);
      transacted = flag != VARIANT_FALSE;
      EXPECT_EQ(nullptr, document);
      // Read inside the event, while the request is still the active one.
      FWxChangeRequest* active = QzEvents::GetActiveChangeRequest();
      classification = active ? active->Classification() : 0;
    };
    return made.Detach();
  };
  const std::filesystem::path file = WriteFile({QzText::FromUtf8(Record("API No Transaction Change", "z", false))});
  ASSERT_TRUE(Replay(file).IsSuccess());
  EXPECT_FALSE(transacted);
  EXPECT_EQ(2u, classification);
  // The request the record names is made with classification 2, without processor.
  CRuntimeClass* runtime = SVxUtil::GetTranscriptMgr()->FindRequestClass(kQzApiNoTxnChangeRecord);
  ASSERT_NE(nullptr, runtime);
  // CreateObject gives back the base class. The cast relies on the record name being registered
  // for exactly this request class.
  CObject* made = runtime->CreateObject();
  ASSERT_NE(nullptr, made);
  auto* request = static_cast<CQzNoTxnRequest*>(made);
  EXPECT_EQ(2u, request->Classification());
  EXPECT_EQ(nullptr, request->Processor());
  request->Release();
  CObject* document = SVxUtil::GetTranscriptMgr()->FindRequestClass(kQzApiChangeRecord)->CreateObject();
  // The request behind the document record starts with classification 1, where the one without a
  // transaction starts with 2.
  EXPECT_EQ(1u, static_cast<CQzChangeRequest*>(document)->Classification());
  static_cast<CQzChangeRequest*>(document)->Release();
}

TEST_F(Transcript, ReplayFailures) {
  enum Setup { kNothing, kNoDefinitionSink, kForeignProcessor, kNoProcessor, kProcessorWithoutSink };
  struct Case {
    const char* name;
    std::string record;
    Setup setup;
    uint32_t code;
  };
  const std::string id = QzText::ToUtf8(kClientId);
  // The start of a valid document record. The rows that need a wrong, missing or unclosed field
  // add the rest by hand, since Record always writes a complete one.
  const std::string doc = "D:" + DocumentId() + ";Request=API Change";
  const Case cases[] = {
      {"unknown client id", doc + ";ClientId={00000000-0000-0000-0000-000000000000};CommandInternalName=MoveHole;ClientInputs=[];",
       kNothing, QzChangeRequestErrors::kFailed},
      {"unknown internal name", doc + ";ClientId=" + id + ";CommandInternalName=Nope;ClientInputs=[];", kNothing,
       QzChangeRequestErrors::kFailed},
      {"no definition sink", Record("API Change", "i"), kNoDefinitionSink, QzChangeRequestErrors::kFailed},
      {"a foreign object as processor", Record("API Change", "i"), kForeignProcessor, QzChangeRequestErrors::kFailed},
      {"nothing as processor", Record("API Change", "i"), kNoProcessor, QzChangeRequestErrors::kFailed},
      {"a processor without sink", Record("API Change", "i"), kProcessorWithoutSink, QzChangeRequestErrors::kFailed},
      {"no inputs", doc + ";ClientId=" + id + ";CommandInternalName=MoveHole;", kNothing, QzChangeRequestErrors::kNoInputs},
      {"inputs never closed", doc + ";ClientId=" + id + ";CommandInternalName=MoveHole;ClientInputs=[abc;", kNothing,
       QzChangeRequestErrors::kNoInputs},
  };
  // Lives outside the loop, so that its references can be counted after all the cases have run.
  QzTest::FakeDispatch foreign;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer and the factory are set anew in each pass, because some setups change them and
    // would otherwise affect the cases that follow.
    Replayer().answer = S_OK;
    Replayer().makeProcessor = [this]() -> IDispatch* { return NewProcessor().Detach(); };
    switch (c.setup) {
      case kNothing: break;
      case kNoDefinitionSink: Replayer().answer = E_FAIL; Replayer().makeProcessor = nullptr; break;
      case kForeignProcessor:
        Replayer().makeProcessor = [&foreign]() -> IDispatch* {
          // The caller takes over a reference with the returned pointer, as it does with Detach,
          // so one is added for it here.
          foreign.AddRef();
          return &foreign;
        };
        break;
      case kNoProcessor: Replayer().makeProcessor = nullptr; break;
      case kProcessorWithoutSink:
        Replayer().makeProcessor = [this]() -> IDispatch* {
          ATL::CComPtr<IDispatch> made;
          // Bypasses NewProcessor, which would connect a sink; this case needs the run itself to
          // fail for want of a listener.
          EXPECT_EQ(S_OK, Definition()->CreateChangeProcessor(&made));
          return made.Detach();
        };
        break;
    }
    const std::filesystem::path file = WriteFile({QzText::FromUtf8(c.record)});
    const UTxResult result = Replay(file);
    EXPECT_EQ(c.code, result.Code());
    // Only the two cases without usable inputs name a parameter. A "[" that is never closed, as in
    // "[abc;", is treated like a field that is not there.
    EXPECT_EQ(c.code == QzChangeRequestErrors::kNoInputs ? L"ClientInputs" : L"", result.Parameter());
    EXPECT_EQ("-", Value(Doc()));
    // A replay that fails must leave nothing to undo, even when a processor had already been made
    // for it.
    EXPECT_EQ(0u, RSeTxnMgr::GetCompletedTxns(true));
  }
  EXPECT_EQ(1u, foreign.Refs());
}

TEST_F(Transcript, ScriptNeedsADefinitionThatStillHasItsCollection) {
  ATL::CComPtr<ChangeProcessorObject> p = NewProcessor();
  CQzChangeProcessor* processor = CQzChangeProcessor::FromUnknown(p);
  // Made directly, without Execute, so that Script can be called on its own before and after the
  // definition is deleted.
  CQzChangeRequest* request = new CQzChangeRequest(1, processor);
  EXPECT_TRUE(request->Script(SceneOf(Doc())).IsSuccess());
  ASSERT_EQ(S_OK, Definition()->Delete());
  // Deleting takes the definition out of its collection. The request still holds its processor,
  // but the record can no longer be written, and the call reports that instead of writing an
  // incomplete one.
  const UTxResult result = request->Script(SceneOf(Doc()));
  EXPECT_EQ(QzChangeRequestErrors::kFailed, result.Code());
  EXPECT_EQ(L"QzChangeRequest", result.Source());
  request->Release();
  // The one line is from the first call; the failed second call added nothing to the file.
  EXPECT_EQ(1u, TranscriptLines().size());
}

}  // namespace
}  // namespace QzChangeTest
