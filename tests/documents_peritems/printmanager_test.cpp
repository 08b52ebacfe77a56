// PrintManager: interactive over the application's printer defaults and the spooler, and in the
// server over the print component.
#include <gtest/gtest.h>

#include <afxwin.h>
#include <atlcomcli.h>
#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fwxscenedoc.h"
#include "qztest_peritems.h"
#include "qzcontrol.h"
#include "qzprintmanager.h"
#include "qzprinting.h"
#include "qztest_byname.h"
#include "qztest_uipvtfactory.h"
#include "qztext.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;

// The printers live under this key of the current user: one subkey for each printer, with the
// default printer's name and the spool folder as values of the key itself.
const std::wstring kPrinters = L"Software\\Talmaris\\StandIn\\Printers";
// A record of an older driver: it ends after dmCollate.
constexpr DWORD kShortSize = offsetof(DEVMODEW, dmFormName);

void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &handle, nullptr));
  // The size is in bytes and includes the terminator, as REG_SZ requires: "USB001" is stored as 7
  // characters.
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

void SetNumber(const std::wstring& key, const wchar_t* name, DWORD value) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &handle, nullptr));
  RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(handle);
}

// Sets up two printers in the registry and an empty spool folder, and removes them afterwards.
// Tests change settings through a PrintManager and then look at the raw records in m_app or at the
// files in the spool folder.
class Printing : public QzPerItemsTest::PerItemsFixture {
 protected:
  void SetUp() override {
    PerItemsFixture::SetUp();
    m_spool = std::filesystem::temp_directory_path() / ("qz_spool_" + std::to_string(getpid()));
    // Process ids are reused, so a folder left by an earlier run could otherwise add to the jobs
    // counted here.
    std::filesystem::remove_all(m_spool);
    std::filesystem::create_directories(m_spool);
    // The office printer (default) has 16 bytes of driver data; the plotter gives its record only
    // through DocumentPropertiesW, a short one (up to dmCollate) with 8 bytes of driver data.
    SetText(kPrinters + L"\\Office Laser", L"Driver", L"LaserDrv");
    SetText(kPrinters + L"\\Office Laser", L"Port", L"LPT1:");
    SetNumber(kPrinters + L"\\Office Laser", L"DriverExtra", 16);
    SetText(kPrinters + L"\\Plotter", L"Driver", L"PlotDrv");
    SetText(kPrinters + L"\\Plotter", L"Port", L"USB001");
    SetNumber(kPrinters + L"\\Plotter", L"NoDevMode", 1);
    SetNumber(kPrinters + L"\\Plotter", L"Size", kShortSize);
    SetNumber(kPrinters + L"\\Plotter", L"DriverExtra", 8);
    SetNumber(kPrinters + L"\\Plotter", L"Orientation", 2);
    SetText(kPrinters, L"Default", L"Office Laser");
    SetText(kPrinters, L"SpoolFolder", QzText::FromUtf8(m_spool.string()));
  }
  void TearDown() override {
    // RegDeleteKeyW does not delete a key that still has subkeys, so the printers go before their
    // parent.
    RegDeleteKeyW(HKEY_CURRENT_USER, (kPrinters + L"\\Office Laser").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, (kPrinters + L"\\Plotter").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, kPrinters.c_str());
    std::filesystem::remove_all(m_spool);
    // ServerPrinting turns this setting on. It is put back here, before the base class tears down,
    // so that the next test starts in interactive mode.
    QzControl::SetSetting("UTxUtil.Server", "0");
    PerItemsFixture::TearDown();
  }

  // document may be null. Such a manager still handles the printer settings, but its document
  // operations fail.
  CComPtr<PrintManager> NewManager(FWxSceneDoc* document) {
    CComPtr<PrintManager> manager;
    EXPECT_EQ(S_OK, factory_->CreatePrintManager(document, &manager));
    return manager;
  }
  // The defaults' DEVMODE, read and written by the test directly.
  DEVMODEW* Lock() { return static_cast<DEVMODEW*>(GlobalLock(m_app.m_hDevMode)); }
  // Pairs with Lock. Each Lock raises the lock count of the global memory block and needs one
  // Unlock.
  void Unlock() { GlobalUnlock(m_app.m_hDevMode); }

