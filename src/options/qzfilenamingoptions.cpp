/*
 * Implements two COM option objects over the application's preferences. The first keeps a snapshot
 * of the decimal marker and owns the second, which caches no values and looks in the file-name
 * preferences on each get. A put does not write the preference fields here: it checks its input,
 * fills one field of a request and sends that. The texts share GetText, PutText, GetIsDefault and
 * Reset through a macro, and the flags share GetFlag and PutFlag. A folder pattern must first pass
 * ValidateFrameGeneratorPath, whose token list is process-wide and filled on its first run.
 */
#include "qzfilenamingoptions.h"

#include <oleauto.h>

#include <utxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzoptionpattern.h"

namespace {

// The decimal markers: stored 1, 2 and 0.
constexpr QzOptions::EnumPair kMarkers[] = {{0xA201, 1}, {0xA202, 2}, {0xA203, 0}};
// Used when there is no store or the stored number has no row in kMarkers. It is also the public
// value of stored 0, so a caller cannot tell these cases apart.
constexpr LONG kOtherMarker = 0xA203;

// FrameNamingChoice as read (each stored number once); a put maps by kChoicesPut.
constexpr QzOptions::EnumPair kChoicesGet[] = {
    {0xCB02, 0}, {0xCB06, 1}, {0xCB05, 2}, {0xCB03, 3}, {0xCB04, 4}};
// A put accepts one value more than a get returns: 0xCB01 is stored as 3 and therefore reads back
// as 0xCB03.
constexpr QzOptions::EnumPair kChoicesPut[] = {
    {0xCB01, 3}, {0xCB02, 0}, {0xCB03, 3}, {0xCB04, 4}, {0xCB05, 2}, {0xCB06, 1}};
// Needs a test of its own, since a value without a row in kChoicesPut would otherwise be stored as
// kOtherChoice.
constexpr LONG kRefusedChoice = 0xCB07;
constexpr uint32_t kOtherChoice = 3;

// Fetched anew on each call and not kept, so a get sees what the preferences hold at that moment.
UTxFileNamePreferences& Names() { return *UTxFileNamePreferences::GetFileNamePreferences(); }

}  // namespace

// File naming defaults.

CQzFileNamingDefaultsOptions::CQzFileNamingDefaultsOptions()
    : XUnknown(nullptr), XObjectSupport(this), m_marker(kOtherMarker) {
  if (FWxPreferences* store = QzOptions::Store()) {
    LONG marker = kOtherMarker;
    // The result lands in a local first, so m_marker keeps kOtherMarker when the stored number has
    // no row.
    if (SUCCEEDED(QzOptions::ToPublic(kMarkers, store->GetContentCenterPreferences().GetFilenameDecimalMarker(),
                                      &marker)))
      m_marker = marker;
  }
}

CQzFileNamingDefaultsOptions::~CQzFileNamingDefaultsOptions() {
  // Gives back the one reference the getter stored; the pointer is still null if the naming
  // options were never asked for.
  if (m_frameGenerator) m_frameGenerator->Release();
}

HRESULT CQzFileNamingDefaultsOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // With several base classes, this conversion picks the subobject whose vtable a caller of the
  // interface expects. The same pointer answers for IDispatch.
  FileNamingDefaultsOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_FileNamingDefaultsOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzFileNamingDefaultsOptions::TypeInfoId() {
  // A function-local static, so one cache serves all objects of the class.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_FileNamingDefaultsOptions, cache);
}

HRESULT CQzFileNamingDefaultsOptions::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kFileNamingDefaultsOptionsObject;
  return S_OK;
}

// The maker uses nothrow new, so running out of memory hands the helper a null pointer instead of
// an exception.
HRESULT CQzFileNamingDefaultsOptions::get_FrameGeneratorFileNamingOptions(FrameGeneratorFileNamingOptions** value) {
  return ApiBody("FileNamingDefaultsOptions.FrameGeneratorFileNamingOptions", [&] {
    return QzLazyMember(m_frameGenerator, IID_FrameGeneratorFileNamingOptions, reinterpret_cast<void**>(value),
                        QzLazyForm::Hold,
                        QzHoldNew(IID_FrameGeneratorFileNamingOptions, QzFailedQuery::Returned,
                                  [] { return new (std::nothrow) CQzFrameGeneratorFileNamingOptions; }));
  });
}

HRESULT CQzFileNamingDefaultsOptions::get_FilenameDecimalMarker(FilenameDecimalMarkerEnum* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  *value = static_cast<FilenameDecimalMarkerEnum>(m_marker);
  return S_OK;
}

