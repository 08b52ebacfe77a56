/*
 * Turns asset identities into live engine instances, reads their properties, and changes them in a
 * library or in a document. The owner decides where a lookup goes: to its library if it has one,
 * else to the style collections of its document, and an owner with neither fails. From the root
 * found there the connected path is walked one entry at a time to the asset named. Property reads
 * run through ReadResolved and property edits through EditAsset, which ends in a library commit or
 * in a style change request; only a library root rename goes round it. Nothing found is kept
 * between calls, so each call depends on the root and every link of the path still being there.
 */
#include "qzassetidentity.h"

#include "fwx.h"
#include "ifxstyles.h"
#include "qzassetlibraries.h"
#include "qzassets.h"
#include "qzprivateinterfaces.h"
#include "smartptr.h"
#include "ucxstylerequests.h"

#include <functional>

using Engine = FBxVelumAPIUtils;

namespace {

// The path of the owner's library; null when the owner has none.
const std::wstring* LibraryPathOf(const CQzAssets* owner) {
  const CQzAssetLibrary* library = owner ? owner->Library() : nullptr;
  // Points at the library's own path string, so it is for use during the call and not for keeping.
  return library ? &library->Path() : nullptr;
}

// Works on its own copy of text. The text looked for must not be empty: an empty one is found at
// every position and the loop would not end.
std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  // The search goes on behind the text just put in, so a replacement is never replaced again. With
  // "/" to ": ", "A/B" matches at 1, becomes "A: B", and the next search starts at 3.
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

_IQzTalmarisDocumentSupport* DocumentOf(const CQzAssets* owner) { return owner ? owner->Document() : nullptr; }

// Null is how an unsupported type is turned away: lookups then find no style, and the clone and
// create requests answer E_INVALIDARG. The null must be tested before the name is used.
const wchar_t* CollectionName(int32_t type) {
  if (type == Engine::kAppearanceAssetType) return FBxStylesManager::c_RenderingCollection;
  if (type == Engine::kMaterialAssetType) return FBxStylesManager::c_MaterialCollection;
  return nullptr;
}

// The static_cast checks nothing itself, so the meta test has to come first. It asks whether this
// class is a base of the style's class, so derived styles pass too.
FWxVelumStyleBase* AsVelumStyle(FWxStyle* style) {
  return style && FWxVelumStyleBase::_GetMeta()->IsMetaBaseOf(style->GetMeta()) ? static_cast<FWxVelumStyleBase*>(style)
                                                                                 : nullptr;
}

// Runs a request on the document and drops the builder's reference: the run's result, or (asOk) S_OK
// for every success.
HRESULT RunStyleRequest(_IQzTalmarisDocumentSupport* document, FWxChangeRequest* request, bool asOk = true) {
  // Callers build the request with a nothrow new straight in the argument, so a null here means
  // the allocation failed.
  if (!request) return E_OUTOFMEMORY;
  // Adopted before the document is checked, so that the early return below releases the request as
  // well.
  const SmartPtr<FWxChangeRequest> counted = SmartPtr<FWxChangeRequest>::Adopt(request);
  if (!document) return E_FAIL;
  const HRESULT hr = document->ProcessChangeRequest(counted, true, false, false, false, nullptr);
  // With asOk a success code such as S_FALSE becomes S_OK; without it the caller sees the code as
  // the document gave it. Failures pass unchanged either way.
  return FAILED(hr) || !asOk ? hr : S_OK;
}

// The resolved instance, or E_FAIL.
template <class Read>
HRESULT ReadResolved(const AssetIdentity& identity, const CQzAssets* owner, Read&& read) {
  FBxVelumAssetPtr instance;
  // An unresolved identity returns before read runs, so the caller's output arguments keep what
  // they held.
  if (!ResolveAssetPtr(identity, owner, instance) || instance.IsNull()) return E_FAIL;
  // A read that returns false gives the same E_FAIL as an unresolved identity; the caller cannot
  // tell the two apart.
  return read(instance) ? S_OK : E_FAIL;
}

// Changes the asset the identity names: a library's own instance in place, then committed; a
// document's style instance on a clone, then sent as one edit request with the two flags. A root
// rename (newRootName) refuses a name a style of its kind has.
HRESULT EditAsset(const AssetIdentity& identity, const CQzAssets* owner,
                  const std::function<bool(const FBxVelumAssetPtr&)>& change, bool appearanceChanged = false,
                  bool physicalChanged = false, const std::wstring* newRootName = nullptr) {
  const std::wstring* library = LibraryPathOf(owner);
  if (library) {
    FBxVelumAssetPtr root;
    FBxVelumAssetPtr target;
    // Both pointers are needed: the change goes to the target at the end of the path, the commit
    // takes the root above it.
    if (!FindLibraryAsset(identity.AssetId, *library, root) || !WalkConnectedAssetPath(identity, root, target))
      return E_FAIL;
    if (!change(target)) return E_FAIL;
    return Engine::CommitChangeToLibrary(*library, root) ? S_OK : E_FAIL;
  }
  _IQzTalmarisDocumentSupport* document = DocumentOf(owner);
  if (!document) return E_FAIL;
  // The type is the root's even when the path leads to a connected asset, because the request at
  // the end edits the root's style.
  const int32_t rootType = Engine::AssetTypeStringToEnum(identity.AssetType);
  FWxVelumStyleBase* style = nullptr;
  IFxStyles* styles = nullptr;
  if (!FindDocumentStyle(identity, document, style, styles)) return E_FAIL;
  // Checked before anything is cloned. The style being renamed is not excepted, so its own present
  // name counts as taken too.
  if (newRootName && FindDocumentStyleByName(*newRootName, rootType, styles)) return E_FAIL;
  // The document's own instance stays as it is: the change is made on a clone and sent.
  const FBxVelumAssetPtr unchanged = style->GetAssetInstance(true);
  const FBxVelumAssetPtr clone = Engine::CloneAssetInstance(unchanged);
  FBxVelumAssetPtr target;
  // The walk starts from the clone, so the target belongs to the clone and the document's instance
  // stays as the "before" side of the comparison.
  if (clone.IsNull() || !WalkConnectedAssetPath(identity, clone, target)) return E_FAIL;
  if (!change(target)) return E_FAIL;
  FBxAssetPropDataSet oldSet;
  FBxAssetPropDataSet newSet;
  // Builds the old and new property sets from the two instances, which is why the change had to be
  // made on a separate one.
  if (!Engine::GetAssetPropDataSets(unchanged, clone, styles, oldSet, newSet, appearanceChanged, physicalChanged))
    return E_FAIL;
  // The name comes from the unchanged instance because a root rename has already altered the
  // clone's. Renaming Oak to Walnut must address the request to Oak, the name the document still
  // knows.
  return MakeEditStyleRequest(rootType, document, Engine::GetAssetInstanceUIName(unchanged), oldSet, newSet);
}

}  // namespace

// Replaces out as a whole, so a path it held before is gone and the result names a root.
void MakeAssetIdentity(AssetIdentity& out, const std::wstring& id, int32_t assetType) {
  out = AssetIdentity(id, Engine::AssetTypeEnumToString(assetType));
}

void MakeConnectedAssetIdentity(const AssetIdentity& parent, const std::wstring& property,
                                const std::wstring& connectedType, AssetIdentity& out) {
  // Built in a local and moved out last, so out may be the same object as parent.
  AssetIdentity connected = parent;
  connected.Path.push_back({property, connectedType});
  out = std::move(connected);
}

bool ParentAssetIdentity(const AssetIdentity& identity, AssetIdentity& out) {
  // A root has no parent; out is left untouched then.
  if (identity.Path.empty()) return false;
  AssetIdentity parent = identity;
  parent.Path.pop_back();
  out = std::move(parent);
  return true;
}

// Empty for a root identity, which hangs under no property.
std::wstring LastPathProperty(const AssetIdentity& identity) {
  return identity.Path.empty() ? std::wstring() : identity.Path.back().Property;
}

std::wstring NamedAssetType(const AssetIdentity& identity) {
  return identity.Path.empty() ? identity.AssetType : identity.Path.back().ConnectedType;
}

bool ResolveAssetPtr(const AssetIdentity& identity, const CQzAssets* owner, FBxVelumAssetPtr& out) {
  // Cleared first, so a failed lookup never leaves an earlier instance in out.
  out = FBxVelumAssetPtr();
  // A library settles the matter: if the id or the path is not found there, the document is not
  // tried.
  if (const std::wstring* library = LibraryPathOf(owner)) {
    FBxVelumAssetPtr root;
    return FindLibraryAsset(identity.AssetId, *library, root) && WalkConnectedAssetPath(identity, root, out);
  }
  if (_IQzTalmarisDocumentSupport* document = DocumentOf(owner)) {
    FWxVelumStyleBase* style = nullptr;
    IFxStyles* styles = nullptr;
    if (!FindDocumentStyle(identity, document, style, styles)) return false;
    const FBxVelumAssetPtr root = style->GetAssetInstance(true);
    return root.IsNotNull() && WalkConnectedAssetPath(identity, root, out);
  }
  return false;
}

