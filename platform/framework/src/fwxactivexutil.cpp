/*
 * Creates in-process COM objects by class id and publishes its single instance as a static
 * interface, which Get finds by guid.
 */
#include "ifxactivexutil.h"

#include "qzcontrol.h"

namespace {
// Registered for the framework's whole life.
RSeStaticInterface g_record(&FWxActiveXUtil::Instance());
}  // namespace

IFxActiveXUtil* IFxActiveXUtil::Get() {
  return static_cast<IFxActiveXUtil*>(RSeStaticInterface::Find(UTxGUID(UTxGuidForIFxActiveXUtil)));
}

FWxActiveXUtil& FWxActiveXUtil::Instance() {
  // Built on first use, so it is ready when g_record's initialiser asks for it, and it is
  // destroyed after g_record.
  static FWxActiveXUtil instance;
  return instance;
}

HRESULT FWxActiveXUtil::CreateInHost(const std::wstring& clientName, REFCLSID clsid, LONG flags, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Recorded before the attempt, so failed creations are remembered and counted too.
  m_last = Creation{clientName, clsid, flags};
  ++m_count;
  int32_t code = 0;
  if (QzControl::ShouldFail("IFxActiveXUtil.CreateInHost", &code)) return code;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(object));
}

bool FWxActiveXUtil::IsHostAvailable() { return QzControl::Setting("IFxActiveXUtil.HostAvailable", "0") == "1"; }
