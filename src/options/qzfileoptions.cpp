/*
 * Serves the application's file settings to COM clients by reading the preferences and sending
 * changes as file options requests. Text getters either copy a string out of the preferences store
 * or ask the process's folder preferences, which need no store. Text setters copy the BSTR and
 * send one request, writing a field directly or going through a request setter that can refuse the
 * text. The two confirmed settings compare first, then share one routine that runs the request,
 * asks for acceptance and undoes the change if needed. The two child objects are kept as single
 * references until destruction.
 */
#include "qzfileoptions.h"

#include <oleauto.h>

#include <fwxapiopenscopes.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzfilenamingoptions.h"
#include "qzfileopenoptions.h"
#include "qzoptionpattern.h"

namespace {

// ClientConfirmedChoice: the stored choices 0 to 6.
constexpr QzOptions::EnumPair kConfirmedChoices[] = {{0x2603, 0}, {0x2604, 1}, {0x2605, 2}, {0x2606, 3},
                                                     {0x2609, 4}, {0x2607, 5}, {0x2608, 6}};

// Create, Fill, Submit; then the client context's answer (none: accepted, as nobody can be asked).
// Accepted: Save. A failed run or a refusal puts old into the same field and runs the request once
// more (its result is not examined), answering E_FAIL without a save. No framework application:
// E_FAIL with nothing run.
template <class T>
HRESULT SendConfirmed(std::optional<T> FWxFileOptionsRequest::*field, T value, T old) {
  QzOptions::Request<FWxFileOptionsRequest> request;
  QZ_RETURN_IF_FAILED(request.Create());
  FWxFileOptionsRequest& fields = request.Fields();
  fields.*field = value;
  if (!SVxApp::Get()) return E_FAIL;
  // Only success or failure is kept of the run: whatever code Submit gave, the caller gets E_FAIL.
  // A failed run takes the same undo path as a refusal, but the client context is not asked about
  // it.
  bool accepted = SUCCEEDED(request.Submit());
  if (accepted) {
    FWxSVxClientContext* context = FWxSVxClientContext::Get();
    // The context is asked after the run and is shown the request's new values. Only the field
    // named by the caller was written here; the other argument is as Create left it.
    accepted = !context || context->AcceptFileOptionsChange(fields.clientConfirmedFlag, fields.clientConfirmedChoice);
  }
  // A failing Save is answered with its own code and does not lead to the undo below, which serves
  // failed runs and refusals alone.
  if (accepted) return request.Save();
  // The same request object runs again with one field changed. old is a by-value parameter, so it
  // keeps the value from before the first run even when the caller read it straight from the
  // store.
  fields.*field = old;
  (void)request.Submit();
  return E_FAIL;
}

}  // namespace

CQzFileOptions::CQzFileOptions() : XUnknown(nullptr), XObjectSupport(this) {}

// A member is null when no client asked for that child. The children are built without a link to
// this object, so nothing has to be detached first and a client may keep one beyond this release.
CQzFileOptions::~CQzFileOptions() {
  if (m_fileOpenOptions) m_fileOpenOptions->Release();
  if (m_fileNamingDefaultsOptions) m_fileNamingDefaultsOptions->Release();
}

HRESULT CQzFileOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // The object has several bases, so this conversion fixes which address goes out. One pointer
  // serves both IIDs.
  FileOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_FileOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzFileOptions::TypeInfoId() {
  // Static, so what ApiTypeInfoId puts here lasts across calls and is shared by the instances. A
  // class needs its own cache because the answer depends on the IID.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_FileOptions, cache);
}

HRESULT CQzFileOptions::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzFileOptions::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kFileOptionsObject;
  return S_OK;
}

// Strings.

HRESULT CQzFileOptions::GetStoreText(const std::wstring* (*read)(FWxPreferences&), BSTR* value) {
  QZ_CHECK_OUT(value);
  // The string stays in the store: read hands back its address and AnswerString makes the client's
  // BSTR from it. The readers must be captureless lambdas, as the parameter is a plain function
  // pointer, and must name a stored string, not a temporary.
  FWxPreferences* store = QzOptions::Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return ApiBody("FileOptions.Text", [&] { return QzOptions::AnswerString(*read(*store), value); });
}

// Here read returns the string by value, so no store object has to outlive the call. There is no
// store test either: a folder can be read while the preferences store is missing.
HRESULT CQzFileOptions::GetFolderText(std::wstring (*read)(), BSTR* value) {
  QZ_CHECK_OUT(value);
  return ApiBody("FileOptions.Folder", [&] { return QzOptions::AnswerString(read(), value); });
}

// The length comes from SysStringLen, so characters after an embedded null are kept. An empty
// string is a real value: it fills the optional field with empty text, which differs from leaving
// the field unset. The null test must come first, since SysStringLen gives 0 for null and would
// hide the difference.
HRESULT CQzFileOptions::PutField(const char* name, RequestText field, BSTR value) {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(value, E_INVALIDARG);
    const std::wstring text(value, SysStringLen(value));
    return QzOptions::Send<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) { r.*field = text; });
  });
}

