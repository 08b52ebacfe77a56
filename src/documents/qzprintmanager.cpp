/*
 * Exposes the application's default printer settings as automation properties, plus a few document
 * operations. In server mode the calls, get_Application apart, go to the print component's
 * interface. Otherwise the settings live in the DEVMODE that MFC's application object holds:
 * ReadDefaults and ChangeDefaults lock that block, and setters edit it in place, while choosing a
 * printer replaces it together with the names block. Document operations go to the UI factory with
 * the scene document, whose pointer is not owned and is cleared when the document is destroyed.
 */
#include "qzprintmanager.h"

#include <afxwin.h>
#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qzfilerefutil.h"
#include "qzprintcomponent.h"
#include "qzprintmanagerutil.h"
#include "qzprivateinterfaces.h"
#include "utxutil.h"
#include "xliveobjects.h"

namespace {

constexpr LONG kPortrait = 13569;
constexpr LONG kLandscape = 13570;
constexpr LONG kOtherOrientation = 13571;
constexpr LONG kMonochrome = 13314;
constexpr LONG kColor = 13315;
constexpr LONG kDefaultPaperSize = 14356;
constexpr LONG kFirstPaperSize = 14337;
constexpr LONG kLastPaperSize = 14367;

// dmPaperSize and the interface's value; 66 and 145 map to 14339 only when read.
struct PaperRow {
  short dm;
  LONG value;
};
// Each number occurs once in its column, so the table can be searched in either direction. 14356
// is absent because it is the answer when nothing matches.
constexpr PaperRow kPaperSizes[] = {
    {1, 14353},  {4, 14351},  {5, 14352},  {7, 14349},  {8, 14340},  {9, 14341},  {10, 14342},
    {11, 14343}, {12, 14344}, {13, 14345}, {14, 14350}, {15, 14354}, {16, 14337}, {17, 14338},
    {24, 14346}, {25, 14347}, {26, 14348}, {70, 14365}, {256, 14355},
};
constexpr short kReadOnlyA2[] = {66, 145};
constexpr LONG kA2 = 14339;

// In-process server or handler.
constexpr DWORD kComponentContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// Live print managers, so a destroyed scene document is forgotten by those that name it.
using LiveManagers = QzLiveObjects<CQzPrintManager>;

// The printer defaults of the current module state's application; false without any.
bool Defaults(PRINTDLGW& record) {
  std::memset(&record, 0, sizeof(record));
  record.lStructSize = sizeof(PRINTDLGW);
  CWinApp* app = AfxGetApp();
  // The handles stay the application's property: callers lock and unlock them but must not free
  // them, and a write through hDevMode changes the defaults themselves. hDevNames is not tested
  // here, so code that needs the names checks it separately.
  return app && app->GetPrinterDeviceDefaults(&record) && record.hDevMode;
}

// A value that fits the 16-bit field, else false.
bool FitsShort(LONG value) { return value >= -32768 && value <= 32767; }

template <class T>
void ReleaseHeld(T*& pointer) {
  // The pointer is cleared before Release runs, so code reached from Release finds null instead of
  // an object on its way out.
  if (T* held = std::exchange(pointer, nullptr)) held->Release();
}

}  // namespace

// Server mode forwards to the print interface; without one, E_NOTIMPL.
#define QZ_PRINT_FORWARD(call)                                  \
  do {                                                          \
    if (m_serverMode) return m_printInterface ? m_printInterface->call : E_NOTIMPL; \
  } while (0)

CQzPrintManager::CQzPrintManager(FWxSceneDoc* document)
    : XUnknown(nullptr), m_document(document), m_serverMode(UTxUtil::IsServer()) {
  // A function-local static, so the handler is registered once, by the first manager built, and
  // then serves all of them through the live list.
  static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&CQzPrintManager::OnSceneDocDestroyed), true);
  (void)handlerAdded;
  LiveManagers::Add(this);
  // The result is not used: if the connection fails, m_printInterface stays null and forwarded
  // calls answer E_NOTIMPL.
  if (m_serverMode) ConnectServerPrintComponent();
}

