// Paths as the utilities hand them to resolvers, locations that name a project section, and the
// process's one external file resolver.
#pragma once

#include <windows.h>

#include <string>

// A path with the document type it stands for and the index from which resolvers read the name.
class UTxPath {
 public:
  UTxPath() = default;
  explicit UTxPath(std::wstring path, int documentType = 0) : m_path(std::move(path)), m_type(documentType) {}

  const std::wstring& Path() const { return m_path; }
  int DocumentType() const { return m_type; }

  // A name read as a client gives it (type 64): a file path, optionally followed by a
  // representation part in angle brackets, "/data/frame.zaf<Large>". Such a name has path type 4
  // (model-state embedded: the representation is part of the name, the file is its physical path);
  // any other name keeps the type it was made with.
  static constexpr int kInputName = 64;
  static constexpr int kRepresentationEmbedded = 4;
  int PathType() const { return m_type == kInputName && HasRep() ? kRepresentationEmbedded : m_type; }
  bool HasRep() const;
  // The representation part without its brackets; empty when there is none.
  std::wstring RepName() const;
  // Replaces (or adds) the representation part; an empty name removes it.
  void SetRep(const std::wstring& rep);
  // The file path: the name without its representation part, surrounding quotes and blanks.
  std::wstring PhysicalDocPath() const;
  bool FileExists() const;
  // Whether the path names an existing folder ("\\" and "/" both separate); false for an empty path.
  static bool FolderExists(const std::wstring& path);
  // The file's name without folder and extension.
  std::wstring FileNameNoExt() const;

  // The file path of a client's full name: surrounding blanks and quotes dropped, then the
  // representation part.
  static std::wstring SplitInputPath(const std::wstring& fullName);
  // True for the extensions of the documents the object database opens itself (part, assembly,
  // drawing, presentation), letter case ignored. A 2D-format file (".gzd") is not one: it opens
  // through its own support.
  static bool FileNameIsTalmarisDocument(const std::wstring& path);

  // Resolvers take the name from this index on (0: the whole path). An index past the end gives "".
  void SetResolverRelativeStart(size_t start) { m_relativeStart = start; }
  size_t ResolverRelativeStart() const { return m_relativeStart; }
  std::wstring ResolverRelativeName() const {
    return m_relativeStart < m_path.size() ? m_path.substr(m_relativeStart) : std::wstring();
  }

 private:
  std::wstring m_path;
  int m_type = 0;
  size_t m_relativeStart = 0;
};

// A path, optionally tied to one section of the active project (a library by name, say).
class UTxPathLocation {
 public:
  UTxPathLocation() = default;
  explicit UTxPathLocation(std::wstring path) : m_path(std::move(path)) {}
  explicit UTxPathLocation(UTxPath path) : m_path(std::move(path)) {}

  // The location without a path, passed where no base location applies.
  static const UTxPathLocation& EmptyPathLoc();

  const UTxPath& Path() const { return m_path; }
  // The document file the location names (its physical path).
  std::wstring DocPath() const { return m_path.PhysicalDocPath(); }
  bool IsEmpty() const { return m_path.Path().empty() && m_sectionType == 0; }

  // sectionType is a UTxProject::EProjectPathSectionType. With fallBack false only that section
  // is searched; with true it is searched first and the usual locations after it.
  void SetSection(std::wstring name, int sectionType, bool fallBack) {
    m_section = std::move(name);
    m_sectionType = sectionType;
    m_fallBack = fallBack;
  }
  bool HasSection() const { return m_sectionType != 0; }
  const std::wstring& SectionName() const { return m_section; }
  int SectionType() const { return m_sectionType; }
  bool SectionFallBack() const { return m_fallBack; }

 private:
  UTxPath m_path;
  std::wstring m_section;
  int m_sectionType = 0;
  bool m_fallBack = false;
};

// A resolver of relative names that the project search asks after its own locations.
class UTxExternalFileResolver {
 public:
  UTxExternalFileResolver() = default;
  virtual ~UTxExternalFileResolver() = default;
  UTxExternalFileResolver(const UTxExternalFileResolver&) = delete;
  UTxExternalFileResolver& operator=(const UTxExternalFileResolver&) = delete;

  // True with the full path and its location type (a UTxProject::ELocationType) when found.
  virtual bool ResolveFile(const std::wstring& relativeName, std::wstring& fullPath, int& locationType) = 0;

  // One resolver at a time: registering replaces the one registered before (S_OK); null clears.
  // Logged to "UTxExternalFileResolver" as "Register" / "Unregister".
  static HRESULT Register(UTxExternalFileResolver* resolver);
  // Clears the registration when it is this resolver; another one stays registered.
  static void Unregister(UTxExternalFileResolver* resolver);
  static UTxExternalFileResolver* Registered();
};
