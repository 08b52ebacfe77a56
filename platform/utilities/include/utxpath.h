// Paths as the utilities hand them to resolvers, locations that name a project section, and the
// process's one external file resolver.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "utxguid.h"

class UTxPathLocation;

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

  // Whether the location's path is of the path type.
  static bool IsKindOf(const UTxPathLocation& location, int pathType);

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

  // How the location names its file: 0 a path of its own; kLibraryRelative a name relative to a
  // library (Library(), or the referencing file's library when it is empty and the location is in
  // the same library as its source), read from the path's resolver-relative start.
  static constexpr int kLibraryRelative = 3;
  int Kind() const { return m_kind; }
  void SetKind(int kind) { m_kind = kind; }
  // A location whose resolvers read the name from the path's resolver-relative start.
  bool IsResolverRelative() const { return m_resolverRelative; }
  void SetResolverRelative(bool relative) { m_resolverRelative = relative; }
  bool IsInSameLibAsSource() const { return m_sameLibAsSource; }
  void SetInSameLibAsSource(bool same) { m_sameLibAsSource = same; }
  const std::wstring& Library() const { return m_library; }
  void SetLibrary(std::wstring library) { m_library = std::move(library); }
  // The whole path as it was given (DocPath drops a representation part).
  const std::wstring& FilePath() const { return m_path.Path(); }
  // The path replaced, its type and resolver-relative start kept at 0.
  void SetPath(const std::wstring& path) { m_path = UTxPath(path, m_path.DocumentType()); }
  // The bytes a reference record kept for its resolvers (empty when none).
  const std::vector<unsigned char>& CustomField() const { return m_customField; }
  void SetCustomField(std::vector<unsigned char> bytes) { m_customField = std::move(bytes); }
  // The id of the file the location was last resolved to; 0 when none.
  uint64_t ResolvedId() const { return m_resolvedId; }
  void SetResolvedId(uint64_t id) { m_resolvedId = id; }
  void ClearResolvedId() { m_resolvedId = 0; }
  // Records that out was resolved from location (referenced from referencing); logged to
  // "UTxPathLocation" as "ResolvedFrom <location's file> -> <out's file>" with " prompted" when
  // the user was asked.
  static void ResolvedFrom(UTxPathLocation& out, const UTxPathLocation& location, const UTxPathLocation& referencing,
                           bool prompted);

 private:
  UTxPath m_path;
  std::wstring m_section;
  int m_sectionType = 0;
  bool m_fallBack = false;
  int m_kind = 0;
  bool m_resolverRelative = false;
  bool m_sameLibAsSource = false;
  std::wstring m_library;
  std::vector<unsigned char> m_customField;
  uint64_t m_resolvedId = 0;
};

// What a reference record tells the resolvers of the file it names.
class UTxResolverData {
 public:
  UTxResolverData() = default;
  UTxResolverData(UTxGUID target, UTxGUID revision, LONG index, bool foreign)
      : m_target(target), m_revision(revision), m_index(index), m_foreign(foreign) {}
  // The identity of the referenced file's database.
  const UTxGUID& TargetDbID() const { return m_target; }
  // Its revision; zero when the reference recorded none.
  const UTxGUID& TargetDbRevID() const { return m_revision; }
  // The reference's index in the referencing file.
  LONG RefdFileID() const { return m_index; }
  // Whether the referenced file is not of the database's own document format.
  bool IsForeignFile() const { return m_foreign; }

 private:
  UTxGUID m_target;
  UTxGUID m_revision;
  LONG m_index = 0;
  bool m_foreign = false;
};

// A resolver of relative names that the project search asks after its own locations, or of the
// references of opened documents.
class UTxExternalFileResolver {
 public:
  // With apiEvents true the resolver joins the resolvers that reference resolution asks
  // (ResolveReference) for as long as it lives.
  explicit UTxExternalFileResolver(bool apiEvents = false);
  virtual ~UTxExternalFileResolver();
  UTxExternalFileResolver(const UTxExternalFileResolver&) = delete;
  UTxExternalFileResolver& operator=(const UTxExternalFileResolver&) = delete;

  // True with the full path and its location type (a UTxProject::ELocationType) when found. The
  // default finds nothing.
  virtual bool ResolveFile(const std::wstring& relativeName, std::wstring& fullPath, int& locationType);
  // A reference's location (referenced from referencing; data may be null), asked before the
  // usual lookup (after false) and, when that found nothing, after it (after true). kResolved when
  // out was set. The default resolves nothing.
  static constexpr int kResolved = 16;
  virtual int Resolve(const UTxPathLocation& location, const UTxPathLocation& referencing, const UTxResolverData* data,
                      bool after, UTxPathLocation& out);

  // Asks the API-event resolvers in the order they were made; the first kResolved answer ends it.
  // Each one asked is logged to "UTxExternalFileResolver" as "Resolve before|after <file>".
  static int ResolveReference(const UTxPathLocation& location, const UTxPathLocation& referencing,
                              const UTxResolverData* data, bool after, UTxPathLocation& out);

  // One resolver at a time: registering replaces the one registered before (S_OK); null clears.
  // Logged to "UTxExternalFileResolver" as "Register" / "Unregister".
  static HRESULT Register(UTxExternalFileResolver* resolver);
  // Clears the registration when it is this resolver; another one stays registered.
  static void Unregister(UTxExternalFileResolver* resolver);
  static UTxExternalFileResolver* Registered();

 private:
  bool m_apiEvents;
};
