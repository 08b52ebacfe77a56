// Documents.Add and AddWithOptions: the type table, the template marker, the default template,
// server mode, the options VARIANT and the drawing's sheet format model.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "apiobject.h"
#include "fwxapiopenscopes.h"
#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qzdocuments.h"
#include "qzmisc.h"
#include "qznamevaluemap.h"
#include "qztest_fakes.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxrep.h"

namespace {

// Counts the entries of a log channel that contain both texts. An empty text is found in each
// string, so leaving out the last argument adds no condition.
int Count(const char* channel, const std::string& text, const std::string& also = std::string()) {
  int n = 0;
  for (const std::string& e : QzControl::LogEntries(channel))
    if (e.find(text) != std::string::npos && e.find(also) != std::string::npos) ++n;
  return n;
}

// Runs the API against an in-process server with its own template folder. COM is started first,
// then the server is registered, an object is created from it and the application is initialised;
// TearDown undoes this in the opposite direction.
class AddFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests in one process
    // reuse the same folder, so TearDown has to remove it.
    folder_ = std::filesystem::temp_directory_path() / ("qz_add_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_ / "templates");
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
    // CoCreateInstance finds the class through the registration made just above. The reference is
    // held until TearDown has ended the application.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&client_)));
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    manager_ = SVxUtil::GetDocManager();
    // Add without a template name looks in this folder, so the tests do not depend on templates
    // installed on the machine.
    FWxPreferences::GetFilePreferences()->templateDir = Wide(folder_ / "templates");
    // The Standard files serve as default templates, one for each document type. Custom.zpf is
    // there to be passed by name.
    for (auto [name, type] : {std::pair<const char*, int>{"Standard.zpf", 1}, {"Standard.zaf", 2}, {"Standard.zdf", 4},
                              {"Standard.zxf", 8}, {"Custom.zpf", 1}})
      Write(folder_ / "templates" / name, type);
    ASSERT_EQ(S_OK, QzCreateApiObject<CQzDocuments>(&docs_));
    // Drops what the setup itself logged so that the tests can count from zero.
    QzControl::ClearAllLogs();
  }
  void TearDown() override {
    // Released by hand, because the member's own destructor would run after CoUninitialize, when
    // the object may no longer be called. client_ below needs the same.
    docs_.Release();
    SVxApp::TerminateServer();
    if (FWxPreferences* p = SVxUtil::GetPreferences()) p->Reset();
    client_.Release();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder_);
  }
  static std::wstring Wide(const std::filesystem::path& p) { return QzText::FromUtf8(p.string()); }
  // Writes a document file that holds little more than its type. A failed ASSERT here ends this
  // helper, not the test that called it.
  void Write(const std::filesystem::path& path, int type) {
    RSeDocumentRecord record;
    record.documentType = type;
    ASSERT_EQ(S_OK, RSeDocumentFile::Write(Wide(path), record));
  }
  // The last document in the manager's list, or null if none is open. Tests use the result
  // directly after a successful call.
  FWxSceneDoc* Newest() { return manager_->OpenDocuments().empty() ? nullptr : manager_->OpenDocuments().back(); }

  std::filesystem::path folder_;
  ATL::CComPtr<IUnknown> client_;
  FWxDocManager* manager_ = nullptr;
  ATL::CComPtr<Documents> docs_;
};

// Checks which document type each enumerator creates, and that exactly one event before and one
// after is raised for each, including the type that fails.
TEST_F(AddFixture, TypeTable) {
  // The columns are the value passed, the result and the type of the new document. 12298 gives
  // type 2 just as 12291 does, and 12289 has no template and fails with E_UNEXPECTED.
  struct {
    LONG type;
    HRESULT expected;
    int documentType;
  } rows[] = {{12290, S_OK, 1}, {12291, S_OK, 2}, {12292, S_OK, 4}, {12293, S_OK, 8},
              {12298, S_OK, 2},  // the nesting document takes the assembly template
              {12289, E_UNEXPECTED, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    ATL::CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->Add(static_cast<DocumentTypeEnum>(row.type), nullptr, VARIANT_TRUE, &document));
    // Before and after, also for the type without a template.
    // (The document manager's own creation events are another type.)
    EXPECT_EQ(1, Count("RSeNotifier", "mask=0x1555555555555555", "type=1565"));
    EXPECT_EQ(1, Count("RSeNotifier", "mask=0x2AAAAAAAAAAAAAAA", "type=1565"));
    if (SUCCEEDED(row.expected)) {
      ASSERT_NE(nullptr, Newest());
      EXPECT_EQ(row.documentType, Newest()->GetUFRxRep()->DocumentType());
      // Asking for a visible document gives it one view. It has no file path, because the template
      // supplies the content and not the name.
      EXPECT_EQ(1u, Newest()->GetUFRxRep()->ViewRefCount());
      EXPECT_TRUE(Newest()->GetUFRxRep()->FilePath().empty());
    }
    QzControl::ClearAllLogs();
  }
  ATL::CComPtr<Document> document;
  // A null output pointer is refused.
  EXPECT_EQ(E_INVALIDARG, docs_->Add(kPartDocumentObject, nullptr, VARIANT_TRUE, nullptr));
}

