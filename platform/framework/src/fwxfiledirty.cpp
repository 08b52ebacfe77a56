/*
 * Reports dirty files to the registered client and returns the handling code it sets. OnFileDirty
 * sends one document with its path and IDispatch; OnFileDirtyInformational sends a list without
 * them and raises m_informational for the length of the call. SetFileAccessEventsClient hands the
 * client to the shared manager, and without a client both reports return kEventNotHandled.
 */
#include "fwxfileaccesseventsmgr.h"

#include <oleauto.h>

#include <cstdio>
#include <string>

#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qzfileaccesseventssupport.h"
#include "qztext.h"
#include "svxapp.h"

namespace {

// Set for the length of an informational report.
class InformationalScope {
 public:
  explicit InformationalScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
  // Puts back the earlier value rather than false, so a nested report does not clear the flag for
  // the outer one.
  ~InformationalScope() { m_flag = m_previous; }
  InformationalScope(const InformationalScope&) = delete;
  InformationalScope& operator=(const InformationalScope&) = delete;

 private:
  bool& m_flag;
  bool m_previous;
};

}  // namespace

int FWxFileAccessEventsMgr::OnUnpredictedDocumentChange(FWxSceneDoc*, ULONG flags) {
  char text[64];
  std::snprintf(text, sizeof text, "OnUnpredictedDocumentChange flags=0x%lX", static_cast<unsigned long>(flags));
  QzControl::Log("framework", text);
  return 514;
}

int FWxFileAccessEventsMgr::OnFileDirtyInformational(const std::vector<FWxSceneDoc*>& documents, ULONG flags) {
  char text[80];
  std::snprintf(text, sizeof text, "OnFileDirtyInformational documents=%zu flags=0x%X", documents.size(),
                static_cast<unsigned>(flags));
  QzControl::Log("framework", text);
  HandlingCodeEnum code = kEventNotHandled;
  if (!m_client) return code;
  InformationalScope informational(m_informational);
  SAFEARRAY* custom = nullptr;
  m_client->OnFilesDirty(nullptr, nullptr, &custom, nullptr, nullptr, documents, &code);
  // An array the client hands back through the out parameter belongs to this caller, which has to
  // destroy it.
  if (custom) SafeArrayDestroy(custom);
  return code;
}

int FWxFileAccessEventsMgr::OnFileDirty(FWxSceneDoc* document) {
  HandlingCodeEnum code = kEventNotHandled;
  if (!m_client || !document) return code;
  const std::wstring path = document->GetPathName();
  QzControl::Log("framework", "OnFileDirty " + QzText::ToUtf8(path));
  IDispatch* api = nullptr;
  // A successful QueryInterface adds a reference, released after the client returns; if it fails,
  // api stays null and the report goes out without it.
  if (IUnknown* outer = document->GetControllingUnknown())
    outer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&api));
  // This string stays owned here and is freed after the call, so a client that wants to keep it
  // has to copy it.
  BSTR full = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
  SAFEARRAY* custom = nullptr;
  m_client->OnFilesDirty(nullptr, nullptr, &custom, full, api, {document}, &code);
  if (custom) SafeArrayDestroy(custom);
  SysFreeString(full);
  if (api) api->Release();
  return code;
}

void SVxApp::SetFileAccessEventsClient(SVxApp*, _IQzFileAccessEventsSupport* client) {
  QzControl::Log("framework", client ? "SetFileAccessEventsClient set" : "SetFileAccessEventsClient null");
  GetFileAccessEventsMgr()->SetClient(client);
}
