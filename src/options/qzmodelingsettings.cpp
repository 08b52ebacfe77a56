/*
 * Carries setting reads and writes through to the document's private settings interface,
 * converting between public and stored values on the way. Flags, texts and numbers go through
 * shared helpers stamped out by macros; enumerations go through pair tables, and the two assembly
 * choices first check the document's kind. The coordinate-system child works on one record holding
 * all its settings, so its setters read, change and write back the whole. The child is created on
 * first request and cached until the parent's destructor releases it.
 */
#include "qzmodelingsettings.h"

#include <atlcomcli.h>

#include <new>
#include <string>
#include <utility>

#include <fwxscenedoc.h>
#include <ucssettings.h>

#include "apiresult.h"
#include "qzoptionpattern.h"

using QzDocSettings::CallAccessorOn;
using QzDocSettings::CallModelingAccessor;
using QzDocSettings::kAccessorRead;
using QzDocSettings::kAccessorWrite;
using QzOptions::EnumPair;
using Pvt = _IQzModelingSettingsPvt;

namespace {

// Each pair is the public value, then the stored one. The two orders differ, so no offset can
// replace the table: public 0x5501 is stored as 2, and a stored 0 reads back as 0x5502.
constexpr EnumPair kModelingChoices[] = {{0x5501, 2}, {0x5502, 0}, {0x5503, 1}, {0x5504, 3}};
// A stored 0 reads as 0xFD03, the value that locks AssemblyChoice2.
constexpr EnumPair kAssemblyChoices1[] = {{0xFD01, 1}, {0xFD02, 2}, {0xFD03, 0}};
constexpr EnumPair kAssemblyChoices2[] = {{0xFE01, 0}, {0xFE02, 1}, {0xFE03, 2}};
// Used on the plane inside the coordinate-system record, not on an accessor value of its own.
constexpr EnumPair kDefaultPlanes[] = {{0x15501, 0}, {0x15502, 1}, {0x15503, 2}};
// While AssemblyChoice1 is this, AssemblyChoice2 cannot change.
constexpr LONG kAssemblyChoice1Locks = 0xFD03;

// What GetDocumentType must answer before either assembly choice is read or written.
constexpr int kAssemblyDocument = 2;

// An accessor value to its public value; one outside the table (a negative one too) E_FAIL.
template <size_t N, class E>
HRESULT AccessorToPublic(const EnumPair (&table)[N], LONG value, E* out) {
  // Tested before the cast, which would turn -1 into 0xFFFFFFFF. It also catches the callers'
  // preset of -1 if a read succeeds without storing a value.
  if (value < 0) return E_FAIL;
  return QzOptions::ToPublic(table, static_cast<ULONG>(value), out);
}
// A public value to the accessor's; outside the table E_FAIL (not E_INVALIDARG: these setters
// answer as their getters do).
template <size_t N>
HRESULT PublicToAccessor(const EnumPair (&table)[N], LONG value, LONG* out) {
  ULONG mapped = 0;
  // The result goes to a local first, so *out changes only when the table has a match.
  if (FAILED(QzOptions::ToFramework(table, value, &mapped))) return E_FAIL;
  *out = static_cast<LONG>(mapped);
  return S_OK;
}

}  // namespace

// The document is passed twice: as the source of the settings and as the object that client
// references keep alive. The child below passes its parent in the second place instead.
CQzModelingSettings::CQzModelingSettings(_IQzTalmarisDocumentSupport* document)
    : CQzDocumentSettings(document, document) {}

CQzModelingSettings::~CQzModelingSettings() {
  // Gives back the single reference taken when the child was created; there is none if it was
  // never asked for. The member is cleared before Release runs, so nothing reached from that call
  // can find the old pointer here.
  if (UserCoordinateSystemSettings* child = std::exchange(m_coordinateSystem, nullptr)) child->Release();
}

