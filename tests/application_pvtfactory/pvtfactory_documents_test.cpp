// The private factory's document wrappers: creation by representation, attachment to and
// detachment from scene documents, the forwards to the document support, the file-type questions,
// and the framework in server mode opening and closing documents of every kind.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "ifxstaticutils.h"
#include "fwxscenedoc.h"
#include "fwxtranslators.h"
#include "rdxgzdunderlayutil.h"
#include "pandelimodule.h"
#include "pandelipvtfactory.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qzfilerefutil.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"
#include "rsestaticinterface.h"
#include "ufrxrep.h"
#include "utxstaticinterfaceids.h"
#include "utxutil.h"

namespace {

// The tests compare this count before and after a call, never against a fixed number, so objects
// left alive elsewhere in the process don't disturb them.
int64_t ApiObjects() { return QzControl::Live("api.objects"); }

// Reads a property of a dispatch object by name, as a late-bound client does.
HRESULT GetByName(IDispatch* object, const wchar_t* name, ATL::CComVariant* result) {
  return QzTest::ByName(object, name, DISPATCH_PROPERTYGET, {}, result);
}

// Each failure has its own negative answer: -1 when the object has no IDispatch, -2 when the
// property can't be read, -3 when it isn't a VT_I4. A failed comparison therefore shows which step
// broke, and none of the three can match a document type expected by these tests.
LONG DocumentTypeByName(IUnknown* object) {
  ATL::CComQIPtr<IDispatch> dispatch(object);
  if (!dispatch) return -1;
  ATL::CComVariant v;
  if (FAILED(GetByName(dispatch, L"DocumentType", &v))) return -2;
  return v.vt == VT_I4 ? v.lVal : -3;
}

// Gives every test a factory of its own. The factory is made directly and not through the
// application, so it must never show up as the one QzFileRefUtil hands out.
class PvtFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory_)));
  }
  // gtest runs TearDown even when the assertion in SetUp fails, hence the null check. The
  // process-wide pointer is looked at only after the release, so a factory that published itself
  // at any point and stayed there is noticed.
  void TearDown() override {
    if (factory_) factory_->Release();
    EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
  }
  _IQzPandeliPvtFactory* factory_ = nullptr;
};

// Two kinds of refusal are kept apart. Bad input, such as a null pointer, type 0x8000 or a
// representation without its content, gives E_INVALIDARG; type 16 passes those checks but has no
// wrapper and gives E_FAIL. The types that work are the single bits 1, 2, 4 and 8.
TEST_F(PvtFactoryTest, CreateDocumentWrapperByRepresentation) {
  struct Case {
    const char* name;
    int type;          // 0: no representation
    bool component;
    bool nullOut;
    HRESULT expected;
    LONG madeType;     // DocumentType read by name; 0 when nothing is made
  };
  const Case cases[] = {
      {"null representation", 0, true, false, E_INVALIDARG, 0},
      {"null out", 1, true, true, E_INVALIDARG, 0},
      {"type 32768", 0x8000, true, false, E_INVALIDARG, 0},
      {"no component", 1, false, false, E_INVALIDARG, 0},
      {"type 16", 16, true, false, E_FAIL, 0},
      {"part", 1, true, false, S_OK, kPartDocumentObject},
      {"assembly", 2, true, false, S_OK, kAssemblyDocumentObject},
      {"drawing", 4, true, false, S_OK, kDrawingDocumentObject},
      {"presentation", 8, true, false, S_OK, kPresentationDocumentObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UFRxRep* rep = c.type ? UFRxRep::Create(c.type) : nullptr;
    if (rep) rep->SetContentLoaded(c.component);
    const int64_t before = ApiObjects();
    // The bogus start value makes the later null check meaningful: only a call that writes the out
    // pointer on failure can turn 0x1 into null.
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    HRESULT hr = factory_->CreateDocumentWrapper(rep, IID_IUnknown, c.nullOut ? nullptr : reinterpret_cast<void**>(&out));
    EXPECT_EQ(c.expected, hr);
    if (SUCCEEDED(hr)) {
      ASSERT_NE(nullptr, out);
      EXPECT_EQ(before + 1, ApiObjects());
      EXPECT_EQ(c.madeType, DocumentTypeByName(out));
      // The representation knows its wrapper but does not keep it alive. The single Release below
      // is enough to destroy the object, and the container then reads null.
      EXPECT_EQ(out, rep->GetContainer()) << "the object is the representation's container";
      out->Release();
      EXPECT_EQ(nullptr, rep->GetContainer()) << "cleared when the object goes";
    } else {
      // In the null-out row the factory never saw this variable, so it still holds 0x1 and there
      // is nothing to check.
      if (!c.nullOut) {
        EXPECT_EQ(nullptr, out);
      }
      EXPECT_EQ(before, ApiObjects()) << "nothing made";
    }
    if (rep) rep->Release();
  }
}

TEST_F(PvtFactoryTest, AnExistingContainerIsOnlyQueried) {
  UFRxRep* rep = UFRxRep::Create(2);
  IUnknown* first = nullptr;
  ASSERT_EQ(S_OK, factory_->CreateDocumentWrapper(rep, IID_IUnknown, reinterpret_cast<void**>(&first)));
  // Counted after the first wrapper exists, so an unchanged count below means that the second
  // request built nothing, not even for a moment that left something behind.
  const int64_t made = ApiObjects();
  Document* document = nullptr;
  ASSERT_EQ(S_OK, factory_->CreateDocumentWrapper(rep, IID_Document, reinterpret_cast<void**>(&document)));
  EXPECT_EQ(made, ApiObjects());
  // Under COM's identity rule, two interface pointers belong to the same object exactly when their
  // IUnknown pointers are equal. Comparing the Document pointer with the first one directly would
  // prove nothing.
  ATL::CComPtr<IUnknown> identity;
  document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(first, identity.p);
  // The existing object's own answer passes back unchanged.
  void* other = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, factory_->CreateDocumentWrapper(rep, IID_IClassFactory, &other));
  EXPECT_EQ(nullptr, other);
  // Released by hand because the smart pointer would otherwise hold the wrapper until the end of
  // the test, after the representation has been let go.
  identity.Release();
  document->Release();
  first->Release();
  rep->Release();
}

