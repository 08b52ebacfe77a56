/*
 * Connects the API's sketch, 3D sketch, heads-up display and sketch constraint settings to the
 * stored preferences. Two record types stand in between: the snapshot functions fill a record from
 * the preferences, the send functions turn a whole record back into one request, and most getters
 * and setters merely name a record field. A field therefore has to be handled in both directions
 * with the same meaning. RelaxMode and SolveNoOp go around the records. CQzSketchOptions makes the
 * heads-up and constraint objects on demand and cuts their link back to it when it is destroyed.
 */
#include "qzsketchoptions.h"

#include <cmath>

#include <fwxsketchpreferences.h>
#include <pmxoptionsrequests.h>
#include <rdxplanarsketch.h>
#include <scxconstraintrequests.h>
#include <smartptr.h>
#include <smxdisplaypreferences.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzoptionpattern.h"

using namespace QzOptions;

namespace {

// Masks into flagWord of the sketch preferences. They read in opposite senses: a set kChoice1Bit
// gives 0 in the record, a set kOption12Bit gives 1.
constexpr uint32_t kChoice1Bit = 1u << 25;
constexpr uint32_t kOption12Bit = 1u << 29;

// One flag as the API numbers it and as the framework stores it. Each side holds a single bit, so
// a table can be walked in either direction.
struct BitPair {
  uint32_t api;
  uint32_t framework;
};
// No bit occurs twice on either side of a table, which keeps the translation reversible; a new
// pair must keep to that. The two tables are not interchangeable: framework bit 0x0001 is API bit
// 0x002 here but 0x001 in the second set.
constexpr BitPair kConstraintSet1[] = {{0x001, 0x4000}, {0x002, 0x0001}, {0x004, 0x1000}, {0x008, 0x0040}, {0x010, 0x0200},
                                       {0x020, 0x0004}, {0x040, 0x0008}, {0x080, 0x0010}, {0x100, 0x0002}};
// Framework bits without a pair here, such as 0x0002 and 0x0008, cannot be seen through the API.
// They survive a put only because SendSketchConstraintOptionsRequest masks them out of the change.
constexpr BitPair kConstraintSet2[] = {{0x001, 0x0001}, {0x002, 0x0004}, {0x004, 0x0200}, {0x008, 0x2000},
                                       {0x010, 0x1000}, {0x020, 0x0400}, {0x040, 0x0080}, {0x080, 0x0010},
                                       {0x100, 0x0040}, {0x200, 0x4000}, {0x400, 0x0020}, {0x800, 0x0800}};

// One loop serves both directions: pick(p, true) names the side to read and pick(p, false) the
// side to write. Bits without a pair are dropped, and a set other than 1 means the second table.
// In set 1, API bits 0x005 match the pairs for 0x001 and 0x004 and give 0x4000 | 0x1000 = 0x5000.
template <class F>
uint32_t Translate(int set, uint32_t bits, F&& pick) {
  uint32_t out = 0;
  // A generic lambda, because the two tables are arrays of different lengths and so of different
  // types.
  auto walk = [&](const auto& table) {
    for (const BitPair& p : table)
      if (bits & pick(p, true)) out |= pick(p, false);
  };
  if (set == 1)
    walk(kConstraintSet1);
  else
    walk(kConstraintSet2);
  return out;
}

uint8_t Bit(bool on) { return RecordBit(on); }

// The choice pair 0xC601 / 0xC602: any value but 0xC602 is the first.
constexpr LONG kChoice2First = 0xC601, kChoice2Second = 0xC602;

// The creator's SketchOptions, for a child's Parent.
template <class Creator>
HRESULT CreatorParent(Creator* creator, SketchOptions** out) {
  QZ_CHECK_OUT(out);
  // A client can hold a child longer than the sketch options object that made it; with no creator
  // left there is no parent to answer with.
  QZ_RETURN_IF_NULL(creator, E_FAIL);
  return creator->ExternalQueryInterface(IID_SketchOptions, reinterpret_cast<void**>(out));
}

// Both put_SketchOption16 methods end here, so the label passed on says SketchOptions even when
// the put came through the 3D sketch object.
HRESULT PutSketchOption16(VARIANT_BOOL value) {
  return RecordPutFlag("SketchOptions.SketchOption16", &SketchOptionsRecord::sketchOption16, value);
}

}  // namespace

