// The flat-pattern utility's stand-in: the documents that show their flat pattern, forgotten as
// each is destroyed, and each document's deferred-update state, a value of its database (so a
// request's transaction records the change, and undo and redo move it), which the document
// manager's open loads. The open's use of this file is also what links it, and with it the
// utility's registration, into a static build of the framework.
#include <new>
#include <set>
#include <string>

#include "fwxchangerequest.h"
#include "fwxdocmanager.h"
#include "fwxopenfileoptions.h"
#include "fwxscenedoc.h"
#include "ifxflatpatternutil.h"
#include "qzcontrol.h"
#include "rsedatabase.h"
#include "smartptr.h"
#include "ufrxrep.h"

namespace {

// A change of the model's state, as the user's own switch makes it: it marks the document modified.
constexpr RSeDBCommandClassificationStates kDeferChange = 0x1;

// Sets the deferred-update state of the document it runs on.
class DeferFPUpdateRequest : public FWxChangeRequest {
 public:
  explicit DeferFPUpdateRequest(bool defer) : FWxChangeRequest(kDeferChange), m_defer(defer) {}

  std::wstring GetRequestIdentityString() const override { return L"DeferFlatPatternUpdate"; }
  UTxResult _Execute(FWxSceneDoc* document) override {
    RSeDatabase* database = document ? document->GetRSeDb() : nullptr;
    if (!database) return UTxResult(static_cast<int32_t>(E_FAIL));
    QzControl::Log("requests", std::string("DeferFlatPatternUpdate ") + (m_defer ? "1" : "0"));
    return database->SetValue(kFWxDeferFPUpdateDatabaseKey, m_defer ? L"1" : L"0");
  }

 private:
  bool m_defer;
};

class FlatPatternUtil : public IFxFlatPatternUtil {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxFlatPatternUtil; }
  void SetFlatPatternActive(const FWxSceneDoc* document, bool active) override {
    static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&Forget), true);
    (void)handlerAdded;
    if (!document) return;
    if (active)
      Active().insert(document);
    else
      Active().erase(document);
  }
  bool IsFlatPatternActive(const FWxSceneDoc* document) const override {
    return document && Active().count(document) != 0;
  }
  bool QueryDeferFPUpdate(RSeDatabase& database) const override {
    return database.GetValue(kFWxDeferFPUpdateDatabaseKey).value_or(L"") == L"1";
  }
  void CreateDeferFPUpdateRequest(SmartPtr<FWxChangeRequest>& request, bool defer) override {
    request.Reset();
    if (QzControl::ShouldFail("IFxFlatPatternUtil::CreateDeferFPUpdateRequest")) return;
    request = SmartPtr<FWxChangeRequest>::Adopt(new (std::nothrow) DeferFPUpdateRequest(defer));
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

// A sheet-metal part's deferred flat-pattern update as the open took it: from the options it was
// opened with (which the open filled from its option or the file), else from its file.
void FWxDocManager::LoadDeferFPUpdate(FWxSceneDoc* document) {
  UFRxRep* rep = document->GetUFRxRep();
  RSeDatabase* database = document->GetRSeDb();
  if (!rep || !database || !rep->Record().sheetMetal) return;
  bool defer = rep->Record().deferFlatPatternUpdate;
  if (const auto* pa = dynamic_cast<const FWxPartAssemblyFileOptions*>(document->OpenedWith().get()))
    defer = pa->GetDeferFPUpdate();
  database->LoadValue(kFWxDeferFPUpdateDatabaseKey, defer ? L"1" : L"0");
}
