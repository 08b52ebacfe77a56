/*
 * Gives the browser's folder and part entries their type records and behaviour. While the library
 * loads, two user folder kinds are registered with the document manager, each with a factory and
 * the list of value names that make up its state. The folder methods then read and write those
 * named values on the entry, so the names here must agree with the registered list. Part entries
 * separately remember which document they stand for.
 */
#include "ucxbrowserentries.h"

#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "svxdocutil.h"

// The second argument is the record of the parent type, so these lines must follow the class
// hierarchy.
const RSeMetaType PMxEntryBase::s_meta("PMxEntryBase", &BRxEntry::s_meta);
const RSeMetaType PMxDeselTableEntry::s_meta("PMxDeselTableEntry", &PMxEntryBase::s_meta);
const RSeMetaType AMxDeselTableEntry::s_meta("AMxDeselTableEntry", &BRxEntry::s_meta);
const RSeMetaType UCxRepresentationFolderEntry::s_meta("UCxRepresentationFolderEntry", &BRxEntry::s_meta);
const RSeMetaType AMxPositionalVariationOverrideEntry::s_meta("AMxPositionalVariationOverrideEntry",
                                                              &BRxEntry::s_meta);
const RSeMetaType UCxUserFolderFixedEntry::s_meta("UCxUserFolderFixedEntry", &BRxFixedEntry::s_meta);
const RSeMetaType PMxUserFolderEntry::s_meta("PMxUserFolderEntry", &PMxEntryBase::s_meta);
const RSeMetaType CMxDarnholtFolderEntry::s_meta("CMxDarnholtFolderEntry", &UCxUserFolderFixedEntry::s_meta);
const RSeMetaType PMxPartEntry::s_meta("PMxPartEntry", &PMxEntryBase::s_meta);

namespace {
const std::wstring kDescription = L"folder.description";
const std::wstring kActiveEditOnly = L"folder.activeEditContextOnly";
const std::wstring kTopDocumentOnly = L"folder.topDocumentOnly";
const wchar_t* Flag(bool value) { return value ? L"1" : L"0"; }

// The user folders are kinds of the document file's "browser" key, with their state.
template <class T>
BRxEntry* MakeEntry(BRxDocManager& manager, const std::wstring& name) {
  return manager.NewEntryOf<T>(name);
}
// Must stay below the name constants and above the registration: objects of one source file are
// initialised in the order they are defined.
const std::vector<std::wstring> kFolderValues = {kDescription, L"folder.1", L"folder.2", L"folder.3", L"folder.4",
                                                 kActiveEditOnly, kTopDocumentOnly};
// The flag exists to run the registration during static initialisation. Both kinds share one list
// of values and differ in name, type record and factory.
const bool g_kindsRegistered = [] {
  BRxDocManager::RegisterEntryKind(
      {"folder", &UCxUserFolderFixedEntry::s_meta, &MakeEntry<UCxUserFolderFixedEntry>, kFolderValues});
  BRxDocManager::RegisterEntryKind(
      {"readOnlyFolder", &CMxDarnholtFolderEntry::s_meta, &MakeEntry<CMxDarnholtFolderEntry>, kFolderValues});
  return true;
}();
}  // namespace

UTxResult UCxUserFolderFixedEntry::RenameEntry(const std::wstring& name) {
  if (name.empty()) return UTxResult(E_INVALIDARG);
  return Rename(name);
}

// A folder that was never given a description reads as an empty text.
std::wstring UCxUserFolderFixedEntry::GetDescription() const { return GetEntryValue(kDescription).value_or(L""); }
void UCxUserFolderFixedEntry::SetDescription(const std::wstring& text) { PutEntryValue(kDescription, text); }

bool UCxUserFolderFixedEntry::IsDisplayInActiveEditContextOnly() const { return GetEntryFlag(kActiveEditOnly, false); }
bool UCxUserFolderFixedEntry::IsDisplayInTopDocumentOnly() const { return GetEntryFlag(kTopDocumentOnly, false); }
// Writes this one flag and leaves the other alone; the either-or rule is kept by ChangeProperty.
void UCxUserFolderFixedEntry::SetDisplayInActiveEditContextOnly(bool only) { PutEntryValue(kActiveEditOnly, Flag(only)); }
void UCxUserFolderFixedEntry::SetDisplayInTopDocumentOnly(bool only) { PutEntryValue(kTopDocumentOnly, Flag(only)); }

// The display context is one choice: showing a folder only in one place ends showing it only in
// the other.
UTxResult UCxUserFolderFixedEntry::ChangeProperty(int changedProperty, bool value) {
  // A flag that already has the value is left alone and counts as success. An absent flag reads as
  // false, so setting it to false records no change.
  auto change = [this](const std::wstring& name, bool flag) {
    return GetEntryFlag(name, false) == flag ? UTxResult::Success() : ChangeEntryValue(name, Flag(flag));
  };
  switch (changedProperty) {
    case 1:
    case 2:
    case 3:
    case 4: return ChangeFolderProperty(changedProperty, value);
    case 5:
    // Turning on 5 while the top-document flag is set writes 1 to the first and then 0 to the
    // second. Turning either off does not touch the other.
    case 6: {
      const std::wstring& own = changedProperty == 5 ? kActiveEditOnly : kTopDocumentOnly;
      const std::wstring& other = changedProperty == 5 ? kTopDocumentOnly : kActiveEditOnly;
      UTxResult result = change(own, value);
      if (result.IsSuccess() && value) result = change(other, false);
      return result;
    }
    // Choosing 7 clears both restrictions. Passing false has nothing to undo, as 7 has no value of
    // its own.
    case 7: {
      if (!value) return UTxResult::Success();
      UTxResult result = change(kActiveEditOnly, false);
      if (result.IsSuccess()) result = change(kTopDocumentOnly, false);
      return result;
    }
    default: return UTxResult(E_INVALIDARG);
  }
}

const RDxUserFolder* PMxUserFolderEntry::UserFolder() const {
  return ModelRef().IRef() ? RDxUserFolder::Cast(ModelRef().GetTarget()) : nullptr;
}

// Until SetOwnDocument is called, this is the document whose database holds the entry. Afterwards
// the database is looked up by its id on each call, so no pointer to it is kept that could outlive
// it.
FWxSceneDoc* PMxPartEntry::OwnDocument() const {
  if (!m_ownSet) return SVxDocUtil::DocumentOf(Database());
  RSeDatabase* database = RSeDatabase::FromLogId(m_ownDatabase);
  return database ? SVxDocUtil::DocumentOf(database) : nullptr;
}

// A null document still counts as set, with id 0, so the entry does not fall back to the document
// that holds it.
void PMxPartEntry::SetOwnDocument(const FWxSceneDoc* document) {
  m_ownSet = true;
  m_ownDatabase = document && document->GetRSeDb() ? document->GetRSeDb()->LogId() : 0;
}
