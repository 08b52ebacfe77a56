// The thread database's data file over any text: it is taken or refused with a reason, never
// anything else.
#include <cstdlib>
#include <string>

#include "ifxthreaddatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault;
  if (!FWxThreadDatabase::Parse(std::string(reinterpret_cast<const char*>(data), size), &fault) && fault.empty())
    std::abort();
  return 0;
}
