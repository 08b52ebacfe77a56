// A document representation of the object database: one document's file identity, its loaded
// content (Component) and the API object made for it (its container).
//
// Representations are intrusively counted; each live one counts in "objectdb.reps". The container
// is a borrowed pointer: the API object sets it when made over the representation and clears it
// when it goes.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

#include "rsedocumentfile.h"
#include "utxpath.h"

class UFRxRep;

// The loaded content of a representation (what the sibling libraries call its component).
class RDxComponent {
 public:
  explicit RDxComponent(UFRxRep* rep) : m_rep(rep) {}
  UFRxRep* Rep() const { return m_rep; }

 private:
  UFRxRep* m_rep;
};

class UFRxRep {
 public:
  // A new representation with one reference and its content loaded. Tests make the types the
  // factory refuses (16, 32768) this way too.
  static UFRxRep* Create(int documentType, std::wstring path = std::wstring());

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
  void SetFilePath(std::wstring path) { m_path = std::move(path); }
  RSeDocumentRecord& Record() { return m_record; }
  const RSeDocumentRecord& Record() const { return m_record; }
  // The file's last-write time when it was loaded or saved (0 for none).
  ULONGLONG LoadedWriteTime() const { return m_writeTime; }
  void SetLoadedWriteTime(ULONGLONG time) { m_writeTime = time; }

  // The distinct representations referenced directly or through others (each with one reference
  // for the caller), in the order first met.
  void RefdReps(bool direct, bool indirect, bool loadedOnly, std::vector<UFRxRep*>& reps) const;
  const std::vector<UFRxRep*>& DirectReferences() const { return m_references; }
  // Takes over the caller's reference.
  void AddReference(UFRxRep* rep);

  // Logs "activate <path>" to "objectdb" unless activate-API-events are disabled.
  void Struct_Activate(void* context);
  // Switches the activate-API-events off (true) or on; true only when the call changed the switch.
  static bool Struct_DisableActivateAPIEvents(bool disable);
  static bool Struct_ResolverPromptsDisabled();
  static void Struct_DisableResolverPrompts(bool disable);

  // The last-write time of a file (100 ns units), 0 when it does not exist.
  static ULONGLONG FileWriteTime(const std::wstring& path);

 private:
  UFRxRep();
  ~UFRxRep();

  ULONG m_refs = 1;
  RSeDocumentRecord m_record;
  std::wstring m_path;
  bool m_loaded = true;
  RDxComponent m_component{this};
  IUnknown* m_container = nullptr;
  ULONGLONG m_writeTime = 0;
  std::vector<UFRxRep*> m_references;  // one reference each
};
