// The select set over open documents: which objects Select takes, SelectMultiple all or nothing,
// Remove's strict argument types, what Item hands back for each kind of selection, and Delete in
// one composite request with and without the user-interface counterpart.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "apiobject.h"
#include "fwxchangerequest.h"
#include "ifxflatpatternutil.h"
#include "qzcontrol.h"
#include "qzobjectcollection.h"
#include "qzpartrepid.h"
#include "qzselectset.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "qztest_uipvtfactory.h"
#include "rsetxnmgr.h"
#include "selection_fixture.h"
#include "fwxdocmanager.h"
#include "svxutil.h"
#include "ucxcompositedeleterequest.h"
#include "utxselection.h"

namespace QzSelectionTest {
namespace {

// The fixture opens the documents anew for each test, so a test starts with nothing selected and
// needs no clean-up of its selections.
class SelectSetTest : public SelectionFixture {
 protected:
  CComPtr<SelectSet> SelectSetOf(FWxSceneDoc* scene) {
    CComPtr<SelectSet> set;
    EXPECT_EQ(S_OK, DocumentOf(scene)->get_SelectSet(&set));
    return set;
  }
  static LONG Count(SelectSet* set) {
    // Starts at -1 so that a call that fails without writing the count can't pass for an empty
    // set.
    LONG count = -1;
    EXPECT_EQ(S_OK, set->get_Count(&count));
    return count;
  }
  // Puts a selection straight into the document's pre-selection set, as the framework does.
  static void Preselect(FWxSceneDoc* scene, FBxPathedObject target) {
    // Generate hands over one reference, which is released below once the set has taken the
    // selection. This way in bypasses the checks of Select, so tests can also plant targets that
    // Select refuses, such as an object of another document.
    UTxSelection* selection = UTxSelection::Generate(std::move(target));
    ASSERT_NE(nullptr, selection);
    scene->GetPreSelectionSet()->Add(selection);
    selection->Release();
  }
  // Deletion is a mark kept in the database under the object's RefId. The object itself stays in
  // the model, which is why Named can still find it after a Delete; the name must exist, as the
  // result is used without a null check.
  bool Deleted(const wchar_t* name) const {
    const RDxObject* object = Named(model_, name);
    return UTxDeletedObjects::IsDeleted(part_->GetRSeDb(), object->RefId());
  }
};

TEST_F(SelectSetTest, EmptySelectionAndItsBounds) {
  CComPtr<SelectSet> set = SelectSetOf(part_);
  EXPECT_EQ(0, Count(set));
  CComPtr<IDispatch> item;
  // Items count from 1, so with nothing selected both 0 and 1 are out of range.
  EXPECT_EQ(E_INVALIDARG, set->get_Item(0, &item));
  EXPECT_EQ(E_INVALIDARG, set->get_Item(1, &item));
  CComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, set->get__NewEnum(&enumerator));
  CComQIPtr<IEnumVARIANT> walk(enumerator);
  VARIANT v;
  // Any value but 0 will do: the check below then proves that Next wrote the number of fetched
  // items itself.
  ULONG fetched = 7;
  EXPECT_EQ(S_FALSE, walk->Next(1, &v, &fetched));
  EXPECT_EQ(0u, fetched);
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, set->get_Type(&type));
  EXPECT_EQ(kSelectSetObject, type);
  EXPECT_EQ(SelectSetOf(part_).p, set.p);  // one per document
}

