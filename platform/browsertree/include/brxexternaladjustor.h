// External adjustors: named appearance overrides that any browser entry may carry (by name, see
// BRxEntry). One library-wide table holds them, ordered by name; they are process state and are
// never saved. An adjustor bound to a document's database goes when that document's browser
// manager goes (its entries go with it; a name an entry still carries then shows no override).
//
// An adjustor carries, per icon kind, an index into the global image list (BRxGlobalManager) and
// the image id an add-in registered the image under; icon, state icon and open icon indexes with
// the bitmaps they were made from; a second state icon with its type and id; three tool tips
// (s_strNoTooltip: none); foreground and background colours; a font style (0: none) and the
// display state its state icon stands for.
#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "sharedbitmaphandle.h"

class RSeDatabase;

// The icon kinds of an entry's states, in the order add-ins list them.
enum class BRxIconKind : int {
  Icon,
  Invisible,
  Suppressed,
  Disabled,
  InvisibleOpen,
  SuppressedOpen,
  DisabledOpen,
  Grounded,
  GroundedSuppressed,
  GroundedInvisible,
  GroundedDisabled,
};
inline constexpr int kBRxIconKindCount = 11;

// An image index or icon id that is not set.
inline constexpr ULONG kBRxNoImage = 0xFFFFFFFFu;

class BRxExternalAdjustor {
 public:
  // The tool tip text that means none.
  static const std::wstring s_strNoTooltip;

  using Map = std::map<std::wstring, std::unique_ptr<BRxExternalAdjustor>>;
  // The bitmaps CreateExternalAdjustor takes, by position (index 0 is position 1): 1 icon, 2 open
  // icon, 3 state icon, 4 second state icon, 5 invisible, 6 suppressed, 7 disabled, 8 invisible
  // open, 9 suppressed open, 10 disabled open, 11 grounded, 12 grounded suppressed, 13 grounded
  // invisible, 14 grounded disabled; 15 to 28 the masks of 1 to 14. Empty handles set nothing.
  using Bitmaps = std::array<SharedBitmapHandle, 28>;

  // The table, ordered by name.
  static const Map& GetMap();
  // The adjustor of that name; null for none.
  static BRxExternalAdjustor* FromName(const std::wstring& name);
  // Makes the adjustor of that name; for a name that exists, that adjustor takes the given values
  // in place (entries carrying it keep a live adjustor) and is returned. Null when memory runs out
  // (fault point "BRxExternalAdjustor.Create").
  static BRxExternalAdjustor* CreateExternalAdjustor(const std::wstring& name, const Bitmaps& bitmaps,
                                                     const std::wstring& clientId, const std::wstring& toolTip,
                                                     const std::wstring& stateToolTip,
                                                     const std::wstring& secondStateToolTip, COLORREF foreground,
                                                     COLORREF background, ULONG fontStyle);
  // Drops the adjustors bound to the database, or last bound to it and unbound since (its
  // document's browser is going). Between tests the whole table goes (a state reset).
  static void ForgetDocument(const RSeDatabase* database);

  BRxExternalAdjustor(const BRxExternalAdjustor&) = delete;
  BRxExternalAdjustor& operator=(const BRxExternalAdjustor&) = delete;
  ~BRxExternalAdjustor();

  const std::wstring& Name() const { return m_name; }
  const std::wstring& ClientId() const { return m_clientId; }

  // Images by kind: the index into the global image list (kBRxNoImage: none) and the image id.
  // SetImage puts the bitmap (and mask, which may be empty) into the global list for the theme
  // it shows: with replace, over the kind's image where it has one (its index stays), else at a
  // new index. False when the bitmap is empty or the list takes nothing.
  ULONG GetImageIndex(BRxIconKind kind) const { return m_images[Index(kind)].index; }
  bool SetImage(BRxIconKind kind, const SharedBitmapHandle& image, const SharedBitmapHandle& mask, bool replace);
  const std::wstring& GetImageId(BRxIconKind kind) const { return m_images[Index(kind)].id; }
  void SetImageId(BRxIconKind kind, std::wstring id) { m_images[Index(kind)].id = std::move(id); }
  // One theme's image of one of this adjustor's indexes (second stands in for a bitmap the list
  // cannot take), keeping the other theme's; false for an index that is none of its own or an
  // empty bitmap.
  bool ReplaceThemeIcon(ULONG index, const SharedBitmapHandle& image, const SharedBitmapHandle& second, bool light);