// The interface came from the component, so it is released first. m_document is left alone because
// no reference to it was taken.
CQzPrintManager::~CQzPrintManager() {
  ReleaseHeld(m_printInterface);
  ReleaseHeld(m_printComponent);
  LiveManagers::Remove(this);
}

// Called for any scene document, so it compares pointers and clears just the managers that name
// this one. The methods that test m_document then return E_FAIL instead of using a dead pointer.
void CQzPrintManager::OnSceneDocDestroyed(FWxSceneDoc* document) {
  for (CQzPrintManager* manager : LiveManagers::All())
    if (manager->m_document == document) manager->m_document = nullptr;
}

// Works in order: create the component, initialize it with the document's controlling unknown,
// then ask it for the print interface. Once that interface is held, a further call returns S_OK at
// once.
HRESULT CQzPrintManager::ConnectServerPrintComponent() {
  if (m_printInterface) return S_OK;
  if (!m_printComponent) {
    IQzPrintComponent* component = nullptr;
    const HRESULT hr = QzUtil::CoCreateInstance(CLSID_QzPrintComponent, nullptr, kComponentContext,
                                                IID_IQzPrintComponent, reinterpret_cast<void**>(&component));
    if (FAILED(hr)) return hr;
    if (!component) return E_NOTIMPL;
    m_printComponent = component;
    IUnknown* controlling = m_document ? m_document->GetControllingUnknown() : nullptr;
    if (!controlling) return E_NOTIMPL;
    m_printComponent->Initialize(1, controlling);
  }
  // The returned HRESULT is not looked at; a non-null pointer is the sign of success.
  m_printComponent->GetPrintInterface(IID_IQzPrintInterface, reinterpret_cast<void**>(&m_printInterface));
  return m_printInterface ? S_OK : E_NOTIMPL;
}

HRESULT CQzPrintManager::InternalQueryInterface(REFIID riid, void** ppv) {
  // Both identifiers are answered with this one base pointer, as PrintManager is itself an
  // IDispatch.
  PrintManager* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_PrintManager, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzPrintManager::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_PrintManager, cache);
}

// Runs read on the locked DEVMODE. The reference is good only inside the callback, so callbacks
// copy out what they need. On E_FAIL the callback has not run and the caller's output is
// untouched.
template <class F>
HRESULT CQzPrintManager::ReadDefaults(F&& read) const {
  PRINTDLGW record;
  if (!Defaults(record)) return E_FAIL;
  const auto* mode = static_cast<const DEVMODEW*>(GlobalLock(record.hDevMode));
  if (!mode) return E_FAIL;
  read(*mode);
  GlobalUnlock(record.hDevMode);
  return S_OK;
}

// Lets change edit the application's own DEVMODE, so the new value holds for later reads without a
// further store step. A callback must also set the matching DM_ bit in dmFields, which tells a
// driver which members are in use. field is just the name written to the log.
template <class F>
HRESULT CQzPrintManager::ChangeDefaults(const char* field, F&& change) const {
  PRINTDLGW record;
  if (!Defaults(record)) return E_FAIL;
  auto* mode = static_cast<DEVMODEW*>(GlobalLock(record.hDevMode));
  if (!mode) return E_FAIL;
  change(*mode);
  GlobalUnlock(record.hDevMode);
  QzControl::Log("printing", std::string("DEVMODE ") + field);
  return S_OK;
}

