// A recording colour-scheme notice: the stand-in for the user interface's IFxColorSchemeUI, which
// headless processes do not have. Registered from construction to destruction; counts the notices.
// Header only: the options tests link the framework, which declares the interface.
#pragma once

#include <ifxcolorschemeui.h>

namespace QzTest {

class RecordingColorSchemeUI : public IFxColorSchemeUI {
 public:
  RecordingColorSchemeUI() : record_(this) {}
  RecordingColorSchemeUI(const RecordingColorSchemeUI&) = delete;
  RecordingColorSchemeUI& operator=(const RecordingColorSchemeUI&) = delete;

  void OnColorSchemeChanged() override { ++notices_; }
  int Notices() const { return notices_; }

 private:
  int notices_ = 0;
  RSeStaticInterface record_;
};

}  // namespace QzTest
