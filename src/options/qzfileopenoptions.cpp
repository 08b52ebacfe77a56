/*
 * Answers and changes the settings that apply when files are opened. Getters read the file
 * preferences, or UFRx for the default representation, and turn stored ids and localized names
 * into public numbers through small tables. Setters read the present value first, return at once
 * when it is equal, and otherwise send an FWxFileOptionsRequest with one field filled. The
 * design-view and representation getters work without an object, so the free setter helpers can
 * take them as plain function pointers. Some properties share a stored field, so a change through
 * one shows in the other.
 */
#include "qzfileopenoptions.h"

#include <string>

#include <ufrx.h>
#include <utxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzoptionpattern.h"

namespace {

using StoreFlag = bool FWxFilePreferences::*;
using RequestFlag = std::optional<bool> FWxFileOptionsRequest::*;
using RequestId = std::optional<int32_t> FWxFileOptionsRequest::*;
using RequestText = std::optional<std::wstring> FWxFileOptionsRequest::*;
using Getter = HRESULT (*)(LONG*);

// The public value for an empty design-view name, and the one view under which
// put_AssemblyOpenFlag may change its flag.
constexpr LONG kNoDesignView = 0xE007;

// Representation ids 2 and -1 (as the table's unsigned number) and their public values.
constexpr QzOptions::EnumPair kDefaultRepresentations[] = {{0xDB01, 2}, {0xDB09, static_cast<ULONG>(-1)}};
// The same two ids under other public numbers, so the tables cannot be exchanged: id 2 is 0xDB01
// above and 0x1CD01 here.
constexpr QzOptions::EnumPair kOpenRepresentations[] = {{0x1CD01, 2}, {0x1CD04, static_cast<ULONG>(-1)}};

// Design views and the message whose text stands for each (0: the empty text).
struct DesignView {
  LONG value;
  uint32_t message;
};
constexpr DesignView kAssemblyViews[] = {{0xE001, UTxMessages::kMasterDesignView},
                                         {0xE005, UTxMessages::kLastActiveDesignView},
                                         {0xE006, UTxMessages::kAssociativeDesignView},
                                         {kNoDesignView, 0}};
// Parts have two of the four assembly views; 0xE005 and 0xE006 have no row here and cannot be
// stored for a part.
constexpr DesignView kPartViews[] = {{0xE001, UTxMessages::kMasterDesignView}, {kNoDesignView, 0}};

// The table holds ids as unsigned numbers, so each is cast back to signed before the comparison:
// 4294967295 becomes -1 and matches id -1. An unlisted id gives E_FAIL and leaves *value
// untouched.
HRESULT RepresentationOf(const QzOptions::EnumPair* table, size_t size, int32_t id, LONG* value) {
  for (size_t i = 0; i < size; ++i)
    if (static_cast<int32_t>(table[i].frameworkValue) == id) {
      *value = table[i].publicValue;
      return S_OK;
    }
  return E_FAIL;
}

HRESULT GetStoredFlag(StoreFlag flag, VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  // A missing store is E_FAIL, which keeps it apart from the caller's null pointer above.
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return QzOptions::AnswerBool(file->*flag, value);
}

// Flag setter: Equality against the store, then the condition (when given), Create, Submit, Save.
HRESULT PutStoredFlag(const char* name, StoreFlag flag, RequestFlag field, VARIANT_BOOL value,
                      bool designViewCondition = false) {
  return ApiBody(name, [&]() -> HRESULT {
    const bool on = QzOptions::Truth(value);
    FWxFilePreferences* file = QzOptions::FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    // Comes before the condition, so asking for the state the flag already has succeeds under any
    // design view.
    if (QzOptions::Equal(file->*flag, on)) return S_OK;
    if (designViewCondition) {
      LONG view = 0;
      // A stored view name that matches no row makes this read fail, and that failure ends the put
      // as well.
      QZ_RETURN_IF_FAILED(CQzFileOpenOptions::GetAssemblyDesignView(&view));
      // With the master view stored, view is 0xE001 and the put answers E_FAIL; only an empty
      // stored name gets past.
      if (view != kNoDesignView) return E_FAIL;
    }
    return QzOptions::Send<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) { r.*field = on; });
  });
}

