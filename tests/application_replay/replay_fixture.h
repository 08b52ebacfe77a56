// What the replay tests share: COM with the components and the DOM class object, a test
// Application over a framework application, a recording user-interface factory, a folder of its
// own, add-ins whose automation object records the journal calls, and a client context.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <fwxaddins.h>
#include <fwxchangerequest.h>
#include <fwxapiopenscopes.h>
#include <fwxpreferences.h>
#include <fwxreplaypreferences.h>
#include <fwxtranscriptmgr.h>
#include <qzcomponents.h>
#include <qzcontrol.h>
#include <qztext.h>
#include <qzxmldom.h>
#include <svxapp.h>
#include <svxutil.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qztest_application.h"
#include "qztest_fakes.h"
#include "qztest_uipvtfactory.h"

namespace QzReplayTest {

// {0A1B2C3D-1111-4A4A-8B8B-00000000000A} and friends: the add-ins the tests register.
inline constexpr CLSID kAddInA = {0x0A1B2C3D, 0x1111, 0x4A4A, {0x8B, 0x8B, 0, 0, 0, 0, 0, 0x0A}};
// The three ids differ in their last byte only, so a comparison that stops short of the end would
// confuse them.
inline constexpr CLSID kAddInB = {0x0A1B2C3D, 0x1111, 0x4A4A, {0x8B, 0x8B, 0, 0, 0, 0, 0, 0x0B}};
inline constexpr CLSID kAddInC = {0x0A1B2C3D, 0x1111, 0x4A4A, {0x8B, 0x8B, 0, 0, 0, 0, 0, 0x0C}};

inline std::wstring GuidText(const CLSID& clsid) {
  // The text form has 38 characters: 32 hex digits, 4 hyphens and 2 braces. With the closing null
  // that makes 39.
  wchar_t text[39] = {};
  StringFromGUID2(clsid, text, 39);
  return text;
}
inline std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An add-in's automation object: "ReplayJournal" (unless offered is false) records how it was
// looked up and called, and answers result.
class JournalAutomation : public QzTest::FakeObject<IDispatch> {
 public:
  struct Lookup {
    IID riid;
    LCID lcid;
    UINT count;
    std::wstring name;
  };
  struct Call {
    DISPID id;
    IID riid;
    LCID lcid;
    WORD flags;
    // Copies, since the caller's argument array need not outlive the call. They stay in the order
    // of rgvarg, where Automation puts the last argument first.
    std::vector<ATL::CComVariant> args;
    UINT named;
    // Whether the caller passed each pointer; the pointers themselves would mean nothing after the
    // call.
    bool result, exception, argError;
    bool suppressing;  // the framework's transcript error reports were suppressed during the call
  };
  bool offered = true;
  HRESULT result = S_OK;
  std::vector<Lookup> lookups;
  std::vector<Call> calls;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    // Recorded before the decision, so a refused lookup shows up too. With a count of 0 names is
    // not read.
    lookups.push_back({riid, lcid, count, count ? names[0] : L""});
    // The count is tested before names[0] is read, and the name must match in case as well.
    if (!offered || count != 1 || std::wstring(names[0]) != L"ReplayJournal") {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* out,
                                   EXCEPINFO* exception, UINT* argError) override {
    // The suppression state has to be taken here, inside the call, because the tests expect it to
    // be off again once the replay returns. Without an SVxApp it counts as not suppressed.
    Call call{id, riid, lcid, flags, {}, params ? params->cNamedArgs : 0, out != nullptr, exception != nullptr,
              argError != nullptr, SVxApp::Get() && SVxApp::Get()->SuppressTranscriptErrors()};
    for (UINT k = 0; params && k < params->cArgs; ++k) call.args.emplace_back(params->rgvarg[k]);
    calls.push_back(std::move(call));
    return result;
  }
  // The record of the only call; empty when there was none.
  std::wstring Record() const {
    // Two calls, a second argument or another variant type also give an empty text, so a test that
    // parses the record fails instead of reading the wrong one. A null BSTR is a valid empty
    // string and is read as such.
    if (calls.size() != 1 || calls[0].args.size() != 1 || calls[0].args[0].vt != VT_BSTR) return {};
    return calls[0].args[0].bstrVal ? calls[0].args[0].bstrVal : L"";
  }
};

// The user interface's context: the framework's own command-file run, nothing else.
class TestClientContext : public FWxSVxClientContext {
 public:
  void BeforeApiDocumentOpen() override {}
  void BeforeApiCloseAll() override {}
  void AfterCloseUnreferenced() override {}
  bool IsPumpingMessages() override { return false; }
  void SetPumpingMessages(bool) override {}
};

// A request outside any transaction whose run does what the test says.
class InsideRequest : public FWxNoTxnRequest {
 public:
  explicit InsideRequest(std::function<void()> body) : FWxNoTxnRequest(2), m_body(std::move(body)) {}
  // Reports success whatever the body does, so a body must pass its findings out through what it
  // captures.
  UTxResult _Execute(FWxSceneDoc*) override {
    m_body();
    return UTxResult::Success();
  }

