/*
 * Serves the properties of the DisplayOptions COM object by translating between public values and
 * the framework's display preferences. Getters read the live preferences or the visual style
 * inside them and convert the answer. Most puts compare the new value with the current one, return
 * S_OK when nothing would change, and otherwise send a request that starts as a copy of current
 * settings with the changed field laid over it. Inactive and transparent components share one set
 * of helpers, steered by tables of member pointers. The order of owner, range and equality tests
 * differs between puts and decides which error a caller sees, so keep it when editing.
 */
#include "qzdisplayoptions.h"

#include <cmath>

#include <qzcolor.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzlegacydisplayoptions.h"

namespace QzOptions {

// Each pair holds the public number first and the framework's number second. The two orders
// differ, so the mapping cannot be done by subtraction: 0x2204 is two above 0x2202 yet stands for
// framework mode 1, while 0x2203 stands for 2.
const EnumPair kRenderingModes[11] = {{0x2202, 0}, {0x2204, 1}, {0x2203, 2}, {0x2208, 3}, {0x2207, 4}, {0x2205, 5},
                                      {0x2206, 6}, {0x2209, 7}, {0x220A, 8}, {0x220B, 9}, {0x220C, 10}};
const EnumPair kProjectionTypes[3] = {{0x15101, 0}, {0x15102, 1}, {0x15103, 2}};
// The reading table: qualities 0, 1 and 2 are reported as 0x17604, 0x17605 and 0x17606. It must
// stay one-to-one so that a framework value has a single public answer.
const EnumPair kLumivexQualities[3] = {{0x17604, 0}, {0x17605, 1}, {0x17606, 2}};
// The writing table accepts two public numbers for each quality. A put of 0x17601 therefore stores
// 0, and the getter, which uses the table above, then answers 0x17604.
const EnumPair kLumivexQualityPuts[6] = {{0x17601, 0}, {0x17604, 0}, {0x17602, 1},
                                         {0x17605, 1}, {0x17603, 2}, {0x17606, 2}};

// Copies the current settings into a request, so that a put which changes one field sends the rest
// of the copied group as it stands. It must run before the put writes its own field, or the copy
// would overwrite the new value. The transparent-component fields, the inactive override and
// follow flags and the fields sent through PutValueFirst are not copied here.
HRESULT FillDisplayOptionsRequest(FWxDisplayOptionsRequest& request) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  const SMxDisplayPreferences& d = store->GetDisplayPreferences();
  request.chordalDeviationInHalfPixels = d.GetChordalDeviationInHalfPixels();
  request.minShowPartsFrameRate = d.GetMinShowPartsFrameRate();
  request.cameraTransitionTime = d.GetCameraTransitionTime();
  request.reverseZoomDirection = d.GetReverseZoomDirection();
  request.zoomToCursor = d.GetZoomToCursor();
  request.constrainedOrbit = d.GetConstrainedOrbit();
  request.visualStyleFromDoc = d.IsVisualStyleFromDoc();
  request.inactiveComponentShaded = d.EnableInactiveComponentShaded();
  request.inactiveComponentShadedOpqPercent = d.GetInactiveComponentShadedOpqPercent();
  request.inactiveComponentEdgeColor = d.GetInactiveComponentEdgeColor();
  request.inactiveComponentEdges = d.EnableInactiveComponentEdges();
  // The appearance block is built from the whole visual style and then assigned to the request.
  // Puts that change a style value dereference request.appearance without testing it, so they
  // depend on this function having succeeded first.
  FWxDisplayAppearanceData appearance;
  appearance.InitFromVisualStyle(d.GetVisualStyle());
  request.appearance = appearance;
  // The alias preferences come from the store itself, not from its display area, which is why the
  // store pointer is kept here.
  request.alias = store->GetAliasPreferences();
  return S_OK;
}

// The null test on the out pointer comes before the store test, so a null pointer gives
// E_INVALIDARG even when there is no store. The class's own getter forwards here.
HRESULT GetShow3DIndicator(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  SMxDisplayPreferences* d = DisplayPreferences();
  QZ_RETURN_IF_NULL(d, E_FAIL);
  return AnswerBool(d->GetShow3DIndicator(), value);
}

HRESULT GetShow3DIndicatorLabels(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  SMxDisplayPreferences* d = DisplayPreferences();
  QZ_RETURN_IF_NULL(d, E_FAIL);
  return AnswerBool(d->GetShow3DIndicatorLabels(), value);
}

// Writes a display flag that travels in the general options request instead of the display
// request. The caller passes matching member pointers: field is the live flag compared and
// requestField is the request entry written. Both must describe the same setting, since the
// compiler checks only their types.
HRESULT PutGeneralDisplayFlag(const void* owner, bool SMxDisplayPreferences::*field,
                              std::optional<bool> FWxGeneralOptionsRequest::*requestField, VARIANT_BOOL value) {
  return ApiBody("Options.Show3DIndicator", [&]() -> HRESULT {
    const bool on = Truth(value);
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    // Equality is tested before the owner, so putting the value already in force succeeds without
    // the owner test being reached.
    if (Equal(d->*field, on)) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(owner));
    // The request carries this one entry and is not filled first; the other optional entries are
    // left as the request was constructed.
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) { r.*requestField = on; });
  });
}

}  // namespace QzOptions

using namespace QzOptions;

