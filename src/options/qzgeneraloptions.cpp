/*
 * Implements the general application options and the grip snap options under them. Getters read
 * the preferences store on each call; most setters compare with the stored value, then send a
 * general options request that is first filled with the current settings and then changed in one
 * place. The setters differ in when they test the owner and whether they compare or save, and
 * clients can see that order in the error they get. Child objects link back to the general options
 * object, so its destructor cuts those links before releasing them.
 */
#include "qzgeneraloptions.h"

#include <cmath>
#include <cwctype>
#include <mutex>
#include <set>
#include <utility>

#include <shlwapi.h>

#include <qzfilerefutil.h>
#include <qzprivateinterfaces.h>
#include <utxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzdisplayoptions.h"
#include "qzspellcheckoptions.h"
#include "qzthreadtablequery.h"

namespace QzOptions {

// Copies the current settings into the request so that one changed field travels with the present
// values of the others. Call it before writing the new value, or the fill overwrites it with the
// old one. fileFlagB, spellCheckEnabled and the grip snap flags are not filled: they stay as they
// were in the request unless a setter writes them. Without a store it fails before touching the
// request.
HRESULT FillGeneralOptionsRequest(FWxGeneralOptionsRequest& r) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  const SMxDisplayPreferences& d = store->GetDisplayPreferences();
  const FWxSelectionPreferences& selection = store->selection;
  const FWxHUDPreferences& hud = store->hud;
  const FWxFilePreferences& file = store->file;
  const FWxRibbonPreferences& ribbon = store->ribbon;
  // The user name comes from the user utility, not from the store, and get_UserName reads it from
  // the same place.
  r.userName = UTxUtil::GetUserNameW();
  r.hoverTimeMilliSeconds = selection.GetHoverTimeMilliSeconds();
  r.selectionTolerance = selection.selectionTolerance;
  r.undoMMFSize = store->txn.GetUndoMMFSize();
  r.posIntConvention = store->report.GetPosIntConvention();
  r.applicationFont = d.GetApplicationFont();
  r.appOptionScreenSpaceScale = d.GetAppOptionScreenSpaceScale();
  r.show3DIndicator = d.GetShow3DIndicator();
  r.applicationFontSize = d.GetApplicationFontSize();
  r.hudShowPrompting = hud.GetHUDShowPrompting();
  r.hudShowCommandAliasInputDialog = hud.GetHUDShowCommandAliasInputDialog();
  r.hudShowPointerInput = hud.GetHUDShowPointerInput();
  r.hudShowLabels = hud.GetHUDShowLabels();
  r.hudShowAutocomplete = hud.GetHUDShowAutocomplete();
  r.numVersions = file.numVersions;
  r.fileFlagC = file.fileFlagC;
  r.startupModeOn = file.startupModeOn;
  r.startupMode = file.startupMode;
  r.fileFlagA = file.fileFlagA;
  r.startupTemplate = file.startupTemplate;
  r.startupProject = file.startupProject;
  r.fileValueD = file.fileValueD;
  r.optimizedSelection = selection.GetOptimizedSelection();
  r.enablePrehighlight = selection.GetEnablePrehighlight();
  r.fileStateOn = file.fileStateOn;
  r.fileStateSecond = file.fileStateSecond;
  r.enableEnhancedHighlighting = selection.GetEnableEnhancedHighlighting();
  r.showDocTabTooltips = ribbon.GetShowDocTabTooltips();
  r.show2ndLevelTooltips = ribbon.GetShow2ndLevelTooltips();
  r.showTooltips = ribbon.GetShowTooltips();
  r.secondLevelTooltipDelay = ribbon.Get2ndLevelTooltipDelay();
  r.tooltipDelay = ribbon.GetTooltipDelay();
  r.show3DIndicatorLabels = d.GetShow3DIndicatorLabels();
  r.showHomeBaseOnStartup = file.showHomeBaseOnStartup;
  return S_OK;
}

// A free function, so the value can be read without a general options object; the property getter
// forwards to it.
HRESULT GetEnableEnhancedHighlighting(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerBool(store->selection.GetEnableEnhancedHighlighting(), value);
}

HRESULT GetEnablePrehighlight(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerBool(store->selection.GetEnablePrehighlight(), value);
}

}  // namespace QzOptions

using namespace QzOptions;

namespace {

// The public values do not follow the stored order: 0x11502 is 0 and 0x11501 is 1. Off has no
// entry because it is stored in a separate flag, startupModeOn, and not as a mode.
constexpr EnumPair kStartupModes[] = {{0x11502, 0}, {0x11501, 1}, {0x11503, 2}};
constexpr LONG kStartupOff = 0x11504;

// A getter over the store: null out E_INVALIDARG (cleared first where asked), no store E_FAIL.
template <class F>
HRESULT ReadStore(VARIANT_BOOL* out, F&& read) {
  // Writes nothing to out on failure. A getter that must leave a defined value then clears it
  // before calling, as get_StartupModeOn does.
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerBool(read(*store), out);
}

// Like ReadStore for numbers, but out is set to zero before the store is looked up, so a caller
// who gets E_FAIL finds 0 there. The cast turns the stored unsigned or floating type into the
// public one.
template <class T, class F>
HRESULT ReadCleared(T* out, F&& read) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = T{};
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  *out = static_cast<T>(read(*store));
  return S_OK;
}

