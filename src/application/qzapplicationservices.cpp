// The Application's services: internal names, objects by class id or ProgID, template files, the
// command maps, the undo and redo hooks, performance metrics, memory figures, levels of detail,
// the 2D-format kit and the reset of automated tests.
#include <fbxxmlelement.h>
#include <fwxperformancemetrics.h>
#include <mixmemory.h>
#include <qzfilerefutil.h>
#include <qzpandelipvtfactory.h>
#include <qzstate.h>
#include <smxdebugpreferences.h>
#include <svxapp.h>
#include <utxguid.h>
#include <utxversioninfo.h>

#include <limits>
#include <string>

#include "apiobject.h"
#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzapplicationservices.h"
#include "qzasset.h"
#include "xliveobjects.h"

namespace {

// Answers the Application's service calls by turning COM arguments into library types, asking the
// platform, and turning the outcome into an HRESULT and out values. Bodies that build strings or
// library objects mostly run inside ApiBody, after the out pointers have been tested. The two
// command maps read one constant table in opposite directions. Timer and log calls travel as
// request objects through SVxApp, while the Output methods and InitStats go straight to the one
// FWxPerformanceMetricsUtil instance. Text lets the string methods take a null BSTR as empty text
// and keeps the BSTR's own length.
std::wstring_view Text(BSTR text) { return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view(); }

// A BSTR of the GUID in registry form; null when it cannot be made.
BSTR BracedGuid(const UTxGUID& guid) {
  // Registry form is 38 characters, braces and hyphens included, plus the terminator;
  // StringFromGUID2 returns 0 when the buffer is smaller.
  OLECHAR text[39];
  if (StringFromGUID2(guid, text, 39) == 0) return nullptr;
  return SysAllocString(text);
}

// One row per command type bit: the classification bits it sets, and those that set it.
struct QzCmdMapRow {
  ULONG type;
  ULONG toClassification;
  ULONG fromClassification;
};
// The two masks differ only in the first row: classification bit 0x100 yields type 0x1, but type
// 0x1 does not set 0x100. Type 0x40 has empty masks, so it maps to nothing and is never produced.
// Bits 0x1000000 and 0x400000 belong to type 0x2 and also to types 0x200 and 0x400.
constexpr QzCmdMapRow kCmdMap[] = {
    {0x1, 0x800201, 0x800301},   {0x2, 0x3400002, 0x3400002}, {0x4, 0x20004, 0x20004},
    {0x8, 0x8, 0x8},             {0x10, 0x4C810, 0x4C810},    {0x20, 0x2000E0, 0x2000E0},
    {0x40, 0x0, 0x0},            {0x80, 0x82000, 0x82000},    {0x100, 0x8000000, 0x8000000},
    {0x200, 0x1000000, 0x1000000}, {0x400, 0x400000, 0x400000},
};

// Whatever the framework's failure was, the caller sees only E_FAIL.
HRESULT RunMetricsRequest(SVxNoTxnRequest& request) {
  return SVxApp::ProcessNoTxnRequest(request, nullptr).IsFailure() ? E_FAIL : S_OK;
}

}  // namespace

namespace QzAppServices {

// Unlisted bits are ignored, and 0 gives 0. For example, 0x5 selects rows 0x1 and 0x4: 0x800201 |
// 0x20004 = 0x820205.
ULONG MapTypeToClassification(ULONG type) {
  ULONG result = 0;
  for (const QzCmdMapRow& row : kCmdMap)
    if (type & row.type) result |= row.toClassification;
  return result;
}

// One shared bit is enough to select a row, so this is not the inverse of MapTypeToClassification.
// Type 0x2 maps to 0x3400002, which comes back as 0x2 | 0x200 | 0x400 = 0x602.
ULONG MapClassificationToType(ULONG classification) {
  ULONG result = 0;
  for (const QzCmdMapRow& row : kCmdMap)
    if (classification & row.fromClassification) result |= row.type;
  return result;
}

}  // namespace QzAppServices

