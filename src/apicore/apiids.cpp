#include "apiids.h"

#include <QzTalmaris.h>

#include "qztypelib.h"

ULONG ApiTypeInfoId(REFIID primary, ULONG& cache) {
  if (cache != 0xFFFFFFFFu) return cache;
  // A failed lookup leaves 0 for the rest of the process.
  cache = 0;
  ITypeInfo* info = nullptr;
  if (SUCCEEDED(QzTypeLib::GetTypeInfo(LIBID_Talmaris, primary, &info, 1, 0)) && info) {
    ITypeLib* library = nullptr;
    UINT index = 0;
    if (SUCCEEDED(info->GetContainingTypeLib(&library, &index))) cache = index;
    if (library) library->Release();
    info->Release();
  }
  return cache;
}
