/*
 * Reads a document file's properties into a property manager, which is created only once the read
 * has succeeded; otherwise the constructor returns early.
 */
#include "fbxpropertyfilenamesupport.h"

#include "rsedocumentfile.h"

FBxPropertyFilenameSupport::FBxPropertyFilenameSupport(const std::wstring& path, bool /*readOnly*/, bool /*create*/) {
  RSeDocumentRecord record;
  if (FAILED(RSeDocumentFile::Read(path, record))) return;
  std::vector<RSePropertyMgr::Property> properties;
  for (const RSeDocumentProperty& p : record.properties)
    properties.push_back({p.set.Guid(), p.id, p.value});
  m_manager = std::make_unique<RSePropertyMgr>(std::move(properties));
}
