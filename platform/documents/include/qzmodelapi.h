// The API objects of model objects, made by the documents' GetObjectInstance and their assembly and
// B-rep private factories:
//   model-data objects      ModelObject; native object the RDxObject
//   sketch geometry         SketchEntity (a ModelObject); native object the RDxObject, the pathed
//                           object carrying its sketch occurrence path
//   kernel entities         ModelObject; native object the MIxEntity
//   component occurrences   ComponentOccurrence; native object the occurrence path, a
//                           std::vector<ULONG> of ids from the top document down
//   objects seen through    OccurrenceProxy: NativeObject is the object in its own document,
//   an occurrence           ContainingOccurrence the occurrence; native object the object's own
//   identified objects      ModelObject, when the id names a model-data object of the document
//                           (Type the identified object's type); native object the RDxObject
//   table rows              a ModelObject answering PartTableRow (0x0500C200) or AssemblyTableRow
//   (FBxStrIDObject)        (0x06004400) and BrowserExcludedObject: Type the row's type, Name its
//                           id; no native object (the browser finds rows by id)
// Each answers _IQzObjectSupport with its pathed object; its parent document is the document the
// path starts in (the object's own without a path). A new object is made on every request.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <qzobjectsupport.h>

#include "fbxpathedobject.h"
#include "xdispatch.h"
#include "xunknown.h"

class RSeDatabase;

namespace QzModelApi {
// The API object of a pathed object seen from the document over database, asked for riid:
// E_INVALIDARG for a null out, an empty object, or one that is not of that document (an object
// with a path must be of the document at the path's end, the path must start in this document
// and name occurrences all the way down); E_FAIL when its target is gone or it is of a kind that
// has no API object (an identified object naming no model-data object, a string-id object of
// another type than a table row's).
HRESULT GetObjectInstance(RSeDatabase* database, const FBxPathedObject& object, REFIID riid, void** ppv);
// ModelObject.Type and Name of the object (E_INVALIDARG for a null out, E_FAIL once it is gone).
HRESULT ObjectType(const FBxPathedObject& object, LONG* type);
HRESULT ObjectName(const FBxPathedObject& object, BSTR* name);
}  // namespace QzModelApi

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// What every model API object shares: the pathed object and the object-support face.
class CQzModelApiObject : public XUnknown {
 public:
  const FBxPathedObject& Pathed() const { return m_pathed; }
  // The live object made for an equal pathed object, while anyone holds it (null when none): a
  // model object has one API object at a time, so repeats are found by pointer.
  static CQzModelApiObject* FindLive(const FBxPathedObject& pathed);

 protected:
  explicit CQzModelApiObject(FBxPathedObject pathed);
  ~CQzModelApiObject() override;
  // The face for IDispatch and the class's duals; null for other ids.
  virtual IUnknown* DualFace(REFIID riid) = 0;
  virtual void* NativeObject() = 0;
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;

 private:
  class ObjectSupport : public _IQzObjectSupport {
   public:
    explicit ObjectSupport(CQzModelApiObject* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // E_FAIL when the target is gone.
    HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;
    // E_FAIL once a model-data target is deleted.
    HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override;
    // E_FAIL when that document has no API object (or is gone).
    HRESULT STDMETHODCALLTYPE GetParentDocument(IUnknown** document) override;
    const IID* STDMETHODCALLTYPE GetDispatchIID() override { return &m_owner->PrimaryType(); }

   private:
    CQzModelApiObject* m_owner;
  };

  FBxPathedObject m_pathed;
  ObjectSupport m_objectSupport{this};
};

// A model API object answering the dual I (and ModelObject when I derives from it).
template <class I>
class CQzModelApi : public CQzModelApiObject, public XDispatchT3<I> {
 public:
  const IID& PrimaryType() override { return QZ_IID_OF(I); }
  ULONG TypeInfoId() override { return XDispatchT3<I>::TypeIndex(); }
  XUnknown* GetXUnknown() override { return this; }

 protected:
  explicit CQzModelApi(FBxPathedObject pathed) : CQzModelApiObject(std::move(pathed)) {}
  IUnknown* DualFace(REFIID riid) override {
    if (riid == IID_IDispatch || riid == QZ_IID_OF(I)) return static_cast<I*>(this);
    if constexpr (std::is_base_of_v<ModelObject, I>)
      if (riid == IID_ModelObject) return static_cast<I*>(this);
    return nullptr;
  }
};

// A model API object of the ModelObject family: Type is the model-data object's type code (0 for
// kernel entities and objects without one), Name its display name; both E_FAIL once the target is
// gone.
template <class I>
class CQzModelObjectApi : public CQzModelApi<I> {
 public:
  HRESULT STDMETHODCALLTYPE get_Type(LONG* type) override { return QzModelApi::ObjectType(this->Pathed(), type); }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return QzModelApi::ObjectName(this->Pathed(), name); }

 protected:
  explicit CQzModelObjectApi(FBxPathedObject pathed) : CQzModelApi<I>(std::move(pathed)) {}
};

class CQzModelDataObject : public CQzModelObjectApi<ModelObject> {
 public:
  explicit CQzModelDataObject(FBxPathedObject pathed) : CQzModelObjectApi(std::move(pathed)) {}

 protected:
  void* NativeObject() override;
};

class CQzTableRowObject : public CQzModelObjectApi<ModelObject> {
 public:
  explicit CQzTableRowObject(FBxPathedObject pathed) : CQzModelObjectApi(std::move(pathed)) {}

 protected:
  IUnknown* DualFace(REFIID riid) override;
  void* NativeObject() override { return nullptr; }
};

class CQzSketchEntityObject : public CQzModelObjectApi<SketchEntity> {
 public:
  explicit CQzSketchEntityObject(FBxPathedObject pathed) : CQzModelObjectApi(std::move(pathed)) {}

 protected:
  void* NativeObject() override;
};

class CQzKernelEntityObject : public CQzModelObjectApi<ModelObject> {
 public:
  explicit CQzKernelEntityObject(FBxPathedObject pathed) : CQzModelObjectApi(std::move(pathed)) {}

 protected:
  void* NativeObject() override;
};

class CQzComponentOccurrence : public CQzModelApi<ComponentOccurrence> {
 public:
  explicit CQzComponentOccurrence(FBxPathedObject pathed) : CQzModelApi(std::move(pathed)) {}

 protected:
  void* NativeObject() override;
};

class CQzOccurrenceProxy : public CQzModelApi<OccurrenceProxy> {
 public:
  // Takes a reference on both.
  CQzOccurrenceProxy(FBxPathedObject pathed, IDispatch* native, ComponentOccurrence* occurrence);
  ~CQzOccurrenceProxy() override;

  HRESULT STDMETHODCALLTYPE get_NativeObject(IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE get_ContainingOccurrence(ComponentOccurrence** occurrence) override;

 protected:
  void* NativeObject() override;

 private:
  IDispatch* m_native;
  ComponentOccurrence* m_occurrence;
};

#pragma GCC diagnostic pop