// Same copying as PutField, but the text goes through a member function of the request that can
// say no. Its false becomes E_INVALIDARG inside the fill step, ahead of the run, so a refused
// folder changes nothing.
HRESULT CQzFileOptions::PutChecked(const char* name, CheckedSetter setter, BSTR value) {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(value, E_INVALIDARG);
    const std::wstring text(value, SysStringLen(value));
    return QzOptions::SendChecked<FWxFileOptionsRequest>(
        [&](FWxFileOptionsRequest& r) { return (r.*setter)(text) ? S_OK : E_INVALIDARG; });
  });
}

// A text property is tied together only by its getter's lambda and its setter's member pointer.
// Both must name the same setting, as the compiler accepts a mismatch between two strings.
HRESULT CQzFileOptions::get_DefaultVBAProject(BSTR* value) {
  return GetStoreText([](FWxPreferences& s) { return &s.GetVBAPreferences().GetDefaultVBAProject(); }, value);
}
HRESULT CQzFileOptions::put_DefaultVBAProject(BSTR value) {
  return PutField("FileOptions.DefaultVBAProject", &FWxFileOptionsRequest::defaultVBAProject, value);
}
HRESULT CQzFileOptions::get_ProjectDir(BSTR* value) {
  return GetStoreText([](FWxPreferences& s) { return &s.file.GetProjectDir(); }, value);
}
HRESULT CQzFileOptions::put_ProjectDir(BSTR value) {
  return PutField("FileOptions.ProjectDir", &FWxFileOptionsRequest::projectDir, value);
}
HRESULT CQzFileOptions::get_TeamWebPage(BSTR* value) {
  return GetStoreText([](FWxPreferences& s) { return &s.file.GetTeamWebPage(); }, value);
}
HRESULT CQzFileOptions::put_TeamWebPage(BSTR value) {
  return PutField("FileOptions.TeamWebPage", &FWxFileOptionsRequest::teamWebPage, value);
}
HRESULT CQzFileOptions::get_ScratchDir(BSTR* value) {
  return GetStoreText([](FWxPreferences& s) { return &s.GetTxnPreferences().GetScratchDir(); }, value);
}
HRESULT CQzFileOptions::put_ScratchDir(BSTR value) {
  return PutField("FileOptions.ScratchDir", &FWxFileOptionsRequest::scratchDir, value);
}

// These properties read the folder preferences but write through the file options request, so a
// getter shows a new folder only once the request has reached those preferences.
HRESULT CQzFileOptions::get_TemplatesDir(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolder(UTx::kTemplatesFolder); }, value);
}
HRESULT CQzFileOptions::put_TemplatesDir(BSTR value) {
  return PutChecked("FileOptions.TemplatesDir", &FWxFileOptionsRequest::SetTemplatesDir, value);
}
HRESULT CQzFileOptions::get_DesignDataDir(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolder(UTx::kDesignDataFolder); }, value);
}
HRESULT CQzFileOptions::put_DesignDataDir(BSTR value) {
  return PutChecked("FileOptions.DesignDataDir", &FWxFileOptionsRequest::SetDesignDataDir, value);
}
HRESULT CQzFileOptions::get_ContentCenterDir(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolder(UTx::kContentCenterFolder); }, value);
}
HRESULT CQzFileOptions::put_ContentCenterDir(BSTR value) {
  return PutChecked("FileOptions.ContentCenterDir", &FWxFileOptionsRequest::SetContentCenterDir, value);
}
HRESULT CQzFileOptions::get_SymbolLibDir(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolder(UTx::kSymbolLibraryFolder); }, value);
}
HRESULT CQzFileOptions::put_SymbolLibDir(BSTR value) {
  return PutChecked("FileOptions.SymbolLibDir", &FWxFileOptionsRequest::SetSymbolLibDir, value);
}
HRESULT CQzFileOptions::get_TextureDir(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolderPreferences()->GetAppTextureFolder(); }, value);
}
HRESULT CQzFileOptions::put_TextureDir(BSTR value) {
  return PutChecked("FileOptions.TextureDir", &FWxFileOptionsRequest::SetTextureDir, value);
}
HRESULT CQzFileOptions::get_PresetsDir(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolder(UTx::kPresetsFolder); }, value);
}
HRESULT CQzFileOptions::put_PresetsDir(BSTR value) {
  return PutChecked("FileOptions.PresetsDir", &FWxFileOptionsRequest::SetPresetsDir, value);
}
HRESULT CQzFileOptions::get_EnvironmentDir(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolderPreferences()->GetIBLEnvironmentFolder(); }, value);
}
HRESULT CQzFileOptions::put_EnvironmentDir(BSTR value) {
  return PutChecked("FileOptions.EnvironmentDir", &FWxFileOptionsRequest::SetEnvironmentDir, value);
}
HRESULT CQzFileOptions::get_PythonExecutable(BSTR* value) {
  return GetFolderText([] { return UTxFolderPreferences::GetFolderPreferences()->GetPythonExecutable(); }, value);
}
HRESULT CQzFileOptions::put_PythonExecutable(BSTR value) {
  return PutChecked("FileOptions.PythonExecutable", &FWxFileOptionsRequest::SetPythonExecutable, value);
}