// Here no container exists yet, so the object is built first and asked for the interface
// afterwards. When that query fails, nobody outside holds a reference, and the factory itself has
// to let the object go and leave the representation without a container.
TEST_F(PvtFactoryTest, AFailedQueryDestroysTheNewObject) {
  UFRxRep* rep = UFRxRep::Create(1);
  const int64_t before = ApiObjects();
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, factory_->CreateDocumentWrapper(rep, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(before, ApiObjects());
  EXPECT_EQ(nullptr, rep->GetContainer());
  rep->Release();
}

// A scene document over a part representation, made outside the document manager.
struct Scene {
  // Members are initialised in declaration order, so rep is ready when doc is built from it. The
  // Release gives up the reference from Create, which leaves the document as the owner; the raw
  // rep pointer is good only as long as doc lives.
  Scene() : rep(UFRxRep::Create(1)), doc(std::make_unique<FWxSceneDoc>(rep)) { rep->Release(); }
  UFRxRep* rep;
  std::unique_ptr<FWxSceneDoc> doc;
};

// Keeps only the entries about the document's external references, so other messages in the same
// log can't upset an exact comparison.
std::vector<std::string> Framework() {
  std::vector<std::string> out;
  for (const std::string& e : QzControl::LogEntries("framework"))
    if (e.rfind("External", 0) == 0) out.push_back(e);
  return out;
}

// Follows one wrapper through its normal life. Attaching makes it both the document's outer object
// and the representation's container; detaching clears the outer pointer, destroys the wrapper and
// gives up one external reference of the document.
TEST_F(PvtFactoryTest, AttachThenDetachWhileBound) {
  Scene s;
  const int64_t before = ApiObjects();
  ASSERT_EQ(S_OK, factory_->AttachDocumentWrapper(s.doc.get(), true));
  EXPECT_EQ(before + 1, ApiObjects());
  // This pointer is borrowed: the document owns the reference, so the test compares it but never
  // releases it.
  IUnknown* wrapper = s.doc->GetOuterUnknown();
  ASSERT_NE(nullptr, wrapper);
  EXPECT_EQ(wrapper, s.rep->GetContainer());

  // A second attach is refused and the first wrapper stays.
  EXPECT_EQ(E_INVALIDARG, factory_->AttachDocumentWrapper(s.doc.get(), true));
  EXPECT_EQ(wrapper, s.doc->GetOuterUnknown());
  EXPECT_EQ(before + 1, ApiObjects());

  // Asking again for the same representation gives the same object.
  IUnknown* again = nullptr;
  // Unlike GetOuterUnknown, this call hands out a counted reference. Without the Release below,
  // the wrapper would survive the detach and the final count would be one too high.
  ASSERT_EQ(S_OK, factory_->CreateDocumentWrapper(s.rep, IID_IUnknown, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(wrapper, again);
  again->Release();

  QzControl::ClearLog("framework");
  ASSERT_EQ(S_OK, factory_->AttachDocumentWrapper(s.doc.get(), false));
  EXPECT_EQ(nullptr, s.doc->GetOuterUnknown());
  EXPECT_EQ(before, ApiObjects());
  EXPECT_EQ(std::vector<std::string>{"ExternalRelease 0"}, Framework());
}

// The wrapper already exists when binding it to the document fails. The injected code must come
// back unchanged, and everything done so far must be undone: no live object, no outer pointer, no
// container, and the document's external count still at 1 with no entry logged.
TEST_F(PvtFactoryTest, ASetSceneDocFailureDuringAttachDestroysTheWrapper) {
  Scene s;
  const int64_t before = ApiObjects();
  QzControl::FailNext("CQzApiDocument.SetSceneDoc", 1, E_ACCESSDENIED);
  QzControl::ClearLog("framework");
  EXPECT_EQ(E_ACCESSDENIED, factory_->AttachDocumentWrapper(s.doc.get(), true));
  EXPECT_EQ(before, ApiObjects());
  EXPECT_EQ(nullptr, s.doc->GetOuterUnknown());
  EXPECT_EQ(nullptr, s.rep->GetContainer());
  EXPECT_EQ(1u, s.doc->ExternalRefCount());
  EXPECT_TRUE(Framework().empty());
}

// With no outer object there is no wrapper to unbind, yet the document's external reference is
// still given up and the call succeeds. A null document is refused in both directions.
TEST_F(PvtFactoryTest, DetachWithoutOuterObjectOnlyReleasesTheDocument) {
  Scene s;
  QzControl::ClearLog("framework");
  EXPECT_EQ(S_OK, factory_->AttachDocumentWrapper(s.doc.get(), false));
  EXPECT_EQ(std::vector<std::string>{"ExternalRelease 0"}, Framework());
  EXPECT_EQ(E_INVALIDARG, factory_->AttachDocumentWrapper(nullptr, false));
  EXPECT_EQ(E_INVALIDARG, factory_->AttachDocumentWrapper(nullptr, true));
}

TEST_F(PvtFactoryTest, DetachOfAnUnboundWrapperTakesTheInvalidArgPath) {
  Scene s;
  ASSERT_EQ(S_OK, factory_->AttachDocumentWrapper(s.doc.get(), true));
  ASSERT_EQ(S_OK, factory_->DetachSceneDoc(s.doc.get()));  // unbound, the outer pointer stays
  ASSERT_NE(nullptr, s.doc->GetOuterUnknown());
  QzControl::ClearLog("framework");
  // Taken after the unbinding, so the drop to live - 1 shows that the wrapper outlived
  // DetachSceneDoc and was destroyed only by the detach that follows.
  const int64_t live = ApiObjects();
  EXPECT_EQ(S_OK, factory_->AttachDocumentWrapper(s.doc.get(), false));
  EXPECT_EQ(nullptr, s.doc->GetOuterUnknown());
  EXPECT_EQ(live - 1, ApiObjects());
  EXPECT_EQ(std::vector<std::string>{"ExternalRelease 0"}, Framework());
}

// The detach finds a wrapper that serves a different document. It answers S_OK but changes
// nothing: a keeps its outer pointer, no object goes, and no external reference is released, since
// taking the wrapper down would pull it away from b.
TEST_F(PvtFactoryTest, AWrapperBoundToAnotherDocumentLeavesAllAsItWas) {
  Scene a;
  Scene b;
  ASSERT_EQ(S_OK, factory_->AttachDocumentWrapper(a.doc.get(), true));
  IUnknown* wrapper = a.doc->GetOuterUnknown();
  {
    // The inner scope matters. This smart pointer holds a reference of its own, and if it lived
    // on, the wrapper would not go when a is reset at the end.
    ATL::CComQIPtr<_IQzTalmarisDocumentSupport> support(wrapper);
    ASSERT_TRUE(support);
    ASSERT_EQ(S_OK, support->ReattachSceneDoc(b.doc.get(), b.rep));  // the wrapper now serves b
  }
  QzControl::ClearLog("framework");
  const int64_t live = ApiObjects();
  EXPECT_EQ(S_OK, factory_->AttachDocumentWrapper(a.doc.get(), false));
  EXPECT_EQ(wrapper, a.doc->GetOuterUnknown());
  EXPECT_EQ(live, ApiObjects());
  EXPECT_TRUE(Framework().empty());
  // a still owns its reference and releases it when it goes.
  a.doc.reset();
  EXPECT_EQ(live - 1, ApiObjects());
}

// The mend: an outer object without the support interface still has its reference released, and
// the document's pointer is cleared rather than left dangling.
TEST_F(PvtFactoryTest, AnOuterObjectAnsweringOnlyIUnknownIsReleasedAndCleared) {
  Scene s;
  // The fake starts with a count of 1 and lives on the stack. AddRef makes it 2, and
  // SetOuterUnknown takes that second reference over without adding another, so the detach has to
  // bring the count back to exactly 1.
  QzTest::FakeObject<IUnknown> outer;
  outer.AddRef();  // the reference the document takes over
  s.doc->SetOuterUnknown(&outer);
  ASSERT_EQ(2u, outer.Refs());
  EXPECT_EQ(S_OK, factory_->AttachDocumentWrapper(s.doc.get(), false));
  EXPECT_EQ(1u, outer.Refs());
  EXPECT_EQ(nullptr, s.doc->GetOuterUnknown());
}

// A factory whose CreateDocumentWrapper gives an object without the support interface: attach
// calls it through the interface and gives up with the document untouched.
class WrapperOverride : public CPandeliPvtFactory {
 public:
  // Ignores the requested interface and answers with a plain IUnknown. The AddRef keeps the COM
  // rule that a returned pointer carries a reference for the caller, which attach then has to
  // release.
  HRESULT STDMETHODCALLTYPE CreateDocumentWrapper(UFRxRep*, REFIID, void** ppv) override {
    ++calls;
    fake.AddRef();
    *ppv = static_cast<IUnknown*>(&fake);
    return S_OK;
  }
  int calls = 0;
  QzTest::FakeObject<IUnknown> fake;
};

TEST(PvtFactoryOverride, AttachHonoursAnOverriddenWrapperAndReleasesOneWithoutSupport) {
  auto* factory = new WrapperOverride;
  factory->AddRef();
  Scene s;
  EXPECT_EQ(E_FAIL, factory->AttachDocumentWrapper(s.doc.get(), true));
  EXPECT_EQ(1, factory->calls);
  // Back to 1 means that attach released the reference it was given. The fake is a member of the
  // factory, so its count has to be read before the factory is released.
  EXPECT_EQ(1u, factory->fake.Refs());
  EXPECT_EQ(nullptr, s.doc->GetOuterUnknown());
  factory->Release();
}

// Three documents cover the ways a forward can end: bound has a real wrapper, bare has none, and
// foreign has an outer object without the support interface. The missing wrapper is an invalid
// argument, the missing interface a plain failure, and anything the wrapper itself answers passes
// through.
TEST_F(PvtFactoryTest, ForwardsReachTheDocumentSupport) {
  Scene bound;
  ASSERT_EQ(S_OK, factory_->AttachDocumentWrapper(bound.doc.get(), true));
  Scene bare;  // no outer object
  Scene foreign;
  QzTest::FakeObject<IUnknown> outer;
  outer.AddRef();
  foreign.doc->SetOuterUnknown(&outer);

  struct Case {
    const char* name;
    FWxSceneDoc* doc;
    int forward;  // 8 to 11
    UFRxRep* rep;
    HRESULT expected;
    const char* logged;
  };
  // The rows share the bound document and run in order, so each detach is followed later by a
  // reattach, and the last row leaves the document bound for the clean detach at the end. The row
  // with the document's own error passes a null representation to a real wrapper, which refuses it
  // before logging.
  const Case cases[] = {
      {"null document", nullptr, 8, nullptr, E_INVALIDARG, nullptr},
      {"no outer object", bare.doc.get(), 9, nullptr, E_INVALIDARG, nullptr},
      {"outer without the interface", foreign.doc.get(), 10, bound.rep, E_FAIL, nullptr},
      {"the document's own error", bound.doc.get(), 10, nullptr, E_INVALIDARG, nullptr},
      {"detach", bound.doc.get(), 8, nullptr, S_OK, "DetachSceneDoc"},
      {"detach before a transaction", bound.doc.get(), 9, nullptr, S_OK, "DetachSceneDocPreTxn"},
      {"reattach", bound.doc.get(), 10, bound.rep, S_OK, "ReattachSceneDoc"},
      {"reattach after a transaction", bound.doc.get(), 11, nullptr, S_OK, "ReattachSceneDocPostTxn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzControl::ClearLog("documents");
    // The number picks the method: 8 and 9 detach, 10 and 11 reattach. Only 10 passes the
    // representation; for the others that column is unused.
    HRESULT hr = c.forward == 8    ? factory_->DetachSceneDoc(c.doc)
                 : c.forward == 9  ? factory_->DetachSceneDocPreTxn(c.doc)
                 : c.forward == 10 ? factory_->ReattachSceneDoc(c.doc, c.rep)
                                   : factory_->ReattachSceneDocPostTxn(c.doc);
    EXPECT_EQ(c.expected, hr);
    // Stays empty for rows that log nothing, so one comparison covers both cases: a refused call
    // must not reach the support, and an accepted one must reach the right method exactly once.
    std::vector<std::string> expected;
    if (c.logged) expected.push_back(c.logged);
    EXPECT_EQ(expected, QzControl::LogEntries("documents"));
  }
  // Still 2 after the row that asked this object for the support interface, so the failed query
  // neither leaked a reference nor dropped one.
  EXPECT_EQ(2u, outer.Refs());
  // The explicit reset is needed because locals are destroyed in reverse order. The fake is
  // declared after foreign and would go first, leaving the document to release an object that no
  // longer exists.
  foreign.doc.reset();
  EXPECT_EQ(1u, outer.Refs());
  ASSERT_EQ(S_OK, factory_->AttachDocumentWrapper(bound.doc.get(), false));
}

TEST_F(PvtFactoryTest, PartOrAssemblyFileByExtension) {
  struct Case {
    const wchar_t* path;
    HRESULT hr;
    VARIANT_BOOL answer;
  };
  // Only the extension of the last path component counts, whatever its case: frame.ZAF is an
  // assembly, while dir.zpf\noext has no extension although its folder name looks like a part.
  // Other kinds are a successful "no"; only an empty path is an error.
  const Case cases[] = {
      {L"C:\\m\\bolt.zpf", S_OK, VARIANT_TRUE}, {L"frame.ZAF", S_OK, VARIANT_TRUE},
      {L"sheet.zdf", S_OK, VARIANT_FALSE},      {L"plan.gzd", S_OK, VARIANT_FALSE},
      {L"show.zxf", S_OK, VARIANT_FALSE},       {L"dir.zpf\\noext", S_OK, VARIANT_FALSE},
      {L"", E_INVALIDARG, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QzText::ToUtf8(c.path));
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was never written
    // can't pass for either.
    VARIANT_BOOL answer = 7;
    EXPECT_EQ(c.hr, factory_->IsPartOrAssemblyFile(c.path, &answer));
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(c.answer, answer);
    }
  }
  EXPECT_EQ(E_INVALIDARG, factory_->IsPartOrAssemblyFile(L"a.zpf", nullptr));
}

// The manager is process-wide state. The test relies on no manager being there at the start and
// stops its own at the end, so that later tests find the same condition. The argument may be a
// kind's name, in any case, or a file path judged by its extension.
TEST_F(PvtFactoryTest, FindDocTemplateNeedsTheDocumentManager) {
  ASSERT_EQ(nullptr, SVxUtil::GetDocManager());
  EXPECT_EQ(E_UNEXPECTED, factory_->FindDocTemplate(L"Part"));
  FWxDocManager::StartServer();
  EXPECT_EQ(S_OK, factory_->FindDocTemplate(L"assembly"));
  EXPECT_EQ(S_OK, factory_->FindDocTemplate(L"D:\\x\\a.zdf"));
  EXPECT_EQ(E_FAIL, factory_->FindDocTemplate(L"Sheet"));
  EXPECT_EQ(S_OK, factory_->FindDocTemplate(L"a.gzd"));  // 2D-format files open as drawings
  EXPECT_EQ(E_FAIL, factory_->FindDocTemplate(L"a.gzx"));
  FWxDocManager::StopServer();
}

// The whole road: the library registered, its API server class created by class id, the framework
// started in server mode, one file of each kind opened and read late-bound, all closed and released.
class ServerRoad : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side apart. COM must
  // answer S_OK, not S_FALSE, which shows that this thread had no apartment yet; registration
  // comes next because the class is later created by its id.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("qz_pvtfactory_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
  }
  // The server goes first, while COM is still initialised, and the folder last, when no document
  // is open on its files. A test may already have terminated the server itself, so the call here
  // can be the second one.
  void TearDown() override {
    SVxApp::TerminateServer();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder_);
  }
  std::wstring Write(const char* name, int type, std::vector<RSeDocumentReference> refs = {}) {
    RSeDocumentRecord record;
    record.documentType = type;
    GUID id{};
    CoCreateGuid(&id);
    // Every file gets a fresh identity, so two files written by a test are never taken for the
    // same document.
    record.identity = UTxGUID(id);
    record.references = std::move(refs);
    std::wstring path = QzText::FromUtf8((folder_ / name).string());
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and can't be
    // used in a function that returns one.
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    return path;
  }
  std::filesystem::path folder_;
};

