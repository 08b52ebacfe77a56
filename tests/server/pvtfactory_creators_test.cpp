// The private factory's creators, services and notifications that the server needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "pandelipvtfactory.h"
#include "qzcontrol.h"
#include "qzprivateinterfaces.h"
#include "qzservices.h"
#include "qzstate.h"
#include "qztest_fakes.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "server_fixture.h"
#include "svxapp.h"
#include "svxutil.h"
#include "utxversioninfo.h"

namespace {

using ATL::CComPtr;

class PvtFactoryCreators : public QzServerTest::ServerProcess {
 protected:
  // The factory is made after the base fixture is set up and released before it is torn down, so
  // it lives entirely within the server's lifetime.
  void SetUp() override {
    ServerProcess::SetUp();
    ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory_)));
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the factory may still
    // be null here.
    if (factory_) factory_->Release();
    ServerProcess::TearDown();
  }
  // Picks the entries of the components log that begin with the prefix, in log order.
  // "FactoryBoundService.Create" therefore leaves out the "FactoryBoundService.Initialize"
  // entries, and the size of the result serves as a count of calls.
  std::vector<std::string> Log(const char* prefix) {
    std::vector<std::string> found;
    for (const std::string& entry : QzControl::LogEntries("components"))
      if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
    return found;
  }
  _IQzPandeliPvtFactory* factory_ = nullptr;
};

TEST_F(PvtFactoryCreators, SoftwareVersionAndDocumentEnumerator) {
  const UTxVersionInfo version(false);
  SoftwareVersion* made = reinterpret_cast<SoftwareVersion*>(0x1);
  EXPECT_EQ(E_INVALIDARG, factory_->CreateSoftwareVersion(nullptr, true, true, &made));
  EXPECT_EQ(E_INVALIDARG, factory_->CreateSoftwareVersion(&version, true, true, nullptr));
  {
    // The object keeps its own copy of the record: the caller's goes at once.
    UTxVersionInfo::Fields fields;
    fields.majorRelease = 7;
    fields.minorRelease = 3;
    // The record is destroyed at the closing brace, before the getters below run. An object that
    // had kept just the pointer would then read freed memory instead of 7 and 3.
    auto record = std::make_unique<UTxVersionInfo>(fields);
    ASSERT_EQ(S_OK, factory_->CreateSoftwareVersion(record.get(), true, true, &made));
  }
  LONG major = 0;
  LONG minor = 0;
  EXPECT_EQ(S_OK, made->get_MajorVersion(&major));
  EXPECT_EQ(S_OK, made->get_MinorVersion(&minor));
  EXPECT_EQ(7, major);
  EXPECT_EQ(3, minor);
  VARIANT_BOOL creator = VARIANT_FALSE;
  EXPECT_EQ(S_OK, made->get_CreatorFlag(&creator));
  EXPECT_EQ(VARIANT_TRUE, creator);
  made->Release();

  struct Case {
    const char* name;
    bool array;
    ULONG count;
    bool nullOut;
    HRESULT expected;
    // The number the enumerator must report. The failing cases carry -1, which is not read because
    // the loop moves on before that check.
    LONG items;
  };
  const Case cases[] = {
      {"count 0, no array: an empty enumerator", false, 0, false, S_OK, 0},
      {"a count without an array", false, 2, false, E_INVALIDARG, -1},
      {"null out", true, 2, true, E_INVALIDARG, -1},
      {"two documents", true, 2, false, S_OK, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so that a leak is reported under the name of the case that caused
    // it.
    const int64_t before = QzControl::Live("api.objects");
    QzTest::FakeObject<IUnknown> first;
    QzTest::FakeObject<IUnknown> second;
    {
      std::vector<IUnknown*> callers = {first.Unknown(), second.Unknown()};
      DocumentsEnumerator* enumerator = reinterpret_cast<DocumentsEnumerator*>(0x1);
      EXPECT_EQ(c.expected, factory_->CreateDocumentEnum(c.array ? callers.data() : nullptr, c.count,
                                                         c.nullOut ? nullptr : &enumerator));
      // A refused call must not leave a half-made object behind. There is no enumerator to release
      // then, so the rest of the round is skipped.
      if (c.expected != S_OK) {
        EXPECT_EQ(before, QzControl::Live("api.objects"));
        continue;
      }
      // The caller's array goes; the enumerator keeps its own references.
      callers.clear();
      // The fake starts with one reference of its own. With two documents the enumerator adds one,
      // which makes 2; with count 0 it has not seen the fake, which stays at 1.
      EXPECT_EQ(c.items ? 2u : 1u, first.Refs());
      LONG count = -1;
      EXPECT_EQ(S_OK, static_cast<Documents*>(enumerator)->get_Count(&count));
      EXPECT_EQ(c.items, count);
      enumerator->Release();
    }
    // Releasing the enumerator must give back the references it took on both documents as well as
    // end the object itself.
    EXPECT_EQ(1u, first.Refs());
    EXPECT_EQ(1u, second.Refs());
    EXPECT_EQ(before, QzControl::Live("api.objects"));
  }
}

TEST_F(PvtFactoryCreators, OutsideTheAlternativeHostTheForwardersFailAndMakeNoService) {
  QzTest::FakeObject<IUnknown> a;
  QzTest::FakeObject<IUnknown> b;
  // The value 0x1 is a marker that is not null: if a failing call left the out pointer alone, the
  // check for null after it would fail.
  IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(E_FAIL, factory_->GetXVariantObject(&out));
  EXPECT_EQ(nullptr, out);
  // The four calls share one signature, so one loop covers them through member pointers. The
  // marker is set again in each round because the call before has cleared it.
  for (auto call : {&_IQzPandeliPvtFactory::XVariantCall7, &_IQzPandeliPvtFactory::XVariantCall8,
                    &_IQzPandeliPvtFactory::XVariantCall9, &_IQzPandeliPvtFactory::XVariantCall10}) {
    out = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_FAIL, (factory_->*call)(a.Unknown(), b.Unknown(), &out));
    EXPECT_EQ(nullptr, out);
  }
  // Null arguments come first, whatever the host.
  EXPECT_EQ(E_INVALIDARG, factory_->XVariantCall7(nullptr, b.Unknown(), &out));
  EXPECT_EQ(E_INVALIDARG, factory_->XVariantCall10(a.Unknown(), nullptr, &out));
  EXPECT_EQ(E_INVALIDARG, factory_->GetXVariantObject(nullptr));
  // The first argument of XVariantCall10 may be null: this call gets as far as the host check and
  // returns E_FAIL, whereas a null second argument gave E_INVALIDARG above.
  EXPECT_EQ(E_FAIL, factory_->XVariantCall10(nullptr, b.Unknown(), &out));
  EXPECT_TRUE(Log("AlternativeHostService").empty());
  // The failed calls must not keep a reference on their arguments.
  EXPECT_EQ(1u, a.Refs());
}

