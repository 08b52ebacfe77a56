// Display states of node definitions: the table of states, how a definition reads its entry's two
// states, and how it sets one (the old state's look removed, the new one applied to the entry or
// across the browser, then a redraw).
#include "qzdisplaystates.h"

#include "apiresult.h"
#include "brxdocmanager.h"
#include "brxexternaladjustor.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpanes.h"
#include "qzclientnoderesources.h"
#include "qznodeappearance.h"
#include "ucxbrowserutil.h"

namespace {

using U = UCxBrowserUtil;

// The states with an icon are exactly those of the mask kQzStateIconMask (the tests hold both).
constexpr QzDisplayStateRow kStates[21] = {
    {46849, nullptr, false, false},
    {46850, nullptr, true, true},  // every other entry gets the workspace background
    {46851, nullptr, true, true},  // bold; the following siblings grey
    {46852, &U::WarningIcon, false, false},
    {46853, &U::ErrorIcon, false, true},  // and red text
    {46854, nullptr, true, true},         // grey text, font style 8
    {46855, &U::ActivePositionalVariationStateIcon, false, false},
    {46856, &U::UnresolvedIcon, false, false},
    {46857, &U::UpdateRequiredIcon, false, false},
    {46858, &U::StretchyIcon, false, false},
    {46859, &U::StretchyWarningIcon, false, false},
    {46860, &U::StretchyErrorIcon, false, false},
    {46861, &U::ContactSetIcon, false, false},
    {46862, &U::SickActivePositionalVariationStateIcon, false, false},
    {46863, &U::IndependentAdaptivityStateIcon, false, false},
    {46864, &U::RefdDocNeedsUpdateIcon, false, false},
    {46865, &U::CyclicIcon, false, false},
    {46866, &U::ExcludeIcon, false, false},
    {46867, &U::ATActiveInVisibleIcon, false, false},
    {46868, nullptr, false, false},  // bold
    {46869, &U::GreenCheckIcon, false, false},
};

constexpr COLORREF kErrorText = RGB(192, 0, 0);
constexpr int kAppWorkspace = 12;
constexpr int kGrayText = 17;

bool IsExclusive(LONG state) {
  const QzDisplayStateRow* row = QzFindDisplayState(state);
  return row && row->exclusive;
}

QzExternalEntry* AsQzExternalEntry(BRxEntry* entry) {
  if (!entry || !QzExternalEntry::s_meta.IsMetaBaseOf(entry->_GetMeta())) return nullptr;
  return static_cast<QzExternalEntry*>(entry);
}

}  // namespace

const QzDisplayStateRow (&QzDisplayStates())[21] { return kStates; }

const QzDisplayStateRow* QzFindDisplayState(LONG state) {
  if (state < kQzFirstDisplayState || state > kQzFinalDisplayState) return nullptr;
  return &kStates[state - kQzFirstDisplayState];
}

// State icons.

HRESULT CQzBrowserNodeDefinition::DisplayStateToStateIcon(LONG state, ULONG* icon) {
  if (!icon) return E_INVALIDARG;
  *icon = kBRxNoImage;
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  if (state < 46852 || state > kQzFinalDisplayState) return E_INVALIDARG;
  if (state == 46853) {
    const COLORREF red = kErrorText;
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 2, &red, nullptr, nullptr));
  }
  if (state == 46868) return S_OK;
  const QzDisplayStateRow* row = QzFindDisplayState(state);
  if (!row->stateIcon) return E_INVALIDARG;
  *icon = static_cast<ULONG>(row->stateIcon());
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::SetStateIconOfState(LONG state, bool second) {
  ULONG icon = kBRxNoImage;
  QZ_RETURN_IF_FAILED(DisplayStateToStateIcon(state, &icon));
  return SetStateIconOverride(icon, static_cast<ULONG>(state), second);
}

