// The open-option parsers: a table per file type (map -> result and options), the count rule,
// key precedence, defaults read from the file, and the password path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "fwxpreferences.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qzopenoptions.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "rsestaticinterfaces.h"
#include "svxutil.h"

namespace {

std::wstring Wide(const std::filesystem::path& p) { return QzText::FromUtf8(p.string()); }

// A value of one key: Boolean, integer or string.
struct Entry {
  const wchar_t* name;
  VARIANT value;
};
Entry B(const wchar_t* n, bool v) {
  Entry e{n, {}};
  // VARIANT_TRUE is -1, not 1, so the flag has to be mapped rather than assigned from the bool.
  e.value.vt = VT_BOOL;
  e.value.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return e;
}
Entry I(const wchar_t* n, LONG v) {
  Entry e{n, {}};
  e.value.vt = VT_I4;
  e.value.lVal = v;
  return e;
}
// The entry owns a newly allocated BSTR and has no destructor to free it. Parse releases it with
// VariantClear, so an entry made here should go through Parse exactly once.
Entry S(const wchar_t* n, const wchar_t* v) {
  Entry e{n, {}};
  e.value.vt = VT_BSTR;
  e.value.bstrVal = SysAllocString(v);
  return e;
}

class RecordingBvIO : public IFxBvIOxUtilities {
 public:
  bool IsNativeGzdFile(std::wstring_view) override { return true; }
  bool CheckPassword(const std::wstring& path, const std::wstring& password) override {
    // Counted before the comparison, so a rejected password counts as well as an accepted one.
    ++checks;
    lastPath = path;
    return password == L"opensesame";
  }
  int checks = 0;
  std::wstring lastPath;
};

// Gives each test its own temporary folder holding one small document per case. The options parsed
// from a file depend on what SetUp stored in it, so changing a record here changes the expected
// values in the tables below.
class OpenOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qz_openoptions_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // The stored design views do not include Master, so a result of Master for this file is the
    // parser's fallback and not a name it found. The spelling of the names matters too, as design
    // views are compared with case.
    Write("part.zpf", 1, [](RSeDocumentRecord& r) { r.designViews = {L"Front", L"Default"}; r.modelStates = {L"Large"}; });
    Write("sheet.zpf", 1, [](RSeDocumentRecord& r) { r.sheetMetal = true; r.deferFlatPatternUpdate = true; });
    Write("frame.zaf", 2, [](RSeDocumentRecord& r) {
      r.designViews = {L"Exploded"};
      r.positionals = {L"Open"};
      r.modelStates = {L"Large"};
    });
    // Two drawings differ only in this property: sheet.zdf carries number 51 set to true and
    // plain.zdf does not, which isolates its effect on the deferred update default.
    Write("sheet.zdf", 4, [](RSeDocumentRecord& r) {
      r.properties.push_back({UTxGUID(RSePropertyMgr::DesignTrackingPropertiesFMTID), 51, true});
    });
    Write("plain.zdf", 4, [](RSeDocumentRecord&) {});
    Write("show.zxf", 8, [](RSeDocumentRecord&) {});
    // Plain text, not a document record. The temporary stream closes at the end of the statement,
    // so the file is complete before a test opens it.
    std::ofstream(root / "flat.gzd") << "2D";
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    // The preferences are shared by the whole process and some tests change them. Without the
    // reset, later tests would start from those values instead of the defaults.
    if (FWxPreferences* p = SVxUtil::GetPreferences()) p->Reset();
  }

  void Write(const char* name, int type, const std::function<void(RSeDocumentRecord&)>& fill) {
    RSeDocumentRecord record;
    record.documentType = type;
    fill(record);
    // A failed ASSERT leaves only this helper, but it is still fatal for SetUp, so the test body
    // does not run on a half-built folder.
    ASSERT_EQ(RSeDocumentFile::Write(Wide(root / name), record), S_OK) << name;
  }

  // Parses entries for the file; the map is released before returning.
  HRESULT Parse(const char* file, std::vector<Entry> entries, OpenOptionsContext& context, CComBSTR& fullName) {
    NameValueMap* map = nullptr;
    EXPECT_EQ(CQzNameValueMap::Create(&map), S_OK);
    for (Entry& e : entries) {
      CComBSTR key(e.name);
      EXPECT_EQ(map->Add(key, e.value), S_OK);
      // Frees the string allocated by S. The vector is a copy, yet its VARIANTs share the BSTR
      // pointers with the caller's entries, so a caller must not read or pass those string values
      // again after this call.
      VariantClear(&e.value);
    }
    fullName = Wide(root / file).c_str();
    std::wstring lower = fullName.m_str;
    // Only filePath is lowered. The folder name from mkdtemp can contain capitals, and on a
    // case-sensitive file system the lowered path may name nothing, so readPath and fullName keep
    // the original spelling.
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    context.filePath = lower;
    context.readPath = fullName.m_str;
    context.fullName = fullName;
    context.options = map;
    HRESULT hr = ParseOpenOptionsForFile(context);
    // The context outlives this call, so the pointer is cleared before the map is released and
    // cannot be left dangling.
    context.options = nullptr;
    map->Release();
    return hr;
  }

  std::filesystem::path root;
};

