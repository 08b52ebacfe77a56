// The application event of a translation (an import or an export): an FWxAppEvent with the
// translation's context, its options and the data read or written (each held with a reference).
#pragma once

#include <oaidl.h>

#include "fwxappevent.h"

class FWxTranslationEvent : public FWxAppEvent {
 public:
  FWxTranslationEvent(SVxApp* application, int eventType, FWxSceneDoc* document, IDispatch* context,
                      IDispatch* options, IDispatch* data)
      : FWxAppEvent(application, eventType, document), m_context(context), m_options(options), m_data(data) {}

  IDispatch* TranslationContext() const { return m_context; }
  IDispatch* Options() const { return m_options; }
  IDispatch* Data() const { return m_data; }

 private:
  ATL::CComPtr<IDispatch> m_context;
  ATL::CComPtr<IDispatch> m_options;
  ATL::CComPtr<IDispatch> m_data;
};
