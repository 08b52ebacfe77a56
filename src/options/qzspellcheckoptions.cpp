/*
 * Exposes the spell-check options, the collection of custom dictionaries and the single
 * dictionaries as COM objects. The options object reads the preference store and changes it by
 * filling a general-options request, altering one field and sending it. It makes one collection on
 * first use, which keeps a wrapper per dictionary under its lower-cased path and loads newly
 * listed ones before it answers. Words are not cached: each word call reads the dictionary file
 * and a change writes the whole list back. Options, collection and wrappers point back to their
 * owners, so those links must be cut before the owner goes.
 */
#include "qzspellcheckoptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <ifxspellcheckutil.h>
#include <utxfile.h>
#include <utxproject.h>

#include "apiids.h"
#include "apiobject.h"
#include "bstrsafearray.h"
#include "qzdictionaryfile.h"
#include "qzenum.h"
#include "qzitemindex.h"
#include "qzgeneraloptions.h"
#include "qzoptionpattern.h"

using namespace QzOptions;

namespace {

// Stored index to public value; 6 and 7 read alike.
constexpr LONG kDictionaries[] = {0x1CA01, 0x1CA02, 0x1CA03, 0x1CA06, 0x1CA07, 0x1CA08, 0x1CA09,
                                  0x1CA09, 0x1CA0B, 0x1CA0A, 0x1CA0C, 0x1CA0D, 0x1CA0F, 0x1CA0E,
                                  0x1CA11, 0x1CA12, 0x1CA05, 0x1CA10, 0x1CA04};
// Answered, together with E_FAIL, for a stored index past the table's last one, 18. It cannot be
// put back: SpellCheckDictionaryIndex refuses it.
constexpr LONG kUnknownDictionary = 0x1CA13;

// Cache keys and name comparisons must go through this lower-casing, since the cache itself
// matches keys exactly.
std::wstring Lower(const std::wstring& text) { return UTx::MakeLowerString(text); }

// Comes back in its stored letter case; a caller that looks it up in the cache must lower it
// first.
std::wstring ActivePath(FWxPreferences& store) { return store.GetSpellCheckPreferences().GetSpellCheckCustomDictionaryPath(); }

// A readable regular file whose name ends in ".cus" in any letter case (a folder named "x.cus"
// opens on Linux, so the type is tested too).
bool IsCustomDictionaryPath(const std::wstring& path) {
  // The length test comes first because size() - 4 would wrap around for a shorter string. For
  // "a.CUS" the last four characters are ".CUS", which lower to a match.
  if (path.size() < 4 || Lower(path.substr(path.size() - 4)) != L".cus") return false;
  const std::filesystem::path native = UTxFile::NativePath(path);
  // With an error code the test does not throw; a path that cannot be examined simply counts as no
  // regular file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(native, ec)) return false;
  // Opening the file is the test for read permission; the stream closes again on return.
  std::ifstream file(native, std::ios::binary);
  return file.is_open();
}

// Without a store nothing counts as active, so Write then succeeds without telling the checker.
bool IsActiveCustomDictionary(const std::wstring& path) {
  FWxPreferences* store = Store();
  return store && path == ActivePath(*store);
}

void NotifySpellCheckWordsChanged() {
  // Without a checker there is nobody to tell.
  if (IFxSpellCheckUtil* checker = IFxSpellCheckUtil::Get()) checker->OnCustomDictionaryWordsChanged();
}

// A new empty file that did not exist (a link planted at the name counts as existing): S_OK,
// E_INVALIDARG when something is there, E_FAIL when it cannot be made.
HRESULT CreateNewFile(const std::wstring& path) {
#ifdef _WIN32
  // CREATE_NEW tests and creates in one step, so no other process can put a file there in between.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Fetched at once, before another call can replace it.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? E_INVALIDARG : E_FAIL;
  }
  CloseHandle(file);
#else
  // O_EXCL makes test and creation one step. The umask still narrows the 0666 rights, and
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = open(UTxFile::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return errno == EEXIST ? E_INVALIDARG : E_FAIL;
  close(fd);
#endif
  return S_OK;
}

}  // namespace

