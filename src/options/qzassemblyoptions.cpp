/*
 * Serves the assembly preferences to automation clients through one flat record that stands
 * between the preference store and the options request. Getters fill the record from memory and
 * convert a single field of it; most puts take a fresh snapshot, change their field and send the
 * whole record, so the other options travel with the values they already had. The rest leave this
 * path: AssemblyOption11 writes the store itself, and the file open options are read from
 * CQzFileOpenOptions and put through the linked Application. The record is built anew on each
 * call, so the object holds no option values that could go stale.
 */
#include "qzassemblyoptions.h"

#include <fwxassemblypreferences.h>
#include <fwxdocmanager.h>
#include <pmxoptionsrequests.h>
#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzfileopenoptions.h"
#include "qzoptionpattern.h"

using namespace QzOptions;

namespace {

// Only bit 0 of the flag word belongs to flag1: a word of 5 reads as set, a word of 6 as clear.
constexpr uint32_t kFlag1Bit = 1u << 0;
// Pairs of public value and stored value, used in both directions: a stored 1 is answered as
// 0xDA02, and a put of 0xDA02 stores 1.
constexpr EnumPair kChoices[] = {{0xDA01, 0}, {0xDA02, 1}, {0xDA03, 2}};

using Flag = uint8_t AssemblyOptionsRecord::*;

// Every field from the store; the light-open values read again from the registry when reread is
// set (the snapshot), from memory otherwise (the getters).
HRESULT FillAssemblyRecord(AssemblyOptionsRecord& r, bool reread) {
  // The field numbers of the record do not follow the option numbers of the store: flag2 comes
  // from assemblyOption8, flag6 from assemblyOption4. Check this list before tying a property to a
  // flag.
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  FWxAssemblyPreferences& a = *store->GetAssemblyPreferences();
  r.flag1 = RecordBit((a.flagWord & kFlag1Bit) != 0);
  r.flag2 = RecordBit(a.assemblyOption8);
  r.flag3 = RecordBit(a.assemblyOption7);
  r.flag4 = RecordBit(a.option1Off);
  r.flag5 = RecordBit(a.option1On);
  r.flag6 = RecordBit(a.assemblyOption4);
  r.flag7 = RecordBit(a.assemblyOption9);
  r.flag8 = RecordBit(a.assemblyOption13);
  // The one field kept with the file preferences instead of the assembly preferences.
  r.flag9 = RecordBit(store->file.assemblyOption3);
  r.flag10 = RecordBit(a.assemblyOption5);
  r.flag11 = RecordBit(a.assemblyOption6);
  r.flag12 = RecordBit(a.assemblyOption10);
  r.flag13 = RecordBit(a.assemblyOption11);
  r.choice = a.assemblyChoice;
  r.flag14 = RecordBit(a.assemblyOption12);
  r.showCompNamesAfterConstrName = RecordBit(a.GetShowCompNamesAfterConstrName());
  // Only this value and the minimum document count take the reread switch; the other fields come
  // from memory in either mode.
  r.enableAssemblyLite = RecordBit(a.GetEnableAssemblyLite(reread));
  r.assemblyLiteMinimumDocCount = a.GetAssemblyLiteMinimumDocCount(reread);
  r.flag15 = RecordBit(a.assemblyOption14);
  r.flag16 = RecordBit(a.assemblyOption15);
  return S_OK;
}

// A getter's read of the live preferences: no registry read.
template <class T, class Out, class Convert>
HRESULT LiveGet(T AssemblyOptionsRecord::*field, Out* out, Convert&& convert) {
  // The pointer is tested before the store is touched, and the result is cleared next, so a call
  // that fails later leaves a zero value and not the caller's old content.
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = Out{};
  // The whole record is filled to read one field. That keeps a single mapping from store to
  // record, shared by getters and snapshots, so a get and a put cannot disagree about where an
  // option lives.
  AssemblyOptionsRecord record{};
  QZ_RETURN_IF_FAILED(FillAssemblyRecord(record, false));
  return convert(record.*field, out);
}

// Any nonzero byte counts as true before it is turned into a VARIANT_BOOL.
HRESULT LiveFlag(Flag field, VARIANT_BOOL* out) {
  return LiveGet(field, out, [](uint8_t f, VARIANT_BOOL* o) { return AnswerBool(f != 0, o); });
}

// Has the plain LONG signature that AnswerEnum takes as a reader; put_AssemblyChoice uses it as
// well, to learn the current public value.
HRESULT LiveChoice(LONG* out) {
  return LiveGet(&AssemblyOptionsRecord::choice, out, [](uint32_t f, LONG* o) { return ToPublic(kChoices, f, o); });
}

// The put compared with the stored value before any snapshot (no store: E_FAIL), then the
// record setter.
HRESULT PutStoreCompared(const char* name, Flag field, VARIANT_BOOL value) {
  return ApiBody(name, [&]() -> HRESULT {
    VARIANT_BOOL current = VARIANT_FALSE;
    // This read costs no registry access, while the snapshot behind the record setter rereads the
    // light-open values. A put that changes nothing therefore ends before that work.
    QZ_RETURN_IF_FAILED(LiveFlag(field, &current));
    // Compared as truth values, so a client's 1 equals a stored VARIANT_TRUE (-1).
    if (Truth(current) == Truth(value)) return S_OK;
    return RecordPutFlagCompared(name, field, value);
  });
}

// The forwarded puts: the Application's FileOptions, then its FileOpenOptions, each released.
template <class Call>
HRESULT ForwardToFileOpenOptions(CQzApplicationBase* application, Call&& call) {
  // Without a linked Application there is no route to the file open options, so the forwarded puts
  // answer E_FAIL.
  QZ_RETURN_IF_NULL(application, E_FAIL);
  FileOptions* fileOptions = nullptr;
  QZ_RETURN_IF_FAILED(application->get_FileOptions(&fileOptions));
  QZ_RETURN_IF_NULL(fileOptions, E_FAIL);
  FileOpenOptions* openOptions = nullptr;
  HRESULT hr = fileOptions->get_FileOpenOptions(&openOptions);
  // A successful call that returns no object is turned into E_FAIL; otherwise the forwarded put's
  // own result becomes the answer. Both objects are released below on success and failure alike.
  if (SUCCEEDED(hr)) hr = openOptions ? call(openOptions) : E_FAIL;
  if (openOptions) openOptions->Release();
  fileOptions->Release();
  return hr;
}

}  // namespace

