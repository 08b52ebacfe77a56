/*
 * Produces keys in two forms: a byte SAFEARRAY copied from an object's own reference key, and a
 * byte vector built from a database address and an object id.
 */
#include "qzrefkey.h"

#include <cstdint>

#include "qzcontrol.h"
#include "qzsafearray.h"

HRESULT QzRefKey::GetReferenceKey(IQzReferenceKey* object, SAFEARRAY** key, LONG context) {
  if (!object || !key) return E_INVALIDARG;
  ULONG size = 0;
  BYTE* bytes = nullptr;
  const HRESULT hr = object->get_Key(context, &size, &bytes);
  if (FAILED(hr)) return hr;
  if (size && !bytes) return E_FAIL;
  SAFEARRAY* made = nullptr;
  const HRESULT made_hr = QzSafeArray::SafeArrayFromUCharVec(std::vector<unsigned char>(bytes, bytes + size), &made);
  if (FAILED(made_hr)) return made_hr;
  // The old array is destroyed only once its replacement exists, so a failure leaves the caller's
  // key intact. On entry *key must be null or a valid array.
  if (*key) SafeArrayDestroy(*key);
  *key = made;
  return S_OK;
}

LONG QzRSe::MakeKey(const RSeDatabase* database, ULONG objectId, std::vector<BYTE>& key) {
  key.clear();
  int32_t code = 0;
  if (QzControl::ShouldFail("QzRSe::MakeKey", &code)) return code;
  if (!database || !objectId) return -1;
  // The identity of a database is its address while the process runs.
  const auto identity = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(database));
  key.push_back(1);
  // Low byte first. The key is 1 + 8 + 4 = 13 bytes, and object id 0x0102 ends it with 02 01 00
  // 00.
  for (int shift = 0; shift < 64; shift += 8) key.push_back(static_cast<BYTE>(identity >> shift));
  for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<BYTE>(objectId >> shift));
  return static_cast<LONG>(key.size());
}
