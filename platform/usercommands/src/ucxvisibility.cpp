// The visibility requests of work features, environment sub-groups and global welds, the
// document content they read (collectors, the explicit environment), and the assembly utility.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "amxglobalweldvisrequest.h"
#include "fwx.h"
#include "fwxscenedoc.h"
#include "ifxassemblyutil.h"
#include "ifxdocument.h"
#include "ifxexplicitenvr.h"
#include "qzcontrol.h"
#include "ucxrefusal.h"
#include "qztext.h"
#include "rqxeesubgroupvisrequest.h"
#include "rsedatabase.h"
#include "ucxworkfeaturevisrequest.h"

namespace {

// Visibility values are never dirtying: 4 is the classification of view-only changes.
constexpr RSeDBCommandClassificationStates kViewChange = 0x4;

// One stored number holds the visibility of all work feature kinds, one bit per flag, with a set
// bit meaning shown.
constexpr wchar_t kWorkFeaturesKey[] = L"Visibility.WorkFeatures";

CRuntimeClass g_classWorkFeature = {"UCxWorkFeatureVisRequest", sizeof(UCxWorkFeatureVisRequest), 0xFFFF, nullptr,
                                    &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classSubGroup = {"RQxEESubGroupVisRequest", sizeof(RQxEESubGroupVisRequest), 0xFFFF, nullptr,
                                 &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classWeld = {"AMxGlobalWeldVisRequest", sizeof(AMxGlobalWeldVisRequest), 0xFFFF, nullptr,
                             &FWxChangeRequest::GetThisClass, nullptr};
CRuntimeClass g_classComposite = {"AGxCompositeReq", sizeof(AGxCompositeReq), 0xFFFF, nullptr,
                                  &FWxCompositChangeRequest::GetThisClass, nullptr};

// Used only for log text: 255 becomes "0xFF", without leading zeros.
std::string Hex(ULONG value) {
  char text[16];
  snprintf(text, sizeof(text), "0x%lX", static_cast<unsigned long>(value));
  return text;
}

// A stored unsigned number; fallback when absent or not a number.
ULONG ReadNumber(const FWxSceneDoc* document, const std::wstring& key, ULONG fallback) {
  RSeDatabase* database = document ? document->GetRSeDb() : nullptr;
  if (!database) return fallback;
  const std::optional<std::wstring> value = database->GetValue(key);
  if (!value || value->empty()) return fallback;
  wchar_t* end = nullptr;
  // The whole text must be a decimal number. For "12" the parse stops at the terminator and gives
  // 12; for "12x" it stops at the x, so the fallback is returned instead of a partial value.
  const unsigned long number = wcstoul(value->c_str(), &end, 10);
  return *end ? fallback : static_cast<ULONG>(number);
}

// Writes plain decimal text, the form ReadNumber parses. Without a document or database it fails,
// whereas ReadNumber quietly answers its fallback.
UTxResult WriteNumber(FWxSceneDoc* document, const std::wstring& key, ULONG value) {
  RSeDatabase* database = document ? document->GetRSeDb() : nullptr;
  if (!database) return UTxResult(E_FAIL);
  return database->SetValue(key, std::to_wstring(value));
}

// Keys are built from the number, so collector 7 is stored under "Visibility.Collector.7". Readers
// and writers must both go through these helpers to meet at the same entry.
std::wstring CollectorKey(ULONG id) { return L"Visibility.Collector." + std::to_wstring(id); }
std::wstring WeldKey(int type) { return L"Visibility.Weld." + std::to_wstring(type); }

// The content of one scene document: its collectors by kind and its explicit environment.
class ExplicitEnvr : public IFxExplicitEnvr {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxExplicitEnvr; }
  bool IsInExplicitEnvironment() const override { return m_in; }
  void SetInExplicitEnvironment(bool in) override { m_in = in; }

 private:
  bool m_in = false;
};

// Collectors are held by unique_ptr so that their addresses stay the same when a list grows;
// callers keep plain pointers to them.
struct Content {
  std::map<int, std::vector<std::unique_ptr<EExCollector>>> collectors;
  ExplicitEnvr environment;
};

// The map is allocated once and never deleted, so it can still be used by code that runs while
// static objects are being destroyed at exit.
std::map<const FWxSceneDoc*, Content>& Contents() {
  static auto* contents = new std::map<const FWxSceneDoc*, Content>;
  return *contents;
}

// Runs when a document is destroyed. It frees the document's collectors and environment, so
// pointers handed out for them end here. Erasing a document that has no entry does nothing.
void ForgetDocument(FWxSceneDoc* document) { Contents().erase(document); }

Content& ContentOf(const FWxSceneDoc* document) {
  // The static initializer registers the destroy handler once, on the first call, before any
  // content exists. The comma expression only gives the static a value to hold.
  static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&ForgetDocument), true);
  (void)handlerAdded;
  // Makes an empty entry on first use. References to map entries stay valid while other documents
  // are added.
  return Contents()[document];
}