// Yields null both when nothing was parsed and when the options are of another type. Most checks
// dereference the result directly, which relies on the caller having tested parsed first.
FWxPartAssemblyFileOptions* PA(const OpenOptionsContext& c) {
  return dynamic_cast<FWxPartAssemblyFileOptions*>(c.parsed.get());
}
FWxDrawingFileOptions* DR(const OpenOptionsContext& c) { return dynamic_cast<FWxDrawingFileOptions*>(c.parsed.get()); }

TEST_F(OpenOptions, TableByFileType) {
  using Check = std::function<void(const OpenOptionsContext&)>;
  // One parse and its outcome. A null check goes with an expected failure and makes the loop
  // demand that no options were produced; a row expecting success needs a check.
  struct Row {
    const char* file;
    std::vector<Entry> entries;
    HRESULT expected;
    Check check;
  };
  std::vector<Row> rows;
  // Assembly defaults with an empty map. The version option is 1 here, while parts and drawings
  // start from 3.
  rows.push_back({"frame.zaf", {}, S_OK, [](const OpenOptionsContext& c) {
                    auto* o = PA(c);
                    ASSERT_NE(o, nullptr);
                    EXPECT_EQ(o->GetDesignView(), L"Master");
                    EXPECT_EQ(o->GetPositionalVariation(), L"[Primary]");
                    EXPECT_EQ(o->GetAlternateRep(), L"[Primary]");
                    EXPECT_EQ(o->OpenVersionOption, 1);
                    EXPECT_FALSE(o->GetOpenInLWMode());
                  }});
  // False is also the default, so what this row adds is that the key is recognized: an unread key
  // would turn the result into E_INVALIDARG.
  rows.push_back({"frame.zaf", {B(L"LightWeightMode", false)}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_FALSE(PA(c)->GetOpenInLWMode()); }});
  // The value is matched without regard to case.
  rows.push_back({"frame.zaf", {S(L"ExpressModeBehavior", L"openEXPRESS")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_TRUE(PA(c)->GetOpenInLWMode()); }});
  // ExpressModeBehavior wins over LightWeightMode when both are given. The losing key still counts
  // as read, otherwise the call would fail.
  rows.push_back({"frame.zaf", {B(L"LightWeightMode", true), S(L"ExpressModeBehavior", L"OpenFull")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_FALSE(PA(c)->GetOpenInLWMode()); }});
  // An unrecognized word is accepted and leaves the mode off, whereas an empty string, two rows
  // further on, is an invalid argument.
  rows.push_back({"frame.zaf", {S(L"ExpressModeBehavior", L"Sometimes")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_FALSE(PA(c)->GetOpenInLWMode()); }});
  // No private factory is registered here.
  rows.push_back({"frame.zaf", {S(L"ExpressModeBehavior", L"OpenDefault")}, E_FAIL, nullptr});
  rows.push_back({"frame.zaf", {S(L"ExpressModeBehavior", L"")}, E_INVALIDARG, nullptr});
  // The file stores Large. The caller's spelling is passed on unchanged, unlike the bracketed
  // primary name in the next row, which is brought to its standard form.
  rows.push_back({"frame.zaf", {S(L"ModelState", L"large")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetAlternateRep(), L"large"); }});
  rows.push_back({"frame.zaf", {S(L"ModelState", L"[PRIMARY]")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetAlternateRep(), L"[Primary]"); }});
  // The two keys exclude each other, even when they name the same state.
  rows.push_back({"frame.zaf", {S(L"ModelState", L"Large"), S(L"LevelOfDetailRepresentation", L"Large")},
                  E_INVALIDARG, nullptr});
  // This level of detail is translated: the model state stays primary and the effect is expressed
  // through a design view instead.
  rows.push_back({"frame.zaf", {S(L"LevelOfDetailRepresentation", L"all parts suppressed")}, S_OK,
                  [](const OpenOptionsContext& c) {
                    EXPECT_EQ(PA(c)->GetAlternateRep(), L"[Primary]");
                    EXPECT_EQ(PA(c)->GetDesignView(), L"All Parts Hidden");
                  }});
  rows.push_back({"frame.zaf", {S(L"DesignViewRepresentation", L"[Any]")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetDesignView(), L""); }});
  // The fixture creates no x.zvr. With a private file named, a view that the assembly lacks falls
  // back to Master, while the next row keeps Exploded because the assembly itself has it.
  rows.push_back({"frame.zaf",
                  {S(L"DesignViewRepresentation", L"Missing"), S(L"PrivateRepresentationFileName", L"x.zvr")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetDesignView(), L"Master"); }});
  rows.push_back({"frame.zaf",
                  {S(L"DesignViewRepresentation", L"Exploded"), S(L"PrivateRepresentationFileName", L"x.zvr")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetDesignView(), L"Exploded"); }});
  // Without a private representation file the name is left for the validation.
  rows.push_back({"frame.zaf", {S(L"DesignViewRepresentation", L"Missing")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetDesignView(), L"Missing"); }});
  rows.push_back({"frame.zaf", {S(L"PositionalRepresentation", L"Open")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetPositionalVariation(), L"Open"); }});
  // The option numbers do not map in rising order: 57857 gives 1, 57858 gives 3 and 57859 gives 2.
  rows.push_back({"frame.zaf", {I(L"FileVersionOption", 57858)}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(c.parsed->OpenVersionOption, 3); }});
  rows.push_back({"frame.zaf", {I(L"FileVersionOption", 57859)}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(c.parsed->OpenVersionOption, 2); }});
  // A number just past the known ones is read and then refused, hence E_FAIL. A key that is never
  // read gives E_INVALIDARG instead.
  rows.push_back({"frame.zaf", {I(L"FileVersionOption", 57860)}, E_FAIL, nullptr});
  // The count rule: the map holds one entry and none was read, so the totals differ and the call
  // is refused.
  rows.push_back({"frame.zaf", {B(L"Unknown", true)}, E_INVALIDARG, nullptr});
  // A value of the wrong type is not read, so it does not count.
  rows.push_back({"frame.zaf", {I(L"ModelState", 3)}, E_INVALIDARG, nullptr});
  // The text form of a valid number is not converted.
  rows.push_back({"frame.zaf", {S(L"FileVersionOption", L"57857")}, E_INVALIDARG, nullptr});
  // The first two keys end up in the parsed options, the third in the context itself.
  rows.push_back({"frame.zaf",
                  {B(L"SkipAllUnresolvedFiles", true), B(L"IgnoreResolutionForAllReferencedFiles", true),
                   B(L"LoadAllReferences", true)},
                  S_OK, [](const OpenOptionsContext& c) {
                    EXPECT_TRUE(c.parsed->GetSkipOpenWarnings());
                    EXPECT_TRUE(c.parsed->bIgnoreResolution);
                    EXPECT_TRUE(c.loadAllReferences);
                  }});

  rows.push_back({"part.zpf", {}, S_OK, [](const OpenOptionsContext& c) {
                    EXPECT_EQ(PA(c)->OpenVersionOption, 3);
                    EXPECT_EQ(PA(c)->GetDesignView(), L"");  // no default design view in the preferences
                    EXPECT_FALSE(PA(c)->GetDeferFPUpdate());
                  }});
  // A part falls back to Master for an unknown view at once; an assembly does so only when a
  // private representation file is named.
  rows.push_back({"part.zpf", {S(L"DesignViewRepresentation", L"Side")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetDesignView(), L"Master"); }});
  rows.push_back({"part.zpf", {S(L"DesignViewRepresentation", L"Front"), S(L"ModelState", L"Large")}, S_OK,
                  [](const OpenOptionsContext& c) {
                    EXPECT_EQ(PA(c)->GetDesignView(), L"Front");
                    EXPECT_EQ(PA(c)->GetAlternateRep(), L"Large");
                  }});
  // Design view names are case-sensitive, so front does not match the stored Front.
  rows.push_back({"part.zpf", {S(L"DesignViewRepresentation", L"front")}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(PA(c)->GetDesignView(), L"Master"); }});
  // The key is read only for sheet metal parts. On this plain part it stays unread and breaks the
  // count, while sheet.zpf accepts it.
  rows.push_back({"part.zpf", {B(L"DeferFlatPatternUpdate", true)}, E_INVALIDARG, nullptr});
  rows.push_back({"part.zpf", {B(L"LightWeightMode", true)}, E_INVALIDARG, nullptr});
  rows.push_back({"part.zpf", {I(L"FileVersionOption", 1)}, E_FAIL, nullptr});
  // The default comes from the flag stored in the file; the next row shows an explicit key
  // overriding it.
  rows.push_back({"sheet.zpf", {}, S_OK, [](const OpenOptionsContext& c) { EXPECT_TRUE(PA(c)->GetDeferFPUpdate()); }});
  rows.push_back({"sheet.zpf", {B(L"DeferFlatPatternUpdate", false)}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_FALSE(PA(c)->GetDeferFPUpdate()); }});

  rows.push_back({"sheet.zdf", {}, S_OK, [](const OpenOptionsContext& c) {
                    ASSERT_NE(DR(c), nullptr);
                    EXPECT_TRUE(DR(c)->bDeferUpdates);  // property 51 of the file
                    EXPECT_EQ(DR(c)->OpenVersionOption, 3);
                    EXPECT_TRUE(DR(c)->GetImportFile());  // the preference is off
                  }});
  rows.push_back({"plain.zdf", {}, S_OK, [](const OpenOptionsContext& c) { EXPECT_FALSE(DR(c)->bDeferUpdates); }});
  // Explicit keys beat both the stored property 51 and the import default taken from the
  // preferences.
  rows.push_back({"sheet.zdf", {B(L"DeferUpdates", false), B(L"ImportNonTalmarisGZD", false)}, S_OK,
                  [](const OpenOptionsContext& c) {
                    EXPECT_FALSE(DR(c)->bDeferUpdates);
                    EXPECT_FALSE(DR(c)->GetImportFile());
                  }});
  // FastOpen decides when both keys are present: its false overrides the true of the other key.
  rows.push_back({"plain.zdf", {B(L"IgnoreResolutionForAllReferencedFiles", true), B(L"FastOpen", false)}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_FALSE(c.parsed->bIgnoreResolution); }});
  rows.push_back({"plain.zdf", {I(L"FileVersionOption", 57857)}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_EQ(c.parsed->OpenVersionOption, 1); }});
  // Drawings report a bad version number as E_INVALIDARG, where assemblies and parts return
  // E_FAIL.
  rows.push_back({"plain.zdf", {I(L"FileVersionOption", 0)}, E_INVALIDARG, nullptr});
  rows.push_back({"plain.zdf", {S(L"ModelState", L"Large")}, E_INVALIDARG, nullptr});
  rows.push_back({"flat.gzd", {I(L"FileVersionOption", 12)}, E_INVALIDARG, nullptr});
  rows.push_back({"flat.gzd", {B(L"FastOpen", true)}, S_OK,
                  [](const OpenOptionsContext& c) { EXPECT_TRUE(c.parsed->bIgnoreResolution); }});

  // Other types read the common keys and ignore the rest.
  rows.push_back({"show.zxf", {S(L"ModelState", L"Large"), B(L"Anything", true), B(L"LoadAllReferences", true)},
                  S_OK, [](const OpenOptionsContext& c) {
                    // Options exist but are neither of the two specific kinds, so both casts below
                    // must give null.
                    ASSERT_NE(c.parsed, nullptr);
                    EXPECT_EQ(PA(c), nullptr);
                    EXPECT_EQ(DR(c), nullptr);
                    EXPECT_TRUE(c.loadAllReferences);
                  }});

  for (Row& row : rows) {
    // A new context for each row keeps options from an earlier success from hiding a failure that
    // should leave none.
    OpenOptionsContext context;
    CComBSTR name;
    std::string label = row.file;
    for (const Entry& e : row.entries) {
      label += ' ';
      label += QzText::ToUtf8(e.name);
    }
    // Names the file and its keys in every failure message of this row, since all rows share the
    // same assertion lines.
    SCOPED_TRACE(label);
    EXPECT_EQ(Parse(row.file, row.entries, context, name), row.expected);
    if (row.check) {
      // Protects the checks that dereference the options. A failure here ends the whole test,
      // whereas an ASSERT inside a check leaves only that lambda and the loop goes on.
      ASSERT_NE(context.parsed, nullptr);
      row.check(context);
    } else {
      EXPECT_EQ(context.parsed, nullptr);  // a failure leaves no options
    }
  }
}

