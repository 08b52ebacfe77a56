/*
 * Serves one document's visual style over COM. A getter has ReadSceneOptions fetch the document's
 * scene options and turns one value of them into the public form. A put fetches its own copy,
 * answers S_OK when the wanted value is already there, and otherwise changes that one setting and
 * hands the whole copy back. The plain flags and shadow bits are stamped out by two macros over
 * GetFlag and PutFlag, while colours, table-mapped numbers and the packed ray-tracing word have
 * their own bodies. No scene option is kept between calls; the ground-plane child is the one thing
 * cached here.
 */
#include "qzdisplaysettings.h"

#include <fbxsceneoptions.h>
#include <qzcolor.h>
#include <qzfilerefutil.h>
#include <smxraytracingutil.h>

#include "apiresult.h"
#include "qzdisplayoptions.h"
#include "qzgroundplanesettings.h"
#include "qzoptionpattern.h"

#include <new>
#include <utility>

using QzOptions::AnswerBool;
using QzOptions::Truth;

namespace {

// The rows that read one truth value of the options and change it in place.
using FlagGet = bool (*)(const FBxSceneOptions&);
using FlagSet = void (*)(FBxSceneOptions&, bool);

// All sixteen low bits set, 65535. The getter compares the whole number with this, so any other
// pattern counts as not solid.
constexpr ULONG kSolidPattern = 0xFFFF;
// The low ten bits set, 1023: what a put of false writes in place of the solid pattern.
constexpr ULONG kDashedPattern = 0x03FF;

}  // namespace

CQzDisplaySettings::CQzDisplaySettings(_IQzTalmarisDocumentSupport* document)
    : CQzDocumentSettings(document, document) {}

// The member is emptied before the Release, so nothing that runs during the Release can find the
// old pointer in it. A client that still holds the child keeps it alive through its own reference.
CQzDisplaySettings::~CQzDisplaySettings() {
  if (GroundPlaneSettings* child = std::exchange(m_groundPlane, nullptr)) child->Release();
}

namespace {

using QzDocSettings::ReadSceneOptions;

// The null test comes before the document is read. The result of AnswerBool is passed on as the
// result of the read.
HRESULT GetFlag(const char* name, _IQzTalmarisDocumentSupport* document, FlagGet get, VARIANT_BOOL* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  return ReadSceneOptions(name, document, [&](const FBxSceneOptions& o) { return AnswerBool(get(o), out); });
}

// Scene options; equal gives S_OK; else the changed copy is applied.
HRESULT PutFlag(const char* name, _IQzTalmarisDocumentSupport* document, FlagGet get, FlagSet set,
                VARIANT_BOOL value) {
  return ApiBody(name, [&]() -> HRESULT {
    FBxSceneOptions options;
    QZ_RETURN_IF_FAILED(QzDocSettings::GetDocumentSceneOptions(document, options));
    const bool wanted = Truth(value);
    // Both sides are plain bools here, so the compare does not depend on which nonzero number the
    // caller passed for true. Equal values leave without an apply.
    if (get(options) == wanted) return S_OK;
    set(options, wanted);
    return QzDocSettings::ApplySceneOptions(document, options);
  });
}

bool ShadowBit(const FBxSceneOptions& o, ULONG bit) { return (o.ShadowType() & bit) != 0; }
// With a shadow type of 5 (bits 4 and 1), turning bit 8 on gives 5 \| 8 = 13, and turning bit 4
// off gives 5 & ~4 = 1.
void SetShadowBit(FBxSceneOptions& o, ULONG bit, bool on) {
  o.ShadowType(on ? (o.ShadowType() | bit) : (o.ShadowType() & ~bit));
}

}  // namespace

// Property names the COM method pair; Name is the options accessor, which reads without an
// argument and writes with one. The lambdas must stay without captures, because FlagGet and
// FlagSet are plain function pointers.
#define QZ_SCENE_FLAG(Property, Name)                                                                         \
  HRESULT CQzDisplaySettings::get_##Property(VARIANT_BOOL* Result) {                                        \
    return GetFlag("DisplaySettings." #Property, DocumentSupport(),                                        \
                   [](const FBxSceneOptions& o) { return o.Name(); }, Result);                              \
  }                                                                                                         \
  HRESULT CQzDisplaySettings::put_##Property(VARIANT_BOOL Value) {                                          \
    return PutFlag("DisplaySettings." #Property, DocumentSupport(),                                        \
                   [](const FBxSceneOptions& o) { return o.Name(); },                                       \
                   [](FBxSceneOptions& o, bool v) { o.Name(v); }, Value);                                   \
  }

