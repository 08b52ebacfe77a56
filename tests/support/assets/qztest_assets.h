// Asset library fixtures.
//
// AssetScope gives a test a fresh asset engine (as a new process would start it) in a scratch
// folder of its own, which is also the user's roaming folder (so the favourites library lands
// there); both go when the scope ends. LibraryBuilder writes a small library file through the
// engine's own writer.
#pragma once

#include <fbxvelumapiutils.h>
#include <fbxvelumlibraryfile.h>

#include <string>
#include <vector>

namespace QzTest {

class AssetScope {
 public:
  AssetScope();
  ~AssetScope();
  AssetScope(const AssetScope&) = delete;
  AssetScope& operator=(const AssetScope&) = delete;

  // The scratch folder, and a path in it.
  const std::wstring& Folder() const { return m_folder; }
  std::wstring Path(const std::wstring& name) const;
  // A new process as far as the engine goes: every library unloaded, the registry kept.
  void Restart() const { FBxVelumAPIUtils::ResetForTesting(); }

 private:
  std::wstring m_folder;
};

class LibraryBuilder {
 public:
  explicit LibraryBuilder(std::wstring displayName = L"Fixture");

  LibraryBuilder& ReadOnly(bool readOnly = true);
  LibraryBuilder& Id(std::wstring id);
  // An asset of the type ("appearance", "material", "physical") with its categories; the
  // returned instance can be given properties until the builder writes.
  quorvel::platform::assets::IAssetInstance& Asset(const std::wstring& id, const std::wstring& type,
                                                   const std::wstring& uiName,
                                                   std::vector<std::wstring> categories = {});
  // Appends the instance itself (for example a template).
  LibraryBuilder& Add(const FBxVelumAssetPtr& asset);
  // The categories example: materials "oak" ("Oak", in "Wood"), "iron" and "steel" ("Iron",
  // "Steel", both in "Metal/Steel") and "glass" ("Glass", in none); appearances "red" ("Red", in
  // "Paint") and "blue" ("Blue", in none).
  LibraryBuilder& CategoryExample();

  std::string Text() const { return FBxVelumLibraryFile::Serialize(m_content); }
  // Written by the engine's writer; false when it cannot be.
  bool WriteTo(const std::wstring& path) const;

 private:
  FBxVelumLibraryContent m_content;
};

// The file's bytes; empty when it cannot be read.
std::string FileBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);

}  // namespace QzTest
