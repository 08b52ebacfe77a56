// End to end: an add-in command runs with transcripting on, and the Application's
// _ReplayTranscript of that transcript runs it again with the same inputs.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <filesystem>

#include "fwxtranscriptmgr.h"
#include "processor_fixture.h"
#include "qztest_uipvtfactory.h"
#include "qztext.h"
#include "svxapp.h"
#include "svxutil.h"

namespace QzChangeTest {
namespace {

// Runs one add-in command with transcripting on, moves the transcript aside, undoes the change and
// has the Application replay the moved file. The replay makes its processor through a factory the
// test sets on the replayer, and that processor's sink is given the same inputs. The undo and the
// cleared event list must come before the replay, so that the value "changed" and the "read"
// events seen afterwards can come only from it.
class ReplayEndToEnd : public ProcessorFixture {};

TEST_F(ReplayEndToEnd, AnAddInCommandRecordedAndReplayedThroughTheApplication) {
  // The brackets, semicolons and blank are part of the value: the text is compared whole with what
  // the replayed command read.
  const std::wstring inputs = L"hole=3;depth=[2.5] ];";
  ProcessorSink* sink = nullptr;
  ATL::CComPtr<ChangeProcessorObject> processor = NewProcessor(&sink);
  sink->inputsToWrite = inputs;
  TranscriptOn(true);
  ASSERT_EQ(S_OK, processor->Execute(Doc()));
  TranscriptOn(false);
  ASSERT_EQ("changed", Value(Doc()));
  const std::vector<std::string> recordedLines = TranscriptLines();
  ASSERT_EQ(1u, recordedLines.size());

  // The recording moves aside; the replay writes its own records into the session transcript.
  const std::filesystem::path recorded = m_folder / "recorded.ztr";
  std::filesystem::rename(std::filesystem::path(QzText::ToUtf8(TranscriptPath())), recorded);
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  ASSERT_EQ("-", Value(Doc()));
  m_events.clear();
  Replayer().makeProcessor = [this, inputs]() -> IDispatch* {
    ProcessorSink* replaySink = nullptr;
    ATL::CComPtr<ChangeProcessorObject> made = NewProcessor(&replaySink);
    replaySink->inputsToWrite = inputs;
    // Detach hands the reference to the caller; otherwise the smart pointer would release it when
    // the lambda returns.
    return made.Detach();
  };
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();

  const std::wstring path = QzText::FromUtf8(recorded.string());
  EXPECT_EQ(S_OK, App()->_ReplayTranscript(ATL::CComBSTR(path.c_str())));

  EXPECT_EQ("changed", Value(Doc())) << "the command ran again";
  EXPECT_EQ(1, Replayer().calls);
  std::vector<std::wstring> reads;
  for (const Event& event : m_events)
    if (event.name == "read") reads.push_back(event.inputs);
  EXPECT_EQ(std::vector<std::wstring>{inputs}, reads) << "with the same inputs";
  EXPECT_EQ(recordedLines, TranscriptLines()) << "transcripting is on: the replay recorded the command again";
  ATL::CComBSTR name;
  ASSERT_EQ(S_OK, App()->get__TranscriptFileName(&name));
  // The name is that of the moved recording, not of the session transcript being written
  // meanwhile.
  EXPECT_EQ(path, std::wstring(name.m_str));
  VARIANT_BOOL replaying = VARIANT_FALSE;
  ASSERT_EQ(S_OK, App()->get__IsReplayingTranscript(&replaying));
  EXPECT_EQ(VARIANT_TRUE, replaying);
  ASSERT_EQ(1u, ui.Calls().size());
  EXPECT_EQ(15, ui.Calls()[0].position);
  ui.Uninstall();
}

}  // namespace
}  // namespace QzChangeTest
