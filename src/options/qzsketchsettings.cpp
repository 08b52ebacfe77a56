/*
 * Serves one document's sketch settings and 3D sketch settings by passing each property on to the
 * document through a member pointer of _IQzModelingSettingsPvt. Nothing read is kept, so a put
 * that depends on other settings reads them again through this class's own getters. The two
 * numbers and the three values share get and put helpers, while texts, flag and choice call the
 * QzDocSettings functions directly. A client that wants to set a value must first turn the flag
 * on, then pick a choice other than the locking one.
 */
#include "qzsketchsettings.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "apiresult.h"

using QzDocSettings::kAccessorRead;
using QzDocSettings::kAccessorWrite;

namespace {

// Both limits are themselves allowed: 1 and 512 pass, 0 and 513 are refused. Only PutNumber tests
// them; a get answers whatever the document holds.
constexpr LONG kNumberMin = 1;
constexpr LONG kNumberMax = 512;
// The choice that locks the three values.
constexpr ULONG kLockingChoice = 0x10201;

}  // namespace

CQzSketchSettings::CQzSketchSettings(_IQzTalmarisDocumentSupport* document) : CQzDocumentSettings(document, document) {}

HRESULT CQzSketchSettings::get_Application(IDispatch** Result) { return QzGetApplication(Result); }
HRESULT CQzSketchSettings::get_Parent(Document** Result) { return ParentAsDocumentOrInvalid(Result); }
HRESULT CQzSketchSettings::get_Type(ObjectTypeEnum* Result) {
  // The answer is a constant, so this works without a document.
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kSketchSettingsObject;
  return S_OK;
}

// The accessor fills the caller's value itself.
HRESULT CQzSketchSettings::GetNumber(QzDocSettings::ModelingAccessor<LONG> accessor, LONG* out) {
  // The numbers test the document here and answer E_INVALIDARG, while GetValue leaves a missing
  // document to the call below it.
  if (!out || !DocumentSupport()) return E_INVALIDARG;
  return ApiBody("SketchSettings.SketchNumber",
                 [&] { return QzDocSettings::CallModelingAccessor(DocumentSupport(), accessor, out, kAccessorRead); });
}
HRESULT CQzSketchSettings::PutNumber(QzDocSettings::ModelingAccessor<LONG> accessor, LONG value) {
  // Everything is tested before the document is called, so a refused number changes nothing. There
  // is no comparison with the current number: putting an equal one still writes.
  if (!DocumentSupport() || value < kNumberMin || value > kNumberMax) return E_INVALIDARG;
  return ApiBody("SketchSettings.SketchNumber",
                 [&] { return QzDocSettings::WriteModelingValue(DocumentSupport(), accessor, value); });
}
HRESULT CQzSketchSettings::get_SketchNumber1(LONG* Result) {
  return GetNumber(&_IQzModelingSettingsPvt::SketchNumber1, Result);
}
HRESULT CQzSketchSettings::put_SketchNumber1(LONG Value) { return PutNumber(&_IQzModelingSettingsPvt::SketchNumber1, Value); }
HRESULT CQzSketchSettings::get_SketchNumber2(LONG* Result) {
  return GetNumber(&_IQzModelingSettingsPvt::SketchNumber2, Result);
}
HRESULT CQzSketchSettings::put_SketchNumber2(LONG Value) { return PutNumber(&_IQzModelingSettingsPvt::SketchNumber2, Value); }