HRESULT CQzFileNamingDefaultsOptions::put_FilenameDecimalMarker(FilenameDecimalMarkerEnum value) {
  return ApiBody("FileNamingDefaultsOptions.FilenameDecimalMarker", [&]() -> HRESULT {
    // Compared with the remembered marker, not with the store.
    if (value == m_marker) return S_OK;
    ULONG stored = 0;
    // A value without a row in kMarkers fails here, before any request is made.
    QZ_RETURN_IF_FAILED(QzOptions::ToFramework(kMarkers, value, &stored));
    // Remembered once the framework took it, so a refusal leaves what the store holds.
    QZ_RETURN_IF_FAILED(QzOptions::Send<FWxContentCenterOptionsRequest>(
        [&](FWxContentCenterOptionsRequest& r) { r.filenameDecimalMarker = static_cast<uint32_t>(stored); }));
    m_marker = value;
    return S_OK;
  });
}

// Frame generator file naming.

CQzFrameGeneratorFileNamingOptions::CQzFrameGeneratorFileNamingOptions() : XUnknown(nullptr), XObjectSupport(this) {}

HRESULT CQzFrameGeneratorFileNamingOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  FrameGeneratorFileNamingOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_FrameGeneratorFileNamingOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzFrameGeneratorFileNamingOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_FrameGeneratorFileNamingOptions, cache);
}

namespace {
// Created empty at load, filled by the first check, kept until unload.
std::vector<CQzFrameGeneratorFileNamingOptions::PathToken> g_pathTokens;
}  // namespace

// Reading the list does not fill it: until ValidateFrameGeneratorPath has run once in the process,
// it is empty.
const std::vector<CQzFrameGeneratorFileNamingOptions::PathToken>& CQzFrameGeneratorFileNamingOptions::PathTokens() {
  return g_pathTokens;
}

// Appends without clearing, so a second call on the same vector would double the tokens; the
// caller tests for an empty list first. The fixed and localized forms of a token sit next to each
// other and carry the same root mark.
void CQzFrameGeneratorFileNamingOptions::BuildFrameGeneratorPathTokens(std::vector<PathToken>& tokens) {
  struct Row {
    const wchar_t* fixed;
    uint32_t message;
    bool root;
  };
  static constexpr Row kRows[] = {{L"<ASSEMBLY_PATH>", UTxMessages::kAssemblyPathToken, true},
                                  {L"<WORKSPACE>", UTxMessages::kWorkspaceToken, true},
                                  {L"<ASSEMBLY_NAME>", UTxMessages::kAssemblyNameToken, false},
                                  {L"<PROJECT_NAME>", UTxMessages::kProjectNameToken, false}};
  for (const Row& row : kRows) {
    tokens.push_back({row.fixed, row.root});
    tokens.push_back({L"<" + UTxUtil::LoadUTxMessage(row.message) + L">", row.root});
  }
}

// Works by elimination: each known token is turned from <NAME> into [NAME], so an angle bracket
// left over afterwards belongs to text no token matched and is caught by the forbidden-character
// test. For example, <WORKSPACE>/Frames becomes [WORKSPACE]\Frames and passes, while
// Frames\<WORKSPACE> is refused because its root token sits at position 7.
bool CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(std::wstring pattern) {
  if (g_pathTokens.empty()) BuildFrameGeneratorPathTokens(g_pathTokens);
  // Both separators become one, so the tests below look for backslashes alone. Only this copy
  // changes: PutText sends the caller's text with its slashes as given.
  for (wchar_t& c : pattern)
    if (c == L'/') c = L'\\';
  // Each token's first occurrence loses its angle brackets; a second one keeps them.
  int roots = 0;
  bool rootAtStart = false;
  for (const PathToken& token : g_pathTokens) {
    const size_t at = pattern.find(token.text);
    if (at == std::wstring::npos) continue;
    if (token.root) {
      ++roots;
      if (!rootAtStart) rootAtStart = at == 0;
    }
    // Overwriting just the two end characters keeps the length, so the positions of other tokens
    // do not shift.
    pattern[at] = L'[';
    pattern[at + token.text.size() - 1] = L']';
  }
  // Two root tokens are refused even when one begins the pattern; a pattern without a root token
  // is accepted here.
  if (roots > 1 || (roots == 1 && !rootAtStart)) return false;
  // C:\a:b has colons at positions 1 and 4 and is refused; C:\a passes.
  if (pattern.find(L':') == 1 && pattern.find(L':', 2) != std::wstring::npos) return false;
  if (pattern.find_first_of(L"|\"?*<>") != std::wstring::npos) return false;
  // Each test below needs a backslash to match, so a pattern without one is finished here. That
  // includes an empty pattern, which PutText has already refused by itself.
  if (pattern.find(L'\\') == std::wstring::npos) return true;
  if (pattern.find(L" \\") != std::wstring::npos) return false;
  if (pattern.find(L".\\") != std::wstring::npos && (pattern.back() == L' ' || pattern.back() == L'.')) return false;
  // Searching from position 1 lets a leading pair through: \\server\x passes, a\\b does not.
  return pattern.find(L"\\\\", 1) == std::wstring::npos;
}