HRESULT CQzApplicationBase::CreateInternalName(BSTR a, BSTR b, BSTR c, BSTR* Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("CreateInternalName", [&]() -> HRESULT {
    // The parts are joined without a separator, so only the combined text counts: "ab" with "c"
    // gives the same name as "a" with "bc".
    std::wstring text(Text(a));
    text += Text(b);
    text += Text(c);
    LPOLESTR braced = nullptr;
    if (FAILED(StringFromCLSID(UTxGUID(text), &braced)) || !braced) return E_FAIL;
    const size_t length = std::char_traits<wchar_t>::length(braced);
    // Drops the opening and closing brace: 38 characters become 36, starting one past the first.
    if (length >= 2) *Result = SysAllocStringLen(braced + 1, static_cast<UINT>(length - 2));
    // StringFromCLSID allocates with the COM task allocator, so the text must be freed here
    // whether or not the BSTR was made.
    CoTaskMemFree(braced);
    return *Result ? S_OK : E_FAIL;
  });
}

// Unlike CreateInternalName, both results keep their braces. The outputs are set together at the
// end, so a failure leaves both null.
HRESULT CQzApplicationBase::ConstructInternalNameAndRevisionId(BSTR name, BSTR suffix, BSTR* internalName,
                                                              BSTR* revisionId) {
  if (!internalName || !revisionId) return E_INVALIDARG;
  *internalName = nullptr;
  *revisionId = nullptr;
  return ApiBody("ConstructInternalNameAndRevisionId", [&]() -> HRESULT {
    // The build identifier is appended to the suffix in decimal, so the same suffix gives a
    // different source text for the revision id under a different build identifier. The internal
    // name depends on the name alone.
    const std::wstring build = std::to_wstring(UTxVersionInfo::Software(false).UniqueBuildIdentifier());
    std::wstring revisionText(Text(suffix));
    revisionText += build;
    BSTR nameText = BracedGuid(UTxGUID(Text(name)));
    // Attempted only once the first string exists, so on failure nameText is the only one that can
    // need freeing; SysFreeString accepts null.
    BSTR revisionTextOut = nameText ? BracedGuid(UTxGUID(revisionText)) : nullptr;
    // A failed allocation is a result here, never an exception across the boundary.
    if (!nameText || !revisionTextOut) {
      SysFreeString(nameText);
      return E_OUTOFMEMORY;
    }
    *internalName = nameText;
    *revisionId = revisionTextOut;
    return S_OK;
  });
}

HRESULT CQzApplicationBase::GetInterfaceObject(BSTR progIdOrClsid, IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  // Declared ahead of the lookup and the creation so that its destructor runs after them on each
  // return path.
  QzState::FPStateRestorer fpState;
  CLSID clsid{};
  const wchar_t* text = progIdOrClsid ? progIdOrClsid : L"";
  // The text is tried as a class id first and looked up as a ProgID only when that fails; the
  // error returned is then the one from the ProgID lookup.
  if (FAILED(CLSIDFromString(text, &clsid))) QZ_RETURN_IF_FAILED(CLSIDFromProgID(text, &clsid));
  // CLSCTX_ALL also admits servers in another process, unlike the in-process components made for
  // the Application's own members.
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(Result));
}

HRESULT CQzApplicationBase::GetInterfaceObject32(BSTR progIdOrClsid, IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("GetInterfaceObject32",
                 [&] { return QzAppServices::InterfaceObjectInHost(*this, progIdOrClsid, Result); });
}

// The unnamed VARIANT is accepted and ignored.
HRESULT CQzApplicationBase::GetMaterialXFromAsset(IUnknown* asset, VARIANT, BSTR* Result) {
  if (!asset || !Result) return E_INVALIDARG;
  // Only this library's asset objects carry an identity; a client's object never passes.
  CQzAsset* own = QzLiveObjects<CQzAsset>::FromUnknown(asset);
  QZ_RETURN_IF_NULL(own, E_INVALIDARG);
  return ApiBody("Application.GetMaterialXFromAsset", [&]() -> HRESULT {
    FBxVelumAssetPtr instance;
    // The wrapper is resolved to its asset on each call through its identity and owner; a failed
    // lookup and a null asset both end as E_FAIL.
    if (!ResolveAssetPtr(own->Identity(), own->Owner(), instance) || instance.IsNull()) return E_FAIL;
    const std::wstring text = FBxVelumAPIUtils::GetMaterialXFromAsset(instance);
    // An empty text counts as failure, so success always comes with some MaterialX text to hand
    // out.
    if (text.empty()) return E_FAIL;
    return QzHandOutText(text, Result);
  });
}