HRESULT CQzBrowserNodeDefinition::SetStateIconOverride(ULONG icon, ULONG stateType, bool second) {
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  if (icon == kBRxNoImage) {
    if (second) {
      entry->SetSecondStateIconAdjustor(nullptr, true);
    } else {
      entry->SetStateIconAdjustor(nullptr, true);
      m_stateIconName = kQzNoOverrideIconName;
    }
    return S_OK;
  }
  const std::wstring suffix = second ? kQzSecondStateIconAdjustor : kQzStateIconAdjustor;
  std::wstring name;
  QZ_RETURN_IF_FAILED(BuildAdjustorName(entry, &name));
  name += suffix;
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(name);
  if (!adjustor) {
    // One made before the entry's number changed.
    std::wstring prefix;
    QZ_RETURN_IF_FAILED(BuildAdjustorNamePrefix(entry, &prefix));
    adjustor = BRxExternalAdjustor::FromName(prefix + suffix);
  }
  if (!adjustor) {
    CQzClientNodeResources* resources = nullptr;
    QZ_RETURN_IF_FAILED(GetOwnerClientNodeResources(&resources));
    QZ_RETURN_IF_FAILED(
        resources->CreateClientExternalAdjustor(name, &adjustor, std::wstring(), {}, nullptr, nullptr, nullptr));
  }
  if (second) {
    adjustor->SetSecondStateIcon(icon);
    adjustor->SetSecondStateIconType(stateType);
    entry->SetSecondStateIconAdjustor(adjustor, true);
    return S_OK;
  }
  adjustor->SetStateIconIndex(icon);
  adjustor->SetStateType(stateType);
  entry->SetStateIconAdjustor(adjustor, true);
  m_stateIconName = name;
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::ClearStateIconOfDisplayState(LONG state, bool second) {
  if (!QzShowsStateIcon(state)) return S_OK;
  return SetStateIconOverride(kBRxNoImage, kBRxNoImage, second);
}

// Across the browser.

HRESULT CQzBrowserNodeDefinition::ApplyAppearanceToTree(BRxEntry* entry, ULONG mask, LONG state,
                                                        const COLORREF* foreground, const COLORREF* background,
                                                        const ULONG* fontStyle) {
  if (!entry) return E_INVALIDARG;
  FWxSceneDoc* scene = m_panes ? m_panes->GetSceneDoc() : nullptr;
  BRxDocManager* manager = scene ? scene->GetBRxDocManager() : nullptr;
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  const bool external = BRxExternalEntry::s_meta.IsMetaBaseOf(entry->_GetMeta());
  for (BRxArrangement* arrangement : manager->Arrangements()) {
    QZ_RETURN_IF_NULL(arrangement, E_FAIL);
    if (arrangement == manager->GetPathTranslator() && (state == 46850 || external)) continue;
    BRxEntry* top = arrangement->Top();
    QZ_RETURN_IF_NULL(top, E_FAIL);
    if (state == 46850) {
      if (top == entry) return S_OK;
      QZ_RETURN_IF_FAILED(ApplyEntryAppearance(top, mask, foreground, background, fontStyle));
    } else if (state == kQzNormalDisplayState) {
      QZ_RETURN_IF_FAILED(ApplyEntryAppearance(top, mask, foreground, background, fontStyle));
    }
    QZ_RETURN_IF_FAILED(
        ApplyAppearanceToSubtree(top, entry, mask, state, false, foreground, background, fontStyle));
  }
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::ApplyAppearanceToSubtree(BRxEntry* node, BRxEntry* target, ULONG mask, LONG state,
                                                           bool found, const COLORREF* foreground,
                                                           const COLORREF* background, const ULONG* fontStyle) {
  if (!node) return E_INVALIDARG;
  const std::vector<BRxEntry*> children = node->Children(BRxContext(BRxAbsPath()));
  for (BRxEntry* child : children) {
    QZ_RETURN_IF_NULL(child, E_FAIL);
    bool apply = false;
    if (state == kQzNormalDisplayState) {
      apply = true;
    } else if (state == 46850) {
      apply = child != target;
    } else if (state == 46851) {
      if (!found) {
        found = child == target;
        continue;
      }
      apply = true;
    }
    if (!apply) continue;
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(child, mask, foreground, background, fontStyle));
    QZ_RETURN_IF_FAILED(
        ApplyAppearanceToSubtree(child, target, mask, state, found, foreground, background, fontStyle));
  }
  return S_OK;
}

// Client definitions: the states live in the entry (before it, the first in the definition).

HRESULT CQzClientBrowserNodeDefinition::SetClientDisplayState(LONG state, bool second) {
  QzExternalEntry* entry = AsQzExternalEntry(Entry());
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  const LONG current = second ? entry->SecondDisplayState() : entry->FirstDisplayState();
  const LONG other = second ? entry->FirstDisplayState() : entry->SecondDisplayState();
  if (state == current) return S_OK;
  if (IsExclusive(other) && IsExclusive(state)) return E_INVALIDARG;
  // Refused before the old look goes, so a refusal changes nothing.
  if (!QzFindDisplayState(state)) return E_INVALIDARG;

  QZ_RETURN_IF_FAILED(ClearStateIconOfDisplayState(current, second));
  if (current == 46850 || current == 46851)
    QZ_RETURN_IF_FAILED(
        ApplyAppearanceToTree(entry, current == 46850 ? 1 : 2, kQzNormalDisplayState, nullptr, nullptr, nullptr));
  if (current == 46853 || current == 46854)
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 6, nullptr, nullptr, nullptr));
  // 46851 made the entry itself bold too: leaving it, the entry is not left emphasised.
  if (current == 46868 || current == 46851)
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 4, nullptr, nullptr, nullptr));

  const ULONG bold = 1;
  if (state == 46850) {
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 7, nullptr, nullptr, nullptr));
    const COLORREF workspace = GetSysColor(kAppWorkspace);
    QZ_RETURN_IF_FAILED(ApplyAppearanceToTree(entry, 1, 46850, nullptr, &workspace, nullptr));
  } else if (state == 46851) {
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 7, nullptr, nullptr, nullptr));
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 4, nullptr, nullptr, &bold));
    const COLORREF grey = GetSysColor(kGrayText);
    QZ_RETURN_IF_FAILED(ApplyAppearanceToTree(entry, 2, 46851, &grey, nullptr, nullptr));
  } else if (QzShowsStateIcon(state)) {
    QZ_RETURN_IF_FAILED(SetStateIconOfState(state, second));
  } else if (state == 46854) {
    const COLORREF grey = GetSysColor(kGrayText);
    const ULONG style = 8;
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 6, &grey, nullptr, &style));
  } else if (state == 46868) {
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 4, nullptr, nullptr, &bold));
  }
  if (second) {
    entry->SetSecondDisplayState(state);
  } else {
    entry->SetFirstDisplayState(state);
  }
  FWxSceneDoc* scene = m_panes ? m_panes->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  scene->UpdateViews();
  return S_OK;
}

