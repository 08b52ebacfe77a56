/*
 * Turns the modeling settings into JSON and back, and keeps them as one text value in the
 * document's database. Reading starts from default settings and hands the result over only after
 * the whole text has been accepted, so a bad text changes nothing for the caller. Read falls back
 * to the defaults and logs the reason, while Load and Store report an HRESULT. A check of the
 * "modelingSettings" key is also registered with the document file reader during static
 * initialisation.
 */
#include "fbxmodelingsettings.h"

#include <nlohmann/json.hpp>

#include "fbxjsonreader.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsedocumentfile.h"

namespace {

using Json = nlohmann::json;

std::string Utf8(const std::wstring& text) { return QzText::ToUtf8(text); }

// A file whose "modelingSettings" key does not read is damaged, as one with unreadable scene options.
HRESULT CheckFileText(const std::string& fileText, const std::wstring&) {
  return FBxCheckFileKey<FBxModelingSettings>(fileText, "modelingSettings");
}

// The constant exists for its initialiser: the comma expression makes the registration call and
// yields true.
const bool g_registered = (RSeDocumentFile::AddContentCheck("modelingSettings", L"the document's modeling settings",
                                                            &CheckFileText),
                           true);

}  // namespace

// Writes every setting, including those at their default. The key names must match those in
// FromJson, so a new or renamed setting has to be changed in both methods.
std::string FBxModelingSettings::ToJson() const {
  const UCSSettings& u = userCoordinateSystem;
  // The default plane is stored as its integer value. The numbers of EPlane are therefore part of
  // the saved format, and renumbering them would change what existing documents mean.
  Json ucs = {{"prefix", Utf8(u.GetPrefix())},    {"triad", u.GetVisibilityTriad()}, {"point", u.GetVisibilityPoint()},
              {"x", u.GetVisibilityX()},          {"y", u.GetVisibilityY()},         {"z", u.GetVisibilityZ()},
              {"xy", u.GetVisibilityXY()},        {"xz", u.GetVisibilityXZ()},       {"yz", u.GetVisibilityYZ()},
              {"defaultPlane", static_cast<int>(u.GetDefaultPlane())}};
  Json json = {{"modelingFlag1", modelingFlag1},
               {"modelingFlag2", modelingFlag2},
               {"modelingText1", Utf8(modelingText1)},
               {"modelingText2", Utf8(modelingText2)},
               {"modelingChoice", modelingChoice},
               {"modelingFlag3", modelingFlag3},
               {"modelingFlag4", modelingFlag4},
               {"modelingFlag5", modelingFlag5},
               {"modelingFlag6", modelingFlag6},
               {"assemblyChoice1", assemblyChoice1},
               {"assemblyChoice2", assemblyChoice2},
               {"modelingFlag7", modelingFlag7},
               {"modelingText3", Utf8(modelingText3)},
               {"modelingText4", Utf8(modelingText4)},
               {"userCoordinateSystem", std::move(ucs)},
               {"modelingValue1", modelingValue1},
               {"modelingValue2", modelingValue2},
               {"modelingFlag8", modelingFlag8},
               {"sketchNumber1", sketchNumber1},
               {"sketchNumber2", sketchNumber2},
               {"sketchText1", Utf8(sketchText1)},
               {"sketchText2", Utf8(sketchText2)},
               {"sketch3DText", Utf8(sketch3DText)},
               {"sketchFlag", sketchFlag},
               {"sketchChoice", sketchChoice},
               {"sketchValue1", sketchValue1},
               {"sketchValue2", sketchValue2},
               {"sketchValue3", sketchValue3}};
  // By default dump throws on strings that are not valid UTF-8, so wide text has to be converted
  // before it is put into the JSON.
  return json.dump();
}