// The assembly library's utility, registered while this library is loaded.
class AssemblyUtil : public IFxAssemblyUtil {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxAssemblyUtil; }
  // On a null document or an armed fault it returns false before the resolved state is changed;
  // otherwise it clears that state and reports success.
  bool PrepareForEdit(FWxSceneDoc* document) override {
    if (!document || QzControl::ShouldFail("IFxAssemblyUtil.PrepareForEdit")) return false;
    document->SetLWResolvedState(false);
    QzControl::Log("requests", "PrepareForEdit");
    return true;
  }
};

AssemblyUtil g_assemblyUtil;
// Must stay below g_assemblyUtil: objects in one source file are built in order and destroyed in
// reverse, so the registered object exists for the whole life of its record.
const RSeStaticInterface g_assemblyUtilRecord(&g_assemblyUtil);

}  // namespace

// Work features.

UCxWorkFeatureVisRequest::UCxWorkFeatureVisRequest(ULONG flags, bool show, FWxDesignView* designView)
    : FWxChangeRequest(kViewChange), m_flags(flags), m_show(show), m_designView(designView) {}

// All the bits asked for must be shown. With 0x6 asked and only 0x2 visible, the masked value 0x2
// differs from 0x6 and the answer is false. The zero test is needed because 0 would otherwise
// match itself.
bool UCxWorkFeatureVisRequest::IsVisible(ULONG flag, const FWxSceneDoc* document) {
  return flag != 0 && GetVisibleFlags(flag, document) == flag;
}

// A document without a database shows nothing, while a database with no stored value shows
// everything, as the fallback has all 32 bits set.
ULONG UCxWorkFeatureVisRequest::GetVisibleFlags(ULONG flags, const FWxSceneDoc* document) {
  if (!document || !document->GetRSeDb()) return 0;
  return ReadNumber(document, kWorkFeaturesKey, 0xFFFFFFFFu) & flags;
}

CRuntimeClass* UCxWorkFeatureVisRequest::GetThisClass() { return &g_classWorkFeature; }
CRuntimeClass* UCxWorkFeatureVisRequest::GetRuntimeClass() const { return GetThisClass(); }
std::wstring UCxWorkFeatureVisRequest::GetRequestIdentityString() const { return L"Work Feature Visibility"; }
UTxResult UCxWorkFeatureVisRequest::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("UCxWorkFeatureVisRequest"); }

UTxResult UCxWorkFeatureVisRequest::_Execute(FWxSceneDoc* document) {
  QzControl::Log("requests", "WorkFeatureVis " + Hex(m_flags) + (m_show ? " show" : " hide"));
  const ULONG visible = ReadNumber(document, kWorkFeaturesKey, 0xFFFFFFFFu);
  // Only the bits in m_flags change. Hiding 0x4 when nothing is stored yet turns 0xFFFFFFFF into
  // 0xFFFFFFFB, so the other kinds stay visible.
  return WriteNumber(document, kWorkFeaturesKey, m_show ? (visible | m_flags) : (visible & ~m_flags));
}

// Sub-groups.

bool EExCollector::IsHidden() const { return ReadNumber(m_document, CollectorKey(m_id), 0) != 0; }

// Ids come from one counter shared by all documents and kinds, so no two collectors of a run get
// the same storage key. The content keeps ownership; the returned pointer lasts until the document
// is destroyed.
EExCollector* EExContent::AddCollector(FWxSceneDoc* document, int kind) {
  static ULONG nextId = 1;
  if (!document) return nullptr;
  auto& list = ContentOf(document).collectors[kind];
  list.push_back(std::make_unique<EExCollector>(document, kind, nextId++));
  return list.back().get();
}

std::vector<EExCollector*> EExContent::Collectors(const FWxSceneDoc* document, int kind) {
  std::vector<EExCollector*> found;
  // Uses find rather than ContentOf, so a mere query doesn't create an entry for the document.
  auto it = Contents().find(document);
  if (it == Contents().end()) return found;
  auto list = it->second.collectors.find(kind);
  if (list == it->second.collectors.end()) return found;
  for (const auto& collector : list->second) found.push_back(collector.get());
  return found;
}

RQxEESubGroupVisRequest::RQxEESubGroupVisRequest(EExCollector* collector, int kind, bool visible)
    : FWxChangeRequest(kViewChange), m_collector(collector), m_kind(kind), m_visible(visible) {}