TEST_F(SelectSetTest, SelectObjectsTable) {
  QzTest::FakeDispatch notApi;
  const FBxPathedObject param(RDxFBxObject(Named(model_, L"Param")));
  struct Case {
    const char* what;
    FWxSceneDoc* document;
    std::function<CComPtr<IDispatch>()> object;
    HRESULT expected;
  };
  // The switcher lives only until the return, so just the making of the object happens under part
  // representation 1, not the later call to Select.
  auto flat = [&](std::initializer_list<IID> extra) {
    QzPartRepID::PartRepIDSwitcher made(1);
    return TestModelObject::Make(param, extra);
  };
  // The objects are given as functions so that each is made inside the loop, right when it is
  // selected. The flat-pattern rows differ only in the extra interface: the plain object is
  // refused with E_FAIL, while either of the two listed interfaces gets it accepted. The last row
  // has the same target as an accepted object and is refused for its interface alone.
  const std::vector<Case> cases = {
      {"same document", part_, [&] { return PartObject(L"Param"); }, S_OK},
      {"another document", part_, [&] { return OtherObject(L"Foreign"); }, E_INVALIDARG},
      {"through an occurrence, in the assembly", top_, [&] { return ThroughOccurrence(L"Param"); }, S_OK},
      {"through an occurrence, in the part", part_, [&] { return ThroughOccurrence(L"Param"); }, E_INVALIDARG},
      {"not an API object", part_, [&] { return CComPtr<IDispatch>(&notApi); }, E_NOINTERFACE},
      {"null", part_, [] { return CComPtr<IDispatch>(); }, E_INVALIDARG},
      {"made in the flat pattern", part_, [&] { return flat({}); }, E_FAIL},
      {"made in the flat pattern, a client node definition", part_,
       [&] { return flat({IID_ClientBrowserNodeDefinitionObject}); }, S_OK},
      {"made in the flat pattern, a flat-pattern object", part_, [&] { return flat({IID_FlatPatternObject}); }, S_OK},
      {"an identified object (no framework selection)", part_,
       [&] { return TestModelObject::Make(FBxPathedObject(FBxIDedObject(part_->GetRSeDb(), 5))); }, E_FAIL},
      {"excluded from selection", part_,
       [&] { return TestModelObject::Make(param, {IID_SelectionExcludedObject}); }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    CComPtr<SelectSet> set = SelectSetOf(c.document);
    ASSERT_EQ(S_OK, set->Clear());
    // Read after Clear, so that a redraw caused by Clear isn't counted. A successful Select must
    // then add exactly one redraw and a refused one none.
    const int redraws = c.document->UpdateAllViewsCount();
    EXPECT_EQ(c.expected, set->Select(c.object())) << c.what;
    EXPECT_EQ(c.expected == S_OK ? 1 : 0, Count(set)) << c.what;
    EXPECT_EQ(redraws + (c.expected == S_OK ? 1 : 0), c.document->UpdateAllViewsCount()) << c.what;
  }
  // Plane1 is a valid choice, so the E_FAIL can only be the injected failure passed on to the
  // caller.
  QzControl::FailNext("RSe::StaticInterfaceSet.Find", 1, E_FAIL);
  EXPECT_EQ(E_FAIL, SelectSetOf(part_)->Select(PartObject(L"Plane1")));
}

TEST_F(SelectSetTest, SelectMultipleIsAllOrNothing) {
  CComPtr<SelectSet> set = SelectSetOf(part_);
  CComPtr<ObjectCollection> objects;
  ASSERT_EQ(S_OK, CQzObjectCollection::Create(&objects));
  // An empty collection is no error; it just selects nothing.
  EXPECT_EQ(S_OK, set->SelectMultiple(objects));
  ASSERT_EQ(S_OK, objects->Add(PartObject(L"Param")));
  ASSERT_EQ(S_OK, objects->Add(PartObject(L"Plane1")));
  ASSERT_EQ(S_OK, objects->Add(OtherObject(L"Foreign")));
  // The foreign object is third, after two that would be accepted alone. The count of 0 below
  // shows that those two aren't left selected when a later one is refused.
  EXPECT_EQ(E_INVALIDARG, set->SelectMultiple(objects));
  EXPECT_EQ(0, Count(set));
  // The collection counts from 1 too, so this takes out Foreign and leaves Param and Plane1.
  ASSERT_EQ(S_OK, objects->Remove(3));
  EXPECT_EQ(S_OK, set->SelectMultiple(objects));
  EXPECT_EQ(2, Count(set));
  CComPtr<IDispatch> second;
  ASSERT_EQ(S_OK, set->get_Item(2, &second));
  // Item 2 being Plane1 shows that the collection's order is kept. The comparison is by pathed
  // object, which doesn't need both calls to return the same API object.
  EXPECT_TRUE(PathedOf(second) == PathedOf(PartObject(L"Plane1")));
}

// Remove against a selection of Param and Plane1.
TEST_F(SelectSetTest, RemoveTakesExactlyLongShortOrObject) {
  QzTest::FakeDispatch notApi;
  // The by-reference cases store the addresses of this pointer and of the number below in their
  // variants, which own nothing. Both must therefore outlive the calls to Remove, so they can't be
  // locals of the lambdas.
  CComPtr<IDispatch> plane;
  LONG one = 1;
  struct Case {
    const char* what;
    std::function<CComVariant()> argument;
    HRESULT expected;
    LONG countAfter;
  };
  // With Param as item 1 and Plane1 as item 2, the indexes 1 and 2 each leave one item, while 0
  // and 3 are out of range and leave both. Strings and references are refused even where they
  // could be converted to a valid index or object. Removing a valid object that isn't selected,
  // here Sketch1, succeeds and changes nothing.
  const std::vector<Case> cases = {
      {"object", [&] { return CComVariant(PartObject(L"Plane1")); }, S_OK, 1},
      {"object by reference",
       [&] {
         plane = PartObject(L"Plane1");
         CComVariant v;
         v.vt = VT_BYREF | VT_DISPATCH;
         v.ppdispVal = &plane.p;
         return v;
       },
       E_INVALIDARG, 2},
      {"VT_I2 2", [] { return CComVariant(static_cast<short>(2)); }, S_OK, 1},
      {"VT_I4 1", [] { return CComVariant(static_cast<LONG>(1)); }, S_OK, 1},
      {"VT_BSTR \"2\"", [] { return CComVariant(L"2"); }, E_INVALIDARG, 2},
      {"VT_BYREF|VT_I4",
       [&] {
         CComVariant v;
         v.vt = VT_BYREF | VT_I4;
         v.plVal = &one;
         return v;
       },
       E_INVALIDARG, 2},
      {"index 0", [] { return CComVariant(static_cast<LONG>(0)); }, E_INVALIDARG, 2},
      {"count + 1", [] { return CComVariant(static_cast<LONG>(3)); }, E_INVALIDARG, 2},
      {"absent object", [&] { return CComVariant(PartObject(L"Sketch1")); }, S_OK, 2},
      {"not an API object", [&] { return CComVariant(static_cast<IDispatch*>(&notApi)); }, E_FAIL, 2},
      {"null object", [] { return CComVariant(static_cast<IDispatch*>(nullptr)); }, E_FAIL, 2},
  };
  CComPtr<SelectSet> set = SelectSetOf(part_);
  for (const Case& c : cases) {
    // Each case starts again from the same two items, as some of the cases before it have removed
    // one.
    ASSERT_EQ(S_OK, set->Clear());
    ASSERT_EQ(S_OK, set->Select(PartObject(L"Param")));
    ASSERT_EQ(S_OK, set->Select(PartObject(L"Plane1")));
    CComVariant argument = c.argument();
    EXPECT_EQ(c.expected, set->Remove(argument)) << c.what;
    EXPECT_EQ(c.countAfter, Count(set)) << c.what;
  }
  ASSERT_EQ(S_OK, set->Clear());
  // An empty selection is a different error from a bad index: index 1 gives E_FAIL here, whereas
  // an index outside a filled set gives E_INVALIDARG.
  EXPECT_EQ(E_FAIL, set->Remove(CComVariant(static_cast<LONG>(1))));
}

TEST_F(SelectSetTest, ItemForEachKindOfSelection) {
  // An occurrence of the assembly comes back as its ComponentOccurrence.
  CComPtr<SelectSet> assembly = SelectSetOf(top_);
  Preselect(top_, FBxPathedObject(FBxOccurrenceObject(top_->GetRSeDb(), 4), FBxPath(top_->GetRSeDb(), {4})));
  CComPtr<IDispatch> occurrence;
  ASSERT_EQ(S_OK, assembly->get_Item(1, &occurrence));
  CComQIPtr<ComponentOccurrence> asOccurrence(occurrence);
  EXPECT_TRUE(asOccurrence);

  // In the flat pattern the object is made in part representation 1.
  CComPtr<SelectSet> part = SelectSetOf(part_);
  ASSERT_EQ(S_OK, part->Select(PartObject(L"Param")));
  // Switched on only after Param was selected, so the representation checked below is chosen when
  // the item is read, not when it was selected.
  IFxFlatPatternUtil::Get()->SetFlatPatternActive(part_, true);
  CComPtr<IDispatch> flat;
  ASSERT_EQ(S_OK, part->get_Item(1, &flat));
  EXPECT_EQ(1, XUnknown::FromInterface(flat)->PartRepID());
  IFxFlatPatternUtil::Get()->SetFlatPatternActive(part_, false);
  // Reading the item must not leave representation 1 behind as the current one, or objects made
  // later would belong to the flat pattern.
  EXPECT_EQ(0, QzPartRepID::Current());

  // A node of the foreign type is made by the document that owns it.
  const_cast<FBxModel*>(otherModel_)->AddObject(RDxObjectKind::Object, L"Node", 0x5014600);
  // Select refuses objects of another document, so the node is planted directly. It becomes item
  // 2, after Param.
  Preselect(part_, FBxPathedObject(RDxFBxObject(Named(otherModel_, L"Node"))));
  CComPtr<IDispatch> node;
  ASSERT_EQ(S_OK, part->get_Item(2, &node));
  ASSERT_TRUE(node);
  CComBSTR name;
  ASSERT_EQ(S_OK, CComQIPtr<ModelObject>(node)->get_Name(&name));
  EXPECT_STREQ(L"Node", name);

  // Outside drawings, a selection without an API object gives S_OK and nothing.
  Preselect(part_, FBxPathedObject(FBxIDedObject(part_->GetRSeDb(), 99)));
  CComPtr<IDispatch> nothing;
  EXPECT_EQ(S_OK, part->get_Item(3, &nothing));
  EXPECT_EQ(nullptr, nothing.p);
}

TEST_F(SelectSetTest, ItemOfADrawingSheetObjectComesFromTheSelectionService) {
  // Type 4 makes this a drawing, which the fixture doesn't provide. The file goes into the
  // fixture's folder and is removed with it.
  WriteDocument("sheet.zdf", 4, R"({"objects": [{"kind": "object", "name": "View1"}]})");
  FWxSceneDoc* drawing = nullptr;
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->OpenDocument(Path("sheet.zdf"), &drawing));
  const FBxModel* model = FBxModel::Find(drawing->GetRSeDb());
  ASSERT_NE(nullptr, model);
  // This target is built from the database and the RefId instead of from the object itself, as the
  // part's targets are. Getting View1 back by name shows that the id was resolved to the right
  // object.
  Preselect(drawing, FBxPathedObject(SMxFBxObject(drawing->GetRSeDb(), Named(model, L"View1")->RefId())));
  CComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, SelectSetOf(drawing)->get_Item(1, &view));
  ASSERT_TRUE(view);
  CComBSTR name;
  ASSERT_EQ(S_OK, CComQIPtr<ModelObject>(view)->get_Name(&name));
  EXPECT_STREQ(L"View1", name);
}

