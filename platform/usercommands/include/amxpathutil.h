// The assembly library's path translation: an occurrence path to the browser path of the entry that
// shows the occurrence.
#pragma once

#include <windows.h>

class BRxAbsPath;
class RDxOccurrencePath;

class AMxPathUtil {
 public:
  // The path of the top assembly's path translator from its top entry down to the entry of the
  // path's last occurrence: each occurrence's entry is the first one below the entry of the one
  // before (depth-first, in child order) showing the component instance of that id in the model it
  // lies in. E_INVALIDARG for an empty path; E_FAIL when the document, its browser or an entry is
  // not found (path left as it was).
  static HRESULT PathToPath(const RDxOccurrencePath& occurrences, BRxAbsPath& path);
};
