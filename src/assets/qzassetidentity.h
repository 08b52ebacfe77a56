// The layer between the asset objects and the asset engine: an asset object keeps only an
// AssetIdentity and its owning CQzAssets, and resolves the identity on every call. No state of its
// own; free functions.
//
// An identity names a root asset (its id in its library; for a document asset, the internal name of
// its style) and its type string, and the chain of connected sub-assets from the root to the asset
// named: per step the property and the connected asset's type string.
#pragma once

#include <windows.h>

#include <fbxvelumapiutils.h>
#include <grxcolor.h>

#include <cstdint>
#include <string>
#include <vector>

class CQzAssets;
class FWxMaterialStyle;
class FWxRenderingStyle;
class FWxSceneDoc;
class FWxStyle;
class FWxVelumStyleBase;
class IFxStyles;
class _IQzTalmarisDocumentSupport;
struct FBxAssetPropDataSet;

struct AssetPathEntry {
  std::wstring Property;
  std::wstring ConnectedType;
  bool operator==(const AssetPathEntry&) const = default;
};

struct AssetIdentity {
  AssetIdentity() = default;
  AssetIdentity(std::wstring id, std::wstring type) : AssetId(std::move(id)), AssetType(std::move(type)) {}

  std::wstring AssetId;
  // The root asset's type string; a connected identity repeats it.
  std::wstring AssetType;
  std::vector<AssetPathEntry> Path;
  bool operator==(const AssetIdentity&) const = default;
};

// What one changed property value carries to the writers.
enum AssetValueKind : uint32_t {
  kAssetValueBoolean = 0,
  kAssetValueIntegers = 1,
  kAssetValueDoubles = 2,
  kAssetValueStrings = 3,
  kAssetValueColors = 4,
  kAssetValueNewName = 5,
};

struct AssetValueData {
  explicit AssetValueData(bool value) : Kind(kAssetValueBoolean), BoolValue(value) {}
  AssetValueData(std::vector<int32_t> values, bool single)
      : Kind(kAssetValueIntegers), SingleValue(single), IntValues(std::move(values)) {}
  AssetValueData(std::vector<double> values, bool single)
      : Kind(kAssetValueDoubles), SingleValue(single), DoubleValues(std::move(values)) {}
  AssetValueData(std::vector<std::wstring> values, bool single)
      : Kind(kAssetValueStrings), SingleValue(single), StringValues(std::move(values)) {}
  AssetValueData(std::vector<GRxColor> values, bool single)
      : Kind(kAssetValueColors), SingleValue(single), ColorValues(std::move(values)) {}
  explicit AssetValueData(std::wstring newName) : Kind(kAssetValueNewName), NewName(std::move(newName)) {}
  // A text (a BSTR too) is a new name: without this it would pick the boolean constructor.
  explicit AssetValueData(const wchar_t* newName)
      : AssetValueData(newName ? std::wstring(newName) : std::wstring()) {}

  uint32_t Kind;
  bool SingleValue = true;
  bool BoolValue = false;
  std::vector<int32_t> IntValues;
  std::vector<double> DoubleValues;
  std::vector<std::wstring> StringValues;
  std::vector<GRxColor> ColorValues;
  std::wstring NewName;
};

// Identity.
void MakeAssetIdentity(AssetIdentity& out, const std::wstring& id, int32_t assetType);
void MakeConnectedAssetIdentity(const AssetIdentity& parent, const std::wstring& property,
                                const std::wstring& connectedType, AssetIdentity& out);
// A copy without the last path entry; false for a root identity.
bool ParentAssetIdentity(const AssetIdentity& identity, AssetIdentity& out);
std::wstring LastPathProperty(const AssetIdentity& identity);
// The type string of the asset named: the last entry's, or the root's.
std::wstring NamedAssetType(const AssetIdentity& identity);

// Resolution. A collection without an owner resolves nothing.
bool ResolveAssetPtr(const AssetIdentity& identity, const CQzAssets* owner, FBxVelumAssetPtr& out);
bool WalkConnectedAssetPath(const AssetIdentity& identity, const FBxVelumAssetPtr& root, FBxVelumAssetPtr& out);
bool FindLibraryAsset(const std::wstring& id, const std::wstring& library, FBxVelumAssetPtr& out);
// A library asset exists while an asset of its root type has its root id there (a UI name that
// reads as the id does not count).
bool AssetIdentityExists(const AssetIdentity& identity, const CQzAssets* owner);
// The document's styles: its scene document's interface set; null when any step fails.
IFxStyles* GetDocumentStyles(_IQzTalmarisDocumentSupport* document);
// The style of a document identity's root (an appearance or a material), by internal name.
bool FindDocumentStyle(const AssetIdentity& identity, _IQzTalmarisDocumentSupport* document,
                       FWxVelumStyleBase*& style, IFxStyles*& styles);
