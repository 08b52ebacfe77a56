// The document API objects of the sibling document libraries (QzPart, QzAssembly, QzDrawing):
// CQzPartDocument, CQzAssyDocument, CQzGzdDocument and CQzPresDocument, one implementation here.
//
// An object is made over a representation (UFRxRep), which it keeps with one reference and whose
// container it becomes (cleared in its destructor), and is bound to a scene document with
// SetSceneDoc. It answers Document and IDispatch (the dispatch face: DocumentType, FullFileName),
// _IQzObjectSupport (its native object is the scene document) and _IQzTalmarisDocumentSupport /
// _IQzDocumentSupport (one face): 4 the scene document's database, 5 GetRep, 6 GetDocType, 9 and
// 10 the model factories, 19 GetObjectInstance (qzmodelapi.h), 38
// GetSceneDoc, 39 SetSceneDoc, 40 to 43 the detach and reattach slots (logged to "documents"), 56
// the refresh control, whose position 180 reads and 121 sets the document's refresh-suspended flag
// (logged as "SetRefreshSuspended true|false"), 59 the browser service (an entry's undoable
// rename). Every other position answers E_NOTIMPL.
//
// SetSceneDoc(doc) binds; SetSceneDoc(null) while bound unbinds, clears that document's outer
// pointer when it is this object and calls its ExternalRelease (S_OK); while unbound it answers
// E_INVALIDARG; fault point "CQzApiDocument.SetSceneDoc". The object does not own the scene document and unbinds when the scene document is
// destroyed first; bound or not, it counts as a live API object (XUnknown).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QzTalmaris.h>
#include <qzobjectsupport.h>
#include <qzmodelfactories.h>
#include <qzprivateinterfaces.h>
#include <qzassemblyservice.h>
#include <qzbrowserservice.h>
#include <qzdocumentservices.h>
#include <qzpartservice.h>

#include "fbxpathedobject.h"
#include "xdispatch.h"
#include "xunknown.h"

class FWxSceneDoc;
class UFRxRep;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzApiDocument : public XUnknown, public XDispatchT3<Document> {
 public:
  // The one fixture helper of the tests that need a document without the framework's manager: a
  // part representation and a new object over it, bound to scene (whose database the object
  // uses) and set as its controlling IUnknown without a reference, one reference in *document.
  // E_INVALIDARG for a null scene document or out, or a scene document that already has one.
  // documentType: the representation's (1 part, 2 assembly, 4 drawing, 8 presentation).
  static HRESULT Create(FWxSceneDoc* scene, Document** document, int documentType = 1);
  // A new object of the class for the representation's type (1, 2, 4, 8) with no reference yet;
  // null for another type or when it cannot be allocated.
  static CQzApiDocument* New(UFRxRep* rep);

  // The object the document answers for a browser entry (document support position 71): tests
  // mark the entries the document handles itself (null unmarks; the object is held).
  void MarkBrowserEntry(const BRxEntry* entry, IDispatch* object);
  // The same for the browser service's position 10 (GetEntryNativeObject), which answers
  // E_NOTIMPL for an entry nobody marked.
  void MarkServiceEntry(const BRxEntry* entry, IDispatch* object);
  // What the browser service's position 8 (RunBrowserOperation) answers (S_OK at first); each call
  // is logged to "documents" as "RunBrowserOperation <operation>".
  void SetBrowserOperationAnswer(HRESULT answer) { m_browserOperationAnswer = answer; }
  // What the browser service's position 12 answers instead of moving (with the moved flag); none
  // puts its own behaviour back.
  void SetReorderNodesAnswer(std::optional<HRESULT> answer, bool moved = false) {
    m_reorderAnswer = answer;
    m_reorderMoved = moved;
  }

  // Null once unbound.
  FWxSceneDoc* SceneDoc() const { return m_scene; }
  UFRxRep* Rep() const { return m_rep; }
  bool IsRefreshSuspended() const { return m_refreshSuspended; }
  // The bodies handed to the document's B-rep factory (position 49), in the order received.
  const std::vector<const MIxEntity*>& BodiesAdded() const { return m_bodiesAdded; }

  // The document's assets collection, made through private factory position 39 over the document
  // support face on first request and held (parts, assemblies and presentations; others
  // E_INVALIDARG, as the factory answers).
  HRESULT GetAssets(Assets** assets);
  // The document's appearances (99073), materials (99074) or physical assets (99075) through the
  // private factory's positions 40 to 42.
  HRESULT GetTypedAssets(LONG type, AssetsEnumerator** assets);
  // A part's active appearance or material through the private factory's positions 43 and 44; a
  // null appearance puts back the material's own.
  HRESULT GetActiveAsset(bool appearance, Asset** asset);
  HRESULT SetActiveAsset(bool appearance, Asset* asset);
  // The face Document and IDispatch answer: Document itself, a part's and an assembly's own
  // interface, which derives from it.
  virtual Document* DispatchFace() { return this; }