namespace {

// The framework keeps this setting as a bool, so the 0 and 1 here are its two states: the getter
// turns the bool into 0 or 1 before the lookup, and the put turns a mapped 1 back into true.
constexpr EnumPair kConstrainedOrbit[] = {{0x15001, 0}, {0x15002, 1}};

// Validate of a double: in range (NaN never is).
bool InRange(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

// Describes one kind of component, inactive or transparent, as pointers to its preference getters
// and its request fields. The shared helpers below take such a table and apply it with ->* and .*,
// so a rule about edges, colour, opacity or following is written once for both kinds.
struct CQzDisplayOptions::ComponentFields {
  bool (SMxDisplayPreferences::*edges)() const;
  bool (SMxDisplayPreferences::*overrideColor)() const;
  bool (SMxDisplayPreferences::*follow)() const;
  bool (SMxDisplayPreferences::*shaded)() const;
  int32_t (SMxDisplayPreferences::*opacity)() const;
  const GRxColor& (SMxDisplayPreferences::*color)() const;
  std::optional<bool> FWxDisplayOptionsRequest::*requestEdges;
  std::optional<bool> FWxDisplayOptionsRequest::*requestOverride;
  std::optional<bool> FWxDisplayOptionsRequest::*requestFollow;
  std::optional<bool> FWxDisplayOptionsRequest::*requestShaded;
  std::optional<int32_t> FWxDisplayOptionsRequest::*requestOpacity;
  std::optional<GRxColor> FWxDisplayOptionsRequest::*requestColor;
  // The helpers pass this name to ApiBody for every property of the group, so the name tells the
  // component kind apart but not the single property.
  const char* name;
};

// The initialisers are positional and must follow the order of the struct's fields. The four bool
// getters share one type, as do the four bool request fields, so swapping two of them would still
// compile and would read or write the wrong setting.
const CQzDisplayOptions::ComponentFields CQzDisplayOptions::kInactive = {
    &SMxDisplayPreferences::EnableInactiveComponentEdges,
    &SMxDisplayPreferences::EnableInactiveOverrideColor,
    &SMxDisplayPreferences::EnableInactiveFollowComponent,
    &SMxDisplayPreferences::EnableInactiveComponentShaded,
    &SMxDisplayPreferences::GetInactiveComponentShadedOpqPercent,
    &SMxDisplayPreferences::GetInactiveComponentEdgeColor,
    &FWxDisplayOptionsRequest::inactiveComponentEdges,
    &FWxDisplayOptionsRequest::inactiveOverrideColor,
    &FWxDisplayOptionsRequest::inactiveFollowComponent,
    &FWxDisplayOptionsRequest::inactiveComponentShaded,
    &FWxDisplayOptionsRequest::inactiveComponentShadedOpqPercent,
    &FWxDisplayOptionsRequest::inactiveComponentEdgeColor,
    "DisplayOptions.InactiveComponent"};
// The same layout for transparent components. An entry added to the struct needs its counterpart
// in both tables, at the same position.
const CQzDisplayOptions::ComponentFields CQzDisplayOptions::kTransparent = {
    &SMxDisplayPreferences::EnableTransComponentEdges,
    &SMxDisplayPreferences::EnableTransOverrideColor,
    &SMxDisplayPreferences::EnableTransFollowComponent,
    &SMxDisplayPreferences::EnableTransComponentShaded,
    &SMxDisplayPreferences::GetTransComponentShadedOpqPercent,
    &SMxDisplayPreferences::GetTransComponentEdgeColor,
    &FWxDisplayOptionsRequest::transComponentEdges,
    &FWxDisplayOptionsRequest::transOverrideColor,
    &FWxDisplayOptionsRequest::transFollowComponent,
    &FWxDisplayOptionsRequest::transComponentShaded,
    &FWxDisplayOptionsRequest::transComponentShadedOpqPercent,
    &FWxDisplayOptionsRequest::transComponentEdgeColor,
    "DisplayOptions.TransComponent"};

// The application pointer is stored as given and no reference is taken in this constructor. It
// serves the owner tests, the parent property and the two child objects.
CQzDisplayOptions::CQzDisplayOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

// Releases the children that were created on demand; a child that was never asked for is null and
// is skipped.
CQzDisplayOptions::~CQzDisplayOptions() {
  if (m_shaded) {
    // Each child was given the address of this object's m_application, and a client may hold its
    // own reference that outlives the Release below. Detach therefore has to come first, while
    // both the child and that member still exist.
    m_shadedObject->Detach();
    m_shaded->Release();
    m_shaded = nullptr;
  }
  if (m_wireframe) {
    m_wireframeObject->Detach();
    m_wireframe->Release();
    m_wireframe = nullptr;
  }
}

// The typed locals make the compiler pick the correct base subobject for each interface, which
// matters because the class has several bases and their addresses can differ. IDispatch is
// answered with the DisplayOptions pointer, so both ids lead to the same interface pointer.
HRESULT CQzDisplayOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  DisplayOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_DisplayOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzDisplayOptions::TypeInfoId() {
  // The static is shared by all instances and keeps its value between calls, with 0xFFFFFFFF as
  // its starting value.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_DisplayOptions, cache);
}

HRESULT CQzDisplayOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kDisplayOptionsObject;
  return S_OK;
}

HRESULT CQzDisplayOptions::get_Parent(IDispatch** Result) { return ParentForm1(m_application, Result); }

// Getters: a null out E_INVALIDARG, no store E_FAIL, then the area's value.
#define QZ_DISPLAY_READ(out, expression)                 \
  do {                                                   \
    QZ_RETURN_IF_NULL(out, E_INVALIDARG);                \
    SMxDisplayPreferences* d = DisplayPreferences();     \
    QZ_RETURN_IF_NULL(d, E_FAIL);                        \
    return (expression);                                 \
  } while (0)

// Writes through out without a null test. Callers reach it through QZ_DISPLAY_READ, which has
// tested the pointer before the expression is evaluated.
template <class T>
static HRESULT AnswerValue(T value, T* out) {
  *out = value;
  return S_OK;
}

// A put for a value whose current state the caller has already read. The caller hands in both the
// value and the result of that read, and write changes the request after it has been filled.
HRESULT CQzDisplayOptions::PutFilled(const char* name, bool current, HRESULT currentResult, bool value,
                                     const std::function<HRESULT(FWxDisplayOptionsRequest&)>& write) {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    // The getter ran before this body, but its failure is reported only after the owner test, so
    // an owner failure takes precedence. The current value must not be looked at before this line,
    // because a failed getter may have left it at its initial value.
    QZ_RETURN_IF_FAILED(currentResult);
    if (Equal(current, value)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      // The return macros inside this inner lambda leave only the lambda: the failure goes back to
      // Send as the callback's result and is not returned directly from the put.
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      return write(r);
    });
  });
}