TEST_F(PvtFactoryCreators, EachServiceIsMadeOncePerFactory) {
  IUnknown* first = nullptr;
  IUnknown* second = nullptr;
  ASSERT_EQ(S_OK, factory_->GetAddInManager(&first));
  ASSERT_EQ(S_OK, factory_->GetAddInManager(&second));
  // Both calls give the same object, but each adds a reference for its caller, so two releases are
  // needed.
  EXPECT_EQ(first, second);
  first->Release();
  second->Release();
  // Two requests but a single entry: the second was answered from the factory's cache.
  EXPECT_EQ(1u, Log("AddInService.Create").size());

  ASSERT_EQ(S_OK, factory_->GetFactoryBoundService(&first));
  ASSERT_EQ(S_OK, factory_->GetFactoryBoundService(&second));
  EXPECT_EQ(first, second);
  first->Release();
  second->Release();
  EXPECT_EQ(1u, Log("FactoryBoundService.Create").size());
  ASSERT_EQ(1u, Log("FactoryBoundService.Initialize").size());
  // The service is initialised with 1 and the address of the factory that made it, so the expected
  // text is built from factory_ at run time.
  EXPECT_EQ("FactoryBoundService.Initialize(1, " + QzComponents::PointerText(factory_) + ")",
            Log("FactoryBoundService.Initialize")[0]);

  // A second factory makes its own.
  _IQzPandeliPvtFactory* other = nullptr;
  ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&other)));
  ASSERT_EQ(S_OK, other->GetAddInManager(&first));
  first->Release();
  // The log still holds the first factory's entry, so 2 means exactly one more creation. The cache
  // belongs to the factory, not to the process.
  EXPECT_EQ(2u, Log("AddInService.Create").size());
  other->Release();
}

// The two services recover in different ways. A failed creation leaves nothing cached, so the next
// call creates again; a failed initialisation leaves the created object cached, and the next call
// returns it with S_OK without initialising it again.
TEST_F(PvtFactoryCreators, ServiceFailuresAreReturnedAndAFailedInitialisationOnlyOnce) {
  IUnknown* service = reinterpret_cast<IUnknown*>(0x1);
  // Makes just the next call fail with the given code, so the retry below runs normally.
  QzControl::FailNext("AddInService.Create", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, factory_->GetAddInManager(&service));
  EXPECT_EQ(nullptr, service);
  ASSERT_EQ(S_OK, factory_->GetAddInManager(&service));  // not cached: tried again
  service->Release();

  QzControl::FailNext("FactoryBoundService.Initialize", 1, E_UNEXPECTED);
  EXPECT_EQ(E_UNEXPECTED, factory_->GetFactoryBoundService(&service));
  EXPECT_EQ(nullptr, service);
  ASSERT_EQ(S_OK, factory_->GetFactoryBoundService(&service));  // the made one, cached
  service->Release();
  // Two requests, one creation and one initialisation: this tells the cached object from one that
  // was made or initialised a second time.
  EXPECT_EQ(1u, Log("FactoryBoundService.Create").size());
  EXPECT_EQ(1, QzControl::CallCount("FactoryBoundService.Initialize"));
}