// Seconds to whole milliseconds for the stored 32-bit value; NaN, an infinity or milliseconds the
// value cannot hold are refused (their truncation is undefined).
bool ToMilliseconds(double seconds, uint32_t* ms) {
  // Truncates, does not round: 1.2345 seconds become 1234. Truncation comes before the range test,
  // so -0.0004 gives -0.4, then negative zero, and passes as 0, while -0.001 gives -1 and is
  // refused. The upper limit is the largest 32-bit value, about 4294967 seconds. On refusal ms is
  // left as it was.
  const double value = std::trunc(seconds * 1000.0);
  if (!std::isfinite(value) || value < 0.0 || value > 4294967295.0) return false;
  *ms = static_cast<uint32_t>(value);
  return true;
}

// The font notice after a successful save.
void NotifyFontChanged() {
  // Without the user interface factory there is nobody to tell; the put that called this still
  // succeeds.
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->OnApplicationFontChanged();
}

// Strips spaces and tabs from both ends; other white space stays. Text of blanks alone gives an
// empty string, which PutStartupFile refuses. For " ab " first is 1 and last is 2, so the length
// is 2.
std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  const size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

// Works one wchar_t at a time by the current C locale. It takes its argument by value, so the
// caller's string keeps its case.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

// Grip snap.

CQzGripSnapOptions::CQzGripSnapOptions(CQzGeneralOptions* owner) : XUnknown(nullptr), XObjectSupport(this), m_owner(owner) {}

HRESULT CQzGripSnapOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // The conversion selects the dispatch face among the object's bases, and the same address
  // answers both IIDs.
  GripSnapOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_GripSnapOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzGripSnapOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_GripSnapOptions, cache);
}

HRESULT CQzGripSnapOptions::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzGripSnapOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kGripSnapOptionsObject;
  return S_OK;
}

// flag is a member pointer into the grip snap preferences, captured by value, so one routine reads
// the five flags.
HRESULT CQzGripSnapOptions::Get(Flag flag, VARIANT_BOOL* value) {
  return ReadStore(value, [flag](FWxPreferences& s) { return s.gripSnap.*flag; });
}

// An unchanged value succeeds before the owner is tested, so the owner matters only for a real
// change. The request is sent without FillGeneralOptionsRequest: it carries the one grip snap flag
// and no general settings. The name given to ApiBody is shared by the five flags.
HRESULT CQzGripSnapOptions::Put(Flag flag, RequestFlag field, VARIANT_BOOL value) {
  return ApiBody("GripSnapOptions", [&]() -> HRESULT {
    const bool on = Truth(value);
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    if (Equal(store->gripSnap.*flag, on)) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(m_owner.Get()));
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) { r.*field = on; });
  });
}

// One field name is used for both the preferences and the request, so the two structures must
// spell a flag the same way. That keeps a getter and its setter on one setting, and a misspelt
// name fails to compile.
#define QZ_GRIP_SNAP_FLAG(Name, field)                                                           \
  HRESULT CQzGripSnapOptions::get_##Name(VARIANT_BOOL* Result) {                                 \
    return Get(&FWxGripSnapPreferences::field, Result);                                          \
  }                                                                                              \
  HRESULT CQzGripSnapOptions::put_##Name(VARIANT_BOOL Value) {                                   \
    return Put(&FWxGripSnapPreferences::field, &FWxGeneralOptionsRequest::field, Value);         \
  }
QZ_GRIP_SNAP_FLAG(ShowStaticReferenceGeom, showStaticReferenceGeom)
QZ_GRIP_SNAP_FLAG(SelectGrounded, selectGrounded)
QZ_GRIP_SNAP_FLAG(HUDShowDOF, hudShowDOF)
QZ_GRIP_SNAP_FLAG(UseFreeDragDefault, useFreeDragDefault)
QZ_GRIP_SNAP_FLAG(StackTransientConstraints, stackTransientConstraints)
#undef QZ_GRIP_SNAP_FLAG

// General options.

CQzGeneralOptions::CQzGeneralOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

// A client may still hold a child after this object is gone, and the child was given a raw this at
// creation. DropOwner needs the concrete type, so it goes through the typed pointer, while the
// reference is the one in the interface member.
CQzGeneralOptions::~CQzGeneralOptions() {
  // Each child's link goes before its release, which may be its last.
  if (m_gripSnap) {
    m_gripSnapObject->DropOwner();
    // The exchange makes the member null before Release runs, so the reference is given up exactly
    // once even if the release leads back here.
    std::exchange(m_gripSnap, nullptr)->Release();
  }
  if (m_spellCheck) {
    m_spellCheckObject->DropOwner();
    std::exchange(m_spellCheck, nullptr)->Release();
  }
  if (m_threadTable) {
    m_threadTableObject->DropOwner();
    std::exchange(m_threadTable, nullptr)->Release();
  }
}

