// The Application's single values: the framework switches, paths, names, locale, the user, the
// default 3D printer, file-dirty suppression, the transcript-API flag, kernel figures and versions,
// settings migration and the exception dump.
#include <fwxfileaccesseventsmgr.h>
#include <fwxtranscriptmgr.h>
#include <mixmemory.h>
#include <qzmisc.h>
#include <qzutil.h>
#include <svxapp.h>
#include <svxutil.h>
#include <ucx3dprintservices.h>
#include <utxutil.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "qzapplicationbase.h"
#include "qzapplicationservices.h"
#include "qzassetlibraries.h"

namespace {

// VARIANT_TRUE is -1. A C++ true converted straight to VARIANT_BOOL would be 1, which a client
// comparing with VARIANT_TRUE takes for false.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A framework switch's getter: null out before a missing framework application.
template <class Read>
HRESULT GetSwitch(VARIANT_BOOL* out, Read&& read) {
  if (!out) return E_INVALIDARG;
  SVxApp* app = SVxApp::Get();
  // The out value is not written on this path, so a client must look at the HRESULT before the
  // value.
  if (!app) return E_FAIL;
  *out = Bool(read(*app));
  return S_OK;
}

// The setter twin of GetSwitch. The framework application is looked up on each call and passed to
// the lambda by reference. A put made while there is none fails with E_FAIL, and the value is not
// kept for later.
template <class Write>
HRESULT PutSwitch(Write&& write) {
  SVxApp* app = SVxApp::Get();
  if (!app) return E_FAIL;
  write(*app);
  return S_OK;
}

// A text getter: null out E_INVALIDARG; clear says whether the out pointer is cleared first.
HRESULT GetText(BSTR* out, bool clear, const std::wstring& text) {
  if (!out) return E_INVALIDARG;
  // Matters only when the allocation below fails: with clear the client then finds null, without
  // it whatever the variable held before the call.
  if (clear) *out = nullptr;
  // The length comes from the string, so embedded nulls survive, and an empty text gives an empty
  // BSTR rather than null. Null here therefore means that memory ran out.
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!b) return E_OUTOFMEMORY;
  *out = b;
  return S_OK;
}

// Narrows a 64-bit kernel figure to the LONG of the interface through ClampFigure. Unlike the
// other getters it answers a null out pointer with E_FAIL. The figure is an argument, so it has
// already been read when that test runs.
HRESULT KernelFigure(LONG* out, uint64_t value) {
  if (!out) return E_FAIL;
  *out = QzAppServices::ClampFigure<LONG>(value);
  return S_OK;
}

}  // namespace

// Table 1: the framework switches.
HRESULT CQzApplicationBase::get__ForceMigrationOnOpen(VARIANT_BOOL* Result) {
  return GetSwitch(Result, [](SVxApp& a) { return a.ForceMigrationOnOpen(); });
}
HRESULT CQzApplicationBase::put__ForceMigrationOnOpen(VARIANT_BOOL Force) {
  // Comparing with 0 lets any nonzero value switch the option on, so a client passing 1 gets the
  // same as one passing VARIANT_TRUE (-1). The other setters convert the same way.
  return PutSwitch([Force](SVxApp& a) { a.SetForceMigrationOnOpen(Force != 0); });
}
HRESULT CQzApplicationBase::get__HarvestStylesOnOpen(VARIANT_BOOL* Result) {
  return GetSwitch(Result, [](SVxApp& a) { return a.HarvestStylesOnOpen(); });
}
HRESULT CQzApplicationBase::put__HarvestStylesOnOpen(VARIANT_BOOL Harvest) {
  return PutSwitch([Harvest](SVxApp& a) { a.SetHarvestStylesOnOpen(Harvest != 0); });
}
HRESULT CQzApplicationBase::get__PurgeStylesOnOpen(VARIANT_BOOL* Result) {
  return GetSwitch(Result, [](SVxApp& a) { return a.PurgeStylesOnOpen(); });
}
HRESULT CQzApplicationBase::put__PurgeStylesOnOpen(VARIANT_BOOL Purge) {
  return PutSwitch([Purge](SVxApp& a) { a.SetPurgeStylesOnOpen(Purge != 0); });
}
HRESULT CQzApplicationBase::get__LibraryDocumentModifiable(VARIANT_BOOL* Result) {
  return GetSwitch(Result, [](SVxApp& a) { return a.GetLibraryDocumentModifiable(); });
}
HRESULT CQzApplicationBase::put__LibraryDocumentModifiable(VARIANT_BOOL Modifiable) {
  return PutSwitch([Modifiable](SVxApp& a) { a.SetLibraryDocumentModifiable(Modifiable != 0); });
}
HRESULT CQzApplicationBase::get__IsTranscriptingOn(VARIANT_BOOL* Result) {
  return GetSwitch(Result, [](SVxApp& a) { return a.TranscriptingOn(); });
}
HRESULT CQzApplicationBase::put__IsTranscriptingOn(VARIANT_BOOL On) {
  return PutSwitch([On](SVxApp& a) { a.SetTranscriptingOn(On != 0); });
}
// Reads the transcripting switch, so it gives the same values and failures as
// get__IsTranscriptingOn. _ReplayTranscript doesn't consult this property: it asks the transcript
// manager's IsReplayTranscriptOk.
HRESULT CQzApplicationBase::get__CanReplayTranscript(VARIANT_BOOL* Result) { return get__IsTranscriptingOn(Result); }
HRESULT CQzApplicationBase::get__IsReplayingTranscript(VARIANT_BOOL* Result) {
  return GetSwitch(Result, [](SVxApp& a) { return a.IsReplayingTranscript(); });
}

// Table 2.
HRESULT CQzApplicationBase::get_Type(ObjectTypeEnum* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = kApplicationObject;
  return S_OK;
}

HRESULT CQzApplicationBase::get_Ready(VARIANT_BOOL* Result) {
  // Answered from a member of this object, so unlike the switches above it works without a
  // framework application.
  if (!Result) return E_INVALIDARG;
  *Result = Bool(m_ready);
  return S_OK;
}

HRESULT CQzApplicationBase::get_SupportsFileManagement(VARIANT_BOOL* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = Bool(m_supportsFileManagement);
  return S_OK;
}

HRESULT CQzApplicationBase::put_SupportsFileManagement(VARIANT_BOOL Supports) {
  m_supportsFileManagement = Supports != 0;
  return S_OK;
}

HRESULT CQzApplicationBase::get__SuppressFileDirtyEvents(VARIANT_BOOL* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = Bool(!SVxApp::GetFileAccessEventsMgr()->GetFileDirtyEventsFlag());
  return S_OK;
}

HRESULT CQzApplicationBase::put__SuppressFileDirtyEvents(VARIANT_BOOL Suppress) {
  // The property and the manager's flag have opposite senses: the flag says that events are sent,
  // the property that they are held back. Suppress = VARIANT_TRUE (-1) makes -1 == 0 false, so the
  // flag becomes false, and the getter negates it back to VARIANT_TRUE. Change both sides
  // together.
  SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(Suppress == 0);
  return S_OK;
}

HRESULT CQzApplicationBase::get__TranscriptAPIChanges(VARIANT_BOOL* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = Bool(QzMisc::TranscriptAPI());
  return S_OK;
}

HRESULT CQzApplicationBase::put__TranscriptAPIChanges(VARIANT_BOOL Transcript) {
  // The same function name serves both ways: without an argument it reads the flag, with one it
  // sets it.
  QzMisc::TranscriptAPI(Transcript != 0);
  return S_OK;
}

HRESULT CQzApplicationBase::get__TranscriptFileName(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  FWxTranscriptMgr* manager = SVxUtil::GetTranscriptMgr();
  // Having no transcript manager is not an error. GetText is not reached then, so the result stays
  // as QZ_CHECK_OUT left it.
  if (!manager) return S_OK;
  return GetText(Result, true, manager->GetLatestReplayedTranscriptFileName());
}

HRESULT CQzApplicationBase::get_InstallPath(BSTR* Result) {
  return GetText(Result, false, UTxUtil::GetRegisteredLocation());
}
HRESULT CQzApplicationBase::get_AllUsersAppDataPath(BSTR* Result) {
  // The argument picks the folder: true for all users, false for the current user in the next
  // getter.
  return GetText(Result, false, UTxUtil::GetAppDataPathRoaming(true));
}
HRESULT CQzApplicationBase::get_CurrentUserAppDataPath(BSTR* Result) {
  return GetText(Result, false, UTxUtil::GetAppDataPathRoaming(false));
}
HRESULT CQzApplicationBase::get_LanguageName(BSTR* Result) {
  return GetText(Result, true, UTxUtil::GetRunningLanguageName());
}

HRESULT CQzApplicationBase::get_Locale(LONG* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = UTxUtil::GetRunningLanguageID();
  return S_OK;
}

HRESULT CQzApplicationBase::get_UserName(BSTR* Result) { return GetText(Result, true, UTxUtil::GetUserNameW()); }

HRESULT CQzApplicationBase::put_UserName(BSTR Name) {
  // A null BSTR is refused here, although COM clients often use one for an empty string. Both
  // tests come before the name is copied, so a refused name leaves the setting as it was. The 3D
  // printer's setter follows the same rule.
  if (!Name || !QzUtil::IsWholeText(Name)) return E_INVALIDARG;
  UTxUtil::SetUserName(std::wstring(Name, SysStringLen(Name)));
  return S_OK;
}

HRESULT CQzApplicationBase::get__DefaultPrinter3DName(BSTR* Result) {
  return GetText(Result, true, UCx3DPrintServices::GetDefault3DPrinter());
}

HRESULT CQzApplicationBase::put__DefaultPrinter3DName(BSTR Name) {
  if (!Name || !QzUtil::IsWholeText(Name)) return E_INVALIDARG;
  UCx3DPrintServices::SetDefault3DPrinter(std::wstring(Name, SysStringLen(Name)));
  return S_OK;
}

// Slots 26 and 27.
HRESULT CQzApplicationBase::get_TVKActiveEntityMemory(LONG* Result) {
  return KernelFigure(Result, mix::ActiveEntityMemory());
}
HRESULT CQzApplicationBase::get_TVKHistoryMemory(LONG* Result) { return KernelFigure(Result, mix::HistoryTotalMemory()); }

HRESULT CQzApplicationBase::_GetTorvaneVersion(LONG* Major, LONG* Minor, LONG* Build) {
  if (!Major || !Minor || !Build) return E_INVALIDARG;
  // The kernel call fills int32_t references, which can't bind to LONG, a distinct type on Windows
  // even at the same size. Hence the locals and the copies.
  int32_t major = 0, minor = 0, build = 0;
  mix::TorvaneVersionNumbers(major, minor, build);
  *Major = major;
  *Minor = minor;
  *Build = build;
  return S_OK;
}

HRESULT CQzApplicationBase::_LogExceptionDump(LONGLONG ExceptionPointers) {
  // A client's pointer is never read through: the handler records the value alone.
  char text[64];
  // The longest text is 21 characters of prefix, 16 hex digits and the terminator, 38 in all, so
  // 64 is enough.
  std::snprintf(text, sizeof text, "exception pointers 0x%llx",
                static_cast<unsigned long long>(ExceptionPointers));
  // make_exception_ptr wraps the error without throwing it, so nothing has to be caught in this
  // method.
  QzUtil::UnhandledExceptionHandler(std::make_exception_ptr(std::runtime_error(text)), "External");
  return S_OK;
}

// Table 4: migration.
HRESULT CQzApplicationBase::_CanMigrateCustomSettings(CustomSettingsTypeEnum Kind, BSTR Path, VARIANT_BOOL* Result) {
  SVxApp* app = SVxApp::Get();
  // A missing application and a null result pointer share E_FAIL here, where most getters give
  // E_INVALIDARG for the pointer. A null path is passed on as empty text.
  if (!app || !Result) return E_FAIL;
  *Result = Bool(app->CanMigrateCustomSettings(Kind, Path ? Path : L""));
  return S_OK;
}

HRESULT CQzApplicationBase::_MigrateCustomSettings(CustomSettingsTypeEnum Kind, BSTR Path, VARIANT_BOOL* Result) {
  SVxApp* app = SVxApp::Get();
  if (!app || !Result) return E_FAIL;
  *Result = Bool(app->MigrateCustomSettings(Kind, Path ? Path : L""));
  return S_OK;
}

HRESULT CQzApplicationBase::_MigrateStylesLibrary(BSTR LibraryPath, BSTR* MigratedPath, LONG* MigratedCount) {
  SVxApp* app = SVxApp::Get();
  if (!app) return E_FAIL;
  app->MigrateStylesLibrary(LibraryPath, MigratedPath, MigratedCount);
  return S_OK;
}

HRESULT CQzApplicationBase::get_MaterialDisplayUnits(MaterialDisplayUnitsEnum* Result) {
  if (!Result) return E_INVALIDARG;
  // The units live in the asset libraries object and no copy is kept here. The pointer test comes
  // first, so a bad call never asks for the libraries.
  CQzAssetLibraries* libraries = GetAssetLibraries();
  if (!libraries) return E_FAIL;
  return libraries->get_MaterialDisplayUnits(Result);
}

HRESULT CQzApplicationBase::put_MaterialDisplayUnits(MaterialDisplayUnitsEnum Units) {
  CQzAssetLibraries* libraries = GetAssetLibraries();
  // Units is not range-checked here; the libraries' setter decides what it accepts and its result
  // is returned.
  if (!libraries) return E_FAIL;
  return libraries->put_MaterialDisplayUnits(Units);
}
