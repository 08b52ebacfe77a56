// A client's session by name: the test Application over the framework in server mode opens a part
// and an assembly from files, changes visibility and reads the sub type, all late-bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <filesystem>
#include <string>

#include "fwxdocsubtype.h"
#include "pandelimodule.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "rsetxnmgr.h"
#include "svxapp.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::ByName;

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("qz_peritems_" + std::to_string(getpid()));
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    m_app.Attach(QzTest::TestApplication::Create());
  }
  void TearDown() override {
    CComPtr<Documents> documents;
    if (m_app && SUCCEEDED(m_app->get_Documents(&documents))) documents->CloseAll(VARIANT_FALSE);
    documents.Release();
    m_app.Release();
    SVxApp::TerminateServer();
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
    DllUnregisterServer();
    CoUninitialize();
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
    return document.vt == VT_DISPATCH ? CComPtr<IDispatch>(document.pdispVal) : nullptr;
  }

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

  std::filesystem::path m_folder;
  CComPtr<TalmarisServerObject> m_app;
};

TEST_F(Session, VisibilityAndSubTypeByName) {
  CComPtr<IDispatch> part = Open("plate.zpf", 1);
  CComPtr<IDispatch> assembly = Open("frame.zaf", 2);
  ASSERT_TRUE(part && assembly);

  CComPtr<IDispatch> visibility = Property(part, L"ObjectVisibility");
  ASSERT_TRUE(visibility);
  EXPECT_EQ(CComVariant(true), Read(visibility, L"WorkFeatureType1"));
  ASSERT_EQ(S_OK, ByName(visibility, L"WorkFeatureType1", DISPATCH_PROPERTYPUT, {CComVariant(false)}));
  EXPECT_EQ(CComVariant(false), Read(visibility, L"WorkFeatureType1"));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(CComVariant(true), Read(visibility, L"WorkFeatureType1"));
  // Weld types belong to assemblies.
  EXPECT_EQ(E_FAIL, ByName(visibility, L"GlobalWeldType2", DISPATCH_PROPERTYPUT, {CComVariant(false)}));
  CComPtr<IDispatch> onAssembly = Property(assembly, L"ObjectVisibility");
  ASSERT_EQ(S_OK, ByName(onAssembly, L"GlobalWeldType2", DISPATCH_PROPERTYPUT, {CComVariant(false)}));
  EXPECT_EQ(CComVariant(false), Read(onAssembly, L"GlobalWeldType2"));
  EXPECT_EQ(CComVariant(0x03018600), Read(onAssembly, L"Type"));

  for (const auto& [document, type] : {std::pair{part, 1}, std::pair{assembly, 2}}) {
    CComPtr<IDispatch> subType = Property(document, L"DocumentSubType");
    ASSERT_TRUE(subType);
    LPOLESTR expected = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(FWxDocSubType::ForDocumentType(type)->GetCLSID(), &expected));
    EXPECT_EQ(CComVariant(expected), Read(subType, L"ClassIdString"));
    CoTaskMemFree(expected);
  }
  // Not built yet: the print manager.
  CComVariant printManager;
  EXPECT_EQ(E_NOTIMPL, ByName(part, L"PrintManager", DISPATCH_PROPERTYGET, {}, &printManager));
}

}  // namespace
