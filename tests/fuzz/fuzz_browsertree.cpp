// The document file's "browser" key over any bytes: the reader answers; a tree it takes is whole
// (every arrangement has its top entry, no entry reaches itself), and written out and read again
// it gives the same text. The user commands' folder kinds are registered (their library is loaded).
#include <cstdlib>
#include <string>

#include "brxdocmanager.h"
#include "rsedatabase.h"
#include "ucxbrowserentries.h"

namespace {
// Needs the user commands' library, whose loading registers its entry kinds.
[[maybe_unused]] const RSeMetaType* const kFolderKind = &UCxUserFolderFixedEntry::s_meta;

// Every path of every entry is finite: BuildPaths would not end on a cycle.
void CheckWhole(const BRxDocManager& manager) {
  for (BRxArrangement* arrangement : manager.Arrangements())
    if (!arrangement->Top()) std::abort();
  for (BRxEntry* entry : manager.Entries()) {
    std::vector<BRxAbsPath> paths;
    entry->BuildPaths(paths);
    for (const BRxAbsPath& path : paths)
      if (path.Entry() != entry || path.Entries().front() != path.Arrangement()->Top()) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RSeDatabase database;
  BRxDocManager manager(&database);
  const std::string before = manager.SaveText();
  if (FAILED(manager.Load(text))) {
    if (manager.SaveText() != before || manager.IsLoaded()) std::abort();  // a refused key changes nothing
    return 0;
  }
  if (SUCCEEDED(BRxDocManager::CheckText(text)) == false) std::abort();
  CheckWhole(manager);
  const std::string saved = manager.SaveText();
  RSeDatabase second;
  BRxDocManager again(&second);
  if (FAILED(again.Load(saved)) || again.SaveText() != saved) std::abort();
  return 0;
}
