// The asset engine's asset calls: identity, names, categories, property values, connected
// instances, the built-in templates and the two exported forms of an instance.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "fbxvelumapiutils.h"
#include "fbxvelumengine.h"
#include "fbxvelumlibraryfile.h"
#include "qzcontrol.h"
#include "qztext.h"

namespace A = quorvel::platform::assets;
using A::AssetProperty;
using A::AssetValue;
using A::IAssetInstance;
using FBxVelumEngine::Faulted;

namespace quorvel::platform::assets {

// Scans in stored order, so the first property of a name wins and a later duplicate is not
// reached. The result points into the properties vector: use it before anything is added to or
// removed from that vector, which may move or destroy the element.
AssetProperty* IAssetInstance::Find(const std::wstring& propertyName) {
  for (AssetProperty& p : properties)
    if (p.name == propertyName) return &p;
  return nullptr;
}

const AssetProperty* IAssetInstance::Find(const std::wstring& propertyName) const {
  for (const AssetProperty& p : properties)
    if (p.name == propertyName) return &p;
  return nullptr;
}

// Copying the instance copies its shared pointers, so at first both share their connected
// instances; the loop then replaces each with its own recursive copy. Ids and version guids stay
// the same at every level, and callers that need new ones set them afterwards. An instance
// connected in two places becomes two copies. The recursion needs a graph without cycles, which
// SetConnectedAsset refuses to build.
std::shared_ptr<IAssetInstance> DeepCopy(const IAssetInstance& source) {
  auto copy = std::make_shared<IAssetInstance>(source);
  for (AssetProperty& p : copy->properties)
    for (auto& connected : p.connected)
      if (connected) connected = DeepCopy(*connected);
  return copy;
}

}  // namespace quorvel::platform::assets

namespace {

constexpr const wchar_t* kPhysicalAspects = L"physical_aspects";
constexpr const wchar_t* kSharedAsset = L"shared_asset";

// Walks the whole tree, because a fresh id on the top instance alone would leave the connected
// ones with the ids of their originals. Call it on a deep copy: on a plain copy the connected
// instances are still shared, and their other holders would see the ids change.
void Renew(IAssetInstance& asset) {
  asset.id = FBxVelumEngine::NewId();
  asset.versionGuid = FBxVelumEngine::NewId();
  for (AssetProperty& p : asset.properties)
    for (auto& connected : p.connected)
      if (connected) Renew(*connected);
}

// Whether target is asset itself or connected somewhere below it.
bool Reaches(const IAssetInstance& asset, const IAssetInstance* target) {
  // Compares addresses, not ids, so a copy with the same id does not count. CommitChangeToLibrary
  // relies on this to tell an instance held by the library from a copy, and SetConnectedAsset to
  // detect a cycle.
  if (&asset == target) return true;
  for (const AssetProperty& p : asset.properties)
    for (const auto& connected : p.connected)
      if (connected && Reaches(*connected, target)) return true;
  return false;
}

bool OfType(const AssetProperty& p, std::initializer_list<int32_t> types) {
  return std::find(types.begin(), types.end(), p.valueType) != types.end();
}

// Reads a property only if its declared type is among types and each held value really is a T; one
// value of another kind fails the call. A property that holds no values succeeds with an empty
// list, so callers that need a value must also test for empty.
template <class T>
bool GetValues(const FBxVelumAssetPtr& asset, const std::wstring& name, std::initializer_list<int32_t> types,
               std::vector<T>& values) {
  values.clear();
  if (asset.IsNull()) return false;
  const AssetProperty* p = asset->Find(name);
  if (!p || !OfType(*p, types)) return false;
  for (const AssetValue& v : p->values) {
    const T* value = std::get_if<T>(&v);
    if (!value) return false;
    values.push_back(*value);
  }
  return true;
}

// With single set, exactly one value is required. Otherwise two or more need allowsMultiple, while
// an empty list is accepted and empties the property: {1.0, 2.0} is refused on a property without
// allowsMultiple, {} is not. All checks come before the assignment, so a refused call leaves the
// old values in place.
template <class T>
bool SetValues(const FBxVelumAssetPtr& asset, const std::wstring& name, std::initializer_list<int32_t> types,
               const std::vector<T>& values, bool single) {
  if (asset.IsNull()) return false;
  AssetProperty* p = asset->Find(name);
  if (!p || p->readOnly || !OfType(*p, types)) return false;
  if (single ? values.size() != 1 : (values.size() > 1 && !p->allowsMultiple)) return false;
  p->values.assign(values.begin(), values.end());
  return true;
}

// The declared type and the kind of value held must agree, since GetValues tests both. That is why
// callers write int32_t{0} for an integer or choice and 7850.0 for a float.
AssetProperty Property(const wchar_t* name, int32_t type, AssetValue value) {
  AssetProperty p;
  p.name = name;
  p.valueType = type;
  p.values.push_back(std::move(value));
  return p;
}

// A float property with a range. The inclusive flags that GetLimits reports keep the defaults of
// AssetProperty.
AssetProperty Float(const wchar_t* name, double value, double minimum, double maximum) {
  AssetProperty p = Property(name, A::kFloatValue, value);
  p.hasLimits = true;
  p.minimum = minimum;
  p.maximum = maximum;
  return p;
}

struct TemplateRow {
  const wchar_t* name;
  std::function<void(IAssetInstance&)> fill;
};

// The order of the rows is part of the interface, because GetAssetLocalTypeFromName computes its
// number from the row's position. Add new rows at the end; one put in the middle would shift the
// number of each row after it.
const std::vector<TemplateRow>& Templates() {
  // Built on the first call and deliberately not deleted, so the returned reference stays valid
  // even for a call made while static objects are being destroyed.
  static const auto* rows = new std::vector<TemplateRow>{
      {L"Generic",
       [](IAssetInstance& a) {
         a.properties.push_back(Property(L"generic_diffuse", A::kColorValue, GRxColor{0.8f, 0.8f, 0.8f, 1.0f}));
         a.properties.push_back(Float(L"generic_glossiness", 0.5, 0.0, 1.0));
         a.properties.push_back(Float(L"generic_transparency", 0.0, 0.0, 1.0));
         // The flag goes to the property just added, so this line must directly follow the push of
         // generic_transparency.
         a.properties.back().percentage = true;
         a.properties.push_back(Property(L"generic_is_metal", A::kBooleanValue, false));
       }},
      {L"Metal",
       [](IAssetInstance& a) {
         a.properties.push_back(Property(L"metal_color", A::kColorValue, GRxColor{0.75f, 0.75f, 0.78f, 1.0f}));
         a.properties.push_back(Float(L"metal_roughness", 0.2, 0.0, 1.0));
         // The value held is the integer of a choice, not its index or name: 0 is polished here.
         // SetIntegerValue then accepts 0, 1 and 2 for this property and refuses other integers.
         AssetProperty finish = Property(L"metal_finish", A::kChoiceValue, int32_t{0});
         finish.choices = {{L"polished", L"Polished", 0}, {L"satin", L"Satin", 1}, {L"brushed", L"Brushed", 2}};
         a.properties.push_back(finish);
       }},
      {L"Glass",
       [](IAssetInstance& a) {
         a.properties.push_back(Property(L"glass_color", A::kColorValue, GRxColor{0.9f, 0.95f, 0.95f, 0.2f}));
         a.properties.push_back(Float(L"glass_roughness", 0.0, 0.0, 1.0));
         a.properties.push_back(Float(L"glass_ior", 1.5, 1.0, 3.0));
       }},
      {L"Plastic",
       [](IAssetInstance& a) {
         a.properties.push_back(Property(L"plastic_color", A::kColorValue, GRxColor{0.2f, 0.3f, 0.7f, 1.0f}));
         a.properties.push_back(Float(L"plastic_roughness", 0.4, 0.0, 1.0));
       }},
  };
  return *rows;
}

// Gives the instance a new id and version but no categories or properties; callers fill those in
// and may replace the id.
std::shared_ptr<IAssetInstance> NewAsset(const wchar_t* type, const std::wstring& localName, const std::wstring& uiName) {
  auto asset = std::make_shared<IAssetInstance>();
  asset->id = FBxVelumEngine::NewId();
  asset->type = type;
  asset->localName = localName;
  asset->uiName = uiName;
  asset->versionGuid = FBxVelumEngine::NewId();
  return asset;
}

constexpr const wchar_t* kTemplateIdPrefix = L"Template-Appearance-";

// By the template's name or its id.
std::shared_ptr<IAssetInstance> TemplateAppearance(const std::wstring& name) {
  for (const TemplateRow& row : Templates()) {
    if (name != row.name && name != kTemplateIdPrefix + std::wstring(row.name)) continue;
    auto asset = NewAsset(L"appearance", row.name, row.name);
    // Replaces the new id with a fixed one, so two requests for Metal both give
    // Template-Appearance-Metal, though each is a separate instance with its own version guid.
    // Whoever puts the result beside another copy must give it an id of its own.
    asset->id = kTemplateIdPrefix + std::wstring(row.name);
    row.fill(*asset);
    return asset;
  }
  return nullptr;
}

std::string XmlEscaped(const std::wstring& text) {
  std::string out;
  // Going byte by byte works because the bytes of a multi-byte UTF-8 character are all 0x80 or
  // above: é is C3 A9, matches no case and passes through unchanged. The cast to unsigned char
  // below is needed where char is signed, as C3 would otherwise be negative and be taken for a
  // control character.
  for (char c : QzText::ToUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Tab, line feed and carriage return are legal XML, but a parser turns them into spaces when
      // they stand literally in an attribute value. Written as character references they survive.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // Other controls are not XML characters.
        if (static_cast<unsigned char>(c) < 0x20) out += "&#xFFFD;";
        else out += c;
    }
  }
  return out;
}

