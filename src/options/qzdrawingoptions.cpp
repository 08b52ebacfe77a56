/*
 * Answers and changes the drawing preferences for API clients. A preference getter reads the
 * framework's current value and, for an enumeration, turns it into an API state through a pair
 * table; the matching put maps back and sends a request that fills only what changes. Some puts
 * first compare with the current value and send nothing when it is the same, others send
 * regardless. The objects hold no values, so order matters only through the preferences: line
 * weights must be shown before their WYSIWYG state can be put, and that state must be the second
 * before a weight can be put.
 */
#include "qzdrawingoptions.h"

#include <optional>
#include <vector>

#include <dlxoptions.h>
#include <fwxoptionsrequests.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzoptionpattern.h"

namespace {

using QzOptions::EnumPair;
using DrawingRequest = QzOptions::Request<DLxDrawingOptionsRequest>;
// Names one optional member of the request. An optional left empty differs from one set to false
// or 0, so a request can carry a single change.
template <class T>
using Member = std::optional<T> DLxDrawingOptionsRequest::*;

// In these tables the API state comes first and the framework's value second: a framework 2 here
// is answered as kArcDimTypeState3, and putting that state sends 2.
constexpr EnumPair kArcDimTypes[] = {{kArcDimTypeState1, 0}, {kArcDimTypeState2, 1}, {kArcDimTypeState3, 2},
                                     {kArcDimTypeState4, 3}, {kArcDimTypeState5, 4}};
constexpr EnumPair kCircularDimTypes[] = {{kCircularDimTypeState1, 0}, {kCircularDimTypeState2, 1}};
constexpr EnumPair kLinearDimTypes[] = {{kLinearDimTypeState1, 0}, {kLinearDimTypeState2, 1}, {kLinearDimTypeState3, 2}};
constexpr EnumPair kSectionStandardParts[] = {
    {kSectionStandardPartsDefaultState1, 0}, {kSectionStandardPartsDefaultState2, 1}, {kSectionStandardPartsDefaultState3, 2}};
// The framework values do not follow the state order (State2 is 3, State3 is 2, State4 is 9), so
// the table cannot be replaced by an offset.
constexpr EnumPair kTitleBlockAlignments[] = {{kTitleBlockAlignmentState1, 1},
                                              {kTitleBlockAlignmentState2, 3},
                                              {kTitleBlockAlignmentState3, 2},
                                              {kTitleBlockAlignmentState4, 9}};
constexpr EnumPair kViewJustifications[] = {{kViewJustificationState1, 0}, {kViewJustificationState2, 1}};
// The switches answered as two states: the framework's false and true.
constexpr EnumPair kDefaultFileTypes[] = {{kDefaultFileTypeState1, 0}, {kDefaultFileTypeState2, 1}};
constexpr EnumPair kRememberLastLayerStyles[] = {{kRememberLastLayerStyleState1, 0}, {kRememberLastLayerStyleState2, 1}};
// Turned round against the neighbouring switches: the first state stands for true.
constexpr EnumPair kOpenGzdFileByDefault[] = {{kOpenGzdFileByDefaultState1, 1}, {kOpenGzdFileByDefaultState2, 0}};
constexpr EnumPair kRememberLastObjectStyles[] = {{kRememberLastObjectStyleState1, 0},
                                                  {kRememberLastObjectStyleState2, 1}};
// Here too the first state stands for true.
constexpr EnumPair kViewBlockInsPoint[] = {{kViewBlockInsPointViewCenterState1, 1},
                                           {kViewBlockInsPointViewCenterState2, 0}};
// The second state stands for the framework's current value.
constexpr EnumPair kDrawingViewPreviewTypes[] = {{kDrawingViewPreviewTypeState1, 2}, {kDrawingViewPreviewTypeState3, 0}};
// The numbering runs backwards: State6 is 0 and State1 is 5, so a higher state number means a
// lower framework value.
constexpr EnumPair kGzdFileVersions[] = {{kGzdFileVersionState6, 0}, {kGzdFileVersionState5, 1},
                                         {kGzdFileVersionState4, 2}, {kGzdFileVersionState3, 3},
                                         {kGzdFileVersionState2, 4}, {kGzdFileVersionState1, 5}};

// Submit, then the drawing saver (only after a run that succeeded).
HRESULT SubmitAndSave(DrawingRequest& request) {
  QZ_RETURN_IF_FAILED(request.Submit());
  DLxOptionsPreference::WritePreferences();
  return S_OK;
}

// The request put of one member.
template <class T>
HRESULT SendMember(Member<T> member, T value) {
  // The lambda runs on the request before it is sent and touches just the named member. The saver
  // goes along as a function pointer, so that the drawing area is written by its own saver.
  return QzOptions::SendSavedBy<DLxDrawingOptionsRequest>(&DLxOptionsPreference::WritePreferences,
                                                          [&](DLxDrawingOptionsRequest& r) { r.*member = value; });
}

// A switch: unchanged sends nothing.
HRESULT PutFlag(bool (*get)(), Member<bool> member, VARIANT_BOOL value) {
  // Brought to a bool first, because the getter it is compared with answers a bool.
  const bool on = QzOptions::Truth(value);
  if (get() == on) return S_OK;
  return SendMember(member, on);
}

// A framework value missing from the table answers the fallback.
template <size_t N, class E>
HRESULT GetEnumOr(const EnumPair (&table)[N], uint32_t value, LONG fallback, E* out) {
  // Tested before the mapping, because a failure of the mapping is taken as a missing value and
  // the fallback is then written through out.
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  if (FAILED(QzOptions::ToPublic(table, value, out))) *out = static_cast<E>(fallback);
  return S_OK;
}

// Mapped and sent, with no test against the current value.
template <size_t N>
HRESULT PutEnum(const EnumPair (&table)[N], LONG value, Member<uint32_t> member) {
  // A state outside the table ends the put here with the mapping's code, before a request is made.
  ULONG mapped = 0;
  QZ_RETURN_IF_FAILED(QzOptions::ToFramework(table, value, &mapped));
  // The cast is needed: ULONG and uint32_t are different types on Windows, and SendMember must
  // deduce one T from both arguments.
  return SendMember(member, static_cast<uint32_t>(mapped));
}

// A two-state switch whose put is tested through the object's own getter first.
template <size_t N>
HRESULT PutTestedSwitch(HRESULT current, LONG currentValue, const EnumPair (&table)[N], LONG value,
                        Member<bool> member) {
  // The caller has already run the getter and passes its code and its value. The code comes first,
  // since the value means nothing after a failed read.
  QZ_RETURN_IF_FAILED(current);
  if (currentValue == value) return S_OK;
  ULONG mapped = 0;
  // A state outside the table cannot equal the current one, so it gets this far and fails here.
  // Example: OpenGzdFileByDefault reads true, so the current state is State1; a put of State2 maps
  // to 0 and sends false.
  QZ_RETURN_IF_FAILED(QzOptions::ToFramework(table, value, &mapped));
  return SendMember(member, mapped != 0);
}

// The line weights: elements 1, 3 and 5 of the mapping, ten times over in the API.
HRESULT CopyMapping(std::vector<double>& mapping) {
  // A copy, so that changes to it stay local until they are sent. The size test is what makes
  // elements up to 5 valid to index for both callers.
  mapping = DLxOptionsUtil::GetLineWeightMapping();
  return mapping.size() < 6 ? E_FAIL : S_OK;
}

// element must be below 6, the size CopyMapping vouches for. An element of 0.25 is answered as
// 2.5.
HRESULT GetWeight(size_t element, double* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  return ApiBody("DrawingOptions.LineWeight", [&]() -> HRESULT {
    std::vector<double> mapping;
    QZ_RETURN_IF_FAILED(CopyMapping(mapping));
    *out = 10.0 * mapping[element];
    return S_OK;
  });
}

// The checks run from the cheapest to the one that needs the mapping, and nothing is sent until
// the new weight has passed the order test.
HRESULT PutWeight(size_t element, double value) {
  // Written so that a value that is not a number is out of range too.
  if (!(value >= 0.0 && value <= 99999.0)) return E_FAIL;
  // Both preferences are read at the call, so a client that has just changed either of them is
  // judged by the new state.
  if (!DLxOptionsUtil::GetShowLineWeights() || DLxOptionsUtil::GetShowLineWeightsWYSIWYG()) return E_FAIL;
  return ApiBody("DrawingOptions.LineWeight", [&]() -> HRESULT {
    std::vector<double> m;
    QZ_RETURN_IF_FAILED(CopyMapping(m));
    // Back to the mapping's scale: 3.5 from the client is stored as 0.35.
    m[element] = value / 10.0;
    // Equal weights pass. For element 1 only the two pairs it belongs to are compared. With
    // elements 0.2, 0.3 and 0.5, putting 4 in the second weight gives 0.2, 0.4, 0.5 and passes,
    // while 6 gives 0.6 above 0.5 and fails. To raise all three from 2, 3, 5 to 6, 7, 8 a client
    // must start with the third, as a first weight of 6 would exceed the second.
    const bool ordered = element == 1 ? m[1] <= m[3] && m[1] <= m[5] : m[1] <= m[3] && m[3] <= m[5];
    if (!ordered) return E_FAIL;
    // The whole vector is sent, so the elements the API does not reach go back with the values
    // just read.
    return SendMember(&DLxDrawingOptionsRequest::lineWeightMapping, m);
  });
}

}  // namespace