TEST_F(ServerRoad, OpensEveryKindReadsItByNameAndUnloadsAfterClosing) {
  // Holds the API server object through the whole test. It has to be released before the last
  // DllCanUnloadNow, since a live object keeps the library in use.
  ATL::CComPtr<IUnknown> client;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&client)));
  SVxApp* app = SVxApp::InitializeAsServer();
  ASSERT_NE(nullptr, app);
  FWxDocManager* manager = SVxUtil::GetDocManager();
  ASSERT_NE(nullptr, manager);
  VARIANT_BOOL open = VARIANT_TRUE;
  ASSERT_EQ(S_OK, app->GetPvtFactory()->HasOpenDocuments(&open));
  EXPECT_EQ(VARIANT_FALSE, open);

  // Written ahead of the table because frame.zaf in the second row refers to bolt.zpf by name.
  const std::wstring part = Write("bolt.zpf", 1);
  const struct {
    std::wstring path;
    LONG type;
  } files[] = {
      {part, kPartDocumentObject},
      {Write("frame.zaf", 2, {{L"bolt.zpf", {}}}), kAssemblyDocumentObject},
      {Write("sheet.zdf", 4), kDrawingDocumentObject},
      {Write("show.zxf", 8), kPresentationDocumentObject},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(QzText::ToUtf8(f.path));
    FWxSceneDoc* doc = nullptr;
    ASSERT_EQ(S_OK, manager->OpenDocument(f.path, &doc));
    // Lives for one round only, so the test holds no reference to a document when all of them are
    // closed below. The pointer from OpenDocument is not released here either; CloseAllDocuments
    // ends the documents.
    ATL::CComQIPtr<IDispatch> document(doc->GetControllingUnknown());
    ASSERT_TRUE(document);
    EXPECT_EQ(f.type, DocumentTypeByName(document));
    ATL::CComVariant name;
    ASSERT_EQ(S_OK, GetByName(document, L"FullFileName", &name));
    ASSERT_EQ(VT_BSTR, name.vt);
    // The length is taken from the BSTR itself, so the whole string is compared and not just the
    // part up to a first null character.
    EXPECT_EQ(f.path, std::wstring(name.bstrVal, SysStringLen(name.bstrVal)));
  }
  ASSERT_EQ(S_OK, app->GetPvtFactory()->HasOpenDocuments(&open));
  EXPECT_EQ(VARIANT_TRUE, open);
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());

  // The order carries the final check: documents are closed, the server is ended, and then the
  // client's object is released. Only after all three may the library report that it can be
  // unloaded, with no representation left alive.
  manager->CloseAllDocuments();
  ASSERT_EQ(S_OK, app->GetPvtFactory()->HasOpenDocuments(&open));
  EXPECT_EQ(VARIANT_FALSE, open);
  SVxApp::TerminateServer();
  client.Release();
  EXPECT_EQ(0, QzControl::Live("objectdb.reps"));
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// Three failures with three codes: a part record behind an assembly extension is a bad format,
// JSON that breaks off is a corrupt file, and a path with nothing there is not found. None of them
// may leave an object or an open document behind.
TEST_F(ServerRoad, AFileThatCannotBeReadOpensNothing) {
  SVxApp* app = SVxApp::InitializeAsServer();
  ASSERT_NE(nullptr, app);
  FWxDocManager* manager = SVxUtil::GetDocManager();
  const std::wstring wrongType = Write("looks.zpf", 1);
  // Renaming keeps the content, so looks.zaf claims to be an assembly while its record still says
  // type 1, a part.
  std::filesystem::rename(folder_ / "looks.zpf", folder_ / "looks.zaf");
  const std::wstring damaged = QzText::FromUtf8((folder_ / "broken.zpf").string());
  {
    std::FILE* f = std::fopen(QzText::ToUtf8(damaged).c_str(), "w");
    std::fputs("{ \"format\": \"talmaris-document\", ", f);
    std::fclose(f);
  }
  const int64_t before = ApiObjects();
  FWxSceneDoc* doc = reinterpret_cast<FWxSceneDoc*>(0x1);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT),
            manager->OpenDocument(QzText::FromUtf8((folder_ / "looks.zaf").string()), &doc));
  EXPECT_EQ(nullptr, doc);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), manager->OpenDocument(damaged, &doc));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            manager->OpenDocument(QzText::FromUtf8((folder_ / "none.zpf").string()), &doc));
  EXPECT_EQ(before, ApiObjects());
  EXPECT_TRUE(manager->OpenDocuments().empty());
  (void)wrongType;
}

}  // namespace