namespace QzOptions {

// Gives the table position to store for a public value, or -1 for one that has none. The search
// stops at the first match: 0x1CA09 stands at 6 and 7 and gives 6, while 0x1CA0B gives 8.
int SpellCheckDictionaryIndex(LONG value) {
  if (value < 0x1CA01 || value > 0x1CA12) return -1;
  for (size_t i = 0; i < std::size(kDictionaries); ++i)
    if (kDictionaries[i] == value) return static_cast<int>(i);
  return -1;
}

// Decides whether a client's name may become a file name in the dictionary folder. Separators and
// ".." are refused because they could lead out of that folder, so even "a..b" fails. The device
// names are tested on the part before the first dot, lower-cased and without trailing spaces: "CON
// .x" becomes "con" and is refused.
bool IsSafeDictionaryName(const std::wstring& name) {
  if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : name)
    // Control characters: C0, DEL and C1.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || std::wstring_view(L"\\/:<>\"|?*").find(c) != std::wstring_view::npos)
      return false;
  // A device name stays a device with any extension.
  std::wstring stem = Lower(name.substr(0, name.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  // The whole stem must match, so "console" passes.
  for (const wchar_t* device : {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"})
    if (stem == device) return false;
  // Just a four-character stem ending in 1 to 9 is a port name: "com1" and "lpt9" are refused,
  // "com0" and "com10" pass.
  if (stem.size() == 4 && (stem.rfind(L"com", 0) == 0 || stem.rfind(L"lpt", 0) == 0) && stem[3] >= L'1' &&
      stem[3] <= L'9')
    return false;
  return true;
}

// Turns a list of strings into an array the caller owns. The out value is set only on success, and
// an array left behind by a failed HandOut is destroyed here.
HRESULT AnswerStringArray(const std::vector<std::wstring>& list, SAFEARRAY** out) {
  QZ_CHECK_OUT(out);
  SAFEARRAY* array = nullptr;
  const HRESULT hr = BstrSafeArray::HandOut(list, &array);
  if (FAILED(hr)) {
    if (array) SafeArrayDestroy(array);
    return hr;
  }
  *out = array;
  return hr;
}

}  // namespace QzOptions

// One dictionary.

CQzCustomDictionary::CQzCustomDictionary(std::wstring name, std::wstring path, CQzCustomDictionaries* collection)
    : XUnknown(nullptr), m_name(std::move(name)), m_path(std::move(path)), m_collection(collection) {}

HRESULT CQzCustomDictionary::InternalQueryInterface(REFIID riid, void** ppv) {
  // The conversion fixes which base the pointer belongs to, so both interface ids answer with the
  // same dispatch pointer.
  CustomDictionary* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_CustomDictionary, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzCustomDictionary::TypeInfoId() {
  // One cache serves all objects of the class, as the type does not differ between them.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_CustomDictionary, cache);
}

// Keeps the collection alive while clients hold this dictionary, and takes the dictionary out of
// the cache once they let go. A later load then makes a new wrapper for the same path. Without a
// collection there is nothing to hold or to leave.
void CQzCustomDictionary::_DoRef(bool adding) {
  if (!m_collection || !QzIsOwnerRefChange(*this, adding)) return;
  // Taking and releasing references below can lead back into this method; a nested run that cannot
  // enter returns without doing anything.
  QzDoRefInProgress<CQzCustomDictionary> running(this);
  if (!running.Entered()) return;
  if (adding) {
    // Remembers that a reference to the collection was taken, so that it is given back once:
    // below, or by DeleteCustomDictionary.
    m_holding = true;
    m_collection->ExternalAddRef();
    return;
  }
  // The link goes first: the cache's release comes back here and must find nothing to do.
  CQzCustomDictionaries* collection = std::exchange(m_collection, nullptr);
  // The local pointer is still good here because the hold on the collection is released only on
  // the next line, which must therefore stay last.
  collection->RemoveCachedDictionary(this);
  if (std::exchange(m_holding, false)) collection->ExternalRelease();
}

HRESULT CQzCustomDictionary::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzCustomDictionary::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kCustomDictionaryObject;
  return S_OK;
}

// Stores a full word list in this dictionary's file, replacing any failure code by E_FAIL. The
// checker is told after the file is written, so that it does not read the old words.
HRESULT CQzCustomDictionary::Write(std::vector<std::wstring> words) {
  if (FAILED(WriteDictionaryWords(m_path, std::move(words)))) return E_FAIL;
  if (IsActiveCustomDictionary(m_path)) NotifySpellCheckWordsChanged();
  return S_OK;
}

HRESULT CQzCustomDictionary::AddWord(BSTR Word) {
  return ApiBody("CustomDictionary.AddWord", [&]() -> HRESULT {
    // The second test refuses an empty string as well as one that begins with a null character.
    if (!Word || !*Word) return E_INVALIDARG;
    const std::wstring word(Word, SysStringLen(Word));
    // A line end inside would store two words, neither of them this one.
    if (word.find(L'\n') != std::wstring::npos) return E_INVALIDARG;
    std::vector<std::wstring> words;
    if (FAILED(ReadDictionaryWords(m_path, words))) return E_FAIL;
    // The match is exact, so "Word" and "word" are two entries. A word already there is a success
    // and the file is not written.
    if (std::find(words.begin(), words.end(), word) != words.end()) return S_OK;
    words.push_back(word);
    return Write(std::move(words));
  });
}

HRESULT CQzCustomDictionary::RemoveWord(BSTR Word) {
  return ApiBody("CustomDictionary.RemoveWord", [&]() -> HRESULT {
    if (!Word || !*Word) return E_INVALIDARG;
    std::vector<std::wstring> words;
    if (FAILED(ReadDictionaryWords(m_path, words))) return E_FAIL;
    // Finds the first exact match only; if the list holds the word twice, one stays after this
    // call.
    const auto it = std::find(words.begin(), words.end(), std::wstring(Word, SysStringLen(Word)));
    // Removing a word that is not there succeeds and leaves the file alone.
    if (it == words.end()) return S_OK;
    words.erase(it);
    return Write(std::move(words));
  });
}

HRESULT CQzCustomDictionary::ImportWords(BSTR Path) {
  return ApiBody("CustomDictionary.ImportWords", [&]() -> HRESULT {
    if (!Path || !*Path) return E_INVALIDARG;
    // Copied up to the first null character, unlike the words, which are copied at their full
    // length.
    const std::wstring other(Path);
    if (!IsCustomDictionaryPath(other)) return E_INVALIDARG;
    // Both lists are read before anything is written, so a failed read leaves this dictionary's
    // file as it was.
    std::vector<std::wstring> imported;
    if (FAILED(ReadDictionaryWords(other, imported))) return E_FAIL;
    std::vector<std::wstring> own;
    if (FAILED(ReadDictionaryWords(m_path, own))) return E_FAIL;
    // On equal words this dictionary's comes first; both stay.
    std::vector<std::wstring> merged;
    merged.reserve(own.size() + imported.size());
    // std::merge needs both lists already sorted by QzUtf16Less. Own {a, c} and imported {b, c}
    // give {a, b, c, c}.
    std::merge(own.begin(), own.end(), imported.begin(), imported.end(), std::back_inserter(merged), QzUtf16Less());
    return Write(std::move(merged));
  });
}

HRESULT CQzCustomDictionary::get_Words(SAFEARRAY** Result) {
  return ApiBody("CustomDictionary.Words", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    std::vector<std::wstring> words;
    if (FAILED(ReadDictionaryWords(m_path, words))) return E_FAIL;
    // An empty dictionary is a success without an array, so a client must not count on getting
    // one.
    if (words.empty()) return S_OK;
    return AnswerStringArray(words, Result);
  });
}

HRESULT CQzCustomDictionary::get_Name(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  // Name and path were fixed when the wrapper was made, so these two answers need no file access.
  return AnswerString(m_name, Result);
}

HRESULT CQzCustomDictionary::get_Path(BSTR* Result) {
  QZ_CHECK_OUT(Result);
  return AnswerString(m_path, Result);
}

HRESULT CQzCustomDictionary::Delete() {
  return ApiBody("CustomDictionary.Delete", [&]() -> HRESULT {
    // The link is gone once this dictionary was deleted or its collection destroyed; a client may
    // still hold the object then.
    if (!m_collection) return E_FAIL;
    return m_collection->DeleteCustomDictionary(this);
  });
}

// The collection.

CQzCustomDictionaries::CQzCustomDictionaries(CQzSpellCheckOptions* owner) : XUnknown(nullptr), m_owner(owner) {}

// Gives back the cache's references. The entries move to a local first, so a call coming back
// during a release finds an empty cache. Each link is cut before its release, since a wrapper held
// by a client outlives the collection and must not reach it again.
CQzCustomDictionaries::~CQzCustomDictionaries() {
  Cache leaving;
  leaving.swap(m_cache);
  for (auto& entry : leaving) {
    entry.second->DropCollection();
    entry.second->ExternalRelease();
  }
}

HRESULT CQzCustomDictionaries::InternalQueryInterface(REFIID riid, void** ppv) {
  CustomDictionaries* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_CustomDictionaries, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzCustomDictionaries::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_CustomDictionaries, cache);
}

// Adds a wrapper for each listed dictionary not yet in the cache and leaves the existing ones
// alone, so clients keep getting the same object. Entries no longer listed are not removed here.
// False means that memory ran out; wrappers added until then stay.
bool CQzCustomDictionaries::LoadCustomDictionaries() {
  for (const FWxSpellCheckUtil::CustomDictionaryStruct& record : FWxSpellCheckUtil::GetCustomDictionaries()) {
    const std::wstring key = Lower(record.path);
    // Two records whose paths differ only in letter case share a key, and the first one wins.
    if (m_cache.count(key)) continue;
    auto* wrapper = new (std::nothrow) CQzCustomDictionary(record.name, record.path, this);
    if (!wrapper) return false;
    // This reference belongs to the cache and is given back when the entry is removed or the
    // collection destroyed.
    wrapper->ExternalAddRef();
    m_cache.emplace(key, wrapper);
  }
  return true;
}

// The path must already be lower-cased. The pointer returned carries no reference of its own.
CQzCustomDictionary* CQzCustomDictionaries::Find(const std::wstring& lowerPath) const {
  const auto it = m_cache.find(lowerPath);
  return it == m_cache.end() ? nullptr : it->second;
}

void CQzCustomDictionaries::RemoveCachedDictionary(CQzCustomDictionary* dictionary) {
  const auto it = m_cache.find(Lower(dictionary->Path()));
  // A different wrapper may stand under this path by now; its entry is not this dictionary's to
  // remove. A second call for the same wrapper ends here too.
  if (it == m_cache.end() || it->second != dictionary) return;
  // Erased before the release, so that a call coming back finds no entry for an object about to
  // go.
  m_cache.erase(it);
  // Last: the release may take this collection with it.
  dictionary->ExternalRelease();
}

// Deletes the dictionary behind a wrapper, then separates the wrapper from this collection. The
// store or the disk comes first: if that step fails, cache and links are still as they were.
HRESULT CQzCustomDictionaries::DeleteCustomDictionary(CQzCustomDictionary* dictionary) {
  // The last dictionary cannot be deleted: with two in the cache one may go, with one the call
  // fails.
  if (m_cache.size() < 2) return E_FAIL;
  CQzSpellCheckOptions* owner = m_owner.Get();
  // The owner is gone when a client kept the collection longer than the options object.
  QZ_RETURN_IF_NULL(owner, E_FAIL);
  QZ_RETURN_IF_FAILED(owner->RemoveCustomDictionary(dictionary->Path()));
  // It leaves the collection whatever its clients hold, so that a second Delete through any of
  // their references fails rather than reaching a new dictionary of the same path.
  const bool held = dictionary->DropCollection();
  RemoveCachedDictionary(dictionary);
  // Last: the clients' reference may have been all that kept this collection.
  if (held) ExternalRelease();
  return S_OK;
}

// Walks all entries because the cache is keyed by path, not by name. AddFile uses it so that two
// files in different folders do not appear under one name.
bool CQzCustomDictionaries::HasCustomDictionaryNamed(const std::wstring& name) const {
  const std::wstring lower = Lower(name);
  for (const auto& entry : m_cache)
    if (Lower(entry.second->Name()) == lower) return true;
  return false;
}

// Caches a wrapper for a dictionary that was just added and hands it to the client. Two references
// result: the cache's, and the client's from the query. If either step fails, the wrapper is let
// go again.
HRESULT CQzCustomDictionaries::Insert(const std::wstring& key, const FWxSpellCheckUtil::CustomDictionaryStruct& record,
                                      CustomDictionary** out) {
  auto* wrapper = new (std::nothrow) CQzCustomDictionary(record.name, record.path, this);
  QZ_RETURN_IF_NULL(wrapper, E_OUTOFMEMORY);
  wrapper->ExternalAddRef();
  const auto [it, inserted] = m_cache.emplace(key, wrapper);
  // The key belongs to another wrapper. The link is cut before the release, so that this wrapper's
  // end does not touch the collection.
  if (!inserted) {
    wrapper->DropCollection();
    wrapper->ExternalRelease();
    return E_FAIL;
  }
  const HRESULT hr = wrapper->ExternalQueryInterface(IID_CustomDictionary, reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    *out = nullptr;
    // Undone in this order so that the final release finds neither an entry nor a link.
    m_cache.erase(it);
    wrapper->DropCollection();
    wrapper->ExternalRelease();
  }
  return hr;
}

HRESULT CQzCustomDictionaries::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzCustomDictionaries::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kCustomDictionariesObject;
  return S_OK;
}

