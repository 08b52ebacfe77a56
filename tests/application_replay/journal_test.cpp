// Add-in journals: finding the add-in (case, activity, the equivalence table), the call of its
// "ReplayJournal", and journals that are damaged or hostile.
#include <sys/inotify.h>
#include <unistd.h>

#include "qztest_xml.h"
#include "replay_fixture.h"

namespace QzReplayTest {
namespace {

// Feeds journals to the Application's _ReplayTranscript and checks which of three registered
// add-ins is called, what record it receives and which HRESULT comes back. One table varies the
// journal's id, the equivalence file and the add-in's answer; a second holds unusable journals and
// paths; a last test makes the creation of the DOM fail. Both loops clear the user-interface calls
// and the logs before each replay, because these outlive a single row. Records are compared as
// parsed XML trees, so their text may be written differently.
bool SameTree(const QzTest::XmlElement& a, const QzTest::XmlElement& b) {
  if (a.name != b.name || a.attributes != b.attributes || a.text != b.text || a.children.size() != b.children.size())
    return false;
  for (size_t k = 0; k < a.children.size(); ++k)
    if (!SameTree(a.children[k], b.children[k])) return false;
  return true;
}

// Null and empty differ here: {a, nullptr} writes no equivalentaddinguid attribute at all, while
// {a, ""} writes one with an empty value. The table has a row for each.
struct Row {
  const char* guid;        // null: no "addinguid"
  const char* equivalent;  // null: no "equivalentaddinguid"
};

// The leading blank lets results follow an element name or each other directly: "addinguid" with
// "x" gives addinguid="x" after one blank. The value is not escaped, so it must hold no quote,
// ampersand or less-than sign.
std::string Attribute(const char* name, const char* value) {
  return value ? std::string(" ") + name + "=\"" + value + "\"" : std::string();
}

// An equivalence file with its rows where they belong under a document element of its own.
std::string EquivalenceFile(const std::vector<Row>& rows, const char* root = "settings") {
  std::string text = std::string("<") + root + "><requestvalidationxml><addinequivalency>";
  for (const Row& row : rows)
    text += "<equivalent" + Attribute("addinguid", row.guid) + Attribute("equivalentaddinguid", row.equivalent) + "/>";
  return text + "</addinequivalency></requestvalidationxml></" + root + ">";
}

class JournalTest : public ReplayFixture {
 protected:
  std::string A() const { return Narrow(GuidText(kAddInA)); }
  std::string B() const { return Narrow(GuidText(kAddInB)); }
  std::string C() const { return Narrow(GuidText(kAddInC)); }
};

TEST_F(JournalTest, FindsTheAddInAndCallsItsReplayJournal) {
  enum class Equivalence { None, File, Missing, Relative };
  struct Case {
    const char* what;
    std::string id;
    bool activeA;
    Equivalence equivalence;
    // Written to disk for File and Relative only; the other two kinds ignore it.
    std::string equivalenceText;
    bool offered;
    HRESULT addInResult;
    // Sets TALMARIS_NO_ERROR_DIALOG for the replay, which turns an add-in's failure into S_OK.
    bool quiet;
    HRESULT hr;
    char called;  // 'A', 'B', 'C' or 0
  };
  const std::string a = A(), b = B(), c = C();
  const std::string other = "{FFFFFFFF-0000-0000-0000-000000000000}";
  // In the row for the first match, the journal names A. The row for the unknown id does not
  // match, the lower-case A matches and gives B, and the later A to C is not reached. The last
  // row, B to C, shows that the result is not looked up a second time, so B is called.
  // Lower(a).c_str() points into a temporary, which lives long enough because EquivalenceFile
  // copies the text within the same expression.
  const Case cases[] = {
      {"a lower-case Id finds the upper-case class id", Lower(a), true, Equivalence::None, "", true, S_OK, false, S_OK,
       'A'},
      {"a matching inactive add-in is skipped", a, false, Equivalence::None, "", true, S_OK, false, E_FAIL, 0},
      {"no add-in has the id", other, true, Equivalence::None, "", true, S_OK, false, E_FAIL, 0},
      {"the first matching row wins, a later one is unused", a, true, Equivalence::File,
       EquivalenceFile({{other.c_str(), c.c_str()}, {Lower(a).c_str(), b.c_str()}, {a.c_str(), c.c_str()},
                        {b.c_str(), c.c_str()}}),
       true, S_OK, false, S_OK, 'B'},
      {"an empty equivalent keeps the id", a, true, Equivalence::File, EquivalenceFile({{a.c_str(), ""}}), true, S_OK,
       false, S_OK, 'A'},
      {"no equivalent keeps the id", a, true, Equivalence::File, EquivalenceFile({{a.c_str(), nullptr}}), true, S_OK,
       false, S_OK, 'A'},
      {"a row without addinguid ends the search", a, true, Equivalence::File,
       EquivalenceFile({{nullptr, c.c_str()}, {a.c_str(), b.c_str()}}), true, S_OK, false, S_OK, 'A'},
      {"rows lie below the document element", a, true, Equivalence::File,
       "<requestvalidationxml><addinequivalency><equivalent addinguid=\"" + a + "\" equivalentaddinguid=\"" + b +
           "\"/></addinequivalency></requestvalidationxml>",
       true, S_OK, false, S_OK, 'A'},
      {"a missing equivalence file", a, true, Equivalence::Missing, "", true, S_OK, false, S_OK, 'A'},
      {"a damaged equivalence file", a, true, Equivalence::File, "<settings><requestvalidationxml>", true, S_OK, false,
       S_OK, 'A'},
      {"a relative equivalence path is not used", a, true, Equivalence::Relative,
       EquivalenceFile({{a.c_str(), b.c_str()}}), true, S_OK, false, S_OK, 'A'},
      {"the equivalent of an inactive journal add-in", a, false, Equivalence::File,
       EquivalenceFile({{a.c_str(), c.c_str()}}), true, S_OK, false, S_OK, 'C'},
      {"ReplayJournal not offered", a, true, Equivalence::None, "", false, S_OK, true, DISP_E_UNKNOWNNAME, 0},
      {"the add-in's failure is returned", a, true, Equivalence::None, "", true, static_cast<HRESULT>(0x80041111), false,
       static_cast<HRESULT>(0x80041111), 'A'},
      {"quiet: the add-in's failure becomes S_OK", a, true, Equivalence::None, "", true,
       static_cast<HRESULT>(0x80041111), true, S_OK, 'A'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The add-ins are registered afresh for each row because whether A is active is given at
    // registration.
    FWxAddIns::Clear();
    RegisterAddIns(k.activeA);
    // The three objects belong to the fixture and live through the whole loop, so calls of an
    // earlier row would otherwise be counted again.
    for (JournalAutomation* automation : {&addInA_, &addInB_, &addInC_}) {
      automation->calls.clear();
      automation->lookups.clear();
      automation->offered = k.offered;
      automation->result = k.addInResult;
    }
    ui_.ClearCalls();
    QzControl::ClearAllLogs();
    // The variable belongs to the process and must be unset as well as set. The row where
    // ReplayJournal is not offered is quiet and the next one is not; left set, it would turn the
    // expected 0x80041111 into S_OK.
    if (k.quiet) setenv("TALMARIS_NO_ERROR_DIALOG", "1", 1);
    else unsetenv("TALMARIS_NO_ERROR_DIALOG");
    switch (k.equivalence) {
      // The preference also keeps its value between rows, so a row without a file has to empty it.
      case Equivalence::None: FWxReplayPreferences::SetAddInEquivalenceFilePath(L""); break;
      case Equivalence::File:
        FWxReplayPreferences::SetAddInEquivalenceFilePath(Wide(Write("equivalence.xml", k.equivalenceText)));
        break;
      case Equivalence::Missing:
        FWxReplayPreferences::SetAddInEquivalenceFilePath(Wide(folder_ / "absent.xml"));
        break;
      case Equivalence::Relative:
        // The file exists in the test's folder and maps A to B, but the preference gets its bare
        // name. The expected call of A shows that the mapping was not applied.
        Write("equivalence.xml", k.equivalenceText);
        FWxReplayPreferences::SetAddInEquivalenceFilePath(L"equivalence.xml");
        break;
    }
    const std::string journal = JournalText(k.id);
    const std::filesystem::path file = Write("recorded.jtc", journal);

    EXPECT_EQ(k.hr, Replay(file));

    // The end of the replay is reported once in every row, whether an add-in was called, none was
    // found or the call failed.
    EXPECT_EQ(1, ReplayEnds());
    EXPECT_FALSE(app_->SuppressTranscriptErrors());
    // With called 0 no letter matches, so all three add-ins must have no calls.
    for (auto [name, automation] : {std::pair{'A', &addInA_}, {'B', &addInB_}, {'C', &addInC_}})
      EXPECT_EQ(name == k.called ? 1u : 0u, automation->calls.size()) << name;
    if (!k.activeA) {
      for (const std::string& entry : QzControl::LogEntries("framework.addins"))
        EXPECT_EQ(std::string::npos, entry.find(a)) << "an inactive add-in's class id was read";
    }
    JournalAutomation* called = k.called == 'A' ? &addInA_ : k.called == 'B' ? &addInB_ : k.called == 'C' ? &addInC_ : nullptr;
    // The name was looked up once and refused, so Invoke must not follow. The row is quiet and
    // still expects DISP_E_UNKNOWNNAME: the switch to S_OK covers the add-in's own failure, not a
    // missing method.
    if (!k.offered) {
      ASSERT_EQ(1u, addInA_.lookups.size());
      EXPECT_TRUE(addInA_.calls.empty());
    }
    // Rows that call no add-in end here, since everything below reads through the pointer.
    if (!called) continue;
    ASSERT_EQ(1u, called->lookups.size());
    EXPECT_EQ(IID_NULL, called->lookups[0].riid);
    EXPECT_EQ(0x800u, called->lookups[0].lcid);
    EXPECT_EQ(1u, called->lookups[0].count);
    EXPECT_EQ(L"ReplayJournal", called->lookups[0].name);
    const JournalAutomation::Call& call = called->calls[0];
    // 7 is the id that JournalAutomation hands out for "ReplayJournal", so the call must use the
    // result of the lookup.
    EXPECT_EQ(7, call.id);
    EXPECT_EQ(IID_NULL, call.riid);
    EXPECT_EQ(0x800u, call.lcid);
    EXPECT_EQ(DISPATCH_METHOD, call.flags);
    EXPECT_EQ(0u, call.named);
    // No place is given for a result, an exception or an argument index, so a failure can come
    // back only as the HRESULT.
    EXPECT_FALSE(call.result || call.exception || call.argError);
    // Error reports are suppressed during the call only in a quiet row; the check after the replay
    // shows that this has ended again.
    EXPECT_EQ(k.quiet, call.suppressing);
    // The record is the journal's first AddIn element, whole.
    const QzTest::XmlReadResult record = QzTest::ReadXml(called->Record());
    ASSERT_TRUE(record.ok) << record.error << ": " << Narrow(called->Record());
    const QzTest::XmlReadResult written = QzTest::ReadXml(std::string_view(journal));
    ASSERT_TRUE(written.ok);
    ASSERT_LE(3u, written.root.children.size());
    // Child 0 is the Header, child 1 the AddIn with the steps and child 2 a second AddIn with an
    // all-zero id. Comparing with child 1 proves that the first AddIn was passed on with its
    // attributes, steps and text.
    EXPECT_TRUE(SameTree(written.root.children[1], record.root)) << Narrow(called->Record());
  }
}

TEST_F(JournalTest, DamagedOrHostileJournalsCallNoAddInAndOpenNothingElse) {
  const std::filesystem::path secret = Write("secret.txt", "SECRET");
  const std::string a = A();
  const std::string valid = JournalText(a);
  // Content rows are files that reach the DOM. The other kinds are refused for their path alone,
  // with E_INVALIDARG.
  enum class Kind { Content, Url, FileUrl, Folder, Missing };
  struct Case {
    const char* what;
    Kind kind;
    std::string content;
    HRESULT hr;
  };
  // Each level repeats the one below six times, so l3 would expand to 6 * 6 * 6 = 216 copies of
  // "ha", 432 characters. The expected error is the refusal of the declaration.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE Journal [<!ENTITY l0 \"ha\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;\">"
      "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;\"><!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;\">]>"
      "<Journal><AddIn Id=\"" + a + "\">&l3;</AddIn></Journal>";
  // The "no Id" row does have an attribute id in lower case: attribute names are matched by case,
  // although the id's value is not. The file URL row holds a valid journal, so only the form of
  // its path can be the reason for E_INVALIDARG.
  const Case cases[] = {
      {"not XML", Kind::Content, "this is not a journal", QzXmlDom::kErrNotWellFormed},
      {"truncated", Kind::Content, valid.substr(0, valid.size() / 2), QzXmlDom::kErrNotWellFormed},
      {"an empty file", Kind::Content, "", QzXmlDom::kErrNotWellFormed},
      {"a DOCTYPE with an external file entity", Kind::Content,
       "<!DOCTYPE Journal [<!ENTITY id SYSTEM \"file://" + secret.string() + "\">]><Journal><AddIn Id=\"&id;\">&id;" +
           "</AddIn></Journal>",
       QzXmlDom::kErrDeclarationRefused},
      {"a DOCTYPE with an external URL", Kind::Content,
       "<!DOCTYPE Journal SYSTEM \"http://127.0.0.1:9/journal.dtd\"><Journal><AddIn Id=\"" + a + "\"/></Journal>",
       QzXmlDom::kErrDeclarationRefused},
      {"nested internal entities", Kind::Content, laughs, QzXmlDom::kErrDeclarationRefused},
      {"no AddIn", Kind::Content, "<Journal><Other Id=\"" + a + "\"/></Journal>", E_FAIL},
      {"an AddIn deeper than a child", Kind::Content, "<Journal><Group><AddIn Id=\"" + a + "\"/></Group></Journal>",
       E_FAIL},
      {"no Id", Kind::Content, "<Journal><AddIn id=\"" + a + "\"/></Journal>", E_FAIL},
      {"a URL as path", Kind::Url, "", E_INVALIDARG},
      {"a file URL of a journal", Kind::FileUrl, valid, E_INVALIDARG},
      {"a folder as path", Kind::Folder, "", E_INVALIDARG},
      {"a missing file", Kind::Missing, "", E_INVALIDARG},
  };
  RegisterAddIns();
  // Without IN_NONBLOCK the read at the end would wait forever when, as expected, nothing has
  // happened.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // The watch starts after secret.txt was written, because that write opens the file too and would
  // be counted.
  ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
  setenv("TALMARIS_NO_ERROR_DIALOG", "1", 1);  // a journal that cannot be used fails even so
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A replay that gets past the path check leaves both flags on. They are reset so that the
    // checks below show what this row did.
    app_->SetReplayingTranscriptOn(false);
    app_->SetTranscriptingOn(false);
    ui_.ClearCalls();
    QzControl::ClearAllLogs();
    std::wstring path;
    switch (c.kind) {
      case Kind::Content: path = Wide(Write("hostile.jtc", c.content)); break;
      case Kind::Url: path = L"http://127.0.0.1:9/journal.jtc"; break;
      case Kind::FileUrl: path = L"file://" + Wide(Write("valid.jtc", c.content)); break;
      case Kind::Folder:
        std::filesystem::create_directories(folder_ / "folder.jtc");
        path = Wide(folder_ / "folder.jtc");
        break;
      case Kind::Missing: path = Wide(folder_ / "absent.jtc"); break;
    }
    // A refused path stops the replay before it begins: no flags are set, no end is reported and
    // nothing is loaded. A damaged file has begun a replay, so it sets the flags and reports the
    // end even though it fails.
    const bool refused = c.kind != Kind::Content;

    EXPECT_EQ(c.hr, Replay(path));

    EXPECT_EQ(!refused, app_->IsReplayingTranscript());
    EXPECT_EQ(!refused, app_->TranscriptingOn());
    EXPECT_FALSE(app_->SuppressTranscriptErrors());
    EXPECT_EQ(refused ? 0 : 1, ReplayEnds());
    EXPECT_TRUE(addInA_.calls.empty() && addInA_.lookups.empty()) << "an add-in was called";
    const std::vector<std::string> loads =
        refused ? std::vector<std::string>{} : std::vector<std::string>{"load " + Narrow(path)};
    // The whole log is compared, so any load logged besides the journal's own fails the row.
    EXPECT_EQ(loads, QzControl::LogEntries("xmldom"));
  }
  char events[4096];
  // Events queue up on the watch, so this one read covers all rows. It returns -1 when there are
  // none, and a positive byte count if the file was opened or read.
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the entity's file was opened";
  close(watch);
}

// When the DOM cannot be made the journal cannot be read: the creation's failure comes back and
// the end steps still run.
TEST_F(JournalTest, WithoutTheDomTheCreationFailureIsReturned) {
  // The add-ins are registered and the journal is valid, so the missing call can only be due to
  // the DOM.
  RegisterAddIns();
  QzControl::FailNext("QzUtil::CoCreateInstance", 1, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Replay(Write("recorded.jtc", JournalText(A()))));
  EXPECT_TRUE(addInA_.calls.empty());
  EXPECT_EQ(1, ReplayEnds());
  // The flag is set although nothing was read: the DOM is created after the replay has begun.
  EXPECT_TRUE(app_->IsReplayingTranscript());
}

}  // namespace
}  // namespace QzReplayTest
