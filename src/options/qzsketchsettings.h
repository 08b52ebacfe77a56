// CQzSketchSettings and CQzSketch3DSettings: one document's SketchSettings and Sketch3DSettings.
// Neither keeps a value: every property is one call of the document's private modeling-settings
// interface, fetched for the call and released after it. The sketch settings gate four of their
// settings: SketchFlag enables the choice and the three values, and the choice 0x10201 locks the
// values. Both are made by the private factory (positions 29 and 30) and held by the document.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzdocsettings.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzSketchSettings
    : public CQzDocumentSettings<CQzSketchSettings, SketchSettings, /*kObjectSupportFace=*/true> {
 public:
  // document: not counted; a client's hold on this object beyond the document's holds the document.
  explicit CQzSketchSettings(_IQzTalmarisDocumentSupport* document);

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // Without a document E_INVALIDARG, the out value untouched.
  HRESULT STDMETHODCALLTYPE get_Parent(Document** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // 1 to 512, checked before the document is asked. Without a document the numbers and the texts
  // answer E_INVALIDARG, the other properties E_FAIL.
  HRESULT STDMETHODCALLTYPE get_SketchNumber1(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchNumber1(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_SketchNumber2(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchNumber2(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_SketchText1(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchText1(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_SketchText2(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchText2(BSTR Value) override;
  // An unchanged value is one read and no write.
  HRESULT STDMETHODCALLTYPE get_SketchFlag(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchFlag(VARIANT_BOOL Value) override;
  // Any 32-bit value, kept as it is; set only while SketchFlag is true (E_FAIL otherwise, also for
  // the current value).
  HRESULT STDMETHODCALLTYPE get_SketchChoice(SketchChoiceEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchChoice(SketchChoiceEnum Value) override;
  // Set only while SketchFlag is true and SketchChoice is not 0x10201 (E_FAIL); a change below
  // DBL_EPSILON writes nothing.
  HRESULT STDMETHODCALLTYPE get_SketchValue1(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchValue1(double Value) override;
  HRESULT STDMETHODCALLTYPE get_SketchValue2(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchValue2(double Value) override;
  HRESULT STDMETHODCALLTYPE get_SketchValue3(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_SketchValue3(double Value) override;

 private:
  HRESULT GetNumber(QzDocSettings::ModelingAccessor<LONG> accessor, LONG* out);
  HRESULT PutNumber(QzDocSettings::ModelingAccessor<LONG> accessor, LONG value);
  HRESULT GetValue(QzDocSettings::ModelingAccessor<double> accessor, double* out);
  HRESULT PutValue(HRESULT (STDMETHODCALLTYPE CQzSketchSettings::*get)(double*),
                   QzDocSettings::ModelingAccessor<double> accessor, double value);
};

class CQzSketch3DSettings
    : public CQzDocumentSettings<CQzSketch3DSettings, Sketch3DSettings, /*kObjectSupportFace=*/true> {
 public:
  explicit CQzSketch3DSettings(_IQzTalmarisDocumentSupport* document);

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // Without a document E_INVALIDARG, the out value untouched.
  HRESULT STDMETHODCALLTYPE get_Parent(Document** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // Without a document E_FAIL.
  HRESULT STDMETHODCALLTYPE get_Sketch3DText(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_Sketch3DText(BSTR Value) override;
};

#pragma GCC diagnostic pop
