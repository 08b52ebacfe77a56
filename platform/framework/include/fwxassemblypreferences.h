// The assembly area of the preference store: the assembly flags, the choice, the component-name
// flag and the light assembly open with its minimum count of referenced documents. Each persisted
// value is declared once: X(type, field, default, registry value).
#pragma once

#include <cstdint>

// flagWord: bit 0 is used. option1Off and option1On are the pair behind one API flag (the API
// reads "off" clear). assemblyChoice is 0 to 2. The flag behind AssemblyOption3 is the file
// area's.
#define FWX_ASSEMBLY_PREFERENCES(X)                                                 \
  X(uint32_t, flagWord, 0u, L"FlagWord")                                            \
  X(bool, assemblyOption8, false, L"Option8")                                       \
  X(bool, assemblyOption7, true, L"Option7")                                        \
  X(bool, option1Off, false, L"Option1Off")                                         \
  X(bool, option1On, true, L"Option1On")                                            \
  X(bool, assemblyOption4, false, L"Option4")                                       \
  X(bool, assemblyOption9, true, L"Option9")                                        \
  X(bool, assemblyOption13, false, L"Option13")                                     \
  X(bool, assemblyOption5, false, L"Option5")                                       \
  X(bool, assemblyOption6, true, L"Option6")                                        \
  X(bool, assemblyOption10, false, L"Option10")                                     \
  X(bool, assemblyOption11, false, L"Option11")                                     \
  X(uint32_t, assemblyChoice, 0u, L"Choice")                                        \
  X(bool, assemblyOption12, false, L"Option12")                                     \
  X(bool, showCompNamesAfterConstrName, false, L"ShowCompNamesAfterConstrName")     \
  X(bool, enableAssemblyLite, false, L"EnableAssemblyLite")                         \
  X(uint32_t, assemblyLiteMinimumDocCount, 500u, L"AssemblyLiteMinimumDocCount")   \
  X(bool, assemblyOption14, false, L"Option14")                                     \
  X(bool, assemblyOption15, true, L"Option15")

class FWxAssemblyPreferences {
 public:
#define FWX_ASSEMBLY_FIELD(type, field, initial, name) type field = initial;
  FWX_ASSEMBLY_PREFERENCES(FWX_ASSEMBLY_FIELD)
#undef FWX_ASSEMBLY_FIELD

  // reread false answers the value held in memory (do not read the registry again); true reads
  // the value again from the registry first (a value the registry does not hold, or holds damaged,
  // leaves the one in memory).
  bool GetEnableAssemblyLite(bool reread);
  unsigned GetAssemblyLiteMinimumDocCount(bool reread);
  bool GetShowCompNamesAfterConstrName() const { return showCompNamesAfterConstrName; }
  // In memory at once, without a save.
  void SetAssemblyOption11(bool on) { assemblyOption11 = on; }
};