TEST_F(PvtFactoryCreators, ApplicationEventsCarryTypeFieldsMaskAndAbortFlag) {
  // The events need a framework application. It is created here by hand and destroyed before the
  // last block, which checks what happens without one.
  ASSERT_NE(nullptr, SVxApp::Create());
  struct Case {
    const char* name;
    // Selects the notification that raise calls; the same numbers are used in the loops over all
    // four at the end.
    int position;
    LONG timing;
    std::string expected;
  };
  // The two masks share no bit: this one has the even bits 0 to 60, the other the odd bits 1 to
  // 61. Timing 4097 gives the first mask; 4098, 4099 and other values such as 7 or 0 give the
  // second, and 4099 alone also sets failed=1.
  const std::string before = " mask=0x1555555555555555";
  const std::string after = " mask=0x2AAAAAAAAAAAAAAA";
  const Case cases[] = {
      {"project before", 35, 4097, "FWxAppEvent type=1548 kind=3 failed=0 doc=none file=\"a.zjf\"" + before},
      {"project after", 35, 4098, "FWxAppEvent type=1548 kind=3 failed=0 doc=none file=\"a.zjf\"" + after},
      {"project aborted", 35, 4099, "FWxAppEvent type=1548 kind=3 failed=1 doc=none file=\"a.zjf\"" + after},
      {"project other timing", 35, 7, "FWxAppEvent type=1548 kind=3 failed=0 doc=none file=\"a.zjf\"" + after},
      {"1574 before", 59, 4097, "FWxAppEvent type=1574 kind=3 failed=0 doc=none file=\"a.zjf\"" + before},
      {"1574 aborted", 59, 4099, "FWxAppEvent type=1574 kind=3 failed=1 doc=none file=\"a.zjf\"" + after},
      {"deleted after", 60, 4098, "FWxAppEvent type=1575 kind=3 failed=0 doc=none file=\"a.zjf\"" + after},
      {"deleted other", 60, 0, "FWxAppEvent type=1575 kind=3 failed=0 doc=none file=\"a.zjf\"" + after},
      {"renamed before", 61, 4097,
       "FWxAppEvent type=1576 kind=3 failed=0 doc=none file=\"b.zjf\" old=\"a.zjf\"" + before},
      {"renamed aborted", 61, 4099,
       "FWxAppEvent type=1576 kind=3 failed=1 doc=none file=\"b.zjf\" old=\"a.zjf\"" + after},
  };
  // Gives the four notifications one signature. The rename takes a second name, b.zjf, which the
  // event reports as the file while a.zjf becomes the old name; with a null name both are passed
  // as null.
  auto raise = [&](int position, const wchar_t* name, LONG timing) {
    switch (position) {
      case 35: return factory_->NotifyProjectEvent(name, 3, timing);
      case 59: return factory_->NotifyAppEvent1574(name, 3, timing);
      case 60: return factory_->NotifyProjectDeleted(name, 3, timing);
      default: return factory_->NotifyProjectRenamed(name, name ? L"b.zjf" : nullptr, 3, timing);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the comparison with a list of one entry also shows that no
    // second event was raised.
    QzControl::ClearLog("RSeNotifier");
    EXPECT_EQ(S_OK, raise(c.position, L"a.zjf", c.timing));
    EXPECT_EQ(std::vector<std::string>{c.expected}, QzControl::LogEntries("RSeNotifier"));
  }
  // A null name is a missing argument; without the framework application nothing is raised.
  QzControl::ClearLog("RSeNotifier");
  for (int position : {35, 59, 60, 61}) EXPECT_EQ(E_INVALIDARG, raise(position, nullptr, 4097));
  // The loop above passes both names of the rename as null, so the missing new name is tried here
  // on its own.
  EXPECT_EQ(E_INVALIDARG, factory_->NotifyProjectRenamed(L"a.zjf", nullptr, 3, 4097));
  SVxApp::Destroy();
  // A missing application is not an error for the caller: the answer is S_FALSE, not a failure
  // code.
  for (int position : {35, 59, 60, 61}) EXPECT_EQ(S_FALSE, raise(position, L"a.zjf", 4097));
  // The log was last cleared before the calls with null names, so this covers those as well as the
  // calls without an application.
  EXPECT_TRUE(QzControl::LogEntries("RSeNotifier").empty());
}

TEST_F(PvtFactoryCreators, FileDirtyNoticeAndModuleStateSwitch) {
  // The process id keeps test processes that run at the same time from using the same file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qz_server_dirty_" + std::to_string(getpid()) + ".zpf");
  // Gone however the test ends, a failed assertion included.
  struct RemoveAtEnd {
    std::filesystem::path path;
    ~RemoveAtEnd() { std::filesystem::remove(path); }
  } removeAtEnd{file};
  // A minimal record, written to disk because the document manager below opens the document from a
  // real file.
  RSeDocumentRecord record;
  record.documentType = 1;
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(QzText::FromUtf8(file.string()), record));
  EXPECT_EQ(E_INVALIDARG, factory_->NotifyFileDirtyInformational(nullptr, 4));
  {
    // Sets up the framework application together with the document manager that the next lines
    // use.
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    FWxSceneDoc* document = nullptr;
    ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->OpenDocument(QzText::FromUtf8(file.string()), &document));
    // Held beyond the life of the document on purpose: the same pointer is passed again once the
    // server has been terminated.
    CComPtr<_IQzTalmarisDocumentSupport> support;
    ASSERT_EQ(S_OK, document->GetControllingUnknown()->QueryInterface(IID__IQzTalmarisDocumentSupport,
                                                                      reinterpret_cast<void**>(&support)));
    QzControl::ClearLog("framework");
    EXPECT_EQ(S_OK, factory_->NotifyFileDirtyInformational(support, 0x12));
    // Other framework entries may be logged too, so just the notices are compared. The flags must
    // arrive unchanged, 0x12 in and 0x12 out, for one document.
    std::vector<std::string> sent;
    for (const std::string& entry : QzControl::LogEntries("framework"))
      if (entry.rfind("OnFileDirtyInformational", 0) == 0) sent.push_back(entry);
    EXPECT_EQ(std::vector<std::string>{"OnFileDirtyInformational documents=1 flags=0x12"}, sent);
    SVxApp::TerminateServer();
    // The document is gone: no framework application, then one without the document.
    QzControl::ClearLog("framework");
    EXPECT_EQ(S_FALSE, factory_->NotifyFileDirtyInformational(support, 0x12));
    // Now there is an application again, but it does not know the document behind support, so the
    // result is S_FALSE for a different reason than before.
    ASSERT_NE(nullptr, SVxApp::Create());
    EXPECT_EQ(S_FALSE, factory_->NotifyFileDirtyInformational(support, 0x12));
    SVxApp::Destroy();
    // rfind returns 0 for an entry that begins with the text; a different result means the entry
    // is not a notice.
    for (const std::string& entry : QzControl::LogEntries("framework"))
      EXPECT_NE(0u, entry.rfind("OnFileDirtyInformational", 0));
    support.Release();
  }

  AFX_MODULE_STATE* previous = reinterpret_cast<AFX_MODULE_STATE*>(0x1);
  EXPECT_EQ(E_INVALIDARG, factory_->SetModuleState(nullptr, true, nullptr));
  // These pointers are static and outlive the test, so both are saved and put back. The checks
  // between are EXPECTs, because an ASSERT that failed there would return with a null pointer
  // still in place for later tests.
  const auto getThread = QzState::pfnGetThreadState;
  const auto setState = QzState::pfnSetTalmarisModuleState;
  // A failure leaves no stale value in the caller's out.
  QzState::pfnGetThreadState = nullptr;
  EXPECT_EQ(E_FAIL, factory_->SetModuleState(nullptr, true, &previous));
  EXPECT_EQ(nullptr, previous);
  QzState::pfnGetThreadState = getThread;
  // The thread state function is back in place by now, so this failure comes from the missing
  // setter alone.
  QzState::pfnSetTalmarisModuleState = nullptr;
  previous = reinterpret_cast<AFX_MODULE_STATE*>(0x1);
  EXPECT_EQ(E_FAIL, factory_->SetModuleState(nullptr, true, &previous));
  EXPECT_EQ(nullptr, previous);
  QzState::pfnSetTalmarisModuleState = setState;
  ASSERT_EQ(S_OK, factory_->SetModuleState(nullptr, true, &previous));
  AFX_MODULE_STATE* own = nullptr;
  // Passes the state received from the first switch back in, and own receives the state that was
  // in force until now. If the first call had switched nothing, own and previous would be equal.
  ASSERT_EQ(S_OK, factory_->SetModuleState(previous, false, &own));  // back to what it was
  EXPECT_NE(own, previous);
}

}  // namespace