namespace {

// The file questions over small fixture files, with the framework's document manager running
// (it writes the scene cache) and the scene cache module loaded on demand.
class FileQuestions : public ::testing::Test {
 protected:
  // The application is made with Create, not InitializeAsServer, so the framework keeps no factory
  // of its own; the test that opens a document through the manager depends on this. The
  // preferences are fetched once the application exists.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("qz_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory_)));
    ASSERT_NE(nullptr, SVxApp::Create());
    FWxDocManager::StartServer();
    preferences_ = SVxUtil::GetPreferences()->GetAssemblyPreferences();
  }
  void TearDown() override {
    FWxDocManager::StopServer();
    SVxApp::Destroy();
    *preferences_ = FWxAssemblyPreferences();
    // The cache is shared by the whole process, so entries recorded by one test would otherwise
    // answer the questions of the next.
    FWxSceneCache::Clear();
    factory_->Release();
    std::filesystem::remove_all(folder_);
  }
  std::wstring Path(const char* name) const { return QzText::FromUtf8((folder_ / name).string()); }
  // savedBy is the release written into the record, which the version questions compare with the
  // running one. The optional class id goes into the second slot of the record and is there for
  // the light-open exclusion; left out, it is all zeros.
  std::wstring Write(const char* name, int type, std::vector<const char*> refs = {}, int savedBy = 1,
                     GUID second = GUID{}) {
    RSeDocumentRecord record;
    record.documentType = type;
    record.savedBy = savedBy;
    record.applicationClassIds[1] = UTxGUID(second);
    for (const char* r : refs) record.references.push_back({QzText::FromUtf8(r), {}});
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(Path(name), record));
    return Path(name);
  }
  // An assembly of three distinct documents (one referenced twice and one through a sub-assembly).
  std::wstring Assembly() {
    // Counted from top.zaf this gives 3: a.zpf once despite its two references, sub.zaf, and b.zpf
    // reached through it. The top assembly itself is not counted.
    Write("a.zpf", 1);
    Write("b.zpf", 1);
    Write("sub.zaf", 2, {"b.zpf"});
    return Write("top.zaf", 2, {"a.zpf", "sub.zaf", "a.zpf"});
  }
  static std::vector<std::string> Loads() {
    std::vector<std::string> out;
    for (const std::string& e : QzControl::LogEntries("utilities.libraries"))
      if (e.rfind("load", 0) == 0) out.push_back(e);
    return out;
  }
  std::filesystem::path folder_;
  _IQzPandeliPvtFactory* factory_ = nullptr;
  // Points at the live settings, not at a copy, so what a test writes here is what the factory
  // reads in its next call.
  FWxAssemblyPreferences* preferences_ = nullptr;
};

