/*
 * Sets up documents, a change definition and recording sinks for tests of change processors, and
 * takes them down again. SetUp writes three files, starts the session, opens the files through the
 * API and connects a sink to the one definition. That sink answers its event through NewProcessor,
 * so processors made by a test and those made on the event both get a recording sink, and all of
 * these share the log m_events. The document helpers go past the API to the scene document and its
 * database, where tests read and write values directly.
 */
#include "processor_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <qzprivateinterfaces.h>

#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "fwxtranscriptmgr.h"
#include "pandelimodule.h"
#include "qztest_advise.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsedocumentfile.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxutil.h"

namespace QzChangeTest {

namespace {

// The sinks recognise events by these numbers alone, since their GetIDsOfNames resolves nothing.
constexpr DISPID kOnExecute = 0x0300E2B1;
constexpr DISPID kOnReadInputs = 0x0300E2B2;
constexpr DISPID kOnWriteInputs = 0x0300E2B3;
constexpr DISPID kOnTerminate = 0x0300E2B4;
constexpr DISPID kOnCreateChangeProcessor = 0x0300E1B1;

// Open transactions are aborted, where that is possible, before the chain is cleared. SetUp calls
// this at its start and again at its end, so the work of preparing the fixture does not show up as
// transactions of the test.
void ResetObjectDatabase() {
  if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
  RSeTxnMgr::ClearTxnChain();
}

}  // namespace

// Sinks.

ProcessorSink::ProcessorSink(std::vector<Event>& log) : FakeObject<IDispatch>({DIID_ChangeProcessorSink}), m_log(log) {}

HRESULT ProcessorSink::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}
HRESULT ProcessorSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT ProcessorSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// COM passes arguments last first, so args[2] is the document and args[0] the by-reference value
// to fill. An unknown event fails the test and is not logged.
HRESULT ProcessorSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  VARIANTARG* args = params->rgvarg;
  Event event;
  switch (dispid) {
    case kOnExecute: {
      EXPECT_EQ(3u, params->cArgs);
      EXPECT_EQ(VT_BYREF | VT_BOOL, args[0].vt);
      EXPECT_EQ(VARIANT_TRUE, *args[0].pboolVal);
      event.name = "execute";
      event.hadDocument = args[2].pdispVal != nullptr;
      // Logged before the handler runs, so events raised from inside the handler follow this one
      // in the log.
      m_log.push_back(event);
      // Without a document the query gives null, and the handler is still called, so it must
      // accept a null document.
      ATL::CComQIPtr<Document> document(args[2].pdispVal);
      if (onExecute) onExecute(document, args[0].pboolVal);
      break;
    }
    case kOnReadInputs:
      EXPECT_EQ(3u, params->cArgs);
      EXPECT_EQ(VT_BSTR, args[1].vt);
      event.name = "read";
      event.hadDocument = args[2].pdispVal != nullptr;
      // Taking the counted length keeps any embedded NUL; a null string is recorded as empty.
      event.inputs = args[1].bstrVal ? std::wstring(args[1].bstrVal, SysStringLen(args[1].bstrVal)) : L"";
      m_log.push_back(event);
      break;
    case kOnWriteInputs:
      EXPECT_EQ(3u, params->cArgs);
      EXPECT_EQ(VT_BYREF | VT_BSTR, args[0].vt);
      // The sink overwrites this pointer without freeing it, so it must arrive null.
      EXPECT_EQ(nullptr, *args[0].pbstrVal);
      event.name = "write";
      event.hadDocument = args[2].pdispVal != nullptr;
      event.inputs = inputsToWrite;
      m_log.push_back(event);
      // With nothing to write the argument stays null. Otherwise the new string belongs to the
      // caller, which has to free it.
      if (!inputsToWrite.empty())
        *args[0].pbstrVal = SysAllocStringLen(inputsToWrite.data(), static_cast<UINT>(inputsToWrite.size()));
      break;
    case kOnTerminate:
      EXPECT_EQ(0u, params->cArgs);
      event.name = "terminate";
      m_log.push_back(event);
      break;
    default:
      ADD_FAILURE() << "unknown processor event " << dispid;
      return DISP_E_MEMBERNOTFOUND;
  }
  // Returned after the handler ran and the outputs were filled, so a test can combine a failing
  // result with outputs already written.
  return answer;
}

DefinitionSink::DefinitionSink() : FakeObject<IDispatch>({DIID_ChangeDefinitionSink}) {}

