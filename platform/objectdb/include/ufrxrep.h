// A document representation of the object database: one document's file identity, its loaded
// content (Component) and the API object made for it (its container).
//
// Representations are intrusively counted; each live one counts in "objectdb.reps". The container
// is a borrowed pointer: the API object sets it when made over the representation and clears it
// when it goes.
#pragma once

#include <cstdint>

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

#include "rsedocumentfile.h"
#include "utxpath.h"

class FWxSceneDoc;
class RSeDatabase;
class UFRxRep;
class UFRxDocument;
class UTxVersionInfo;

// The loaded content of a representation (what the sibling libraries call its component).
class RDxComponent {
 public:
  explicit RDxComponent(UFRxRep* rep) : m_rep(rep) {}
  // A part's component is a part of its model (RDxPart, platform/modelobjects).
  virtual ~RDxComponent() = default;
  RDxComponent(const RDxComponent&) = default;
  RDxComponent& operator=(const RDxComponent&) = default;
  UFRxRep* Rep() const { return m_rep; }

 private:
  UFRxRep* m_rep;
};

// A document's view of its representations: the factory and which one was active last.
class UFRxDocument {
 public:
  explicit UFRxDocument(const UFRxRep* rep) : m_rep(rep) {}
  // The master representation (the representation itself when it is no member).
  UFRxRep* LODFactoryRep() const;
  // Null when none was recorded or it is gone.
  UFRxRep* LastActiveLODRep() const;
  void SetLastActiveRepID(ULONG id);
  // Whether the file was last saved by a newer release than the running one (false when it cannot
  // be read).
  static bool IsFutureVersion(const UTxPathLocation& location);

  // The version record of the release that last saved a document file (its major release; the
  // rest of the record as the caller made it). S_OK, or the file's read failure with the record
  // untouched.
  static HRESULT GetLastSavedVersion(const UTxPathLocation& location, UTxVersionInfo& version);

 private:
  const UFRxRep* m_rep;
};

class UFRxRep {
 public:
  // A new representation with one reference and its content loaded. Tests make the types the
  // factory refuses (16, 32768) this way too.
  static UFRxRep* Create(int documentType, std::wstring path = std::wstring());

  // Opens a document file on its own (the database route of an API open): the file is read and
  // checked first, and a damaged file throws UTxException with kUnreadableDocument, another format
  // or version or a contradicting type with kRefusedFormat; then the framework's installed opener
  // makes its scene document. One reference in the result; null when no opener is installed or it
  // opened nothing. *flags gets the open's flags (none are set here). loadOption is passed on
  // unused. Fault point "UFRxRep::Open" throws UTxException with the armed code.
  static UFRxRep* Open(const UTxPathLocation& location, int loadOption, ULONG* flags);
  using Opener = UFRxRep* (*)(const std::wstring& path);
  static void SetOpener(Opener opener);

  // Opens a document file for a container: mode 4 reads the file and every file it references
  // (no scene document). S_OK with one reference in *rep; the file's read failure otherwise.
  static HRESULT OpenForContainer(const UTxPathLocation& location, int mode, UFRxRep** rep);

  UFRxRep(const UFRxRep&) = delete;
  UFRxRep& operator=(const UFRxRep&) = delete;

  ULONG AddRef() { return ++m_refs; }
  ULONG Release();

  // 1 part, 2 assembly, 4 drawing, 8 presentation.
  int DocumentType() const { return m_record.documentType; }
  // Null while the content is not loaded.
  RDxComponent* Component() const { return m_loaded ? const_cast<RDxComponent*>(&m_component) : nullptr; }
  void SetContentLoaded(bool loaded) { m_loaded = loaded; }

  IUnknown* GetContainer() const { return m_container; }
  void SetContainer(IUnknown* container) { m_container = container; }

  // The file it was opened from or saved to; empty for a new document.
  const std::wstring& FilePath() const { return m_path; }
  void SetFilePath(std::wstring path) {
    m_path = std::move(path);
    ++s_generation;
  }
  RSeDocumentRecord& Record() { return m_record; }
  const RSeDocumentRecord& Record() const { return m_record; }
  // The file's last-write time when it was loaded or saved (0 for none).
  ULONGLONG LoadedWriteTime() const { return m_writeTime; }
  void SetLoadedWriteTime(ULONGLONG time) { m_writeTime = time; }