// Owner-first, equality against the store's flag, the request's own field.
HRESULT CQzDisplayOptions::PutStoreFlag(const char* name, DisplayFlag read, RequestFlag field, VARIANT_BOOL value) {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    const bool on = Truth(value);
    // The comparison is made between bools. VARIANT_TRUE is -1 while a C++ true converts to 1, so
    // comparing the raw VARIANT_BOOL with the flag would not find them equal.
    if (Equal((d->*read)(), on)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.*field = on;
      return S_OK;
    });
  });
}

// Owner-first, equality through the style reader (the own getter reads the same), the appearance
// block's field.
HRESULT CQzDisplayOptions::PutStyleFlag(const char* name, StyleFlag read, AppearanceFlag field, VARIANT_BOOL value) {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    const bool on = Truth(value);
    if (Equal((d->GetVisualStyle().*read)(), on)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      (*r.appearance).*field = on;
      return S_OK;
    });
  });
}

// Value-first without fill: Store test, Equality test, Owner test, then only this value.
HRESULT CQzDisplayOptions::PutValueFirst(const char* name, DisplayFlag read, RequestFlag field, VARIANT_BOOL value) {
  return ApiBody(name, [&]() -> HRESULT {
    const bool on = Truth(value);
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    if (Equal((d->*read)(), on)) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) { r.*field = on; });
  });
}

HRESULT CQzDisplayOptions::get_HiddenEdgeDimmingPercent(LONG* Result) {
  // The expression is evaluated inside the macro, where d is the preferences pointer already
  // tested for null. That is why d can be used here without being declared in the method.
  QZ_DISPLAY_READ(Result, AnswerValue(static_cast<LONG>(d->GetVisualStyle().GetHiddenEdgeDimmingPercent()), Result));
}
HRESULT CQzDisplayOptions::put_HiddenEdgeDimmingPercent(LONG Value) {
  return ApiBody("DisplayOptions.HiddenEdgeDimmingPercent", [&]() -> HRESULT {
    // The cast turns a negative number into a very large unsigned one, so a single comparison
    // covers both ends: -1 becomes 4294967295 and is refused, while 0 and 100 pass. This happens
    // before the owner test.
    if (static_cast<ULONG>(Value) > 100) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    // The comparison uses the active dimming value, which is read through a different call from
    // the one in the getter above.
    if (d->GetActiveHiddenEdgeDimming() == static_cast<ULONG>(Value)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.appearance->hiddenEdgeDimmingPercent = static_cast<uint32_t>(Value);
      return S_OK;
    });
  });
}

HRESULT CQzDisplayOptions::get_MinShowPartsFrameRate(double* Result) {
  QZ_DISPLAY_READ(Result, AnswerValue(d->GetMinShowPartsFrameRate(), Result));
}
HRESULT CQzDisplayOptions::put_MinShowPartsFrameRate(double Value) {
  return ApiBody("DisplayOptions.MinShowPartsFrameRate", [&]() -> HRESULT {
    // The upper limit lies slightly above 20, so a value such as 20.0000005, left by rounding, is
    // still accepted while 20.1 is refused. NaN fails the range test and gives E_INVALIDARG.
    if (!InRange(Value, 0.0, 20.000001)) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    if (Equal(d->GetMinShowPartsFrameRate(), Value)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.minShowPartsFrameRate = Value;
      return S_OK;
    });
  });
}

// The child is created on first request and kept in m_shaded for later calls. The owner test runs
// first, so no child is created when it fails.
HRESULT CQzDisplayOptions::get_ShadedDisplayOptions(ShadedDisplayOptions** Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  // The lambda also records the concrete class pointer in m_shadedObject, because the destructor
  // needs it to call Detach; the interface pointer in m_shaded is what gets released. With
  // std::nothrow a failed allocation yields null instead of an exception crossing the COM
  // boundary.
  return QzLazyMember(m_shaded, IID_ShadedDisplayOptions, reinterpret_cast<void**>(Result), QzLazyForm::Keep,
                      QzKeepNew([this] { return m_shadedObject = new (std::nothrow) CQzShadedDisplayOptions(&m_application); }));
}
// Works like the shaded child, with its own pair of members; the interface pointer and the class
// pointer must always refer to the same object.
HRESULT CQzDisplayOptions::get_WireframeDisplayOptions(WireframeDisplayOptions** Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  return QzLazyMember(m_wireframe, IID_WireframeDisplayOptions, reinterpret_cast<void**>(Result), QzLazyForm::Keep,
                      QzKeepNew([this] {
                        return m_wireframeObject = new (std::nothrow) CQzWireframeDisplayOptions(&m_application);
                      }));
}