namespace QzOptions {

HRESULT SnapshotAssemblyOptions(AssemblyOptionsRecord& r) { return FillAssemblyRecord(r, true); }

// Mirrors FillAssemblyRecord field by field. A new record field needs a line in both functions, or
// a put of it would change the record and never reach the request.
HRESULT SendAssemblyOptionsRequest(const AssemblyOptionsRecord& r) {
  return Send<AMxOptionsRequest>([&](AMxOptionsRequest& q) {
    q.flag1 = r.flag1 != 0;
    q.flag2 = r.flag2 != 0;
    q.flag3 = r.flag3 != 0;
    q.flag4 = r.flag4 != 0;
    q.flag5 = r.flag5 != 0;
    q.flag6 = r.flag6 != 0;
    q.flag7 = r.flag7 != 0;
    q.flag8 = r.flag8 != 0;
    q.flag9 = r.flag9 != 0;
    q.flag10 = r.flag10 != 0;
    q.flag11 = r.flag11 != 0;
    q.flag12 = r.flag12 != 0;
    q.flag13 = r.flag13 != 0;
    q.choice = r.choice;
    q.flag14 = r.flag14 != 0;
    q.showCompNamesAfterConstrName = r.showCompNamesAfterConstrName != 0;
    q.enableAssemblyLite = r.enableAssemblyLite != 0;
    q.assemblyLiteMinimumDocCount = r.assemblyLiteMinimumDocCount;
    q.flag15 = r.flag15 != 0;
    q.flag16 = r.flag16 != 0;
  }, false);
}

}  // namespace QzOptions

