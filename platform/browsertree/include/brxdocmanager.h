// A document's browser manager: its entries and its arrangements (tree panes) in order, one of
// them the default, one the path translator (the arrangement searched for objects).
//
// The tree is the document file's "browser" key (read by Load, written by SaveText):
//
//   "browser": {
//     "entries": [{"id": 1, "kind": "entry", "name": "Part1", "addition": "", "number": 0,
//                  "model": null, "children": [2], "visible": true,
//                  "icon": "", "openIcon": "", "stateIcon": "", "secondStateIcon": "",
//                  "adjustors": ["MyAdjustor"]},
//                 {"id": 2, "kind": "client", "name": "Note", "identifier": "{client}:3",
//                  "typeName": "****API created custom entry type****",
//                  "displayStates": [46849], ...},
//                 {"id": 3, "kind": "folder", "name": "Holes", "children": [],
//                  "values": {"folder.description": "Of the flange"}}],
//     "arrangements": [{"internalName": "Model", "visibleName": "Model", "top": 1,
//                       "apiMade": false, "hidden": false}],
//     "default": 0,              (an index into "arrangements")
//     "pathTranslator": 0        (the same; optional)
//   }
//
// Besides "entry" and "client", a kind the libraries above the tree registered
// (RegisterEntryKind): "values" holds those of its entry values the kind names, as strings; no
// other kind has "values".
// "id" is the file's own number of an entry (unique, above 0); "model" a model object id or null;
// "children" the ids of the entry's children, in order. Every key but "id" and "kind" of an entry
// and "internalName" of an arrangement is optional. An entry listed twice, an unknown kind or id,
// a child that would make a cycle, or an arrangement without a top entry refuses the whole key
// and builds nothing. Transient arrangements and entries are never written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "brxabspath.h"
#include "brxarrangement.h"
#include "brxentry.h"
#include "utxresult.h"

class RSeDatabase;

class BRxDocManager {
 public:
  // A manager over the database (null for none) with one default arrangement over a top entry.
  explicit BRxDocManager(RSeDatabase* database = nullptr);
  ~BRxDocManager();
  BRxDocManager(const BRxDocManager&) = delete;
  BRxDocManager& operator=(const BRxDocManager&) = delete;

  RSeDatabase* Database() const { return m_database; }

  // The arrangements in order.
  std::vector<BRxArrangement*> Arrangements() const;
  BRxArrangement* DefaultArrangement() const { return m_default; }
  // Only an arrangement of this manager becomes the default (false otherwise).
  bool DefaultArrangement(BRxArrangement* arrangement);
  BRxArrangement* GetPathTranslator() const { return m_pathTranslator; }

  // Takes an arrangement made over this manager; it goes last.
  BRxArrangement* AddArrangement(std::unique_ptr<BRxArrangement> arrangement);
  // Takes the arrangement out of the manager and hands it back (its caller destroys it); null when
  // it is not one of the manager's. The default and the path translator move to the first one left.
  std::unique_ptr<BRxArrangement> RemoveArrangement(BRxArrangement* arrangement);

  // The path of an arrangement's top entry; E_INVALIDARG for an arrangement not of this manager,
  // E_FAIL for one without top entry.
  UTxResult GetRoot(BRxArrangement* arrangement, BRxAbsPath& path) const;

  // A new entry of this manager's tree (kept until the manager goes or it is destroyed).
  BRxEntry* NewEntry(std::wstring name);
  BRxExternalEntry* NewExternalEntry(std::wstring name, std::wstring identifier);
  // An add-in's entry of the entry type, owned by the database owner (this manager's database):
  // under parent before before (none or not a child: at the end), or loose without a parent; or as
  // the arrangement's top entry. Null when owner, parent or arrangement is not this manager's, or the
  // parent refuses the child.
  QzExternalEntry* NewQzExternalEntry(std::wstring label, std::wstring typeName, BRxEntry* parent,
                                      RSeDatabase* owner, BRxEntry* before, bool flag);
  QzExternalEntry* NewQzExternalEntry(std::wstring label, std::wstring typeName, BRxArrangement* arrangement,
                                      RSeDatabase* owner);
  // A new entry of a kind the sibling libraries define (a BRxEntry over the manager's database,
  // constructed with the database and args), kept as NewEntry's.
  template <class T, class... A>
  T* NewEntryOf(A&&... args) {
    auto entry = std::make_unique<T>(m_database, std::forward<A>(args)...);
    entry->SetManager(this);
    T* made = entry.get();
    m_entries.push_back(std::move(entry));
    return made;
  }
  // Destroys an entry of this manager (it leaves every list first); false for any other.
  bool DestroyEntry(BRxEntry* entry);
  std::vector<BRxEntry*> Entries() const;
  // The database value that holds an entry's transacted child list ("browser.children.<id>"), and
  // the watch that puts such lists back on the entries when a transaction moves them.
  static std::wstring ChildrenKey(const BRxEntry* entry);
  void WatchChildLists();

  // A kind of entry a library above the tree defines, as the "browser" key names it: make gives a
  // new entry of the manager (NewEntryOf) with the name; entries whose meta type derives from meta
  // are written as the kind (the most derived kind registered), with the entry values named in
  // values. Registering a kind name again replaces it. Kinds are process-wide, registered when
  // their library loads.
  struct EntryKind {
    std::string kind;
    const RSeMetaType* meta = nullptr;
    BRxEntry* (*make)(BRxDocManager& manager, const std::wstring& name) = nullptr;
    std::vector<std::wstring> values;
  };
  static void RegisterEntryKind(EntryKind kind);

  // Replaces the tree with the "browser" key's value (JSON text of the object). A value the
  // reader refuses changes nothing: ERROR_BAD_FORMAT or ERROR_FILE_CORRUPT as HRESULTs.
  HRESULT Load(const std::string& text);
  // Whether a Load succeeded (the file's tree is read once, when the document is first bound).
  bool IsLoaded() const { return m_loaded; }
  // The "browser" key's value for the persistent tree.
  std::string SaveText() const;
  // Whether text is a "browser" key the reader takes (the check of a document file's key).
  static HRESULT CheckText(const std::string& text);

 private:
  void Reset();
  void MakeDefaultTree();

  RSeDatabase* m_database;
  ULONG m_databaseLogId = 0;  // the database may go first: its log id tells whether it still lives
  bool m_watching = false;
  std::vector<std::unique_ptr<BRxEntry>> m_entries;
  std::vector<std::unique_ptr<BRxArrangement>> m_arrangements;
  BRxArrangement* m_default = nullptr;
  BRxArrangement* m_pathTranslator = nullptr;
  bool m_loaded = false;
};

// The browser utilities of the user-command library over the tree.
class BRxBrowserUtil {
 public:
  // The name without the entry's additions (a display name that does not end with them as it is).
  static std::wstring RemoveEntryNameAdditions(const BRxEntry* entry, const std::wstring& displayName);
  // The children of a path's last entry, in order, seen in the path's context (option 0: all).
  static std::vector<BRxEntry*> GetBrowserChildren(const BRxAbsPath& path, int option);
  // The paths of those children.
  static std::vector<BRxAbsPath> GetBrowserChildrenPaths_Actual(const BRxAbsPath& path);
};
