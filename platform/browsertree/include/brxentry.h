// A browser entry: a node of a document's browser tree, belonging to that document's database (or
// to none, for an entry not yet placed). An entry shows a model object (or nothing), has parents
// and children, a number, a name with its additions, visibility and four adjustor slots.
//
// Visibility and adjustor precedence hold an entry-wide value plus values per context (the path a
// pane shows the entry under), so a change in one pane's context shows only there.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rseexception.h"
#include "rseref.h"
#include "rsevmeta.h"
#include "utxresult.h"

class BRxAbsPath;
class BRxContext;
class BRxDocManager;
class BRxExternalAdjustor;

class BRxEntry : public RSeVMeta {
 public:
  explicit BRxEntry(RSeDatabase* database = nullptr, std::wstring name = {})
      : RSeVMeta(database), m_name(std::move(name)) {}
  // Leaves its parents' and children's lists.
  ~BRxEntry() override;
  BRxEntry(const BRxEntry&) = delete;
  BRxEntry& operator=(const BRxEntry&) = delete;

  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }

  // The manager whose tree the entry belongs to; null for a loose entry.
  BRxDocManager* Manager() const { return m_manager; }
  void SetManager(BRxDocManager* manager) { m_manager = manager; }

  // A reference to the entry itself, and to the model object it shows (never set: none).
  RSeFatTransactedRefBase SelfRef() const { return RSeFatTransactedRefBase(this); }
  const RSeFatTransactedRefBase& ModelRef() const { return m_model; }
  void SetModelRef(const RSeFatTransactedRefBase& model) { m_model = model; }
  // The model object's id in the document's model, as the file names it; 0 for none.
  ULONG ModelId() const { return m_modelId; }
  void SetModelId(ULONG id) { m_modelId = id; }

  LONG Number() const { return m_number; }
  void SetNumber(LONG number) { m_number = number; }

  // The name: the one set, or the one a later rename gave it.
  const std::wstring& Name() const;
  // Sets the name directly (making and reading the tree): not a change of the document.
  void SetName(std::wstring name) {
    m_name = std::move(name);
    m_renamed = false;
    ++m_nameGeneration;
  }
  // Renames the entry as a change of its database: the open transaction records it, so an abort
  // or undo gives the name before back and a redo the new one. E_FAIL for an entry of no
  // database; the database's refusal as it came.
  UTxResult Rename(const std::wstring& name);
  // What the browser shows after the name (" (Locked)", ":1"); empty for none.
  const std::wstring& NameAddition() const { return m_addition; }
  void SetNameAddition(std::wstring addition) { m_addition = std::move(addition); }
  // The name as a pane shows it: the name followed by its additions.
  std::wstring DisplayName(const BRxContext& context) const;

  const std::vector<BRxEntry*>& Parents() const { return m_parents; }
  // The children in order (the same in every context here).
  const std::vector<BRxEntry*>& Children(const BRxContext& context) const;
  // Adds child before before (flag true) or after it (flag false); with none, or one that is no
  // child, at the end. False for a null child, the entry itself, a child already there or one that
  // would make a cycle.
  bool AddChild(BRxEntry* child, BRxEntry* before, bool flag);
  bool AlreadyChild(const BRxEntry* child) const;
  bool RemoveChild(BRxEntry* child);
  // Replaces the children, in order, as a change of the entry's database: the open transaction
  // records the list, so an abort or undo gives the list before back (and each child its parent),
  // a redo the new one. An entry without a manager or database changes directly. E_INVALIDARG for
  // a null child, the entry itself, a child twice or one that would make a cycle (nothing changed);
  // the database's refusal as it came (fault point "RSeDatabase.SetValue").
  UTxResult ChangeChildren(const std::vector<BRxEntry*>& children);
  // Every path of the manager's arrangements that ends at the entry (none for a loose entry).
  void BuildPaths(std::vector<BRxAbsPath>& paths) const;

  // Visible unless made invisible entry-wide or in the context.
  bool GetVisibility(const BRxContext& context) const;
  // An empty context sets the entry-wide value and drops the per-context ones.
  void SetVisibility(const BRxContext& context, bool visible);
  bool IsDisplayed(const BRxContext& context) const { return GetVisibility(context); }

  // The four adjustor slots, by adjustor name (empty: none; set empty to clear). An entry carries
  // names: what they override comes from the adjustor of that name while there is one.
  enum class Slot { Icon, OpenIcon, StateIcon, SecondStateIcon };
  const std::wstring& GetAdjustor(Slot slot) const { return m_slots[static_cast<int>(slot)]; }
  void SetAdjustor(Slot slot, std::wstring name) { m_slots[static_cast<int>(slot)] = std::move(name); }
  const std::wstring& GetIconAdjustor() const { return GetAdjustor(Slot::Icon); }
  const std::wstring& GetStateIconAdjustor() const { return GetAdjustor(Slot::StateIcon); }
  const std::wstring& GetOpenIconAdjustor() const { return GetAdjustor(Slot::OpenIcon); }
  const std::wstring& GetSecondStateIconAdjustor() const { return GetAdjustor(Slot::SecondStateIcon); }
  // The adjustor of a slot's name; null for none.
  BRxExternalAdjustor* SlotAdjustor(Slot slot) const;
  // A slot takes the adjustor's name (null: none); modified marks the entry for a redraw.
  void SetIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified);
  void SetStateIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified);
  void SetOpenIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified);
  void SetSecondStateIconAdjustor(const BRxExternalAdjustor* adjustor, bool modified);
  // External adjustors by name: false when the name is empty or already there.
  bool AddExternalAdjustor(const std::wstring& name);
  // Attaches the adjustor after the others (a redraw follows); false for none or a name the entry
  // carries already.
  bool AddExternalAdjustor(const BRxExternalAdjustor* adjustor);
  bool GetExternalAdjustor(const std::wstring& name) const;
  bool RemoveExternalAdjustor(const std::wstring& name);
  const std::vector<std::wstring>& ExternalAdjustors() const { return m_external; }

  // The attached adjustors in order, by position (0: past the end). The walk steps over names
  // that no adjustor bears: GetNext and GetPrevious answer the adjustor at the position (null at
  // 0) and move the position on.
  using AdjustorPosition = size_t;
  AdjustorPosition GetFirstAdjustorPosition() const;
  AdjustorPosition GetLastAdjustorPosition() const;
  BRxExternalAdjustor* GetNextAdjustor(AdjustorPosition& position) const;
  BRxExternalAdjustor* GetPreviousAdjustor(AdjustorPosition& position) const;

  // Marks the entry for a redraw (the panes showing it draw it anew); counted for those who wait.
  void SetModified() { ++m_modified; }
  unsigned ModifiedCount() const { return m_modified; }

  // What the entry shows in a context: the icon, open icon, state icon and second state icon
  // indexes (kBRxNoImage: none) and the three tool tips (empty: none). Each comes from the slot
  // adjustor of its kind, else from the last attached adjustor that holds one, else from the
  // entry's own value (what the application gave it).
  ULONG GetIcon(const BRxContext& context) const;
  ULONG GetOpenIcon(const BRxContext& context) const;
  ULONG GetStateIcon(const BRxContext& context) const;
  ULONG GetSecondStateIcon(const BRxContext& context) const;
  std::wstring GetIconTooltip(const BRxContext& context) const;
  std::wstring GetStateIconTooltip(const BRxContext& context) const;
  std::wstring GetSecondStateIconTooltip(const BRxContext& context) const;
  // The entry's own images (kBRxNoImage: none), as the application sets them.
  ULONG OwnImage(Slot slot) const { return m_ownImages[static_cast<int>(slot)]; }
  void SetOwnImage(Slot slot, ULONG index) { m_ownImages[static_cast<int>(slot)] = index; }

  // Named values the entry keeps in its database, so that transactions move them: ChangeEntryValue
  // writes one as a change (the database's refusal as it came), PutEntryValue directly, not as a
  // change (making and reading the tree, a state set for the length of an operation). An entry of
  // no database keeps them itself.
  std::optional<std::wstring> GetEntryValue(const std::wstring& name) const;
  UTxResult ChangeEntryValue(const std::wstring& name, const std::wstring& value);
  void PutEntryValue(const std::wstring& name, const std::wstring& value);
  // A Boolean entry value ("1" true), with its default while it has none.
  bool GetEntryFlag(const std::wstring& name, bool byDefault) const;

  // Adjustor precedence as a 16-bit mask, entry-wide or per context as visibility; setting it in
  // an empty context (a pane's top) changes the entry-wide value and keeps the per-context ones.
  uint16_t GetAdjustorPrecedence(const BRxContext& context) const;
  void SetAdjustorPrecedence(const BRxContext& context, uint16_t mask);

 private:
  using ContextKey = std::vector<ULONG>;
  static ContextKey KeyOf(const BRxContext& context);
  bool IsAncestorOf(const BRxEntry* entry) const;

  // The database value holding the renamed name.
  std::wstring RenameKey() const;
  std::wstring EntryValueKey(const std::wstring& name) const;
  // Sets the children to the list (the children's parent lists follow).
  void ApplyChildren(const std::vector<BRxEntry*>& children);
  friend class BRxDocManager;  // puts a restored child list back

  BRxDocManager* m_manager = nullptr;
  RSeFatTransactedRefBase m_model;
  ULONG m_modelId = 0;
  LONG m_number = 0;
  std::wstring m_name;
  bool m_renamed = false;
  ULONG m_nameGeneration = 0;  // a name set directly starts a new value: renames before it stay behind
  mutable std::wstring m_renamedName;  // what Name() last read of the database value
  std::wstring m_addition;
  std::vector<BRxEntry*> m_parents;
  std::vector<BRxEntry*> m_children;
  std::map<std::wstring, std::wstring> m_localValues;  // the entry values of an entry of no database
  bool m_visible = true;
  std::map<ContextKey, bool> m_contextVisible;
  std::wstring m_slots[4];
  std::vector<std::wstring> m_external;
  unsigned m_modified = 0;
  ULONG m_ownImages[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint16_t m_precedence = 0;
  std::map<ContextKey, uint16_t> m_contextPrecedence;
};