QZ_SCENE_FLAG(EnabledDepthDimming, EnabledDepthDimming)
QZ_SCENE_FLAG(EnabledSilhouettes, EnabledSilhouettes)
QZ_SCENE_FLAG(EnabledGroundPlane, EnabledGroundPlane)
QZ_SCENE_FLAG(EnabledGroundReflection, EnabledGroundReflection)
QZ_SCENE_FLAG(TexturesOnOff, TexturesOnOff)
#undef QZ_SCENE_FLAG

#define QZ_SHADOW_BIT(Bit)                                                                                     \
  HRESULT CQzDisplaySettings::get_ShadowTypeBit##Bit(VARIANT_BOOL* Result) {                                 \
    return GetFlag("DisplaySettings.ShadowTypeBit" #Bit, DocumentSupport(),                                 \
                   [](const FBxSceneOptions& o) { return ShadowBit(o, Bit); }, Result);                      \
  }                                                                                                          \
  HRESULT CQzDisplaySettings::put_ShadowTypeBit##Bit(VARIANT_BOOL Value) {                                   \
    return PutFlag("DisplaySettings.ShadowTypeBit" #Bit, DocumentSupport(),                                 \
                   [](const FBxSceneOptions& o) { return ShadowBit(o, Bit); },                               \
                   [](FBxSceneOptions& o, bool v) { SetShadowBit(o, Bit, v); }, Value);                      \
  }

QZ_SHADOW_BIT(8)
QZ_SHADOW_BIT(1)
QZ_SHADOW_BIT(4)
#undef QZ_SHADOW_BIT

HRESULT CQzDisplaySettings::get_UseLumivexForRealistic(VARIANT_BOOL* Result) {
  return GetFlag("DisplaySettings.UseLumivexForRealistic", DocumentSupport(),
                 [](const FBxSceneOptions& o) { return SMxRayTracingUtil::GetUseLumivexForRealistic(o.UseLumivex()); },
                 Result);
}
HRESULT CQzDisplaySettings::put_UseLumivexForRealistic(VARIANT_BOOL Value) {
  // The new word is built from the current one, since the ray-tracing quality lives in the same
  // UseLumivex value and has to survive this put.
  return PutFlag(
      "DisplaySettings.UseLumivexForRealistic", DocumentSupport(),
      [](const FBxSceneOptions& o) { return SMxRayTracingUtil::GetUseLumivexForRealistic(o.UseLumivex()); },
      [](FBxSceneOptions& o, bool v) { o.UseLumivex(SMxRayTracingUtil::SetUseLumivexForRealistic(o.UseLumivex(), v)); },
      Value);
}

HRESULT CQzDisplaySettings::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzDisplaySettings::get_Parent(IDispatch** Result) { return ParentAsDispatch(Result); }

HRESULT CQzDisplaySettings::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kDisplaySettingsObject;
  return S_OK;
}

HRESULT CQzDisplaySettings::get_EdgeColor(Color** Result) {
  QZ_CHECK_OUT(Result);
  return ReadSceneOptions("DisplaySettings.EdgeColor", DocumentSupport(), [&](const FBxSceneOptions& o) -> HRESULT {
    // Nothing is written on this path, so the null the caller sees must already be in Result
    // before the read starts.
    if (o.UsePartColorForEdge()) return S_OK;
    return NewQzColor(o.EdgeColor(), Result);
  });
}