TEST_F(OpenOptions, PartTakesThePreferencesDesignViewWhenTheFileHasIt) {
  FWxFilePreferences* prefs = FWxPreferences::GetFilePreferences();
  ASSERT_NE(prefs, nullptr);
  // The first pair spells out its type because the bare braces after it give the compiler nothing
  // to deduce from. The cases are a view the part has, one it lacks, and the wildcard, which
  // becomes an empty name without being looked up as a stored view.
  for (auto [preferred, expected] : {std::pair<const wchar_t*, const wchar_t*>{L"Default", L"Default"},
                                     {L"NotInFile", L"Master"}, {L"[Any]", L""}}) {
    prefs->defaultDesignViewName = preferred;
    OpenOptionsContext context;
    CComBSTR name;
    ASSERT_EQ(Parse("part.zpf", {}, context, name), S_OK);
    EXPECT_EQ(PA(context)->GetDesignView(), expected) << QzText::ToUtf8(preferred);
  }
}

TEST_F(OpenOptions, GzdPreferenceDecidesImportWhenTheKeyIsAbsent) {
  // The preference has the opposite sense to the option: opening such files by default means not
  // importing them, so true here gives false below.
  SVxUtil::GetPreferences()->drawing.openGzdFileByDefault = true;
  OpenOptionsContext context;
  CComBSTR name;
  ASSERT_EQ(Parse("flat.gzd", {}, context, name), S_OK);
  EXPECT_FALSE(DR(context)->GetImportFile());
}

