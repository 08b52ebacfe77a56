// CQzSpellCheckOptions, the general options' child: the spell checker's five ignore flags, its
// dictionary, the active custom dictionary and the custom dictionaries. CQzCustomDictionaries is
// its collection of CQzCustomDictionary wrappers, cached by lower-cased path. Each object held
// alone keeps the chain above it alive: a wrapper its collection (cached-wrapper form), the
// collection the spell-check options and those the general options (owner form).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fwxdisplayrequests.h>
#include <fwxspellcheckutil.h>

#include "qzutf16order.h"
#include "xdispatch.h"
#include "xkeepalive.h"
#include "xunknown.h"

class CQzGeneralOptions;
class CQzSpellCheckOptions;
class CQzCustomDictionaries;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzCustomDictionary : public XUnknown, public XDispatchT3<CustomDictionary> {
 public:
  CQzCustomDictionary(std::wstring name, std::wstring path, CQzCustomDictionaries* collection);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_CustomDictionary; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  // While cached: the first client reference holds the collection; the last one leaves the cache.
  void _DoRef(bool adding) override;

  const std::wstring& Name() const { return m_name; }
  const std::wstring& Path() const { return m_path; }
  // The collection's end, or Delete: the wrapper no longer belongs to it. True when it held a
  // reference on the collection for its clients, which the caller then gives back.
  bool DropCollection() {
    m_collection = nullptr;
    return std::exchange(m_holding, false);
  }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE ImportWords(BSTR Path) override;
  HRESULT STDMETHODCALLTYPE AddWord(BSTR Word) override;
  HRESULT STDMETHODCALLTYPE RemoveWord(BSTR Word) override;
  // No words: S_OK with a null array; one word S_OK; more S_FALSE.
  HRESULT STDMETHODCALLTYPE get_Words(SAFEARRAY** Result) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE get_Path(BSTR* Result) override;
  // E_FAIL once the wrapper left its collection.
  HRESULT STDMETHODCALLTYPE Delete() override;

 private:
  // The words written, then the spell checker told when this is the active dictionary.
  HRESULT Write(std::vector<std::wstring> words);

  std::wstring m_name;
  std::wstring m_path;
  CQzCustomDictionaries* m_collection;
  bool m_holding = false;
};

class CQzCustomDictionaries : public XUnknown, public XDispatchT3<CustomDictionaries> {
 public:
  explicit CQzCustomDictionaries(CQzSpellCheckOptions* owner);
  ~CQzCustomDictionaries() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_CustomDictionaries; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_owner.DoRef(*this, adding); }

  void DropOwner() { m_owner.Drop(); }

  // A wrapper for every listed dictionary not cached yet; entries the service stopped listing stay.
  // False when an insertion failed.
  bool LoadCustomDictionaries();
  // The cached wrapper of a lower-cased path, or null.
  CQzCustomDictionary* Find(const std::wstring& lowerPath) const;
  // The wrapper's entry leaves the cache and the cache's reference goes.
  void RemoveCachedDictionary(CQzCustomDictionary* dictionary);
  // Fewer than two cached: E_FAIL; else the spell-check options remove it, then the cache does.
  HRESULT DeleteCustomDictionary(CQzCustomDictionary* dictionary);

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, CustomDictionary** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  // A new empty file in the dictionary folder; names that could leave it or reach a device are
  // refused, and an existing file is never taken over.
  HRESULT STDMETHODCALLTYPE Add(BSTR Name, CustomDictionary** Result) override;
  HRESULT STDMETHODCALLTYPE AddFile(BSTR Path, CustomDictionary** Result) override;

 private:
  using Cache = std::map<std::wstring, CQzCustomDictionary*, QzUtf16Less>;
  // A new wrapper of the record under key, with the cache's reference; then queried into out.
  HRESULT Insert(const std::wstring& key, const FWxSpellCheckUtil::CustomDictionaryStruct& record,
                 CustomDictionary** out);
  bool HasCustomDictionaryNamed(const std::wstring& name) const;

  Cache m_cache;
  QzOwnerLink<CQzCustomDictionaries, CQzSpellCheckOptions> m_owner;
};

class CQzSpellCheckOptions : public XUnknown, public XDispatchT3<SpellCheckOptions> {
 public:
  explicit CQzSpellCheckOptions(CQzGeneralOptions* owner);
  ~CQzSpellCheckOptions() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_SpellCheckOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_owner.DoRef(*this, adding); }

  void DropOwner() { m_owner.Drop(); }

  // The record's path appended to the added dictionary files, through a filled general request.
  HRESULT AddCustomDictionaryPath(const FWxSpellCheckUtil::CustomDictionaryStruct& record);
  // Refuses the active dictionary (in any letter case); deletes a folder dictionary's file, or
  // drops an added one from the preferences (its file stays).
  HRESULT RemoveCustomDictionary(const std::wstring& path);

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_IgnoreCapitalizedWords(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_IgnoreCapitalizedWords(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_IgnoreWordsWithMixedCase(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_IgnoreWordsWithMixedCase(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_IgnoreUppercaseWords(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_IgnoreUppercaseWords(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_IgnoreWordsWithNumbers(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_IgnoreWordsWithNumbers(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_IgnoreWordsWithPunctuation(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_IgnoreWordsWithPunctuation(VARIANT_BOOL Value) override;
  // Stored indexes 0 to 18 (6 and 7 both 0x1CA09); another writes 0x1CA13 and gives E_FAIL.
  HRESULT STDMETHODCALLTYPE get_SpellCheckDictionary(SpellCheckDictionaryEnum* Result) override;
  // 0x1CA01 to 0x1CA12; 0x1CA09 stores 6.
  HRESULT STDMETHODCALLTYPE put_SpellCheckDictionary(SpellCheckDictionaryEnum Value) override;
  // The out value is not cleared first.
  HRESULT STDMETHODCALLTYPE get_ActiveCustomDictionary(CustomDictionary** Result) override;
  // Any CustomDictionary implementation, read through its Path; it must be listed.
  HRESULT STDMETHODCALLTYPE put_ActiveCustomDictionary(CustomDictionary* Value) override;
  HRESULT STDMETHODCALLTYPE get_CustomDictionaries(CustomDictionaries** Result) override;

 private:
  using Flag = bool FWxSpellCheckPreferences::*;
  using RequestFlag = std::optional<bool> FWxGeneralOptionsRequest::*;
  static HRESULT GetFlag(Flag flag, VARIANT_BOOL* value);
  static HRESULT PutFlag(Flag flag, RequestFlag field, VARIANT_BOOL value);
  // The collection, made on first need; null without memory.
  CQzCustomDictionaries* EnsureCustomDictionaries();

  QzOwnerLink<CQzSpellCheckOptions, CQzGeneralOptions> m_owner;
  CQzCustomDictionaries* m_dictionaries = nullptr;
};

#pragma GCC diagnostic pop

namespace QzOptions {
// The index SpellCheckDictionary stores for a public value, or -1 outside 0x1CA01..0x1CA12.
int SpellCheckDictionaryIndex(LONG value);
// A dictionary name Add takes: not empty, no "\", "/", ":", "..", control character (C0, DEL, C1) or <>"|?*,
// and no device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$; any case, with or
// without an extension).
bool IsSafeDictionaryName(const std::wstring& name);
// A list handed out as a new array: one entry S_OK, more S_FALSE; a failure frees everything
// and leaves *out null.
HRESULT AnswerStringArray(const std::vector<std::wstring>& list, SAFEARRAY** out);
}  // namespace QzOptions