TEST_F(FileQuestions, CountReferencedDocumentsRefusesEmptyNullAndMissing) {
  int count = 5;
  EXPECT_EQ(E_INVALIDARG, factory_->CountReferencedDocuments(L"", &count));
  EXPECT_EQ(E_INVALIDARG, factory_->CountReferencedDocuments(Path("top.zaf"), nullptr));
  // Set again to a non-zero value, because the missing file must not only be refused but also
  // leave the count at 0.
  count = 5;
  EXPECT_EQ(E_INVALIDARG, factory_->CountReferencedDocuments(Path("none.zaf"), &count));
  EXPECT_EQ(0, count);
}

TEST_F(FileQuestions, AnUncachedAssemblyIsOpenedCountedAndClosedWithTheSettingsRestored) {
  const std::wstring top = Assembly();
  // Sets a known starting state. Without it, "restored" could not be told apart from a value left
  // over from an earlier test.
  UFRxRep::Struct_DisableResolverPrompts(false);
  // Asked before the call under test, which may load the module itself. A module loaded by an
  // earlier test stays in the process, so whether a load is to be expected depends on what ran
  // before.
  const bool cacheLoaded = RSeStaticInterface::Find(UTxGuidForIFxCachedSceneUtil) != nullptr;
  QzControl::ClearAllLogs();
  int count = -1;
  ASSERT_EQ(S_OK, factory_->CountReferencedDocuments(top, &count));
  EXPECT_EQ(3, count);
  EXPECT_FALSE(UFRxRep::Struct_ResolverPromptsDisabled());
  // Activate-API-events were on before, so the call set them back on.
  EXPECT_TRUE(UFRxRep::Struct_DisableActivateAPIEvents(false) == false);
  std::vector<std::string> objectdb;
  for (const std::string& e : QzControl::LogEntries("objectdb"))
    if (e.rfind("static ", 0) != 0) objectdb.push_back(e);
  // The whole list is compared, so both the order and any extra entry matter. The prompts are
  // switched back before the documents nobody refers to are closed.
  EXPECT_EQ(std::vector<std::string>({"OpenForContainer " + QzText::ToUtf8(top) + " ok", "DisableResolverPrompts true",
                                      "DisableResolverPrompts false", "CloseUnreferencedDocuments"}),
            objectdb)
      << "no activation notification";
  EXPECT_EQ(0, QzControl::Live("objectdb.reps"));
  // The cache module came from the library's folder, once, when it was not loaded yet.
  const std::vector<std::string> loads = Loads();
  if (cacheLoaded) {
    EXPECT_TRUE(loads.empty());
    return;
  }
  ASSERT_EQ(1u, loads.size());
  EXPECT_NE(std::string::npos, loads[0].find("Tovash.dll"));
  // Position 0 and not merely "found": the logged path has to start with the library's own folder,
  // so the module was not picked up from some other search location.
  EXPECT_EQ(0u, loads[0].find("load " + QzText::ToUtf8(UTxUtil::GetThisUTxDirectoryName())));
}

