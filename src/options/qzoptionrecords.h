// The snapshot records of the option objects whose values go out together, and the get and put
// bodies they share. A record lives on the stack of one call: a get fills it from the store
// (Snapshot) and answers one field; a put takes a snapshot, changes one field and sends the whole
// record in one request (Send), after which the options are saved. Each record has exactly one
// Snapshot and one Send.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>

#include "apiresult.h"
#include "qzoptionpattern.h"

// The sketch options as one request carries them, in the sender's field order.
struct SketchOptionsRecord {
  uint32_t sketchChoice1;  // 1 while flag-word bit 25 is clear
  uint8_t sketchChoice2;   // 1 while the choice byte is 0
  uint8_t sketchOption7, sketchOption1, sketchOption5, sketchOption6, sketchOption3, sketchOption4, sketchOption8,
      sketchOption16, sketchOption2, sketchOption9, sketchOption10, sketchOption14, sketchOption15;
  double screenSpaceScale;
  uint8_t coincidentDotVisible;
  uint8_t sketchOption12;  // flag-word bit 29
  uint32_t sketchChoice3;  // 0, 1 or 2
  uint32_t sketchPercent;
  uint8_t hudOption4, hudOption5, hudOption2, hudOption6, hudOption3, hudOption1, sketchOption13, sketchOption11;
  int32_t sketchOpacity;  // percent
};

// The sketch constraint options with both bit sets in the API's numbering.
struct SketchConstraintOptionsRecord {
  uint8_t option2, option1, option3;
  uint32_t flags1;
  uint8_t choice2, option6, option7, choice1, option4, option5;
  uint32_t flags2;
  uint8_t option8;
};

// The part options and the sketch values part modeling uses, in the record's field order.
struct PartOptionsRecord {
  uint8_t carriedSketchFlag;  // no property: back unchanged in every request
  uint8_t choiceA, choiceB, choiceC;  // bits 0 to 2 of the sketch area's part choice word
  uint8_t partOption1, partOption2, partOption3, partOption4, partOption5;
  uint32_t partChoice2;  // 0 to 3
  uint32_t partChoice3;  // 0 to 2
  uint8_t partOption6, partOption7, partOption8, partOption10;
};

// The assembly options, flags 1 to 16 as the request numbers them.
struct AssemblyOptionsRecord {
  uint8_t flag1, flag2, flag3, flag4, flag5, flag6, flag7, flag8, flag9, flag10, flag11, flag12, flag13;
  uint32_t choice;  // 0 to 2
  uint8_t flag14, showCompNamesAfterConstrName, enableAssemblyLite;
  uint32_t assemblyLiteMinimumDocCount;
  uint8_t flag15, flag16;
};

namespace QzOptions {

// Every field from the store; E_FAIL without the store or the display preferences.
HRESULT SnapshotSketchOptions(SketchOptionsRecord& record);
// The whole record in one PMxSketchOptionsRequest, then the save.
HRESULT SendSketchOptionsRequest(const SketchOptionsRecord& record);
// E_FAIL without the store.
HRESULT SnapshotSketchConstraintOptions(SketchConstraintOptionsRecord& record);
// The record over the stored constraint options: the ten values and the mapped bits of each set
// are the record's, every bit no API bit maps keeps its stored value.
HRESULT SendSketchConstraintOptionsRequest(const SketchConstraintOptionsRecord& record);
// The bit tables: API bits to framework bits (mapped bits only) and back.
uint32_t ConstraintSetToFramework(int set, uint32_t api);
uint32_t ConstraintSetToApi(int set, uint32_t framework);
uint32_t ConstraintSetMappedBits(int set);

// E_FAIL without the store.
HRESULT SnapshotPartOptions(PartOptionsRecord& record);
// The whole record in one PMxPartOptionsRequest, then the save.
HRESULT SendPartOptionsRequest(const PartOptionsRecord& record);
// E_FAIL without the store; the light-open values read again from the registry.
HRESULT SnapshotAssemblyOptions(AssemblyOptionsRecord& record);
// The whole record in one AMxOptionsRequest(false), then the save.
HRESULT SendAssemblyOptionsRequest(const AssemblyOptionsRecord& record);

// The routines by record type, for the shared bodies below.
inline HRESULT SnapshotRecord(SketchOptionsRecord& r) { return SnapshotSketchOptions(r); }
inline HRESULT SnapshotRecord(SketchConstraintOptionsRecord& r) { return SnapshotSketchConstraintOptions(r); }
inline HRESULT SnapshotRecord(PartOptionsRecord& r) { return SnapshotPartOptions(r); }
inline HRESULT SnapshotRecord(AssemblyOptionsRecord& r) { return SnapshotAssemblyOptions(r); }
inline HRESULT SendRecord(const SketchOptionsRecord& r) { return SendSketchOptionsRequest(r); }
inline HRESULT SendRecord(const PartOptionsRecord& r) { return SendPartOptionsRequest(r); }
inline HRESULT SendRecord(const AssemblyOptionsRecord& r) { return SendAssemblyOptionsRequest(r); }
inline HRESULT SendRecord(const SketchConstraintOptionsRecord& r) { return SendSketchConstraintOptionsRequest(r); }

inline uint8_t RecordBit(bool on) { return on ? 1 : 0; }

// Record get of a Boolean: the out value cleared, a fresh snapshot, the field.
template <class R>
HRESULT RecordGetFlag(uint8_t R::*field, VARIANT_BOOL* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = VARIANT_FALSE;
  R record{};
  QZ_RETURN_IF_FAILED(SnapshotRecord(record));
  *out = record.*field ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Record get of any field through a conversion to the public value.
template <class R, class T, class Out, class Convert>
HRESULT RecordGetAs(T R::*field, Out* out, Convert&& convert) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = Out{};
  R record{};
  QZ_RETURN_IF_FAILED(SnapshotRecord(record));
  *out = static_cast<Out>(convert(record.*field));
  return S_OK;
}

// Record put: a fresh snapshot; map gives the field's new value from the record (it may refuse:
// nothing is sent), S_FALSE from it ends the put with S_OK and nothing sent (an equality test);
// the field set; the whole record sent.
template <class R, class T, class Map>
HRESULT RecordPutMapped(const char* name, T R::*field, Map&& map) {
  return ApiBody(name, [&]() -> HRESULT {
    R record{};
    QZ_RETURN_IF_FAILED(SnapshotRecord(record));
    T value{};
    const HRESULT mapped = map(record, &value);
    QZ_RETURN_IF_FAILED(mapped);
    if (mapped == S_FALSE) return S_OK;
    record.*field = value;
    return SendRecord(record);
  });
}

template <class R, class T>
HRESULT RecordPut(const char* name, T R::*field, T value) {
  return RecordPutMapped(name, field, [value](const R&, T* out) {
    *out = value;
    return S_OK;
  });
}

template <class R>
HRESULT RecordPutFlag(const char* name, uint8_t R::*field, VARIANT_BOOL value) {
  return RecordPut(name, field, RecordBit(Truth(value)));
}

// Record put of a Boolean with the equality test: equal to the snapshot's field, nothing is sent.
template <class R>
HRESULT RecordPutFlagCompared(const char* name, uint8_t R::*field, VARIANT_BOOL value) {
  const uint8_t bit = RecordBit(Truth(value));
  return RecordPutMapped(name, field, [field, bit](const R& record, uint8_t* out) -> HRESULT {
    if (record.*field == bit) return S_FALSE;
    *out = bit;
    return S_OK;
  });
}

}  // namespace QzOptions