// The conversions the engine's own calls make, outside the callers' fault points.
std::wstring TypeString(int32_t type) {
  // An unlisted number gives an empty text, which the library calls test as their sign to refuse.
  // Texture has no number here, so those calls cannot select textures by type.
  switch (type) {
    case FBxVelumAPIUtils::kAppearanceAssetType: return L"appearance";
    case FBxVelumAPIUtils::kMaterialAssetType: return L"material";
    case FBxVelumAPIUtils::kPhysicalAssetType: return L"physical";
    default: return {};
  }
}

// The reverse of TypeString. Text without a number, texture included, gives 0; the comparison is
// exact and depends on case.
int32_t TypeEnum(const std::wstring& type) {
  if (type == L"appearance") return FBxVelumAPIUtils::kAppearanceAssetType;
  if (type == L"material") return FBxVelumAPIUtils::kMaterialAssetType;
  if (type == L"physical") return FBxVelumAPIUtils::kPhysicalAssetType;
  return 0;
}

// Nine significant digits are enough to bring a float colour component back exactly: 0.8f, widened
// to double, is written as 0.800000012. The longest result, with sign and a three-digit exponent,
// is 16 characters and fits the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

// The two lists run in parallel, one entry per pair of asset and category. With A in Metals and
// Steel and B in none, ids is A, A, B and categories is Metals, Steel and an empty text. An id can
// therefore appear more than once.
bool FBxVelumAPIUtils::GetAssetsOnType(const std::wstring& library, int32_t type, std::vector<std::wstring>& ids,
                                       std::vector<std::wstring>& categories) {
  ids.clear();
  categories.clear();
  if (Faulted("GetAssetsOnType")) return false;
  const std::wstring wanted = TypeString(type);
  const FBxVelumEngine::Assets* assets = FBxVelumEngine::AssetsOf(library);
  if (!assets || wanted.empty() || wanted == L"texture") return false;
  for (const auto& asset : *assets) {
    if (!asset || asset->type != wanted) continue;
    // An asset without categories still gets one row, or it would be missing from the result.
    // ChangeAssetsCategory uses the same convention, where an empty old path means an asset that
    // has no category.
    if (asset->categories.empty()) {
      ids.push_back(asset->id);
      categories.emplace_back();
    }
    for (const std::wstring& category : asset->categories) {
      ids.push_back(asset->id);
      categories.push_back(category);
    }
  }
  return true;
}

FBxVelumAssetPtr FBxVelumAPIUtils::GetAssetInstanceInLib(const std::wstring& library, const std::wstring& id) {
  if (Faulted("GetAssetInstanceInLib")) return {};
  return FBxVelumAssetPtr(FBxVelumEngine::FindAsset(library, id));
}

