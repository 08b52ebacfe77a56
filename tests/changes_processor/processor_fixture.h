// What the change processor tests share: the framework in server mode with the library's private
// factory, the test Application, three part documents opened from files, a temporary transcript
// file, and an add-in made of recording sinks: one on a change definition (making processors when a
// record is replayed) and one per processor (the four processor events).
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qztest_fakes.h"
#include "qztest_server.h"
#include "utxresult.h"

class FWxSceneDoc;
class RSeDatabase;

namespace QzChangeTest {

// One processor event as the sink saw it.
struct Event {
  std::string name;           // "execute", "read", "write", "terminate"
  bool hadDocument = false;   // the Document argument was an object
  std::wstring inputs;        // read: the inputs given; write: what the sink answered
};

// A ChangeProcessorSink by DISPIDs only. Each event is recorded into the shared log, then its
// handler (if set) runs.
class ProcessorSink : public QzTest::FakeObject<IDispatch> {
 public:
  explicit ProcessorSink(std::vector<Event>& log);

  // execute: the document (may be null) and the succeeded flag to set.
  std::function<void(Document*, VARIANT_BOOL*)> onExecute;
  // The inputs text answered to the write-inputs event (nothing written when empty).
  std::wstring inputsToWrite;
  // The result every event answers.
  HRESULT answer = S_OK;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

 private:
  std::vector<Event>& m_log;
};

// A ChangeDefinitionSink: on the definition's event it answers with makeProcessor's processor
// (null: answers nothing), the reference handed over through the out argument.
class DefinitionSink : public QzTest::FakeObject<IDispatch> {
 public:
  DefinitionSink();
  std::function<IDispatch*()> makeProcessor;
  HRESULT answer = S_OK;
  int calls = 0;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;
};

// The scene document of an API document; null without one.
FWxSceneDoc* SceneOf(Document* document);
RSeDatabase* DatabaseOf(Document* document);
// The value the add-in's changes write under key, "-" when there is none.
std::string Value(Document* document, const std::wstring& key = L"k");
void Write(Document* document, const std::wstring& value, const std::wstring& key = L"k");
bool IsModified(Document* document);
void SetModified(Document* document, bool modified);

// A one-dimensional BSTR array of the names (a null entry for nullopt); the caller destroys it.
SAFEARRAY* Names(const std::vector<std::optional<std::wstring>>& names);

class ProcessorFixture : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kClientId = L"{AD1D0000-0000-4000-8000-000000000001}";
  static constexpr const wchar_t* kCommand = L"MoveHole";
  static constexpr const wchar_t* kDisplayName = L"Move Hole";

  void SetUp() override;
  void TearDown() override;

  TalmarisServerObject* App() const { return m_app.p; }
  Document* Doc(size_t i = 0) const { return m_docs[i].p; }
  const std::wstring& Path(size_t i = 0) const { return m_paths[i]; }
  ChangeDefinitionObject* Definition() const { return m_definition.p; }
  TransactionManager* Tm() const { return m_tm.p; }

  // A new processor of the definition with a new sink connected to it (kept by the fixture until
  // TearDown). The sink's default execute writes "changed" under "k".
  ATL::CComPtr<ChangeProcessorObject> NewProcessor(ProcessorSink** sink = nullptr);
  // Connects a new sink to the processor.
  ProcessorSink* Connect(ChangeProcessorObject* processor);

  // The transcript file and its record lines (header and empty last part dropped).
  const std::wstring& TranscriptPath() const { return m_transcript; }
  std::vector<std::string> TranscriptLines() const;
  void SetTranscriptPath(const std::filesystem::path& path);
  void TranscriptOn(bool on);
  // The framework's replay of a transcript file; the change manager's definition sink answers.
  UTxResult Replay(const std::filesystem::path& path);
  // The definition's sink: makes processors with a new connected sink each (kept).
  DefinitionSink& Replayer() { return m_definitionSink; }

  std::filesystem::path m_folder;
  std::vector<Event> m_events;
  std::vector<std::unique_ptr<ProcessorSink>> m_sinks;

 private:
  QzTest::ServerSession m_session;
  ATL::CComPtr<TalmarisServerObject> m_app;
  std::vector<ATL::CComPtr<Document>> m_docs;
  std::vector<std::wstring> m_paths;
  ATL::CComPtr<ChangeDefinitionObject> m_definition;
  ATL::CComPtr<TransactionManager> m_tm;
  DefinitionSink m_definitionSink;
  DWORD m_definitionCookie = 0;
  std::wstring m_transcript;
};

}  // namespace QzChangeTest