CQzDrawingOptions::CQzDrawingOptions() : XUnknown(nullptr) {}

HRESULT CQzDrawingOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  DrawingOptions* dispatch = this;
  // Both identifiers lead to the same pointer, as the dual interface is itself an IDispatch.
  return QzFindFace(riid, ppv, {{&IID_DrawingOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzDrawingOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_DrawingOptions, cache);
}

HRESULT CQzDrawingOptions::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzDrawingOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kDrawingOptionsObject;
  return S_OK;
}

// Makes the get and put pair of a switch. The one getter serves both the answer and the unchanged
// test of the put, so the two cannot disagree about the current value. The property name must
// match a pair declared in the class.
#define QZ_DRAWING_FLAG(property, getter, member)                                   \
  HRESULT CQzDrawingOptions::get_##property(VARIANT_BOOL* Result) {                 \
    return QzOptions::AnswerBool(DLxOptionsUtil::getter(), Result);                 \
  }                                                                                 \
  HRESULT CQzDrawingOptions::put_##property(VARIANT_BOOL Value) {                   \
    return PutFlag(&DLxOptionsUtil::getter, &DLxDrawingOptionsRequest::member, Value); \
  }
QZ_DRAWING_FLAG(ShowLineWeights, GetShowLineWeights, showLineWeights)
QZ_DRAWING_FLAG(CenterDimensionText, GetCenterDimensionText, centerDimensionText)
QZ_DRAWING_FLAG(ShowDimsOnPlacement, GetShowDimsOnPlacement, showDimsOnPlacement)
QZ_DRAWING_FLAG(NoCutPreview, GetNoCutPreview, noCutPreview)
QZ_DRAWING_FLAG(OrdinateDimSelectGeometry, GetOrdinateDimSelectGeometry, ordinateDimSelectGeometry)
QZ_DRAWING_FLAG(EnableBackgroundUpdates, GetEnableBackgroundUpdates, enableBackgroundUpdates)
QZ_DRAWING_FLAG(EnablePartModification, GetEnablePartModification, enablePartModification)
#undef QZ_DRAWING_FLAG

