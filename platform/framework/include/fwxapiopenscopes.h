// What the framework puts around one open or creation through the API: scope objects made on the
// stack, each logging "<name> enter" / "<name> exit" to "framework.open", and the user-interface
// client context (absent headless; tests install a recording one). The future-files scope and
// the path-resolver prompter are fwxtranslators.h's and fwxopenscopes.h's.
#pragma once

#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class FWxOpenFileOptions;
class UFRxRep;

// The next opens make no view while one lives (made with true).
class FWxFileOpenInvisible {
 public:
  explicit FWxFileOpenInvisible(bool invisible);
  ~FWxFileOpenInvisible();
  FWxFileOpenInvisible(const FWxFileOpenInvisible&) = delete;
  FWxFileOpenInvisible& operator=(const FWxFileOpenInvisible&) = delete;
  static bool IsActive();

 private:
  bool m_invisible;
};

// Transcripting is suspended while one made with true lives.
class FWxSuspendTranscripting {
 public:
  FWxSuspendTranscripting(bool suspend, bool flush);
  ~FWxSuspendTranscripting();
  FWxSuspendTranscripting(const FWxSuspendTranscripting&) = delete;
  FWxSuspendTranscripting& operator=(const FWxSuspendTranscripting&) = delete;
  static bool IsSuspended();

 private:
  bool m_suspend;
};

// The open's context: flags the framework leaves (0x400: the document manager gave no document)
// and the model-state member opened. The innermost live builder is Current().
class UFRxDocOpenContextBuilder {
 public:
  static constexpr unsigned kNoDocument = 0x400;
  struct Context {
    unsigned flags = 0;
    void* memberRep = nullptr;
  };
  UFRxDocOpenContextBuilder(std::wstring path, int kind);
  ~UFRxDocOpenContextBuilder();
  UFRxDocOpenContextBuilder(const UFRxDocOpenContextBuilder&) = delete;
  UFRxDocOpenContextBuilder& operator=(const UFRxDocOpenContextBuilder&) = delete;
  Context* GetContext() { return &m_context; }
  // The name the open was asked for.
  const std::wstring& GetPath() const { return m_path; }
  // The model-state member this open asked for when factory is its master; null otherwise.
  UFRxRep* GetExplicitOpenRepForFactory(const UFRxRep* factory) const;
  static UFRxDocOpenContextBuilder* Current();
  // The flags the last builder ended with (tests read them after the call).
  static unsigned LastFlags();

 private:
  std::wstring m_path;
  Context m_context;
  UFRxDocOpenContextBuilder* m_previous;
};

// The top-level file of the open running now (the one the user or the API asked for, not the
// references it brings in): the innermost live scope's; empty outside any.
class FWxFileOpenTopDoc {
 public:
  explicit FWxFileOpenTopDoc(std::wstring path);
  ~FWxFileOpenTopDoc();
  FWxFileOpenTopDoc(const FWxFileOpenTopDoc&) = delete;
  FWxFileOpenTopDoc& operator=(const FWxFileOpenTopDoc&) = delete;
  static std::wstring TopOpeningDoc();

 private:
  std::wstring m_path;
  FWxFileOpenTopDoc* m_previous;
};

// One open's context, nesting: an open run inside another (a derived part's base, a reference
// opened on its own) has the enclosing open as its outer one. Each records whether the document
// it opens is to show its flat pattern.
class FWxFileOpenContext {
 public:
  explicit FWxFileOpenContext(bool flatPatternActive = false);
  ~FWxFileOpenContext();
  FWxFileOpenContext(const FWxFileOpenContext&) = delete;
  FWxFileOpenContext& operator=(const FWxFileOpenContext&) = delete;
  static FWxFileOpenContext* Current();
  // The enclosing open's context; null for an open of its own.
  FWxFileOpenContext* GetOuter() const { return m_outer; }
  bool IsFlatPatternActive() const { return m_flatPattern; }
  void SetFlatPatternActive(bool active) { m_flatPattern = active; }

 private:
  bool m_flatPattern;
  FWxFileOpenContext* m_outer;
};

// Caches document storages for the length of one open.
class LocalDocRootStoragesCacheEnabler {
 public:
  explicit LocalDocRootStoragesCacheEnabler(bool enable);
  ~LocalDocRootStoragesCacheEnabler();
  LocalDocRootStoragesCacheEnabler(const LocalDocRootStoragesCacheEnabler&) = delete;
  LocalDocRootStoragesCacheEnabler& operator=(const LocalDocRootStoragesCacheEnabler&) = delete;
};

// While one lives, nothing may open a document or a database.
class UFRxSceneDocAndDbOpenPreventer {
 public:
  UFRxSceneDocAndDbOpenPreventer();
  ~UFRxSceneDocAndDbOpenPreventer();
  UFRxSceneDocAndDbOpenPreventer(const UFRxSceneDocAndDbOpenPreventer&) = delete;
  UFRxSceneDocAndDbOpenPreventer& operator=(const UFRxSceneDocAndDbOpenPreventer&) = delete;
  static bool PreventOpen();
};

// The next drawing's sheet format and the component models it takes.
class FWxDrawingTemplateFileOptions {
 public:
  void SetSheetFormatName(std::wstring name) { m_sheetFormat = std::move(name); }
  const std::wstring& GetSheetFormatName() const { return m_sheetFormat; }
  void AddComponentName(std::wstring name) { m_components.push_back(std::move(name)); }
  const std::vector<std::wstring>& ComponentNames() const { return m_components; }

 private:
  std::wstring m_sheetFormat;
  std::vector<std::wstring> m_components;
};

// Holds template options in effect while it lives (Current() is the innermost one's options).
class FWxTemplateFileOptionsState {
 public:
  explicit FWxTemplateFileOptionsState(const FWxDrawingTemplateFileOptions* options);
  ~FWxTemplateFileOptionsState();
  FWxTemplateFileOptionsState(const FWxTemplateFileOptionsState&) = delete;
  FWxTemplateFileOptionsState& operator=(const FWxTemplateFileOptionsState&) = delete;
  static const FWxDrawingTemplateFileOptions* Current();

 private:
  const FWxDrawingTemplateFileOptions* m_previous;
};

// The user interface's side of opens and closes; none in a headless process.
class FWxSVxClientContext {
 public:
  virtual ~FWxSVxClientContext() = default;
  virtual void BeforeApiDocumentOpen() = 0;
  virtual void BeforeApiCloseAll() = 0;
  virtual void AfterCloseUnreferenced() = 0;
  virtual bool IsPumpingMessages() = 0;
  virtual void SetPumpingMessages(bool pumping) = 0;
  // Runs a command file (".uic": one command a line, UTF-8). What a user interface does with a
  // command is its own; this one logs "ReplayCommandFile <path> <flag>" and then "command <line>"
  // for each non-empty line to "framework.uic" (a file it cannot read: "unreadable <path>").
  virtual void ReplayCommandFile(const std::wstring& path, bool flag);
  // Whether the user accepts a file-options change that the framework has run: the request's
  // confirmed flag and choice (each unset when the change left it alone). This one accepts.
  virtual bool AcceptFileOptionsChange(const std::optional<bool>& flag, const std::optional<uint32_t>& choice);

  static FWxSVxClientContext* Get();
  // Not owned; null removes it.
  static void Set(FWxSVxClientContext* context);
};
