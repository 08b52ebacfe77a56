// CQzFlatPatternSettings: one document's FlatPatternSettings, whether updates of its flat pattern
// are deferred. The state lives in the document's database; the framework's flat-pattern utility
// (looked up on every call) reads it and builds the document request that changes it. The object is
// made by the private factory (position 32) and held by the document.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzdocsettings.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzFlatPatternSettings
    : public CQzDocumentSettings<CQzFlatPatternSettings, FlatPatternSettings, /*kObjectSupportFace=*/true> {
 public:
  // document: not counted; a client's hold on this object beyond the document's holds the document.
  explicit CQzFlatPatternSettings(_IQzTalmarisDocumentSupport* document);

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // The document.
  HRESULT STDMETHODCALLTYPE get_Parent(Document** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // Without the scene document or the utility E_FAIL, whatever the document answered.
  HRESULT STDMETHODCALLTYPE get_DeferFlatPatternUpdate(VARIANT_BOOL* Result) override;
  // One change request of the document on every call, also for the current value: the document's
  // answer is the result (no request made: E_OUTOFMEMORY).
  HRESULT STDMETHODCALLTYPE put_DeferFlatPatternUpdate(VARIANT_BOOL Value) override;
};

#pragma GCC diagnostic pop
