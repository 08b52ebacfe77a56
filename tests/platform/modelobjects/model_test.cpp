// The per-database model: reading the document file's model key, the lookups references make, and
// pathed objects that outlive their database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fbxmodel.h>
#include <brxdocmanager.h>
#include <fbxpathedobject.h>
#include <fwxscenedoc.h>
#include <qzcontrol.h>
#include <rdxbrowserutil.h>
#include <utxexception.h>
#include <qztext.h>
#include <rsedatabase.h>

namespace {

// Gives each test one scratch document path. Every Write replaces the file there, so a test can
// load several contents in turn but cannot keep two at once.
class ModelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    path_ = std::filesystem::temp_directory_path() / ("qz_model_" + std::to_string(getpid()) + ".zaf");
  }
  // Removing a path that does not exist is no error, so a test that wrote nothing still tears down
  // quietly.
  void TearDown() override { std::filesystem::remove(path_); }
  // Puts the model text unescaped into a document envelope and returns the path in the form
  // LoadFromFile takes. The stream is a temporary, so the file is flushed and closed at the end of
  // that statement, before a caller can load it.
  std::wstring Write(const std::string& model) {
    std::ofstream(path_, std::ios::binary) << R"({"format": "talmaris-document", "model": )" << model << "}";
    return QzText::FromUtf8(path_.string());
  }
  std::filesystem::path path_;
};

TEST_F(ModelFile, BadContentBuildsNothing) {
  const HRESULT bad = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  struct Case {
    const char* model;
    HRESULT expected;
  };
  // All of these parse as JSON and fail on their content. Some put an entry ahead of the bad one,
  // such as the first of two occurrences with id 3, so a loader that built while it read would
  // leave something behind.
  const Case cases[] = {
      {R"([])", bad},
      {R"({"objects": [{"kind": "sphere"}]})", bad},
      {R"({"objects": [{"kind": "object"}], "bodies": [{"kernelBodies": [{"faces": -1}]}]})", bad},
      {R"({"bodies": [{}], "component": {"bodies": [1]}})", bad},  // index beyond the bodies
      {R"({"bodies": [{"range": [[0, 0, 0], [1, 1]]}]})", bad},         // a corner of two
      {R"({"bodies": [{"range": [[0, 2, 0], [1, 1, 1]]}]})", bad},      // low above high
      {R"({"bodies": [{"range": [[0, 0, 0], [1, 1, "1"]]}]})", bad},     // not a number
      {R"({"bodies": [{"range": [[0, 0, 0]]}]})", bad},
      {R"({"bodies": [{}, {}], "weldment": {"bodies": [0]}})", bad},  // a weldment has two
      {R"({"occurrences": [{"id": 3}, {"id": 3}]})", bad},
      {R"({"occurrences": [{"id": 0}]})", bad},
      {R"({"objects": [{"kind": "object"}], "part": {"definition": 1}})", bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // A fresh database for each case, since a load is accepted only into an empty model and a
    // leftover from one case would disturb the next.
    RSeDatabase database;
    EXPECT_EQ(c.expected, FBxModel::LoadFromFile(&database, Write(c.model)));
    EXPECT_TRUE(FBxModel::Of(&database)->IsEmpty());
    // Asks the database itself as well as the model, so an object registered there during a failed
    // load would show.
    EXPECT_EQ(nullptr, database.ObjectById(2));
  }
  RSeDatabase database;
  // Written directly because Write would add the envelope. Text that is not JSON has its own
  // result, apart from the bad format given for JSON with wrong content.
  std::ofstream(path_, std::ios::binary) << "{not json";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), FBxModel::LoadFromFile(&database, QzText::FromUtf8(path_.string())));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), FBxModel::LoadFromFile(&database, L"/nonexistent/x.zpf"));
  // Needs a name other than path_, which is a regular file by now. TearDown removes only path_, so
  // this test removes the folder itself.
  const std::filesystem::path folder = path_.string() + ".folder.zaf";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), FBxModel::LoadFromFile(&database, QzText::FromUtf8(folder.string())));
  std::filesystem::remove(folder);
}

