// The select set: the API view of one document's current selection, the framework document's
// pre-selection set, which it reads and changes on every call (it holds no selection itself).
// The document's API object holds it; the select set takes no reference at construction and its
// destructor releases nothing, but while a client holds it, it holds the document.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <qzobjectsupport.h>

#include "fwxselectionset.h"
#include "smartptr.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class FWxSceneDoc;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzSelectSet final : public XUnknown, public XObjectSupport, public XDispatchT3<SelectSet> {
 public:
  explicit CQzSelectSet(_IQzObjectSupport* document);
  ~CQzSelectSet() override = default;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_SelectSet; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE Select(IDispatch* Object) override;
  HRESULT STDMETHODCALLTYPE Remove(VARIANT Index) override;
  HRESULT STDMETHODCALLTYPE Clear() override;
  // Every selected object in one composite delete request. E_FAIL when nothing could be turned
  // into a delete request, and when the framework refuses the composite (the sets are emptied
  // before it runs all the same).
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  HRESULT STDMETHODCALLTYPE SelectMultiple(ObjectCollection* Objects) override;

 private:
  FWxSceneDoc* SceneDoc() const;
  // The scene document's pre-selection set; null without document or scene document.
  FWxSelectionSet* PreSelection() const;
  // The object's selection in this document, after the checks of the select set.
  HRESULT ResolveSelectionForDocument(IDispatch* object, SmartPtr<FWxSelection>& selection) const;

  _IQzObjectSupport* m_document;
};

#pragma GCC diagnostic pop
