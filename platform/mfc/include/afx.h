// The MFC object base and its run-time class records: enough for classes that are created by
// name (dynamic creation) and that tell their class at run time.
#pragma once

#include <windows.h>

class CArchive;
class CDumpContext;
class CObject;

// A class's run-time record. Records are constant-initialised aggregates, so one may be used from
// any static initialiser; the base is reached through a function for the same reason.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();  // null: the class cannot be created dynamically
  CRuntimeClass* (*m_pfnGetBaseClass)();
  CRuntimeClass* m_pNextClass;

  // A new object of the class; null when it has no creation function or creation fails.
  CObject* CreateObject() const;
  CRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }
  // The class itself or one of its bases is pBaseClass.
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

class CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;

  static CRuntimeClass* GetThisClass();
  BOOL IsKindOf(const CRuntimeClass* pClass) const;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())