  // Reads each spooled file whole. A directory iterator promises no order, so callers may index
  // the result only when there is a single job; otherwise they have to search it.
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (const auto& entry : std::filesystem::directory_iterator(m_spool)) {
      std::ifstream file(entry.path());
      std::stringstream text;
      text << file.rdbuf();
      jobs.push_back(text.str());
    }
    return jobs;
  }

  // Its m_hDevMode and m_hDevNames hold the printer defaults that the manager reads and writes,
  // which lets the tests inspect them without going through the manager.
  CWinApp m_app;
  std::filesystem::path m_spool;
};

TEST_F(Printing, PaperSizeMappingsHoldBothWays) {
  // Each row pairs a DEVMODE paper code with the value the API uses for it, and both directions
  // must agree: 9, which is A4, gives 14341, and 14341 gives 9 again.
  const short both[][2] = {{1, 14353},  {4, 14351},  {5, 14352},  {7, 14349},  {8, 14340},  {9, 14341},
                           {10, 14342}, {11, 14343}, {12, 14344}, {13, 14345}, {14, 14350}, {15, 14354},
                           {16, 14337}, {17, 14338}, {24, 14346}, {25, 14347}, {26, 14348}, {70, 14365}};
  for (const auto& row : both) {
    SCOPED_TRACE(row[0]);
    // Undoes the wrap of a value above 32767 held in a short. The values in this table all fit, so
    // nothing is added for them.
    const LONG value = row[1] + (row[1] < 0 ? 65536 : 0);
    EXPECT_EQ(value, CQzPrintManager::PaperSizeValue(row[0], 0, 0));
    short code = 0;
    EXPECT_TRUE(CQzPrintManager::PaperSizeCode(value, &code));
    EXPECT_EQ(row[0], code);
  }
  // Read only: 66 is A2, and 145, above 118, is A2 when its lengths say so; the sizes without a
  // value read as the default size.
  EXPECT_EQ(14339, CQzPrintManager::PaperSizeValue(66, 0, 0));
  // The lengths are in tenths of a millimetre, so 5940 by 4200 is 594 x 420 mm, the size of A2.
  // With zero lengths the same code reads as the user size, 14355.
  EXPECT_EQ(14339, CQzPrintManager::PaperSizeValue(145, 5940, 4200));
  EXPECT_EQ(14355, CQzPrintManager::PaperSizeValue(145, 0, 0));
  for (short other : {2, 3, 6, 118}) EXPECT_EQ(14356, CQzPrintManager::PaperSizeValue(other, 0, 0));
  // Above 118 the lengths decide: A2 either way round, else the user size.
  EXPECT_EQ(14339, CQzPrintManager::PaperSizeValue(256, 5940, 4200));
  EXPECT_EQ(14339, CQzPrintManager::PaperSizeValue(300, 4200, 5940));
  EXPECT_EQ(14355, CQzPrintManager::PaperSizeValue(256, 1000, 1000));
  short code = 0;
  // These values have no paper code. 14339 is A2, which can be read from a record but not turned
  // back into a code, and 14336 lies just below the lowest value in the table.
  for (LONG value : {14356, 14339, 14357, 14336, 14368}) EXPECT_FALSE(CQzPrintManager::PaperSizeCode(value, &code));
}

