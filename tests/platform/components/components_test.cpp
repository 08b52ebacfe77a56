// Components made by class id: the class-object registration and the design-common private factory,
// reached as the Application reaches it (QzUtil::CoCreateInstance, then its positions 3 and 6).
#include <gtest/gtest.h>

#include <qzcomponents.h>
#include <qzcontrol.h>
#include <qzdesigncommon.h>
#include <qzutil.h>

#include <string>
#include <vector>

#include "qztest_fakes.h"
#include "qztest_vtable.h"

namespace {

using QzTest::CallAtPosition;
using Factory = _IQzApplicationDesignCommonPvtFactory;

constexpr DWORD kInproc = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
const std::string kClsidText = "{1B64E89E-5493-443F-B3C6-8FF758FECA84}";

HRESULT Create(Factory** factory) {
  return QzUtil::CoCreateInstance(CLSID_QzApplicationDesignCommonPvtFactory, nullptr, kInproc,
                                  IID__IQzApplicationDesignCommonPvtFactory, reinterpret_cast<void**>(factory));
}

std::vector<std::string> ComponentsLog() { return QzControl::LogEntries("components"); }

// Class objects are registered, and CoCreateInstance looks them up, inside an initialised apartment.
class DesignCommonPvtFactory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

// The process serves the class with no scope open, as the system's classes are served on Windows;
// a scope (nested too) registers the same class object in front of it.
TEST_F(DesignCommonPvtFactory, IsMadeByClassIdWithOrWithoutAScope) {
  auto createAndRelease = [] {
    Factory* factory = nullptr;
    ASSERT_EQ(S_OK, Create(&factory));
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(1, QzControl::Live("components.objects"));
    factory->Release();
    EXPECT_EQ(0, QzControl::Live("components.objects"));
  };
  createAndRelease();
  {
    QzComponents::ClassObjects registered;
    ASSERT_EQ(S_OK, registered.Result());
    {
      QzComponents::ClassObjects nested;
      EXPECT_EQ(S_OK, nested.Result());
    }
    createAndRelease();
  }
  createAndRelease();
  const std::string made = "CoCreateInstance " + kClsidText + " -> 0x00000000";
  EXPECT_EQ(std::vector<std::string>(3, "DesignCommonPvtFactory.Create ok"), ComponentsLog());
  EXPECT_EQ(std::vector<std::string>(3, made), QzControl::LogEntries("QzUtil"));
}

// A failure injected at the creation point leaves nothing made; the next call creates.
TEST_F(DesignCommonPvtFactory, AnInjectedCreationFailureMakesNothing) {
  QzComponents::ClassObjects registered;
  Factory* factory = reinterpret_cast<Factory*>(0x1);
  QzControl::FailNext("QzUtil::CoCreateInstance", 1, E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, Create(&factory));
  EXPECT_EQ(nullptr, factory);
  EXPECT_TRUE(ComponentsLog().empty());
  ASSERT_EQ(S_OK, Create(&factory));
  factory->Release();
  EXPECT_EQ(2, QzControl::CallCount("QzUtil::CoCreateInstance"));
  EXPECT_EQ(E_INVALIDARG, Create(nullptr));
}

TEST_F(DesignCommonPvtFactory, RefusesAggregationAndUnknownInterfaces) {
  QzComponents::ClassObjects registered;
  QzTest::FakeUnknown outer;
  IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(CLASS_E_NOAGGREGATION, QzUtil::CoCreateInstance(CLSID_QzApplicationDesignCommonPvtFactory, outer.Unknown(),
                                                            kInproc, IID_IUnknown, reinterpret_cast<void**>(&object)));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(E_NOINTERFACE, QzUtil::CoCreateInstance(CLSID_QzApplicationDesignCommonPvtFactory, nullptr, kInproc,
                                                    IID_IDispatch, reinterpret_cast<void**>(&object)));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(0, QzControl::Live("components.objects"));
  EXPECT_EQ(1u, outer.Refs());
}

// Positions 3 and 6 are what the Application calls: (1, Application) at creation, the shutdown at
// its destruction. The Application is kept without a reference.
TEST_F(DesignCommonPvtFactory, InitialisedWithTheApplicationAndShutDownWithoutHoldingIt) {
  QzComponents::ClassObjects registered;
  QzTest::FakeDispatch application;
  Factory* factory = nullptr;
  ASSERT_EQ(S_OK, Create(&factory));
  EXPECT_EQ(S_OK, CallAtPosition(factory, 3, LONG(1), static_cast<IDispatch*>(&application)));
  EXPECT_EQ(1u, application.Refs());
  EXPECT_EQ(S_OK, CallAtPosition(factory, 6));
  factory->Release();

  const std::string app = QzComponents::PointerText(&application);
  EXPECT_EQ((std::vector<std::string>{"DesignCommonPvtFactory.Create ok",
                                      "DesignCommonPvtFactory.Initialize(1, " + app + ")",
                                      "DesignCommonPvtFactory.Shutdown(" + app + ")"}),
            ComponentsLog());
  EXPECT_EQ(1u, application.Refs());
}

TEST_F(DesignCommonPvtFactory, InitialiseAndShutdownOutOfTurn) {
  QzComponents::ClassObjects registered;
  QzTest::FakeDispatch first, second;
  Factory* factory = nullptr;
  ASSERT_EQ(S_OK, Create(&factory));
  EXPECT_EQ(S_FALSE, factory->Shutdown());  // nothing bound yet
  EXPECT_EQ(E_INVALIDARG, factory->Initialize(1, nullptr));
  EXPECT_EQ(S_OK, factory->Initialize(1, &first));
  EXPECT_EQ(E_UNEXPECTED, factory->Initialize(1, &second));  // still bound to the first
  EXPECT_EQ(S_OK, factory->Shutdown());
  EXPECT_EQ(S_FALSE, factory->Shutdown());
  EXPECT_EQ(S_OK, factory->Initialize(1, &second));  // bound again after a shutdown
  factory->Release();  // released while bound: nothing to give back
  EXPECT_EQ(1u, first.Refs());
  EXPECT_EQ(1u, second.Refs());
  EXPECT_EQ(0, QzControl::Live("components.objects"));
}


}  // namespace
