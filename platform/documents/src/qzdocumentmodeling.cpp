// The document's modeling-settings interface: every accessor reads or writes one member of the
// scene document's modeling settings (fbxmodelingsettings.h), kept in its database.
#include <cmath>
#include <string>

#include "fbxmodelingsettings.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "ucssettings.h"

namespace {

// The values of the accessors' flag argument; Access refuses any other number with E_INVALIDARG.
constexpr int kRead = 1;
constexpr int kWrite = 0;

bool AnyValue(const auto&) { return true; }
// The range is checked on the interface's LONG, before Access casts it to the member's type: 3
// passes, 4 and -1 do not.
bool IsChoice(const LONG& value) { return value >= 0 && value <= 3; }
bool IsAssemblyChoice(const LONG& value) { return value >= 0 && value <= 2; }
// Keeps NaN and both infinities out of the stored settings.
bool IsFinite(const double& value) { return std::isfinite(value); }
// Of the whole record just the default plane is checked; the other contents are stored as given.
bool IsRecord(const UCSSettings& value) { return UCSSettings::IsPlane(value.GetDefaultPlane()); }

// One accessor: the log entry, the fault point, the checks, then the read or the write of the
// member (field) through a copy of the whole value. Value is the interface's type, Field the
// member's (LONG and int32_t are distinct types on Windows).
template <class Value, class Field>
HRESULT Access(const char* name, FWxSceneDoc* document, Value* value, int flag, Field FBxModelingSettings::*field,
               bool (*valid)(const Value&), bool assemblyOnly = false) {
  // Asking Logging first avoids building the string on each access. The entry precedes the checks,
  // so refused calls are logged too.
  if (QzControl::Logging())
    QzControl::Log("modelingsettings", std::string(flag == kRead ? "Read " : "Write ") + name);
  int32_t code = 0;
  if (QzControl::FaultsWatched() && QzControl::ShouldFail(std::string("ModelingSettingsPvt.") + name, &code))
    return code ? code : E_FAIL;
  if (!document || !value || (flag != kRead && flag != kWrite)) return E_INVALIDARG;
  // This applies to reads as well as writes: an assembly setting of any other document type
  // answers E_FAIL.
  if (assemblyOnly && document->GetDocumentType() != 2) return E_FAIL;
  RSeDatabase* database = document->GetRSeDb();
  if (!database) return E_FAIL;
  // The whole value is read first, so that a write changes one member and stores the others back
  // as they were.
  FBxModelingSettings settings = FBxModelingSettings::Read(database);
  if (flag == kRead) {
    *value = static_cast<Value>(settings.*field);
    return S_OK;
  }
  // Validation guards writes alone; a read hands out whatever is stored, even if it would be
  // refused here.
  if (!valid(*value)) return E_INVALIDARG;
  settings.*field = static_cast<Field>(*value);
  return FBxModelingSettings::Store(database, settings);
}

}  // namespace

HRESULT CQzApiDocument::ModelingSettingsPvt::QueryInterface(REFIID riid, void** ppv) {
  // The interface is a face of the document: queries go to it, and the references below are the
  // document's own, so holding this interface keeps the document alive.
  return m_owner->ExternalQueryInterface(riid, ppv);
}
// Counted apart ("documents.modelingSettingsPvt") like the write factory's references.
ULONG CQzApiDocument::ModelingSettingsPvt::AddRef() {
  QzControl::CountUp("documents.modelingSettingsPvt");
  return m_owner->ExternalAddRef();
}
ULONG CQzApiDocument::ModelingSettingsPvt::Release() {
  // The count goes down first, because the release after it may be the document's last and nothing
  // of this object may be used afterwards.
  QzControl::CountDown("documents.modelingSettingsPvt");
  return m_owner->ExternalRelease();
}

// The method's name also becomes its log entry and fault point, so renaming a row changes both.
// ModelingChoice, for example, answers to the fault point "ModelingSettingsPvt.ModelingChoice".
// The optional last argument is Access's assemblyOnly, and ## drops the comma when it is absent.
#define QZ_ACCESSOR(Name, Value, member, valid, ...)                                                        \
  HRESULT CQzApiDocument::ModelingSettingsPvt::Name(FWxSceneDoc* document, Value* value, int flag) {        \
    return Access<Value>(#Name, document, value, flag, &FBxModelingSettings::member, valid, ##__VA_ARGS__); \
  }

// The Value column must match the interface's declared type and may differ from the member's;
// Access casts between them. Text and flag rows accept any value, doubles must be finite, and the
// two assembly choices take 0 to 2.
QZ_ACCESSOR(ModelingFlag1, bool, modelingFlag1, AnyValue)
QZ_ACCESSOR(ModelingFlag2, bool, modelingFlag2, AnyValue)
QZ_ACCESSOR(ModelingText1, std::wstring, modelingText1, AnyValue)
QZ_ACCESSOR(ModelingText2, std::wstring, modelingText2, AnyValue)
QZ_ACCESSOR(ModelingChoice, LONG, modelingChoice, IsChoice)
QZ_ACCESSOR(ModelingFlag3, bool, modelingFlag3, AnyValue)
QZ_ACCESSOR(ModelingFlag4, bool, modelingFlag4, AnyValue)
QZ_ACCESSOR(ModelingFlag5, bool, modelingFlag5, AnyValue)
QZ_ACCESSOR(ModelingFlag6, bool, modelingFlag6, AnyValue)
QZ_ACCESSOR(AssemblyChoice1, LONG, assemblyChoice1, IsAssemblyChoice, true)
QZ_ACCESSOR(AssemblyChoice2, LONG, assemblyChoice2, IsAssemblyChoice, true)
QZ_ACCESSOR(ModelingFlag7, bool, modelingFlag7, AnyValue)
QZ_ACCESSOR(ModelingText3, std::wstring, modelingText3, AnyValue)
QZ_ACCESSOR(ModelingText4, std::wstring, modelingText4, AnyValue)
QZ_ACCESSOR(UserCoordinateSystem, UCSSettings, userCoordinateSystem, IsRecord)
QZ_ACCESSOR(ModelingValue1, double, modelingValue1, IsFinite)
QZ_ACCESSOR(ModelingValue2, double, modelingValue2, IsFinite)
QZ_ACCESSOR(ModelingFlag8, bool, modelingFlag8, AnyValue)
QZ_ACCESSOR(SketchNumber1, LONG, sketchNumber1, AnyValue)
QZ_ACCESSOR(SketchNumber2, LONG, sketchNumber2, AnyValue)
QZ_ACCESSOR(SketchText1, std::wstring, sketchText1, AnyValue)
QZ_ACCESSOR(SketchText2, std::wstring, sketchText2, AnyValue)
QZ_ACCESSOR(Sketch3DText, std::wstring, sketch3DText, AnyValue)
QZ_ACCESSOR(SketchFlag, bool, sketchFlag, AnyValue)
QZ_ACCESSOR(SketchChoice, ULONG, sketchChoice, AnyValue)
QZ_ACCESSOR(SketchValue1, double, sketchValue1, IsFinite)
QZ_ACCESSOR(SketchValue2, double, sketchValue2, IsFinite)
QZ_ACCESSOR(SketchValue3, double, sketchValue3, IsFinite)
#undef QZ_ACCESSOR