LONG CQzPrintManager::PaperSizeValue(short dmPaperSize, short dmPaperLength, short dmPaperWidth) {
  // Codes above 118 are first replaced by a lookup on the sheet's dimensions, passed in
  // centimetres: a length of 2970 becomes 29.7. So 256 and 145 can match below only as a result of
  // that lookup.
  if (dmPaperSize > 118)
    dmPaperSize = QzPrintManagerUtil::CQzUnsupportedPaperSize::FindPaperSize(dmPaperLength / 100.0, dmPaperWidth / 100.0);
  // Code 9 gives 14341 here, 66 falls through to the second loop and gives 14339, and 3 is in
  // neither list and gives 14356.
  for (const PaperRow& row : kPaperSizes)
    if (row.dm == dmPaperSize) return row.value;
  for (short a2 : kReadOnlyA2)
    if (a2 == dmPaperSize) return kA2;
  return kDefaultPaperSize;
}

// The reverse lookup, over the main table alone: 14339 has no row, so it returns false and leaves
// the output untouched.
bool CQzPrintManager::PaperSizeCode(LONG value, short* dmPaperSize) {
  for (const PaperRow& row : kPaperSizes) {
    if (row.value == value) {
      *dmPaperSize = row.dm;
      return true;
    }
  }
  return false;
}

HRESULT CQzPrintManager::get_Type(ObjectTypeEnum* type) {
  // The forward comes before the null test, so in server mode the argument reaches the print
  // interface unchecked by this class. The other forwarded methods keep the same order.
  QZ_PRINT_FORWARD(get_Type(type));
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kPrintManagerObject;
  return S_OK;
}

// Answered locally in both modes; there is no forward here.
HRESULT CQzPrintManager::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzPrintManager::get_PrinterName(BSTR* name) {
  QZ_PRINT_FORWARD(get_PrinterName(name));
  QZ_RETURN_IF_NULL(name, E_INVALIDARG);
  *name = nullptr;
  PRINTDLGW record;
  if (!Defaults(record) || !record.hDevNames) return E_FAIL;
  const auto* names = static_cast<const DEVNAMES*>(GlobalLock(record.hDevNames));
  if (!names) return E_FAIL;
  // Offsets in DEVNAMES count characters from the start of the block, so the block's size is
  // turned into characters too. It bounds the search for the terminator, and an offset beyond it
  // leaves hr at E_FAIL.
  const SIZE_T characters = GlobalSize(record.hDevNames) / sizeof(WCHAR);
  const auto* text = reinterpret_cast<const WCHAR*>(names);
  HRESULT hr = E_FAIL;
  if (names->wDeviceOffset < characters) {
    const WCHAR* device = text + names->wDeviceOffset;
    const size_t length = std::find(device, text + characters, L'\0') - device;
    *name = SysAllocStringLen(device, static_cast<UINT>(length));
    hr = *name ? S_OK : E_OUTOFMEMORY;
  }
  GlobalUnlock(record.hDevNames);
  return hr;
}