// The application pointer is stored without taking a reference here; ApplicationLink exposes its
// address so that it can be changed from outside.
CQzAssemblyOptions::CQzAssemblyOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

// IDispatch is answered through the AssemblyOptions base, so both identifiers lead to the same
// interface pointer.
HRESULT CQzAssemblyOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  AssemblyOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_AssemblyOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzAssemblyOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_AssemblyOptions, cache);
}

HRESULT CQzAssemblyOptions::get_Application(IDispatch** Result) { return ParentForm1(m_application, Result); }
HRESULT CQzAssemblyOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kAssemblyOptionsObject;
  return S_OK;
}

// The plain flags: the getter reads memory, and the put leaves the comparison to the record
// setter, after its snapshot. The property name also forms the call name, such as
// "AssemblyOptions.AssemblyOption2".
#define QZ_ASSEMBLY_FLAG(Name, field)                                                        \
  HRESULT CQzAssemblyOptions::get_##Name(VARIANT_BOOL* Result) {                             \
    return LiveFlag(&AssemblyOptionsRecord::field, Result);                                  \
  }                                                                                          \
  HRESULT CQzAssemblyOptions::put_##Name(VARIANT_BOOL Value) {                               \
    return RecordPutFlagCompared("AssemblyOptions." #Name, &AssemblyOptionsRecord::field, Value); \
  }
QZ_ASSEMBLY_FLAG(AssemblyOption2, flag1)
QZ_ASSEMBLY_FLAG(AssemblyOption3, flag9)
QZ_ASSEMBLY_FLAG(AssemblyOption4, flag6)
QZ_ASSEMBLY_FLAG(AssemblyOption5, flag10)
QZ_ASSEMBLY_FLAG(AssemblyOption6, flag11)
QZ_ASSEMBLY_FLAG(AssemblyOption7, flag3)
QZ_ASSEMBLY_FLAG(AssemblyOption8, flag2)
QZ_ASSEMBLY_FLAG(AssemblyOption9, flag7)
QZ_ASSEMBLY_FLAG(AssemblyOption10, flag12)
QZ_ASSEMBLY_FLAG(AssemblyOption13, flag8)
QZ_ASSEMBLY_FLAG(AssemblyOption14, flag15)
QZ_ASSEMBLY_FLAG(AssemblyOption15, flag16)
#undef QZ_ASSEMBLY_FLAG

HRESULT CQzAssemblyOptions::get_AssemblyOption1(VARIANT_BOOL* Result) {
  // flag4 is the "off" half of the pair, hence the negation: a stored 0 answers true.
  return LiveGet(&AssemblyOptionsRecord::flag4, Result, [](uint8_t f, VARIANT_BOOL* o) { return AnswerBool(!f, o); });
}
// Needs its own body because one property drives two fields. Putting true sets flag4 to 0 and
// flag5 to 1, putting false sets 1 and 0; both go out in the same request, so the halves cannot
// part. The getter looks at flag4 alone.
HRESULT CQzAssemblyOptions::put_AssemblyOption1(VARIANT_BOOL Value) {
  return ApiBody("AssemblyOptions.AssemblyOption1", [&]() -> HRESULT {
    VARIANT_BOOL current = VARIANT_FALSE;
    QZ_RETURN_IF_FAILED(get_AssemblyOption1(&current));
    const bool on = Truth(Value);
    if (Truth(current) == on) return S_OK;
    AssemblyOptionsRecord record{};
    QZ_RETURN_IF_FAILED(SnapshotAssemblyOptions(record));
    record.flag4 = RecordBit(!on);
    record.flag5 = RecordBit(on);
    return SendAssemblyOptionsRequest(record);
  });
}

