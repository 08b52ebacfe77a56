// The Application's registry entries: the family utility library's functions, results unchanged.
#include <qzregistryutil.h>

#include "qzapplicationbase.h"

// Nothing is checked here: strings, hive and result pointer go on as the client gave them, so the
// library's HRESULT also answers bad input.
HRESULT CQzApplicationBase::get__IsRegistryEntry(BSTR KeyPath, BSTR ValueName, _RegistryHiveTypeEnum Hive,
                                                 VARIANT_BOOL* Result) {
  return QzRegistryUtil::IsRegistryEntryName(KeyPath, ValueName, Hive, Result);
}

HRESULT CQzApplicationBase::get__RegistryEntry(BSTR KeyPath, BSTR ValueName, _RegistryHiveTypeEnum Hive,
                                               VARIANT* Result) {
  return QzRegistryUtil::GetRegistryEntryValue(KeyPath, ValueName, Hive, Result);
}

HRESULT CQzApplicationBase::_SetRegistryEntry(BSTR KeyPath, BSTR ValueName, VARIANT Value, _RegistryHiveTypeEnum Hive,
                                              VARIANT_BOOL CreateKey) {
  // The utility library takes its own copy of the value.
  VARIANT copy;
  // VariantCopy clears its destination first, so the copy must start as VT_EMPTY, not as stack
  // bytes that could pass for a string to free.
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &Value);
  // A value that can't be copied ends the call before the registry is touched.
  if (FAILED(hr)) return hr;
  hr = QzRegistryUtil::SetRegistryEntryNameValue(KeyPath, ValueName, copy, Hive, CreateKey);
  // The client gets the registry call's result, since VariantClear's own is dropped.
  VariantClear(&copy);
  return hr;
}

HRESULT CQzApplicationBase::_DeleteRegistryEntry(BSTR KeyPath, BSTR ValueName, _RegistryHiveTypeEnum Hive) {
  return QzRegistryUtil::DeleteRegistryEntryName(KeyPath, ValueName, Hive);
}
