// A library that is no COM server: it exports no DllGetClassObject of its own, but it depends
// on the test server, which does (GetProcAddress must not find a dependency's export).
#include <windows.h>

extern "C" LONG QzTestServerLive();

extern "C" HRESULT DllCanUnloadNow() { return QzTestServerLive() >= 0 ? S_OK : S_FALSE; }
