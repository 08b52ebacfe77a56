// The alternative-host forwarders in the alternative host (this program runs with
// TALMARIS_EDITION_X set for its whole life).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pandelipvtfactory.h"
#include "qzcomponents.h"
#include "qzcontrol.h"
#include "qztest_fakes.h"

namespace {

// Sets up COM, then the class objects, then a private factory made directly through Create.
// TearDown undoes the three in reverse, so the factory is released while the class objects and COM
// are still there.
class AlternativeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    classObjects_ = std::make_unique<QzComponents::ClassObjects>();
    ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory_)));
  }
  void TearDown() override {
    factory_->Release();
    classObjects_.reset();
    CoUninitialize();
  }
  // Returns the service's logged calls without its creation. The service is made during whichever
  // case first needs it, so keeping ".Create" entries would give that one case an extra line:
  // "AlternativeHostService.7 ..." stays, "AlternativeHostService.Create" goes.
  std::vector<std::string> ServiceLog() {
    std::vector<std::string> found;
    for (const std::string& entry : QzControl::LogEntries("components"))
      if (entry.rfind("AlternativeHostService", 0) == 0 && entry.find(".Create") == std::string::npos)
        found.push_back(entry);
    return found;
  }
  _IQzPandeliPvtFactory* factory_ = nullptr;
  std::unique_ptr<QzComponents::ClassObjects> classObjects_;
};

TEST_F(AlternativeHost, ForwardersReachTheServiceMadeOnceWithTheirArguments) {
  QzTest::FakeObject<IUnknown> a;
  QzTest::FakeObject<IUnknown> b;
  using Call = HRESULT (STDMETHODCALLTYPE _IQzPandeliPvtFactory::*)(IUnknown*, IUnknown*, IUnknown**);
  struct Case {
    const char* name;
    // The forwarders share one signature, so a member pointer lets a single loop drive them all.
    Call call;
    // The number the service logs for the call: 7 is expected as "AlternativeHostService.7",
    // followed by the two argument pointers.
    int position;
    bool first;
    bool second;
    bool out;
    HRESULT expected;
  };
  const Case cases[] = {
      {"7", &_IQzPandeliPvtFactory::XVariantCall7, 7, true, true, true, S_OK},
      {"8", &_IQzPandeliPvtFactory::XVariantCall8, 8, true, true, true, S_OK},
      {"9", &_IQzPandeliPvtFactory::XVariantCall9, 9, true, true, true, S_OK},
      {"10", &_IQzPandeliPvtFactory::XVariantCall10, 10, true, true, true, S_OK},
      {"10 without a first", &_IQzPandeliPvtFactory::XVariantCall10, 10, false, true, true, S_OK},
      {"7 without a first", &_IQzPandeliPvtFactory::XVariantCall7, 7, false, true, true, E_INVALIDARG},
      {"8 without a second", &_IQzPandeliPvtFactory::XVariantCall8, 8, true, false, true, E_INVALIDARG},
      {"9 without an out", &_IQzPandeliPvtFactory::XVariantCall9, 9, true, true, false, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves only this case's calls in the log, so a refused case can be checked by finding it
    // empty.
    QzControl::ClearLog("components");
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    IUnknown* first = c.first ? a.Unknown() : nullptr;
    IUnknown* second = c.second ? b.Unknown() : nullptr;
    EXPECT_EQ(c.expected, (factory_->*c.call)(first, second, c.out ? &out : nullptr));
    if (c.expected != S_OK) {
      if (c.out) {
        EXPECT_EQ(reinterpret_cast<IUnknown*>(0x1), out);  // refused before the out is touched
      }
      EXPECT_TRUE(ServiceLog().empty());
      continue;
    }
    // The object that comes back is the first argument, or the second where there is no first, as
    // in "10 without a first". It carries its own reference, given back on the next line.
    EXPECT_EQ(first ? first : second, out);
    out->Release();
    EXPECT_EQ(std::vector<std::string>{"AlternativeHostService." + std::to_string(c.position) + " " +
                                       QzComponents::PointerText(first) + " " + QzComponents::PointerText(second)},
              ServiceLog());
  }
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, factory_->GetXVariantObject(&object));
  ASSERT_NE(nullptr, object);
  object->Release();
  // The five accepted cases and GetXVariantObject all went through one service.
  EXPECT_EQ(1, QzControl::CallCount("AlternativeHostService.Create"));
  // One reference on each fake means that whatever the forwarders and the service took has been
  // given back; a leaked one would show as 2 or more.
  EXPECT_EQ(1u, a.Refs());
  EXPECT_EQ(1u, b.Refs());
}

TEST_F(AlternativeHost, AFailedServiceIsReturnedAndTriedAgain) {
  QzControl::FailNext("AlternativeHostService.Create", 1, E_ACCESSDENIED);
  IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(E_ACCESSDENIED, factory_->GetXVariantObject(&object));
  EXPECT_EQ(nullptr, object);
  // This time the service is made and its own call 6, the one behind GetXVariantObject, fails. The
  // error comes through unchanged, and the next call succeeds, so neither failure is remembered.
  QzControl::FailNext("AlternativeHostService.6", 1, E_UNEXPECTED);
  EXPECT_EQ(E_UNEXPECTED, factory_->GetXVariantObject(&object));
  ASSERT_EQ(S_OK, factory_->GetXVariantObject(&object));
  object->Release();
}

}  // namespace