  // The icon (the Icon kind), with the bitmaps its image was made from.
  ULONG GetIconIndex() const { return GetImageIndex(BRxIconKind::Icon); }
  void SetIconIndex(ULONG index) { m_images[0].index = index; }
  bool SetIcon(const SharedBitmapHandle& image, const SharedBitmapHandle& mask, bool replace) {
    return SetImage(BRxIconKind::Icon, image, mask, replace);
  }
  const std::wstring& GetIconID() const { return GetImageId(BRxIconKind::Icon); }
  void SetIconID(std::wstring id) { SetImageId(BRxIconKind::Icon, std::move(id)); }
  const SharedBitmapHandle& IconHandle() const { return m_iconHandle; }
  const SharedBitmapHandle& MaskHandle() const { return m_maskHandle; }

  // The other kinds, by the names add-ins know them.
  ULONG GetInvisibleIcon() const { return GetImageIndex(BRxIconKind::Invisible); }
  ULONG GetSuppressedIcon() const { return GetImageIndex(BRxIconKind::Suppressed); }
  ULONG GetDisabledIcon() const { return GetImageIndex(BRxIconKind::Disabled); }
  ULONG GetInvisibleOpenIcon() const { return GetImageIndex(BRxIconKind::InvisibleOpen); }
  ULONG GetSuppressedOpenIcon() const { return GetImageIndex(BRxIconKind::SuppressedOpen); }
  ULONG GetDisabledOpenIcon() const { return GetImageIndex(BRxIconKind::DisabledOpen); }
  ULONG GetGroundedIcon() const { return GetImageIndex(BRxIconKind::Grounded); }
  ULONG GetGroundedSuppressedIcon() const { return GetImageIndex(BRxIconKind::GroundedSuppressed); }
  ULONG GetGroundedInvisibleIcon() const { return GetImageIndex(BRxIconKind::GroundedInvisible); }
  ULONG GetGroundedDisabledIcon() const { return GetImageIndex(BRxIconKind::GroundedDisabled); }
#define QZ_BRX_KIND_SETTERS(Name)                                                                    \
  bool Set##Name##Icon(const SharedBitmapHandle& image, const SharedBitmapHandle& mask, bool replace) { \
    return SetImage(BRxIconKind::Name, image, mask, replace);                                           \
  }                                                                                                     \
  void Set##Name##IconID(std::wstring id) { SetImageId(BRxIconKind::Name, std::move(id)); }
  QZ_BRX_KIND_SETTERS(Invisible)
  QZ_BRX_KIND_SETTERS(Suppressed)
  QZ_BRX_KIND_SETTERS(Disabled)
  QZ_BRX_KIND_SETTERS(InvisibleOpen)
  QZ_BRX_KIND_SETTERS(SuppressedOpen)
  QZ_BRX_KIND_SETTERS(DisabledOpen)
  QZ_BRX_KIND_SETTERS(Grounded)
  QZ_BRX_KIND_SETTERS(GroundedSuppressed)
  QZ_BRX_KIND_SETTERS(GroundedInvisible)
  QZ_BRX_KIND_SETTERS(GroundedDisabled)