namespace QzOptions {

uint32_t ConstraintSetToFramework(int set, uint32_t api) {
  return Translate(set, api, [](const BitPair& p, bool from) { return from ? p.api : p.framework; });
}
// The reverse of ConstraintSetToFramework. In set 2, API 0x003 becomes 0x0005 and 0x0005 comes
// back as 0x003, but framework bit 0x0002 has no pair there and yields 0.
uint32_t ConstraintSetToApi(int set, uint32_t framework) {
  return Translate(set, framework, [](const BitPair& p, bool from) { return from ? p.framework : p.api; });
}
// With all API bits set, the result is the framework column of the table combined: 0x525F for set
// 1 and 0x7EF5 for set 2. Derived from the table, so a new pair widens the mask by itself.
uint32_t ConstraintSetMappedBits(int set) { return ConstraintSetToFramework(set, 0xFFFFFFFFu); }

// Reads from the sketch preferences and, for screenSpaceScale and coincidentDotVisible, from the
// display preferences. Both are fetched before the first write, so a failure leaves r as it came.
// SendSketchOptionsRequest sends these fields together; one left out here would go out with
// whatever r held before.
HRESULT SnapshotSketchOptions(SketchOptionsRecord& r) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  SMxDisplayPreferences* display = SMxDisplayPreferences::GetDisplayPreferences();
  QZ_RETURN_IF_NULL(display, E_FAIL);
  const FWxSketchPreferences& s = store->GetSketchPreferences();
  // Turned round: a set bit becomes 0, which get_SketchChoice1 shows as 0xC501, and a clear bit
  // becomes 1, shown as 0xC502.
  r.sketchChoice1 = (s.flagWord & kChoice1Bit) ? 0u : 1u;
  // Turned round as well: a zero byte becomes 1 (0xC602), any other byte 0 (0xC601).
  r.sketchChoice2 = Bit(s.choice2Byte == 0);
  r.sketchOption7 = Bit(s.sketchOption7);
  r.sketchOption1 = Bit(s.sketchOption1);
  r.sketchOption5 = Bit(s.sketchOption5);
  r.sketchOption6 = Bit(s.sketchOption6);
  r.sketchOption3 = Bit(s.sketchOption3);
  r.sketchOption4 = Bit(s.sketchOption4);
  r.sketchOption8 = Bit(s.sketchOption8);
  r.sketchOption16 = Bit(s.sketchOption16);
  r.sketchOption2 = Bit(s.sketchOption2);
  r.sketchOption9 = Bit(s.sketchOption9);
  r.sketchOption10 = Bit(s.sketchOption10);
  r.sketchOption14 = Bit(s.sketchOption14);
  r.sketchOption15 = Bit(s.sketchOption15);
  r.screenSpaceScale = display->GetScreenSpaceScale(1);
  r.coincidentDotVisible = Bit(display->GetCoincidentDotVis());
  r.sketchOption12 = Bit((s.flagWord & kOption12Bit) != 0);
  // Stored 0 and 1 pass unchanged and everything above folds to 2. A stored 7 thus reads as 2, and
  // a request built from this snapshot carries 2.
  r.sketchChoice3 = s.choice3Value <= 1 ? s.choice3Value : 2u;
  r.sketchPercent = s.sketchPercent;
  r.hudOption4 = Bit(s.hudOption4);
  r.hudOption5 = Bit(s.hudOption5);
  r.hudOption2 = Bit(s.hudOption2);
  r.hudOption6 = Bit(s.hudOption6);
  r.hudOption3 = Bit(s.hudOption3);
  r.hudOption1 = Bit(s.hudOption1);
  r.sketchOption13 = Bit(s.sketchOption13);
  r.sketchOption11 = Bit(s.sketchOption11);
  // The fraction times 100 as a float, truncated (the store keeps it within 0 to 1).
  const float percent = s.SketchOpacity() * 100.0f;
  // The cast cuts off the fraction, so a product of 28.9 gives 28. Converting a float that does
  // not fit an int32_t is undefined in C++, hence the two tests; NaN, infinity and huge values
  // give 0.
  r.sketchOpacity = std::isfinite(percent) && std::fabs(percent) < 1.0e9f ? static_cast<int32_t>(percent) : 0;
  return S_OK;
}

