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

// The same for the framework's interface families whose first member is a virtual destructor
// (IFxInterface and what derives from it), at the position the family counts: the destructor is
// one entry under the Windows compiler's ABI and two under the Itanium ABI of GCC and Clang.
#if defined(_MSC_VER)
inline constexpr int kExtraDestructorEntries = 0;
#else
inline constexpr int kExtraDestructorEntries = 1;
#endif
template <class R = HRESULT, class I, class... A>
R CallAtFamilyPosition(I* object, int position, A... arguments) {
  return CallAtPosition<R, I, A...>(object, position + kExtraDestructorEntries, arguments...);
}

}  // namespace QzTest
