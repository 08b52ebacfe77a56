// Highlight sets: CQzHighlightSet stands for one framework highlight set of a document, found by
// its name ("HighlightSet<n>", n from a process-wide counter that starts at 0 and is never reset);
// CQzHighlightSets is the document's collection of the sets clients made through it. Neither stores
// items: every method fetches the framework set by name and first gives it the stored colour.
//
// The framework set lives exactly as long as the API object: construction creates it, Delete (run
// by the destructor too) removes it. A set made by the collection leaves it when the last
// reference besides the collection's goes.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <qzobjectsupport.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fwxselectionset.h"
#include "qzenum.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class FWxSceneDoc;
class RSeDatabase;
class CQzHighlightSets;

namespace QzHighlight {
// The scene document of a document-level object's owner: the owner's GetNativeObject (for a
// document, its FWxSceneDoc); null when there is none.
FWxSceneDoc* GetOwnerNativeObject(_IQzObjectSupport* owner);
// Adds the API object's selection to target, after the checks that it is a family object of the
// right part representation and of this scene document.
HRESULT AddObjectToSelectionSet(_IQzObjectSupport* document, FWxSceneDoc* scene, FWxSelectionSet& target,
                                IDispatch* object);
// The name counter's next value, for tests comparing consecutive names.
ULONG PeekNameCounter();
// The database an object belongs to: the start of its occurrence path, or its own without one.
RSeDatabase* ObjectDatabase(const FBxPathedObject& pathed);
// The multi-adds' walk over an object collection: its count (slot 9; a failure returned, a count
// below 1 S_FALSE with nothing else done), then its IEnumUnknown reset (missing: E_FAIL), then
// each element in turn (one per Next) as IDispatch to each (a null element or one without
// IDispatch E_FAIL); the first failure of each ends the walk with its result. before runs once
// between the enumerator and the first element.
HRESULT ForEachCollectionObject(ObjectCollection* objects, const std::function<HRESULT()>& before,
                                const std::function<HRESULT(IDispatch*)>& each);
}  // namespace QzHighlight

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzHighlightSet final : public XUnknown, public XObjectSupport, public XDispatchT3<HighlightSet> {
 public:
  // Takes a reference on document; collection is not held (null for a stand-alone set). Takes the
  // next name and creates the framework set when the document has a scene document.
  CQzHighlightSet(_IQzObjectSupport* document, CQzHighlightSets* collection);

  const std::wstring& Name() const { return m_name; }
  // The collection lets go of the set: the link is cleared without releasing anything.
  void LeaveCollection() { m_collection = nullptr; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_HighlightSet; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE Remove(VARIANT Item) override;
  HRESULT STDMETHODCALLTYPE Clear() override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE AddItem(IDispatch* Object) override;
  HRESULT STDMETHODCALLTYPE GetColor(LONG* Red, LONG* Green, LONG* Blue) override;
  HRESULT STDMETHODCALLTYPE SetColor(LONG Red, LONG Green, LONG Blue) override;
  HRESULT STDMETHODCALLTYPE get_Color(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_Color(Color* Value) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  HRESULT STDMETHODCALLTYPE AddMultipleItems(ObjectCollection* Objects) override;

  // Runs Delete, then releases the document.
  ~CQzHighlightSet() override;

 private:
  FWxSceneDoc* SceneDoc() const;
  // The framework set by name, given the stored colour; null when there is none.
  FWxSelectionSet* FetchSet() const;
  HRESULT DoDelete();

  _IQzObjectSupport* m_document;
  CQzHighlightSets* m_collection;
  std::wstring m_name;
  FWxColor m_color;
};

class CQzHighlightSets final : public XUnknown, public XObjectSupport, public XDispatchT3<HighlightSets> {
 public:
  // Does not hold the document (the document holds the collection).
  explicit CQzHighlightSets(_IQzObjectSupport* document);

  // The set's name and map entry go; the map's reference is released.
  void RemoveHighlightSetEntry(CQzHighlightSet* set);
  size_t SetCount() const { return m_names.size(); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_HighlightSets; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, HighlightSet** Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE Add(HighlightSet** Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;

  ~CQzHighlightSets() override;

 private:

  _IQzObjectSupport* m_document;
  std::vector<std::wstring> m_names;
  std::map<std::wstring, CQzHighlightSet*> m_sets;
};

#pragma GCC diagnostic pop