// Carries the full set of values, not just a changed one. The record should therefore come from a
// fresh SnapshotSketchOptions with the one change applied, or older values would overwrite newer
// preferences.
HRESULT SendSketchOptionsRequest(const SketchOptionsRecord& r) {
  return Send<PMxSketchOptionsRequest>([&](PMxSketchOptionsRequest& q) {
    // The two choices go back to the store's own sense.
    q.sketchChoice1 = r.sketchChoice1 == 0;
    // A nonzero stored byte became 0 in the snapshot and leaves here as true, so a choice nobody
    // changed keeps its meaning.
    q.sketchChoice2 = r.sketchChoice2 == 0;
    q.sketchOption7 = r.sketchOption7 != 0;
    q.sketchOption1 = r.sketchOption1 != 0;
    q.sketchOption5 = r.sketchOption5 != 0;
    q.sketchOption6 = r.sketchOption6 != 0;
    q.sketchOption3 = r.sketchOption3 != 0;
    q.sketchOption4 = r.sketchOption4 != 0;
    q.sketchOption8 = r.sketchOption8 != 0;
    q.sketchOption16 = r.sketchOption16 != 0;
    q.sketchOption2 = r.sketchOption2 != 0;
    q.sketchOption14 = r.sketchOption14 != 0;
    q.sketchOption15 = r.sketchOption15 != 0;
    q.sketchOption13 = r.sketchOption13 != 0;
    q.sketchOption11 = r.sketchOption11 != 0;
    q.sketchOption9 = r.sketchOption9 != 0;
    q.sketchOption10 = r.sketchOption10 != 0;
    q.sketchOption12 = r.sketchOption12 != 0;
    q.hudOption4 = r.hudOption4 != 0;
    q.hudOption5 = r.hudOption5 != 0;
    q.hudOption2 = r.hudOption2 != 0;
    q.hudOption6 = r.hudOption6 != 0;
    q.hudOption3 = r.hudOption3 != 0;
    q.hudOption1 = r.hudOption1 != 0;
    q.screenSpaceScale = r.screenSpaceScale;
    q.coincidentDotVisible = r.coincidentDotVisible != 0;
    q.sketchChoice3 = r.sketchChoice3;
    q.sketchPercent = r.sketchPercent;
    // Leaves as a whole percent, not as the fraction the snapshot read from the store.
    q.sketchOpacity = r.sketchOpacity;
  });
}

// The names on the two sides do not run in parallel: boolA is option2, boolB is option1, boolD is
// choice2 and boolG is choice1. SendSketchConstraintOptionsRequest has to use the same pairs, or a
// put would land in a different setting from the one the getter reads.
HRESULT SnapshotSketchConstraintOptions(SketchConstraintOptionsRecord& r) {
  // Without a store there is nothing to snapshot: an all-zero record would be sent.
  QZ_RETURN_IF_FAILED(StoreTest());
  FWxSketchConstraintOptions o;
  o.InitFromPerferences();
  r.option2 = Bit(o.boolA != 0);
  r.option1 = Bit(o.boolB != 0);
  r.option3 = Bit(o.boolC != 0);
  // Only bits with a pair in the table reach the record; the others stay behind in the store.
  r.flags1 = ConstraintSetToApi(1, o.set1);
  r.choice2 = Bit(o.boolD != 0);
  r.option6 = Bit(o.boolE != 0);
  r.option7 = Bit(o.boolF != 0);
  r.choice1 = Bit(o.boolG != 0);
  r.option4 = Bit(o.boolH != 0);
  r.option5 = Bit(o.boolI != 0);
  r.flags2 = ConstraintSetToApi(2, o.set2);
  r.option8 = Bit(o.boolJ != 0);
  return S_OK;
}