HRESULT CQzApplicationBase::GetTemplateFile(DocumentTypeEnum documentType, SystemOfMeasureEnum systemOfMeasure,
                                            DraftingStandardEnum draftingStandard, VARIANT documentSubType,
                                            BSTR* Result) {
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  if (!factory) return E_FAIL;
  VARIANT missing;
  VariantInit(&missing);
  // VT_ERROR with DISP_E_PARAMNOTFOUND is Automation's way of saying that an optional argument was
  // omitted; an empty VARIANT would mean something else.
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return factory->GetTemplateFile(documentType, systemOfMeasure, draftingStandard, &documentSubType, &missing,
                                  Result);
}

HRESULT CQzApplicationBase::LoadGzdRealKitInfrastructure() { return QzAppServices::StartGzdRealKit(); }

// The maps pass command types as the product's enum, which stays a 32-bit value of any bits.
static_assert(sizeof(CommandTypesEnum) == 4, "CommandTypesEnum is 32-bit at the interface");

HRESULT CQzApplicationBase::MapCmdTypeToCmdClass(CommandTypesEnum commandType, ULONG* classification) {
  if (!classification) return E_INVALIDARG;
  *classification = QzAppServices::MapTypeToClassification(static_cast<ULONG>(commandType));
  return S_OK;
}

HRESULT CQzApplicationBase::MapCmdClassToCmdType(ULONG classification, CommandTypesEnum* commandType) {
  if (!commandType) return E_INVALIDARG;
  *commandType = static_cast<CommandTypesEnum>(QzAppServices::MapClassificationToType(classification));
  return S_OK;
}

// The application events, made here when absent, see undo and redo only while they observe.
void CQzApplicationBase::OnPreUndo(RSeTxn* transaction) { QzAppServices::PreUndoRedo(GetAppEvents(), transaction); }
// Undo and redo share one pair of helpers, and the calls carry only the events object and the
// transaction, with nothing to tell the two apart.
void CQzApplicationBase::OnPostUndo(RSeTxn* transaction) { QzAppServices::PostUndoRedo(GetAppEvents(), transaction); }
void CQzApplicationBase::OnPreRedo(RSeTxn* transaction) { QzAppServices::PreUndoRedo(GetAppEvents(), transaction); }
void CQzApplicationBase::OnPostRedo(RSeTxn* transaction) { QzAppServices::PostUndoRedo(GetAppEvents(), transaction); }

HRESULT CQzApplicationBase::StartTimer(const wchar_t* name) {
  if (!name) return E_FAIL;
  return ApiBody("StartTimer", [&] {
    FWxPerformanceTimerStartRequest request(name);
    return RunMetricsRequest(request);
  });
}

// Sends the figure through a request and returns only success or failure; OutputElapsedTime is the
// one that gives the caller the number.
HRESULT CQzApplicationBase::LogElapsedTime(const wchar_t* name) {
  if (!name) return E_FAIL;
  return ApiBody("LogElapsedTime", [&] {
    FWxPerformanceTimerElapsedRequest request(name);
    return RunMetricsRequest(request);
  });
}

HRESULT CQzApplicationBase::LogMemoryStatistics(const wchar_t* name) {
  if (!name) return E_FAIL;
  return ApiBody("LogMemoryStatistics", [&] {
    FWxPerformanceMemoryDumpRequest request(name);
    return RunMetricsRequest(request);
  });
}

HRESULT CQzApplicationBase::OutputElapsedTime(const wchar_t* name, LONG* milliseconds) {
  if (!name || !milliseconds) return E_INVALIDARG;
  return ApiBody("OutputElapsedTime", [&] {
    return FWxPerformanceMetricsUtil::Instance().GetElapsedTime(name, milliseconds).IsFailure() ? E_FAIL : S_OK;
  });
}