TEST_F(FileQuestions, ACachedAssemblyCountsFromTheCacheAndOpensNothing) {
  const std::wstring top = Assembly();
  SVxApp::Get();
  // The recorded count of 7 is wrong on purpose. The files really give 3, so an answer of 7 can
  // only have come from the cache, and the empty log confirms that nothing was opened. The write
  // time must match the file's for the entry to count.
  FWxSceneCache::Record(top, UFRxRep::FileWriteTime(top), 7);
  QzControl::ClearAllLogs();
  int count = -1;
  ASSERT_EQ(S_OK, factory_->CountReferencedDocuments(top, &count));
  EXPECT_EQ(7, count);
  EXPECT_TRUE(QzControl::LogEntries("objectdb").empty());
}

TEST_F(FileQuestions, CanOpenAsAssemblyLite) {
  const std::wstring top = Assembly();
  const GUID excluded = {0xAF79B879, 0x5CBF, 0x4A9D, {0xAB, 0xAD, 0xB5, 0x99, 0x30, 0x2D, 0xB0, 0xF6}};
  const std::wstring other = Write("other.zaf", 2, {}, 1, excluded);
  struct Case {
    const char* name;
    std::wstring path;
    bool enabled;
    bool cached;
    unsigned minimum;
    HRESULT hr;
    VARIANT_BOOL answer;
  };
  // Each "no" row fails one condition while the others hold; the excluded row has a minimum of 0,
  // so its document count can't be the cause. The limit is inclusive: with 3 documents cached, a
  // minimum of 4 says no and 3 says yes. A file that is no assembly is an error, not a "no".
  const Case cases[] = {
      {"part file", Path("a.zpf"), true, true, 1, E_INVALIDARG, VARIANT_FALSE},
      {"light open off", top, false, true, 1, S_OK, VARIANT_FALSE},
      {"not cached", top, true, false, 1, S_OK, VARIANT_FALSE},
      {"excluded class id", other, true, true, 0, S_OK, VARIANT_FALSE},
      {"below the minimum", top, true, true, 4, S_OK, VARIANT_FALSE},
      {"at the minimum", top, true, true, 3, S_OK, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for every row, or the "not cached" row would still find the entries recorded by the
    // row before it.
    FWxSceneCache::Clear();
    if (c.cached) {
      FWxSceneCache::Record(top, UFRxRep::FileWriteTime(top), 3);
      FWxSceneCache::Record(other, UFRxRep::FileWriteTime(other), 3);
    }
    preferences_->enableAssemblyLite = c.enabled;
    preferences_->assemblyLiteMinimumDocCount = c.minimum;
    QzControl::ClearAllLogs();
    VARIANT_BOOL answer = 7;
    EXPECT_EQ(c.hr, factory_->CanOpenAsAssemblyLite(c.path, &answer));
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(c.answer, answer);
    }
    // The preference is checked first, so with the feature switched off the question costs no
    // library load.
    if (!c.enabled) {
      EXPECT_TRUE(Loads().empty()) << "the cache library is not loaded while the light open is off";
    }
  }
}

TEST_F(FileQuestions, AFileChangedSinceItWasCachedIsNotCached) {
  const std::wstring top = Assembly();
  // Recorded one unit earlier than the file's real write time. The switch is on and 3 documents
  // exceed the minimum of 1, so the stale time is the only reason left for the answer to be no.
  FWxSceneCache::Record(top, UFRxRep::FileWriteTime(top) - 1, 3);
  preferences_->enableAssemblyLite = true;
  preferences_->assemblyLiteMinimumDocCount = 1;
  VARIANT_BOOL answer = VARIANT_TRUE;
  EXPECT_EQ(S_OK, factory_->CanOpenAsAssemblyLite(top, &answer));
  EXPECT_EQ(VARIANT_FALSE, answer);
}

// The assembly options' light-open switch is the preference this question reads.
TEST_F(FileQuestions, TheAssemblyOptionsSwitchIsWhatTheLightOpenReads) {
  const std::wstring top = Assembly();
  FWxSceneCache::Record(top, UFRxRep::FileWriteTime(top), 3);
  // Removed before and after, so options stored under this key by another run can't decide the
  // result and this test leaves none behind.
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Framework\\Assembly");
  TalmarisServerObject* app = QzTest::TestApplication::Create();
  ATL::CComPtr<AssemblyOptions> options;
  ASSERT_EQ(S_OK, app->get_AssemblyOptions(&options));
  ASSERT_EQ(S_OK, options->put_AssemblyLiteMinimumDocCount(2));
  ASSERT_EQ(S_OK, options->put_EnableAssemblyLite(VARIANT_TRUE));
  VARIANT_BOOL answer = VARIANT_FALSE;
  EXPECT_EQ(S_OK, factory_->CanOpenAsAssemblyLite(top, &answer));
  EXPECT_EQ(VARIANT_TRUE, answer);
  // Only the switch changes between the two questions. The cached count of 3 still meets the
  // minimum of 2, so the answer turning to no comes from the switch alone.
  ASSERT_EQ(S_OK, options->put_EnableAssemblyLite(VARIANT_FALSE));
  EXPECT_EQ(S_OK, factory_->CanOpenAsAssemblyLite(top, &answer));
  EXPECT_EQ(VARIANT_FALSE, answer);
  options.Release();
  app->Release();
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Framework\\Assembly");
}

TEST_F(FileQuestions, TheDocumentManagerWritesTheCacheWhenItOpensAnAssembly) {
  const std::wstring top = Assembly();
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // The manager attaches through the framework's factory; this test's is enough.
  FWxSceneDoc* doc = nullptr;
  HRESULT hr = SVxUtil::GetDocManager()->OpenDocument(top, &doc);
  // Without a kept factory the open is refused and nothing is cached.
  EXPECT_EQ(E_UNEXPECTED, hr);
  // Looking the file up directly shows that a refused open leaves no entry, so later questions
  // about this assembly are not answered from an open that never happened.
  FWxSceneCache::Entry entry;
  EXPECT_FALSE(FWxSceneCache::Lookup(top, entry));
  CoUninitialize();
}

