// The project and snapshot texts: UTF-8 JSON.
//
//   {"format": "talmaris-vba-project", "formatVersion": 1, "name": "Project1", "type": 0,
//    "components": [{"name": "Module1", "type": 1, "procedures": [
//        {"name": "Sum", "kind": 4, "body": "sum",
//         "arguments": [{"name": "a", "type": "Double", "value": 5}]}]}]}
//
//   {"format": "talmaris-vba-functions", "formatVersion": 1, "module": "Functions", "revision": 0,
//    "procedures": [...as above...]}
//
// Every key but "format" and "formatVersion" is optional (names empty, numbers 0, lists empty,
// a component's type 1); a key of the wrong kind, a number outside its field or text that is not
// UTF-8 JSON is damage.
#include <limits>

#include <nlohmann/json.hpp>

#include "qztext.h"
#include "qzvbahost.h"

namespace QzVba {
namespace {

using nlohmann::json;

constexpr const char* kProjectFormat = "talmaris-vba-project";
constexpr const char* kSnapshotFormat = "talmaris-vba-functions";
constexpr int kFormatVersion = 1;

// Hands the code back so that a caller can set the reason and return in one statement; the reason
// is dropped when the caller passed null.
HRESULT Refuse(HRESULT hr, const std::wstring& text, std::wstring* why) {
  if (why) *why = text;
  return hr;
}

// The pointer leads into the document and lives no longer than it. A key whose value is JSON null
// is found, not absent, so the readers below refuse it as the wrong kind.
const json* Member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// An absent key succeeds and leaves the field at the default it already had; only a value of
// another kind sets the reason and fails.
bool Text(const json& object, const char* key, std::wstring& out, std::wstring& why) {
  const json* value = Member(object, key);
  if (!value) return true;
  if (!value->is_string()) {
    why = L"\"" + QzText::FromUtf8(key) + L"\" is not a text";
    return false;
  }
  out = QzText::FromUtf8(value->get_ref<const std::string&>());
  return true;
}

// Reads a whole number only if the field's type can hold it. For a signed 32-bit field 2147483647
// is taken and 2147483648 falls through to the reason; 5.0 is refused as well, because the parser
// stores it as a floating-point number and neither branch accepts that.
template <class T>
bool Number(const json& object, const char* key, T& out, std::wstring& why) {
  const json* value = Member(object, key);
  if (!value) return true;
  // Tested first because is_number_integer is also true for unsigned values. Comparing as uint64_t
  // keeps a number above the int64_t range from turning negative and passing the check.
  if (value->is_number_unsigned()) {
    const auto n = value->get<uint64_t>();
    if (n <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      out = static_cast<T>(n);
      return true;
    }
  } else if (value->is_number_integer()) {
    const auto n = value->get<int64_t>();
    // Parsed negative numbers come this way, so the lower bound matters here: -1 is refused for an
    // unsigned 16-bit field, for instance.
    if (n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max()) {
      out = static_cast<T>(n);
      return true;
    }
  }
  why = L"\"" + QzText::FromUtf8(key) + L"\" is not a whole number in range";
  return false;
}

// A null result has two meanings, which the flag tells apart: true means that the key is absent
// and the list counts as empty, false that the value is no array.
const json* List(const json& object, const char* key, std::wstring& why, bool& ok) {
  ok = true;
  const json* value = Member(object, key);
  if (!value) return nullptr;
  if (!value->is_array()) {
    why = L"\"" + QzText::FromUtf8(key) + L"\" is not a list";
    ok = false;
    return nullptr;
  }
  return value;
}

// Appends each procedure as soon as it is complete, so a failure can leave earlier ones in the
// output. Both parsers pass a local structure that they drop in that case.
bool ReadProcedures(const json& owner, std::vector<ProcedureData>& out, std::wstring& why) {
  bool ok = true;
  const json* procedures = List(owner, "procedures", why, ok);
  if (!ok) return false;
  if (!procedures) return true;
  for (const json& p : *procedures) {
    if (!p.is_object()) {
      why = L"a procedure is not an object";
      return false;
    }
    ProcedureData procedure;
    if (!Text(p, "name", procedure.name, why) || !Number(p, "kind", procedure.kind, why) ||
        !Text(p, "body", procedure.body, why))
      return false;
    const json* arguments = List(p, "arguments", why, ok);
    if (!ok) return false;
    if (arguments) {
      for (const json& a : *arguments) {
        if (!a.is_object()) {
          why = L"an argument is not an object";
          return false;
        }
        ArgumentData argument;
        if (!Text(a, "name", argument.name, why) || !Text(a, "type", argument.typeText, why) ||
            !Number(a, "value", argument.value, why))
          return false;
        procedure.arguments.push_back(std::move(argument));
      }
    }
    out.push_back(std::move(procedure));
  }
  return true;
}

json WriteProcedures(const std::vector<ProcedureData>& procedures) {
  // Started as an array because a default json value is null: an empty list would be written as
  // null, and List would refuse it when the text is read back.
  json out = json::array();
  for (const ProcedureData& procedure : procedures) {
    json arguments = json::array();
    for (const ArgumentData& argument : procedure.arguments)
      arguments.push_back({{"name", QzText::ToUtf8(argument.name)},
                           {"type", QzText::ToUtf8(argument.typeText)},
                           {"value", argument.value}});
    // A braced list made up of pairs that begin with a text becomes a JSON object, which is what
    // ReadProcedures expects for each entry.
    out.push_back({{"name", QzText::ToUtf8(procedure.name)},
                   {"kind", procedure.kind},
                   {"body", QzText::ToUtf8(procedure.body)},
                   {"arguments", std::move(arguments)}});
  }
  return out;
}

// The object of the text, checked for its format and version.
HRESULT Open(std::string_view text, const char* format, json& doc, std::wstring* why) {
  // The last argument turns exceptions off, so broken text, bad UTF-8 included, yields a discarded
  // value to test instead of a throw.
  doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return Refuse(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), L"damaged: not valid JSON", why);
  if (!doc.is_object()) return Refuse(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), L"damaged: not one JSON object", why);
  const json* name = Member(doc, "format");
  // Checked before the version, as a version number means something only within its own format. A
  // well-formed text of another kind is reported as a bad format, not as damage.
  if (!name || !name->is_string() || name->get_ref<const std::string&>() != format)
    return Refuse(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT),
                  L"not a Talmaris VBA text (no \"format\": \"" + QzText::FromUtf8(format) + L"\")", why);
  const json* version = Member(doc, "formatVersion");
  // The kind is tested before the value is read, so \"1\" in quotes and 1.0 are both refused
  // rather than converted.
  if (!version || !version->is_number_integer() || version->get<int64_t>() != kFormatVersion)
    return Refuse(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), L"an unknown format version", why);
  return S_OK;
}

}  // namespace

