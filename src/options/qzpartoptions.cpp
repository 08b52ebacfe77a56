/*
 * Moves the part options between COM callers and the preference store. Most properties go through
 * PartOptionsRecord: a get takes a fresh snapshot and answers from it, while a put takes a
 * snapshot, changes its own field or fields and sends the whole record, so the rest go back as
 * just read. The part open and design view properties bypass the record and work on the file
 * options, partly through CQzFileOpenOptions.
 */
#include "qzpartoptions.h"

#include <string>

#include <fwxoptionsrequests.h>
#include <fwxpartpreferences.h>
#include <fwxsketchpreferences.h>
#include <pmxoptionsrequests.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzfileopenoptions.h"
#include "qzoptionpattern.h"

using namespace QzOptions;

namespace {

// Masks for partChoiceWord, applied in the snapshot. A word of 6 sets choiceB and choiceC, which
// get_PartChoice1 then answers as 0xD703.
constexpr uint32_t kChoiceA = 1u << 0, kChoiceB = 1u << 1, kChoiceC = 1u << 2;

// Each table serves both the get and the put, and the search stops at the first match, so a value
// must occur only once in its column.
constexpr EnumPair kChoice2[] = {{0xE301, 0}, {0xE302, 1}, {0xE303, 2}, {0xE304, 3}};
constexpr EnumPair kChoice3[] = {{0xE401, 0}, {0xE402, 1}, {0xE403, 2}};

// A choice get: the stored value through its table, E_FAIL for one outside it.
template <size_t N, class E>
HRESULT GetChoice(uint32_t PartOptionsRecord::*field, const EnumPair (&table)[N], E* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = E{};
  PartOptionsRecord record{};
  QZ_RETURN_IF_FAILED(SnapshotPartOptions(record));
  // A stored value without a pair, such as 4 in kChoice2, gives E_FAIL and leaves the out value at
  // the zero set above.
  return ToPublic(table, record.*field, out);
}

// A choice put: refused after the snapshot for a value outside the table (E_INVALIDARG).
template <size_t N>
HRESULT PutChoice(const char* name, uint32_t PartOptionsRecord::*field, const EnumPair (&table)[N], LONG value) {
  return RecordPutMapped(name, field, [&](const PartOptionsRecord&, uint32_t* out) -> HRESULT {
    ULONG stored = 0;
    // A public value missing from the table, such as 0xE305 for kChoice2, ends the put here with
    // E_INVALIDARG, before the record is sent.
    QZ_RETURN_IF_FAILED(ToFramework(table, value, &stored));
    *out = static_cast<uint32_t>(stored);
    // S_OK rather than S_FALSE: there is no equality test, so a choice that is already stored is
    // sent and saved again.
    return S_OK;
  });
}

}  // namespace

namespace QzOptions {

// Must fill every field. A put starts from a zeroed record and sends all of it, so a field left
// out here would go back as 0 and overwrite the stored setting.
HRESULT SnapshotPartOptions(PartOptionsRecord& r) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  const FWxSketchPreferences& s = store->GetSketchPreferences();
  const FWxPartPreferences& p = store->GetPartPreferences();
  r.carriedSketchFlag = RecordBit(s.carriedFlag);
  r.choiceA = RecordBit((s.partChoiceWord & kChoiceA) != 0);
  r.choiceB = RecordBit((s.partChoiceWord & kChoiceB) != 0);
  r.choiceC = RecordBit((s.partChoiceWord & kChoiceC) != 0);
  r.partOption1 = RecordBit(p.partOption1);
  r.partOption2 = RecordBit(p.partOption2);
  r.partOption3 = RecordBit(p.partOption3);
  r.partOption4 = RecordBit(p.partOption4);
  r.partOption5 = RecordBit(p.partOption5);
  // Both choices are copied without a table check, so a number the tables lack does not fail the
  // snapshot and goes back unchanged when another option is put.
  r.partChoice2 = p.partChoice2;
  r.partChoice3 = p.partChoice3;
  r.partOption6 = RecordBit(p.partOption6);
  r.partOption7 = RecordBit(p.partOption7);
  r.partOption8 = RecordBit(p.partOption8);
  r.partOption10 = RecordBit(p.partOption10);
  return S_OK;
}

