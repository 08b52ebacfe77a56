/*
 * Keeps adjustors in one process-wide table, keyed by name, and places their pictures in the image
 * list of BRxGlobalManager. CreateExternalAdjustor finds or makes the entry, then Assign resets it
 * and fills it from the bitmap array. An adjustor stores indexes into that shared list, with
 * kBRxNoImage for a kind given no picture. Later setters append an image, overwrite one at an
 * index already held, or share the icon's index.
 */
#include "brxexternaladjustor.h"

#include <new>

#include "brxglobalmanager.h"
#include "qzcontrol.h"

const std::wstring BRxExternalAdjustor::s_strNoTooltip = L"NoTooltip";

namespace {

// The map is allocated once and never deleted, so no static destructor runs for it at exit. The
// second static registers the clearing callback a single time, on the first call.
BRxExternalAdjustor::Map& Table() {
  static auto* table = new BRxExternalAdjustor::Map;
  static const bool reset = (QzControl::AddStateReset([] { table->clear(); }), true);
  (void)reset;
  return *table;
}

// Positions of CreateExternalAdjustor's bitmaps past the four icons, by kind (index 0 is position 5).
constexpr BRxIconKind kLaterKinds[] = {
    BRxIconKind::Invisible,      BRxIconKind::Suppressed,         BRxIconKind::Disabled,
    BRxIconKind::InvisibleOpen,  BRxIconKind::SuppressedOpen,     BRxIconKind::DisabledOpen,
    BRxIconKind::Grounded,       BRxIconKind::GroundedSuppressed, BRxIconKind::GroundedInvisible,
    BRxIconKind::GroundedDisabled};
// Images take positions 1 to 14 and their masks follow in the same order: position 5 is bitmaps[4]
// and its mask is bitmaps[18].
constexpr int kMaskOffset = 14;

}  // namespace

BRxExternalAdjustor::~BRxExternalAdjustor() = default;

const BRxExternalAdjustor::Map& BRxExternalAdjustor::GetMap() { return Table(); }

BRxExternalAdjustor* BRxExternalAdjustor::FromName(const std::wstring& name) {
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : it->second.get();
}

// A name already in the table gets its existing object updated in place, so pointers handed out
// earlier stay valid and see the new values. Null means a simulated failure or a failed
// allocation.
BRxExternalAdjustor* BRxExternalAdjustor::CreateExternalAdjustor(const std::wstring& name, const Bitmaps& bitmaps,
                                                                 const std::wstring& clientId,
                                                                 const std::wstring& toolTip,
                                                                 const std::wstring& stateToolTip,
                                                                 const std::wstring& secondStateToolTip,
                                                                 COLORREF foreground, COLORREF background,
                                                                 ULONG fontStyle) {
  if (QzControl::ShouldFail("BRxExternalAdjustor.Create")) return nullptr;
  BRxExternalAdjustor* adjustor = FromName(name);
  if (!adjustor) {
    std::unique_ptr<BRxExternalAdjustor> made(new (std::nothrow) BRxExternalAdjustor(name));
    if (!made) return nullptr;
    adjustor = made.get();
    Table().emplace(name, std::move(made));
  }
  adjustor->Assign(bitmaps, clientId, toolTip, stateToolTip, secondStateToolTip, foreground, background, fontStyle);
  return adjustor;
}

// Everything a new adjustor has, then the given values. Images given anew go over the ones the
// adjustor had (their indexes stay, so the global list does not grow on every re-creation).
void BRxExternalAdjustor::Assign(const Bitmaps& bitmaps, const std::wstring& clientId, const std::wstring& toolTip,
                                 const std::wstring& stateToolTip, const std::wstring& secondStateToolTip,
                                 COLORREF foreground, COLORREF background, ULONG fontStyle) {
  // Saved before the reset, because place() needs the old indexes to reuse their list entries.
  const std::array<Image, kBRxIconKindCount> oldImages = m_images;
  const ULONG oldOpen = m_openIndex, oldState = m_stateIndex, oldSecond = m_secondState;
  m_images = {};
  m_iconHandle.Reset();
  m_maskHandle.Reset();
  m_stateType = m_secondStateType = kNormalState;
  m_stateIconHandle.Reset();
  m_stateMaskHandle.Reset();
  m_openId.clear();
  m_openIconHandle.Reset();
  m_openMaskHandle.Reset();
  m_secondStateId.clear();
  m_document = nullptr;
  m_lastDocument = nullptr;

  auto mask = [&](int position) -> const SharedBitmapHandle& { return bitmaps[position - 1 + kMaskOffset]; };
  // A kind given a bitmap keeps the index it had.
  auto place = [&](ULONG old, int position) -> ULONG {
    const SharedBitmapHandle& image = bitmaps[position - 1];
    if (!image) return kBRxNoImage;
    BRxGlobalManager& manager = BRxGlobalManager::Singleton();
    // Reuse needs both themes to accept the bitmap; otherwise a fresh entry is appended. With old
    // index 40, both calls overwrite entry 40 and 40 is returned. The mask is used only when
    // appending.
    if (old != kBRxNoImage && manager.ReplaceTalmarisImage(static_cast<int>(old), image.Get(), nullptr, true) &&
        manager.ReplaceTalmarisImage(static_cast<int>(old), image.Get(), nullptr, false))
      return old;
    return AddGlobalImage(image, mask(position));
  };
  m_images[Index(BRxIconKind::Icon)].index = place(oldImages[Index(BRxIconKind::Icon)].index, 1);
  if (bitmaps[0]) {
    m_iconHandle = bitmaps[0];
    m_maskHandle = mask(1);
  }
  m_openIndex = place(oldOpen, 2);
  if (bitmaps[1]) SetOpenIconHandles(bitmaps[1], mask(2));
  m_stateIndex = place(oldState, 3);
  if (bitmaps[2]) SetStateIconHandles(bitmaps[2], mask(3));
  m_secondState = place(oldSecond, 4);
  for (int i = 0; i < static_cast<int>(std::size(kLaterKinds)); ++i) {
    const int kind = Index(kLaterKinds[i]);
    m_images[kind].index = place(oldImages[kind].index, 5 + i);
  }
  m_clientId = clientId;
  m_toolTip = toolTip;
  m_stateToolTip = stateToolTip;
  m_secondStateToolTip = secondStateToolTip;
  m_foreground = foreground;
  m_background = background;
  m_fontStyle = fontStyle;
}