TEST_F(SelectSetTest, DeleteRunsOneCompositeThatUndoRestores) {
  CComPtr<SelectSet> set = SelectSetOf(part_);
  EXPECT_EQ(E_FAIL, set->Delete());  // nothing selected
  ASSERT_EQ(S_OK, set->Select(PartObject(L"Param")));
  ASSERT_EQ(S_OK, set->Select(PartObject(L"Plane1")));
  // Sketch1 joins as the third selected object, so that Delete meets one that is already deleted
  // among two that aren't.
  Preselect(part_, FBxPathedObject(RDxFBxObject(Named(model_, L"Sketch1"))));
  // The framework's own sets count from 0, unlike SelectSet, so this puts the first selected
  // object, Param, into the preview set as well.
  part_->GetPreviewSelectionSet()->Add(part_->GetPreSelectionSet()->Item(0));
  // Sketch1 is gone already: it is skipped.
  ASSERT_TRUE(part_->GetRSeDb()->SetValue(L"Deleted/" + std::to_wstring(Named(model_, L"Sketch1")->RefId()), L"1")
                  .IsSuccess());
  // Delete is measured by a different counter from the one used for Select, and must redraw once
  // for the whole request, not once per object.
  const int redraws = part_->UpdateViewsCount();
  // Drops the entries of earlier steps, so that the log compared below holds just what Delete
  // adds.
  QzControl::ClearLog("requests");
  EXPECT_EQ(S_OK, set->Delete());
  EXPECT_TRUE(Deleted(L"Param"));
  EXPECT_TRUE(Deleted(L"Plane1"));
  EXPECT_EQ(0, Count(set));
  EXPECT_TRUE(part_->GetPreviewSelectionSet()->IsEmpty());
  EXPECT_EQ(redraws + 1, part_->UpdateViewsCount());
  // Three objects are selected and one is in the preview set, but the composite holds 2 requests:
  // Sketch1 is skipped, and Param isn't requested a second time for being in both sets.
  EXPECT_EQ((std::vector<std::string>{"Composite 2", "Delete " + std::to_string(Named(model_, L"Param")->RefId()),
                                      "Delete " + std::to_string(Named(model_, L"Plane1")->RefId())}),
            QzControl::LogEntries("requests"));
  // A single undo must bring both objects back, which works only if Delete ran them in one
  // transaction.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_FALSE(Deleted(L"Param"));
  EXPECT_FALSE(Deleted(L"Plane1"));
}

TEST_F(SelectSetTest, ARefusedCompositeGivesFailAndTheSetsAreEmptiedAllTheSame) {
  CComPtr<SelectSet> set = SelectSetOf(part_);
  ASSERT_EQ(S_OK, set->Select(PartObject(L"Param")));
  // Makes the next delete request fail, which is the one for Param.
  QzControl::FailNext("FWxSelection.DeleteRequest", 1, E_FAIL);
  EXPECT_EQ(E_FAIL, set->Delete());
  EXPECT_FALSE(Deleted(L"Param"));
  // The selection is emptied although Param wasn't deleted. This differs from a Delete that finds
  // nothing to request or whose builder fails: those keep the selection, as the next test shows.
  EXPECT_EQ(0, Count(set));
}

// Builds a delete request for every leftover selection it is given, after recording the call.
class BuildingUIPvtFactory : public QzTest::RecordingUIPvtFactory {
 public:
  HRESULT STDMETHODCALLTYPE BuildDeleteRequests(FWxSceneDoc* document, UCxCompositeDeleteRequest* composite,
                                                FWxSelectionSet* selections) override {
    // Noted before anything else, since the caller sets the flag only for the duration of this
    // call and has put it back by the time the test can look.
    silentDuringBuild = application ? application->silentOperation : VARIANT_FALSE;
    // The base class records the call and returns the result set for it. A failure must leave
    // before the loop, so that no request is added to the composite.
    const HRESULT hr = RecordingUIPvtFactory::BuildDeleteRequests(document, composite, selections);
    if (FAILED(hr)) return hr;
    for (size_t i = 0; i < selections->Count(); ++i) {
      auto* request = new UCxCompositeDeleteRequest();  // an empty change, standing for the UI's own
      composite->AddRequest(request);
      // The composite holds its own reference after AddRequest; this gives up the one that came
      // with new.
      request->Release();
    }
    return S_OK;
  }
  // Not owned. The test must keep the application alive for as long as this factory is installed.
  QzTest::TestApplication* application = nullptr;
  VARIANT_BOOL silentDuringBuild = VARIANT_FALSE;
};

