// Calls a member of a COM-style interface by its position in the table of virtual functions, the way
// the sibling libraries reach these interfaces: each test passes the member's own signature.
#pragma once

#include <windows.h>

namespace QzTest {

template <class R = HRESULT, class I, class... A>
R CallAtPosition(I* object, int position, A... arguments) {
  using Member = R(STDMETHODCALLTYPE*)(I*, A...);
  void* const* table = *reinterpret_cast<void* const* const*>(object);
  return reinterpret_cast<Member>(table[position])(object, arguments...);
}

}  // namespace QzTest
