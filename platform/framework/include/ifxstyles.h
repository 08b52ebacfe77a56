// The styles of one scene document, found through FWx::InterfaceSet under UTxGuidForIFxStyles
// (part, assembly and presentation documents; drawings have none).
//
// Two collections, named by FBxStylesManager::c_RenderingCollection (appearances) and
// c_MaterialCollection (materials), list the styles in creation order. Each style has a UI name,
// an internal name given once when it is made and kept, and two use counts; the velum styles carry
// one asset instance, and a material style links to its own rendering style.
//
// Styles are content of the document's database: the database value "styles" holds them in the
// form of the document file's "styles" key (fwxstylesfile.h), so transactions undo and redo them
// and the document save writes them. Changes run only inside document requests (the style
// requests of ucxstylerequests.h). The styles are implemented by the model-objects library, which
// reads and writes asset instances; the framework sees only these declarations.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fbxvelumasset.h"
#include "rsemetatype.h"
#include "utxguid.h"
#include "utxresult.h"

class FBxLocalStylesManager;
class FWxSceneDoc;
class FWxStylesCollection;

inline const UTxGUID UTxGuidForIFxStyles =
    GUID{0x4B81D0C6, 0x2F37, 0x4E5A, {0x9C, 0x14, 0x6D, 0xE2, 0x83, 0x5F, 0x0A, 0x71}};

// The database value that holds a document's styles.
inline constexpr wchar_t kFWxStylesDatabaseKey[] = L"styles";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class FWxStyle {
 public:
  FWxStyle(const FWxStyle&) = delete;
  FWxStyle& operator=(const FWxStyle&) = delete;
  virtual ~FWxStyle() = default;

  static const RSeMetaType* _GetMeta() {
    static const RSeMetaType meta("FWxStyle", nullptr);
    return &meta;
  }
  virtual const RSeMetaType* GetMeta() const { return _GetMeta(); }

  const std::wstring& GetStyleName() const { return m_name; }
  const std::wstring& GetInternalName() const { return m_internalName; }
  // The document's uses of the style (its data: the "uses" pair of the style in the file). A part's
  // active material and appearance count one use more in the 16-bit count.
  uint32_t GetUseCount() const { return m_uses; }
  uint16_t GetSecondaryUseCount() const {
    return m_active && m_secondaryUses < 0xFFFF ? static_cast<uint16_t>(m_secondaryUses + 1) : m_secondaryUses;
  }
  // The stored 16-bit count, without the active use.
  uint16_t GetStoredSecondaryUseCount() const { return m_secondaryUses; }
  // A style may be deleted while nothing uses it and it is no part's active one.
  bool IsDeleteable() const { return m_uses == 0 && GetSecondaryUseCount() == 0; }
  // 0 while the style is up to date with the library asset it was made from: that library (by
  // id) is loaded and holds an asset of the style's asset id with the style's version GUID; else 1.
  // Implemented with the styles.
  static int GetUpdateStatus(const FWxStyle* style, const std::wstring& libraryId);

  // Only the styles implementation sets these, from the database's content.
  void SetContent(std::wstring name, std::wstring internalName, uint32_t uses, uint16_t secondaryUses) {
    m_name = std::move(name);
    m_internalName = std::move(internalName);
    m_uses = uses;
    m_secondaryUses = secondaryUses;
  }
  void SetActive(bool active) { m_active = active; }

 protected:
  FWxStyle() = default;

 private:
  std::wstring m_name;
  std::wstring m_internalName;
  uint32_t m_uses = 0;
  uint16_t m_secondaryUses = 0;
  bool m_active = false;
};

// A style that carries an asset instance (null for none).
class FWxVelumStyleBase : public FWxStyle {
 public:
  static const RSeMetaType* _GetMeta() {
    static const RSeMetaType meta("FWxVelumStyleBase", FWxStyle::_GetMeta());
    return &meta;
  }
  const RSeMetaType* GetMeta() const override { return _GetMeta(); }

  // The style's instance; flag true (the only form used) asks for the current one.
  FBxVelumAssetPtr GetAssetInstance(bool flag) const {
    (void)flag;
    return m_asset;
  }
  void SetAssetInstance(FBxVelumAssetPtr asset) { m_asset = std::move(asset); }