HRESULT CQzModelingSettings::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzModelingSettings::get_Parent(Document** Result) {
  return ApiBody("ModelingSettings.Parent", [&]() { return ParentAsDocument(Result); });
}

HRESULT CQzModelingSettings::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kModelingSettingsObject;
  return S_OK;
}

// The read and write shapes over one accessor each.
#define QZ_MODELING_FLAG(Property)                                                                        \
  HRESULT CQzModelingSettings::get_##Property(VARIANT_BOOL* Result) {                                    \
    return ApiBody("ModelingSettings." #Property,                                                        \
                   [&]() { return QzDocSettings::ReadModelingFlag(DocumentSupport(), &Pvt::Property, Result); }); \
  }                                                                                                      \
  HRESULT CQzModelingSettings::put_##Property(VARIANT_BOOL Value) {                                      \
    return ApiBody("ModelingSettings." #Property,                                                        \
                   [&]() { return QzDocSettings::WriteModelingFlag(DocumentSupport(), &Pvt::Property, Value); }); \
  }
#define QZ_MODELING_TEXT(Property)                                                                        \
  HRESULT CQzModelingSettings::get_##Property(BSTR* Result) {                                            \
    return ApiBody("ModelingSettings." #Property,                                                        \
                   [&]() { return QzDocSettings::ReadModelingText(DocumentSupport(), &Pvt::Property, Result); }); \
  }                                                                                                      \
  HRESULT CQzModelingSettings::put_##Property(BSTR Value) {                                              \
    return ApiBody("ModelingSettings." #Property,                                                        \
                   [&]() { return QzDocSettings::WriteModelingText(DocumentSupport(), &Pvt::Property, Value); }); \
  }
#define QZ_MODELING_VALUE(Property)                                                                         \
  HRESULT CQzModelingSettings::get_##Property(double* Result) {                                            \
    return ApiBody("ModelingSettings." #Property, [&]() {                                                  \
      return QzDocSettings::ReadModelingValue<double>(DocumentSupport(), &Pvt::Property, Result);          \
    });                                                                                                    \
  }                                                                                                        \
  HRESULT CQzModelingSettings::put_##Property(double Value) {                                              \
    return ApiBody("ModelingSettings." #Property, [&]() {                                                  \
      return QzDocSettings::WriteModelingValue<double>(DocumentSupport(), &Pvt::Property, Value);          \
    });                                                                                                    \
  }

// Each use defines a getter and a setter. The one name forms the method names, the accessor
// pointer and the text given to ApiBody, so it must match the private interface's method exactly.
QZ_MODELING_FLAG(ModelingFlag2)
QZ_MODELING_FLAG(ModelingFlag3)
QZ_MODELING_FLAG(ModelingFlag4)
QZ_MODELING_FLAG(ModelingFlag5)
QZ_MODELING_FLAG(ModelingFlag6)
QZ_MODELING_FLAG(ModelingFlag7)
QZ_MODELING_FLAG(ModelingFlag8)
QZ_MODELING_TEXT(ModelingText1)
QZ_MODELING_TEXT(ModelingText2)
QZ_MODELING_TEXT(ModelingText3)
QZ_MODELING_TEXT(ModelingText4)
QZ_MODELING_VALUE(ModelingValue1)
QZ_MODELING_VALUE(ModelingValue2)
#undef QZ_MODELING_FLAG
#undef QZ_MODELING_TEXT
#undef QZ_MODELING_VALUE

HRESULT CQzModelingSettings::get_ModelingFlag1(VARIANT_BOOL* Result) {
  // Written out instead of using the flag macro because only the reading half is the common shape;
  // the setter below has its own rule.
  return ApiBody("ModelingSettings.ModelingFlag1",
                 [&]() { return QzDocSettings::ReadModelingFlag(DocumentSupport(), &Pvt::ModelingFlag1, Result); });
}

