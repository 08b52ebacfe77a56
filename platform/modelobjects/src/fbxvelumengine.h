// What the engine's sources share: the loaded libraries' assets and the one way a library changes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbxvelumasset.h"

namespace FBxVelumEngine {

using Assets = std::vector<std::shared_ptr<quorvel::platform::assets::IAssetInstance>>;

// "FBxVelumAPIUtils.<call>" armed.
bool Faulted(const char* call);
// The library's own instance of the id; null when the library is not loaded or has none.
std::shared_ptr<quorvel::platform::assets::IAssetInstance> FindAsset(const std::wstring& library,
                                                                       const std::wstring& id);
// The loaded library's assets; null when it is not loaded.
const Assets* AssetsOf(const std::wstring& library);
// Applies change to the library's assets and writes the file. Refused (read-only, faulted, change
// false) or failed, the library goes back to its last written state; logged either way.
bool ChangeLibrary(const std::wstring& library, const char* what, const std::function<bool(Assets&)>& change,
                   bool faulted);
// A new GUID as text, with braces.
std::wstring NewId();

}  // namespace FBxVelumEngine
