// The thread database: a small table of thread families, their sizes, designations and classes,
// read from a JSON data file when the framework application is made.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ifxthreaddatabase.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "utxfile.h"
#include "utxutil.h"

namespace {

constexpr const char* kChannel = "framework.threads";

// The canonical form is what the list queries compare; the display form is matched only by the two
// resolve methods.
struct Name {
  std::wstring canonical;
  std::wstring display;
};
// Either class list may be empty, but the data file has to give both arrays.
struct Designation {
  Name name;
  std::vector<std::wstring> internal;
  std::vector<std::wstring> external;
};
struct Size {
  Name name;
  std::vector<Designation> designations;
};
// Families own their sizes and sizes their designations by value, so a designation used in two
// sizes is stored twice.
struct Family {
  Name name;
  std::vector<Size> sizes;
};

// Carries the text of the first fault from the readers below up to Parse and Register, which catch
// only this type.
class Damaged : public std::exception {
 public:
  explicit Damaged(std::string what) : m_what(std::move(what)) {}
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  std::string m_what;
};

// Empty names are refused because ResolveName and ResolveNameReverse use an empty string to say
// that nothing was found.
std::wstring Text(const nlohmann::json& value, const char* member, const std::string& where) {
  const auto it = value.find(member);
  if (it == value.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    throw Damaged(where + ": \"" + member + "\" must be a non-empty string");
  std::wstring text;
  if (!QzText::FromUtf8Strict(it->get_ref<const std::string&>(), text)) throw Damaged(where + ": invalid UTF-8");
  return text;
}

// Returns a reference into the parsed document, so it is good only while Read's root lives.
const nlohmann::json& Array(const nlohmann::json& value, const char* member, const std::string& where) {
  if (!value.is_object()) throw Damaged(where + " must be an object");
  const auto it = value.find(member);
  if (it == value.end() || !it->is_array()) throw Damaged(where + ": \"" + member + "\" must be an array");
  return *it;
}

Name NameOf(const nlohmann::json& value, const std::string& where) {
  if (!value.is_object()) throw Damaged(where + " must be an object");
  return Name{Text(value, "name", where), Text(value, "display", where)};
}

// An empty array is accepted, an empty class is not. Duplicates are kept here and dropped when a
// query gathers its list.
std::vector<std::wstring> Classes(const nlohmann::json& value, const char* member, const std::string& where) {
  std::vector<std::wstring> list;
  for (const nlohmann::json& entry : Array(value, member, where)) {
    if (!entry.is_string() || entry.get_ref<const std::string&>().empty())
      throw Damaged(where + ": a class must be a non-empty string");
    std::wstring text;
    if (!QzText::FromUtf8Strict(entry.get_ref<const std::string&>(), text)) throw Damaged(where + ": invalid UTF-8");
    list.push_back(text);
  }
  return list;
}

// All or nothing: the first fault throws, so a caller gets the complete table or none.
std::vector<Family> Read(const std::string& bytes) {
  // With exceptions switched off the parser returns a discarded value, which is turned into
  // Damaged, the type the callers handle.
  const nlohmann::json root = nlohmann::json::parse(bytes, nullptr, false);
  if (root.is_discarded()) throw Damaged("not JSON");
  std::vector<Family> families;
  for (const nlohmann::json& f : Array(root, "families", "the file")) {
    Family family{NameOf(f, "a family"), {}};
    for (const nlohmann::json& s : Array(f, "sizes", "a family")) {
      Size size{NameOf(s, "a size"), {}};
      for (const nlohmann::json& d : Array(s, "designations", "a size"))
        size.designations.push_back(
            Designation{NameOf(d, "a designation"), Classes(d, "internal", "a designation"), Classes(d, "external", "a designation")});
      family.sizes.push_back(std::move(size));
    }
    families.push_back(std::move(family));
  }
  return families;
}

// Keeps the order of first appearance: 6g, 6h, 6g gives 6g, 6h.
void AppendUnique(std::vector<std::wstring>& list, const std::wstring& entry) {
  for (const std::wstring& e : list)
    if (e == entry) return;
  list.push_back(entry);
}

// The table does not change after construction; each query walks it from the start, and an unknown
// name gives an empty result.
class ThreadDatabase : public IFxThreadDatabase {
 public:
  explicit ThreadDatabase(std::vector<Family> families) : m_families(std::move(families)) {}

  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxThreadDatabase; }

  // Accepts either form of a name and answers the canonical one. Visit cannot be stopped early, so
  // the test for an empty result is what makes the first match win.
  std::wstring ResolveName(const std::wstring& text) const override {
    std::wstring found;
    Visit([&](const Name& n) {
      if (found.empty() && (n.display == text || n.canonical == text)) found = n.canonical;
    });
    return found;
  }
  // The same walk as in ResolveName, but the answer is the display form.
  std::wstring ResolveNameReverse(const std::wstring& text) const override {
    std::wstring found;
    Visit([&](const Name& n) {
      if (found.empty() && (n.canonical == text || n.display == text)) found = n.display;
    });
    return found;
  }
  // 0 is a family, 1 a designation, and 2 anything else, sizes and unknown names included.
  // Families are checked first, so a name used for both gives 0.
  int GetNameKind(const std::wstring& name) const override {
    for (const Family& f : m_families)
      if (f.name.canonical == name) return 0;
    for (const Family& f : m_families)
      for (const Size& s : f.sizes)
        for (const Designation& d : s.designations)
          if (d.name.canonical == name) return 1;
    return 2;
  }
  std::vector<std::wstring> GetTopLevelNames() const override {
    std::vector<std::wstring> names;
    for (const Family& f : m_families) names.push_back(f.name.canonical);
    return names;
  }
  // What comes back depends on what the name matches. A family gives its sizes with the flag and
  // its designations without; a designation gives the sizes that hold it, or its classes; a size
  // gives its designations, or their classes. Matches from several families are merged without
  // duplicates.
  std::vector<std::wstring> GetListForName(const std::wstring& name, bool flag) const override {
    std::vector<std::wstring> list;
    for (const Family& f : m_families) {
      if (f.name.canonical == name) {
        for (const Size& s : f.sizes) {
          if (flag) AppendUnique(list, s.name.canonical);
          else
            for (const Designation& d : s.designations) AppendUnique(list, d.name.canonical);
        }
        // A matching family is not searched for sizes or designations of the same name, but the
        // other families still are.
        continue;
      }
      for (const Size& s : f.sizes) {
        for (const Designation& d : s.designations) {
          // A designation match goes before a size match. Both are tested once per designation, so
          // a size without designations adds nothing.
          if (d.name.canonical == name) {
            if (flag) AppendUnique(list, s.name.canonical);
            else AppendClasses(list, d);
          } else if (s.name.canonical == name) {
            if (flag) AppendUnique(list, d.name.canonical);
            else AppendClasses(list, d);
          }
        }
      }
    }
    return list;
  }
  // Here the key is a size of the named family, and the flag picks display over canonical names.
  // Repeated entries are not removed.
  std::vector<std::wstring> GetListForNameAndKey(const std::wstring& name, const std::wstring& key,
                                                 bool flag) const override {
    std::vector<std::wstring> list;
    for (const Family& f : m_families)
      if (f.name.canonical == name)
        for (const Size& s : f.sizes)
          if (s.name.canonical == key)
            for (const Designation& d : s.designations) list.push_back(flag ? d.name.display : d.name.canonical);
    return list;
  }
  // Here the key is a designation. It may occur in several sizes of the family, and the classes of
  // all of them are merged; the flag picks internal over external.
  std::vector<std::wstring> GetSecondListForNameAndKey(const std::wstring& name, const std::wstring& key,
                                                       bool flag) const override {
    std::vector<std::wstring> list;
    for (const Family& f : m_families)
      if (f.name.canonical == name)
        for (const Size& s : f.sizes)
          for (const Designation& d : s.designations)
            if (d.name.canonical == key)
              for (const std::wstring& c : flag ? d.internal : d.external) AppendUnique(list, c);
    return list;
  }

 private:
  // Visits a parent before its children: a family, its first size, that size's designations, then
  // the next size. The resolve methods rely on this order when a name occurs more than once.
  template <class F>
  void Visit(F&& f) const {
    for (const Family& family : m_families) {
      f(family.name);
      for (const Size& s : family.sizes) {
        f(s.name);
        for (const Designation& d : s.designations) f(d.name);
      }
    }
  }
  // Internal classes come first; one that is also external appears once, among the internal ones.
  static void AppendClasses(std::vector<std::wstring>& list, const Designation& d) {
    for (const std::wstring& c : d.internal) AppendUnique(list, c);
    for (const std::wstring& c : d.external) AppendUnique(list, c);
  }

  std::vector<Family> m_families;
};

// The record is made from a bare pointer to the database, so the database has to outlive it.
// Declared second, the record is also destroyed first.
struct Registered {
  std::unique_ptr<ThreadDatabase> database;
  std::unique_ptr<RSeStaticInterface> record;
};

Registered& Current() {
  static Registered* current = new Registered;  // lives as long as the process
  return *current;
}

// The setting wins whenever it is present; otherwise the file is ThreadData.json in the registered
// location. An empty result makes Register stop.
std::wstring DataFile() {
  if (QzControl::HasSetting("FWxThreadDatabase.DataFile"))
    return QzText::FromUtf8(QzControl::Setting("FWxThreadDatabase.DataFile", ""));
  const std::wstring folder = UTxUtil::GetRegisteredLocation();
  if (folder.empty()) return L"";
  return UTxFile::WideName(UTxFile::NativePath(folder) / "ThreadData.json");
}

}  // namespace