// The style of that name (exact) of the type's collection; null for none or another type.
FWxVelumStyleBase* FindDocumentStyleByName(const std::wstring& name, int32_t assetType, IFxStyles* styles);

// Readers: the identity resolved (else E_FAIL), then one engine call (false E_FAIL).
HRESULT ReadBooleanValue(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                         bool& value);
HRESULT ReadIntegerValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                          std::vector<int32_t>& values);
HRESULT ReadFloatValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                        std::vector<double>& values);
HRESULT ReadStringValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                         std::vector<std::wstring>& values);
HRESULT ReadColorValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                        std::vector<GRxColor>& values);
// The instances referenced, each as an identity connected under the property; E_FAIL when none.
HRESULT ReadReferenceValues(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                            std::vector<AssetIdentity>& values);
// Three parallel lists; E_FAIL when the engine's are not of one length.
HRESULT ReadChoices(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                    std::vector<std::wstring>& names, std::vector<std::wstring>& texts, std::vector<int32_t>& values);
HRESULT ReadLimits(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                   FBxAssetLimit& first, FBxAssetLimit& second);
HRESULT ReadHasLimits(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                      bool& hasLimits);
HRESULT ReadIsPercentage(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                         bool& percentage);
HRESULT ReadUnits(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                  std::wstring& units);
HRESULT ReadPropertyLabel(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                          std::wstring& label);
HRESULT ReadIsPropertyReadOnly(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                               bool& readOnly);
HRESULT ReadAllowsMultipleValues(const AssetIdentity& identity, const CQzAssets* owner,
                                 const std::wstring& property, bool& allowsMultiple);
// Fails only for an unresolved identity.
HRESULT ReadHasTexture(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                       bool& hasTexture);

// Writers.
bool ApplyAssetValueData(const FBxVelumAssetPtr& instance, const std::wstring& property, const AssetValueData& data);
// A library asset is changed in place on the library's own instance and committed; a root rename
// renames it in the library instead. A document asset is changed on a clone of its style's
// instance and sent as one style edit request; a root rename to a name a style of its kind has
// is E_FAIL and sends nothing.
HRESULT CommitAssetValueEdit(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                             const AssetValueData& data);
// Changed as a value is. Connecting hangs a new texture (of type 99588, no text) under the property;
// disconnecting removes the one there.
HRESULT SetTextureConnection(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                             bool connect);
// Connects the instances under the property in order. A document edit says whether an appearance
// or a physical asset is among them.
HRESULT SetConnectedAssets(const AssetIdentity& identity, const CQzAssets* owner, const std::wstring& property,
                           const std::vector<FBxVelumAssetPtr>& instances);
// A new texture of the type (and text) takes the place of the one the identity names.
HRESULT ReplaceTexture(const AssetIdentity& identity, const CQzAssets* owner, int32_t textureType,
                       const std::wstring& text);

// Style requests, each run on the document (flags true, false, false, false): their failure, else
// S_OK. Clone and create take 99073 and 99074 only (else E_INVALIDARG, nothing runs).
HRESULT MakeCloneStyleRequest(int32_t assetType, const FBxVelumAssetPtr& instance, const std::wstring& newName,
                              _IQzTalmarisDocumentSupport* document);
HRESULT MakeCreateStyleRequest(int32_t assetType, _IQzTalmarisDocumentSupport* document,
                               const FBxVelumAssetPtr& instance);
HRESULT MakeDeleteStyleRequest(_IQzTalmarisDocumentSupport* document, FWxStyle* style);
HRESULT MakeEditStyleRequest(int32_t assetType, _IQzTalmarisDocumentSupport* document, const std::wstring& styleName,
                             const FBxAssetPropDataSet& oldSet, const FBxAssetPropDataSet& newSet);
// A part's active appearance (the flag: back to the material's own) or material; a style of the
// other kind is E_FAIL and runs nothing.
HRESULT MakeActiveStyleRequest(bool appearance, _IQzTalmarisDocumentSupport* document, FWxStyle* style, bool flag);
// The style as its class when it is one (by meta type); else null.
FWxMaterialStyle* AsMaterialStyle(FWxStyle* style);
FWxRenderingStyle* AsRenderingStyle(FWxStyle* style);
std::vector<FBxVelumAssetPtr> GetLocalStyleInstances(FWxSceneDoc* document, const std::string& kind);

// Category paths: the engine puts "/" between levels, clients see ": ".
std::wstring CategoryPathForDisplay(const std::wstring& path);
std::wstring CategoryPathForEngine(const std::wstring& name);
