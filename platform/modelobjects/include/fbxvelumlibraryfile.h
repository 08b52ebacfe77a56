// The asset library file (".qrvllib"): UTF-8 JSON of our own format.
//
//   {"format": "talmaris-asset-library", "formatVersion": 1, "id": "{...}", "displayName": "Steel",
//    "readOnly": false, "assets": [ <asset>, ... ]}
//
// An asset: {"id", "type", "uiName", "localName", "categories": [...], "versionGuid",
// "textureType", "properties": [<property>, ...]}; a property: {"name", "valueType" (the value
// type's number), "values": [...], and where set "label", "readOnly", "allowsMultiple", "limits":
// [min, max], "exclusiveLimits": [bool, bool], "percentage", "units", "choices": [{"name", "text",
// "value"}, ...], "connected": [<asset>, ...]}. A colour value is [red, green, blue, alpha]; a
// choice value is the integer of its choice. Parse accepts only what Serialize writes; it never throws.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fbxvelumasset.h"

struct FBxVelumLibraryContent {
  std::wstring id;
  std::wstring displayName;
  bool readOnly = false;
  std::vector<std::shared_ptr<quorvel::platform::assets::IAssetInstance>> assets;
};

namespace FBxVelumLibraryFile {

inline constexpr const char* kFormat = "talmaris-asset-library";
inline constexpr int kFormatVersion = 1;
// How deep connected instances may nest.
inline constexpr int kMaxNesting = 16;

// False with the reason (one line) for a text that is not a library of this format and version:
// bad JSON or UTF-8, a missing or mistyped key, a value of the wrong type, two assets of one id,
// nesting deeper than kMaxNesting.
bool Parse(std::string_view text, FBxVelumLibraryContent& content, std::string& reason);
std::string Serialize(const FBxVelumLibraryContent& content);
// One asset as the file holds it (compact JSON).
std::string SerializeAsset(const quorvel::platform::assets::IAssetInstance& asset);

// One asset of SerializeAsset's form; false with the reason as Parse.
bool ParseAsset(std::string_view text, std::shared_ptr<quorvel::platform::assets::IAssetInstance>& asset,
                std::string& reason);
// Whether the asset's connected instances nest no deeper than Parse reads.
bool FitsNesting(const quorvel::platform::assets::IAssetInstance& asset);

// Reads the file and parses it.
bool Read(const std::wstring& path, FBxVelumLibraryContent& content, std::string& reason);
// Serializes into "<path>.tmp" and renames it over the file; content nesting deeper than
// kMaxNesting, which Parse would refuse, is not written.
bool Write(const std::wstring& path, const FBxVelumLibraryContent& content, std::string& reason);

}  // namespace FBxVelumLibraryFile
