// Browser folders (BrowserFolder): the API object of one user folder of a pane's tree, by its
// browser path. An ordinary folder (the user-command services' folders, and anything that is not a
// part's feature folder) reads its entry directly and changes it only through browser-folder
// requests the owning document runs, so each change is one undoable step; moving nodes into or next
// to it goes through the document's reorder handler. A part's feature user folder changes through
// the part-modeling requests and the document's browser service. A read-only folder (the model's
// own, CMxDarnholtFolderEntry) refuses every change but its display context with E_ACCESSDENIED.
//
// Folders are made only by their pane's folder cache (one object per path while anyone holds it).
// While anyone besides the cache holds a folder, the folder holds its pane once; the release that
// leaves only the cache's takes it out of the cache (_DoRef), as nodes do. A deleted folder is not
// marked: it keeps its path and fails where its entry no longer resolves.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <string>
#include <vector>

#include "qzbrowserpane.h"
#include "qzrefkey.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class BRxAbsPath;
class BRxEntry;
class FWxChangeRequest;
class RDxNode;
class RDxUserFolder;
class _IQzTalmarisDocumentSupport;

// The three display contexts of an ordinary folder.
inline constexpr LONG kQzDisplayEverywhere = 0x1DF01;
inline constexpr LONG kQzDisplayInActiveEditContextOnly = 0x1DF02;
inline constexpr LONG kQzDisplayInTopDocumentOnly = 0x1DF03;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzBrowserFolderBase : public XUnknown,
                             public XObjectSupport,
                             public XDispatchT3<BrowserFolder>,
                             public IQzReferenceKey {
 public:
  static constexpr LONG kObjectType = 0x03017600;
  // What GetFolderKind answers.
  static constexpr int kOrdinaryFolder = 1;
  static constexpr int kReadOnlyFolder = 2;

  ~CQzBrowserFolderBase() override;

  // The live folder behind an object; null for anything else.
  static CQzBrowserFolderBase* FromUnknown(IUnknown* object);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_BrowserFolder; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  // _IQzObjectSupport: the folder's entry (E_FAIL when it does not resolve); the pathed object of
  // the folder's path, through which the framework finds its document.
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;
  HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override;

  // The companion the document's attributes factory makes for the folder (null out E_INVALIDARG).
  virtual HRESULT GetAttributeObject(IDispatch** object);
  // The bodies behind the reference-key face.
  virtual HRESULT KeyObjectType(GUID* type);
  virtual HRESULT KeyBytes(LONG context, ULONG* size, BYTE** key);
  virtual HRESULT KeyTransient(ULONG* key);
  virtual HRESULT KeyRevision();

  CQzBrowserPane* Pane() const { return m_pane; }
  const QzBrowserPathKey& PathEntries() const { return m_path; }
  // The folder's own entry now; null when the path is empty or it does not resolve.
  BRxEntry* FolderEntry() const;
  // The folder's browser path, through the node of the path.
  HRESULT GetFolderPath(BRxAbsPath* path);
  static int GetFolderKind(const BRxEntry* entry);
  // The owning document's private interface; null without pane, collection or document.
  _IQzTalmarisDocumentSupport* GetFolderRequestExecutor() const;
  std::wstring GetFolderName() const;
  // The entry's model object as a user folder; null when there is none of that kind.
  const RDxUserFolder* FolderToUserFolder() const;

  // BrowserFolder: the members both kinds share.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_BrowserNode(BrowserNode** node) override;
  HRESULT STDMETHODCALLTYPE GetReferenceKey(SAFEARRAY** key, LONG keyContext) override;

  // IQzReferenceKey.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }
  HRESULT STDMETHODCALLTYPE get_ObjectType(GUID* type) override;
  HRESULT STDMETHODCALLTYPE get_Key(LONG context, ULONG* size, BYTE** key) override;
  HRESULT STDMETHODCALLTYPE get_TransientKey(ULONG* key) override;
  HRESULT STDMETHODCALLTYPE get_RevisionId(ULONG* revision) override;

 protected:
  // Takes no reference on the pane (the reference rule does).
  CQzBrowserFolderBase(QzBrowserPathKey path, CQzBrowserPane* pane);

  // Runs a counted request through the owning document (flags true, false, false, false).
  static HRESULT RunRequest(_IQzTalmarisDocumentSupport* document, FWxChangeRequest* request);

  QzBrowserPathKey m_path;
  CQzBrowserPane* m_pane;
  // The bytes of the last key.
  std::vector<BYTE> m_key;
};

