// A fixture for the OLE Automation tests: counts BSTRs and SAFEARRAYs relative to the test's start
// and fails a test that ends unbalanced either way (a leak, or a double free).
#pragma once

#include <gtest/gtest.h>
#include <qzcontrol.h>

class OleCounts : public ::testing::Test {
 protected:
  void SetUp() override {
    bstrs_ = QzControl::Live("win.bstr");
    arrays_ = QzControl::Live("win.safearray");
  }
  void TearDown() override {
    EXPECT_EQ(LiveBstrs(), 0) << "BSTR balance at the end of the test";
    EXPECT_EQ(LiveArrays(), 0) << "SAFEARRAY balance at the end of the test";
  }
  int64_t LiveBstrs() const { return QzControl::Live("win.bstr") - bstrs_; }
  int64_t LiveArrays() const { return QzControl::Live("win.safearray") - arrays_; }

 private:
  int64_t bstrs_ = 0, arrays_ = 0;
};
