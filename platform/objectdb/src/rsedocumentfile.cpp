/*
 * Turns document files, stored as JSON, into RSeDocumentRecord values and back. Reading goes from
 * the raw text through the format and version gate to the required keys and then the optional
 * ones, and hands the record over only when all of it passed. Writing builds the JSON from a
 * record, adds the keys of an earlier file that the record does not produce, and replaces the
 * target in one step. Callers can hook into reading through checks kept in process-wide state; a
 * check takes part only in reads that follow its installation.
 */
#include "rsedocumentfile.h"

#include "utxatomicfile.h"

#include <objbase.h>

#include <chrono>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxfile.h"

namespace {

// The most bytes a reference keeps for its resolvers.
constexpr size_t kMaxCustomField = 4096;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

std::string GuidText(const UTxGUID& guid) {
  WCHAR text[39] = {};
  StringFromGUID2(guid.Guid(), text, 39);
  return QzText::ToUtf8(text);
}

// The output is written only when the text parses, so a failure leaves the caller's value as it
// was.
bool ParseGuid(const nlohmann::json& value, UTxGUID& guid) {
  if (!value.is_string()) return false;
  GUID parsed{};
  std::wstring text = QzText::FromUtf8(value.get<std::string>());
  if (FAILED(CLSIDFromString(text.c_str(), &parsed))) return false;
  guid = UTxGUID(parsed);
  return true;
}

// Paths may come with backslashes, which are ordinary characters in file names off Windows; there
// they become slashes before the file system sees them.
std::string NativePath(const std::wstring& path) {
  std::wstring copy = path;
#ifndef _WIN32
  for (wchar_t& c : copy)
    if (c == L'\\') c = L'/';
#endif
  return QzText::ToUtf8(copy);
}

bool IsGzdPath(const std::wstring& path) {
  return path.size() >= 4 && Lower(path.substr(path.size() - 4)) == L".gzd";
}

std::string ToHex(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0xF]);
  }
  return text;
}

// Two digits make a byte: "1f" gives 1 * 16 + 15 = 31. Odd lengths and other characters are
// refused, and a refusal midway leaves the bytes converted so far in the output. An empty string
// succeeds with no bytes, so a caller that needs some has to test for that.
bool FromHex(const nlohmann::json& value, std::vector<unsigned char>& bytes) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  if (text.size() % 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

RSeDocumentFile::VBAProjectCheck g_vbaProjectCheck = nullptr;
struct ContentCheckEntry {
  std::string key;
  std::wstring describes;
  RSeDocumentFile::ContentCheck check;
};

// Made on first use, so checks can be registered during static initialisation, and never
// destroyed.
std::vector<ContentCheckEntry>& ContentChecks() {
  static auto* checks = new std::vector<ContentCheckEntry>;
  return *checks;
}

// A whole number that fits in an int: JSON numbers are wider, and a narrowed one would read as
// another value (4294967297 as 1).
bool IntValue(const nlohmann::json& value, int& out) {
  if (!value.is_number_integer()) return false;
  // The parser stores non-negative numbers as unsigned. They are compared as such, because a value
  // above INT64_MAX would turn negative when read as int64_t and could slip under the upper limit.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) return false;
  } else if (value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX) {
    return false;
  }
  out = static_cast<int>(value.get<int64_t>());
  return true;
}

}  // namespace

int RSeDocumentFile::RunningRelease() {
  return std::stoi(QzControl::Setting("RSeDocumentFile.RunningRelease", "1"));
}

// A dot before the last separator belongs to a folder, so "a.b\part" has no extension and gives 0,
// as an unknown extension does. Letter case is ignored, and two extensions share type 4.
int RSeDocumentFile::TypeOfExtension(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  size_t slash = path.find_last_of(L"\\/");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return 0;
  const std::wstring ext = Lower(path.substr(dot));
  if (ext == L".zpf") return 1;
  if (ext == L".zaf") return 2;
  if (ext == L".zdf" || ext == L".gzd") return 4;
  if (ext == L".zxf") return 8;
  return 0;
}

