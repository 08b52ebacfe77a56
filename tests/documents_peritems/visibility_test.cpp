// ObjectVisibility: reads ask the document afresh, a change runs exactly one request (one
// composite for a sub-group) through the document routine, and undo restores the old state.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <string>
#include <vector>

#include "fwxscenedoc.h"
#include "ifxexplicitenvr.h"
#include "qztest_peritems.h"
#include "qzcontrol.h"
#include "qzobjectsupport.h"
#include "qztest_byname.h"
#include "rqxeesubgroupvisrequest.h"
#include "rsetxnmgr.h"
#include "ucxworkfeaturevisrequest.h"
#include "amxglobalweldvisrequest.h"

namespace {

using ATL::CComPtr;
using Getter = HRESULT (STDMETHODCALLTYPE ObjectVisibility::*)(VARIANT_BOOL*);
using Setter = HRESULT (STDMETHODCALLTYPE ObjectVisibility::*)(VARIANT_BOOL);

constexpr int kPart = 1;
constexpr int kAssembly = 2;

// Ties a property's late-bound name to its early-bound getter and setter, so one table row can be
// run by either route.
struct Property {
  const wchar_t* name;
  Getter get;
  Setter put;
};

// QZ_PROPERTY(SubGroup1) gives the name L"SubGroup1" with get_SubGroup1 and put_SubGroup1.
// Building all three from one token keeps the name and the methods from drifting apart.
#define QZ_PROPERTY(name) Property{L## #name, &ObjectVisibility::get_##name, &ObjectVisibility::put_##name}

class Visibility : public QzPerItemsTest::PerItemsFixture {
 public:
  CComPtr<ObjectVisibility> VisibilityOf(Document* document) {
    CComPtr<ObjectVisibility> visibility;
    EXPECT_EQ(S_OK, document->get_ObjectVisibility(&visibility));
    return visibility;
  }
  // Sets a state up through the document routine, outside what the test counts.
  void Run(FWxSceneDoc* scene, FWxChangeRequest* request) {
    ASSERT_EQ(S_OK, scene->ProcessChangeRequest(*request, true, false, false, false, nullptr));
    request->Release();
    TakeRequestRuns();
    TakeRequestLog();
  }
  // Hides the work feature types whose bits are set in flags and leaves the other bits as they
  // are.
  void HideWorkFeatures(FWxSceneDoc* scene, ULONG flags) {
    Run(scene, new UCxWorkFeatureVisRequest(flags, false, nullptr));
  }
  // Sub-group setters fail outside an explicit environment, so tests that change sub-groups call
  // this first. The environment must already exist for the scene, since it is looked up and not
  // created.
  static void EnterEnvironment(FWxSceneDoc* scene) {
    IFxExplicitEnvr* environment = IFxExplicitEnvr::Find(scene, UTxGuidForIFxExplicitEnvr);
    ASSERT_NE(nullptr, environment);
    environment->SetInExplicitEnvironment(true);
  }
  // The value is set to 7 first, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). A
  // getter that returns S_OK without writing its result is then caught by the comparison that
  // follows.
  static HRESULT Read(ObjectVisibility* visibility, const Property& property, VARIANT_BOOL* value) {
    *value = 7;
    return (visibility->*property.get)(value);
  }
};

TEST_F(Visibility, SettersByTable) {
  // One row is one put on a fresh document: the state before it, the value, the expected result,
  // the requests it may cause, and what the getter reads afterwards. A row that expects E_FAIL has
  // an empty request list, because a refused put must not reach the document.
  struct Row {
    const char* name;
    int documentType;
    std::function<void(Visibility&, FWxSceneDoc*)> setup;
    Property property;
    bool byName;
    VARIANT_BOOL value;
    HRESULT result;
    std::vector<std::string> requests;  // the request log of the change
    VARIANT_BOOL after;
  };
  const auto nothing = [](Visibility&, FWxSceneDoc*) {};
  // 7743 is 0x1E3F, and without bit 4 it is 0x1E3B. Hiding those bits leaves flag 4 as the one
  // member of the group that still shows.
  const auto onlyFlag4 = [](Visibility& t, FWxSceneDoc* scene) { t.HideWorkFeatures(scene, 7743 & ~4u); };
  const auto weld2Hidden = [](Visibility& t, FWxSceneDoc* scene) { t.Run(scene, new AMxGlobalWeldVisRequest(2, false)); };
  const auto environment = [](Visibility&, FWxSceneDoc* scene) { EnterEnvironment(scene); };
  // Two collectors in sub-group 1, one of them hidden, give the mixed state. It reads as visible,
  // so setting it visible is no change, while hiding it sends a request for both collectors.
  const auto twoCollectorsOneHidden = [](Visibility& t, FWxSceneDoc* scene) {
    EnterEnvironment(scene);
    EExContent::AddCollector(scene, 1);
    EExCollector* hidden = EExContent::AddCollector(scene, 1);
    t.Run(scene, new RQxEESubGroupVisRequest(hidden, 1, false));
  };
  const auto lightweight = [](Visibility&, FWxSceneDoc* scene) { scene->SetLWResolvedState(true); };
  // A group counts as visible as soon as one of its types shows, and hiding it names just the
  // types that still show: 0x4 after onlyFlag4, the full 0x1E3F from a fresh document. The value 1
  // differs from VARIANT_TRUE, yet it counts as visible and matches the current state. Weld 1
  // can't be hidden while weld 2 is hidden: that put returns S_OK, sends nothing and still reads
  // visible. An empty sub-group also keeps reading visible, since its composite has nothing to
  // hide.
  const std::vector<Row> rows = {
      {"group true while flag 4 alone shows: nothing", kPart, onlyFlag4, QZ_PROPERTY(WorkFeatureTypes7743), false,
       VARIANT_TRUE, S_OK, {}, VARIANT_TRUE},
      {"group false hides flag 4 only", kPart, onlyFlag4, QZ_PROPERTY(WorkFeatureTypes7743), true, VARIANT_FALSE, S_OK,
       {"WorkFeatureVis 0x4 hide"}, VARIANT_FALSE},
      {"whole group hidden and shown", kPart, nothing, QZ_PROPERTY(WorkFeatureTypes7743), false, VARIANT_FALSE, S_OK,
       {"WorkFeatureVis 0x1E3F hide"}, VARIANT_FALSE},
      {"same value runs nothing", kPart, nothing, QZ_PROPERTY(WorkFeatureType256), false, VARIANT_TRUE, S_OK, {},
       VARIANT_TRUE},
      {"any non-zero value is visible", kPart, nothing, QZ_PROPERTY(WorkFeatureType256), false, 1, S_OK, {},
       VARIANT_TRUE},
      {"work feature hidden by name", kPart, nothing, QZ_PROPERTY(WorkFeatureType64), true, VARIANT_FALSE, S_OK,
       {"WorkFeatureVis 0x40 hide"}, VARIANT_FALSE},
      {"assembly work feature on a part", kPart, nothing, QZ_PROPERTY(WorkFeatureType32768), false, VARIANT_FALSE,
       E_FAIL, {}, VARIANT_FALSE},
      {"assembly work feature on an assembly", kAssembly, nothing, QZ_PROPERTY(WorkFeatureType32768), false,
       VARIANT_FALSE, S_OK, {"WorkFeatureVis 0x8000 hide"}, VARIANT_FALSE},
      {"weld 2 on a part", kPart, nothing, QZ_PROPERTY(GlobalWeldType2), false, VARIANT_FALSE, E_FAIL, {},
       VARIANT_FALSE},
      {"weld 1 on a part", kPart, nothing, QZ_PROPERTY(GlobalWeldType1), false, VARIANT_TRUE, E_FAIL, {},
       VARIANT_FALSE},
      {"weld 2 hidden by name", kAssembly, nothing, QZ_PROPERTY(GlobalWeldType2), true, VARIANT_FALSE, S_OK,
       {"GlobalWeldVis 2 hide"}, VARIANT_FALSE},
      {"weld 1 while weld 2 is hidden", kAssembly, weld2Hidden, QZ_PROPERTY(GlobalWeldType1), false, VARIANT_FALSE,
       S_OK, {}, VARIANT_TRUE},
      {"weld 1 while weld 2 shows", kAssembly, nothing, QZ_PROPERTY(GlobalWeldType1), false, VARIANT_FALSE, S_OK,
       {"GlobalWeldVis 1 hide"}, VARIANT_FALSE},
      {"sub-group outside an environment", kPart, nothing, QZ_PROPERTY(SubGroup1), false, VARIANT_FALSE, E_FAIL, {},
       VARIANT_FALSE},
      {"sub-group of an assembly in an environment", kAssembly, environment, QZ_PROPERTY(SubGroup1), false,
       VARIANT_FALSE, E_FAIL, {}, VARIANT_FALSE},
      {"partly visible sub-group set visible: nothing", kPart, twoCollectorsOneHidden, QZ_PROPERTY(SubGroup1), false,
       VARIANT_TRUE, S_OK, {}, VARIANT_TRUE},
      {"partly visible sub-group hidden in one composite", kPart, twoCollectorsOneHidden, QZ_PROPERTY(SubGroup1), true,
       VARIANT_FALSE, S_OK, {"Composite 2", "SubGroupVis 1 show-or-hide", "SubGroupVis 1 show-or-hide"},
       VARIANT_FALSE},
      {"empty sub-group still runs its empty composite", kPart, environment, QZ_PROPERTY(SubGroup32), false,
       VARIANT_FALSE, S_OK, {"Composite 0"}, VARIANT_TRUE},
      {"lightweight document prepared, then changed", kPart, lightweight, QZ_PROPERTY(WorkFeatureType8), false,
       VARIANT_FALSE, S_OK, {"PrepareForEdit", "WorkFeatureVis 0x8 hide"}, VARIANT_FALSE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Document* document = NewDocument(row.documentType);
    // Documents pile up over the rows, and the newest scene is the last one, so the index is
    // worked out again for each row.
    FWxSceneDoc* scene = Scene(Size() - 1);
    row.setup(*this, scene);
    CComPtr<ObjectVisibility> visibility = VisibilityOf(document);
    // The late-bound route passes a Boolean variant, which turns any non-zero value into
    // VARIANT_TRUE. The row with the raw value 1 therefore has to use the setter directly, or the
    // 1 would be lost on the way.
    const HRESULT hr = row.byName ? QzTest::ByName(visibility, row.property.name, DISPATCH_PROPERTYPUT,
                                                   {ATL::CComVariant(row.value != VARIANT_FALSE)})
                                  : (visibility->*row.property.put)(row.value);
    EXPECT_EQ(row.result, hr);
    std::vector<std::string> log = TakeRequestLog();
    // The end of a sub-group entry differs between collectors, so entries that begin with
    // "SubGroupVis 1 " are folded into one fixed text. The sub-group number, the number of entries
    // and their order are still compared.
    for (std::string& entry : log)
      if (entry.rfind("SubGroupVis 1 ", 0) == 0) entry = "SubGroupVis 1 show-or-hide";
    EXPECT_EQ(row.requests, log);
    // One run of the routine for any change, with the visibility object's flags.
    const std::vector<std::string> runs = TakeRequestRuns();
    // Preparing a lightweight document adds a line to the request log but is not a run of the
    // routine. That row therefore has two log entries and one run, and a row without requests has
    // no run at all.
    if (row.requests.empty() || row.requests.front() == "PrepareForEdit") {
      EXPECT_EQ(row.requests.empty() ? 0u : 1u, runs.size());
    } else {
      // A composite counts as one run however many requests it carries: the mixed sub-group logs
      // three entries, the composite and its two children, for a single run.
      ASSERT_EQ(1u, runs.size());
      EXPECT_NE(std::string::npos, runs[0].find(" 1000"));
    }
    VARIANT_BOOL after = 7;
    // The read succeeds even in rows where the put failed. A property that doesn't apply to the
    // document reads as false and reports no error.
    EXPECT_EQ(S_OK, Read(visibility, row.property, &after));
    EXPECT_EQ(row.after, after);
    // Holds for every row: the lightweight one was resolved by its preparation, and the others
    // were not lightweight to begin with.
    EXPECT_FALSE(scene->IsLWResolvedState());
  }
}

TEST_F(Visibility, GroupChangeLeavesOtherTypesAlone) {
  NewDocument();
  // Flag 4 is left as the one visible type of the group, so the put below has a single type to
  // hide and must not disturb anything else.
  HideWorkFeatures(Scene(), 7743 & ~4u);
  CComPtr<ObjectVisibility> visibility = VisibilityOf(Doc());
  ASSERT_EQ(S_OK, visibility->put_WorkFeatureTypes7743(VARIANT_FALSE));
  EXPECT_EQ(0u, UCxWorkFeatureVisRequest::GetVisibleFlags(7743, Scene()));
  // 256, 64 and 128 together are 0x1C0, which shares no bit with 0x1E3F. These types lie outside
  // the group and have to stay visible.
  EXPECT_EQ(256u | 64u | 128u, UCxWorkFeatureVisRequest::GetVisibleFlags(256 | 64 | 128, Scene()));
}

TEST_F(Visibility, FailuresChangeNothing) {
  // point names the place where the next pass is made to fail, and code is what it fails with.
  // runs tells a change refused before the routine from one refused inside it: the refused request
  // still counts as one run.
  struct Row {
    const char* name;
    const char* point;
    int32_t code;
    bool lightweight;
    VARIANT_BOOL value;  // put to WorkFeatureType16
    HRESULT result;
    size_t runs;
  };
  // The caller gets E_FAIL in each case, even where the inner failure was E_ACCESSDENIED, so the
  // inner code is not passed on.
  const Row rows[] = {
      // The preparation runs before the comparison, so even a set to the current value fails.
      {"failed preparation", "IFxAssemblyUtil.PrepareForEdit", 0, true, VARIANT_TRUE, E_FAIL, 0},
      {"no assembly utility", "RSe::StaticInterfaceSet.Find", 0, true, VARIANT_FALSE, E_FAIL, 0},
      {"refused request", "UCxWorkFeatureVisRequest.ValidateInputs", E_ACCESSDENIED, false, VARIANT_FALSE, E_FAIL, 1},
      {"no scene document", "CQzApiDocument.GetSceneDoc", E_FAIL, false, VARIANT_FALSE, E_FAIL, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Document* document = NewDocument();
    FWxSceneDoc* scene = Scene(Size() - 1);
    scene->SetLWResolvedState(row.lightweight);
    CComPtr<ObjectVisibility> visibility = VisibilityOf(document);
    // The fault is set after the visibility object has been fetched, so the put is the call that
    // meets it.
    QzControl::FailNext(row.point, 1, row.code);
    EXPECT_EQ(row.result, visibility->put_WorkFeatureType16(row.value));
    // Faults are cleared before the checks, because the checks and the next row go through the
    // same framework and could otherwise run into one that is left over.
    QzControl::ResetFaults();
    EXPECT_EQ(row.runs, TakeRequestRuns().size());
    // A failed preparation must leave the document lightweight. If it were marked as resolved, the
    // next change would skip the preparation it still needs.
    EXPECT_EQ(row.lightweight, scene->IsLWResolvedState());
    EXPECT_TRUE(UCxWorkFeatureVisRequest::IsVisible(16, scene));
  }
}

TEST_F(Visibility, GettersByDocumentAndState) {
  Document* part = NewDocument(kPart);
  Document* assembly = NewDocument(kAssembly);
  CComPtr<ObjectVisibility> onPart = VisibilityOf(part);
  CComPtr<ObjectVisibility> onAssembly = VisibilityOf(assembly);
  VARIANT_BOOL value = 7;
  // Assembly-only properties read false on a part; sub-groups read false outside an environment.
  for (const Property& property : {QZ_PROPERTY(WorkFeatureType32768), QZ_PROPERTY(GlobalWeldType2),
                                   QZ_PROPERTY(GlobalWeldType1), QZ_PROPERTY(SubGroup4)}) {
    // Not applicable is told apart from an error here: the call returns S_OK and writes false,
    // where the matching put would return E_FAIL.
    EXPECT_EQ(S_OK, Read(onPart, property, &value));
    EXPECT_EQ(VARIANT_FALSE, value);
  }
  EXPECT_EQ(S_OK, onAssembly->get_GlobalWeldType2(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
  EXPECT_EQ(E_INVALIDARG, onPart->get_WorkFeatureType1(nullptr));
  EXPECT_EQ(E_INVALIDARG, onPart->get_SubGroup1(nullptr));

  // Sub-group states: 0 and 2 read visible, 1 hidden, anything else E_INVALIDARG (out untouched).
  EnterEnvironment(Scene(0));
  // Two collectors make all three states reachable. With both shown the sub-group reads true, with
  // the first hidden it is mixed and still reads true, and with the second hidden as well it reads
  // false.
  EExCollector* first = EExContent::AddCollector(Scene(0), 2);
  EExCollector* second = EExContent::AddCollector(Scene(0), 2);
  EXPECT_EQ(S_OK, onPart->get_SubGroup2(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
  Run(Scene(0), new RQxEESubGroupVisRequest(first, 2, false));
  EXPECT_EQ(S_OK, onPart->get_SubGroup2(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
  Run(Scene(0), new RQxEESubGroupVisRequest(second, 2, false));
  EXPECT_EQ(S_OK, onPart->get_SubGroup2(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  QzControl::FailNext("RQxEESubGroupVisRequest.GetVisibilityState", 1, 3);
  // The 7 must still be there after the failed read, which shows that the out value is left alone
  // when the state is not one of the known ones.
  value = 7;
  EXPECT_EQ(E_INVALIDARG, onPart->get_SubGroup2(&value));
  EXPECT_EQ(7, value);
  // The first fault was used up by the read above, so it has to be set again for the put, which
  // asks for the state before it decides whether to change anything.
  QzControl::FailNext("RQxEESubGroupVisRequest.GetVisibilityState", 1, 3);
  EXPECT_EQ(S_OK, onPart->put_SubGroup2(VARIANT_TRUE));  // state 3 is not "hidden": already as wanted
  EXPECT_TRUE(TakeRequestRuns().empty());

  // Without a scene document: E_FAIL where one is needed.
  DestroyScene(0);
  // Work features are read from the scene document, so both directions fail without one. A
  // sub-group falls back to its answer for "no environment", S_OK and false, although this part
  // was in an environment before its scene went.
  EXPECT_EQ(E_FAIL, onPart->get_WorkFeatureType1(&value));
  EXPECT_EQ(E_FAIL, onPart->put_WorkFeatureType1(VARIANT_FALSE));
  EXPECT_EQ(S_OK, onPart->get_SubGroup2(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
}

TEST_F(Visibility, UndoRestoresTheOldState) {
  NewDocument(kPart);
  NewDocument(kAssembly);
  // Without the environment the sub-group step would fail with E_FAIL at its put. The two
  // collectors added next give its composite two children, which one undo has to bring back
  // together.
  EnterEnvironment(Scene(0));
  EExContent::AddCollector(Scene(0), 4);
  EExContent::AddCollector(Scene(0), 4);
  CComPtr<ObjectVisibility> part = VisibilityOf(Doc(0));
  CComPtr<ObjectVisibility> assembly = VisibilityOf(Doc(1));
  // The visibility pointer is borrowed from the smart pointers declared above, which outlive the
  // steps.
  struct Step {
    const char* name;
    ObjectVisibility* visibility;
    Property property;
  };
  // Each step ends with its change redone, so the next one starts from there. When the group is
  // hidden, type 2 is hidden already and the request covers the other types. Undoing that request
  // leaves type 2 hidden, and the group reads visible again because the others show.
  const Step steps[] = {
      {"work feature", part, QZ_PROPERTY(WorkFeatureType2)},
      {"group", part, QZ_PROPERTY(WorkFeatureTypes7743)},
      {"sub-group composite", part, QZ_PROPERTY(SubGroup4)},
      {"weld", assembly, QZ_PROPERTY(GlobalWeldType2)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    VARIANT_BOOL value = 7;
    ASSERT_EQ(S_OK, (step.visibility->*step.property.put)(VARIANT_FALSE));
    EXPECT_EQ(S_OK, Read(step.visibility, step.property, &value));
    EXPECT_EQ(VARIANT_FALSE, value);
    ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
    EXPECT_EQ(S_OK, Read(step.visibility, step.property, &value));
    EXPECT_EQ(VARIANT_TRUE, value);
    // Redo right after undo shows that the undone change was kept and can be applied again,
    // leaving the value hidden as it was after the put.
    ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
    EXPECT_EQ(S_OK, Read(step.visibility, step.property, &value));
    EXPECT_EQ(VARIANT_FALSE, value);
  }
}

TEST_F(Visibility, IdentityParentAndKeepAlive) {
  CComPtr<Document> document = NewDocument();
  CComPtr<ObjectVisibility> visibility = VisibilityOf(document);
  CComPtr<ObjectVisibility> again = VisibilityOf(document);
  EXPECT_EQ(visibility.p, again.p);  // held by the document
  // The extra reference goes now, because the end of the test depends on knowing who still holds
  // the visibility object.
  again.Release();

  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, visibility->get_Type(&type));
  EXPECT_EQ(0x03018600, type);
  CComPtr<IUnknown> support;
  // The sub type object does answer this interface, the visibility object does not, so callers
  // can't rely on it for every object a document hands out.
  EXPECT_EQ(E_NOINTERFACE, visibility->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  CComPtr<Document> parent;
  ASSERT_EQ(S_OK, visibility->get_Parent(&parent));
  EXPECT_EQ(document.p, parent.p);
  parent.Release();
  EXPECT_EQ(E_INVALIDARG, visibility->get_Parent(nullptr));

  // The client's hold on the visibility object keeps the document; the fixture's and this test's
  // document references go first.
  ATL::CComVariant byName;
  ASSERT_EQ(S_OK, QzTest::ByName(document, L"ObjectVisibility", DISPATCH_PROPERTYGET, {}, &byName));
  // The late-bound property has to give the same object as the typed getter, not a second one over
  // the same document. The variant is cleared straight after, since its reference would spoil the
  // lifetime check below.
  EXPECT_EQ(static_cast<IUnknown*>(visibility.p), byName.pdispVal);
  byName.Clear();
  document.Release();
  ReleaseDocuments();
  // At this point the visibility object is the one remaining client reference. Reaching the parent
  // and reading a value through it shows that the document still works and was not merely left in
  // memory.
  ASSERT_EQ(S_OK, visibility->get_Parent(&parent));
  VARIANT_BOOL value = 7;
  EXPECT_EQ(S_OK, visibility->get_WorkFeatureType4(&value));
  // The parent reference is released first, so that the visibility object is the last to go and
  // takes the document with it.
  parent.Release();
  visibility.Release();  // the last: the document and its visibility object go (live counters)
}

TEST_F(Visibility, FactoryRow) {
  NewDocument();
  CComPtr<_IQzTalmarisDocumentSupport> support;
  ASSERT_EQ(S_OK, Doc()->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
  // Starts as a non-null dummy, so the null check after the refused interface proves that the
  // factory cleared it.
  void* made = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_INVALIDARG, factory_->CreateObjectVisibility(nullptr, IID_ObjectVisibility, &made));
  EXPECT_EQ(E_INVALIDARG, factory_->CreateObjectVisibility(support, IID_ObjectVisibility, nullptr));
  // A refused interface destroys the new object (the live counters see it).
  EXPECT_EQ(E_NOINTERFACE, factory_->CreateObjectVisibility(support, IID__IQzObjectSupport, &made));
  EXPECT_EQ(nullptr, made);
  ASSERT_EQ(S_OK, factory_->CreateObjectVisibility(support, IID_IDispatch, &made));
  CComPtr<ObjectVisibility> visibility;
  // The factory returned a raw pointer with one reference. The query adds a second for the smart
  // pointer, and the Release below gives back the first, leaving the smart pointer as the only
  // owner here.
  ASSERT_EQ(S_OK, static_cast<IDispatch*>(made)->QueryInterface(IID_ObjectVisibility,
                                                                reinterpret_cast<void**>(&visibility)));
  static_cast<IDispatch*>(made)->Release();
  VARIANT_BOOL value = 7;
  EXPECT_EQ(S_OK, visibility->get_WorkFeatureType512(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
}

}  // namespace
