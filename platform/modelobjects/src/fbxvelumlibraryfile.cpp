/*
 * Converts asset libraries between JSON text and memory, and reads and writes the files that hold
 * them. Reading goes down the JSON tree through small checked readers that throw a Fault at the
 * first thing out of place; Guarded turns that into false and a reason. ReadAsset and ReadProperty
 * call each other for connected assets, with kMaxNesting as the limit. Writing goes the other way
 * through WriteAsset and leaves out optional keys that hold their default. Write measures the
 * nesting first, so the depth it accepts is the depth the reader accepts.
 */
#include "fbxvelumlibraryfile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxfile.h"

using quorvel::platform::assets::AssetProperty;
using quorvel::platform::assets::AssetValue;
using quorvel::platform::assets::IAssetInstance;
using Json = nlohmann::json;

namespace {

namespace A = quorvel::platform::assets;

// The parse stops at the first fault; the reason says where.
struct Fault {
  std::string reason;
};

std::string Utf8(const std::wstring& text) { return QzText::ToUtf8(text); }

// The parser has refused any text that is not UTF-8 already.
std::wstring Text(const Json& value, const char* what) {
  if (!value.is_string()) throw Fault{std::string(what) + " is not a string"};
  return QzText::FromUtf8(value.get_ref<const std::string&>());
}

// Returns a reference into the parsed tree, so the tree must outlive it; Parse and ParseAsset keep
// the root in a local for the whole read.
const Json& Key(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw Fault{std::string("missing \"") + key + "\""};
  return *it;
}

std::wstring TextKey(const Json& object, const char* key) { return Text(Key(object, key), key); }

// An absent key gives the fallback, but a key that is there with another type, null included, is a
// fault.
bool BoolKey(const Json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_boolean()) throw Fault{std::string("\"") + key + "\" is not a boolean"};
  return it->get<bool>();
}

// The JSON library holds non-negative whole numbers as unsigned and negative ones as signed, so
// each is compared in its own type before the cast. 2147483648 fails the unsigned test and drops
// to the throw; 1.0 is a floating-point number and is refused too.
int32_t IntegerOf(const Json& value, const char* what) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const uint64_t v = value.get<uint64_t>();
      if (v <= 0x7FFFFFFFu) return static_cast<int32_t>(v);
    } else {
      const int64_t v = value.get<int64_t>();
      if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
    }
  }
  throw Fault{std::string(what) + " is not a 32-bit integer"};
}

// Whole numbers pass as well and are converted, so a float value may be written as 2 in the file.
double NumberOf(const Json& value, const char* what) {
  if (!value.is_number()) throw Fault{std::string(what) + " is not a number"};
  const double d = value.get<double>();
  if (!std::isfinite(d)) throw Fault{std::string(what) + " is not finite"};
  return d;
}

// A colour channel is kept as a float: a number beyond its range would be written back as no number.
float ChannelOf(const Json& value) {
  const double d = NumberOf(value, "a colour channel");
  // The test comes before the cast, while the value is still a double: 1e39 is finite as a double
  // but above FLT_MAX (about 3.4e38).
  if (std::fabs(d) > FLT_MAX) throw Fault{"a colour channel is out of range"};
  return static_cast<float>(d);
}

const Json& ArrayKey(const Json& object, const char* key) {
  const Json& value = Key(object, key);
  if (!value.is_array()) throw Fault{std::string("\"") + key + "\" is not an array"};
  return value;
}

// Chooses the alternative of AssetValue from the property's type, not from the JSON, so a whole
// number in a float property becomes a double. The types ReadProperty lets through that have no
// case here are read as text.
AssetValue ValueOf(const Json& value, int32_t type) {
  switch (type) {
    case A::kBooleanValue:
      if (!value.is_boolean()) throw Fault{"a boolean value is not a boolean"};
      return value.get<bool>();
    case A::kIntegerValue:
    case A::kChoiceValue:
      return IntegerOf(value, "an integer value");
    case A::kFloatValue:
      return NumberOf(value, "a float value");
    case A::kColorValue: {
      // The order red, green, blue, alpha is the one WriteValue writes.
      if (!value.is_array() || value.size() != 4) throw Fault{"a colour value is not four numbers"};
      GRxColor c;
      c.red = ChannelOf(value[0]);
      c.green = ChannelOf(value[1]);
      c.blue = ChannelOf(value[2]);
      c.alpha = ChannelOf(value[3]);
      return c;
    }
    default:
      return Text(value, "a text value");
  }
}

