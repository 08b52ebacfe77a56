// The document object's browser service (document support position 59).
#include <new>
#include <string>

#include <algorithm>

#include "brxentry.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "ucxbrowserentries.h"
#include "ucxbrowserrequests.h"
#include "ucxreorderutil.h"

HRESULT CQzApiDocument::DocumentSupport::GetBrowserService(_IQzBrowserService** service) {
  if (!service) return E_INVALIDARG;
  *service = &m_owner->m_browserService;
  (*service)->AddRef();
  return S_OK;
}

HRESULT CQzApiDocument::BrowserService::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::BrowserService::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::BrowserService::Release() { return m_owner->ExternalRelease(); }

// A request of the scene document, so the rename is one step of its undo. A rename an observer
// cancelled or refused answers E_ABORT.
HRESULT CQzApiDocument::BrowserService::RenameExternalEntry(BRxExternalEntry* entry, const std::wstring& label) {
  if (!entry) return E_INVALIDARG;
  FWxSceneDoc* scene = m_owner->m_scene;
  if (!scene) return E_FAIL;
  if (entry->Database() != scene->GetRSeDb()) return E_INVALIDARG;
  UCxRenameBrowserEntryReq* request = new (std::nothrow) UCxRenameBrowserEntryReq(entry, label);
  if (!request) return E_OUTOFMEMORY;
  HRESULT hr = scene->ProcessChangeRequest(*request, true, false, false, false, nullptr);
  if (FAILED(hr) && request->Refused()) hr = E_ABORT;
  request->Release();
  return hr;
}

HRESULT CQzApiDocument::BrowserService::RunBrowserOperation(LONG operation) {
  QzControl::Log("documents", "RunBrowserOperation " + std::to_string(operation));
  return m_owner->m_browserOperationAnswer;
}

HRESULT CQzApiDocument::BrowserService::GetEntryNativeObject(BRxEntry* entry, const BRxAbsPath&, IDispatch** object) {
  if (!entry || !object) return E_INVALIDARG;
  *object = nullptr;
  auto it = m_owner->m_serviceObjects.find(entry);
  if (it == m_owner->m_serviceObjects.end()) return E_NOTIMPL;
  *object = it->second;
  (*object)->AddRef();
  return S_OK;
}

namespace {
// The first live entry of the document that shows the node's model object; null for none.
BRxEntry* EntryOf(FWxSceneDoc* scene, const RDxNode* node) {
  const RDxObject* object = node ? node->ModelObject() : nullptr;
  if (!object || object->Database() != scene->GetRSeDb()) return nullptr;
  std::vector<BRxEntry*> entries = UCxEntriesShowing(scene, object);
  return entries.empty() ? nullptr : entries.front();
}

std::string NodeName(const RDxNode* node) {
  return node && node->ModelObject() ? QzText::ToUtf8(node->ModelObject()->Name()) : std::string("null");
}

// The first path of the entry in the document's browser; empty for none.
BRxAbsPath FirstPathOf(const BRxEntry* entry) {
  std::vector<BRxAbsPath> paths;
  entry->BuildPaths(paths);
  return paths.empty() ? BRxAbsPath() : paths.front();
}
}  // namespace

