/*
 * Applies display and general option requests to the preference store, and converts colours and
 * visual styles to and from the packed form a request carries. Both requests fetch the store first
 * and return the no-store error before changing anything if it is null. Otherwise they pass their
 * fields to Apply through macro lists and log one entry at the end. The SVxUtil functions at the
 * end work without a request: two read and set a single display preference, and one splits a path.
 */
#include "fwxdisplayrequests.h"

#include <cmath>
#include <new>

#include "fwxoptionsrequests.h"
#include "fwxrequestfields.h"
#include "qzcontrol.h"
#include "svxutil.h"
#include "utxproject.h"
#include "utxutil.h"

namespace {

constexpr const char* kChannel = "framework.preferences";
// ApplyTo writes one of these two patterns; InitFromVisualStyle compares with kSolid alone.
constexpr uint32_t kDashed = 1023;
constexpr uint32_t kSolid = 0xFFFF;

CRuntimeClass g_classDisplay = {"FWxDisplayOptionsRequest", sizeof(FWxDisplayOptionsRequest), 0xFFFF, nullptr,
                                &FWxNoTxnRequest::GetThisClass, nullptr};
CRuntimeClass g_classGeneral = {"FWxGeneralOptionsRequest", sizeof(FWxGeneralOptionsRequest), 0xFFFF, nullptr,
                                &FWxNoTxnRequest::GetThisClass, nullptr};

// Rounds to the nearest byte and clamps, so 0.5 gives 127.5 and then 128, 1.2 gives 306 and then
// 255, and a negative channel gives 0. Rounding lets a byte that Unpack divided by 255 come back
// unchanged despite float error.
uint32_t ChannelByte(float channel) {
  const long byte = std::lround(static_cast<double>(channel) * 255.0);
  return static_cast<uint32_t>(byte < 0 ? 0 : byte > 255 ? 255 : byte);
}

// The store, or null with the refusal logged.
FWxPreferences* RunStore(const char* request) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) QzControl::Log(kChannel, std::string(request) + " refused: no store");
  return preferences;
}

UTxResult NoStore() { return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore)); }

}  // namespace

// Red is the lowest byte and alpha is dropped: red 1, green 0.5, blue 0 packs to 255 + 256 * 128 =
// 33023.
uint32_t FWxDisplayAppearanceData::Pack(const GRxColor& color) {
  return ChannelByte(color.red) + 256u * ChannelByte(color.green) + 65536u * ChannelByte(color.blue);
}

// Bits above the lowest 24 are ignored and the result is opaque, so a colour that had another
// alpha does not survive Pack and Unpack.
GRxColor FWxDisplayAppearanceData::Unpack(uint32_t packed) {
  return GRxColor{static_cast<float>((packed & 0xFF) / 255.0), static_cast<float>(((packed >> 8) & 0xFF) / 255.0),
                  static_cast<float>(((packed >> 16) & 0xFF) / 255.0), 1.0f};
}

// Must cover the same fields as ApplyTo, or a style read and written back would lose a setting.
void FWxDisplayAppearanceData::InitFromVisualStyle(const SMxVisualStyle& style) {
  hiddenEdgeDimmingPercent = style.hiddenEdgeDimmingPercent;
  edgeColor = Pack(style.edgeColor);
  renderingMode = style.renderingMode;
  shadowType = style.shadowType;
  projectionType = style.projectionType;
  groundPlane = style.groundPlane;
  // Keeps just whether the line is solid, so any other pattern comes back from ApplyTo as kDashed.
  hiddenLine = style.hiddenLinePattern != kSolid;
  depthDimming = style.depthDimming;
  groundReflection = style.groundReflection;
  silhouettes = style.silhouettes;
  usePartColorForEdge = style.usePartColorForEdge;
  lumivex = style.lumivex;
  lumivexQuality = style.lumivexQuality;
  textures = style.textures;
}

// Overwrites every field the data carries. To change one setting, fill the data from the current
// style with InitFromVisualStyle first, or the others are replaced as well.
void FWxDisplayAppearanceData::ApplyTo(SMxVisualStyle& style) const {
  style.hiddenEdgeDimmingPercent = hiddenEdgeDimmingPercent;
  style.edgeColor = Unpack(edgeColor);
  style.renderingMode = renderingMode;
  style.shadowType = shadowType;
  style.projectionType = projectionType;
  style.groundPlane = groundPlane;
  style.hiddenLinePattern = hiddenLine ? kDashed : kSolid;
  style.depthDimming = depthDimming;
  style.groundReflection = groundReflection;
  style.silhouettes = silhouettes;
  style.usePartColorForEdge = usePartColorForEdge;
  style.lumivex = lumivex;
  style.lumivexQuality = lumivexQuality;
  style.textures = textures;
}

using FWxRequestFields::Apply;
using FWxRequestFields::Text;

// Relies on locals named display and entry where it is expanded, and on the request and the
// display preferences using the same field name.
#define FWX_APPLY_DISPLAY(field) Apply(field, display.field, #field, entry);

