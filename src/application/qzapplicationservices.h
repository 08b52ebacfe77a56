// Pieces of the Application's services that tests reach directly.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <limits>

class CQzApplicationBase;
class CQzApplicationEvents;
class RSeTxn;

namespace QzAppServices {

// The command maps: the OR of the masks of every listed bit of the input.
ULONG MapTypeToClassification(ULONG type);
ULONG MapClassificationToType(ULONG classification);

// A figure in an out type too small for it: its largest value instead of a wrapped number.
template <class T>
T ClampFigure(uint64_t value) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<T>::max());
  return static_cast<T>(value > kMax ? kMax : value);
}

// GetInterfaceObject32 after the out test: the 32-bit host through IFxActiveXUtil when it is
// there, else the application's GetInterfaceObject through the virtual table.
HRESULT InterfaceObjectInHost(CQzApplicationBase& application, BSTR progIdOrClsid, IUnknown** result);
// IFxBvIOxUtilities' kit start-up, the library loaded at most once first.
HRESULT StartGzdRealKit();

// The undo and redo hooks' calls on the application events (none: nothing).
void PreUndoRedo(CQzApplicationEvents* events, RSeTxn* transaction);
void PostUndoRedo(CQzApplicationEvents* events, RSeTxn* transaction);

// InitializeForTesting: every document open at the start closed without saving, last position
// first; the first failing close is returned; then the untitled-document counter reset.
HRESULT CloseAllForTesting(CQzApplicationBase& application);

}  // namespace QzAppServices
