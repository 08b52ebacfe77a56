// Static interfaces that the framework and the scene cache register (rsestaticinterface.h), with
// the members their callers use at their positions (0 destructor, 1 GetInterfaceGuid, 2 and 3
// Interfaces).
#pragma once

#include <string>

#include "rsestaticinterface.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The scene cache's questions about assembly files (UTxGuidForIFxCachedSceneUtil).
class IFxCachedSceneUtil : public IFxStaticInterface {
 public:
  // 4: whether the file is in the cache and unchanged since it was cached.
  virtual bool CanOpenLightweight(const std::wstring& path) = 0;
  // 5: the number of documents the cached file references; 0 when it is not cached.
  virtual int GetReferencedDocumentCount(const std::wstring& path) = 0;
};

// The framework's file utility (UTxGuidForIFxFileUtil).
class IFxFileUtil : public IFxStaticInterface {
 public:
  virtual void Placeholder4() {}
  virtual void Placeholder5() {}
  virtual void Placeholder6() {}
  virtual void Placeholder7() {}
  virtual void Placeholder8() {}
  virtual void Placeholder9() {}
  virtual void Placeholder10() {}
  virtual void Placeholder11() {}
  virtual void Placeholder12() {}
  virtual void Placeholder13() {}
  // 14: false when the file is no readable document of ours; else true, with newer set when a
  // later release saved it.
  virtual bool GetNewerVersionInfo(const std::wstring& path, bool& newer) = 0;
};

#pragma GCC diagnostic pop

// What the framework records of an assembly when it opens or saves one: the scene cache's data.
// Logged to "framework" as "cache <path> <count>".
class FWxSceneCache {
 public:
  struct Entry {
    unsigned long long writeTime = 0;
    int referencedDocuments = 0;
  };
  static void Record(const std::wstring& path, unsigned long long writeTime, int referencedDocuments);
  // The entry of a path; false when none.
  static bool Lookup(const std::wstring& path, Entry& entry);
  static void Clear();
};