IFxStyles* GetDocumentStyles(_IQzTalmarisDocumentSupport* document) {
  FWxSceneDoc* scene = nullptr;
  // A success code that comes with a null scene counts as a failure too.
  if (!document || FAILED(document->GetSceneDoc(&scene)) || !scene) return nullptr;
  return FWx::InterfaceSet(scene, UTxGuidForIFxStyles);
}

// Uses only the root's id and type and ignores the path, so a connected identity finds the style
// of its root. After a false, styles may already be set while style is null.
bool FindDocumentStyle(const AssetIdentity& identity, _IQzTalmarisDocumentSupport* document,
                       FWxVelumStyleBase*& style, IFxStyles*& styles) {
  style = nullptr;
  styles = GetDocumentStyles(document);
  if (!styles) return false;
  const wchar_t* name = CollectionName(Engine::AssetTypeStringToEnum(identity.AssetType));
  FWxStylesCollection* collection = name ? styles->GetStylesCollection(name, true) : nullptr;
  if (!collection) return false;
  // A style with this internal name that is not a FWxVelumStyleBase is treated as not found.
  style = AsVelumStyle(collection->GetStyleByInternalName(identity.AssetId, 0));
  return style != nullptr;
}

FWxVelumStyleBase* FindDocumentStyleByName(const std::wstring& name, int32_t assetType, IFxStyles* styles) {
  const wchar_t* collectionName = CollectionName(assetType);
  FWxStylesCollection* collection = styles && collectionName ? styles->GetStylesCollection(collectionName, true) : nullptr;
  return collection ? AsVelumStyle(collection->GetStyleByName(name, 0)) : nullptr;
}

// Recurses to the parent identity first, then takes one step down. For a path of two entries, p
// then q, the calls go down to the empty path, which yields the root; p is then fetched from the
// root and q from the result. One null link fails the whole walk. Root and out must be different
// objects, since out is cleared before root is read.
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
  // The last entry supplies both the property and the type of this step; the entries before it
  // were used up in reaching the asset above.
  out = Engine::GetConnectedAsset(above, LastPathProperty(identity), NamedAssetType(identity));
  return out.IsNotNull();
}

// Looks the asset up by id alone; the identity's type string plays no part.
bool FindLibraryAsset(const std::wstring& id, const std::wstring& library, FBxVelumAssetPtr& out) {
  out = Engine::GetAssetInstanceInLib(library, id);
  return out.IsNotNull();
}

// Answers for the root only: with a connected identity, true does not mean that its path can still
// be walked.
bool AssetIdentityExists(const AssetIdentity& identity, const CQzAssets* owner) {
  if (const std::wstring* library = LibraryPathOf(owner))
    return Engine::IsAssetIdOrUINameUsedInLibrary(*library, Engine::AssetTypeStringToEnum(identity.AssetType),
                                                  identity.AssetId, false);
  if (_IQzTalmarisDocumentSupport* document = DocumentOf(owner)) {
    FWxVelumStyleBase* style = nullptr;
    IFxStyles* styles = nullptr;
    return FindDocumentStyle(identity, document, style, styles);
  }
  return false;
}