HRESULT CQzPrintManager::put_PrinterName(BSTR name) {
  QZ_PRINT_FORWARD(put_PrinterName(name));
  // SysStringLen is 0 for an empty string, so null and empty names are both refused before the
  // spooler is asked.
  if (!name || !SysStringLen(name)) return E_INVALIDARG;
  return ApiBody("put_PrinterName", [&]() -> HRESULT {
    // The client's name is only looked up in the spooler's list.
    std::wstring printerName(name, SysStringLen(name));
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName.data(), &printer, nullptr)) return E_FAIL;
    DWORD needed = 0;
    // The first call has no buffer and just reports the bytes needed; the second fills the buffer.
    // The strings and the DEVMODE that details points to lie inside info, so info must outlive
    // their use.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (needed == 0 || !GetPrinterW(printer, 2, info.data(), needed, &needed)) {
      ClosePrinter(printer);
      return E_FAIL;
    }
    const auto* details = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    std::vector<BYTE> queried;  // the DocumentPropertiesW block, freed on every way out
    const DEVMODEW* source = details->pDevMode;
    if (!source) {
      // Mode 0 asks for the size of the record with its driver data. Failure is negative, so the
      // test below catches it as well.
      const LONG size = DocumentPropertiesW(nullptr, printer, printerName.data(), nullptr, nullptr, 0);
      // A record too short to hold its own sizes is no record.
      if (size < static_cast<LONG>(offsetof(DEVMODEW, dmFields))) {
        ClosePrinter(printer);
        return E_FAIL;
      }
      queried.assign(static_cast<size_t>(size), 0);
      if (DocumentPropertiesW(nullptr, printer, printerName.data(), reinterpret_cast<DEVMODEW*>(queried.data()),
                              nullptr, DM_OUT_BUFFER) != IDOK) {
        ClosePrinter(printer);
        return E_FAIL;
      }
      source = reinterpret_cast<const DEVMODEW*>(queried.data());
    }
    // The handle had to stay open for DocumentPropertiesW. From here on only the copied data is
    // used.
    ClosePrinter(printer);

    // The new DEVMODE: room for a whole record and the driver data; never more is read than the
    // printer's record holds.
    const SIZE_T blockSize = sizeof(DEVMODEW) + source->dmDriverExtra;
    // With dmSize 188 and 100 bytes of driver data, 288 bytes are copied into a block of
    // sizeof(DEVMODEW) + 100. GHND zeroes the block, so the part not covered stays zero. A record
    // from DocumentPropertiesW is also limited to the buffer it was read into.
    SIZE_T copied = std::min<SIZE_T>(blockSize, static_cast<SIZE_T>(source->dmSize) + source->dmDriverExtra);
    if (!queried.empty()) copied = std::min<SIZE_T>(copied, queried.size());
    HGLOBAL devMode = GlobalAlloc(GHND, blockSize);
    if (!devMode) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(devMode), source, copied);
    GlobalUnlock(devMode);

    // The names block: four characters of header, then driver, printer and port, each ended.
    const std::wstring texts[] = {details->pDriverName ? details->pDriverName : L"",
                                  details->pPrinterName ? details->pPrinterName : L"",
                                  details->pPortName ? details->pPortName : L""};
    // DEVNAMES is four WORDs, the same size as four WCHARs, so the texts start at character 4. A
    // driver of 8 characters, a printer of 6 and a port of 5 need 4 + 9 + 7 + 6 = 26 characters.
    SIZE_T characters = 4;
    for (const std::wstring& text : texts) characters += text.size() + 1;
    HGLOBAL devNames = GlobalAlloc(GHND, characters * sizeof(WCHAR));
    if (!devNames) {
      GlobalFree(devMode);
      return E_OUTOFMEMORY;
    }
    auto* block = static_cast<WCHAR*>(GlobalLock(devNames));
    DEVNAMES header{};
    WORD offset = 4;
    WORD* offsets[] = {&header.wDriverOffset, &header.wDeviceOffset, &header.wOutputOffset};
    // Each offset is noted before its text is copied, terminator included. For the lengths 8, 6
    // and 5 the offsets are 4, 13 and 20. The header goes in last, once all three are known.
    for (size_t i = 0; i < 3; ++i) {
      *offsets[i] = offset;
      std::memcpy(block + offset, texts[i].c_str(), (texts[i].size() + 1) * sizeof(WCHAR));
      offset = static_cast<WORD>(offset + texts[i].size() + 1);
    }
    std::memcpy(block, &header, sizeof(header));
    GlobalUnlock(devNames);

    CWinApp* app = AfxGetApp();
    // Ownership has not passed yet, so both blocks are freed here.
    if (!app) {
      GlobalFree(devMode);
      GlobalFree(devNames);
      return E_FAIL;
    }
    // The application takes over both handles, and TRUE makes it free the previous pair, so
    // neither may be freed here afterwards. This is the last step that matters: every failure
    // above leaves the old printer selected.
    app->SelectPrinter(devNames, devMode, TRUE);
    QzControl::Log("printing", "SelectPrinter " + std::to_string(header.wDeviceOffset));
    return S_OK;
  });
}

