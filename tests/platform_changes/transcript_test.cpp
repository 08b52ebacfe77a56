// The transcript manager: the record line, its file form (escaping, header, one line per record),
// the field reader, replay (header, cut-off last line, unknown names, documents, failures), the
// document ids and the reference texts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "changes_fixture.h"
#include "fwxtranscriptmgr.h"
#include "qzcontrol.h"
#include "rsedatabase.h"
#include "ufrxrep.h"

namespace {

// Fetched anew at each call rather than kept, so that the static initialiser below can use it too.
FWxTranscriptMgr& Manager() { return *SVxUtil::GetTranscriptMgr(); }

// What replayed records did, for the replay tests.
struct Replayed {
  // Filled when a record is read in, before its request runs; a record whose run fails is
  // therefore listed as well.
  std::vector<std::wstring> records;
  std::vector<FWxSceneDoc*> documents;
  // What IsReplayTranscriptOk answered during each run.
  std::vector<bool> replayOkInside;
  bool failNext = false;
};
// The replay creates the probes itself and hands none of them to the test, so they report through
// this global. SetUp empties it.
Replayed g_replayed;

// A document request made by name on replay; "Fail=1" in its record makes its run fail.
class ReplayProbe : public FWxChangeRequest {
 public:
  ReplayProbe() : FWxChangeRequest(1) {}
  // The replay reaches this through the runtime class, so it takes no arguments; whatever the
  // probe needs comes later through InitFromTranscript.
  static CObject* Create() { return new ReplayProbe; }
  static CRuntimeClass* GetThisClass();
  CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
  UTxResult InitFromTranscript(FWxSceneDoc* document, const std::wstring& record) override {
    g_replayed.records.push_back(record);
    g_replayed.documents.push_back(document);
    // Only the presence of the key counts: "Fail=0" would make the run fail too.
    m_fail = FWxTranscriptMgr::ArgumentExists(record, L"Fail");
    return UTxResult::Success();
  }
  UTxResult _Execute(FWxSceneDoc* document) override {
    g_replayed.replayOkInside.push_back(Manager().IsReplayTranscriptOk());
    if (m_fail) return UTxResult(static_cast<int32_t>(0x80041234));
    // Stores how many records have been read so far, so after two successful records the value is
    // "2" and shows that the second ran last.
    return document->GetRSeDb()->SetValue(L"replayed", std::to_wstring(g_replayed.records.size()));
  }
  // Written like a live run would, so that a replay while transcripting records again.
  UTxResult Script(FWxSceneDoc* document) override {
    // "Again=1" tells a line written during replay from the one that was replayed.
    std::wstring line;
    Manager().BeginDocRequest(line, document);
    Manager().PutDocRequestName(line, L"Probe");
    Manager().PutString(line, L"Again", L"1");
    Manager().EndDocRequest(line);
    return Manager().WriteLine(line);
  }

