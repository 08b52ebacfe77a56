// A document's new asset as a real document change through the server Application: added to an
// opened part, undone and redone by the transaction manager, saved with the part when it closes,
// and there again when the file is opened once more.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <filesystem>
#include <string>

#include <QzTalmaris.h>

#include "qzcomponents.h"
#include "qztest_application.h"
#include "qztest_assets.h"
#include "qztest_byname.h"
#include "qztest_server.h"
#include "qztext.h"
#include "rsedocumentfile.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::ByName;

// These tests work as an Automation client would, reaching the document, its assets and their
// values by member name. SetUp writes a bare part file, starts the session, the class objects and
// the Application in that order, and keeps the Documents collection. Each test opens the part,
// changes its assets, closes it and opens it again to see what was kept. TearDown closes the
// documents while the Application is still alive and then takes things down in reverse order.
class DocumentAssetsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("qz_assets_file_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    path_ = QzText::FromUtf8((folder_ / "bracket.zpf").string());
    // Only the document type is set, so the part starts without assets and the first count in each
    // test is 0.
    RSeDocumentRecord record;
    record.documentType = 1;
    ASSERT_EQ(S_OK, RSeDocumentFile::Write(path_, record));
    ASSERT_EQ(S_OK, session_.Start());
    classObjects_ = std::make_unique<QzComponents::ClassObjects>();
    ASSERT_EQ(S_OK, classObjects_->Result());
    // Attach takes over the reference that Create returns. A plain assignment would add a second
    // one that nobody releases.
    server_.Attach(QzTest::TestApplication::Create());
    app_ = server_;
    ASSERT_TRUE(app_);
    CComVariant documents;
    ASSERT_EQ(S_OK, ByName(app_, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
    documents_ = documents.pdispVal;
  }
  void TearDown() override {
    // The check covers a SetUp that stopped before it had the collection, since TearDown runs in
    // that case too.
    if (documents_) ByName(documents_, L"CloseAll", DISPATCH_METHOD, {CComVariant(true)}, nullptr);
    documents_.Release();
    app_.Release();
    server_.Release();
    classObjects_.reset();
    session_.Stop();
    std::error_code ec;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // break the teardown.
    std::filesystem::remove_all(folder_, ec);
  }
  CComPtr<IDispatch> Open() {
    CComVariant opened;
    EXPECT_EQ(S_OK, ByName(documents_, L"Open", DISPATCH_METHOD, {CComVariant(path_.c_str())}, &opened));
    return opened.vt == VT_DISPATCH ? CComPtr<IDispatch>(opened.pdispVal) : nullptr;
  }
  // The part's assets collection and its count.
  static CComPtr<IDispatch> AssetsOf(IDispatch* part, LONG count) {
    CComVariant assets = Get(part, L"Assets");
    if (assets.vt != VT_DISPATCH) {
      // ADD_FAILURE is used because the ASSERT macros return without a value and so do not compile
      // in a function that returns one.
      ADD_FAILURE() << "no Assets";
      return nullptr;
    }
    EXPECT_EQ(CComVariant(count), Get(assets.pdispVal, L"Count"));
    return CComPtr<IDispatch>(assets.pdispVal);
  }
  static CComVariant Get(IDispatch* object, const wchar_t* name) {
    CComVariant value;
    // A failure is recorded but does not stop the test, and the variant may then be empty. Callers
    // therefore check its type before they use the pointer in it.
    EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET, {}, &value)) << QzText::ToUtf8(name);
    return value;
  }

  QzTest::AssetScope scope_;
  QzTest::ServerSession session_;
  std::unique_ptr<QzComponents::ClassObjects> classObjects_;
  CComPtr<TalmarisServerObject> server_;
  CComPtr<IDispatch> app_;
  CComPtr<IDispatch> documents_;
  std::filesystem::path folder_;
  std::wstring path_;
};