inline RSeDatabase* RSe::DatabaseOf(const BRxEntry* entry) { return entry ? entry->Database() : nullptr; }

// The kind of entry an add-in makes, by name (a process-wide table).
class BRxExternalEntryType {
 public:
  explicit BRxExternalEntryType(std::wstring name);
  // With its two texts, its bitmaps (none: 0) and its two flags.
  BRxExternalEntryType(std::wstring name, std::wstring first, std::wstring second, ULONG_PTR bitmap,
                       ULONG_PTR openBitmap, bool firstFlag, bool secondFlag);
  ~BRxExternalEntryType();
  BRxExternalEntryType(const BRxExternalEntryType&) = delete;
  BRxExternalEntryType& operator=(const BRxExternalEntryType&) = delete;

  const std::wstring& Name() const { return m_name; }
  const std::wstring& FirstText() const { return m_first; }
  const std::wstring& SecondText() const { return m_second; }
  ULONG_PTR Bitmap() const { return m_bitmap; }
  ULONG_PTR OpenBitmap() const { return m_openBitmap; }
  bool FirstFlag() const { return m_firstFlag; }
  bool SecondFlag() const { return m_secondFlag; }
  // The live type of that name; null for none.
  static BRxExternalEntryType* FromName(const std::wstring& name);