// Fills a local record and moves it to the caller at the very end, so a failure leaves the
// caller's record untouched. A file that is not of this format or contradicts its extension gives
// ERROR_BAD_FORMAT, a broken key ERROR_FILE_CORRUPT, and a file that cannot be read its own read
// failure.
HRESULT RSeDocumentFile::Read(const std::wstring& path, RSeDocumentRecord& record) {
  // Each refusal is also the thread's error information, naming the file and the fault.
  auto fault = [&](HRESULT hr, const std::wstring& what) { return UTxFile::ReportFault(hr, path, what); };
  auto damaged = [&](const char* key) {
    return fault(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT),
                 L"damaged: the key \"" + QzText::FromUtf8(key) + L"\" holds a value of the wrong form");
  };
  std::string text;
  const HRESULT readHr = UTxFile::ReadAll(std::filesystem::path(NativePath(path)), text);
  if (FAILED(readHr)) return fault(readHr, UTxFile::ReadFault(readHr));
  // With exceptions off, bad JSON comes back as a discarded value, which has no position.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    size_t at = text.size();
    try {
      // Parsed again only for the position the exception carries; the value is not wanted.
      const nlohmann::json again = nlohmann::json::parse(text);
      static_cast<void>(again);
    } catch (const nlohmann::json::parse_error& e) {
      // The exception counts bytes from 1, the text from 0: byte 5 becomes offset 4, and 0 stays
      // 0.
      at = e.byte ? e.byte - 1 : 0;
    } catch (const nlohmann::json::exception&) {
      // A number too large for any type carries no position: the end is reported.
    }
    return fault(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), L"damaged: not valid JSON at " + UTxFile::Position(text, at));
  }
  if (!doc.is_object()) return fault(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), L"damaged: the file is not one JSON object");
  auto format = doc.find("format");
  auto version = doc.find("formatVersion");
  if (format == doc.end() || !format->is_string() || format->get<std::string>() != "talmaris-document")
    return fault(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), L"not a Talmaris document (no \"format\": \"talmaris-document\")");
  int formatVersion = 0;
  if (version == doc.end() || !IntValue(*version, formatVersion) || formatVersion != kFormatVersion)
    return fault(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT),
                 L"format version " + (version == doc.end() ? std::wstring(L"(none)") : QzText::FromUtf8(version->dump())) +
                     L" is not supported (this release reads " + std::to_wstring(kFormatVersion) + L")");
  RSeDocumentRecord read;
  auto type = doc.find("documentType");
  auto savedBy = doc.find("savedBy");
  if (type == doc.end() || !IntValue(*type, read.documentType)) return damaged("documentType");
  if (savedBy == doc.end() || !IntValue(*savedBy, read.savedBy)) return damaged("savedBy");
  // A record of type 2 in a .zpf file is refused here, since that extension stands for type 1.
  if (read.documentType != TypeOfExtension(path))
    return fault(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), L"the document type " + std::to_wstring(read.documentType) +
                                                           L" contradicts the file's extension");
  if (read.savedBy < 1)
    return fault(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), L"saved by release " + std::to_wstring(read.savedBy) +
                                                           L", which does not exist");
  auto identity = doc.find("identity");
  if (identity == doc.end() || !ParseGuid(*identity, read.identity)) return damaged("identity");
  auto ids = doc.find("applicationClassIds");
  if (ids == doc.end() || !ids->is_array() || ids->size() != 2 || !ParseGuid((*ids)[0], read.applicationClassIds[0]) ||
      !ParseGuid((*ids)[1], read.applicationClassIds[1]))
    return damaged("applicationClassIds");
  auto refs = doc.find("references");
  if (refs != doc.end()) {
    if (!refs->is_array()) return damaged("references");
    // One bad reference fails the whole file. The path and identity are required, while
    // customField and revision may be absent and then keep their defaults.
    for (const nlohmann::json& r : *refs) {
      RSeDocumentReference ref;
      if (!r.is_object() || !r.contains("path") || !r["path"].is_string() || !r.contains("identity") ||
          !ParseGuid(r["identity"], ref.identity))
        return damaged("references");
      ref.path = QzText::FromUtf8(r["path"].get<std::string>());
      if (ref.path.empty()) return damaged("references");
      if (auto field = r.find("customField"); field != r.end()) {
        if (!field->is_array() || field->size() > kMaxCustomField) return damaged("references");
        for (const nlohmann::json& byte : *field) {
          // The range is tested on the wide value: 256 is refused rather than narrowed to 0.
          if (!byte.is_number_unsigned() || byte.get<uint64_t>() > 255) return damaged("references");
          ref.customField.push_back(static_cast<unsigned char>(byte.get<uint64_t>()));
        }
      }
      if (auto revision = r.find("revision"); revision != r.end() && !ParseGuid(*revision, ref.revision))
        return damaged("references");
      read.references.push_back(std::move(ref));
    }
  }
  auto reps = doc.find("representations");
  if (reps != doc.end()) {
    if (!reps->is_object()) return damaged("representations");
    const std::pair<const char*, std::vector<std::wstring>*> kinds[] = {
        {"designViews", &read.designViews}, {"positionals", &read.positionals}, {"modelStates", &read.modelStates}};
    // A list may be absent and stays empty, but an empty name in one of them fails the file.
    for (const auto& [key, names] : kinds) {
      auto list = reps->find(key);
      if (list == reps->end()) continue;
      if (!list->is_array()) return damaged("representations");
      for (const nlohmann::json& name : *list) {
        if (!name.is_string() || name.get<std::string>().empty()) return damaged("representations");
        names->push_back(QzText::FromUtf8(name.get<std::string>()));
      }
    }
  }
  auto sheetMetal = doc.find("sheetMetal");
  if (sheetMetal != doc.end()) {
    // find is called on an object alone; for any other value the end iterator stands in, and the
    // test below refuses that value before it looks at defer.
    auto defer = sheetMetal->is_object() ? sheetMetal->find("deferFlatPatternUpdate") : sheetMetal->end();
    if (!sheetMetal->is_object() || read.documentType != 1 || (defer != sheetMetal->end() && !defer->is_boolean()))
      return damaged("sheetMetal");
    // The key's presence alone sets this, even with an empty object; the update is then not
    // deferred.
    read.sheetMetal = true;
    read.deferFlatPatternUpdate = defer != sheetMetal->end() && defer->get<bool>();
  }
  auto props = doc.find("propertySets");
  if (props != doc.end()) {
    if (!props->is_array()) return damaged("propertySets");
    for (const nlohmann::json& p : *props) {
      RSeDocumentProperty property;
      int id = 0;
      if (!p.is_object() || !p.contains("set") || !ParseGuid(p["set"], property.set) || !p.contains("id") ||
          !IntValue(p["id"], id) || !p.contains("value") || !p["value"].is_boolean())
        return damaged("propertySets");
      property.id = id;
      property.value = p["value"].get<bool>();
      read.properties.push_back(property);
    }
  }
  auto unit = doc.find("lengthUnit");
  if (unit != doc.end()) {
    // Only the units of LengthUnits pass. Without the key lengthUnit stays empty, which
    // FindLengthUnit takes as mm.
    if (!unit->is_string() || !FindLengthUnit(QzText::FromUtf8(unit->get<std::string>())))
      return damaged("lengthUnit");
    read.lengthUnit = QzText::FromUtf8(unit->get<std::string>());
  }
  const bool gzd = IsGzdPath(path);
  auto foreign = doc.find("foreign");
  if (foreign != doc.end()) {
    if (!gzd || !foreign->is_boolean()) return damaged("foreign");
    read.foreign = foreign->get<bool>();
  }
  auto verifier = doc.find("passwordVerifier");
  if (verifier != doc.end()) {
    if (!gzd || !verifier->is_object()) return damaged("passwordVerifier");
    auto salt = verifier->find("salt"), iterations = verifier->find("iterations"), key = verifier->find("key");
    // The count must be from 1 to 0xFFFFFFFF, so the conversion to unsigned below loses nothing,
    // and salt and key must each hold at least one byte.
    if (salt == verifier->end() || iterations == verifier->end() || key == verifier->end() ||
        !iterations->is_number_unsigned() || iterations->get<uint64_t>() == 0 ||
        iterations->get<uint64_t>() > 0xFFFFFFFFull ||
        !FromHex(*salt, read.passwordVerifier.salt) || read.passwordVerifier.salt.empty() ||
        !FromHex(*key, read.passwordVerifier.key) || read.passwordVerifier.key.empty())
      return damaged("passwordVerifier");
    read.passwordVerifier.iterations = iterations->get<unsigned>();
  }
  auto vba = doc.find("vbaProject");
  if (vba != doc.end()) {
    if (!vba->is_object()) return damaged("vbaProject");
    // Stored as text so that the check sees just this object and Write can parse it back.
    read.vbaProject = vba->dump();
    if (g_vbaProjectCheck && FAILED(g_vbaProjectCheck(read.vbaProject))) return damaged("vbaProject");
  }
  // Each check gets the whole file text and the path, whether or not its key is present, so it
  // must itself decide about a file without the key. The first failure ends the read.
  for (const ContentCheckEntry& entry : ContentChecks())
    if (FAILED(entry.check(text, path)))
      return fault(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), L"damaged: the key \"" + QzText::FromUtf8(entry.key) +
                                                               L"\" does not describe " + entry.describes);
  if (auto styles = doc.find("styles"); styles != doc.end()) read.styles = styles->dump();
  if (auto browser = doc.find("browser"); browser != doc.end()) read.browser = browser->dump();
  if (auto scene = doc.find("sceneOptions"); scene != doc.end()) read.sceneOptions = scene->dump();
  if (auto modeling = doc.find("modelingSettings"); modeling != doc.end()) read.modelingSettings = modeling->dump();
  record = std::move(read);
  return S_OK;
}