HRESULT CQzCustomDictionaries::get_Count(LONG* Result) {
  return ApiBody("CustomDictionaries.Count", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    // Loading first lets the count include dictionaries listed since the last call.
    LoadCustomDictionaries();
    *Result = static_cast<LONG>(m_cache.size());
    return S_OK;
  });
}

HRESULT CQzCustomDictionaries::get_Item(VARIANT Index, CustomDictionary** Result) {
  return ApiBody("CustomDictionaries.Item", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    LoadCustomDictionaries();
    QzItemKey key;
    // A position counts in the cache's iteration order, the same order get__NewEnum follows.
    QZ_RETURN_IF_FAILED(QzItemIndex(Index, m_cache.size(), &key));
    CQzCustomDictionary* found = nullptr;
    if (key.byName) {
      // The path first, then the name, both lower-cased.
      const std::wstring lower = Lower(key.name);
      // A path match wins; the loop over the names then does not run at all.
      found = Find(lower);
      for (auto it = m_cache.begin(); !found && it != m_cache.end(); ++it)
        if (Lower(it->second->Name()) == lower) found = it->second;
      QZ_RETURN_IF_NULL(found, E_INVALIDARG);
    } else {
      found = std::next(m_cache.begin(), static_cast<std::ptrdiff_t>(key.position))->second;
      QZ_RETURN_IF_NULL(found, E_FAIL);
    }
    return found->ExternalQueryInterface(IID_CustomDictionary, reinterpret_cast<void**>(Result));
  });
}