// The three figures are 64-bit and leave as decimal text, so they need no clamping.
HRESULT CQzApplicationBase::OutputMemoryStatistics(const wchar_t* name, BSTR* a, BSTR* b, BSTR* c) {
  if (!name || !a || !b || !c) return E_INVALIDARG;
  *a = *b = *c = nullptr;
  return ApiBody("OutputMemoryStatistics", [&]() -> HRESULT {
    uint64_t values[3] = {};
    if (FWxPerformanceMetricsUtil::Instance().GetMemoryStats(name, &values[0], &values[1], &values[2]).IsFailure())
      return E_FAIL;
    BSTR* outs[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      *outs[i] = SysAllocString(std::to_wstring(values[i]).c_str());
      if (!*outs[i]) {
        // All three strings or none: if the third allocation fails, the first two are freed and
        // nulled, so the caller never owns part of a result.
        for (int j = 0; j < i; ++j) {
          SysFreeString(*outs[j]);
          *outs[j] = nullptr;
        }
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  });
}

// Resets the instance that OutputElapsedTime, OutputMemoryStatistics and OutputMetrics read from.
HRESULT CQzApplicationBase::InitStats() {
  FWxPerformanceMetricsUtil::Instance().Reset();
  return S_OK;
}

HRESULT CQzApplicationBase::OutputMetrics(BSTR* xml) {
  QZ_CHECK_OUT(xml);
  return ApiBody("OutputMetrics", [&]() -> HRESULT {
    // DumpXML fills this root element, which then supplies the whole text returned.
    FBxXmlElement root(L"PerformanceMetrics");
    if (FWxPerformanceMetricsUtil::Instance().DumpXML(root).IsFailure()) return E_FAIL;
    const std::wstring text = root.xml();
    *xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *xml ? S_OK : E_OUTOFMEMORY;
  });
}

// Figures above the LONG limit are capped: 3000000000 is reported as 2147483647. The second value
// is a constant 0.
HRESULT CQzApplicationBase::GetTVKFreeListMemory(LONG* a, LONG* b, LONG* c, LONG* d) {
  if (!a || !b || !c || !d) return E_FAIL;
  *a = QzAppServices::ClampFigure<LONG>(mix::FreeListBlockCount());
  *b = 0;
  *c = QzAppServices::ClampFigure<LONG>(mix::FreeListMemory());
  *d = QzAppServices::ClampFigure<LONG>(mix::FreeListAllocatedMemory());
  return S_OK;
}

// Only the third value is measured, and it is capped to LONG; the others are constant zeros.
HRESULT CQzApplicationBase::GetTVKMemoryTotals(LONGLONG* a, LONGLONG* b, LONG* c, LONG* d) {
  if (!a || !b || !c || !d) return E_FAIL;
  *a = 0;
  *b = 0;
  *c = QzAppServices::ClampFigure<LONG>(mix::AllocatedMemory());
  *d = 0;
  return S_OK;
}

HRESULT CQzApplicationBase::GetTVKMemoryUtilizationRatios(double* a, double* b, double* c) {
  if (!a || !b || !c) return E_FAIL;
  *a = *b = *c = 0.0;
  return S_OK;
}

HRESULT CQzApplicationBase::SetGraphicsLOD(LONG count, const double* values) {
  // The upper bound protects the four-element array below, and at least one value is required.
  if (!values || count < 1 || count > 4) return E_FAIL;
  double lods[4] = {};
  // Levels not supplied stay 0.0 and are still passed on: two values 0.5 and 0.25 set the override
  // to 0.5, 0.25, 0, 0.
  for (LONG i = 0; i < count; ++i) lods[i] = values[i];
  SMxDebugPreferences::SetOverrideSavedLODs(lods[0], lods[1], lods[2], lods[3]);
  return S_OK;
}

HRESULT CQzApplicationBase::InitializeForTesting() { return QzAppServices::CloseAllForTesting(*this); }

// The argument is ignored; the effect is exactly that of calling InitializeForTesting.
HRESULT CQzApplicationBase::OnStartAutomationTest(IDispatch*) { return InitializeForTesting(); }