HRESULT CQzPrintManager::get_NumberOfCopies(LONG* copies) {
  QZ_PRINT_FORWARD(get_NumberOfCopies(copies));
  QZ_RETURN_IF_NULL(copies, E_INVALIDARG);
  return ReadDefaults([&](const DEVMODEW& mode) { *copies = mode.dmCopies; });
}

HRESULT CQzPrintManager::put_NumberOfCopies(LONG copies) {
  QZ_PRINT_FORWARD(put_NumberOfCopies(copies));
  // Checked before the cast, which would turn 40000 into -25536. Zero and negative counts within
  // the range are let through.
  if (!FitsShort(copies)) return E_INVALIDARG;
  return ChangeDefaults("dmCopies", [&](DEVMODEW& mode) {
    mode.dmCopies = static_cast<short>(copies);
    mode.dmFields |= DM_COPIES;
  });
}

HRESULT CQzPrintManager::get_Orientation(LONG* orientation) {
  QZ_PRINT_FORWARD(get_Orientation(orientation));
  QZ_RETURN_IF_NULL(orientation, E_INVALIDARG);
  return ReadDefaults([&](const DEVMODEW& mode) {
    *orientation = mode.dmOrientation == DMORIENT_PORTRAIT    ? kPortrait
                   : mode.dmOrientation == DMORIENT_LANDSCAPE ? kLandscape
                                                              : kOtherOrientation;
  });
}

HRESULT CQzPrintManager::put_Orientation(LONG orientation) {
  QZ_PRINT_FORWARD(put_Orientation(orientation));
  // A value other than the two named orientations leaves dmOrientation as it was; the field bit is
  // set in each case.
  return ChangeDefaults("dmOrientation", [&](DEVMODEW& mode) {
    if (orientation == kPortrait) mode.dmOrientation = DMORIENT_PORTRAIT;
    if (orientation == kLandscape) mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmFields |= DM_ORIENTATION;
  });
}

HRESULT CQzPrintManager::get_PaperSize(LONG* size) {
  QZ_PRINT_FORWARD(get_PaperSize(size));
  QZ_RETURN_IF_NULL(size, E_INVALIDARG);
  return ReadDefaults(
      [&](const DEVMODEW& mode) { *size = PaperSizeValue(mode.dmPaperSize, mode.dmPaperLength, mode.dmPaperWidth); });
}

HRESULT CQzPrintManager::put_PaperSize(LONG size) {
  QZ_PRINT_FORWARD(put_PaperSize(size));
  // Asked first, so a size known to this lookup takes the separate path and does not reach the
  // table.
  if (QzPrintManagerUtil::CQzUnsupportedPaperSize::FindPaperCode(size) != 0) return SetUnsupportedPaperSize(size);
  short code = 0;
  // code is meaningful only when mapped is true. Otherwise the paper code in the DEVMODE stays as
  // it is and just the field bit is set.
  const bool mapped = size >= kFirstPaperSize && size <= kLastPaperSize && PaperSizeCode(size, &code);
  return ChangeDefaults("dmPaperSize", [&](DEVMODEW& mode) {
    if (mapped) mode.dmPaperSize = code;
    mode.dmFields |= DM_PAPERSIZE;
  });
}