TEST_F(Printing, InteractiveDefaults) {
  NewDocument();
  CComPtr<PrintManager> manager = NewManager(Scene());
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, manager->get_Type(&type));
  EXPECT_EQ(0x03004D00, type);
  CComBSTR name;
  ASSERT_EQ(S_OK, manager->get_PrinterName(&name));
  EXPECT_EQ(std::wstring(L"Office Laser"), std::wstring(name));
  LONG value = 0;
  EXPECT_EQ(S_OK, manager->get_NumberOfCopies(&value));
  EXPECT_EQ(1, value);
  EXPECT_EQ(S_OK, manager->get_PaperSize(&value));
  EXPECT_EQ(14341, value);  // A4

  // One setter call, the dmFields bit it has to set, and a check of the field it writes.
  struct Change {
    const char* name;
    std::function<HRESULT()> put;
    DWORD bit;
    std::function<void(const DEVMODEW&)> check;
  };
  // The rows share one record, so their order matters. The two "kept" rows expect the untouched
  // defaults, portrait and A4, and must come before the rows that change them. The last colour row
  // and the width row leave the values read back after the loop.
  const std::vector<Change> changes = {
      {"orientation other: kept, bit set", [&] { return manager->put_Orientation(13571); }, DM_ORIENTATION,
       [](const DEVMODEW& m) { EXPECT_EQ(1, m.dmOrientation); }},
      {"landscape", [&] { return manager->put_Orientation(13570); }, DM_ORIENTATION,
       [](const DEVMODEW& m) { EXPECT_EQ(2, m.dmOrientation); }},
      {"paper size 14356: kept, bit set", [&] { return manager->put_PaperSize(14356); }, DM_PAPERSIZE,
       [](const DEVMODEW& m) { EXPECT_EQ(9, m.dmPaperSize); }},
      {"letter", [&] { return manager->put_PaperSize(14353); }, DM_PAPERSIZE,
       [](const DEVMODEW& m) { EXPECT_EQ(1, m.dmPaperSize); }},
      {"A0 as a user size", [&] { return manager->put_PaperSize(14357); }, DM_PAPERSIZE,
       [](const DEVMODEW& m) {
         // A0 is 1189 x 841 mm. It is stored as the user size, 256, with the lengths in tenths of
         // a millimetre.
         EXPECT_EQ(256, m.dmPaperSize);
         EXPECT_EQ(11890, m.dmPaperLength);
         EXPECT_EQ(8410, m.dmPaperWidth);
       }},
      {"copies", [&] { return manager->put_NumberOfCopies(3); }, DM_COPIES,
       [](const DEVMODEW& m) { EXPECT_EQ(3, m.dmCopies); }},
      {"source", [&] { return manager->put_PaperSource(15); }, DM_DEFAULTSOURCE,
       [](const DEVMODEW& m) { EXPECT_EQ(15, m.dmDefaultSource); }},
      {"monochrome", [&] { return manager->put_ColorMode(13314); }, DM_COLOR,
       [](const DEVMODEW& m) { EXPECT_EQ(1, m.dmColor); }},
      {"any other colour value is colour", [&] { return manager->put_ColorMode(7); }, DM_COLOR,
       [](const DEVMODEW& m) { EXPECT_EQ(2, m.dmColor); }},
      {"height 327.67", [&] { return manager->put_PaperHeight(327.67); }, DM_PAPERLENGTH,
       [](const DEVMODEW& m) { EXPECT_EQ(32767, m.dmPaperLength); }},
      {"width 1.15 kept exactly", [&] { return manager->put_PaperWidth(1.15); }, DM_PAPERWIDTH,
       [](const DEVMODEW& m) { EXPECT_EQ(115, m.dmPaperWidth); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // All bits are cleared first, so the bit found afterwards must come from this setter, even
    // where the value itself was kept.
    Lock()->dmFields = 0;
    Unlock();
    EXPECT_EQ(S_OK, change.put());
    const DEVMODEW* mode = Lock();
    EXPECT_EQ(change.bit, mode->dmFields & change.bit);
    change.check(*mode);
    Unlock();
  }
  double width = 0;
  EXPECT_EQ(S_OK, manager->get_PaperWidth(&width));
  // Lengths are given in centimetres and stored in tenths of a millimetre, a factor of 100. In
  // floating point 1.15 * 100 falls just below 115, so cutting off the fraction would store 114
  // and read back 1.14.
  EXPECT_EQ(1.15, width);
  EXPECT_EQ(S_OK, manager->get_ColorMode(&value));
  EXPECT_EQ(13315, value);

  // The refused values change nothing.
  const DEVMODEW before = *Lock();
  Unlock();
  // The stored field is a short. 327.68 would need 32768, one above its highest value, and -327.69
  // would need -32769, one below its lowest. NaN has no integer value at all.
  for (double refused : {327.68, std::nan(""), -327.69, 1e300}) {
    EXPECT_EQ(E_INVALIDARG, manager->put_PaperHeight(refused));
    EXPECT_EQ(E_INVALIDARG, manager->put_PaperWidth(refused));
  }
  // Copies and source are shorts too: 40000 is above 32767 and -70000 is below -32768.
  EXPECT_EQ(E_INVALIDARG, manager->put_NumberOfCopies(40000));
  EXPECT_EQ(E_INVALIDARG, manager->put_PaperSource(-70000));
  EXPECT_EQ(0, std::memcmp(&before, Lock(), sizeof(DEVMODEW)));
  Unlock();
  EXPECT_EQ(S_OK, manager->put_PaperHeight(-327.68));  // the field's lowest value
}

TEST_F(Printing, UnsupportedSizesReadBackThroughTheTable) {
  CComPtr<PrintManager> manager = NewManager(nullptr);
  LONG value = 0;
  // A2 has no code of its own for writing, but its lengths are recognised when the size is read,
  // so 14339 comes back. The lengths of 14363 match no known size, so it reads as the user size,
  // 14355.
  ASSERT_EQ(S_OK, manager->put_PaperSize(14339));
  EXPECT_EQ(S_OK, manager->get_PaperSize(&value));
  EXPECT_EQ(14339, value);
  ASSERT_EQ(S_OK, manager->put_PaperSize(14363));
  EXPECT_EQ(S_OK, manager->get_PaperSize(&value));
  EXPECT_EQ(14355, value);
  // A failing fresh record: the failure, and the defaults as they were.
  QzControl::FailNext("OpenPrinterW", 1, 0);
  // The printer cannot be opened, so no new record is made. The size read next is still the one
  // that 14363 left.
  EXPECT_EQ(E_FAIL, manager->put_PaperSize(14358));
  EXPECT_EQ(S_OK, manager->get_PaperSize(&value));
  EXPECT_EQ(14355, value);
}

TEST_F(Printing, PrinterSelection) {
  CComPtr<PrintManager> manager = NewManager(nullptr);
  LONG orientation = 0;
  ASSERT_EQ(S_OK, manager->get_Orientation(&orientation));  // reads the defaults in
  // The defaults are loaded on first use, so the getter above has to run before there is a handle
  // to compare. Every refusal below must leave this same handle in place.
  const HGLOBAL oldMode = m_app.m_hDevMode;

  struct Refusal {
    const char* name;
    const wchar_t* printer;
    const char* point;
    HRESULT result;
  };
  // Rows without a point fail because of the name itself. In the others the name is valid and the
  // system call named there is made to fail.
  const Refusal refusals[] = {
      {"empty name", L"", nullptr, E_INVALIDARG},
      {"unknown printer", L"Basement", nullptr, E_FAIL},
      {"a path is no printer name", L"..\\Office Laser", nullptr, E_FAIL},
      {"printer refuses", L"Plotter", "OpenPrinterW", E_FAIL},
      {"no record", L"Plotter", "DocumentPropertiesW", E_FAIL},
      {"no memory", L"Office Laser", "GlobalAlloc", E_OUTOFMEMORY},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    if (refusal.point) QzControl::FailNext(refusal.point, 1, 0);
    EXPECT_EQ(refusal.result, manager->put_PrinterName(CComBSTR(refusal.printer)));
    // Drops a fault that the call did not use up, so that it cannot hit the next row.
    QzControl::ResetFaults();
    EXPECT_EQ(oldMode, m_app.m_hDevMode);
  }
  EXPECT_EQ(E_INVALIDARG, manager->put_PrinterName(nullptr));

  // The plotter's short record: only its own bytes are copied, its driver data follows them.
  ASSERT_EQ(S_OK, manager->put_PrinterName(CComBSTR(L"Plotter")));
  CComBSTR name;
  ASSERT_EQ(S_OK, manager->get_PrinterName(&name));
  EXPECT_EQ(std::wstring(L"Plotter"), std::wstring(name));
  // The block has room for a full DEVMODEW plus the 8 bytes of driver data, although the plotter's
  // own record is shorter than the structure.
  EXPECT_EQ(sizeof(DEVMODEW) + 8, GlobalSize(m_app.m_hDevMode));
  const auto* bytes = static_cast<const unsigned char*>(GlobalLock(m_app.m_hDevMode));
  // The driver data begins where the short record ends, at kShortSize, and not at
  // sizeof(DEVMODEW). A driver looks for it behind the size its record states. The plotter's bytes
  // count up from 0 to 7.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(i, bytes[kShortSize + i]);
  EXPECT_EQ(2, reinterpret_cast<const DEVMODEW*>(bytes)->dmOrientation);
  GlobalUnlock(m_app.m_hDevMode);
  const auto* names = static_cast<const DEVNAMES*>(GlobalLock(m_app.m_hDevNames));
  const auto* text = reinterpret_cast<const WCHAR*>(names);
  // Offsets in DEVNAMES count characters, not bytes. The structure is four WORDs, as long as four
  // WCHARs, so the first string starts at 4.
  EXPECT_EQ(4, names->wDriverOffset);
  EXPECT_EQ(std::wstring(L"PlotDrv"), std::wstring(text + names->wDriverOffset));
  EXPECT_EQ(std::wstring(L"USB001"), std::wstring(text + names->wOutputOffset));
  // Four characters of header, then "PlotDrv" with 8, "Plotter" with 8 and "USB001" with 7,
  // terminators included: 27 characters in all.
  EXPECT_EQ((4 + 8 + 8 + 7) * sizeof(WCHAR), GlobalSize(m_app.m_hDevNames));
  GlobalUnlock(m_app.m_hDevNames);
  EXPECT_EQ(S_OK, manager->get_Orientation(&orientation));
  // The plotter's record says orientation 2, landscape, which the API reports as 13570. The
  // setting came with the new printer's record.
  EXPECT_EQ(13570, orientation);

  // Back to the office printer: its 16 bytes of driver data come along.
  ASSERT_EQ(S_OK, manager->put_PrinterName(CComBSTR(L"Office Laser")));
  EXPECT_EQ(sizeof(DEVMODEW) + 16, GlobalSize(m_app.m_hDevMode));
}

TEST_F(Printing, NoDefaultsAndNullOuts) {
  SetText(kPrinters, L"Default", L"");
  CComPtr<PrintManager> manager = NewManager(nullptr);
  LONG value = 0;
  double length = 0;
  CComBSTR name;
  // With no default printer there is no record to work on, so getters and setters alike return
  // E_FAIL.
  EXPECT_EQ(E_FAIL, manager->get_NumberOfCopies(&value));
  EXPECT_EQ(E_FAIL, manager->get_PaperHeight(&length));
  EXPECT_EQ(E_FAIL, manager->get_PrinterName(&name));
  EXPECT_EQ(E_FAIL, manager->put_Orientation(13569));
  // A null out pointer is refused before the defaults are read.
  EXPECT_EQ(E_INVALIDARG, manager->get_NumberOfCopies(nullptr));
  EXPECT_EQ(E_INVALIDARG, manager->get_PaperWidth(nullptr));
  EXPECT_EQ(E_INVALIDARG, manager->get_PrinterName(nullptr));
  EXPECT_EQ(E_INVALIDARG, manager->get_Type(nullptr));
  // The factory reports a null out pointer as E_POINTER, while the manager's own getters use
  // E_INVALIDARG.
  EXPECT_EQ(E_POINTER, factory_->CreatePrintManager(nullptr, nullptr));
}

TEST_F(Printing, DocumentOperationsThroughTheUserInterface) {
  NewDocument();
  CComPtr<PrintManager> manager = NewManager(Scene());
  CComPtr<PrintManager> unowned = NewManager(nullptr);
  LONG value = 0;
  // Without the user-interface factory.
  EXPECT_EQ(E_FAIL, manager->RunDocumentOperation());
  EXPECT_EQ(E_NOTIMPL, manager->RunDocumentOperationWithText(CComBSTR(L"sheet 2")));
  // Empty text is refused before the factory is looked for; otherwise this would be E_NOTIMPL like
  // the call above.
  EXPECT_EQ(E_INVALIDARG, manager->RunDocumentOperationWithText(CComBSTR(L"")));
  EXPECT_EQ(E_NOTIMPL, manager->get_DocumentValue(&value));
  EXPECT_EQ(E_NOTIMPL, manager->put_DocumentValue(4));
  EXPECT_EQ(E_NOTIMPL, manager->ServerOnlyOperation());
  // A manager without a document fails with E_FAIL where one with a document gives E_NOTIMPL, so
  // the document is checked before the factory.
  EXPECT_EQ(E_FAIL, unowned->get_DocumentValue(&value));

  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  EXPECT_EQ(S_OK, manager->RunDocumentOperation());
  EXPECT_EQ(S_OK, manager->RunDocumentOperationWithText(CComBSTR(L"sheet 2")));
  EXPECT_EQ(S_OK, manager->put_DocumentValue(42));
  EXPECT_EQ(S_OK, manager->get_DocumentValue(&value));
  EXPECT_EQ(42, value);
  EXPECT_EQ(42, ui.StoredDocumentValue(Scene()));
  // The factory's own error must reach the caller unchanged.
  ui.SetResult(61, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, manager->RunDocumentOperation());
  EXPECT_EQ(E_FAIL, unowned->RunDocumentOperation());
  EXPECT_EQ(E_FAIL, unowned->put_DocumentValue(1));
  std::vector<int> positions;
  for (const auto& call : ui.Calls()) positions.push_back(call.position);
  // The calls in order: run, run with text, put value, get value, run again. The failed run is
  // recorded as well, but the two calls on unowned leave no entry, since they stop before the
  // factory.
  EXPECT_EQ((std::vector<int>{61, 50, 63, 62, 61}), positions);
  ui.Uninstall();

  // The scene document closes: the manager forgets it.
  DestroyScene(0);
  EXPECT_EQ(E_FAIL, manager->RunDocumentOperation());
}

TEST_F(Printing, DocumentHoldsItsManager) {
  Document* document = NewDocument();
  CComPtr<PrintManager> first;
  CComPtr<PrintManager> second;
  ASSERT_EQ(S_OK, document->get_PrintManager(&first));
  ASSERT_EQ(S_OK, document->get_PrintManager(&second));
  // The document makes its manager once and returns the same object on later calls.
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(Scene(), static_cast<CQzPrintManager*>(first.p)->Document());
}

// The same printers with the server setting on, where a manager passes its calls to the print
// component. COM is initialised here because that component is created through it, and the objects
// a test declares are gone before TearDown uninitialises it.
class ServerPrinting : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    QzControl::SetSetting("UTxUtil.Server", "1");
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  void TearDown() override {
    CoUninitialize();
    Printing::TearDown();
  }
};

