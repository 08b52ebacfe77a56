#include "apiids.h"

ULONG ApiTypeInfoId(REFIID, ULONG& cache) {
  if (cache != 0xFFFFFFFFu) return cache;
  // The product type library registers with QzTypeLib only once typelib/QzTalmaris.idl is built
  // into the library; until then no class has an index in it, and a lookup that cannot succeed
  // answers 0 for the rest of the process, as a failed load does.
  cache = 0;
  return cache;
}
