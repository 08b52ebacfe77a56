// CQzAssets: the owner of a set of assets and the factory of their objects; CQzAssetsEnumerator: a
// fixed list of asset objects. The collection keeps no asset data: each list is read from the
// engine on every call, and every asset object is a new wrapper around an identity.
//
// A library's collection (made by the library on first use, held by it) serves only as the owner
// of the library's assets and as the source of its typed lists: its Count, Item, _NewEnum and Add
// answer E_NOTIMPL. When its library goes, the collection has no owner: empty lists, and its
// assets answer E_FAIL. Every asset object holds one reference on its collection.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <atlcomcli.h>

#include <set>
#include <string>
#include <vector>

#include "qzassetidentity.h"
#include "xdispatch.h"
#include "xunknown.h"

class CQzAsset;
class CQzAssetCategories;
class CQzAssetLibrary;
class FWxMaterialStyle;
class FWxRenderingStyle;
class FWxStyle;
class _IQzTalmarisDocumentSupport;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzAssets final : public XUnknown, public XDispatchT3<Assets> {
 public:
  // A library's collection (no reference on the library, which clears the link when it goes).
  explicit CQzAssets(CQzAssetLibrary* library);
  // A document's collection: the document holds it; while anyone else holds it too, it holds the
  // document (_DoRef).
  explicit CQzAssets(_IQzTalmarisDocumentSupport* document);

  CQzAssetLibrary* Library() const { return m_library; }
  void ClearLibrary() { m_library = nullptr; }
  _IQzTalmarisDocumentSupport* Document() const { return m_document; }

  // The internal names (and, when names is given, appended to it: the style names) of the
  // document's styles of the kind that carry an asset, in the framework's order. No document
  // E_UNEXPECTED, no styles E_FAIL.
  HRESULT ListDocumentStyleAssets(bool appearance, std::vector<std::wstring>& ids, std::vector<std::wstring>* names);

  // The typed list: 99073 appearances and 99074 materials (those of the category path only, exact,
  // when the filter is not empty), 99075 physical assets (no filter); other types E_INVALIDARG.
  HRESULT CreateAssetsCollectionByType(AssetTypeEnum type, const std::wstring& category, AssetsEnumerator** out);
  // Every material, then every appearance of a library; a document's collection E_UNEXPECTED.
  HRESULT GetAllLibraryAssets(AssetsEnumerator** out);
  // The library's appearances or materials ordered by id, one entry per id (its first category
  // path), and their new objects (the caller's references). An engine that cannot list E_FAIL.
  // A document's: its styles of the kind (the filter not used); a failed listing is an empty one.
  HRESULT CollectAssets(bool appearance, const std::wstring& category, std::vector<std::wstring>& ids,
                        std::vector<ATL::CComPtr<Asset>>& objects);
  // The physical assets in the engine's order.
  HRESULT CollectPhysicalAssets(std::vector<std::wstring>& ids, std::vector<ATL::CComPtr<Asset>>& objects);

  // A library's categories (each answers E_FAIL without a library). The two collections are made
  // on first use and held with one reference.
  HRESULT GetCategories(bool appearance, AssetCategories** out);
  HRESULT GetCategoryByName(bool appearance, const std::wstring& path, AssetCategory** out);
  // The library's; without one, true.
  bool IsReadOnly() const;
  // The distinct non-empty paths of the kind (each id counted under its first), in ordinal order;
  // without a library none. An engine that cannot list E_FAIL.
  HRESULT GetCategoryPaths(bool appearance, std::vector<std::wstring>& paths);
  // Only one of this library's asset objects of the kind (else E_FAIL), out of its category (its
  // CategoryName) into the path.
  HRESULT MoveAssetToCategory(bool appearance, const std::wstring& path, Asset* asset);
  HRESULT ChangeAssetCategory(bool appearance, const std::wstring& id, const std::wstring& oldPath,
                              const std::wstring& newPath);
  // The category's assets deleted, none when one of them is shared (E_FAIL). An empty path names
  // no category (E_INVALIDARG): it would stand for every asset of the kind.
  HRESULT DeleteCategoryAssets(bool appearance, const std::wstring& path);
  // Every asset of the old path gets the new one (an empty new path: none) in one engine call. An
  // empty old path E_INVALIDARG.
  HRESULT RenameCategory(bool appearance, const std::wstring& oldPath, const std::wstring& newPath);

