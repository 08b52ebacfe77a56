// The private factory's browser positions: the document's panes collection (63), the node of a
// model object (65), the folder of a browser path (66), the two client-node events of a client
// definition (69, 70) and what the user interface asks of a pane (67, 68, 71 to 75).
#include <atlcomcli.h>

#include <new>
#include <vector>

#include "apiobject.h"
#include "apiresult.h"
#include "brxabspath.h"
#include "brxentry.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "svxdocutil.h"
#include "pandelipvtfactory.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"

namespace {
CQzBrowserPane* PaneOf(IUnknown* pane) { return CQzBrowserPane::FromUnknown(pane); }
// The reference a pathed object names: a model-data object's, or an identified object's.
RSeFatTransactedRefBase ModelReferenceOf(const FBxPathedObject& object) {
  // The model-data route is tried first but answers only when it actually holds an object; a
  // model-data object without one falls through to the identified-object test. An object that is
  // neither yields a default-constructed reference, which the caller passes on to the entry lookup
  // as it is.
  if (const auto* data = dynamic_cast<const RDxFBxObject*>(FBxObject::RDxObj(object)))
    if (const RDxObject* target = data->Object()) return RSeFatTransactedRefBase(target);
  if (const FBxIDedObject* identified = FBxObject::FBxIDedObj(object)) return identified->IDedObjectRef();
  return RSeFatTransactedRefBase();
}

}  // namespace

HRESULT CPandeliPvtFactory::CreateBrowserPanes(_IQzTalmarisDocumentSupport* document, BrowserPanes** out) {
  if (!document || !out) return E_INVALIDARG;
  return QzCreateApiObject<CQzBrowserPanes>(out, document);
}

// The client definition of an entry, through the panes collection of the document that owns the
// entry (a cached definition of either kind answers as it is: a native one fails the query).
HRESULT GetClientNodeDefinitionForEntry(BRxEntry* entry, IDispatch** definition) {
  if (!entry || !definition) return E_INVALIDARG;
  *definition = nullptr;
  RSeDatabase* database = RSe::DatabaseOf(entry);
  FWxSceneDoc* scene = database ? SVxDocUtil::DocumentOf(database) : nullptr;
  IUnknown* controlling = scene ? scene->GetControllingUnknown() : nullptr;
  // One test covers three misses: an entry without a database, a database without a document and a
  // document without a controlling unknown each leave this pointer null and end in E_FAIL.
  QZ_RETURN_IF_NULL(controlling, E_FAIL);
  ATL::CComPtr<Document> document;
  // Whatever code the query or the collection getter answers is folded into E_FAIL here, whereas
  // GetBrowserNodeForEntry hands the same failures back unchanged.
  if (FAILED(controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) || !document)
    return E_FAIL;
  ATL::CComPtr<BrowserPanes> panes;
  if (FAILED(document->get_BrowserPanes(&panes))) return E_FAIL;
  // FromUnknown turns the interface pointer back into the implementing class, because
  // QueryNodeDefinition is called on the class. The result is a plain pointer, so panes has to
  // stay in scope until the last call through it.
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  QZ_RETURN_IF_NULL(collection, E_FAIL);
  return collection->QueryNodeDefinition(entry, false, IID_ClientBrowserNodeDefinitionObject,
                                         reinterpret_cast<void**>(definition));
}

namespace {

// Positions 69 and 70: the fire's own outcome is not the caller's.
template <class Fire>
HRESULT FireForEntry(BRxEntry* entry, Fire&& fire) {
  // This smart pointer keeps the definition alive while the event is fired; client below is only a
  // plain pointer derived from it.
  ATL::CComPtr<IDispatch> found;
  QZ_RETURN_IF_FAILED(GetClientNodeDefinitionForEntry(entry, &found));
  CQzClientBrowserNodeDefinition* client = CQzClientBrowserNodeDefinition::FromUnknown(found);
  QZ_RETURN_IF_NULL(client, E_FAIL);
  fire(*client);
  return S_OK;
}

}  // namespace

HRESULT CPandeliPvtFactory::FireNodeDefinitionEvent1(const BRxAbsPath& path) {
  // The entry is taken from the path itself. If the path has none, the null goes through
  // FireForEntry to the definition lookup, which answers E_INVALIDARG, and nothing is fired.
  return FireForEntry(path.Entry(),
                      [&](CQzClientBrowserNodeDefinition& client) { client.FireNodeDefinitionEvent1(path); });
}

HRESULT CPandeliPvtFactory::FireNodeDefinitionEvent2(BRxEntry* entry, const BRxAbsPath& path, LONG value) {
  // The entry only selects which definition fires; path and value go to the event as given, and
  // path is not compared with the entry here.
  return FireForEntry(entry, [&](CQzClientBrowserNodeDefinition& client) {
    client.FireNodeDefinitionEvent2(path, value);
  });
}