// Makes no store test of its own; that belongs to SnapshotSketchConstraintOptions, which should
// have filled the record first.
HRESULT SendSketchConstraintOptionsRequest(const SketchConstraintOptionsRecord& r) {
  // From the stored options, so that the bits no API bit maps keep their values; the mapped bits
  // are exactly the record's.
  FWxSketchConstraintOptions o;
  o.InitFromPerferences();
  o.boolA = r.option2 != 0;
  o.boolB = r.option1 != 0;
  o.boolC = r.option3 != 0;
  // The mask clears the old mapped bits before the new ones go in; a plain OR could switch bits on
  // but never off. With 0x8001 stored and flags1 0x001, clearing 0x525F leaves 0x8000, API bit
  // 0x001 adds 0x4000, and 0xC000 is sent.
  o.set1 = (o.set1 & ~ConstraintSetMappedBits(1)) | ConstraintSetToFramework(1, r.flags1);
  o.boolD = r.choice2 != 0;
  o.boolE = r.option6 != 0;
  o.boolF = r.option7 != 0;
  o.boolG = r.choice1 != 0;
  o.boolH = r.option4 != 0;
  o.boolI = r.option5 != 0;
  // The same merge with the mask of set 2, 0x7EF5.
  o.set2 = (o.set2 & ~ConstraintSetMappedBits(2)) | ConstraintSetToFramework(2, r.flags2);
  o.boolJ = r.option8 != 0;
  // The options live on this stack until the request has been processed.
  return Send<SCxConstraintOptionsReq>([&](SCxConstraintOptionsReq& q) { q.SetOptions(&o); });
}

}  // namespace QzOptions

// Heads-up display options.

CQzHeadsUpDisplayOptions::CQzHeadsUpDisplayOptions(CQzSketchOptions* creator) : XUnknown(nullptr), m_creator(creator) {}

HRESULT CQzHeadsUpDisplayOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // Both interfaces are answered with this one pointer, so IDispatch calls arrive at the
  // HeadsUpDisplayOptions face.
  HeadsUpDisplayOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_HeadsUpDisplayOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzHeadsUpDisplayOptions::TypeInfoId() {
  // One cache for all instances of the class. Each class needs its own, because the cached id
  // belongs to the interface passed along with it.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_HeadsUpDisplayOptions, cache);
}

HRESULT CQzHeadsUpDisplayOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kHeadsUpDisplayOptionsObject;
  return S_OK;
}
HRESULT CQzHeadsUpDisplayOptions::get_Application(IDispatch** Result) { return QzGetApplication(Result); }
HRESULT CQzHeadsUpDisplayOptions::get_Parent(SketchOptions** Result) { return CreatorParent(m_creator.Get(), Result); }

// The heads-up flags have no record of their own: they are fields of SketchOptionsRecord and
// travel in the same request as the sketch options. The first argument supplies the method names
// and the label, the second the record field, so a mismatch between them would compile and quietly
// reach another flag.
#define QZ_HUD_FLAG(Name, field)                                                                \
  HRESULT CQzHeadsUpDisplayOptions::get_##Name(VARIANT_BOOL* Result) {                          \
    return RecordGetFlag(&SketchOptionsRecord::field, Result);                                  \
  }                                                                                             \
  HRESULT CQzHeadsUpDisplayOptions::put_##Name(VARIANT_BOOL Value) {                            \
    return RecordPutFlag("HeadsUpDisplayOptions." #Name, &SketchOptionsRecord::field, Value);   \
  }
QZ_HUD_FLAG(HeadsUpDisplayOption1, hudOption1)
QZ_HUD_FLAG(HeadsUpDisplayOption2, hudOption2)
QZ_HUD_FLAG(HeadsUpDisplayOption3, hudOption3)
QZ_HUD_FLAG(HeadsUpDisplayOption4, hudOption4)
QZ_HUD_FLAG(HeadsUpDisplayOption5, hudOption5)
QZ_HUD_FLAG(HeadsUpDisplayOption6, hudOption6)
#undef QZ_HUD_FLAG

// Sketch constraint settings.

CQzSketchConstraintSettings::CQzSketchConstraintSettings(CQzSketchOptions* creator)
    : XUnknown(nullptr), m_creator(creator) {}

HRESULT CQzSketchConstraintSettings::InternalQueryInterface(REFIID riid, void** ppv) {
  SketchConstraintSettings* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_SketchConstraintSettings, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzSketchConstraintSettings::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_SketchConstraintSettings, cache);
}

HRESULT CQzSketchConstraintSettings::get_Application(IDispatch** Result) { return QzGetApplication(Result); }
HRESULT CQzSketchConstraintSettings::get_Parent(SketchOptions** Result) { return CreatorParent(m_creator.Get(), Result); }
HRESULT CQzSketchConstraintSettings::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kSketchConstraintSettingsObject;
  return S_OK;
}