HRESULT CQzDisplayOptions::get_CameraTransitionTime(double* Result) {
  QZ_DISPLAY_READ(Result, AnswerValue(d->GetCameraTransitionTime(), Result));
}
HRESULT CQzDisplayOptions::put_CameraTransitionTime(double Value) {
  return ApiBody("DisplayOptions.CameraTransitionTime", [&]() -> HRESULT {
    // Both ends are included, so 0.0 and 3.0 are valid. An out-of-range value is refused before
    // the owner or the store is consulted.
    if (!InRange(Value, 0.0, 3.0)) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    if (Equal(d->GetCameraTransitionTime(), Value)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.cameraTransitionTime = Value;
      return S_OK;
    });
  });
}

// Two pieces of state make up the answer: the deviation in half pixels and the enhanced-resolution
// switch, which matters only for a count of 1. A count of 1 reads as 0xE604 with the switch on and
// 0xE601 with it off.
HRESULT CQzDisplayOptions::get_ChordalDeviation(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  SMxDisplayPreferences* d = DisplayPreferences();
  QZ_RETURN_IF_NULL(d, E_FAIL);
  switch (d->GetChordalDeviationInHalfPixels()) {
    case 1:
      *Result = SVxUtil::CheckEnhancedResolutionPreference() ? 0xE604 : 0xE601;
      return S_OK;
    case 2:
      *Result = 0xE602;
      return S_OK;
    case 4:
      *Result = 0xE603;
      return S_OK;
    // A stored count other than 1, 2 or 4 has no public number, so the call fails and leaves the
    // out value unwritten.
    default:
      return E_FAIL;
  }
}
HRESULT CQzDisplayOptions::put_ChordalDeviation(LONG Value) {
  return ApiBody("DisplayOptions.ChordalDeviation", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    LONG current = 0;
    // The class's own getter supplies the current value, so the switch takes part in the
    // comparison: going from 0xE601 to 0xE604 is a change although the count stays 1. A failure of
    // the getter also ends the put.
    QZ_RETURN_IF_FAILED(get_ChordalDeviation(&current));
    if (current == Value) return S_OK;
    // The enhanced-resolution switch changes before Submit (the framework may read it); a failing
    // path puts it back, so a refused request leaves nothing changed.
    const bool enhanced = SVxUtil::CheckEnhancedResolutionPreference();
    // Set only in the branch that touches the switch. A put of 0xE602 or 0xE603 leaves the switch
    // alone, so there is nothing to restore if it fails.
    bool switched = false;
    const HRESULT hr = Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      switch (Value) {
        case 0xE601:
        case 0xE604:
          r.chordalDeviationInHalfPixels = 1u;
          SVxUtil::SetEnhancedResolutionPreference(Value == 0xE604);
          switched = true;
          return S_OK;
        case 0xE602:
          r.chordalDeviationInHalfPixels = 2u;
          return S_OK;
        case 0xE603:
          r.chordalDeviationInHalfPixels = 4u;
          return S_OK;
        // An unknown number is found only after the request was filled, but before the switch was
        // touched, so the restore step below is skipped.
        default:
          return E_INVALIDARG;
      }
    });
    // Example: the count is 2, the switch is off and 0xE604 is put. The callback writes 1 and
    // turns the switch on; if Send then fails, this line turns it off again and the original
    // failure is returned.
    if (FAILED(hr) && switched) SVxUtil::SetEnhancedResolutionPreference(enhanced);
    return hr;
  });
}

HRESULT CQzDisplayOptions::get_ReverseZoomDirection(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetReverseZoomDirection(), Result));
}
HRESULT CQzDisplayOptions::put_ReverseZoomDirection(VARIANT_BOOL Value) {
  return PutStoreFlag("DisplayOptions.ReverseZoomDirection", &SMxDisplayPreferences::GetReverseZoomDirection,
                      &FWxDisplayOptionsRequest::reverseZoomDirection, Value);
}

// The line pattern is a 16-bit mask and 0xFFFF has every bit set, meaning no gaps. Any other
// pattern reads as not solid.
HRESULT CQzDisplayOptions::get_HiddenLinePatternSolid(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetVisualStyle().GetHiddenLinePattern() == 0xFFFF, Result));
}
HRESULT CQzDisplayOptions::put_HiddenLinePatternSolid(VARIANT_BOOL Value) {
  VARIANT_BOOL current = VARIANT_FALSE;
  // The getter is called ahead of PutFilled and its result is passed along unexamined, so that
  // PutFilled can run the owner test before reporting it.
  const HRESULT hr = get_HiddenLinePatternSolid(&current);
  const bool solid = Truth(Value);
  return PutFilled("DisplayOptions.HiddenLinePatternSolid", Truth(current), hr, solid,
                   [solid](FWxDisplayOptionsRequest& r) {
                     // The request holds the opposite sense: a solid pattern is asked for by
                     // setting hiddenLine to false.
                     r.appearance->hiddenLine = !solid;
                     return S_OK;
                   });
}

HRESULT CQzDisplayOptions::get_ZoomToCursor(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetZoomToCursor(), Result));
}
HRESULT CQzDisplayOptions::put_ZoomToCursor(VARIANT_BOOL Value) {
  return PutStoreFlag("DisplayOptions.ZoomToCursor", &SMxDisplayPreferences::GetZoomToCursor,
                      &FWxDisplayOptionsRequest::zoomToCursor, Value);
}