HRESULT CQzCustomDictionaries::get__NewEnum(IUnknown** Result) {
  return ApiBody("CustomDictionaries._NewEnum", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    LoadCustomDictionaries();
    std::vector<VARIANT> items;
    items.reserve(m_cache.size());
    HRESULT hr = S_OK;
    for (const auto& entry : m_cache) {
      VARIANT item;
      VariantInit(&item);
      hr = entry.second->ExternalQueryInterface(IID_CustomDictionary, reinterpret_cast<void**>(&item.pdispVal));
      // One failure gives up the whole enumeration rather than handing out a shorter one.
      if (FAILED(hr)) break;
      // The type is set only after the query succeeded, so every item in the list holds a
      // reference that VariantClear can release.
      item.vt = VT_DISPATCH;
      items.push_back(item);
    }
    if (SUCCEEDED(hr)) hr = NewEnumVariant(items, IID_IUnknown, reinterpret_cast<void**>(Result));
    // Runs after success and failure alike, to give back the references gathered above.
    for (VARIANT& item : items) VariantClear(&item);
    return hr;
  });
}

// Creates a new, empty dictionary in the dictionary folder from a plain name. The name is tested
// before it is resolved to a path, and the file is created before the wrapper is cached.
HRESULT CQzCustomDictionaries::Add(BSTR Name, CustomDictionary** Result) {
  return ApiBody("CustomDictionaries.Add", [&]() -> HRESULT {
    if (!Name) return E_INVALIDARG;
    QZ_CHECK_OUT(Result);
    LoadCustomDictionaries();
    // The full length keeps an embedded null character in the name, and IsSafeDictionaryName
    // refuses it as a control character.
    const std::wstring name(Name, SysStringLen(Name));
    if (!IsSafeDictionaryName(name)) return E_INVALIDARG;
    const FWxSpellCheckUtil::CustomDictionaryStruct record = FWxSpellCheckUtil::GetCustomDictionary(name);
    // Only a file directly in the dictionary folder: Delete removes such files.
    if (record.added) return E_INVALIDARG;
    if (record.path.empty()) return E_FAIL;
    const std::wstring key = Lower(record.path);
    // Catches dictionaries already known here; CreateNewFile catches a file that exists without
    // being listed. Both answer E_INVALIDARG.
    if (m_cache.count(key)) return E_INVALIDARG;
    QZ_RETURN_IF_FAILED(CreateNewFile(record.path));
    return Insert(key, record, Result);
  });
}