HRESULT CQzGeneralOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  GeneralOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_GeneralOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzGeneralOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_GeneralOptions, cache);
}

HRESULT CQzGeneralOptions::get_Parent(IDispatch** Result) { return ParentForm1(m_application, Result); }

HRESULT CQzGeneralOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kGeneralOptionsObject;
  return S_OK;
}

// The shared path of the boolean setters. The caller reads the current value and passes the result
// of that reading along. OwnerFirst makes the owner test precede everything else, so even an
// unchanged value needs an owner; ValueFirst lets a missing store or an unchanged value answer
// before it; NoOwner skips the test. For example, putting true over a stored true is S_OK under
// ValueFirst with no request made. save = false ends after the run.
HRESULT CQzGeneralOptions::PutFlag(const char* name, Order order, HRESULT currentResult, bool current, VARIANT_BOOL value,
                                   std::optional<bool> FWxGeneralOptionsRequest::*field, bool save) {
  return ApiBody(name, [&]() -> HRESULT {
    const bool on = Truth(value);
    if (order == Order::OwnerFirst) QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    // Must come before the comparison: when the reading failed, current is only a placeholder
    // false, and putting false would otherwise look like success.
    QZ_RETURN_IF_FAILED(currentResult);
    if (Equal(current, on)) return S_OK;
    if (order == Order::ValueFirst) QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    Request<FWxGeneralOptionsRequest> request;
    QZ_RETURN_IF_FAILED(request.Create());
    // Fill, then the one changed field; in the other order the fill would put the old value back
    // for the fields it covers.
    QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(request.Fields()));
    request.Fields().*field = on;
    QZ_RETURN_IF_FAILED(request.Submit());
    return save ? request.Save() : S_OK;
  });
}

// The current value of a store flag for PutFlag: E_FAIL without a store.
#define QZ_STORE_FLAG(expression)                                        \
  FWxPreferences* store = Store();                                       \
  const HRESULT currentResult = store ? S_OK : E_FAIL;                   \
  const bool current = store ? static_cast<bool>(expression) : false

// The result is nulled before the preferences are looked up, so a failing call leaves no stale
// pointer for the client to free.
HRESULT CQzGeneralOptions::get_ApplicationFont(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = nullptr;
  SMxDisplayPreferences* d = DisplayPreferences();
  QZ_RETURN_IF_NULL(d, E_FAIL);
  return AnswerString(d->GetApplicationFont(), Result);
}
HRESULT CQzGeneralOptions::put_ApplicationFont(BSTR Value) {
  return ApiBody("GeneralOptions.ApplicationFont", [&]() -> HRESULT {
    // Null and empty are both E_INVALIDARG, whereas a font that is merely not in the list is
    // E_FAIL below.
    if (!Value || !*Value) return E_INVALIDARG;
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    // One process-wide set, filled again on every call.
    static std::set<std::wstring>* fonts = new std::set<std::wstring>;  // lives as long as the process
    d->GetValidApplicationFonts(*fonts);
    const std::wstring font = Value;
    // The list is tested before equality, so a font that is current but no longer listed is
    // refused too. The match is exact, including case.
    if (!fonts->count(font)) return E_FAIL;
    if (font == d->GetApplicationFont()) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    QZ_RETURN_IF_FAILED(Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.applicationFont = font;
      return S_OK;
    }));
    // Reached only after the request succeeded. An unchanged font returned earlier and sends no
    // notice.
    NotifyFontChanged();
    return S_OK;
  });
}

HRESULT CQzGeneralOptions::get_ApplicationFontSize(LONG* Result) {
  return ReadCleared(Result, [](FWxPreferences& s) { return s.GetDisplayPreferences().GetApplicationFontSize(); });
}
// Two sizes are accepted, 8 and 9; anything else is E_FAIL before the preferences are looked up.
// That test also makes the casts to unsigned exact. A real change sends the font notice, as a new
// font does.
HRESULT CQzGeneralOptions::put_ApplicationFontSize(LONG Value) {
  return ApiBody("GeneralOptions.ApplicationFontSize", [&]() -> HRESULT {
    if (Value != 8 && Value != 9) return E_FAIL;
    SMxDisplayPreferences* d = DisplayPreferences();
    QZ_RETURN_IF_NULL(d, E_FAIL);
    if (d->GetApplicationFontSize() == static_cast<uint32_t>(Value)) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    QZ_RETURN_IF_FAILED(Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.applicationFontSize = static_cast<uint32_t>(Value);
      return S_OK;
    }));
    NotifyFontChanged();
    return S_OK;
  });
}

