// The framework's intrusive smart pointer: for any class with AddRef and Release of its own count
// (selections, counted requests). Header only.
#pragma once

#include <utility>

template <class T>
class SmartPtr {
 public:
  SmartPtr() = default;
  // Adds a reference to what it is given.
  SmartPtr(T* object) : m_object(object) {  // NOLINT: implicit, as the framework's pointer is
    if (m_object) m_object->AddRef();
  }
  SmartPtr(const SmartPtr& other) : SmartPtr(other.m_object) {}
  SmartPtr(SmartPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ~SmartPtr() { Reset(); }

  // Takes a reference the caller already holds (a new object's first one).
  static SmartPtr Adopt(T* object) {
    SmartPtr p;
    p.m_object = object;
    return p;
  }

  // The new object gains its reference before the old one is released, so self-assignment is safe.
  SmartPtr& operator=(T* object) {
    if (object) object->AddRef();
    T* previous = std::exchange(m_object, object);
    if (previous) previous->Release();
    return *this;
  }
  SmartPtr& operator=(const SmartPtr& other) { return *this = other.m_object; }
  SmartPtr& operator=(SmartPtr&& other) noexcept {
    if (this != &other) {
      T* previous = std::exchange(m_object, std::exchange(other.m_object, nullptr));
      if (previous) previous->Release();
    }
    return *this;
  }

  void Reset() {
    if (T* previous = std::exchange(m_object, nullptr)) previous->Release();
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};