 protected:
  FWxVelumStyleBase() = default;

 private:
  FBxVelumAssetPtr m_asset;
};

class FWxRenderingStyle : public FWxVelumStyleBase {
 public:
  FWxRenderingStyle() = default;
  static const RSeMetaType* _GetMeta() {
    static const RSeMetaType meta("FWxRenderingStyle", FWxVelumStyleBase::_GetMeta());
    return &meta;
  }
  const RSeMetaType* GetMeta() const override { return _GetMeta(); }
};

class FWxMaterialStyle : public FWxVelumStyleBase {
 public:
  FWxMaterialStyle() = default;
  static const RSeMetaType* _GetMeta() {
    static const RSeMetaType meta("FWxMaterialStyle", FWxVelumStyleBase::_GetMeta());
    return &meta;
  }
  const RSeMetaType* GetMeta() const override { return _GetMeta(); }

  // The internal name of the material's own rendering style; empty for none.
  const std::wstring& GetRenderingStyleName() const { return m_rendering; }
  void SetRenderingStyleName(std::wstring name) { m_rendering = std::move(name); }
  // The material's own rendering style; null for none. Implemented with the styles.
  FWxRenderingStyle* GetRenderingStyle() const;
  // The collection the rendering style is looked up in (set by the styles implementation).
  void SetRenderingCollection(FWxStylesCollection* renderings) { m_renderings = renderings; }

 private:
  std::wstring m_rendering;
  FWxStylesCollection* m_renderings = nullptr;
};

// A list of styles (the delete request's argument).
using FWxStyles = std::vector<FWxStyle*>;

class FWxStylesCollection {
 public:
  virtual const std::wstring& GetName() const = 0;
  // Null when no style has it; filter 0 (the only one used) takes every style.
  virtual FWxStyle* GetStyleByInternalName(const std::wstring& internalName, int filter) = 0;
  // By UI name, exact; the first made wins.
  virtual FWxStyle* GetStyleByName(const std::wstring& name, int filter) = 0;
  virtual void GetAllStyles(FWxStyles& styles, int filter) = 0;

  // Changes, for the style requests (inside a document request): each writes the database and
  // is refused (E_FAIL) while the database holds styles it could not read.
  // A new velum style of the collection's class with a new internal name.
  virtual UTxResult CreateStyle(const std::wstring& name, const FBxVelumAssetPtr& asset, FWxStyle** made) = 0;
  virtual UTxResult SetStyleAsset(FWxStyle* style, const FBxVelumAssetPtr& asset) = 0;
  virtual UTxResult RenameStyle(FWxStyle* style, const std::wstring& name) = 0;
  virtual UTxResult DeleteStyle(FWxStyle* style) = 0;
  // A material style's link to its rendering style (internal name).
  virtual UTxResult SetRenderingStyle(FWxStyle* material, const std::wstring& renderingInternalName) = 0;
};

class IFxStyles {
 public:
  virtual UTxGUID GetInterfaceGuid() const = 0;
  // The collection of that name; null for another name. The flag (true, the only form used)
  // asks for the current content.
  virtual FWxStylesCollection* GetStylesCollection(const std::wstring& name, bool flag) = 0;
  virtual FBxLocalStylesManager* GetLocalStylesManager() = 0;

  // A part's active material and appearance: content of the "styles" value too (its
  // "ActiveStyles"), so undone, redone and saved with the styles. The appearance is the material's
  // own rendering style unless one of its own is set. Null for none (or a style since deleted).
  virtual FWxMaterialStyle* GetActiveMaterialStyle() = 0;
  virtual FWxRenderingStyle* GetActiveRenderingStyle() = 0;
  // Inside a document request (the active-style requests of ucxstylerequests.h). A style of
  // another document, or null for the material, is E_INVALIDARG; a null appearance follows the
  // material again.
  virtual UTxResult SetActiveMaterialStyle(FWxMaterialStyle* style) = 0;
  virtual UTxResult SetActiveRenderingStyle(FWxRenderingStyle* style) = 0;
};

#pragma GCC diagnostic pop