// An enumeration put: owner-first, own equality, mapped after Fill (an unknown value releases the
// request unsent with E_INVALIDARG).
template <size_t N, class Get, class Write>
static HRESULT PutMapped(const char* name, const void* owner, const EnumPair (&table)[N], LONG value, Get&& get,
                         Write&& write) {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(owner));
    LONG current = 0;
    QZ_RETURN_IF_FAILED(get(&current));
    // The comparison is between public numbers. An unknown number cannot equal a current one taken
    // from the same table, so it goes on to the mapping step and fails there.
    if (current == value) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      ULONG mapped = 0;
      // The lookup runs before write is called, so an unknown number never reaches the request's
      // field. For RenderingMode, 0x2208 gives mapped 3 and write stores 3.
      QZ_RETURN_IF_FAILED(ToFramework(table, value, &mapped));
      write(r, mapped);
      return S_OK;
    });
  });
}

HRESULT CQzDisplayOptions::get_ConstrainedOrbit(LONG* Result) {
  QZ_DISPLAY_READ(Result, ToPublic(kConstrainedOrbit, d->GetConstrainedOrbit() ? 1u : 0u, Result));
}
// The two small lambdas supply what differs between the enumeration puts: how to read the current
// public number and where the mapped number goes. Here 0x15002 maps to 1 and is stored as true.
HRESULT CQzDisplayOptions::put_ConstrainedOrbit(LONG Value) {
  return PutMapped("DisplayOptions.ConstrainedOrbit", m_application, kConstrainedOrbit, Value,
                   [this](LONG* v) { return get_ConstrainedOrbit(v); },
                   [](FWxDisplayOptionsRequest& r, ULONG m) { r.constrainedOrbit = m == 1; });
}

// A framework mode is looked up in the same table as the put uses, so the number read back is the
// number that was put.
HRESULT CQzDisplayOptions::get_RenderingMode(LONG* Result) {
  QZ_DISPLAY_READ(Result, ToPublic(kRenderingModes, d->GetVisualStyle().GetRenderingMode(), Result));
}
HRESULT CQzDisplayOptions::put_RenderingMode(LONG Value) {
  return PutMapped("DisplayOptions.RenderingMode", m_application, kRenderingModes, Value,
                   [this](LONG* v) { return get_RenderingMode(v); },
                   [](FWxDisplayOptionsRequest& r, ULONG m) { r.appearance->renderingMode = m; });
}

HRESULT CQzDisplayOptions::get_ProjectionType(LONG* Result) {
  QZ_DISPLAY_READ(Result, ToPublic(kProjectionTypes, d->GetVisualStyle().GetProjectionType(), Result));
}
HRESULT CQzDisplayOptions::put_ProjectionType(LONG Value) {
  return PutMapped("DisplayOptions.ProjectionType", m_application, kProjectionTypes, Value,
                   [this](LONG* v) { return get_ProjectionType(v); },
                   [](FWxDisplayOptionsRequest& r, ULONG m) { r.appearance->projectionType = m; });
}

HRESULT CQzDisplayOptions::get_EnabledDepthDimming(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetVisualStyle().EnabledDepthDimming(), Result));
}
// Depth dimming belongs to the visual style, so it takes the PutStyleFlag route and is written
// into the appearance block.
HRESULT CQzDisplayOptions::put_EnabledDepthDimming(VARIANT_BOOL Value) {
  return PutStyleFlag("DisplayOptions.EnabledDepthDimming", &SMxVisualStyle::EnabledDepthDimming,
                      &FWxDisplayAppearanceData::depthDimming, Value);
}
HRESULT CQzDisplayOptions::get_EnabledSilhouettes(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetVisualStyle().EnabledSilhouettes(), Result));
}
HRESULT CQzDisplayOptions::put_EnabledSilhouettes(VARIANT_BOOL Value) {
  return PutStyleFlag("DisplayOptions.EnabledSilhouettes", &SMxVisualStyle::EnabledSilhouettes,
                      &FWxDisplayAppearanceData::silhouettes, Value);
}

// A null colour together with S_OK is a valid answer: it means that edges take the colour of their
// part. The out pointer is cleared before the store is tested, so a missing store also leaves it
// null.
HRESULT CQzDisplayOptions::get_EdgeColor(Color** Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = nullptr;
  SMxDisplayPreferences* d = DisplayPreferences();
  QZ_RETURN_IF_NULL(d, E_FAIL);
  if (d->GetVisualStyle().UsePartColorForEdge()) return S_OK;
  return NewQzColor(d->GetVisualStyle().EdgeColor(), Result);
}
HRESULT CQzDisplayOptions::put_EdgeColor(Color* Value) {
  return ApiBody("DisplayOptions.EdgeColor", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    if (!d || !SMxDisplayPreferences::GetDisplayPreferences()) return E_FAIL;
    const SMxVisualStyle& style = d->GetVisualStyle();
    // Null is the put counterpart of the getter's null answer and switches the part colour on. The
    // stored edge colour is not changed here; the request keeps the one that Fill copied.
    if (!Value) {
      if (style.UsePartColorForEdge()) return S_OK;
      return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
        QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
        r.appearance->usePartColorForEdge = true;
        return S_OK;
      });
    }
    GRxColor color;
    QZ_RETURN_IF_FAILED(ColorToGRxColor(Value, &color));
    // An equal colour while the part colour is in use still goes: it switches the part colour off.
    if (color == style.EdgeColor() && !style.UsePartColorForEdge()) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      // The flag and the colour have to go together, because the getter ignores the edge colour
      // while the part colour is in use.
      r.appearance->usePartColorForEdge = false;
      // The appearance block holds its colour in packed form, unlike the component edge colours,
      // which go into the request as GRxColor.
      r.appearance->edgeColor = FWxDisplayAppearanceData::Pack(color);
      return S_OK;
    });
  });
}