// Children.

HRESULT CQzFileOptions::get_FileOpenOptions(FileOpenOptions** value) {
  return ApiBody("FileOptions.FileOpenOptions", [&] {
    // The nothrow new gives null when memory runs out, leaving QzLazyMember to answer for it
    // instead of an exception. The cast is needed because the helper hands out an interface by
    // IID.
    return QzLazyMember(m_fileOpenOptions, IID_FileOpenOptions, reinterpret_cast<void**>(value), QzLazyForm::Hold,
                        QzHoldNew(IID_FileOpenOptions, QzFailedQuery::Returned,
                                  [] { return new (std::nothrow) CQzFileOpenOptions; }));
  });
}

HRESULT CQzFileOptions::get_FileNamingDefaultsOptions(FileNamingDefaultsOptions** value) {
  return ApiBody("FileOptions.FileNamingDefaultsOptions", [&] {
    return QzLazyMember(m_fileNamingDefaultsOptions, IID_FileNamingDefaultsOptions, reinterpret_cast<void**>(value),
                        QzLazyForm::Hold,
                        QzHoldNew(IID_FileNamingDefaultsOptions, QzFailedQuery::Returned,
                                  [] { return new (std::nothrow) CQzFileNamingDefaultsOptions; }));
  });
}

// Inactive members.

HRESULT CQzFileOptions::get_InactiveFlag1(VARIANT_BOOL* value) { return QzOptions::StubFalse(value); }
HRESULT CQzFileOptions::put_InactiveFlag1(VARIANT_BOOL) { return QzSucceed(); }
HRESULT CQzFileOptions::get_InactiveFlag2(VARIANT_BOOL* value) { return QzOptions::StubFalse(value); }
HRESULT CQzFileOptions::put_InactiveFlag2(VARIANT_BOOL) { return QzSucceed(); }
HRESULT CQzFileOptions::get_InactiveText(BSTR* value) { return QzClearAndSucceed(value); }
HRESULT CQzFileOptions::put_InactiveText(BSTR value) { return value ? S_OK : E_INVALIDARG; }

// Confirmed settings.

HRESULT CQzFileOptions::get_ClientConfirmedFlag(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return QzOptions::AnswerBool(!file->clientConfirmedFlag, value);
}

// Works in the public sense until the last step. With false stored the public value is true;
// putting false gives on = false and was = true, so the request carries true and an undo would
// carry false.
HRESULT CQzFileOptions::put_ClientConfirmedFlag(VARIANT_BOOL value) {
  return ApiBody("FileOptions.ClientConfirmedFlag", [&]() -> HRESULT {
    VARIANT_BOOL current = VARIANT_FALSE;
    QZ_RETURN_IF_FAILED(get_ClientConfirmedFlag(&current));
    const bool on = QzOptions::Truth(value);
    const bool was = QzOptions::Truth(current);
    if (QzOptions::Equal(was, on)) return S_OK;
    // The request carries the stored sense: the negation.
    return SendConfirmed(&FWxFileOptionsRequest::clientConfirmedFlag, !on, !was);
  });
}

HRESULT CQzFileOptions::get_ClientConfirmedChoice(ClientConfirmedChoiceEnum* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxFilePreferences* file = QzOptions::FilePreferences();
  QZ_RETURN_IF_NULL(file, E_FAIL);
  return QzOptions::ToPublic(kConfirmedChoices, file->clientConfirmedChoice, value);
}

// The current value is mapped first, so a stored choice outside the table makes the put fail as
// well. With 0 stored (0x2603), putting 0x2609 sends 4; a refusal sends 0 again. The table is not
// in numeric order: 0x2607 is 5.
HRESULT CQzFileOptions::put_ClientConfirmedChoice(ClientConfirmedChoiceEnum value) {
  return ApiBody("FileOptions.ClientConfirmedChoice", [&]() -> HRESULT {
    ClientConfirmedChoiceEnum current{};
    QZ_RETURN_IF_FAILED(get_ClientConfirmedChoice(&current));
    if (current == value) return S_OK;
    ULONG choice = 0;
    QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kConfirmedChoices, value, &choice));
    // The stored number itself is needed for the undo, not its public form, so the preferences are
    // fetched again here.
    FWxFilePreferences* file = QzOptions::FilePreferences();
    QZ_RETURN_IF_NULL(file, E_FAIL);
    return SendConfirmed(&FWxFileOptionsRequest::clientConfirmedChoice, static_cast<uint32_t>(choice),
                         file->clientConfirmedChoice);
  });
}