HRESULT CQzDrawingOptions::get_EditDimensionOnCreate(VARIANT_BOOL* Result) {
  return QzOptions::AnswerBool(DLxOptionsUtil::GetEditDimensionOnCreate(), Result);
}
HRESULT CQzDrawingOptions::put_EditDimensionOnCreate(VARIANT_BOOL Value) {
  const bool on = QzOptions::Truth(Value);
  // The same unchanged test as PutFlag, written out because this value does not travel as a
  // request member.
  if (DLxOptionsUtil::GetEditDimensionOnCreate() == on) return S_OK;
  DrawingRequest request;
  // The value is given when the request is created, so SendMember does not fit. A failed creation
  // returns before anything is submitted or saved.
  QZ_RETURN_IF_FAILED(request.Create(on));
  return SubmitAndSave(request);
}

// The enumerations sent without a test: the first three answer their first state for a framework
// value outside the table, the others E_FAIL.
#define QZ_DRAWING_ENUM(property, table, getter, member, answer)                \
  HRESULT CQzDrawingOptions::get_##property(property##Enum* Result) {           \
    return answer;                                                              \
  }                                                                             \
  HRESULT CQzDrawingOptions::put_##property(property##Enum Value) {             \
    return PutEnum(table, Value, &DLxDrawingOptionsRequest::member);            \
  }
