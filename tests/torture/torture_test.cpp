// The torture walk over the server Application made by ProgID, with a part and an assembly open
// so that the documents' own objects are reached too. Every call must return (a crash or a hang
// ends the program), the walk must see no broken contract, and once everything is released no
// live counter may be left higher (the test-wide check) nor any reference on the foreign object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <windows.h>
#include <winreg.h>

#include <atlcomcli.h>

#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fbxvelumapiutils.h"
#include "fwxchangerequest.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "qzprivateinterfaces.h"
#include "qztest_advise.h"
#include "qztest_events.h"
#include "qzcomponentobjects.h"
#include "qzbrowserpanes.h"
#include "qzobjectsupport.h"
#include "qzpandelipvtfactory.h"
#include "qztext.h"
#include "qztorture.h"
#include "rsedocumentfile.h"
#include "rseevents.h"
#include "server_fixture.h"
#include "svxapp.h"
#include "ucxbrowserentries.h"

namespace {

using QzTest::ByName;

// Cases that find a fault being mended elsewhere (see QzTorture::Options::pending), one a line;
// QZ_TORTURE_PENDING (lines) replaces the list, so QZ_TORTURE_PENDING="" runs them all.
const char* const kPending = "";

std::vector<std::string> PendingCases() {
  const char* chosen = std::getenv("QZ_TORTURE_PENDING");
  std::istringstream lines(chosen ? chosen : kPending);
  std::vector<std::string> list;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) list.push_back(line);
  return list;
}

// A folder of the test's own: templates, a project naming them, the transcript's state folder
// and the current directory, so that nothing a hostile call writes lands outside it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talmaris-torture-XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    std::error_code ec;
    std::filesystem::create_directories(root_ / "templates", ec);
    std::filesystem::create_directories(root_ / "state", ec);
    std::filesystem::create_directories(root_ / "cwd", ec);
    previous_ = std::filesystem::current_path(ec);
    std::filesystem::current_path(root_ / "cwd", ec);
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state) savedState_ = state;
    hadState_ = state != nullptr;
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    if (hadState_) setenv("XDG_STATE_HOME", savedState_.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& Root() const { return root_; }

  // Standard part and assembly templates and the project file that names their folder.
  bool MakeProject() {
    RSeDocumentRecord part;
    part.documentType = 1;
    RSeDocumentRecord assembly;
    assembly.documentType = 2;
    if (FAILED(RSeDocumentFile::Write(Wide(root_ / "templates" / "Standard.zpf"), part))) return false;
    if (FAILED(RSeDocumentFile::Write(Wide(root_ / "templates" / "Standard.zaf"), assembly))) return false;
    project_ = "TalmarisProject 1\nWorkspace=" + root_.string() + "\nTemplatesFolder=" + (root_ / "templates").string() + "\n";
    std::ofstream project(root_ / "torture.zjf", std::ios::binary);
    project << project_;
    return project.good();
  }
  // The project as made: hostile calls may add to it (a library named by a 1 MB string is a
  // library), and every call reads the project afresh.
  void RestoreProject() {
    const std::filesystem::path file = root_ / "torture.zjf";
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) == project_.size() && !ec) {
      std::ifstream in(file, std::ios::binary);
      std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (now == project_) return;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << project_;
  }
  static std::wstring Wide(const std::filesystem::path& p) { return QzText::FromUtf8(p.string()); }

 private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
  std::string savedState_;
  std::string project_;
  bool hadState_ = false;
};