HRESULT CQzSketchSettings::get_SketchText1(BSTR* Result) {
  // A null Result and a missing document give the same code, so a caller cannot tell them apart by
  // it.
  if (!Result || !DocumentSupport()) return E_INVALIDARG;
  return ApiBody("SketchSettings.SketchText1", [&] {
    return QzDocSettings::ReadModelingText(DocumentSupport(), &_IQzModelingSettingsPvt::SketchText1, Result);
  });
}
HRESULT CQzSketchSettings::put_SketchText1(BSTR Value) {
  // Only the document is tested. The text goes on as the client gave it, null or empty included.
  QZ_RETURN_IF_NULL(DocumentSupport(), E_INVALIDARG);
  return ApiBody("SketchSettings.SketchText1", [&] {
    return QzDocSettings::WriteModelingText(DocumentSupport(), &_IQzModelingSettingsPvt::SketchText1, Value);
  });
}
HRESULT CQzSketchSettings::get_SketchText2(BSTR* Result) {
  if (!Result || !DocumentSupport()) return E_INVALIDARG;
  return ApiBody("SketchSettings.SketchText2", [&] {
    return QzDocSettings::ReadModelingText(DocumentSupport(), &_IQzModelingSettingsPvt::SketchText2, Result);
  });
}
HRESULT CQzSketchSettings::put_SketchText2(BSTR Value) {
  QZ_RETURN_IF_NULL(DocumentSupport(), E_INVALIDARG);
  return ApiBody("SketchSettings.SketchText2", [&] {
    return QzDocSettings::WriteModelingText(DocumentSupport(), &_IQzModelingSettingsPvt::SketchText2, Value);
  });
}

HRESULT CQzSketchSettings::get_SketchFlag(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("SketchSettings.SketchFlag", [&] {
    return QzDocSettings::ReadModelingFlag(DocumentSupport(), &_IQzModelingSettingsPvt::SketchFlag, Result);
  });
}
HRESULT CQzSketchSettings::put_SketchFlag(VARIANT_BOOL Value) {
  return ApiBody("SketchSettings.SketchFlag", [&]() -> HRESULT {
    VARIANT_BOOL current = VARIANT_FALSE;
    // A failed read ends the put with the read's own code, before anything is written.
    QZ_RETURN_IF_FAILED(get_SketchFlag(&current));
    // Compared as truth values, not as numbers: with -1 (VARIANT_TRUE) stored, a put of 1 counts
    // as unchanged and writes nothing.
    if ((current != VARIANT_FALSE) == (Value != VARIANT_FALSE)) return S_OK;
    return QzDocSettings::WriteModelingFlag(DocumentSupport(), &_IQzModelingSettingsPvt::SketchFlag, Value);
  });
}

HRESULT CQzSketchSettings::get_SketchChoice(SketchChoiceEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("SketchSettings.SketchChoice", [&]() -> HRESULT {
    // Read into a local, so the caller's value stays untouched when the read fails.
    ULONG value = 0;
    QZ_RETURN_IF_FAILED(
        QzDocSettings::ReadModelingValue(DocumentSupport(), &_IQzModelingSettingsPvt::SketchChoice, &value));
    *Result = static_cast<SketchChoiceEnum>(value);
    return S_OK;
  });
}
// No range test: the value goes as it is.
HRESULT CQzSketchSettings::put_SketchChoice(SketchChoiceEnum Value) {
  return ApiBody("SketchSettings.SketchChoice", [&]() -> HRESULT {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // A flag that cannot be read counts as off, and its error code is replaced by E_FAIL. The test
    // comes before the comparison below, so the flag decides first.
    if (FAILED(get_SketchFlag(&enabled)) || enabled == VARIANT_FALSE) return E_FAIL;
    SketchChoiceEnum current{};
    // Here, unlike with the flag above, a failed read returns its own code.
    QZ_RETURN_IF_FAILED(get_SketchChoice(&current));
    if (current == Value) return S_OK;
    return QzDocSettings::WriteModelingValue(DocumentSupport(), &_IQzModelingSettingsPvt::SketchChoice,
                                             static_cast<ULONG>(Value));
  });
}

// The accessor fills the caller's value itself.
HRESULT CQzSketchSettings::GetValue(QzDocSettings::ModelingAccessor<double> accessor, double* out) {
  // Only the pointer is tested here; the document goes on untested.
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  return ApiBody("SketchSettings.SketchValue",
                 [&] { return QzDocSettings::CallModelingAccessor(DocumentSupport(), accessor, out, kAccessorRead); });
}