  // What the document classes add (qzdocumentfaces.cpp): the assembly service of position 52
  // (E_NOTIMPL but for assemblies) and further interface faces (none but for presentations).
  virtual HRESULT AssemblyService(_IQzAssemblyService** service);
  // The part service (document support position 51): a part's own, E_NOTIMPL for the others.
  virtual HRESULT PartService(_IQzPartService** service);
  virtual IUnknown* ExtraFace(REFIID) { return nullptr; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Document; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_DocumentType(DocumentTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_FullFileName(BSTR* name) override;
  // The file and, when the scene document opened in a model state, that state: "<file><state>".
  HRESULT STDMETHODCALLTYPE get_FullDocumentName(BSTR* name) override;
  // The framework's document manager closes the bound scene document (E_FAIL when unbound or
  // without a manager); fault point "Document.Close". Documents carry no unsaved-change state
  // here, so there is nothing to save first.
  HRESULT STDMETHODCALLTYPE Close(VARIANT_BOOL skipSave) override;
  // The document-level objects (qzdocumentobjects.cpp), made through the registered private
  // factory on first request and held until the document object goes (a client holding one keeps
  // the document alive, so nothing is released under it). E_FAIL without a factory.
  // CreateHighlightSet (position 33) makes a new set every call and holds none.
  HRESULT STDMETHODCALLTYPE get_HighlightSets(HighlightSets** sets) override;
  HRESULT STDMETHODCALLTYPE CreateHighlightSet(HighlightSet** set) override;
  HRESULT STDMETHODCALLTYPE get_SelectSet(SelectSet** set) override;
  // Position 34 with the document support face.
  HRESULT STDMETHODCALLTYPE get_ObjectVisibility(ObjectVisibility** visibility) override;
  // Position 36 over the bound scene document's sub type (none once unbound).
  HRESULT STDMETHODCALLTYPE get_DocumentSubType(DocumentSubType** subType) override;
  // Position 20 over the bound scene document.
  HRESULT STDMETHODCALLTYPE get_PrintManager(PrintManager** manager) override;
  // A new ObjectCollection (qzdocumentselection.cpp) of the API objects of the model-data objects,
  // in the model's order, and in an assembly those of each placed document seen through its
  // occurrence; E_FAIL once unbound.
  HRESULT STDMETHODCALLTYPE get_ModelObjects(IDispatch** objects) override;
  // The scene document's edit object as its API object; S_FALSE with null when it edits only
  // itself; E_FAIL once the scene document is gone.
  HRESULT STDMETHODCALLTYPE get_ActiveEditObject(IDispatch** object) override;
  // Position 16 with the document support face, held like the other document-level objects.
  HRESULT STDMETHODCALLTYPE get_DocumentEvents(DocumentEventsObject** events) override;
  // Position 63 with the document support face, held like the other document-level objects.
  HRESULT STDMETHODCALLTYPE get_BrowserPanes(BrowserPanes** panes) override;
  // Position 31 with the document support face, held like the other document-level objects.
  HRESULT STDMETHODCALLTYPE get_DisplaySettings(DisplaySettings** settings) override;
  // Position 28 with the document support face, held like the other document-level objects.
  HRESULT STDMETHODCALLTYPE get_ModelingSettings(ModelingSettings** settings) override;
  HRESULT STDMETHODCALLTYPE get_SketchSettings(SketchSettings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Sketch3DSettings(Sketch3DSettings** settings) override;
  HRESULT STDMETHODCALLTYPE get_FlatPatternSettings(FlatPatternSettings** settings) override;
  HRESULT STDMETHODCALLTYPE get_SelectionPreferences(SelectionPreferences** preferences) override;

 protected:
  explicit CQzApiDocument(UFRxRep* rep);
  ~CQzApiDocument() override;

 private:
  static void OnSceneDocDestroyed(FWxSceneDoc* scene);
  void Bind(FWxSceneDoc* scene);
  // The scene document's model, read from the representation's file the first time the database
  // is bound (qzapidocumentmodel.cpp); dropped with the scene document.
  void LoadModel();
  static void LinkBrowserEntries(FWxSceneDoc* scene);
  static void DropModel(FWxSceneDoc* scene);
  void Unbind();
  void MoveTo(UFRxRep* rep);

  class ObjectSupport : public _IQzObjectSupport {
   public:
    explicit ObjectSupport(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // The scene document; E_FAIL once unbound.
    HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;
    HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override;
    // The document itself.
    HRESULT STDMETHODCALLTYPE GetParentDocument(IUnknown** document) override;
    const IID* STDMETHODCALLTYPE GetDispatchIID() override { return &IID_Document; }

   private:
    CQzApiDocument* m_owner;
  };

  class DocumentSupport : public _IQzTalmarisDocumentSupport {
   public:
    explicit DocumentSupport(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // 4: the scene document's database; E_FAIL once unbound.
    HRESULT STDMETHODCALLTYPE GetDatabase(RSeDatabase** database) override;
    HRESULT STDMETHODCALLTYPE GetRep(UFRxRep** rep) override;
    HRESULT STDMETHODCALLTYPE GetDocType(int* documentType) override;
    HRESULT STDMETHODCALLTYPE GetAsmPvtFactory(_IQzAsmPvtFactory** factory) override;
    HRESULT STDMETHODCALLTYPE GetBRepPvtFactory(_IQzBRepPvtFactory** factory) override;
    HRESULT STDMETHODCALLTYPE GetGeometryService(_IQzGeometryService** service) override;
    HRESULT STDMETHODCALLTYPE GetAttributesPvtFactory(_IQzAttributesPvtFactory** factory) override;
    HRESULT STDMETHODCALLTYPE GetObjectInstance(const FBxPathedObject& object, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE ProcessChangeRequest(FWxChangeRequest& request, bool first, bool second, bool third,
                                                   bool fourth, ULONG* status) override;
    HRESULT STDMETHODCALLTYPE ProcessChangeRequest(const SmartPtr<FWxChangeRequest>& request, bool first,
                                                   bool second, bool third, bool fourth, ULONG* status) override;
    HRESULT STDMETHODCALLTYPE GetComponent(RDxComponent** component) override;
    HRESULT STDMETHODCALLTYPE GetSceneDoc(FWxSceneDoc** document) override;
    HRESULT STDMETHODCALLTYPE SetSceneDoc(FWxSceneDoc* document) override;
    HRESULT STDMETHODCALLTYPE DetachSceneDoc(FWxSceneDoc* document) override;
    HRESULT STDMETHODCALLTYPE ReattachSceneDoc(FWxSceneDoc* document, UFRxRep* rep) override;
    HRESULT STDMETHODCALLTYPE DetachSceneDocPreTxn(FWxSceneDoc* document) override;
    HRESULT STDMETHODCALLTYPE ReattachSceneDocPostTxn(FWxSceneDoc* document) override;
    // 44: the first document state switch (a face of the document).
    HRESULT STDMETHODCALLTYPE GetDocumentStateSwitch(_IQzDocumentSwitch** documentSwitch) override;
    HRESULT STDMETHODCALLTYPE GetDesignCommonWritePvtFactory(_IQzDesignCommonWritePvtFactory** factory) override;
    // 47 (qzdocumentgraphics.cpp): the graphics factory, a face of the document; fault point
    // "CQzApiDocument.GetGraphicsPvtFactory" (its code, or S_OK with null for code 0).
    HRESULT STDMETHODCALLTYPE GetGraphicsPvtFactory(_IQzGraphicsPvtFactory** factory) override;
    // 48: a transient-geometry factory made by its class id, one reference; fault point
    // "CQzApiDocument.GetTransientGeomPvtFactory" as above.
    HRESULT STDMETHODCALLTYPE GetTransientGeomPvtFactory(_IQzTransientGeomPvtFactory** factory) override;
    HRESULT STDMETHODCALLTYPE GetPartService(_IQzPartService** service) override;
    HRESULT STDMETHODCALLTYPE GetAssemblyService(_IQzAssemblyService** service) override;
    // 56: the refresh control, one reference (on the document).
    HRESULT STDMETHODCALLTYPE GetRefreshControl(_IQzRefreshControl** control) override;
    HRESULT STDMETHODCALLTYPE GetBrowserService(_IQzBrowserService** service) override;
    HRESULT STDMETHODCALLTYPE BrowserEntryNativeObject(BRxEntry* entry, bool* handled, IDispatch** object) override;
    HRESULT STDMETHODCALLTYPE GetEntryForNativeObject(BRxEntry* root, IUnknown* object, BRxEntry** entry) override;
    // 73 and 74 (qzdocumentselection.cpp): assemblies answer occurrence selections of an occurrence
    // (other targets S_FALSE), other documents E_NOTIMPL; drawings hand out their selection
    // service, whose objects for sheet objects GetObjectInstance does not make.
    HRESULT STDMETHODCALLTYPE GetOccurrenceFromOccurrenceSelection(UTxSelection* selection, REFIID riid,
                                                                   void** ppv) override;
    HRESULT STDMETHODCALLTYPE GetSelectionService(_IQzSelectionService** service) override;

   private:
    CQzApiDocument* m_owner;
  };

  // A drawing's selection service: a face of the document.
  class SelectionService : public _IQzSelectionService {
   public:
    explicit SelectionService(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // The sheet object's API object (a ModelObject of the drawing); E_FAIL once it is gone.
    HRESULT STDMETHODCALLTYPE CreateObjectFromSelection(SMxSelection* selection, REFIID riid, void** ppv) override;

   private:
    CQzApiDocument* m_owner;
  };

  // A face of the document: its references are the document's.
  class RefreshControl : public _IQzRefreshControl {
   public:
    explicit RefreshControl(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetRefreshSuspended(bool suspended) override;
    HRESULT STDMETHODCALLTYPE GetRefreshSuspended(bool* suspended) override;

   private:
    CQzApiDocument* m_owner;
  };

  // The two document state switches of change requests: the first from position 44, the second
  // from the write factory (position 46) asked for _IQzDocumentSwitch. Each SetState is logged to
  // "documents" as "DocumentSwitch <1|2> on|off".
  class DocumentSwitch : public _IQzDocumentSwitch {
   public:
    DocumentSwitch(CQzApiDocument* owner, int number) : m_owner(owner), m_number(number) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetState(bool on) override;
    bool IsOn() const { return m_on; }

   private:
    CQzApiDocument* m_owner;
    int m_number;
    bool m_on = false;
  };
  class WriteFactory : public _IQzDesignCommonWritePvtFactory {
   public:
    explicit WriteFactory(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // _IQzDocumentSwitch: the second switch; _IQzModelingSettingsPvt: the modeling settings
    // (qzdocumentmodeling.cpp); anything else E_NOINTERFACE. Fault point
    // "CQzApiDocument.GetPrivateInterface", logged to "documents.writefactory".
    HRESULT STDMETHODCALLTYPE GetPrivateInterface(REFIID iid, void** ppv) override;

   private:
    CQzApiDocument* m_owner;
  };
  // The document's modeling, coordinate-system and sketch settings (qzdocumentmodeling.cpp): the
  // database value of fbxmodelingsettings.h of the scene document each accessor is given. Each
  // accessor is the fault point "ModelingSettingsPvt.<accessor>" and logs "Read <accessor>" or
  // "Write <accessor>" to "modelingsettings".
  class ModelingSettingsPvt : public _IQzModelingSettingsPvt {
   public:
    explicit ModelingSettingsPvt(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE ModelingFlag1(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingFlag2(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingText1(FWxSceneDoc* document, std::wstring* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingText2(FWxSceneDoc* document, std::wstring* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingChoice(FWxSceneDoc* document, LONG* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingFlag3(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingFlag4(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingFlag5(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingFlag6(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE AssemblyChoice1(FWxSceneDoc* document, LONG* value, int flag) override;
    HRESULT STDMETHODCALLTYPE AssemblyChoice2(FWxSceneDoc* document, LONG* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingFlag7(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingText3(FWxSceneDoc* document, std::wstring* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingText4(FWxSceneDoc* document, std::wstring* value, int flag) override;
    HRESULT STDMETHODCALLTYPE UserCoordinateSystem(FWxSceneDoc* document, UCSSettings* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingValue1(FWxSceneDoc* document, double* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingValue2(FWxSceneDoc* document, double* value, int flag) override;
    HRESULT STDMETHODCALLTYPE ModelingFlag8(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchNumber1(FWxSceneDoc* document, LONG* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchNumber2(FWxSceneDoc* document, LONG* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchText1(FWxSceneDoc* document, std::wstring* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchText2(FWxSceneDoc* document, std::wstring* value, int flag) override;
    HRESULT STDMETHODCALLTYPE Sketch3DText(FWxSceneDoc* document, std::wstring* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchFlag(FWxSceneDoc* document, bool* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchChoice(FWxSceneDoc* document, ULONG* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchValue1(FWxSceneDoc* document, double* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchValue2(FWxSceneDoc* document, double* value, int flag) override;
    HRESULT STDMETHODCALLTYPE SketchValue3(FWxSceneDoc* document, double* value, int flag) override;

   private:
    CQzApiDocument* m_owner;
  };

 public:
  bool IsSwitchOn(int number) const { return (number == 1 ? m_firstSwitch : m_secondSwitch).IsOn(); }

 private:
  // The model factories (positions 9 and 10): faces of the document, whose references are the
  // document's. Objects are made for the bound scene document's model; E_FAIL once unbound.
  class AsmFactory : public _IQzAsmPvtFactory {
   public:
    explicit AsmFactory(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE ResolveOccurrencePath(const std::vector<ULONG>& ids, FBxPathedObject& occurrence) override;
    HRESULT STDMETHODCALLTYPE GetOccurrenceObject(const std::vector<ULONG>& ids, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE GetOccurrenceNativeObject(IUnknown* occurrence, void** native) override;
    HRESULT STDMETHODCALLTYPE GetOccurrencePath(IUnknown* occurrence, RDxOccurrencePath& path) override;

   private:
    CQzApiDocument* m_owner;
  };
  // The browser service (position 59, qzdocumentbrowser.cpp): 9 renames an add-in's entry of this
  // document as one request of the scene document (undo gives the name back); E_INVALIDARG for a
  // null entry or one of another document, E_FAIL once unbound or when the request fails; 10
  // answers the objects a test marks. Its other positions answer E_NOTIMPL.
  class BrowserService : public _IQzBrowserService {
   public:
    explicit BrowserService(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE RenameExternalEntry(BRxExternalEntry* entry, const std::wstring& label) override;
    // 8: the answer the test set, logged.
    HRESULT STDMETHODCALLTYPE RunBrowserOperation(LONG operation) override;
    // 10: the object a test marked for the entry (MarkServiceEntry); E_INVALIDARG for a null entry
    // or out, E_NOTIMPL for an unmarked entry.
    HRESULT STDMETHODCALLTYPE GetEntryNativeObject(BRxEntry* entry, const BRxAbsPath& path, IDispatch** object) override;
    // 6 (parts only, else E_NOTIMPL): the run's entries (those showing first to last, siblings in
    // order) move relative to the entry showing the target, as one request of the scene document
    // (UCxBRxMoveEntriesRequest). E_INVALIDARG for a null target or first node, a node of another
    // document or no entry of it, a run that is no sibling run, a position other than 0, 1 or 3,
    // and for 3 a target that is no user folder. Logged to "documents" as "MovePartNodes <target>
    // <position> <first> <last>"; fault point "CQzApiDocument.MovePartNodes".
    HRESULT STDMETHODCALLTYPE MovePartNodes(RDxNode* target, LONG position, RDxNode* first, RDxNode* last) override;
    // 7: the same in assemblies (else E_NOTIMPL; logged as "MoveAssemblyNodes ...", fault point
    // "CQzApiDocument.MoveAssemblyNodes").
    HRESULT STDMETHODCALLTYPE MoveAssemblyNodes(RDxNode* target, LONG position, RDxNode* first,
                                                RDxNode* last) override;
    // 12: in an assembly the run from the first path's entry to the last path's (siblings in order)
    // moves before or after the target path's entry as one request of the scene document, S_OK with
    // *moved true (E_INVALIDARG for a run that is no sibling run or a null moved); parts and
    // drawings answer S_FALSE, leaving the move to the caller; a test can set the answer instead
    // (SetReorderNodesAnswer). Logged as "ReorderNodes <target> before|after <first> <last>", paths
    // as their names joined by ":".
    HRESULT STDMETHODCALLTYPE ReorderNodes(const BRxAbsPath& target, bool before, const BRxAbsPath& first,
                                           const BRxAbsPath& last, bool* moved) override;

   private:
    CQzApiDocument* m_owner;
  };
  // Makes plane objects (qzgeometry.h); fault point "QzGeometryService::MakePlane".
  class GeometryService : public _IQzGeometryService {
   public:
    explicit GeometryService(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE MakePlane(const BvGePoint3d& root, const BvGeVector3d& normal, REFIID riid,
                                        void** plane) override;

   private:
    CQzApiDocument* m_owner;
  };

  class BRepFactory : public _IQzBRepPvtFactory {
   public:
    explicit BRepFactory(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetEntityObject(const MIxEntity* entity, REFIID riid, void** ppv) override;
    // 49: records the body (qzdocumentfaces.cpp); E_INVALIDARG for a body without an entity.
    HRESULT STDMETHODCALLTYPE AddBody(const MIxBODY& body) override;

   private:
    CQzApiDocument* m_owner;
  };

  FWxSceneDoc* m_scene = nullptr;
  UFRxRep* m_rep = nullptr;
  bool m_refreshSuspended = false;
  std::vector<const MIxEntity*> m_bodiesAdded;
  // Held document-level objects, one reference each; released by the destructor.
  HighlightSets* m_highlightSets = nullptr;
  SelectSet* m_selectSet = nullptr;
  ObjectVisibility* m_visibility = nullptr;
  DocumentSubType* m_subType = nullptr;
  PrintManager* m_printManager = nullptr;
  Assets* m_assets = nullptr;
  DocumentEventsObject* m_documentEvents = nullptr;
  BrowserPanes* m_browserPanes = nullptr;
  DisplaySettings* m_displaySettings = nullptr;
  ModelingSettings* m_modelingSettings = nullptr;
  SketchSettings* m_sketchSettings = nullptr;
  Sketch3DSettings* m_sketch3DSettings = nullptr;
  FlatPatternSettings* m_flatPatternSettings = nullptr;
  SelectionPreferences* m_selectionPreferences = nullptr;
  void ReleaseHeldObjects();
  ObjectSupport m_objectSupport{this};
  DocumentSupport m_documentSupport{this};
  SelectionService m_selectionService{this};
  RefreshControl m_refreshControl{this};
  AsmFactory m_asmFactory{this};
  BrowserService m_browserService{this};
  // The attributes private factory (document support position 15, qzdocumentattributes.cpp):
  // position 4 gives the companion the document keeps for an API object, one per pathed object
  // while the document lives (an IDispatch with nothing to dispatch; live in
  // "documents.companions"). E_INVALIDARG for a null out-pointer or an empty pathed object, E_FAIL
  // once unbound; fault point "CQzApiDocument.CreateCompanion". Logged to "documents" as
  // "CreateCompanion <type as hex> new|kept".
  class AttributesFactory : public _IQzAttributesPvtFactory {
   public:
    explicit AttributesFactory(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateCompanion(const FBxPathedObject& object, _IQzObjectSupport* support, LONG type,
                                              IUnknown** companion) override;

   private:
    CQzApiDocument* m_owner;
  };
  AttributesFactory m_attributesFactory{this};
  std::vector<std::pair<FBxPathedObject, IDispatch*>> m_companions;
  std::map<const BRxEntry*, IDispatch*> m_browserObjects;
  HRESULT m_browserOperationAnswer = S_OK;
  std::optional<HRESULT> m_reorderAnswer;
  bool m_reorderMoved = false;
  std::map<const BRxEntry*, IDispatch*> m_serviceObjects;
  BRepFactory m_brepFactory{this};
  GeometryService m_geometryService{this};
  DocumentSwitch m_firstSwitch{this, 1};
  DocumentSwitch m_secondSwitch{this, 2};
  WriteFactory m_writeFactory{this};
  ModelingSettingsPvt m_modelingSettingsPvt{this};
  // ComputeRangeBox widens the box over the ranges of the model's bodies (the file's "model" key)
  // and lists those bodies; fault point "CQzApiDocument.ComputeRangeBox". E_FAIL once unbound.
  class GraphicsFactory : public _IQzGraphicsPvtFactory {
   public:
    explicit GraphicsFactory(CQzApiDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_owner->ExternalQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    HRESULT STDMETHODCALLTYPE ComputeRangeBox(std::vector<ULONG>& bodies, BBox& box, LONG flags) override;

   private:
    CQzApiDocument* m_owner;
  };
  GraphicsFactory m_graphicsFactory{this};
};

// The four classes differ only in what they stand for; their libraries construct them over a
// representation.
// The dispatch face of a document class whose interface derives from Document: the Document
// members are the document object's, the own members those below.
template <class Face>
class CQzDerivedDocumentFace : public XDispatchT3<Face> {
 public:
  explicit CQzDerivedDocumentFace(CQzApiDocument* owner) : m_owner(owner) {}
  XUnknown* GetXUnknown() override { return m_owner; }

  HRESULT STDMETHODCALLTYPE get_DocumentType(DocumentTypeEnum* r) override { return m_owner->get_DocumentType(r); }
  HRESULT STDMETHODCALLTYPE get_FullFileName(BSTR* r) override { return m_owner->get_FullFileName(r); }
  HRESULT STDMETHODCALLTYPE Close(VARIANT_BOOL skipSave) override { return m_owner->Close(skipSave); }
  HRESULT STDMETHODCALLTYPE get_FullDocumentName(BSTR* r) override { return m_owner->get_FullDocumentName(r); }
  HRESULT STDMETHODCALLTYPE get_HighlightSets(HighlightSets** r) override { return m_owner->get_HighlightSets(r); }
  HRESULT STDMETHODCALLTYPE CreateHighlightSet(HighlightSet** r) override { return m_owner->CreateHighlightSet(r); }
  HRESULT STDMETHODCALLTYPE get_SelectSet(SelectSet** r) override { return m_owner->get_SelectSet(r); }
  HRESULT STDMETHODCALLTYPE get_ObjectVisibility(ObjectVisibility** r) override {
    return m_owner->get_ObjectVisibility(r);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentSubType(DocumentSubType** r) override {
    return m_owner->get_DocumentSubType(r);
  }
  HRESULT STDMETHODCALLTYPE get_PrintManager(PrintManager** r) override { return m_owner->get_PrintManager(r); }
  HRESULT STDMETHODCALLTYPE get_ModelObjects(IDispatch** r) override { return m_owner->get_ModelObjects(r); }
  HRESULT STDMETHODCALLTYPE get_ActiveEditObject(IDispatch** r) override { return m_owner->get_ActiveEditObject(r); }
  HRESULT STDMETHODCALLTYPE get_DocumentEvents(DocumentEventsObject** r) override {
    return m_owner->get_DocumentEvents(r);
  }
  HRESULT STDMETHODCALLTYPE get_BrowserPanes(BrowserPanes** r) override { return m_owner->get_BrowserPanes(r); }
  HRESULT STDMETHODCALLTYPE get_DisplaySettings(DisplaySettings** r) override {
    return m_owner->get_DisplaySettings(r);
  }
  HRESULT STDMETHODCALLTYPE get_ModelingSettings(ModelingSettings** r) override {
    return m_owner->get_ModelingSettings(r);
  }
  HRESULT STDMETHODCALLTYPE get_SketchSettings(SketchSettings** r) override { return m_owner->get_SketchSettings(r); }
  HRESULT STDMETHODCALLTYPE get_Sketch3DSettings(Sketch3DSettings** r) override {
    return m_owner->get_Sketch3DSettings(r);
  }
  HRESULT STDMETHODCALLTYPE get_FlatPatternSettings(FlatPatternSettings** r) override {
    return m_owner->get_FlatPatternSettings(r);
  }
  HRESULT STDMETHODCALLTYPE get_SelectionPreferences(SelectionPreferences** r) override {
    return m_owner->get_SelectionPreferences(r);
  }

  HRESULT STDMETHODCALLTYPE get_Assets(Assets** r) override { return m_owner->GetAssets(r); }
  HRESULT STDMETHODCALLTYPE get_AppearanceAssets(AssetsEnumerator** r) override {
    return m_owner->GetTypedAssets(99073, r);
  }
  HRESULT STDMETHODCALLTYPE get_MaterialAssets(AssetsEnumerator** r) override {
    return m_owner->GetTypedAssets(99074, r);
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalAssets(AssetsEnumerator** r) override {
    return m_owner->GetTypedAssets(99075, r);
  }

 protected:
  CQzApiDocument* m_owner;
};

// A part's face: the assets members and its active material and appearance.
class CQzPartDocumentFace : public CQzDerivedDocumentFace<PartDocument> {
 public:
  using CQzDerivedDocumentFace<PartDocument>::CQzDerivedDocumentFace;
  HRESULT STDMETHODCALLTYPE get_ActiveMaterial(Asset** r) override { return m_owner->GetActiveAsset(false, r); }
  HRESULT STDMETHODCALLTYPE put_ActiveMaterial(Asset* a) override { return m_owner->SetActiveAsset(false, a); }
  HRESULT STDMETHODCALLTYPE get_ActiveAppearance(Asset** r) override { return m_owner->GetActiveAsset(true, r); }
  HRESULT STDMETHODCALLTYPE put_ActiveAppearance(Asset* a) override { return m_owner->SetActiveAsset(true, a); }
};

// A part answers PartDocument, its dispatch face.
class CQzPartDocument : public CQzApiDocument {
 public:
  explicit CQzPartDocument(UFRxRep* rep) : CQzApiDocument(rep), m_part(this), m_service(this) {}
  Document* DispatchFace() override { return &m_part; }
  IUnknown* ExtraFace(REFIID riid) override;
  HRESULT PartService(_IQzPartService** service) override;
  // The flag the part service's position 67 last set for the folder; nullopt while never set.
  std::optional<bool> UserFolderFlag(const RDxUserFolder* folder) const;

 private:
  CQzPartDocumentFace m_part;

  class Service : public _IQzPartService {
   public:
    explicit Service(CQzPartDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    HRESULT STDMETHODCALLTYPE SetUserFolderFlag(const RDxPart* part, const RDxUserFolder* folder, bool flag) override;

   private:
    CQzPartDocument* m_owner;
  };
  Service m_service;
  std::map<ULONG, bool> m_userFolderFlags;  // by the folder's reference id
};
// An assembly's service records the scene document handed to it (position 201).
class CQzAssyDocument : public CQzApiDocument {
 public:
  explicit CQzAssyDocument(UFRxRep* rep) : CQzApiDocument(rep), m_service(this) {}
  ~CQzAssyDocument() override { ReleaseAssemblySolver(); }
  HRESULT AssemblyService(_IQzAssemblyService** service) override;
  FWxSceneDoc* AttachedSceneDocument() const { return m_service.attached; }
  // AssemblyDocument, its dispatch face.
  Document* DispatchFace() override { return &m_assembly; }
  IUnknown* ExtraFace(REFIID riid) override;

  // The assembly document's own event source: each event the automation layer forwards is
  // recorded; the handling code is left as it came, or set to forwardedEventCode when a test set
  // one (not 0).
  struct ForwardedEvent {
    DISPID dispid;
    EventTimingEnum timing;
    bool withObject;
    std::vector<std::wstring> contextNames;
    LONG codeSeen;
  };
  HRESULT FireAssemblyEvent(DISPID dispid, Document* document, IDispatch* object, EventTimingEnum timing,
                            NameValueMap* context, HandlingCodeEnum* code);
  const std::vector<ForwardedEvent>& ForwardedEvents() const { return m_forwarded; }
  LONG forwardedEventCode = 0;

  // The assembly solver working in a solve context, asked for riid: the same counted object for
  // that solve context until ReleaseAssemblySolver lets the document's hold go (a solve context
  // of its own gives a new one). The context map is where the solver would write what it tells
  // (not read here). Fault point "CQzAssyDocument::GetAssemblySolver"; logged to "documents".
  HRESULT GetAssemblySolver(ULONG solveContext, NameValueMap* context, REFIID riid, void** solver);
  void ReleaseAssemblySolver();
  // The solve context of the solver the document holds (0: none held).
  ULONG HeldSolveContext() const { return m_solver ? m_solveContext : 0; }

 private:
  IDispatch* m_solver = nullptr;
  ULONG m_solveContext = 0;
  CQzDerivedDocumentFace<AssemblyDocument> m_assembly{this};
  std::vector<ForwardedEvent> m_forwarded;

  class Service : public _IQzAssemblyService {
   public:
    explicit Service(CQzAssyDocument* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    HRESULT STDMETHODCALLTYPE AttachSceneDocument(FWxSceneDoc* document) override;
    HRESULT STDMETHODCALLTYPE SetRepresentationsPaneVisible(FWxSceneDoc* document, bool visible) override;
    FWxSceneDoc* attached = nullptr;

   private:
    CQzAssyDocument* m_owner;
  };
  Service m_service;
};
class CQzGzdDocument : public CQzApiDocument {
 public:
  explicit CQzGzdDocument(UFRxRep* rep) : CQzApiDocument(rep) {}
};
// A presentation answers PresentationDocument: a new scene setup, and the model of its scene.
class CQzPresDocument : public CQzApiDocument {
 public:
  explicit CQzPresDocument(UFRxRep* rep) : CQzApiDocument(rep), m_presentation(this) {}
  IUnknown* ExtraFace(REFIID riid) override;

 private:
  class Presentation : public XDispatchT3<PresentationDocument> {
   public:
    explicit Presentation(CQzPresDocument* owner) : m_owner(owner) {}
    XUnknown* GetXUnknown() override { return m_owner; }
    HRESULT STDMETHODCALLTYPE get_NewSceneSetup(NameValueMap** setup) override;
    // The model (a part or assembly file) becomes a reference of the presentation; E_INVALIDARG
    // for a null setup or name, a missing file or another type; the file's read failure as is.
    // Logged to "documents" as "SetSceneModel <path>".
    HRESULT STDMETHODCALLTYPE SetSceneModel(NameValueMap* setup, BSTR fullFileName) override;

   private:
    CQzPresDocument* m_owner;
  };
  Presentation m_presentation;
};

#pragma GCC diagnostic pop
