/*
 * Sets up a throwaway folder for the asset engine and builds library files to put in it. The scope
 * points the engine's user data setting at the folder and resets the engine on entry and exit, so
 * no loaded library carries over between tests. The builder gathers assets in memory and touches
 * the disk only when asked to write. Two small helpers read and replace raw file bytes, for tests
 * that inspect or damage a library.
 */
#include "qztest_assets.h"

#include <qzcontrol.h>
#include <qztext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace QzTest {

namespace {

std::filesystem::path Native(const std::wstring& path) { return std::filesystem::path(QzText::ToUtf8(path)); }

}  // namespace

AssetScope::AssetScope() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "talmaris-assets-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the six X characters in place, so from here on
  // pattern holds the real path. Without a folder no test could run meaningfully, so the process
  // stops.
  if (!mkdtemp(pattern.data())) std::abort();
  m_folder = QzText::FromUtf8(pattern);
  // The setting goes in before the reset, so whatever the engine looks up afterwards resolves to
  // this folder.
  QzControl::SetSetting("UTxUtil.CurrentUserAppDataPath", pattern);
  FBxVelumAPIUtils::ResetForTesting();
}

AssetScope::~AssetScope() {
  // Libraries are unloaded while their files still exist; the folder goes last.
  FBxVelumAPIUtils::ResetForTesting();
  QzControl::ClearSetting("UTxUtil.CurrentUserAppDataPath");
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, which matters inside a
  // destructor.
  std::filesystem::remove_all(Native(m_folder), ec);
}

std::wstring AssetScope::Path(const std::wstring& name) const { return m_folder + L"/" + name; }

LibraryBuilder::LibraryBuilder(std::wstring displayName) {
  // Builders that never call Id share this library id, so a test needing two distinct libraries
  // must set one.
  m_content.id = L"{6D1C2B3A-0000-4000-8000-00000000F1A7}";
  m_content.displayName = std::move(displayName);
}

LibraryBuilder& LibraryBuilder::ReadOnly(bool readOnly) {
  m_content.readOnly = readOnly;
  return *this;
}

LibraryBuilder& LibraryBuilder::Id(std::wstring id) {
  m_content.id = std::move(id);
  return *this;
}

quorvel::platform::assets::IAssetInstance& LibraryBuilder::Asset(const std::wstring& id, const std::wstring& type,
                                                                  const std::wstring& uiName,
                                                                  std::vector<std::wstring> categories) {
  auto asset = std::make_shared<quorvel::platform::assets::IAssetInstance>();
  asset->id = id;
  asset->type = type;
  asset->uiName = uiName;
  asset->localName = L"Generic";
  asset->categories = std::move(categories);
  asset->versionGuid = L"{00000000-0000-4000-8000-000000000001}";
  // The instance is held through a shared pointer, so the returned reference stays valid when
  // later additions make the vector grow.
  m_content.assets.push_back(asset);
  return *asset;
}

LibraryBuilder& LibraryBuilder::Add(const FBxVelumAssetPtr& asset) {
  m_content.assets.push_back(asset.Shared());
  return *this;
}

LibraryBuilder& LibraryBuilder::CategoryExample() {
  Asset(L"oak", L"material", L"Oak", {L"Wood"});
  Asset(L"iron", L"material", L"Iron", {L"Metal/Steel"});
  Asset(L"steel", L"material", L"Steel", {L"Metal/Steel"});
  Asset(L"glass", L"material", L"Glass");
  Asset(L"red", L"appearance", L"Red", {L"Paint"});
  Asset(L"blue", L"appearance", L"Blue");
  return *this;
}

bool LibraryBuilder::WriteTo(const std::wstring& path) const {
  std::string reason;
  // The writer's explanation of a failure is dropped; callers learn only that it failed.
  return FBxVelumLibraryFile::Write(path, m_content, reason);
}

std::string FileBytes(const std::wstring& path) {
  std::ifstream in(Native(path), std::ios::binary);
  // A stream that failed to open is at its end at once, so a missing file and an empty one both
  // give an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  // Truncation replaces the old content entirely, so a shorter write leaves no tail behind.
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace QzTest
