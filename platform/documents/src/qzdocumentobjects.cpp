// The document-level objects a document hands out, made through the registered private factory.
#include "qzapidocument.h"

#include <new>
#include <string>
#include <utility>

#include "fwxdocsubtype.h"
#include "qzcontrol.h"
#include "qzplainobject.h"
#include "qzfilerefutil.h"
#include "qzpandelipvtfactory.h"
#include "ufrxrep.h"

namespace {

// The held member, made by make(factory, &member) on first request; one more reference handed out.
template <class I, class Make>
HRESULT HeldMember(I*& member, I** out, Make&& make) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // A failed attempt leaves the member null, so the next request tries again instead of repeating
  // a stored failure.
  if (!member) {
    _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
    if (!factory) return E_FAIL;
    I* made = nullptr;
    const HRESULT hr = make(factory, &made);
    if (FAILED(hr)) return hr;
    // Success without an object is treated as a failure; otherwise the AddRef below would go
    // through a null pointer.
    if (!made) return E_FAIL;
    // The reference that came from make stays with the member, and the AddRef below is the
    // caller's. After the first request there are two: one dropped by ReleaseHeldObjects, one by
    // the client.
    member = made;
  }
  member->AddRef();
  *out = member;
  return S_OK;
}

template <class I>
void ReleaseMember(I*& member) {
  // The member is emptied before the release, so code that runs during the release and comes back
  // here finds null and does not release twice.
  if (I* held = std::exchange(member, nullptr)) held->Release();
}

}  // namespace

// Drops the document's own references; clients that still hold an object keep theirs. Each member
// is null afterwards, so a second call does nothing, and a getter called later would make a new
// object.
void CQzApiDocument::ReleaseHeldObjects() {
  ReleaseMember(m_highlightSets);
  ReleaseMember(m_selectSet);
  ReleaseMember(m_visibility);
  ReleaseMember(m_subType);
  ReleaseMember(m_printManager);
  ReleaseMember(m_assets);
  ReleaseMember(m_documentEvents);
  ReleaseMember(m_browserPanes);
  ReleaseMember(m_displaySettings);
  ReleaseMember(m_modelingSettings);
  ReleaseMember(m_sketchSettings);
  ReleaseMember(m_sketch3DSettings);
  ReleaseMember(m_flatPatternSettings);
  ReleaseMember(m_selectionPreferences);
  // Each entry owns a reference to its companion, but the object used as key is not released here.
  // The map is cleared after the loop so that no released pointer stays in it.
  for (auto& [object, companion] : m_companions) companion->Release();
  m_companions.clear();
}

HRESULT CQzApiDocument::get_HighlightSets(HighlightSets** sets) {
  return HeldMember(m_highlightSets, sets, [this](_IQzPandeliPvtFactory* factory, HighlightSets** made) {
    // The lambda runs inside HeldMember before it returns, so capturing this is enough. The set is
    // made over the document's controlling unknown, while several objects below are made over its
    // object support member.
    return factory->CreateHighlightSets(ControllingUnknown(), made);
  });
}

// Not held: the set ends (and leaves the document) when the client lets go of it.
HRESULT CQzApiDocument::CreateHighlightSet(HighlightSet** set) {
  if (!set) return E_INVALIDARG;
  *set = nullptr;
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  if (!factory) return E_FAIL;
  // Each call makes another set, and the reference goes straight to the caller.
  return factory->CreateHighlightSet(ControllingUnknown(), set);
}

HRESULT CQzApiDocument::get_SelectSet(SelectSet** set) {
  return HeldMember(m_selectSet, set, [this](_IQzPandeliPvtFactory* factory, SelectSet** made) {
    return factory->CreateSelectSet(ControllingUnknown(), made);
  });
}

HRESULT CQzApiDocument::get_ObjectVisibility(ObjectVisibility** visibility) {
  return HeldMember(m_visibility, visibility, [this](_IQzPandeliPvtFactory* factory, ObjectVisibility** made) {
    // This factory method takes an interface id and an untyped out pointer, hence the cast; the id
    // must name the same interface as the type of made.
    return factory->CreateObjectVisibility(&m_documentSupport, IID_ObjectVisibility, reinterpret_cast<void**>(made));
  });
}

HRESULT CQzApiDocument::get_DocumentSubType(DocumentSubType** subType) {
  return HeldMember(m_subType, subType, [this](_IQzPandeliPvtFactory* factory, DocumentSubType** made) {
    // The scene document's sub type; a document made over a representation of its own (tests)
    // takes the one of its representation's type.
    FWxDocSubType* type = FWxDocSubType::Of(m_scene);
    // The fallback needs both a scene and a representation. Without a scene the type stays as Of
    // returned it, and it is passed to the factory even when null.
    if (!type && m_scene && m_rep) type = FWxDocSubType::ForDocumentType(m_rep->DocumentType());
    return factory->CreateDocSubType(type, made);
  });
}