// The answer argument is an expression placed inside the generated getter, which is why it can
// name Result. It also decides what an unlisted framework value does: through GetEnumOr it becomes
// the first state, through ToPublic alone it is a failure.
QZ_DRAWING_ENUM(ArcDimType, kArcDimTypes, GetArcDimType, arcDimType,
                GetEnumOr(kArcDimTypes, DLxOptionsUtil::GetArcDimType(), kArcDimTypeState1, Result))
QZ_DRAWING_ENUM(CircularDimType, kCircularDimTypes, GetCircularDimType, circularDimType,
                GetEnumOr(kCircularDimTypes, DLxOptionsUtil::GetCircularDimType(), kCircularDimTypeState1, Result))
QZ_DRAWING_ENUM(LinearDimType, kLinearDimTypes, GetLinearDimType, linearDimType,
                GetEnumOr(kLinearDimTypes, DLxOptionsUtil::GetLinearDimType(), kLinearDimTypeState1, Result))
QZ_DRAWING_ENUM(SectionStandardPartsDefault, kSectionStandardParts, GetSectionStandardPartsDefault,
                sectionStandardPartsDefault,
                QzOptions::ToPublic(kSectionStandardParts, DLxOptionsUtil::GetSectionStandardPartsDefault(), Result))
QZ_DRAWING_ENUM(TitleBlockAlignment, kTitleBlockAlignments, GetTitleBlockAlignment, titleBlockAlignment,
                QzOptions::ToPublic(kTitleBlockAlignments, DLxOptionsUtil::GetTitleBlockAlignment(), Result))
QZ_DRAWING_ENUM(ViewJustification, kViewJustifications, GetViewJustification, viewJustification,
                QzOptions::ToPublic(kViewJustifications, DLxOptionsUtil::GetViewJustification(), Result))
#undef QZ_DRAWING_ENUM

