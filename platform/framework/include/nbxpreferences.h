// The design notebook's preferences (the application-services library's): three switches and
// three colours, each packed as red | green << 8 | blue << 16. They keep their own registry key
// ("Notebook", below the store's) and saver; the store's load reads them too.
#pragma once

#include <cstdint>
#include <optional>

#include "fwxchangerequest.h"
#include "grxcolor.h"

// X(type, field, default, registry value).
#define NBX_NOTEBOOK_PREFERENCES(X)                       \
  X(bool, glyphsShown, true, L"GlyphsShown")              \
  X(bool, toolTipsShown, true, L"ToolTipsShown")          \
  X(bool, keepDeletedNotes, false, L"KeepDeletedNotes")   \
  X(uint32_t, arrowColor, 0x0000C0u, L"ArrowColor")       \
  X(uint32_t, highlightColor, 0x00E0FFu, L"HighlightColor") \
  X(uint32_t, textAreaColor, 0xE6FFFFu, L"TextAreaColor")

class NBxPreferencesInstance {
 public:
#define NBX_NOTEBOOK_FIELD(type, field, initial, name) type field = initial;
  NBX_NOTEBOOK_PREFERENCES(NBX_NOTEBOOK_FIELD)
#undef NBX_NOTEBOOK_FIELD

  bool AreGlyphsShown() const { return glyphsShown; }
  bool AreToolTipsShown() const { return toolTipsShown; }
  bool KeepDeletedNotes() const { return keepDeletedNotes; }
  // Unpacked as the display options' edge colour (each byte / 255.0, opaque), so a colour read and
  // put back is unchanged.
  GRxColor GetArrowColor() const;
  GRxColor GetTextAreaColor() const;
  // The note highlight; for a preview (true) at half opacity.
  GRxColor GetHighlightColor(bool preview) const;
};

class NBxPreferences {
 public:
  // The process's notebook preferences, loaded on first use; never freed.
  static NBxPreferencesInstance* GetInstance();
  // Writes the notebook key; false when the registry refuses. Counted and logged to
  // "framework.preferences".
  static bool WritePreferences();
  static unsigned SaveCount();
  // From the registry again (what a new process would read): a missing or damaged value takes its
  // default.
  static void LoadPreferences();
  // Back to the defaults, in memory.
  static void Reset();
};

// The notebook request: the values set are written into the notebook preferences, nothing else.
class NBxOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "NBxOptionsRequest.Create".
  static NBxOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  std::optional<bool> glyphsShown;
  std::optional<bool> toolTipsShown;
  std::optional<bool> keepDeletedNotes;
  std::optional<uint32_t> arrowColor;
  std::optional<uint32_t> highlightColor;
  std::optional<uint32_t> textAreaColor;

 private:
  NBxOptionsRequest() : FWxNoTxnRequest(2) {}
};
