// CQzColorSchemes: the Application's ColorSchemes, the framework's schemes (without its own first
// one) and the settings around them (background, frame colour, icon theme, highlighting, the
// thumbnail background), changed through the colour-scheme and general requests. CQzColorScheme
// wraps one framework scheme; the collection caches wrappers by scheme, and a wrapper lives
// exactly as long as a client holds it, keeping the collection alive meanwhile.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>
#include <string>

#include <fwxcolorschemes.h>
#include <grxcolor.h>

#include "qzapplicationbase.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzColorSchemes;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzColorScheme : public XUnknown, public XObjectSupport, public XDispatchT3<ColorScheme> {
 public:
  CQzColorScheme(FWxColorScheme* scheme, CQzColorSchemes* owner);

  // A new Color (every call a new object) from a framework colour; exported for other libraries.
  static QZ_PANDELI_EXPORT HRESULT GetColor(GRxColor color, Color** out);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ColorScheme; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  // While in the cache: the first client reference takes one on the collection; the last one
  // leaves the cache and gives it back.
  void _DoRef(bool adding) override;
  // The wrapped scheme; E_FAIL without one.
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  FWxColorScheme* Scheme() const { return m_scheme; }
  // The collection's end: the link goes without a release.
  void DropOwner() { m_owner = nullptr; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_HighlightColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE get_PrimarySelectColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_SecondarySelectColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_TertiarySelectColor(Color** Result) override;
  // Makes this the current scheme; nothing is sent when it already is.
  HRESULT STDMETHODCALLTYPE Activate() override;
  HRESULT STDMETHODCALLTYPE get_AddPreviewColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_CutPreviewColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_IntersectPreviewColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_DOFFixedColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_DOFFreeColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_ScreenColor(Color** Result) override;
  // Only while the background is an image; written into the scheme, saved with the next option.
  HRESULT STDMETHODCALLTYPE get_BackgroundTexturePath(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_BackgroundTexturePath(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_TopScreenColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_BottomScreenColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_HighlightColor2D(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_PrimarySelectColor2D(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_ScreenColor2D(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_TopScreenColor2D(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_BottomScreenColor2D(Color** Result) override;
  HRESULT STDMETHODCALLTYPE get_DimensionColor(Color** Result) override;
  // The cube-map path while the cube-map environment is in use, else the plain one.
  HRESULT STDMETHODCALLTYPE get_EnvironmentTexturePath(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnvironmentTexturePath(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_GripHighlightingColor(Color** Result) override;
  // 32 new colours; a put stores at most 32, opaque, and keeps what it stored before a failure.
  HRESULT STDMETHODCALLTYPE get_Recolors(ObjectCollection** Result) override;
  HRESULT STDMETHODCALLTYPE put_Recolors(ObjectCollection* Value) override;

 private:
  HRESULT Answer(GRxColor (FWxColorScheme::*get)() const, Color** out) const;

  FWxColorScheme* m_scheme;
  CQzColorSchemes* m_owner;
};

class CQzColorSchemes : public XUnknown, public XObjectSupport, public XDispatchT3<ColorSchemes> {
 public:
  explicit CQzColorSchemes(CQzApplicationBase* application);
  ~CQzColorSchemes() override;

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  // Exported for other libraries. Get: false for a null out or no store (87042 written first).
  // Set: true when the value already holds or the colours request ran.
  static QZ_PANDELI_EXPORT bool GetApplicationFrameColor(ApplicationFrameColorTypeEnum* out);
  static QZ_PANDELI_EXPORT bool SetApplicationFrameColor(ApplicationFrameColorTypeEnum value);

  // The current scheme's wrapper, even when it is the framework's own first scheme.
  HRESULT GetActiveColorScheme(ColorScheme** out);
  // The cached wrapper of a scheme, made and cached on a miss; no reference added for the caller.
  HRESULT GetOrCreateColorScheme(FWxColorScheme* scheme, CQzColorScheme** out);
  // A wrapper leaving: its cache entry goes, with the cache's reference.
  void RemoveColorScheme(CQzColorScheme* wrapper);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ColorSchemes; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  // A name (exact) or a 1-based position.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, ColorScheme** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  // An unknown value E_FAIL.
  HRESULT STDMETHODCALLTYPE get_BackgroundType(BackgroundTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_BackgroundType(BackgroundTypeEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_ApplicationFrameColor(ApplicationFrameColorTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_ApplicationFrameColor(ApplicationFrameColorTypeEnum Value) override;
  // The alternate theme while the application theme is dark: S_OK and nothing changes.
  HRESULT STDMETHODCALLTYPE get_IconColorTheme(IconColorThemeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_IconColorTheme(IconColorThemeEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_ConstantThemeSetting(ConstantThemeSettingEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_ConstantThemeSetting(ConstantThemeSettingEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_EnableEnhancedHighlighting(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableEnhancedHighlighting(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnablePrehighlight(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnablePrehighlight(VARIANT_BOOL Value) override;
  // Refused (E_FAIL) while enhanced highlighting is off.
  HRESULT STDMETHODCALLTYPE get_HighlightHiddenFaces(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_HighlightHiddenFaces(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE GetThumbnailBackground(VARIANT_BOOL* Fixed, BSTR* SchemeName,
                                                   BackgroundTypeEnum* BackgroundType) override;
  // Not fixed: the scheme and type are ignored. An empty, error or unconvertible argument is
  // skipped; an unknown name or type E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE SetThumbnailBackground(VARIANT_BOOL Fixed, VARIANT SchemeName,
                                                   VARIANT BackgroundType) override;

  bool HasOwner() const { return m_application != nullptr; }

 private:
  std::map<FWxColorScheme*, CQzColorScheme*> m_cache;
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop
