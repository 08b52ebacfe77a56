// Fixtures of the spell-check and thread-table tests: a dictionary folder of the test's own (the
// spell-check area pointed at it), a recording spell checker, and thread data files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <fwxpreferences.h>
#include <ifxspellcheckutil.h>
#include <qzcontrol.h>
#include <qztext.h>

namespace QzTest {

// A temporary root holding "dictionaries" (the dictionary folder once Apply ran) and "outside".
class DictionaryFolder {
 public:
  DictionaryFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "talmaris-dictionaries-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    m_root = pattern;
    std::filesystem::create_directories(m_root / "dictionaries");
    std::filesystem::create_directories(m_root / "outside");
  }
  ~DictionaryFolder() {
    std::error_code ec;
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_root, ec);
  }
  DictionaryFolder(const DictionaryFolder&) = delete;
  DictionaryFolder& operator=(const DictionaryFolder&) = delete;

  // Points the store's spell-check area at the folder (after each store reset).
  void Apply() const { FWxPreferences::Store().GetSpellCheckPreferences().dictionaryFolder = Wide(Folder()); }

  std::filesystem::path Root() const { return m_root; }
  std::filesystem::path Folder() const { return m_root / "dictionaries"; }
  std::filesystem::path In(const std::string& name) const { return Folder() / name; }
  std::filesystem::path Outside(const std::string& name) const { return m_root / "outside" / name; }

  static std::wstring Wide(const std::filesystem::path& path) { return QzText::FromUtf8(path.string()); }
  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }
  // Every entry under the root, as relative paths: what a test compares before and after.
  std::string Listing() const {
    std::string text;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      text += std::filesystem::relative(it->path(), m_root).string() + "\n";
    return text;
  }

 private:
  std::filesystem::path m_root;
};

// A spell checker registered while it lives; counts the notifications it gets.
class RecordingSpellCheckUtil : public IFxSpellCheckUtil {
 public:
  RecordingSpellCheckUtil() : m_record(std::make_unique<RSeStaticInterface>(this)) {}
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxSpellCheckUtil; }
  void OnCustomDictionaryWordsChanged() override { ++notifications; }
  int notifications = 0;

 private:
  std::unique_ptr<RSeStaticInterface> m_record;
};

// A thread data file named by the database's setting while it lives (the framework reads it when
// its application is made).
class ThreadDataFile {
 public:
  explicit ThreadDataFile(const std::string& text) : m_path(m_folder.Root() / "ThreadData.json") {
    DictionaryFolder::Write(m_path, text);
    QzControl::SetSetting("FWxThreadDatabase.DataFile", m_path.string());
  }
  ~ThreadDataFile() { QzControl::ClearSetting("FWxThreadDatabase.DataFile"); }

  // Two families: one with two sizes, a second with one size of one designation.
  static constexpr const char* kSample = R"({"families": [
    {"name": "ISO_METRIC", "display": "ISO Metric profile", "sizes": [
      {"name": "M10", "display": "10 mm", "designations": [
        {"name": "M10x1.5", "display": "M10 x 1.5", "internal": ["6H", "5H"], "external": ["6g"]},
        {"name": "M10x1.25", "display": "M10 x 1.25", "internal": ["6H"], "external": ["6g", "4g6g"]}]},
      {"name": "M12", "display": "12 mm", "designations": [
        {"name": "M12x1.75", "display": "M12 x 1.75", "internal": ["6H"], "external": ["6g"]}]}]},
    {"name": "ANSI_UNIFIED", "display": "ANSI Unified Screw Threads", "sizes": [
      {"name": "1/4", "display": "1/4 in", "designations": [
        {"name": "1/4-20 UNC", "display": "1/4-20 UNC", "internal": ["2B"], "external": ["2A"]}]}]}]})";

 private:
  DictionaryFolder m_folder;
  std::filesystem::path m_path;
};

}  // namespace QzTest
