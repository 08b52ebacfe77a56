// The Application's file checks over real files: own formats by their saved major release, foreign
// ones by their translator, the default document type of a name, and the internal name.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <fwxtranslators.h>
#include <qzcontrol.h>
#include <rsedocumentfile.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "props_support.h"

namespace {

using QzPropsTest::ApplicationFixture;

// A foreign format's translator whose file test answers as told.
class TestTranslator : public FWxTranslator {
 public:
  bool TestFile(const std::wstring&) override { return answer; }
  FWxTranslatorReader* CreateReader(const std::wstring&, int) override { return nullptr; }
  // Registered in upper case, while the tests name their files with .stp. The rows that expect
  // this translator to answer therefore also need the extension match to ignore letter case.
  std::vector<std::wstring> Extensions() const override { return {L".STP"}; }
  // The flag and the return value are set separately, so a row can have the translator accept a
  // file and still raise its flag. The version check is expected to answer VARIANT_FALSE for that
  // combination.
  bool FileTest(const std::wstring&, bool& flag, int mode) override {
    ++calls;
    lastMode = mode;
    flag = raiseFlag;
    return answer;
  }
  LONG DocumentType(const std::wstring&, int) override { return 12290; }

  bool answer = true;
  bool raiseFlag = false;
  int calls = 0;
  // Starts at 0, so finding -1 here after the version checks proves that FileTest was reached and
  // which mode it was given.
  int lastMode = 0;
};

// The translator is registered by address and is a member of the fixture, so TearDown has to
// unregister it before the fixture is destroyed.
class FileChecks : public ApplicationFixture {
 protected:
  void SetUp() override {
    ApplicationFixture::SetUp();
    FWxTransUtilsSupport::Register(&translator_);
    // The running major release is 5 for these tests. A document saved by 4 counts as older, by 5
    // as the same and by 6 or 9 as later.
    QzControl::SetSetting("UTxVersionInfo.MajorRelease", "5");
    folder_ = ::testing::TempDir();
  }
  void TearDown() override {
    FWxTransUtilsSupport::Unregister(&translator_);
    for (const std::string& f : files_) std::remove(f.c_str());
    ApplicationFixture::TearDown();
  }
  // A document of the stand-in's format, saved by the given major release.
  std::wstring Document(const std::string& name, int type, int savedBy) {
    // Characters are widened one by one for the returned path, which is right for plain ASCII
    // names and folders but not for multi-byte ones.
    const std::string path = folder_ + name;
    RSeDocumentRecord record;
    record.documentType = type;
    record.savedBy = savedBy;
    // EXPECT rather than ASSERT, because an ASSERT needs a function that returns void.
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(std::wstring(path.begin(), path.end()), record));
    files_.push_back(path);
    return std::wstring(path.begin(), path.end());
  }
  std::wstring Plain(const std::string& name, const std::string& content) {
    const std::string path = folder_ + name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is handed out. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << content;
    files_.push_back(path);
    return std::wstring(path.begin(), path.end());
  }


 public:
  // Public because the case lambdas take a FileChecks&. The test class derives from the fixture
  // and could not reach a protected member through a base reference.
  TestTranslator translator_;

 protected:
  std::string folder_;
  std::vector<std::string> files_;
};

}  // namespace

