// The framework's open options: what the next open of a document file is to honour. The open
// methods install one of these as the application's current file options for the open.
#pragma once

#include <memory>
#include <string>

class FWxOpenFileOptions {
 public:
  // Which release's form of the file the open takes (the framework's EOpenVersionOption).
  enum EOpenVersionOption { kVersionNone = 0, kVersionLatest = 1, kVersionPrevious = 2, kVersionAsSaved = 3 };

  FWxOpenFileOptions() = default;
  virtual ~FWxOpenFileOptions() = default;
  FWxOpenFileOptions(const FWxOpenFileOptions&) = default;
  FWxOpenFileOptions& operator=(const FWxOpenFileOptions&) = default;

  virtual std::shared_ptr<FWxOpenFileOptions> Clone() const { return std::make_shared<FWxOpenFileOptions>(*this); }

  void SetSkipOpenWarnings(bool skip) { m_skipOpenWarnings = skip; }
  bool GetSkipOpenWarnings() const { return m_skipOpenWarnings; }

  // Leave references unresolved rather than search for them.
  bool bIgnoreResolution = false;
  int OpenVersionOption = kVersionNone;

 private:
  bool m_skipOpenWarnings = false;
};

// Parts and assemblies: the representations to open with and the light-weight mode.
class FWxPartAssemblyFileOptions : public FWxOpenFileOptions {
 public:
  std::shared_ptr<FWxOpenFileOptions> Clone() const override {
    return std::make_shared<FWxPartAssemblyFileOptions>(*this);
  }
  void SetDesignView(std::wstring name) { m_designView = std::move(name); }
  const std::wstring& GetDesignView() const { return m_designView; }
  void SetPositionalVariation(std::wstring name) { m_positional = std::move(name); }
  const std::wstring& GetPositionalVariation() const { return m_positional; }
  // The model state.
  void SetAlternateRep(std::wstring name) { m_alternateRep = std::move(name); }
  const std::wstring& GetAlternateRep() const { return m_alternateRep; }
  void SetOpenInLWMode(bool on) { m_lightWeight = on; }
  bool GetOpenInLWMode() const { return m_lightWeight; }
  void SetDeferFPUpdate(bool defer) { m_deferFlatPattern = defer; }
  bool GetDeferFPUpdate() const { return m_deferFlatPattern; }

 private:
  std::wstring m_designView;
  std::wstring m_positional;
  std::wstring m_alternateRep;
  bool m_lightWeight = false;
  bool m_deferFlatPattern = false;
};

// Drawings and 2D-format files.
class FWxDrawingFileOptions : public FWxOpenFileOptions {
 public:
  std::shared_ptr<FWxOpenFileOptions> Clone() const override { return std::make_shared<FWxDrawingFileOptions>(*this); }
  // A 2D-format file of another product is imported rather than opened.
  void SetImportFile(bool import) { m_import = import; }
  bool GetImportFile() const { return m_import; }

  bool bDeferUpdates = false;

 private:
  bool m_import = false;
};
