#include <cstdio>
#include <string>

#include "fwxfileaccesseventsmgr.h"
#include "qzcontrol.h"

int FWxFileAccessEventsMgr::OnUnpredictedDocumentChange(FWxSceneDoc*, ULONG flags) {
  char text[64];
  std::snprintf(text, sizeof text, "OnUnpredictedDocumentChange flags=0x%lX", static_cast<unsigned long>(flags));
  QzControl::Log("framework", text);
  return 514;
}

int FWxFileAccessEventsMgr::OnFileDirtyInformational(const std::vector<FWxSceneDoc*>& documents, ULONG flags) {
  char text[80];
  std::snprintf(text, sizeof text, "OnFileDirtyInformational documents=%zu flags=0x%X", documents.size(),
                static_cast<unsigned>(flags));
  QzControl::Log("framework", text);
  return 514;
}
