// The context builders the handlers share: the edit-object and generated-member contexts, the
// substitute reason, the style's pathed object, the top-level document and the Application's
// object and named items.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "events_fixture.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fbxstyleevent.h"
#include "fwxscenedoc.h"
#include "ifxsubstituteutil.h"
#include "qzapidocument.h"
#include "qzappeventroutines.h"
#include "qzcontrol.h"
#include "qzutil.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "ucxchangeeditobjectevent.h"
#include "ucxfactoryeventsutil.h"
#include "ufrxfactoryrow.h"
#include "ufrxrep.h"

using namespace QzAppEventRoutines;
using namespace QzEventsTest;
using ATL::CComPtr;

namespace {

// Each wide character is cut down to one char, so the result is exact for ASCII text only. A null
// pointer gives an empty string, which lets an unset BSTR be passed straight in.
std::string Utf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// The keys of a map in order, "<name>:<vt>".
std::vector<std::string> Keys(NameValueMap* map) {
  std::vector<std::string> keys;
  LONG count = 0;
  map->get_Count(&count);
  // The map counts from 1, so the last valid index is count itself. The name and value holders are
  // declared inside the loop because a CComBSTR does not free its old string when its address is
  // handed out again.
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR name;
    map->get_Name(i, &name);
    ATL::CComVariant value;
    map->get_Value(name, &value);
    // The type is written as its number: a dispatch value under ActiveDocument reads
    // "ActiveDocument:9", and a string value ends in ":8".
    keys.push_back(Utf8(name) + ":" + std::to_string(value.vt));
  }
  return keys;
}

// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. If creation fails, the failure is recorded and the caller still gets the pointer.
CComPtr<NameValueMap> NewMap() {
  CComPtr<NameValueMap> map;
  EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&map));
  return map;
}

using Contexts = EventsFixture;

// Which document is made the active one before the builder runs; None sets a null active document.
enum class Editing { None, Part, Drawing };

// One row of the edit-object table. With event false the builder gets a null event, whatever the
// other flags say. The objectOut flag tells whether the out pointer must be non-null after the
// call.
struct EditCase {
  const char* name;
  bool event;
  bool eventDocument;
  Editing editing;
  bool editObject;
  HRESULT result;
  std::vector<std::string> keys;
  bool objectOut;
};

TEST_F(Contexts, BuildEditObjectContextTable) {
  const std::string dispatch = std::to_string(VT_DISPATCH);
  // The event's document and the active document vary separately. In the drawing row the event
  // still carries the part, yet no ActiveDocument key is expected, so the key depends on what is
  // being edited. With no active document the outcome turns on the edited object: S_OK and an
  // empty map without one, E_FAIL with one.
  const EditCase cases[] = {
      {"null event", false, false, Editing::Part, true, E_INVALIDARG, {}, false},
      {"event without document", true, false, Editing::Part, true, E_INVALIDARG, {}, false},
      {"part edits itself", true, true, Editing::Part, false, S_OK, {"ActiveDocument:" + dispatch}, false},
      {"part edits an object", true, true, Editing::Part, true, S_OK,
       {"ActiveDocument:" + dispatch, "ActiveEditObject:" + dispatch}, true},
      {"drawing: no ActiveDocument", true, true, Editing::Drawing, false, S_OK, {}, false},
      {"no editing document, nothing edited", true, true, Editing::None, false, S_OK, {}, false},
      {"no editing document, an object edited", true, true, Editing::None, true, E_FAIL, {}, false},
  };
  // A part over a representation (document kind 1) with a model object, and a drawing (kind 4).
  UFRxRep* partRep = UFRxRep::Create(1, L"C:\\parts\\edited.zpf");
  UFRxRep* drawingRep = UFRxRep::Create(4, L"C:\\parts\\sheet.zdw");
  auto part = std::make_unique<FWxSceneDoc>(partRep);
  auto drawing = std::make_unique<FWxSceneDoc>(drawingRep);
  // The local references are dropped only after both documents have been built over their
  // representations.
  partRep->Release();
  drawingRep->Release();
  CComPtr<Document> partApi, drawingApi;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(part.get(), &partApi));
  ASSERT_EQ(S_OK, CQzApiDocument::Create(drawing.get(), &drawingApi));
  // The name given here is read back through the model object's API below, which ties the returned
  // object to this very sketch.
  RDxObject* sketch = NewObject(part.get(), L"Sketch1");
  const FBxPathedObject pathed{RDxFBxObject(sketch)};
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The active document is state shared beyond this test, so each row sets it anew, to null if
    // need be, and does not inherit the previous row's choice.
    SVxDocUtil::SetActiveDocument(c.editing == Editing::Part      ? part.get()
                                  : c.editing == Editing::Drawing ? drawing.get()
                                                                  : nullptr);
    UCxChangeEditObjectEvent event(SVxApp::Get(), 0x630, c.eventDocument ? part.get() : nullptr,
                                   c.editObject ? pathed : FBxPathedObject());
    CComPtr<NameValueMap> context = NewMap();
    // A non-null junk value that must never be used as an object. The null check after the call
    // passes only if the builder has overwritten it, on the failing rows as well.
    IDispatch* object = reinterpret_cast<IDispatch*>(0x10);
    EXPECT_EQ(c.result, BuildEditObjectContext(context, c.event ? &event : nullptr, &object));
    EXPECT_EQ(c.keys, Keys(context));
    EXPECT_EQ(c.objectOut, object != nullptr);
    // The out pointer must be the same object the map holds under ActiveEditObject. It also
    // carries a reference for the caller, hence the Release at the end of this block.
    if (object) {
      ATL::CComVariant value;
      ASSERT_EQ(S_OK, context->get_Value(ATL::CComBSTR(L"ActiveEditObject"), &value));
      EXPECT_EQ(object, value.pdispVal);
      CComPtr<ModelObject> model;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_ModelObject, reinterpret_cast<void**>(&model)));
      ATL::CComBSTR name;
      model->get_Name(&name);
      EXPECT_EQ("Sketch1", Utf8(name));
      object->Release();
    }
  }
  // The active document is cleared before the part and the drawing are destroyed at the end of the
  // test, as otherwise a dangling pointer would be left for later tests.
  SVxDocUtil::SetActiveDocument(nullptr);
  partApi.Release();
  drawingApi.Release();
}