// The same shape as QZ_HUD_FLAG, but over the record that is sent as SCxConstraintOptionsReq. The
// option number is that of the record field, not the place of the framework's bool:
// SketchConstraintOption1 ends in boolB.
#define QZ_CONSTRAINT_FLAG(Name, field)                                                                 \
  HRESULT CQzSketchConstraintSettings::get_##Name(VARIANT_BOOL* Result) {                               \
    return RecordGetFlag(&SketchConstraintOptionsRecord::field, Result);                                \
  }                                                                                                     \
  HRESULT CQzSketchConstraintSettings::put_##Name(VARIANT_BOOL Value) {                                 \
    return RecordPutFlag("SketchConstraintSettings." #Name, &SketchConstraintOptionsRecord::field, Value); \
  }
QZ_CONSTRAINT_FLAG(SketchConstraintOption1, option1)
QZ_CONSTRAINT_FLAG(SketchConstraintOption2, option2)
QZ_CONSTRAINT_FLAG(SketchConstraintOption3, option3)
QZ_CONSTRAINT_FLAG(SketchConstraintOption4, option4)
QZ_CONSTRAINT_FLAG(SketchConstraintOption5, option5)
QZ_CONSTRAINT_FLAG(SketchConstraintOption6, option6)
QZ_CONSTRAINT_FLAG(SketchConstraintOption7, option7)
QZ_CONSTRAINT_FLAG(SketchConstraintOption8, option8)
#undef QZ_CONSTRAINT_FLAG

HRESULT CQzSketchConstraintSettings::get_SketchConstraintChoice1(SketchChoice2Enum* Result) {
  return RecordGetAs(&SketchConstraintOptionsRecord::choice1, Result,
                     [](uint8_t f) { return f ? kChoice2Second : kChoice2First; });
}
// Refuses nothing, unlike put_SketchConstraintChoice2: 0 or 0xC603 counts as 0xC601.
HRESULT CQzSketchConstraintSettings::put_SketchConstraintChoice1(SketchChoice2Enum Value) {
  return RecordPut("SketchConstraintSettings.SketchConstraintChoice1", &SketchConstraintOptionsRecord::choice1,
                   Bit(static_cast<LONG>(Value) == kChoice2Second));
}

HRESULT CQzSketchConstraintSettings::get_SketchConstraintChoice2(SketchConstraintChoice2Enum* Result) {
  return RecordGetAs(&SketchConstraintOptionsRecord::choice2, Result,
                     [](uint8_t f) { return f ? 0x19A02 : 0x19A01; });
}
HRESULT CQzSketchConstraintSettings::put_SketchConstraintChoice2(SketchConstraintChoice2Enum Value) {
  const LONG value = static_cast<LONG>(Value);
  return RecordPutMapped("SketchConstraintSettings.SketchConstraintChoice2", &SketchConstraintOptionsRecord::choice2,
                         [value](const SketchConstraintOptionsRecord&, uint8_t* field) -> HRESULT {
                           // Tested before the write, so a refused value leaves the field as it
                           // was. The code is E_FAIL, whereas the numeric ranges of the sketch
                           // options answer E_INVALIDARG.
                           if (value != 0x19A01 && value != 0x19A02) return E_FAIL;
                           *field = Bit(value == 0x19A02);
                           return S_OK;
                         });
}

HRESULT CQzSketchConstraintSettings::get_SketchConstraintFlags1(LONG* Result) {
  return RecordGetAs(&SketchConstraintOptionsRecord::flags1, Result, [](uint32_t f) { return f; });
}
// Takes API bits, 0x001 to 0x100 in this set. Higher bits are not refused but have no pair in the
// table, so 0x201 is sent exactly like 0x001.
HRESULT CQzSketchConstraintSettings::put_SketchConstraintFlags1(LONG Value) {
  return RecordPut("SketchConstraintSettings.SketchConstraintFlags1", &SketchConstraintOptionsRecord::flags1,
                   static_cast<uint32_t>(Value));
}
HRESULT CQzSketchConstraintSettings::get_SketchConstraintFlags2(LONG* Result) {
  return RecordGetAs(&SketchConstraintOptionsRecord::flags2, Result, [](uint32_t f) { return f; });
}
// This set reaches from 0x001 to 0x800; a put of 0x1001 is sent like 0x001.
HRESULT CQzSketchConstraintSettings::put_SketchConstraintFlags2(LONG Value) {
  return RecordPut("SketchConstraintSettings.SketchConstraintFlags2", &SketchConstraintOptionsRecord::flags2,
                   static_cast<uint32_t>(Value));
}

