// 2D-format underlay tests and the 2D-format interop interface.
//
// An own-format 2D file is a ".gzd" file whose first line is "talmaris-gzd"; any other ".gzd" file
// comes from another product. The interop object lists the extensions the 2D-format translators
// read and those they write: ".gzd" both ways, plus what tests register.
#pragma once

#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Made by IFxFWBvInterop position 15; deleted by its caller.
class IFxBvInteropObject {
 public:
  virtual ~IFxBvInteropObject() = default;
  // 1: the extensions read, then those written.
  virtual void GetStrings(std::vector<std::wstring>& read, std::vector<std::wstring>& written) = 0;
};

class IFxFWBvInterop {
 public:
  virtual ~IFxFWBvInterop() = default;
  virtual void Placeholder2() {}
  virtual void Placeholder3() {}
  virtual void Placeholder4() {}
  virtual void Placeholder5() {}
  virtual void Placeholder6() {}
  virtual void Placeholder7() {}
  virtual void Placeholder8() {}
  virtual void Placeholder9() {}
  virtual void Placeholder10() {}
  virtual void Placeholder11() {}
  virtual void Placeholder12() {}
  virtual void Placeholder13() {}
  virtual void Placeholder14() {}
  // 15: a new interop object; null while the fault point "IFxFWBvInterop.CreateInterop" is armed.
  virtual IFxBvInteropObject* CreateInterop() = 0;
};

#pragma GCC diagnostic pop

class RDxGzdUnderlayUtil {
 public:
  // ".gzd", letter case ignored (the utilities' test).
  static bool IsBrevaneExtension(const std::wstring& path);
  static bool IsTalmarisGzdFile(const std::wstring& path);
  // Null while the fault point "RDxGzdUnderlayUtil::GetIFxFWBvInterop" is armed.
  static IFxFWBvInterop* GetIFxFWBvInterop();
  // Adds an extension that the 2D-format translators read and/or write.
  static void RegisterFormat(const std::wstring& extension, bool reads, bool writes);
  static void ResetFormats();
};
