// The areas of the preference store that the general options read: selection, heads-up display,
// report, ribbon (tooltips and the icon theme), grip snap and spell check. Each
// persisted value is declared once: X(type, field, default, registry value).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Each X entry is one setting, and what it turns into depends on the macro passed in as X. The
// backslashes join the list into one logical line, so each entry but the last must end in one, and
// a // comment inside the list would swallow the entries after it.
#define FWX_SELECTION_PREFERENCES(X)                                   \
  X(uint32_t, hoverTimeMilliSeconds, 500u, L"HoverTime")               \
  X(uint32_t, selectionTolerance, 5u, L"SelectionTolerance")           \
  X(bool, optimizedSelection, false, L"OptimizedSelection")            \
  X(bool, enablePrehighlight, true, L"EnablePrehighlight")             \
  X(bool, enableEnhancedHighlighting, true, L"EnableEnhancedHighlighting") \
  X(bool, highlightHiddenFaces, false, L"HighlightHiddenFaces")

// The fields come from the list above, but the getters are written by hand: a new X entry gives a
// public field with its default and no getter. Until something assigns a field, its getter answers
// the list's default.
class FWxSelectionPreferences {
 public:
// Turns one entry into a member with a default initialiser: X(uint32_t, hoverTimeMilliSeconds,
// 500u, L"HoverTime") becomes "uint32_t hoverTimeMilliSeconds = 500u;". The registry value name is
// dropped here, so it can differ from the field's name. A type containing a comma outside
// parentheses would be split into two macro arguments. The macro serves each area class below and
// is undefined after the last one.
#define FWX_AREA_FIELD(type, field, initial, name) type field = initial;
  FWX_SELECTION_PREFERENCES(FWX_AREA_FIELD)
  uint32_t GetHoverTimeMilliSeconds() const { return hoverTimeMilliSeconds; }
  // The field has 32 bits and the answer 16, so only the low 16 bits come back: the default 5
  // gives 5, 65535 is the largest value that survives, and 65541 (65536 + 5) gives 5 again.
  uint16_t GetSelectionTolerance() const { return static_cast<uint16_t>(selectionTolerance); }
  bool GetOptimizedSelection() const { return optimizedSelection; }
  bool GetEnablePrehighlight() const { return enablePrehighlight; }
  bool GetEnableEnhancedHighlighting() const { return enableEnhancedHighlighting; }
  bool GetHighlightHiddenFaces() const { return highlightHiddenFaces; }
};

// The fields carry a hud prefix that their registry value names lack (hudShowLabels is
// ShowLabels), so search for both spellings when tracing a setting.
#define FWX_HUD_PREFERENCES(X)                                                 \
  X(bool, hudShowPrompting, true, L"ShowPrompting")                            \
  X(bool, hudShowCommandAliasInputDialog, true, L"ShowCommandAliasInputDialog") \
  X(bool, hudShowPointerInput, true, L"ShowPointerInput")                      \
  X(bool, hudShowLabels, true, L"ShowLabels")                                  \
  X(bool, hudShowAutocomplete, true, L"ShowAutocomplete")

class FWxHUDPreferences {
 public:
  // The expansion ends each member with its own semicolon, so none follows the list here.
  FWX_HUD_PREFERENCES(FWX_AREA_FIELD)
  bool GetHUDShowPrompting() const { return hudShowPrompting; }
  bool GetHUDShowCommandAliasInputDialog() const { return hudShowCommandAliasInputDialog; }
  bool GetHUDShowPointerInput() const { return hudShowPointerInput; }
  bool GetHUDShowLabels() const { return hudShowLabels; }
  bool GetHUDShowAutocomplete() const { return hudShowAutocomplete; }
};

// The report convention: 0 positive integers, 1 the other convention.
#define FWX_REPORT_PREFERENCES(X) X(uint32_t, posIntConvention, 0u, L"PosIntConvention")

class FWxReportPreferences {
 public:
  // The field takes any 32-bit number and the getter passes it on unchecked, so a caller must be
  // ready for values other than 0 and 1.
  FWX_REPORT_PREFERENCES(FWX_AREA_FIELD)
  uint32_t GetPosIntConvention() const { return posIntConvention; }
};

// The two delays are independent values, and nothing here keeps the second-level one (2000 by
// default) above the first (1000).
#define FWX_RIBBON_PREFERENCES(X)                                      \
  X(bool, showTooltips, true, L"ShowTooltips")                         \
  X(bool, show2ndLevelTooltips, true, L"Show2ndLevelTooltips")         \
  X(bool, showDocTabTooltips, true, L"ShowDocTabTooltips")             \
  X(uint32_t, tooltipDelay, 1000u, L"TooltipDelay")                    \
  X(uint32_t, secondLevelTooltipDelay, 2000u, L"SecondLevelTooltipDelay") \
  X(uint32_t, iconColorTheme, 0u, L"IconColorTheme")

class FWxRibbonPreferences {
 public:
  FWX_RIBBON_PREFERENCES(FWX_AREA_FIELD)
  bool GetShowTooltips() const { return showTooltips; }
  // Answers its own switch alone: with showTooltips false and this one left at its default it
  // still gives true, so a caller that wants both conditions must test both.
  bool GetShow2ndLevelTooltips() const { return show2ndLevelTooltips; }
  bool GetShowDocTabTooltips() const { return showDocTabTooltips; }
  uint32_t GetTooltipDelay() const { return tooltipDelay; }
  // Reads secondLevelTooltipDelay, whether or not show2ndLevelTooltips is on.
  uint32_t Get2ndLevelTooltipDelay() const { return secondLevelTooltipDelay; }
  uint32_t GetIconColorTheme() const { return iconColorTheme; }
};