// Not part of the constraint record, so the store is fetched and tested here.
HRESULT CQzSketchConstraintSettings::get_RelaxMode(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerBool(store->GetSketchPreferences().GetRelaxMode(), Result);
}
HRESULT CQzSketchConstraintSettings::put_RelaxMode(VARIANT_BOOL Value) {
  return ApiBody("SketchConstraintSettings.RelaxMode", [&]() -> HRESULT {
    // Comes before the request is created, so nothing is made when there is no application to
    // process it.
    if (!SVxApp::Get()) return E_FAIL;
    // Any nonzero value switches it on, 1 as well as VARIANT_TRUE, which is -1.
    SmartPtr<SCxRelaxModeReq> request = SmartPtr<SCxRelaxModeReq>::Adopt(SCxRelaxModeReq::Create(Value != 0));
    QZ_RETURN_IF_NULL(request, E_OUTOFMEMORY);
    // Its own request, and no save.
    return SVxApp::ProcessNoTxnRequest(*request, nullptr).IsSuccess() ? S_OK : E_FAIL;
  });
}

// Sketch options.

CQzSketchOptions::CQzSketchOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

// Clients may still hold the two children, so each is told to forget this object before the
// reference to it is released. In the other order the release could destroy the child and
// DropCreator would run on freed memory. The exchange empties the member before Release is called.
CQzSketchOptions::~CQzSketchOptions() {
  if (m_hud) {
    m_hudObject->DropCreator();
    std::exchange(m_hud, nullptr)->Release();
  }
  if (m_constraints) {
    m_constraintsObject->DropCreator();
    std::exchange(m_constraints, nullptr)->Release();
  }
}

HRESULT CQzSketchOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  SketchOptions* dispatch = this;
  // The two faces are different base objects at different addresses, so each is converted by type
  // before it is put in the list.
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_SketchOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzSketchOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_SketchOptions, cache);
}

HRESULT CQzSketchOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kSketchOptionsObject;
  return S_OK;
}

HRESULT CQzSketchOptions::get_Parent(IDispatch** Result) { return ParentForm1(m_application, Result); }

// The lambda notes the class pointer in m_hudObject while creating the child, because the
// destructor needs it for DropCreator, which it cannot reach through the interface pointer m_hud.
// With std::nothrow, lack of memory shows as a null pointer instead of an exception.
HRESULT CQzSketchOptions::get_HeadsUpDisplayOptions(HeadsUpDisplayOptions** Result) {
  return QzLazyMember(m_hud, IID_HeadsUpDisplayOptions, reinterpret_cast<void**>(Result), QzLazyForm::Keep,
                      QzKeepNew([this] { return m_hudObject = new (std::nothrow) CQzHeadsUpDisplayOptions(this); }));
}

// Works as get_HeadsUpDisplayOptions does. The destructor tests m_constraints but calls through
// m_constraintsObject, so the two must stay set together.
HRESULT CQzSketchOptions::get_SketchConstraintSettings(SketchConstraintSettings** Result) {
  return QzLazyMember(m_constraints, IID_SketchConstraintSettings, reinterpret_cast<void**>(Result), QzLazyForm::Keep,
                      QzKeepNew([this] {
                        return m_constraintsObject = new (std::nothrow) CQzSketchConstraintSettings(this);
                      }));
}

// CoincidentDotVisible fits this macro although its value comes from the display preferences: the
// snapshot has already brought it into the record. SketchOption16 is written out separately
// because the 3D sketch object shares its setter.
#define QZ_SKETCH_FLAG(Name, field)                                                           \
  HRESULT CQzSketchOptions::get_##Name(VARIANT_BOOL* Result) {                                \
    return RecordGetFlag(&SketchOptionsRecord::field, Result);                                \
  }                                                                                           \
  HRESULT CQzSketchOptions::put_##Name(VARIANT_BOOL Value) {                                  \
    return RecordPutFlag("SketchOptions." #Name, &SketchOptionsRecord::field, Value);         \
  }