TEST_F(ServerPrinting, WithoutComponentEverythingButApplicationIsNotImplemented) {
  // The component cannot be made (each of the five calls below tries).
  QzControl::FailNext("QzUtil::CoCreateInstance", 5, static_cast<int32_t>(REGDB_E_CLASSNOTREG));
  NewDocument();
  CComPtr<PrintManager> manager = NewManager(Scene());
  ASSERT_TRUE(static_cast<CQzPrintManager*>(manager.p)->IsServerMode());
  LONG value = 0;
  ObjectTypeEnum type{};
  CComBSTR name;
  EXPECT_EQ(E_NOTIMPL, manager->get_Type(&type));
  EXPECT_EQ(E_NOTIMPL, manager->get_PrinterName(&name));
  EXPECT_EQ(E_NOTIMPL, manager->put_NumberOfCopies(2));
  EXPECT_EQ(E_NOTIMPL, manager->get_DocumentValue(&value));
  EXPECT_EQ(E_NOTIMPL, manager->RunDocumentOperation());
  CComPtr<IDispatch> application;
  // The manager answers this one itself. Any result but E_NOTIMPL will do, since the test is only
  // about who answers.
  EXPECT_NE(E_NOTIMPL, manager->get_Application(&application));
  EXPECT_TRUE(m_app.m_hDevMode == nullptr);  // the defaults were never read
}