// Takes an existing file into the list of added dictionaries without copying or moving it. A file
// already known just gives back its wrapper, with no request sent, whereas Add refuses a known
// one.
HRESULT CQzCustomDictionaries::AddFile(BSTR Path, CustomDictionary** Result) {
  return ApiBody("CustomDictionaries.AddFile", [&]() -> HRESULT {
    if (!Path) return E_INVALIDARG;
    QZ_CHECK_OUT(Result);
    LoadCustomDictionaries();
    const std::wstring path(Path, SysStringLen(Path));
    // The null test comes first because a file call would stop at the null: "a.cus", a null and
    // "b.cus" would test the file "a.cus" while the longer text went on.
    if (path.find(L'\0') != std::wstring::npos || !IsCustomDictionaryPath(path)) return E_INVALIDARG;
    const FWxSpellCheckUtil::CustomDictionaryStruct record = FWxSpellCheckUtil::GetCustomDictionary(path);
    // Keyed by the record's full path, so that a reload finds it under the same key.
    const std::wstring key = Lower(record.path);
    if (CQzCustomDictionary* known = Find(key))
      return known->ExternalQueryInterface(IID_CustomDictionary, reinterpret_cast<void**>(Result));
    if (HasCustomDictionaryNamed(record.name)) return E_INVALIDARG;
    CQzSpellCheckOptions* owner = m_owner.Get();
    QZ_RETURN_IF_NULL(owner, E_FAIL);
    // The store is changed before the cache, so a failed request leaves no wrapper for an unlisted
    // file.
    QZ_RETURN_IF_FAILED(owner->AddCustomDictionaryPath(record));
    return Insert(key, record, Result);
  });
}

// The spell-check options.

CQzSpellCheckOptions::CQzSpellCheckOptions(CQzGeneralOptions* owner) : XUnknown(nullptr), m_owner(owner) {}

// A client may still hold the collection, so its link back is cut before the release. Afterwards a
// Delete, or an AddFile of a new file, answers E_FAIL.
CQzSpellCheckOptions::~CQzSpellCheckOptions() {
  if (!m_dictionaries) return;
  m_dictionaries->DropOwner();
  m_dictionaries->ExternalRelease();
  m_dictionaries = nullptr;
}

HRESULT CQzSpellCheckOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  SpellCheckOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_SpellCheckOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzSpellCheckOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_SpellCheckOptions, cache);
}

// Makes the collection on first use and keeps one reference until the destructor. Null means that
// memory ran out, and the next call tries again. The pointer is lent: a client's reference comes
// from a query on it.
CQzCustomDictionaries* CQzSpellCheckOptions::EnsureCustomDictionaries() {
  if (!m_dictionaries) {
    m_dictionaries = new (std::nothrow) CQzCustomDictionaries(this);
    if (m_dictionaries) m_dictionaries->ExternalAddRef();
  }
  return m_dictionaries;
}

HRESULT CQzSpellCheckOptions::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzSpellCheckOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kSpellCheckOptionsObject;
  return S_OK;
}