HRESULT ReadBooleanValue(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                         bool& value) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    std::vector<bool> values;
    // The engine hands back a list even for a boolean. The first entry is taken, and an empty list
    // is a failure that leaves value as it was.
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

HRESULT ReadReferenceValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                            std::vector<AssetIdentity>& values) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    std::vector<FBxVelumAssetPtr> referenced;
    if (!Engine::GetReferenceValue(instance, property, referenced) || referenced.empty()) return false;
    // Each result is this identity plus one path entry, so it can be given back to any reader
    // here. Two instances of the same type under the property give equal identities.
    for (const FBxVelumAssetPtr& each : referenced) {
      AssetIdentity connected;
      MakeConnectedAssetIdentity(identity, property, Engine::GetAssetTypeString(each), connected);
      // Appended, so entries already in values stay in front.
      values.push_back(std::move(connected));
    }
    return true;
  });
}

HRESULT ReadChoices(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                    std::vector<std::wstring>& names, std::vector<std::wstring>& texts, std::vector<int32_t>& values) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    // Clients can use one index for all three lists only if the lengths agree. Three names, three
    // texts and two values give E_FAIL, although the lists have been filled by then.
    return Engine::GetChoices(instance, property, names, texts, values) && names.size() == texts.size() &&
           names.size() == values.size();
  });
}

HRESULT ReadLimits(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                   FBxAssetLimit& first, FBxAssetLimit& second) {
  return ReadResolved(identity, owner,
                      [&](const FBxVelumAssetPtr& instance) { return Engine::GetLimits(instance, property, first, second); });
}

HRESULT ReadHasLimits(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                      bool& hasLimits) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    // S_OK says only that the flag was read; the answer itself is in hasLimits. The other flag
    // readers work the same way.
    return Engine::GetHasLimitFlag(instance, property, hasLimits);
  });
}

HRESULT ReadIsPercentage(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                         bool& percentage) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    return Engine::GetIsPercentageFlag(instance, property, percentage);
  });
}

HRESULT ReadUnits(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                  std::wstring& units) {
  return ReadResolved(identity, owner,
                      [&](const FBxVelumAssetPtr& instance) { return Engine::GetUnits(instance, property, units); });
}

HRESULT ReadPropertyLabel(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                          std::wstring& label) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    return Engine::GetPropertyUILabel(instance, property, label);
  });
}

HRESULT ReadIsPropertyReadOnly(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                               bool& readOnly) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    return Engine::IsPropertyReadonly(instance, property, readOnly);
  });
}

HRESULT ReadAllowsMultipleValues(const AssetIdentity& identity, const CQzAssets* owner,
                                 const std::wstring& property, bool& allowsMultiple) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    return Engine::IsPropertyAllowMultipleValues(instance, property, allowsMultiple);
  });
}

HRESULT ReadHasTexture(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                       bool& hasTexture) {
  return ReadResolved(identity, owner, [&](const FBxVelumAssetPtr& instance) {
    // No texture is an answer, not an error: a null connection sets false and the read still
    // succeeds.
    hasTexture = Engine::GetConnectedAsset(instance, property, Engine::AssetTypeStringForTexture()).IsNotNull();
    return true;
  });
}

// Kind alone decides which field of data is used; the others are ignored.
bool ApplyAssetValueData(const FBxVelumAssetPtr& instance, const std::wstring& property, const AssetValueData& data) {
  switch (data.Kind) {
    // The engine setter takes a list, so the single boolean goes in as a list of one, marked as a
    // single value whatever data says.
    case kAssetValueBoolean: return Engine::SetBooleanValue(instance, property, {data.BoolValue}, true);
    case kAssetValueIntegers: return Engine::SetIntegerValue(instance, property, data.IntValues, data.SingleValue);
    case kAssetValueDoubles: return Engine::SetFloatValue(instance, property, data.DoubleValues, data.SingleValue);
    case kAssetValueStrings: return Engine::SetStringValue(instance, property, data.StringValues, data.SingleValue);
    case kAssetValueColors: return Engine::SetColorValue(instance, property, data.ColorValues, data.SingleValue);
    // The name belongs to the asset itself, so property is not used for this kind.
    case kAssetValueNewName: return Engine::SetAssetUIName(instance, data.NewName);
    // Kind is a plain integer and can hold a value outside the enum. The false makes EditAsset
    // return E_FAIL before it commits or sends anything.
    default: return false;
  }
}

