// CQzAssetCategories and CQzAssetCategory: a library's appearance or material categories. A
// category is no stored object: it exists while an asset of its kind carries its path (engine form,
// "/" between levels; clients see ": "), and every listing asks the engine. The library-level
// CQzAssets owns both collections and does the engine work.
//
// The collection caches one category object per path (exact case) only while a client holds it: a
// category's first client reference beside the cache's makes it hold its collection, the last one
// takes it out of the cache (QzCachedDoRef). A category that left the cache, was deleted or was
// renamed to no path is detached for good: only Type and Name answer. When the assets collection
// goes, it clears its collections' owner: they answer E_FAIL, and their categories as detached.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>
#include <string>

#include "xdispatch.h"
#include "xunknown.h"

class CQzAssets;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzAssetCategory;

class CQzAssetCategories final : public XUnknown, public XDispatchT3<AssetCategories> {
 public:
  // No reference on the owner, which holds this collection and clears the link when it goes.
  CQzAssetCategories(CQzAssets* owner, bool appearance);

  CQzAssets* Owner() const { return m_owner; }
  void ClearOwner() { m_owner = nullptr; }
  bool IsAppearance() const { return m_appearance; }
  // The cached object of the path (exact), else a new one cached with one reference; out gets the
  // caller's reference.
  HRESULT GetCategoryObject(const std::wstring& path, AssetCategory** out);
  // The category leaves the cache (the cache's reference goes).
  void RemoveCachedCategory(const std::wstring& path);
  // The cache entry moves to the new path (the same object); false, nothing moved, when another
  // object is cached under it.
  bool MoveCachedCategory(const std::wstring& oldPath, const std::wstring& newPath);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_AssetCategories; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  // A 1-based number, or a text equal (case ignored) to a path in engine form.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, AssetCategory** category) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;
  // A new category (the name in ": " or "/" form; no existing path, case ignored) made by moving
  // its first asset into it.
  HRESULT STDMETHODCALLTYPE Add(BSTR name, Asset* firstAsset, AssetCategory** category) override;

 private:
  ~CQzAssetCategories() override;

  CQzAssets* m_owner;
  const bool m_appearance;
  std::map<std::wstring, CQzAssetCategory*> m_cache;
};

class CQzAssetCategory final : public XUnknown, public XDispatchT3<AssetCategory> {
 public:
  CQzAssetCategory(CQzAssetCategories* owner, std::wstring path, bool appearance);
  ~CQzAssetCategory() override;

  bool IsAppearance() const { return m_appearance; }
  const std::wstring& Path() const { return m_path; }
  // The collection lets the category go (it is being destroyed).
  void ClearOwner() { m_owner = nullptr; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_AssetCategory; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(AssetLibrary** library) override;
  HRESULT STDMETHODCALLTYPE AddAsset(Asset* asset) override;
  HRESULT STDMETHODCALLTYPE get_CategoryAssets(AssetsEnumerator** assets) override;
  // Deletes the category's assets (none when one of them is shared), then detaches.
  HRESULT STDMETHODCALLTYPE Delete() override;
  // The whole path with ": " between levels; answers when detached too.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;

 private:
  // The assets collection while attached and it is there; else null.
  CQzAssets* Assets() const;
  // Out of the cache for good; the reference a client's holding took on the collection goes.
  void Detach();

  CQzAssetCategories* m_owner;
  std::wstring m_path;
  const bool m_appearance;
};

#pragma GCC diagnostic pop
