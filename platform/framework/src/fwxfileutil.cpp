// The framework's file utility and the scene cache's data, registered while the framework is loaded.
#include <map>
#include <string>

#include "ifxstaticutils.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "utxstaticinterfaceids.h"

namespace {

// Tells whether a file was saved by a newer release than the running one, from the savedBy value
// in its record. A false return means that the record could not be read, and newer is then left
// untouched.
class FileUtil : public IFxFileUtil {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxFileUtil; }
  bool GetNewerVersionInfo(const std::wstring& path, bool& newer) override {
    RSeDocumentRecord record;
    if (FAILED(RSeDocumentFile::Read(path, record))) return false;
    newer = record.savedBy > RSeDocumentFile::RunningRelease();
    return true;
  }
};

FileUtil g_fileUtil;
// Has to follow g_fileUtil: globals of one file are constructed from top to bottom, so the utility
// exists before its address is registered.
RSeStaticInterface g_fileUtilRecord(&g_fileUtil);

std::map<std::wstring, FWxSceneCache::Entry>& Cache() {
  static auto* cache = new std::map<std::wstring, FWxSceneCache::Entry>;
  return *cache;
}

}  // namespace

void FWxSceneCache::Record(const std::wstring& path, unsigned long long writeTime, int referencedDocuments) {
  // A second record for a path replaces the first. Paths are compared character by character, so a
  // difference in case makes a separate entry.
  Cache()[path] = Entry{writeTime, referencedDocuments};
  QzControl::Log("framework", "cache " + QzText::ToUtf8(path) + " " + std::to_string(referencedDocuments));
}

bool FWxSceneCache::Lookup(const std::wstring& path, Entry& entry) {
  auto it = Cache().find(path);
  if (it == Cache().end()) return false;
  entry = it->second;
  return true;
}

void FWxSceneCache::Clear() { Cache().clear(); }