HRESULT CQzClientBrowserNodeDefinition::put_DisplayState(LONG state) {
  if (Entry()) {
    QZ_RETURN_IF_FAILED(SetClientDisplayState(state, false));
    m_displayState = state;
    return S_OK;
  }
  if (!QzFindDisplayState(state)) return E_INVALIDARG;
  m_displayState = state;
  return S_OK;
}

HRESULT CQzClientBrowserNodeDefinition::put_SecondDisplayState(LONG state) {
  return SetClientDisplayState(state, true);
}

HRESULT CQzClientBrowserNodeDefinition::get_DisplayState(LONG* state) {
  if (!state) return E_INVALIDARG;
  *state = kQzNormalDisplayState;
  if (BRxEntry* entry = Entry()) {
    QzExternalEntry* external = AsQzExternalEntry(entry);
    QZ_RETURN_IF_NULL(external, E_FAIL);
    *state = external->FirstDisplayState();
    return S_OK;
  }
  *state = m_displayState;
  return S_OK;
}

HRESULT CQzClientBrowserNodeDefinition::get_SecondDisplayState(LONG* state) {
  if (!state) return E_INVALIDARG;
  *state = kQzNormalDisplayState;
  QzExternalEntry* entry = AsQzExternalEntry(Entry());
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  *state = entry->SecondDisplayState();
  return S_OK;
}

