// A file's property sets, read for a file that is not open.
#pragma once

#include <memory>
#include <string>

#include "ufrxrepinfo.h"

class FBxPropertyFilenameSupport {
 public:
  // readOnly, create: how the file would be opened for writing properties; reading only here.
  FBxPropertyFilenameSupport(const std::wstring& path, bool readOnly, bool create);
  // Null when the file cannot be read.
  RSePropertyMgr* GetPropertyManager() const { return m_manager.get(); }

 private:
  std::unique_ptr<RSePropertyMgr> m_manager;
};