void RSeDocumentFile::SetVBAProjectCheck(VBAProjectCheck check) { g_vbaProjectCheck = check; }
void RSeDocumentFile::AddContentCheck(const char* key, const wchar_t* describes, ContentCheck check) {
  // A second registration for a key replaces the first in place, so a key is checked once and
  // keeps its turn.
  for (ContentCheckEntry& entry : ContentChecks())
    if (entry.key == key) {
      entry = {key, describes, check};
      return;
    }
  ContentChecks().push_back({key, describes, check});
}

const std::vector<RSeDocumentFile::LengthUnit>& RSeDocumentFile::LengthUnits() {
  // The factor is centimetres per unit: 2 in gives 2 * 2.54 = 5.08 cm, and 30 mm gives 30 * 0.1 =
  // 3 cm.
  static const std::vector<LengthUnit> units = {
      {L"mm", 0.1}, {L"cm", 1.0}, {L"m", 100.0}, {L"in", 2.54}, {L"ft", 30.48}};
  return units;
}

// Names match exactly, letter case included. The pointer leads into the static table and stays
// valid.
const RSeDocumentFile::LengthUnit* RSeDocumentFile::FindLengthUnit(const std::wstring& name) {
  const std::wstring wanted = name.empty() ? L"mm" : name;
  for (const LengthUnit& unit : LengthUnits())
    if (wanted == unit.name) return &unit;
  return nullptr;
}