// Has a fresh DEVMODE made for the current printer, lets the paper object write the size into it,
// and copies the paper members to the application's defaults. The other settings, such as copies
// and colour, keep their values.
HRESULT CQzPrintManager::SetUnsupportedPaperSize(LONG value) {
  return ApiBody("put_PaperSize", [&]() -> HRESULT {
    const QzPrintManagerUtil::CQzUnsupportedPaperSize paper(
        QzPrintManagerUtil::CQzUnsupportedPaperSize::FindPaperCode(value));
    PRINTDLGW record;
    if (!Defaults(record)) return E_FAIL;
    if (!record.hDevNames) return E_FAIL;
    std::wstring device;
    if (const auto* names = static_cast<const DEVNAMES*>(GlobalLock(record.hDevNames))) {
      const SIZE_T characters = GlobalSize(record.hDevNames) / sizeof(WCHAR);
      const auto* text = reinterpret_cast<const WCHAR*>(names);
      if (names->wDeviceOffset < characters) {
        const WCHAR* start = text + names->wDeviceOffset;
        // Copied while the block is locked, since start points into it and is no longer good after
        // the unlock.
        device.assign(start, std::find(start, text + characters, L'\0'));
      }
      GlobalUnlock(record.hDevNames);
    }
    DEVMODEW* fresh = nullptr;
    // Once this succeeds, fresh belongs to this method and must go to FreeDEVMODE on both ways
    // out.
    QZ_RETURN_IF_FAILED(QzPrintManagerUtil::GenerateNewDEVMODE(device.c_str(), &fresh));
    const HRESULT hr = paper.SetPaperSize(fresh);
    if (FAILED(hr)) {
      QzPrintManagerUtil::FreeDEVMODE(fresh);
      return hr;
    }
    const HRESULT changed = ChangeDefaults("dmPaperSize", [&](DEVMODEW& mode) {
      // The whole mask is taken over from the fresh record, not merged with the old one;
      // DM_PAPERSIZE is then added in case it was not set.
      mode.dmFields = fresh->dmFields;
      mode.dmPaperSize = fresh->dmPaperSize;
      mode.dmPaperLength = fresh->dmPaperLength;
      mode.dmPaperWidth = fresh->dmPaperWidth;
      mode.dmFields |= DM_PAPERSIZE;
    });
    QzPrintManagerUtil::FreeDEVMODE(fresh);
    return changed;
  });
}

HRESULT CQzPrintManager::get_PaperHeight(double* height) {
  QZ_PRINT_FORWARD(get_PaperHeight(height));
  QZ_RETURN_IF_NULL(height, E_INVALIDARG);
  // DEVMODE holds tenths of a millimetre, so 2970 reads as 29.7 centimetres.
  return ReadDefaults([&](const DEVMODEW& mode) { *height = mode.dmPaperLength / 100.0; });
}

HRESULT CQzPrintManager::put_PaperHeight(double height) {
  QZ_PRINT_FORWARD(put_PaperHeight(height));
  return SetPaperLength(height, true);
}

HRESULT CQzPrintManager::get_PaperWidth(double* width) {
  QZ_PRINT_FORWARD(get_PaperWidth(width));
  QZ_RETURN_IF_NULL(width, E_INVALIDARG);
  return ReadDefaults([&](const DEVMODEW& mode) { *width = mode.dmPaperWidth / 100.0; });
}

HRESULT CQzPrintManager::put_PaperWidth(double width) {
  QZ_PRINT_FORWARD(put_PaperWidth(width));
  return SetPaperLength(width, false);
}

// Centimetres to tenths of a millimetre. A NaN or a product outside the 16-bit field is refused
// (the conversion would be undefined); a product within 1e-6 of an integer is that integer, so
// 1.15 reads back as 1.15.
HRESULT CQzPrintManager::SetPaperLength(double centimetres, bool height) {
  const double product = centimetres * 100.0;
  // Tested before the cast to short: 327.68 cm gives 32768 and is refused.
  if (std::isnan(product) || product > 32767.0 || product < -32768.0) return E_INVALIDARG;
  const double nearest = std::round(product);
  // 1.15 * 100.0 comes out just below 115, and plain truncation would store 114. A product that is
  // not near an integer is cut towards zero: 21.007 gives 2100.7 and is stored as 2100.
  const short value = static_cast<short>(std::fabs(product - nearest) < 1e-6 ? nearest : std::trunc(product));
  return ChangeDefaults(height ? "dmPaperLength" : "dmPaperWidth", [&](DEVMODEW& mode) {
    if (height) {
      mode.dmPaperLength = value;
      mode.dmFields |= DM_PAPERLENGTH;
    } else {
      mode.dmPaperWidth = value;
      mode.dmFields |= DM_PAPERWIDTH;
    }
  });
}