HRESULT CommitAssetValueEdit(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                             const AssetValueData& data) {
  // Only a new name for a root counts. Renaming a connected asset is an ordinary edit of that
  // asset, without the check for a taken name.
  const bool rootRename = identity.Path.empty() && data.Kind == kAssetValueNewName;
  if (rootRename) {
    // The library renames by id in one call, so no instance is fetched and no separate commit
    // follows.
    if (const std::wstring* library = LibraryPathOf(owner))
      return Engine::RenameAsset(*library, identity.AssetId, data.NewName) ? S_OK : E_FAIL;
  }
  return EditAsset(
      identity, owner, [&](const FBxVelumAssetPtr& target) { return ApplyAssetValueData(target, property, data); },
      false, false, rootRename ? &data.NewName : nullptr);
}

HRESULT SetTextureConnection(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                             bool connect) {
  return EditAsset(identity, owner, [&](const FBxVelumAssetPtr& target) {
    if (!connect) return Engine::RemoveConnectedAsset(target, property, Engine::AssetTypeStringForTexture());
    // Created inside the change, so no texture is made unless the target was found.
    const FBxVelumAssetPtr texture = Engine::CreateTexture(Engine::kTextureType, std::wstring());
    // A null texture ends the edit here, and neither a commit nor a request follows.
    return texture.IsNotNull() && Engine::SetConnectedAsset(target, property, texture);
  });
}

HRESULT SetConnectedAssets(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                           const std::vector<FBxVelumAssetPtr>& instances) {
  bool appearance = false;
  bool physical = false;
  // Gathered ahead of the edit because EditAsset takes the flags as arguments. One appearance and
  // one physical asset set both; other types set neither. The flags matter only for a document.
  for (const FBxVelumAssetPtr& instance : instances) {
    const int32_t type = Engine::GetAssetTypeEnum(instance);
    appearance = appearance || type == Engine::kAppearanceAssetType;
    physical = physical || type == Engine::kPhysicalAssetType;
  }
  return EditAsset(
      identity, owner,
      [&](const FBxVelumAssetPtr& target) {
        // Stops at the first instance refused. In a document the earlier connections were made on
        // the clone, which is then dropped, so none of them is sent. An empty list changes nothing
        // but still counts as a successful change.
        for (const FBxVelumAssetPtr& instance : instances)
          if (!Engine::SetConnectedAsset(target, property, instance)) return false;
        return true;
      },
      appearance, physical);
}

// The identity names the texture to be replaced, but a connection is set on the asset that holds
// it, so the edit goes to the parent. With a path of one entry under property p, the root is
// edited and the new texture is connected at p. A root identity has no holder and fails.
HRESULT ReplaceTexture(const AssetIdentity& identity, const CQzAssets* owner, int32_t textureType,
                       const std::wstring& text) {
  const FBxVelumAssetPtr texture = Engine::CreateTexture(textureType, text);
  AssetIdentity parent;
  if (texture.IsNull() || !ParentAssetIdentity(identity, parent)) return E_FAIL;
  // Taken from the full identity, since the parent's path no longer has this entry.
  const std::wstring property = LastPathProperty(identity);
  return EditAsset(parent, owner,
                   [&](const FBxVelumAssetPtr& target) { return Engine::SetConnectedAsset(target, property, texture); });
}

