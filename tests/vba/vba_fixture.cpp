/*
 * Writes documents with VBA projects as JSON text, opens them through the framework's document
 * manager, and runs single tests again in a child process. ProjectText makes the text that
 * WriteDocument embeds; Path and Open then reach the written file by the same name in the scratch
 * folder. SetUp has to run first, since it makes that folder, starts COM and brings up the server
 * mode that gives Open its manager. RunChild and MarkChildRan meet through a marker file whose
 * path travels in an environment variable.
 */
#include "vba_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "fwxdocmanager.h"
#include "pandelimodule.h"
#include "qztext.h"
#include "svxapp.h"
#include "svxutil.h"

namespace QzVbaTest {

// Names and bodies go in as they are, so a quote, backslash or line break in a body must already
// be escaped for JSON. A component M of type 1 without procedures gives {"name": "M", "type": 1,
// "procedures": []}.
std::string ProjectText(const char* name, const std::vector<ComponentRow>& components) {
  std::string text = std::string(R"({"format": "talmaris-vba-project", "formatVersion": 1, "name": ")") + name +
                     R"(", "type": 2, "components": [)";
  for (size_t c = 0; c < components.size(); ++c) {
    if (c) text += ", ";
    text += std::string(R"({"name": ")") + components[c].name + R"(", "type": )" +
            std::to_string(components[c].type) + R"(, "procedures": [)";
    for (size_t p = 0; p < components[c].procedures.size(); ++p) {
      const ProcedureRow& row = components[c].procedures[p];
      if (p) text += ", ";
      text += std::string(R"({"name": ")") + row.name + R"(", "kind": )" + std::to_string(row.kind) +
              R"(, "body": ")" + row.body + R"("})";
    }
    text += "]}";
  }
  return text + "]}";
}

void VbaDocumentsFixture::SetUp() {
  // The process id keeps test programs that run at the same time in separate folders.
  folder_ = std::filesystem::temp_directory_path() / ("qz_vba_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder_);
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ASSERT_EQ(S_OK, DllRegisterServer());
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&factory_)));
  ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
  ASSERT_NE(nullptr, SVxUtil::GetDocManager());
}

void VbaDocumentsFixture::TearDown() {
  // The framework goes down while COM is still initialized, and the factory is released before the
  // server is unregistered.
  SVxApp::TerminateServer();
  factory_.Release();
  DllUnregisterServer();
  CoUninitialize();
  std::filesystem::remove_all(folder_);
}

std::wstring VbaDocumentsFixture::Path(const std::string& name) const {
  return QzText::FromUtf8((folder_ / name).string());
}

void VbaDocumentsFixture::WriteDocument(const std::string& name, int type, const std::string& project) {
  std::ofstream out(folder_ / name, std::ios::binary);
  out << R"({"format": "talmaris-document", "formatVersion": 1, "documentType": )" << type
      << R"(, "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F2)" << type << R"(}", "savedBy": 1,
      "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}",
                              "{00000000-0000-0000-0000-000000000000}"],
      "references": [])";
  if (!project.empty()) out << R"(, "vbaProject": )" << project;
  out << "}";
}

FWxSceneDoc* VbaDocumentsFixture::Open(const std::string& name) {
  FWxSceneDoc* scene = nullptr;
  EXPECT_EQ(S_OK, SVxUtil::GetDocManager()->OpenDocument(Path(name), &scene));
  return scene;
}

ATL::CComPtr<Document> VbaDocumentsFixture::DocumentOf(FWxSceneDoc* scene) {
  ATL::CComQIPtr<Document> document(scene ? scene->GetControllingUnknown() : nullptr);
  return ATL::CComPtr<Document>(document);
}

bool VbaDocumentsFixture::IsOpen(FWxSceneDoc* scene) {
  FWxDocManager* manager = SVxUtil::GetDocManager();
  if (!manager) return false;
  const std::vector<FWxSceneDoc*> open = manager->OpenDocuments();
  // Compares addresses without reading through scene, so a document that is already closed and
  // freed can be asked about.
  return std::find(open.begin(), open.end(), scene) != open.end();
}

// Answers -1 when the child could not be started or did not exit normally, -2 when it left no
// mark, and its exit status otherwise. A failed execl exits with 127 but leaves no mark, so it
// comes back as -2.
int RunChild(const char* filter, const std::map<std::string, const char*>& environment) {
  static int runs = 0;
  const std::filesystem::path mark = std::filesystem::temp_directory_path() /
                                     ("qz_vba_mark_" + std::to_string(getpid()) + "_" + std::to_string(++runs));
  // A marker left by an earlier process with the same id would otherwise count as a run.
  std::filesystem::remove(mark);
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) {
    setenv("QZ_VBA_CHILD", mark.c_str(), 1);
    // One run of the one test: the switches are read once per process.
    unsetenv("GTEST_REPEAT");
    unsetenv("GTEST_SHUFFLE");
    for (const auto& [name, value] : environment) {
      if (value) {
        setenv(name.c_str(), value, 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    const std::string argument = std::string("--gtest_filter=") + filter;
    execl("/proc/self/exe", "vba_tests", argument.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  // A filter that selects nothing passes too: the child's test leaves its mark.
  const bool ran = std::filesystem::exists(mark);
  std::filesystem::remove(mark);
  if (!ran) return -2;
  return WEXITSTATUS(status);
}

bool IsChild() { return std::getenv("QZ_VBA_CHILD") != nullptr; }

void MarkChildRan() {
  if (const char* mark = std::getenv("QZ_VBA_CHILD")) std::ofstream(mark) << "ran\n";
}

}  // namespace QzVbaTest
