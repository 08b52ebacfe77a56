// CPandeliPvtFactory: the private factory object (_IQzPandeliPvtFactory) of the framework and the
// sibling document libraries. The API server class makes a new one on every request.
//
// Registration: every live factory is on a list in creation order; the newest one still alive is
// the one QzFileRefUtil hands out. Construction registers the new factory; destruction passes the
// registration to the newest survivor, null only when none is left (a short-lived second factory
// must not leave the process without one).
#pragma once

#include <windows.h>

#include <qzpandelipvtfactory.h>

#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The template file lookup behind GetTemplateFile (qztemplatefile.cpp).
HRESULT QzGetTemplateFile(DocumentTypeEnum documentType, LONG systemOfMeasure, LONG draftingStandard,
                          VARIANT* subType, VARIANT* options, BSTR* result);

// The client node definition of an entry (ClientBrowserNodeDefinitionObject, one reference),
// through the panes collection of the document whose database holds it: E_INVALIDARG for null
// arguments, E_FAIL without database, document, Document face or panes collection of ours.
HRESULT GetClientNodeDefinitionForEntry(BRxEntry* entry, IDispatch** definition);

// Joins two bases: XUnknown counts the references and answers queries, while _IQzPandeliPvtFactory
// supplies the slots that callers see. The slots are implemented across several source files, but
// the object's own data is just the three service pointers at the end; documents, entries and
// requests come in as arguments on each call. Because construction and destruction move the
// process-wide registration, even a briefly held factory has an effect beyond its own slots.
class CPandeliPvtFactory : public XUnknown, public _IQzPandeliPvtFactory {
 public:
  // Public, and registers at once: a factory made directly, without Create, also becomes the one
  // QzFileRefUtil hands out until it is destroyed or a newer one is made.
  CPandeliPvtFactory();
  ~CPandeliPvtFactory() override;

  // A new factory queried for riid (IUnknown or _IQzPandeliPvtFactory); the object is deleted when
  // the query fails. E_OUTOFMEMORY when it cannot be allocated.
  static HRESULT Create(REFIID riid, void** ppv);

  // Knows the private interface alone and answers E_NOINTERFACE for any other id, with the out
  // pointer cleared. A further face would need its own branch here, handing out the pointer of
  // that base with one reference added.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  // TypeInfoId looks its type information up by this same id, so the two have to change together.
  const IID& PrimaryType() override { return IID__IQzPandeliPvtFactory; }
  ULONG TypeInfoId() override;
  virtual CPandeliPvtFactory* Self() { return this; }

  // These three override the interface's own IUnknown slots and forward to XUnknown's external
  // calls. Without them a caller holding the interface pointer would not share the object's one
  // reference count and query rules.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return ExternalQueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }

  // The slot order comes from _IQzPandeliPvtFactory, not from the order of these lines. Positions
  // named in comments count from zero with IUnknown's three slots first: QueryInterface is 0, this
  // one is 3, and CreateAssets is 39.
  HRESULT STDMETHODCALLTYPE GetXVariantObject(IUnknown** object) override;
  // Can start the application as a side effect: with none present it is initialised as a server
  // first. E_FAIL when that fails or when UTxUtil::IsTalmarisX() is true; the out pointer is
  // already null by then.
  HRESULT STDMETHODCALLTYPE GetServerApplication(IUnknown** application) override;
  HRESULT STDMETHODCALLTYPE CreateDocumentWrapper(UFRxRep* rep, REFIID riid, void** ppv) override;
  // Holds position 6: answers S_OK and does nothing.
  HRESULT STDMETHODCALLTYPE Reserved6() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AttachDocumentWrapper(FWxSceneDoc* document, bool attach) override;
  HRESULT STDMETHODCALLTYPE DetachSceneDoc(FWxSceneDoc* document) override;
  HRESULT STDMETHODCALLTYPE DetachSceneDocPreTxn(FWxSceneDoc* document) override;
  HRESULT STDMETHODCALLTYPE ReattachSceneDoc(FWxSceneDoc* document, UFRxRep* rep) override;
  HRESULT STDMETHODCALLTYPE ReattachSceneDocPostTxn(FWxSceneDoc* document) override;
  // The numbers in these four names are not the slot positions: XVariantCall7 is at position 12
  // and XVariantCall10 at 15, so the difference is five throughout.
  HRESULT STDMETHODCALLTYPE XVariantCall7(IUnknown* first, IUnknown* second, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE XVariantCall8(IUnknown* first, IUnknown* second, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE XVariantCall9(IUnknown* first, IUnknown* second, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE XVariantCall10(IUnknown* first, IUnknown* second, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE CreateDocumentEvents(_IQzTalmarisDocumentSupport* document, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE CreateSoftwareVersion(const UTxVersionInfo* version, bool creatorAvailable, bool creator,
                                                  SoftwareVersion** out) override;
  HRESULT STDMETHODCALLTYPE CreateDocumentEnum(IUnknown** documents, ULONG count, DocumentsEnumerator** out) override;
  // The factory keeps no pointer to the object it hands out, unlike the services below, so its
  // life depends on the caller's reference.
  HRESULT STDMETHODCALLTYPE CreateVbaApplication(IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE CreatePrintManager(FWxSceneDoc* owner, PrintManager** out) override;
  HRESULT STDMETHODCALLTYPE CreateHighlightSets(IUnknown* document, HighlightSets** out) override;
  HRESULT STDMETHODCALLTYPE CreateSelectSet(IUnknown* document, SelectSet** out) override;
  HRESULT STDMETHODCALLTYPE CreateSelectionPreferences(IUnknown* document, SelectionPreferences** out) override;
  // The destructor releases one reference for each service field. A pointer handed to a caller
  // therefore needs a reference of its own, or the caller's Release would use up the factory's.
  HRESULT STDMETHODCALLTYPE GetFactoryBoundService(IUnknown** service) override;
  HRESULT STDMETHODCALLTYPE GetAddInManager(IUnknown** manager) override;
  // Opens the bracket that OnPostProcessChangeRequest closes. The request is stored in QzEvents,
  // not in this object, so the two calls may even reach different factories.
  HRESULT STDMETHODCALLTYPE OnPreProcessChangeRequest(FWxChangeRequest* request) override;
  // Makes its request active again by itself, so it does not rely on what the pre-process call
  // left there. All three flags go to the notifications in the order given.
  HRESULT STDMETHODCALLTYPE OnPostProcessChangeRequest(FWxChangeRequest* request, bool first, bool second,
                                                       bool third) override;
  HRESULT STDMETHODCALLTYPE CreateModelingSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                   void** ppv) override;
  HRESULT STDMETHODCALLTYPE CreateSketchSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                 void** ppv) override;
  HRESULT STDMETHODCALLTYPE CreateSketch3DSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                   void** ppv) override;
  HRESULT STDMETHODCALLTYPE CreateDisplaySettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                  void** ppv) override;
  HRESULT STDMETHODCALLTYPE CreateFlatPatternSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                      void** ppv) override;
  HRESULT STDMETHODCALLTYPE CreateHighlightSet(IUnknown* document, HighlightSet** out) override;
  HRESULT STDMETHODCALLTYPE CreateObjectVisibility(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                   void** ppv) override;
  HRESULT STDMETHODCALLTYPE NotifyProjectEvent(const wchar_t* fileName, LONG code, LONG timing) override;
  HRESULT STDMETHODCALLTYPE CreateDocSubType(FWxDocSubType* subType, DocumentSubType** out) override;
  HRESULT STDMETHODCALLTYPE RefreshToNewerDocuments() override;
  // Slots such as this one pass C++ library types across the interface, so caller and
  // implementation must be built with the same standard library and settings. A plain COM client
  // cannot call them.
  HRESULT STDMETHODCALLTYPE FindDocTemplate(const std::wstring& name) override;
  // Makes a new collection on each call, for part, assembly and presentation documents; other
  // types get E_INVALIDARG. The asset slots that follow make none: they look up the collection
  // belonging to the document and answer E_FAIL without one.
  HRESULT STDMETHODCALLTYPE CreateAssets(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE GetDocumentAppearanceAssets(IUnknown* document, AssetsEnumerator** out) override;
  HRESULT STDMETHODCALLTYPE GetDocumentMaterialAssets(IUnknown* document, AssetsEnumerator** out) override;
  HRESULT STDMETHODCALLTYPE GetDocumentPhysicalAssets(IUnknown* document, AssetsEnumerator** out) override;
  // Needs both out pointers. The appearance flag is passed on to the collection, as it is in
  // SetPartActiveAsset, so a get and a set with the same flag address the same choice.
  HRESULT STDMETHODCALLTYPE GetPartActiveAsset(IUnknown* document, bool appearance, Asset** asset,
                                               bool* followsMaterial) override;
  // The one asset slot here that accepts a null Asset, since null has a meaning of its own when
  // setting.
  HRESULT STDMETHODCALLTYPE SetPartActiveAsset(IUnknown* document, bool appearance, Asset* asset) override;
  HRESULT STDMETHODCALLTYPE GetAppearanceAssetByName(IUnknown* document, const std::wstring& styleName,
                                                     Asset** asset) override;
  // From style to asset; GetAssetRenderingStyle goes the other way. A null style is refused with
  // E_INVALIDARG, after the out pointer has been cleared.
  HRESULT STDMETHODCALLTYPE GetRenderingStyleAsset(IUnknown* document, FWxRenderingStyle* style,
                                                   Asset** asset) override;
  HRESULT STDMETHODCALLTYPE GetMaterialStyleAsset(IUnknown* document, FWxMaterialStyle* style, Asset** asset) override;
  HRESULT STDMETHODCALLTYPE GetAssetRenderingStyle(IUnknown* document, Asset* asset,
                                                   FWxRenderingStyle** style) override;
  HRESULT STDMETHODCALLTYPE GetAssetMaterialStyle(IUnknown* document, Asset* asset, FWxMaterialStyle** style) override;
  HRESULT STDMETHODCALLTYPE SetModuleState(AFX_MODULE_STATE* newState, bool useOwnState,
                                           AFX_MODULE_STATE** previous) override;
  HRESULT STDMETHODCALLTYPE CountReferencedDocuments(const std::wstring& path, int* count) override;
  HRESULT STDMETHODCALLTYPE CanOpenAsAssemblyLite(const std::wstring& path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE IsForeignGzdFile(const std::wstring& path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE IsPartOrAssemblyFile(const std::wstring& path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE IsFutureVersionFile(const std::wstring& path, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE ConvertFutureVersionFile(const std::wstring& source, const std::wstring& target) override;
  // The strings land in the caller's own vector, so both sides must also share one heap: memory
  // allocated on one side is freed on the other.
  HRESULT STDMETHODCALLTYPE GetBvInteropStrings(bool second, std::vector<std::wstring>& strings) override;
  HRESULT STDMETHODCALLTYPE NotifyFileDirtyInformational(_IQzTalmarisDocumentSupport* document, ULONG flags) override;
  HRESULT STDMETHODCALLTYPE NotifyAppEvent1574(const wchar_t* value, LONG code, LONG timing) override;
  HRESULT STDMETHODCALLTYPE NotifyProjectDeleted(const wchar_t* fileName, LONG code, LONG timing) override;
  HRESULT STDMETHODCALLTYPE NotifyProjectRenamed(const wchar_t* oldFileName, const wchar_t* newFileName, LONG code,
                                                 LONG timing) override;
  HRESULT STDMETHODCALLTYPE GetTemplateFile(DocumentTypeEnum documentType, LONG systemOfMeasure, LONG draftingStandard,
                                            VARIANT* subType, VARIANT* options, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE CreateBrowserPanes(_IQzTalmarisDocumentSupport* document, BrowserPanes** out) override;
  // Works through the document's BrowserPanes collection, so the document must answer the Document
  // interface; one that does not gives E_FAIL.
  HRESULT STDMETHODCALLTYPE GetBrowserNodeDefinition(IUnknown* document, BRxEntry* entry, REFIID riid,
                                                     void** ppv) override;
  HRESULT STDMETHODCALLTYPE GetBrowserNodeForEntry(const FBxPathedObject& object, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE GetBrowserFolderForPath(IUnknown* document, const BRxAbsPath& path, REFIID riid,
                                                    void** ppv) override;
  HRESULT STDMETHODCALLTYPE GetBrowserPaneInfo(IDispatch* pane, ULONGLONG* handle, bool* isTreePane,
                                               FWxSceneDoc** document) override;
  HRESULT STDMETHODCALLTYPE ReleasePaneControl(BrowserPaneObject* pane, IUnknown* control) override;
  HRESULT STDMETHODCALLTYPE FireNodeDefinitionEvent1(const BRxAbsPath& path) override;
  HRESULT STDMETHODCALLTYPE FireNodeDefinitionEvent2(BRxEntry* entry, const BRxAbsPath& path, LONG value) override;
  HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent1(BrowserPaneObject* pane) override;
  HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent2(BrowserPaneObject* pane) override;
  HRESULT STDMETHODCALLTYPE DetachBrowserPane(BrowserPaneObject* pane) override;
  HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent3(BrowserPaneObject* pane, bool* answer) override;
  HRESULT STDMETHODCALLTYPE ClearPaneUIObject(BrowserPaneObject* pane) override;
  // VARIANT_TRUE in fired means that the event was raised without an error, not that a client
  // handled it. It is set to VARIANT_FALSE first and stays so on failure. The variants in context
  // remain the caller's to clear.
  HRESULT STDMETHODCALLTYPE FireClientOperationEvent(const wchar_t* clientId, const wchar_t* operation,
                                                     const std::map<std::wstring, VARIANT>& context,
                                                     VARIANT_BOOL* fired) override;
  // On success the answer is always written, VARIANT_FALSE when the iteration over the document
  // templates yields no document.
  HRESULT STDMETHODCALLTYPE HasOpenDocuments(VARIANT_BOOL* result) override;

 private:
  HRESULT Attach(FWxSceneDoc* document);
  HRESULT Detach(FWxSceneDoc* document);
  // Positions 12 to 15 through the alternative-host service (pandelipvtfactorycreators.cpp).
  HRESULT XVariantCall(int position, IUnknown* first, IUnknown* second, IUnknown** out);

  // The three services, each made on first use and released by the destructor.
  IUnknown* m_factoryBoundService = nullptr;
  IUnknown* m_addInService = nullptr;
  // The destructor releases this one first and m_factoryBoundService last. Each field stays null
  // until its service is made, and ReleaseService skips a null one, so a factory that never used a
  // service needs no special case.
  IUnknown* m_alternativeHostService = nullptr;
};

#pragma GCC diagnostic pop
