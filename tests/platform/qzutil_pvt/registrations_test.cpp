// Process-wide registrations of the family utility library: the two private factories and the
// add-ins enumerator.
#include <gtest/gtest.h>

#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>
#include <qzstate.h>

#include "qztest_fakes.h"
#include "qztest_uipvtfactory.h"

namespace {

using QzTest::FakeUnknown;
using QzTest::RecordingUIPvtFactory;

TEST(QzFileRefUtil, HeadlessThereIsNoFactory) {
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliUIPvtFactory());
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
}

// The registry holds no reference; the most recent registration wins, and a factory that goes
// unregisters itself only when it is still the registered one.
TEST(QzFileRefUtil, UIFactoryRegistrationFollowsTheFactories) {
  {
    RecordingUIPvtFactory first;
    first.Install();
    EXPECT_EQ(&first, QzFileRefUtil::PandeliUIPvtFactory());
    EXPECT_EQ(1u, first.Refs());
    {
      RecordingUIPvtFactory second;
      second.Install();
      EXPECT_EQ(&second, QzFileRefUtil::PandeliUIPvtFactory());
      first.Uninstall();  // not the registered one: changes nothing
      EXPECT_EQ(&second, QzFileRefUtil::PandeliUIPvtFactory());
    }
    EXPECT_EQ(nullptr, QzFileRefUtil::PandeliUIPvtFactory());
    first.Install();
  }
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliUIPvtFactory());
}

TEST(QzFileRefUtil, PrivateFactoryRegistrationKeepsTheLatest) {
  auto* first = reinterpret_cast<_IQzPandeliPvtFactory*>(0x1000);
  auto* second = reinterpret_cast<_IQzPandeliPvtFactory*>(0x2000);
  QzFileRefUtil::SetPandeliPvtFactory(first);
  QzFileRefUtil::SetPandeliPvtFactory(second);
  EXPECT_EQ(second, QzFileRefUtil::PandeliPvtFactory());
  QzFileRefUtil::SetPandeliPvtFactory(nullptr);
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
}

TEST(AddInsEnumerator, HeldWithOneReferenceUntilReplacedOrCleared) {
  FakeUnknown first, second;
  EXPECT_EQ(nullptr, QzState::ActiveClient::AddInsEnumerator());
  QzState::ActiveClient::SetAddInsEnumerator(first.Unknown());
  EXPECT_EQ(2u, first.Refs());
  EXPECT_EQ(first.Unknown(), QzState::ActiveClient::AddInsEnumerator());
  EXPECT_EQ(2u, first.Refs());  // reading adds none

  QzState::ActiveClient::SetAddInsEnumerator(first.Unknown());  // the one held already
  EXPECT_EQ(2u, first.Refs());

  QzState::ActiveClient::SetAddInsEnumerator(second.Unknown());
  EXPECT_EQ(1u, first.Refs());
  EXPECT_EQ(2u, second.Refs());
  QzState::ActiveClient::SetAddInsEnumerator(nullptr);
  EXPECT_EQ(1u, second.Refs());
  EXPECT_EQ(nullptr, QzState::ActiveClient::AddInsEnumerator());
  QzState::ActiveClient::SetAddInsEnumerator(nullptr);  // nothing held: nothing released
  EXPECT_EQ(1u, second.Refs());
}

}  // namespace
