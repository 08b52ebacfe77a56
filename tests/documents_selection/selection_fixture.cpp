/*
 * Gives each test a running server with three small documents open, and turns object names into
 * API objects. SetUp starts COM and the server, writes the documents as JSON into a temporary
 * folder, opens them and looks up the two part models; TearDown takes this down again. To reach an
 * API object, a helper finds the raw object by name, wraps it in a pathed object and asks a
 * document for the matching instance.
 */
#include "selection_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "fwxdocmanager.h"
#include "pandelimodule.h"
#include "qztext.h"
#include "svxapp.h"
#include "svxutil.h"

namespace QzSelectionTest {

namespace {
// Tests rely on the order Param, Sketch1, Plane1 when they read by index, and on objectType 7
// coming back from Param's get_Type.
const char* const kPartModel = R"({
  "objects": [{"kind": "object", "name": "Param", "objectType": 7}, {"kind": "object", "name": "Sketch1"},
              {"kind": "object", "name": "Plane1"}],
  "bodies": [{"name": "Solid1", "kernelBodies": [{"faces": 2, "edges": 1, "vertices": 1}]}],
  "part": {"definition": true}
})";
const char* const kOtherModel = R"({"objects": [{"kind": "object", "name": "Foreign"}]})";
}  // namespace

void SelectionFixture::SetUp() {
  // The process id keeps test processes that run at the same time out of each other's folders.
  folder_ = std::filesystem::temp_directory_path() / ("qz_selection_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder_);
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ASSERT_EQ(S_OK, DllRegisterServer());
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&factory_)));
  ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
  FWxDocManager* manager = SVxUtil::GetDocManager();
  ASSERT_NE(nullptr, manager);
  WriteDocument("part.zpf", 1, kPartModel);
  WriteDocument("other.zpf", 1, kOtherModel);
  WriteDocument("top.zaf", 2, R"({"occurrences": [{"id": 4, "name": "Part:1", "document": "part.zpf"}]})");
  ASSERT_EQ(S_OK, manager->OpenDocument(Path("part.zpf"), &part_));
  ASSERT_EQ(S_OK, manager->OpenDocument(Path("other.zpf"), &other_));
  ASSERT_EQ(S_OK, manager->OpenDocument(Path("top.zaf"), &top_));
  model_ = FBxModel::Find(part_->GetRSeDb());
  otherModel_ = FBxModel::Find(other_->GetRSeDb());
  ASSERT_NE(nullptr, model_);
  ASSERT_NE(nullptr, otherModel_);
}

void SelectionFixture::TearDown() {
  SVxApp::TerminateServer();
  // Must come before CoUninitialize: the member would otherwise release its object when the
  // fixture is destroyed, after COM has been shut down.
  factory_.Release();
  DllUnregisterServer();
  CoUninitialize();
  std::filesystem::remove_all(folder_);
}

std::wstring SelectionFixture::Path(const char* name) const { return QzText::FromUtf8((folder_ / name).string()); }

// The type is also the last digit of the identity, so type 2 ends it in 3F22; it must be a single
// digit to keep the GUID's last group at twelve. The model is pasted in unchanged and must itself
// be valid JSON.
void SelectionFixture::WriteDocument(const char* name, int type, const char* model) {
  std::ofstream out(folder_ / name, std::ios::binary);
  out << R"({"format": "talmaris-document", "formatVersion": 1, "documentType": )" << type
      << R"(, "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F2)" << type << R"(}", "savedBy": 1,
      "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}",
                              "{00000000-0000-0000-0000-000000000000}"],
      "references": [], "model": )"
      << model << "}";
}

CComPtr<Document> SelectionFixture::DocumentOf(FWxSceneDoc* scene) {
  CComQIPtr<Document> document(scene->GetControllingUnknown());
  return CComPtr<Document>(document);
}

// Returns a pointer that the model owns, or null when no object has the name.
const RDxObject* SelectionFixture::Named(const FBxModel* model, const wchar_t* name) const {
  for (const auto& object : model->Objects())
    if (object->Name() == name) return object.get();
  return nullptr;
}

namespace {
CComPtr<IDispatch> InstanceOf(FWxSceneDoc* scene, const FBxPathedObject& pathed) {
  CComQIPtr<_IQzTalmarisDocumentSupport> support(scene->GetControllingUnknown());
  CComPtr<IDispatch> object;
  EXPECT_EQ(S_OK, support->GetObjectInstance(pathed, IID_IDispatch, reinterpret_cast<void**>(&object)));
  return object;
}
}  // namespace

CComPtr<IDispatch> SelectionFixture::PartObject(const wchar_t* name) const {
  return InstanceOf(part_, FBxPathedObject(RDxFBxObject(Named(model_, name))));
}

CComPtr<IDispatch> SelectionFixture::OtherObject(const wchar_t* name) const {
  return InstanceOf(other_, FBxPathedObject(RDxFBxObject(Named(otherModel_, name))));
}

// The raw object comes from the part's model, but the assembly is asked for it, with a path
// through occurrence 4 as written in top.zaf.
CComPtr<IDispatch> SelectionFixture::ThroughOccurrence(const wchar_t* name) const {
  return InstanceOf(top_, FBxPathedObject(RDxFBxObject(Named(model_, name)), FBxPath(top_->GetRSeDb(), {4})));
}

// A null object, or one without the support interface, gives a default pathed object.
FBxPathedObject SelectionFixture::PathedOf(IDispatch* object) {
  FBxPathedObject pathed;
  CComQIPtr<_IQzObjectSupport> support(object);
  if (support) support->GetPathedObject(pathed);
  return pathed;
}

}  // namespace QzSelectionTest
