// A private factory for tests that records the post-process notifications of framework requests;
// every other method answers E_NOTIMPL. Registered with QzFileRefUtil while it lives.
#pragma once

#include <string>
#include <vector>

#include "fwxchangerequest.h"
#include "qzfilerefutil.h"
#include "qzpandelipvtfactory.h"

// Meant to live on the stack of a test: its scope, not a reference count, decides how long it
// lives and how long it stays registered. Create it before the first request whose notification
// matters, since nothing that ran earlier is recorded.
class RecordingPvtFactory : public _IQzPandeliPvtFactory {
 public:
  // One notification as it arrived. The three flags keep the order of the call's arguments; a test
  // that sets FWxPostProcessFlags to {true, false, true} expects to find first and third true and
  // second false here.
  struct Post {
    // Borrowed and not counted as a reference. Once the request has gone out of scope the pointer
    // may only be compared by address, so keep the request alive as long as the record is looked
    // into.
    FWxChangeRequest* request;
    bool first, second, third;
  };
  // Registers `this` with the process-wide holder, so one factory at a time can be the current
  // one; a second one created while the first lives takes its place.
  RecordingPvtFactory() { QzFileRefUtil::SetPandeliPvtFactory(this); }
  // Clears the registration instead of restoring an earlier one. With two factories alive, the end
  // of either leaves none registered, so the scopes should not be nested.
  ~RecordingPvtFactory() { QzFileRefUtil::SetPandeliPvtFactory(nullptr); }
  // A copy would have another address than the registered one, and its destructor would end the
  // registration of the original. Declaring the copy operations as deleted also rules out moving.
  RecordingPvtFactory(const RecordingPvtFactory&) = delete;
  RecordingPvtFactory& operator=(const RecordingPvtFactory&) = delete;

  // In order of arrival, and kept until the factory ends; nothing here empties it between two
  // requests, so a test counts from the factory's creation.
  std::vector<Post> posts;

