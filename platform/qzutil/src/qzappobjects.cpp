/*
 * Exposes the instrumentation switch through a lazily created shared object, and hands the
 * creation of name-value maps and collections to other classes. The switch itself lives in
 * QzInstrumentation, so the object keeps no copy of it.
 */
#include "qzappobjects.h"

#include "qzobjectcollection.h"

#include "qzinstrumentation.h"
#include "qzutil.h"

namespace {
// Main thread only, as every entry of the layer.
CQzInstrumentation* g_instrumentation = nullptr;
}  // namespace

CQzInstrumentation::CQzInstrumentation() : QzPlainObject("qzutil.objects", "Instrumentation") {}

// Forgets the shared pointer, so the next TheInstrumentation call builds a new object and does not
// return this dead one.
CQzInstrumentation::~CQzInstrumentation() {
  if (g_instrumentation == this) g_instrumentation = nullptr;
}

CQzInstrumentation* CQzInstrumentation::TheInstrumentation() {
  if (!g_instrumentation) g_instrumentation = new CQzInstrumentation;
  return g_instrumentation;
}

HRESULT CQzInstrumentation::get_Enabled(VARIANT_BOOL* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = QzInstrumentation::sInstrumentationEnabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzInstrumentation::put_Enabled(VARIANT_BOOL Enabled) {
  QzInstrumentation::sInstrumentationEnabled = Enabled != 0;
  return S_OK;
}

HRESULT CQzTransientObjects::CreateNameValueMap(NameValueMap** Result) { return QzUtil::GetNameValueMap(Result); }

HRESULT CQzTransientObjects::CreateObjectCollection(ObjectCollection** Result) {
  return CQzObjectCollection::Create(Result);
}