// The counterpart of SnapshotPartOptions: a new record field needs a line in both, or its changes
// never reach the request. A refused request returns from Send before the options are saved.
HRESULT SendPartOptionsRequest(const PartOptionsRecord& r) {
  return Send<PMxPartOptionsRequest>([&](PMxPartOptionsRequest& q) {
    q.carriedSketchFlag = r.carriedSketchFlag != 0;
    q.partChoiceA = r.choiceA != 0;
    q.partChoiceB = r.choiceB != 0;
    q.partChoiceC = r.choiceC != 0;
    q.partOption1 = r.partOption1 != 0;
    q.partOption2 = r.partOption2 != 0;
    q.partOption7 = r.partOption7 != 0;
    q.partChoice2 = r.partChoice2;
    q.partChoice3 = r.partChoice3;
    q.partOption3 = r.partOption3 != 0;
    q.partOption6 = r.partOption6 != 0;
    q.partOption4 = r.partOption4 != 0;
    q.partOption5 = r.partOption5 != 0;
    q.partOption8 = r.partOption8 != 0;
    q.partOption10 = r.partOption10 != 0;
  });
}

}  // namespace QzOptions

CQzPartOptions::CQzPartOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

HRESULT CQzPartOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  PartOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_PartOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzPartOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_PartOptions, cache);
}

HRESULT CQzPartOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kPartOptionsObject;
  return S_OK;
}

// Here the Application link matters: a cleared one gives E_FAIL. The option gets and puts below do
// not test it.
HRESULT CQzPartOptions::get_Parent(IDispatch** Result) { return ParentForm1(m_application, Result); }

// Defines one get and put pair over a record field. The put argument names the helper template to
// call, and #Name builds the name given to ApiBody, such as "PartOptions.PartOption3".
#define QZ_PART_FLAG(Name, field, put)                                              \
  HRESULT CQzPartOptions::get_##Name(VARIANT_BOOL* Result) {                        \
    return RecordGetFlag(&PartOptionsRecord::field, Result);                        \
  }                                                                                 \
  HRESULT CQzPartOptions::put_##Name(VARIANT_BOOL Value) {                          \
    return put("PartOptions." #Name, &PartOptionsRecord::field, Value);             \
  }
// RecordPutFlag sends and saves on each successful put, while RecordPutFlagCompared sends nothing
// when the value is already stored. PartOption9 has no field of its own: it shares partOption8, so
// setting either property changes both.
QZ_PART_FLAG(PartOption1, partOption1, RecordPutFlag)
QZ_PART_FLAG(PartOption2, partOption2, RecordPutFlag)
QZ_PART_FLAG(PartOption3, partOption3, RecordPutFlagCompared)
QZ_PART_FLAG(PartOption4, partOption4, RecordPutFlagCompared)
QZ_PART_FLAG(PartOption6, partOption6, RecordPutFlagCompared)
QZ_PART_FLAG(PartOption7, partOption7, RecordPutFlag)
QZ_PART_FLAG(PartOption8, partOption8, RecordPutFlag)
QZ_PART_FLAG(PartOption9, partOption8, RecordPutFlag)
QZ_PART_FLAG(PartOption10, partOption10, RecordPutFlag)
#undef QZ_PART_FLAG

HRESULT CQzPartOptions::get_PartOption5(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = VARIANT_FALSE;
  PartOptionsRecord record{};
  // With PartOption4 clear the call fails below, and the caller is left with the VARIANT_FALSE
  // written above.
  QZ_RETURN_IF_FAILED(SnapshotPartOptions(record));
  // Meaningful only while PartOption4 is set.
  if (!record.partOption4) return E_FAIL;
  return AnswerBool(record.partOption5 != 0, Result);
}
HRESULT CQzPartOptions::put_PartOption5(VARIANT_BOOL Value) {
  // Reduced to 0 or 1 because the snapshot holds its flags that way; a raw VARIANT_TRUE is -1 and
  // would never compare equal.
  const uint8_t bit = RecordBit(Truth(Value));
  return RecordPutMapped("PartOptions.PartOption5", &PartOptionsRecord::partOption5,
                         [bit](const PartOptionsRecord& record, uint8_t* out) -> HRESULT {
                           // The condition after the snapshot, before the equality test.
                           if (!record.partOption4) return E_FAIL;
                           // S_FALSE tells RecordPutMapped to end with S_OK and send nothing.
                           // While PartOption4 is clear this line is not reached, so even an
                           // unchanged value gets E_FAIL.
                           if (record.partOption5 == bit) return S_FALSE;
                           *out = bit;
                           return S_OK;
                         });
}

HRESULT CQzPartOptions::get_InactivePartFlag(VARIANT_BOOL* Result) { return StubFalse(Result); }
// The value is ignored, so the get goes on answering VARIANT_FALSE after any put.
HRESULT CQzPartOptions::put_InactivePartFlag(VARIANT_BOOL) { return QzSucceed(); }

