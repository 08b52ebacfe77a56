// CQzDocuments: the client's list of open documents. It holds no list: every answer is read from
// the object database's representation table at the call, and every document is the API object
// the private factory makes (or finds) for a representation.
//
// CQzDocumentEnum: a fixed list of documents handed to the sibling libraries; its dual face is
// Documents too, of which it answers only the four enumerator members.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <memory>
#include <string>
#include <vector>

#include "xdispatch.h"
#include "xunknown.h"

class FWxDocTemplate;
class UFRxDocOpenContextBuilder;
class UFRxRep;
class UTxPath;
namespace UFRx {
class SkipAltRepOnLoad;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzDocuments : public XUnknown, public XDispatchT3<Documents> {
 public:
  static constexpr LONG kObjectType = 0x03000300;

  CQzDocuments() : XUnknown(nullptr) {}

  // Documents and IDispatch; DocumentsEnumerator is not answered although Documents derives from it.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Documents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Item(LONG index, Document** out) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE get_ItemByName(BSTR fullName, Document** out) override;
  HRESULT STDMETHODCALLTYPE Add(DocumentTypeEnum type, BSTR templateFile, VARIANT_BOOL visible, Document** out) override;
  HRESULT STDMETHODCALLTYPE AddWithOptions(DocumentTypeEnum type, VARIANT options, Document** out) override;
  HRESULT STDMETHODCALLTYPE Open(BSTR fullName, VARIANT_BOOL visible, Document** out) override;
  HRESULT STDMETHODCALLTYPE OpenWithOptions(BSTR fullName, NameValueMap* options, VARIANT_BOOL visible,
                                            Document** out) override;
  HRESULT STDMETHODCALLTYPE CloseAll(VARIANT_BOOL unreferencedOnly) override;
  HRESULT STDMETHODCALLTYPE get_VisibleDocuments(DocumentsEnumerator** out) override;
  HRESULT STDMETHODCALLTYPE get_LoadedCount(LONG* count) override;

  // The representation of an open document by its full name (letter case ignored; a model-state
  // name compared by its file), still suitable for the API; null when none.
  static UFRxRep* FindRepForApiByFullName(const std::wstring& fullName);

  // Opens under way through Open and OpenWithOptions (raised around the document manager's open).
  static ULONG ApiOpenDepth();

  // The template class of a document type (12298 takes the assembly's); false for other types,
  // classId untouched.
  static bool GetDocTemplateClassId(GUID& classId, LONG type);
  static FWxDocTemplate* GetDocTemplateForDocumentType(LONG type);
  // The template name to use: the marker is cut where it ends the name (exact case), and then a
  // SkipAltRepOnLoad scope is made into scope.
  static std::wstring ParseTemplateFileName(BSTR name, std::unique_ptr<UFRx::SkipAltRepOnLoad>& scope);

 private:
  static void PumpPendingMessages();
  // Open's database route: the representation opened and activated for the API alone.
  HRESULT OpenThroughDatabase(const std::wstring& working, const UTxPath& path, UFRxDocOpenContextBuilder& builder,
                              Document** out);
};

class CQzDocumentEnum : public XUnknown, public IEnumUnknown, public XDispatchT3<Documents> {
 public:
  static constexpr LONG kObjectType = 0x03004700;

  // Each pointer is kept with one reference (null ones kept as null).
  explicit CQzDocumentEnum(const std::vector<IUnknown*>& items);
  ~CQzDocumentEnum() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return ExternalQueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Documents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IUnknown** items, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown** out) override;

  // Items are queried for the interface handed out (a stored pointer is an IUnknown, not
  // necessarily the Document or IDispatch face); a null item gives null with S_OK.
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, Document** out) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override;
  // The collection's other members: E_NOTIMPL, arguments untouched.
  HRESULT STDMETHODCALLTYPE get_ItemByName(BSTR, Document**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Add(DocumentTypeEnum, BSTR, VARIANT_BOOL, Document**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddWithOptions(DocumentTypeEnum, VARIANT, Document**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Open(BSTR, VARIANT_BOOL, Document**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenWithOptions(BSTR, NameValueMap*, VARIANT_BOOL, Document**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CloseAll(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VisibleDocuments(DocumentsEnumerator**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LoadedCount(LONG*) override { return E_NOTIMPL; }

 private:
  std::vector<IUnknown*> m_items;
  size_t m_cursor = 0;
};

#pragma GCC diagnostic pop
