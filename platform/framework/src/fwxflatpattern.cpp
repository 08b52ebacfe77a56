// The flat-pattern utility's stand-in: the documents that show their flat pattern, forgotten as
// each is destroyed.
#include <set>

#include "fwxscenedoc.h"
#include "ifxflatpatternutil.h"

namespace {

class FlatPatternUtil : public IFxFlatPatternUtil {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxFlatPatternUtil; }
  bool IsFlatPatternActive(const FWxSceneDoc* document) const override {
    return document && Active().count(document) != 0;
  }
  void SetFlatPatternActive(const FWxSceneDoc* document, bool active) override {
    static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&Forget), true);
    (void)handlerAdded;
    if (!document) return;
    if (active)
      Active().insert(document);
    else
      Active().erase(document);
  }

 private:
  static std::set<const FWxSceneDoc*>& Active() {
    static std::set<const FWxSceneDoc*> active;
    return active;
  }
  static void Forget(FWxSceneDoc* document) { Active().erase(document); }
};

FlatPatternUtil g_flatPatternUtil;
const RSeStaticInterface g_flatPatternUtilRecord(&g_flatPatternUtil);

}  // namespace
