// A reference to a string resource: the library's resource table (0 for the calling one) and the
// string's id. What the text is belongs to the resource's owner.
#pragma once

#include <windows.h>

struct UTxStringResource {
  ULONG module = 0;
  ULONG id = 0;
  friend bool operator==(const UTxStringResource& a, const UTxStringResource& b) {
    return a.module == b.module && a.id == b.id;
  }
};
