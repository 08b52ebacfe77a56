// The local styles manager of one scene document: what the document's styles are managed through
// besides their collections (IFxStyles::GetLocalStylesManager hands it out), and the keeper of the
// document's scene options. It is an object of the document's database, so the document can name
// it by a reference (FWxSceneDoc::GetLocalStylesManager) that empties once the database is gone.
#pragma once

#include <optional>
#include <string>

#include "fbxsceneoptions.h"
#include "rsedatabase.h"

class FWxSceneDoc;
class IFxStyles;

class FBxLocalStylesManager : public RSeObject {
 public:
  FBxLocalStylesManager(FWxSceneDoc* document, IFxStyles* styles);
  FBxLocalStylesManager(const FBxLocalStylesManager&) = delete;
  FBxLocalStylesManager& operator=(const FBxLocalStylesManager&) = delete;

  FWxSceneDoc* GetSceneDocument() const { return m_document; }
  IFxStyles* GetStyles() const { return m_styles; }

  // The document's scene options as its database holds them now ("sceneOptions"; defaults when the
  // database holds none, or a value that does not read, which is logged). Each read is logged to
  // "sceneoptions" as "GetSceneOptions".
  const FBxSceneOptions& GetSceneOptions();
  // Writes the options as the database value (a change the open transaction records); the
  // database's failure, or E_FAIL once it is gone. Logged as "SetSceneOptions".
  HRESULT SetSceneOptions(const FBxSceneOptions& options);
  // The options a document file stored, as the database's first content: S_FALSE when the database
  // holds options already, E_INVALIDARG for a null database or a text that does not read.
  static HRESULT LoadSceneOptions(RSeDatabase* database, const std::string& text);

 private:
  FWxSceneDoc* m_document;
  IFxStyles* m_styles;
  std::optional<std::wstring> m_synced;
  FBxSceneOptions m_options;
};