HRESULT MakeCloneStyleRequest(int32_t assetType, const FBxVelumAssetPtr& instance, const std::wstring& newName,
                              _IQzTalmarisDocumentSupport* document) {
  const wchar_t* collection = CollectionName(assetType);
  // Refused before the request is allocated, so there is nothing to release.
  if (!collection) return E_INVALIDARG;
  // With the nothrow new a failed allocation yields null, which RunStyleRequest reports as
  // E_OUTOFMEMORY.
  return RunStyleRequest(document, new (std::nothrow) UCxCloneVelumStyleReq(newName, instance, collection));
}

HRESULT MakeCreateStyleRequest(int32_t assetType, _IQzTalmarisDocumentSupport* document,
                               const FBxVelumAssetPtr& instance) {
  const wchar_t* collection = CollectionName(assetType);
  if (!collection) return E_INVALIDARG;
  return RunStyleRequest(document, new (std::nothrow) UCxCreateVelumStyleReq(collection, std::wstring(), instance));
}

HRESULT MakeDeleteStyleRequest(_IQzTalmarisDocumentSupport* document, FWxStyle* style) {
  // The request takes a list, so the style goes in as a list of one. The pointer itself picks what
  // is deleted; no type or collection name is needed.
  return RunStyleRequest(document, new (std::nothrow) UCxStyleDeleteReq(FWxStyles{style}, false));
}

HRESULT MakeEditStyleRequest(int32_t assetType, _IQzTalmarisDocumentSupport* document, const std::wstring& styleName,
                             const FBxAssetPropDataSet& oldSet, const FBxAssetPropDataSet& newSet) {
  // Both kinds of style carry the same pair of sets; only the request class differs.
  UCxVelumStyleData data{oldSet, newSet};
  if (assetType == Engine::kAppearanceAssetType)
    return RunStyleRequest(document, new (std::nothrow) UCxEditRendStyleReq(styleName, data, nullptr));
  if (assetType == Engine::kMaterialAssetType)
    return RunStyleRequest(document, new (std::nothrow) UCxEditMaterialStyleReq(styleName, data, nullptr));
  // EditAsset does not get here with another type, because its style lookup has already failed for
  // one.
  return E_INVALIDARG;
}

// The style's class is checked before a request is built. The document's own success code is
// passed on, not folded into S_OK, so callers should test with SUCCEEDED or FAILED.
HRESULT MakeActiveStyleRequest(bool appearance, _IQzTalmarisDocumentSupport* document, FWxStyle* style, bool flag) {
  if (appearance) {
    FWxRenderingStyle* rendering = AsRenderingStyle(style);
    if (!rendering) return E_FAIL;
    return RunStyleRequest(document, new (std::nothrow) UCxColorChangeReq(rendering, flag), false);
  }
  FWxMaterialStyle* material = AsMaterialStyle(style);
  if (!material) return E_FAIL;
  // The flag has no meaning for a material: the request gets a fixed false whatever the caller
  // passed.
  return RunStyleRequest(document, new (std::nothrow) PMxUpdateActiveMatStyleReq(material, false), false);
}

// Accepts derived classes as well, and null gives null, so the result needs just one test.
FWxMaterialStyle* AsMaterialStyle(FWxStyle* style) {
  return style && FWxMaterialStyle::_GetMeta()->IsMetaBaseOf(style->GetMeta()) ? static_cast<FWxMaterialStyle*>(style)
                                                                               : nullptr;
}

FWxRenderingStyle* AsRenderingStyle(FWxStyle* style) {
  return style && FWxRenderingStyle::_GetMeta()->IsMetaBaseOf(style->GetMeta()) ? static_cast<FWxRenderingStyle*>(style)
                                                                                : nullptr;
}

std::vector<FBxVelumAssetPtr> GetLocalStyleInstances(FWxSceneDoc* document, const std::string& kind) {
  return UCxVelumUtil::GetAllLocalStyleInstances(document, kind);
}

std::wstring CategoryPathForDisplay(const std::wstring& path) { return Replaced(path, L"/", L": "); }

// Undoes CategoryPathForDisplay as long as no level name contains ": " itself: "Metal: Steel" goes
// back to "Metal/Steel", with every ": " read as a level break.
std::wstring CategoryPathForEngine(const std::wstring& name) { return Replaced(name, L": ", L"/"); }
