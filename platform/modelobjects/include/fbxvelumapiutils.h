// The material and appearance asset engine: one per process. It holds the loaded libraries in load
// order (each a ".qrvllib" file, fbxvelumlibraryfile.h), the active appearance and material
// libraries, the favourites library, the system physical-material library and the material display
// units; the last four are settings in the registry (HKCU\Software\Talmaris\Assets), read on every
// call. A library is named by its path.
//
// Every call answers bool or a text (empty for none) and never throws. Each is the fault point
// "FBxVelumAPIUtils.<call>" (false or empty when armed); the file write is
// "FBxVelumAPIUtils.WriteLibraryFile". Loads, writes, commits, refusals and new textures go to the
// "assets" log.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fbxvelumasset.h"

class FBxLocalStylesManager;
class IFxStyles;

// One side of a style edit: the style's instance, and whether the edit replaced its appearance or
// physical sub-asset (the connected-asset edits say so).
struct FBxAssetPropDataSet {
  FBxVelumAssetPtr asset;
  bool appearanceChanged = false;
  bool physicalChanged = false;
};

// One limit of a property: whether it is set, whether a value may equal it, and the limit.
struct FBxAssetLimit {
  bool isSet = false;
  bool isInclusive = false;
  double value = 0.0;
};

// The framework's style collections; also the stems of the exported style definition files.
struct FBxStylesManager {
  static constexpr const wchar_t* c_RenderingCollection = L"RenderingStyles";
  static constexpr const wchar_t* c_MaterialCollection = L"MaterialStyles";
};

class FBxVelumAPIUtils {
 public:
  // The product's AssetTypeEnum; 0 is no type.
  static constexpr int32_t kAppearanceAssetType = 99073;
  static constexpr int32_t kMaterialAssetType = 99074;
  static constexpr int32_t kPhysicalAssetType = 99075;
  // The product's AssetTextureTypeEnum value a float or colour gets with a texture.
  static constexpr int32_t kTextureType = 99588;
  static constexpr int32_t kFirstTextureType = 0x18501;
  static constexpr int32_t kLastTextureType = 0x18507;

  // Libraries.
  // Loads the file once: a second open of a loaded library is true without a second load. False
  // for a missing or damaged file (the file is left as it was).
  static bool OpenVelumLibrary(const std::wstring& path);
  // Writes a new empty library (a new id, the file stem as display name) and loads it; false when
  // the file exists or cannot be written.
  static bool CreateVelumLibrary(const std::wstring& path);
  // Unloads; the file stays. False when the library is not loaded.
  static bool RemoveLibrary(const std::wstring& path);
  static int32_t GetLibsCount();
  // The loaded libraries in load order: their paths and names (the file stems).
  static bool GetLibsNames(std::vector<std::wstring>& paths, std::vector<std::wstring>& names);
  static std::wstring GetLibUIName(const std::wstring& path);
  static std::wstring GetLibId(const std::wstring& path);
  // When its file says so or cannot be written; a library that is not loaded is not read-only.
  static bool IsLibReadOnly(const std::wstring& path);
  // The loaded path naming the same file (both made absolute with one separator; letter case
  // ignored on Windows, exact on Linux); empty when none.
  static std::wstring FindCaseSensitiveLibPath(const std::wstring& path);
  // The active appearance (true) or material (false) library while it is loaded; else empty.
  static std::wstring GetActiveLibPath(bool appearance);
  // The library must be loaded; its path and name are kept in the registry.
  static bool SetActiveLibrary(bool appearance, const std::wstring& path, const std::wstring& name);
  // The setting, else "Favorites.qrvllib" under the user's roaming folder (made when missing).
  static std::wstring GetFavoriteLibraryPath();
  // The setting; empty while it is not set.
  static std::wstring GetSystemPhysicalVelumLibraryFullPath();
  // MaterialDisplayUnitsEnum: 1 document (the default), 2 application; anything else refused.
  static bool GetMaterialDisplayUnits(int32_t& units);
  static bool SetMaterialDisplayUnits(int32_t units);