HRESULT CQzDrawingOptions::get_ShowLineWeightsWYSIWYG(ShowLineWeightsWYSIWYGEnum* Result) {
  // Null is tested here because the answer is written directly, without a table helper.
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = DLxOptionsUtil::GetShowLineWeightsWYSIWYG() ? kShowLineWeightsWYSIWYGState1 : kShowLineWeightsWYSIWYGState2;
  return S_OK;
}
HRESULT CQzDrawingOptions::put_ShowLineWeightsWYSIWYG(ShowLineWeightsWYSIWYGEnum Value) {
  // Tested before the value, so with the weights hidden even an unknown state answers E_FAIL and
  // not E_INVALIDARG.
  if (!DLxOptionsUtil::GetShowLineWeights()) return E_FAIL;
  if (Value != kShowLineWeightsWYSIWYGState1 && Value != kShowLineWeightsWYSIWYGState2) return E_INVALIDARG;
  const bool displayed = Value == kShowLineWeightsWYSIWYGState1;
  // Sent without comparing with the current state, so putting the same state again runs another
  // request.
  return QzOptions::SendSavedBy<DLxDrawingOptionsRequest>(&DLxOptionsPreference::WritePreferences,
                                                          [&](DLxDrawingOptionsRequest& r) {
                                                            // The two members are opposites and travel in one
                                                            // request: State1 sends displayed true and printed
                                                            // false, State2 the reverse. Setting only one would
                                                            // leave the request without the other half of the
                                                            // choice.
                                                            r.lineWeightsAsDisplayed = displayed;
                                                            r.lineWeightsAsPrinted = !displayed;
                                                          });
}

// Weight n of the API is element 2n - 1 of the mapping: 1, 3 and 5.
HRESULT CQzDrawingOptions::get_LineWeight1(double* Result) { return GetWeight(1, Result); }
HRESULT CQzDrawingOptions::put_LineWeight1(double Value) { return PutWeight(1, Value); }
HRESULT CQzDrawingOptions::get_LineWeight2(double* Result) { return GetWeight(3, Result); }
HRESULT CQzDrawingOptions::put_LineWeight2(double Value) { return PutWeight(3, Value); }
HRESULT CQzDrawingOptions::get_LineWeight3(double* Result) { return GetWeight(5, Result); }
HRESULT CQzDrawingOptions::put_LineWeight3(double Value) { return PutWeight(5, Value); }

// The two-state switches tested through their own getter.
#define QZ_DRAWING_SWITCH(property, table, getter, member)                                        \
  HRESULT CQzDrawingOptions::get_##property(property##Enum* Result) {                             \
    return QzOptions::ToPublic(table, DLxOptionsUtil::getter() ? 1u : 0u, Result);                \
  }                                                                                               \
  HRESULT CQzDrawingOptions::put_##property(property##Enum Value) {                               \
    property##Enum current{};                                                                     \
    const HRESULT hr = get_##property(&current);                                                  \
    return PutTestedSwitch(hr, current, table, Value, &DLxDrawingOptionsRequest::member);          \
  }
// The framework's bool becomes 1 or 0 to be looked up in the table: a true default file type is
// answered as State2, a true OpenGzdFileByDefault as State1. The put calls the generated getter,
// so its comparison is between API states and not framework values.
QZ_DRAWING_SWITCH(DefaultFileType, kDefaultFileTypes, GetDefaultFileTypeIsZdf, defaultFileTypeIsZdf)
QZ_DRAWING_SWITCH(RememberLastLayerStyle, kRememberLastLayerStyles, GetRememberLastLayerStyle, rememberLastLayerStyle)
QZ_DRAWING_SWITCH(OpenGzdFileByDefault, kOpenGzdFileByDefault, GetOpenGzdFileByDefault, openGzdFileByDefault)
QZ_DRAWING_SWITCH(RememberLastObjectStyle, kRememberLastObjectStyles, GetRememberLastObjectStyle,
                  rememberLastObjectStyle)
#undef QZ_DRAWING_SWITCH

HRESULT CQzDrawingOptions::get_ViewBlockInsPointViewCenter(ViewBlockInsPointViewCenterEnum* Result) {
  return QzOptions::ToPublic(kViewBlockInsPoint, DLxOptionsUtil::GetViewBlockInsPointViewCenter() ? 1u : 0u, Result);
}
HRESULT CQzDrawingOptions::put_ViewBlockInsPointViewCenter(ViewBlockInsPointViewCenterEnum Value) {
  ViewBlockInsPointViewCenterEnum current{};
  // A local receives the state, so the getter's null test cannot be what fails here.
  QZ_RETURN_IF_FAILED(get_ViewBlockInsPointViewCenter(&current));
  if (current == Value) return S_OK;
  // The comparison stands in for the table lookup, so a value outside the enumeration is sent as
  // false instead of being refused.
  return SendMember(&DLxDrawingOptionsRequest::viewBlockInsPointViewCenter, Value == kViewBlockInsPointViewCenterState1);
}