std::shared_ptr<IAssetInstance> ReadAsset(const Json& json, int depth);

// The depth is that of the asset that owns the property; connected assets are read one level
// deeper.
AssetProperty ReadProperty(const Json& json, int depth) {
  if (!json.is_object()) throw Fault{"a property is not an object"};
  AssetProperty p;
  p.name = TextKey(json, "name");
  if (p.name.empty()) throw Fault{"a property has no name"};
  p.valueType = IntegerOf(Key(json, "valueType"), "\"valueType\"");
  // The type is settled before the values because ValueOf needs it. The range test relies on
  // kBooleanValue and kReferenceValue being the two ends of the value types.
  if (p.valueType < A::kBooleanValue || p.valueType > A::kReferenceValue)
    throw Fault{"property \"" + Utf8(p.name) + "\" has an unknown value type"};
  for (const Json& v : ArrayKey(json, "values")) p.values.push_back(ValueOf(v, p.valueType));
  if (json.contains("label")) p.label = TextKey(json, "label");
  p.readOnly = BoolKey(json, "readOnly", false);
  p.allowsMultiple = BoolKey(json, "allowsMultiple", false);
  p.percentage = BoolKey(json, "percentage", false);
  if (json.contains("limits")) {
    const Json& limits = ArrayKey(json, "limits");
    if (limits.size() != 2) throw Fault{"\"limits\" is not two numbers"};
    p.hasLimits = true;
    p.minimum = NumberOf(limits[0], "a limit");
    p.maximum = NumberOf(limits[1], "a limit");
    // Looked at only when there are limits. The file says which ends are excluded while the
    // property says which are included, hence the negation: [true, false] gives minimumInclusive
    // false and maximumInclusive true.
    if (json.contains("exclusiveLimits")) {
      const Json& exclusive = ArrayKey(json, "exclusiveLimits");
      if (exclusive.size() != 2 || !exclusive[0].is_boolean() || !exclusive[1].is_boolean())
        throw Fault{"\"exclusiveLimits\" is not two booleans"};
      p.minimumInclusive = !exclusive[0].get<bool>();
      p.maximumInclusive = !exclusive[1].get<bool>();
    }
  }
  if (json.contains("units")) p.units = TextKey(json, "units");
  if (json.contains("choices"))
    for (const Json& c : ArrayKey(json, "choices")) {
      if (!c.is_object()) throw Fault{"a choice is not an object"};
      p.choices.push_back({TextKey(c, "name"), TextKey(c, "text"), IntegerOf(Key(c, "value"), "a choice's value")});
    }
  if (json.contains("connected"))
    for (const Json& c : ArrayKey(json, "connected")) p.connected.push_back(ReadAsset(c, depth + 1));
  return p;
}

std::shared_ptr<IAssetInstance> ReadAsset(const Json& json, int depth) {
  // Tested before anything is read, so the recursion through ReadProperty ends even for a hostile
  // depth of nesting. The outermost asset has depth 0, which leaves room for kMaxNesting levels
  // below it.
  if (depth > FBxVelumLibraryFile::kMaxNesting) throw Fault{"connected assets nest too deep"};
  if (!json.is_object()) throw Fault{"an asset is not an object"};
  auto asset = std::make_shared<IAssetInstance>();
  asset->id = TextKey(json, "id");
  if (asset->id.empty()) throw Fault{"an asset has no id"};
  asset->type = TextKey(json, "type");
  if (asset->type != L"appearance" && asset->type != L"material" && asset->type != L"physical" &&
      asset->type != L"texture")
    throw Fault{"asset \"" + Utf8(asset->id) + "\" has an unknown type"};
  asset->uiName = TextKey(json, "uiName");
  asset->localName = TextKey(json, "localName");
  for (const Json& c : ArrayKey(json, "categories")) asset->categories.push_back(Text(c, "a category"));
  asset->versionGuid = TextKey(json, "versionGuid");
  asset->textureType = IntegerOf(Key(json, "textureType"), "\"textureType\"");
  // Property names are unique within one asset. A connected asset is read by its own call with its
  // own set, so it may repeat names of the asset that holds it.
  std::set<std::wstring> names;
  for (const Json& p : ArrayKey(json, "properties")) {
    asset->properties.push_back(ReadProperty(p, depth));
    if (!names.insert(asset->properties.back().name).second)
      throw Fault{"asset \"" + Utf8(asset->id) + "\" has two properties of one name"};
  }
  return asset;
}