  // A document's bridge between framework styles and assets (the private factory's positions 43
  // to 49). The active asset's get and set take part documents only (E_INVALIDARG); without a
  // document E_FAIL (E_UNEXPECTED for the name lookup). A library asset set active uses a style of
  // its display name when there is one, else is copied in first (that style stays when a later step
  // fails); a null appearance puts back the material's own. Style pointers handed out stay valid
  // while the style exists (framework objects: no reference).
  HRESULT GetPartActiveAsset(bool appearance, Asset** out, bool* followsMaterial);
  HRESULT SetPartActiveAsset(bool appearance, Asset* asset);
  HRESULT GetAppearanceAssetByName(const std::wstring& name, Asset** out);
  // Whether the style is the document's is not tested.
  HRESULT GetRenderingStyleAsset(FWxRenderingStyle* style, Asset** out);
  HRESULT GetMaterialStyleAsset(FWxMaterialStyle* style, Asset** out);
  // The document style named by the asset's Name (of the type's collection); not found or of
  // another class E_INVALIDARG. The material's out value is written only at the end.
  HRESULT GetAssetRenderingStyle(Asset* asset, FWxRenderingStyle** out);
  HRESULT GetAssetMaterialStyle(Asset* asset, FWxMaterialStyle** out);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Assets; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  // Appearances plus materials (physical assets are not counted).
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  // A 1-based number over appearances, then materials; or a text equal (case ignored) to an
  // entry's internal name or style name, tried in that order per entry, appearances first.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, Asset** asset) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;
  // A new appearance from a template or a new material, created as a document style (one create
  // request): named by name, which no style of the kind may have, or "<prefix> <base>" made unique.
  HRESULT STDMETHODCALLTYPE Add(AssetTypeEnum type, BSTR templateName, VARIANT unused, VARIANT name,
                                Asset** asset) override;

 private:
  ~CQzAssets() override;
  static HRESULT MakeEnumerator(const std::vector<ATL::CComPtr<Asset>>& objects, AssetsEnumerator** out);
  HRESULT AddStyle(AssetTypeEnum type, const std::wstring& templateName, const std::wstring& wanted, Asset** asset);

  CQzAssetCategories* EnsureCategories(bool appearance);
  HRESULT FindAssetStyle(Asset* asset, AssetTypeEnum type, FWxStyle*& style);
  // The ids of the path's assets of the kind.
  HRESULT CategoryIds(bool appearance, const std::wstring& path, std::vector<std::wstring>& ids);

  CQzAssetLibrary* m_library = nullptr;
  _IQzTalmarisDocumentSupport* m_document = nullptr;
  // Appearances [0] and materials [1], one reference each.
  CQzAssetCategories* m_categories[2] = {nullptr, nullptr};
};

class CQzAssetsEnumerator final : public XUnknown, public XDispatchT3<AssetsEnumerator> {
 public:
  // Takes a reference on each asset.
  explicit CQzAssetsEnumerator(const std::vector<Asset*>& assets);
  ~CQzAssetsEnumerator() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_AssetsEnumerator; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  // A 1-based number, or a text equal (case ignored) to an asset's Name or DisplayName, tried in
  // that order per asset. The names are read on the first lookup by text and kept.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, Asset** asset) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;

 private:

  // Read once, on the first lookup by text that could read them all.
  HRESULT ReadNames();

  bool m_namesRead = false;
  std::vector<std::wstring> m_names;
  std::vector<std::wstring> m_displayNames;
  std::vector<ATL::CComPtr<Asset>> m_assets;
};

#pragma GCC diagnostic pop

// The object of an asset of the collection: a CQzMaterialAsset for 99074, else a CQzAsset; no
// reference yet.
HRESULT CreateAssetObject(CQzAssets* owner, const std::wstring& id, AssetTypeEnum type, CQzAsset** out);
// The same, queried for Asset (the caller's first reference); any failure E_FAIL.
HRESULT CreateAssetDispatch(CQzAssets* owner, const std::wstring& id, AssetTypeEnum type, Asset** out);
// A plain CQzAsset over the identity (sub-assets, whatever their type).
HRESULT CreateAssetObjectFromIdentity(CQzAssets* owner, const AssetIdentity& identity, CQzAsset** out);
HRESULT CreateAssetDispatchFromIdentity(CQzAssets* owner, const AssetIdentity& identity, Asset** out);

// The document's assets collection as this library's CQzAssets: a part's or an assembly's (its
// Assets), a presentation's (its document object's). E_INVALIDARG for null or a document of no kind
// with assets, E_FAIL on any other failure on the way.
HRESULT GetDocumentAssetsCollection(IUnknown* document, ATL::CComPtr<CQzAssets>& out);

// A duplicate's name that none of the names has (exact comparison): a name ending in a number in
// parentheses (as atoi reads it; above 0 and within 32 bits) counts on from it, "Base(3)" giving
// "Base(4)"; any other name gets "(1)", "(2)", ... after it. Never the name itself.
std::wstring MakeNumberedName(const std::set<std::wstring>& names, const std::wstring& name);

// A name for a new asset that none of the names has (exact comparison): the catalogue's prefix, a
// blank and the base, then "(1)", "(2)", ... after it until one is free.
std::wstring MakeUniqueAssetName(const std::set<std::wstring>& names, const std::wstring& base);
