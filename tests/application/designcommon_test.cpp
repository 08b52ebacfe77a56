// The design-common private factory as the Application makes it: by class id once a server
// Application is registered, initialised with (1, that Application), shut down when it goes.
#include <gtest/gtest.h>

#include <qzcomponents.h>
#include <qzcontrol.h>
#include <qzdesigncommon.h>
#include <qzutil.h>

#include <string>
#include <vector>

#include "qztest_application.h"

namespace {

using QzTest::TestApplication;

std::vector<std::string> ComponentsLog() { return QzControl::LogEntries("components"); }

std::string Initialized(TalmarisServerObject* server) {
  return "DesignCommonPvtFactory.Initialize(1, " + QzComponents::PointerText(static_cast<IDispatch*>(server)) + ")";
}

std::string ShutDown(TalmarisServerObject* server) {
  return "DesignCommonPvtFactory.Shutdown(" + QzComponents::PointerText(static_cast<IDispatch*>(server)) + ")";
}

// The component's class object is registered, as the host's start-up registers it.
class DesignCommonFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    classObjects_ = new QzComponents::ClassObjects;
    ASSERT_EQ(S_OK, classObjects_->Result());
  }
  void TearDown() override {
    delete classObjects_;
    CoUninitialize();
    EXPECT_EQ(0, QzControl::Live("components.objects"));
  }
  QzComponents::ClassObjects* classObjects_ = nullptr;
};

}  // namespace

TEST_F(DesignCommonFactory, IsMadeOnlyOnceAServerApplicationIsRegistered) {
  TalmarisServerObject* server = TestApplication::Create();
  CQzApplicationBase& application = *TestApplication::From(server);
  QzUtil::SetApplication(nullptr);
  EXPECT_EQ(nullptr, application.ApplicationDesignCommonPvtFactory());
  EXPECT_TRUE(QzControl::LogEntries("QzUtil").empty());  // not even asked for
  EXPECT_TRUE(ComponentsLog().empty());

  // A later call, with the Application registered, makes it once.
  QzUtil::SetApplication(server);
  _IQzApplicationDesignCommonPvtFactory* factory = application.ApplicationDesignCommonPvtFactory();
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(factory, application.ApplicationDesignCommonPvtFactory());
  EXPECT_EQ(1, QzControl::Live("components.objects"));
  EXPECT_EQ((std::vector<std::string>{"DesignCommonPvtFactory.Create ok", Initialized(server)}), ComponentsLog());
  server->Release();
}

TEST_F(DesignCommonFactory, ACreationFailureLeavesNothingAndTheNextCallCreates) {
  TalmarisServerObject* server = TestApplication::Create();
  CQzApplicationBase& application = *TestApplication::From(server);
  QzControl::FailNext("QzUtil::CoCreateInstance", 1, E_OUTOFMEMORY);
  EXPECT_EQ(nullptr, application.ApplicationDesignCommonPvtFactory());
  EXPECT_TRUE(ComponentsLog().empty());
  EXPECT_EQ(0, QzControl::Live("components.objects"));

  ASSERT_NE(nullptr, application.ApplicationDesignCommonPvtFactory());
  EXPECT_EQ(2, QzControl::CallCount("QzUtil::CoCreateInstance"));
  server->Release();
}

// The factory keeps the Application without a reference: the Application goes when its last client
// lets go, and shuts the factory down on the way.
TEST_F(DesignCommonFactory, TheApplicationDiesWithItsLastClientAndShutsTheFactoryDown) {
  TalmarisServerObject* server = TestApplication::Create();
  ASSERT_NE(nullptr, TestApplication::From(server)->ApplicationDesignCommonPvtFactory());
  const int64_t objects = QzControl::Live("api.objects");
  const std::string shutDown = ShutDown(server);

  EXPECT_EQ(0u, server->Release());
  EXPECT_EQ(objects - 1, QzControl::Live("api.objects"));
  EXPECT_EQ(0, QzControl::Live("components.objects"));
  ASSERT_EQ(3u, ComponentsLog().size());
  EXPECT_EQ(shutDown, ComponentsLog().back());
  IDispatch* registered = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(E_FAIL, QzUtil::GetApplication(&registered));  // the Application cleared itself
}