// Each kernel body is capped, and so is their total, by the file's own size: a small file that
// declares 200 full bodies builds nothing; one full body still reads.
TEST_F(ModelFile, TheEntitiesOfAllBodiesAreBoundedByTheFilesSize) {
  // One such body declares 300,000 entities in 54 characters. Two hundred of them declare 60
  // million in a file of about 11 KB, which is the disproportion the load must refuse.
  const std::string full = R"({"faces": 100000, "edges": 100000, "vertices": 100000})";
  std::string bodies = R"({"bodies": [{"kernelBodies": [)";
  // The comma goes before every body but the first, which keeps the list valid JSON; otherwise the
  // load would fail for the wrong reason.
  for (int i = 0; i < 200; ++i) bodies += (i ? "," : "") + full;
  bodies += "]}]}";
  RSeDatabase database;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), FBxModel::LoadFromFile(&database, Write(bodies)));
  EXPECT_TRUE(FBxModel::Of(&database)->IsEmpty());
  RSeDatabase one;
  EXPECT_EQ(S_OK, FBxModel::LoadFromFile(&one, Write(R"({"bodies": [{"kernelBodies": [)" + full + "]}]}")));
  EXPECT_FALSE(FBxModel::Of(&one)->IsEmpty());
}

// A range is optional, and its low and high may be equal on an axis: z runs from 2 to 2 here and
// is accepted, while a low of 2 above a high of 1 is refused as bad format.
TEST_F(ModelFile, ABodysRangeIsRead) {
  RSeDatabase database;
  ASSERT_EQ(S_OK, FBxModel::LoadFromFile(
                      &database, Write(R"({"bodies": [{"name": "A", "range": [[-1, 0, 2], [3, 4, 2]]}, {"name": "B"}]})")));
  std::vector<const RDxBody*> bodies;
  // Objects() holds objects of different classes, so the cast picks out the bodies. They are
  // expected in the order of the file: A, then B.
  for (const auto& object : FBxModel::Find(&database)->Objects())
    if (const auto* body = dynamic_cast<const RDxBody*>(object.get())) bodies.push_back(body);
  ASSERT_EQ(2u, bodies.size());
  // Stops the test when there is no range, because the next lines read through it.
  ASSERT_TRUE(bodies[0]->GetRange());
  EXPECT_EQ((BvGePoint3d{-1, 0, 2}), bodies[0]->GetRange()->low);
  EXPECT_EQ((BvGePoint3d{3, 4, 2}), bodies[0]->GetRange()->high);
  EXPECT_FALSE(bodies[1]->GetRange());
}

