// What every test program does around each test: a private registry location for the process, a
// check that fails a test which ends with more platform objects alive than it began with, and a
// clean control surface (no armed faults, empty logs, no settings) for the next test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace QzTest {

// Points TALMARIS_REGISTRY_FILE at a file in a fresh temporary folder of this process (removed at
// exit) and returns that path; XDG_CONFIG_HOME (the user's settings folder) goes to the same folder.
// A test program started by another test program keeps the locations it inherited, so processes of
// one test share them.
std::string UseTemporaryRegistry();
// The location set by UseTemporaryRegistry (empty before).
const std::string& TemporaryRegistryPath();

// Compares the live counters of QzControl with the values taken at Start().
class LiveCounterCheck {
 public:
  void Start();
  // One line per counter that is higher now than at Start(), naming it and by how much.
  std::vector<std::string> Leaks() const;

 private:
  std::map<std::string, int64_t> start_;
};

// Puts back the process-wide state its owners registered (QzControl::AddStateReset), clears armed
// faults, call counts, logs and settings, and puts the registry location back: the one helper
// that makes every test program pass in shuffled order and repeated.
void ResetBetweenTests();

class HygieneListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  LiveCounterCheck check_;
};

}  // namespace QzTest
