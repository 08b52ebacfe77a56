// Node definitions' appearance: the adjustors a definition names, finds and makes for its entry's
// tool tips, colours, font style and icon resources, and the entry's icons as pictures.
#include "qznodeappearance.h"

#include <commctrl.h>
#include <oleauto.h>
#include <olectl.h>

#include <array>
#include <string>

#include "apiresult.h"
#include "brxdocmanager.h"
#include "brxexternaladjustor.h"
#include "brxglobalmanager.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpanes.h"
#include "qzclientnoderesource.h"
#include "qzclientnoderesources.h"
#include "qzcomponents.h"

namespace {

HRESULT NewBstr(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The three tool tips: the suffix of the adjustor a definition makes, the adjustor's text and the
// entry's query.
struct ToolTipKind {
  const wchar_t* suffix;
  std::wstring (*get)(const BRxExternalAdjustor&);
  void (*set)(BRxExternalAdjustor&, const std::wstring&);
  std::wstring (*shown)(const BRxEntry&, const BRxContext&);
};
const ToolTipKind kToolTips[] = {
    {kQzToolTipAdjustor, [](const BRxExternalAdjustor& a) { return a.GetTooltip(); },
     [](BRxExternalAdjustor& a, const std::wstring& t) { a.SetTooltip(t); },
     [](const BRxEntry& e, const BRxContext& c) { return e.GetIconTooltip(c); }},
    {kQzStateToolTipAdjustor, [](const BRxExternalAdjustor& a) { return a.GetStateTooltip(); },
     [](BRxExternalAdjustor& a, const std::wstring& t) { a.SetStateTooltip(t); },
     [](const BRxEntry& e, const BRxContext& c) { return e.GetStateIconTooltip(c); }},
    {kQzSecondStateToolTipAdjustor, [](const BRxExternalAdjustor& a) { return a.GetSecondStateTooltip(); },
     [](BRxExternalAdjustor& a, const std::wstring& t) { a.SetSecondStateTooltip(t); },
     [](const BRxEntry& e, const BRxContext& c) { return e.GetSecondStateIconTooltip(c); }},
};

// The kinds ApplyEntryAppearance sets, in the order it sets them.
struct LookKind {
  ULONG bit;
  const wchar_t* suffix;
};
const LookKind kLooks[] = {{1, kQzBackgroundAdjustor}, {2, kQzForegroundAdjustor}, {4, kQzFontStyleAdjustor}};

}  // namespace

COLORREF QzDefaultAdjustorColor() { return GetSysColor(0xF000); }

HRESULT QzCreatePictureFromIcon(ULONG index, REFIID riid, void** picture) {
  if (!picture) return E_INVALIDARG;
  *picture = nullptr;
  HICON icon = ImageList_GetIcon(BRxGlobalManager::Singleton().GetImageList(), static_cast<int>(index), ILD_NORMAL);
  if (!icon) return S_OK;
  PICTDESC description{};
  description.cbSizeofstruct = sizeof description;
  description.picType = PICTYPE_ICON;
  description.icon.hicon = icon;
  const HRESULT hr = OleCreatePictureIndirect(&description, riid, TRUE, picture);
  // A picture that was not made does not own the icon.
  if (FAILED(hr)) DestroyIcon(icon);
  return hr;
}

// Names.

HRESULT CQzBrowserNodeDefinition::BuildAdjustorNamePrefix(BRxEntry* entry, std::wstring* prefix) const {
  if (!entry || !prefix) return E_INVALIDARG;
  FWxSceneDoc* scene = m_panes ? m_panes->GetSceneDoc() : nullptr;
  RSeDatabase* database = scene ? scene->GetRSeDb() : nullptr;
  QZ_RETURN_IF_NULL(database, E_FAIL);
  const std::string address = QzComponents::PointerText(database);
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetEntryContextPath(entry, &path));
  *prefix = std::wstring(address.begin(), address.end()) + L":" + entry->DisplayName(BRxContext(path)) + L":";
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::BuildAdjustorName(BRxEntry* entry, std::wstring* name) const {
  if (!name) return E_INVALIDARG;
  QZ_RETURN_IF_FAILED(BuildAdjustorNamePrefix(entry, name));
  *name += std::to_wstring(entry->Number()) + L":";
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::FindAdjustorContaining(BRxEntry* entry, const std::wstring& text,
                                                         BRxExternalAdjustor** adjustor) {
  if (!entry || !adjustor) return E_INVALIDARG;
  *adjustor = nullptr;
  for (BRxEntry::AdjustorPosition at = entry->GetFirstAdjustorPosition(); at;) {
    BRxExternalAdjustor* candidate = entry->GetNextAdjustor(at);
    if (candidate && candidate->Name().find(text) != std::wstring::npos) {
      *adjustor = candidate;
      break;
    }
  }
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::GetOwnerClientNodeResources(CQzClientNodeResources** resources) const {
  if (!resources) return E_INVALIDARG;
  *resources = nullptr;
  QZ_RETURN_IF_NULL(m_panes, E_FAIL);
  if (FAILED(m_panes->GetClientNodeResources(resources)) || !*resources) return E_FAIL;
  return S_OK;
}

BRxExternalAdjustor* CQzBrowserNodeDefinition::FindAdjustorByName(const std::wstring& name) const {
  if (!IsDefinitionValid()) return nullptr;
  if (BRxEntry* entry = Entry()) {
    for (BRxEntry::Slot slot : {BRxEntry::Slot::Icon, BRxEntry::Slot::StateIcon, BRxEntry::Slot::OpenIcon})
      if (entry->GetAdjustor(slot) == name)
        if (BRxExternalAdjustor* adjustor = entry->SlotAdjustor(slot)) return adjustor;
    // The entry's external adjustors are the global ones of their names.
    return BRxExternalAdjustor::FromName(name);
  }
  CQzClientNodeResources* resources = nullptr;
  if (FAILED(GetOwnerClientNodeResources(&resources)) || !resources->IsResourceNameActive(name)) return nullptr;
  return BRxExternalAdjustor::FromName(name);
}

// Tool tips.

HRESULT CQzBrowserNodeDefinition::ToolTipBody(int kind, BSTR* tip) {
  QZ_CHECK_OUT(tip);
  BRxEntry* entry = IsDefinitionValid() ? Entry() : nullptr;
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetEntryContextPath(entry, &path));
  const BRxContext context(path);
  const std::wstring shown = kToolTips[kind].shown(*entry, context);
  return NewBstr(shown, tip);
}

HRESULT CQzBrowserNodeDefinition::PutToolTipBody(int kind, BSTR tip) {
  BRxEntry* entry = IsDefinitionValid() ? Entry() : nullptr;
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  const ToolTipKind& tool = kToolTips[kind];
  const std::wstring text = Text(tip);
  BRxExternalAdjustor* adjustor = nullptr;
  QZ_RETURN_IF_FAILED(FindAdjustorContaining(entry, tool.suffix, &adjustor));
  if (adjustor) {
    tool.set(*adjustor, text);
    return S_OK;
  }
  CQzClientNodeResources* resources = nullptr;
  QZ_RETURN_IF_FAILED(GetOwnerClientNodeResources(&resources));
  std::wstring name;
  QZ_RETURN_IF_FAILED(BuildAdjustorName(entry, &name));
  const std::wstring* texts[3] = {};
  texts[kind] = &text;
  QZ_RETURN_IF_FAILED(resources->CreateClientExternalAdjustor(name + tool.suffix, &adjustor, std::wstring(), {},
                                                              texts[0], texts[1], texts[2]));
  if (tool.get(*adjustor) != text) tool.set(*adjustor, text);
  return entry->AddExternalAdjustor(adjustor) ? S_OK : E_FAIL;
}

std::wstring& CQzClientBrowserNodeDefinition::StoredToolTip(int kind) {
  std::wstring* fields[] = {&m_toolTip, &m_stateToolTip, &m_secondStateToolTip};
  return *fields[kind];
}

HRESULT CQzClientBrowserNodeDefinition::ClientToolTip(int kind, BSTR* tip) {
  if (Entry()) return ToolTipBody(kind, tip);
  QZ_CHECK_OUT(tip);
  if (!IsDefinitionValid()) return E_FAIL;
  const std::wstring& stored = StoredToolTip(kind);
  return NewBstr(stored == kQzNoTooltipText ? std::wstring() : stored, tip);
}

HRESULT CQzClientBrowserNodeDefinition::PutClientToolTip(int kind, BSTR tip) {
  if (Entry()) return PutToolTipBody(kind, tip);
  if (!IsDefinitionValid()) return E_FAIL;
  StoredToolTip(kind) = Text(tip);
  return S_OK;
}

// Colours and font style.

HRESULT CQzBrowserNodeDefinition::ApplyEntryAppearance(BRxEntry* entry, ULONG mask, const COLORREF* foreground,
                                                       const COLORREF* background, const ULONG* fontStyle) {
  if (!entry) return E_INVALIDARG;
  CQzClientNodeResources* resources = nullptr;
  QZ_RETURN_IF_FAILED(GetOwnerClientNodeResources(&resources));
  std::wstring prefix;
  QZ_RETURN_IF_FAILED(BuildAdjustorName(entry, &prefix));
  const COLORREF color = QzDefaultAdjustorColor();
  for (const LookKind& look : kLooks) {
    if (!(mask & look.bit)) continue;
    // The value given, or null; and the kind's default.
    const COLORREF* given = look.bit == 1 ? background : foreground;
    const bool isFont = look.bit == 4;
    const bool hasValue = isFont ? fontStyle != nullptr : given != nullptr;
    const ULONG value = isFont ? (fontStyle ? *fontStyle : 0) : (given ? *given : color);
    const ULONG byDefault = isFont ? 0 : color;
    auto read = [&](const BRxExternalAdjustor* a) -> ULONG {
      return look.bit == 1 ? a->GetBackgroundColor() : look.bit == 2 ? a->GetForegroundColor() : a->GetFontStyle();
    };
    auto write = [&](BRxExternalAdjustor* a) {
      if (look.bit == 1) a->SetBackgroundColor(value);
      else if (look.bit == 2) a->SetForegroundColor(value);
      else a->SetFontStyle(value);
    };
    BRxExternalAdjustor* adjustor = nullptr;
    QZ_RETURN_IF_FAILED(FindAdjustorContaining(entry, look.suffix, &adjustor));
    if (adjustor) {
      write(adjustor);
      entry->SetModified();
      continue;
    }
    if (!hasValue) {
      if (isFont) return S_OK;
      continue;
    }
    QZ_RETURN_IF_FAILED(resources->CreateClientExternalAdjustor(prefix + look.suffix, &adjustor, std::wstring(), {},
                                                                nullptr, nullptr, nullptr));
    if (read(adjustor) != value || value == byDefault) write(adjustor);
    if (!entry->AddExternalAdjustor(adjustor)) return E_FAIL;
  }
  return S_OK;
}

// Icon resources.

std::wstring& CQzBrowserNodeDefinition::IconNameField(IconSlot slot) {
  switch (slot) {
    case IconSlot::StateIcon:
      return m_stateIconName;
    case IconSlot::OpenIcon:
      return m_openIconName;
    case IconSlot::Icon:
      break;
  }
  return m_iconName;
}

HRESULT CQzBrowserNodeDefinition::GetIconResourceByName(const std::wstring& name, IDispatch** resource) {
  if (!resource) return E_INVALIDARG;
  if (!IsDefinitionValid()) return E_FAIL;
  *resource = nullptr;
  if (!FindAdjustorByName(name)) return S_OK;
  CQzClientNodeResources* resources = nullptr;
  QZ_RETURN_IF_FAILED(GetOwnerClientNodeResources(&resources));
  return resources->QueryNodeResource(name, IID_ClientNodeResource, reinterpret_cast<void**>(resource));
}

HRESULT CQzBrowserNodeDefinition::SetIconResource(std::wstring& name, IconSlot slot, IDispatch* resource) {
  name.clear();
  BRxExternalAdjustor* adjustor = nullptr;
  if (resource) {
    CQzClientNodeResource* given = CQzClientNodeResource::FromUnknown(resource);
    QZ_RETURN_IF_NULL(given, E_FAIL);
    QZ_RETURN_IF_FAILED(given->GetResourceAdjustor(&adjustor));
    QZ_RETURN_IF_NULL(adjustor, E_FAIL);
    name = adjustor->Name();
  }
  BRxEntry* entry = Entry();
  switch (slot) {
    case IconSlot::Icon:
      if (entry) entry->SetIconAdjustor(adjustor, true);
      break;
    case IconSlot::StateIcon:
      if (adjustor) adjustor->ShareIconAsStateIcon();
      if (entry) entry->SetStateIconAdjustor(adjustor, true);
      break;
    case IconSlot::OpenIcon:
      if (adjustor) adjustor->ShareIconAsOpenIcon();
      if (entry) entry->SetOpenIconAdjustor(adjustor, true);
      break;
  }
  FWxSceneDoc* scene = m_panes ? m_panes->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  scene->UpdateViews();
  return S_OK;
}

HRESULT CQzClientBrowserNodeDefinition::put_IconResource(IDispatch* resource) {
  if (!resource) return E_INVALIDARG;
  return PutIconResourceBody(IconSlot::Icon, resource);
}

// The entry's icon adjustor may have changed since the definition last looked.
HRESULT CQzClientBrowserNodeDefinition::get_IconResource(IDispatch** resource) {
  if (BRxEntry* entry = Entry(); entry && entry->SlotAdjustor(BRxEntry::Slot::Icon) &&
                                 entry->GetIconAdjustor() != m_iconName)
    m_iconName = entry->GetIconAdjustor();
  return IconResourceBody(IconSlot::Icon, resource);
}

// Icon pictures.

HRESULT CQzBrowserNodeDefinition::IconPictureBody(BRxEntry::Slot slot, IDispatch** picture) {
  if (!picture) return E_FAIL;
  *picture = nullptr;
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetEntryContextPath(entry, &path));
  const BRxContext context(path);
  const ULONG index = slot == BRxEntry::Slot::OpenIcon    ? entry->GetOpenIcon(context)
                      : slot == BRxEntry::Slot::StateIcon ? entry->GetStateIcon(context)
                                                          : entry->GetIcon(context);
  return QzCreatePictureFromIcon(index, IID_IPictureDisp, reinterpret_cast<void**>(picture));
}