HRESULT CQzAssemblyOptions::get_AssemblyChoice(AssemblyChoiceEnum* Result) {
  return AnswerEnum(&LiveChoice, Result);
}
// Compares public values first, so putting 0xDA02 over a stored 1 returns before any snapshot or
// request.
HRESULT CQzAssemblyOptions::put_AssemblyChoice(AssemblyChoiceEnum Value) {
  const LONG value = static_cast<LONG>(Value);
  return ApiBody("AssemblyOptions.AssemblyChoice", [&]() -> HRESULT {
    LONG current = 0;
    QZ_RETURN_IF_FAILED(LiveChoice(&current));
    if (current == value) return S_OK;
    return RecordPutMapped("AssemblyOptions.AssemblyChoice", &AssemblyOptionsRecord::choice,
                           [value](const AssemblyOptionsRecord&, uint32_t* out) -> HRESULT {
                             // The result is written only after the mapping succeeds, so a value
                             // outside the table never gets into the record.
                             ULONG stored = 0;
                             // Outside the table is E_FAIL here, not E_INVALIDARG.
                             if (FAILED(ToFramework(kChoices, value, &stored))) return E_FAIL;
                             *out = static_cast<uint32_t>(stored);
                             return S_OK;
                           });
  });
}

HRESULT CQzAssemblyOptions::get_AssemblyOption11(VARIANT_BOOL* Result) {
  return LiveFlag(&AssemblyOptionsRecord::flag13, Result);
}
// The store is changed before the user interface is told, so a failed notice is returned although
// the new value is already in place. With no user interface factory the answer is S_OK. The getter
// reads the same store and sees the change at once.
HRESULT CQzAssemblyOptions::put_AssemblyOption11(VARIANT_BOOL Value) {
  return ApiBody("AssemblyOptions.AssemblyOption11", [&]() -> HRESULT {
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    // Straight into the store: no request, no save.
    store->GetAssemblyPreferences()->SetAssemblyOption11(Truth(Value));
    if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) QZ_RETURN_IF_FAILED(ui->OnAssemblyOptionsChanged());
    return S_OK;
  });
}

HRESULT CQzAssemblyOptions::get_InactiveAssemblyFlag(VARIANT_BOOL* Result) {
  // A failure of the stub, as opposed to its false answer, is passed on; only the successful case
  // becomes S_FALSE.
  QZ_RETURN_IF_FAILED(StubFalse(Result));
  return S_FALSE;
}
HRESULT CQzAssemblyOptions::put_InactiveAssemblyFlag(VARIANT_BOOL) { return StubSFalse(); }

// This getter and the next two use static readers of CQzFileOpenOptions and work without an
// Application; their puts need one.
HRESULT CQzAssemblyOptions::get_DefaultRepresentation(DefaultRepresentationEnum* Result) {
  return AnswerEnum(&CQzFileOpenOptions::GetDefaultRepresentation, Result);
}
HRESULT CQzAssemblyOptions::put_DefaultRepresentation(DefaultRepresentationEnum Value) {
  return ForwardToFileOpenOptions(m_application, [&](FileOpenOptions* o) { return o->put_DefaultRepresentation(Value); });
}
HRESULT CQzAssemblyOptions::get_AssemblyDesignView(AssemblyDesignViewEnum* Result) {
  return AnswerEnum(&CQzFileOpenOptions::GetAssemblyDesignView, Result);
}
HRESULT CQzAssemblyOptions::put_AssemblyDesignView(AssemblyDesignViewEnum Value) {
  return ForwardToFileOpenOptions(m_application, [&](FileOpenOptions* o) { return o->put_AssemblyDesignView(Value); });
}
HRESULT CQzAssemblyOptions::get_AssemblyOpenFlag(VARIANT_BOOL* Result) {
  return CQzFileOpenOptions::GetAssemblyOpenFlag(Result);
}
HRESULT CQzAssemblyOptions::put_AssemblyOpenFlag(VARIANT_BOOL Value) {
  return ForwardToFileOpenOptions(m_application, [&](FileOpenOptions* o) { return o->put_AssemblyOpenFlag(Value); });
}