 private:
  bool m_fail = false;
};

// Holds the name, the object size, the schema 0xFFFF that MFC uses for classes without
// serialisation, the creating function and the base class lookup. IsDerivedFrom climbs through
// that lookup, and registration refuses a class that has no creating function.
CRuntimeClass g_classReplayProbe = {"ReplayProbe", sizeof(ReplayProbe), 0xFFFF, &ReplayProbe::Create,
                                    &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass* ReplayProbe::GetThisClass() { return &g_classReplayProbe; }

// Registered from a static initialiser, as the library's requests are.
const bool g_registered = Manager().RegisterRequest(&g_classReplayProbe, L"Probe").IsSuccess();

class TranscriptTest : public ChangesTest {
 protected:
  void SetUp() override {
    // The base comes first, as the helpers below need its folder and application.
    ChangesTest::SetUp();
    g_replayed = Replayed();
  }
  // A saved document (a representation with a file path) of the test folder.
  std::unique_ptr<FWxSceneDoc> SavedDocument(const std::string& name) {
    UFRxRep* rep = UFRxRep::Create(1, QzText::FromUtf8((folder / name).string()));
    auto document = std::make_unique<FWxSceneDoc>(rep);
    // Gives back the reference that Create handed over; from here on the document is what holds
    // the representation. Leaving this out would leak it.
    rep->Release();
    return document;
  }
  std::wstring IdOf(FWxSceneDoc* document) {
    std::wstring id;
    // A failure is noted against the running test but does not stop it; the caller then gets
    // whatever is in `id`.
    EXPECT_TRUE(FWxTranscriptMgr::GetDocumentId(document, id).IsSuccess());
    return id;
  }
  std::filesystem::path Replay(const std::string& content) {
    // One fixed name, so a second call in the same test overwrites the first file.
    const std::filesystem::path path = folder / "replay.txt";
    WriteFile(path, content);
    return path;
  }
  // Stops at the first failure unless told otherwise.
  UTxResult ReplayFile(const std::filesystem::path& path, bool continueAfterFailure = false) {
    return Manager().ReplayTranscript(QzText::FromUtf8(path.string()), continueAfterFailure);
  }
};

// The registration happened before main, so this shows that the manager can be used that early.
TEST_F(TranscriptTest, RegisteredFromAStaticInitialiser) {
  EXPECT_TRUE(g_registered);
  EXPECT_EQ(&g_classReplayProbe, Manager().FindRequestClass(L"Probe"));
  // Refused even though the class is the same one, so a library that registers itself twice gets
  // an error the second time.
  EXPECT_TRUE(Manager().RegisterRequest(&g_classReplayProbe, L"Probe").IsFailure()) << "a name is registered once";
  // Without a creating function the replay could not make the request, so the class is turned away
  // at registration and not at the first record.
  CRuntimeClass noCreation = {"X", 1, 0xFFFF, nullptr, nullptr, nullptr};
  EXPECT_TRUE(Manager().RegisterRequest(&noCreation, L"X").IsFailure());
  EXPECT_TRUE(g_classReplayProbe.IsDerivedFrom(RUNTIME_CLASS(FWxChangeRequest)));
  EXPECT_TRUE(g_classReplayProbe.IsDerivedFrom(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(g_classReplayProbe.IsDerivedFrom(RUNTIME_CLASS(FWxNoTxnRequest)));
}

// Each field is added as ";Key=value" and the closing call adds the last ";". The record starts
// with "D:" and the document's id, or with "A:" and nothing after it.
TEST_F(TranscriptTest, RecordLineLayout) {
  FWxSceneDoc document;
  std::wstring line;
  ASSERT_TRUE(Manager().BeginDocRequest(line, &document).IsSuccess());
  Manager().PutDocRequestName(line, L"API Change");
  Manager().PutString(line, L"ClientId", L"{A}");
  // The raw form keeps the ";" inside "[x;y]", where PutString would have escaped it. A raw value
  // must therefore mark its own bounds, as the brackets do here.
  Manager().PutRawString(line, L"ClientInputs", L"[x;y]");
  Manager().EndDocRequest(line);
  EXPECT_EQ(L"D:" + IdOf(&document) + L";Request=API Change;ClientId={A};ClientInputs=[x;y];", line);

  std::wstring app;
  Manager().BeginAppRequest(app);
  Manager().PutAppRequestName(app, L"API No Transaction Change");
  Manager().EndAppRequest(app);
  EXPECT_EQ(L"A:;Request=API No Transaction Change;", app);

  // A key that is empty or holds ";" or "=" could not be found again when the record is read, so
  // both writers refuse it.
  for (const wchar_t* key : {L"", L"a;b", L"a=b"}) {
    EXPECT_TRUE(Manager().PutString(line, key, L"v").IsFailure()) << key;
    EXPECT_TRUE(Manager().PutRawString(line, key, L"v").IsFailure()) << key;
  }
  EXPECT_TRUE(Manager().BeginDocRequest(line, nullptr).IsFailure());
}

// Values are escaped inside the record, so that text typed by a user cannot end its field early or
// add a field of its own.
TEST_F(TranscriptTest, PutStringValuesComeBackWholeWhateverTheyHold) {
  struct Case {
    std::wstring value;
    std::wstring written;
  };
  // ";" becomes "\s" and a backslash is doubled. The value "\s" is thus written as "\\s", which
  // reads back as a backslash and an "s" and not as a separator.
  const Case cases[] = {
      {L"plain", L"plain"},
      {L"a;b", L"a\\sb"},
      {L"x];", L"x]\\s"},
      {L"k;Next=forged", L"k\\sNext=forged"},
      {L"back\\slash", L"back\\\\slash"},
      {L"\\s", L"\\\\s"},
      {L";;", L"\\s\\s"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QzText::ToUtf8(c.value));
    std::wstring line = L"A:";
    ASSERT_TRUE(Manager().PutString(line, L"First", c.value).IsSuccess());
    ASSERT_TRUE(Manager().PutString(line, L"Next", L"n").IsSuccess());
    Manager().EndAppRequest(line);
    EXPECT_EQ(L"A:;First=" + c.written + L";Next=n;", line);
    EXPECT_EQ(std::wstring::npos, c.written.find(L';'));
    std::wstring first, next;
    ASSERT_TRUE(FWxTranscriptMgr::GetString(line, L"First", first).IsSuccess());
    // A separator that leaked out of the first value would show here: for "k;Next=forged" the
    // first Next would read "forged" instead of "n".
    ASSERT_TRUE(FWxTranscriptMgr::GetString(line, L"Next", next).IsSuccess());
    EXPECT_EQ(c.value, first);
    EXPECT_EQ(L"n", next);
    // Through the file layer and back.
    std::wstring decoded;
    // The file form escapes the record a second time: "a;b" is "a\sb" in the record and "a\\sb" on
    // disk. The two layers must be undone in the opposite order, the line first and the field
    // after it.
    ASSERT_TRUE(FWxTranscriptMgr::DecodeLine(FWxTranscriptMgr::EncodeLine(line), decoded));
    EXPECT_EQ(line, decoded);
  }
  // A lone backslash of a record written before values were escaped is kept.
  std::wstring value;
  // Neither "\d" nor the backslash before the ";" is an escape this reader knows, so both stay,
  // and the separator still ends the value.
  ASSERT_TRUE(FWxTranscriptMgr::GetString(L"A:;P=C:\\dir\\;", L"P", value).IsSuccess());
  EXPECT_EQ(L"C:\\dir\\", value);
}

// Line breaks and NUL become two-character escapes, which keeps a record on one line; other text
// is stored as UTF-8.
TEST_F(TranscriptTest, FileLineEscapesAndDecodes) {
  struct Case {
    std::wstring line;
    std::string file;
  };
  const Case cases[] = {
      {L"plain", "plain"},
      {L"a\\b", "a\\\\b"},
      {L"one\ntwo\r\n", "one\\ntwo\\r\\n"},
      {std::wstring(L"n\0l", 3), "n\\0l"},
      {L"\\n is not a line break", "\\\\n is not a line break"},
      {L"\u00e9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.file, FWxTranscriptMgr::EncodeLine(c.line));
    std::wstring back;
    ASSERT_TRUE(FWxTranscriptMgr::DecodeLine(c.file, back)) << c.file;
    EXPECT_EQ(c.line, back);
  }
  // Refused are an unknown escape, a backslash with nothing after it, an escape in the wrong case,
  // a cut-off UTF-8 sequence, a byte that UTF-8 does not use, and a surrogate encoded as if it
  // were a character.
  for (const char* bad : {"\\x", "ends with \\", "\\N", "\xC3", "\xFF", "\xED\xA0\x80"}) {
    std::wstring out = L"kept";
    EXPECT_FALSE(FWxTranscriptMgr::DecodeLine(bad, out)) << bad;
  }
}

TEST_F(TranscriptTest, WriteLineAddsTheHeaderOnceAndOneLinePerRecord) {
  ASSERT_TRUE(Manager().WriteLine(L"A:;Request=X;V=line\nbreak;").IsSuccess());
  ASSERT_TRUE(Manager().WriteLine(L"A:;Request=Y;").IsSuccess());
  // The break inside the first record is written as a backslash and "n", so the file has three
  // lines: the header and two records.
  EXPECT_EQ("# talmaris transcript 1\nA:;Request=X;V=line\\nbreak;\nA:;Request=Y;\n", ReadTranscript());

  // Makes the next write fail on purpose, so the error code can be checked without a broken disk.
  QzControl::FailNext("FWxTranscriptMgr.WriteLine", 1, 0);
  EXPECT_EQ(FWxTranscriptMgr::kErrCannotWrite, Manager().WriteLine(L"A:;").Code());
  SVxUtil::GetPreferences()->transcript.path = QzText::FromUtf8((folder / "missing" / "x" / "t.txt").string());
  EXPECT_TRUE(Manager().WriteLine(L"A:;").IsSuccess()) << "the file's folder is made";
  // An empty path selects the default one. Nothing is written after this line, so the user's own
  // transcript is not touched.
  SVxUtil::GetPreferences()->transcript.path.clear();
  EXPECT_EQ(FWxTranscriptMgr::DefaultTranscriptPath(), FWxTranscriptMgr::TranscriptPath());
  EXPECT_NE(std::wstring::npos, FWxTranscriptMgr::DefaultTranscriptPath().find(L"talmaris"));
}

// The file stays open between records, yet each record is on disk when WriteLine returns; the
// file is opened again (header first) when the path changes, when the file at the path was
// removed, replaced, moved away or emptied, and after a failed write; switching transcripting off
// closes it.
TEST_F(TranscriptTest, TheKeptFileFollowsThePathAndIsFlushedEachRecord) {
  // The header line belongs to the file, not to the record: it is expected wherever writing starts
  // on a new or empty file.
  const std::string header = std::string(FWxTranscriptMgr::kHeader) + "\n";
  const std::filesystem::path second = folder / "second.txt";
  const std::filesystem::path moved = folder / "moved.txt";
  struct Step {
    // Runs just before the record is written and changes the file behind the manager's back.
    const char* what;
    std::function<void()> before;
    const std::filesystem::path* file;  // where the record must be
    std::string content;                // that file's whole text afterwards
  };
  // The steps build on each other, so their order matters. The replaced file already has content
  // and gets no header, while the removed, emptied and moved ones start over with it.
  const std::vector<Step> steps = {
      {"first record", [] {}, &transcript, header + "A:;N=1;\n"},
      {"kept open", [] {}, &transcript, header + "A:;N=1;\nA:;N=2;\n"},
      {"removed", [&] { std::filesystem::remove(transcript); }, &transcript, header + "A:;N=3;\n"},
      {"replaced",
       [&] {
         std::filesystem::remove(transcript);
         std::ofstream(transcript, std::ios::binary) << "x\n";
       },
       &transcript, "x\nA:;N=4;\n"},
      {"emptied", [&] { std::ofstream(transcript, std::ios::binary | std::ios::trunc); }, &transcript,
       header + "A:;N=5;\n"},
      {"moved away", [&] { std::filesystem::rename(transcript, moved); }, &transcript, header + "A:;N=6;\n"},
      {"path changed",
       [&] { SVxUtil::GetPreferences()->transcript.path = QzText::FromUtf8(second.string()); }, &second,
       header + "A:;N=7;\n"},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    // Numbering the records shows which file took which one: after a removal the new file starts
    // with N=3, not with a copy of N=1 and N=2.
    ASSERT_TRUE(Manager().WriteLine(L"A:;N=" + std::to_wstring(++n) + L";").IsSuccess());
    EXPECT_TRUE(Manager().IsFileOpen());
    // Read through a second stream while the manager still has the file open, so a record waiting
    // in a buffer would be missing here.
    EXPECT_EQ(step.content, ReadFile(*step.file)) << "on disk before WriteLine returns";
  }
  EXPECT_EQ(header + "A:;N=6;\n", ReadTranscript()) << "the old path is left as it was";
  // The move came after N=5. N=6 went to a new file at the old path, although the open handle
  // still pointed to the moved one.
  EXPECT_EQ(header + "A:;N=5;\n", ReadFile(moved)) << "the moved file takes no more records";

  // A write the system refuses is a failure, never a success, and lets the file go.
  SVxUtil::GetPreferences()->transcript.path = L"/dev/full";
  EXPECT_EQ(FWxTranscriptMgr::kErrCannotWrite, Manager().WriteLine(L"A:;N=8;").Code());
  EXPECT_FALSE(Manager().IsFileOpen());
  SVxUtil::GetPreferences()->transcript.path = QzText::FromUtf8(second.string());
  ASSERT_TRUE(Manager().WriteLine(L"A:;N=9;").IsSuccess());
  // N=8 is lost and not written later. The file already has content, so opening it again adds no
  // second header.
  EXPECT_EQ(header + "A:;N=7;\nA:;N=9;\n", ReadFile(second));

  // Switched on first, so that switching off is a real change; the file is still open from the
  // last record.
  SVxApp::Get()->SetTranscriptingOn(true);
  SVxApp::Get()->SetTranscriptingOn(false);
  EXPECT_FALSE(Manager().IsFileOpen());
}

TEST_F(TranscriptTest, GetStringReadsFromTheFirstKeyToTheNextSeparator) {
  // "Last" has no separator after it, so its value runs to the end of the record.
  const std::wstring record = L"A:;Request=R;Name=first;Empty=;Last=tail";
  struct Case {
    const wchar_t* key;
    bool found;
    const wchar_t* value;
  };
  // "Empty" is found with an empty value, while "Missing" is an error: a caller can tell the two
  // apart. "Nam" must not match the start of "Name".
  const Case cases[] = {{L"Name", true, L"first"}, {L"Empty", true, L""}, {L"Last", true, L"tail"},
                        {L"Request", true, L"R"},  {L"Nam", false, L""},   {L"Missing", false, L""}};
  for (const Case& c : cases) {
    std::wstring value = L"untouched";
    UTxResult result = FWxTranscriptMgr::GetString(record, c.key, value);
    EXPECT_EQ(c.found, result.IsSuccess()) << c.key;
    EXPECT_EQ(c.found, FWxTranscriptMgr::ArgumentExists(record, c.key)) << c.key;
    if (c.found) {
      EXPECT_EQ(c.value, value);
    } else {
      EXPECT_EQ(FWxTranscriptMgr::kErrKeyNotFound, result.Code());
    }
  }
  std::wstring value;
  // With a repeated key the reader takes "1" and does not look at the later "2".
  ASSERT_TRUE(FWxTranscriptMgr::GetString(L"A:;K=1;K=2;", L"K", value).IsSuccess());
  EXPECT_EQ(L"1", value) << "the first occurrence wins";
}

// Three records go in and two run. The replay decodes each line, finds the document by its id,
// makes the request by its name and runs it in a transaction of its own.
TEST_F(TranscriptTest, ReplayRunsEachRecordOnItsDocument) {
  auto document = SavedDocument("part.zpf");
  const std::string id = QzText::ToUtf8(IdOf(document.get()));
  // The last line has no LF, as when a program stops in the middle of a write. It is left out
  // silently and the replay still succeeds.
  const auto path = Replay("# talmaris transcript 1\nD:" + id + ";Request=Probe;Text=a\\nb\\\\c;\nD:" + id +
                           ";Request=Probe;\nD:" + id + ";Request=Probe;Cut=off");
  ASSERT_TRUE(ReplayFile(path).IsSuccess());
  const std::vector<std::wstring> expected = {L"D:" + QzText::FromUtf8(id) + L";Request=Probe;Text=a\nb\\c;",
                                              L"D:" + QzText::FromUtf8(id) + L";Request=Probe;"};
  EXPECT_EQ(expected, g_replayed.records) << "decoded; the last line without LF is not a record";
  EXPECT_EQ((std::vector<FWxSceneDoc*>{document.get(), document.get()}), g_replayed.documents);
  // The replay does not count as good while it is still running; the answer turns true once it has
  // ended.
  EXPECT_EQ((std::vector<bool>{false, false}), g_replayed.replayOkInside);
  EXPECT_TRUE(Manager().IsReplayTranscriptOk());
  // The second record overwrote the "1" of the first.
  EXPECT_EQ(L"2", document->GetRSeDb()->GetValue(L"replayed").value_or(L""));
  EXPECT_EQ(2u, RSeTxnMgr::GetCompletedTxns(true)) << "each record is its own transaction";
  EXPECT_EQ(QzText::FromUtf8(path.string()), Manager().GetLatestReplayedTranscriptFileName());
  EXPECT_FALSE(app->IsReplayingTranscript()) << "the replaying state is put back";
}

// Each row checks the code, the line named in the error information, and that records before the
// failure stay committed while later ones do not run.
TEST_F(TranscriptTest, ReplayFailuresStopAtTheFirstFailingRecord) {
  auto document = SavedDocument("part.zpf");
  const std::string d = "D:" + QzText::ToUtf8(IdOf(document.get()));
  struct Case {
    const char* what;
    std::string content;
    uint32_t code;
    // Counts records read in by the probe. The "failing run" row has 1 although nothing was
    // committed, as the record is read before the request runs.
    size_t recordsRun;
    bool changed;  // a record before the failing one committed its change
    const wchar_t* fault;  // a part of the error information's description
  };
  const Case cases[] = {
      {"no header", d + ";Request=Probe;\n", FWxTranscriptMgr::kErrBadHeader, 0, false, L"line 1: the first line"},
      {"header with CR", "# talmaris transcript 1\r\n" + d + ";Request=Probe;\n", FWxTranscriptMgr::kErrBadHeader, 0,
       false, L"line 1: the lines end with CR LF"},
      {"unknown record name", "# talmaris transcript 1\n" + d + ";Request=Nobody;\n" + d + ";Request=Probe;\n",
       FWxTranscriptMgr::kErrUnknownRequest, 0, false, L"line 2: no request is registered as \"Nobody\""},
      {"no open document", "# talmaris transcript 1\nD:0123456789ABCDEF;Request=Probe;\n",
       FWxTranscriptMgr::kErrNoDocument, 0, false, L"line 2: no open document has the id 0123456789ABCDEF"},
      {"unknown escape", "# talmaris transcript 1\n" + d + ";Request=Probe;\n" + d + ";Request=Probe;X=\\q;\n",
       FWxTranscriptMgr::kErrBadRecord, 1, true, L"line 3: an unknown escape"},
      {"bad UTF-8", "# talmaris transcript 1\n" + d + ";Request=Probe;X=\xC3;\n", FWxTranscriptMgr::kErrBadRecord, 0,
       false, L"line 2: an unknown escape or text that is not UTF-8"},
      {"application record of a document request", "# talmaris transcript 1\nA:;Request=Probe;\n",
       FWxTranscriptMgr::kErrBadRecord, 0, false, L"line 2: "},
      {"failing run", "# talmaris transcript 1\n" + d + ";Request=Probe;Fail=1;\n" + d + ";Request=Probe;\n",
       0x80041234, 1, false, L"line 2: the request failed with 0x80041234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTransactions();
    g_replayed = Replayed();
    // Clears the thread's error object, so that a description left by the previous row cannot pass
    // for this one.
    SetErrorInfo(0, nullptr);
    const std::filesystem::path file = Replay(c.content);
    UTxResult result = ReplayFile(file);
    EXPECT_EQ(c.code, result.Code());
    IErrorInfo* info = nullptr;
    // Takes the error object over from the thread; the reference must be released here.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    BSTR description = nullptr;
    info->GetDescription(&description);
    info->Release();
    // A null BSTR counts as empty text, so it is not passed on to the string's constructor.
    const std::wstring text = description ? description : L"";
    SysFreeString(description);
    EXPECT_NE(std::wstring::npos, text.find(QzText::FromUtf8(file.string()))) << QzText::ToUtf8(text);
    EXPECT_NE(std::wstring::npos, text.find(c.fault)) << QzText::ToUtf8(text);
    EXPECT_EQ(c.recordsRun, g_replayed.records.size());
    EXPECT_EQ(c.changed ? 1u : 0u, RSeTxnMgr::GetCompletedTxns(true)) << "nothing after the failure ran";
    // A failed replay also ends the state in which a replay is under way.
    EXPECT_TRUE(Manager().IsReplayTranscriptOk());
  }
  EXPECT_EQ(FWxTranscriptMgr::kErrCannotRead, ReplayFile(folder / "absent.txt").Code());
  // A folder is no transcript: refused, not thrown.
  std::filesystem::create_directories(folder / "folder.txt");
  EXPECT_EQ(FWxTranscriptMgr::kErrCannotRead, ReplayFile(folder / "folder.txt").Code());
}

// The result is the code of the first failure, although the record after it ran and succeeded.
TEST_F(TranscriptTest, ReplayCanGoOnAfterAFailureAndAnswersTheFirst) {
  auto document = SavedDocument("part.zpf");
  const std::string d = "D:" + QzText::ToUtf8(IdOf(document.get()));
  UTxResult result =
      ReplayFile(Replay("# talmaris transcript 1\n" + d + ";Request=Nobody;\n" + d + ";Request=Probe;\n"), true);
  EXPECT_EQ(FWxTranscriptMgr::kErrUnknownRequest, result.Code());
  EXPECT_EQ(1u, g_replayed.records.size());
}

// The replay reads from the very file to which the running requests append. It must take the
// records that were there at the start, or each new line would be replayed in turn without end.
TEST_F(TranscriptTest, ReplayingIntoTheSameFileNeverFeedsItself) {
  auto document = SavedDocument("part.zpf");
  // Needed for the danger to exist: with transcripting on, the replayed probe writes its "Again=1"
  // line to this file.
  app->SetTranscriptingOn(true);
  const std::string line = "D:" + QzText::ToUtf8(IdOf(document.get())) + ";Request=Probe;\n";
  WriteFile(transcript, "# talmaris transcript 1\n" + line);
  ASSERT_TRUE(ReplayFile(transcript).IsSuccess());
  EXPECT_EQ(1u, g_replayed.records.size());
  EXPECT_EQ("# talmaris transcript 1\n" + line + "D:" + QzText::ToUtf8(IdOf(document.get())) +
                ";Request=Probe;Again=1;\n",
            ReadTranscript());
}

TEST_F(TranscriptTest, DocumentIdsAreStableDistinctAndOpaque) {
  auto part = SavedDocument("part.zpf");
  auto samePart = std::make_unique<FWxSceneDoc>(
      UFRxRep::Create(1, QzText::FromUtf8((folder / "sub" / ".." / "part.zpf").string() + "<Large>")));
  // Gives back the reference from Create, as SavedDocument does; there is no local pointer here,
  // so it is reached through the document.
  samePart->GetUFRxRep()->Release();
  auto other = SavedDocument("other.zpf");
  FWxSceneDoc untitled1;
  FWxSceneDoc untitled2;

  const std::wstring id = IdOf(part.get());
  EXPECT_EQ(16u, id.size());
  // Sixteen hexadecimal digits, so neither the path nor its separators can be seen in a
  // transcript.
  EXPECT_EQ(std::wstring::npos, id.find_first_not_of(L"0123456789ABCDEF"));
  EXPECT_EQ(id, IdOf(samePart.get())) << "normalised: the folder step and the representation part go";
  const std::set<std::wstring> ids = {id, IdOf(other.get()), IdOf(&untitled1), IdOf(&untitled2)};
  // The two untitled documents have no path, yet they must differ from the saved ones and from
  // each other.
  EXPECT_EQ(4u, ids.size());
  untitled1.SetUntitledName(L"Part1");
  EXPECT_EQ(IdOf(&untitled1), IdOf(&untitled1)) << "the same name, the same id";

  FWxSceneDoc* found = nullptr;
  ASSERT_TRUE(FWxTranscriptMgr::GetDocumentByName(IdOf(other.get()), &found, true).IsSuccess());
  EXPECT_EQ(other.get(), found);
  EXPECT_EQ(FWxTranscriptMgr::kErrNoDocument, FWxTranscriptMgr::GetDocumentByName(L"X", &found, true).Code());
  // The failed search has to clear the pointer, which still held `other` from the call before.
  EXPECT_EQ(nullptr, found);
}

// A reference is written as the object's decimal id, and a list as ids joined by commas. Reading
// back needs the database, since the id alone does not say where the object lives.
TEST_F(TranscriptTest, ReferenceTextsReadBackToTheSameObjects) {
  RSeDatabase database;
  RSeObject first(&database);
  RSeObject second(&database);
  std::wstring text;
  ASSERT_TRUE(FWxTranscriptMgr::StringFromRef(&second, text).IsSuccess());
  EXPECT_EQ(std::to_wstring(second.RefId()), text);
  RSeObject* back = nullptr;
  ASSERT_TRUE(FWxTranscriptMgr::RefFromString(text, &database, &back).IsSuccess());
  EXPECT_EQ(&second, back);

  // `first` is listed twice on purpose: order and repetition are part of the list and must survive
  // the trip.
  ASSERT_TRUE(FWxTranscriptMgr::StringFromRefVect({&first, &second, &first}, text).IsSuccess());
  EXPECT_EQ(std::to_wstring(first.RefId()) + L"," + std::to_wstring(second.RefId()) + L"," +
                std::to_wstring(first.RefId()),
            text);
  std::vector<RSeObject*> objects;
  ASSERT_TRUE(FWxTranscriptMgr::RefVectFromString(text, &database, objects).IsSuccess());
  EXPECT_EQ((std::vector<RSeObject*>{&first, &second, &first}), objects);
  // Empty text is a valid list of no objects and clears the three read before; for a single
  // reference the same text is an error.
  ASSERT_TRUE(FWxTranscriptMgr::RefVectFromString(L"", &database, objects).IsSuccess());
  EXPECT_TRUE(objects.empty());

  // Replaces the text instead of adding to it: `text` still held the list of ids, and nothing of
  // that is left. PutString, by contrast, appends to the line.
  ASSERT_TRUE(FWxTranscriptMgr::PutRSeRef(L"Body", &first, text).IsSuccess());
  EXPECT_EQ(L"Body=" + std::to_wstring(first.RefId()), text);
  ASSERT_TRUE(FWxTranscriptMgr::GetRSeRef(L"X=1;" + text + L";", L"Body", &database, &back).IsSuccess());
  EXPECT_EQ(&first, back);
  ASSERT_TRUE(FWxTranscriptMgr::PutENTITY(L"TVKENTITY", 42, text).IsSuccess());
  EXPECT_EQ(L"TVKENTITY=42", text);

  // Beyond plain malformed text, zero, signs and leading spaces are refused, as are a number too
  // large for 32 bits and the largest one that fits, 4294967295.
  for (const wchar_t* bad : {L"", L"0", L"-1", L"1x", L" 1", L"99999999999", L"4294967295"}) {
    EXPECT_TRUE(FWxTranscriptMgr::RefFromString(bad, &database, &back).IsFailure()) << bad;
    // A failure also resets the result, so an old object cannot be used by mistake.
    EXPECT_EQ(nullptr, back);
  }
  // An empty place at the end, at the start or in the middle makes the whole list invalid; it is
  // not skipped.
  for (const wchar_t* bad : {L"1,", L",1", L"1,,2"})
    EXPECT_TRUE(FWxTranscriptMgr::RefVectFromString(bad, &database, objects).IsFailure()) << bad;
  {
    RSeObject gone(&database);
    // Only the text outlives the block. The object leaves its database when it is destroyed, so a
    // well-formed id ends in kErrNotFound and not in a dangling pointer.
    text = std::to_wstring(gone.RefId());
  }
  EXPECT_EQ(FWxTranscriptMgr::kErrNotFound, FWxTranscriptMgr::RefFromString(text, &database, &back).Code());
}

// A kernel of two bodies whose entities carry ids, as the model's kernel gives them.
struct FakeEntity {
  LONG id;
};
class FakeKernel : public FWxTranscriptKernel {
 public:
  // The ids are 10 and 11 in the first body, 20 and -3 in the second. Do not resize these vectors
  // after taking a pointer from Body or Entity, as those point right into them.
  std::vector<std::vector<FakeEntity>> bodies = {{{10}, {11}}, {{20}, {-3}}};
  // The manager treats bodies and entities as opaque pointers, so the address of a vector can
  // stand for a body. EntityId and EntitiesOf cast back to exactly the types used here and in
  // Entity.
  BODY* Body(size_t i) { return reinterpret_cast<BODY*>(&bodies[i]); }
  ENTITY* Entity(size_t b, size_t e) { return reinterpret_cast<ENTITY*>(&bodies[b][e]); }
  bool EntityId(const ENTITY* entity, LONG& id) const override {
    id = reinterpret_cast<const FakeEntity*>(entity)->id;
    return true;
  }
  void EntitiesOf(const BODY* body, std::vector<ENTITY*>& entities) const override {
    for (const FakeEntity& e : *reinterpret_cast<const std::vector<FakeEntity>*>(body))
      entities.push_back(reinterpret_cast<ENTITY*>(const_cast<FakeEntity*>(&e)));
  }
};

TEST_F(TranscriptTest, KernelEntitiesAreFoundAmongTheCandidateBodies) {
  FakeKernel kernel;
  // The manager is given the address of a local object, so it has to be taken out again before
  // `kernel` goes out of scope.
  FWxTranscriptMgr::SetKernel(&kernel);
  ENTITY* entity = nullptr;
  const std::vector<BODY*> both = {kernel.Body(0), kernel.Body(1)};
  // -3 is a valid id. The first body offers 10 and 11, so the search goes on to the second and
  // finds its entity at index 1.
  ASSERT_TRUE(FWxTranscriptMgr::GetENTITY(L"B=1;TVKENTITY=-3;", L"TVKENTITY", both, &entity).IsSuccess());
  EXPECT_EQ(kernel.Entity(1, 1), entity);
  // 20 exists, but in the second body, and only the first is offered: the search stays within the
  // candidates.
  EXPECT_EQ(FWxTranscriptMgr::kErrNotFound,
            FWxTranscriptMgr::GetENTITY(L";TVKENTITY=20;", L"TVKENTITY", {kernel.Body(0)}, &entity).Code());
  // Text that is not a number is an error of its own, found without a match among the entities.
  EXPECT_TRUE(FWxTranscriptMgr::GetENTITY(L";TVKENTITY=x;", L"TVKENTITY", both, &entity).IsFailure());
  LONG id = 0;
  ASSERT_TRUE(FWxTranscriptMgr::GetACISEntityId(kernel.Entity(0, 1), id).IsSuccess());
  EXPECT_EQ(11, id);
  // Shows as well that without a kernel the id cannot be read: the same call that gave 11 now
  // fails.
  FWxTranscriptMgr::SetKernel(nullptr);
  EXPECT_TRUE(FWxTranscriptMgr::GetACISEntityId(kernel.Entity(0, 1), id).IsFailure());
}

}  // namespace