HRESULT CQzGeneralOptions::get_StartupModeOn(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = VARIANT_FALSE;
  return ReadStore(Result, [](FWxPreferences& s) { return s.file.startupModeOn; });
}
// Takes a different path from the other setters: it writes the flag into the live preferences and
// then stores the application options in the registry, with no request and no owner test.
// startupMode is untouched, so turning the flag on again brings back the mode kept from before.
HRESULT CQzGeneralOptions::put_StartupModeOn(VARIANT_BOOL Value) {
  return ApiBody("GeneralOptions.StartupModeOn", [&]() -> HRESULT {
    FWxFilePreferences* file = FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    const bool on = Truth(Value);
    if (Equal(file->startupModeOn, on)) return S_OK;
    file->startupModeOn = on;
    FWxPreferences::WriteApplicationOptionsToRegistry();
    return S_OK;
  });
}

HRESULT CQzGeneralOptions::get_Show3DIndicator(VARIANT_BOOL* Result) { return GetShow3DIndicator(Result); }
HRESULT CQzGeneralOptions::put_Show3DIndicator(VARIANT_BOOL Value) {
  // The macro declares store, currentResult and current in this scope. It reads the value before
  // PutFlag is entered; without a store, current is false and currentResult is E_FAIL, which
  // PutFlag answers before it would compare. This holds for the other setters that use the macro.
  QZ_STORE_FLAG(store->GetDisplayPreferences().GetShow3DIndicator());
  return PutFlag("GeneralOptions.Show3DIndicator", Order::ValueFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::show3DIndicator);
}
HRESULT CQzGeneralOptions::get_Show3DIndicatorLabels(VARIANT_BOOL* Result) { return GetShow3DIndicatorLabels(Result); }
HRESULT CQzGeneralOptions::put_Show3DIndicatorLabels(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->GetDisplayPreferences().GetShow3DIndicatorLabels());
  return PutFlag("GeneralOptions.Show3DIndicatorLabels", Order::ValueFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::show3DIndicatorLabels);
}

HRESULT CQzGeneralOptions::get_UserName(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = nullptr;
  return AnswerString(UTxUtil::GetUserNameW(), Result);
}
// Null is refused but an empty name is accepted. The comparison does not need the store, yet the
// store is tested ahead of it, so a missing store is an error even for an unchanged name. The BSTR
// is read up to its first null character.
HRESULT CQzGeneralOptions::put_UserName(BSTR Value) {
  return ApiBody("GeneralOptions.UserName", [&]() -> HRESULT {
    if (!Value) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(StoreTest());
    const std::wstring name = Value;
    if (Equal(UTxUtil::GetUserNameW(), name)) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.userName = name;
      return S_OK;
    });
  });
}

// A value-first put of one number of the general request, with fill.
template <class T, class F>
static HRESULT PutValueFirstNumber(const char* name, const void* owner, bool valid, bool equal, F&& write) {
  // The order decides which error wins: a value out of range first, then the missing store, then
  // success for an unchanged value, and the owner only for a real change. valid and equal were
  // worked out by the caller before this call, so equal may be meaningless for a bad value or a
  // missing store; the two tests above its use cover that.
  return ApiBody(name, [&]() -> HRESULT {
    if (!valid) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(StoreTest());
    if (equal) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(owner));
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      write(r);
      return S_OK;
    });
  });
}

HRESULT CQzGeneralOptions::get_UndoMMFSize(LONG* Result) {
  return ReadCleared(Result, [](FWxPreferences& s) { return s.txn.GetUndoMMFSize(); });
}
// Accepts 1 to 8191. For a negative value the cast in the comparison wraps to a large number, but
// valid is false then and the comparison is not used.
HRESULT CQzGeneralOptions::put_UndoMMFSize(LONG Value) {
  FWxPreferences* store = Store();
  return PutValueFirstNumber<LONG>("GeneralOptions.UndoMMFSize", m_application, Value >= 1 && Value <= 8191,
                                   store && store->txn.GetUndoMMFSize() == static_cast<uint32_t>(Value),
                                   [&](FWxGeneralOptionsRequest& r) { r.undoMMFSize = static_cast<uint32_t>(Value); });
}

HRESULT CQzGeneralOptions::get_SelectionTolerance(LONG* Result) {
  return ReadCleared(Result, [](FWxPreferences& s) { return s.selection.GetSelectionTolerance(); });
}
// Accepts 1 to 10. The comparison narrows to 16 bits, so 65537 would compare as 1; the range test
// refuses it before that result counts. Within the range the narrowing is exact.
HRESULT CQzGeneralOptions::put_SelectionTolerance(LONG Value) {
  FWxPreferences* store = Store();
  return PutValueFirstNumber<LONG>(
      "GeneralOptions.SelectionTolerance", m_application, Value >= 1 && Value <= 10,
      store && store->selection.GetSelectionTolerance() == static_cast<uint16_t>(Value),
      [&](FWxGeneralOptionsRequest& r) { r.selectionTolerance = static_cast<uint32_t>(Value); });
}

