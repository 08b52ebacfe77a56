// The browser entry kinds of the user-command, part-modeling, assembly and read-only folder
// libraries that the API tells apart: table rows of part and assembly tables, the representations
// folder, positional variation overrides, user folders (the user commands' fixed folder, the part's
// feature folder and the read-only folder of the model's own), and the part entry. Made through
// BRxDocManager::NewEntryOf.
#pragma once

#include <string>
#include <utility>

#include "brxentry.h"
#include "brxfolderentry.h"

class FWxSceneDoc;
class RDxUserFolder;

// Part-modeling entries record whether the user renamed them.
class PMxEntryBase : public BRxEntry {
 public:
  using BRxEntry::BRxEntry;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }
  bool IsLabelModified() const { return m_labelModified; }
  void SetLabelModified(bool modified) { m_labelModified = modified; }

 private:
  bool m_labelModified = false;
};

// A row of a table: its flag word (0 for a folder of rows), its id string and its kind.
template <class Base>
class UCxTableEntryOf : public Base {
 public:
  UCxTableEntryOf(RSeDatabase* database, std::wstring name, ULONG flags, std::wstring id, LONG kind)
      : Base(database, std::move(name)), m_flags(flags), m_id(std::move(id)), m_kind(kind) {}
  ULONG Flags() const { return m_flags; }
  const std::wstring& Id() const { return m_id; }
  LONG Kind() const { return m_kind; }

 private:
  ULONG m_flags;
  std::wstring m_id;
  LONG m_kind;
};

class PMxDeselTableEntry : public UCxTableEntryOf<PMxEntryBase> {
 public:
  using UCxTableEntryOf::UCxTableEntryOf;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }
};

class AMxDeselTableEntry : public UCxTableEntryOf<BRxEntry> {
 public:
  using UCxTableEntryOf::UCxTableEntryOf;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }
};

#define QZ_UCX_ENTRY_KIND(Name, Base)                                   \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    static const RSeMetaType s_meta;                                    \
    const RSeMetaType* _GetMeta() const override { return &s_meta; }    \
  };

QZ_UCX_ENTRY_KIND(UCxRepresentationFolderEntry, BRxEntry)
QZ_UCX_ENTRY_KIND(AMxPositionalVariationOverrideEntry, BRxEntry)
#undef QZ_UCX_ENTRY_KIND

// A user folder of the browser: its own name (renameable), a text besides it, the four folder
// properties and where it is shown. All of it is entry values, so the folder requests change it
// as one undoable step; the setters here set it directly.
class UCxUserFolderFixedEntry : public BRxFolderEntryOf<BRxFixedEntry>, public IBRxRenameableEntry {
 public:
  using BRxFolderEntryOf::BRxFolderEntryOf;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }

  BRxEntry* GetRenameableEntry() override { return this; }
  UTxResult RenameEntry(const std::wstring& name) override;

  // The text the folder keeps besides its name (empty when none was given).
  std::wstring GetDescription() const;
  void SetDescription(const std::wstring& text);

  // Shown only in the active edit context, only in the top document; neither: everywhere. Both
  // can be set at once (the file may say so).
  bool IsDisplayInActiveEditContextOnly() const;
  bool IsDisplayInTopDocumentOnly() const;
  void SetDisplayInActiveEditContextOnly(bool only);
  void SetDisplayInTopDocumentOnly(bool only);

  // The folder requests' property numbers: 1 to 4 the folder properties; 5 shown only in the
  // active edit context, 6 only in the top document, 7 everywhere. Setting 5 or 6 clears the other
  // one, 7 clears both (a false value for 7 changes nothing); a false value for 5 or 6 clears only
  // that one. As a change of the database; E_INVALIDARG for any other number.
  UTxResult ChangeProperty(int changedProperty, bool value);
};

// The part document's feature user folder: the entry of a model user folder (its model object),
// with the folder properties. Its name is the entry's, which the design-node rename changes with
// the model folder's.
class PMxUserFolderEntry : public BRxFolderEntryOf<PMxEntryBase> {
 public:
  using BRxFolderEntryOf::BRxFolderEntryOf;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }
  // The model folder the entry shows; null when it shows none or another kind of object.
  const RDxUserFolder* UserFolder() const;
};

// The read-only folder of the model's own folders (Nimrow): a user folder the API does not change.
class CMxDarnholtFolderEntry : public UCxUserFolderFixedEntry {
 public:
  using UCxUserFolderFixedEntry::UCxUserFolderFixedEntry;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }
};

// The entry of a part: its state word (bits the part-modeling library sets; 0 when made) and its
// own document, the part document it stands for (the document of the entry's own database until
// set otherwise).
class PMxPartEntry : public PMxEntryBase {
 public:
  using PMxEntryBase::PMxEntryBase;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }
  ULONG StateWord() const { return m_state; }
  void SetStateWord(ULONG state) { m_state = state; }
  // Null when that document is gone.
  FWxSceneDoc* OwnDocument() const;
  void SetOwnDocument(const FWxSceneDoc* document);

 private:
  ULONG m_state = 0;
  bool m_ownSet = false;
  ULONG m_ownDatabase = 0;  // the own document's database, by log id (it may go first)
};

// Whether an entry is of the kind (or derived from it); false for null.
template <class Kind>
bool UCxIsEntryOf(const BRxEntry* entry) {
  return entry && Kind::s_meta.IsMetaBaseOf(entry->_GetMeta());
}