// The node of a model object: the first browser path of the entry its document shows it with.
HRESULT CPandeliPvtFactory::GetBrowserNodeForEntry(const FBxPathedObject& object, REFIID riid, void** ppv) {
  // The out pointer is checked and cleared before ApiBody is entered, so each failure inside the
  // body leaves the caller with null.
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  return ApiBody("GetBrowserNodeForEntry", [&]() -> HRESULT {
    // The document is reached through the object's own database, not through an argument, so the
    // node comes from the panes of the document that owns the object.
    FWxSceneDoc* scene = SVxDocUtil::DocumentOf(FBxObject::Database(object));
    QZ_RETURN_IF_NULL(scene, E_FAIL);
    BRxEntry* entry = scene->GetBrowserEntryOf(ModelReferenceOf(object));
    QZ_RETURN_IF_NULL(entry, E_FAIL);
    std::vector<BRxAbsPath> paths;
    entry->BuildPaths(paths);
    // This test must precede front(), which is undefined on an empty vector. When an entry appears
    // in several places, say three paths, only paths[0] is used and the other two are ignored.
    if (paths.empty()) return E_FAIL;
    IUnknown* controlling = scene->GetControllingUnknown();
    QZ_RETURN_IF_NULL(controlling, E_FAIL);
    ATL::CComPtr<Document> document;
    QZ_RETURN_IF_FAILED(controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(&document)));
    QZ_RETURN_IF_NULL(document, E_FAIL);
    ATL::CComPtr<BrowserPanes> panes;
    QZ_RETURN_IF_FAILED(document->get_BrowserPanes(&panes));
    CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
    QZ_RETURN_IF_NULL(collection, E_FAIL);
    return collection->GetBrowserNodeForPath(paths.front(), riid, ppv);
  });
}

// The tree pane of the path's arrangement, from the document's own collection; the Document and
// BrowserPanes answers are returned as they came.
HRESULT CPandeliPvtFactory::GetBrowserFolderForPath(IUnknown* document, const BRxAbsPath& path, REFIID riid,
                                                    void** ppv) {
  if (!document || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  ATL::CComPtr<Document> api;
  QZ_RETURN_IF_FAILED(document->QueryInterface(IID_Document, reinterpret_cast<void**>(&api)));
  QZ_RETURN_IF_NULL(api, E_FAIL);
  ATL::CComPtr<BrowserPanes> panes;
  QZ_RETURN_IF_FAILED(api->get_BrowserPanes(&panes));
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  // The arrangement selects the tree pane, so a path without one fails before the collection is
  // asked to find or create a pane.
  if (!collection || !path.Arrangement()) return E_FAIL;
  ATL::CComPtr<_IQzObjectSupport> support;
  // The pane is requested as an object support only to obtain a counted reference. That reference
  // keeps the pane alive while the class pointer recovered from it builds the folder.
  if (FAILED(collection->GetOrCreateTreePane(path.Arrangement(), 0, IID__IQzObjectSupport,
                                             reinterpret_cast<void**>(&support))))
    return E_FAIL;
  CQzBrowserPane* pane = CQzBrowserPane::FromUnknown(support);
  QZ_RETURN_IF_NULL(pane, E_FAIL);
  // The folder key is the path's entries in path order: a path of three entries gives a key of
  // three elements, and a different order gives a different key.
  QzBrowserPathKey entries;
  for (BRxEntry* entry : path.Entries()) entries.emplace_back(entry);
  return pane->GetOrCreateBrowserFolder(entries, riid, ppv);
}

HRESULT CPandeliPvtFactory::GetBrowserPaneInfo(IDispatch* pane, ULONGLONG* handle, bool* isTreePane,
                                               FWxSceneDoc** document) {
  // Only the handle is mandatory; isTreePane and document may be null and are then skipped.
  if (!handle) return E_INVALIDARG;
  *handle = 0;
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  *handle = object->GetNativePane();
  // The kind is decided by class recovery: if the tree pane class cannot be recovered from the
  // pointer, the pane counts as another kind.
  if (isTreePane) *isTreePane = CQzTreeBrowserPane::FromUnknown(pane) != nullptr;
  if (document) {
    // A pane without an owner fails at this point, after handle and isTreePane have been written,
    // and document is left untouched.
    if (!object->Owner()) return E_FAIL;
    *document = object->Owner()->GetSceneDoc();
  }
  // A zero handle is reported as E_FAIL even though the optional outputs are already filled, so
  // callers must go by the result and not by those outputs.
  return *handle ? S_OK : E_FAIL;
}

HRESULT CPandeliPvtFactory::ReleasePaneControl(BrowserPaneObject* pane, IUnknown* control) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  // The control is passed on unchecked; only the pane argument is validated here.
  object->ReleasePaneControl(control);
  return S_OK;
}

HRESULT CPandeliPvtFactory::FireBrowserPaneEvent1(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  // S_OK says that the pane was recognised and called; nothing the pane answers is passed back,
  // unlike FireBrowserPaneEvent3.
  object->FireBrowserPaneEvent1();
  return S_OK;
}

HRESULT CPandeliPvtFactory::FireBrowserPaneEvent2(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->FireBrowserPaneEvent2();
  return S_OK;
}

HRESULT CPandeliPvtFactory::DetachBrowserPane(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->Detach();
  return S_OK;
}

HRESULT CPandeliPvtFactory::FireBrowserPaneEvent3(BrowserPaneObject* pane, bool* answer) {
  // The answer is set to false before the pane is resolved, so an unrecognised pane reads as false
  // together with E_FAIL.
  if (!answer) return E_INVALIDARG;
  *answer = false;
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  // Here the pane's own result goes back to the caller, because it tells whether the answer was
  // obtained.
  return object->FireBrowserPaneEvent3(answer);
}

HRESULT CPandeliPvtFactory::ClearPaneUIObject(BrowserPaneObject* pane) {
  CQzBrowserPane* object = PaneOf(pane);
  if (!object) return E_FAIL;
  object->ClearPaneUIObject();
  return S_OK;
}