// The interface first, then the test: the setting is only ever switched off from here.
HRESULT CQzModelingSettings::put_ModelingFlag1(VARIANT_BOOL Value) {
  return ApiBody("ModelingSettings.ModelingFlag1", [&]() -> HRESULT {
    ATL::CComPtr<Pvt> settings;
    // Fetched before the value is looked at, so a failure to get the interface is reported even
    // when the caller passed true.
    QZ_RETURN_IF_FAILED(QzDocSettings::GetModelingSettingsInterface(DocumentSupport(), &settings));
    QZ_RETURN_IF_NULL(settings, E_FAIL);
    if (QzOptions::Truth(Value)) return E_FAIL;
    // The accessor takes a pointer in both directions, so even a constant needs a local to be
    // written from.
    bool off = false;
    return CallAccessorOn(settings.p, DocumentSupport(), &Pvt::ModelingFlag1, &off, kAccessorWrite);
  });
}

HRESULT CQzModelingSettings::get_ModelingChoice(ModelingChoiceEnum* Result) {
  return ApiBody("ModelingSettings.ModelingChoice", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
    // No table holds -1, so a read that leaves the value alone ends in E_FAIL instead of passing
    // for a real choice.
    LONG value = -1;
    QZ_RETURN_IF_FAILED(CallModelingAccessor(DocumentSupport(), &Pvt::ModelingChoice, &value, kAccessorRead));
    return AccessorToPublic(kModelingChoices, value, Result);
  });
}

// The write shape with the value mapped once the scene document is known.
HRESULT CQzModelingSettings::put_ModelingChoice(ModelingChoiceEnum Value) {
  return ApiBody("ModelingSettings.ModelingChoice", [&]() -> HRESULT {
    ATL::CComPtr<Pvt> settings;
    // The order of the steps decides which error a caller sees: the interface, then the scene
    // document, then the value. Nothing is written until all three have succeeded.
    QZ_RETURN_IF_FAILED(QzDocSettings::GetModelingSettingsInterface(DocumentSupport(), &settings));
    QZ_RETURN_IF_NULL(settings, E_FAIL);
    FWxSceneDoc* scene = nullptr;
    QZ_RETURN_IF_FAILED(QzDocSettings::GetSceneDoc(DocumentSupport(), &scene));
    LONG mapped = 0;
    // For example 0x5504 becomes 3, while 0x5505 is in no pair and ends here with E_FAIL.
    QZ_RETURN_IF_FAILED(PublicToAccessor(kModelingChoices, Value, &mapped));
    return settings->ModelingChoice(scene, &mapped, kAccessorWrite);
  });
}