// Answers null with S_OK unless the edges are shown and their own colour is switched on, so a
// caller must test the pointer as well as the result.
HRESULT CQzDisplayOptions::GetComponentColor(const ComponentFields& f, Color** Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = nullptr;
  SMxDisplayPreferences* d = DisplayPreferences();
  QZ_RETURN_IF_NULL(d, E_FAIL);
  if (!(d->*f.edges)() || !(d->*f.overrideColor)()) return S_OK;
  return NewQzColor((d->*f.color)(), Result);
}

HRESULT CQzDisplayOptions::PutComponentColor(const ComponentFields& f, Color* Value) {
  return ApiBody(f.name, [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    if (!Value) {
      // Hidden edges have no colour to drop.
      if (!(d->*f.edges)()) return S_OK;
      // Dropping the colour means switching the override off. The colour itself is not written,
      // and there is no equality test on the override flag in this branch.
      return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
        QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
        r.*f.requestOverride = false;
        return S_OK;
      });
    }
    GRxColor color;
    QZ_RETURN_IF_FAILED(ColorToGRxColor(Value, &color));
    // All three conditions must hold for the put to count as unchanged. An equal colour with the
    // override off is still sent, since it switches the override on.
    if (color == (d->*f.color)() && (d->*f.edges)() && (d->*f.overrideColor)()) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      // Setting the override with the colour is what makes the colour take effect in the getter.
      // The edges flag is not set here, so this put does not ask for hidden edges to be shown.
      r.*f.requestOverride = true;
      r.*f.requestColor = color;
      return S_OK;
    });
  });
}

// The edges flag needs no rule of its own, so the table's getter and request field go straight to
// PutStoreFlag.
HRESULT CQzDisplayOptions::PutEdges(const ComponentFields& f, VARIANT_BOOL Value) {
  return PutStoreFlag(f.name, f.edges, f.requestEdges, Value);
}

HRESULT CQzDisplayOptions::PutShaded(const ComponentFields& f, VARIANT_BOOL Value) {
  return ApiBody(f.name, [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    const bool on = Truth(Value);
    if (Equal((d->*f.shaded)(), on)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      // This must follow Fill, which copies the current shaded and edges flags for inactive
      // components and would otherwise undo both assignments. Switching shading on leaves the
      // edges as they are.
      r.*f.requestShaded = on;
      // Components drawn unshaded show their edges.
      if (!on) r.*f.requestEdges = true;
      return S_OK;
    });
  });
}

// The table chooses both the percentage compared and the request field written, so an inactive put
// cannot alter the transparent percentage.
HRESULT CQzDisplayOptions::PutOpacity(const ComponentFields& f, LONG Value) {
  return ApiBody(f.name, [&]() -> HRESULT {
    if (Value > 100) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    if ((d->*f.opacity)() == Value) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.*f.requestOpacity = static_cast<int32_t>(Value);
      return S_OK;
    });
  });
}

// Following applies to visible edges, so with edges hidden the call fails with E_FAIL instead of
// reporting false, and the out value is not written.
HRESULT CQzDisplayOptions::GetFollow(const ComponentFields& f, VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, (d->*f.edges)() ? AnswerBool((d->*f.follow)(), Result) : E_FAIL);
}

HRESULT CQzDisplayOptions::PutFollow(const ComponentFields& f, VARIANT_BOOL Value) {
  return ApiBody(f.name, [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    // The same rule as in the getter, tested before equality: with hidden edges even the value
    // already stored gives E_FAIL. A caller has to enable the edges first.
    if (!(d->*f.edges)()) return E_FAIL;
    const bool on = Truth(Value);
    if (Equal((d->*f.follow)(), on)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.*f.requestFollow = on;
      return S_OK;
    });
  });
}

// From here on the properties bind the shared helpers to kInactive. Null colours, the link from
// shading to edges and the failure of the follow flag behave as those helpers define.
HRESULT CQzDisplayOptions::get_InactiveComponentEdgeColor(Color** Result) { return GetComponentColor(kInactive, Result); }
HRESULT CQzDisplayOptions::put_InactiveComponentEdgeColor(Color* Value) { return PutComponentColor(kInactive, Value); }
HRESULT CQzDisplayOptions::get_EnableInactiveComponentEdges(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->EnableInactiveComponentEdges(), Result));
}
HRESULT CQzDisplayOptions::put_EnableInactiveComponentEdges(VARIANT_BOOL Value) { return PutEdges(kInactive, Value); }
HRESULT CQzDisplayOptions::get_EnableInactiveComponentShaded(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->EnableInactiveComponentShaded(), Result));
}
HRESULT CQzDisplayOptions::put_EnableInactiveComponentShaded(VARIANT_BOOL Value) { return PutShaded(kInactive, Value); }
HRESULT CQzDisplayOptions::get_InactiveComponentShadedOpqPercent(LONG* Result) {
  QZ_DISPLAY_READ(Result, AnswerValue(static_cast<LONG>(d->GetInactiveComponentShadedOpqPercent()), Result));
}
HRESULT CQzDisplayOptions::put_InactiveComponentShadedOpqPercent(LONG Value) { return PutOpacity(kInactive, Value); }
HRESULT CQzDisplayOptions::get_EnableInactiveFollowComponent(VARIANT_BOOL* Result) { return GetFollow(kInactive, Result); }
HRESULT CQzDisplayOptions::put_EnableInactiveFollowComponent(VARIANT_BOOL Value) { return PutFollow(kInactive, Value); }