// Erases adjustors whose m_document is this database, or whose m_document is null and
// m_lastDocument is this database; one now tied to another document stays. Pointers to an erased
// adjustor must not be used afterwards.
void BRxExternalAdjustor::ForgetDocument(const RSeDatabase* database) {
  // A null database would otherwise match the null m_document of adjustors without one and erase
  // them.
  if (!database) return;
  std::erase_if(Table(), [database](const auto& row) {
    const BRxExternalAdjustor& adjustor = *row.second;
    return adjustor.m_document == database || (!adjustor.m_document && adjustor.m_lastDocument == database);
  });
}

// One bitmap and mask serve both themes. The manager's negative result becomes kBRxNoImage, so
// callers test a single value.
ULONG BRxExternalAdjustor::AddGlobalImage(const SharedBitmapHandle& image, const SharedBitmapHandle& mask) {
  if (!image) return kBRxNoImage;
  const int index = BRxGlobalManager::Singleton().AddTalmarisImage(image.Get(), nullptr, image.Get(), nullptr,
                                                                  mask.Get(), mask.Get());
  return index < 0 ? kBRxNoImage : static_cast<ULONG>(index);
}

// Without replace, or when the kind has no image yet, a new entry is appended and the slot moves
// to it. The slot and handles change only after the list accepts the image, so they survive a
// failure.
bool BRxExternalAdjustor::SetImage(BRxIconKind kind, const SharedBitmapHandle& image, const SharedBitmapHandle& mask,
                                   bool replace) {
  if (!image) return false;
  Image& slot = m_images[Index(kind)];
  BRxGlobalManager& manager = BRxGlobalManager::Singleton();
  // Over the kind's image the current theme's only: the other theme keeps what it showed.
  if (replace && slot.index != kBRxNoImage) {
    if (!manager.ReplaceTalmarisImage(static_cast<int>(slot.index), image.Get(), nullptr,
                                      BRxGlobalManager::IsLightTheme()))
      return false;
  } else {
    const ULONG index = AddGlobalImage(image, mask);
    if (index == kBRxNoImage) return false;
    slot.index = index;
  }
  if (kind == BRxIconKind::Icon) {
    m_iconHandle = image;
    m_maskHandle = mask;
  }
  return true;
}

bool BRxExternalAdjustor::ReplaceThemeIcon(ULONG index, const SharedBitmapHandle& image,
                                           const SharedBitmapHandle& second, bool light) {
  // Kinds without a picture hold kBRxNoImage, so that value would pass the ownership test below.
  if (!image || index == kBRxNoImage) return false;
  bool own = index == m_openIndex || index == m_stateIndex || index == m_secondState;
  for (const Image& slot : m_images) own = own || slot.index == index;
  if (!own) return false;
  return BRxGlobalManager::Singleton().ReplaceTalmarisImage(static_cast<int>(index), image.Get(), second.Get(), light);
}

void BRxExternalAdjustor::SetOpenIcon(ULONG index, bool replace) {
  if (replace || m_openIndex == kBRxNoImage) m_openIndex = index;
}

// Both roles then use one list entry, so a later ReplaceThemeIcon on that index changes both. An
// existing state icon is kept.
void BRxExternalAdjustor::ShareIconAsStateIcon() {
  if (m_stateIndex != kBRxNoImage) return;
  m_stateIndex = GetIconIndex();
  m_secondStateId = GetIconID();
  SetStateIconHandles(m_iconHandle, m_maskHandle);
}

void BRxExternalAdjustor::ShareIconAsOpenIcon() {
  if (m_openIndex != kBRxNoImage) return;
  SetOpenIcon(GetIconIndex(), true);
  m_openId = GetIconID();
  SetOpenIconHandles(m_iconHandle, m_maskHandle);
}