namespace {

// The assembly-only gate: the scene document (its failure passed on), which must be an
// assembly's, else E_NOTIMPL before anything else is asked.
HRESULT AssemblyScene(_IQzTalmarisDocumentSupport* document, FWxSceneDoc** scene) {
  QZ_RETURN_IF_NULL(document, E_FAIL);
  QZ_RETURN_IF_FAILED(QzDocSettings::GetSceneDoc(document, scene));
  // Relies on a successful GetSceneDoc having set *scene. The pointer stays set when the answer is
  // E_NOTIMPL, so callers must go by the result and not by the pointer.
  return (*scene)->GetDocumentType() == kAssemblyDocument ? S_OK : E_NOTIMPL;
}

// Null out, the gate, then the read shape (preset -1) mapped by the table.
template <size_t N, class E>
HRESULT GetAssemblyChoice(_IQzTalmarisDocumentSupport* document, QzDocSettings::ModelingAccessor<LONG> accessor,
                          const EnumPair (&table)[N], E* out) {
  // Comes before the gate, so a null out value gives E_INVALIDARG even in a document that is not
  // an assembly.
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  // Needed only for the gate; the read below is given the document itself.
  FWxSceneDoc* scene = nullptr;
  QZ_RETURN_IF_FAILED(AssemblyScene(document, &scene));
  LONG value = -1;
  QZ_RETURN_IF_FAILED(CallModelingAccessor(document, accessor, &value, kAccessorRead));
  return AccessorToPublic(table, value, out);
}

// The gate, locked (a refusal of its own), then the own getter: an unchanged value is S_OK; then
// the interface, the table (E_FAIL) and the write to the scene document taken at the start.
template <size_t N, class E, class Locked, class Get>
HRESULT PutAssemblyChoice(_IQzTalmarisDocumentSupport* document, QzDocSettings::ModelingAccessor<LONG> accessor,
                          const EnumPair (&table)[N], E value, Locked&& locked, Get&& get) {
  FWxSceneDoc* scene = nullptr;
  QZ_RETURN_IF_FAILED(AssemblyScene(document, &scene));
  // Asked before the comparison, so a locked property refuses even the value it already has.
  QZ_RETURN_IF_FAILED(locked());
  E current{};
  // A getter failure ends the put. That includes a stored value outside the table, which the
  // getter reports as E_FAIL.
  QZ_RETURN_IF_FAILED(get(&current));
  // An equal value skips the write altogether. The getter yields only table values, so a value
  // outside the table never matches here and goes on to be refused by the mapping.
  if (current == value) return S_OK;
  ATL::CComPtr<Pvt> settings;
  QZ_RETURN_IF_FAILED(QzDocSettings::GetModelingSettingsInterface(document, &settings));
  QZ_RETURN_IF_NULL(settings, E_FAIL);
  LONG mapped = 0;
  QZ_RETURN_IF_FAILED(PublicToAccessor(table, value, &mapped));
  // Writes to the same scene document that passed the gate, without looking it up again.
  return (settings.p->*accessor)(scene, &mapped, kAccessorWrite);
}

}  // namespace

HRESULT CQzModelingSettings::get_AssemblyChoice1(AssemblyChoice1Enum* Result) {
  return ApiBody("ModelingSettings.AssemblyChoice1", [&]() {
    return GetAssemblyChoice(DocumentSupport(), &Pvt::AssemblyChoice1, kAssemblyChoices1, Result);
  });
}

HRESULT CQzModelingSettings::get_AssemblyChoice2(AssemblyChoice2Enum* Result) {
  return ApiBody("ModelingSettings.AssemblyChoice2", [&]() {
    return GetAssemblyChoice(DocumentSupport(), &Pvt::AssemblyChoice2, kAssemblyChoices2, Result);
  });
}

HRESULT CQzModelingSettings::put_AssemblyChoice1(AssemblyChoice1Enum Value) {
  return ApiBody("ModelingSettings.AssemblyChoice1", [&]() {
    // This choice has no lock, so its check simply succeeds. With 1 stored and 0xFD02 passed, the
    // getter answers 0xFD01, the two differ, and 2 is written.
    return PutAssemblyChoice(
        DocumentSupport(), &Pvt::AssemblyChoice1, kAssemblyChoices1, Value, [] { return S_OK; },
        [this](AssemblyChoice1Enum* current) { return get_AssemblyChoice1(current); });
  });
}

// Refused while AssemblyChoice1 is 0xFD03, even for an unchanged value.
HRESULT CQzModelingSettings::put_AssemblyChoice2(AssemblyChoice2Enum Value) {
  return ApiBody("ModelingSettings.AssemblyChoice2", [&]() {
    // With 0 stored for AssemblyChoice1, the lock check reads 0xFD03 and the put ends with E_FAIL.
    // With 1 stored there it reads 0xFD01, and a new value of 0xFE03 is written as 2.
    return PutAssemblyChoice(
        DocumentSupport(), &Pvt::AssemblyChoice2, kAssemblyChoices2, Value,
        [this]() -> HRESULT {
          AssemblyChoice1Enum first{};
          // Goes through the public getter, so the comparison is between public values; a failure
          // to read the first choice also blocks the second.
          QZ_RETURN_IF_FAILED(get_AssemblyChoice1(&first));
          return first == kAssemblyChoice1Locks ? E_FAIL : S_OK;
        },
        [this](AssemblyChoice2Enum* current) { return get_AssemblyChoice2(current); });
  });
}

