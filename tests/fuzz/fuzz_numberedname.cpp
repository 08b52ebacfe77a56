// A duplicate's numbered name over any names: it answers, is none of the names and never the name
// itself, ends in a number in parentheses, and keeps the name, or the part before its last "(",
// in front.
#include <cstdlib>
#include <set>
#include <string>

#include "qzassets.h"
#include "qzfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Input in(data, size);
  const std::wstring name = in.Text(64);
  std::set<std::wstring> names;
  for (int n = in.Byte() % 16; n > 0; --n) names.insert(in.Text(64));
  const std::wstring made = MakeNumberedName(names, name);
  if (made == name || names.contains(made) || made.empty() || made.back() != L')') std::abort();
  const size_t open = name.rfind(L'(');
  const bool whole = made.compare(0, name.size(), name) == 0;
  const bool before = open != std::wstring::npos && made.compare(0, open, name, 0, open) == 0;
  if (!whole && !before) std::abort();
  return 0;
}
