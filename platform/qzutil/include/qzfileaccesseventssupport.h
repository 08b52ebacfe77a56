// The file-access client: the face of the automation layer's file-access events that the framework
// reports dirty files to (SVxApp::SetFileAccessEventsClient). Its first two operations are those
// of IQzFileAccessEvents, which the vtable sinks implement too.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <qziid.h>

#include <vector>

class FWxSceneDoc;

inline constexpr IID IID__IQzFileAccessEventsSupport = {
    0xBAF1E937, 0x04F8, 0x4529, {0x95, 0x80, 0x99, 0xFA, 0xBB, 0x8A, 0x4F, 0xF7}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class _IQzFileAccessEventsSupport : public IQzFileAccessEvents {
 public:
  // 5: files became dirty; affected lists the scene documents concerned (empty for a document alone).
  virtual HRESULT STDMETHODCALLTYPE OnFilesDirty(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                                 BSTR fullFileName, IDispatch* document,
                                                 const std::vector<FWxSceneDoc*>& affected, HandlingCodeEnum* code) = 0;
};

#pragma GCC diagnostic pop

QZ_DECLARE_IID(_IQzFileAccessEventsSupport, IID__IQzFileAccessEventsSupport);