namespace FWxThreadDatabase {

// Checks the text without registering anything; the table it reads is dropped. The fault may be
// null and is written only on failure.
bool Parse(const std::string& text, std::string* fault) {
  try {
    Read(text);
    return true;
  } catch (const Damaged& e) {
    if (fault) *fault = e.what();
    return false;
  }
}

// The old database goes first, so after a missing or damaged file nothing is registered, not even
// the previous table.
void Register() {
  Unregister();
  const std::wstring file = DataFile();
  std::string bytes;
  if (file.empty() || FAILED(UTxFile::ReadAll(UTxFile::NativePath(file), bytes))) {
    QzControl::Log(kChannel, "no data file: not registered");
    return;
  }
  try {
    Registered& current = Current();
    // Read finishes before the assignment, so when it throws, both members are still empty.
    current.database = std::make_unique<ThreadDatabase>(Read(bytes));
    current.record = std::make_unique<RSeStaticInterface>(current.database.get());
    QzControl::Log(kChannel, "registered");
  } catch (const Damaged& e) {
    QzControl::Log(kChannel, std::string("damaged data file: not registered (") + e.what() + ")");
  }
}

void Unregister() {
  Registered& current = Current();
  if (!current.record) return;
  // The record goes before the database it was given a pointer to.
  current.record.reset();
  current.database.reset();
  QzControl::Log(kChannel, "unregistered");
}

}  // namespace FWxThreadDatabase
