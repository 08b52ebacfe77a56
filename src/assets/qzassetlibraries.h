// CQzAssetLibraries and CQzAssetLibrary: the Application's asset libraries collection and its
// items, over the asset engine's list of loaded libraries (FBxVelumAPIUtils). Neither keeps library
// data of its own: every answer comes from the engine, except a library's display-name and id
// texts, cached on first use.
//
// The collection caches one wrapper per engine path (exact case) with one reference each, until
// the library is unloaded or the collection goes; a wrapper a client still holds then has no owner
// and answers as an unloaded library. The Application clears the collection's link before it
// releases it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>
#include <string>

#include "xdispatch.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzAssetLibraries;
class CQzAssets;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzAssetLibrary final : public XUnknown, public XDispatchT3<AssetLibrary> {
 public:
  // path: the engine's case-exact path; owner: the collection, which holds the first reference.
  CQzAssetLibrary(CQzAssetLibraries* owner, std::wstring path);

  const std::wstring& Path() const { return m_path; }
  CQzAssetLibraries* Owner() const { return m_owner; }
  // The collection lets the library go (unloaded, or the collection itself is going).
  void ClearOwner() { m_owner = nullptr; }
  // The cached texts: filled from the engine on first use, kept once non-empty.
  const std::wstring& GetLibraryId();
  const std::wstring& GetDisplayName();
  bool IsLibraryReadOnly() const;
  // The library's assets collection, made on first use and held; null without an owner.
  CQzAssets* GetAssets();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_AssetLibrary; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  // No owner E_FAIL.
  HRESULT STDMETHODCALLTYPE get_AppearanceAssetCategories(AssetCategories** categories) override;
  HRESULT STDMETHODCALLTYPE get_AppearanceAssets(AssetsEnumerator** assets) override;
  // Asked of the engine on every call.
  HRESULT STDMETHODCALLTYPE get_DisplayName(BSTR* name) override;
  // Does nothing: E_FAIL.
  HRESULT STDMETHODCALLTYPE InactiveLibraryMember() override;
  HRESULT STDMETHODCALLTYPE get_LibraryPath(BSTR* path) override;
  HRESULT STDMETHODCALLTYPE get_InternalName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(VARIANT_BOOL* readOnly) override;
  HRESULT STDMETHODCALLTYPE get_MaterialAssetCategories(AssetCategories** categories) override;
  HRESULT STDMETHODCALLTYPE get_MaterialAssets(AssetsEnumerator** assets) override;
  HRESULT STDMETHODCALLTYPE get_PhysicalAssets(AssetsEnumerator** assets) override;
  // The active appearance or material library refuses (E_FAIL) and nothing changes; a library
  // already unloaded E_FAIL. Otherwise the engine unloads it and the collection lets it go.
  HRESULT STDMETHODCALLTYPE Unload() override;

 private:
  ~CQzAssetLibrary() override;
  // The library's appearance or material categories; no owner E_FAIL.
  HRESULT Categories(bool appearance, AssetCategories** out);
  // The typed list of the library's assets; no owner E_FAIL.
  HRESULT TypedAssets(AssetTypeEnum type, AssetsEnumerator** out);

  const std::wstring m_path;
  CQzAssetLibraries* m_owner;
  std::wstring m_displayName;
  std::wstring m_libraryId;
  CQzAssets* m_assets = nullptr;
};

class CQzAssetLibraries final : public XUnknown, public XDispatchT3<AssetLibraries> {
 public:
  // application: the owning Application (no reference).
  explicit CQzAssetLibraries(CQzApplicationBase* application);
  // Every cached library is let go (its owner cleared) and released.
  ~CQzAssetLibraries() override;

  CQzApplicationBase* Application() const { return m_application; }
  // Where the collection keeps the Application, for the Application to clear.
  CQzApplicationBase** ApplicationLink() { return &m_application; }

  // The cached wrapper of the path (exact case), made on first request; no reference for the
  // caller. Empty path or null out E_INVALIDARG.
  HRESULT FindOrCreateLibrary(const std::wstring& path, CQzAssetLibrary** out);
  // The same, queried for AssetLibrary; any failure but the arguments' E_FAIL.
  HRESULT GetLibraryObject(const std::wstring& path, AssetLibrary** out);
  // The engine's active appearance (true) or material (false) library; none E_FAIL.
  HRESULT GetActiveLibrary(bool appearance, AssetLibrary** out);
  // Only a library object of this class (by identity; anything else E_FAIL); the engine is given
  // its path and cached display name.
  HRESULT SetActiveLibrary(bool appearance, AssetLibrary* library);
  // Opens the favourites file when it exists, else creates it.
  HRESULT EnsureFavoritesLibrary();
  HRESULT GetFavoritesLibrary(CQzAssetLibrary** out);
  // The favourites library's materials, then its appearances.
  HRESULT GetFavoriteAssets(AssetsEnumerator** out);
  // The engine's value, unchanged in both directions; an engine refusal E_FAIL.
  HRESULT get_MaterialDisplayUnits(MaterialDisplayUnitsEnum* units);
  HRESULT put_MaterialDisplayUnits(MaterialDisplayUnitsEnum units);
  // Unload: the library leaves the cache (its owner cleared, the cache's reference released).
  void RemoveLibrary(CQzAssetLibrary* library);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_AssetLibraries; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  // No owner E_FAIL with the out value left as it was.
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  // Every library the engine has loaded, cached or not.
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  // A 1-based number, or a text equal (case ignored) to a library's path, name or display name,
  // tried in that order for each library in the engine's order.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, AssetLibrary** library) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;
  // A new ".qrvllib" file (any letter case); an existing file E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE Add(BSTR path, AssetLibrary** library) override;
  // An existing library file; one loaded already gives its object.
  HRESULT STDMETHODCALLTYPE Open(BSTR path, AssetLibrary** library) override;
  // Hands the folder's exported style definitions to the user-interface factory's import (position
  // 64) once the folder, its files, the target and the system physical library check out. A folder
  // (with its separator) or a target of 260 characters or more E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE Import(BSTR folder, VARIANT_BOOL withMaterials, BSTR target) override;

 private:
  CQzApplicationBase* m_application;
  std::map<std::wstring, CQzAssetLibrary*> m_libraries;
};

#pragma GCC diagnostic pop