HRESULT CQzPrintManager::get_PaperSource(LONG* source) {
  QZ_PRINT_FORWARD(get_PaperSource(source));
  QZ_RETURN_IF_NULL(source, E_INVALIDARG);
  // The driver's source number is passed through as it is, in both directions, with no table as
  // for paper sizes.
  return ReadDefaults([&](const DEVMODEW& mode) { *source = mode.dmDefaultSource; });
}

HRESULT CQzPrintManager::put_PaperSource(LONG source) {
  QZ_PRINT_FORWARD(put_PaperSource(source));
  if (!FitsShort(source)) return E_INVALIDARG;
  return ChangeDefaults("dmDefaultSource", [&](DEVMODEW& mode) {
    mode.dmDefaultSource = static_cast<short>(source);
    mode.dmFields |= DM_DEFAULTSOURCE;
  });
}

HRESULT CQzPrintManager::get_ColorMode(LONG* colorMode) {
  QZ_PRINT_FORWARD(get_ColorMode(colorMode));
  QZ_RETURN_IF_NULL(colorMode, E_INVALIDARG);
  // Anything but monochrome reads as colour, and put_ColorMode likewise takes any value other than
  // kMonochrome as colour.
  return ReadDefaults(
      [&](const DEVMODEW& mode) { *colorMode = mode.dmColor == DMCOLOR_MONOCHROME ? kMonochrome : kColor; });
}

HRESULT CQzPrintManager::put_ColorMode(LONG colorMode) {
  QZ_PRINT_FORWARD(put_ColorMode(colorMode));
  return ChangeDefaults("dmColor", [&](DEVMODEW& mode) {
    mode.dmColor = colorMode == kMonochrome ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    mode.dmFields |= DM_COLOR;
  });
}

HRESULT CQzPrintManager::RunDocumentOperation() {
  QZ_PRINT_FORWARD(RunDocumentOperation());
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  // A destroyed document and an absent UI factory give the same E_FAIL here; the methods below
  // answer E_NOTIMPL for an absent factory.
  if (!m_document || !ui) return E_FAIL;
  return ui->RunDocumentOperation(m_document);
}

HRESULT CQzPrintManager::RunDocumentOperationWithText(BSTR text) {
  QZ_PRINT_FORWARD(RunDocumentOperationWithText(text));
  // A null BSTR has length 0, so null and empty text are both refused.
  if (!SysStringLen(text)) return E_INVALIDARG;
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  if (!ui) return E_NOTIMPL;
  return ui->RunDocumentOperationWithText(m_document, text);
}

HRESULT CQzPrintManager::ServerOnlyOperation() {
  QZ_PRINT_FORWARD(ServerOnlyOperation());
  // Reached outside server mode only, where this operation has no local counterpart.
  return E_NOTIMPL;
}

HRESULT CQzPrintManager::get_DocumentValue(LONG* value) {
  QZ_PRINT_FORWARD(get_DocumentValue(value));
  // The document is tested before the factory, so E_FAIL is returned when both are absent.
  // put_DocumentValue keeps the same order.
  if (!m_document) return E_FAIL;
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  if (!ui) return E_NOTIMPL;
  return ui->GetDocumentValue(m_document, value);
}

HRESULT CQzPrintManager::put_DocumentValue(LONG value) {
  QZ_PRINT_FORWARD(put_DocumentValue(value));
  if (!m_document) return E_FAIL;
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  if (!ui) return E_NOTIMPL;
  return ui->SetDocumentValue(m_document, value);
}