namespace {
// Moves the run from the first path's entry to end (its siblings after it, in order) relative to
// the anchor path's entry, as one request of the scene document. E_INVALIDARG for a run that is no
// sibling run.
HRESULT MoveRun(FWxSceneDoc* scene, const BRxAbsPath& firstPath, const BRxEntry* end, const BRxAbsPath& anchorPath,
                int move) {
  if (firstPath.Entries().size() < 2 || anchorPath.IsEmpty()) return E_INVALIDARG;
  const std::vector<BRxEntry*>& siblings = firstPath.Entries()[firstPath.Entries().size() - 2]->Children(BRxContext());
  auto from = std::find(siblings.begin(), siblings.end(), firstPath.Entry());
  auto to = std::find(from, siblings.end(), end);
  if (to == siblings.end()) return E_INVALIDARG;
  std::vector<BRxAbsPath> paths;
  for (auto it = from; it <= to; ++it) {
    BRxAbsPath path = firstPath;
    path.Pop();
    path.Push(*it);
    paths.push_back(path);
  }
  UCxBRxMoveEntriesRequest* request = new (std::nothrow) UCxBRxMoveEntriesRequest(paths, anchorPath, move);
  if (!request) return E_OUTOFMEMORY;
  const HRESULT hr = scene->ProcessChangeRequest(*request, true, false, false, false, nullptr);
  request->Release();
  return hr;
}

// Positions 6 and 7: the run of the nodes' entries moved relative to the target node's entry, in a
// document of the type (12290 part, 12291 assembly).
HRESULT MoveNodes(FWxSceneDoc* scene, int type, const char* name, RDxNode* target, LONG position, RDxNode* first,
                  RDxNode* last) {
  QzControl::Log("documents", std::string(name) + " " + NodeName(target) + " " + std::to_string(position) + " " +
                                  NodeName(first) + " " + NodeName(last));
  int32_t code = 0;
  if (QzControl::ShouldFail(std::string("CQzApiDocument.") + name, &code)) return code ? code : E_FAIL;
  if (!scene) return E_FAIL;
  if (scene->GetTypeCode() != type) return E_NOTIMPL;
  if (!target || !first) return E_INVALIDARG;
  if (position != 0 && position != 1 && position != 3) return E_INVALIDARG;
  BRxEntry* anchor = EntryOf(scene, target);
  BRxEntry* begin = EntryOf(scene, first);
  BRxEntry* end = last ? EntryOf(scene, last) : begin;
  if (!anchor || !begin || !end) return E_INVALIDARG;
  if (position == 3 && !UCxIsEntryOf<PMxUserFolderEntry>(anchor)) return E_INVALIDARG;
  const int move = position == 0 ? kUCxReorderBefore : position == 1 ? kUCxReorderAfter : kUCxReorderInto;
  return MoveRun(scene, FirstPathOf(begin), end, FirstPathOf(anchor), move);
}

std::string PathText(const BRxAbsPath& path) {
  std::string text;
  for (const BRxEntry* entry : path.Entries()) text += (text.empty() ? "" : ":") + (entry ? QzText::ToUtf8(entry->Name()) : "null");
  return text;
}
}  // namespace

HRESULT CQzApiDocument::BrowserService::MovePartNodes(RDxNode* target, LONG position, RDxNode* first, RDxNode* last) {
  return MoveNodes(m_owner->m_scene, 12290, "MovePartNodes", target, position, first, last);
}

HRESULT CQzApiDocument::BrowserService::MoveAssemblyNodes(RDxNode* target, LONG position, RDxNode* first,
                                                          RDxNode* last) {
  return MoveNodes(m_owner->m_scene, 12291, "MoveAssemblyNodes", target, position, first, last);
}

HRESULT CQzApiDocument::BrowserService::ReorderNodes(const BRxAbsPath& target, bool before, const BRxAbsPath& first,
                                                     const BRxAbsPath& last, bool* moved) {
  QzControl::Log("documents", "ReorderNodes " + PathText(target) + (before ? " before " : " after ") +
                                  PathText(first) + " " + PathText(last));
  if (moved) *moved = false;
  if (m_owner->m_reorderAnswer) {
    if (moved) *moved = m_owner->m_reorderMoved;
    return *m_owner->m_reorderAnswer;
  }
  FWxSceneDoc* scene = m_owner->m_scene;
  if (!scene) return E_FAIL;
  // Parts and drawings leave the move to the caller.
  if (scene->GetTypeCode() != 12291) return S_FALSE;
  if (!moved || !first.Entry() || !last.Entry()) return E_INVALIDARG;
  const HRESULT hr = MoveRun(scene, first, last.Entry(), target, before ? kUCxReorderBefore : kUCxReorderAfter);
  if (SUCCEEDED(hr)) *moved = true;
  return hr;
}
