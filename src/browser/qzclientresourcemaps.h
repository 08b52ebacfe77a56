// Client resource maps: the Application's named sets of add-in images, each image under an id in a
// light and a dark variant. A map keeps its own 16 by 16 image list with one id table per theme and
// registers its images with the browser's global images under its name, so entries can show them;
// the client node resources of a document take a map's image by the client id (its name).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atlcomcli.h>

#include <map>
#include <string>
#include <unordered_map>

#include <QzTalmaris.h>

#include "qzdispatchenum.h"
#include "xdispatch.h"
#include "xkeepalive.h"
#include "xliveobjects.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzClientResourceMaps;

// The theme names: "DarkTheme" (exactly; case matters) is the dark theme, every other (a null one
// too) the light theme.
namespace QzClientThemes {
inline constexpr const wchar_t* kDark = L"DarkTheme";
inline constexpr const wchar_t* kLight = L"LightTheme";
bool IsDark(const wchar_t* theme, size_t length);
inline bool IsDark(BSTR theme) { return IsDark(theme, theme ? SysStringLen(theme) : 0); }
// The application's current theme (the colour-scheme preference: 0 dark); light without a store.
bool CurrentIsLight();
}  // namespace QzClientThemes

class CQzClientResourceMap : public XUnknown, public XObjectSupport, public XDispatchT3<ClientResourceMap> {
 public:
  CQzClientResourceMap(std::wstring name, LONG number, CQzClientResourceMaps* collection);
  ~CQzClientResourceMap() override;

  // This library's live map behind an interface; null for anything else.
  static CQzClientResourceMap* FromUnknown(IUnknown* object) { return Live::FromUnknown(object); }

  const std::wstring& Name() const { return m_name; }
  // The colour bitmap of an image id for a theme (the caller owns it): a dark request falls back to
  // the light image, a light one never takes the dark. E_FAIL for an id in no table; S_OK without a
  // bitmap for an id entered without image.
  HRESULT GetThemeIcon(BSTR imageId, const wchar_t* theme, HBITMAP* bitmap) const;
  // A picture held in a VARIANT as a 16 by 16 bitmap (the caller owns it). Anything that is no
  // object, Nothing included, and a picture that makes no bitmap: S_OK without one; an object
  // that is no picture E_FAIL. The VARIANT is cleared.
  static HRESULT VariantToBitmap(VARIANT& value, HBITMAP* bitmap);

  // The collection lets the map go (Delete, or its own end): the link to it is cleared.
  void LeaveCollection() { m_collection.Drop(); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ClientResourceMap; }
  ULONG TypeInfoId() override;
  void _DoRef(bool adding) override { m_collection.DoRef(*this, adding); }
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE LoadImages(NameValueMap* Images, BSTR Theme, VARIANT Reserved) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE get_CreationNumber(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_Description(BSTR Description) override;
  HRESULT STDMETHODCALLTYPE get_Parent(Application** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;

 private:
  using Live = QzLiveObjects<CQzClientResourceMap>;
  using ThemeTable = std::map<ATL::CComBSTR, int, QzVarBstrLess>;
  HRESULT IconOf(const ThemeTable& table, BSTR imageId, bool* found, HBITMAP* bitmap) const;

  std::wstring m_name;
  std::wstring m_text;
  LONG m_number;
  HIMAGELIST m_images = nullptr;
  ThemeTable m_light;
  ThemeTable m_dark;
  QzOwnerLink<CQzClientResourceMap, CQzClientResourceMaps> m_collection;
};

// The running Application's map of a client id (its name): the maps through the Application
// interface, else the server Application's; then ItemByName (null id E_INVALIDARG, no map E_FAIL).
// held keeps the map while the caller uses map.
HRESULT QzFindClientResourceMap(BSTR clientId, LONG number, ATL::CComPtr<ClientResourceMap>& held,
                                CQzClientResourceMap** map);

class CQzClientResourceMaps : public XUnknown, public XObjectSupport, public XDispatchT3<ClientResourceMaps> {
 public:
  explicit CQzClientResourceMaps(CQzApplicationBase* application);
  // Releases the maps still listed.
  ~CQzClientResourceMaps() override;

  // The listed map of that name, or a new one with the number; then queried for iid.
  HRESULT AddResourceMap(const std::wstring& name, LONG number, REFIID iid, void** out);
  // The listed map only; E_FAIL for a name not listed.
  HRESULT FindResourceMap(const std::wstring& name, REFIID iid, void** out);
  // The index-th map (from 1) in the table's order; E_FAIL outside 1 to Count.
  HRESULT GetResourceMapByIndex(LONG index, REFIID iid, void** out);
  // Unlists the map of that name and gives back the collection's reference; nothing when absent.
  void RemoveResourceMap(const std::wstring& name);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ClientResourceMaps; }
  ULONG TypeInfoId() override;
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE Add(BSTR Name, LONG Number, ClientResourceMap** Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, ClientResourceMap** Result) override;
  HRESULT STDMETHODCALLTYPE get_ItemByName(BSTR Name, LONG Number, ClientResourceMap** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;

 private:
  struct Entry {
    LONG number = 0;
    CQzClientResourceMap* map = nullptr;
  };
  // Plain pointer: the Application never clears it; a client holding the collection holds the
  // Application through the reference rule, so the pointer never outlives it.
  CQzApplicationBase* m_application;
  std::unordered_map<std::wstring, Entry> m_maps;
};
