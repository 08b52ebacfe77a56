// _IQzPandeliPvtFactory: the library's private factory, through which the framework and the
// sibling document libraries obtain API objects and report what happens in the framework.
//
// Callers call by position, so the declaration order is binding: IUnknown's three methods, then the
// 75 methods at positions 3 to 77 (the comment on each group gives its first position). It is a
// COM-style abstract class without a virtual destructor. The id comes from the product type
// library, whose hidden local entry gives the interface its index there.
//
// Declared here, not in the library, because platform code calls it (the framework keeps the factory
// it created) and platform/ never includes src/.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <string>
#include <vector>

#include <QzTalmaris.h>
#include <qziid.h>

#include "qzprivateinterfaces.h"

class AFX_MODULE_STATE;
class BRxAbsPath;
class FWxDocSubType;
class FWxMaterialStyle;
class FWxRenderingStyle;
class UTxVersionInfo;

// Public interfaces that later parts of the type library declare; only passed through here.
struct Asset;
struct AssetsEnumerator;
struct BrowserPaneObject;
struct BrowserPanes;
struct DocumentSubType;
struct DocumentsEnumerator;
struct HighlightSet;
struct HighlightSets;
struct PrintManager;
struct SelectionPreferences;
struct SelectSet;
struct SoftwareVersion;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class _IQzPandeliPvtFactory : public IUnknown {
 public:
  // 3, 4: the alternative-host service's object; the process's server Application.
  virtual HRESULT STDMETHODCALLTYPE GetXVariantObject(IUnknown** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetServerApplication(IUnknown** application) = 0;
  // 5 to 11: document wrappers and their attachment to framework documents.
  virtual HRESULT STDMETHODCALLTYPE CreateDocumentWrapper(UFRxRep* rep, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
  virtual HRESULT STDMETHODCALLTYPE AttachDocumentWrapper(FWxSceneDoc* document, bool attach) = 0;
  virtual HRESULT STDMETHODCALLTYPE DetachSceneDoc(FWxSceneDoc* document) = 0;
  virtual HRESULT STDMETHODCALLTYPE DetachSceneDocPreTxn(FWxSceneDoc* document) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReattachSceneDoc(FWxSceneDoc* document, UFRxRep* rep) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReattachSceneDocPostTxn(FWxSceneDoc* document) = 0;
  // 12 to 15: forwards to the alternative-host service (15 takes a null first argument).
  virtual HRESULT STDMETHODCALLTYPE XVariantCall7(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE XVariantCall8(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE XVariantCall9(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE XVariantCall10(IUnknown* first, IUnknown* second, IUnknown** out) = 0;
  // 16 to 23: creators of document-level and application-level objects.
  virtual HRESULT STDMETHODCALLTYPE CreateDocumentEvents(_IQzTalmarisDocumentSupport* document, IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSoftwareVersion(const UTxVersionInfo* version, bool creatorAvailable,
                                                          bool creator, SoftwareVersion** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDocumentEnum(IUnknown** documents, ULONG count,
                                                       DocumentsEnumerator** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateVbaApplication(IUnknown** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePrintManager(FWxSceneDoc* owner, PrintManager** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateHighlightSets(IUnknown* document, HighlightSets** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSelectSet(IUnknown* document, SelectSet** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSelectionPreferences(IUnknown* document, SelectionPreferences** out) = 0;
  // 24, 25: the cached external services.
  virtual HRESULT STDMETHODCALLTYPE GetFactoryBoundService(IUnknown** service) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAddInManager(IUnknown** manager) = 0;
  // 26, 27: around every framework request.
  virtual HRESULT STDMETHODCALLTYPE OnPreProcessChangeRequest(FWxChangeRequest* request) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnPostProcessChangeRequest(FWxChangeRequest* request, bool first, bool second,
                                                               bool third) = 0;
  // 28 to 34: document settings, highlight set and object visibility.
  virtual HRESULT STDMETHODCALLTYPE CreateModelingSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                           void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSketchSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                         void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSketch3DSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                           void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDisplaySettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                          void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFlatPatternSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                              void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateHighlightSet(IUnknown* document, HighlightSet** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateObjectVisibility(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                           void** ppv) = 0;
  // 35, 36: project event 1548; a document sub type object.
  virtual HRESULT STDMETHODCALLTYPE NotifyProjectEvent(const wchar_t* fileName, LONG code, LONG timing) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDocSubType(FWxDocSubType* subType, DocumentSubType** out) = 0;
  // 37, 38: refresh documents changed on disk; whether a document template is known.
  virtual HRESULT STDMETHODCALLTYPE RefreshToNewerDocuments() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindDocTemplate(const std::wstring& name) = 0;
  // 39 to 49: assets of a document.
  virtual HRESULT STDMETHODCALLTYPE CreateAssets(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentAppearanceAssets(IUnknown* document, AssetsEnumerator** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentMaterialAssets(IUnknown* document, AssetsEnumerator** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentPhysicalAssets(IUnknown* document, AssetsEnumerator** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPartActiveAsset(IUnknown* document, bool appearance, Asset** asset,
                                                       bool* followsMaterial) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPartActiveAsset(IUnknown* document, bool appearance, Asset* asset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAppearanceAssetByName(IUnknown* document, const std::wstring& styleName,
                                                             Asset** asset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRenderingStyleAsset(IUnknown* document, FWxRenderingStyle* style,
                                                           Asset** asset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaterialStyleAsset(IUnknown* document, FWxMaterialStyle* style,
                                                          Asset** asset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAssetRenderingStyle(IUnknown* document, Asset* asset,
                                                           FWxRenderingStyle** style) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAssetMaterialStyle(IUnknown* document, Asset* asset,
                                                          FWxMaterialStyle** style) = 0;
  // 50: this library's module state for an outside caller.
  virtual HRESULT STDMETHODCALLTYPE SetModuleState(AFX_MODULE_STATE* newState, bool useOwnState,
                                                   AFX_MODULE_STATE** previous) = 0;
  // 51 to 57: file questions and the newer-release conversion.
  virtual HRESULT STDMETHODCALLTYPE CountReferencedDocuments(const std::wstring& path, int* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanOpenAsAssemblyLite(const std::wstring& path, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsForeignGzdFile(const std::wstring& path, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPartOrAssemblyFile(const std::wstring& path, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsFutureVersionFile(const std::wstring& path, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConvertFutureVersionFile(const std::wstring& source,
                                                             const std::wstring& target) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBvInteropStrings(bool second, std::vector<std::wstring>& strings) = 0;
  // 58 to 61: notifications.
  virtual HRESULT STDMETHODCALLTYPE NotifyFileDirtyInformational(_IQzTalmarisDocumentSupport* document,
                                                                 ULONG flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyAppEvent1574(const wchar_t* value, LONG code, LONG timing) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyProjectDeleted(const wchar_t* fileName, LONG code, LONG timing) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyProjectRenamed(const wchar_t* oldFileName, const wchar_t* newFileName,
                                                         LONG code, LONG timing) = 0;
  // 62: the template file for a document type, system of measure and drafting standard.
  virtual HRESULT STDMETHODCALLTYPE GetTemplateFile(DocumentTypeEnum documentType, LONG systemOfMeasure,
                                                    LONG draftingStandard, VARIANT* subType, VARIANT* options,
                                                    BSTR* result) = 0;
  // 63 to 75: browser panes, nodes and folders.
  virtual HRESULT STDMETHODCALLTYPE CreateBrowserPanes(_IQzTalmarisDocumentSupport* document,
                                                       BrowserPanes** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBrowserNodeDefinition(IUnknown* document, BRxEntry* entry, REFIID riid,
                                                             void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBrowserNodeForEntry(const FBxPathedObject& object, REFIID riid,
                                                           void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBrowserFolderForPath(IUnknown* document, const BRxAbsPath& path, REFIID riid,
                                                            void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBrowserPaneInfo(IDispatch* pane, ULONGLONG* handle, bool* isTreePane,
                                                       FWxSceneDoc** document) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleasePaneControl(BrowserPaneObject* pane, IUnknown* control) = 0;
  virtual HRESULT STDMETHODCALLTYPE FireNodeDefinitionEvent1(const BRxAbsPath& path) = 0;
  virtual HRESULT STDMETHODCALLTYPE FireNodeDefinitionEvent2(BRxEntry* entry, const BRxAbsPath& path,
                                                             LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent1(BrowserPaneObject* pane) = 0;
  virtual HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent2(BrowserPaneObject* pane) = 0;
  virtual HRESULT STDMETHODCALLTYPE DetachBrowserPane(BrowserPaneObject* pane) = 0;
  virtual HRESULT STDMETHODCALLTYPE FireBrowserPaneEvent3(BrowserPaneObject* pane, bool* answer) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearPaneUIObject(BrowserPaneObject* pane) = 0;
  // 76: the Application's client-operation event; 77: whether any document is open.
  virtual HRESULT STDMETHODCALLTYPE FireClientOperationEvent(const wchar_t* clientId, const wchar_t* operation,
                                                             const std::map<std::wstring, VARIANT>& context,
                                                             VARIANT_BOOL* fired) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasOpenDocuments(VARIANT_BOOL* result) = 0;
};

#pragma GCC diagnostic pop

QZ_DECLARE_IID(_IQzPandeliPvtFactory, IID__IQzPandeliPvtFactory);