HRESULT CQzModelingSettings::get_UserCoordinateSystemSettings(UserCoordinateSystemSettings** Result) {
  return ApiBody("ModelingSettings.UserCoordinateSystemSettings", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    // Only the first request creates the child; later ones reuse it, so clients get the same
    // object each time.
    if (!m_coordinateSystem) {
      // The nothrow form returns null when memory runs out, which the next line turns into
      // E_OUTOFMEMORY.
      auto* child = new (std::nothrow) CQzUserCoordinateSystemSettings(DocumentSupport(), this);
      QZ_RETURN_IF_NULL(child, E_OUTOFMEMORY);
      UserCoordinateSystemSettings* face = child;
      // This is the cache's own reference, taken before the member is set and given back by the
      // destructor through the same interface pointer.
      face->AddRef();
      m_coordinateSystem = face;
    }
    // Gives the caller a reference separate from the cache's, so a client's Release does not use
    // up the one held here. If the query fails, the child still stays cached for the next request.
    return m_coordinateSystem->QueryInterface(IID_UserCoordinateSystemSettings, reinterpret_cast<void**>(Result));
  });
}

// The user coordinate system settings.

CQzUserCoordinateSystemSettings::CQzUserCoordinateSystemSettings(_IQzTalmarisDocumentSupport* document,
                                                                 CQzModelingSettings* parent)
    : CQzDocumentSettings(document, static_cast<_IQzObjectSupport*>(parent)), m_parent(parent) {}

HRESULT CQzUserCoordinateSystemSettings::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzUserCoordinateSystemSettings::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kUserCoordinateSystemSettingsObject;
  return S_OK;
}

// The read shape into a default-constructed record.
HRESULT CQzUserCoordinateSystemSettings::ReadRecord(UCSSettings& record) const {
  // Clears whatever the caller's record held, so no value from an earlier use can be taken for one
  // just read.
  record = UCSSettings();
  return CallModelingAccessor(DocumentSupport(), &Pvt::UserCoordinateSystem, &record, kAccessorRead);
}

// The whole record read, one field changed (change answers a failure to stop), the whole record
// written back.
template <class Change>
HRESULT CQzUserCoordinateSystemSettings::ChangeRecord(const char* name, Change&& change) const {
  return ApiBody(name, [&]() -> HRESULT {
    UCSSettings record;
    // The write below replaces the whole record, so the current one must be read first. Changing
    // VisibilityX on a default record would also reset the prefix, the plane and the other
    // switches.
    QZ_RETURN_IF_FAILED(ReadRecord(record));
    // A refused change returns before the write, so the document keeps its record as it was.
    QZ_RETURN_IF_FAILED(change(record));
    return CallModelingAccessor(DocumentSupport(), &Pvt::UserCoordinateSystem, &record, kAccessorWrite);
  });
}

// get points to one of the record's own getters, which lets the eight visibility switches share
// this body. A null out value is refused before the document is asked.
template <class Get>
HRESULT CQzUserCoordinateSystemSettings::ReadSwitch(const char* name, Get get, VARIANT_BOOL* out) const {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(out, E_INVALIDARG);
    UCSSettings record;
    QZ_RETURN_IF_FAILED(ReadRecord(record));
    *out = (record.*get)() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// The change step accepts any VARIANT_BOOL through Truth and cannot refuse, so a failure comes
// from reading or writing the record.
template <class Set>
HRESULT CQzUserCoordinateSystemSettings::WriteSwitch(const char* name, Set set, VARIANT_BOOL value) const {
  return ChangeRecord(name, [&](UCSSettings& record) {
    (record.*set)(QzOptions::Truth(value));
    return S_OK;
  });
}

HRESULT CQzUserCoordinateSystemSettings::get_Prefix(BSTR* Result) {
  return ApiBody("UserCoordinateSystemSettings.Prefix", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
    UCSSettings record;
    QZ_RETURN_IF_FAILED(ReadRecord(record));
    // A reference, so the local record must outlive its use; the allocation below makes the
    // caller's copy.
    const std::wstring& prefix = record.GetPrefix();
    // Copies by length, so embedded null characters survive and an empty prefix becomes an
    // allocated empty string, not a null one. The caller owns the result and frees it.
    BSTR text = SysAllocStringLen(prefix.data(), static_cast<UINT>(prefix.size()));
    // A failed allocation is E_FAIL here, not the E_OUTOFMEMORY used for the child object, and
    // *Result stays untouched.
    QZ_RETURN_IF_NULL(text, E_FAIL);
    *Result = text;
    return S_OK;
  });
}

