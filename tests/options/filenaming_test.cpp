// The file naming defaults and the frame generator's names: the folder pattern check as one table,
// the frame generator's setters as one table, the naming choice both ways, and the decimal marker
// remembered from construction.
#include <gtest/gtest.h>

#include <string>

#include <fwxpreferences.h>
#include <qztext.h>
#include <svxapp.h>

#include "apiobject.h"
#include "options_fixture.h"
#include "qzfilenamingoptions.h"

namespace {

using namespace QzOptionsTest;

// Checks the rules for frame folder patterns as a plain function, then the naming objects that
// apply them and send changes to the preference store. The pattern table needs no session; the
// tests after it use a fixture that walks from the Application to the naming defaults and on to
// the frame generator's names. Two ways of holding state are contrasted: the frame names follow
// the store, so a test may edit it and see the effect, whereas the decimal marker is copied when
// its object is made. Saves are compared with a count taken beforehand, and requests are counted
// from the last clearing of the logs.
TEST(FramePathCheck, EveryRuleAsOneTable) {
  // A, W, N and P stand for the fixed root and name tokens.
  const std::wstring A = L"<ASSEMBLY_PATH>", W = L"<WORKSPACE>", N = L"<ASSEMBLY_NAME>", P = L"<PROJECT_NAME>";
  // A token is taken out once, and brackets still left afterwards make the pattern invalid: in
  // W\N\N the second N remains. The fixed and the language form of a name count as separate
  // tokens, so both may appear in one pattern, but two root tokens are refused even when their
  // forms differ.
  struct Row {
    std::wstring pattern;
    bool valid;
  } rows[] = {
      {A + L"\\Frames", true},
      {L"Frames\\" + A, false},                 // a root token must begin the pattern
      {A + L"\\" + W, false},                   // two root tokens
      {W + L"\\" + N, true},
      {W + L"\\" + N + L"\\" + P, true},
      {W + L"\\" + N + L"\\" + N, false},       // the second N keeps its brackets
      {W + L"\\<Other>", false},                // any other bracketed text
      {L"<assembly_path>\\Frames", false},      // tokens are case-sensitive
      {A, true},                                // no separator at all
      {L"C:\\Frames", true},
      {L"C:\\Frames:x", false},                 // a second colon after a drive letter
      {L"Fr:ames\\Sub", true},                  // a colon elsewhere is not examined
      {L"Frames/Sub", true},                    // "/" is taken as "\"
      {A + L"/Frames", true},
      {L"Frames \\Sub", false},                 // a blank before a separator
      {L"..\\Frames.", false},                  // ".\" and a final dot
      {L"a.\\b ", false},                       // ".\" and a final blank
      {L".\\Frames", true},
      {L"Frames\\Sub.", true},                  // a final dot without ".\"
      {L"Frames.", true},
      {L"Frames . ", true},                     // no separator: any ending
      {L"\\\\server\\Frames", true},            // a doubled separator at the start
      {L"//server/Frames", true},
      {L"C:\\\\Frames", false},                 // a doubled separator later
      {L"Frames\\\\Sub", false},
      {L"Fr|ames", false},
      {L"Fr\"ames", false},
      {L"Fr?ames", false},
      {L"Fr*ames", false},
      {L"Fr>ames", false},
      {L"", true},
      // The English forms of the running language.
      {L"<Assembly Path>\\Frames", true},
      {L"<Workspace>\\<Assembly Name>\\<Project Name>", true},
      {L"<Assembly Path>\\" + A, false},
      {A + L"\\<Assembly Name>\\" + N, true},
  };
  for (const Row& row : rows) {
    // The pattern is the only thing that tells the rows apart, so it is put in the failure
    // message, converted because the message is narrow text.
    SCOPED_TRACE(QzText::ToUtf8(row.pattern));
    EXPECT_EQ(row.valid, CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(row.pattern));
  }
  // The default must pass the same check, otherwise a reset would store a pattern that could not
  // be put back by hand.
  EXPECT_TRUE(CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(UTxFileNamePreferences::GetDefaultFramePath()));
  const auto& tokens = CQzFrameGeneratorFileNamingOptions::PathTokens();
  // Fixed and language forms alternate, so even indexes hold the fixed text and the next odd index
  // its counterpart. The two root tokens come first, in entries 0 to 3; entry 7 is a name token
  // and may stand after a root.
  ASSERT_EQ(8u, tokens.size());
  EXPECT_EQ(L"<ASSEMBLY_PATH>", tokens[0].text);
  EXPECT_EQ(L"<Assembly Path>", tokens[1].text);
  EXPECT_EQ(L"<PROJECT_NAME>", tokens[6].text);
  EXPECT_FALSE(tokens[7].root);
  EXPECT_TRUE(tokens[3].root);
}

// Keeps the parent naming object as well as the frame object, since the decimal marker belongs to
// the parent.
class FrameNaming : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    naming_ = Object(Object(app_, L"FileOptions"), L"FileNamingDefaultsOptions");
    ASSERT_TRUE(naming_);
    frame_ = Object(naming_, L"FrameGeneratorFileNamingOptions");
    ASSERT_TRUE(frame_);
  }
  void TearDown() override {
    // The child is released before its parent, and both before the base tear-down ends the session
    // that they came from.
    frame_.Release();
    naming_.Release();
    OptionsSession::TearDown();
  }
  // Gives the live preferences by reference, so a test can prepare a state, such as the lock,
  // without sending a request.
  static UTxFileNamePreferences& Names() { return *UTxFileNamePreferences::GetFileNamePreferences(); }

  CComPtr<IDispatch> naming_;
  CComPtr<IDispatch> frame_;
};

