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

// The routines by record type, for the shared bodies below.
inline HRESULT SnapshotRecord(SketchOptionsRecord& r) { return SnapshotSketchOptions(r); }
inline HRESULT SnapshotRecord(SketchConstraintOptionsRecord& r) { return SnapshotSketchConstraintOptions(r); }
inline HRESULT SendRecord(const SketchOptionsRecord& r) { return SendSketchOptionsRequest(r); }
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

}  // namespace QzOptions