HRESULT CQzGeneralOptions::get_HoverTime(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = 0.0;
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerSeconds(store->selection.GetHoverTimeMilliSeconds(), Result);
}
HRESULT CQzGeneralOptions::put_HoverTime(double Value) {
  // Limited to 0 to 20 seconds (infinities too); NaN has no place in that range.
  const double seconds = std::isnan(Value) ? Value : std::clamp(Value, 0.0, 20.0);
  // ms stays 0 for NaN, where valid is false and the put ends with E_INVALIDARG. Otherwise -3
  // becomes 0, 0.25 becomes 250 and infinity 20000. The write lambda takes ms by reference, which
  // works because the call finishes before this method returns.
  uint32_t ms = 0;
  const bool valid = ToMilliseconds(seconds, &ms);
  FWxPreferences* store = Store();
  return PutValueFirstNumber<double>("GeneralOptions.HoverTime", m_application, valid,
                                     store && store->selection.GetHoverTimeMilliSeconds() == ms,
                                     [&](FWxGeneralOptionsRequest& r) { r.hoverTimeMilliSeconds = ms; });
}

HRESULT CQzGeneralOptions::get_AppOptionScreenSpaceScale(double* Result) {
  return ReadCleared(Result, [](FWxPreferences& s) { return s.GetDisplayPreferences().GetAppOptionScreenSpaceScale(); });
}
// Accepts 0.2 to 5.0 with both ends included. NaN fails both comparisons, so it counts as out of
// range and gives E_INVALIDARG.
HRESULT CQzGeneralOptions::put_AppOptionScreenSpaceScale(double Value) {
  FWxPreferences* store = Store();
  return PutValueFirstNumber<double>(
      "GeneralOptions.AppOptionScreenSpaceScale", m_application, Value >= 0.2 && Value <= 5.0,
      store && Equal(store->GetDisplayPreferences().GetAppOptionScreenSpaceScale(), Value),
      [&](FWxGeneralOptionsRequest& r) { r.appOptionScreenSpaceScale = Value; });
}

// The lambda also stores the new object in a typed member, which the destructor needs to reach
// DropOwner. The child receives this as its owner, so it relies on that call when it outlives this
// object. The same holds for the spell check and grip snap children.
HRESULT CQzGeneralOptions::get_ThreadTableQuery(ThreadTableQuery** Result) {
  return QzLazyMember(m_threadTable, IID_ThreadTableQuery, reinterpret_cast<void**>(Result), QzLazyForm::Keep,
                      QzKeepNew([this] { return m_threadTableObject = new (std::nothrow) CQzThreadTableQuery(this); }));
}
HRESULT CQzGeneralOptions::get_SpellCheckOptions(SpellCheckOptions** Result) {
  return QzLazyMember(m_spellCheck, IID_SpellCheckOptions, reinterpret_cast<void**>(Result), QzLazyForm::Keep,
                      QzKeepNew([this] { return m_spellCheckObject = new (std::nothrow) CQzSpellCheckOptions(this); }));
}

HRESULT CQzGeneralOptions::get_PosIntConvention(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  // The framework's 0 is TRUE (-1), its 1 FALSE: the value minus 1.
  *Result = static_cast<VARIANT_BOOL>(static_cast<int32_t>(store->report.GetPosIntConvention()) - 1);
  return S_OK;
}
// The stored sense is reversed: true is sent as 0 and false as 1, matching the getter, where 0 - 1
// = -1 (VARIANT_TRUE) and 1 - 1 = 0. Both public values are valid, so the range argument is simply
// true.
HRESULT CQzGeneralOptions::put_PosIntConvention(VARIANT_BOOL Value) {
  const bool on = Truth(Value);
  FWxPreferences* store = Store();
  return PutValueFirstNumber<bool>("GeneralOptions.PosIntConvention", m_application, true,
                                   store && store->report.GetPosIntConvention() == (on ? 0u : 1u),
                                   [&](FWxGeneralOptionsRequest& r) { r.posIntConvention = on ? 0u : 1u; });
}

// Kept by the user interface factory, not by the preferences: store, owner and request play no
// part, and the factory's answer is the result. Without the factory both directions give
// E_NOTIMPL.
HRESULT CQzGeneralOptions::get_UIFactoryFlag(VARIANT_BOOL* Result) {
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  return ui ? ui->GetUIFactoryFlag(Result) : E_NOTIMPL;
}
HRESULT CQzGeneralOptions::put_UIFactoryFlag(VARIANT_BOOL Value) {
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  return ui ? ui->SetUIFactoryFlag(Truth(Value)) : E_NOTIMPL;
}

HRESULT CQzGeneralOptions::get_HUDShowAutocomplete(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.hud.GetHUDShowAutocomplete(); });
}
// NoOwner: the request goes out whether or not the application is still there. HUDShowPrompting
// does the same, but the alias input dialog flag tests the owner first.
HRESULT CQzGeneralOptions::put_HUDShowAutocomplete(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->hud.GetHUDShowAutocomplete());
  return PutFlag("GeneralOptions.HUDShowAutocomplete", Order::NoOwner, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::hudShowAutocomplete);
}
HRESULT CQzGeneralOptions::get_HUDShowPrompting(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.hud.GetHUDShowPrompting(); });
}
HRESULT CQzGeneralOptions::put_HUDShowPrompting(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->hud.GetHUDShowPrompting());
  return PutFlag("GeneralOptions.HUDShowPrompting", Order::NoOwner, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::hudShowPrompting);
}
HRESULT CQzGeneralOptions::get_HUDShowCommandAliasInputDialog(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.hud.GetHUDShowCommandAliasInputDialog(); });
}
// OwnerFirst: a failing owner test is answered even when the value is already the stored one,
// unlike the two HUD flags above.
HRESULT CQzGeneralOptions::put_HUDShowCommandAliasInputDialog(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->hud.GetHUDShowCommandAliasInputDialog());
  return PutFlag("GeneralOptions.HUDShowCommandAliasInputDialog", Order::OwnerFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::hudShowCommandAliasInputDialog);
}

