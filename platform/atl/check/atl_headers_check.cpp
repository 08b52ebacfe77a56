// Compiled on both targets only to prove that the ATL and interface-id headers build against the
// platform headers in use (ours on Linux, the SDK's on Windows).
#include <atlbase.h>
#include <atlcomcli.h>
#include <ocidl.h>
#include <qziid.h>

#include <map>

namespace {

[[maybe_unused]] void UseTheHeaders(IUnknown* unknown) {
  CComPtr<IDispatch> dispatch;
  CComQIPtr<IConnectionPointContainer> container(unknown);
  CComQIPtr<IUnknown> identity(unknown);
  CComPtr<IConnectionPoint> point;
  if (container) container->FindConnectionPoint(IID_IDispatch, &point);
  CComPtr<IEnumConnections> connections;
  if (point) point->EnumConnections(&connections);
  CONNECTDATA data{};
  ULONG fetched = 0;
  if (connections) connections->Next(1, &data, &fetched);
  CComQIPtr<IProvideClassInfo2> classInfo(unknown);
  CComQIPtr<IEnumUnknown> enumUnknown(unknown);
  CComQIPtr<IEnumConnectionPoints> enumPoints(unknown);
  CComQIPtr<IProvideClassInfo> provide(unknown);

  std::map<CComBSTR, CComVariant> byName;
  byName[CComBSTR(L"a")] = CComVariant(1);
  std::map<CComVariant, int> byValue;
  byValue[CComVariant(L"b")] = 2;
  CComVariant converted(2.5);
  converted.ChangeType(VT_BSTR);
  (void)(QZ_IID_OF(IConnectionPoint) == IID_IConnectionPoint);
}

}  // namespace
