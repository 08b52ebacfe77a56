// The browser entry kinds of the user-command, part-modeling and assembly libraries that the API
// tells apart: table rows of part and assembly tables, the representations folder, positional
// variation overrides and user folders. Made through BRxDocManager::NewEntryOf; the user folders
// are meta types only here.
#pragma once

#include <string>
#include <utility>

#include "brxentry.h"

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
QZ_UCX_ENTRY_KIND(UCxUserFolderFixedEntry, BRxEntry)
QZ_UCX_ENTRY_KIND(PMxUserFolderEntry, PMxEntryBase)

#undef QZ_UCX_ENTRY_KIND

// Whether an entry is of the kind (or derived from it); false for null.
template <class Kind>
bool UCxIsEntryOf(const BRxEntry* entry) {
  return entry && Kind::s_meta.IsMetaBaseOf(entry->_GetMeta());
}