 private:
  std::function<void()> m_body;
};

// Builds the environment in the order its parts depend on each other and takes it down in reverse:
// COM, the class objects, the server object and SVxApp. State that belongs to the process, such as
// preferences, the environment variable and the add-in list, is reset in TearDown so that the next
// test starts without it.
class ReplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    classObjects_ = new QzComponents::ClassObjects;
    ASSERT_EQ(S_OK, classObjects_->Result());
    dom_ = new QzXmlDom::ClassObject;
    ASSERT_EQ(S_OK, dom_->Result());
    server_ = QzTest::TestApplication::Create();
    app_ = SVxApp::Create();
    ASSERT_NE(nullptr, app_);
    // The process id and the test's name keep runs side by side apart, as in
    // qz_replay_4242_WithoutTheDomTheCreationFailureIsReturned. Leftovers of an earlier run with
    // the same id are removed first.
    folder_ = std::filesystem::temp_directory_path() /
              ("qz_replay_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    SVxUtil::GetPreferences()->transcript.path = Wide(folder_ / "recorded.txt");
    unsetenv("TALMARIS_NO_ERROR_DIALOG");
    ui_.Install();
  }
  void TearDown() override {
    ui_.Uninstall();
    FWxSVxClientContext::Set(nullptr);
    FWxAddIns::Clear();
    FWxReplayPreferences::SetAddInEquivalenceFilePath(L"");
    unsetenv("TALMARIS_NO_ERROR_DIALOG");
    SVxUtil::GetPreferences()->transcript.path.clear();
    // server_ is still null when an assertion ended SetUp early; TearDown runs even then.
    if (server_) {
      // The fixture holds the last reference, so a count above 0 means that a test or the replay
      // kept one. This comes before SVxApp is destroyed.
      EXPECT_EQ(0u, server_->Release());
    }
    server_ = nullptr;
    SVxApp::Destroy();
    delete dom_;
    delete classObjects_;
    CoUninitialize();
    std::filesystem::remove_all(folder_);
    for (JournalAutomation* automation : {&addInA_, &addInB_, &addInC_}) {
      // The one remaining reference is the fixture's own. The check has to follow FWxAddIns::Clear
      // and the end of the application, which may hold references until then.
      EXPECT_EQ(1u, automation->Refs()) << "a reference on an add-in's automation object was kept";
    }
  }

  CQzApplicationBase& App() { return *QzTest::TestApplication::From(server_); }
  HRESULT Replay(const std::wstring& path) { return App()._ReplayTranscript(ATL::CComBSTR(path.c_str())); }
  HRESULT Replay(const std::filesystem::path& path) { return Replay(Wide(path)); }

  static std::wstring Wide(const std::filesystem::path& path) { return QzText::FromUtf8(path.string()); }
  std::filesystem::path Write(const std::string& name, const std::string& content) {
    const std::filesystem::path path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    // Replaces a file of the same name. The stream is a temporary, closed at the end of this
    // statement, so the content is complete on disk before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A journal naming the add-in by the id text given.
  static std::string JournalText(const std::string& id) {
    // The id goes in unescaped. The entities and the mixed quotes check that the record keeps its
    // text when it is written out again, and the second AddIn lets a test see that the first one
    // is taken.
    return "<?xml version=\"1.0\"?>\n<Journal version=\"1\"><Header/><AddIn Id=\"" + id +
           "\" Kind=\"sketch\"><Step n=\"1\">a &amp; b &lt; c</Step><Step n=\"2\" text='say \"hi\"'/></AddIn>"
           "<AddIn Id=\"{00000000-0000-0000-0000-000000000000}\"/></Journal>\n";
  }
  static std::string Narrow(const std::wstring& text) { return QzText::ToUtf8(text); }

  void RegisterAddIns(bool activeA = true, bool activeB = true, bool activeC = true) {
    // A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_EQ(S_OK, FWxAddIns::Register(kAddInA, activeA, &addInA_));
    ASSERT_EQ(S_OK, FWxAddIns::Register(kAddInB, activeB, &addInB_));
    ASSERT_EQ(S_OK, FWxAddIns::Register(kAddInC, activeC, &addInC_));
  }
  int ReplayEnds() const {
    int ends = 0;
    // Position 15 is the call the tests take as the end of a replay; other recorded calls are not
    // counted.
    for (const auto& call : ui_.Calls()) ends += call.position == 15 ? 1 : 0;
    return ends;
  }

  // Owned by the fixture: created in SetUp with one reference, which TearDown releases.
  TalmarisServerObject* server_ = nullptr;
  SVxApp* app_ = nullptr;
  QzComponents::ClassObjects* classObjects_ = nullptr;
  QzXmlDom::ClassObject* dom_ = nullptr;
  QzTest::RecordingUIPvtFactory ui_;
  std::filesystem::path folder_;
  // Members rather than heap objects, so tests can read the recorded calls after the add-in list
  // has been cleared.
  JournalAutomation addInA_, addInB_, addInC_;
};

}  // namespace QzReplayTest