// Enumerated setter: Equality through the own getter, Create, Validate, Submit, Save.
template <size_t N>
HRESULT PutRepresentation(const char* name, Getter own, const QzOptions::EnumPair (&table)[N], RequestId field,
                          LONG value) {
  return ApiBody(name, [&]() -> HRESULT {
    LONG current = 0;
    // The present value must be readable before anything is sent; a stored id without a row ends
    // the put with the getter's error.
    QZ_RETURN_IF_FAILED(own(&current));
    if (current == value) return S_OK;
    return QzOptions::SendChecked<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) -> HRESULT {
      ULONG id = 0;
      // A value without a row fails inside the callback, before the request field is filled.
      QZ_RETURN_IF_FAILED(QzOptions::ToFramework(table, value, &id));
      // Undoes the table's unsigned form: 0xDB09 yields 4294967295, which goes into the request as
      // -1.
      r.*field = static_cast<int32_t>(id);
      return S_OK;
    });
  });
}

// Turns a stored design-view name into its public number by comparing it with the messages as
// loaded at that moment. A name equal to none of them gives E_FAIL and leaves *value untouched.
HRESULT DesignViewOf(const std::wstring& text, const DesignView* views, size_t size, LONG* value) {
  // Settled first because the loop below skips the row with message 0, the one that stands for the
  // empty name.
  if (text.empty()) {
    *value = kNoDesignView;
    return S_OK;
  }
  // The order of comparison: the last rows first, the master's text last.
  for (size_t i = size; i-- > 0;) {
    // For the assembly table i runs 3, 2, 1, 0: row 3 has no message and is passed over, then come
    // the associative, last active and master texts.
    if (views[i].message && text == UTxUtil::LoadUTxMessage(views[i].message)) {
      *value = views[i].value;
      return S_OK;
    }
  }
  return E_FAIL;
}

// Text setter: the order of the enumerated setter, the value stored as its localized text.
template <size_t N>
HRESULT PutDesignView(const char* name, Getter own, const DesignView (&views)[N], RequestText field, LONG value) {
  return ApiBody(name, [&]() -> HRESULT {
    LONG current = 0;
    QZ_RETURN_IF_FAILED(own(&current));
    if (current == value) return S_OK;
    return QzOptions::SendChecked<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) -> HRESULT {
      for (const DesignView& view : views) {
        if (view.value != value) continue;
        // Message 0 stores an empty string, which DesignViewOf reads back as kNoDesignView. The
        // other rows store the same message text that DesignViewOf later compares with.
        r.*field = view.message ? UTxUtil::LoadUTxMessage(view.message) : std::wstring();
        return S_OK;
      }
      // Reached when no row has this value, for instance 0xE006 with the part table.
      return E_INVALIDARG;
    });
  });
}

// Serves both the property's get and the equality test in its put, which keeps the two in
// agreement about the present value.
HRESULT GetOpenRepresentation2(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return RepresentationOf(kOpenRepresentations, std::size(kOpenRepresentations), file->secondRepresentationId, value);
}

// Takes the id from the file preferences, while GetDefaultRepresentation asks UFRx; the setters of
// both properties fill the same request field.
HRESULT GetOpenRepresentation1(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return RepresentationOf(kOpenRepresentations, std::size(kOpenRepresentations), file->defaultRepresentationId, value);
}

}  // namespace

CQzFileOpenOptions::CQzFileOpenOptions() : XUnknown(nullptr), XObjectSupport(this) {}

HRESULT CQzFileOpenOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // Converting to the interface type selects the right base subobject; its pointer serves for both
  // identifiers.
  FileOpenOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_FileOpenOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzFileOpenOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_FileOpenOptions, cache);
}

// The shared routines.

HRESULT CQzFileOpenOptions::GetDefaultRepresentation(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  return RepresentationOf(kDefaultRepresentations, std::size(kDefaultRepresentations), UFRx::GetDefaultRepID(0),
                          value);
}

// Used by both assembly design-view properties and, without an object, by PutStoredFlag for its
// condition.
HRESULT CQzFileOpenOptions::GetAssemblyDesignView(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  // The pointer checks are done by now; the name lookup, which loads messages and builds strings,
  // runs inside ApiBody.
  return ApiBody("FileOpenOptions.AssemblyDesignView", [&] {
    return DesignViewOf(file->assemblyDesignViewName, kAssemblyViews, std::size(kAssemblyViews), value);
  });
}

