// What the document settings objects share: an API object over one document's private interface
// that keeps no setting of its own (every getter reads the document afresh, every setter goes
// through the document's services), its faces, its owner keep-alive rule and the access routines.
//
// Ownership: the object's first reference is its holder's (the document, for an object the private
// factory makes; the parent's cache, for a child) and holds nothing. While anyone else holds the
// object, the object holds one reference on its owner: the document's IUnknown operations, or the
// parent's object-support face. The document pointer is never counted.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <fbxsceneoptions.h>

#include <string>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzprivateinterfaces.h"
#include "xdispatch.h"
#include "xkeepalive.h"
#include "xobjectsupport.h"
#include "xunknown.h"

namespace QzDocSettings {

// The document's current scene options copied into options: no document or scene document, or
// no styles manager, E_FAIL; a failing GetSceneDoc passes its code on.
HRESULT GetDocumentSceneOptions(_IQzTalmarisDocumentSupport* document, FBxSceneOptions& options);
// The changed options handed to the user interface (the only way they reach the document): no
// user-interface factory E_FAIL, else its answer.
HRESULT ApplySceneOptions(_IQzTalmarisDocumentSupport* document, const FBxSceneOptions& options);

// The getter body over the scene options: read them, then read(options) answers.
template <class Read>
HRESULT ReadSceneOptions(const char* name, _IQzTalmarisDocumentSupport* document, Read&& read) {
  return ApiBody(name, [&]() -> HRESULT {
    FBxSceneOptions options;
    QZ_RETURN_IF_FAILED(GetDocumentSceneOptions(document, options));
    return read(options);
  });
}

// The document's framework document: no document E_FAIL, a failing GetSceneDoc its code, a null
// one E_FAIL.
HRESULT GetSceneDoc(_IQzTalmarisDocumentSupport* document, FWxSceneDoc** scene);

// The document's private modeling-settings interface, one reference for the caller: no document
// E_FAIL; the write factory's failure; else GetPrivateInterface's answer. The write factory is
// released on every path that obtained it.
HRESULT GetModelingSettingsInterface(_IQzTalmarisDocumentSupport* document, _IQzModelingSettingsPvt** out);

// An accessor of the modeling-settings interface.
template <class T>
using ModelingAccessor = HRESULT (STDMETHODCALLTYPE _IQzModelingSettingsPvt::*)(FWxSceneDoc*, T*, int);
inline constexpr int kAccessorRead = 1;
inline constexpr int kAccessorWrite = 0;

// The private-interface route of one call: the interface, then GetSceneDoc (its code passed on),
// then the accessor with the flag; the interface is released before returning, nothing is kept.
template <class T>
HRESULT CallModelingAccessor(_IQzTalmarisDocumentSupport* document, ModelingAccessor<T> accessor, T* value, int flag);

// The same over an interface the caller already holds: GetSceneDoc (its code passed on), then the
// accessor.
template <class T>
HRESULT CallAccessorOn(_IQzModelingSettingsPvt* settings, _IQzTalmarisDocumentSupport* document,
                       ModelingAccessor<T> accessor, T* value, int flag) {
  FWxSceneDoc* scene = nullptr;
  QZ_RETURN_IF_FAILED(GetSceneDoc(document, &scene));
  return (settings->*accessor)(scene, value, flag);
}

template <class T>
HRESULT CallModelingAccessor(_IQzTalmarisDocumentSupport* document, ModelingAccessor<T> accessor, T* value, int flag) {
  _IQzModelingSettingsPvt* settings = nullptr;
  QZ_RETURN_IF_FAILED(GetModelingSettingsInterface(document, &settings));
  QZ_RETURN_IF_NULL(settings, E_FAIL);
  const HRESULT hr = CallAccessorOn(settings, document, accessor, value, flag);
  settings->Release();
  return hr;
}

// The conversions of the route. A read writes the out value only when the accessor succeeds: a
// bool as VARIANT_TRUE when set, a text as a new BSTR (E_FAIL when it cannot be made). A write
// gives a Boolean as true when nonzero and a null BSTR as the empty text.
HRESULT ReadModelingFlag(_IQzTalmarisDocumentSupport* document, ModelingAccessor<bool> accessor, VARIANT_BOOL* out);
HRESULT WriteModelingFlag(_IQzTalmarisDocumentSupport* document, ModelingAccessor<bool> accessor, VARIANT_BOOL value);
HRESULT ReadModelingText(_IQzTalmarisDocumentSupport* document, ModelingAccessor<std::wstring> accessor, BSTR* out);
HRESULT WriteModelingText(_IQzTalmarisDocumentSupport* document, ModelingAccessor<std::wstring> accessor, BSTR value);
// Numbers pass unchanged; a read fills *out only on success.
template <class T>
HRESULT ReadModelingValue(_IQzTalmarisDocumentSupport* document, ModelingAccessor<T> accessor, T* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  T value = *out;
  QZ_RETURN_IF_FAILED(CallModelingAccessor(document, accessor, &value, kAccessorRead));
  *out = value;
  return S_OK;
}
template <class T>
HRESULT WriteModelingValue(_IQzTalmarisDocumentSupport* document, ModelingAccessor<T> accessor, T value) {
  return CallModelingAccessor(document, accessor, &value, kAccessorWrite);
}

// The change-request route: the request runs once on the document, undoable
// (ProcessChangeRequest(request, true, false, false, false, no id)); its answer is the answer. No
// document E_FAIL, no request E_OUTOFMEMORY.
HRESULT ProcessChangeRequest(_IQzTalmarisDocumentSupport* document, const SmartPtr<FWxChangeRequest>& request);

}  // namespace QzDocSettings

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Derived is the class (its guard list's tag), I its dual interface. kObjectSupportFace: whether
// QueryInterface answers _IQzObjectSupport (the object-support face exists either way).
template <class Derived, class I, bool kObjectSupportFace = false>
class CQzDocumentSettings : public XUnknown, public XObjectSupport, public XDispatchT3<I> {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    I* dual = this;
    if constexpr (kObjectSupportFace) {
      _IQzObjectSupport* support = this;
      return QzFindFace(riid, ppv, {{&QZ_IID_OF(I), dual}, {&IID_IDispatch, dual}, {&IID__IQzObjectSupport, support}});
    } else {
      return QzFindFace(riid, ppv, {{&QZ_IID_OF(I), dual}, {&IID_IDispatch, dual}});
    }
  }
  const IID& PrimaryType() override { return QZ_IID_OF(I); }
  ULONG TypeInfoId() override {
    static ULONG cache = 0xFFFFFFFFu;
    return ApiTypeInfoId(QZ_IID_OF(I), cache);
  }
  XUnknown* GetXUnknown() override { return this; }

  // Forwards the second reference's arrival and the fall back to one to the owner, once per change:
  // a nested change while forwarding (the owner's destruction releasing the first reference) does
  // nothing.
  void _DoRef(bool adding) override {
    if (!m_owner || !QzIsOwnerRefChange(*this, adding)) return;
    QzDoRefInProgress<Derived> running(this);
    if (!running.Entered()) return;
    if (adding)
      m_owner->AddRef();
    else
      m_owner->Release();
  }

  _IQzTalmarisDocumentSupport* DocumentSupport() const { return m_document; }

 protected:
  // document: not counted. owner: whose references follow this object's (the document for a top
  // object, the parent's object-support face for a child); null forwards nothing.
  CQzDocumentSettings(_IQzTalmarisDocumentSupport* document, IUnknown* owner)
      : XUnknown(nullptr), XObjectSupport(this), m_document(document), m_owner(owner) {}

  HRESULT SceneOptions(FBxSceneOptions& options) const {
    return QzDocSettings::GetDocumentSceneOptions(m_document, options);
  }
  HRESULT Apply(const FBxSceneOptions& options) const { return QzDocSettings::ApplySceneOptions(m_document, options); }

  // Parent, form D: the document as IDispatch; null out E_INVALIDARG, out cleared, no document E_FAIL.
  HRESULT ParentAsDispatch(IDispatch** out) const {
    QZ_CHECK_OUT(out);
    QZ_RETURN_IF_NULL(m_document, E_FAIL);
    return m_document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  }
  // Parent, form M: as form D, the document as Document.
  HRESULT ParentAsDocument(Document** out) const {
    QZ_CHECK_OUT(out);
    QZ_RETURN_IF_NULL(m_document, E_FAIL);
    return m_document->QueryInterface(IID_Document, reinterpret_cast<void**>(out));
  }
  // Parent, form S: a null out or no document E_INVALIDARG with the out value untouched; then
  // cleared and the document as Document.
  HRESULT ParentAsDocumentOrInvalid(Document** out) const {
    if (!out || !m_document) return E_INVALIDARG;
    *out = nullptr;
    return m_document->QueryInterface(IID_Document, reinterpret_cast<void**>(out));
  }

 private:
  _IQzTalmarisDocumentSupport* const m_document;
  IUnknown* const m_owner;
};

#pragma GCC diagnostic pop
