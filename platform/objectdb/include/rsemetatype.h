// The object database's run-time class of its objects: a name and the class it derives from, so
// that a reference to a base class can be told what its target is.
#pragma once

class RSeMetaType {
 public:
  constexpr RSeMetaType(const char* name, const RSeMetaType* base) : m_name(name), m_base(base) {}

  const char* Name() const { return m_name; }
  const RSeMetaType* Base() const { return m_base; }
  // Whether derived is this class or one derived from it; false for null.
  bool IsMetaBaseOf(const RSeMetaType* derived) const {
    for (const RSeMetaType* type = derived; type; type = type->m_base)
      if (type == this) return true;
    return false;
  }

 private:
  const char* m_name;
  const RSeMetaType* m_base;
};
