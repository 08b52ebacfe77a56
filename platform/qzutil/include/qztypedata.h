// The records of the type-information tables that tools/idlc generates from an IDL file. They are
// constant data, initialised at compile time; QzTypeLib serves them as ITypeLib / ITypeInfo and
// QzDispatch invokes through their stubs.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>

class QzDispatchCall;

namespace QzTypeData {

// Unpacks a late-bound call for one member and makes the early-bound call on target, which is a
// pointer to the interface that the member's type describes.
using InvokeStub = HRESULT (*)(void* target, QzDispatchCall& call);

// A TYPEDESC: vt, and for VT_PTR / VT_SAFEARRAY the pool index of the inner type, for
// VT_USERDEFINED the index of the referenced type in the library.
struct Type {
  VARTYPE vt;
  SHORT inner;
  SHORT ref;
};

// A parameter's default: VT_I4 / VT_I2 / VT_BOOL ... in integer, VT_R8 / VT_R4 / VT_DATE in real,
// VT_BSTR in text.
struct DefaultValue {
  VARTYPE vt;
  LONGLONG integer;
  double real;
  const OLECHAR* text;
};

struct Param {
  const OLECHAR* name;
  SHORT type;          // the declared type (an [out] parameter's is VT_PTR to the value)
  USHORT flags;        // PARAMFLAG_*
  SHORT defaultValue;  // index into Library::defaults, or -1
};

struct Member {
  const OLECHAR* name;
  DISPID dispid;
  USHORT invokeKind;  // INVOKE_*
  USHORT funcFlags;   // FUNCFLAG_*
  USHORT vtableSlot;  // counting IUnknown's and IDispatch's slots; 0 for dispinterface members
  USHORT paramCount;  // every declared parameter, the [retval] one included
  USHORT firstParam;  // index into Library::params
  SHORT returnType;   // VT_HRESULT for interface methods; the declared type in a dispinterface
  InvokeStub stub;    // null where no C++ method exists (dispinterfaces, vtable-only interfaces)
};

// An enum constant (VAR_CONST, value) or a dispinterface property (VAR_DISPATCH).
struct Var {
  const OLECHAR* name;
  MEMBERID memid;
  SHORT type;
  USHORT varFlags;
  USHORT varKind;
  LONG value;
};

// A coclass's interface: its type index and IMPLTYPEFLAG_*.
struct Impl {
  SHORT type;
  USHORT flags;
};

// One type of the library. A dual interface is described as the dispatch interface that clients
// of IDispatch see: its members include those of its bases, retvals become results.
struct TypeEntry {
  const OLECHAR* name;
  GUID guid;
  USHORT kind;         // TYPEKIND
  USHORT typeFlags;    // TYPEFLAG_*
  SHORT base;          // index of the base interface in this library, -1 for IDispatch / IUnknown
  USHORT vtableSlots;  // virtual functions of the interface, its bases' included
  USHORT memberCount;
  const Member* members;
  USHORT varCount;
  const Var* vars;
  USHORT implCount;
  const Impl* impls;
};

struct Library {
  const OLECHAR* name;
  GUID libid;
  WORD major;
  WORD minor;
  USHORT typeCount;
  const TypeEntry* types;
  const Type* typePool;
  const Param* params;
  const DefaultValue* defaults;
};

}  // namespace QzTypeData
