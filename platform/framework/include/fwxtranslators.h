// Translators of the framework: a translator tests a file and makes a reader of it; the reader
// (intrusively counted) saves what it read. Registered translators are found by file; tests
// register their own. Built in: the reader of own documents saved by a newer release, active only
// inside FWxOpenFutureCADSupport::FWxAllowFutureFiles, which saves them at the running release.
#pragma once

#include <string>

class FWxTranslatorReader {
 public:
  FWxTranslatorReader() = default;
  virtual ~FWxTranslatorReader() = default;
  FWxTranslatorReader(const FWxTranslatorReader&) = delete;
  FWxTranslatorReader& operator=(const FWxTranslatorReader&) = delete;

  void AddRef() { ++m_refs; }
  // Destroys the reader when the count reaches 0.
  void Release() {
    if (--m_refs == 0) delete this;
  }
  // Writes what was read to path; true on success.
  virtual bool Save(const std::wstring& path, bool overwrite) = 0;

 private:
  int m_refs = 0;
};

class FWxTranslator {
 public:
  virtual ~FWxTranslator() = default;
  // Whether the translator reads this file.
  virtual bool TestFile(const std::wstring& path) = 0;
  // A new reader (count 0) of the file, null when it cannot read it.
  virtual FWxTranslatorReader* CreateReader(const std::wstring& path, int options) = 0;
};

class FWxTransUtilsSupport {
 public:
  // The first registered translator whose TestFile accepts the path, the built-in one last; null
  // when none does.
  static FWxTranslator* Find(const std::wstring& path);
  static void Register(FWxTranslator* translator);
  static void Unregister(FWxTranslator* translator);
};

class FWxOpenFutureCADSupport {
 public:
  explicit FWxOpenFutureCADSupport(std::wstring path) : m_path(std::move(path)) {}
  // Own documents from up to one release ahead can be read back (control setting
  // "FWxOpenFutureCADSupport.ReleasesAhead", default 1); false for anything else.
  bool IsVersionSupported(const std::wstring& path, bool, bool) const;

  // A scope in which newer-release files may be opened; nests. Logged to "framework" as
  // "FWxAllowFutureFiles enter|exit".
  class FWxAllowFutureFiles {
   public:
    explicit FWxAllowFutureFiles(bool allow);
    ~FWxAllowFutureFiles();
    FWxAllowFutureFiles(const FWxAllowFutureFiles&) = delete;
    FWxAllowFutureFiles& operator=(const FWxAllowFutureFiles&) = delete;
    static bool Allowed();

   private:
    bool m_allow;
  };

 private:
  std::wstring m_path;
};