TEST_F(OpenOptions, PasswordGoesToTheTwoDimensionalSupportOnly) {
  {
    OpenOptionsContext context;
    CComBSTR name;
    // No support registered, and none can be loaded.
    EXPECT_EQ(Parse("flat.gzd", {S(L"Password", L"opensesame")}, context, name), E_FAIL);
  }
  // The registry is given the address of this local object, so it must be unregistered before the
  // scope ends. Only non-fatal EXPECTs stand between the two calls, so a failed expectation cannot
  // skip the removal.
  RecordingBvIO bvio;
  RSeStaticInterfaceSet::Register(UTxGuidForIFxBvIOxUtilities, &bvio);
  struct {
    const wchar_t* password;
    HRESULT expected;
  } rows[] = {{L"opensesame", S_OK}, {L"wrong", E_FAIL}};
  for (auto& row : rows) {
    OpenOptionsContext context;
    CComBSTR name;
    EXPECT_EQ(Parse("flat.gzd", {S(L"Password", row.password)}, context, name), row.expected);
  }
  // One check per parse, for the right and the wrong password alike; the first parse above ran
  // before registration and adds nothing.
  EXPECT_EQ(bvio.checks, 2);
  // The support receives the path in its original case, not the lowered filePath.
  EXPECT_EQ(bvio.lastPath, Wide(root / "flat.gzd"));
  RSeStaticInterfaceSet::Unregister(UTxGuidForIFxBvIOxUtilities, &bvio);
  // The accepted password must not appear in the log entries of these channels, whichever of the
  // parses above wrote them.
  for (const char* channel : {"objectdb", "utilities.libraries", "framework"})
    for (const std::string& entry : QzControl::LogEntries(channel))
      EXPECT_EQ(entry.find("opensesame"), std::string::npos) << channel;
}

