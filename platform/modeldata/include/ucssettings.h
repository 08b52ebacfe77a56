// A document's defaults for new user coordinate systems: the name prefix, which of the system's
// parts show, and the plane a new one is placed on. A plain value: the document keeps one, and a
// reader default-constructs one before asking for it.
#pragma once

#include <string>

class UCSSettings {
 public:
  // The fixed underlying type lets a stored value outside the three planes be carried and seen.
  enum EPlane : int { kXYPlane = 0, kXZPlane = 1, kYZPlane = 2 };

  UCSSettings() = default;

  const std::wstring& GetPrefix() const { return m_prefix; }
  void SetPrefix(const std::wstring& prefix) { m_prefix = prefix; }
  bool GetVisibilityTriad() const { return m_triad; }
  void SetVisibilityTriad(bool on) { m_triad = on; }
  bool GetVisibilityPoint() const { return m_point; }
  void SetVisibilityPoint(bool on) { m_point = on; }
  bool GetVisibilityX() const { return m_x; }
  void SetVisibilityX(bool on) { m_x = on; }
  bool GetVisibilityY() const { return m_y; }
  void SetVisibilityY(bool on) { m_y = on; }
  bool GetVisibilityZ() const { return m_z; }
  void SetVisibilityZ(bool on) { m_z = on; }
  bool GetVisibilityXY() const { return m_xy; }
  void SetVisibilityXY(bool on) { m_xy = on; }
  bool GetVisibilityXZ() const { return m_xz; }
  void SetVisibilityXZ(bool on) { m_xz = on; }
  bool GetVisibilityYZ() const { return m_yz; }
  void SetVisibilityYZ(bool on) { m_yz = on; }
  EPlane GetDefaultPlane() const { return m_plane; }
  void SetDefaultPlane(EPlane plane) { m_plane = plane; }

  // One of the three planes.
  static bool IsPlane(int plane) { return plane >= kXYPlane && plane <= kYZPlane; }

  bool operator==(const UCSSettings&) const = default;

 private:
  std::wstring m_prefix = L"UCS";
  bool m_triad = true;
  bool m_point = false;
  bool m_x = false;
  bool m_y = false;
  bool m_z = false;
  bool m_xy = false;
  bool m_xz = false;
  bool m_yz = false;
  EPlane m_plane = kXYPlane;
};