// The gated setter: the flag on, the choice not the locking one, a change of at least DBL_EPSILON.
HRESULT CQzSketchSettings::PutValue(HRESULT (STDMETHODCALLTYPE CQzSketchSettings::*get)(double*),
                                    QzDocSettings::ModelingAccessor<double> accessor, double value) {
  // The getter and the accessor passed in must belong to the same property: the first supplies the
  // value compared against, the second is the one written. A mixed pair would compare one setting
  // and change another.
  return ApiBody("SketchSettings.SketchValue", [&]() -> HRESULT {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(get_SketchFlag(&enabled)) || enabled == VARIANT_FALSE) return E_FAIL;
    // The choice is read anew on each put, so a change made through another object for the same
    // document counts at once.
    SketchChoiceEnum choice{};
    QZ_RETURN_IF_FAILED(get_SketchChoice(&choice));
    // Refused even when the new value equals the stored one, because the comparison comes later.
    if (static_cast<ULONG>(choice) == kLockingChoice) return E_FAIL;
    double current = 0.0;
    QZ_RETURN_IF_FAILED((this->*get)(&current));
    // The difference is absolute, not relative to the size. From 0.0 to 1e-17 is below DBL_EPSILON
    // (about 2.2e-16) and is skipped; from 1.0 upwards neighbouring doubles lie at least that far
    // apart, so only an equal value is skipped.
    if (std::fabs(current - value) < DBL_EPSILON) return S_OK;
    return QzDocSettings::WriteModelingValue(DocumentSupport(), accessor, value);
  });
}

HRESULT CQzSketchSettings::get_SketchValue1(double* Result) {
  return GetValue(&_IQzModelingSettingsPvt::SketchValue1, Result);
}
HRESULT CQzSketchSettings::put_SketchValue1(double Value) {
  return PutValue(&CQzSketchSettings::get_SketchValue1, &_IQzModelingSettingsPvt::SketchValue1, Value);
}
HRESULT CQzSketchSettings::get_SketchValue2(double* Result) {
  return GetValue(&_IQzModelingSettingsPvt::SketchValue2, Result);
}
HRESULT CQzSketchSettings::put_SketchValue2(double Value) {
  return PutValue(&CQzSketchSettings::get_SketchValue2, &_IQzModelingSettingsPvt::SketchValue2, Value);
}
HRESULT CQzSketchSettings::get_SketchValue3(double* Result) {
  return GetValue(&_IQzModelingSettingsPvt::SketchValue3, Result);
}
HRESULT CQzSketchSettings::put_SketchValue3(double Value) {
  return PutValue(&CQzSketchSettings::get_SketchValue3, &_IQzModelingSettingsPvt::SketchValue3, Value);
}

CQzSketch3DSettings::CQzSketch3DSettings(_IQzTalmarisDocumentSupport* document)
    : CQzDocumentSettings(document, document) {}

HRESULT CQzSketch3DSettings::get_Application(IDispatch** Result) { return QzGetApplication(Result); }
HRESULT CQzSketch3DSettings::get_Parent(Document** Result) { return ParentAsDocumentOrInvalid(Result); }
HRESULT CQzSketch3DSettings::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kSketch3DSettingsObject;
  return S_OK;
}
HRESULT CQzSketch3DSettings::get_Sketch3DText(BSTR* Result) {
  // Only the pointer is tested here; the document goes on untested.
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("Sketch3DSettings.Sketch3DText", [&] {
    return QzDocSettings::ReadModelingText(DocumentSupport(), &_IQzModelingSettingsPvt::Sketch3DText, Result);
  });
}
HRESULT CQzSketch3DSettings::put_Sketch3DText(BSTR Value) {
  // No flag or choice gates this text and the current one is not read first, so each put is a
  // write.
  return ApiBody("Sketch3DSettings.Sketch3DText", [&] {
    return QzDocSettings::WriteModelingText(DocumentSupport(), &_IQzModelingSettingsPvt::Sketch3DText, Value);
  });
}
