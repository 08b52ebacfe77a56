/*
 * Finds the translator for a file in two ways: by probing its contents, or by its extension alone.
 * Registered translators are asked first, in the order they were added, and a built-in one answers
 * only after them. The built-in content probe takes files saved by a newer release, and only while
 * an FWxAllowFutureFiles scope is open; its reader then writes a copy marked with the running
 * release. The list holds plain pointers it does not own, so a translator must be unregistered
 * before it is destroyed.
 */
#include "fwxtranslators.h"

#include <algorithm>
#include <vector>

#include "qzcontrol.h"
#include "rsedocumentfile.h"

namespace {

// A count rather than a flag, so that the end of an inner scope leaves an outer one in force.
int g_allowFutureFiles = 0;

// Created on first use and not destroyed, so static objects elsewhere can register early and
// unregister late.
std::vector<FWxTranslator*>& Registered() {
  static auto* translators = new std::vector<FWxTranslator*>;
  return *translators;
}

class NewerReleaseReader : public FWxTranslatorReader {
 public:
  NewerReleaseReader(RSeDocumentRecord record, std::wstring source)
      : m_record(std::move(record)), m_source(std::move(source)) {}
  // The converted file keeps the source's model and every other key the record does not hold.
  bool Save(const std::wstring& path, bool) override {
    RSeDocumentRecord saved = m_record;
    saved.savedBy = RSeDocumentFile::RunningRelease();
    return SUCCEEDED(RSeDocumentFile::Write(path, saved, m_source));
  }

 private:
  RSeDocumentRecord m_record;
  std::wstring m_source;
};

class NewerReleaseTranslator : public FWxTranslator {
 public:
  bool TestFile(const std::wstring& path) override {
    RSeDocumentRecord record;
    // The scope is checked first, so no file is read while future files are not allowed.
    return FWxOpenFutureCADSupport::FWxAllowFutureFiles::Allowed() && SUCCEEDED(RSeDocumentFile::Read(path, record)) &&
           record.savedBy > RSeDocumentFile::RunningRelease();
  }
  FWxTranslatorReader* CreateReader(const std::wstring& path, int) override {
    RSeDocumentRecord record;
    if (!TestFile(path) || FAILED(RSeDocumentFile::Read(path, record))) return nullptr;
    return new NewerReleaseReader(std::move(record), path);
  }
};

}  // namespace

FWxTranslator* FWxTransUtilsSupport::Find(const std::wstring& path) {
  for (FWxTranslator* t : Registered())
    if (t->TestFile(path)) return t;
  static NewerReleaseTranslator builtIn;
  return builtIn.TestFile(path) ? &builtIn : nullptr;
}

namespace {

std::wstring ExtensionOf(const std::wstring& name) {
  const size_t dot = name.find_last_of(L'.');
  const size_t slash = name.find_last_of(L"\\/");
  // A dot before the last slash belongs to a folder, so parts.v2/bracket has no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
  std::wstring extension = name.substr(dot);
  for (wchar_t& c : extension)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return extension;
}

// The own document formats of the documents stand-in, by extension.
class OwnDocumentTranslator : public FWxTranslator {
 public:
  bool TestFile(const std::wstring& path) override {
    RSeDocumentRecord record;
    return SUCCEEDED(RSeDocumentFile::Read(path, record));
  }
  // Null even for a file that TestFile accepts, so callers of FindByExtension must check for it.
  FWxTranslatorReader* CreateReader(const std::wstring&, int) override { return nullptr; }
  std::vector<std::wstring> Extensions() const override { return {L".zpf", L".zaf", L".zdf", L".zxf"}; }
  bool FileTest(const std::wstring& path, bool& flag, int) override {
    RSeDocumentRecord record;
    if (FAILED(RSeDocumentFile::Read(path, record))) return false;
    flag = record.savedBy > RSeDocumentFile::RunningRelease();
    return true;
  }
  LONG DocumentType(const std::wstring& name, int) override {
    switch (RSeDocumentFile::TypeOfExtension(name)) {
      case 1: return 12290;
      case 2: return 12291;
      case 4: return 12292;
      case 8: return 12293;
      default: return 12289;
    }
  }
};

}  // namespace

FWxTranslator* FWxTransUtilsSupport::FindByExtension(const std::wstring& name) {
  const std::wstring extension = ExtensionOf(name);
  if (extension.empty()) return nullptr;
  for (FWxTranslator* t : Registered()) {
    for (std::wstring listed : t->Extensions()) {
      // Listed extensions go through the same lowercasing as the name, so a listed .STP or *.STP
      // matches part.stp.
      if (ExtensionOf(L"x" + listed) == extension) return t;
    }
  }
  static OwnDocumentTranslator own;
  for (const std::wstring& listed : own.Extensions())
    if (listed == extension) return &own;
  return nullptr;
}

void FWxTransUtilsSupport::Register(FWxTranslator* translator) {
  if (translator) Registered().push_back(translator);
}

void FWxTransUtilsSupport::Unregister(FWxTranslator* translator) { std::erase(Registered(), translator); }

bool FWxOpenFutureCADSupport::IsVersionSupported(const std::wstring& path, bool, bool) const {
  RSeDocumentRecord record;
  if (FAILED(RSeDocumentFile::Read(path.empty() ? m_path : path, record))) return false;
  // With running release 10 and the default of 1, a file saved by 11 passes and one saved by 12
  // does not.
  const int ahead = std::stoi(QzControl::Setting("FWxOpenFutureCADSupport.ReleasesAhead", "1"));
  return record.savedBy <= RSeDocumentFile::RunningRelease() + ahead;
}

FWxOpenFutureCADSupport::FWxAllowFutureFiles::FWxAllowFutureFiles(bool allow) : m_allow(allow) {
  if (m_allow) ++g_allowFutureFiles;
  QzControl::Log("framework", "FWxAllowFutureFiles enter");
}

FWxOpenFutureCADSupport::FWxAllowFutureFiles::~FWxAllowFutureFiles() {
  // A scope built with false added nothing to the count, so it must take nothing off.
  if (m_allow) --g_allowFutureFiles;
  QzControl::Log("framework", "FWxAllowFutureFiles exit");
}

bool FWxOpenFutureCADSupport::FWxAllowFutureFiles::Allowed() { return g_allowFutureFiles > 0; }
