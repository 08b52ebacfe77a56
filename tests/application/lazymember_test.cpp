// The one lazy-creation mechanism as a wired getter uses it: QzAppMake over the member table's row
// (constructor argument, link, form, specials) behind CQzApplicationBase's member getter.
#include <gtest/gtest.h>

#include <qzcontrol.h>

#include <new>
#include <string>

#include "qzapplicationbase.h"
#include "qztest_application.h"
#include "xdispatch.h"

namespace {

using QzTest::TestApplication;

// What the members below were asked to do, and what became of them.
struct MemberState {
  bool failAllocation = false;
  bool refuseQueries = false;
  int made = 0;
  int destroyed = 0;
  CQzApplicationBase* givenApplication = nullptr;
};
MemberState g_state;

// The interface the test members hand out, whatever their row: the mechanism does not look at it.
struct IQzTestMember : public IDispatch {};
// {0E5C3B71-3F0B-4B4A-9D59-6C1B5E2A7F10}
inline constexpr IID IID_IQzTestMember = {0x0E5C3B71, 0x3F0B, 0x4B4A, {0x9D, 0x59, 0x6C, 0x1B, 0x5E, 0x2A, 0x7F, 0x10}};

}  // namespace
QZ_DECLARE_IID(IQzTestMember, IID_IQzTestMember);
namespace {

// A member class of the kind the subsystems build: an API object with the Application as a back
// pointer when its constructor takes one.
class TestMember : public XUnknown, public XDispatchT3<IQzTestMember> {
 public:
  TestMember() : XUnknown(nullptr) { ++g_state.made; }
  explicit TestMember(CQzApplicationBase* application) : XUnknown(nullptr), m_application(application) {
    ++g_state.made;
    g_state.givenApplication = application;
  }
  ~TestMember() override { ++g_state.destroyed; }

  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return g_state.failAllocation ? nullptr : ::operator new(size, std::nothrow);
  }
  static void operator delete(void* memory) noexcept { ::operator delete(memory); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    if (g_state.refuseQueries) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    IQzTestMember* face = this;
    return QzFindFace(riid, ppv, {{&IID_IQzTestMember, face}, {&IID_IDispatch, face}});
  }
  const IID& PrimaryType() override { return IID_IQzTestMember; }
  ULONG TypeInfoId() override { return 0; }
  XUnknown* GetXUnknown() override { return this; }

  CQzApplicationBase** ApplicationLink() { return &m_application; }
  CQzApplicationBase* Application() const { return m_application; }

 private:
  CQzApplicationBase* m_application = nullptr;
};

// A getter wired with QzAppMake for row M.
template <QzAppMember M>
HRESULT Request(TestApplication& application, IQzTestMember** out) {
  return application.MemberGetter(M, IID_IQzTestMember, reinterpret_cast<void**>(out), &QzAppMake<M, TestMember>);
}

TestMember* MemberOf(IQzTestMember* face) { return static_cast<TestMember*>(face); }

class LazyMember : public ::testing::Test {
 protected:
  void SetUp() override {
    g_state = {};
    server_ = TestApplication::Create();
    application_ = TestApplication::From(server_);
  }
  void TearDown() override {
    if (server_) server_->Release();
    EXPECT_EQ(g_state.made, g_state.destroyed);
  }
  TalmarisServerObject* server_ = nullptr;
  TestApplication* application_ = nullptr;
};

}  // namespace

// Form A: made once with the Application, kept with one reference; each request is a query.
TEST_F(LazyMember, FormAKeepsTheObjectAndQueriesItOnEveryRequest) {
  EXPECT_EQ(E_INVALIDARG, (Request<QzAppMember::AssemblyOptions>(*application_, nullptr)));
  EXPECT_EQ(0, g_state.made);

  IQzTestMember* first = nullptr;
  IQzTestMember* second = nullptr;
  ASSERT_EQ(S_OK, (Request<QzAppMember::AssemblyOptions>(*application_, &first)));
  ASSERT_EQ(S_OK, (Request<QzAppMember::AssemblyOptions>(*application_, &second)));
  EXPECT_EQ(first, second);
  EXPECT_EQ(1, g_state.made);
  EXPECT_EQ(static_cast<CQzApplicationBase*>(application_), g_state.givenApplication);
  second->Release();
  EXPECT_EQ(2u, MemberOf(first)->PrivateRefCount());  // the caller's and the Application's

  // A query the object does not answer is the result; the member stays.
  g_state.refuseQueries = true;
  IQzTestMember* refused = reinterpret_cast<IQzTestMember*>(0x10);
  EXPECT_EQ(E_NOINTERFACE, (Request<QzAppMember::AssemblyOptions>(*application_, &refused)));
  EXPECT_EQ(nullptr, refused);
  EXPECT_EQ(1, g_state.made);
  g_state.refuseQueries = false;

  // The row clears its link: a client holding the object sees no Application once it is gone.
  TestMember* member = MemberOf(first);
  server_->Release();
  server_ = nullptr;
  EXPECT_EQ(nullptr, member->Application());
  EXPECT_EQ(0, g_state.destroyed);
  first->Release();
}

