// _ReplayTranscript's branches and end steps, and what the transcript manager adds for it.
#include <winreg.h>

#include "replay_fixture.h"

namespace QzReplayTest {
namespace {

// A header line with no records after it, so the rows that replay it expect success, status 0.
constexpr const char* kEmptyTranscript = "# talmaris transcript 1\n";
// The single record names a request that nothing here registers; the replay goes through the file
// and ends with a failing status.
constexpr const char* kFailingTranscript = "# talmaris transcript 1\nA:;Request=Nobody;\n";

class ReplayBranchesTest : public ReplayFixture {};

TEST_F(ReplayBranchesTest, EachBranchAndItsEndSteps) {
  enum class File { Null, Empty, JournalUpperCase, DotInFolderOnly, CommandFile, Transcript, FailingTranscript };
  enum class Ran { Nothing, Journal, Transcript, Commands };
  struct Case {
    const char* what;
    File file;
    bool insideRequest;  // a request is under way: the framework refuses replays
    bool client;
    bool quiet;  // TALMARIS_NO_ERROR_DIALOG defined (empty value)
    HRESULT hr;
    bool switchedOn;  // replaying and transcripting on afterwards
    // Zero where the call gives up before replaying. One where a replay took place, a failing one
    // included, so the end steps do not depend on the outcome.
    int ends;         // OnTranscriptReplayEnd calls
    Ran ran;
    bool errorReport;
  };
  // The last two rows replay the same file. Without the quiet variable the caller gets E_FAIL and
  // an error report is logged; with it the caller gets S_OK and no report. Both rows still expect
  // the switches on and one end call.
  const Case cases[] = {
      {"refused: a null path is not looked at", File::Null, true, false, false, S_FALSE, false, 0, Ran::Nothing, false},
      {"refused: nor is a journal", File::JournalUpperCase, true, false, false, S_FALSE, false, 0, Ran::Nothing, false},
      {"null path", File::Null, false, false, false, E_INVALIDARG, false, 0, Ran::Nothing, false},
      {"empty path", File::Empty, false, false, true, E_INVALIDARG, false, 0, Ran::Nothing, false},
      {"\".JTC\" is a journal", File::JournalUpperCase, false, false, false, S_OK, true, 1, Ran::Journal, false},
      {"a dot only in a folder name: no extension", File::DotInFolderOnly, false, false, false, S_OK, true, 1,
       Ran::Transcript, false},
      {"command file with a client context", File::CommandFile, false, true, false, S_OK, true, 1, Ran::Commands, false},
      {"command file, quiet", File::CommandFile, false, true, true, S_OK, true, 1, Ran::Commands, false},
      {"command file without a client context", File::CommandFile, false, false, false, E_FAIL, false, 0, Ran::Nothing,
       false},
      {"transcript, status 0", File::Transcript, false, false, false, S_OK, true, 1, Ran::Transcript, false},
      {"transcript, status 0, quiet", File::Transcript, false, false, true, S_OK, true, 1, Ran::Transcript, false},
      {"transcript, failing status", File::FailingTranscript, false, false, false, E_FAIL, true, 1, Ran::Transcript,
       true},
      {"transcript, failing status, quiet", File::FailingTranscript, false, false, true, S_OK, true, 1,
       Ran::Transcript, false},
  };
  RegisterAddIns();
  TestClientContext client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one application, and a successful row leaves both switches on. Without this
    // reset the later row that expects E_FAIL with the switches off would see the state of its
    // predecessor.
    app_->SetReplayingTranscriptOn(false);
    app_->SetTranscriptingOn(false);
    app_->SetSuppressTranscriptErrors(false);
    ui_.ClearCalls();
    addInA_.calls.clear();
    QzControl::ClearAllLogs();
    // The environment outlasts a row, so a row that is not quiet has to remove the variable that
    // an earlier one set.
    if (c.quiet) setenv("TALMARIS_NO_ERROR_DIALOG", "", 1);
    else unsetenv("TALMARIS_NO_ERROR_DIALOG");
    // Null is set explicitly, as the pointer given by an earlier row would otherwise stay in force
    // and let the row without a client context succeed.
    FWxSVxClientContext::Set(c.client ? &client : nullptr);

    std::filesystem::path file;
    // Null and Empty both leave the file path empty; they part further down, where only Empty
    // turns it into a BSTR.
    switch (c.file) {
      case File::Null:
      case File::Empty: break;
      // The journal text names add-in A, so running it shows up as one entry in addInA_.calls.
      case File::JournalUpperCase: file = Write("journal.JTC", JournalText(Narrow(GuidText(kAddInA)))); break;
      // The file name has no dot, but the whole path contains ".jtc". A search for the extension
      // that did not stop at the last folder separator would take this for a journal.
      case File::DotInFolderOnly: file = Write("session.jtc/recording", kEmptyTranscript); break;
      // The text mixes a CRLF ending, a blank line and a bare LF. The log must show just "first"
      // and "second", so neither a stray carriage return nor an empty command may get through.
      case File::CommandFile: file = Write("commands.uic", "first\r\n\nsecond\n"); break;
      case File::Transcript: file = Write("recording.txt", kEmptyTranscript); break;
      case File::FailingTranscript: file = Write("failing.txt", kFailingTranscript); break;
    }
    ATL::CComBSTR path;
    if (c.file != File::Null) path = Wide(file).c_str();
    // No row expects this value, so a request that never ran its body would fail the comparison
    // below.
    HRESULT hr = E_UNEXPECTED;
    if (c.insideRequest) {
      // The lambda stores the result by reference while the request is being processed, which is
      // the state in which a replay has to be refused.
      InsideRequest request([&] { hr = App()._ReplayTranscript(path); });
      ASSERT_TRUE(SVxApp::ProcessNoTxnRequest(request, nullptr).IsSuccess());
    } else {
      hr = App()._ReplayTranscript(path);
    }

    EXPECT_EQ(c.hr, hr);
    EXPECT_EQ(c.switchedOn, app_->IsReplayingTranscript());
    EXPECT_EQ(c.switchedOn, app_->TranscriptingOn());
    // Expected off even after the quiet rows: suppression may not outlast the replay it was meant
    // for.
    EXPECT_FALSE(app_->SuppressTranscriptErrors());
    EXPECT_EQ(c.ends, ReplayEnds());
    EXPECT_EQ(c.ran == Ran::Journal ? 1u : 0u, addInA_.calls.size());
    const std::vector<std::string> replays = QzControl::LogEntries("transcript");
    // Only the first entry is compared, because an error report can follow it in the same log.
    const bool transcriptRan = !replays.empty() && replays.front() == "replay " + file.string();
    EXPECT_EQ(c.ran == Ran::Transcript, transcriptRan);
    const std::vector<std::string> commands =
        c.ran == Ran::Commands ? std::vector<std::string>{"ReplayCommandFile " + file.string() + " true",
                                                          "command first", "command second"}
                               : std::vector<std::string>{};
    EXPECT_EQ(commands, QzControl::LogEntries("framework.uic"));
    bool reported = false;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    for (const std::string& entry : replays) reported = reported || entry.rfind("error report ", 0) == 0;
    EXPECT_EQ(c.errorReport, reported);
  }
}

// Reached by name through the test Application, at the id its place gives it.
TEST_F(ReplayBranchesTest, LateBoundByNameWithItsFixedId) {
  const std::filesystem::path file = Write("recording.txt", kEmptyTranscript);
  ATL::CComQIPtr<IDispatch> dispatch(server_);
  ASSERT_TRUE(dispatch);
  // Written in lower case on purpose: the lookup of a late-bound name has to ignore case.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"_replaytranscript")};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id));
  EXPECT_EQ(0x03000140, id);
  ATL::CComVariant argument(Wide(file).c_str());
  DISPPARAMS parameters{&argument, nullptr, 1, 0};
  EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, 0x0409, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr));
  // Shows that the path reached the transcript manager unchanged through the VARIANT, not just
  // that the call succeeded.
  EXPECT_EQ(Wide(file), SVxUtil::GetTranscriptMgr()->GetLatestReplayedTranscriptFileName());
  ATL::CComVariant empty(L"");
  // The same parameter block is used again with another argument. The failure is expected as the
  // result of Invoke itself.
  parameters.rgvarg = &empty;
  EXPECT_EQ(E_INVALIDARG, dispatch->Invoke(id, IID_NULL, 0x0409, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr));
}