TEST_F(OpenOptions, RepresentationChecksReadTheFile) {
  const std::wstring frame = Wide(root / "frame.zaf");
  EXPECT_TRUE(FileHasRepresentationState(frame, L"Exploded", UFRx::DesignView));
  // Same name in another case: representation names are compared exactly, while model states
  // further down are not.
  EXPECT_FALSE(FileHasRepresentationState(frame, L"exploded", UFRx::DesignView));
  // Master is reported as present although the record lists only Exploded.
  EXPECT_TRUE(FileHasRepresentationState(frame, L"Master", UFRx::DesignView));
  EXPECT_TRUE(FileHasRepresentationState(frame, L"Open", UFRx::PosRep));
  // Open is stored as a positional representation, so asking for it as a design view finds
  // nothing: each kind has its own list.
  EXPECT_FALSE(FileHasRepresentationState(frame, L"Open", UFRx::DesignView));
  EXPECT_TRUE(FileHasModelState(frame, L"LARGE"));
  // A model state appended to the path in angle brackets does not prevent the file from being
  // found, and the primary state is accepted in any case without being listed in the record.
  EXPECT_TRUE(FileHasModelState(frame + L"<Large>", L"[primary]"));
  EXPECT_FALSE(FileHasModelState(frame, L"Small"));
  // An absent file gives a plain false rather than an error.
  EXPECT_FALSE(FileHasModelState(Wide(root / "missing.zaf"), L"Large"));
}

}  // namespace