HRESULT DefinitionSink::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}
HRESULT DefinitionSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT DefinitionSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT DefinitionSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  EXPECT_EQ(kOnCreateChangeProcessor, dispid);
  EXPECT_EQ(2u, params->cArgs);
  EXPECT_EQ(VT_BYREF | VT_DISPATCH, params->rgvarg[0].vt);
  EXPECT_EQ(VT_DISPATCH, params->rgvarg[1].vt);
  ++calls;
  // The reference returned by makeProcessor passes to the caller as it is. With no callback set
  // the argument is left untouched.
  if (makeProcessor) *params->rgvarg[0].ppdispVal = makeProcessor();
  return answer;
}

// Documents.

FWxSceneDoc* SceneOf(Document* document) {
  // The support interface is released on return and the scene comes back as a plain pointer, so
  // the caller must keep the document open while using it.
  ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
  if (!document ||
      FAILED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))))
    return nullptr;
  FWxSceneDoc* scene = nullptr;
  support->GetSceneDoc(&scene);
  return scene;
}

RSeDatabase* DatabaseOf(Document* document) {
  FWxSceneDoc* scene = SceneOf(document);
  return scene ? scene->GetRSeDb() : nullptr;
}

// "?" means that no database was reached, while "-" means that the database has no such key, so a
// failing test shows which of the two happened.
std::string Value(Document* document, const std::wstring& key) {
  RSeDatabase* database = DatabaseOf(document);
  if (!database) return "?";
  std::optional<std::wstring> value = database->GetValue(key);
  return value ? QzText::ToUtf8(*value) : "-";
}

void Write(Document* document, const std::wstring& value, const std::wstring& key) {
  RSeDatabase* database = DatabaseOf(document);
  ASSERT_NE(nullptr, database);
  ASSERT_TRUE(database->SetValue(key, value).IsSuccess());
}

// The scene is used without a check, here and in SetModified, so both need a document that has
// one.
bool IsModified(Document* document) { return SceneOf(document)->IsModified(); }
void SetModified(Document* document, bool modified) { SceneOf(document)->SetModifiedFlag(modified); }

SAFEARRAY* Names(const std::vector<std::optional<std::wstring>>& names) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    // The elements of a new BSTR vector start as null, so skipping one is enough to leave a null
    // entry.
    if (!names[static_cast<size_t>(i)]) continue;
    BSTR name = SysAllocString(names[static_cast<size_t>(i)]->c_str());
    SafeArrayPutElement(array, &i, name);
    // SafeArrayPutElement stores its own copy of the string, so the local one is freed here.
    SysFreeString(name);
  }
  return array;
}

// Fixture.