TEST_F(FileChecks, VersionSupportedByCondition) {
  struct Case {
    const char* label;
    std::wstring path;
    std::function<void(FileChecks&)> setup;
    HRESULT expected;
    VARIANT_BOOL answer;
  };
  auto none = [](FileChecks&) {};
  // Building the table writes the files, so they exist before the first case runs. In the two
  // rejected rows the own-file test is made to answer 0, yet the extension still leads to the
  // release comparison: 5 against 5 gives VARIANT_TRUE, 9 against 5 gives VARIANT_FALSE.
  const Case cases[] = {
      {"missing file", L"/nonexistent/part.zpf", none, E_INVALIDARG, VARIANT_FALSE},
      {"same major release", Document("same.zpf", 1, 5), none, S_OK, VARIANT_TRUE},
      {"older major release", Document("older.zaf", 2, 4), none, S_OK, VARIANT_TRUE},
      {"later major release", Document("later.zdf", 4, 6), none, S_OK, VARIANT_FALSE},
      {"rejected by the own-file test, lower-case .zpf", Document("rejected.zpf", 1, 5),
       [](FileChecks&) { QzControl::FailNext("UTxUtil::IsTalmarisFile", 1, 0); }, S_OK, VARIANT_TRUE},
      {"rejected, later release, upper-case .ZPF", Document("REJECTED.ZPF", 1, 9),
       [](FileChecks&) { QzControl::FailNext("UTxUtil::IsTalmarisFile", 1, 0); }, S_OK, VARIANT_FALSE},
      {"own extension, version unreadable", Plain("damaged.zxf", "not a document"), none, S_OK, VARIANT_FALSE},
      {"foreign, translator reads it", Plain("model.stp", "ISO-10303-21;"), none, S_OK, VARIANT_TRUE},
      {"foreign, translator refuses", Plain("model2.stp", "ISO-10303-21;"),
       [](FileChecks& f) { f.translator_.answer = false; }, S_OK, VARIANT_FALSE},
      {"foreign, translator raises its flag", Plain("model3.stp", "ISO-10303-21;"),
       [](FileChecks& f) { f.translator_.raiseFlag = true; }, S_OK, VARIANT_FALSE},
      {"foreign, no translator", Plain("notes.xyz", "text"), none, S_OK, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both answers go back to their defaults for each case. Otherwise the refusal set by one row
    // would carry over into the row that tests the flag.
    translator_.answer = true;
    translator_.raiseFlag = false;
    c.setup(*this);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the out value
    // untouched fails the comparison, even where it returns an error.
    VARIANT_BOOL answer = 7;
    EXPECT_EQ(c.expected, App().get__IsFileVersionSupported(ATL::CComBSTR(c.path.c_str()), &answer));
    EXPECT_EQ(c.answer, answer);
    // A fault that a case armed but did not use up must not reach the next case.
    QzControl::ResetFaults();
  }
  EXPECT_EQ(-1, translator_.lastMode);
  VARIANT_BOOL answer = 7;
  EXPECT_EQ(E_INVALIDARG, App().get__IsFileVersionSupported(nullptr, &answer));
  EXPECT_EQ(VARIANT_FALSE, answer);
  EXPECT_EQ(E_INVALIDARG, App().get__IsFileVersionSupported(ATL::CComBSTR(L"x.zpf"), nullptr));
}

// The content decides here, not the extension: copy.bak with the document format passes, and
// fake.zpf with another format does not. A missing file is an error, not a plain no.
TEST_F(FileChecks, OwnFileByItsHeader) {
  struct Case {
    const char* label;
    std::wstring path;
    HRESULT expected;
    VARIANT_BOOL answer;
  };
  const Case cases[] = {
      {"a document", Document("own.zaf", 2, 5), S_OK, VARIANT_TRUE},
      {"a document under another extension", Plain("copy.bak", "{\"format\": \"talmaris-document\"}"), S_OK,
       VARIANT_TRUE},
      {"an own extension over other content", Plain("fake.zpf", "{\"format\": \"other\"}"), S_OK, VARIANT_FALSE},
      {"a missing file", L"/nonexistent/own.zaf", E_INVALIDARG, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VARIANT_BOOL answer = 7;
    EXPECT_EQ(c.expected, App().get__IsTalmarisFile(ATL::CComBSTR(c.path.c_str()), &answer));
    EXPECT_EQ(c.answer, answer);
  }
  VARIANT_BOOL answer = 7;
  EXPECT_EQ(E_INVALIDARG, App().get__IsTalmarisFile(nullptr, &answer));
  EXPECT_EQ(VARIANT_FALSE, answer);
}

TEST_F(FileChecks, DefaultDocumentTypeByTranslator) {
  struct Case {
    const wchar_t* name;
    HRESULT expected;
    LONG type;
  };
  // No file is written for these names, so the type comes from the name alone. In folder.zpf/name
  // the .zpf belongs to the folder, so it gives no type.
  const Case cases[] = {
      {L"bracket.zpf", S_OK, 12290},   {L"frame.ZAF", S_OK, 12291},  {L"sheet.zdf", S_OK, 12292},
      {L"explode.zxf", S_OK, 12293},   {L"foreign.stp", S_OK, 12290}, {L"notes.xyz", E_FAIL, 12289},
      {L"folder.zpf/name", E_FAIL, 12289},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QzPropsTest::Narrow(c.name));
    DocumentTypeEnum type = kPartDocumentObject;
    // The E_FAIL rows still expect 12289 in the out value, so a failure has to write it and not
    // merely return.
    EXPECT_EQ(c.expected, App().get__DefaultDocType(ATL::CComBSTR(c.name), &type));
    EXPECT_EQ(c.type, static_cast<LONG>(type));
  }
  DocumentTypeEnum type = kPartDocumentObject;
  EXPECT_EQ(E_INVALIDARG, App().get__DefaultDocType(nullptr, &type));
  EXPECT_EQ(12289, static_cast<LONG>(type));
  EXPECT_EQ(E_INVALIDARG, App().get__DefaultDocType(ATL::CComBSTR(L"a.zpf"), nullptr));
}

TEST_F(FileChecks, InternalNameIsCreateInternalNamesTextAndTheFileVersionStaysNull) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    const wchar_t* c;
  };
  const Case cases[] = {{L"Bolt", L"M8", L"x"}, {nullptr, nullptr, nullptr}, {L"", L"Bolt", nullptr}};
  for (const Case& c : cases) {
    ATL::CComBSTR a(c.a), b(c.b), cc(c.c);
    ATL::CComBSTR expected;
    ASSERT_EQ(S_OK, App().CreateInternalName(a, b, cc, &expected));
    // The fourth text changes from pass to pass while the expected name stays the one made from
    // the first three, so it must have no influence.
    for (const wchar_t* fourth : {static_cast<const wchar_t*>(nullptr), L"ignored", L"other"}) {
      BSTR name = nullptr;
      // A non-null start value shows that the call itself writes null for the version. The pointer
      // is compared but never read through.
      BSTR version = reinterpret_cast<BSTR>(0x10);
      ASSERT_EQ(S_OK, App()._ConstructInternalNameAndFileVersion(a, b, cc, ATL::CComBSTR(fourth), &name, &version));
      EXPECT_STREQ(expected.m_str, name);
      // The length is the same for each row, including the one whose three inputs are all null.
      EXPECT_EQ(36u, SysStringLen(name));
      EXPECT_EQ(nullptr, version);
      // The caller owns the returned name and frees it on each pass.
      SysFreeString(name);
    }
  }
  BSTR name = nullptr;
  EXPECT_EQ(E_INVALIDARG, App()._ConstructInternalNameAndFileVersion(nullptr, nullptr, nullptr, nullptr, &name, nullptr));
  EXPECT_EQ(E_INVALIDARG, App()._ConstructInternalNameAndFileVersion(nullptr, nullptr, nullptr, nullptr, nullptr, &name));
}