HRESULT CQzSpellCheckOptions::GetFlag(Flag flag, VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerBool(store->GetSpellCheckPreferences().*flag, value);
}

// Changes one flag through a request. The two member pointers must name the same setting, as the
// first is compared in the store and the second is sent.
HRESULT CQzSpellCheckOptions::PutFlag(Flag flag, RequestFlag field, VARIANT_BOOL value) {
  return ApiBody("SpellCheckOptions", [&]() -> HRESULT {
    const bool on = Truth(value);
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    // An unchanged flag sends nothing.
    if (Equal(store->GetSpellCheckPreferences().*flag, on)) return S_OK;
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      // The fill must come before the change, as filling afterwards could overwrite the new value.
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.*field = on;
      return S_OK;
    });
  });
}

// Defines the get and put of one flag. It works only where the preferences and the request call
// their field by the same name.
#define QZ_SPELL_CHECK_FLAG(Name, field)                                                        \
  HRESULT CQzSpellCheckOptions::get_##Name(VARIANT_BOOL* Result) {                              \
    return GetFlag(&FWxSpellCheckPreferences::field, Result);                                   \
  }                                                                                             \
  HRESULT CQzSpellCheckOptions::put_##Name(VARIANT_BOOL Value) {                                \
    return PutFlag(&FWxSpellCheckPreferences::field, &FWxGeneralOptionsRequest::field, Value);  \
  }
QZ_SPELL_CHECK_FLAG(IgnoreCapitalizedWords, ignoreCapitalizedWords)
QZ_SPELL_CHECK_FLAG(IgnoreWordsWithMixedCase, ignoreWordsWithMixedCase)
QZ_SPELL_CHECK_FLAG(IgnoreUppercaseWords, ignoreUppercaseWords)
QZ_SPELL_CHECK_FLAG(IgnoreWordsWithNumbers, ignoreWordsWithNumbers)
QZ_SPELL_CHECK_FLAG(IgnoreWordsWithPunctuation, ignoreWordsWithPunctuation)
#undef QZ_SPELL_CHECK_FLAG

HRESULT CQzSpellCheckOptions::get_SpellCheckDictionary(SpellCheckDictionaryEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  const uint32_t index = store->GetSpellCheckPreferences().GetSpellCheckDictionary();
  // The index is unsigned, so one test is enough: 0 to 18 are in the table, 19 and up are not. The
  // caller gets a value along with the failure.
  if (index >= std::size(kDictionaries)) {
    *Result = static_cast<SpellCheckDictionaryEnum>(kUnknownDictionary);
    return E_FAIL;
  }
  *Result = static_cast<SpellCheckDictionaryEnum>(kDictionaries[index]);
  return S_OK;
}

HRESULT CQzSpellCheckOptions::put_SpellCheckDictionary(SpellCheckDictionaryEnum Value) {
  return ApiBody("SpellCheckOptions.SpellCheckDictionary", [&]() -> HRESULT {
    const int index = SpellCheckDictionaryIndex(static_cast<LONG>(Value));
    if (index < 0) return E_INVALIDARG;
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    // Compared by index, not by public value: with 7 stored, a put of 0x1CA09 gives 6 and is sent,
    // although the get reads the same before and after.
    if (store->GetSpellCheckPreferences().GetSpellCheckDictionary() == static_cast<uint32_t>(index)) return S_OK;
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.spellCheckDictionary = static_cast<uint32_t>(index);
      return S_OK;
    });
  });
}

HRESULT CQzSpellCheckOptions::get_ActiveCustomDictionary(CustomDictionary** Result) {
  return ApiBody("SpellCheckOptions.ActiveCustomDictionary", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
    CQzCustomDictionaries* dictionaries = EnsureCustomDictionaries();
    QZ_RETURN_IF_NULL(dictionaries, E_OUTOFMEMORY);
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    // The load must precede the search, which looks in the cache only.
    dictionaries->LoadCustomDictionaries();
    CQzCustomDictionary* active = dictionaries->Find(UTx::MakeLowerString(ActivePath(*store)));
    // The active path may belong to no listed dictionary; that is a failure, not an empty success.
    QZ_RETURN_IF_NULL(active, E_FAIL);
    return active->ExternalQueryInterface(IID_CustomDictionary, reinterpret_cast<void**>(Result));
  });
}