// How deep the instance's connected instances nest (0: none).
int NestingOf(const IAssetInstance& asset, int depth) {
  // Stops one level past the limit. That is enough for the callers, who only compare with
  // kMaxNesting, and it also ends a chain of instances that leads back to itself.
  if (depth > FBxVelumLibraryFile::kMaxNesting) return depth;
  int deepest = depth;
  for (const AssetProperty& p : asset.properties)
    for (const auto& c : p.connected)
      if (c) deepest = std::max(deepest, NestingOf(*c, depth + 1));
  return deepest;
}

// Tries the alternatives in turn; text is what remains after the other four.
Json WriteValue(const AssetValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const int32_t* i = std::get_if<int32_t>(&value)) return *i;
  if (const double* d = std::get_if<double>(&value)) return *d;
  if (const GRxColor* c = std::get_if<GRxColor>(&value)) return Json::array({c->red, c->green, c->blue, c->alpha});
  return Utf8(std::get<std::wstring>(value));
}

// Optional keys are written only when they differ from what ReadProperty assumes in their absence,
// so reading the result gives the same property back. Null connected instances are left out.
Json WriteAsset(const IAssetInstance& asset) {
  // An explicit array: a default Json would be written as null for an asset without properties,
  // and ArrayKey refuses null.
  Json properties = Json::array();
  for (const AssetProperty& p : asset.properties) {
    Json values = Json::array();
    for (const AssetValue& v : p.values) values.push_back(WriteValue(v));
    Json property = {{"name", Utf8(p.name)}, {"valueType", p.valueType}, {"values", values}};
    if (!p.label.empty()) property["label"] = Utf8(p.label);
    if (p.readOnly) property["readOnly"] = true;
    if (p.allowsMultiple) property["allowsMultiple"] = true;
    if (p.hasLimits) property["limits"] = Json::array({p.minimum, p.maximum});
    // Needed only when an end is excluded. For a minimum of 0 that is excluded and a maximum of 1
    // that is included, the keys are limits [0.0, 1.0] and exclusiveLimits [true, false].
    if (p.hasLimits && (!p.minimumInclusive || !p.maximumInclusive))
      property["exclusiveLimits"] = Json::array({!p.minimumInclusive, !p.maximumInclusive});
    if (p.percentage) property["percentage"] = true;
    if (!p.units.empty()) property["units"] = Utf8(p.units);
    if (!p.choices.empty()) {
      Json choices = Json::array();
      for (const A::AssetChoice& c : p.choices)
        choices.push_back({{"name", Utf8(c.name)}, {"text", Utf8(c.text)}, {"value", c.value}});
      property["choices"] = choices;
    }
    if (!p.connected.empty()) {
      Json connected = Json::array();
      for (const auto& c : p.connected)
        if (c) connected.push_back(WriteAsset(*c));
      property["connected"] = connected;
    }
    properties.push_back(property);
  }
  Json categories = Json::array();
  for (const std::wstring& c : asset.categories) categories.push_back(Utf8(c));
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
  // an array.
  return {{"id", Utf8(asset.id)},
          {"type", Utf8(asset.type)},
          {"uiName", Utf8(asset.uiName)},
          {"localName", Utf8(asset.localName)},
          {"categories", categories},
          {"versionGuid", Utf8(asset.versionGuid)},
          {"textureType", asset.textureType},
          {"properties", properties}};
}

// Runs a read; a fault it throws is the reason it fails.
template <class Body>
bool Guarded(std::string& reason, Body&& body) {
  // Cleared first, so after a successful read the reason is empty whatever the caller passed in.
  reason.clear();
  try {
    body();
    return true;
  } catch (const Fault& fault) {
    reason = fault.reason;
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, its base class, which would
    // otherwise take it.
    reason = "out of memory";
  } catch (const std::exception& e) {
    reason = std::string("damaged: ") + e.what();
  }
  return false;
}

}  // namespace