// The user-command services' folders and every other folder that is no feature folder.
class CQzBrowserFolder final : public CQzBrowserFolderBase {
 public:
  CQzBrowserFolder(QzBrowserPathKey path, CQzBrowserPane* pane);

  // The body of Add (intoFolder) and Place: the node moved into or next to the folder or target.
  HRESULT AddNodesToFolder(BrowserNode* node, VARIANT target, VARIANT_BOOL flag, bool intoFolder);

  HRESULT STDMETHODCALLTYPE Add(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
  HRESULT STDMETHODCALLTYPE Place(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) override;
  HRESULT STDMETHODCALLTYPE put_PartFolderFlag(VARIANT_BOOL flag) override;
  HRESULT STDMETHODCALLTYPE get_FolderProperty1(VARIANT_BOOL* value) override { return GetProperty(1, value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty1(VARIANT_BOOL value) override { return PutProperty(1, value); }
  HRESULT STDMETHODCALLTYPE get_FolderProperty2(VARIANT_BOOL* value) override { return GetProperty(2, value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty2(VARIANT_BOOL value) override { return PutProperty(2, value); }
  HRESULT STDMETHODCALLTYPE get_FolderProperty3(VARIANT_BOOL* value) override { return GetProperty(3, value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty3(VARIANT_BOOL value) override { return PutProperty(3, value); }
  HRESULT STDMETHODCALLTYPE get_FolderProperty4(VARIANT_BOOL* value) override { return GetProperty(4, value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty4(VARIANT_BOOL value) override { return PutProperty(4, value); }
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* text) override;
  HRESULT STDMETHODCALLTYPE put_DisplayContext(BrowserFolderDisplayContextEnum context) override;
  HRESULT STDMETHODCALLTYPE get_DisplayContext(BrowserFolderDisplayContextEnum* context) override;
  HRESULT STDMETHODCALLTYPE get_IsPartFeatureFolder(VARIANT_BOOL* feature) override;

 private:
  HRESULT GetProperty(int property, VARIANT_BOOL* value);
  HRESULT PutProperty(int property, VARIANT_BOOL value);
  // The folder property request (ChangedProperty 1 to 7) for the folder's path, run.
  HRESULT RunPropertyRequest(int changedProperty, bool value);
};

// A part document's feature user folder (PMxUserFolderEntry).
class CQzBrowserFeatureUserFolder final : public CQzBrowserFolderBase {
 public:
  // Chooses the part representation the framework runs its calls in (1 for a sheet-metal part's
  // folder below its own part entry in the flat pattern state).
  CQzBrowserFeatureUserFolder(QzBrowserPathKey path, CQzBrowserPane* pane);

  HRESULT STDMETHODCALLTYPE Add(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
  HRESULT STDMETHODCALLTYPE Place(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) override;
  HRESULT STDMETHODCALLTYPE put_PartFolderFlag(VARIANT_BOOL flag) override;
  HRESULT STDMETHODCALLTYPE get_FolderProperty1(VARIANT_BOOL* value) override { return True(value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty1(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FolderProperty2(VARIANT_BOOL* value) override { return True(value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty2(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FolderProperty3(VARIANT_BOOL* value) override { return True(value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty3(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FolderProperty4(VARIANT_BOOL* value) override { return True(value); }
  HRESULT STDMETHODCALLTYPE put_FolderProperty4(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* text) override;
  HRESULT STDMETHODCALLTYPE put_DisplayContext(BrowserFolderDisplayContextEnum) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DisplayContext(BrowserFolderDisplayContextEnum* context) override {
    return context ? E_NOTIMPL : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_IsPartFeatureFolder(VARIANT_BOOL* feature) override { return True(feature); }

 private:
  static HRESULT True(VARIANT_BOOL* value);
  // Add (true) and Place (false): the node's model object moved into or next to the folder.
  HRESULT MoveMembers(BrowserNode* node, VARIANT target, VARIANT_BOOL flag, bool add);
};

#pragma GCC diagnostic pop