#define FWX_GRIP_SNAP_PREFERENCES(X)                                   \
  X(bool, showStaticReferenceGeom, true, L"ShowStaticReferenceGeom")   \
  X(bool, selectGrounded, false, L"SelectGrounded")                    \
  X(bool, hudShowDOF, true, L"ShowDOF")                                \
  X(bool, useFreeDragDefault, false, L"UseFreeDragDefault")            \
  X(bool, stackTransientConstraints, true, L"StackTransientConstraints")

class FWxGripSnapPreferences {
 public:
  FWX_GRIP_SNAP_PREFERENCES(FWX_AREA_FIELD)
  bool GetShowStaticReferenceGeom() const { return showStaticReferenceGeom; }
  bool GetSelectGrounded() const { return selectGrounded; }
  // This display switch belongs to the grip snap area despite its HUD name, so it is not found in
  // FWxHUDPreferences.
  bool GetHUDShowDOF() const { return hudShowDOF; }
  bool GetUseFreeDragDefault() const { return useFreeDragDefault; }
  bool GetStackTransientConstraints() const { return stackTransientConstraints; }
};

// The spell checker: the switch, five ignore flags, the dictionary (an index into the framework's
// dictionaries), the active custom dictionary ("name.cus" for one of the dictionary folder, else
// its full path), the custom dictionary files added by path (REG_MULTI_SZ) and the dictionary
// folder itself (empty: "Dictionaries" under the user's roaming application data).
#define FWX_SPELL_CHECK_PREFERENCES(X)                                                          \
  X(bool, spellCheckEnabled, true, L"SpellCheckEnabled")                                        \
  X(bool, ignoreCapitalizedWords, false, L"IgnoreCapitalizedWords")                             \
  X(bool, ignoreWordsWithMixedCase, false, L"IgnoreWordsWithMixedCase")                         \
  X(bool, ignoreUppercaseWords, true, L"IgnoreUppercaseWords")                                  \
  X(bool, ignoreWordsWithNumbers, true, L"IgnoreWordsWithNumbers")                              \
  X(bool, ignoreWordsWithPunctuation, false, L"IgnoreWordsWithPunctuation")                     \
  X(uint32_t, spellCheckDictionary, 0u, L"SpellCheckDictionary")                                \
  X(std::wstring, customDictionary, L"", L"CustomDictionary")                                   \
  X(std::vector<std::wstring>, addedCustomDictionaries, std::vector<std::wstring>(), L"AddedCustomDictionaries") \
  X(std::wstring, dictionaryFolder, L"", L"DictionaryFolder")

// customDictionary and dictionaryFolder have no plain getter: read directly, either may be empty
// or, for the dictionary, a bare file name, and GetSpellCheckCustomDictionaryPath turns them into
// a usable path.
class FWxSpellCheckPreferences {
 public:
  FWX_SPELL_CHECK_PREFERENCES(FWX_AREA_FIELD)
  bool GetSpellCheckEnabled() const { return spellCheckEnabled; }
  // This and the other ignore flags are answered as stored even while spellCheckEnabled is false.
  bool GetIgnoreCapitalizedWords() const { return ignoreCapitalizedWords; }
  bool GetIgnoreWordsWithMixedCase() const { return ignoreWordsWithMixedCase; }
  bool GetIgnoreUppercaseWords() const { return ignoreUppercaseWords; }
  bool GetIgnoreWordsWithNumbers() const { return ignoreWordsWithNumbers; }
  bool GetIgnoreWordsWithPunctuation() const { return ignoreWordsWithPunctuation; }
  // The index is not checked against the number of dictionaries, so the caller must do so before
  // using it.
  uint32_t GetSpellCheckDictionary() const { return spellCheckDictionary; }
  // Gives a reference to the member, not a copy: it is valid only as long as this object and shows
  // later changes to the list.
  const std::vector<std::wstring>& GetAddedCustomDictionaries() const { return addedCustomDictionaries; }
  // The full path of the active custom dictionary: a stored "name.cus" (no separator or drive)
  // lies in the dictionary folder; a stored path is made absolute; nothing stored is "".
  std::wstring GetSpellCheckCustomDictionaryPath() const;
};

#undef FWX_AREA_FIELD

// The general options' values of the file area (plain members of FWxFilePreferences).
#define FWX_FILE_GENERAL_PREFERENCES(X)                                \
  X(bool, startupModeOn, true, L"StartupModeOn")                       \
  X(uint32_t, startupMode, 0u, L"StartupMode")                         \
  X(bool, fileFlagA, false, L"FileFlagA")                              \
  X(bool, fileFlagB, false, L"FileFlagB")                              \
  X(bool, fileStateOn, false, L"FileStateOn")                          \
  X(bool, fileStateSecond, false, L"FileStateSecond")                  \
  X(bool, fileFlagC, false, L"FileFlagC")                              \
  X(uint32_t, fileValueD, 0u, L"FileValueD")                           \
  X(uint32_t, numVersions, 1u, L"NumVersions")                         \
  X(std::wstring, startupTemplate, L"", L"StartupTemplate")            \
  X(std::wstring, startupProject, L"", L"StartupProject")              \
  X(bool, showHomeBaseOnStartup, true, L"ShowHomeBaseOnStartup")