HRESULT CQzAssemblyOptions::get_AssemblyOption12(VARIANT_BOOL* Result) {
  return LiveFlag(&AssemblyOptionsRecord::flag14, Result);
}
// Like ShowCompNamesAfterConstrName, tested against memory first and then again by the record
// setter.
HRESULT CQzAssemblyOptions::put_AssemblyOption12(VARIANT_BOOL Value) {
  return PutStoreCompared("AssemblyOptions.AssemblyOption12", &AssemblyOptionsRecord::flag14, Value);
}
HRESULT CQzAssemblyOptions::get_ShowCompNamesAfterConstrName(VARIANT_BOOL* Result) {
  return LiveFlag(&AssemblyOptionsRecord::showCompNamesAfterConstrName, Result);
}
HRESULT CQzAssemblyOptions::put_ShowCompNamesAfterConstrName(VARIANT_BOOL Value) {
  return PutStoreCompared("AssemblyOptions.ShowCompNamesAfterConstrName",
                          &AssemblyOptionsRecord::showCompNamesAfterConstrName, Value);
}

HRESULT CQzAssemblyOptions::get_SkipOpenWarnings(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  // Read straight from the file preferences: this option has no field in the record.
  FWxFilePreferences* file = FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return AnswerBool(file->skipOpenWarnings, Result);
}
HRESULT CQzAssemblyOptions::put_SkipOpenWarnings(VARIANT_BOOL Value) { return CQzFileOpenOptions::PutSkipOpenWarnings(Value); }

HRESULT CQzAssemblyOptions::get_AssemblyLiteEnabled(VARIANT_BOOL* Result) { return get_EnableAssemblyLite(Result); }
HRESULT CQzAssemblyOptions::put_AssemblyLiteEnabled(VARIANT_BOOL Value) { return put_EnableAssemblyLite(Value); }
HRESULT CQzAssemblyOptions::get_AssemblyLiteDocCount(LONG* Result) { return get_AssemblyLiteMinimumDocCount(Result); }
HRESULT CQzAssemblyOptions::put_AssemblyLiteDocCount(LONG Value) { return put_AssemblyLiteMinimumDocCount(Value); }

HRESULT CQzAssemblyOptions::get_EnableAssemblyLite(VARIANT_BOOL* Result) {
  return LiveFlag(&AssemblyOptionsRecord::enableAssemblyLite, Result);
}
HRESULT CQzAssemblyOptions::put_EnableAssemblyLite(VARIANT_BOOL Value) {
  const uint8_t on = RecordBit(Truth(Value));
  return RecordPutMapped("AssemblyOptions.EnableAssemblyLite", &AssemblyOptionsRecord::enableAssemblyLite,
                         [on](const AssemblyOptionsRecord& record, uint8_t* out) -> HRESULT {
                           // An unchanged value leaves before the documents are counted, so
                           // putting false again is not refused while documents are open. Both
                           // sides went through RecordBit and can be compared directly.
                           if (record.enableAssemblyLite == on) return S_FALSE;
                           FWxDocManager* documents = SVxUtil::GetDocManager();
                           // The document manager is required for switching on as well, although
                           // only switching off looks at the count.
                           QZ_RETURN_IF_NULL(documents, E_UNEXPECTED);
                           // Off only while no document is open; on at any time.
                           if (!on && documents->GetOpenDocumentCount() > 0) return E_FAIL;
                           *out = on;
                           return S_OK;
                         });
}

HRESULT CQzAssemblyOptions::get_AssemblyLiteMinimumDocCount(LONG* Result) {
  return LiveGet(&AssemblyOptionsRecord::assemblyLiteMinimumDocCount, Result, [](uint32_t f, LONG* o) {
    *o = static_cast<LONG>(f);
    return S_OK;
  });
}
HRESULT CQzAssemblyOptions::put_AssemblyLiteMinimumDocCount(LONG Value) {
  // No equality test: an unchanged count is sent and saved too.
  return RecordPutMapped("AssemblyOptions.AssemblyLiteMinimumDocCount", &AssemblyOptionsRecord::assemblyLiteMinimumDocCount,
                         [Value](const AssemblyOptionsRecord&, uint32_t* out) -> HRESULT {
                           // Tested before the cast, since -1 would otherwise become 4294967295.
                           // Zero is accepted.
                           if (Value < 0) return E_INVALIDARG;
                           *out = static_cast<uint32_t>(Value);
                           return S_OK;
                         });
}
