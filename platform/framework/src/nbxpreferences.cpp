/*
 * Holds the notebook preferences and the request that changes them. The colour getters unpack
 * stored packed values on each call. NBxOptionsRequest writes to the one shared instance that
 * Reset also works on, so a change shows at the next read, and each run leaves one log entry.
 */
#include "nbxpreferences.h"

#include <new>
#include <string>

#include "fwxdisplayrequests.h"
#include "fwxoptionsrequests.h"
#include "fwxrequestfields.h"
#include "qzcontrol.h"
#include "svxutil.h"

GRxColor NBxPreferencesInstance::GetArrowColor() const { return FWxDisplayAppearanceData::Unpack(arrowColor); }
GRxColor NBxPreferencesInstance::GetTextAreaColor() const { return FWxDisplayAppearanceData::Unpack(textAreaColor); }

GRxColor NBxPreferencesInstance::GetHighlightColor(bool preview) const {
  GRxColor color = FWxDisplayAppearanceData::Unpack(highlightColor);
  // Only the returned copy becomes half transparent; the stored highlight colour keeps its own
  // alpha.
  if (preview) color.alpha = 0.5f;
  return color;
}

// Assigns defaults into the existing instance instead of replacing it, so references already taken
// from GetInstance stay valid.
void NBxPreferences::Reset() { *GetInstance() = NBxPreferencesInstance(); }

namespace {
CRuntimeClass g_classNotebook = {"NBxOptionsRequest", sizeof(NBxOptionsRequest), 0xFFFF, nullptr,
                                 &FWxNoTxnRequest::GetThisClass, nullptr};
}  // namespace

// Callers must expect null, both from a forced failure and from lack of memory, as the nothrow
// form does not throw.
NBxOptionsRequest* NBxOptionsRequest::Create() {
  if (QzControl::ShouldFail("NBxOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) NBxOptionsRequest;
}
CRuntimeClass* NBxOptionsRequest::GetThisClass() { return &g_classNotebook; }
CRuntimeClass* NBxOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

// The document is not used, since these preferences are not kept per document. The entry string is
// passed through each Apply call together with the field's name and logged once at the end.
UTxResult NBxOptionsRequest::_Execute(FWxSceneDoc*) {
  using FWxRequestFields::Apply;
  NBxPreferencesInstance& notebook = *NBxPreferences::GetInstance();
  std::string entry = "NBxOptionsRequest";
  Apply(glyphsShown, notebook.glyphsShown, "glyphsShown", entry);
  Apply(toolTipsShown, notebook.toolTipsShown, "toolTipsShown", entry);
  Apply(keepDeletedNotes, notebook.keepDeletedNotes, "keepDeletedNotes", entry);
  Apply(arrowColor, notebook.arrowColor, "arrowColor", entry);
  Apply(highlightColor, notebook.highlightColor, "highlightColor", entry);
  Apply(textAreaColor, notebook.textAreaColor, "textAreaColor", entry);
  QzControl::Log("framework.preferences", entry);
  return UTxResult::Success();
}