HRESULT CQzDisplaySettings::put_EdgeColor(Color* Value) {
  return ApiBody("DisplaySettings.EdgeColor", [&]() -> HRESULT {
    FBxSceneOptions options;
    QZ_RETURN_IF_FAILED(SceneOptions(options));
    // The user interface first: without it even an unchanged colour is refused.
    _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
    QZ_RETURN_IF_NULL(ui, E_FAIL);
    if (!Value) {
      // Null asks for the part colour. The explicit edge colour in the options is left as it was;
      // only the switch changes.
      if (options.UsePartColorForEdge()) return S_OK;
      options.UsePartColorForEdge(true);
      return ui->ApplySceneOptions(DocumentSupport(), options);
    }
    GRxColor color;
    // An opacity the options cannot keep would make them unreadable, every other setting too.
    QZ_RETURN_IF_FAILED(StoredColorToGRxColor(Value, &color));
    // An equal colour while the part colour is used still goes: it switches to the explicit one.
    if (color == options.EdgeColor() && !options.UsePartColorForEdge()) return S_OK;
    options.EdgeColor(color);
    // Both values have to change together: get_EdgeColor tests the switch first and would go on
    // answering null if only the colour were stored.
    options.UsePartColorForEdge(false);
    return ui->ApplySceneOptions(DocumentSupport(), options);
  });
}
HRESULT CQzDisplaySettings::putref_EdgeColor(Color* Value) { return put_EdgeColor(Value); }

// Made on first request around the document and this object, kept with the cache's reference (its
// first); the out value is not cleared before.
HRESULT CQzDisplaySettings::get_GroundPlaneSettings(GroundPlaneSettings** Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  if (!m_groundPlane) {
    auto* child = new (std::nothrow) CQzGroundPlaneSettings(DocumentSupport(), this);
    QZ_RETURN_IF_NULL(child, E_OUTOFMEMORY);
    // The interface pointer lands directly in the member, and the reference taken with it is the
    // one the destructor releases.
    const HRESULT hr = child->ExternalQueryInterface(IID_GroundPlaneSettings, reinterpret_cast<void**>(&m_groundPlane));
    if (FAILED(hr)) {
      // No reference was gained, so the child is deleted rather than released. The member goes
      // back to null so that the next call tries again and the destructor has nothing to release.
      m_groundPlane = nullptr;
      delete child;
      return hr;
    }
  }
  // A second query gives the caller a reference of its own, apart from the cached one. After a
  // successful first call the child therefore carries both.
  return m_groundPlane->QueryInterface(IID_GroundPlaneSettings, reinterpret_cast<void**>(Result));
}

HRESULT CQzDisplaySettings::get_HiddenEdgeDimmingPercent(LONG* Result) {
  QZ_CHECK_OUT(Result);
  return ReadSceneOptions("DisplaySettings.HiddenEdgeDimmingPercent", DocumentSupport(), [&](const FBxSceneOptions& o) {
    *Result = o.GetHiddenEdgeDimmingPercent();
    return S_OK;
  });
}
HRESULT CQzDisplaySettings::put_HiddenEdgeDimmingPercent(LONG Value) {
  // Both ends are allowed: 0 and 100 pass, -1 and 101 are refused.
  if (Value < 0 || Value > 100) return E_INVALIDARG;
  return ApiBody("DisplaySettings.HiddenEdgeDimmingPercent", [&]() -> HRESULT {
    FBxSceneOptions options;
    QZ_RETURN_IF_FAILED(SceneOptions(options));
    if (options.GetHiddenEdgeDimmingPercent() == Value) return S_OK;
    options.SetHiddenEdgeDimmingPercent(Value);
    return Apply(options);
  });
}

namespace {

// A put over a mapped value: the own getter first (its failure is the answer; equal is S_OK), then
// a fresh read, the table (E_INVALIDARG outside it), the change and the apply.
template <size_t N, class Get, class Set>
HRESULT PutMappedThroughGetter(const char* name, _IQzTalmarisDocumentSupport* document,
                               const QzOptions::EnumPair (&table)[N], LONG value, Get&& get, Set&& set) {
  return ApiBody(name, [&]() -> HRESULT {
    LONG current = 0;
    QZ_RETURN_IF_FAILED(get(&current));
    // This compares public numbers, before the table is consulted for the new value. The getter
    // answers only numbers from the table, so an unknown value cannot match here and goes on to be
    // refused below.
    if (current == value) return S_OK;
    FBxSceneOptions options;
    // The getter gave back just one number, so the full options are read again to have a copy that
    // can be changed and applied.
    QZ_RETURN_IF_FAILED(QzDocSettings::GetDocumentSceneOptions(document, options));
    ULONG mapped = 0;
    // The mapping comes before the change, so a refused value leaves the document as it was.
    QZ_RETURN_IF_FAILED(QzOptions::ToFramework(table, value, &mapped));
    set(options, mapped);
    return QzDocSettings::ApplySceneOptions(document, options);
  });
}

}  // namespace

