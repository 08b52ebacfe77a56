// The late-bound torture walk: from one IDispatch (the server Application), every object reached
// through the type information is called member by member with a table of hostile argument sets,
// as a careless or malicious script would call it. Portable: the Linux test and the Wine phase's
// client both run it.
//
// Reach: properties and methods without required arguments that return an object add depth 1;
// items 1 and Count of a collection (an object with Count and Item) stay at their collection's
// depth, so a document's own objects are reached at depth 2. Each object is walked once (by
// identity). An object without type information is walked as "(untyped)": its IDispatch face
// must not claim type information, and a few guessed DISPIDs take the hostile arguments.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace QzTorture {

// One member that the walk never calls, by name on any interface, with why.
struct SkippedMember {
  const wchar_t* name;
  const char* why;
};
// The one list: members that end the server or the process.
const std::vector<SkippedMember>& SkippedMembers();

struct Options {
  // 2 in the Linux test, 1 in the Wine phase.
  int depth = 2;
  // A call that has not returned after this long is a hang: the walk names it and aborts.
  unsigned hangSeconds = 60;
  // Cases that find a fault being mended elsewhere, not made: "<Interface>.<Member>" (that member)
  // or a hostile value's name as the walk prints it ("byref caller's fixed-size array"); the ones
  // met are listed in Figures::pending.
  std::vector<std::string> pending;
  // Runs after every call, when set: a fixture puts back state that hostile calls may grow without
  // bound (a project file that a call filled with megabytes of names), which would slow every later call.
  std::function<void()> afterCall;
  // Each call is named here before it is made, when set.
  std::function<void(const std::string&)> trace;
};

struct Figures {
  long long calls = 0;
  int objects = 0;
  int members = 0;
  // "<Interface>.<Member>: <why>" for every skipped member met.
  std::vector<std::string> skipped;
  // The interface names of the objects walked, each once.
  std::vector<std::string> types;
  std::vector<std::string> pending;
  // The five members whose calls took longest, with milliseconds.
  std::vector<std::pair<std::string, double>> slowest;
  // Broken contracts: a DISP_E_EXCEPTION without a description, an argument error naming no
  // argument, a caller's fixed-size array replaced or changed.
  std::vector<std::string> faults;
};

Figures Walk(IDispatch* root, const Options& options);

// References the walk's foreign IDispatch (the one that fails every call) has outstanding beyond
// its own: 0 once everything that took one has let it go.
long ForeignReferences();

// "calls N, objects N, members N, skipped N" and one line per skipped member.
std::string Summary(const Figures& figures);

}  // namespace QzTorture
