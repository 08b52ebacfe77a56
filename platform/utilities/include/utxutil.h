// Product identity, edition tests and the utilities' library loader.
//
// The editions are settings of the environment, read on every call: TALMARIS_EDITION_OEM and
// TALMARIS_EDITION_X switch the OEM edition and the alternative host variant on when set to
// anything but "" or "0". Both are off by default.
//
// The product identity is what an installation records; the stand-in reads it from the control
// surface's settings on every call, with the defaults in brackets: "UTxUtil.ProductName"
// ("Talmaris"), "UTxUtil.ProductEdition" (1), "UTxUtil.Language" ("en-US").
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "utxresult.h"

class UTxVersionInfo;

class UTxUtil {
 public:
  static bool IsTalmarisOEM();
  static bool IsTalmarisX();

  // The running product's name; may be empty.
  static std::wstring GetProductName();
  // The running product's edition value (1 to 11). Fault point "UTxUtil::GetProductEdition" (the
  // armed code, E_FAIL for 0); a setting that is not a whole number is E_INVALIDARG. On failure
  // edition keeps the caller's value.
  static UTxResult GetProductEdition(int& edition);
  // "<major>.<minor>" of a release; empty for 0.0, which names no release.
  static std::wstring GetProductReleaseVersion(uint32_t major, uint32_t minor);
  // "<product name> <major>.<minor>[ SP<n>][ Beta <n>]" for a version record (without the name
  // when it is empty); empty for a blank record.
  static std::wstring GetProductVersionDisplayName(const UTxVersionInfo& version);
  // The running language, a language tag such as "en-US" or "de-DE".
  static std::wstring GetLanguage();

  // Loads a library and remembers it, so FreeLibraries can release it when the module exits.
  // Null (with the system's last error) when it cannot be loaded.
  static HMODULE LoadModule(LPCWSTR path);
  // Frees every library LoadModule brought in, latest first; each free is logged to
  // "utilities.libraries" as "free <path>".
  static void FreeLibraries();

  // Loads a library. A bare name is looked for in this library's own folder only, never in the
  // current directory or on the search path (a client can move the current directory, and a
  // library planted there must not run). remember: freed by FreeLibraries at module exit. Each load
  // is logged to "utilities.libraries" as "load <path used>" or "load failed <path used>".
  static HMODULE LoadLibraryW(const std::wstring& name, bool remember);
  static HMODULE LoadLibraryExW(const std::wstring& path, HANDLE file, DWORD flags, bool remember);
  // The folder of this library's own module, without a trailing separator.
  static std::wstring GetThisUTxDirectoryName();

  // Settings of the running process (control-surface settings, "1" is on, off by default):
  // "UTxUtil.Server" (the headless server), "UTxUtil.Development" (a development build),
  // "UTxUtil.Vantor" (the viewer-only API host); "UTxUtil.Prompting" is on unless set to "0".
  // IsServer, while "UTxUtil.Server" is not set, tells whether this process was marked as the
  // server: the server Application's class started the framework in server mode here.
  static bool IsServer();
  static void SetServerProcess(bool server);

  // The user's multi-user switch (off at start, in memory). Logged to "utilities" as
  // "SetMultiUser <0|1>".
  static bool GetMultiUser();
  static void SetMultiUser(bool on);
  static bool IsDevelopment();
  static bool IsVantor();
  // VBA switched off for the session ("UTxUtil.VBADisabled") and the read-only host
  // ("UTxUtil.ReadOnly"), both off by default.
  static bool IsVBADisabled();
  static bool IsTalmarisRO();
  // Whether this process is the server host's executable ("UTxUtil.ServerHostExe", off by default).
  static bool IsServerHostExe();
  static bool IsPromptingEnabled();
  // Whether the graphics system is there ("UTxUtil.MurlAvailable", off by default: a headless
  // process has none).
  static bool IsMurlAvailable();
  // The installation's templates folder ("UTxUtil.TemplatesPath", empty by default).
  static std::wstring GetTemplatesPathName();
  // The running language's short name ("UTxUtil.LanguageShort", default "en").
  static std::wstring GetRunningLanguageShortStr();