// One setter call with its expected result, the request it should send and an optional property to
// read afterwards. That property may be a different one, for instance the matching default test.
struct FrameRow {
  const char* name;
  bool locked;
  const wchar_t* property;
  CComVariant value;
  HRESULT result;
  const char* fields;  // the run that wrote ("" for none)
  // Null skips the read for rows where the result and the request say enough.
  const wchar_t* readProperty;
  CComVariant read;
};

TEST_F(FrameNaming, SettersAsOneTable) {
  // The last one is a string VARIANT holding a null pointer, which is not the same as an empty
  // string: under the lock, null gives E_INVALIDARG but an empty text gives E_FAIL.
  const CComVariant on(true), off(false), none(static_cast<BSTR>(nullptr));
  // The rows fix the order of the checks. For a display name it is null, then the lock, then
  // empty; for a reset, a false value is refused before the lock is looked at. File names ignore
  // the lock. Texts are sent even when unchanged, while the lock and flag 2 are not. Any nonzero
  // number counts as true, so 3 sends frameNamingFlag2=1.
  const FrameRow rows[] = {
      {"a display name", false, L"FrameAssemblyDisplayName", CComVariant(L"Rahmen"), S_OK,
       "frameAssemblyDisplayName=Rahmen", L"FrameAssemblyDisplayName", CComVariant(L"Rahmen")},
      {"its default test now false", false, L"FrameAssemblyDisplayName", CComVariant(L"Rahmen"), S_OK,
       "frameAssemblyDisplayName=Rahmen", L"UseDefaultFrameAssemblyDisplayName", off},
      {"an empty text", false, L"FrameSkeletonFileName", CComVariant(L""), E_INVALIDARG, "", L"FrameSkeletonFileName",
       CComVariant(L"Frame Skeleton")},
      {"a null text", false, L"FrameMemberDisplayName", none, E_INVALIDARG, "", nullptr, {}},
      {"an unchanged text is sent", false, L"FrameMemberFileName", CComVariant(L"Frame Member"), S_OK,
       "frameMemberFileName=Frame Member", L"UseDefaultFrameMemberFileName", on},
      {"locked: a display name refused", true, L"FrameEndCapDisplayName", CComVariant(L"Cap"), E_FAIL, "",
       L"FrameEndCapDisplayName", CComVariant(L"End Cap")},
      {"locked: the lock comes before the empty test", true, L"FrameSkeletonDisplayName", CComVariant(L""), E_FAIL, "",
       nullptr, {}},
      {"locked: a null text is still E_INVALIDARG", true, L"FrameMemberDisplayName", none, E_INVALIDARG, "", nullptr,
       {}},
      {"locked: file names are not", true, L"FrameEndCapFileName", CComVariant(L"Cap"), S_OK,
       "frameEndCapFileName=Cap", L"FrameEndCapFileName", CComVariant(L"Cap")},
      {"a pattern", false, L"FramePath", CComVariant(L"<WORKSPACE>\\Frames"), S_OK, "framePath=<WORKSPACE>\\Frames",
       L"UseDefaultFramePath", off},
      {"a refused pattern", false, L"FramePath", CComVariant(L"Frames\\<ASSEMBLY_PATH>"), E_INVALIDARG, "",
       L"UseDefaultFramePath", on},
      {"a reset put to false", false, L"UseDefaultFramePath", off, E_INVALIDARG, "", nullptr, {}},
      {"a reset stores the default", false, L"UseDefaultFramePath", on, S_OK, "framePath=<ASSEMBLY_PATH>\\Frame",
       L"FramePath", CComVariant(L"<ASSEMBLY_PATH>\\Frame")},
      {"locked: a display-name reset refused", true, L"UseDefaultFrameSkeletonDisplayName", on, E_FAIL, "", nullptr,
       {}},
      {"locked: a reset put to false is E_INVALIDARG first", true, L"UseDefaultFrameAssemblyDisplayName", off,
       E_INVALIDARG, "", nullptr, {}},
      {"locked: a file-name reset", true, L"UseDefaultFrameAssemblyFileName", on, S_OK, "frameAssemblyFileName=Frame",
       nullptr, {}},
      {"the lock", false, L"DisplayNamesLocked", on, S_OK, "displayNamesLocked=1", L"DisplayNamesLocked", on},
      {"the lock unchanged", true, L"DisplayNamesLocked", on, S_OK, "", nullptr, {}},
      {"flag 1", false, L"FrameNamingFlag1", on, S_OK, "frameNamingFlag1=1", L"FrameNamingFlag1", on},
      {"flag 2", false, L"FrameNamingFlag2", CComVariant(LONG(3)), S_OK, "frameNamingFlag2=1", L"FrameNamingFlag2", on},
      {"flag 2 unchanged", false, L"FrameNamingFlag2", off, S_OK, "", nullptr, {}},
  };
  for (const FrameRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Puts the default names back for each row, so rows do not depend on each other and reads such
    // as "End Cap" can be expected after a refusal.
    FWxPreferences::Store().Reset();
    // Set after the reset, which would otherwise undo it, and before the logs are cleared.
    Names().displayNamesLocked = row.locked;
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    EXPECT_EQ(row.result, Write(frame_, row.property, row.value));
    const std::vector<std::string> runs = RequestFields();
    if (*row.fields) {
      // A fatal check, because the next line indexes the first entry.
      ASSERT_EQ(1u, runs.size());
      EXPECT_EQ(std::string("FWxFileOptionsRequest ") + row.fields, runs[0]);
      EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    } else {
      EXPECT_TRUE(runs.empty());
      // Covers refused and unchanged puts alike: without a request there must be no save either.
      EXPECT_EQ(saves, FWxPreferences::SaveCount());
    }
    if (row.readProperty) EXPECT_EQ(row.read, Read(frame_, row.readProperty)) << Narrow(row.readProperty);
  }
}