TEST_F(SelectSetTest, LeftoversAreDroppedWithoutTheUserInterfaceAndHandedToItWhenThere) {
  const MIxEntity* face = model_->FindKernelEntity(2);
  ASSERT_NE(nullptr, face);
  // The same target is used twice, since the successful Delete in between empties the selection.
  const FBxPathedObject faceTarget{MIxFBxObject(face)};
  CComPtr<SelectSet> set = SelectSetOf(part_);

  // Without the counterpart: a face offers no delete request, so nothing is left to delete.
  Preselect(part_, faceTarget);
  EXPECT_EQ(E_FAIL, set->Delete());
  // Nothing was requested, so the face stays selected, and the Delete with the user interface
  // below works on this same selection.
  EXPECT_EQ(1, Count(set));

  CComPtr<TalmarisServerObject> server;
  // Attach takes over the reference that Create returns; a plain assignment would add a second one
  // and leak the object.
  server.Attach(QzTest::TestApplication::Create());
  QzTest::TestApplication* application = QzTest::TestApplication::From(server);
  BuildingUIPvtFactory ui;
  ui.application = application;
  // From here on, Delete finds this factory and hands it the selections it has no request for. The
  // object lives on the stack, so it is uninstalled before the test ends.
  ui.Install();
  EXPECT_EQ(S_OK, set->Delete());
  // Silent operation is on while the requests are built and is back to its former value after
  // Delete.
  EXPECT_EQ(VARIANT_TRUE, ui.silentDuringBuild);
  EXPECT_EQ(VARIANT_FALSE, application->silentOperation);
  ASSERT_EQ(1u, ui.Calls().size());
  // The recorded position identifies the method called; the same number is used below to choose
  // which call is to fail.
  EXPECT_EQ(71, ui.Calls()[0].position);
  EXPECT_EQ(0, Count(set));

  // A failing builder: its result, nothing deleted, the flag back as it was.
  Preselect(part_, faceTarget);
  ui.SetResult(71, E_ABORT);
  // The builder's own error code must come through unchanged, not be turned into the E_FAIL that
  // Delete gives elsewhere.
  EXPECT_EQ(E_ABORT, set->Delete());
  EXPECT_EQ(VARIANT_FALSE, application->silentOperation);
  EXPECT_EQ(1, Count(set));
  ui.Uninstall();
}