TEST_F(DocumentAssetsFile, AnAddedAssetIsSavedWithItsPartAndReadBack) {
  std::wstring internalName;
  {
    // The block lets go of the part and its assets before the file is read and opened again, so
    // nothing below can be answered by an object from the first opening.
    CComPtr<IDispatch> part = Open();
    ASSERT_TRUE(part);
    CComPtr<IDispatch> assets = AssetsOf(part, 0);
    ASSERT_TRUE(assets);
    CComVariant made;
    ASSERT_EQ(S_OK, ByName(assets, L"Add", DISPATCH_METHOD,
                           {CComVariant(static_cast<LONG>(kAppearanceAssetType)), CComVariant(L"Metal"), CComVariant(),
                            CComVariant(L"Brushed")},
                           &made));
    ASSERT_EQ(VT_DISPATCH, made.vt);
    const CComVariant name = Get(made.pdispVal, L"Name");
    ASSERT_EQ(VT_BSTR, name.vt);
    internalName = name.bstrVal;
    EXPECT_FALSE(internalName.empty());
    // The transaction manager undoes and redoes it.
    CComVariant transactions = Get(app_, L"TransactionManager");
    ASSERT_EQ(VT_DISPATCH, transactions.vt);
    ASSERT_EQ(S_OK, ByName(transactions.pdispVal, L"UndoTransaction", DISPATCH_METHOD, {}, nullptr));
    // The collection fetched before the asset was added is asked again and follows the change: 1
    // after Add, 0 after the undo, 1 after the redo.
    EXPECT_EQ(CComVariant(0), Get(assets, L"Count"));
    ASSERT_EQ(S_OK, ByName(transactions.pdispVal, L"RedoTransaction", DISPATCH_METHOD, {}, nullptr));
    EXPECT_EQ(CComVariant(1), Get(assets, L"Count"));
    // Closing saves the changed part to its file.
    ASSERT_EQ(S_OK, ByName(part, L"Close", DISPATCH_METHOD, {CComVariant(false)}, nullptr));
  }
  RSeDocumentRecord saved;
  // Reads the file itself before the part is opened again, so a missing save is told apart from a
  // failed load.
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(path_, saved));
  EXPECT_NE(std::string::npos, saved.styles.find("Brushed")) << saved.styles;

  CComPtr<IDispatch> again = Open();
  ASSERT_TRUE(again);
  CComPtr<IDispatch> assets = AssetsOf(again, 1);
  ASSERT_TRUE(assets);
  CComVariant item;
  // The asset was added as Brushed and is found as brushed, so Item ignores case in display names.
  ASSERT_EQ(S_OK, ByName(assets, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"brushed")}, &item));
  ASSERT_EQ(VT_DISPATCH, item.vt);
  // The style keeps the internal name it was given when it was made.
  EXPECT_EQ(CComVariant(internalName.c_str()), Get(item.pdispVal, L"Name"));
  EXPECT_EQ(CComVariant(L"Brushed"), Get(item.pdispVal, L"DisplayName"));
}

TEST_F(DocumentAssetsFile, AValueChangedInAPartIsSavedAndReadBack) {
  {
    CComPtr<IDispatch> part = Open();
    ASSERT_TRUE(part);
    CComPtr<IDispatch> assets = AssetsOf(part, 0);
    ASSERT_TRUE(assets);
    CComVariant made;
    ASSERT_EQ(S_OK, ByName(assets, L"Add", DISPATCH_METHOD,
                           {CComVariant(static_cast<LONG>(kAppearanceAssetType)), CComVariant(L"Generic"),
                            CComVariant(), CComVariant(L"Satin")},
                           &made));
    ASSERT_EQ(VT_DISPATCH, made.vt);
    CComVariant gloss;
    ASSERT_EQ(S_OK, ByName(made.pdispVal, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"generic_glossiness")}, &gloss));
    ASSERT_EQ(VT_DISPATCH, gloss.vt);
    // 0.375 is 3/8 and exact in binary, so the value read back from the file can be compared for
    // equality.
    ASSERT_EQ(S_OK, ByName(gloss.pdispVal, L"Value", DISPATCH_PROPERTYPUT, {CComVariant(0.375)}));
    EXPECT_EQ(CComVariant(0.375), Get(gloss.pdispVal, L"Value"));
    ASSERT_EQ(S_OK, ByName(part, L"Close", DISPATCH_METHOD, {CComVariant(false)}, nullptr));
  }
  // A second load of the saved part, through a new Application.
  ByName(documents_, L"CloseAll", DISPATCH_METHOD, {CComVariant(true)}, nullptr);
  // All three references must go before a new Application is created, or the old one would stay
  // alive beside it.
  documents_.Release();
  app_.Release();
  server_.Release();
  server_.Attach(QzTest::TestApplication::Create());
  app_ = server_;
  CComVariant documents;
  ASSERT_EQ(S_OK, ByName(app_, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
  documents_ = documents.pdispVal;
  CComPtr<IDispatch> again = Open();
  ASSERT_TRUE(again);
  CComPtr<IDispatch> assets = AssetsOf(again, 1);
  ASSERT_TRUE(assets);
  CComVariant satin;
  ASSERT_EQ(S_OK, ByName(assets, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"Satin")}, &satin));
  ASSERT_EQ(VT_DISPATCH, satin.vt);
  CComVariant gloss;
  ASSERT_EQ(S_OK, ByName(satin.pdispVal, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"generic_glossiness")}, &gloss));
  ASSERT_EQ(VT_DISPATCH, gloss.vt);
  // The value has passed through the file and a new Application, so it cannot come from an object
  // left in memory by the first one.
  EXPECT_EQ(CComVariant(0.375), Get(gloss.pdispVal, L"Value"));
}

}  // namespace
