// IFxCachedSceneUtil over the cache the framework writes when it opens or saves an assembly; a file
// changed on disk since it was cached is not cached.
#include "ifxstaticutils.h"
#include "ufrxrep.h"
#include "utxstaticinterfaceids.h"

namespace {

class CachedSceneUtil : public IFxCachedSceneUtil {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxCachedSceneUtil; }
  bool CanOpenLightweight(const std::wstring& path) override {
    FWxSceneCache::Entry entry;
    return Current(path, entry);
  }
  int GetReferencedDocumentCount(const std::wstring& path) override {
    FWxSceneCache::Entry entry;
    return Current(path, entry) ? entry.referencedDocuments : 0;
  }

 private:
  static bool Current(const std::wstring& path, FWxSceneCache::Entry& entry) {
    return FWxSceneCache::Lookup(path, entry) && entry.writeTime != 0 && entry.writeTime == UFRxRep::FileWriteTime(path);
  }
};

CachedSceneUtil g_cachedSceneUtil;
RSeStaticInterface g_cachedSceneUtilRecord(&g_cachedSceneUtil);

}  // namespace
