/*
 * Answers run-time type questions by walking class records from an object's own record through its
 * bases, and creates objects through a record's function pointer.
 */
#include "afx.h"

#include <new>

CObject* CRuntimeClass::CreateObject() const {
  if (!m_pfnCreateObject) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (!pBaseClass) return FALSE;
  // Starts at this record, so a class counts as derived from itself; records are compared by
  // address.
  for (const CRuntimeClass* c = this; c; c = c->GetBaseClass())
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

namespace {
CRuntimeClass g_classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};
}

CRuntimeClass* CObject::GetThisClass() { return &g_classCObject; }
CRuntimeClass* CObject::GetRuntimeClass() const { return GetThisClass(); }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
