// QzDispatch: late binding over the type information of QzTypeLib, for the dispatch face of every
// API object (the class-wide statics of the object base hold the type information and name map).
//
// Rules of Invoke:
// - DISPATCH_METHOD and DISPATCH_PROPERTYGET together (what script engines pass for a call or a
//   read) choose the method of that DISPID, else its property get; DISPATCH_METHOD alone also
//   reaches a property get; DISPATCH_PROPERTYGET alone only a property get.
// - A property put takes its value from the named argument DISPID_PROPERTYPUT; without named
//   arguments the value is the last argument (rgvarg[0]), as script hosts pass it. With named
//   arguments but none of them DISPID_PROPERTYPUT the value is missing: DISP_E_PARAMNOTOPTIONAL.
// - DISPATCH_PROPERTYPUTREF calls the propputref of the DISPID (with DISPATCH_PROPERTYPUT also set,
//   only when the value is an object). DISPATCH_PROPERTYPUT calls the propput, or the propputref
//   when there is no propput and the value is an object; DISPATCH_PROPERTYPUTREF alone with an
//   object and no propputref calls the propput (a script's Set of a property that takes an object).
// - Arguments come in reverse order; named arguments address parameters by position (the DISPIDs
//   that GetIDsOfNames gives for parameter names). A VT_ERROR argument with DISP_E_PARAMNOTFOUND is
//   a left-out argument. A left-out optional argument gets its defaultvalue, or VT_ERROR /
//   DISP_E_PARAMNOTFOUND for an optional VARIANT; a required one gives DISP_E_BADPARAMCOUNT (too few
//   positional arguments) or DISP_E_PARAMNOTOPTIONAL (left out, or named arguments skip it).
//   Too many arguments: DISP_E_BADPARAMCOUNT; a named argument that names no parameter:
//   DISP_E_PARAMNOTFOUND with *puArgErr its position.
// - Each argument is converted with VariantChangeType (VT_BYREF | VT_VARIANT followed); VT_EMPTY and
//   VT_NULL pass as a null interface pointer. A failed conversion gives DISP_E_TYPEMISMATCH
//   (DISP_E_OVERFLOW for a number out of range) with *puArgErr the argument's position in rgvarg.
//   An [out] argument must be VT_BYREF of its own type or VT_BYREF | VT_VARIANT; the value is
//   written back there on success (the old value freed).
// - A failure HRESULT of the method itself: with pExcepInfo, DISP_E_EXCEPTION and the EXCEPINFO
//   filled (scode = the HRESULT; source and description from the thread's error info when set);
//   without pExcepInfo, the HRESULT as is.
// - Unknown DISPID, or no member of the DISPID for the flags: DISP_E_MEMBERNOTFOUND. A riid other
//   than IID_NULL: DISP_E_UNKNOWNINTERFACE. Null DISPPARAMS, target or type information, or
//   inconsistent DISPPARAMS: E_INVALIDARG.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>

class QzDispatch {
 public:
  // One entry per member name of an interface, hashed case-insensitively: entries chain by next
  // from the bucket head kept in entry [hash % count].head.
  struct NameMap {
    BSTR name;
    DISPID dispid;
    ULONG hash;
    LONG next;
    LONG head;
  };

  // The type information of the interface, dispinterface or class iid from any registered
  // library, loaded into info (one reference that info keeps) when info is still null.
  // TYPE_E_ELEMENTNOTFOUND when unknown.
  static HRESULT GetImplTypeInfo(REFIID iid, ITypeInfo*& info);

  // Builds the name map of info's members into map / count when map is still null.
  static HRESULT LoadNameMap(ITypeInfo* info, NameMap*& map, LONG& count);
  // Frees each entry's name and the array; map null and count 0 afterwards.
  static void FreeNameMap(NameMap*& map, LONG& count);

  // names[0] is a member name (any letter case), names[1..] names of its parameters. Unknown
  // names give DISPID_UNKNOWN in their slot and DISP_E_UNKNOWNNAME. The locale is not used.
  static HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids, ITypeInfo* info,
                               LONG nameCount, const NameMap* map);

  // Performs the late-bound call on target, the interface pointer that info describes (the object
  // base's InvokeTarget). face and xunknown identify the object and are not needed for the call.
  static HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr, ITypeInfo* info, void* target, IDispatch* face,
                        void* xunknown);
};