// Without its document every method but get_Type fails with E_FAIL before it looks at its arguments.
TEST_F(SelectSetTest, WithoutItsDocumentEveryMethodFailsFirst) {
  CComPtr<SelectSet> set;
  // The null argument leaves the set without a document.
  ASSERT_EQ(S_OK, QzCreateApiObject<CQzSelectSet>(&set.p, nullptr));
  LONG count = 0;
  CComPtr<IDispatch> item;
  // Several rows pass arguments that are wrong in themselves. With a document, Select(null) and
  // Item(0) give E_INVALIDARG, so E_FAIL here proves that the document is checked first.
  struct Row {
    const char* name;
    std::function<HRESULT()> call;
  } rows[] = {
      {"SelectMultiple(null)", [&] { return set->SelectMultiple(nullptr); }},
      {"Select(null)", [&] { return set->Select(nullptr); }},
      {"Remove(empty)", [&] { return set->Remove(CComVariant()); }},
      {"Clear", [&] { return set->Clear(); }},
      {"Delete", [&] { return set->Delete(); }},
      {"Count", [&] { return set->get_Count(&count); }},
      {"Item(0)", [&] { return set->get_Item(0, &item); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(E_FAIL, row.call());
  }
  ObjectTypeEnum type{};
  // The type is fixed for the class and needs no document.
  EXPECT_EQ(S_OK, set->get_Type(&type));
}

TEST_F(SelectSetTest, AClientHoldingTheSelectSetKeepsTheDocumentObjectAlive) {
  IUnknown* document = part_->GetControllingUnknown();
  // AddRef returns the count including the new reference, so one less is the count before the
  // call; the Release puts it back.
  auto refs = [&] {
    const ULONG n = document->AddRef() - 1;
    document->Release();
    return n;
  };
  // Taken before the select set is first asked for, so that the reference it holds on the document
  // shows up as a difference of exactly one.
  const ULONG before = refs();
  CComPtr<SelectSet> set = SelectSetOf(part_);
  EXPECT_EQ(before + 1, refs());
  set.Release();
  EXPECT_EQ(before, refs());
}

TEST_F(SelectSetTest, ModelObjectsListThePartsObjectsAndInTheAssemblyThroughTheOccurrence) {
  struct Case {
    FWxSceneDoc* document;
    bool throughOccurrence;
  };
  for (const Case& c : {Case{part_, false}, Case{top_, true}}) {
    CComPtr<IDispatch> objects;
    ASSERT_EQ(S_OK, DocumentOf(c.document)->get_ModelObjects(&objects));
    CComQIPtr<ObjectCollection> collection(objects);
    ASSERT_TRUE(collection);
    LONG count = 0;
    ASSERT_EQ(S_OK, collection->get_Count(&count));
    EXPECT_EQ(3, count);  // the three model-data objects, not the body
    CComPtr<IDispatch> first;
    ASSERT_EQ(S_OK, collection->get_Item(1, &first));
    // Only objects listed by the assembly are proxies; the part lists its objects directly.
    EXPECT_EQ(c.throughOccurrence, static_cast<bool>(CComQIPtr<OccurrenceProxy>(first)));
    // Selectable where they were listed.
    CComPtr<SelectSet> set = SelectSetOf(c.document);
    // A proxy is accepted only in the assembly and not in the part, so this also checks that each
    // document lists its objects in the form that its own select set takes.
    EXPECT_EQ(S_OK, set->SelectMultiple(collection));
    EXPECT_EQ(3, Count(set));
  }
  CComPtr<IDispatch> objects;
  ASSERT_EQ(S_OK, DocumentOf(part_)->get_ModelObjects(&objects));
  CComPtr<IDispatch> param;
  // Item 1 is Param, the first object in the part's model, and it carries the type 7 given there.
  ASSERT_EQ(S_OK, CComQIPtr<ObjectCollection>(objects)->get_Item(1, &param));
  LONG type = 0;
  CComBSTR name;
  ASSERT_EQ(S_OK, CComQIPtr<ModelObject>(param)->get_Type(&type));
  ASSERT_EQ(S_OK, CComQIPtr<ModelObject>(param)->get_Name(&name));
  EXPECT_EQ(7, type);
  EXPECT_STREQ(L"Param", name);
}

// A late-bound client: the document's HighlightSets and SelectSet by name, filled and counted.
TEST_F(SelectSetTest, LateBoundByName) {
  CComQIPtr<IDispatch> document(DocumentOf(part_));
  // The returned pointer takes its own reference before the variant is cleared on return. A result
  // that isn't an object gives null, which the callers test for where they go on to use it.
  auto object = [](IDispatch* from, const wchar_t* name, WORD flags, std::vector<CComVariant> args = {}) {
    CComVariant result;
    EXPECT_EQ(S_OK, QzTest::ByName(from, name, flags, std::move(args), &result)) << name;
    return CComPtr<IDispatch>(result.vt == VT_DISPATCH ? result.pdispVal : nullptr);
  };
  CComPtr<IDispatch> sets = object(document, L"HighlightSets", DISPATCH_PROPERTYGET);
  ASSERT_TRUE(sets);
  CComPtr<IDispatch> set = object(sets, L"Add", DISPATCH_METHOD);
  ASSERT_TRUE(set);
  // Holds the object for the whole test, as it is passed first to the highlight set and then to
  // the select set.
  CComVariant param(PartObject(L"Param"));
  EXPECT_EQ(S_OK, QzTest::ByName(set, L"AddItem", DISPATCH_METHOD, {param}));
  EXPECT_EQ(S_OK, QzTest::ByName(set, L"SetColor", DISPATCH_METHOD,
                                 {CComVariant(static_cast<LONG>(10)), CComVariant(static_cast<LONG>(20)),
                                  CComVariant(static_cast<LONG>(30))}));
  CComVariant count;
  ASSERT_EQ(S_OK, QzTest::ByName(set, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  EXPECT_EQ(1, count.lVal);

  CComPtr<IDispatch> selection = object(document, L"SelectSet", DISPATCH_PROPERTYGET);
  ASSERT_TRUE(selection);
  EXPECT_EQ(S_OK, QzTest::ByName(selection, L"Select", DISPATCH_METHOD, {param}));
  CComPtr<IDispatch> first = object(selection, L"Item", DISPATCH_PROPERTYGET, {CComVariant(static_cast<LONG>(1))});
  // Compared by pathed object, because Item may hand back a different API object for the same
  // target.
  EXPECT_TRUE(PathedOf(first) == PathedOf(param.pdispVal));
  ASSERT_EQ(S_OK, QzTest::ByName(selection, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  EXPECT_EQ(1, count.lVal);
}

}  // namespace
}  // namespace QzSelectionTest
