/*
 * Holds a document's scene options as JSON text under one database key, with a parsed copy in the
 * manager. Writes go to the database alone; GetSceneOptions refreshes the copy when the stored
 * text has changed. File text is checked by a registered content check and enters the database
 * through LoadSceneOptions.
 */
#include "fbxlocalstylesmanager.h"

#include "fbxjsonreader.h"

#include <nlohmann/json.hpp>

#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "smxgroundplane.h"

namespace {

// A file whose "sceneOptions" key does not read is damaged, as one with unreadable styles.
HRESULT CheckFileText(const std::string& fileText, const std::wstring&) {
  return FBxCheckFileKey<FBxSceneOptions>(fileText, "sceneOptions");
}

// The comma expression registers the check during static initialization and yields true.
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
  // Comparing the text itself catches every change of the value, whoever wrote it. The returned
  // reference is to the member, so a later call can change what it shows.
  if (value == m_synced) return m_options;
  // Set before parsing, so an unreadable text is logged once, not at each call.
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
  return FBxSetDatabaseValue(Database(), kFBxSceneOptionsDatabaseKey, options.ToJson());
}

SMxGroundPlane::SMxGroundPlane(const RSeRef<FBxLocalStylesManager>& manager)
    : SMxGroundPlane(manager.GetTarget() ? manager.GetTarget()->GetSceneOptions().GetGroundPlane()
                                         : FBxSceneOptions::GroundPlane()) {}

HRESULT FBxLocalStylesManager::LoadSceneOptions(RSeDatabase* database, const std::string& text) {
  (void)g_registered;
  return FBxLoadDatabaseValue<FBxSceneOptions>(database, kFBxSceneOptionsDatabaseKey, text);
}