HRESULT CQzUserCoordinateSystemSettings::put_Prefix(BSTR Value) {
  return ChangeRecord("UserCoordinateSystemSettings.Prefix", [&](UCSSettings& record) {
    // A null BSTR counts as an empty string, so passing null clears the prefix. The length comes
    // from the BSTR itself, so text after an embedded null is kept.
    record.SetPrefix(Value ? std::wstring(Value, SysStringLen(Value)) : std::wstring());
    return S_OK;
  });
}

// The name is pasted onto GetVisibility and SetVisibility, so a new switch needs both of those
// members in UCSSettings as well as the two interface methods.
#define QZ_UCS_SWITCH(Name)                                                                                   \
  HRESULT CQzUserCoordinateSystemSettings::get_Visibility##Name(VARIANT_BOOL* Result) {                     \
    return ReadSwitch("UserCoordinateSystemSettings.Visibility" #Name, &UCSSettings::GetVisibility##Name,   \
                      Result);                                                                              \
  }                                                                                                         \
  HRESULT CQzUserCoordinateSystemSettings::put_Visibility##Name(VARIANT_BOOL Value) {                       \
    return WriteSwitch("UserCoordinateSystemSettings.Visibility" #Name, &UCSSettings::SetVisibility##Name,  \
                       Value);                                                                              \
  }

QZ_UCS_SWITCH(Triad)
QZ_UCS_SWITCH(Point)
QZ_UCS_SWITCH(X)
QZ_UCS_SWITCH(Y)
QZ_UCS_SWITCH(Z)
QZ_UCS_SWITCH(XY)
QZ_UCS_SWITCH(XZ)
QZ_UCS_SWITCH(YZ)
#undef QZ_UCS_SWITCH

// A stored plane outside the table is E_INVALIDARG here, not E_FAIL.
HRESULT CQzUserCoordinateSystemSettings::get_DefaultPlane(DefaultPlaneEnum* Result) {
  return ApiBody("UserCoordinateSystemSettings.DefaultPlane", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
    UCSSettings record;
    QZ_RETURN_IF_FAILED(ReadRecord(record));
    const LONG plane = record.GetDefaultPlane();
    // The sign test runs first, so a negative plane never reaches the unsigned cast. A stored 1
    // reads as 0x15502; a stored 3 has no pair, and the helper's own error code is replaced.
    if (plane < 0 || FAILED(QzOptions::ToPublic(kDefaultPlanes, static_cast<ULONG>(plane), Result)))
      return E_INVALIDARG;
    return S_OK;
  });
}

// The record is read first; an invalid value writes nothing.
HRESULT CQzUserCoordinateSystemSettings::put_DefaultPlane(DefaultPlaneEnum Value) {
  return ChangeRecord("UserCoordinateSystemSettings.DefaultPlane", [&](UCSSettings& record) -> HRESULT {
    ULONG plane = 0;
    // The helper's error code is passed on as it is, unlike in PublicToAccessor. 0x15503 becomes
    // plane 2; 0x15504 returns from here, and ChangeRecord then skips the write.
    QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kDefaultPlanes, Value, &plane));
    record.SetDefaultPlane(static_cast<UCSSettings::EPlane>(plane));
    return S_OK;
  });
}