// The id is compared in every case, the UI name only when uiName is set. False is also the answer
// for a library that is not found or a type number without a text, so it does not by itself prove
// that the text is free.
bool FBxVelumAPIUtils::IsAssetIdOrUINameUsedInLibrary(const std::wstring& library, int32_t type,
                                                       const std::wstring& text, bool uiName) {
  if (Faulted("IsAssetIdOrUINameUsedInLibrary")) return false;
  const FBxVelumEngine::Assets* assets = FBxVelumEngine::AssetsOf(library);
  const std::wstring wanted = TypeString(type);
  if (!assets || wanted.empty()) return false;
  return std::any_of(assets->begin(), assets->end(), [&](const auto& a) {
    return a && a->type == wanted && (a->id == text || (uiName && a->uiName == text));
  });
}

// Puts the caller's own instance into the list, not a copy, so later changes made through asset
// also change the library's content. The overload below stores a deep copy instead.
bool FBxVelumAPIUtils::AddAssetToLibrary(const std::wstring& library, const FBxVelumAssetPtr& asset) {
  const bool faulted = Faulted("AddAssetToLibrary");
  if (asset.IsNull()) return false;
  return FBxVelumEngine::ChangeLibrary(
      library, "add", [&](FBxVelumEngine::Assets& assets) {
        if (asset->id.empty() || asset->type.empty()) return false;
        // Refuses both an equal id and the same instance again. The checks stand before the only
        // change, so a refusal leaves the list as it was.
        for (const auto& a : assets)
          if (a && (a->id == asset->id || a == asset.Shared())) return false;
        assets.push_back(asset.Shared());
        return true;
      }, faulted);
}

// Stores a deep copy, with three outcomes. If the id is not in the library, the copy keeps it. If
// it is and replace is set, the existing instance is overwritten and the id stays. If it is and
// replace is not set, the copy goes in beside it under a new id. So adding a1 to a library that
// holds a1 reports a1 with replace, and a different id without.
bool FBxVelumAPIUtils::AddAssetToLibrary(const FBxVelumAssetPtr& asset, const std::wstring& library, int32_t type,
                                         std::wstring& newId, bool replace) {
  newId.clear();
  const bool faulted = Faulted("AddAssetToLibrary");
  if (asset.IsNull() || asset->type != TypeString(type) || asset->id.empty()) return false;
  std::wstring id;
  const bool added = FBxVelumEngine::ChangeLibrary(
      library, "add", [&](FBxVelumEngine::Assets& assets) {
        auto copy = A::DeepCopy(*asset);
        auto same = std::find_if(assets.begin(), assets.end(), [&](const auto& a) { return a && a->id == asset->id; });
        if (same != assets.end() && replace) {
          // Overwritten in place: pointers to the library's own instance see the new content.
          **same = *copy;
          id = asset->id;
          return true;
        }
        // Only the top instance gets a new id; connected copies keep theirs. The next line refuses
        // the add when no id could be made, so an asset with an empty id does not enter the list.
        if (same != assets.end()) copy->id = FBxVelumEngine::NewId();
        if (copy->id.empty()) return false;
        id = copy->id;
        assets.push_back(std::move(copy));
        return true;
      }, faulted);
  // The lambda can choose an id before the whole change has succeeded, so the id waits in a local.
  // On failure newId stays empty.
  if (added) newId = id;
  return added;
}

// Unlike a bare DeepCopy, a clone has new ids and versions throughout its tree, so it can be added
// to the library that holds its source without meeting the same id.
FBxVelumAssetPtr FBxVelumAPIUtils::CloneAssetInstance(const FBxVelumAssetPtr& asset) {
  if (Faulted("CloneAssetInstance") || asset.IsNull()) return {};
  auto copy = A::DeepCopy(*asset);
  Renew(*copy);
  return FBxVelumAssetPtr(copy);
}

bool FBxVelumAPIUtils::CommitChangeToLibrary(const std::wstring& library, const FBxVelumAssetPtr& asset) {
  const bool faulted = Faulted("CommitChangeToLibrary");
  if (asset.IsNull()) return false;
  return FBxVelumEngine::ChangeLibrary(
      library, "commit", [&](FBxVelumEngine::Assets& assets) {
        // A new version, so that document copies of the old one read as out of date.
        for (const auto& a : assets) {
          // First match by address: the caller edited the library's own instance, or one connected
          // below it, and the content is already in place. The new version goes to the top asset
          // that holds it, not to the connected instance. This pass must come before the one by
          // id, which would copy the instance onto itself.
          if (a && Reaches(*a, asset.Get())) {
            a->versionGuid = FBxVelumEngine::NewId();
            return true;
          }
        }
        // A copy of one of the library's assets replaces its content.
        for (const auto& a : assets) {
          // The content is written into the existing instance rather than replacing the pointer,
          // so other holders of that instance see the change. The copy is deep, which keeps later
          // edits of the caller's connected instances out of the library.
          if (a && a->id == asset->id) {
            *a = *A::DeepCopy(*asset);
            // Must follow the assignment, which brings over the version guid of the caller's copy
            // and would overwrite one set earlier.
            a->versionGuid = FBxVelumEngine::NewId();
            return true;
          }
        }
        return false;
      }, faulted);
}

bool FBxVelumAPIUtils::DeleteAssets(const std::wstring& library, const std::vector<std::wstring>& ids) {
  const bool faulted = Faulted("DeleteAssets");
  return FBxVelumEngine::ChangeLibrary(
      library, "delete", [&](FBxVelumEngine::Assets& assets) {
        // All or nothing: each id must be found before anything is erased, so one unknown id
        // refuses the whole list. Ids given twice do no harm, and an empty list succeeds without
        // deleting.
        for (const std::wstring& id : ids)
          if (std::none_of(assets.begin(), assets.end(), [&](const auto& a) { return a && a->id == id; }))
            return false;
        std::erase_if(assets, [&](const auto& a) {
          return a && std::find(ids.begin(), ids.end(), a->id) != ids.end();
        });
        return true;
      }, faulted);
}