TEST_F(FrameNaming, DefaultTestsAreExactAndCaseSensitive) {
  EXPECT_EQ(VARIANT_TRUE, Read(frame_, L"UseDefaultFrameEndCapDisplayName").boolVal);
  // The default is "End Cap". A change of case, and further down a trailing blank, each make the
  // name count as not default.
  Names().frameEndCapDisplayName = L"end cap";
  EXPECT_EQ(VARIANT_FALSE, Read(frame_, L"UseDefaultFrameEndCapDisplayName").boolVal);
  Names().frameEndCapDisplayName = L"End Cap ";
  EXPECT_EQ(VARIANT_FALSE, Read(frame_, L"UseDefaultFrameEndCapDisplayName").boolVal);
  // The reset writes the exact default text over the altered one instead of merely setting a flag.
  ASSERT_EQ(S_OK, Write(frame_, L"UseDefaultFrameEndCapDisplayName", CComVariant(true)));
  EXPECT_EQ(L"End Cap", Names().frameEndCapDisplayName);
}

TEST_F(FrameNaming, TheChoiceBothWays) {
  // Several API values share a stored number: 0xCB01, 0xCB03, 0xCB08 and 0xCB09 are all kept as 3,
  // so what was put cannot always be read back as the same value.
  struct Row {
    LONG put;
    HRESULT result;
    uint32_t stored;
  } rows[] = {{0xCB01, S_OK, 3}, {0xCB02, S_OK, 0}, {0xCB03, S_OK, 3}, {0xCB04, S_OK, 4}, {0xCB05, S_OK, 2},
              {0xCB06, S_OK, 1}, {0xCB07, E_INVALIDARG, 1}, {0xCB08, S_OK, 3}, {0xCB09, S_OK, 3}};
  Names().frameNamingChoice = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.put);
    // Fixes the stored number just before the refused value, so the expected 1 shows that the
    // refusal left it alone.
    if (row.put == 0xCB07) Names().frameNamingChoice = 1;
    QzControl::ClearAllLogs();
    EXPECT_EQ(row.result, Write(frame_, L"FrameNamingChoice", CComVariant(row.put)));
    EXPECT_EQ(row.stored, Names().frameNamingChoice);
    // An accepted value sends one request even if the stored number stays the same, as with 0xCB09
    // straight after 0xCB08.
    EXPECT_EQ(row.result == S_OK ? 1u : 0u, RequestFields().size());
  }
  // No equality test: the same choice again is sent.
  QzControl::ClearAllLogs();
  ASSERT_EQ(S_OK, Write(frame_, L"FrameNamingChoice", CComVariant(LONG(0xCB09))));
  EXPECT_EQ(1u, RequestFields().size());
  // Every stored number read and put back keeps its number.
  for (uint32_t stored = 0; stored <= 4; ++stored) {
    SCOPED_TRACE(stored);
    Names().frameNamingChoice = stored;
    // For a stored 3 the read has four candidates to return. Whichever it picks must lead back to
    // 3, which is what the loop checks.
    const CComVariant read = Read(frame_, L"FrameNamingChoice");
    ASSERT_EQ(S_OK, Write(frame_, L"FrameNamingChoice", read));
    EXPECT_EQ(stored, Names().frameNamingChoice);
  }
  // One above the highest known number: the read fails and does not fall back on a default choice.
  Names().frameNamingChoice = 5;
  Read(frame_, L"FrameNamingChoice", E_FAIL);
}

