// The framework's spell-check service as the options see it: which custom dictionaries exist (the
// ".cus" files of the dictionary folder, then the files added by path in the spell-check
// preferences) and the record of a dictionary named by a name or a path.
#pragma once

#include <string>
#include <vector>

class FWxSpellCheckUtil {
 public:
  struct CustomDictionaryStruct {
    // The full path of the ".cus" file.
    std::wstring path;
    // Its file name without the extension.
    std::wstring name;
    // Clear only for a file directly in the dictionary folder (compared after resolving ".", ".."
    // and links); set for a file added by path.
    bool added = false;
  };

  // The spell-check area's "DictionaryFolder" when set, else "Dictionaries" under the user's
  // roaming application data; "" when neither is known (or the store is absent).
  static std::wstring GetDictionaryFolder();
  // The folder's ".cus" regular files (any letter case, in name order), then the added paths in
  // list order. Logged to "framework.spellcheck"; fault point "FWxSpellCheckUtil::GetCustomDictionaries"
  // (an armed call lists nothing).
  static std::vector<CustomDictionaryStruct> GetCustomDictionaries();
  // A text holding "\", "/" or ":", or ending in ".cus" in any case, is a path: made full (a
  // relative one against the current folder), its stem the name. Any other text is a name:
  // "<folder>/<name>.cus" with the added flag clear.
  static CustomDictionaryStruct GetCustomDictionary(const std::wstring& nameOrPath);
  // Whether the file lies directly in the dictionary folder.
  static bool IsInDictionaryFolder(const std::wstring& path);
};