// A marker at the end of a template name asks for the file to be loaded with alternate
// representations skipped. It is recognised only in this exact spelling and place; then it is cut
// off, and Custom.zpf plus the marker loads Custom.zpf.
TEST_F(AddFixture, TemplateNamesAndTheMarker) {
  const std::wstring custom = Wide(folder_ / "templates" / "Custom.zpf");
  const std::wstring marker = L"<2b606f3c-19f0-4f9d-8a5e-c643346887bd>";
  std::wstring upper = marker;
  // Changes just the letters in the marker, so the row tests that the comparison respects case.
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  struct {
    const char* name;
    std::wstring passed;
    HRESULT expected;
    // Whether the skipping scope is expected. It must be entered and left once when the marker
    // counts, and not at all otherwise.
    bool skipped;
    std::wstring created;  // the name the framework was given
  } rows[] = {
      {"plain", custom, S_OK, false, custom},
      {"marker at the end", custom + marker, S_OK, true, custom},
      {"marker in the middle", custom + marker + L"x", E_INVALIDARG, false, L""},  // unchanged: no such file
      // Unchanged: the framework reads it as a representation part of the file.
      {"marker in upper case", custom + upper, S_OK, false, custom + upper},
      {"missing template", Wide(folder_ / "none.zpf"), E_INVALIDARG, false, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ATL::CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->Add(kPartDocumentObject, ATL::CComBSTR(row.passed.c_str()), VARIANT_TRUE, &document));
    EXPECT_EQ(row.skipped ? 1 : 0, Count("objectdb", "SkipAltRepOnLoad enter"));
    EXPECT_EQ(row.skipped ? 1 : 0, Count("objectdb", "SkipAltRepOnLoad exit"));
    if (SUCCEEDED(row.expected)) {
      // The framework's own log shows the name it received, which tells a marker that was cut off
      // from one that was passed on.
      EXPECT_EQ(1, Count("framework", "new from " + QzText::ToUtf8(row.created)));
    }
    QzControl::ClearAllLogs();
  }
}

// In server mode the request for a visible document is overridden: the new document has no view
// and is kept alive by one API reference.
TEST_F(AddFixture, ServerModeCreatesInvisiblyWithAnApiReference) {
  QzControl::SetSetting("UTxUtil.Server", "1");
  ATL::CComPtr<Document> document;
  ASSERT_EQ(S_OK, docs_->Add(kAssemblyDocumentObject, nullptr, VARIANT_TRUE, &document));
  EXPECT_EQ(0u, Newest()->GetUFRxRep()->ViewRefCount());
  EXPECT_EQ(1u, Newest()->GetUFRxRep()->ApiRefCount());
  // The setting belongs to the process and not to the fixture, so it would carry over into the
  // next test.
  QzControl::ClearSetting("UTxUtil.Server");
}

// A new document suspends transcripting only while API changes are not transcribed.
TEST_F(AddFixture, TranscriptingIsSuspendedOnlyWhenApiChangesAreNotTranscribed) {
  for (bool transcribed : {true, false}) {
    SCOPED_TRACE(transcribed ? "transcribed" : "not transcribed");
    QzMisc::TranscriptAPI(transcribed);
    // Each pass must count its own entry alone, without those of the pass before.
    QzControl::ClearAllLogs();
    ATL::CComPtr<Document> document;
    EXPECT_EQ(S_OK, docs_->Add(kPartDocumentObject, nullptr, VARIANT_TRUE, &document));
    const auto log = QzControl::LogEntries("framework.open");
    // The digit tells whether the scope really suspends: 0 when API changes are transcribed, 1
    // when they are not. The scope is entered in both cases.
    const std::string entered = std::string("FWxSuspendTranscripting enter ") + (transcribed ? "0" : "1");
    // Compares whole entries, so "enter 0" and "enter 1" cannot be confused; Count would accept a
    // partial match.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), entered));
  }
  // Turns transcription back on, since the loop ends with it off.
  QzMisc::TranscriptAPI(true);
}