// Flags without a setting behind them: the first two answer false, the third true. Their puts
// ignore the argument and succeed, so a client that writes one reads the same fixed value
// afterwards. FixedChoice behaves likewise with 0x11601.
HRESULT CQzGeneralOptions::get_InactiveGeneralFlag1(VARIANT_BOOL* Result) { return StubFalse(Result); }
HRESULT CQzGeneralOptions::put_InactiveGeneralFlag1(VARIANT_BOOL) { return QzSucceed(); }
HRESULT CQzGeneralOptions::get_InactiveGeneralFlag2(VARIANT_BOOL* Result) { return StubFalse(Result); }
HRESULT CQzGeneralOptions::put_InactiveGeneralFlag2(VARIANT_BOOL) { return QzSucceed(); }
HRESULT CQzGeneralOptions::get_InactiveGeneralFlag3(VARIANT_BOOL* Result) { return StubTrue(Result); }
HRESULT CQzGeneralOptions::put_InactiveGeneralFlag3(VARIANT_BOOL) { return QzSucceed(); }
HRESULT CQzGeneralOptions::get_FixedChoice(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = 0x11601;
  return S_OK;
}
HRESULT CQzGeneralOptions::put_FixedChoice(LONG) { return QzSucceed(); }

HRESULT CQzGeneralOptions::get_StartupMode(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxFilePreferences* file = FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  // The flag is looked at before the mode. While it is off the stored mode is ignored, even one
  // that has no entry in the table.
  if (!file->startupModeOn) {
    *Result = kStartupOff;
    return S_OK;
  }
  return ToPublic(kStartupModes, file->startupMode, Result);
}
// The owner is tested before the current value is read, so an unchanged mode needs an owner as
// well. The new value is checked only inside the fill, after the owner and the comparison.
// Example: 0x11503 sets startupModeOn to true and startupMode to 2, the state in which a startup
// template or project can be put.
HRESULT CQzGeneralOptions::put_StartupMode(LONG Value) {
  return ApiBody("GeneralOptions.StartupMode", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    LONG current = 0;
    QZ_RETURN_IF_FAILED(get_StartupMode(&current));
    if (current == Value) return S_OK;
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      // Only the flag is changed here; startupMode keeps the value the fill gave it. With mode 2
      // stored, putting 0x11504 sends false together with 2.
      if (Value == kStartupOff) {
        r.startupModeOn = false;
        return S_OK;
      }
      ULONG mode = 0;
      QZ_RETURN_IF_FAILED(ToFramework(kStartupModes, Value, &mode));
      r.startupModeOn = true;
      r.startupMode = mode;
      return S_OK;
    });
  });
}

// Checks the file before the state: null, blank text, a path that does not exist, one that cannot
// be split or one with the wrong extension are E_INVALIDARG; only then do missing preferences or
// the wrong startup mode give E_FAIL. project chooses the accepted extension, the string compared
// and the request field, so the three must stay in step. The owner is not tested.
HRESULT CQzGeneralOptions::PutStartupFile(const char* name, BSTR value, bool project) {
  return ApiBody(name, [&]() -> HRESULT {
    if (!value) return E_INVALIDARG;
    const std::wstring given = value;
    const std::wstring path = Trimmed(given);
    if (path.empty() || !PathFileExistsW(path.c_str())) return E_INVALIDARG;
    std::wstring folder, stem, extension;
    if (!SVxUtil::SplitPath(path, folder, stem, extension)) return E_INVALIDARG;
    // The comparison below is exact and the lists are in lower case, so ".ZPF" must be lowered to
    // match. The entries include the dot, as the extension part does.
    extension = Lower(extension);
    static const wchar_t* const kTemplates[] = {L".zpf", L".zxf", L".zaf", L".zdf", L".gzd"};
    bool known = false;
    if (project) {
      known = extension == L".zjf";
    } else {
      for (const wchar_t* t : kTemplates) known = known || extension == t;
    }
    if (!known) return E_INVALIDARG;
    FWxFilePreferences* file = FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    // A startup file can be put only while startup is on with mode 2. A client therefore puts
    // StartupMode 0x11503 first; under 0x11501, stored as 1, this is E_FAIL even for the file
    // already stored.
    if (!file->startupModeOn || file->startupMode != 2) return E_FAIL;
    const std::wstring& current = project ? file->startupProject : file->startupTemplate;
    if (Equal(current, given)) return S_OK;
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      (project ? r.startupProject : r.startupTemplate) = given;
      return S_OK;
    });
  });
}

