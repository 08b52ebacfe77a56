// The document API object of the sibling document libraries, in its smallest form: made directly
// over a scene document, whose controlling IUnknown it becomes.
//
// It answers Document and IDispatch (the dispatch face), _IQzObjectSupport (its native object is
// the scene document) and _IQzTalmarisDocumentSupport / _IQzDocumentSupport (one face): position 4
// gives the scene document's database and position 56 the document's refresh control, whose
// position 180 reads and 121 sets the document's refresh-suspended flag (logged to "documents" as
// "SetRefreshSuspended true|false"). Every other position answers E_NOTIMPL.
//
// The object does not own the scene document. It unbinds when the scene document is destroyed
// first; bound or not, it counts as a live API object (XUnknown).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <qzobjectsupport.h>
#include <qzprivateinterfaces.h>

#include "xdispatch.h"
#include "xunknown.h"

class FWxSceneDoc;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzApiDocument : public XUnknown, public XDispatchT3<Document> {
 public:
  // A new object bound to scene, with one reference in *document. E_INVALIDARG for a null scene
  // document or out, or a scene document that already has a controlling IUnknown; E_OUTOFMEMORY.
  static HRESULT Create(FWxSceneDoc* scene, Document** document);

  // Null once unbound.
  FWxSceneDoc* SceneDoc() const { return m_scene; }
  bool IsRefreshSuspended() const { return m_refreshSuspended; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Document; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  XUnknown* GetXUnknown() override { return this; }

 private:
  explicit CQzApiDocument(FWxSceneDoc* scene);
  ~CQzApiDocument() override;
  static void OnSceneDocDestroyed(FWxSceneDoc* scene);
  void Unbind();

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
    HRESULT STDMETHODCALLTYPE GetDesignCommonWritePvtFactory(_IQzDesignCommonWritePvtFactory** factory) override;
    HRESULT STDMETHODCALLTYPE GetPartService(_IQzPartService** service) override;
    HRESULT STDMETHODCALLTYPE GetAssemblyService(_IQzAssemblyService** service) override;
    // 56: the refresh control, one reference (on the document).
    HRESULT STDMETHODCALLTYPE GetRefreshControl(_IQzRefreshControl** control) override;
    HRESULT STDMETHODCALLTYPE GetBrowserService(_IQzBrowserService** service) override;
    HRESULT STDMETHODCALLTYPE BrowserEntryNativeObject(BRxEntry* entry, bool* handled, IDispatch** object) override;
    HRESULT STDMETHODCALLTYPE GetEntryForNativeObject(BRxEntry* root, IUnknown* object, BRxEntry** entry) override;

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

  FWxSceneDoc* m_scene;
  bool m_refreshSuspended = false;
  ObjectSupport m_objectSupport{this};
  DocumentSupport m_documentSupport{this};
  RefreshControl m_refreshControl{this};
};

#pragma GCC diagnostic pop
