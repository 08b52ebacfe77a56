// The snapshot enumerator that _NewEnum of a plain collection hands a script's For Each: each item
// as VT_DISPATCH, as the collection held them when it was made (one reference each).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <vector>

// A new enumerator over items into *out (the only reference); null out E_INVALIDARG, allocation
// failure E_OUTOFMEMORY with *out null.
HRESULT QzNewDispatchSnapshotEnum(const std::vector<IDispatch*>& items, IUnknown** out);