// Both assembly flag properties read through here, so they give the same answer.
HRESULT CQzFileOpenOptions::GetAssemblyOpenFlag(VARIANT_BOOL* value) {
  return GetStoredFlag(&FWxFilePreferences::assemblyOpenFlag, value);
}

HRESULT CQzFileOpenOptions::PutSkipOpenWarnings(VARIANT_BOOL value) {
  return PutStoredFlag("FileOpenOptions.SkipOpenWarnings", &FWxFilePreferences::skipOpenWarnings,
                       &FWxFileOptionsRequest::skipOpenWarnings, value);
}

HRESULT CQzFileOpenOptions::GetPartDesignView(LONG* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return ApiBody("FileOpenOptions.PartDesignView", [&] {
    // The part view is kept in defaultDesignViewName, and the shorter part table decides which
    // names are recognized.
    return DesignViewOf(file->defaultDesignViewName, kPartViews, std::size(kPartViews), value);
  });
}

// Gives the text that put_PartDesignView would store for a view, without sending it. 0xE007 gives
// an empty string and S_OK; a view outside kPartViews gives E_INVALIDARG and leaves *text as it
// was.
HRESULT CQzFileOpenOptions::PartDesignViewText(LONG value, std::wstring* text) {
  QZ_RETURN_IF_NULL(text, E_INVALIDARG);
  for (const DesignView& view : kPartViews) {
    if (view.value != value) continue;
    *text = view.message ? UTxUtil::LoadUTxMessage(view.message) : std::wstring();
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CQzFileOpenOptions::GetPartOpenFlag2(VARIANT_BOOL* value) {
  return GetStoredFlag(&FWxFilePreferences::partOpenFlag2, value);
}

HRESULT CQzFileOpenOptions::PutPartOpenFlag2(VARIANT_BOOL value) {
  return PutStoredFlag("FileOpenOptions.PartOpenFlag2", &FWxFilePreferences::partOpenFlag2,
                       &FWxFileOptionsRequest::partOpenFlag2, value);
}

// The interface.

HRESULT CQzFileOpenOptions::get_DefaultRepresentation(DefaultRepresentationEnum* value) {
  // AnswerEnum joins the LONG getter to the enum pointer of the interface, so the setter can use
  // the same getter for its equality test.
  return QzOptions::AnswerEnum(&GetDefaultRepresentation, value);
}
// Fills the same request field as put_OpenRepresentation1, but with its own public numbers: 0xDB01
// here and 0x1CD01 there both mean id 2.
HRESULT CQzFileOpenOptions::put_DefaultRepresentation(DefaultRepresentationEnum value) {
  return PutRepresentation("FileOpenOptions.DefaultRepresentation", &GetDefaultRepresentation,
                           kDefaultRepresentations, &FWxFileOptionsRequest::defaultRepresentationId, value);
}

HRESULT CQzFileOpenOptions::get_AssemblyDesignView(AssemblyDesignViewEnum* value) {
  return QzOptions::AnswerEnum(&GetAssemblyDesignView, value);
}
HRESULT CQzFileOpenOptions::put_AssemblyDesignView(AssemblyDesignViewEnum value) {
  return PutDesignView("FileOpenOptions.AssemblyDesignView", &GetAssemblyDesignView, kAssemblyViews,
                       &FWxFileOptionsRequest::assemblyDesignViewName, value);
}

HRESULT CQzFileOpenOptions::get_AssemblyOpenFlag(VARIANT_BOOL* value) { return GetAssemblyOpenFlag(value); }
// The one setter here that turns the design-view condition on; through this property the flag
// changes only while the stored view name is empty.
HRESULT CQzFileOpenOptions::put_AssemblyOpenFlag(VARIANT_BOOL value) {
  return PutStoredFlag("FileOpenOptions.AssemblyOpenFlag", &FWxFilePreferences::assemblyOpenFlag,
                       &FWxFileOptionsRequest::assemblyOpenFlag, value, true);
}

HRESULT CQzFileOpenOptions::get_SkipOpenWarnings(VARIANT_BOOL* value) {
  return GetStoredFlag(&FWxFilePreferences::skipOpenWarnings, value);
}
HRESULT CQzFileOpenOptions::put_SkipOpenWarnings(VARIANT_BOOL value) { return PutSkipOpenWarnings(value); }

// Backed by partOpenFlag1, a different stored flag from the one behind PartOpenFlag2.
HRESULT CQzFileOpenOptions::get_PartOpenFlag(VARIANT_BOOL* value) {
  return GetStoredFlag(&FWxFilePreferences::partOpenFlag1, value);
}
HRESULT CQzFileOpenOptions::put_PartOpenFlag(VARIANT_BOOL value) {
  return PutStoredFlag("FileOpenOptions.PartOpenFlag", &FWxFilePreferences::partOpenFlag1,
                       &FWxFileOptionsRequest::partOpenFlag1, value);
}

HRESULT CQzFileOpenOptions::get_DrawingOpenFlag(VARIANT_BOOL* value) {
  return GetStoredFlag(&FWxFilePreferences::drawingOpenFlag, value);
}
// Leaves the design-view condition off, so the stored assembly view has no effect on this flag.
HRESULT CQzFileOpenOptions::put_DrawingOpenFlag(VARIANT_BOOL value) {
  return PutStoredFlag("FileOpenOptions.DrawingOpenFlag", &FWxFilePreferences::drawingOpenFlag,
                       &FWxFileOptionsRequest::drawingOpenFlag, value);
}

HRESULT CQzFileOpenOptions::get_AssemblyOpenFlag2(VARIANT_BOOL* value) { return GetAssemblyOpenFlag(value); }
// Changes the same stored flag as put_AssemblyOpenFlag but leaves the condition at its default of
// false, so a stored design view does not refuse the change.
HRESULT CQzFileOpenOptions::put_AssemblyOpenFlag2(VARIANT_BOOL value) {
  return PutStoredFlag("FileOpenOptions.AssemblyOpenFlag2", &FWxFilePreferences::assemblyOpenFlag,
                       &FWxFileOptionsRequest::assemblyOpenFlag, value);
}

HRESULT CQzFileOpenOptions::get_PartOpenFlag2(VARIANT_BOOL* value) { return GetPartOpenFlag2(value); }
HRESULT CQzFileOpenOptions::put_PartOpenFlag2(VARIANT_BOOL value) { return PutPartOpenFlag2(value); }

HRESULT CQzFileOpenOptions::get_AssemblyDesignView2(AssemblyDesignViewEnum* value) {
  return QzOptions::AnswerEnum(&GetAssemblyDesignView, value);
}
// Uses the same getter, table and request field as put_AssemblyDesignView; only the name given to
// ApiBody differs.
HRESULT CQzFileOpenOptions::put_AssemblyDesignView2(AssemblyDesignViewEnum value) {
  return PutDesignView("FileOpenOptions.AssemblyDesignView2", &GetAssemblyDesignView, kAssemblyViews,
                       &FWxFileOptionsRequest::assemblyDesignViewName, value);
}

HRESULT CQzFileOpenOptions::get_PartDesignView(PartDesignViewEnum* value) {
  return QzOptions::AnswerEnum(&GetPartDesignView, value);
}
// Putting 0xE007 stores an empty name, while 0xE001 stores the master view's localized text.
HRESULT CQzFileOpenOptions::put_PartDesignView(PartDesignViewEnum value) {
  return PutDesignView("FileOpenOptions.PartDesignView", &GetPartDesignView, kPartViews,
                       &FWxFileOptionsRequest::defaultDesignViewName, value);
}

HRESULT CQzFileOpenOptions::get_OpenRepresentation1(OpenRepresentation1Enum* value) {
  return QzOptions::AnswerEnum(&GetOpenRepresentation1, value);
}
HRESULT CQzFileOpenOptions::put_OpenRepresentation1(OpenRepresentation1Enum value) {
  return PutRepresentation("FileOpenOptions.OpenRepresentation1", &GetOpenRepresentation1, kOpenRepresentations,
                           &FWxFileOptionsRequest::defaultRepresentationId, value);
}

HRESULT CQzFileOpenOptions::get_OpenRepresentation2(OpenRepresentation1Enum* value) {
  return QzOptions::AnswerEnum(&GetOpenRepresentation2, value);
}
// Shares the table and enum type of the first open representation but fills
// secondRepresentationId, so each of the two can be changed without the other.
HRESULT CQzFileOpenOptions::put_OpenRepresentation2(OpenRepresentation1Enum value) {
  return PutRepresentation("FileOpenOptions.OpenRepresentation2", &GetOpenRepresentation2, kOpenRepresentations,
                           &FWxFileOptionsRequest::secondRepresentationId, value);
}