  // The distinct representations referenced directly or through others (each with one reference
  // for the caller), in the order first met.
  void RefdReps(bool direct, bool indirect, bool loadedOnly, std::vector<UFRxRep*>& reps) const;
  const std::vector<UFRxRep*>& DirectReferences() const { return m_references; }
  // Takes over the caller's reference. A representation with a database raises 0x1002 before and
  // 0x1004 after (RSeDbRefChangedEvent), as the removal does.
  void AddReference(UFRxRep* rep);
  // Drops one reference to rep (releasing it unless it closed a loop); false when it has none.
  bool RemoveReference(UFRxRep* rep);
  // A reference that closes a loop (to itself, or to one that references it): listed like the
  // others but not counted; it is dropped when the referenced one goes.
  void AddLoopReference(UFRxRep* rep);

  // Logs "activate <path>" to "objectdb" unless activate-API-events are disabled. An activation
  // that fails (fault point "UFRxRep::Struct_Activate") leaves the representation defunct.
  void Struct_Activate(void* context);
  // Gone for the API: its activation failed, or the scene document made over it was closed.
  bool IsDefunct() const { return m_defunct || (m_hadSceneDoc && !m_sceneDoc); }
  // Switches the activate-API-events off (true) or on; true only when the call changed the switch.
  static bool Struct_DisableActivateAPIEvents(bool disable);
  static bool Struct_ActivateAPIEventsDisabled();
  // Its path inside the document it belongs to; the kind says what the path leads through (2: an
  // assembly's level of detail, 0 for a plain document).
  class RepPath {
   public:
    int Kind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }

   private:
    int m_kind = 0;
  };
  const RepPath& Path() const { return m_repPath; }
  RepPath& Path() { return m_repPath; }
  // Its file as a location, and whether that file exists.
  UTxPathLocation PathLocation() const { return UTxPathLocation(m_path); }
  bool IsOnDisk() const { return !m_path.empty() && FileWriteTime(m_path) != 0; }
  static bool Struct_ResolverPromptsDisabled();
  static void Struct_DisableResolverPrompts(bool disable);
  // Whether the API-event resolvers are left out of reference resolution (off unless switched).
  static bool Struct_ResolverAPIEventsDisabled();
  static void Struct_DisableResolverAPIEvents(bool disable);

  // The last-write time of a file (100 ns units), 0 when it does not exist.
  static ULONGLONG FileWriteTime(const std::wstring& path);

  // The representation table: every live representation in the order it was made (opening order).
  static std::vector<UFRxRep*> Reps();
  // Those whose content is loaded, references of other documents included.
  static std::vector<UFRxRep*> OpenedReps();
  // Those suitable for the API, in opening order (no references added); the argument is unused.
  static std::vector<UFRxRep*> GetRepsForAPI(bool includeHidden);
  // Both in constant time: the list is kept until the table changes.
  static LONG GetRepsForAPICount();
  // 1-based position in GetRepsForAPI; null outside it.
  static UFRxRep* GetRepForAPIByIndex(LONG index);
  // Changes whenever a representation is made or destroyed, or its names, its scene document,
  // its suitability for the API or its model-state link change: lookups built over the table
  // (the API's lists and name index) stay valid while it holds.
  static uint64_t Generation() { return s_generation; }
  // The first representation suitable for the API whose open name (OpenString) equals the name,
  // letter case ignored; null for none (no reference added).
  static UFRxRep* GetRepForAPIByName(const std::wstring& name);
  // The database of the scene document over it; null while no scene document is made over it.
  // A representation read only as another document's reference has its database loaded on
  // demand: loadOption 1 loads it (logged "load database <path>" to "objectdb"), 0 loads nothing.
  RSeDatabase* Database(int loadOption) const;
  // Cleared by the scene document going: a closed document's database is no longer loaded.
  void SetDatabase(RSeDatabase* database) {
    m_database = database;
    m_databaseLoaded = database != nullptr;
  }
  bool IsDatabaseLoaded() const { return m_databaseLoaded; }
  // Read as a reference: the database waits for Database(1).
  void MarkDatabaseNotLoaded() { m_databaseLoaded = false; }

  // Opened on its own (it has a scene document or an API reference), not only as another
  // document's reference.
  bool IsSuitableForAPI() const { return m_sceneDoc || m_apiRefs > 0; }
  ULONG RepID() const { return m_id; }
  // The live representation of that id; null when it is gone (ids are never reused).
  static UFRxRep* FromRepID(ULONG id);
  // Its references that are counted (those that close a loop left out).
  std::vector<UFRxRep*> CountedReferences() const;
  // The name it was opened under (the file path unless set).
  const std::wstring& OpenString() const { return m_openString.empty() ? m_path : m_openString; }
  void SetOpenString(std::wstring name) {
    m_openString = std::move(name);
    ++s_generation;
  }
  // Opened under a named representation (a design view, positional or model state: the open name
  // carries "<name>"); the master is not.
  bool IsAltRep() const { return !UTxPath(OpenString(), UTxPath::kInputName).RepName().empty(); }
  // The open name over the physical file: its file path with the representation named as opened.
  std::wstring OpenPhysicalString() const;
  // The scene document made over it (the scene document sets and clears it); loadOption 0 loads
  // nothing, and nothing is ever loaded here.
  FWxSceneDoc* SceneDoc(int loadOption) const;
  void SetSceneDoc(FWxSceneDoc* document) {
    m_sceneDoc = document;
    m_hadSceneDoc = m_hadSceneDoc || document;
    ++s_generation;
  }
  ULONG ViewRefCount() const { return m_views; }
  void AddViewRef() { ++m_views; }
  void ReleaseViewRef() {
    if (m_views) --m_views;
  }
  // The API keeps the document open while it holds references.
  void AddApiRef() {
    if (m_apiRefs++ == 0) ++s_generation;
  }
  void ReleaseApiRef() {
    if (m_apiRefs && --m_apiRefs == 0) ++s_generation;
  }
  ULONG ApiRefCount() const { return m_apiRefs; }
  bool IsActivated() const { return m_activated; }

  // Model states: a factory representation (the master) with one member per model state opened.
  // The members share the factory's document. Members hold a reference on their factory.
  static UFRxRep* CreateLODMember(UFRxRep* factory, std::wstring modelState);
  bool IsLODMemberRep() const { return m_lodFactory != nullptr; }
  // A factory: a representation that has members.
  bool IsLODFactoryRep() const;
  const std::wstring& ModelStateName() const { return m_modelState; }
  UFRxDocument* Document() const { return const_cast<UFRxDocument*>(&m_document); }
  // The member id the factory recorded (0 for none).
  ULONG RecordedMemberRepID() const { return m_recordedMember; }
  void SetRecordedMemberRepID(ULONG id) { m_recordedMember = id; }

 private:
  RepPath m_repPath;
  friend class UFRxDocument;
  UFRxRep();
  ~UFRxRep();

  static uint64_t s_generation;

  ULONG m_refs = 1;
  RSeDocumentRecord m_record;
  std::wstring m_path;
  bool m_loaded = true;
  mutable bool m_databaseLoaded = true;
  RDxComponent m_component{this};
  IUnknown* m_container = nullptr;
  ULONGLONG m_writeTime = 0;
  std::vector<UFRxRep*> m_references;      // one reference each, except those of a loop
  std::vector<UFRxRep*> m_loopReferences;  // not counted
  ULONG m_id = 0;
  std::wstring m_openString;
  FWxSceneDoc* m_sceneDoc = nullptr;
  RSeDatabase* m_database = nullptr;
  ULONG m_views = 0;
  ULONG m_apiRefs = 0;
  bool m_activated = false;
  bool m_defunct = false;
  bool m_hadSceneDoc = false;
  UFRxRep* m_lodFactory = nullptr;  // referenced
  std::wstring m_modelState;
  ULONG m_recordedMember = 0;
  ULONG m_lastActive = 0;  // on a factory: the last active representation of its document
  UFRxDocument m_document{this};
};