TEST_F(FrameNaming, TheDecimalMarkerIsRememberedFromConstruction) {
  // This object was made with the store's marker 0.
  EXPECT_EQ(0xA203L, Read(naming_, L"FilenameDecimalMarker").lVal);
  // Changes the store behind the object's back; the next read still gives the old marker, so it
  // comes from the object's own copy.
  FWxPreferences::Store().contentCenter.filenameDecimalMarker = 1;
  EXPECT_EQ(0xA203L, Read(naming_, L"FilenameDecimalMarker").lVal);
  // Unchanged against the remembered value: nothing sent.
  QzControl::ClearAllLogs();
  // The store now holds 1, which a new object would read as 0xA201, yet the put counts as
  // unchanged because the comparison uses the remembered 0xA203.
  EXPECT_EQ(S_OK, Write(naming_, L"FilenameDecimalMarker", CComVariant(LONG(0xA203))));
  EXPECT_EQ(0, Entries("framework", "ProcessNoTxnRequest "));
  EXPECT_EQ(E_INVALIDARG, Write(naming_, L"FilenameDecimalMarker", CComVariant(LONG(0xA204))));
  EXPECT_EQ(0xA203L, Read(naming_, L"FilenameDecimalMarker").lVal);
  // A refused request keeps the remembered value, and so does one that cannot be made.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
  // The remembered marker may move only after the request has succeeded. If it moved earlier, this
  // read would show 0xA202 and a repeated put would be skipped as unchanged.
  EXPECT_EQ(E_FAIL, Write(naming_, L"FilenameDecimalMarker", CComVariant(LONG(0xA202))));
  EXPECT_EQ(0xA203L, Read(naming_, L"FilenameDecimalMarker").lVal);
  QzControl::FailNext("FWxContentCenterOptionsRequest.Create", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, Write(naming_, L"FilenameDecimalMarker", CComVariant(LONG(0xA202))));
  EXPECT_EQ(0xA203L, Read(naming_, L"FilenameDecimalMarker").lVal);
  // Taken after the failed attempts, so the rise of one belongs to the successful put alone.
  const unsigned saves = FWxPreferences::SaveCount();
  QzControl::ClearAllLogs();
  ASSERT_EQ(S_OK, Write(naming_, L"FilenameDecimalMarker", CComVariant(LONG(0xA202))));
  // 0xA202 is stored as 2. The remembered value, the request and the store agree again from here
  // on.
  EXPECT_EQ(1, Entries("framework.preferences", "FWxContentCenterOptionsRequest filenameDecimalMarker=2"));
  EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
  EXPECT_EQ(2u, FWxPreferences::Store().contentCenter.GetFilenameDecimalMarker());
  EXPECT_EQ(0xA202L, Read(naming_, L"FilenameDecimalMarker").lVal);
}

TEST_F(FrameNaming, ANewObjectReadsTheStoredMarkerOnce) {
  // A stored 0 and an unknown 7 both read as 0xA203. The last row stores 1, which would read as
  // 0xA201, but the store cannot be fetched, so the object starts with 0xA203 instead.
  struct Row {
    uint32_t stored;
    bool store;
    LONG read;
  } rows[] = {{1, true, 0xA201}, {2, true, 0xA202}, {0, true, 0xA203}, {7, true, 0xA203}, {1, false, 0xA203}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    FWxPreferences::Store().contentCenter.filenameDecimalMarker = row.stored;
    // Armed just before the object is made, so that the single failure falls on the fetch during
    // construction.
    if (!row.store) QzControl::FailNext("SVxUtil::GetPreferences", 1, 0);
    // A new object is needed for each row, as an existing one would keep the marker it read when
    // it was made.
    CComPtr<FileNamingDefaultsOptions> fresh;
    ASSERT_EQ(S_OK, QzCreateApiObject<CQzFileNamingDefaultsOptions>(&fresh));
    // Starts at zero, which no row expects, so a getter that failed to write its output would be
    // noticed.
    FilenameDecimalMarkerEnum marker{};
    ASSERT_EQ(S_OK, fresh->get_FilenameDecimalMarker(&marker));
    EXPECT_EQ(row.read, marker);
    // Drops a failure that construction may have left unused, so it cannot hit a later call.
    QzControl::ResetFaults();
  }
}

}  // namespace