FWxDisplayOptionsRequest* FWxDisplayOptionsRequest::Create() {
  // Callers must handle null, which comes from this check or from a failed allocation.
  if (QzControl::ShouldFail("FWxDisplayOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxDisplayOptionsRequest;
}
CRuntimeClass* FWxDisplayOptionsRequest::GetThisClass() { return &g_classDisplay; }
CRuntimeClass* FWxDisplayOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxDisplayOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = RunStore("FWxDisplayOptionsRequest");
  if (!preferences) return NoStore();
  SMxDisplayPreferences& display = preferences->GetDisplayPreferences();
  std::string entry = "FWxDisplayOptionsRequest";
  FWX_DISPLAY_OPTIONS_REQUEST(FWX_APPLY_DISPLAY)
  if (appearance) {
    appearance->ApplyTo(display.style);
    // The log names five of the settings, though ApplyTo has written all that the appearance
    // carries.
    entry += " appearance=(rendering " + Text(appearance->renderingMode) + " projection " +
             Text(appearance->projectionType) + " shadows " + Text(appearance->shadowType) + " edge " +
             Text(appearance->edgeColor) + " partcolor " + Text(appearance->usePartColorForEdge) + ")";
  }
  if (alias) {
    // Replaces the alias preferences as a whole, not field by field.
    preferences->GetAliasPreferences() = *alias;
    entry += " alias=(" + Text(alias->level) + "," + Text(alias->smoothLines) + ")";
  }
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

FWxGeneralOptionsRequest* FWxGeneralOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxGeneralOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxGeneralOptionsRequest;
}
CRuntimeClass* FWxGeneralOptionsRequest::GetThisClass() { return &g_classGeneral; }
CRuntimeClass* FWxGeneralOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxGeneralOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = RunStore("FWxGeneralOptionsRequest");
  if (!preferences) return NoStore();
  SMxDisplayPreferences& display = preferences->GetDisplayPreferences();
  std::string entry = "FWxGeneralOptionsRequest";
  // The user name is kept by UTxUtil, not in the store, but it is set after the store check so
  // that a refused request leaves it alone.
  if (userName) {
    UTxUtil::SetUserName(*userName);
    entry += " userName=" + Text(*userName);
  }
  // The lists after this one go through FWX_APPLY_AREA, which turns an area and a field into
  // preferences->area.field. The lists pass the field alone, so a new area needs its own
  // one-argument macro, with its #undef below.
  FWX_GENERAL_DISPLAY_REQUEST(FWX_APPLY_DISPLAY)
#define FWX_APPLY_AREA(area, field) Apply(field, preferences->area.field, #field, entry);
#define FWX_APPLY_SELECTION(field) FWX_APPLY_AREA(selection, field)
#define FWX_APPLY_HUD(field) FWX_APPLY_AREA(hud, field)
#define FWX_APPLY_TXN(field) FWX_APPLY_AREA(txn, field)
#define FWX_APPLY_REPORT(field) FWX_APPLY_AREA(report, field)
#define FWX_APPLY_RIBBON(field) FWX_APPLY_AREA(ribbon, field)
#define FWX_APPLY_FILE(field) FWX_APPLY_AREA(file, field)
#define FWX_APPLY_GRIP_SNAP(field) FWX_APPLY_AREA(gripSnap, field)
#define FWX_APPLY_SPELL_CHECK(field) FWX_APPLY_AREA(spellCheck, field)
  FWX_GENERAL_SELECTION_REQUEST(FWX_APPLY_SELECTION)
  FWX_GENERAL_HUD_REQUEST(FWX_APPLY_HUD)
  FWX_GENERAL_TXN_REQUEST(FWX_APPLY_TXN)
  FWX_GENERAL_REPORT_REQUEST(FWX_APPLY_REPORT)
  FWX_GENERAL_RIBBON_REQUEST(FWX_APPLY_RIBBON)
  FWX_GENERAL_FILE_REQUEST(FWX_APPLY_FILE)
  FWX_GENERAL_GRIP_SNAP_REQUEST(FWX_APPLY_GRIP_SNAP)
  FWX_GENERAL_SPELL_CHECK_REQUEST(FWX_APPLY_SPELL_CHECK)
#undef FWX_APPLY_SELECTION
#undef FWX_APPLY_HUD
#undef FWX_APPLY_TXN
#undef FWX_APPLY_REPORT
#undef FWX_APPLY_RIBBON
#undef FWX_APPLY_FILE
#undef FWX_APPLY_GRIP_SNAP
#undef FWX_APPLY_SPELL_CHECK
#undef FWX_APPLY_AREA
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

#undef FWX_APPLY_DISPLAY

bool SVxUtil::CheckEnhancedResolutionPreference() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  // Without a store the preference reads as off.
  return preferences && preferences->GetDisplayPreferences().enhancedResolution;
}

void SVxUtil::SetEnhancedResolutionPreference(bool on) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  // Without a store the call changes nothing and logs nothing.
  if (!preferences) return;
  preferences->GetDisplayPreferences().enhancedResolution = on;
  QzControl::Log("framework", on ? "SetEnhancedResolutionPreference 1" : "SetEnhancedResolutionPreference 0");
}

// On failure stem and extension keep whatever the caller had in them, so check the result before
// using them.
bool SVxUtil::SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& stem, std::wstring& extension) {
  std::wstring file;
  if (!UTx::SplitPath(path, folder, file)) return false;
  // Searches the file name alone, so a dot in a folder name does not count. The last dot splits
  // and stays with the extension: "a.b.zpf" gives "a.b" and ".zpf", and a name without a dot gives
  // an empty extension.
  const size_t dot = file.rfind(L'.');
  stem = dot == std::wstring::npos ? file : file.substr(0, dot);
  extension = dot == std::wstring::npos ? L"" : file.substr(dot);
  return true;
}
