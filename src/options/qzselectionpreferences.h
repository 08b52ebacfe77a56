// CQzSelectionPreferences: an ordered list of unsigned 32-bit values that belongs to one API object
// (its owner, a document's object support), kept here and nowhere else: after every change the
// whole list goes to the user interface (ApplySelectionList) with the owner's native object, and
// nothing is read back. The object is made by the private factory (position 23) and held by its
// owner; a new one starts empty.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <vector>

#include "qzdocsettings.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzSelectionPreferences
    : public CQzDocumentSettings<CQzSelectionPreferences, SelectionPreferences, /*kObjectSupportFace=*/true> {
 public:
  // owner: not counted; a client's hold on this object beyond the owner's holds the owner.
  explicit CQzSelectionPreferences(_IQzObjectSupport* owner);

  // Item, Count, Remove, Clear and _NewEnum need the owner's native object (E_FAIL without it).
  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, ULONG* Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // The list keeps the value even when sending it fails (no user interface E_NOTIMPL, no native
  // object E_FAIL).
  HRESULT STDMETHODCALLTYPE Add(ULONG Value, VARIANT Position) override;
  HRESULT STDMETHODCALLTYPE Remove(LONG Index) override;
  // Sends also an empty list.
  HRESULT STDMETHODCALLTYPE Clear() override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;

 private:
  // The owner's native object, asked afresh (its answer code is not looked at); null for none.
  void* OwnerNativeObject() const;
  // The whole list to the user interface: none E_NOTIMPL, no native object E_FAIL, else S_OK
  // whatever the user interface answered.
  HRESULT SendSelectionList() const;

  std::vector<ULONG> m_list;
  _IQzObjectSupport* const m_ownerSupport;
};

#pragma GCC diagnostic pop
