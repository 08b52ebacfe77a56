// Translators of the framework: a translator tests a file and makes a reader of it; the reader
// (intrusively counted) saves what it read. Registered translators are found by file; tests
// register their own. Built in: the reader of own documents saved by a newer release, active only
// inside FWxOpenFutureCADSupport::FWxAllowFutureFiles, which saves them at the running release.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

  // The extensions it stands for (with the dot, letter case ignored); none by default.
  virtual std::vector<std::wstring> Extensions() const { return {}; }
  // Whether this software can read the file; raises flag when the answer is not to be trusted
  // (the file needs a newer translator). mode -1: the default checks. By default TestFile.
  virtual bool FileTest(const std::wstring& path, bool& flag, int mode) {
    (void)flag;
    (void)mode;
    return TestFile(path);
  }
  // The public document type (DocumentTypeEnum) it makes of a file name; 12289 for none.
  virtual LONG DocumentType(const std::wstring& name, int mode) {
    (void)name;
    (void)mode;
    return 12289;
  }
};

class FWxTransUtilsSupport {
 public:
  // The first registered translator whose TestFile accepts the path, the built-in one last; null
  // when none does.
  static FWxTranslator* Find(const std::wstring& path);
  // The translator of a name by its extension: the first registered one that lists it, else the
  // built-in one of the own document extensions (".zpf", ".zaf", ".zdf", ".zxf": its file test
  // reads the file, its document type is the extension's); null for any other.
  static FWxTranslator* FindByExtension(const std::wstring& name);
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
