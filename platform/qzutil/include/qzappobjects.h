// Objects of the family utility library that the Application hands out: the instrumentation
// singleton (DebugInstrumentation, over QzInstrumentation's switch), the transient objects (the
// name-value maps clients pass as options) and the performance monitor. Live instances count in
// "qzutil.objects".
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzplainobject.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzInstrumentation : public QzPlainObject<DebugInstrumentation> {
 public:
  // The one instance while anybody holds it (made again after the last reference went). It comes
  // without a reference for the caller, who queries it at once.
  static CQzInstrumentation* TheInstrumentation();

  // Whether the API-call guard records entries and exits (QzInstrumentation::sInstrumentationEnabled).
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL Enabled) override;

 private:
  CQzInstrumentation();
  ~CQzInstrumentation() override;
};

class CQzTransientObjects : public QzPlainObject<TransientObjects> {
 public:
  CQzTransientObjects() : QzPlainObject("qzutil.objects", "TransientObjects") {}
  // A new empty NameValueMap, one reference. Null out E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE CreateNameValueMap(NameValueMap** Result) override;
  // A new empty ObjectCollection (qzobjectcollection.h), one reference. Null out E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE CreateObjectCollection(ObjectCollection** Result) override;
};

class CQzAppPerformanceMonitor : public QzPlainObject<AppPerformanceMonitor> {
 public:
  CQzAppPerformanceMonitor() : QzPlainObject("qzutil.objects", "AppPerformanceMonitor") {}
};

#pragma GCC diagnostic pop