// One row of the generated-member table. The batch is what gets registered as related rows before
// the call, and batchReset says whether the call must have emptied it.
struct MemberCase {
  const char* name;
  bool row;
  std::wstring field;
  std::vector<UFRxFactoryRow> batch;
  bool result;
  std::vector<std::wstring> files;  // "AllGeneratedMembersFiles"; empty: the key is absent
  bool batchReset;
};

TEST(GeneratedMembers, BuildGeneratedMemberContextTable) {
  const UFRxFactoryRow self(L"Small", L"C:\\factory\\Small.zpf", L"Small", false);
  const UFRxFactoryRow large(L"Large", L"C:\\factory\\Large.zpf", L"Large", false);
  const UFRxFactoryRow done(L"Done", L"C:\\factory\\Done.zpf", L"Done", true);
  // A batch holding only the event's own row adds no file list and is emptied. Otherwise the list
  // takes the rows not yet up to date, in batch order: {large, done} gives just Large.zpf, while
  // {self, large} gives Small.zpf and then Large.zpf, and both batches stay registered.
  const MemberCase cases[] = {
      {"no row", false, L"Small", {}, false, {}, false},
      {"empty member field", true, L"", {}, false, {}, false},
      {"no batch", true, L"Small", {}, true, {}, false},
      {"the batch is this row alone", true, L"Small", {self}, true, {}, true},
      {"two rows, one up to date", true, L"Small", {large, done}, true, {L"C:\\factory\\Large.zpf"}, false},
      {"this row among others", true, L"Small", {self, large}, true,
       {L"C:\\factory\\Small.zpf", L"C:\\factory\\Large.zpf"}, false},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The related rows are static state that some cases leave filled, so they are cleared before
    // this case adds its own.
    UCxFactoryEventsUtil::ResetRelatedFactoryRows();
    for (const UFRxFactoryRow& row : c.batch) UCxFactoryEventsUtil::AddRelatedFactoryRow(row);
    // A copy is changed because self is const and is the starting point of every case.
    UFRxFactoryRow row = self;
    row.SetMemberField(c.field);
    FWxAppEvent event(nullptr, 0x61B, nullptr);
    if (c.row) event.SetFactoryRow(&row);
    event.SetMemberFileName(L"C:\\factory\\Small.zpf");
    BSTR member = nullptr;
    NameValueMap* context = nullptr;
    EXPECT_EQ(c.result, BuildGeneratedMemberContext(&event, &member, &context));
    // The second operand keeps a case with no batch from counting as a reset: there the list is
    // empty after the call, but it was empty before it too.
    EXPECT_EQ(c.batchReset, UCxFactoryEventsUtil::GetAllRelatedFactoryRows().empty() && !c.batch.empty());
    if (!c.result) {
      EXPECT_EQ(nullptr, context);
      continue;
    }
    ASSERT_NE(nullptr, context);
    // The member name comes back as a BSTR owned by the caller, so it is freed here once compared.
    EXPECT_EQ("Small", Utf8(member));
    SysFreeString(member);
    ATL::CComVariant file, files;
    EXPECT_EQ(S_OK, context->get_Value(ATL::CComBSTR(L"MemberFileName"), &file));
    EXPECT_EQ(VT_BSTR, file.vt);
    // With no files to report the key must be missing altogether, which shows as a failed lookup
    // and not as an empty array.
    HRESULT hr = context->get_Value(ATL::CComBSTR(L"AllGeneratedMembersFiles"), &files);
    if (c.files.empty()) {
      EXPECT_TRUE(FAILED(hr));
    } else {
      std::vector<std::wstring> paths;
      StringsFromBstrArray(files, paths);
      EXPECT_EQ(c.files, paths);
    }
    context->Release();
  }
  // The last case leaves its two rows registered, so they are removed here for the tests that
  // follow.
  UCxFactoryEventsUtil::ResetRelatedFactoryRows();
}

