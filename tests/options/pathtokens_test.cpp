// The frame generator's path tokens in the running language of the first check: a program of its
// own, since the token list keeps the language it was built in for the rest of the process.
#include <gtest/gtest.h>

#include <string>

#include <qzcontrol.h>
#include <qztext.h>

#include "qzfilenamingoptions.h"

namespace {

TEST(LocalizedPathTokens, TheFirstChecksLanguageHoldsForTheProcess) {
  QzControl::SetSetting("UTxUtil.LanguageShort", "de");
  struct Row {
    const wchar_t* pattern;
    bool valid;
  } rows[] = {
      {L"<Baugruppenpfad>\\Rahmen", true},
      {L"<Arbeitsbereich>\\<Baugruppenname>\\<Projektname>", true},
      {L"Rahmen\\<Arbeitsbereich>", false},
      {L"<Baugruppenpfad>\\<WORKSPACE>", false},
      {L"<WORKSPACE>\\<Baugruppenname>\\<Baugruppenname>", false},
      {L"<ASSEMBLY_PATH>\\<ASSEMBLY_NAME>\\<Baugruppenname>", true},
      // The English forms are plain bracketed text in this language.
      {L"<Assembly Path>\\Frames", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(QzText::ToUtf8(row.pattern));
    EXPECT_EQ(row.valid, CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(row.pattern));
  }
  // Switching later changes nothing.
  QzControl::SetSetting("UTxUtil.LanguageShort", "en");
  EXPECT_TRUE(CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(L"<Baugruppenpfad>\\Rahmen"));
  EXPECT_FALSE(CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(L"<Assembly Path>\\Frames"));
  QzControl::ClearSetting("UTxUtil.LanguageShort");
}

}  // namespace
