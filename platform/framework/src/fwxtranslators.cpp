#include "fwxtranslators.h"

#include <algorithm>
#include <vector>

#include "qzcontrol.h"
#include "rsedocumentfile.h"

namespace {

int g_allowFutureFiles = 0;

std::vector<FWxTranslator*>& Registered() {
  static auto* translators = new std::vector<FWxTranslator*>;
  return *translators;
}

class NewerReleaseReader : public FWxTranslatorReader {
 public:
  explicit NewerReleaseReader(RSeDocumentRecord record) : m_record(std::move(record)) {}
  bool Save(const std::wstring& path, bool) override {
    RSeDocumentRecord saved = m_record;
    saved.savedBy = RSeDocumentFile::RunningRelease();
    return SUCCEEDED(RSeDocumentFile::Write(path, saved));
  }

 private:
  RSeDocumentRecord m_record;
};

class NewerReleaseTranslator : public FWxTranslator {
 public:
  bool TestFile(const std::wstring& path) override {
    RSeDocumentRecord record;
    return FWxOpenFutureCADSupport::FWxAllowFutureFiles::Allowed() && SUCCEEDED(RSeDocumentFile::Read(path, record)) &&
           record.savedBy > RSeDocumentFile::RunningRelease();
  }
  FWxTranslatorReader* CreateReader(const std::wstring& path, int) override {
    RSeDocumentRecord record;
    if (!TestFile(path) || FAILED(RSeDocumentFile::Read(path, record))) return nullptr;
    return new NewerReleaseReader(std::move(record));
  }
};

}  // namespace

FWxTranslator* FWxTransUtilsSupport::Find(const std::wstring& path) {
  for (FWxTranslator* t : Registered())
    if (t->TestFile(path)) return t;
  static NewerReleaseTranslator builtIn;
  return builtIn.TestFile(path) ? &builtIn : nullptr;
}

void FWxTransUtilsSupport::Register(FWxTranslator* translator) {
  if (translator) Registered().push_back(translator);
}

void FWxTransUtilsSupport::Unregister(FWxTranslator* translator) { std::erase(Registered(), translator); }

bool FWxOpenFutureCADSupport::IsVersionSupported(const std::wstring& path, bool, bool) const {
  RSeDocumentRecord record;
  if (FAILED(RSeDocumentFile::Read(path.empty() ? m_path : path, record))) return false;
  const int ahead = std::stoi(QzControl::Setting("FWxOpenFutureCADSupport.ReleasesAhead", "1"));
  return record.savedBy <= RSeDocumentFile::RunningRelease() + ahead;
}

FWxOpenFutureCADSupport::FWxAllowFutureFiles::FWxAllowFutureFiles(bool allow) : m_allow(allow) {
  if (m_allow) ++g_allowFutureFiles;
  QzControl::Log("framework", "FWxAllowFutureFiles enter");
}

FWxOpenFutureCADSupport::FWxAllowFutureFiles::~FWxAllowFutureFiles() {
  if (m_allow) --g_allowFutureFiles;
  QzControl::Log("framework", "FWxAllowFutureFiles exit");
}

bool FWxOpenFutureCADSupport::FWxAllowFutureFiles::Allowed() { return g_allowFutureFiles > 0; }
