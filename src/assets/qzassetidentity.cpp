#include "qzassetidentity.h"

#include "qzassetlibraries.h"
#include "qzassets.h"

using Engine = FBxVelumAPIUtils;

namespace {

// The path of the owner's library; null when the owner has none.
const std::wstring* LibraryPathOf(const CQzAssets* owner) {
  const CQzAssetLibrary* library = owner ? owner->Library() : nullptr;
  return library ? &library->Path() : nullptr;
}

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The resolved instance, or E_FAIL.
template <class Read>
HRESULT ReadResolved(const AssetIdentity& identity, const CQzAssets* owner, Read&& read) {
  FBxVelumAssetPtr instance;
  if (!ResolveAssetPtr(identity, owner, instance) || instance.IsNull()) return E_FAIL;
  return read(instance) ? S_OK : E_FAIL;
}

}  // namespace

void MakeAssetIdentity(AssetIdentity& out, const std::wstring& id, int32_t assetType) {
  out = AssetIdentity(id, Engine::AssetTypeEnumToString(assetType));
}

void MakeConnectedAssetIdentity(const AssetIdentity& parent, const std::wstring& property,
                                const std::wstring& connectedType, AssetIdentity& out) {
  AssetIdentity connected = parent;
  connected.Path.push_back({property, connectedType});
  out = std::move(connected);
}

bool ParentAssetIdentity(const AssetIdentity& identity, AssetIdentity& out) {
  if (identity.Path.empty()) return false;
  AssetIdentity parent = identity;
  parent.Path.pop_back();
  out = std::move(parent);
  return true;
}

std::wstring LastPathProperty(const AssetIdentity& identity) {
  return identity.Path.empty() ? std::wstring() : identity.Path.back().Property;
}

std::wstring NamedAssetType(const AssetIdentity& identity) {
  return identity.Path.empty() ? identity.AssetType : identity.Path.back().ConnectedType;
}

bool ResolveAssetPtr(const AssetIdentity& identity, const CQzAssets* owner, FBxVelumAssetPtr& out) {
  out = FBxVelumAssetPtr();
  if (const std::wstring* library = LibraryPathOf(owner)) {
    FBxVelumAssetPtr root;
    return FindLibraryAsset(identity.AssetId, *library, root) && WalkConnectedAssetPath(identity, root, out);
  }
  return false;
}

bool WalkConnectedAssetPath(const AssetIdentity& identity, const FBxVelumAssetPtr& root, FBxVelumAssetPtr& out) {
  out = FBxVelumAssetPtr();
  if (root.IsNull()) return false;
  if (identity.Path.empty()) {
    out = root;
    return true;
  }
  AssetIdentity parent;
  FBxVelumAssetPtr above;
  if (!ParentAssetIdentity(identity, parent) || !WalkConnectedAssetPath(parent, root, above)) return false;
  out = Engine::GetConnectedAsset(above, LastPathProperty(identity), NamedAssetType(identity));
  return out.IsNotNull();
}

bool FindLibraryAsset(const std::wstring& id, const std::wstring& library, FBxVelumAssetPtr& out) {
  out = Engine::GetAssetInstanceInLib(library, id);
  return out.IsNotNull();
}

bool AssetIdentityExists(const AssetIdentity& identity, const CQzAssets* owner) {
  if (const std::wstring* library = LibraryPathOf(owner))
    return Engine::IsAssetIdOrUINameUsedInLibrary(*library, Engine::AssetTypeStringToEnum(identity.AssetType),
                                                  identity.AssetId, false);
  return false;
}

HRESULT ReadBooleanValue(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                         bool& value) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    std::vector<bool> values;
    if (!Engine::GetBooleanValue(instance, property, values) || values.empty()) return false;
    value = values.front();
    return true;
  });
}

HRESULT ReadIntegerValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                          std::vector<int32_t>& values) {
  return ReadResolved(identity, owner,
                      [&](const FBxVelumAssetPtr& instance) { return Engine::GetIntegerValue(instance, property, values); });
}

HRESULT ReadFloatValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                        std::vector<double>& values) {
  return ReadResolved(identity, owner,
                      [&](const FBxVelumAssetPtr& instance) { return Engine::GetFloatValue(instance, property, values); });
}

HRESULT ReadStringValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                         std::vector<std::wstring>& values) {
  return ReadResolved(identity, owner,
                      [&](const FBxVelumAssetPtr& instance) { return Engine::GetStringValue(instance, property, values); });
}

HRESULT ReadColorValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                        std::vector<GRxColor>& values) {
  return ReadResolved(identity, owner,
                      [&](const FBxVelumAssetPtr& instance) { return Engine::GetColorValue(instance, property, values); });
}

HRESULT ReadHasTexture(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                       bool& hasTexture) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    hasTexture = Engine::GetConnectedAsset(instance, property, Engine::AssetTypeStringForTexture()).IsNotNull();
    return true;
  });
}

bool ApplyAssetValueData(const FBxVelumAssetPtr& instance, const std::wstring& property, const AssetValueData& data) {
  switch (data.Kind) {
    case kAssetValueBoolean: return Engine::SetBooleanValue(instance, property, {data.BoolValue}, true);
    case kAssetValueIntegers: return Engine::SetIntegerValue(instance, property, data.IntValues, data.SingleValue);
    case kAssetValueDoubles: return Engine::SetFloatValue(instance, property, data.DoubleValues, data.SingleValue);
    case kAssetValueStrings: return Engine::SetStringValue(instance, property, data.StringValues, data.SingleValue);
    case kAssetValueColors: return Engine::SetColorValue(instance, property, data.ColorValues, data.SingleValue);
    case kAssetValueNewName: return Engine::SetAssetUIName(instance, data.NewName);
    default: return false;
  }
}

HRESULT CommitAssetValueEdit(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                             const AssetValueData& data) {
  const std::wstring* library = LibraryPathOf(owner);
  if (!library) return E_FAIL;
  if (identity.Path.empty() && data.Kind == kAssetValueNewName)
    return Engine::RenameAsset(*library, identity.AssetId, data.NewName) ? S_OK : E_FAIL;
  // The library's own instance is changed, then committed: no copy.
  FBxVelumAssetPtr root;
  FBxVelumAssetPtr target;
  if (!FindLibraryAsset(identity.AssetId, *library, root) || !WalkConnectedAssetPath(identity, root, target))
    return E_FAIL;
  if (!ApplyAssetValueData(target, property, data)) return E_FAIL;
  return Engine::CommitChangeToLibrary(*library, root) ? S_OK : E_FAIL;
}

std::wstring CategoryPathForDisplay(const std::wstring& path) { return Replaced(path, L"/", L": "); }

std::wstring CategoryPathForEngine(const std::wstring& name) { return Replaced(name, L": ", L"/"); }
