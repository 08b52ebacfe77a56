// A client's session by name: the test Application over the framework in server mode opens a part
// and an assembly from files, changes visibility, reads the sub type and spools a print job into a
// temporary folder, all late-bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include <string>

#include "fwxdocsubtype.h"
#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qzprinting.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_server.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "rsetxnmgr.h"
#include "svxapp.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::ByName;

// The test sees the application through IDispatch and names, while this fixture owns the
// surroundings: a scratch folder, the server session, the print component and registry entries for
// a printer. TearDown takes them down roughly in reverse, because the application object must be
// gone before the session that hosts it stops.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running side by side out of each other's
    // folder. An id can come round again, so leftovers under the same name are deleted before the
    // folder is created.
    m_folder = std::filesystem::temp_directory_path() / ("qz_peritems_" + std::to_string(getpid()));
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    ASSERT_EQ(S_OK, m_session.Start());
    // This setting belongs to the process and not to the fixture, so TearDown puts it back to 0.
    // Otherwise later tests in the same process would inherit server mode.
    QzControl::SetSetting("UTxUtil.Server", "1");
    m_printComponent = std::make_unique<QzPrinting::ClassObject>();
    ASSERT_EQ(S_OK, m_printComponent->Result());
    SetPrinterSetting(L"Software\\Talmaris\\StandIn\\Printers\\Office Laser", L"Driver", L"LaserDrv");
    SetPrinterSetting(L"Software\\Talmaris\\StandIn\\Printers", L"Default", L"Office Laser");
    SetPrinterSetting(L"Software\\Talmaris\\StandIn\\Printers", L"SpoolFolder",
                      QzText::FromUtf8((m_folder / "spool").string()));
    std::filesystem::create_directories(m_folder / "spool");
    // Attach takes over the reference that comes with the new object without adding one, so the
    // single Release in TearDown balances it.
    m_app.Attach(QzTest::TestApplication::Create());
  }
  // The return type is void because ASSERT_EQ returns from the function it stands in. A failed key
  // creation therefore ends this helper and is recorded as a failure, but SetUp itself carries on
  // with its next line.
  static void SetPrinterSetting(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr));
    // A REG_SZ value is stored with its terminating null, and its size is given in bytes. "Office
    // Laser" has 12 characters, so 13 * sizeof(wchar_t) bytes are written.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }
  void TearDown() override {
    CComPtr<Documents> documents;
    // m_app is still null when an assertion ended SetUp early, so it is tested before use.
    // Documents are closed while the application object is still held, and both references go
    // before the print component and the session.
    if (m_app && SUCCEEDED(m_app->get_Documents(&documents))) documents->CloseAll(VARIANT_FALSE);
    documents.Release();
    m_app.Release();
    m_printComponent.reset();
    QzControl::SetSetting("UTxUtil.Server", "0");
    // RegDeleteKeyW refuses a key that still has subkeys, so the printer's own key has to be
    // deleted before its parent.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\StandIn\\Printers\\Office Laser");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\StandIn\\Printers");
    m_session.Stop();
    // Transactions are reached through static calls and are not owned by the fixture. Whatever is
    // still open is aborted where that is possible, and the finished chain is cleared, so the next
    // test starts with nothing to undo.
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
    std::filesystem::remove_all(m_folder);
  }

  // Opens a new file of the type through Documents.Open by name.
  CComPtr<IDispatch> Open(const char* name, int documentType) {
    RSeDocumentRecord record;
    record.documentType = documentType;
    const std::wstring path = QzText::FromUtf8((m_folder / name).string());
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    CComVariant documents;
    EXPECT_EQ(S_OK, ByName(m_app, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
    CComVariant document;
    EXPECT_EQ(S_OK, ByName(documents.pdispVal, L"Open", DISPATCH_METHOD, {CComVariant(path.c_str())}, &document));
    // The CComPtr built here adds its own reference, so the result survives when the local variant
    // is cleared on return. A result of another variant type becomes null, which callers have to
    // test for.
    return document.vt == VT_DISPATCH ? CComPtr<IDispatch>(document.pdispVal) : nullptr;
  }

  // Works like the end of Open: a property that doesn't hold an object gives null, and the
  // returned pointer carries its own reference.
  static CComPtr<IDispatch> Property(IDispatch* object, const wchar_t* name) {
    CComVariant value;
    EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET, {}, &value));
    return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : nullptr;
  }
  static CComVariant Read(IDispatch* object, const wchar_t* name) {
    CComVariant value;
    EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET, {}, &value));
    return value;
  }

  QzTest::ServerSession m_session;
  std::filesystem::path m_folder;
  std::unique_ptr<QzPrinting::ClassObject> m_printComponent;
  CComPtr<TalmarisServerObject> m_app;
};

