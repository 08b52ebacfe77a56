// The thread database's static interface, registered while the framework application exists and
// its data file could be read (FWxThreadDatabase). Names have a canonical form and a display form.
#pragma once

#include <string>
#include <vector>

#include "rsestaticinterface.h"
#include "utxstaticinterfaceids.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxThreadDatabase : public IFxStaticInterface {
 public:
  // 4: the canonical form of a display name (or of a canonical one); "" when unknown.
  virtual std::wstring ResolveName(const std::wstring& text) const = 0;
  // 5: the display form of a canonical name (or of a display one); "" when unknown.
  virtual std::wstring ResolveNameReverse(const std::wstring& text) const = 0;
  // 6: 0 a thread family, 1 a designation, 2 anything else (a size, a class, an unknown name).
  virtual int GetNameKind(const std::wstring& name) const = 0;
  // 7: the families, in file order.
  virtual std::vector<std::wstring> GetTopLevelNames() const = 0;
  // 8: a family: its sizes (flag true) or all its designations (false); a designation: the sizes
  // that carry it (true) or its classes (false); a size: its designations (true) or their
  // classes (false), across families.
  virtual std::vector<std::wstring> GetListForName(const std::wstring& name, bool flag) const = 0;
  // 9: the designations of size key in family name, canonical (false) or display forms (true).
  virtual std::vector<std::wstring> GetListForNameAndKey(const std::wstring& name, const std::wstring& key,
                                                         bool flag) const = 0;
  // 10: the classes of designation key in family name: internal (true) or external (false).
  virtual std::vector<std::wstring> GetSecondListForNameAndKey(const std::wstring& name, const std::wstring& key,
                                                               bool flag) const = 0;

  static IFxThreadDatabase* Get() {
    return static_cast<IFxThreadDatabase*>(RSeStaticInterface::Find(UTxGuidForIFxThreadDatabase));
  }
};

#pragma GCC diagnostic pop

// The framework's thread database over its data file: the setting "FWxThreadDatabase.DataFile",
// else "ThreadData.json" in the installation folder. A JSON object {"families": [family...]}:
//   family      {"name", "display", "sizes": [size...]}
//   size        {"name", "display", "designations": [designation...]}
//   designation {"name", "display", "internal": [class...], "external": [class...]}
// Every name a non-empty string. Logged to "framework.threads".
namespace FWxThreadDatabase {
// Reads the file and registers the database; a missing or damaged file registers nothing. Called
// when the framework application is made.
void Register();
// Unregisters it; called when the framework application goes.
void Unregister();
// Parses a data file's text: false (with the reason) for anything but the form above.
bool Parse(const std::string& text, std::string* fault);
}  // namespace FWxThreadDatabase
