#include "fbxlocalstylesmanager.h"

#include <nlohmann/json.hpp>

#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "smxgroundplane.h"

namespace {

// A file whose "sceneOptions" key does not read is damaged, as one with unreadable styles.
HRESULT CheckFileText(const std::string& fileText, const std::wstring&) {
  const nlohmann::json json = nlohmann::json::parse(fileText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  auto options = json.find("sceneOptions");
  if (options == json.end()) return S_OK;
  FBxSceneOptions read;
  std::string reason;
  return FBxSceneOptions::FromJson(options->dump(), read, reason) ? S_OK : HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
}

const bool g_registered =
    (RSeDocumentFile::AddContentCheck("sceneOptions", L"the document's scene options", &CheckFileText), true);

}  // namespace

FBxLocalStylesManager::FBxLocalStylesManager(FWxSceneDoc* document, IFxStyles* styles)
    : RSeObject(document ? document->GetRSeDb() : nullptr), m_document(document), m_styles(styles) {
  (void)g_registered;
}

const FBxSceneOptions& FBxLocalStylesManager::GetSceneOptions() {
  QzControl::Log("sceneoptions", "GetSceneOptions");
  RSeDatabase* database = Database();
  const std::optional<std::wstring> value = database ? database->GetValue(kFBxSceneOptionsDatabaseKey) : std::nullopt;
  if (value == m_synced) return m_options;
  m_synced = value;
  FBxSceneOptions read;
  std::string reason;
  if (value && !FBxSceneOptions::FromJson(QzText::ToUtf8(*value), read, reason))
    QzControl::Log("sceneoptions", "unreadable: " + reason);
  m_options = read;
  return m_options;
}

HRESULT FBxLocalStylesManager::SetSceneOptions(const FBxSceneOptions& options) {
  QzControl::Log("sceneoptions", "SetSceneOptions");
  RSeDatabase* database = Database();
  if (!database) return E_FAIL;
  const UTxResult result = database->SetValue(kFBxSceneOptionsDatabaseKey, QzText::FromUtf8(options.ToJson()));
  if (result.IsSuccess()) return S_OK;
  const HRESULT code = static_cast<HRESULT>(result.Code());
  return FAILED(code) ? code : E_FAIL;
}

SMxGroundPlane::SMxGroundPlane(const RSeRef<FBxLocalStylesManager>& manager)
    : SMxGroundPlane(manager.GetTarget() ? manager.GetTarget()->GetSceneOptions().GetGroundPlane()
                                         : FBxSceneOptions::GroundPlane()) {}

HRESULT FBxLocalStylesManager::LoadSceneOptions(RSeDatabase* database, const std::string& text) {
  (void)g_registered;
  if (!database) return E_INVALIDARG;
  if (database->GetValue(kFBxSceneOptionsDatabaseKey)) return S_FALSE;
  FBxSceneOptions read;
  std::string reason;
  if (!FBxSceneOptions::FromJson(text, read, reason)) return E_INVALIDARG;
  database->LoadValue(kFBxSceneOptionsDatabaseKey, QzText::FromUtf8(text));
  return S_OK;
}