// The stored text is answered whatever the startup mode is, although a put is accepted in one mode
// only.
HRESULT CQzGeneralOptions::get_StartupTemplate(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = nullptr;
  FWxFilePreferences* file = FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return AnswerString(file->startupTemplate, Result);
}
HRESULT CQzGeneralOptions::put_StartupTemplate(BSTR Value) {
  return PutStartupFile("GeneralOptions.StartupTemplate", Value, false);
}
HRESULT CQzGeneralOptions::get_StartupProject(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = nullptr;
  FWxFilePreferences* file = FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return AnswerString(file->startupProject, Result);
}
HRESULT CQzGeneralOptions::put_StartupProject(BSTR Value) {
  return PutStartupFile("GeneralOptions.StartupProject", Value, true);
}

HRESULT CQzGeneralOptions::get_OptimizedSelection(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.selection.GetOptimizedSelection(); });
}
// Reads through its own getter instead of the macro. A failure of that getter travels in hr, and
// PutFlag returns it before using current. EnablePrehighlight and ShowHomeBaseOnStartup follow the
// same pattern.
HRESULT CQzGeneralOptions::put_OptimizedSelection(VARIANT_BOOL Value) {
  VARIANT_BOOL current = VARIANT_FALSE;
  const HRESULT hr = get_OptimizedSelection(&current);
  return PutFlag("GeneralOptions.OptimizedSelection", Order::ValueFirst, hr, Truth(current), Value,
                 &FWxGeneralOptionsRequest::optimizedSelection);
}
HRESULT CQzGeneralOptions::get_EnablePrehighlight(VARIANT_BOOL* Result) { return GetEnablePrehighlight(Result); }
HRESULT CQzGeneralOptions::put_EnablePrehighlight(VARIANT_BOOL Value) {
  VARIANT_BOOL current = VARIANT_FALSE;
  const HRESULT hr = get_EnablePrehighlight(&current);
  return PutFlag("GeneralOptions.EnablePrehighlight", Order::ValueFirst, hr, Truth(current), Value,
                 &FWxGeneralOptionsRequest::enablePrehighlight);
}
HRESULT CQzGeneralOptions::get_EnableEnhancedHighlighting(VARIANT_BOOL* Result) {
  return GetEnableEnhancedHighlighting(Result);
}
HRESULT CQzGeneralOptions::put_EnableEnhancedHighlighting(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->selection.GetEnableEnhancedHighlighting());
  return PutFlag("GeneralOptions.EnableEnhancedHighlighting", Order::ValueFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::enableEnhancedHighlighting);
}

// Joins two stored flags into one choice. fileStateSecond counts only while fileStateOn is true:
// off is 0x11801, on with the second flag 0x11802, on without it 0x11803.
HRESULT CQzGeneralOptions::get_FileState(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxFilePreferences* file = FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  *Result = !file->fileStateOn ? 0x11801 : file->fileStateSecond ? 0x11802 : 0x11803;
  return S_OK;
}
// The reverse of the getter. Going from 0x11801 to 0x11803 sends true and false. Putting 0x11801
// clears the first flag alone, and the second keeps its filled value. An unknown number cannot
// equal the current one, so it passes the owner test and is refused with E_FAIL in the switch.
HRESULT CQzGeneralOptions::put_FileState(LONG Value) {
  return ApiBody("GeneralOptions.FileState", [&]() -> HRESULT {
    LONG current = 0;
    QZ_RETURN_IF_FAILED(get_FileState(&current));
    if (current == Value) return S_OK;
    QZ_RETURN_IF_FAILED(OwnerTest(m_application));
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      switch (Value) {
        case 0x11801:
          r.fileStateOn = false;
          return S_OK;
        case 0x11802:
        case 0x11803:
          r.fileStateOn = true;
          r.fileStateSecond = Value == 0x11802;
          return S_OK;
        default:
          return E_FAIL;
      }
    });
  });
}

HRESULT CQzGeneralOptions::get_FileFlagA(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.file.fileFlagA; });
}
HRESULT CQzGeneralOptions::put_FileFlagA(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->file.fileFlagA);
  return PutFlag("GeneralOptions.FileFlagA", Order::OwnerFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::fileFlagA);
}

HRESULT CQzGeneralOptions::get_FileFlagB(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.file.fileFlagB; });
}
// Has no comparison and no owner test, so an unchanged value is sent as well.
// FillGeneralOptionsRequest does not carry fileFlagB, which makes the assignment after it the only
// place here where the field is set; requests of the other setters leave it alone.
HRESULT CQzGeneralOptions::put_FileFlagB(VARIANT_BOOL Value) {
  return ApiBody("GeneralOptions.FileFlagB", [&]() -> HRESULT {
    QZ_RETURN_IF_FAILED(StoreTest());
    const bool on = Truth(Value);
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.fileFlagB = on;
      return S_OK;
    });
  });
}