// The "empty" folder is not even created. A type whose template cannot be found gives
// E_INVALIDARG, unlike a type that has no template at all, which gives E_UNEXPECTED in TypeTable.
TEST_F(AddFixture, WithoutATemplateFileNothingIsCreated) {
  FWxPreferences::GetFilePreferences()->templateDir = Wide(folder_ / "empty");
  ATL::CComPtr<Document> document;
  EXPECT_EQ(E_INVALIDARG, docs_->Add(kPartDocumentObject, nullptr, VARIANT_TRUE, &document));
  EXPECT_TRUE(manager_->OpenDocuments().empty());
}

// Covers the forms in which the options can arrive: nothing, an omitted argument, a wrong type, an
// object that is no map, and a map passed directly or by reference.
TEST_F(AddFixture, OptionsVariants) {
  ATL::CComPtr<NameValueMap> map;
  ASSERT_EQ(S_OK, CQzNameValueMap::Create(&map));
  ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"CreateVisible"), ATL::CComVariant(L"no")));  // a string: ignored
  ATL::CComPtr<NameValueMap> invisible;
  ASSERT_EQ(S_OK, CQzNameValueMap::Create(&invisible));
  // A real VT_BOOL false, which is honoured, in contrast to the string "no" above.
  ATL::CComVariant no(false);
  ASSERT_EQ(S_OK, invisible->Add(ATL::CComBSTR(L"CreateVisible"), no));
  // Has IDispatch but is no name-value map. It passes the check of the VARIANT type and fails at
  // the next one, hence E_FAIL where the integer gives E_INVALIDARG.
  QzTest::FakeDispatch notAMap;
  VARIANT missing;
  VariantInit(&missing);
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation passes an optional argument that was left
  // out, so it must act like an empty VARIANT.
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  VARIANT integer;
  VariantInit(&integer);
  integer.vt = VT_I4;
  integer.lVal = 3;
  // Filled by hand without taking a reference and not cleared later, because the object lives on
  // the stack.
  VARIANT fake;
  VariantInit(&fake);
  fake.vt = VT_DISPATCH;
  fake.pdispVal = &notAMap;
  ATL::CComVariant mapValue(static_cast<IDispatch*>(map.p));
  ATL::CComVariant invisibleValue(static_cast<IDispatch*>(invisible.p));
  VARIANT byRef;
  VariantInit(&byRef);
  // Points at invisibleValue, which has to stay alive for the whole loop.
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &invisibleValue;
  // The VARIANT members are plain copies that hold no references. mapValue and invisibleValue
  // above keep the maps alive while the rows are used.
  struct {
    const char* name;
    VARIANT options;
    HRESULT expected;
    // The expected number of views: 1 for a visible document, 0 for an invisible one. It is
    // checked only when the call succeeds.
    ULONG views;
  } rows[] = {
      {"empty", VARIANT{}, S_OK, 1},           {"missing", missing, S_OK, 1},
      {"integer", integer, E_INVALIDARG, 0},   {"not a map", fake, E_FAIL, 0},
      {"string CreateVisible", mapValue, S_OK, 1}, {"by reference, invisible", byRef, S_OK, 0},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    ATL::CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->AddWithOptions(kPartDocumentObject, row.options, &document));
    if (SUCCEEDED(row.expected)) {
      EXPECT_EQ(row.views, Newest()->GetUFRxRep()->ViewRefCount());
    }
    document.Release();
    // Each row starts without open documents, so Newest returns the document of that row.
    manager_->CloseAllDocuments();
  }
}