// The transparent properties use the same helpers with the other table. FillDisplayOptionsRequest
// does not copy this group, so such a request names just the transparent fields the helper writes:
// disabling shading sends the shaded flag as false and the edges flag as true.
HRESULT CQzDisplayOptions::get_TransComponentEdgeColor(Color** Result) { return GetComponentColor(kTransparent, Result); }
HRESULT CQzDisplayOptions::put_TransComponentEdgeColor(Color* Value) { return PutComponentColor(kTransparent, Value); }
HRESULT CQzDisplayOptions::get_EnableTransComponentEdges(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->EnableTransComponentEdges(), Result));
}
HRESULT CQzDisplayOptions::put_EnableTransComponentEdges(VARIANT_BOOL Value) { return PutEdges(kTransparent, Value); }
HRESULT CQzDisplayOptions::get_EnableTransComponentShaded(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->EnableTransComponentShaded(), Result));
}
HRESULT CQzDisplayOptions::put_EnableTransComponentShaded(VARIANT_BOOL Value) { return PutShaded(kTransparent, Value); }
HRESULT CQzDisplayOptions::get_TransComponentShadedOpqPercent(LONG* Result) {
  QZ_DISPLAY_READ(Result, AnswerValue(static_cast<LONG>(d->GetTransComponentShadedOpqPercent()), Result));
}
HRESULT CQzDisplayOptions::put_TransComponentShadedOpqPercent(LONG Value) { return PutOpacity(kTransparent, Value); }
HRESULT CQzDisplayOptions::get_EnableTransFollowComponent(VARIANT_BOOL* Result) { return GetFollow(kTransparent, Result); }
HRESULT CQzDisplayOptions::put_EnableTransFollowComponent(VARIANT_BOOL Value) { return PutFollow(kTransparent, Value); }

HRESULT CQzDisplayOptions::get_EnabledGroundPlane(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetVisualStyle().EnabledGroundPlane(), Result));
}
HRESULT CQzDisplayOptions::put_EnabledGroundPlane(VARIANT_BOOL Value) {
  return PutStyleFlag("DisplayOptions.EnabledGroundPlane", &SMxVisualStyle::EnabledGroundPlane,
                      &FWxDisplayAppearanceData::groundPlane, Value);
}
HRESULT CQzDisplayOptions::get_EnabledGroundReflection(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetVisualStyle().EnabledGroundReflection(), Result));
}
HRESULT CQzDisplayOptions::put_EnabledGroundReflection(VARIANT_BOOL Value) {
  return PutStyleFlag("DisplayOptions.EnabledGroundReflection", &SMxVisualStyle::EnabledGroundReflection,
                      &FWxDisplayAppearanceData::groundReflection, Value);
}
HRESULT CQzDisplayOptions::get_VisualStyleFromDoc(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->IsVisualStyleFromDoc(), Result));
}
// This flag sits beside the visual style in the preferences and not inside it, hence PutStoreFlag
// instead of PutStyleFlag.
HRESULT CQzDisplayOptions::put_VisualStyleFromDoc(VARIANT_BOOL Value) {
  return PutStoreFlag("DisplayOptions.VisualStyleFromDoc", &SMxDisplayPreferences::IsVisualStyleFromDoc,
                      &FWxDisplayOptionsRequest::visualStyleFromDoc, Value);
}

// Changes one bit of the shadow mask and keeps the others, so the shadow properties can be set
// independently. The bit argument must be a mask such as 8, not a bit index.
HRESULT CQzDisplayOptions::PutShadowBit(uint32_t bit, VARIANT_BOOL Value) {
  return ApiBody("DisplayOptions.ShadowType", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    const bool on = Truth(Value);
    // The masked value is compared with zero first, because the mask yields 8 or 4 and not 1; the
    // result is then a true bool for the comparison.
    if (Equal((d->GetVisualStyle().ShadowType() & bit) != 0, on)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      uint32_t& shadows = r.appearance->shadowType;
      // The mask was copied from the visual style by Fill, so the other bits survive: with 9
      // stored, clearing bit 8 gives 1 and setting bit 4 gives 13.
      shadows = on ? (shadows | bit) : (shadows & ~bit);
      return S_OK;
    });
  });
}
// The three shadow getters test single bits of the same mask. A stored 5 reads as true for bits 1
// and 4 and false for bit 8.
HRESULT CQzDisplayOptions::get_ShadowTypeBit8(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool((d->GetVisualStyle().ShadowType() & 8u) != 0, Result));
}
HRESULT CQzDisplayOptions::put_ShadowTypeBit8(VARIANT_BOOL Value) { return PutShadowBit(8u, Value); }
HRESULT CQzDisplayOptions::get_ShadowTypeBit1(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool((d->GetVisualStyle().ShadowType() & 1u) != 0, Result));
}
HRESULT CQzDisplayOptions::put_ShadowTypeBit1(VARIANT_BOOL Value) { return PutShadowBit(1u, Value); }
HRESULT CQzDisplayOptions::get_ShadowTypeBit4(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool((d->GetVisualStyle().ShadowType() & 4u) != 0, Result));
}
HRESULT CQzDisplayOptions::put_ShadowTypeBit4(VARIANT_BOOL Value) { return PutShadowBit(4u, Value); }

