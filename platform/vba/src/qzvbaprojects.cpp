// The host's application projects: added, opened from project files, saved and closed, and the
// collection over them and the documents' projects.
#include <cwctype>

#include "qzcontrol.h"
#include "qztext.h"
#include "qzvbahost.h"
#include "utxatomicfile.h"
#include "utxfile.h"

namespace QzVba {
namespace {

// Compares the text of the paths without asking the file system: \"a\\b\" equals \"a/b\", and on
// Windows \"A/b\" as well, but \"a/./b\" stays different from \"a/b\".
bool SamePath(const std::wstring& a, const std::wstring& b) {
  std::wstring x = a, y = b;
  for (std::wstring* text : {&x, &y})
    for (wchar_t& c : *text) {
      if (c == L'\\') c = L'/';
#ifdef _WIN32
      c = static_cast<wchar_t>(std::towlower(c));
#endif
    }
  return x == y;
}

}  // namespace

HRESULT Project::SetName(const std::wstring& name) {
  if (name.empty()) return E_INVALIDARG;
  m_name = name;
  Changed();
  return S_OK;
}

HRESULT Project::SaveAs(const std::wstring& path) {
  if (path.empty()) return E_INVALIDARG;
  // The path and the saved flag change only after the write has succeeded, so a failed save leaves
  // the project tied to its former file and still marked as changed.
  const HRESULT hr = UTxFile::WriteReplacing(path, FormatProject(Data()) + "\n", "QzVba.ProjectFile");
  if (FAILED(hr)) return hr;
  m_filePath = path;
  m_saved = true;
  return S_OK;
}

HRESULT Project::Save() {
  // A project that was neither opened from a file nor saved under a path has nowhere to go.
  if (m_filePath.empty()) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
  return SaveAs(m_filePath);
}

HRESULT Component::SetName(const std::wstring& name) {
  if (name.empty()) return E_INVALIDARG;
  if (m_owner) {
    const Component* other = m_owner->FindComponent(name);
    // Finding itself is allowed, so a component can change just the case of its name, \"module1\"
    // to \"Module1\". Without an owner there is nothing to clash with.
    if (other && other != this) return E_FAIL;
  }
  m_data.name = name;
  if (m_owner) m_owner->Changed();
  return S_OK;
}

ProjectsCollection::ProjectsCollection() = default;

const std::vector<const wchar_t*>& ProjectsCollection::MemberNames() const {
  static const std::vector<const wchar_t*> members = {L"Count"};
  return members;
}

HRESULT ProjectsCollection::GetMember(DISPID, VARIANT* result) {
  result->vt = VT_I4;
  result->lVal = static_cast<LONG>(Host::Projects().size());
  return S_OK;
}

// Takes the lowest free number, counting the documents' projects too: with Project1 and Project3
// present the new one is Project2. The project is not written anywhere until it is saved.
HRESULT Host::AddProject(Project** added) {
  if (!added) return E_POINTER;
  *added = nullptr;
  const std::vector<Project*> all = Projects();
  std::wstring name;
  for (int n = 1;; ++n) {
    name = L"Project" + std::to_wstring(n);
    bool taken = false;
    for (const Project* project : all) taken = taken || project->Name() == name;
    if (!taken) break;
  }
  Project* project = Project::Create(ProjectData{name, kProjectFileProject, {}});
  AddApplicationProject(project);  // the list's reference
  *added = project;                // and the caller's
  return S_OK;
}

HRESULT Host::OpenProject(const std::wstring& path, LONG type, Project** opened) {
  if (!opened) return E_POINTER;
  *opened = nullptr;
  if (path.empty()) return E_INVALIDARG;
  // A file that is already open gives the same project with a new reference for the caller. The
  // file is not read again, and the type asked for is ignored.
  for (Project* project : Projects()) {
    if (!project->FilePath().empty() && SamePath(project->FilePath(), path)) {
      project->AddRef();
      *opened = project;
      return S_OK;
    }
  }
  std::string text;
  HRESULT hr = UTxFile::ReadAll(UTxFile::NativePath(path), text);
  if (FAILED(hr)) return UTxFile::ReportFault(hr, path, UTxFile::ReadFault(hr));
  ProjectData data;
  std::wstring why;
  hr = ParseProject(text, data, &why);
  if (FAILED(hr)) return UTxFile::ReportFault(hr, path, why);
  // The caller's type wins over the one stored in the file.
  data.type = type;
  Project* project = Project::Create(std::move(data));
  project->SetFilePath(path);
  project->SetSaved(true);
  // The list adds its own reference, and the one from Create goes to the caller, who has to
  // release it.
  AddApplicationProject(project);
  *opened = project;
  return S_OK;
}

// E_INVALIDARG also answers a project that the application's list does not hold, such as one
// closed before. Unsaved changes do not stop the close.
HRESULT Host::CloseProject(Project* project) {
  if (!project) return E_INVALIDARG;
  if (project->Document()) return E_FAIL;  // a document's project closes with its document
  return RemoveApplicationProject(project) ? S_OK : E_INVALIDARG;
}

}  // namespace QzVba