// Native definitions store nothing: the states are read back from the entry's adjustors.

HRESULT CQzBrowserNodeDefinition::NativeDisplayState(bool second, LONG* state) {
  if (!state) return E_INVALIDARG;
  *state = kQzNormalDisplayState;
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  if (second) {
    if (const BRxExternalAdjustor* adjustor = entry->SlotAdjustor(BRxEntry::Slot::SecondStateIcon))
      *state = static_cast<LONG>(adjustor->GetSecondStateIconType());
    return S_OK;
  }
  if (const BRxExternalAdjustor* adjustor = entry->SlotAdjustor(BRxEntry::Slot::StateIcon)) {
    *state = static_cast<LONG>(adjustor->GetStateType());
    return S_OK;
  }
  BRxAbsPath path;
  if (SUCCEEDED(GetEntryContextPath(entry, &path)) &&
      entry->GetStateIcon(BRxContext(path)) == static_cast<ULONG>(UCxBrowserUtil::UnresolvedIcon())) {
    *state = 46856;
    return S_OK;
  }
  for (BRxEntry::AdjustorPosition at = entry->GetLastAdjustorPosition(); at;) {
    const BRxExternalAdjustor* adjustor = entry->GetPreviousAdjustor(at);
    if (adjustor && adjustor->GetFontStyle() != 0 && adjustor->GetStateIconIndex() == kBRxNoImage &&
        adjustor->GetOpenIconIndex() == kBRxNoImage) {
      *state = 46868;
      break;
    }
  }
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::SetNativeDisplayState(LONG state, bool second) {
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  LONG first = kQzNormalDisplayState, secondState = kQzNormalDisplayState;
  QZ_RETURN_IF_FAILED(NativeDisplayState(false, &first));
  QZ_RETURN_IF_FAILED(NativeDisplayState(true, &secondState));
  // Refused before the old look goes, so a refusal changes nothing.
  const QzDisplayStateRow* row = QzFindDisplayState(state);
  if (!row) return E_INVALIDARG;
  if (row->nativeRefuses) return E_FAIL;

  const LONG chosen = second ? secondState : first;
  QZ_RETURN_IF_FAILED(ClearStateIconOfDisplayState(chosen, second));
  ULONG mask = 0;
  if (chosen == 46850) {
    mask = 3;
    QZ_RETURN_IF_FAILED(ApplyAppearanceToTree(entry, mask, kQzNormalDisplayState, nullptr, nullptr, nullptr));
  }
  const bool resetLook = second ? (first == 46853 || secondState == 46853) : (first == 46853 || first == 46854);
  if (resetLook) {
    mask |= 6;
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, mask, nullptr, nullptr, nullptr));
  }
  if (!second && (first == 46868 || secondState == 46868)) {
    mask |= 4;
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, mask, nullptr, nullptr, nullptr));
  }

  if (QzShowsStateIcon(state)) {
    QZ_RETURN_IF_FAILED(SetStateIconOfState(state, second));
  } else if (state == 46868) {
    const ULONG bold = 1;
    QZ_RETURN_IF_FAILED(ApplyEntryAppearance(entry, 4, nullptr, nullptr, &bold));
  }
  FWxSceneDoc* scene = m_panes ? m_panes->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  scene->UpdateViews();
  return S_OK;
}