QZ_SKETCH_FLAG(SketchOption1, sketchOption1)
QZ_SKETCH_FLAG(SketchOption2, sketchOption2)
QZ_SKETCH_FLAG(SketchOption3, sketchOption3)
QZ_SKETCH_FLAG(SketchOption4, sketchOption4)
QZ_SKETCH_FLAG(SketchOption5, sketchOption5)
QZ_SKETCH_FLAG(SketchOption6, sketchOption6)
QZ_SKETCH_FLAG(SketchOption7, sketchOption7)
QZ_SKETCH_FLAG(SketchOption8, sketchOption8)
QZ_SKETCH_FLAG(SketchOption9, sketchOption9)
QZ_SKETCH_FLAG(SketchOption10, sketchOption10)
QZ_SKETCH_FLAG(SketchOption11, sketchOption11)
QZ_SKETCH_FLAG(SketchOption12, sketchOption12)
QZ_SKETCH_FLAG(SketchOption13, sketchOption13)
QZ_SKETCH_FLAG(SketchOption14, sketchOption14)
QZ_SKETCH_FLAG(SketchOption15, sketchOption15)
QZ_SKETCH_FLAG(CoincidentDotVisible, coincidentDotVisible)
#undef QZ_SKETCH_FLAG

HRESULT CQzSketchOptions::get_SketchOption16(VARIANT_BOOL* Result) {
  return RecordGetFlag(&SketchOptionsRecord::sketchOption16, Result);
}
HRESULT CQzSketchOptions::put_SketchOption16(VARIANT_BOOL Value) { return PutSketchOption16(Value); }

// The parameters are unnamed, so the getter leaves the caller's variable as it was and the setter
// drops the value.
HRESULT CQzSketchOptions::get_InactiveSketchSetting(VARIANT_BOOL*) { return QzSucceed(); }
HRESULT CQzSketchOptions::put_InactiveSketchSetting(VARIANT_BOOL) { return QzSucceed(); }

// Read and set through static functions of RDxPlanarSketch; no record is filled and no request is
// built here, so the setting belongs to no particular SketchOptions object.
HRESULT CQzSketchOptions::get_SolveNoOp(VARIANT_BOOL* Result) { return AnswerBool(RDxPlanarSketch::IsSolveNoOp(), Result); }
HRESULT CQzSketchOptions::put_SolveNoOp(VARIANT_BOOL Value) {
  RDxPlanarSketch::MakeSolveNoOp(Value != 0);
  return S_OK;
}

HRESULT CQzSketchOptions::get_SketchChoice1(SketchChoice1Enum* Result) {
  return RecordGetAs(&SketchOptionsRecord::sketchChoice1, Result, [](uint32_t f) { return f ? 0xC502 : 0xC501; });
}
// 0xC502 puts 1 in the record, which SendSketchOptionsRequest sends as false; 0xC501 puts 0 and is
// sent as true.
HRESULT CQzSketchOptions::put_SketchChoice1(SketchChoice1Enum Value) {
  const LONG value = static_cast<LONG>(Value);
  return RecordPutMapped("SketchOptions.SketchChoice1", &SketchOptionsRecord::sketchChoice1,
                         [value](const SketchOptionsRecord&, uint32_t* field) -> HRESULT {
                           if (value != 0xC501 && value != 0xC502) return E_FAIL;
                           *field = value == 0xC502 ? 1u : 0u;
                           return S_OK;
                         });
}

HRESULT CQzSketchOptions::get_SketchChoice2(SketchChoice2Enum* Result) {
  return RecordGetAs(&SketchOptionsRecord::sketchChoice2, Result,
                     [](uint8_t f) { return f ? kChoice2Second : kChoice2First; });
}
// Takes every value without refusal, while SketchChoice1 and SketchChoice3 answer E_FAIL to one
// they do not know.
HRESULT CQzSketchOptions::put_SketchChoice2(SketchChoice2Enum Value) {
  return RecordPut("SketchOptions.SketchChoice2", &SketchOptionsRecord::sketchChoice2,
                   Bit(static_cast<LONG>(Value) == kChoice2Second));
}

