// CQzFileNamingDefaultsOptions and CQzFrameGeneratorFileNamingOptions: the names the application
// gives files on its own. The first answers the file-name decimal marker (read once, when it is
// made) and hands out the second, which reads and changes the frame generator's names and folder
// pattern in the file-name preferences through FWxFileOptionsRequest.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <optional>
#include <string>
#include <vector>

#include <fwxoptionsrequests.h>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzFileNamingDefaultsOptions : public XUnknown,
                                     public XObjectSupport,
                                     public XDispatchT3<FileNamingDefaultsOptions> {
 public:
  // Remembers the decimal marker of the content-center preferences: stored 1 0xA201, 2 0xA202, any
  // other (and no store) 0xA203.
  CQzFileNamingDefaultsOptions();
  ~CQzFileNamingDefaultsOptions() override;

  // FileNamingDefaultsOptions and IDispatch only.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_FileNamingDefaultsOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // 0x03022100.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  // The same object on every request, made on the first.
  HRESULT STDMETHODCALLTYPE get_FrameGeneratorFileNamingOptions(FrameGeneratorFileNamingOptions** value) override;
  // Get: the remembered marker. Put: an unchanged value sends nothing; 0xA201 -> 1, 0xA202 -> 2,
  // 0xA203 -> 0 through FWxContentCenterOptionsRequest; the new value is remembered only once the
  // request ran.
  HRESULT STDMETHODCALLTYPE get_FilenameDecimalMarker(FilenameDecimalMarkerEnum* value) override;
  HRESULT STDMETHODCALLTYPE put_FilenameDecimalMarker(FilenameDecimalMarkerEnum value) override;

 private:
  IUnknown* m_frameGenerator = nullptr;  // FrameGeneratorFileNamingOptions, one reference
  LONG m_marker;
};

// The nine texts: the property, its field of the file-name preferences (and of the request),
// whether it is a display name (the lock applies) and whether it is the folder pattern (checked).
#define QZ_FRAME_TEXTS(X)                                                   \
  X(FrameAssemblyDisplayName, frameAssemblyDisplayName, true, false)        \
  X(FrameAssemblyFileName, frameAssemblyFileName, false, false)             \
  X(FramePath, framePath, false, true)                                      \
  X(FrameSkeletonDisplayName, frameSkeletonDisplayName, true, false)        \
  X(FrameSkeletonFileName, frameSkeletonFileName, false, false)             \
  X(FrameEndCapDisplayName, frameEndCapDisplayName, true, false)            \
  X(FrameEndCapFileName, frameEndCapFileName, false, false)                 \
  X(FrameMemberDisplayName, frameMemberDisplayName, true, false)            \
  X(FrameMemberFileName, frameMemberFileName, false, false)

class CQzFrameGeneratorFileNamingOptions : public XUnknown,
                                           public XObjectSupport,
                                           public XDispatchT3<FrameGeneratorFileNamingOptions> {
 public:
  CQzFrameGeneratorFileNamingOptions();

  // FrameGeneratorFileNamingOptions and IDispatch only.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_FrameGeneratorFileNamingOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // One token of folder patterns; a root token may only begin a pattern.
  struct PathToken {
    std::wstring text;
    bool root;
  };
  // The process's token list, in its order; filled by the first check and never again, so the
  // localized forms keep the language of that moment.
  static const std::vector<PathToken>& PathTokens();
  // Appends the eight tokens: each fixed form, followed by "<%s>" around its localized message.
  static void BuildFrameGeneratorPathTokens(std::vector<PathToken>& tokens);
  // Whether a folder pattern may be stored: one root token at most, at the start; every token once;
  // no other bracketed text or "|\"?*"; no further ':' after a drive letter; no blank before a
  // separator; no final blank or dot once ".\" occurs; no doubled separator but at the start.
  // Works on its own copy; reads nothing but the token list.
  static bool ValidateFrameGeneratorPath(std::wstring pattern);

  // 0x03022200.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  // While true, every display-name setter and reset answers E_FAIL.
  HRESULT STDMETHODCALLTYPE get_DisplayNamesLocked(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_DisplayNamesLocked(VARIANT_BOOL value) override;
  // Text put: a null BSTR E_INVALIDARG, the lock (display names) E_FAIL, an empty text (and, for
  // FramePath, a pattern the check refuses) E_INVALIDARG; an unchanged text is sent too.
  // UseDefault get: the text equals its default exactly. Put: only true, which stores the default
  // through the text's own setter.
#define QZ_FRAME_TEXT_METHODS(name, field, display, pattern)                                        \
  HRESULT STDMETHODCALLTYPE get_##name(BSTR* value) override;                                \
  HRESULT STDMETHODCALLTYPE put_##name(BSTR value) override;                                 \
  HRESULT STDMETHODCALLTYPE get_UseDefault##name(VARIANT_BOOL* value) override;              \
  HRESULT STDMETHODCALLTYPE put_UseDefault##name(VARIANT_BOOL value) override;
  QZ_FRAME_TEXTS(QZ_FRAME_TEXT_METHODS)
#undef QZ_FRAME_TEXT_METHODS
  // Stored 0 0xCB02, 1 0xCB06, 2 0xCB05, 3 0xCB03, 4 0xCB04 (any other E_FAIL). Put: 0xCB07
  // E_INVALIDARG; 0xCB02 -> 0, 0xCB06 -> 1, 0xCB05 -> 2, 0xCB04 -> 4, any other value -> 3; no
  // equality test.
  HRESULT STDMETHODCALLTYPE get_FrameNamingChoice(FrameNamingChoiceEnum* value) override;
  HRESULT STDMETHODCALLTYPE put_FrameNamingChoice(FrameNamingChoiceEnum value) override;
  HRESULT STDMETHODCALLTYPE get_FrameNamingFlag1(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_FrameNamingFlag1(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_FrameNamingFlag2(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_FrameNamingFlag2(VARIANT_BOOL value) override;

 private:
  using Text = std::wstring UTxFileNamePreferences::*;
  using RequestText = std::optional<std::wstring> FWxFileOptionsRequest::*;
  using Flag = bool UTxFileNamePreferences::*;
  using RequestFlag = std::optional<bool> FWxFileOptionsRequest::*;
  static HRESULT GetText(Text text, BSTR* value);
  HRESULT PutText(const char* name, RequestText field, bool displayName, bool pattern, BSTR value);
  static HRESULT GetIsDefault(Text text, std::wstring (*defaultText)(), VARIANT_BOOL* value);
  HRESULT Reset(const char* name, bool displayName, std::wstring (*defaultText)(),
                HRESULT (STDMETHODCALLTYPE CQzFrameGeneratorFileNamingOptions::*setter)(BSTR), VARIANT_BOOL value);
  static HRESULT GetFlag(Flag flag, VARIANT_BOOL* value);
  HRESULT PutFlag(const char* name, HRESULT (STDMETHODCALLTYPE CQzFrameGeneratorFileNamingOptions::*getter)(VARIANT_BOOL*),
                  RequestFlag field, VARIANT_BOOL value);
};

#pragma GCC diagnostic pop