void ProcessorFixture::SetUp() {
  ResetObjectDatabase();
  // The process id and the test name keep tests that run side by side in separate folders;
  // leftovers of an earlier run are removed first.
  m_folder = std::filesystem::temp_directory_path() /
             ("qz_changes_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(m_folder);
  std::filesystem::create_directories(m_folder);
  // The order here fixes the indices: Doc(0) is the bracket, Doc(1) the shaft and Doc(2) the
  // cover.
  for (const char* name : {"bracket.zpf", "shaft.zpf", "Cover.zpf"}) {
    RSeDocumentRecord record;
    record.documentType = 1;
    const std::wstring path = QzText::FromUtf8((m_folder / name).string());
    ASSERT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    m_paths.push_back(path);
  }
  ASSERT_EQ(S_OK, m_session.Start());
  // This comes after the session start because it uses the preferences object without checking
  // that it exists.
  SetTranscriptPath(m_folder / "session.ztr");
  // Attach takes over the reference returned by Create without adding another.
  m_app.Attach(QzTest::TestApplication::Create());

  ATL::CComPtr<Documents> documents;
  ASSERT_EQ(S_OK, m_app->get_Documents(&documents));
  for (const std::wstring& path : m_paths) {
    ATL::CComPtr<Document> document;
    ATL::CComBSTR name(path.c_str());
    ASSERT_EQ(S_OK, documents->Open(name, VARIANT_FALSE, &document));
    m_docs.push_back(document);
  }

  ATL::CComPtr<ChangeManager> manager;
  ASSERT_EQ(S_OK, m_app->get_ChangeManager(&manager));
  ATL::CComPtr<ChangeDefinitions> definitions;
  ASSERT_EQ(S_OK, manager->Add(ATL::CComBSTR(kClientId), &definitions));
  ASSERT_EQ(S_OK, definitions->Add(ATL::CComBSTR(kCommand), ATL::CComBSTR(kDisplayName), &m_definition));
  ASSERT_EQ(S_OK, QzTest::Advise(m_definition, DIID_ChangeDefinitionSink, m_definitionSink.Unknown(), &m_definitionCookie));
  // Detach gives up the smart pointer's reference without releasing it, so it can travel through
  // the sink to whoever raised the event.
  m_definitionSink.makeProcessor = [this]() -> IDispatch* {
    ATL::CComPtr<ChangeProcessorObject> processor = NewProcessor();
    return processor.Detach();
  };
  ASSERT_EQ(S_OK, m_app->get_TransactionManager(&m_tm));
  ResetObjectDatabase();
}

// This also runs when an assertion stopped SetUp halfway, hence the checks for a missing
// definition, application or preferences.
void ProcessorFixture::TearDown() {
  m_tm.Release();
  if (m_definition) {
    // The sink is disconnected before the definition is deleted, so it is no longer attached when
    // the definition goes.
    QzTest::Unadvise(m_definition, DIID_ChangeDefinitionSink, m_definitionCookie);
    m_definition->Delete();
    m_definition.Release();
  }
  // The fixture's own document references go first, so it holds none when the documents are
  // closed.
  m_docs.clear();
  if (m_app) {
    ATL::CComPtr<Documents> documents;
    if (SUCCEEDED(m_app->get_Documents(&documents))) documents->CloseAll(VARIANT_FALSE);
  }
  m_app.Release();
  // The preferences are shared by the process, so the path is cleared to keep later code from
  // using the folder removed below.
  if (SVxUtil::GetPreferences()) SVxUtil::GetPreferences()->transcript.path.clear();
  m_session.Stop();
  ResetObjectDatabase();
  std::filesystem::remove_all(m_folder);
}

ProcessorSink* ProcessorFixture::Connect(ChangeProcessorObject* processor) {
  // The cookie is not kept and the fixture never disconnects these sinks, so m_sinks must own them
  // until the fixture goes. Holding them by pointer also keeps their addresses stable when the
  // vector grows.
  m_sinks.push_back(std::make_unique<ProcessorSink>(m_events));
  ProcessorSink* sink = m_sinks.back().get();
  // This is a default that a test may replace through the returned sink; with no document it
  // changes nothing.
  sink->onExecute = [](Document* document, VARIANT_BOOL*) {
    if (document) Write(document, L"changed");
  };
  DWORD cookie = 0;
  EXPECT_EQ(S_OK, QzTest::Advise(processor, DIID_ChangeProcessorSink, sink->Unknown(), &cookie));
  return sink;
}

ATL::CComPtr<ChangeProcessorObject> ProcessorFixture::NewProcessor(ProcessorSink** sink) {
  ATL::CComPtr<IDispatch> made;
  EXPECT_EQ(S_OK, m_definition->CreateChangeProcessor(&made));
  ATL::CComQIPtr<ChangeProcessorObject> processor(made);
  EXPECT_TRUE(processor);
  ProcessorSink* connected = Connect(processor);
  // The sink stays owned by the fixture, so the pointer handed out must not be deleted by the
  // caller.
  if (sink) *sink = connected;
  return ATL::CComPtr<ChangeProcessorObject>(processor.p);
}

void ProcessorFixture::SetTranscriptPath(const std::filesystem::path& path) {
  m_transcript = QzText::FromUtf8(path.string());
  // The fixture's copy and the preference are set together so that TranscriptLines reads the file
  // that the preference names.
  SVxUtil::GetPreferences()->transcript.path = m_transcript;
}

void ProcessorFixture::TranscriptOn(bool on) { SVxApp::Get()->SetTranscriptingOn(on); }

std::vector<std::string> ProcessorFixture::TranscriptLines() const {
  std::ifstream in(std::filesystem::path(QzText::ToUtf8(m_transcript)), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text ended by a newline counts as a line: "A\nB\nC" gives A and B, and the unfinished C
  // is dropped. A file that is absent gives no lines at all.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // The first line is removed only when it really is the header, so a file without one keeps all
  // its records.
  if (!lines.empty() && lines.front() == FWxTranscriptMgr::kHeader) lines.erase(lines.begin());
  return lines;
}

// The path is an argument of its own, so a test can replay a file other than the one set as the
// current transcript.
UTxResult ProcessorFixture::Replay(const std::filesystem::path& path) {
  return SVxUtil::GetTranscriptMgr()->ReplayTranscript(QzText::FromUtf8(path.string()), false);
}

}  // namespace QzChangeTest