TEST_F(ReplayBranchesTest, WithoutAFrameworkApplicationNothingIsSwitched) {
  SVxApp::Destroy();
  // The fixture's pointer would otherwise still refer to the destroyed application.
  app_ = nullptr;
  EXPECT_EQ(E_FAIL, Replay(Write("recording.txt", kEmptyTranscript)));
  EXPECT_EQ(0, ReplayEnds());
}

// Each failing record raises an error report, unless the application suppresses them.
TEST_F(ReplayBranchesTest, TranscriptManagerReportsEachFailingRecordUnlessSuppressed) {
  const std::filesystem::path file =
      Write("two.txt", "# talmaris transcript 1\nA:;Request=Nobody;\nA:;Request=Nor;\n");
  FWxTranscriptMgr* manager = SVxUtil::GetTranscriptMgr();
  EXPECT_EQ(FWxTranscriptMgr::kErrUnknownRequest, manager->ReplayTranscript(Wide(file), true).Code());
  std::vector<std::string> reports;
  for (const std::string& entry : QzControl::LogEntries("transcript"))
    if (entry.rfind("error report ", 0) == 0) reports.push_back(entry);
  // Both records appear, in file order, so the replay goes on after the first failure instead of
  // stopping there.
  EXPECT_EQ((std::vector<std::string>{"error report 0xE04F1007 A:;Request=Nobody;",
                                      "error report 0xE04F1007 A:;Request=Nor;"}),
            reports);

  QzControl::ClearAllLogs();
  app_->SetSuppressTranscriptErrors(true);
  // Suppression silences the reports only; the replay still returns its failure to the caller.
  EXPECT_TRUE(manager->ReplayTranscript(Wide(file), true).IsFailure());
  for (const std::string& entry : QzControl::LogEntries("transcript")) EXPECT_NE(0u, entry.rfind("error report ", 0));
}

