// The framework's colour schemes and the colour-scheme area of the preference store, and the
// request that changes that area. Schemes live for the process (wrappers hold plain pointers): the
// list can change, but a scheme once made is never freed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fwxchangerequest.h"
#include "grxcolor.h"

// A scheme's colours: X(getter name without "Get").
#define FWX_COLOR_SCHEME_COLORS(X)                                                                     \
  X(HighlightColor) X(PrimarySelectColor) X(SecondarySelectColor) X(TertiarySelectColor) X(AddPreviewColor) \
  X(CutPreviewColor) X(IntersectPreviewColor) X(DOFFixedColor) X(DOFFreeColor) X(ScreenColor)             \
  X(TopScreenColor) X(BottomScreenColor) X(2DHighlightColor) X(2DPrimarySelectColor) X(2DScreenColor)     \
  X(2DTopScreenColor) X(2DBottomScreenColor) X(DimensionColor) X(GripHighlightingColor)

class FWxColorScheme {
 public:
  static constexpr int kRecolorCount = 32;
  using RecolorTable = std::array<GRxColor, kRecolorCount>;

  // A scheme whose colours and recolours derive from the name (each scheme looks its own).
  explicit FWxColorScheme(std::wstring name);
  FWxColorScheme(const FWxColorScheme&) = delete;
  FWxColorScheme& operator=(const FWxColorScheme&) = delete;

  const std::wstring& GetSchemeName() const { return m_name; }
#define FWX_SCHEME_COLOR_GETTER(name) \
  GRxColor Get##name() const { return m_##name; }
  FWX_COLOR_SCHEME_COLORS(FWX_SCHEME_COLOR_GETTER)
#undef FWX_SCHEME_COLOR_GETTER

  // Written straight into the scheme (no request); saved with the application options.
  const std::wstring& GetBackgroundTexturePath() const { return m_backgroundTexturePath; }
  void SetBackgroundTexturePath(const std::wstring& path) { m_backgroundTexturePath = path; }
  const std::wstring& GetEnvironmentTexturePath() const { return m_environmentTexturePath; }
  void SetEnvironmentTexturePath(const std::wstring& path) { m_environmentTexturePath = path; }
  const std::wstring& GetEnvironmentCubeTexturePath() const { return m_environmentCubeTexturePath; }
  void SetEnvironmentCubeTexturePath(const std::wstring& path) { m_environmentCubeTexturePath = path; }

  // Index 0 to 31; outside it, black (get) or nothing stored and false (set).
  GRxColor GetRecolorByIndex(int index) const;
  bool SetRecolorByIndex(int index, const GRxColor& color);
  const RecolorTable& GetRecolors() const { return m_recolors; }
  void SetRecolors(const RecolorTable& table) { m_recolors = table; }
  // The scheme's own recolours (what a missing or damaged saved table gives).
  RecolorTable DefaultRecolors() const;

  // Texture paths and recolours back to the scheme's own (the store's Reset).
  void Reset();

 private:
  std::wstring m_name;
#define FWX_SCHEME_COLOR_FIELD(name) GRxColor m_##name{};
  FWX_COLOR_SCHEME_COLORS(FWX_SCHEME_COLOR_FIELD)
#undef FWX_SCHEME_COLOR_FIELD
  std::wstring m_backgroundTexturePath;
  std::wstring m_environmentTexturePath;
  std::wstring m_environmentCubeTexturePath;
  RecolorTable m_recolors{};
};

// The colour-scheme area: X(type, field, default, registry value). currentSchemeIndex and
// thumbnailBackgroundScheme index the full list; appColorTheme is the application's colour theme (1
// light, 0 dark); thumbnailBackgroundType is 0 to 2.
#define FWX_COLOR_SCHEME_PREFERENCES(X)                                    \
  X(uint32_t, currentSchemeIndex, 1u, L"CurrentScheme")                    \
  X(bool, useGradient, true, L"UseGradient")                               \
  X(bool, useBackgroundTexturePath, false, L"UseBackgroundTexturePath")    \
  X(bool, useEnvironmentTexturePath, false, L"UseEnvironmentTexturePath")  \
  X(bool, useCubeMapEnvironment, false, L"UseCubeMapEnvironment")          \
  X(uint32_t, appColorTheme, 1u, L"AppColorTheme")                         \
  X(bool, thumbnailFixedBackground, false, L"ThumbnailFixedBackground")    \
  X(uint32_t, thumbnailBackgroundScheme, 0u, L"ThumbnailBackgroundScheme") \
  X(uint32_t, thumbnailBackgroundType, 0u, L"ThumbnailBackgroundType")

class FWxColorSchemePreferences {
 public:
  FWxColorSchemePreferences();

#define FWX_COLOR_SCHEME_FIELD(type, field, initial, name) type field = initial;
  FWX_COLOR_SCHEME_PREFERENCES(FWX_COLOR_SCHEME_FIELD)
#undef FWX_COLOR_SCHEME_FIELD

  // The full list, in the framework's order (the first is the framework's own scheme).
  const std::vector<FWxColorScheme*>& GetColorSchemes() const { return m_schemes; }
  // The scheme at currentSchemeIndex; null when the index is outside the list.
  FWxColorScheme* GetCurrentScheme() const;
  uint32_t GetCurrentSchemeIndex() const { return currentSchemeIndex; }
  bool GetUseGradient() const { return useGradient; }
  bool GetUseBackgroundTexturePath() const { return useBackgroundTexturePath; }
  bool GetUseEnvironmentTexturePath() const { return useEnvironmentTexturePath; }
  bool GetUseCubeMapEnvironment() const { return useCubeMapEnvironment; }
  uint32_t GetAppColorTheme() const { return appColorTheme; }
  // The application's theme in the process's store: 0 is the dark theme, any other value the light
  // one. The browser's images follow it (read without the store's fault point).
  static bool IsAppLightTheme();
  bool GetThumbnailFixedBackground() const { return thumbnailFixedBackground; }
  uint32_t GetThumbnailBackgroundScheme() const { return thumbnailBackgroundScheme; }
  uint32_t GetThumbnailBackgroundType() const { return thumbnailBackgroundType; }

  // The built-in schemes, the framework's own first.
  static const std::vector<FWxColorScheme*>& BuiltInSchemes();
  // A new scheme appended to the list (tests); it lives for the process.
  FWxColorScheme* AddColorScheme(const std::wstring& name);
  // The list replaced (tests): schemes made before, in the order given.
  void SetColorSchemes(std::vector<FWxColorScheme*> schemes) { m_schemes = std::move(schemes); }

  // The declared values and the built-in list back to their defaults, each scheme's texture paths
  // and recolours too.
  void Reset();

 private:
  std::vector<FWxColorScheme*> m_schemes;
};

// The colour-scheme area's request: the nine values, each optional; the icon colour theme goes to
// the ribbon area. Running it is refused while the store is absent.
class FWxColorsOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "FWxColorsOptionsRequest.Create".
  static FWxColorsOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  std::optional<uint32_t> currentSchemeIndex;
  std::optional<bool> useGradient;
  std::optional<bool> useBackgroundTexturePath;
  std::optional<bool> useEnvironmentTexturePath;
  std::optional<uint32_t> appColorTheme;
  std::optional<uint32_t> iconColorTheme;
  std::optional<bool> thumbnailFixedBackground;
  std::optional<uint32_t> thumbnailBackgroundScheme;
  std::optional<uint32_t> thumbnailBackgroundType;

 private:
  FWxColorsOptionsRequest() : FWxNoTxnRequest(2) {}
};