  // A text of the utility library's message table in the running language; English where the
  // table has no text of that language; empty for an id it does not hold.
  static std::wstring LoadUTxMessage(uint32_t id);
  // The message with "%1", "%2" and so on replaced by the arguments in order (a marker without an
  // argument stays as it is; an argument's own text is not searched again).
  static std::wstring LoadUTxMessageN(uint32_t id, const std::vector<std::wstring>& arguments);
  // A name that equals a master name apart from letter case becomes the master name as the running
  // language writes it: the master design view (designView true, message 0x604BA8F4) or the master
  // positional representation (true) and model state (false, message 0x60020642). For a design view
  // the positional master is tried too, so the two masters differ only in the meaning of true.
  static void UpdateMasterNameIfNeeded(std::wstring& name, bool designView);
  // Loads the 2D-format input and output support ("Brevio.dll" beside this library), which
  // registers its static interface when it loads. False when it cannot be loaded. Fault point
  // "UTxUtil::EnsureBvIOAvailable" (armed: false, nothing loaded).
  static bool EnsureBvIOAvailable();
  // True for the 2D-format extension ".gzd", letter case ignored.
  static bool IsBrevaneExtension(const std::wstring& path);

  // Installation, user and language values (utxutilvalues.cpp), from control settings with the
  // defaults in brackets. The installation folder: "UTxUtil.InstallPath" (this library's folder).
  static std::wstring GetRegisteredLocation();
  // Application data: allUsers "UTxUtil.AllUsersAppDataPath" (the machine's data folder,
  // %PROGRAMDATA% or /var/lib, with "Talmaris"), else "UTxUtil.CurrentUserAppDataPath" (the
  // user's roaming folder, %APPDATA% or $XDG_CONFIG_HOME or ~/.config, with "Talmaris").
  static std::wstring GetAppDataPathRoaming(bool allUsers);
  // "UTxUtil.LanguageName" ("English") and "UTxUtil.LanguageID" (1033).
  static std::wstring GetRunningLanguageName();
  static LONG GetRunningLanguageID();
  // The user's name as the product shows it: persisted in the registry
  // (HKEY_CURRENT_USER\Software\Talmaris\User, "Name"); the login name until one is set.
  static std::wstring GetUserNameW();
  static void SetUserName(const std::wstring& name);
  // Whether the environment holds the variable (with any value, the empty one too).
  static bool IsEnvVarDefined(const wchar_t* name);
  // Whether the environment holds the variable with exactly that value (case counts); false when
  // it is not defined.
  static bool EnvVarExistsAndEquals(const wchar_t* name, const wchar_t* value);
  // Whether the file is one of the product's own documents: its header names the documents'
  // format. Fault point "UTxUtil::IsTalmarisFile" (armed: false).
  static bool IsTalmarisFile(const std::wstring& path);
};

// Message ids of the texts the open and template steps read.
namespace UTxMessages {
inline constexpr uint32_t kMasterDesignView = 0x604BA8F4;
inline constexpr uint32_t kMasterRepresentation = 0x60020642;
inline constexpr uint32_t kNoParticularDesignView = 0x604BA8E3;
inline constexpr uint32_t kMetricSubfolder = 0x604BA8F1;
inline constexpr uint32_t kEnglishSubfolder = 0x604BA8F2;
inline constexpr uint32_t kMetricToken = 0x604B2D16;
inline constexpr uint32_t kEnglishToken = 0x604B2D10;
// The assembly design views an open defaults to besides the master (the file open options).
inline constexpr uint32_t kLastActiveDesignView = 0x604BA8F3;
inline constexpr uint32_t kAssociativeDesignView = 0x604BA8F5;
// The localized names of the frame generator's path tokens.
inline constexpr uint32_t kWorkspaceToken = 0x601501A6;
inline constexpr uint32_t kAssemblyPathToken = 0x601501A7;
inline constexpr uint32_t kProjectNameToken = 0x601501A8;
inline constexpr uint32_t kAssemblyNameToken = 0x601501A9;
// What a new asset's name begins with when the client names none.
inline constexpr uint32_t kCustomAssetPrefix = 0x604BA910;
// The lines of the graphics driver's information: its description (%1), its version and date
// (%1, %2), the colour depth (%1 bits per pixel) below 16 and from 16 on, and the text when no view
// has drawn yet.
inline constexpr uint32_t kDriverDescription = 0x604BA8D8;
inline constexpr uint32_t kDriverVersion = 0x604BA8D9;
inline constexpr uint32_t kDriverLowColorDepth = 0x604BA8DA;
inline constexpr uint32_t kDriverColorDepth = 0x604BA8DB;
inline constexpr uint32_t kNoDriverInformation = 0x604BA8DC;
}  // namespace UTxMessages