TEST_F(Session, VisibilitySubTypeAndPrintingByName) {
  // The number is the document type written to the file's record: 1 makes a part, 2 an assembly.
  // The same numbers pick the expected sub type further down.
  CComPtr<IDispatch> part = Open("plate.zpf", 1);
  CComPtr<IDispatch> assembly = Open("frame.zaf", 2);
  ASSERT_TRUE(part && assembly);

  CComPtr<IDispatch> visibility = Property(part, L"ObjectVisibility");
  ASSERT_TRUE(visibility);
  EXPECT_EQ(CComVariant(true), Read(visibility, L"WorkFeatureType1"));
  ASSERT_EQ(S_OK, ByName(visibility, L"WorkFeatureType1", DISPATCH_PROPERTYPUT, {CComVariant(false)}));
  EXPECT_EQ(CComVariant(false), Read(visibility, L"WorkFeatureType1"));
  // Undoing one transaction is enough to bring the old value back, so the late-bound put was
  // recorded as a single undoable step.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(CComVariant(true), Read(visibility, L"WorkFeatureType1"));
  // Weld types belong to assemblies.
  EXPECT_EQ(E_FAIL, ByName(visibility, L"GlobalWeldType2", DISPATCH_PROPERTYPUT, {CComVariant(false)}));
  CComPtr<IDispatch> onAssembly = Property(assembly, L"ObjectVisibility");
  // This is the same put that just failed on the part, which ties the failure to the document type
  // and not to the name or the argument.
  ASSERT_EQ(S_OK, ByName(onAssembly, L"GlobalWeldType2", DISPATCH_PROPERTYPUT, {CComVariant(false)}));
  EXPECT_EQ(CComVariant(false), Read(onAssembly, L"GlobalWeldType2"));
  EXPECT_EQ(CComVariant(0x03018600), Read(onAssembly, L"Type"));

  for (const auto& [document, type] : {std::pair{part, 1}, std::pair{assembly, 2}}) {
    CComPtr<IDispatch> subType = Property(document, L"DocumentSubType");
    ASSERT_TRUE(subType);
    LPOLESTR expected = nullptr;
    // StringFromCLSID allocates the text, so it has to be freed with CoTaskMemFree. The comparison
    // variant makes its own copy, which is why the free can follow straight after it.
    ASSERT_EQ(S_OK, StringFromCLSID(FWxDocSubType::ForDocumentType(type)->GetCLSID(), &expected));
    EXPECT_EQ(CComVariant(expected), Read(subType, L"ClassIdString"));
    CoTaskMemFree(expected);
  }
  // The server's print manager spools through the print component.
  CComPtr<IDispatch> printManager = Property(part, L"PrintManager");
  ASSERT_TRUE(printManager);
  ASSERT_EQ(S_OK, ByName(printManager, L"NumberOfCopies", DISPATCH_PROPERTYPUT, {CComVariant(2)}));
  EXPECT_EQ(CComVariant(L"Office Laser"), Read(printManager, L"PrinterName"));
  ASSERT_EQ(S_OK, ByName(printManager, L"RunDocumentOperation", DISPATCH_METHOD, {}));
  std::vector<std::string> jobs;
  // Each file in the spool folder is read whole as one job. The folder was created empty for this
  // test, so the expected count of 1 also rules out one file per copy.
  for (const auto& entry : std::filesystem::directory_iterator(m_folder / "spool")) {
    std::ifstream file(entry.path());
    jobs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(1u, jobs.size());
  // The newline in the searched text pins the end of the value. "copies=2\n" would not match a
  // line such as copies=20.
  EXPECT_NE(std::string::npos, jobs[0].find("document=" + (m_folder / "plate.zpf").string() + "\n"));
  EXPECT_NE(std::string::npos, jobs[0].find("copies=2\n"));
}

}  // namespace