HRESULT CQzApiDocument::get_PrintManager(PrintManager** manager) {
  return HeldMember(m_printManager, manager, [this](_IQzPandeliPvtFactory* factory, PrintManager** made) {
    // The print manager is made from the scene document itself, not from one of this object's COM
    // interfaces.
    return factory->CreatePrintManager(m_scene, made);
  });
}

HRESULT CQzApiDocument::get_DocumentEvents(DocumentEventsObject** events) {
  return HeldMember(m_documentEvents, events, [this](_IQzPandeliPvtFactory* factory, DocumentEventsObject** made) {
    // The factory delivers a plain IUnknown, so the wanted interface is queried from it. Releasing
    // the interim pointer leaves one reference, the one HeldMember keeps. If the query fails, that
    // release gives up the object and its error is returned, so nothing is held.
    IUnknown* unknown = nullptr;
    HRESULT hr = factory->CreateDocumentEvents(&m_documentSupport, &unknown);
    if (FAILED(hr)) return hr;
    if (!unknown) return E_FAIL;
    hr = unknown->QueryInterface(IID_DocumentEventsObject, reinterpret_cast<void**>(made));
    unknown->Release();
    return hr;
  });
}

HRESULT CQzApiDocument::get_BrowserPanes(BrowserPanes** panes) {
  return HeldMember(m_browserPanes, panes, [this](_IQzPandeliPvtFactory* factory, BrowserPanes** made) {
    return factory->CreateBrowserPanes(&m_documentSupport, made);
  });
}

HRESULT CQzApiDocument::get_ModelingSettings(ModelingSettings** settings) {
  return HeldMember(m_modelingSettings, settings, [this](_IQzPandeliPvtFactory* factory, ModelingSettings** made) {
    return factory->CreateModelingSettings(&m_documentSupport, IID_ModelingSettings, reinterpret_cast<void**>(made));
  });
}

HRESULT CQzApiDocument::get_DisplaySettings(DisplaySettings** settings) {
  return HeldMember(m_displaySettings, settings, [this](_IQzPandeliPvtFactory* factory, DisplaySettings** made) {
    return factory->CreateDisplaySettings(&m_documentSupport, IID_DisplaySettings, reinterpret_cast<void**>(made));
  });
}

HRESULT CQzApiDocument::get_SketchSettings(SketchSettings** settings) {
  return HeldMember(m_sketchSettings, settings, [this](_IQzPandeliPvtFactory* factory, SketchSettings** made) {
    return factory->CreateSketchSettings(&m_documentSupport, IID_SketchSettings, reinterpret_cast<void**>(made));
  });
}

HRESULT CQzApiDocument::get_Sketch3DSettings(Sketch3DSettings** settings) {
  return HeldMember(m_sketch3DSettings, settings, [this](_IQzPandeliPvtFactory* factory, Sketch3DSettings** made) {
    return factory->CreateSketch3DSettings(&m_documentSupport, IID_Sketch3DSettings, reinterpret_cast<void**>(made));
  });
}

HRESULT CQzApiDocument::get_FlatPatternSettings(FlatPatternSettings** settings) {
  return HeldMember(m_flatPatternSettings, settings, [this](_IQzPandeliPvtFactory* factory, FlatPatternSettings** made) {
    return factory->CreateFlatPatternSettings(&m_documentSupport, IID_FlatPatternSettings,
                                              reinterpret_cast<void**>(made));
  });
}

// Made over the document's object support, as the select set.
HRESULT CQzApiDocument::get_SelectionPreferences(SelectionPreferences** preferences) {
  return HeldMember(m_selectionPreferences, preferences,
                    [this](_IQzPandeliPvtFactory* factory, SelectionPreferences** made) {
                      // The caller's pointer is filled by HeldMember; made is the local pointer
                      // the new object arrives in.
                      return factory->CreateSelectionPreferences(ControllingUnknown(), made);
                    });
}

HRESULT CQzApiDocument::GetAssets(Assets** assets) {
  return HeldMember(m_assets, assets, [this](_IQzPandeliPvtFactory* factory, Assets** made) {
    return factory->CreateAssets(&m_documentSupport, IID_Assets, reinterpret_cast<void**>(made));
  });
}

HRESULT CQzApiDocument::GetTypedAssets(LONG type, AssetsEnumerator** assets) {
  if (!assets) return E_INVALIDARG;
  *assets = nullptr;
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  // The factory is looked up before the type is judged, so an unknown type gives E_FAIL without a
  // factory and E_INVALIDARG with one.
  if (!factory) return E_FAIL;
  IUnknown* self = ControllingUnknown();
  // The number selects the factory call: 99073 gives the appearance assets, 99074 the material
  // assets and 99075 the physical ones. These enumerators are not held, so each call asks the
  // factory again.
  switch (type) {
    case 99073: return factory->GetDocumentAppearanceAssets(self, assets);
    case 99074: return factory->GetDocumentMaterialAssets(self, assets);
    case 99075: return factory->GetDocumentPhysicalAssets(self, assets);
    default: return E_INVALIDARG;
  }
}