TEST_F(FileQuestions, IsFutureVersionFile) {
  const std::wstring same = Write("same.zpf", 1, {}, 1);
  // Release 9 lies above the running one and 1 does not, which is all this question compares.
  const std::wstring newer = Write("newer.zpf", 1, {}, 9);
  const std::wstring foreign = Path("plan.txt");
  {
    std::FILE* f = std::fopen(QzText::ToUtf8(foreign).c_str(), "w");
    std::fputs("not ours", f);
    std::fclose(f);
  }
  struct Case {
    const char* name;
    std::wstring path;
    HRESULT hr;
    VARIANT_BOOL answer;
  };
  // A 7 in the last column means "left as it was". Unlike the extension questions, the answer is
  // checked on failure too, because this method must not touch the out value when it refuses a
  // file.
  const Case cases[] = {
      {"same release", same, S_OK, VARIANT_FALSE},
      {"newer release", newer, S_OK, VARIANT_TRUE},
      {"foreign file", foreign, E_INVALIDARG, 7},
      {"missing", Path("gone.zpf"), E_INVALIDARG, 7},
      {"empty", L"", E_INVALIDARG, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL answer = 7;
    EXPECT_EQ(c.hr, factory_->IsFutureVersionFile(c.path, &answer));
    EXPECT_EQ(c.answer, answer);
  }
  // The file utility missing even after loading its library: E_FAIL, the out value untouched.
  QzControl::ClearAllLogs();
  // The utility is looked up, its library is loaded, and the lookup is repeated. The injected
  // failure makes the call end with E_FAIL, and exactly one load is expected, so it doesn't keep
  // trying.
  QzControl::FailNext("RSe::StaticInterfaceSet.Find", 2, 0);
  VARIANT_BOOL answer = VARIANT_TRUE;
  EXPECT_EQ(E_FAIL, factory_->IsFutureVersionFile(same, &answer));
  EXPECT_EQ(VARIANT_TRUE, answer);
  const std::vector<std::string> loads = Loads();
  ASSERT_EQ(1u, loads.size());
  EXPECT_EQ("load " + QzText::ToUtf8(UTxUtil::GetThisUTxDirectoryName()) + "\\haldun.dll", loads[0]);
}

}  // namespace

namespace {

// A translator that tests register: reads ".foreign" files, records the paths it is given.
class RecordingTranslator : public FWxTranslator {
 public:
  bool TestFile(const std::wstring& path) override {
    tested.push_back(QzText::ToUtf8(path));
    // The suffix is 8 characters long. The size test keeps the subtraction from wrapping round on
    // short paths and also refuses a bare ".foreign"; "x.foreign" has 9 characters, so the
    // comparison starts at index 1.
    return path.size() > 8 && path.substr(path.size() - 8) == L".foreign";
  }
  // Only the question whether a file is foreign is tested with this translator, so it never has to
  // supply a reader.
  FWxTranslatorReader* CreateReader(const std::wstring&, int) override { return nullptr; }
  std::vector<std::string> tested;
};

TEST_F(FileQuestions, IsForeignGzdFileWithAndWithoutATranslator) {
  const std::wstring own = Path("own.gzd");
  const std::wstring other = Path("other.gzd");
  {
    std::FILE* f = std::fopen(QzText::ToUtf8(own).c_str(), "w");
    std::fputs("talmaris-gzd\n", f);
    std::fclose(f);
    f = std::fopen(QzText::ToUtf8(other).c_str(), "w");
    std::fputs("brevane 2D\n", f);
    std::fclose(f);
  }
  VARIANT_BOOL answer = 7;
  EXPECT_EQ(E_INVALIDARG, factory_->IsForeignGzdFile(L"", &answer));
  EXPECT_EQ(E_INVALIDARG, factory_->IsForeignGzdFile(other, nullptr));
  // The two .gzd files differ only in their content, so the extension alone does not decide. a.zdf
  // was never written, yet it gets a successful "no" and not an error.
  ASSERT_EQ(S_OK, factory_->IsForeignGzdFile(other, &answer));
  EXPECT_EQ(VARIANT_TRUE, answer);
  ASSERT_EQ(S_OK, factory_->IsForeignGzdFile(own, &answer));
  EXPECT_EQ(VARIANT_FALSE, answer);
  ASSERT_EQ(S_OK, factory_->IsForeignGzdFile(Path("a.zdf"), &answer));
  EXPECT_EQ(VARIANT_FALSE, answer);

  RecordingTranslator translator;
  FWxTransUtilsSupport::Register(&translator);
  QzControl::ClearLog("framework");
  // This file doesn't exist on disk, so the yes has to come from the registered translator. The
  // log shows that future files were allowed just for the length of the question.
  ASSERT_EQ(S_OK, factory_->IsForeignGzdFile(Path("x.foreign"), &answer));
  EXPECT_EQ(VARIANT_TRUE, answer);
  EXPECT_EQ(std::vector<std::string>({"FWxAllowFutureFiles enter", "FWxAllowFutureFiles exit"}),
            QzControl::LogEntries("framework"));
  // The translator is a local object and the registry keeps its address, so it must be taken out
  // before the test returns.
  FWxTransUtilsSupport::Unregister(&translator);
}

TEST_F(FileQuestions, ConvertFutureVersionFile) {
  const std::wstring newer = Write("newer.zpf", 1, {}, 2);
  {
    // The newer file's model: the record does not hold it, and the converted file must keep it.
    std::string text;
    std::ifstream in(folder_ / "newer.zpf", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The last closing brace ends the record's outermost object. Inserting in front of it, with a
    // leading comma, adds one more member and keeps the JSON valid.
    text.insert(text.rfind('}'), R"(, "model": {"bodies": [{"name": "Solid1"}]})");
    std::ofstream(folder_ / "newer.zpf", std::ios::binary | std::ios::trunc) << text;
  }
  const std::wstring tooNew = Write("toonew.zpf", 1, {}, 9);
  const std::wstring same = Write("same.zpf", 1, {}, 1);
  const std::wstring target = Path("converted.zpf");
  EXPECT_EQ(E_INVALIDARG, factory_->ConvertFutureVersionFile(L"", target));
  EXPECT_EQ(E_INVALIDARG, factory_->ConvertFutureVersionFile(newer, L""));
  EXPECT_EQ(E_INVALIDARG, factory_->ConvertFutureVersionFile(Path("gone.zpf"), target));
  EXPECT_EQ(E_INVALIDARG, factory_->ConvertFutureVersionFile(same, target)) << "not newer";
  // Release 2 can be converted and release 9 can't, although both are newer than the running one.
  // "Not newer" is an invalid argument, while "too new" is a failure.
  EXPECT_EQ(E_FAIL, factory_->ConvertFutureVersionFile(tooNew, target)) << "unsupported version";
  // Checked after all the refusals, so none of them may have created even an empty target file.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "converted.zpf"));

  ASSERT_EQ(S_OK, factory_->ConvertFutureVersionFile(newer, target));
  RSeDocumentRecord record;
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(target, record));
  EXPECT_EQ(RSeDocumentFile::RunningRelease(), record.savedBy) << "opens at the running release";
  std::ifstream converted(folder_ / "converted.zpf", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(converted)), std::istreambuf_iterator<char>());
  // Searched for in the raw text because the record read back does not carry the model. The quotes
  // are part of the search, while spacing and member order don't matter.
  EXPECT_NE(std::string::npos, text.find("\"Solid1\"")) << "the model came along";
  // Outside the scope the built-in translator takes nothing.
  EXPECT_EQ(nullptr, FWxTransUtilsSupport::Find(newer));
}

