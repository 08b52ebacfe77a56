// CQzObjectVisibility: which categories of objects one document shows (work features by type, the
// explicit environment's sub-groups, the assembly's global welds). It holds no state: getters ask
// the request classes' tests on the scene document, setters run one request (or one composite)
// through the document's request routine, and only when something would change.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzprivateinterfaces.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class FWxChangeRequest;
class FWxSceneDoc;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzObjectVisibility : public XUnknown, public XObjectSupport, public XDispatchT3<ObjectVisibility> {
 public:
  // What a property passes on: the work-feature flags, the sub-group kind or the weld type.
  enum class Kind { Group, Work, AssemblyWork, SubGroup, Weld };
  struct Category {
    Kind kind;
    ULONG value;
  };

  // document: not referenced here (the document holds this object); a client's hold on this
  // object holds the document (_DoRef).
  explicit CQzObjectVisibility(_IQzTalmarisDocumentSupport* document);

  // ObjectVisibility and IDispatch only: the object-support face is not answered.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ObjectVisibility; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(Document** document) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureTypes7743(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureTypes7743(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType256(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType256(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_SubGroup32(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_SubGroup32(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_SubGroup1(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_SubGroup1(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_SubGroup2(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_SubGroup2(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_SubGroup4(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_SubGroup4(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType2(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType2(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType1(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType1(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType4(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType4(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType64(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType64(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType128(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType128(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType4096(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType4096(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType1024(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType1024(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType512(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType512(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType2048(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType2048(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType16(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType16(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType8(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType8(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType32(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType32(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_GlobalWeldType2(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_GlobalWeldType2(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_GlobalWeldType1(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_GlobalWeldType1(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType16384(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType16384(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType8192(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType8192(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_WorkFeatureType32768(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_WorkFeatureType32768(VARIANT_BOOL visible) override;

 private:
  HRESULT Get(Category category, VARIANT_BOOL* visible);
  HRESULT Put(Category category, VARIANT_BOOL visible);
  // Null when the document gives none.
  FWxSceneDoc* SceneDoc() const;
  bool IsAssembly() const;
  bool InExplicitEnvironment() const;
  HRESULT PrepareLightweight(FWxSceneDoc* scene) const;
  // Hands the request (one reference, the caller's) to the document's routine.
  HRESULT Run(FWxChangeRequest* request) const;
  HRESULT SetWorkFeatureVisibility(ULONG flags, bool visible);
  HRESULT GetSubGroupVisibility(int kind, bool* visible) const;
  HRESULT SetSubGroupVisibility(int kind, bool visible);
  HRESULT SetGlobalWeldVisibility(int type, bool visible);

  _IQzTalmarisDocumentSupport* m_document;
};

#pragma GCC diagnostic pop