// Like the overload above, but an id counts only when its asset has the given type. The id of a
// physical asset in a list of materials refuses the whole call, and a type number without a text
// is refused even with an empty list.
bool FBxVelumAPIUtils::DeleteAssets(const std::wstring& library, int32_t type, const std::vector<std::wstring>& ids) {
  const bool faulted = Faulted("DeleteAssets");
  const std::wstring wanted = TypeString(type);
  auto ofList = [&](const auto& a) {
    return a && a->type == wanted && std::find(ids.begin(), ids.end(), a->id) != ids.end();
  };
  return FBxVelumEngine::ChangeLibrary(
      library, "delete", [&](FBxVelumEngine::Assets& assets) {
        if (wanted.empty()) return false;
        for (const std::wstring& id : ids)
          if (std::none_of(assets.begin(), assets.end(), [&](const auto& a) { return a && a->type == wanted && a->id == id; }))
            return false;
        std::erase_if(assets, ofList);
        return true;
      }, faulted);
}

// The lambda changes only the UI name of the first asset with this id. The id, the local name and
// the version guid stay, so lookups by id still work after a rename.
bool FBxVelumAPIUtils::RenameAsset(const std::wstring& library, const std::wstring& id, const std::wstring& uiName) {
  const bool faulted = Faulted("RenameAsset");
  return FBxVelumEngine::ChangeLibrary(
      library, "rename", [&](FBxVelumEngine::Assets& assets) {
        for (const auto& a : assets) {
          if (a && a->id == id) {
            a->uiName = uiName;
            return true;
          }
        }
        return false;
      }, faulted);
}

bool FBxVelumAPIUtils::ChangeAssetsCategory(const std::wstring& library, const std::vector<std::wstring>& ids,
                                            const std::wstring& oldPath, const std::wstring& newPath) {
  const bool faulted = Faulted("ChangeAssetsCategory");
  return FBxVelumEngine::ChangeLibrary(
      library, "category", [&](FBxVelumEngine::Assets& assets) {
        // Two passes keep the change whole: the first checks that each asset exists and carries
        // oldPath, the second edits. The raw pointers stay valid between them because the list of
        // assets itself is not altered.
        std::vector<IAssetInstance*> changed;
        for (const std::wstring& id : ids) {
          auto it = std::find_if(assets.begin(), assets.end(), [&](const auto& a) { return a && a->id == id; });
          if (it == assets.end()) return false;
          const std::vector<std::wstring>& categories = (*it)->categories;
          const bool carries = oldPath.empty() ? categories.empty()
                                               : std::find(categories.begin(), categories.end(), oldPath) !=
                                                     categories.end();
          if (!carries) return false;
          changed.push_back(it->get());
        }
        for (IAssetInstance* a : changed) {
          std::vector<std::wstring>& categories = a->categories;
          // In place of the old path, once; an empty new path only removes it.
          auto at = oldPath.empty() ? categories.end() : std::find(categories.begin(), categories.end(), oldPath);
          // erase returns the position after the removed path, so the new path lands where the old
          // one stood: {A, B, C} with B changed to D goes through {A, C} to {A, D, C}. Changing B
          // to C gives {A, C}, as C is already there. The test for end matters when an id is
          // listed twice: the second time the old path is already gone, and erasing at end is
          // undefined.
          if (at != categories.end()) at = categories.erase(at);
          if (!newPath.empty() && std::find(categories.begin(), categories.end(), newPath) == categories.end())
            categories.insert(at, newPath);
        }
        return true;
      }, faulted);
}

std::wstring FBxVelumAPIUtils::GetAssetIdentifier(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetAssetIdentifier") || asset.IsNull()) return {};
  return asset->id;
}

std::wstring FBxVelumAPIUtils::GetAssetInstanceUIName(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetAssetInstanceUIName") || asset.IsNull()) return {};
  return asset->uiName;
}

// An empty result can mean a missing asset as well as an asset with an empty name.
std::wstring FBxVelumAPIUtils::GetAssetUIName(const std::wstring& library, const std::wstring& id) {
  if (Faulted("GetAssetUIName")) return {};
  auto asset = FBxVelumEngine::FindAsset(library, id);
  return asset ? asset->uiName : std::wstring();
}

// Changes the instance directly, without ChangeLibrary. For a library asset, CommitChangeToLibrary
// is the call that then gives it a new version.
bool FBxVelumAPIUtils::SetAssetUIName(const FBxVelumAssetPtr& asset, const std::wstring& uiName) {
  if (Faulted("SetAssetUIName") || asset.IsNull()) return false;
  asset->uiName = uiName;
  return true;
}

std::wstring FBxVelumAPIUtils::GetAssetLocalName(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetAssetLocalName") || asset.IsNull()) return {};
  return asset->localName;
}

bool FBxVelumAPIUtils::GetAssetLocalTypeFromName(const std::wstring& localName, int32_t& localType) {
  localType = 0;
  if (Faulted("GetAssetLocalTypeFromName")) return false;
  const std::vector<TemplateRow>& rows = Templates();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (localName == rows[i].name) {
      // The number is the base plus the row's position: Generic, at 0, gives 0x18601 and Glass, at
      // 2, gives 0x18603. Only the plain template name is matched, and an unknown one leaves
      // localType at 0.
      localType = 0x18601 + static_cast<int32_t>(i);
      return true;
    }
  }
  return false;
}

int32_t FBxVelumAPIUtils::GetAssetTypeEnum(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetAssetTypeEnum") || asset.IsNull()) return 0;
  return TypeEnum(asset->type);
}

std::wstring FBxVelumAPIUtils::GetAssetTypeString(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetAssetTypeString") || asset.IsNull()) return {};
  return asset->type;
}

bool FBxVelumAPIUtils::RegenerateAssetVersionGUID(const FBxVelumAssetPtr& asset) {
  if (Faulted("RegenerateAssetVersionGUID") || asset.IsNull()) return false;
  // Held in a local first, so that if no guid can be made the asset keeps its old version instead
  // of an empty one.
  std::wstring guid = FBxVelumEngine::NewId();
  if (guid.empty()) return false;
  asset->versionGuid = std::move(guid);
  return true;
}

FBxVelumAssetPtr FBxVelumAPIUtils::GetTemplateAppearance(const std::wstring& templateName) {
  if (Faulted("GetTemplateAppearance")) return {};
  return FBxVelumAssetPtr(TemplateAppearance(templateName));
}