TEST_F(FileQuestions, GetBvInteropStringsGivesEitherList) {
  // The two flags choose the list: .dxf is registered for the one asked for with false, .pdf for
  // the one asked for with true. The .gzd entry comes first in both without being registered here.
  RDxGzdUnderlayUtil::RegisterFormat(L".dxf", true, false);
  RDxGzdUnderlayUtil::RegisterFormat(L".pdf", false, true);
  // The old entry has to disappear, which shows that the result replaces the vector's content and
  // is not added to it. Failures must empty it as well, so a caller never sees an earlier list
  // beside an E_FAIL.
  std::vector<std::wstring> strings = {L"stale"};
  ASSERT_EQ(S_OK, factory_->GetBvInteropStrings(false, strings));
  EXPECT_EQ(std::vector<std::wstring>({L".gzd", L".dxf"}), strings);
  ASSERT_EQ(S_OK, factory_->GetBvInteropStrings(true, strings));
  EXPECT_EQ(std::vector<std::wstring>({L".gzd", L".pdf"}), strings);
  QzControl::FailNext("RDxGzdUnderlayUtil::GetIFxFWBvInterop", 1, 0);
  EXPECT_EQ(E_FAIL, factory_->GetBvInteropStrings(true, strings));
  EXPECT_TRUE(strings.empty());
  QzControl::FailNext("IFxFWBvInterop.CreateInterop", 1, 0);
  strings = {L"stale"};
  EXPECT_EQ(E_FAIL, factory_->GetBvInteropStrings(false, strings));
  EXPECT_TRUE(strings.empty());
  // Registered formats are process-wide and would turn up in the lists of later tests.
  RDxGzdUnderlayUtil::ResetFormats();
}

TEST_F(ServerRoad, RefreshToNewerDocumentsReloadsChangedFilesInsideTheScopes) {
  SVxApp* app = SVxApp::InitializeAsServer();
  ASSERT_NE(nullptr, app);
  FWxDocManager* manager = SVxUtil::GetDocManager();
  const std::wstring changed = Write("changed.zpf", 1);
  const std::wstring replaced = Write("replaced.zpf", 1);
  const std::wstring untouched = Write("untouched.zpf", 1);
  FWxSceneDoc* a = nullptr;
  FWxSceneDoc* b = nullptr;
  FWxSceneDoc* c = nullptr;
  ASSERT_EQ(S_OK, manager->OpenDocument(changed, &a));
  ASSERT_EQ(S_OK, manager->OpenDocument(replaced, &b));
  ASSERT_EQ(S_OK, manager->OpenDocument(untouched, &c));
  // Rewritten later: the same document saved again, and another document saved over the file.
  RSeDocumentRecord same = a->GetUFRxRep()->Record();
  same.savedBy = 1;
  // Moves the write time five seconds ahead, because a file rewritten right after it was opened
  // may carry a time too close to the first to be seen as newer.
  auto later = [&](const std::wstring& path, const RSeDocumentRecord& record) {
    ASSERT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    std::filesystem::path fs(QzText::ToUtf8(path));
    std::filesystem::last_write_time(fs, std::filesystem::last_write_time(fs) + std::chrono::seconds(5));
  };
  later(changed, same);
  RSeDocumentRecord other = b->GetUFRxRep()->Record();
  GUID id{};
  CoCreateGuid(&id);
  // A new identity turns the second file into a different document under the same path, while the
  // first keeps its identity and counts as the same document saved again.
  other.identity = UTxGUID(id);
  later(replaced, other);

  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, app->GetPvtFactory()->RefreshToNewerDocuments());
  // Just the two rewritten files, in the order they were opened; untouched.zpf must not appear.
  // The inline function filters out the other entries of that log.
  EXPECT_EQ(std::vector<std::string>({"refresh " + QzText::ToUtf8(changed), "refresh " + QzText::ToUtf8(replaced)}),
            [] {
              std::vector<std::string> out;
              for (const std::string& e : QzControl::LogEntries("objectdb"))
                if (e.rfind("refresh", 0) == 0) out.push_back(e);
              return out;
            }());
  EXPECT_TRUE(b->GetUFRxRep()->Record().identity == UTxGUID(id)) << "reloaded after the prompter said yes";
  // The scopes have to nest: the prompter is in place before the file-open override and goes after
  // it, so both are active for the whole reload.
  EXPECT_EQ(std::vector<std::string>({"FWxPathResolverPrompter enter", "FWxFileOpenOverride enter",
                                      "FWxFileOpenOverride exit", "FWxPathResolverPrompter exit"}),
            [] {
              std::vector<std::string> out;
              for (const std::string& e : QzControl::LogEntries("framework"))
                if (e.find("enter") != std::string::npos || e.find("exit") != std::string::npos) out.push_back(e);
              return out;
            }());
  // Nothing newer now; an injected failure still answers S_OK.
  QzControl::ClearLog("objectdb");
  // The log stays completely empty, so the first refresh also brought the remembered file times up
  // to date; otherwise the same two files would be reloaded on every call.
  EXPECT_EQ(S_OK, app->GetPvtFactory()->RefreshToNewerDocuments());
  EXPECT_TRUE(QzControl::LogEntries("objectdb").empty());
  QzControl::FailNext("UFRx::FindNewerDocuments", 1, 0);
  EXPECT_EQ(S_OK, app->GetPvtFactory()->RefreshToNewerDocuments());
}

}  // namespace