TEST(GeneratedMembers, AFactoryRowOverAModelStateMember) {
  UFRxRep* factory = UFRxRep::Create(1, L"C:\\factory\\table.zpf");
  UFRxRep* member = UFRxRep::CreateLODMember(factory, L"Large");
  // Built from a member representation, the row takes its name from the member, and its path is
  // the factory's file name followed by the member name in angle brackets.
  const UFRxFactoryRow row(member);
  EXPECT_EQ(L"Large", row.GetMemberName());
  EXPECT_EQ(L"C:\\factory\\table.zpf<Large>", row.GetMemberPath());
  EXPECT_FALSE(row.IsElaboratedAndUpToDate());
  member->Release();
  factory->Release();
}

TEST(Substitutes, AddSubstituteReasonByKind) {
  struct Case {
    int kind;
    bool result;
    std::vector<std::string> keys;
  };
  const std::string bstr = std::to_string(VT_BSTR);
  const Case cases[] = {
      {0, false, {}},
      {1, true, {"EnterSubstitute:" + bstr}},
      {2, true, {"LeaveSubstitute:" + bstr}},
      {3, true, {"BothSubstitutes:" + bstr}},
      {4, true, {":" + bstr}},
  };
  // Without the substitute utility registered: nothing.
  CComPtr<NameValueMap> context = NewMap();
  EXPECT_FALSE(AddSubstituteReason(nullptr, context));
  UFRxSubstituteUtil substitutes;
  // Registers the utility, so the next call fails for a different reason than the one before: the
  // utility is now found but has nothing pending. Being declared after substitutes, the record is
  // destroyed before the object it points to.
  const RSeStaticInterface record(&substitutes);
  EXPECT_FALSE(AddSubstituteReason(nullptr, context)) << "nothing pending";
  EXPECT_TRUE(Keys(context).empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    substitutes.SetPending(c.kind, L"Simplified");
    CComPtr<NameValueMap> map = NewMap();
    EXPECT_EQ(c.result, AddSubstituteReason(nullptr, map));
    EXPECT_EQ(c.keys, Keys(map));
  }
  substitutes.SetPending(1, L"Simplified");
  CComPtr<NameValueMap> failing = NewMap();
  // The map is created before the fault is armed, so the failure hits the builder's own first Add.
  // The builder must then report false even though a reason is pending.
  QzControl::FailNth("NameValueMap.Add", 1, E_OUTOFMEMORY);
  EXPECT_FALSE(AddSubstituteReason(nullptr, failing));
  QzControl::ResetFaults();
}