// Everything that can be refused is refused while the JSON is still in memory, so E_INVALIDARG
// leaves the target file as it was.
HRESULT RSeDocumentFile::Write(const std::wstring& path, const RSeDocumentRecord& record, const std::wstring& keysFrom) {
  // Type 0 is tested separately because an unknown extension also gives 0 and the two would match.
  if (record.documentType == 0 || record.documentType != TypeOfExtension(path)) return E_INVALIDARG;
  nlohmann::json doc;
  doc["format"] = "talmaris-document";
  doc["formatVersion"] = kFormatVersion;
  doc["documentType"] = record.documentType;
  doc["identity"] = GuidText(record.identity);
  doc["savedBy"] = record.savedBy;
  // A braced list of two plain strings becomes a JSON array, the form Read asks for; only a list
  // of name and value pairs would become an object.
  doc["applicationClassIds"] = {GuidText(record.applicationClassIds[0]), GuidText(record.applicationClassIds[1])};
  nlohmann::json refs = nlohmann::json::array();
  for (const RSeDocumentReference& r : record.references) {
    nlohmann::json ref = {{"path", QzText::ToUtf8(r.path)}, {"identity", GuidText(r.identity)}};
    if (!r.customField.empty()) ref["customField"] = r.customField;
    if (!r.revision.IsNil()) ref["revision"] = GuidText(r.revision);
    refs.push_back(std::move(ref));
  }
  doc["references"] = refs;
  if (!record.designViews.empty() || !record.positionals.empty() || !record.modelStates.empty()) {
    auto names = [](const std::vector<std::wstring>& list) {
      nlohmann::json out = nlohmann::json::array();
      for (const std::wstring& n : list) out.push_back(QzText::ToUtf8(n));
      return out;
    };
    doc["representations"] = {{"designViews", names(record.designViews)},
                              {"positionals", names(record.positionals)},
                              {"modelStates", names(record.modelStates)}};
  }
  // Read refuses this key in anything but a part, so a record of another type must not write it.
  if (record.sheetMetal && record.documentType == 1)
    doc["sheetMetal"] = {{"deferFlatPatternUpdate", record.deferFlatPatternUpdate}};
  if (!record.properties.empty()) {
    nlohmann::json props = nlohmann::json::array();
    for (const RSeDocumentProperty& p : record.properties)
      props.push_back({{"set", GuidText(p.set)}, {"id", p.id}, {"value", p.value}});
    doc["propertySets"] = props;
  }
  if (!record.lengthUnit.empty()) doc["lengthUnit"] = QzText::ToUtf8(record.lengthUnit);
  if (!record.styles.empty()) {
    // Parsed back so that the value is nested as JSON and not as a quoted string; text that is no
    // object stops the write.
    nlohmann::json styles = nlohmann::json::parse(record.styles, nullptr, false);
    if (styles.is_discarded() || !styles.is_object()) return E_INVALIDARG;
    doc["styles"] = std::move(styles);
  }
  if (!record.browser.empty()) {
    nlohmann::json browser = nlohmann::json::parse(record.browser, nullptr, false);
    if (browser.is_discarded() || !browser.is_object()) return E_INVALIDARG;
    doc["browser"] = std::move(browser);
  }
  if (!record.sceneOptions.empty()) {
    nlohmann::json scene = nlohmann::json::parse(record.sceneOptions, nullptr, false);
    if (scene.is_discarded() || !scene.is_object()) return E_INVALIDARG;
    doc["sceneOptions"] = std::move(scene);
  }
  if (!record.modelingSettings.empty()) {
    nlohmann::json modeling = nlohmann::json::parse(record.modelingSettings, nullptr, false);
    if (modeling.is_discarded() || !modeling.is_object()) return E_INVALIDARG;
    doc["modelingSettings"] = std::move(modeling);
  }
  // Read treats both keys as damage in a file of any other extension.
  if (IsGzdPath(path)) {
    if (record.foreign) doc["foreign"] = true;
    if (record.passwordVerifier.IsProtected())
      doc["passwordVerifier"] = {{"salt", ToHex(record.passwordVerifier.salt)},
                                 {"iterations", record.passwordVerifier.iterations},
                                 {"key", ToHex(record.passwordVerifier.key)}};
  }
  if (!record.vbaProject.empty()) {
    nlohmann::json project = nlohmann::json::parse(record.vbaProject, nullptr, false);
    // A discarded value is no object either, so this test covers bad text too.
    if (!project.is_object()) return E_INVALIDARG;
    doc["vbaProject"] = std::move(project);
  }
  const std::filesystem::path target(NativePath(path));
  // Keys of the file this record does not hold (its model, above all) stay as they were.
  std::string before;
  // The earlier file is the target itself unless keysFrom names another. Failing to read it is no
  // error: a new file has nothing to carry over.
  const std::filesystem::path source = keysFrom.empty() ? target : std::filesystem::path(NativePath(keysFrom));
  if (SUCCEEDED(UTxFile::ReadAll(source, before))) {
    const nlohmann::json old = nlohmann::json::parse(before, nullptr, false);
    // A key the record produced wins; the old one is copied only where doc has none. A model key
    // in the old file is thus kept, while its documentType is not.
    if (old.is_object())
      for (auto it = old.begin(); it != old.end(); ++it)
        if (!doc.contains(it.key())) doc[it.key()] = it.value();
  }
  // A reader (another open, the scene cache) sees the old file or the new one, never a mix.
  return UTxAtomicFile::Write(target, doc.dump(2) + "\n", "RSeDocumentFile.Write");
}