TEST_F(ReplayBranchesTest, ReplayIsRefusedWhileARequestIsUnderWay) {
  FWxTranscriptMgr* manager = SVxUtil::GetTranscriptMgr();
  EXPECT_TRUE(manager->IsReplayTranscriptOk());
  // Starts as true so that the check below fails if the request never runs the lambda.
  bool inside = true;
  InsideRequest request([&] { inside = manager->IsReplayTranscriptOk(); });
  ASSERT_TRUE(SVxApp::ProcessNoTxnRequest(request, nullptr).IsSuccess());
  EXPECT_FALSE(inside);
  EXPECT_TRUE(manager->IsReplayTranscriptOk());
}

// The equivalence file's setting lives in the registry, where every process of the user reads it.
TEST_F(ReplayBranchesTest, TheEquivalenceSettingIsPersistedInTheRegistry) {
  const std::wstring path = Wide(folder_ / "equivalence.xml");
  ASSERT_TRUE(FWxReplayPreferences::SetAddInEquivalenceFilePath(path));
  HKEY key = nullptr;
  // The key is read with the registry functions, not through the getter, so a value merely cached
  // in the process would not pass.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Framework\\Replay", 0, KEY_QUERY_VALUE, &key));
  wchar_t stored[512] = {};
  // RegQueryValueExW takes the buffer size in bytes, not characters, and overwrites it with the
  // size of the data it found.
  DWORD type = 0, bytes = sizeof stored;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(key, L"AddInEquivalenceFilePath", nullptr, &type, reinterpret_cast<BYTE*>(stored), &bytes));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(path, stored);
  EXPECT_EQ(path, FWxReplayPreferences::GetAddInEquivalenceFilePath());
  ASSERT_TRUE(FWxReplayPreferences::SetAddInEquivalenceFilePath(L""));
  bytes = sizeof stored;
  // An empty path removes the value instead of storing an empty string. The key handle is still
  // open, so the error concerns the value and not the key.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"AddInEquivalenceFilePath", nullptr, &type, nullptr, &bytes));
  RegCloseKey(key);
  EXPECT_EQ(L"", FWxReplayPreferences::GetAddInEquivalenceFilePath());
}

}  // namespace
}  // namespace QzReplayTest