HRESULT ParseProject(std::string_view text, ProjectData& data, std::wstring* why) {
  json doc;
  HRESULT hr = Open(text, kProjectFormat, doc, why);
  if (FAILED(hr)) return hr;
  // Everything is read into a local and moved out only at the end, so a text refused halfway
  // leaves the caller's data as it was.
  ProjectData read;
  std::wstring fault;
  bool ok = Text(doc, "name", read.name, fault) && Number(doc, "type", read.type, fault);
  // Skipped after an earlier failure, which keeps the first reason: List would otherwise set the
  // flag back to true.
  const json* components = ok ? List(doc, "components", fault, ok) : nullptr;
  if (ok && components) {
    for (const json& c : *components) {
      if (!c.is_object()) {
        fault = L"a component is not an object";
        ok = false;
        break;
      }
      ComponentData component;
      if (!Text(c, "name", component.name, fault) || !Number(c, "type", component.type, fault) ||
          !ReadProcedures(c, component.procedures, fault)) {
        ok = false;
        break;
      }
      read.components.push_back(std::move(component));
    }
  }
  if (!ok) return Refuse(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), L"damaged: " + fault, why);
  data = std::move(read);
  return S_OK;
}

// Works like ParseProject, but on a single module without components. An empty module name is
// accepted here; Project::InstallSnapshot is where it is refused.
HRESULT ParseSnapshot(std::string_view text, SnapshotData& data, std::wstring* why) {
  json doc;
  HRESULT hr = Open(text, kSnapshotFormat, doc, why);
  if (FAILED(hr)) return hr;
  SnapshotData read;
  std::wstring fault;
  if (!Text(doc, "module", read.module, fault) || !Number(doc, "revision", read.revision, fault) ||
      !ReadProcedures(doc, read.procedures, fault))
    return Refuse(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), L"damaged: " + fault, why);
  data = std::move(read);
  return S_OK;
}

// The inverse of ParseProject. The json type sorts its keys, so \"components\" comes out ahead of
// \"format\" whatever the order below, while the components and procedures keep theirs.
std::string FormatProject(const ProjectData& data) {
  json components = json::array();
  for (const ComponentData& component : data.components)
    components.push_back({{"name", QzText::ToUtf8(component.name)},
                          {"type", component.type},
                          {"procedures", WriteProcedures(component.procedures)}});
  const json doc = {{"format", kProjectFormat},
                    {"formatVersion", kFormatVersion},
                    {"name", QzText::ToUtf8(data.name)},
                    {"type", data.type},
                    {"components", std::move(components)}};
  // Two spaces of indent make the project text readable by people. The replace handler puts U+FFFD
  // in place of invalid UTF-8, where the default handler would throw.
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string FormatSnapshot(const SnapshotData& data) {
  const json doc = {{"format", kSnapshotFormat},
                    {"formatVersion", kFormatVersion},
                    {"module", QzText::ToUtf8(data.module)},
                    {"revision", data.revision},
                    {"procedures", WriteProcedures(data.procedures)}};
  // An indent of -1 writes the whole snapshot on one line, without spaces or breaks between the
  // tokens.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace QzVba