#undef QZ_BRX_KIND_SETTERS

  // The state icon: an index (an image of the global list, a state icon id among them) and the
  // display state it stands for, with its bitmaps.
  ULONG GetStateIconIndex() const { return m_stateIndex; }
  void SetStateIconIndex(ULONG index) { m_stateIndex = index; }
  ULONG GetStateType() const { return m_stateType; }
  void SetStateType(ULONG type) { m_stateType = type; }
  const SharedBitmapHandle& StateIconHandle() const { return m_stateIconHandle; }
  const SharedBitmapHandle& StateMaskHandle() const { return m_stateMaskHandle; }
  void SetStateIconHandles(SharedBitmapHandle icon, SharedBitmapHandle mask) {
    m_stateIconHandle = std::move(icon);
    m_stateMaskHandle = std::move(mask);
  }

  // The open icon.
  ULONG GetOpenIconIndex() const { return m_openIndex; }
  // The index, with replace also over an open icon already set (else only where none is).
  void SetOpenIcon(ULONG index, bool replace);
  const std::wstring& GetOpenIconID() const { return m_openId; }
  void SetOpenIconID(std::wstring id) { m_openId = std::move(id); }
  const SharedBitmapHandle& OpenIconHandle() const { return m_openIconHandle; }
  const SharedBitmapHandle& OpenMaskHandle() const { return m_openMaskHandle; }
  void SetOpenIconHandles(SharedBitmapHandle icon, SharedBitmapHandle mask) {
    m_openIconHandle = std::move(icon);
    m_openMaskHandle = std::move(mask);
  }

  // The icon serves as the state icon (its index, id as the second state icon id, bitmaps) or as
  // the open icon (index, id, bitmaps), each only where the adjustor has none of that kind yet.
  void ShareIconAsStateIcon();
  void ShareIconAsOpenIcon();

  // The second state icon, its display state and its id.
  ULONG GetSecondStateIcon() const { return m_secondState; }
  void SetSecondStateIcon(ULONG index) { m_secondState = index; }
  ULONG GetSecondStateIconType() const { return m_secondStateType; }
  void SetSecondStateIconType(ULONG type) { m_secondStateType = type; }
  const std::wstring& GetSecondStateIconID() const { return m_secondStateId; }
  void SetSecondStateIconID(std::wstring id) { m_secondStateId = std::move(id); }

  // Tool tips (s_strNoTooltip: none).
  const std::wstring& GetTooltip() const { return m_toolTip; }
  void SetTooltip(std::wstring text) { m_toolTip = std::move(text); }
  const std::wstring& GetStateTooltip() const { return m_stateToolTip; }
  void SetStateTooltip(std::wstring text) { m_stateToolTip = std::move(text); }
  const std::wstring& GetSecondStateTooltip() const { return m_secondStateToolTip; }
  void SetSecondStateTooltip(std::wstring text) { m_secondStateToolTip = std::move(text); }

  COLORREF GetForegroundColor() const { return m_foreground; }
  void SetForegroundColor(COLORREF color) { m_foreground = color; }
  COLORREF GetBackgroundColor() const { return m_background; }
  void SetBackgroundColor(COLORREF color) { m_background = color; }
  ULONG GetFontStyle() const { return m_fontStyle; }
  void SetFontStyle(ULONG style) { m_fontStyle = style; }

  // The database of the document the adjustor belongs to (null: none). An adjustor unbound goes
  // with the document it was last bound to all the same.
  void SetDocument(RSeDatabase* database) { m_document = m_lastDocument = database; }
  RSeDatabase* GetDocument() const { return m_document; }
  void ClearDocument() { m_document = nullptr; }

 private:
  explicit BRxExternalAdjustor(std::wstring name) : m_name(std::move(name)) {}
  static int Index(BRxIconKind kind) { return static_cast<int>(kind); }
  void Assign(const Bitmaps& bitmaps, const std::wstring& clientId, const std::wstring& toolTip,
              const std::wstring& stateToolTip, const std::wstring& secondStateToolTip, COLORREF foreground,
              COLORREF background, ULONG fontStyle);
  // A new image of the global list made of the bitmaps for both themes; kBRxNoImage when refused.
  static ULONG AddGlobalImage(const SharedBitmapHandle& image, const SharedBitmapHandle& mask);

  struct Image {
    ULONG index = kBRxNoImage;
    std::wstring id;
  };

  std::wstring m_name;
  std::wstring m_clientId;
  std::array<Image, kBRxIconKindCount> m_images;
  SharedBitmapHandle m_iconHandle, m_maskHandle;
  ULONG m_stateIndex = kBRxNoImage;
  static constexpr ULONG kNormalState = 0xB701;  // the display state of no override
  ULONG m_stateType = kNormalState;
  SharedBitmapHandle m_stateIconHandle, m_stateMaskHandle;
  ULONG m_openIndex = kBRxNoImage;
  std::wstring m_openId;
  SharedBitmapHandle m_openIconHandle, m_openMaskHandle;
  ULONG m_secondState = kBRxNoImage;
  ULONG m_secondStateType = kNormalState;
  std::wstring m_secondStateId;
  std::wstring m_toolTip = s_strNoTooltip;
  std::wstring m_stateToolTip = s_strNoTooltip;
  std::wstring m_secondStateToolTip = s_strNoTooltip;
  COLORREF m_foreground = 0;
  COLORREF m_background = 0;
  ULONG m_fontStyle = 0;
  RSeDatabase* m_document = nullptr;
  RSeDatabase* m_lastDocument = nullptr;
};