// Answers 0 when no collector is hidden, 1 when all are and 2 for a mixture: with three
// collectors, one hidden gives 2 and three hidden give 1. An empty list gives 0. The collectors
// are filled in before the fault point, so the caller has them even with a forced answer.
int RQxEESubGroupVisRequest::GetVisibilityState(int kind, std::vector<EExCollector*>& collectors,
                                                const FWxSceneDoc* document) {
  collectors = EExContent::Collectors(document, kind);
  int32_t forced = 0;
  if (QzControl::ShouldFail("RQxEESubGroupVisRequest.GetVisibilityState", &forced)) return forced;
  size_t hidden = 0;
  for (const EExCollector* collector : collectors)
    if (collector->IsHidden()) ++hidden;
  if (hidden == 0) return 0;
  return hidden == collectors.size() ? 1 : 2;
}

CRuntimeClass* RQxEESubGroupVisRequest::GetThisClass() { return &g_classSubGroup; }
CRuntimeClass* RQxEESubGroupVisRequest::GetRuntimeClass() const { return GetThisClass(); }
std::wstring RQxEESubGroupVisRequest::GetRequestIdentityString() const { return L"Sub-group Visibility"; }
UTxResult RQxEESubGroupVisRequest::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("RQxEESubGroupVisRequest"); }

UTxResult RQxEESubGroupVisRequest::_Execute(FWxSceneDoc* document) {
  // The key holds only the collector's id, so running the request on another document would write
  // an entry there that none of its collectors owns.
  if (!m_collector || m_collector->Document() != document) return UTxResult(E_INVALIDARG);
  QzControl::Log("requests", "SubGroupVis " + std::to_string(m_kind) + " " + std::to_string(m_collector->Id()) +
                                 (m_visible ? " show" : " hide"));
  // The stored value means hidden, so showing writes 0. That agrees with IsHidden, which reads a
  // missing entry as 0 and so treats a new collector as shown.
  return WriteNumber(document, CollectorKey(m_collector->Id()), m_visible ? 0 : 1);
}

// Global welds and the composite.

AMxGlobalWeldVisRequest::AMxGlobalWeldVisRequest(int weldType, bool visible)
    : FWxChangeRequest(kViewChange), m_weldType(weldType), m_visible(visible) {}

bool AMxGlobalWeldVisRequest::IsVisible(int weldType, const FWxSceneDoc* document) {
  if (!document || !document->GetRSeDb()) return false;
  // Here the stored value means visible, the reverse of the collector entries, so the fallback is
  // 1 and a weld type never written counts as shown.
  return ReadNumber(document, WeldKey(weldType), 1) != 0;
}

CRuntimeClass* AMxGlobalWeldVisRequest::GetThisClass() { return &g_classWeld; }
CRuntimeClass* AMxGlobalWeldVisRequest::GetRuntimeClass() const { return GetThisClass(); }
std::wstring AMxGlobalWeldVisRequest::GetRequestIdentityString() const { return L"Global Weld Visibility"; }
UTxResult AMxGlobalWeldVisRequest::ValidateInputs(FWxSceneDoc*) { return UCxRefusedByFault("AMxGlobalWeldVisRequest"); }

UTxResult AMxGlobalWeldVisRequest::_Execute(FWxSceneDoc* document) {
  QzControl::Log("requests", "GlobalWeldVis " + std::to_string(m_weldType) + (m_visible ? " show" : " hide"));
  // Each weld type has its own entry, so this write leaves the others alone. The log line above is
  // written even when the write fails.
  return WriteNumber(document, WeldKey(m_weldType), m_visible ? 1 : 0);
}

AGxCompositeReq::AGxCompositeReq() : FWxCompositChangeRequest(kViewChange) {}
CRuntimeClass* AGxCompositeReq::GetThisClass() { return &g_classComposite; }
CRuntimeClass* AGxCompositeReq::GetRuntimeClass() const { return GetThisClass(); }

// The explicit environment.

IFxExplicitEnvr* IFxExplicitEnvr::Find(FWxSceneDoc* document, const GUID& iid) {
  if (!document || iid != static_cast<const GUID&>(UTxGuidForIFxExplicitEnvr)) return nullptr;
  // The document's interface set must exist (and answers the framework's fault point).
  if (!FWx::InterfaceSet(document, UTxGuidForIFxDocument)) return nullptr;
  // The environment lives inside the document's content, made here on first use. The caller
  // doesn't own it and must not keep it past the document's destruction.
  return &ContentOf(document).environment;
}
