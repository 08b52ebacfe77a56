// CQzModelingSettings: one document's ModelingSettings; CQzUserCoordinateSystemSettings: its child,
// the document's defaults for new user coordinate systems. Neither keeps a value: every property is
// one accessor call of the document's private modeling-settings interface (flag 1 reads, 0
// writes). The modeling settings are made by the private factory (position 28) and held by the
// document; they own the coordinate-system settings, whose references follow theirs.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzdocsettings.h"

class UCSSettings;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzModelingSettings : public CQzDocumentSettings<CQzModelingSettings, ModelingSettings, true> {
 public:
  // document: not counted; a client's hold on this object beyond the document's holds the document.
  explicit CQzModelingSettings(_IQzTalmarisDocumentSupport* document);
  ~CQzModelingSettings() override;

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // The document as Document.
  HRESULT STDMETHODCALLTYPE get_Parent(Document** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // Can be switched off, never on (true E_FAIL, nothing written).
  HRESULT STDMETHODCALLTYPE get_ModelingFlag1(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag1(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingFlag2(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag2(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingText1(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingText1(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingText2(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingText2(BSTR Value) override;
  // A value outside the table is E_FAIL both ways.
  HRESULT STDMETHODCALLTYPE get_ModelingChoice(ModelingChoiceEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingChoice(ModelingChoiceEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingFlag3(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag3(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingFlag4(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag4(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingFlag5(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag5(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingFlag6(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag6(VARIANT_BOOL Value) override;
  // Assemblies only (E_NOTIMPL elsewhere, before the interface); a put compares through its own
  // getter first. AssemblyChoice2 cannot change while AssemblyChoice1 is 0xFD03.
  HRESULT STDMETHODCALLTYPE get_AssemblyChoice1(AssemblyChoice1Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyChoice1(AssemblyChoice1Enum Value) override;
  HRESULT STDMETHODCALLTYPE get_AssemblyChoice2(AssemblyChoice2Enum* Result) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyChoice2(AssemblyChoice2Enum Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingFlag7(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag7(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingText3(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingText3(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingText4(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingText4(BSTR Value) override;
  // The same object for the life of this one (this object's cache holds it).
  HRESULT STDMETHODCALLTYPE get_UserCoordinateSystemSettings(UserCoordinateSystemSettings** Result) override;
  HRESULT STDMETHODCALLTYPE get_ModelingValue1(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingValue1(double Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingValue2(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingValue2(double Value) override;
  HRESULT STDMETHODCALLTYPE get_ModelingFlag8(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ModelingFlag8(VARIANT_BOOL Value) override;

 private:
  UserCoordinateSystemSettings* m_coordinateSystem = nullptr;  // the cache's reference
};

class CQzUserCoordinateSystemSettings
    : public CQzDocumentSettings<CQzUserCoordinateSystemSettings, UserCoordinateSystemSettings> {
 public:
  // document: the parent's, not counted; parent: its cache holds this object, whose client
  // references hold the parent (through its object-support face).
  CQzUserCoordinateSystemSettings(_IQzTalmarisDocumentSupport* document, CQzModelingSettings* parent);

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // Every put reads the whole record, changes its one field and writes the record back.
  HRESULT STDMETHODCALLTYPE get_Prefix(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_Prefix(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityTriad(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityTriad(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityPoint(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityPoint(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityX(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityX(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityY(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityY(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityZ(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityZ(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityXY(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityXY(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityXZ(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityXZ(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisibilityYZ(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisibilityYZ(VARIANT_BOOL Value) override;
  // A stored plane outside the table reads as E_INVALIDARG; an invalid put reads the record and
  // writes nothing (E_INVALIDARG).
  HRESULT STDMETHODCALLTYPE get_DefaultPlane(DefaultPlaneEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_DefaultPlane(DefaultPlaneEnum Value) override;

 private:
  HRESULT ReadRecord(UCSSettings& record) const;
  template <class Change>
  HRESULT ChangeRecord(const char* name, Change&& change) const;
  template <class Get>
  HRESULT ReadSwitch(const char* name, Get get, VARIANT_BOOL* out) const;
  template <class Set>
  HRESULT WriteSwitch(const char* name, Set set, VARIANT_BOOL value) const;

  [[maybe_unused]] CQzModelingSettings* m_parent;
};

#pragma GCC diagnostic pop