HRESULT CQzGeneralOptions::get_SpellCheckEnabled(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.spellCheck.GetSpellCheckEnabled(); });
}
// The fill leaves spellCheckEnabled out, so the field is set only by PutFlag's write of the new
// value. No owner is needed.
HRESULT CQzGeneralOptions::put_SpellCheckEnabled(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->spellCheck.GetSpellCheckEnabled());
  return PutFlag("GeneralOptions.SpellCheckEnabled", Order::NoOwner, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::spellCheckEnabled);
}

HRESULT CQzGeneralOptions::get_ShowHomeBaseOnStartup(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.file.showHomeBaseOnStartup; });
}
HRESULT CQzGeneralOptions::put_ShowHomeBaseOnStartup(VARIANT_BOOL Value) {
  VARIANT_BOOL current = VARIANT_FALSE;
  const HRESULT hr = get_ShowHomeBaseOnStartup(&current);
  return PutFlag("GeneralOptions.ShowHomeBaseOnStartup", Order::ValueFirst, hr, Truth(current), Value,
                 &FWxGeneralOptionsRequest::showHomeBaseOnStartup);
}

HRESULT CQzGeneralOptions::get_GripSnapOptions(GripSnapOptions** Result) {
  return QzLazyMember(m_gripSnap, IID_GripSnapOptions, reinterpret_cast<void**>(Result), QzLazyForm::Keep,
                      QzKeepNew([this] { return m_gripSnapObject = new (std::nothrow) CQzGripSnapOptions(this); }));
}

HRESULT CQzGeneralOptions::get_ShowDocTabTooltips(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.ribbon.GetShowDocTabTooltips(); });
}
HRESULT CQzGeneralOptions::put_ShowDocTabTooltips(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->ribbon.GetShowDocTabTooltips());
  return PutFlag("GeneralOptions.ShowDocTabTooltips", Order::ValueFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::showDocTabTooltips);
}
HRESULT CQzGeneralOptions::get_ShowSecondLevelTooltips(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.ribbon.GetShow2ndLevelTooltips(); });
}
HRESULT CQzGeneralOptions::put_ShowSecondLevelTooltips(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->ribbon.GetShow2ndLevelTooltips());
  return PutFlag("GeneralOptions.ShowSecondLevelTooltips", Order::ValueFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::show2ndLevelTooltips);
}
HRESULT CQzGeneralOptions::get_ShowTooltips(VARIANT_BOOL* Result) {
  return ReadStore(Result, [](FWxPreferences& s) { return s.ribbon.GetShowTooltips(); });
}
// The last argument turns saving off: the change is run, but this put does not save it. The two
// tooltip flags above use the default instead.
HRESULT CQzGeneralOptions::put_ShowTooltips(VARIANT_BOOL Value) {
  QZ_STORE_FLAG(store->ribbon.GetShowTooltips());
  return PutFlag("GeneralOptions.ShowTooltips", Order::ValueFirst, currentResult, current, Value,
                 &FWxGeneralOptionsRequest::showTooltips, false);
}

// Shared by the two delays. A number that cannot become milliseconds is E_INVALIDARG and comes
// first; then the store, then E_FAIL when the matching tooltips are off or the application is
// gone. Unlike HoverTime nothing is clamped: 1.5 becomes 1500, 30 becomes 30000, and -1 is refused
// instead of becoming 0.
HRESULT CQzGeneralOptions::PutTooltipDelay(const char* name, double seconds, bool tooltipsOn,
                                           std::optional<uint32_t> FWxGeneralOptionsRequest::*field) {
  return ApiBody(name, [&]() -> HRESULT {
    uint32_t ms = 0;
    if (!ToMilliseconds(seconds, &ms)) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(StoreTest());
    if (!tooltipsOn || !m_application) return E_FAIL;
    // No equality test: an unchanged delay is sent as well.
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.*field = ms;
      return S_OK;
    });
  });
}

HRESULT CQzGeneralOptions::get_SecondLevelTooltipDelay(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerSeconds(store->ribbon.Get2ndLevelTooltipDelay(), Result);
}
// Depends on the second-level tooltip flag, not on the general one, so a client turns
// ShowSecondLevelTooltips on before setting this delay.
HRESULT CQzGeneralOptions::put_SecondLevelTooltipDelay(double Value) {
  FWxPreferences* store = Store();
  return PutTooltipDelay("GeneralOptions.SecondLevelTooltipDelay", Value,
                         store && store->ribbon.GetShow2ndLevelTooltips(),
                         &FWxGeneralOptionsRequest::secondLevelTooltipDelay);
}
HRESULT CQzGeneralOptions::get_TooltipDelay(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerSeconds(store->ribbon.GetTooltipDelay(), Result);
}
// Depends on ShowTooltips. Without a store the flag argument is false, but PutTooltipDelay tests
// the store before it looks at that argument.
HRESULT CQzGeneralOptions::put_TooltipDelay(double Value) {
  FWxPreferences* store = Store();
  return PutTooltipDelay("GeneralOptions.TooltipDelay", Value, store && store->ribbon.GetShowTooltips(),
                         &FWxGeneralOptionsRequest::tooltipDelay);
}

#undef QZ_STORE_FLAG
