// The editor's automation object, VBA's runtime object and the VBA application's type
// information that tests register.
#include <map>
#include <utility>

#include "qzcontrol.h"
#include "qzvbahost.h"

namespace QzVba {
namespace {

// The editor and runtime pointers hold no reference of their own: callers own the objects, and
// each destructor clears its slot so that the next request makes a new one. The type informations
// are owned by the map.
struct EditorState {
  Editor* editor = nullptr;    // while it lives
  Runtime* runtime = nullptr;  // while it lives
  bool runtimeAvailable = true;
  std::map<std::pair<WORD, WORD>, ATL::CComPtr<ITypeInfo>> typeInfos;
};

// Allocated once and never deleted, so an editor or runtime released during process exit can still
// reach its slot from its destructor.
EditorState& State() {
  static auto* state = new EditorState;
  return *state;
}

void ResetEditor() {
  EditorState& state = State();
  state.runtimeAvailable = true;
  std::map<std::pair<WORD, WORD>, ATL::CComPtr<ITypeInfo>> typeInfos;
  // After the swap the map is already empty when the old references are released at the closing
  // brace, so a release that leads back here finds no half-cleared map. The editor and runtime
  // slots stay, since their objects belong to whoever holds them.
  typeInfos.swap(state.typeInfos);
}

const bool g_resetRegistered = (QzControl::AddStateReset(&ResetEditor), true);

// The one object of a kind while it lives, with a reference for the caller.
template <class T>
HRESULT Share(T*& slot, T* (*make)(), IDispatch** out) {
  if (slot) {
    slot->AddRef();
  } else {
    // The new object's first reference becomes the caller's; the slot adds none, or the object
    // would never die.
    slot = make();
  }
  *out = slot;
  return S_OK;
}

}  // namespace

Editor::Editor() = default;
Editor::~Editor() {
  if (State().editor == this) State().editor = nullptr;
}

const std::vector<const wchar_t*>& Editor::MemberNames() const {
  static const std::vector<const wchar_t*> members = {L"VBProjects"};
  return members;
}

HRESULT Editor::GetMember(DISPID, VARIANT* result) {
  // The id needs no test: InvokeMember lets through only 1 to the size of MemberNames, here 1. The
  // reference from GetProjects passes on to the result.
  _VBProjects* projects = nullptr;
  const HRESULT hr = Host::GetProjects(&projects);
  if (FAILED(hr)) return hr;
  result->vt = VT_DISPATCH;
  result->pdispVal = projects;
  return S_OK;
}

Runtime::Runtime() = default;
Runtime::~Runtime() {
  if (State().runtime == this) State().runtime = nullptr;
}

const std::vector<const wchar_t*>& Runtime::MemberNames() const {
  static const std::vector<const wchar_t*> members = {L"VBE"};
  return members;
}

HRESULT Runtime::GetMember(DISPID, VARIANT* result) {
  VBE* editor = nullptr;
  const HRESULT hr = Host::GetEditor(&editor);
  if (FAILED(hr)) return hr;
  result->vt = VT_DISPATCH;
  result->pdispVal = editor;
  return S_OK;
}

HRESULT Host::GetEditor(VBE** out) {
  if (!out) return E_POINTER;
  IDispatch* shared = nullptr;
  Share<Editor>(
      State().editor, [] { return new Editor; }, &shared);
  *out = static_cast<Editor*>(shared);
  return S_OK;
}

HRESULT Host::GetRuntime(VBARuntime** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // S_FALSE passes a SUCCEEDED test, so a caller has to look at the pointer as well, which is null
  // here.
  if (!State().runtimeAvailable) return S_FALSE;
  IDispatch* shared = nullptr;
  Share<Runtime>(
      State().runtime, [] { return new Runtime; }, &shared);
  *out = static_cast<Runtime*>(shared);
  return S_OK;
}

void Host::SetRuntimeAvailable(bool available) { State().runtimeAvailable = available; }

// A later call for the same version replaces the entry. A null info is stored too, and AppTypeInfo
// then answers true with a null pointer, unlike a version that was not set.
void Host::SetAppTypeInfo(WORD major, WORD minor, ITypeInfo* info) { State().typeInfos[{major, minor}] = info; }

bool Host::AppTypeInfo(WORD major, WORD minor, ITypeInfo** info) {
  *info = nullptr;
  const auto found = State().typeInfos.find({major, minor});
  if (found == State().typeInfos.end()) return false;
  if (found->second) found->second.CopyTo(info);
  return true;
}

}  // namespace QzVba