TEST_F(ModelFile, ContentAndOccurrencesAcrossDocuments) {
  RSeDatabase part;
  FBxModel* partModel = FBxModel::Of(&part);
  RDxBody* solid = partModel->AddBody(L"Solid");
  // Two faces, one edge and one vertex. Ids are given to the body first and then to its parts in
  // that order: body 1, faces 2 and 3, edge 4, vertex 5. The lookups at the end of the test rely
  // on this.
  const BODY* kernel = partModel->AddKernelBody(solid, 2, 1, 1);
  ASSERT_NE(nullptr, partModel->SetComponent(true, {solid}));

  RSeDatabase assembly;
  // An occurrence whose document cannot be found does not fail the load; it only fails to resolve
  // later.
  ASSERT_EQ(S_OK, FBxModel::LoadFromFile(&assembly, Write(R"({"objects": [{"kind": "geometry2", "name": "L"}],
      "occurrences": [{"id": 3, "name": "Sub:1", "document": "nowhere.zaf"}]})")));
  const FBxModel* model = FBxModel::Find(&assembly);
  ASSERT_NE(nullptr, model);
  // The occurrence is not counted among the objects.
  ASSERT_EQ(1u, model->Objects().size());
  EXPECT_TRUE(model->Objects()[0]->IsSketchGeometry());
  EXPECT_EQ(model->Objects()[0].get(), model->FindObject(model->Objects()[0]->RefId()));
  EXPECT_EQ(E_UNEXPECTED, FBxModel::LoadFromFile(&assembly, Write("{}")));  // only into an empty model

  // The placed document is not loaded: the path does not resolve.
  std::vector<const FBxOccurrence*> chain;
  EXPECT_FALSE(model->ResolvePath({3}, chain));
  FBxModel* built = FBxModel::Of(&assembly);
  // Id 3 is already taken by the occurrence from the file, so the add is refused with null even
  // though that occurrence has no loaded document.
  EXPECT_EQ(nullptr, built->AddOccurrence(3, L"again", partModel));
  ASSERT_NE(nullptr, built->AddOccurrence(5, L"Part:1", partModel));
  ASSERT_TRUE(model->ResolvePath({5}, chain));
  EXPECT_EQ(partModel, model->ModelAtEnd({5}));
  // Step 5 resolves, but the part has no occurrence 1. The chain still holds the result of the
  // previous call, so finding it empty shows that a failed resolve clears it and leaves no partial
  // path.
  EXPECT_FALSE(model->ResolvePath({5, 1}, chain));
  EXPECT_TRUE(chain.empty());

  // Kernel numbering and the lookups of the component.
  EXPECT_EQ(1u, kernel->KernelId());
  EXPECT_EQ(std::vector<ULONG>({2, 3, 4, 5}),
            std::vector<ULONG>({kernel->Parts()[0]->KernelId(), kernel->Parts()[1]->KernelId(),
                                kernel->Parts()[2]->KernelId(), kernel->Parts()[3]->KernelId()}));
  // Goes from the vertex to the id of its kernel body, and from that id back to the model body
  // that owns it.
  EXPECT_EQ(solid, partModel->Component()->BodyWithKernelId(mix::GetBodyId(kernel->Parts()[3])));
  EXPECT_EQ(kernel->Parts()[2], mix::FindEntity({kernel}, 4));
  EXPECT_TRUE(mix::is_EDGE(mix::FindEntity({kernel}, 4)));
  // One past the last id in use, 5.
  EXPECT_EQ(nullptr, mix::FindEntity({kernel}, 6));
}

TEST(PathedObject, OutlivesItsDatabase) {
  // Held by pointer so that the database can be destroyed in the middle of the test.
  auto database = std::make_unique<RSeDatabase>();
  FBxModel* model = FBxModel::Of(database.get());
  const RDxObject* object = model->AddObject(RDxObjectKind::Object, L"P");
  RDxBody* body = model->AddBody();
  const BODY* kernel = model->AddKernelBody(body, 1, 0, 0);
  // One pathed object for a model object and one for a kernel entity, as each wrapper class must
  // notice the loss of the database by itself.
  const FBxPathedObject data{RDxFBxObject(object)};
  const FBxPathedObject entity{MIxFBxObject(kernel->Parts()[0])};
  EXPECT_TRUE(data == FBxPathedObject(database.get(), object->RefId()));  // the same object by id
  EXPECT_EQ(object, dynamic_cast<const RDxFBxObject*>(data.Object())->Object());
  // Confirms the name while the database lives, so the empty name below is known to come from its
  // end.
  ASSERT_EQ(L"P", data.Object()->Name());

  // From here on model, object, body and kernel dangle. Only the two pathed objects may still be
  // used, and they must answer null or empty instead of handing out the old pointers.
  database.reset();
  EXPECT_EQ(nullptr, dynamic_cast<const RDxFBxObject*>(data.Object())->Object());
  EXPECT_EQ(nullptr, dynamic_cast<const MIxFBxObject*>(entity.Object())->Entity());
  EXPECT_EQ(L"", data.Object()->Name());
  // A new database, wherever it lies, starts with an empty model.
  RSeDatabase next;
  EXPECT_TRUE(FBxModel::Of(&next)->IsEmpty());
}

}  // namespace

// The model objects a user folder shows below it: every entry that shows the folder, its
// children's objects in order, each once.
TEST(BrowserUtil, BrowserChildrenOfAModelObject) {
  FWxSceneDoc scene;
  ASSERT_EQ(S_OK, scene.GetBRxDocManager()->Load(R"json({"entries": [
      {"id": 1, "kind": "entry", "name": "Top", "children": [2, 5]},
      {"id": 2, "kind": "entry", "name": "Folder", "children": [3, 4, 6]},
      {"id": 3, "kind": "entry", "name": "A"}, {"id": 4, "kind": "entry", "name": "B"},
      {"id": 5, "kind": "entry", "name": "Folder again", "children": [4, 7]},
      {"id": 6, "kind": "entry", "name": "Nothing"}, {"id": 7, "kind": "entry", "name": "C"}],
      "arrangements": [{"internalName": "Model", "top": 1}]})json"));
  FBxModel* model = FBxModel::Of(scene.GetRSeDb());
  RDxObject* folder = model->AddObject(RDxObjectKind::Object, L"Folder");
  RDxObject* a = model->AddObject(RDxObjectKind::Node, L"A");
  RDxObject* b = model->AddObject(RDxObjectKind::Node, L"B");
  RDxObject* c = model->AddObject(RDxObjectKind::Node, L"C");
  const std::pair<const wchar_t*, RDxObject*> shows[] = {
      {L"Folder", folder}, {L"Folder again", folder}, {L"A", a}, {L"B", b}, {L"C", c}};
  // The loaded entries carry names only, so each is tied to its object by exact name. Top and
  // Nothing match no row and stay without an object.
  for (BRxEntry* entry : scene.GetBRxDocManager()->Entries())
    for (const auto& [name, object] : shows)
      if (entry->Name() == name) entry->SetModelRef(RSeFatTransactedRefBase(object));
  // Entries 2 and 5 both show the folder. Entry 2 gives A and B, and Nothing adds no object; entry
  // 5 gives B, already listed, and then C.
  const std::vector<const RDxObject*> expected = {a, b, c};
  EXPECT_EQ(expected, RDxBrowserUtil::GetBrowserChildren(folder));
  EXPECT_TRUE(RDxBrowserUtil::GetBrowserChildren(a).empty()) << "a leaf";
  EXPECT_TRUE(RDxBrowserUtil::GetBrowserChildren(nullptr).empty());
}