HRESULT CQzFrameGeneratorFileNamingOptions::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kFrameGeneratorFileNamingOptionsObject;
  return S_OK;
}

HRESULT CQzFrameGeneratorFileNamingOptions::GetText(Text text, BSTR* value) {
  return ApiBody("FrameGeneratorFileNamingOptions.Text", [&] { return QzOptions::AnswerString(Names().*text, value); });
}

// The checks run in a fixed order: null, lock, empty text, pattern. A locked display name thus
// answers E_FAIL even for an empty text, while a null BSTR still gives E_INVALIDARG.
HRESULT CQzFrameGeneratorFileNamingOptions::PutText(const char* name, RequestText field, bool displayName, bool pattern,
                                                    BSTR value) {
  return ApiBody(name, [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(value, E_INVALIDARG);
    if (displayName && Names().displayNamesLocked) return E_FAIL;
    // Built from the BSTR's stored length, so embedded null characters are kept and do not end the
    // text.
    const std::wstring text(value, SysStringLen(value));
    if (text.empty()) return E_INVALIDARG;
    if (pattern && !ValidateFrameGeneratorPath(text)) return E_INVALIDARG;
    return QzOptions::Send<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) { r.*field = text; });
  });
}

HRESULT CQzFrameGeneratorFileNamingOptions::GetIsDefault(Text text, std::wstring (*defaultText)(), VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  // The default is asked for on each get and compared character by character, so a difference in
  // case alone counts as changed.
  return ApiBody("FrameGeneratorFileNamingOptions.UseDefault",
                 [&] { return QzOptions::AnswerBool(Names().*text == defaultText(), value); });
}

// Stores the default through the property's public setter, so it meets the same lock, empty-text
// and pattern checks as a caller's text and ends in the same kind of request.
HRESULT CQzFrameGeneratorFileNamingOptions::Reset(
    const char* name, bool displayName, std::wstring (*defaultText)(),
    HRESULT (STDMETHODCALLTYPE CQzFrameGeneratorFileNamingOptions::*setter)(BSTR), VARIANT_BOOL value) {
  return ApiBody(name, [&]() -> HRESULT {
    if (!QzOptions::Truth(value)) return E_INVALIDARG;
    // Answers before the default text and its BSTR are made; the setter tests the lock once more.
    if (displayName && Names().displayNamesLocked) return E_FAIL;
    const std::wstring text = defaultText();
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    QZ_RETURN_IF_NULL(copy, E_OUTOFMEMORY);
    const HRESULT hr = (this->*setter)(copy);
    // PutText builds its own wstring from the BSTR, so the copy can be freed once the setter
    // returns, whether it succeeded or not.
    SysFreeString(copy);
    return hr;
  });
}

// One row yields four bodies. The field name must exist both in UTxFileNamePreferences, for
// reading, and in FWxFileOptionsRequest, for writing, and the property name needs a matching
// GetDefault function. For FramePath these are framePath in both and GetDefaultFramePath, with the
// pattern check on and the lock off.
#define QZ_FRAME_TEXT_BODIES(name, field, display, pattern)                                                       \
  HRESULT CQzFrameGeneratorFileNamingOptions::get_##name(BSTR* value) {                                           \
    return GetText(&UTxFileNamePreferences::field, value);                                                        \
  }                                                                                                               \
  HRESULT CQzFrameGeneratorFileNamingOptions::put_##name(BSTR value) {                                            \
    return PutText("FrameGeneratorFileNamingOptions." #name, &FWxFileOptionsRequest::field, display, pattern,    \
                   value);                                                                                        \
  }                                                                                                               \
  HRESULT CQzFrameGeneratorFileNamingOptions::get_UseDefault##name(VARIANT_BOOL* value) {                        \
    return GetIsDefault(&UTxFileNamePreferences::field, &UTxFileNamePreferences::GetDefault##name, value);        \
  }                                                                                                               \
  HRESULT CQzFrameGeneratorFileNamingOptions::put_UseDefault##name(VARIANT_BOOL value) {                         \
    return Reset("FrameGeneratorFileNamingOptions.UseDefault" #name, display,                                     \
                 &UTxFileNamePreferences::GetDefault##name, &CQzFrameGeneratorFileNamingOptions::put_##name,      \
                 value);                                                                                          \
  }