HRESULT CQzDisplaySettings::get_RenderingMode(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("DisplaySettings.RenderingMode", DocumentSupport(), [&](const FBxSceneOptions& o) {
    return QzOptions::ToPublic(QzOptions::kRenderingModes, o.GetRenderingMode(), Result);
  });
}
HRESULT CQzDisplaySettings::put_RenderingMode(LONG Value) {
  // The getter lambda captures this, which works because PutMappedThroughGetter takes its
  // callables as template parameters and not as function pointers.
  return PutMappedThroughGetter(
      "DisplaySettings.RenderingMode", DocumentSupport(), QzOptions::kRenderingModes, Value,
      [this](LONG* v) { return get_RenderingMode(v); },
      [](FBxSceneOptions& o, ULONG m) { o.SetRenderingMode(m); });
}

HRESULT CQzDisplaySettings::get_ProjectionType(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("DisplaySettings.ProjectionType", DocumentSupport(), [&](const FBxSceneOptions& o) {
    return QzOptions::ToPublic(QzOptions::kProjectionTypes, o.GetProjectionType(), Result);
  });
}
HRESULT CQzDisplaySettings::put_ProjectionType(LONG Value) {
  return PutMappedThroughGetter(
      "DisplaySettings.ProjectionType", DocumentSupport(), QzOptions::kProjectionTypes, Value,
      [this](LONG* v) { return get_ProjectionType(v); },
      [](FBxSceneOptions& o, ULONG m) { o.SetProjectionType(m); });
}

HRESULT CQzDisplaySettings::get_SolidHiddenLines(VARIANT_BOOL* Result) {
  return GetFlag("DisplaySettings.SolidHiddenLines", DocumentSupport(),
                 [](const FBxSceneOptions& o) { return static_cast<ULONG>(o.GetHiddenLinePattern()) == kSolidPattern; },
                 Result);
}
HRESULT CQzDisplaySettings::put_SolidHiddenLines(VARIANT_BOOL Value) {
  return ApiBody("DisplaySettings.SolidHiddenLines", [&]() -> HRESULT {
    VARIANT_BOOL current = VARIANT_FALSE;
    QZ_RETURN_IF_FAILED(get_SolidHiddenLines(&current));
    // The compare is on solid or not solid, not on the pattern itself. With 0x00FF stored, a put
    // of false changes nothing; a put of true writes 0xFFFF, and a later false then writes 0x03FF,
    // not the earlier 0x00FF.
    if (Truth(current) == Truth(Value)) return S_OK;
    FBxSceneOptions options;
    QZ_RETURN_IF_FAILED(SceneOptions(options));
    options.SetHiddenLinePattern(static_cast<int32_t>(Truth(Value) ? kSolidPattern : kDashedPattern));
    return Apply(options);
  });
}

HRESULT CQzDisplaySettings::get_RayTracingQuality(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("DisplaySettings.RayTracingQuality", DocumentSupport(), [&](const FBxSceneOptions& o) {
    // This table has three rows, one public number for each quality, while the put accepts six. A
    // quality set through its other number therefore reads back as the number listed here.
    return QzOptions::ToPublic(QzOptions::kLumivexQualities, SMxRayTracingUtil::GetRayTracingQuality(o.UseLumivex()),
                               Result);
  });
}
HRESULT CQzDisplaySettings::put_RayTracingQuality(LONG Value) {
  return ApiBody("DisplaySettings.RayTracingQuality", [&]() -> HRESULT {
    FBxSceneOptions options;
    QZ_RETURN_IF_FAILED(SceneOptions(options));
    ULONG quality = 0;
    // The value is checked only after the document has been read, so a failed read is answered
    // ahead of a bad value.
    QZ_RETURN_IF_FAILED(QzOptions::ToFramework(QzOptions::kLumivexQualityPuts, Value, &quality));
    // The compare is on the framework quality and does not go through the getter. Either public
    // number of the current quality counts as equal, and a stored quality the getter cannot map
    // does not block the put.
    if (SMxRayTracingUtil::GetRayTracingQuality(options.UseLumivex()) == quality) return S_OK;
    // Despite its name, UseLumivex carries the packed word, so the quality is merged into the
    // current word instead of replacing it.
    options.UseLumivex(SMxRayTracingUtil::SetRayTracingQuality(options.UseLumivex(), quality));
    return Apply(options);
  });
}