// The API values do not follow the stored order: 1 is 0x6703 and 2 is 0x6702. The setter holds the
// same crossing; changing only one of them would make a put of 0x6702 read back as 0x6703.
HRESULT CQzSketchOptions::get_SketchChoice3(SketchChoice3Enum* Result) {
  return RecordGetAs(&SketchOptionsRecord::sketchChoice3, Result,
                     [](uint32_t f) { return f == 0 ? 0x6701 : f == 1 ? 0x6703 : 0x6702; });
}
HRESULT CQzSketchOptions::put_SketchChoice3(SketchChoice3Enum Value) {
  const LONG value = static_cast<LONG>(Value);
  return RecordPutMapped("SketchOptions.SketchChoice3", &SketchOptionsRecord::sketchChoice3,
                         [value](const SketchOptionsRecord&, uint32_t* field) -> HRESULT {
                           if (value == 0x6701) *field = 0;
                           else if (value == 0x6702) *field = 2;
                           else if (value == 0x6703) *field = 1;
                           else return E_FAIL;
                           return S_OK;
                         });
}

HRESULT CQzSketchOptions::get_ScreenSpaceScale(double* Result) {
  return RecordGetAs(&SketchOptionsRecord::screenSpaceScale, Result, [](double f) { return f; });
}
// The range is tested first, so 0.1 or 6.0 gets E_INVALIDARG even when no store is there; 0.2 and
// 5.0 themselves are allowed.
HRESULT CQzSketchOptions::put_ScreenSpaceScale(double Value) {
  return ApiBody("SketchOptions.ScreenSpaceScale", [&]() -> HRESULT {
    // Written so that NaN is outside too.
    if (!(Value >= 0.2 && Value <= 5.0)) return E_INVALIDARG;
    double current = 0.0;
    // Reading through the getter lets a missing store fail here, before anything is sent. If the
    // value matches the current one, the put ends with S_OK and no request.
    QZ_RETURN_IF_FAILED(get_ScreenSpaceScale(&current));
    if (Equal(current, Value)) return S_OK;
    return RecordPut("SketchOptions.ScreenSpaceScale", &SketchOptionsRecord::screenSpaceScale, Value);
  });
}

HRESULT CQzSketchOptions::get_SketchPercent(LONG* Result) {
  return RecordGetAs(&SketchOptionsRecord::sketchPercent, Result, [](uint32_t f) { return f; });
}
HRESULT CQzSketchOptions::put_SketchPercent(LONG Value) {
  // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused, while 0 and
  // 100 pass.
  if (static_cast<ULONG>(Value) > 100) return E_INVALIDARG;
  return RecordPut("SketchOptions.SketchPercent", &SketchOptionsRecord::sketchPercent, static_cast<uint32_t>(Value));
}

HRESULT CQzSketchOptions::get_SketchOpacity(LONG* Result) {
  return RecordGetAs(&SketchOptionsRecord::sketchOpacity, Result, [](int32_t f) { return f; });
}
// The caller works in whole percent although the store keeps a fraction; a stored 0.25 reads as
// 25. The unsigned cast refuses negative values here too.
HRESULT CQzSketchOptions::put_SketchOpacity(LONG Value) {
  if (static_cast<ULONG>(Value) > 100) return E_INVALIDARG;
  return RecordPut("SketchOptions.SketchOpacity", &SketchOptionsRecord::sketchOpacity, static_cast<int32_t>(Value));
}

// 3D sketch options.

CQzSketch3DOptions::CQzSketch3DOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

HRESULT CQzSketch3DOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  Sketch3DOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_Sketch3DOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzSketch3DOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_Sketch3DOptions, cache);
}

HRESULT CQzSketch3DOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kSketch3DOptionsObject;
  return S_OK;
}
HRESULT CQzSketch3DOptions::get_Application(IDispatch** Result) { return QzGetApplication(Result); }
// The 3D sketch object has no record of its own: this is the field CQzSketchOptions reads, so both
// objects show one and the same setting.
HRESULT CQzSketch3DOptions::get_SketchOption16(VARIANT_BOOL* Result) {
  return RecordGetFlag(&SketchOptionsRecord::sketchOption16, Result);
}
HRESULT CQzSketch3DOptions::put_SketchOption16(VARIANT_BOOL Value) { return PutSketchOption16(Value); }