bool SetFavoritesSetting(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Assets", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExW(key, L"FavoritesLibrary", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                  static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// A change of a document that runs what it is given (the framework's occurrence move, here).
class OccurrenceMove : public FWxChangeRequest {
 public:
  explicit OccurrenceMove(std::function<void()> body) : FWxChangeRequest(1), m_body(std::move(body)) {}
  std::wstring GetRequestIdentityString() const override { return L"OccurrenceMove"; }
  UTxResult _Execute(FWxSceneDoc*) override {
    m_body();
    return UTxResult::Success();
  }

 private:
  std::function<void()> m_body;
};

class Torture : public QzServerTest::ServerProcess {};

TEST_F(Torture, EveryMemberOfEveryObjectReachedTakesHostileArgumentsAndReturns) {
  Scratch scratch;
  ASSERT_TRUE(scratch.MakeProject());
  const long foreignBefore = QzTorture::ForeignReferences();
  // The favourites library in the scratch folder (the setting in this program's own registry), so
  // that the assets the walk needs never land in the user's.
  ASSERT_TRUE(SetFavoritesSetting(Scratch::Wide(scratch.Root() / "Favorites.qrvllib")));
  QzTorture::Figures figures;
  std::wstring favorites;
  std::vector<std::wstring> added;
  std::vector<std::string> definitionTypes;
  std::vector<std::string> nodeTypes;
  std::vector<std::string> settingsTypes;
  std::vector<std::string> matrixTypes;
  {
    ATL::CComPtr<IDispatch> app = NewServer();
    ASSERT_TRUE(app);
    // Something to reach below the documents: a part and an assembly from the project's templates.
    ATL::CComVariant locations;
    ASSERT_EQ(S_OK, ByName(app, L"FileLocations", DISPATCH_PROPERTYGET, {}, &locations));
    ASSERT_EQ(S_OK, ByName(locations.pdispVal, L"FileLocationsFile", DISPATCH_PROPERTYPUT,
                           {ATL::CComVariant(Scratch::Wide(scratch.Root() / "torture.zjf").c_str())}));
    // A part's node definitions, native and client (an add-in's entry under the top), which no
    // getter hands out: each walked alone, before the main walk may close the part.
    auto walkDefinitions = [&](IDispatch* document) {
      ATL::CComVariant panes, native, client;
      ASSERT_EQ(S_OK, ByName(document, L"BrowserPanes", DISPATCH_PROPERTYGET, {}, &panes));
      ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"GetObjectNodeDefinition", DISPATCH_METHOD,
                             {ATL::CComVariant(document)}, &native));
      ATL::CComQIPtr<_IQzObjectSupport> support(native.pdispVal);
      ASSERT_TRUE(support);
      void* top = nullptr;
      ASSERT_EQ(S_OK, support->GetNativeObject(&top));
      BRxEntry* entry = static_cast<BRxEntry*>(top);
      BRxExternalEntry* made = entry->Manager()->NewExternalEntry(L"Torture", L"Torture:1");
      made->SetTypeName(L"****API created custom entry type****");
      entry->AddChild(made, nullptr, true);
      ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"FindClientNodeDefinition", DISPATCH_METHOD,
                             {ATL::CComVariant(L"Torture"), ATL::CComVariant(1)}, &client));
      ASSERT_EQ(VT_DISPATCH, client.vt);
      // A part table's row under the top: its definition's native object is the row's object.
      RDxObject* table = FBxModel::Of(RSe::DatabaseOf(entry))->AddObject(RDxObjectKind::DeselTableNode, L"Table");
      auto* rowEntry = entry->Manager()->NewEntryOf<PMxDeselTableEntry>(L"Row", 1u, L"P-1", 2);
      rowEntry->SetModelRef(RSeFatTransactedRefBase(table));
      entry->AddChild(rowEntry, nullptr, true);
      ATL::CComPtr<IDispatch> rowDefinition;
      ASSERT_EQ(S_OK, CQzBrowserPanes::FromUnknown(panes.pdispVal)
                          ->QueryNodeDefinition(rowEntry, true, IID_IDispatch, reinterpret_cast<void**>(&rowDefinition)));
      ATL::CComVariant row;
      ASSERT_EQ(S_OK, ByName(rowDefinition, L"NativeObject", DISPATCH_PROPERTYGET, {}, &row));
      ASSERT_EQ(VT_DISPATCH, row.vt);
      QzTorture::Options alone;
      alone.depth = 0;
      alone.pending = PendingCases();
      // The part's client node resources with one resource, walked alone too.
      ATL::CComVariant resources, resource;
      ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"ClientNodeResources", DISPATCH_PROPERTYGET, {}, &resources));
      ASSERT_EQ(S_OK, ByName(resources.pdispVal, L"Add", DISPATCH_METHOD,
                             {ATL::CComVariant(L"Torture"), ATL::CComVariant(1),
                              ATL::CComVariant(static_cast<IDispatch*>(nullptr))},
                             &resource));
      // The panes events, one level below the walk's depth as the resources are.
      ATL::CComVariant events;
      ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"PanesEvents", DISPATCH_PROPERTYGET, {}, &events));
      for (IDispatch* root : {native.pdispVal, client.pdispVal, row.pdispVal, resources.pdispVal,
                               resource.pdispVal, events.pdispVal}) {
        const QzTorture::Figures walked = QzTorture::Walk(root, alone);
        for (const std::string& t : walked.types) definitionTypes.push_back(t);
        for (const std::string& fault : walked.faults) ADD_FAILURE() << fault;
      }
      // The model pane's top node, its children and its folders (a user folder under the top),
      // each walked alone (through a node's Parent a deeper walk would reach the document); the
      // enumerators first, as snapshots.
      entry->AddChild(entry->Manager()->NewEntryOf<UCxUserFolderFixedEntry>(L"Torture folder"), nullptr, true);
      ATL::CComVariant pane, topNode, children, folders;
      ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"Item", DISPATCH_PROPERTYGET, {ATL::CComVariant(1)}, &pane));
      ASSERT_EQ(S_OK, ByName(pane.pdispVal, L"TopNode", DISPATCH_PROPERTYGET, {}, &topNode));
      ASSERT_EQ(VT_DISPATCH, topNode.vt);
      ASSERT_EQ(S_OK, ByName(topNode.pdispVal, L"BrowserNodes", DISPATCH_PROPERTYGET, {}, &children));
      ASSERT_EQ(S_OK, ByName(topNode.pdispVal, L"BrowserFolders", DISPATCH_PROPERTYGET, {}, &folders));
      for (IDispatch* root : {children.pdispVal, folders.pdispVal, topNode.pdispVal}) {
        const QzTorture::Figures walked = QzTorture::Walk(root, alone);
        for (const std::string& t : walked.types) nodeTypes.push_back(t);
        for (const std::string& fault : walked.faults) ADD_FAILURE() << fault;
      }
    };
    // The matrix an occurrence change hands the assembly events' sinks ("Transformation"; nothing
    // a client calls gives one): an occurrence of the assembly placing the part moved inside a
    // change of the assembly, as the framework tells it, and the matrix walked alone.
    auto walkTransformation = [&](IDispatch* partDocument, IDispatch* assemblyDocument) {
      auto sceneOf = [](IDispatch* document) {
        ATL::CComQIPtr<_IQzDocumentSupport> support(document);
        FWxSceneDoc* scene = nullptr;
        if (support) support->GetSceneDoc(&scene);
        return scene;
      };
      FWxSceneDoc* part = sceneOf(partDocument);
      FWxSceneDoc* assembly = sceneOf(assemblyDocument);
      ASSERT_TRUE(part && assembly);
      FBxModel* model = FBxModel::Of(assembly->GetRSeDb());
      ASSERT_TRUE(model->AddOccurrence(5, L"Plate:1", FBxModel::Of(part->GetRSeDb())));
      RDxObject* entity = model->AddObject(RDxObjectKind::Object, L"Plate:1", 0x06000200);
      ATL::CComVariant events;
      ASSERT_EQ(S_OK, ByName(app, L"AssemblyEvents", DISPATCH_PROPERTYGET, {}, &events));
      QzTest::RecordingSink sink("assembly", DIID_AssemblyEventsSink);
      ATL::CComPtr<IDispatch> matrix;
      sink.OnArguments([&matrix](DISPID dispid, DISPPARAMS& params) {
        ATL::CComPtr<NameValueMap> context;
        ATL::CComVariant value;
        if (dispid == 0x06001005 && params.cArgs == 5 && params.rgvarg[1].vt == VT_DISPATCH && params.rgvarg[1].pdispVal &&
            SUCCEEDED(params.rgvarg[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context))) &&
            SUCCEEDED(context->get_Value(ATL::CComBSTR(L"Transformation"), &value)) && value.vt == VT_DISPATCH)
          matrix = value.pdispVal;
      });
      {
        QzTest::Advised advised(events.pdispVal, DIID_AssemblyEventsSink, &sink);
        ASSERT_EQ(S_OK, advised.Result());
        RSeOccurrenceChangeEvent moved(0x06001009, entity);
        moved.SetPaths(UFRxPassiveOccPath({5}));
        std::array<double, 16> values{};
        for (int i = 0; i < 16; ++i) values[i] = i % 5 == 0 ? 1 : 0;
        moved.SetTransformation(values);
        OccurrenceMove request([&] { RSeNotifier::NotifyOf(moved, RSeNotifier::kBeforeMask); });
        ASSERT_EQ(S_OK, assembly->ProcessChangeRequest(request, false, false, false, false, nullptr));
      }
      sink.OnArguments(nullptr);
      ASSERT_TRUE(matrix) << "the occurrence change handed no matrix";
      QzTorture::Options alone;
      alone.depth = 0;
      alone.pending = PendingCases();
      const QzTorture::Figures walked = QzTorture::Walk(matrix, alone);
      matrixTypes = walked.types;
      for (const std::string& fault : walked.faults) ADD_FAILURE() << fault;
    };
    ATL::CComVariant partDocument;
    ATL::CComVariant documents;
    ASSERT_EQ(S_OK, ByName(app, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
    for (LONG type : {12290L, 12291L}) {
      ATL::CComVariant file;
      ASSERT_EQ(S_OK, ByName(app, L"GetTemplateFile", DISPATCH_METHOD, {ATL::CComVariant(type)}, &file));
      ATL::CComVariant added;
      ASSERT_EQ(S_OK, ByName(documents.pdispVal, L"Add", DISPATCH_METHOD, {ATL::CComVariant(type), file}, &added));
      if (type == 12290L) walkDefinitions(added.pdispVal);
      if (type == 12290L) partDocument = added;
      if (type == 12291L) walkTransformation(partDocument.pdispVal, added.pdispVal);
      // The part's ground plane, the geometry it answers and its coordinate-system settings, each
      // walked alone (a deeper walk would reach the Application through them), before the main walk
      // may close the part.
      if (type == 12290L) {
        ATL::CComVariant settings, plane;
        ASSERT_EQ(S_OK, ByName(added.pdispVal, L"DisplaySettings", DISPATCH_PROPERTYGET, {}, &settings));
        ASSERT_EQ(S_OK, ByName(settings.pdispVal, L"GroundPlaneSettings", DISPATCH_PROPERTYGET, {}, &plane));
        std::vector<ATL::CComVariant> roots{plane};
        for (const wchar_t* member : {L"Origin", L"Plane", L"UpDirection"}) {
          ATL::CComVariant geometry;
          ASSERT_EQ(S_OK, ByName(plane.pdispVal, member, DISPATCH_PROPERTYGET, {}, &geometry));
          roots.push_back(geometry);
        }
        // The modeling settings' coordinate-system child, as deep as the ground plane.
        ATL::CComVariant modeling, coordinates;
        ASSERT_EQ(S_OK, ByName(added.pdispVal, L"ModelingSettings", DISPATCH_PROPERTYGET, {}, &modeling));
        ASSERT_EQ(S_OK, ByName(modeling.pdispVal, L"UserCoordinateSystemSettings", DISPATCH_PROPERTYGET, {},
                               &coordinates));
        roots.push_back(coordinates);
        QzTorture::Options alone;
        alone.depth = 0;
        alone.pending = PendingCases();
        for (const ATL::CComVariant& root : roots) {
          const QzTorture::Figures walked = QzTorture::Walk(root.pdispVal, alone);
          settingsTypes.insert(settingsTypes.end(), walked.types.begin(), walked.types.end());
          for (const std::string& fault : walked.faults) ADD_FAILURE() << fault;
        }
      }
    }
    locations.Clear();
    documents.Clear();
    partDocument.Clear();
    // Assets to reach: an appearance and a material among the favourites (the Application's
    // AssetLibraries makes sure of the library), taken out again after the walk.
    ATL::CComVariant libraries;
    ASSERT_EQ(S_OK, ByName(app, L"AssetLibraries", DISPATCH_PROPERTYGET, {}, &libraries));
    libraries.Clear();
    favorites = FBxVelumAPIUtils::GetFavoriteLibraryPath();
    ASSERT_EQ(Scratch::Wide(scratch.Root() / "Favorites.qrvllib"), favorites);
    // An appearance and a material; again before each walk that stands on them, since a walk
    // deletes what it reaches.
    auto addFavourites = [&] {
      for (const FBxVelumAssetPtr& asset :
           {FBxVelumAPIUtils::CloneAssetInstance(FBxVelumAPIUtils::GetTemplateAppearance(L"Generic")),
            FBxVelumAPIUtils::CloneAssetInstance(FBxVelumAPIUtils::GetTemplatePhysicalMaterial())}) {
        // The walk may have unloaded the favourites.
        FBxVelumAPIUtils::OpenVelumLibrary(favorites);
        if (!FBxVelumAPIUtils::AddAssetToLibrary(favorites, asset)) ADD_FAILURE() << "favourite not added";
        added.push_back(asset->id);
      }
    };
    addFavourites();
    // And a category to reach, whose asset of its own the walk may delete with it.
    {
      const FBxVelumAssetPtr filed = FBxVelumAPIUtils::CloneAssetInstance(FBxVelumAPIUtils::GetTemplateAppearance(L"Plastic"));
      ASSERT_TRUE(FBxVelumAPIUtils::AddAssetToLibrary(favorites, filed));
      ASSERT_TRUE(FBxVelumAPIUtils::ChangeAssetsCategory(favorites, {filed->id}, L"", L"Torture/Filed"));
      added.push_back(filed->id);
    }

    // The custom dictionaries in the scratch folder, one there to reach: the walk adds and deletes.
    std::filesystem::create_directories(scratch.Root() / "dictionaries");
    std::ofstream(scratch.Root() / "dictionaries" / "Torture.cus", std::ios::binary) << std::string("\xFF\xFEw\0\r\0\n\0", 8);
    FWxPreferences::Store().GetSpellCheckPreferences().dictionaryFolder = Scratch::Wide(scratch.Root() / "dictionaries");

    // A resource map to reach below the Application's maps.
    {
      ATL::CComVariant maps, map;
      ASSERT_EQ(S_OK, ByName(app, L"ClientResourceMaps", DISPATCH_PROPERTYGET, {}, &maps));
      ASSERT_EQ(S_OK, ByName(maps.pdispVal, L"Add", DISPATCH_METHOD, {ATL::CComVariant(L"Torture"), ATL::CComVariant(1)},
                             &map));
    }

    QzTorture::Options options;
    options.depth = 2;
    options.pending = PendingCases();
    if (std::getenv("QZ_TORTURE_TRACE"))
      options.trace = [](const std::string& call) { std::fprintf(stderr, "torture: %s\n", call.c_str()); };
    options.afterCall = [&scratch] { scratch.RestoreProject(); };
    figures = QzTorture::Walk(app, options);
    // Walks from another root, counted with the rest.
    auto walkAlso = [&](IDispatch* root) {
      const QzTorture::Figures more = QzTorture::Walk(root, options);
      figures.calls += more.calls;
      figures.objects += more.objects;
      figures.members += more.members;
      for (const std::string& t : more.types)
        if (std::find(figures.types.begin(), figures.types.end(), t) == figures.types.end()) figures.types.push_back(t);
      figures.faults.insert(figures.faults.end(), more.faults.begin(), more.faults.end());
      return more;
    };
    // The frame generator's file names sit one level below the walk's depth: walked from their
    // parent, the file naming defaults.
    ATL::CComVariant fileOptions;
    ATL::CComVariant naming;
    ASSERT_EQ(S_OK, ByName(app, L"FileOptions", DISPATCH_PROPERTYGET, {}, &fileOptions));
    ASSERT_EQ(S_OK, ByName(fileOptions.pdispVal, L"FileNamingDefaultsOptions", DISPATCH_PROPERTYGET, {}, &naming));
    walkAlso(naming.pdispVal);
    // So do the custom dictionaries, walked from the general options.
    ATL::CComVariant general;
    ASSERT_EQ(S_OK, ByName(app, L"GeneralOptions", DISPATCH_PROPERTYGET, {}, &general));
    walkAlso(general.pdispVal);
    // And the assets' values and textures, walked from the favourite assets.
    addFavourites();
    ATL::CComVariant favourites;
    ASSERT_EQ(S_OK, ByName(app, L"FavoriteAssets", DISPATCH_PROPERTYGET, {}, &favourites));
    walkAlso(favourites.pdispVal);
    // The project object a project change hands its sinks, from the file-reference library's
    // factory (which that library makes as it loads): a plain IDispatch without type information.
    ATL::CComPtr<_IQzFileRefPvtFactory> fileRefs;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QzFileRefPvtFactory, nullptr, CLSCTX_INPROC_SERVER, IID__IQzFileRefPvtFactory,
                                     reinterpret_cast<void**>(&fileRefs)));
    ATL::CComPtr<IDispatch> project;
    ASSERT_EQ(S_OK, fileRefs->GetProject(Scratch::Wide(scratch.Root() / "torture.zjf").c_str(), &project));
    const QzTorture::Figures projectWalk = walkAlso(project);
    EXPECT_EQ(1, projectWalk.objects);
    EXPECT_EQ((std::vector<std::string>{"(untyped)"}), projectWalk.types);
    auto add = [&figures](const QzTorture::Figures& more) {
      figures.calls += more.calls;
      figures.objects += more.objects;
      figures.members += more.members;
      for (const std::string& t : more.types)
        if (std::find(figures.types.begin(), figures.types.end(), t) == figures.types.end()) figures.types.push_back(t);
      figures.faults.insert(figures.faults.end(), more.faults.begin(), more.faults.end());
    };
    // The VBA object model below a project opened from a file (the Application's own walk reaches
    // the projects).
    std::ofstream(scratch.Root() / "tools.tvp", std::ios::binary) << R"({"format": "talmaris-vba-project",
      "formatVersion": 1, "name": "Tools", "components": [{"name": "Module1", "type": 1, "procedures": [
        {"name": "Sum", "kind": 4, "body": "sum", "arguments": [{"name": "a", "type": "Double"},
                                                                 {"name": "b", "type": "Double"}]},
        {"name": "Note", "kind": 5, "body": "record"}]}, {"name": "Class1", "type": 2}]})";
    // A default project the walk named would be opened by every Count.
    FWxPreferences::Store().GetVBAPreferences().defaultVBAProject.clear();
    ATL::CComVariant projects;
    ASSERT_EQ(S_OK, ByName(app, L"VBAProjects", DISPATCH_PROPERTYGET, {}, &projects));
    [&] {
      ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Open", DISPATCH_METHOD,
                             {ATL::CComVariant(Scratch::Wide(scratch.Root() / "tools.tvp").c_str())}));
      // The walk may have listed other projects (a default project it named, projects it added).
      ATL::CComVariant count, project, components, module, members, sum;
      ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
      for (LONG i = 1; i <= count.lVal && project.vt == VT_EMPTY; ++i) {
        ATL::CComVariant item, name;
        ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Item", DISPATCH_PROPERTYGET, {ATL::CComVariant(i)}, &item));
        if (SUCCEEDED(ByName(item.pdispVal, L"Name", DISPATCH_PROPERTYGET, {}, &name)) &&
            name == ATL::CComVariant(L"Tools"))
          project = item;
      }
      ASSERT_EQ(VT_DISPATCH, project.vt);
      ASSERT_EQ(S_OK, ByName(project.pdispVal, L"Components", DISPATCH_PROPERTYGET, {}, &components));
      ASSERT_EQ(S_OK,
                ByName(components.pdispVal, L"Item", DISPATCH_PROPERTYGET, {ATL::CComVariant(L"Module1")}, &module));
      ASSERT_EQ(S_OK, ByName(module.pdispVal, L"Members", DISPATCH_PROPERTYGET, {}, &members));
      ASSERT_EQ(S_OK, ByName(members.pdispVal, L"Item", DISPATCH_PROPERTYGET, {ATL::CComVariant(L"Sum")}, &sum));
      // One level down each, so that no walk reaches the Application again: a function's arguments
      // (the argument, the function), the module (its members, its project), the project's components.
      ATL::CComVariant arguments;
      ASSERT_EQ(S_OK, ByName(sum.pdispVal, L"Arguments", DISPATCH_PROPERTYGET, {}, &arguments));
      QzTorture::Options shallow = options;
      shallow.depth = 1;
      for (IDispatch* root : {arguments.pdispVal, module.pdispVal, components.pdispVal})
        add(QzTorture::Walk(root, shallow));
    }();
    // The application object VBA code sees: only the private factory makes it, so nothing the
    // Application hands out reaches it. Walked alone (its Application is walked above).
    ATL::CComPtr<IUnknown> vbaApplication;
    ASSERT_EQ(S_OK, SVxApp::Get()->GetPvtFactory()->CreateVbaApplication(&vbaApplication));
    ATL::CComQIPtr<IDispatch> vbaDispatch(vbaApplication);
    ASSERT_TRUE(vbaDispatch);
    QzTorture::Options alone = options;
    alone.depth = 0;
    const QzTorture::Figures vbaWalk = QzTorture::Walk(vbaDispatch, alone);
    EXPECT_EQ(1, vbaWalk.objects);
    add(vbaWalk);
    vbaDispatch.Release();
    vbaApplication.Release();
    // What the walks opened or added is closed again (a closed or a document's project refuses).
    FWxPreferences::Store().GetVBAPreferences().defaultVBAProject.clear();
    for (LONG i = 1;; ++i) {
      ATL::CComVariant left, item;
      ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &left));
      if (i > left.lVal) break;
      ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Item", DISPATCH_PROPERTYGET, {ATL::CComVariant(i)}, &item));
      if (SUCCEEDED(ByName(item.pdispVal, L"Close", DISPATCH_METHOD, {}))) --i;
    }
  }
  FWxPreferences::Store().GetSpellCheckPreferences().dictionaryFolder.clear();
  // The walk may have unloaded the favourites.
  FBxVelumAPIUtils::OpenVelumLibrary(favorites);
  // What the walk did not delete itself.
  std::vector<std::wstring> left;
  for (const std::wstring& id : added)
    if (FBxVelumAPIUtils::GetAssetInstanceInLib(favorites, id).IsNotNull()) left.push_back(id);
  EXPECT_TRUE(FBxVelumAPIUtils::DeleteAssets(favorites, left));
  std::printf("torture: %s", QzTorture::Summary(figures).c_str());
  std::string types;
  for (const std::string& t : figures.types) types += " " + t;
  std::printf("torture: types walked:%s\n", types.c_str());
  for (const std::string& fault : figures.faults) ADD_FAILURE() << fault;
  for (const char* type : {"NativeBrowserNodeDefinitionObject", "ClientBrowserNodeDefinitionObject", "ModelObject",
                           "ClientNodeResources", "ClientNodeResource", "BrowserPanesEventsObject"})
    EXPECT_NE(definitionTypes.end(), std::find(definitionTypes.begin(), definitionTypes.end(), type))
        << type << " was not reached";
  for (const char* type : {"BrowserNode", "BrowserNodesEnumerator", "BrowserFoldersEnumerator", "BrowserFolder"})
    EXPECT_NE(nodeTypes.end(), std::find(nodeTypes.begin(), nodeTypes.end(), type))
        << type << " was not reached below the part's top node";
  EXPECT_EQ(std::vector<std::string>{"Matrix"}, matrixTypes) << "the occurrence change's matrix";
  for (const char* type : {"GroundPlaneSettings", "Point", "Vector", "Plane", "UserCoordinateSystemSettings"})
    EXPECT_NE(settingsTypes.end(), std::find(settingsTypes.begin(), settingsTypes.end(), type))
        << type << " was not reached below the display or modeling settings";
  EXPECT_EQ(foreignBefore, QzTorture::ForeignReferences()) << "references left on the foreign IDispatch";
  // The walk really went below the Application: through its collections into the documents.
  for (const char* type : {"TalmarisServerObject", "Documents", "TransactionManager", "FileLocations", "PartDocument",
                           "AssemblyDocument", "Assets",
                           "AssetLibraries", "AssetsEnumerator", "Asset", "MaterialAsset", "AssetCategories",
                           "AssetCategory", "FloatAssetValue",
                           "ColorAssetValue", "IntegerAssetValue", "ReferenceAssetValue",
                           "FrameGeneratorFileNamingOptions", "ColorSchemes", "ColorScheme", "NotebookOptions",
                           "PlexonOptions", "ContentCenterOptions", "ZorbicOptions", "HardwareOptions", "DrawingOptions",
                           "TransactionEventsObject", "DocumentEventsObject", "BrowserPanes", "BrowserPaneObject",
                           "DisplaySettings", "ModelingSettings", "SketchSettings", "Sketch3DSettings",
                           "FlatPatternSettings", "SelectionPreferences", "ClientResourceMaps", "ClientResourceMap",
                           "ModelingEventsObject", "SketchEventsObject", "StyleEventsObject",
                           "RepresentationEventsObject", "ModelStateEventsObject", "AssemblyEventsObject",
                           "ClientOperationEventsObject", "CustomDataEventsObject", "FileAccessEventsObject",
                           "SpellCheckOptions",
                           "CustomDictionaries", "CustomDictionary", "ThreadTableQuery", "SketchOptions",
                           "HeadsUpDisplayOptions", "SketchConstraintSettings", "Sketch3DOptions",
                           "PartOptions", "AssemblyOptions", "TalmarisVBAProjects", "TalmarisVBAProject",
                           "TalmarisVBAComponents", "TalmarisVBAComponent", "TalmarisVBAMembers", "TalmarisVBAMember",
                           "TalmarisVBAArguments", "TalmarisVBAArgument", "VbaApplication"}) {
    bool walked = false;
    for (const std::string& t : figures.types) walked = walked || t == type;
    EXPECT_TRUE(walked) << type << " was not reached";
  }
}

}  // namespace