HRESULT CQzSpellCheckOptions::put_ActiveCustomDictionary(CustomDictionary* Value) {
  return ApiBody("SpellCheckOptions.ActiveCustomDictionary", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(Value, E_INVALIDARG);
    BSTR path = nullptr;
    // The dictionary is known here only by its interface, so its path is all that is used. The
    // string is copied and freed before the result is tested, which covers the failure path too;
    // SysFreeString accepts null.
    const HRESULT read = Value->get_Path(&path);
    const std::wstring text = path ? std::wstring(path, SysStringLen(path)) : std::wstring();
    SysFreeString(path);
    if (FAILED(read)) return E_FAIL;
    FWxPreferences* store = Store();
    QZ_RETURN_IF_NULL(store, E_FAIL);
    const FWxSpellCheckUtil::CustomDictionaryStruct record = FWxSpellCheckUtil::GetCustomDictionary(text);
    const std::wstring lower = UTx::MakeLowerString(record.path);
    // Both sides are lower-cased, so the same path in other letters counts as already active and
    // sends nothing.
    if (lower == UTx::MakeLowerString(ActivePath(*store))) return S_OK;
    const std::vector<FWxSpellCheckUtil::CustomDictionaryStruct> listed = FWxSpellCheckUtil::GetCustomDictionaries();
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& r) {
      return UTx::MakeLowerString(r.path) == lower;
    });
    // Only a listed dictionary can become the active one.
    if (found == listed.end()) return E_INVALIDARG;
    // An added dictionary is stored by its full path, one from the dictionary folder by its file
    // name alone: the name "user" is stored as "user.cus".
    const std::wstring stored = record.added ? record.path : record.name + L".cus";
    return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
      QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
      r.customDictionary = stored;
      return S_OK;
    });
  });
}

HRESULT CQzSpellCheckOptions::get_CustomDictionaries(CustomDictionaries** Result) {
  QZ_CHECK_OUT(Result);
  CQzCustomDictionaries* dictionaries = EnsureCustomDictionaries();
  QZ_RETURN_IF_NULL(dictionaries, E_OUTOFMEMORY);
  return dictionaries->ExternalQueryInterface(IID_CustomDictionaries, reinterpret_cast<void**>(Result));
}

HRESULT CQzSpellCheckOptions::AddCustomDictionaryPath(const FWxSpellCheckUtil::CustomDictionaryStruct& record) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  // The request takes the complete list, so the current one is copied and extended. Duplicates are
  // not tested here; AddFile looks in the cache before it calls.
  std::vector<std::wstring> list = store->GetSpellCheckPreferences().GetAddedCustomDictionaries();
  list.push_back(record.path);
  return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
    QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
    r.addedCustomDictionaries = list;
    return S_OK;
  });
}

// Removes a dictionary in one of two ways: for one in the dictionary folder the file itself is
// deleted, for an added one just its list entry goes and the file stays on disk.
HRESULT CQzSpellCheckOptions::RemoveCustomDictionary(const std::wstring& path) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  // In any letter case: deleting the active dictionary's file must not happen.
  if (UTx::MakeLowerString(path) == UTx::MakeLowerString(ActivePath(*store))) return E_FAIL;
  const FWxSpellCheckUtil::CustomDictionaryStruct record = FWxSpellCheckUtil::GetCustomDictionary(path);
  if (!record.added) {
    std::error_code ec;
    // Both tests count: remove answers false without an error when the file was not there, and
    // that is a failure here.
    return std::filesystem::remove(UTxFile::NativePath(record.path), ec) && !ec ? S_OK : E_FAIL;
  }
  std::vector<std::wstring> list = store->GetSpellCheckPreferences().GetAddedCustomDictionaries();
  // The list is searched for the exact path, letter case included; without a match nothing is
  // sent.
  const auto it = std::find(list.begin(), list.end(), path);
  if (it == list.end()) return E_FAIL;
  list.erase(it);
  return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) -> HRESULT {
    QZ_RETURN_IF_FAILED(FillGeneralOptionsRequest(r));
    r.addedCustomDictionaries = list;
    return S_OK;
  });
}