// Matches the template's name only, while GetTemplateAppearance also takes the id. No instance is
// built, so this is the cheap way to get the id.
std::wstring FBxVelumAPIUtils::GetTemplateAppearanceAssetId(const std::wstring& templateName) {
  if (Faulted("GetTemplateAppearanceAssetId")) return {};
  for (const TemplateRow& row : Templates())
    if (templateName == row.name) return kTemplateIdPrefix + std::wstring(row.name);
  return {};
}

// Builds a material whose physical_aspects property connects one appearance and one physical
// asset, with the shared flag at 0. Each call makes new instances, and ValidateMaterialAsset takes
// the parts it lacks from here.
FBxVelumAssetPtr FBxVelumAPIUtils::GetTemplatePhysicalMaterial() {
  if (Faulted("GetTemplatePhysicalMaterial")) return {};
  auto material = NewAsset(L"material", L"Material", L"Default");
  material->properties.push_back(Property(kSharedAsset, A::kIntegerValue, int32_t{0}));
  AssetProperty aspects;
  aspects.name = kPhysicalAspects;
  aspects.valueType = A::kReferenceValue;
  // Used without a null test because the table has a row called Generic; renaming that row would
  // break this call. The fixed template id is then replaced, so that the appearances of two
  // materials do not share one.
  auto appearance = TemplateAppearance(L"Generic");
  appearance->id = FBxVelumEngine::NewId();
  auto physical = NewAsset(L"physical", L"Structural", L"Default");
  physical->properties.push_back(Property(L"structural_density", A::kFloatValue, 7850.0));
  physical->properties.back().units = L"kg/m^3";
  physical->properties.push_back(Property(L"structural_youngs_modulus", A::kFloatValue, 2.1e11));
  physical->properties.back().units = L"Pa";
  physical->properties.push_back(Float(L"structural_poisson_ratio", 0.3, 0.0, 0.5));
  aspects.connected = {appearance, physical};
  material->properties.push_back(std::move(aspects));
  return FBxVelumAssetPtr(material);
}

// The flag is stored as an integer, and any value but 0 counts as shared. A missing property, a
// property of another type and an empty one all read as not shared.
bool FBxVelumAPIUtils::ContainSharedAsset(const FBxVelumAssetPtr& asset) {
  std::vector<int32_t> values;
  if (Faulted("ContainSharedAsset") || !GetValues(asset, kSharedAsset, {A::kIntegerValue}, values)) return false;
  return !values.empty() && values.front() != 0;
}

bool FBxVelumAPIUtils::ContainSharedAsset(const std::wstring& library, int32_t type, const std::vector<std::wstring>& ids) {
  if (Faulted("ContainSharedAsset")) return false;
  const FBxVelumEngine::Assets* assets = FBxVelumEngine::AssetsOf(library);
  const std::wstring wanted = TypeString(type);
  if (!assets || wanted.empty()) return false;
  // One shared asset among the ids is enough for true. Ids that are not in the library, or belong
  // to another type, are passed over without an error.
  for (const auto& a : *assets) {
    if (!a || a->type != wanted || std::find(ids.begin(), ids.end(), a->id) == ids.end()) continue;
    std::vector<int32_t> values;
    if (GetValues(FBxVelumAssetPtr(a), kSharedAsset, {A::kIntegerValue}, values) && !values.empty() &&
        values.front() != 0)
      return true;
    // Connected by another asset of the library (by the instance or by its id).
    for (const auto& other : *assets) {
      // The asset itself is skipped, so that only use by others counts. The search goes one level
      // deep, through direct connections. The id is compared as well as the pointer because a deep
      // copy holds its own instance of a connected asset under the same id.
      if (!other || other == a) continue;
      for (const AssetProperty& p : other->properties)
        for (const auto& connected : p.connected)
          if (connected && (connected == a || connected->id == a->id)) return true;
    }
  }
  return false;
}

std::wstring FBxVelumAPIUtils::PropertyNameForSharedAsset() {
  if (Faulted("PropertyNameForSharedAsset")) return {};
  return kSharedAsset;
}

bool FBxVelumAPIUtils::ValidateMaterialAsset(const FBxVelumAssetPtr& material, FBxLocalStylesManager*, bool, void*) {
  if (Faulted("ValidateMaterialAsset") || material.IsNull() || material->type != L"material") return false;
  AssetProperty* aspects = material->Find(kPhysicalAspects);
  if (!aspects) {
    AssetProperty added;
    added.name = kPhysicalAspects;
    added.valueType = A::kReferenceValue;
    material->properties.push_back(std::move(added));
    // Taken after the push, because growing the vector may move its elements and would leave an
    // earlier pointer dangling.
    aspects = &material->properties.back();
  }
  auto has = [&](const wchar_t* type) {
    return std::any_of(aspects->connected.begin(), aspects->connected.end(),
                       [&](const auto& c) { return c && c->type == type; });
  };
  // Both answers are taken before the loop below adds to the same list, so they describe the
  // material as it came in. A material that has both parts returns here without a log entry.
  const bool needsAppearance = !has(L"appearance"), needsPhysical = !has(L"physical");
  if (!needsAppearance && !needsPhysical) return true;
  // This is the public call with a fault point of its own, so it can return null even though this
  // call has passed its own; the next line covers that.
  const FBxVelumAssetPtr source = GetTemplatePhysicalMaterial();
  const AssetProperty* templates = source.IsNull() ? nullptr : source->Find(kPhysicalAspects);
  if (!templates) return false;
  for (const auto& c : templates->connected) {
    // Skips the part the material already has: with only a physical asset connected, the
    // appearance is copied and the template's physical one is passed over. Existing connections
    // are not altered.
    if (!c || (c->type == L"appearance" ? !needsAppearance : !needsPhysical)) continue;
    auto copy = A::DeepCopy(*c);
    copy->id = FBxVelumEngine::NewId();
    aspects->connected.push_back(std::move(copy));
  }
  QzControl::Log("assets", "ValidateMaterialAsset " + QzText::ToUtf8(material->id));
  return true;
}