// Uses one set of options for a part and twice for a drawing, first with a model file that does
// not exist and then with one that does.
TEST_F(AddFixture, SheetFormatOnlyForDrawingsAndItsModelMustOpen) {
  ATL::CComPtr<NameValueMap> map;
  ASSERT_EQ(S_OK, CQzNameValueMap::Create(&map));
  ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"SheetFormat"), ATL::CComVariant(L"A3")));
  ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"SheetFormatModelFileName"),
                           ATL::CComVariant(Wide(folder_ / "missing.zpf").c_str())));
  // Refers to the same map and does not copy it, so the file name replaced further down reaches
  // the last call through this variable.
  ATL::CComVariant options(static_cast<IDispatch*>(map.p));
  ATL::CComPtr<Document> document;
  // On a part the sheet format keys do nothing.
  EXPECT_EQ(S_OK, docs_->AddWithOptions(kPartDocumentObject, options, &document));
  EXPECT_EQ(0, Count("framework.open", "FWxTemplateFileOptionsState"));
  document.Release();
  // The part has to be gone before the next check, which expects no open document after the
  // drawing fails.
  manager_->CloseAllDocuments();
  // On a drawing the model must open first; it cannot, so no drawing.
  EXPECT_EQ(E_INVALIDARG, docs_->AddWithOptions(kDrawingDocumentObject, options, &document));
  EXPECT_TRUE(manager_->OpenDocuments().empty());
  // With a model that opens, the state holds the options during Add.
  Write(folder_ / "model.zpf", 1);
  ASSERT_EQ(S_OK, map->put_Value(ATL::CComBSTR(L"SheetFormatModelFileName"),
                                 ATL::CComVariant(Wide(folder_ / "model.zpf").c_str())));
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, docs_->AddWithOptions(kDrawingDocumentObject, options, &document));
  // The sheet format model and the drawing are both open.
  EXPECT_EQ(2u, manager_->OpenDocuments().size());
  EXPECT_EQ(1, Count("framework.open", "FWxTemplateFileOptionsState enter"));
  EXPECT_EQ(1, Count("framework.open", "FWxTemplateFileOptionsState exit"));
}

// The scene model of a new presentation reaches its PresentationDocument: a new setup, then the
// model, which the presentation references from then on. A model it cannot take fails the call
// with the presentation left created.
TEST_F(AddFixture, APresentationTakesItsSceneModel) {
  Write(folder_ / "frame.zaf", 2);
  // The model file passed for the presentation and the result expected. A drawing exists and could
  // be opened, but it is refused like a file that does not exist.
  struct Row {
    const char* name;
    std::wstring model;
    HRESULT expected;
  } rows[] = {{"an assembly", Wide(folder_ / "frame.zaf"), S_OK},
              {"a missing file", Wide(folder_ / "gone.zaf"), E_INVALIDARG},
              {"a drawing is no scene model", Wide(folder_ / "templates" / "Standard.zdf"), E_INVALIDARG}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ATL::CComPtr<NameValueMap> map;
    ASSERT_EQ(S_OK, CQzNameValueMap::Create(&map));
    ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"PresentationSceneModelFileName"), ATL::CComVariant(row.model.c_str())));
    ATL::CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->AddWithOptions(kPresentationDocumentObject, ATL::CComVariant(map.p), &document));
    // One document in each row: the presentation stays open after a failure, and a model it
    // references is not listed as a second one. The sheet format model above, by contrast, is
    // listed.
    ASSERT_EQ(1u, manager_->OpenDocuments().size());
    // A reference into the presentation's own data, which must not be used after CloseAllDocuments
    // below.
    const auto& refs = Newest()->GetUFRxRep()->DirectReferences();
    if (SUCCEEDED(row.expected)) {
      ASSERT_EQ(1u, refs.size());
      EXPECT_EQ(row.model, refs[0]->FilePath());
    } else {
      EXPECT_TRUE(refs.empty());
    }
    document.Release();
    manager_->CloseAllDocuments();
  }
  // The key means nothing to other document types.
  ATL::CComPtr<NameValueMap> map;
  ASSERT_EQ(S_OK, CQzNameValueMap::Create(&map));
  // No such file exists. A presentation would fail with it, so success on a part shows that the
  // key is not acted on.
  ASSERT_EQ(S_OK, map->Add(ATL::CComBSTR(L"PresentationSceneModelFileName"), ATL::CComVariant(L"/nowhere.zaf")));
  ATL::CComPtr<Document> part;
  EXPECT_EQ(S_OK, docs_->AddWithOptions(kPartDocumentObject, ATL::CComVariant(map.p), &part));
  ATL::CComPtr<PresentationDocument> notAPresentation;
  // A part does not offer the presentation interface, so there is nothing that could take a scene
  // model.
  EXPECT_EQ(E_NOINTERFACE, part->QueryInterface(IID_PresentationDocument, reinterpret_cast<void**>(&notAPresentation)));
}

// While the preventer object exists, both calls fail with E_FAIL.
TEST_F(AddFixture, WhileOpeningIsPreventedNothingIsCreated) {
  UFRxSceneDocAndDbOpenPreventer preventer;
  ATL::CComPtr<Document> document;
  EXPECT_EQ(E_FAIL, docs_->Add(kPartDocumentObject, nullptr, VARIANT_TRUE, &document));
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(E_FAIL, docs_->AddWithOptions(kPartDocumentObject, empty, &document));
  // The refusal comes before the first event. A type without a template, in contrast, still raises
  // both events.
  EXPECT_EQ(0, Count("RSeNotifier", "1565"));
}

}  // namespace
