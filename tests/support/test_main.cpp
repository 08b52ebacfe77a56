// The main of every test program: see qztest_hygiene.h for what it adds around each test.
#include "qztest_hygiene.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QzTest::UseTemporaryRegistry();
  QzTest::ResetBetweenTests();
  // End events run in reverse order, so this check reports before the result line is printed.
  ::testing::UnitTest::GetInstance()->listeners().Append(new QzTest::HygieneListener);
  return RUN_ALL_TESTS();
}