// Compares nothing: it pairs each instance with the flags the caller supplies, the same two flags
// in both sets. When it returns false the two sets keep what they held before.
bool FBxVelumAPIUtils::GetAssetPropDataSets(const FBxVelumAssetPtr& unchanged, const FBxVelumAssetPtr& changed,
                                            IFxStyles*, FBxAssetPropDataSet& oldSet, FBxAssetPropDataSet& newSet,
                                            bool appearanceChanged, bool physicalChanged) {
  if (Faulted("GetAssetPropDataSets") || unchanged.IsNull() || changed.IsNull()) return false;
  oldSet = FBxAssetPropDataSet{unchanged, appearanceChanged, physicalChanged};
  newSet = FBxAssetPropDataSet{changed, appearanceChanged, physicalChanged};
  return true;
}

std::wstring FBxVelumAPIUtils::PropertyNameForPhysicalAspects() {
  if (Faulted("PropertyNameForPhysicalAspects")) return {};
  return kPhysicalAspects;
}

bool FBxVelumAPIUtils::ConvertAssetInstanceToBinary(const FBxVelumAssetPtr& asset, std::vector<uint8_t>& bytes,
                                                    std::wstring& id) {
  bytes.clear();
  id.clear();
  if (Faulted("ConvertAssetInstanceToBinary") || asset.IsNull()) return false;
  const std::string json = FBxVelumLibraryFile::SerializeAsset(*asset);
  // The output is the length of the JSON in bytes, not counting these four, as four bytes with the
  // lowest first, then the JSON itself. A text of 300 bytes (0x12C) starts with 2C 01 00 00. A
  // reader must keep to the same byte order.
  const uint32_t length = static_cast<uint32_t>(json.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
  bytes.insert(bytes.end(), json.begin(), json.end());
  id = asset->id;
  return true;
}

std::wstring FBxVelumAPIUtils::GetMaterialXFromAsset(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetMaterialXFromAsset") || asset.IsNull()) return {};
  // Falls back to the id so that the node always has a name to be linked by, unless both are
  // empty. The same escaped text is used for the node and for the nodename that refers to it; the
  // two must stay equal or the material loses its surface.
  const std::string name = XmlEscaped(asset->uiName.empty() ? asset->id : asset->uiName);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<materialx version=\"1.38\">\n";
  xml += "  <standard_surface name=\"" + name + "\" type=\"surfaceshader\">\n";
  // Only the first value of each property is written, and only colours and floats; booleans,
  // integers, choices, texts and connected assets are left out. The type is taken from the value
  // held, not from valueType. A color3 has three channels, so alpha is not written.
  for (const AssetProperty& p : asset->properties) {
    if (p.values.empty()) continue;
    if (const GRxColor* c = std::get_if<GRxColor>(&p.values.front())) {
      xml += "    <input name=\"" + XmlEscaped(p.name) + "\" type=\"color3\" value=\"" + Number(c->red) + ", " +
             Number(c->green) + ", " + Number(c->blue) + "\" />\n";
    } else if (const double* d = std::get_if<double>(&p.values.front())) {
      xml += "    <input name=\"" + XmlEscaped(p.name) + "\" type=\"float\" value=\"" + Number(*d) + "\" />\n";
    }
  }
  xml += "  </standard_surface>\n";
  xml += "  <surfacematerial name=\"" + name + "_material\" type=\"material\">\n";
  xml += "    <input name=\"surfaceshader\" type=\"surfaceshader\" nodename=\"" + name + "\" />\n";
  xml += "  </surfacematerial>\n</materialx>\n";
  return QzText::FromUtf8(xml);
}

std::wstring FBxVelumAPIUtils::AssetTypeEnumToString(int32_t type) {
  if (Faulted("AssetTypeEnumToString")) return {};
  return TypeString(type);
}

// Texture is the one asset type used here with a text but no number: GetAssetTypeEnum gives 0 for
// a texture, so code that must recognise one has to compare this text.
std::wstring FBxVelumAPIUtils::AssetTypeStringForTexture() {
  if (Faulted("AssetTypeStringForTexture")) return {};
  return L"texture";
}

int32_t FBxVelumAPIUtils::AssetTypeStringToEnum(const std::wstring& type) {
  if (Faulted("AssetTypeStringToEnum")) return 0;
  return TypeEnum(type);
}

// True with an empty path means the asset exists but has no category; false means it was not
// found. Of several categories only the first is reported, while GetAssetsOnType lists them all.
bool FBxVelumAPIUtils::GetAssetCategory(const std::wstring& library, const std::wstring& id, std::wstring& path) {
  path.clear();
  if (Faulted("GetAssetCategory")) return false;
  auto asset = FBxVelumEngine::FindAsset(library, id);
  if (!asset) return false;
  if (!asset->categories.empty()) path = asset->categories.front();
  return true;
}

std::wstring FBxVelumAPIUtils::GetAssetInstanceCategory(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetAssetInstanceCategory") || asset.IsNull() || asset->categories.empty()) return {};
  return asset->categories.front();
}

bool FBxVelumAPIUtils::DeleteAssetInstanceCategories(const FBxVelumAssetPtr& asset) {
  if (Faulted("DeleteAssetInstanceCategories") || asset.IsNull()) return false;
  asset->categories.clear();
  return true;
}

// The two lists run in parallel, in the stored order of the properties. The value type tells the
// caller which of the typed getters fits each name.
bool FBxVelumAPIUtils::GetAllProperties(const FBxVelumAssetPtr& asset, std::vector<std::wstring>& names,
                                        std::vector<int32_t>& valueTypes) {
  names.clear();
  valueTypes.clear();
  if (Faulted("GetAllProperties") || asset.IsNull()) return false;
  for (const AssetProperty& p : asset->properties) {
    names.push_back(p.name);
    valueTypes.push_back(p.valueType);
  }
  return true;
}

bool FBxVelumAPIUtils::GetBooleanValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                       std::vector<bool>& values) {
  values.clear();
  if (Faulted("GetBooleanValue") || asset.IsNull()) return false;
  const AssetProperty* p = asset->Find(name);
  if (!p || p->valueType != A::kBooleanValue) return false;
  for (const AssetValue& v : p->values) {
    const bool* b = std::get_if<bool>(&v);
    if (!b) return false;
    values.push_back(*b);
  }
  return true;
}