  // Refuses each interface asked for, IUnknown included, and sets the result to null as COM
  // demands of a failed query. A null `ppv` is tolerated and gives the same answer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A constant, because the object is not counted: an unbalanced AddRef can neither leak it nor
  // keep it alive past its scope.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // Never reaches zero and never deletes, which a stack object needs: a `delete` on the last
  // release would free memory that the heap did not hand out.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The one method that succeeds. It runs synchronously inside the routine that ends the request,
  // so the record can be read as soon as the request call has returned.
  HRESULT STDMETHODCALLTYPE OnPostProcessChangeRequest(FWxChangeRequest* request, bool first, bool second,
                                                       bool third) override {
    // Copies the flags by value; later changes to the process-wide flags do not alter what was
    // recorded.
    posts.push_back({request, first, second, third});
    return S_OK;
  }
  // From here on the stubs share one rule: they return a failure HRESULT and write nothing to
  // their out parameters. A caller must test the HRESULT before it uses the result, for the
  // variable still holds whatever it held before the call. `override` makes a changed signature in
  // the interface a compile error instead of a silently unrelated method.
  HRESULT STDMETHODCALLTYPE GetXVariantObject(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetServerApplication(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateDocumentWrapper(UFRxRep*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AttachDocumentWrapper(FWxSceneDoc*, bool) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DetachSceneDoc(FWxSceneDoc*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DetachSceneDocPreTxn(FWxSceneDoc*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReattachSceneDoc(FWxSceneDoc*, UFRxRep*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReattachSceneDocPostTxn(FWxSceneDoc*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE XVariantCall7(IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE XVariantCall8(IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE XVariantCall9(IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE XVariantCall10(IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateDocumentEvents(_IQzTalmarisDocumentSupport*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateSoftwareVersion(const UTxVersionInfo*, bool, bool, SoftwareVersion**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateDocumentEnum(IUnknown**, ULONG, DocumentsEnumerator**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateVbaApplication(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreatePrintManager(FWxSceneDoc*, PrintManager**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateHighlightSets(IUnknown*, HighlightSets**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateSelectSet(IUnknown*, SelectSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateSelectionPreferences(IUnknown*, SelectionPreferences**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFactoryBoundService(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAddInManager(IUnknown**) override { return E_NOTIMPL; }
  // The notification before a request is not recorded, so `posts` says nothing about whether or
  // when a request was announced. A test of that needs its own list here, filled as
  // OnPostProcessChangeRequest fills `posts`.
  HRESULT STDMETHODCALLTYPE OnPreProcessChangeRequest(FWxChangeRequest*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateModelingSettings(_IQzTalmarisDocumentSupport*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateSketchSettings(_IQzTalmarisDocumentSupport*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateSketch3DSettings(_IQzTalmarisDocumentSupport*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateDisplaySettings(_IQzTalmarisDocumentSupport*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFlatPatternSettings(_IQzTalmarisDocumentSupport*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateHighlightSet(IUnknown*, HighlightSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateObjectVisibility(_IQzTalmarisDocumentSupport*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyProjectEvent(const wchar_t*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateDocSubType(FWxDocSubType*, DocumentSubType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RefreshToNewerDocuments() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindDocTemplate(const std::wstring&) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateAssets(_IQzTalmarisDocumentSupport*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentAppearanceAssets(IUnknown*, AssetsEnumerator**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentMaterialAssets(IUnknown*, AssetsEnumerator**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentPhysicalAssets(IUnknown*, AssetsEnumerator**) override { return E_NOTIMPL; }
  // Both the asset and the bool stay unwritten.
  HRESULT STDMETHODCALLTYPE GetPartActiveAsset(IUnknown*, bool, Asset**, bool*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPartActiveAsset(IUnknown*, bool, Asset*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAppearanceAssetByName(IUnknown*, const std::wstring&, Asset**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRenderingStyleAsset(IUnknown*, FWxRenderingStyle*, Asset**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMaterialStyleAsset(IUnknown*, FWxMaterialStyle*, Asset**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAssetRenderingStyle(IUnknown*, Asset*, FWxRenderingStyle**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAssetMaterialStyle(IUnknown*, Asset*, FWxMaterialStyle**) override { return E_NOTIMPL; }
  // The third argument is left alone too, so a caller that restores a module state from it must
  // have given it a starting value.
  HRESULT STDMETHODCALLTYPE SetModuleState(AFX_MODULE_STATE*, bool, AFX_MODULE_STATE**) override { return E_NOTIMPL; }
  // Failing is not the same as counting zero: the int keeps its old value.
  HRESULT STDMETHODCALLTYPE CountReferencedDocuments(const std::wstring&, int*) override { return E_NOTIMPL; }
  // The VARIANT_BOOL queries from here to IsFutureVersionFile give no answer at all, which must
  // not be read as VARIANT_FALSE; only the HRESULT tells the two apart.
  HRESULT STDMETHODCALLTYPE CanOpenAsAssemblyLite(const std::wstring&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsForeignGzdFile(const std::wstring&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsPartOrAssemblyFile(const std::wstring&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsFutureVersionFile(const std::wstring&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConvertFutureVersionFile(const std::wstring&, const std::wstring&) override { return E_NOTIMPL; }
  // The vector is neither filled nor cleared, so strings it held before the call are still in it.
  HRESULT STDMETHODCALLTYPE GetBvInteropStrings(bool, std::vector<std::wstring>&) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyFileDirtyInformational(_IQzTalmarisDocumentSupport*, ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyAppEvent1574(const wchar_t*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyProjectDeleted(const wchar_t*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyProjectRenamed(const wchar_t*, const wchar_t*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTemplateFile(DocumentTypeEnum, LONG, LONG, VARIANT*, VARIANT*, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateBrowserPanes(_IQzTalmarisDocumentSupport*, BrowserPanes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBrowserNodeDefinition(IUnknown*, BRxEntry*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBrowserNodeForEntry(const FBxPathedObject&, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBrowserFolderForPath(IUnknown*, const BRxAbsPath&, REFIID, void**) override { return E_NOTIMPL; }
  // Three outputs, none of them written.
  HRESULT STDMETHODCALLTYPE GetBrowserPaneInfo(IDispatch*, ULONGLONG*, bool*, FWxSceneDoc**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReleasePaneControl(BrowserPaneObject*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FireNodeDefinitionEvent1(const BRxAbsPath&) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FireNodeDefinitionEvent2(BRxEntry*, const BRxAbsPath&, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent1(BrowserPaneObject*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent2(BrowserPaneObject*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DetachBrowserPane(BrowserPaneObject*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent3(BrowserPaneObject*, bool*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ClearPaneUIObject(BrowserPaneObject*) override { return E_NOTIMPL; }
  // The VARIANT_BOOL at the end stays as the caller set it, so its starting value stands for an
  // event that nobody handled.
  HRESULT STDMETHODCALLTYPE FireClientOperationEvent(const wchar_t*, const wchar_t*, const std::map<std::wstring, VARIANT>&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  // As with the file queries above, a failure here does not mean that no document is open.
  HRESULT STDMETHODCALLTYPE HasOpenDocuments(VARIANT_BOOL*) override { return E_NOTIMPL; }
};
