// Binding of an interface id to an interface type, the same on both targets (g++ has no __uuidof
// for our own interfaces). QZ_IID_OF(T) gives the IID of T; a specialization of QzIidOf declares it.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

template <class T>
struct QzIidOf;  // no primary definition: using an interface without a declared id does not compile

#define QZ_DECLARE_IID(Interface, iidConstant)            \
  template <>                                             \
  struct QzIidOf<Interface> {                             \
    static const IID& value() { return iidConstant; }     \
  }

#define QZ_IID_OF(Interface) (QzIidOf<Interface>::value())

QZ_DECLARE_IID(IUnknown, IID_IUnknown);
QZ_DECLARE_IID(IClassFactory, IID_IClassFactory);
QZ_DECLARE_IID(IDispatch, IID_IDispatch);
QZ_DECLARE_IID(IEnumVARIANT, IID_IEnumVARIANT);
QZ_DECLARE_IID(IErrorInfo, IID_IErrorInfo);
QZ_DECLARE_IID(ISupportErrorInfo, IID_ISupportErrorInfo);
QZ_DECLARE_IID(ITypeInfo, IID_ITypeInfo);
QZ_DECLARE_IID(ITypeLib, IID_ITypeLib);
QZ_DECLARE_IID(ITypeComp, IID_ITypeComp);
QZ_DECLARE_IID(IEnumUnknown, IID_IEnumUnknown);
QZ_DECLARE_IID(IConnectionPointContainer, IID_IConnectionPointContainer);
QZ_DECLARE_IID(IConnectionPoint, IID_IConnectionPoint);
QZ_DECLARE_IID(IEnumConnectionPoints, IID_IEnumConnectionPoints);
QZ_DECLARE_IID(IEnumConnections, IID_IEnumConnections);
QZ_DECLARE_IID(IProvideClassInfo, IID_IProvideClassInfo);
QZ_DECLARE_IID(IProvideClassInfo2, IID_IProvideClassInfo2);
QZ_DECLARE_IID(IPicture, IID_IPicture);
QZ_DECLARE_IID(IPictureDisp, IID_IPictureDisp);

// GUIDs as keys of unordered containers and ordered maps on both targets.
struct QzGuidHash {
  size_t operator()(const GUID& g) const noexcept {
    uint64_t a, b;
    static_assert(sizeof(GUID) == 2 * sizeof(uint64_t));
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::hash<uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
struct QzGuidLess {
  bool operator()(const GUID& a, const GUID& b) const noexcept { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