HRESULT CQzDrawingOptions::get_InactiveDrawingFlag(VARIANT_BOOL* Result) {
  // No preference is read. A failure of the stub is passed on; otherwise the code becomes S_FALSE,
  // which still counts as success for a client that tests with SUCCEEDED.
  QZ_RETURN_IF_FAILED(QzOptions::StubFalse(Result));
  return S_FALSE;
}
// The value is ignored, and neither a request nor a saver is involved.
HRESULT CQzDrawingOptions::put_InactiveDrawingFlag(VARIANT_BOOL) { return QzOptions::StubSFalse(); }

HRESULT CQzDrawingOptions::get_DrawingViewPreviewType(DrawingViewPreviewTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  // The mapping's own failure code is replaced, so a framework value other than 2 or 0 is told to
  // the client as E_INVALIDARG.
  return SUCCEEDED(QzOptions::ToPublic(kDrawingViewPreviewTypes, DLxOptionsUtil::GetDrawingViewPreviewType(), Result))
             ? S_OK
             : E_INVALIDARG;
}
HRESULT CQzDrawingOptions::put_DrawingViewPreviewType(DrawingViewPreviewTypeEnum Value) {
  DrawingViewPreviewTypeEnum current{};
  // The put relies on the getter, so when the current framework value is unlisted the put fails as
  // well, whatever state is asked for.
  QZ_RETURN_IF_FAILED(get_DrawingViewPreviewType(&current));
  if (current == Value) return S_OK;
  ULONG mapped = 0;
  // State2 has no pair of its own and the getter never answers it, so it always passes the
  // unchanged test. It sends back the value now in force: with the framework at 2, State2 sends 2
  // and the preference keeps its value.
  if (Value == kDrawingViewPreviewTypeState2)
    mapped = DLxOptionsUtil::GetDrawingViewPreviewType();
  else
    QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kDrawingViewPreviewTypes, Value, &mapped));
  return SendMember(&DLxDrawingOptionsRequest::drawingViewPreviewType, static_cast<uint32_t>(mapped));
}

HRESULT CQzDrawingOptions::get_GzdFileVersion(GzdFileVersionEnum* Result) {
  // State6 is the fallback, the same state that stands for a framework 0.
  return GetEnumOr(kGzdFileVersions, DLxOptionsUtil::GetGzdFileVersion(), kGzdFileVersionState6, Result);
}
HRESULT CQzDrawingOptions::put_GzdFileVersion(GzdFileVersionEnum Value) {
  GzdFileVersionEnum current{};
  // PutEnum makes no test of its own, so the unchanged case has to be caught here.
  QZ_RETURN_IF_FAILED(get_GzdFileVersion(&current));
  if (current == Value) return S_OK;
  return PutEnum(kGzdFileVersions, Value, &DLxDrawingOptionsRequest::gzdFileVersion);
}

HRESULT CQzDrawingOptions::get_DrawingOpenFlag(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  // Read from the file preferences and not through DLxOptionsUtil; the object may be absent, hence
  // the null test before the member is used.
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return QzOptions::AnswerBool(file->drawingOpenFlag, Result);
}
HRESULT CQzDrawingOptions::put_DrawingOpenFlag(VARIANT_BOOL Value) {
  const bool on = QzOptions::Truth(Value);
  // Goes out as a file request, without the drawing saver and without a test against the current
  // value.
  return QzOptions::Send<FWxFileOptionsRequest>([on](FWxFileOptionsRequest& r) { r.drawingOpenFlag = on; });
}