 private:
  std::wstring m_name;
  std::wstring m_first;
  std::wstring m_second;
  ULONG_PTR m_bitmap = 0;
  ULONG_PTR m_openBitmap = 0;
  bool m_firstFlag = false;
  bool m_secondFlag = false;
};

// An add-in's entry: its identifier is the client id, a colon and a number.
class BRxExternalEntry : public BRxEntry {
 public:
  using BRxEntry::BRxEntry;

  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }

  const std::wstring& Identifier() const { return m_identifier; }
  void SetIdentifier(std::wstring identifier) { m_identifier = std::move(identifier); }
  const std::wstring& TypeName() const { return m_typeName; }
  void SetTypeName(std::wstring name) { m_typeName = std::move(name); }
  LONG DisplayState() const { return m_displayState; }
  void SetDisplayState(LONG state) { m_displayState = state; }
  // The display states the add-in defined for it.
  const std::vector<LONG>& DisplayStates() const { return m_displayStates; }
  void SetDisplayStates(std::vector<LONG> states) { m_displayStates = std::move(states); }

  // The live external entry of the database with that identifier; null for none.
  static BRxExternalEntry* FromIdentifier(const std::wstring& identifier, RSeDatabase* database);

 private:
  std::wstring m_identifier;
  std::wstring m_typeName;
  LONG m_displayState = 46849;
  std::vector<LONG> m_displayStates;
};

// The browser-objects library's add-in entry: an external entry with a first and a second display
// state (46849, normal, when made). The manager makes it (BRxDocManager::NewQzExternalEntry) under
// a parent or as an arrangement's top.
class QzExternalEntry : public BRxExternalEntry {
 public:
  QzExternalEntry(RSeDatabase* database, std::wstring label, std::wstring typeName)
      : BRxExternalEntry(database, std::move(label)) {
    SetTypeName(std::move(typeName));
  }

  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }

  LONG FirstDisplayState() const { return DisplayState(); }
  void SetFirstDisplayState(LONG state) { SetDisplayState(state); }
  LONG SecondDisplayState() const { return m_secondDisplayState; }
  void SetSecondDisplayState(LONG state) { m_secondDisplayState = state; }

 private:
  LONG m_secondDisplayState = 46849;
};