HRESULT CQzDisplayOptions::get_Show3DIndicator(VARIANT_BOOL* Result) { return GetShow3DIndicator(Result); }
// The indicator flags go out in a general options request, so this put does not copy or send the
// display settings.
HRESULT CQzDisplayOptions::put_Show3DIndicator(VARIANT_BOOL Value) {
  return PutGeneralDisplayFlag(m_application, &SMxDisplayPreferences::show3DIndicator,
                               &FWxGeneralOptionsRequest::show3DIndicator, Value);
}
HRESULT CQzDisplayOptions::get_Show3DIndicatorLabels(VARIANT_BOOL* Result) { return GetShow3DIndicatorLabels(Result); }
HRESULT CQzDisplayOptions::put_Show3DIndicatorLabels(VARIANT_BOOL Value) {
  return PutGeneralDisplayFlag(m_application, &SMxDisplayPreferences::show3DIndicatorLabels,
                               &FWxGeneralOptionsRequest::show3DIndicatorLabels, Value);
}

HRESULT CQzDisplayOptions::get_UseLumivex(VARIANT_BOOL* Result) {
  // The getter and the put pass the same argument to UseLumivex. They must stay equal, or the put
  // would compare against a different answer from the one callers read.
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetVisualStyle().UseLumivex(5), Result));
}
HRESULT CQzDisplayOptions::put_UseLumivex(VARIANT_BOOL Value) {
  return ApiBody("DisplayOptions.UseLumivex", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    const bool on = Truth(Value);
    if (Equal(d->GetVisualStyle().UseLumivex(5), on)) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.appearance->lumivex = on;
      return S_OK;
    });
  });
}

HRESULT CQzDisplayOptions::get_LumivexQuality(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  SMxDisplayPreferences* d = DisplayPreferences();
  QZ_RETURN_IF_NULL(d, E_FAIL);
  const SMxVisualStyle style = d->GetVisualStyle();
  return ToPublic(kLumivexQualities, style.GetLumivexQuality(), Result);
}
// The public number is translated before the comparison, so both spellings of a quality count as
// equal: with quality 0 stored, 0x17601 and 0x17604 each return S_OK without a request.
HRESULT CQzDisplayOptions::put_LumivexQuality(LONG Value) {
  return ApiBody("DisplayOptions.LumivexQuality", [&]() -> HRESULT {
    if (!SMxDisplayPreferences::GetDisplayPreferences()) return E_FAIL;
    ULONG quality = 0;
    QZ_RETURN_IF_FAILED(ToFramework(kLumivexQualityPuts, Value, &quality));
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    if (d->GetVisualStyle().GetLumivexQuality() == quality) return S_OK;
    return Send<FWxDisplayOptionsRequest>([&](FWxDisplayOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillDisplayOptionsRequest(r));
      r.appearance->lumivexQuality = quality;
      return S_OK;
    });
  });
}

HRESULT CQzDisplayOptions::get_TexturesOnOff(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetVisualStyle().TexturesOnOff(), Result));
}
HRESULT CQzDisplayOptions::put_TexturesOnOff(VARIANT_BOOL Value) {
  return PutStyleFlag("DisplayOptions.TexturesOnOff", &SMxVisualStyle::TexturesOnOff,
                      &FWxDisplayAppearanceData::textures, Value);
}

HRESULT CQzDisplayOptions::get_TrackSelection(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetTrackSelection(), Result));
}
// This put changes the live preferences directly and does not build a request.
HRESULT CQzDisplayOptions::put_TrackSelection(VARIANT_BOOL Value) {
  return ApiBody("DisplayOptions.TrackSelection", [&]() -> HRESULT {
    SMxDisplayPreferences* d = SMxDisplayPreferences::GetDisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    // The live value and the save both belong to the store: without it nothing changes.
    QZ_RETURN_IF_FAILED(StoreTest());
    const bool on = Truth(Value);
    if (Equal(d->GetTrackSelection(), on)) return S_OK;
    // The live value has to be set before the save, since the save call receives no value and so
    // can only write what is already in force. An unchanged value returns earlier and causes no
    // registry write.
    d->SetTrackSelection(on);
    FWxPreferences::WriteApplicationOptionsToRegistry();
    return S_OK;
  });
}

HRESULT CQzDisplayOptions::get_AutoUpdateRefingDocGraphics(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetAutoUpdateRefingDocGraphics(), Result));
}
// This put and the two after it go through PutValueFirst: an unchanged value succeeds before the
// owner test, and a changed one is sent alone in its request.
HRESULT CQzDisplayOptions::put_AutoUpdateRefingDocGraphics(VARIANT_BOOL Value) {
  return PutValueFirst("DisplayOptions.AutoUpdateRefingDocGraphics", &SMxDisplayPreferences::GetAutoUpdateRefingDocGraphics,
                       &FWxDisplayOptionsRequest::autoUpdateRefingDocGraphics, Value);
}
HRESULT CQzDisplayOptions::get_MMBUseOptimizedOrbit(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetMMBUseOptimizedOrbit(), Result));
}
HRESULT CQzDisplayOptions::put_MMBUseOptimizedOrbit(VARIANT_BOOL Value) {
  return PutValueFirst("DisplayOptions.MMBUseOptimizedOrbit", &SMxDisplayPreferences::GetMMBUseOptimizedOrbit,
                       &FWxDisplayOptionsRequest::mmbUseOptimizedOrbit, Value);
}
HRESULT CQzDisplayOptions::get_SmoothSketchLine(VARIANT_BOOL* Result) {
  QZ_DISPLAY_READ(Result, AnswerBool(d->GetSmoothSketchLine(), Result));
}
HRESULT CQzDisplayOptions::put_SmoothSketchLine(VARIANT_BOOL Value) {
  return PutValueFirst("DisplayOptions.SmoothSketchLine", &SMxDisplayPreferences::GetSmoothSketchLine,
                       &FWxDisplayOptionsRequest::smoothSketchLine, Value);
}