namespace FBxVelumLibraryFile {

// Reads into a local and moves it to the caller at the very end, so a failed parse leaves the
// caller's content as it was.
bool Parse(std::string_view text, FBxVelumLibraryContent& content, std::string& reason) {
  return Guarded(reason, [&] {
    // The last argument turns the parser's exceptions off; bad text then gives a discarded value,
    // tested on the next line.
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) throw Fault{"not JSON"};
    if (!json.is_object()) throw Fault{"not a JSON object"};
    const Json& format = Key(json, "format");
    // Format and version are settled before other keys are looked at, so a file of another kind is
    // refused for that reason and not for some missing key.
    if (!format.is_string() || format.get_ref<const std::string&>() != kFormat) throw Fault{"unknown format"};
    const Json& version = Key(json, "formatVersion");
    if (!version.is_number_integer() || version.get<int64_t>() != kFormatVersion)
      throw Fault{"unknown format version"};
    FBxVelumLibraryContent read;
    read.id = TextKey(json, "id");
    read.displayName = TextKey(json, "displayName");
    read.readOnly = BoolKey(json, "readOnly", false);
    // Ids are compared among the library's own assets; those connected below them are not entered
    // here.
    std::set<std::wstring> ids;
    for (const Json& a : ArrayKey(json, "assets")) {
      read.assets.push_back(ReadAsset(a, 0));
      if (!ids.insert(read.assets.back()->id).second)
        throw Fault{"two assets of id \"" + Utf8(read.assets.back()->id) + "\""};
    }
    content = std::move(read);
  });
}

// Null assets are skipped. The dump throws when a string is not valid UTF-8; Write catches that.
std::string Serialize(const FBxVelumLibraryContent& content) {
  Json assets = Json::array();
  for (const auto& a : content.assets)
    if (a) assets.push_back(WriteAsset(*a));
  const Json json = {{"format", kFormat},         {"formatVersion", kFormatVersion},
                     {"id", Utf8(content.id)},    {"displayName", Utf8(content.displayName)},
                     {"readOnly", content.readOnly}, {"assets", assets}};
  return json.dump(2) + "\n";
}

// One asset on one line, without the library's format and version keys; ParseAsset reads it back.
std::string SerializeAsset(const IAssetInstance& asset) { return WriteAsset(asset).dump(); }

// The asset is assigned only after ReadAsset has returned, so on failure the caller's pointer
// keeps its value.
bool ParseAsset(std::string_view text, std::shared_ptr<IAssetInstance>& asset, std::string& reason) {
  return Guarded(reason, [&] {
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) throw Fault{"not JSON"};
    asset = ReadAsset(json, 0);
  });
}

// Lets a caller refuse an asset before storing it, since the reader would later refuse the whole
// text that holds it. Collection::Accepts in the styles uses it so.
bool FitsNesting(const IAssetInstance& asset) { return NestingOf(asset, 0) <= kMaxNesting; }

bool Read(const std::wstring& path, FBxVelumLibraryContent& content, std::string& reason) {
  std::string text;
  if (FAILED(UTxFile::ReadAll(UTxFile::NativePath(path), text))) {
    reason = "cannot be read";
    return false;
  }
  return Parse(text, content, reason);
}

// On failure the reason says which step refused; on success it is left untouched.
bool Write(const std::wstring& path, const FBxVelumLibraryContent& content, std::string& reason) {
  // A failure armed by name comes before the other steps, so the file is not touched.
  if (QzControl::ShouldFail("FBxVelumAPIUtils.WriteLibraryFile")) {
    reason = "write failed";
    return false;
  }
  // A file the reader would refuse is never written.
  for (const auto& a : content.assets) {
    if (a && NestingOf(*a, 0) > kMaxNesting) {
      reason = "connected assets nest too deep";
      return false;
    }
  }
  std::string text;
  // The whole text is made before the file is opened for writing, so content that cannot be
  // serialized leaves the file as it was.
  try {
    text = Serialize(content);
  } catch (const std::exception&) {
    reason = "cannot be serialized";
    return false;
  }
  if (FAILED(UTxFile::WriteReplacing(path, text, "FBxVelumLibraryFile.Write"))) {
    reason = "cannot be written";
    return false;
  }
  return true;
}

}  // namespace FBxVelumLibraryFile