TEST_F(ServerPrinting, ARunSpoolsAJobWithTheSettings) {
  // Declared before the manager, so it is destroyed after it and the component's class object
  // outlives its user.
  QzPrinting::ClassObject component;
  ASSERT_EQ(S_OK, component.Result());
  NewDocument();
  CComPtr<PrintManager> manager = NewManager(Scene());
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, manager->get_Type(&type));
  EXPECT_EQ(0x03004D00, type);
  // By name: the same forwarding.
  ASSERT_EQ(S_OK, QzTest::ByName(manager, L"NumberOfCopies", DISPATCH_PROPERTYPUT, {ATL::CComVariant(3)}));
  ASSERT_EQ(S_OK, manager->put_Orientation(13570));
  // A refused name must not disturb the settings made so far. The job below still carries the
  // copies and the orientation.
  EXPECT_EQ(E_FAIL, manager->put_PrinterName(CComBSTR(L"Basement")));
  ASSERT_EQ(S_OK, manager->put_PrinterName(CComBSTR(L"Plotter")));
  EXPECT_EQ(E_INVALIDARG, manager->get_NumberOfCopies(nullptr));  // the component checks
  ASSERT_EQ(S_OK, manager->put_DocumentValue(9));
  LONG value = 0;
  EXPECT_EQ(S_OK, manager->get_DocumentValue(&value));
  EXPECT_EQ(9, value);
  ASSERT_EQ(S_OK, manager->RunDocumentOperationWithText(CComBSTR(L"sheet 2")));
  const std::vector<std::string> jobs = Jobs();
  ASSERT_EQ(1u, jobs.size());
  // Copies and orientation were set before the printer was changed to the plotter, so finding them
  // in the job shows that changing the printer keeps them in the server, unlike in interactive
  // mode.
  for (const char* line : {"printer=Plotter\n", "copies=3\n", "orientation=13570\n", "text=sheet 2\n"})
    EXPECT_NE(std::string::npos, jobs[0].find(line)) << line;
  EXPECT_TRUE(m_app.m_hDevMode == nullptr);
  // A failed component creation is not retried: E_NOTIMPL from then on.
  QzControl::FailNext("QzUtil::CoCreateInstance", 1, static_cast<int32_t>(E_OUTOFMEMORY));
  CComPtr<PrintManager> failed = NewManager(Scene());
  EXPECT_EQ(E_NOTIMPL, failed->RunDocumentOperation());
}