TEST(BrowserUtil, ABrowserPathObjectNamesItsPathUntilAnEntryGoes) {
  FWxSceneDoc scene;
  BRxDocManager* manager = scene.GetBRxDocManager();
  ASSERT_EQ(S_OK, manager->Load(R"json({"entries": [
      {"id": 1, "kind": "entry", "name": "Top", "children": [2]}, {"id": 2, "kind": "entry", "name": "Folder"}],
      "arrangements": [{"internalName": "Model", "top": 1}]})json"));
  BRxArrangement* arrangement = manager->Arrangements()[0];
  BRxEntry* top = arrangement->Top();
  BRxEntry* folder = top->Children(BRxContext())[0];
  const FBxPathedObject pathed{BRxFBxObject(BRxAbsPath(arrangement, {top, folder}), 0x03017600)};
  EXPECT_EQ(scene.GetRSeDb(), FBxObject::Database(pathed));
  EXPECT_EQ(0x03017600, FBxObject::Type(pathed));
  EXPECT_EQ(kFBxBrowserMajorType, FBxObject::MajorType(pathed));
  // Borrowed from pathed, which must stay alive as long as this pointer is used.
  const auto* object = dynamic_cast<const BRxFBxObject*>(FBxObject::RDxObj(pathed));
  ASSERT_NE(nullptr, object);
  BRxAbsPath path;
  ASSERT_TRUE(object->GetPath(path));
  EXPECT_EQ(BRxAbsPath(arrangement, {top, folder}), path);
  // Equality goes by the content of the path, not by identity: a second object built from the same
  // entries is equal, and one that stops at top is not.
  EXPECT_TRUE(pathed == FBxPathedObject(BRxFBxObject(BRxAbsPath(arrangement, {top, folder}), 0x03017600)));
  EXPECT_FALSE(pathed == FBxPathedObject(BRxFBxObject(BRxAbsPath(arrangement, {top}), 0x03017600)));
  // Losing one entry voids the whole path; it is not shortened to top. The variable still holds
  // the path read above, so its being empty afterwards shows that the failed call cleared it.
  RSe::NotifyOfDelete(folder);
  EXPECT_FALSE(object->GetPath(path)) << "an entry gone";
  EXPECT_TRUE(path.IsEmpty());
}

TEST(ModelParts, PartsByKindAndAResolveThatCannotRead) {
  RSeDatabase database;
  FBxModel* model = FBxModel::Of(&database);
  // Added first and alone, so that the null on the next line proves FindPart compares the kind and
  // does not just return the first part.
  RDxPart* flat = model->AddPart(RDxPart::kFlatPatternKind, L"Flat");
  EXPECT_EQ(nullptr, model->FindPart(RDxPart::kPartKind));
  RDxPart* part = model->AddPart(RDxPart::kPartKind, L"Part");
  EXPECT_EQ(part, model->FindPart(RDxPart::kPartKind));
  EXPECT_EQ(flat, model->FindPart(RDxPart::kFlatPatternKind));
  EXPECT_EQ(RDxObjectKind::Part, flat->Kind());
  // Compiles only while RDxPart derives from RDxComponent; the cast back then finds the same
  // object.
  RDxComponent* component = part;
  EXPECT_EQ(part, dynamic_cast<RDxPart*>(component)) << "a part is a component";

  const RSeFatTransactedRefBase ref(flat);
  EXPECT_EQ(flat, ref.Resolve());
  // Arms a single failure for the next resolve. The same reference has just resolved, so the
  // exception can only come from this.
  QzControl::FailNext("RSeRef::Resolve", 1, static_cast<int32_t>(E_ACCESSDENIED));
  try {
    ref.Resolve();
    // Without this the test would pass if Resolve returned normally, for instance with null,
    // instead of throwing.
    ADD_FAILURE() << "no exception";
  } catch (const UTxException& failure) {
    EXPECT_EQ(E_ACCESSDENIED, failure.GetResult());
  }
  // The failure was used up by the first call, and the reference was not spoiled by it.
  EXPECT_EQ(flat, ref.Resolve()) << "once";
  QzControl::ResetFaults();
}