// Form B: the interface is queried straight into the member; the same pointer is handed out again.
TEST_F(LazyMember, FormBHoldsTheQueriedInterface) {
  IQzTestMember* first = nullptr;
  IQzTestMember* second = nullptr;
  ASSERT_EQ(S_OK, (Request<QzAppMember::Documents>(*application_, &first)));
  ASSERT_EQ(S_OK, (Request<QzAppMember::Documents>(*application_, &second)));
  EXPECT_EQ(first, second);
  EXPECT_EQ(1, g_state.made);
  EXPECT_EQ(nullptr, g_state.givenApplication);  // made without the Application
  EXPECT_EQ(3u, MemberOf(first)->PrivateRefCount());
  first->Release();
  second->Release();
}

// The error manager is given the Application but keeps no link the Application clears; once the
// Application drops it, the next request makes a new one.
TEST_F(LazyMember, AnErrorManagerDroppedIsMadeAgain) {
  IQzTestMember* first = nullptr;
  ASSERT_EQ(S_OK, (Request<QzAppMember::ErrorManager>(*application_, &first)));
  EXPECT_EQ(static_cast<CQzApplicationBase*>(application_), g_state.givenApplication);
  application_->ReleaseErrorManager(nullptr);  // the argument is not used
  EXPECT_EQ(1u, MemberOf(first)->PrivateRefCount());
  IQzTestMember* second = nullptr;
  ASSERT_EQ(S_OK, (Request<QzAppMember::ErrorManager>(*application_, &second)));
  EXPECT_NE(first, second);
  EXPECT_EQ(2, g_state.made);
  first->Release();
  second->Release();
}

// The row specials and the failures of creation: nothing is kept, the next request creates.
struct FailureCase {
  const char* name;
  HRESULT (*request)(TestApplication&, void** out);
  bool failAllocation;  // else the new object answers no query
  HRESULT expected;
};

template <QzAppMember M>
HRESULT RequestUntyped(TestApplication& application, void** out) {
  return Request<M>(application, reinterpret_cast<IQzTestMember**>(out));
}

class LazyMemberFailure : public LazyMember, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LazyMemberFailure, LeavesTheMemberEmpty) {
  const FailureCase& c = GetParam();
  g_state.failAllocation = c.failAllocation;
  g_state.refuseQueries = !c.failAllocation;
  void* out = reinterpret_cast<void*>(0x10);
  EXPECT_EQ(c.expected, c.request(*application_, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(g_state.made, g_state.destroyed);

  g_state.failAllocation = false;
  g_state.refuseQueries = false;
  ASSERT_EQ(S_OK, c.request(*application_, &out));
  ASSERT_NE(nullptr, out);
  static_cast<IUnknown*>(out)->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LazyMemberFailure,
    ::testing::Values(
        FailureCase{"DocumentsQuery", &RequestUntyped<QzAppMember::Documents>, false, E_NOINTERFACE},
        FailureCase{"LanguageToolsQuery", &RequestUntyped<QzAppMember::LanguageTools>, false, E_FAIL},
        FailureCase{"TransientObjectsQuery", &RequestUntyped<QzAppMember::TransientObjects>, false,
                    E_FAIL},
        FailureCase{"DocumentsAllocation", &RequestUntyped<QzAppMember::Documents>, true, E_OUTOFMEMORY},
        FailureCase{"ClientResourceMapsAllocation",
                    &RequestUntyped<QzAppMember::ClientResourceMaps>, true, E_OUTOFMEMORY},
        FailureCase{"ApplicationEventsAllocation",
                    &RequestUntyped<QzAppMember::ApplicationEvents>, true, E_POINTER},
        FailureCase{"ColorSchemesAllocation", &RequestUntyped<QzAppMember::ColorSchemes>, true, E_FAIL}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