TEST_F(ServerPrinting, AJobNeverOverwritesOneAlreadyInTheSpoolFolder) {
  QzPrinting::ClassObject component;
  ASSERT_EQ(S_OK, component.Result());
  // Jobs an earlier process left, under every number this process may hand out next.
  for (int n = 1; n <= 20; ++n) std::ofstream(m_spool / ("job" + std::to_string(n) + ".prn")) << "earlier " << n;
  NewDocument();
  CComPtr<PrintManager> manager = NewManager(Scene());
  ASSERT_EQ(S_OK, manager->RunDocumentOperationWithText(CComBSTR(L"new job")));
  const std::vector<std::string> jobs = Jobs();
  // The 20 earlier jobs and the new one. A job written over an existing file would leave only 20.
  ASSERT_EQ(21u, jobs.size());
  // The count alone would not show a changed file, so each earlier job is also compared with the
  // text it was given.
  for (int n = 1; n <= 20; ++n) {
    std::ifstream file(m_spool / ("job" + std::to_string(n) + ".prn"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ("earlier " + std::to_string(n), text.str());
  }
  // The new job's file name is not fixed by the test, so it is found by its text, which has to
  // appear in exactly one file.
  EXPECT_EQ(1, std::count_if(jobs.begin(), jobs.end(),
                             [](const std::string& job) { return job.find("text=new job\n") != std::string::npos; }));
}

}  // namespace
