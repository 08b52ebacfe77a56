// The headless session: an automation client of the server Application, late-bound by name as a
// script works. One function, called by the main job and by its test.
#pragma once

#include <functional>
#include <string>

struct HeadlessSessionSetup {
  // The library (Pandeli.dll / libPandeli.so); empty: the one beside this program.
  std::wstring library;
  // Where the session makes its templates, files and project; empty: a new temporary folder,
  // removed at the end.
  std::wstring folder;
};

// Runs every step, reporting one line per step ("<step>: <outcome>") to report. 0 when every step
// did what it should, else the number of failed steps. COM must be initialised on the thread.
int RunHeadlessSession(const HeadlessSessionSetup& setup, const std::function<void(const std::string&)>& report);