  // Assets of a library.
  // One entry per category path of each asset of the type (an asset without one: an empty path).
  static bool GetAssetsOnType(const std::wstring& library, int32_t type, std::vector<std::wstring>& ids,
                              std::vector<std::wstring>& categories);
  // The library's own instance; null when there is none of the id.
  static FBxVelumAssetPtr GetAssetInstanceInLib(const std::wstring& library, const std::wstring& id);
  // Whether an asset of the type in the library has the text as its id, or, when uiName is true,
  // as its UI name (exact).
  static bool IsAssetIdOrUINameUsedInLibrary(const std::wstring& library, int32_t type, const std::wstring& text,
                                             bool uiName);
  // The instance itself joins the library, which is written; its id must be new there.
  static bool AddAssetToLibrary(const std::wstring& library, const FBxVelumAssetPtr& asset);
  // A copy of the instance (of the type) joins the library under the instance's id while no asset
  // there has it, else under a new one; with replace, the asset of that id is overwritten instead.
  // newId is the id the copy got.
  static bool AddAssetToLibrary(const FBxVelumAssetPtr& asset, const std::wstring& library, int32_t type,
                                std::wstring& newId, bool replace);
  // A deep copy with new ids and version GUIDs (sub-assets included); names and values kept.
  static FBxVelumAssetPtr CloneAssetInstance(const FBxVelumAssetPtr& asset);
  // Writes the library with the asset's changes; the changed asset gets a new version GUID. A
  // refused or failed change puts the library, the instance changed in place included, back to its
  // last written state.
  static bool CommitChangeToLibrary(const std::wstring& library, const FBxVelumAssetPtr& asset);
  static bool DeleteAssets(const std::wstring& library, const std::vector<std::wstring>& ids);
  // Only assets of the type count; an empty list deletes nothing and is true.
  static bool DeleteAssets(const std::wstring& library, int32_t type, const std::vector<std::wstring>& ids);
  static bool RenameAsset(const std::wstring& library, const std::wstring& id, const std::wstring& uiName);
  static std::wstring GetAssetIdentifier(const FBxVelumAssetPtr& asset);
  static std::wstring GetAssetInstanceUIName(const FBxVelumAssetPtr& asset);
  static std::wstring GetAssetUIName(const std::wstring& library, const std::wstring& id);
  static bool SetAssetUIName(const FBxVelumAssetPtr& asset, const std::wstring& uiName);
  static std::wstring GetAssetLocalName(const FBxVelumAssetPtr& asset);
  // The product's AssetLocalTypeEnum of a local name: "Generic" 0x18601, "Metal" 0x18602, "Glass"
  // 0x18603, "Plastic" 0x18604 (the template appearances' kinds); false for another name.
  static bool GetAssetLocalTypeFromName(const std::wstring& localName, int32_t& localType);
  static int32_t GetAssetTypeEnum(const FBxVelumAssetPtr& asset);
  static std::wstring GetAssetTypeString(const FBxVelumAssetPtr& asset);
  static bool RegenerateAssetVersionGUID(const FBxVelumAssetPtr& asset);
  // Gives a material any missing appearance or physical sub-asset (under
  // PropertyNameForPhysicalAspects) from the templates, each with a new id. The styles manager is
  // the document's the material is for; the flag and the last argument are not read. False for an
  // instance that is not a material.
  static bool ValidateMaterialAsset(const FBxVelumAssetPtr& material, FBxLocalStylesManager* manager, bool flag,
                                    void* reserved);
  // Built-in templates: "Generic", "Metal", "Glass", "Plastic" appearances; one physical material
  // ("Default") with its appearance and physical sub-assets. Each call gives a new instance; an
  // appearance is asked for by its template's name or id.
  static FBxVelumAssetPtr GetTemplateAppearance(const std::wstring& templateName);
  static std::wstring GetTemplateAppearanceAssetId(const std::wstring& templateName);
  static FBxVelumAssetPtr GetTemplatePhysicalMaterial();
  // Whether the material's shared-asset property (an integer) is set.
  static bool ContainSharedAsset(const FBxVelumAssetPtr& asset);
  // Whether one of the library's assets of the type and ids is shared: its shared-asset property
  // set, or another asset of the library connecting it.
  static bool ContainSharedAsset(const std::wstring& library, int32_t type, const std::vector<std::wstring>& ids);
  static std::wstring PropertyNameForSharedAsset();
  // The property a material's appearance and physical sub-assets hang under.
  static std::wstring PropertyNameForPhysicalAspects();
  // A length header (4 bytes, little-endian) and the instance's JSON; the id as text.
  static bool ConvertAssetInstanceToBinary(const FBxVelumAssetPtr& asset, std::vector<uint8_t>& bytes,
                                           std::wstring& id);
  // A MaterialX document of the instance's colour and float properties; empty for a null one.
  static std::wstring GetMaterialXFromAsset(const FBxVelumAssetPtr& asset);
  static std::wstring AssetTypeEnumToString(int32_t type);
  // The type string of the texture instances connected under float and colour properties.
  static std::wstring AssetTypeStringForTexture();
  static int32_t AssetTypeStringToEnum(const std::wstring& type);

  // Categories.
  // The asset's category path (empty: none); false when the library holds no asset of that id.
  static bool GetAssetCategory(const std::wstring& library, const std::wstring& id, std::wstring& path);
  static std::wstring GetAssetInstanceCategory(const FBxVelumAssetPtr& asset);
  // Each listed asset's category oldPath becomes newPath (an empty newPath removes it); an asset
  // without category gets newPath for an empty oldPath. One write for all; false (nothing changed)
  // when an id is missing or does not carry oldPath.
  static bool ChangeAssetsCategory(const std::wstring& library, const std::vector<std::wstring>& ids,
                                   const std::wstring& oldPath, const std::wstring& newPath);
  static bool DeleteAssetInstanceCategories(const FBxVelumAssetPtr& asset);