TEST(Styles, StylePathedObjectTypesTheStyleByItsLibrary) {
  FWxSceneDoc scene;
  FBxStyleEvent event(0x2001);
  event.SetStyleObject(FBxStyleObject(scene.GetRSeDb(), 42, "Colors"));
  const FBxPathedObject pathed = StylePathedObject(event);
  const auto* object = dynamic_cast<const FBxIDedObject*>(pathed.Object());
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(scene.GetRSeDb(), pathed.Database());
  EXPECT_EQ(42u, pathed.ObjectId());
  EXPECT_EQ(0x03006C00u, object->Type());
  // Only the case of the library name matters here: "Colors" gives the type checked above, while
  // "colors" gives type 0, so the comparison is case-sensitive.
  event.SetStyleObject(FBxStyleObject(scene.GetRSeDb(), 7, "colors"));
  // The temporary pathed object lives until the end of the full expression, so its object must be
  // read within it and the pointer not kept.
  EXPECT_EQ(0u, dynamic_cast<const FBxIDedObject*>(StylePathedObject(event).Object())->Type());
}

TEST(TopLevel, TheFirstTopLevelDocumentUpTheParents) {
  // Held by pointer so that the root of the chain bottom, middle, top can be destroyed partway
  // through the test while its descendants live on.
  auto top = std::make_unique<FWxSceneDoc>();
  FWxSceneDoc middle, bottom;
  middle.SetParentDocument(top.get());
  bottom.SetParentDocument(&middle);
  EXPECT_EQ(nullptr, TopLevelDocumentOf(nullptr));
  EXPECT_EQ(top.get(), TopLevelDocumentOf(top.get()));
  EXPECT_EQ(top.get(), TopLevelDocumentOf(&bottom));
  EXPECT_FALSE(middle.IsTopLevel());
  // The parent gone, its child is on its own.
  top.reset();
  // Destroying the parent turns middle into a top-level document, so the walk up from bottom now
  // ends one step earlier.
  EXPECT_TRUE(middle.IsTopLevel());
  EXPECT_EQ(&middle, TopLevelDocumentOf(&bottom));
}

TEST_F(Contexts, ActiveApplicationObjectAndNamedItems) {
  CComPtr<Document> first(NewPart()), second(NewPart());
  // The application's members and the results are IDispatch pointers, so both parts are queried
  // for that interface to make the pointer comparisons below valid.
  CComPtr<IDispatch> firstDispatch, secondDispatch;
  first->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&firstDispatch));
  second->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&secondDispatch));

  // Starts as a non-null junk value, so the null check proves that the S_FALSE path writes the out
  // pointer.
  IDispatch* object = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(S_FALSE, ActiveApplicationObject(&object));
  EXPECT_EQ(nullptr, object);
  App().activeApplicationObject = firstDispatch;
  EXPECT_EQ(S_OK, ActiveApplicationObject(&object));
  EXPECT_EQ(firstDispatch.p, object);
  object->Release();

  App().applicationItems = {{L"Left", firstDispatch}, {L"Right", secondDispatch}, {L"Empty", nullptr}};
  struct Case {
    const wchar_t* name;
    HRESULT result;
    IDispatch* object;
  };
  // Names match by exact case: "Left" is found, while "left" is refused with the same E_INVALIDARG
  // as a name that is not there at all.
  const Case cases[] = {
      {L"Right", S_OK, secondDispatch}, {L"Left", S_OK, firstDispatch}, {L"left", E_INVALIDARG, nullptr},
      {L"Missing", E_INVALIDARG, nullptr}, {L"Empty", S_OK, nullptr},  // S_FALSE from the collection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    IDispatch* found = nullptr;
    EXPECT_EQ(c.result, FindApplicationItemByName(ATL::CComBSTR(c.name), &found));
    EXPECT_EQ(c.object, found);
    // Success does not promise an object, since the "Empty" item gives S_OK with null; a reference
    // is owed only when a pointer came back.
    if (found) found->Release();
  }
  // An error from the collection itself must reach the caller unchanged and not be turned into the
  // E_INVALIDARG of an unknown name.
  App().applicationItemsResult = E_ACCESSDENIED;
  IDispatch* found = nullptr;
  EXPECT_EQ(E_ACCESSDENIED, FindApplicationItemByName(ATL::CComBSTR(L"Left"), &found));
  // The references to the two parts are dropped while the application object can still be reached
  // through App().
  App().activeApplicationObject.Release();
  App().applicationItems.clear();
  // Without the Application both fail.
  ReleaseApplication();
  EXPECT_EQ(E_FAIL, ActiveApplicationObject(&object));
  EXPECT_EQ(E_FAIL, FindApplicationItemByName(ATL::CComBSTR(L"Left"), &found));
}

}  // namespace