bool FBxVelumAPIUtils::SetBooleanValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                       const std::vector<bool>& values, bool single) {
  if (Faulted("SetBooleanValue")) return false;
  if (asset.IsNull()) return false;
  AssetProperty* p = asset->Find(name);
  if (!p || p->readOnly || p->valueType != A::kBooleanValue) return false;
  if (single ? values.size() != 1 : (values.size() > 1 && !p->allowsMultiple)) return false;
  p->values.clear();
  // The elements of a std::vector<bool> are packed bits, and its iterators may yield proxy objects
  // instead of bool. Naming the type bool here makes each value a real bool before it is stored,
  // which is why this call does not go through SetValues. The rules for single, read-only and
  // several values are the same as there.
  for (bool b : values) p->values.emplace_back(b);
  return true;
}

bool FBxVelumAPIUtils::GetIntegerValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                       std::vector<int32_t>& values) {
  if (Faulted("GetIntegerValue")) return values.clear(), false;
  // A choice is read as the integer of the chosen entry; GetChoices gives the names and texts that
  // belong to the integers.
  return GetValues(asset, name, {A::kIntegerValue, A::kChoiceValue}, values);
}

bool FBxVelumAPIUtils::SetIntegerValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                       const std::vector<int32_t>& values, bool single) {
  if (Faulted("SetIntegerValue")) return false;
  // A choice holds the integer of one of its choices.
  const AssetProperty* p = asset.IsNull() ? nullptr : asset->Find(name);
  // Each value is checked before SetValues writes any, so one unknown integer leaves the old
  // choice in place: metal_finish takes 2 and refuses 3. A null asset or a missing property passes
  // this test and is refused by SetValues.
  if (p && p->valueType == A::kChoiceValue)
    for (int32_t value : values)
      if (std::none_of(p->choices.begin(), p->choices.end(), [&](const A::AssetChoice& c) { return c.value == value; }))
        return false;
  return SetValues(asset, name, {A::kIntegerValue, A::kChoiceValue}, values, single);
}

bool FBxVelumAPIUtils::GetFloatValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                     std::vector<double>& values) {
  if (Faulted("GetFloatValue")) return values.clear(), false;
  return GetValues(asset, name, {A::kFloatValue}, values);
}

bool FBxVelumAPIUtils::SetFloatValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                     const std::vector<double>& values, bool single) {
  if (Faulted("SetFloatValue")) return false;
  return SetValues(asset, name, {A::kFloatValue}, values, single);
}

bool FBxVelumAPIUtils::GetStringValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                      std::vector<std::wstring>& values) {
  values.clear();
  if (Faulted("GetStringValue") || asset.IsNull()) return false;
  const AssetProperty* p = asset->Find(name);
  if (!p) return false;
  // Every text-valued type reads as strings.
  if (p->valueType != A::kStringValue && p->valueType != A::kFilenameValue && p->valueType != A::kReferenceValue &&
      p->valueType != A::kTextureValue)
    return false;
  for (const AssetValue& v : p->values) {
    const std::wstring* s = std::get_if<std::wstring>(&v);
    // Clears what was read so far, so a failed call hands back an empty list and not a partial
    // one.
    if (!s) return values.clear(), false;
    values.push_back(*s);
  }
  return true;
}

bool FBxVelumAPIUtils::SetStringValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                      const std::vector<std::wstring>& values, bool single) {
  if (Faulted("SetStringValue")) return false;
  // Narrower than GetStringValue: a texture value can be read as text but is refused here.
  return SetValues(asset, name, {A::kStringValue, A::kFilenameValue, A::kReferenceValue}, values, single);
}

bool FBxVelumAPIUtils::GetColorValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                     std::vector<GRxColor>& values) {
  if (Faulted("GetColorValue")) return values.clear(), false;
  return GetValues(asset, name, {A::kColorValue}, values);
}

bool FBxVelumAPIUtils::SetColorValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                     const std::vector<GRxColor>& values, bool single) {
  if (Faulted("SetColorValue")) return false;
  return SetValues(asset, name, {A::kColorValue}, values, single);
}

// Returns the first connected instance of the type, without making a deep copy. Null stands for a
// missing property as well as for no connection of that type.
FBxVelumAssetPtr FBxVelumAPIUtils::GetConnectedAsset(const FBxVelumAssetPtr& asset, const std::wstring& property,
                                                     const std::wstring& type) {
  if (Faulted("GetConnectedAsset") || asset.IsNull()) return {};
  const AssetProperty* p = asset->Find(property);
  if (!p) return {};
  for (const auto& connected : p->connected)
    if (connected && connected->type == type) return FBxVelumAssetPtr(connected);
  return {};
}

bool FBxVelumAPIUtils::SetConnectedAsset(const FBxVelumAssetPtr& asset, const std::wstring& property,
                                         const FBxVelumAssetPtr& connected) {
  if (Faulted("SetConnectedAsset") || asset.IsNull() || connected.IsNull()) return false;
  AssetProperty* p = asset->Find(property);
  // A connection that made a cycle could never be written.
  if (!p || p->readOnly || Reaches(*connected, asset.Get())) return false;
  // Only a reference property takes several of one type.
  const bool appends = p->allowsMultiple && p->valueType == A::kReferenceValue;
  // Connecting the same instance again succeeds without adding it twice. Unless the property takes
  // several, a connected asset of the same type is replaced at its position, while one of a new
  // type is added: an appearance and a physical asset can stand side by side, but a second
  // appearance set here takes the place of the first.
  for (auto& existing : p->connected) {
    if (existing == connected.Shared()) return true;
    if (!appends && existing && existing->type == connected->type) {
      existing = connected.Shared();
      return true;
    }
  }
  p->connected.push_back(connected.Shared());
  return true;
}

namespace {

// The property of the name; null for a null instance or a missing property.
const AssetProperty* PropertyOf(const FBxVelumAssetPtr& asset, const std::wstring& name) {
  return asset.IsNull() ? nullptr : asset->Find(name);
}

// One flag or text of a property, read by the call of that name.
template <class T, class Read>
bool ReadProperty(const char* call, const FBxVelumAssetPtr& asset, const std::wstring& name, T& out, Read&& read) {
  // Reset before anything can fail, so a failed read gives false or an empty text. A property may
  // hold that same value, so only the return value tells the two apart.
  out = T();
  const AssetProperty* p = Faulted(call) ? nullptr : PropertyOf(asset, name);
  if (!p) return false;
  out = read(*p);
  return true;
}

constexpr const wchar_t* kTextureSource = L"texture_source";

}  // namespace