// The header declares these methods from the same list, so a row added there brings declaration
// and bodies together.
QZ_FRAME_TEXTS(QZ_FRAME_TEXT_BODIES)
#undef QZ_FRAME_TEXT_BODIES

HRESULT CQzFrameGeneratorFileNamingOptions::GetFlag(Flag flag, VARIANT_BOOL* value) {
  return QzOptions::AnswerBool(Names().*flag, value);
}

HRESULT CQzFrameGeneratorFileNamingOptions::PutFlag(
    const char* name, HRESULT (STDMETHODCALLTYPE CQzFrameGeneratorFileNamingOptions::*getter)(VARIANT_BOOL*),
    RequestFlag field, VARIANT_BOOL value) {
  return ApiBody(name, [&]() -> HRESULT {
    VARIANT_BOOL current = VARIANT_FALSE;
    // Reads the present state through the property's own getter; if that fails, nothing is sent.
    QZ_RETURN_IF_FAILED((this->*getter)(&current));
    const bool on = QzOptions::Truth(value);
    // Both sides have gone through Truth, so two bools are compared and not raw VARIANT_BOOL
    // numbers.
    if (QzOptions::Equal(QzOptions::Truth(current), on)) return S_OK;
    return QzOptions::Send<FWxFileOptionsRequest>([&](FWxFileOptionsRequest& r) { r.*field = on; });
  });
}

HRESULT CQzFrameGeneratorFileNamingOptions::get_DisplayNamesLocked(VARIANT_BOOL* value) {
  return GetFlag(&UTxFileNamePreferences::displayNamesLocked, value);
}
// The lock does not guard itself: PutFlag has no lock test, so it can be switched off again.
HRESULT CQzFrameGeneratorFileNamingOptions::put_DisplayNamesLocked(VARIANT_BOOL value) {
  return PutFlag("FrameGeneratorFileNamingOptions.DisplayNamesLocked",
                 &CQzFrameGeneratorFileNamingOptions::get_DisplayNamesLocked, &FWxFileOptionsRequest::displayNamesLocked,
                 value);
}
HRESULT CQzFrameGeneratorFileNamingOptions::get_FrameNamingFlag1(VARIANT_BOOL* value) {
  return GetFlag(&UTxFileNamePreferences::frameNamingFlag1, value);
}
HRESULT CQzFrameGeneratorFileNamingOptions::put_FrameNamingFlag1(VARIANT_BOOL value) {
  return PutFlag("FrameGeneratorFileNamingOptions.FrameNamingFlag1",
                 &CQzFrameGeneratorFileNamingOptions::get_FrameNamingFlag1, &FWxFileOptionsRequest::frameNamingFlag1,
                 value);
}
HRESULT CQzFrameGeneratorFileNamingOptions::get_FrameNamingFlag2(VARIANT_BOOL* value) {
  return GetFlag(&UTxFileNamePreferences::frameNamingFlag2, value);
}
HRESULT CQzFrameGeneratorFileNamingOptions::put_FrameNamingFlag2(VARIANT_BOOL value) {
  return PutFlag("FrameGeneratorFileNamingOptions.FrameNamingFlag2",
                 &CQzFrameGeneratorFileNamingOptions::get_FrameNamingFlag2, &FWxFileOptionsRequest::frameNamingFlag2,
                 value);
}

HRESULT CQzFrameGeneratorFileNamingOptions::get_FrameNamingChoice(FrameNamingChoiceEnum* value) {
  // The get table has one row for each stored number. The put table would offer both 0xCB01 and
  // 0xCB03 for 3.
  return QzOptions::ToPublic(kChoicesGet, Names().frameNamingChoice, value);
}

HRESULT CQzFrameGeneratorFileNamingOptions::put_FrameNamingChoice(FrameNamingChoiceEnum value) {
  return ApiBody("FrameGeneratorFileNamingOptions.FrameNamingChoice", [&]() -> HRESULT {
    if (value == kRefusedChoice) return E_INVALIDARG;
    ULONG stored = kOtherChoice;
    // Assigned again on failure, so the result does not rest on what a failed lookup left in
    // stored. A value without a row, such as 0xCB08, goes out as 3.
    if (FAILED(QzOptions::ToFramework(kChoicesPut, value, &stored))) stored = kOtherChoice;
    return QzOptions::Send<FWxFileOptionsRequest>(
        [&](FWxFileOptionsRequest& r) { r.frameNamingChoice = static_cast<uint32_t>(stored); });
  });
}