HRESULT CQzPartOptions::get_PartOpenFlag(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxFilePreferences* file = FilePreferences();
  // Without the store the out value stays as the caller passed it, unlike the record gets, which
  // clear it first.
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return AnswerBool(file->partOpenFlag1, Result);
}
HRESULT CQzPartOptions::put_PartOpenFlag(VARIANT_BOOL Value) {
  // Unlike the file open options' put, no equality test: the value is always sent.
  return ApiBody("PartOptions.PartOpenFlag", [&]() -> HRESULT {
    return Send<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) { r.partOpenFlag1 = Truth(Value); });
  });
}

HRESULT CQzPartOptions::get_PartOpenFlag2(VARIANT_BOOL* Result) { return CQzFileOpenOptions::GetPartOpenFlag2(Result); }
HRESULT CQzPartOptions::put_PartOpenFlag2(VARIANT_BOOL Value) { return CQzFileOpenOptions::PutPartOpenFlag2(Value); }

HRESULT CQzPartOptions::get_PartDesignView(PartDesignViewEnum* Result) {
  // The getter fills a local LONG inside AnswerEnum, so Result is written only when it succeeds.
  return AnswerEnum(&CQzFileOpenOptions::GetPartDesignView, Result);
}
HRESULT CQzPartOptions::put_PartDesignView(PartDesignViewEnum Value) {
  const LONG value = static_cast<LONG>(Value);
  return ApiBody("PartOptions.PartDesignView", [&]() -> HRESULT {
    // The own getter first (its failure is the answer), then the value, then the request.
    PartDesignViewEnum current{};
    QZ_RETURN_IF_FAILED(get_PartDesignView(&current));
    // Comes before the conversion to text, so the current value ends the put without a lookup or a
    // request.
    if (static_cast<LONG>(current) == value) return S_OK;
    std::wstring text;
    // The request carries the view as text, not as a number. It is resolved before Send creates
    // the request, so a value that has no text is refused with nothing sent.
    QZ_RETURN_IF_FAILED(CQzFileOpenOptions::PartDesignViewText(value, &text));
    return Send<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) { r.defaultDesignViewName = text; });
  });
}

HRESULT CQzPartOptions::get_PartChoice1(PartChoice1Enum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = PartChoice1Enum{};
  PartOptionsRecord r{};
  QZ_RETURN_IF_FAILED(SnapshotPartOptions(r));
  // A first, then C, then B.
  const LONG value = r.choiceA ? 0xD702 : r.choiceC ? 0xD703 : r.choiceB ? 0xD704 : 0xD701;
  *Result = static_cast<PartChoice1Enum>(value);
  return S_OK;
}
HRESULT CQzPartOptions::put_PartChoice1(PartChoice1Enum Value) {
  const LONG value = static_cast<LONG>(Value);
  // Written out rather than built on RecordPutMapped, because that helper sets one field and this
  // choice spans three.
  return ApiBody("PartOptions.PartChoice1", [&]() -> HRESULT {
    PartOptionsRecord r{};
    QZ_RETURN_IF_FAILED(SnapshotPartOptions(r));
    // The four public values are consecutive, so a range test is enough. It follows the snapshot,
    // so a missing store answers E_FAIL even for a bad value.
    if (value < 0xD701 || value > 0xD704) return E_INVALIDARG;
    // At most one of the three flags ends up set: 0xD703 sets C and clears A and B, and 0xD701
    // clears all three.
    r.choiceA = RecordBit(value == 0xD702);
    r.choiceC = RecordBit(value == 0xD703);
    r.choiceB = RecordBit(value == 0xD704);
    return SendPartOptionsRequest(r);
  });
}

HRESULT CQzPartOptions::get_PartChoice2(PartChoice2Enum* Result) {
  // The table turns a stored 2 into 0xE303.
  return GetChoice(&PartOptionsRecord::partChoice2, kChoice2, Result);
}
HRESULT CQzPartOptions::put_PartChoice2(PartChoice2Enum Value) {
  return PutChoice("PartOptions.PartChoice2", &PartOptionsRecord::partChoice2, kChoice2, static_cast<LONG>(Value));
}
HRESULT CQzPartOptions::get_PartChoice3(PartChoice3Enum* Result) {
  return GetChoice(&PartOptionsRecord::partChoice3, kChoice3, Result);
}
HRESULT CQzPartOptions::put_PartChoice3(PartChoice3Enum Value) {
  // kChoice3 ends at 0xE403, which is sent as 2; 0xE404 is refused.
  return PutChoice("PartOptions.PartChoice3", &PartOptionsRecord::partChoice3, kChoice3, static_cast<LONG>(Value));
}