// Returns the instances in connected, not the texts in values; GetStringValue reads those texts
// for the same kind of property. Empty connections are skipped, so a position in the result need
// not match one in connected.
bool FBxVelumAPIUtils::GetReferenceValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                         std::vector<FBxVelumAssetPtr>& values) {
  values.clear();
  const AssetProperty* p = Faulted("GetReferenceValue") ? nullptr : PropertyOf(asset, name);
  if (!p || p->valueType != A::kReferenceValue) return false;
  for (const auto& connected : p->connected)
    if (connected) values.emplace_back(connected);
  return true;
}

// The three lists run in parallel, one entry per choice. The integers are the ones that
// GetIntegerValue returns and SetIntegerValue accepts for this property.
bool FBxVelumAPIUtils::GetChoices(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                  std::vector<std::wstring>& names, std::vector<std::wstring>& texts,
                                  std::vector<int32_t>& values) {
  names.clear();
  texts.clear();
  values.clear();
  const AssetProperty* p = Faulted("GetChoices") ? nullptr : PropertyOf(asset, name);
  if (!p || p->valueType != A::kChoiceValue) return false;
  for (const A::AssetChoice& c : p->choices) {
    names.push_back(c.name);
    texts.push_back(c.text);
    values.push_back(c.value);
  }
  return true;
}

// A property without limits is still a success, with both limits left at their defaults. False is
// kept for a fault, a null asset or a missing property.
bool FBxVelumAPIUtils::GetLimits(const FBxVelumAssetPtr& asset, const std::wstring& name, FBxAssetLimit& lower,
                                 FBxAssetLimit& upper) {
  lower = upper = FBxAssetLimit();
  const AssetProperty* p = Faulted("GetLimits") ? nullptr : PropertyOf(asset, name);
  if (!p) return false;
  if (p->hasLimits) {
    lower = {true, p->minimumInclusive, p->minimum};
    upper = {true, p->maximumInclusive, p->maximum};
  }
  return true;
}

bool FBxVelumAPIUtils::GetHasLimitFlag(const FBxVelumAssetPtr& asset, const std::wstring& name, bool& hasLimits) {
  return ReadProperty("GetHasLimitFlag", asset, name, hasLimits, [](const AssetProperty& p) { return p.hasLimits; });
}

bool FBxVelumAPIUtils::GetIsPercentageFlag(const FBxVelumAssetPtr& asset, const std::wstring& name, bool& percentage) {
  return ReadProperty("GetIsPercentageFlag", asset, name, percentage,
                      [](const AssetProperty& p) { return p.percentage; });
}

bool FBxVelumAPIUtils::GetUnits(const FBxVelumAssetPtr& asset, const std::wstring& name, std::wstring& units) {
  return ReadProperty("GetUnits", asset, name, units, [](const AssetProperty& p) { return p.units; });
}

bool FBxVelumAPIUtils::GetPropertyUILabel(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                          std::wstring& label) {
  // A property without a label shows its name, so the text is empty only when both are.
  return ReadProperty("GetPropertyUILabel", asset, name, label,
                      [](const AssetProperty& p) { return p.label.empty() ? p.name : p.label; });
}

bool FBxVelumAPIUtils::IsPropertyReadonly(const FBxVelumAssetPtr& asset, const std::wstring& name, bool& readOnly) {
  return ReadProperty("IsPropertyReadonly", asset, name, readOnly, [](const AssetProperty& p) { return p.readOnly; });
}

bool FBxVelumAPIUtils::IsPropertyAllowMultipleValues(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                                     bool& allowsMultiple) {
  return ReadProperty("IsPropertyAllowMultipleValues", asset, name, allowsMultiple,
                      [](const AssetProperty& p) { return p.allowsMultiple; });
}

FBxVelumAssetPtr FBxVelumAPIUtils::CreateTexture(int32_t textureType, const std::wstring& source) {
  if (Faulted("CreateTexture") || textureType < kFirstTextureType || textureType > kLastTextureType) return {};
  static const wchar_t* const kNames[] = {L"Checker", L"Gradient", L"Marble", L"Bitmap", L"Noise", L"Tile", L"Wood"};
  // The range check above keeps this index inside the table. The names must stay in the order of
  // the texture type numbers, and a wider range of types needs a name here for each added number.
  const wchar_t* name = kNames[textureType - kFirstTextureType];
  auto texture = NewAsset(L"texture", name, name);
  texture->textureType = textureType;
  // Stored as a filename value, so GetStringValue and SetStringValue both work on it. An empty
  // source is accepted and stored as it is.
  texture->properties.push_back(Property(kTextureSource, A::kFilenameValue, source));
  texture->properties.push_back(Float(L"texture_scale_u", 1.0, 0.0, 1000.0));
  texture->properties.push_back(Float(L"texture_scale_v", 1.0, 0.0, 1000.0));
  QzControl::Log("assets", "CreateTexture(" + std::to_string(textureType) + ", \"" + QzText::ToUtf8(source) + "\")");
  return FBxVelumAssetPtr(texture);
}

int32_t FBxVelumAPIUtils::GetTextureType(const FBxVelumAssetPtr& asset) {
  if (Faulted("GetTextureType") || asset.IsNull() || asset->type != L"texture") return 0;
  return asset->textureType;
}

bool FBxVelumAPIUtils::RemoveConnectedAsset(const FBxVelumAssetPtr& asset, const std::wstring& property,
                                            const std::wstring& type) {
  if (Faulted("RemoveConnectedAsset") || asset.IsNull()) return false;
  AssetProperty* p = asset->Find(property);
  if (!p || p->readOnly) return false;
  // The size is kept so that the result can tell whether anything was removed: a property with no
  // connection of this type gives false, the same as a read-only or missing one. All connections
  // of the type go at once. An instance that is also held elsewhere lives on; only this link to it
  // ends.
  const size_t before = p->connected.size();
  std::erase_if(p->connected, [&](const auto& c) { return c && c->type == type; });
  return p->connected.size() != before;
}