// On failure it returns false and leaves settings as they were.
bool FBxModelingSettings::FromJson(const std::string& text, FBxModelingSettings& settings, std::string& reason) {
  Json json;
  if (!FBxParseJsonObject(text, json, reason)) return false;
  // Reading goes into a separate object with default values, so a failure halfway cannot leave the
  // caller with a mix of old and new settings.
  FBxModelingSettings read;
  FBxJsonReader r(json, reason, "");
  // The chain stops at the first read that fails, and later keys are then not looked at.
  if (!(r.Flag("modelingFlag1", read.modelingFlag1) && r.Flag("modelingFlag2", read.modelingFlag2) &&
        r.Text("modelingText1", read.modelingText1) && r.Text("modelingText2", read.modelingText2) &&
        r.Integer("modelingChoice", read.modelingChoice) && r.Flag("modelingFlag3", read.modelingFlag3) &&
        r.Flag("modelingFlag4", read.modelingFlag4) && r.Flag("modelingFlag5", read.modelingFlag5) &&
        r.Flag("modelingFlag6", read.modelingFlag6) && r.Integer("assemblyChoice1", read.assemblyChoice1) &&
        r.Integer("assemblyChoice2", read.assemblyChoice2) && r.Flag("modelingFlag7", read.modelingFlag7) &&
        r.Text("modelingText3", read.modelingText3) && r.Text("modelingText4", read.modelingText4) &&
        r.Real("modelingValue1", read.modelingValue1) && r.Real("modelingValue2", read.modelingValue2) &&
        r.Flag("modelingFlag8", read.modelingFlag8) && r.Integer("sketchNumber1", read.sketchNumber1) &&
        r.Integer("sketchNumber2", read.sketchNumber2) && r.Text("sketchText1", read.sketchText1) &&
        r.Text("sketchText2", read.sketchText2) && r.Text("sketch3DText", read.sketch3DText) &&
        r.Flag("sketchFlag", read.sketchFlag) && r.Integer("sketchChoice", read.sketchChoice) &&
        r.Real("sketchValue1", read.sketchValue1) && r.Real("sketchValue2", read.sketchValue2) &&
        r.Real("sketchValue3", read.sketchValue3)))
    return false;
  // The group may be missing, in which case its defaults stay. If it is present it must be an
  // object, and null is refused.
  if (auto ucsJson = json.find("userCoordinateSystem"); ucsJson != json.end()) {
    if (!ucsJson->is_object()) {
      reason = "userCoordinateSystem is not an object";
      return false;
    }
    UCSSettings& u = read.userCoordinateSystem;
    std::wstring prefix = u.GetPrefix();
    // The settings class offers getters and setters, while the reader fills variables, so the
    // flags pass through this array. The order is triad, point, x, y, z, xy, xz, yz, and the reads
    // and the setters below rely on the same indexes: on[5] is xy in all three places.
    bool on[8] = {u.GetVisibilityTriad(), u.GetVisibilityPoint(), u.GetVisibilityX(),  u.GetVisibilityY(),
                  u.GetVisibilityZ(),     u.GetVisibilityXY(),    u.GetVisibilityXZ(), u.GetVisibilityYZ()};
    int32_t plane = u.GetDefaultPlane();
    FBxJsonReader g(*ucsJson, reason, "userCoordinateSystem.");
    if (!(g.Text("prefix", prefix) && g.Flag("triad", on[0]) && g.Flag("point", on[1]) && g.Flag("x", on[2]) &&
          g.Flag("y", on[3]) && g.Flag("z", on[4]) && g.Flag("xy", on[5]) && g.Flag("xz", on[6]) &&
          g.Flag("yz", on[7]) && g.Integer("defaultPlane", plane)))
      return false;
    // The setters run once all ten reads of the group have succeeded.
    u.SetPrefix(prefix);
    u.SetVisibilityTriad(on[0]);
    u.SetVisibilityPoint(on[1]);
    u.SetVisibilityX(on[2]);
    u.SetVisibilityY(on[3]);
    u.SetVisibilityZ(on[4]);
    u.SetVisibilityXY(on[5]);
    u.SetVisibilityXZ(on[6]);
    u.SetVisibilityYZ(on[7]);
    u.SetDefaultPlane(static_cast<UCSSettings::EPlane>(plane));
  }
  // The one place where the caller's object is written, reached after every read has passed.
  settings = read;
  return true;
}

// Has no way to report failure: a null database, a missing value and an unreadable text all give
// the default settings, and the last is also logged.
FBxModelingSettings FBxModelingSettings::Read(const RSeDatabase* database) {
  (void)g_registered;
  FBxModelingSettings read;
  const std::optional<std::wstring> value = database ? database->GetValue(kFBxModelingSettingsDatabaseKey) : std::nullopt;
  std::string reason;
  // FromJson leaves its output alone when it fails, so read still holds the defaults here.
  if (value && !FromJson(QzText::ToUtf8(*value), read, reason))
    QzControl::Log("modelingsettings", "unreadable: " + reason);
  return read;
}

// Replaces the whole set with one value. To change a single setting, call Read, alter the result
// and store it, or the other settings are overwritten with whatever the argument holds.
HRESULT FBxModelingSettings::Store(RSeDatabase* database, const FBxModelingSettings& settings) {
  return FBxSetDatabaseValue(database, kFBxModelingSettingsDatabaseKey, settings.ToJson());
}

// Takes the settings as JSON text and uses the same database key as Read and Store.
HRESULT FBxModelingSettings::Load(RSeDatabase* database, const std::string& text) {
  (void)g_registered;
  return FBxLoadDatabaseValue<FBxModelingSettings>(database, kFBxModelingSettingsDatabaseKey, text);
}
