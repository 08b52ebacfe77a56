// CQzPartOptions: the part-modeling preferences, the sketch values part modeling uses and three
// part-file open preferences. The record values: a get takes a fresh snapshot and answers one
// field; a put takes a snapshot, changes one field and sends the whole record in one request, after
// which the options are saved (PartOption3 to PartOption6 first compare with the snapshot). The
// open preferences go through the file options request; two are the file open options' own bodies.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzoptionrecords.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzPartOptions : public XUnknown, public XObjectSupport, public XDispatchT3<PartOptions> {
 public:
  explicit CQzPartOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_PartOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // E_FAIL once the Application is gone.
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
#define QZ_PART_FLAG(Name)                                               \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* Result) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL Value) override;
  QZ_PART_FLAG(PartOption1)
  QZ_PART_FLAG(PartOption2)
  QZ_PART_FLAG(PartOption3)
  QZ_PART_FLAG(PartOption4)
  // E_FAIL both ways while PartOption4 is clear.
  QZ_PART_FLAG(PartOption5)
  // The false stub; its put does nothing.
  QZ_PART_FLAG(InactivePartFlag)
  // The file preferences' part open flag; a put always sends.
  QZ_PART_FLAG(PartOpenFlag)
  QZ_PART_FLAG(PartOpenFlag2)
  QZ_PART_FLAG(PartOption6)
  QZ_PART_FLAG(PartOption7)
  QZ_PART_FLAG(PartOption8)
  // PartOption8 under a second name.
  QZ_PART_FLAG(PartOption9)
  QZ_PART_FLAG(PartOption10)
#undef QZ_PART_FLAG
  // 0xD702 for flag A, else 0xD703 for C, else 0xD704 for B, else 0xD701; a put sets one or none.
  HRESULT STDMETHODCALLTYPE get_PartChoice1(PartChoice1Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_PartChoice1(PartChoice1Enum Value) override;
  // 0xE301 to 0xE304 for the stored 0 to 3.
  HRESULT STDMETHODCALLTYPE get_PartChoice2(PartChoice2Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_PartChoice2(PartChoice2Enum Value) override;
  // 0xE401 to 0xE403 for the stored 0 to 2.
  HRESULT STDMETHODCALLTYPE get_PartChoice3(PartChoice3Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_PartChoice3(PartChoice3Enum Value) override;
  // The file open options' part design view; a put compares with it first, then validates.
  HRESULT STDMETHODCALLTYPE get_PartDesignView(PartDesignViewEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_PartDesignView(PartDesignViewEnum Value) override;

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop
