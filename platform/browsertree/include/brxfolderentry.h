// The kinds of entry the browser-tree library defines for the libraries above it: an entry whose
// name is its own (BRxFixedEntry, where other entries may show their model object's), the folder
// entry with its four folder properties (IBRxFolderEntry), and an entry that takes a new name
// (IBRxRenameableEntry).
#pragma once

#include <string>

#include "brxentry.h"
#include "utxresult.h"

class BRxFixedEntry : public BRxEntry {
 public:
  using BRxEntry::BRxEntry;
  static const RSeMetaType s_meta;
  const RSeMetaType* _GetMeta() const override { return &s_meta; }
  // The entry's own name, without additions (a rename shows once its transaction holds it).
  const std::wstring& Name() const { return BRxEntry::Name(); }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// 0 destructor, 1 and 2 the entry that is the folder, then the four properties' getter and setter
// in turn: 3 and 4 property 1, 5 and 6 property 2, 7 and 8 property 3, 9 and 10 property 4. The
// setters set the state directly (not a change of the document): the folder requests change it
// as a transacted change.
class IBRxFolderEntry {
 public:
  virtual ~IBRxFolderEntry() = default;
  virtual BRxEntry* GetFolderEntry() = 0;
  virtual const BRxEntry* GetFolderEntry() const = 0;
  virtual bool GetFolderProperty1() const = 0;
  virtual void SetFolderProperty1(bool value) = 0;
  virtual bool GetFolderProperty2() const = 0;
  virtual void SetFolderProperty2(bool value) = 0;
  virtual bool GetFolderProperty3() const = 0;
  virtual void SetFolderProperty3(bool value) = 0;
  virtual bool GetFolderProperty4() const = 0;
  virtual void SetFolderProperty4(bool value) = 0;

  // Property n (1 to 4) through its slot; false and nothing set for any other n.
  bool GetFolderProperty(int n) const;
  void SetFolderProperty(int n, bool value);
};

// 0 destructor, then:
class IBRxRenameableEntry {
 public:
  virtual ~IBRxRenameableEntry() = default;
  // 1: the entry that takes the name.
  virtual BRxEntry* GetRenameableEntry() = 0;
  // 2: renames the entry as a change of its database (BRxEntry::Rename): E_INVALIDARG for an empty
  // name, the database's refusal as it came.
  virtual UTxResult RenameEntry(const std::wstring& name) = 0;
};

#pragma GCC diagnostic pop

// The folder entry's properties kept as entry values ("folder.<n>", false while unset), for the
// entry kinds of the libraries above that are folders.
template <class Base>
class BRxFolderEntryOf : public Base, public IBRxFolderEntry {
 public:
  using Base::Base;
  BRxEntry* GetFolderEntry() override { return this; }
  const BRxEntry* GetFolderEntry() const override { return this; }
  bool GetFolderProperty1() const override { return Get(1); }
  void SetFolderProperty1(bool value) override { Put(1, value); }
  bool GetFolderProperty2() const override { return Get(2); }
  void SetFolderProperty2(bool value) override { Put(2, value); }
  bool GetFolderProperty3() const override { return Get(3); }
  void SetFolderProperty3(bool value) override { Put(3, value); }
  bool GetFolderProperty4() const override { return Get(4); }
  void SetFolderProperty4(bool value) override { Put(4, value); }
  // Property n (1 to 4) as a change of the database; E_INVALIDARG for any other n.
  UTxResult ChangeFolderProperty(int n, bool value) {
    if (n < 1 || n > 4) return UTxResult(E_INVALIDARG);
    return this->ChangeEntryValue(Key(n), value ? L"1" : L"0");
  }

 private:
  static std::wstring Key(int n) { return L"folder." + std::to_wstring(n); }
  bool Get(int n) const { return this->GetEntryFlag(Key(n), false); }
  void Put(int n, bool value) { this->PutEntryValue(Key(n), value ? L"1" : L"0"); }
};
