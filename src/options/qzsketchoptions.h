// The sketch options (CQzSketchOptions), their children CQzHeadsUpDisplayOptions and
// CQzSketchConstraintSettings, and CQzSketch3DOptions. Every value lives in the store's sketch area
// (and two in the display area): a get takes a fresh snapshot record and answers one field; a put
// takes a snapshot, changes one field and sends the whole record in one request, after which the
// options are saved. The children keep their creator alive while a client holds them.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <cstdint>

#include "qzoptionrecords.h"
#include "xdispatch.h"
#include "xkeepalive.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzSketchOptions;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzHeadsUpDisplayOptions : public XUnknown, public XDispatchT3<HeadsUpDisplayOptions> {
 public:
  explicit CQzHeadsUpDisplayOptions(CQzSketchOptions* creator);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_HeadsUpDisplayOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_creator.DoRef(*this, adding); }
  void DropCreator() { m_creator.Drop(); }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(SketchOptions** Result) override;
#define QZ_HUD_FLAG(Name)                                                \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* Result) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL Value) override;
  QZ_HUD_FLAG(HeadsUpDisplayOption1)
  QZ_HUD_FLAG(HeadsUpDisplayOption2)
  QZ_HUD_FLAG(HeadsUpDisplayOption3)
  QZ_HUD_FLAG(HeadsUpDisplayOption4)
  QZ_HUD_FLAG(HeadsUpDisplayOption5)
  QZ_HUD_FLAG(HeadsUpDisplayOption6)
#undef QZ_HUD_FLAG

 private:
  QzOwnerLink<CQzHeadsUpDisplayOptions, CQzSketchOptions> m_creator;
};

class CQzSketchConstraintSettings : public XUnknown, public XDispatchT3<SketchConstraintSettings> {
 public:
  explicit CQzSketchConstraintSettings(CQzSketchOptions* creator);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_SketchConstraintSettings; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_creator.DoRef(*this, adding); }
  void DropCreator() { m_creator.Drop(); }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(SketchOptions** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
#define QZ_CONSTRAINT_FLAG(Name)                                         \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* Result) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL Value) override;
  QZ_CONSTRAINT_FLAG(SketchConstraintOption1)
  QZ_CONSTRAINT_FLAG(SketchConstraintOption2)
  QZ_CONSTRAINT_FLAG(SketchConstraintOption3)
  QZ_CONSTRAINT_FLAG(SketchConstraintOption4)
  QZ_CONSTRAINT_FLAG(SketchConstraintOption5)
  QZ_CONSTRAINT_FLAG(SketchConstraintOption6)
  QZ_CONSTRAINT_FLAG(SketchConstraintOption7)
  QZ_CONSTRAINT_FLAG(SketchConstraintOption8)
  // The sketch preferences' flag, through its own request and without a save.
  QZ_CONSTRAINT_FLAG(RelaxMode)
#undef QZ_CONSTRAINT_FLAG
  // 0xC602 for a set field, else 0xC601; a put takes any value (only 0xC602 sets it).
  HRESULT STDMETHODCALLTYPE get_SketchConstraintChoice1(SketchChoice2Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchConstraintChoice1(SketchChoice2Enum Value) override;
  // 0x19A01 and 0x19A02; a put of any other value E_FAIL, nothing sent.
  HRESULT STDMETHODCALLTYPE get_SketchConstraintChoice2(SketchConstraintChoice2Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchConstraintChoice2(SketchConstraintChoice2Enum Value) override;
  HRESULT STDMETHODCALLTYPE get_SketchConstraintFlags1(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchConstraintFlags1(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_SketchConstraintFlags2(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchConstraintFlags2(LONG Value) override;

 private:
  QzOwnerLink<CQzSketchConstraintSettings, CQzSketchOptions> m_creator;
};

class CQzSketchOptions : public XUnknown, public XObjectSupport, public XDispatchT3<SketchOptions> {
 public:
  explicit CQzSketchOptions(CQzApplicationBase* application);
  ~CQzSketchOptions() override;

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_SketchOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // E_FAIL once the Application is gone.
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_HeadsUpDisplayOptions(HeadsUpDisplayOptions** Result) override;
  HRESULT STDMETHODCALLTYPE get_SketchConstraintSettings(SketchConstraintSettings** Result) override;
#define QZ_SKETCH_FLAG(Name)                                             \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* Result) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL Value) override;
  QZ_SKETCH_FLAG(SketchOption1)
  QZ_SKETCH_FLAG(SketchOption2)
  QZ_SKETCH_FLAG(SketchOption3)
  QZ_SKETCH_FLAG(SketchOption4)
  QZ_SKETCH_FLAG(SketchOption5)
  QZ_SKETCH_FLAG(SketchOption6)
  QZ_SKETCH_FLAG(SketchOption7)
  QZ_SKETCH_FLAG(SketchOption8)
  QZ_SKETCH_FLAG(SketchOption9)
  QZ_SKETCH_FLAG(SketchOption10)
  QZ_SKETCH_FLAG(SketchOption11)
  QZ_SKETCH_FLAG(SketchOption12)
  QZ_SKETCH_FLAG(SketchOption13)
  QZ_SKETCH_FLAG(SketchOption14)
  QZ_SKETCH_FLAG(SketchOption15)
  QZ_SKETCH_FLAG(SketchOption16)
  QZ_SKETCH_FLAG(CoincidentDotVisible)
  // The do-nothing stub both ways: S_OK, nothing read or written.
  QZ_SKETCH_FLAG(InactiveSketchSetting)
  // The planar sketch solver's switch: no request, no save.
  QZ_SKETCH_FLAG(SolveNoOp)
#undef QZ_SKETCH_FLAG
  // 0xC501 and 0xC502; a put of any other value E_FAIL, nothing sent.
  HRESULT STDMETHODCALLTYPE get_SketchChoice1(SketchChoice1Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchChoice1(SketchChoice1Enum Value) override;
  // 0xC602 for a set field, else 0xC601; a put takes any value.
  HRESULT STDMETHODCALLTYPE get_SketchChoice2(SketchChoice2Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchChoice2(SketchChoice2Enum Value) override;
  // 0x6701, 0x6703, 0x6702 for the stored 0, 1 and anything else; a put of any other value E_FAIL.
  HRESULT STDMETHODCALLTYPE get_SketchChoice3(SketchChoice3Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchChoice3(SketchChoice3Enum Value) override;
  // 0.2 to 5.0 (NaN refused); an unchanged value (within DBL_EPSILON) sends nothing.
  HRESULT STDMETHODCALLTYPE get_ScreenSpaceScale(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_ScreenSpaceScale(double Value) override;
  // 0 to 100.
  HRESULT STDMETHODCALLTYPE get_SketchPercent(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchPercent(LONG Value) override;
  // The stored fraction as a percent, truncated; a put 0 to 100.
  HRESULT STDMETHODCALLTYPE get_SketchOpacity(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchOpacity(LONG Value) override;

 private:
  CQzApplicationBase* m_application;
  IUnknown* m_hud = nullptr;
  CQzHeadsUpDisplayOptions* m_hudObject = nullptr;
  IUnknown* m_constraints = nullptr;
  CQzSketchConstraintSettings* m_constraintsObject = nullptr;
};

class CQzSketch3DOptions : public XUnknown, public XObjectSupport, public XDispatchT3<Sketch3DOptions> {
 public:
  explicit CQzSketch3DOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_Sketch3DOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // The sketch options' SketchOption16.
  HRESULT STDMETHODCALLTYPE get_SketchOption16(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchOption16(VARIANT_BOOL Value) override;

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop
