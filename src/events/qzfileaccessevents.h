// CQzFileAccessEvents: the one application-wide source of file-access events, made and kept by the
// Application (FileAccessEvents). While a sink is connected, the external file resolver asks the
// sinks for the full file name of every reference the utility library has to find (0x03000FB1),
// and the framework reports files that became dirty through the object's file-access client face
// (0x03000FB2). The first sink installs both; the last one leaving removes them.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include <memory>
#include <string>
#include <vector>

#include <qzfileaccesseventssupport.h>
#include <utxpath.h>

#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xface.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzFileAccessEvents;
class FWxSceneDoc;

// The resolver the file-access events install while subscribed: it offers each reference to the
// sinks of the subscribed object.
class XLayerExternalResolver final : public UTxExternalFileResolver {
 public:
  XLayerExternalResolver() : UTxExternalFileResolver(true) {}
  // kResolved when a sink answered a non-empty full file name with a code other than 514 and 515:
  // out is then that file. Nothing while resolver events are disabled, for a location of another
  // path type, or when the custom field cannot be passed.
  int Resolve(const UTxPathLocation& location, const UTxPathLocation& referencing, const UTxResolverData* data,
              bool after, UTxPathLocation& out) override;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzFileAccessEvents final : public XUnknown,
                                  public XConnectionPointContainerImpl<CQzFileAccessEvents>,
                                  public XDispatchT3<FileAccessEventsObject>,
                                  public XForwardingFace<CQzFileAccessEvents, _IQzFileAccessEventsSupport>,
                                  public CProxyFileAccessEventsSink<CQzFileAccessEvents>,
                                  public CProxyIQzFileAccessEvents<CQzFileAccessEvents>,
                                  public XProvideClassInfo<CQzFileAccessEvents> {
 public:
  using DispatchPoint = CProxyFileAccessEventsSink<CQzFileAccessEvents>;
  using VtablePoint = CProxyIQzFileAccessEvents<CQzFileAccessEvents>;
  using ConnectionMap = XConnectionMap<DispatchPoint, VtablePoint>;

  // application: the creating Application (no reference; it clears the link before it releases
  // this object).
  explicit CQzFileAccessEvents(CQzApplicationBase* application);
  ~CQzFileAccessEvents() override;

  CQzApplicationBase** ApplicationLink() { return &m_application; }
  // The subscribed object (the resolver fires through it); null while none is.
  static CQzFileAccessEvents* Current();
  bool IsSubscribed() const { return m_subscribed; }
  bool HasResolver() const { return m_resolver != nullptr; }
  LONG ResolutionTiming() const { return m_timing; }
  const std::wstring& DirectReferencingFile() const { return m_directReferencingFile; }
  // What Resolve keeps for the support face's resolution (slot 3) that follows it.
  void SetResolution(LONG timing, std::wstring directReferencingFile) {
    m_timing = timing;
    m_directReferencingFile = std::move(directReferencingFile);
  }
  // The file-access client face the framework is given.
  _IQzFileAccessEventsSupport* SupportFace() { return this; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_FileAccessEvents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  void OnFirstAdvise(REFIID sinkIid) override;
  void OnLastUnadvise(REFIID sinkIid) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  // The dispatch sinks with exactly these arguments; their result when the fire succeeded and the
  // code is not 514, else the vtable sinks and S_OK. A null code, full-file-name or
  // custom-logical-name pointer is E_INVALIDARG, nothing fired.
  HRESULT STDMETHODCALLTYPE FireResolution(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                           EventTimingEnum timing, NameValueMap* context, BSTR* fullFileName,
                                           HandlingCodeEnum* code) override;

  // The file-access client (support slots 3 to 5).
  HRESULT STDMETHODCALLTYPE OnFileResolution(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                             BSTR* fullFileName, HandlingCodeEnum* code) override;
  HRESULT STDMETHODCALLTYPE OnFileDirty(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                        BSTR fullFileName, IDispatch* document, HandlingCodeEnum* code) override;
  HRESULT STDMETHODCALLTYPE OnFilesDirty(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                                         BSTR fullFileName, IDispatch* document,
                                         const std::vector<FWxSceneDoc*>& affected, HandlingCodeEnum* code) override;

  // The resolution fire: "TopLevelFilename", "DirectReferencingFileName" and, with resolver data,
  // the reference's identity keys; the dispatch sinks, then the vtable sinks while the code is 514.
  HRESULT FireOnFileResolution(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName,
                               BSTR* fullFileName, const UTxResolverData* data, HandlingCodeEnum* code);
  // The dirtiness fire: "ReasonsForChange" for a document answering document support, "Reason" in
  // informational reports, "AffectedFiles", "DirtyByRecompute"; fired only while the file-dirty
  // events flag is on.
  HRESULT FireOnFileDirty(BSTR relativeFileName, BSTR libraryName, SAFEARRAY** customLogicalName, BSTR fullFileName,
                          IDispatch* document, const std::vector<FWxSceneDoc*>& affected, HandlingCodeEnum* code);

  DispatchPoint& Dispatch() { return *this; }
  VtablePoint& Vtable() { return *this; }

 private:
  void Unsubscribe();

  CQzApplicationBase* m_application;
  bool m_subscribed = false;
  LONG m_timing = kEventTimingBefore;
  std::wstring m_directReferencingFile;
  std::unique_ptr<XLayerExternalResolver> m_resolver;
};

#pragma GCC diagnostic pop