  // Property values. A getter is false when the property is missing or of another value type; a
  // setter replaces the values (exactly one when single is true) and is false for a read-only
  // property or one that takes one value given several.
  static bool GetAllProperties(const FBxVelumAssetPtr& asset, std::vector<std::wstring>& names,
                               std::vector<int32_t>& valueTypes);
  static bool GetBooleanValue(const FBxVelumAssetPtr& asset, const std::wstring& name, std::vector<bool>& values);
  static bool SetBooleanValue(const FBxVelumAssetPtr& asset, const std::wstring& name, const std::vector<bool>& values,
                              bool single);
  static bool GetIntegerValue(const FBxVelumAssetPtr& asset, const std::wstring& name, std::vector<int32_t>& values);
  static bool SetIntegerValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                              const std::vector<int32_t>& values, bool single);
  static bool GetFloatValue(const FBxVelumAssetPtr& asset, const std::wstring& name, std::vector<double>& values);
  static bool SetFloatValue(const FBxVelumAssetPtr& asset, const std::wstring& name, const std::vector<double>& values,
                            bool single);
  static bool GetStringValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                             std::vector<std::wstring>& values);
  static bool SetStringValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                             const std::vector<std::wstring>& values, bool single);
  static bool GetColorValue(const FBxVelumAssetPtr& asset, const std::wstring& name, std::vector<GRxColor>& values);
  static bool SetColorValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                            const std::vector<GRxColor>& values, bool single);
  // The instances connected under a reference property, in order; false for another value type.
  static bool GetReferenceValue(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                std::vector<FBxVelumAssetPtr>& values);
  // A choice property's choices as three parallel lists; false for another value type. Choice
  // values are the choices' integers (read and written as integers).
  static bool GetChoices(const FBxVelumAssetPtr& asset, const std::wstring& name, std::vector<std::wstring>& names,
                         std::vector<std::wstring>& texts, std::vector<int32_t>& values);
  // The property's lower and upper limit; neither is set on a property without limits.
  static bool GetLimits(const FBxVelumAssetPtr& asset, const std::wstring& name, FBxAssetLimit& lower,
                        FBxAssetLimit& upper);
  static bool GetHasLimitFlag(const FBxVelumAssetPtr& asset, const std::wstring& name, bool& hasLimits);
  static bool GetIsPercentageFlag(const FBxVelumAssetPtr& asset, const std::wstring& name, bool& percentage);
  static bool GetUnits(const FBxVelumAssetPtr& asset, const std::wstring& name, std::wstring& units);
  // The property's label, or its name when it has none.
  static bool GetPropertyUILabel(const FBxVelumAssetPtr& asset, const std::wstring& name, std::wstring& label);
  static bool IsPropertyReadonly(const FBxVelumAssetPtr& asset, const std::wstring& name, bool& readOnly);
  static bool IsPropertyAllowMultipleValues(const FBxVelumAssetPtr& asset, const std::wstring& name,
                                            bool& allowsMultiple);
  // The instance of the type string connected under the property; null when none.
  static FBxVelumAssetPtr GetConnectedAsset(const FBxVelumAssetPtr& asset, const std::wstring& property,
                                            const std::wstring& type);
  // Connects the instance itself under the property. It replaces the one of its type there, unless
  // the property is a reference property that allows multiple values: then it is appended
  // (connected already, nothing changes).
  static bool SetConnectedAsset(const FBxVelumAssetPtr& asset, const std::wstring& property,
                                const FBxVelumAssetPtr& connected);
  static bool RemoveConnectedAsset(const FBxVelumAssetPtr& asset, const std::wstring& property,
                                   const std::wstring& type);

  // Textures. A new texture instance of an AssetTextureTypeEnum value (0x18501 to 0x18507; null
  // for another) whose file name property "texture_source" holds the text, with two scale floats.
  static FBxVelumAssetPtr CreateTexture(int32_t textureType, const std::wstring& source);
  // The texture's AssetTextureTypeEnum value; 0 for an instance that is no texture.
  static int32_t GetTextureType(const FBxVelumAssetPtr& asset);

  // Styles: the two sides of an edit of a document style from its unchanged instance and the
  // changed clone, with the flags of the sub-assets the edit replaced; false when either is null.
  static bool GetAssetPropDataSets(const FBxVelumAssetPtr& unchanged, const FBxVelumAssetPtr& changed,
                                   IFxStyles* styles, FBxAssetPropDataSet& oldSet, FBxAssetPropDataSet& newSet,
                                   bool appearanceChanged, bool physicalChanged);

  // Unloads every library and forgets what the engine learnt, as a new process would start.
  static void ResetForTesting();
};
