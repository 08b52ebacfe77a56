#include <cstdio>
#include <string>

#include "fwxfileaccesseventsmgr.h"
#include "qzcontrol.h"

int FWxFileAccessEventsMgr::OnFileDirtyInformational(const std::vector<FWxSceneDoc*>& documents, ULONG flags) {
  char text[80];
  std::snprintf(text, sizeof text, "OnFileDirtyInformational documents=%zu flags=0x%X", documents.size(),
                static_cast<unsigned>(flags));
  QzControl::Log("framework", text);
  return 514;
}