HRESULT CQzApiDocument::GetActiveAsset(bool appearance, Asset** asset) {
  if (!asset) return E_INVALIDARG;
  *asset = nullptr;
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  if (!factory) return E_FAIL;
  // The factory call wants this answer as well; the getter has no way to return it and drops it.
  bool followsMaterial = false;
  return factory->GetPartActiveAsset(ControllingUnknown(), appearance, asset, &followsMaterial);
}

HRESULT CQzApiDocument::SetActiveAsset(bool appearance, Asset* asset) {
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  if (!factory) return E_FAIL;
  // The asset is passed on unchecked, so how null is treated is decided by the factory.
  return factory->SetPartActiveAsset(ControllingUnknown(), appearance, asset);
}

IUnknown* CQzAssyDocument::ExtraFace(REFIID riid) {
  // As for the other document faces, the pointer comes back without a reference, and null means
  // the interface is not one this class adds.
  return riid == IID_AssemblyDocument ? static_cast<AssemblyDocument*>(&m_assembly) : nullptr;
}

IUnknown* CQzPartDocument::ExtraFace(REFIID riid) {
  return riid == IID_PartDocument ? static_cast<PartDocument*>(&m_part) : nullptr;
}

// The event is recorded in m_forwarded, not sent to any sink. The document argument is ignored,
// and a null context or code is accepted.
HRESULT CQzAssyDocument::FireAssemblyEvent(DISPID dispid, Document*, IDispatch* object, EventTimingEnum timing,
                                           NameValueMap* context, HandlingCodeEnum* code) {
  // Just the presence of the object is noted, so the record holds no reference to it. The code is
  // the one passed in, taken before it may be replaced below; -1 stands for no code pointer.
  ForwardedEvent event{dispid, timing, object != nullptr, {}, code ? static_cast<LONG>(*code) : -1};
  LONG count = 0;
  if (context && SUCCEEDED(context->get_Count(&count))) {
    // The map counts from 1: with a count of 3 the names 1, 2 and 3 are read.
    for (LONG i = 1; i <= count; ++i) {
      BSTR name = nullptr;
      // A null name is recorded as an empty string, while a failed read adds nothing, so the list
      // can be shorter than the count.
      if (SUCCEEDED(context->get_Name(i, &name))) event.contextNames.emplace_back(name ? name : L"");
      // SysFreeString accepts null, so this is also right when get_Name failed and left the name
      // empty.
      SysFreeString(name);
    }
  }
  m_forwarded.push_back(std::move(event));
  // A forwardedEventCode of 0 means "leave the caller's code alone".
  if (code && forwardedEventCode) *code = static_cast<HandlingCodeEnum>(forwardedEventCode);
  return S_OK;
}

HRESULT CQzAssyDocument::GetAssemblySolver(ULONG solveContext, NameValueMap*, REFIID riid, void** solver) {
  if (!solver) return E_INVALIDARG;
  *solver = nullptr;
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzAssyDocument::GetAssemblySolver", &code)) return code ? code : E_FAIL;
  // One solver is kept, for one solve context. Two requests with context 1 share a solver; a
  // request with context 2 then releases it and makes another.
  if (m_solver && m_solveContext != solveContext) ReleaseAssemblySolver();
  if (!m_solver) {
    auto* made = new (std::nothrow) QzPlainObject<IDispatch>("documents.solvers", "AssemblySolver");
    if (!made) return E_OUTOFMEMORY;
    // This query takes the reference that m_solver holds. If it fails, no reference exists that
    // could end the object, so it is deleted directly.
    HRESULT hr = made->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_solver));
    if (FAILED(hr)) {
      delete made;
      return hr;
    }
    m_solveContext = solveContext;
    QzControl::Log("documents", "GetAssemblySolver " + std::to_string(solveContext) + " made");
  }
  // The caller gets a reference of its own. An unsupported interface id fails here, but the solver
  // stays for the next request.
  return m_solver->QueryInterface(riid, solver);
}

void CQzAssyDocument::ReleaseAssemblySolver() {
  if (!m_solver) return;
  QzControl::Log("documents", "ReleaseAssemblySolver " + std::to_string(m_solveContext));
  // The members are reset before the release, so a call that comes back during it sees no solver.
  // The log entry above needs the context and therefore comes earlier.
  IDispatch* solver = m_solver;
  m_solver = nullptr;
  m_solveContext = 0;
  solver->Release();
}
