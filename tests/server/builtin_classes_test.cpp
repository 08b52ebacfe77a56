// The platform's own classes are served in any process, as the system's are on Windows: no test
// scope registers them here. The headless server reads an add-in journal with that DOM.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fwxaddins.h>
#include <qzmsxml.h>
#include <qzprintcomponent.h>
#include <qztext.h>

#include "qztest_fakes.h"
#include "server_fixture.h"

namespace {

// Initialises COM and nothing else, so a class that can be created in these tests owes nothing to
// a registration made by the fixture.
class NoScopeProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(NoScopeProcess, MakesTheDomAndThePrintComponent) {
  {
    // The smart pointers live in this block so that their references are gone before the live
    // counts are compared with zero below.
    ATL::CComPtr<IXMLDOMDocument> document;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                     reinterpret_cast<void**>(&document.p)));
    EXPECT_EQ(1, QzControl::Live("xmldom.objects"));
    ATL::CComPtr<IQzPrintComponent> component;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QzPrintComponent, nullptr, CLSCTX_INPROC_SERVER, IID_IQzPrintComponent,
                                     reinterpret_cast<void**>(&component.p)));
    EXPECT_EQ(1, QzControl::Live("printing.objects"));
    ATL::CComPtr<IQzPrintInterface> print;
    EXPECT_EQ(S_OK, component->GetPrintInterface(IID_IQzPrintInterface, reinterpret_cast<void**>(&print.p)));
    EXPECT_NE(nullptr, print.p);
  }
  EXPECT_EQ(0, QzControl::Live("xmldom.objects"));
  EXPECT_EQ(0, QzControl::Live("printing.objects"));
  // The class objects are the process's own: a class factory comes for each, the same one each time.
  for (const CLSID* clsid : {&CLSID_DOMDocument60, &CLSID_QzPrintComponent}) {
    IClassFactory* first = nullptr;
    IClassFactory* second = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&second)));
    // Equal pointers show that the second request did not build a new factory. Each request still
    // added a reference, hence the two releases.
    EXPECT_EQ(first, second);
    first->Release();
    second->Release();
  }
}

// A plain TEST with no fixture, because COM must not be initialised on this thread. It relies on
// earlier tests having matched each CoInitializeEx with a CoUninitialize.
TEST(NoComProcess, StillRefusesWithoutCom) {
  // The non-null start value proves that the failing call clears the out pointer.
  IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(CO_E_NOTINITIALIZED,
            CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)));
  EXPECT_EQ(nullptr, object);
}

// {0A1B2C3D-2222-4A4A-8B8B-00000000000A}: the add-in the journal names.
constexpr CLSID kAddIn = {0x0A1B2C3D, 0x2222, 0x4A4A, {0x8B, 0x8B, 0, 0, 0, 0, 0, 0x0A}};

// An add-in's automation object whose "ReplayJournal" keeps the record it is given.
class JournalAddIn : public QzTest::FakeObject<IDispatch> {
 public:
  std::wstring record;
  int calls = 0;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Knows a single name, asked for alone, and gives it id 7, the id Invoke looks for. A different
  // name, or several at once, gets DISPID_UNKNOWN and an error.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    const bool known = count == 1 && std::wstring(names[0]) == L"ReplayJournal";
    ids[0] = known ? 7 : DISPID_UNKNOWN;
    return known ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Counts each Invoke, whatever its id or arguments, so a stray call shows up in the total even
    // though it leaves the record alone.
    ++calls;
    // The record is taken only from a lone BSTR argument. The null check matters because a null
    // BSTR is a legal empty string to COM, but assigning a null pointer to a std::wstring is
    // undefined.
    if (id == 7 && params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR && params->rgvarg[0].bstrVal)
      record = params->rgvarg[0].bstrVal;
    return S_OK;
  }
};

class HeadlessReplay : public QzServerTest::ServerProcess {
 protected:
  // The add-in list is emptied first, while addIn_ still exists, since members are destroyed only
  // after TearDown. The folder goes last; remove_all accepts one that was never created.
  void TearDown() override {
    FWxAddIns::Clear();
    QzServerTest::ServerProcess::TearDown();
    std::filesystem::remove_all(folder_);
  }
  // The process id keeps test programs running at the same time out of each other's folder.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("qz_headless_replay_" + std::to_string(getpid()));
  JournalAddIn addIn_;  // outlives the add-in list, which holds it until TearDown
};

TEST_F(HeadlessReplay, ReplaysAJournalToTheActiveAddIn) {
  // Exactly the 38 characters of a braced GUID and the terminator.
  wchar_t id[39] = {};
  StringFromGUID2(kAddIn, id, 39);
  std::filesystem::create_directories(folder_);
  const std::filesystem::path journal = folder_ / "recorded.jtc";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the server opens it. Binary mode keeps the line ends as written.
  std::ofstream(journal, std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<Journal version=\"1\"><Header/><AddIn Id=\"" << QzText::ToUtf8(id)
      << "\"><Step n=\"1\">a &amp; b</Step></AddIn></Journal>\n";
  ASSERT_EQ(S_OK, FWxAddIns::Register(kAddIn, true, &addIn_));

  ATL::CComPtr<IDispatch> app = NewServer();
  ASSERT_NE(nullptr, app.p);
  const std::wstring path = QzText::FromUtf8(journal.string());
  EXPECT_EQ(S_OK, QzServerTest::ByName(app, L"_ReplayTranscript", DISPATCH_METHOD, {ATL::CComVariant(path.c_str())}));
  // One Invoke for the whole AddIn element, not one for each step inside it.
  EXPECT_EQ(1, addIn_.calls);
  // The text is still escaped: the add-in receives the journal's XML, where "a &amp; b" stands as
  // written, and not the decoded "a & b". On failure the whole record is printed.
  EXPECT_NE(std::wstring::npos, addIn_.record.find(L"a &amp; b")) << QzText::ToUtf8(addIn_.record);
}

}  // namespace
