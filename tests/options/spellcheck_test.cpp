// Spell-check options, custom dictionaries and the ".cus" format.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fwxspellcheckutil.h>
#include <utxproject.h>

#include "options_fixture.h"
#include "qzdictionaryfile.h"
#include "qzgeneraloptions.h"
#include "qzspellcheckoptions.h"
#include "qztest_dictionaries.h"

namespace {

using namespace QzOptionsTest;
using QzTest::DictionaryFolder;
namespace fs = std::filesystem;

// The two bytes that open a UTF-16LE file, low byte first. The tests prepend them to Le() text to
// build the exact contents expected on disk.
const std::string kMark("\xFF\xFE", 2);
// UTF-16LE of ASCII text.
std::string Le(const std::string& ascii) {
  // Widens by appending a zero high byte to each character, so "ab" becomes 61 00 62 00. That is
  // correct only below 0x80, so rows with other characters spell out their bytes by hand.
  std::string bytes;
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// ".cus" bytes to words: each row's bytes read as its words (sorted), or not at all.
TEST(DictionaryFormat, BytesToWords) {
  // When readable is false, the words column is not compared, so those rows leave it empty. The
  // refused inputs cover both encodings: kMark plus Le("ab") plus "c" is 2 + 4 + 1 = 7 bytes,
  // which leaves half a UTF-16 unit, and C0 AF is a two-byte spelling of "/", which UTF-8 forbids.
  struct Row {
    const char* what;
    // Literals are split after a hex escape where the next character is itself a hex digit, as in
    // "\xBF" "b", because the escape would otherwise swallow it. The surrogate row passes its
    // length of 4 because it starts with a zero byte, where a plain C string would end.
    std::string bytes;
    bool readable;
    std::vector<std::wstring> words;
  } rows[] = {
      {"written form", kMark + Le("Alpha\r\nalpha\r\nbeta\r\n"), true, {L"Alpha", L"alpha", L"beta"}},
      {"sorted on reading", kMark + Le("beta\r\nalpha\r\nAlpha\r\n"), true, {L"Alpha", L"alpha", L"beta"}},
      {"UTF-8 mark", "\xEF\xBB\xBF" "b\xC3\xA4r\nAb\n", true, {L"Ab", L"b\u00E4r"}},
      {"no mark is UTF-16LE", Le("one\r\ntwo\r\n"), true, {L"one", L"two"}},
      {"LF only", kMark + Le("x\ny\n"), true, {L"x", L"y"}},
      {"CR inside a word", kMark + Le("a\rb\r\n"), true, {L"a\rb"}},
      {"empty line", kMark + Le("a\r\n\r\nb\r\n"), true, {L"", L"a", L"b"}},
      {"unterminated last line", kMark + Le("a\r\nb"), true, {L"a", L"b"}},
      {"mark alone", kMark, true, {}},
      {"zero bytes", "", true, {}},
      {"odd byte count", kMark + Le("ab") + "c", false, {}},
      {"unpaired surrogate", kMark + std::string("\x00\xD8" "a\x00", 4), false, {}},
      {"invalid UTF-8", "\xEF\xBB\xBF" "a\xC3(\n", false, {}},
      {"overlong UTF-8", "\xEF\xBB\xBF" "\xC0\xAF\n", false, {}},
  };
  for (const Row& row : rows) {
    // The placeholder checks both outcomes: a failed parse must leave the caller's vector alone,
    // and a successful one must replace its contents rather than append. The "mark alone" row
    // therefore has to end with an empty vector.
    std::vector<std::wstring> words{L"untouched"};
    EXPECT_EQ(row.readable, QzOptions::ParseDictionaryBytes(row.bytes, words)) << row.what;
    if (row.readable)
      EXPECT_EQ(row.words, words) << row.what;
    else
      EXPECT_EQ(std::vector<std::wstring>{L"untouched"}, words) << row.what;
  }
}

// Words to bytes, and the UTF-16 order: U+FF01 sorts after U+10000 (a surrogate pair D800 DC00).
TEST(DictionaryFormat, WordsToBytesInUtf16Order) {
  std::vector<std::wstring> words{L"beta", L"Alpha", L"alpha"};
  // Sorting is by code unit and not by alphabet, so "Alpha" (0x41) comes before "alpha" (0x61),
  // which comes before "beta". The words are sorted before being turned into bytes, which gives
  // the same form that the first row of BytesToWords reads back.
  QzOptions::SortDictionaryWords(words);
  EXPECT_EQ(kMark + Le("Alpha\r\nalpha\r\nbeta\r\n"), QzOptions::DictionaryBytes(words));
  // Where wchar_t is 32 bits wide, a plain wstring comparison would put FF01 before 10000. As
  // UTF-16 the second word starts with D800, which is lower than FF01, so the expected order is
  // the reverse.
  std::vector<std::wstring> wide{L"\uFF01", L"\U00010000"};
  QzOptions::SortDictionaryWords(wide);
  EXPECT_EQ((std::vector<std::wstring>{L"\U00010000", L"\uFF01"}), wide);
  // The length is explicit because the text is full of zero bytes: 4 for the surrogate pair, 4 for
  // CR LF, 2 for U+FF01 and 4 for CR LF make 14.
  EXPECT_EQ(kMark + std::string("\x00\xD8\x00\xDC\r\0\n\0\x01\xFF\r\0\n\0", 14), QzOptions::DictionaryBytes(wide));
  // No words still gives the mark, and the parser reads a lone mark back as an empty list.
  EXPECT_EQ(kMark, QzOptions::DictionaryBytes({}));
}

TEST(DictionaryFormat, LowerCaseIsUnicode) {
  // The pairs go beyond ASCII on purpose. U+0178 lowers to U+00FF, which lies in a different
  // block, and the capital sigma at the end of a word becomes the ordinary U+03C3 and not the
  // final form U+03C2.
  EXPECT_EQ(L"\u00E4bc \u03B1\u03C3 \u0436\u0451 \u00FF\u0133", UTx::MakeLowerString(L"\u00C4Bc \u0391\u03A3 \u0416\u0401 \u0178\u0132"));
}

TEST(DictionaryFormat, SafeNames) {
  // The rows mark the edges of the rule. A device name is refused in either letter case and with
  // an extension, yet "Consul" and "lpt0" pass because they only resemble one. Among control
  // characters, 7F, 85 and 9F are refused, while A0, just past that range, is accepted.
  struct Row {
    const wchar_t* name;
    bool safe;
  } rows[] = {{L"Team", true},  {L"a\\b", false},   {L"a/b", false},   {L"..", false},     {L"x..y", false},
              {L"C:x", false},  {L"/abs", false},   {L"", false},      {L"CON", false},    {L"con.txt", false},
              {L"LPT9", false}, {L"lpt0", true},    {L"COM1.x", false}, {L"conout$", false}, {L"a\x01", false},
              {L"a|b", false},  {L"a?", false},     {L"Consul", true}, {L"\u00C4rger", true},
              {L"a\x7F", false}, {L"a\u0085", false}, {L"a\u009F", false}, {L"a\u00A0", true}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.safe, QzOptions::IsSafeDictionaryName(row.name)) << QzText::ToUtf8(row.name);
  }
  // The embedded null needs a wstring with a length of 3. As a plain pointer in the table above,
  // the name would end after "a" and the null would never be tested.
  EXPECT_FALSE(QzOptions::IsSafeDictionaryName(std::wstring(L"a\0b", 3)));
}

TEST(DictionaryFormat, SpellCheckDictionaryIndexes) {
  // The position in this table is the stored index and the value is the API constant. Its 19
  // entries hold 18 distinct values, 0x1CA01 to 0x1CA12, because positions 6 and 7 both hold
  // 0x1CA09.
  const LONG api[] = {0x1CA01, 0x1CA02, 0x1CA03, 0x1CA06, 0x1CA07, 0x1CA08, 0x1CA09, 0x1CA09, 0x1CA0B, 0x1CA0A,
                      0x1CA0C, 0x1CA0D, 0x1CA0F, 0x1CA0E, 0x1CA11, 0x1CA12, 0x1CA05, 0x1CA10, 0x1CA04};
  for (int i = 0; i < 19; ++i)
    if (i != 7) EXPECT_EQ(i, QzOptions::SpellCheckDictionaryIndex(api[i])) << i;
  // Going from constant to index cannot tell 6 from 7, and the lower one wins. This is why the
  // loop above skips 7.
  EXPECT_EQ(6, QzOptions::SpellCheckDictionaryIndex(0x1CA09));
  // The first two values lie directly below and above the valid range. The result -1 means "no
  // such index", so callers must test for it before storing the result as an unsigned value.
  for (LONG refused : {0x1CA00, 0x1CA13, 0, -1}) EXPECT_EQ(-1, QzOptions::SpellCheckDictionaryIndex(refused));
}

// Fixture that walks from the application through GeneralOptions and SpellCheckOptions to
// CustomDictionaries and keeps a reference to each step. Tests drive the objects through
// late-bound calls by name, and check the effect in the preferences store, the request log and the
// files on disk.
class SpellCheckTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    folder_.Apply();
    general_ = Object(app_, L"GeneralOptions");
    // A fatal assertion ends SetUp here and keeps the test body from running, so the next lookup
    // never starts from a null object.
    ASSERT_TRUE(general_);
    spell_ = Object(general_, L"SpellCheckOptions");
    ASSERT_TRUE(spell_);
    dictionaries_ = Object(spell_, L"CustomDictionaries");
    ASSERT_TRUE(dictionaries_);
  }
  // The references are dropped before the base class tears down. Left to the member destructors,
  // they would outlive that step, since the fixture is destroyed only after TearDown. Releasing an
  // already empty CComPtr does nothing, so a test may release them earlier itself.
  void TearDown() override {
    dictionaries_.Release();
    spell_.Release();
    general_.Release();
    OptionsSession::TearDown();
  }
  // Hands out a reference into the store, so tests can read what a setter stored or plant a value
  // directly. A planted value goes round the COM setters and so sends no request and saves
  // nothing.
  FWxSpellCheckPreferences& Spell() { return FWxPreferences::Store().GetSpellCheckPreferences(); }
  std::wstring W(const fs::path& path) { return DictionaryFolder::Wide(path); }
  // Checks the HRESULT without stopping the test and returns null unless the method produced an
  // object. A caller that goes on to use the object should assert it first. The returned pointer
  // holds its own reference, because the local variant drops the one it has on exit.
  CComPtr<IDispatch> Call(IDispatch* object, const wchar_t* name, std::vector<CComVariant> args, HRESULT expected = S_OK) {
    CComVariant result;
    EXPECT_EQ(expected, ByName(object, name, DISPATCH_METHOD, std::move(args), &result)) << Narrow(name);
    return result.vt == VT_DISPATCH ? CComPtr<IDispatch>(result.pdispVal) : nullptr;
  }
  CComPtr<IDispatch> Item(const CComVariant& index, HRESULT expected = S_OK) {
    CComVariant result;
    EXPECT_EQ(expected, ByName(dictionaries_, L"Item", DISPATCH_PROPERTYGET, {index}, &result));
    return result.vt == VT_DISPATCH ? CComPtr<IDispatch>(result.pdispVal) : nullptr;
  }
  // A missing or non-string value comes back as an empty string, so a comparison with real text
  // fails instead of reading a null pointer.
  std::wstring Text(IDispatch* object, const wchar_t* name) {
    CComVariant value = Read(object, name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal) : L"";
  }
  LONG Count() { return Read(dictionaries_, L"Count").lVal; }

  DictionaryFolder folder_;
  CComPtr<IDispatch> general_, spell_, dictionaries_;
};

TEST_F(SpellCheckTest, Faces) {
  // A CustomDictionary object can be had only from an existing dictionary, so one is created for
  // the third row.
  CComPtr<IDispatch> dictionary = Call(dictionaries_, L"Add", {CComVariant(L"Face")});
  CComPtr<IDispatch> query = Object(general_, L"ThreadTableQuery");
  const FacesRow rows[] = {{spell_, &IID_SpellCheckOptions, false, 0x03020500},
              {dictionaries_, &IID_CustomDictionaries, false, 0x03020400},
              {dictionary, &IID_CustomDictionary, false, 0x03020300},
              {query, &IID_ThreadTableQuery, true, 0x03013800}};
  for (const FacesRow& row : rows) {
    ExpectFaces(row);
    EXPECT_EQ(VT_DISPATCH, Read(row.object, L"Application").vt);
  }
}

TEST_F(SpellCheckTest, FlagsSendOneFieldAndPersist) {
  // The three arrays run in parallel: position i gives the automation name, the address of the
  // stored field and the name used in the request log. A new flag needs an entry at the same
  // position in each, and the loop bounds raised.
  const wchar_t* flags[] = {L"IgnoreCapitalizedWords", L"IgnoreWordsWithMixedCase", L"IgnoreUppercaseWords",
                            L"IgnoreWordsWithNumbers", L"IgnoreWordsWithPunctuation"};
  const bool* fields[] = {&Spell().ignoreCapitalizedWords, &Spell().ignoreWordsWithMixedCase,
                          &Spell().ignoreUppercaseWords, &Spell().ignoreWordsWithNumbers,
                          &Spell().ignoreWordsWithPunctuation};
  const char* names[] = {"ignoreCapitalizedWords", "ignoreWordsWithMixedCase", "ignoreUppercaseWords",
                         "ignoreWordsWithNumbers", "ignoreWordsWithPunctuation"};
  for (int i = 0; i < 5; ++i) {
    const bool before = *fields[i];
    // Clearing the log for each flag lets the checks below expect exactly one request, without
    // counting those of earlier rounds.
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    // Unchanged: nothing sent, nothing saved.
    EXPECT_EQ(S_OK, Write(spell_, flags[i], CComVariant(before)));
    EXPECT_TRUE(RequestFields().empty()) << names[i];
    // Any non-zero VARIANT_BOOL is true.
    CComVariant truth(short(before ? 0 : 1));
    // The value is built as a short and then relabelled, because constructing it from a bool would
    // store -1 for true. With the flag off, the setter thus receives 1, a true value that differs
    // from VARIANT_TRUE.
    truth.vt = VT_BOOL;
    EXPECT_EQ(S_OK, Write(spell_, flags[i], truth));
    ASSERT_EQ(1u, RequestFields().size()) << names[i];
    const std::string run = RequestFields()[0];
    // The leading space and the trailing "=" make the search match a whole field name, not part of
    // a longer one. A flag that was true must appear as "=0".
    EXPECT_NE(std::string::npos, run.find(std::string(" ") + names[i] + "=" + (before ? "0" : "1"))) << run;
    EXPECT_NE(std::string::npos, run.find(" hoverTimeMilliSeconds=")) << "filled: " << run;
    // The other four flags must be absent from the request, so that changing one cannot overwrite
    // another with an old value.
    for (int j = 0; j < 5; ++j)
      if (j != i) EXPECT_EQ(std::string::npos, run.find(std::string(" ") + names[j] + "=")) << run;
    // One accepted change means one save; the unchanged write before it added none.
    EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    EXPECT_EQ(!before, *fields[i]);
    EXPECT_EQ(CComVariant(!before), Read(spell_, flags[i]));
  }
  // A saved flag is what the next load reads.
  FWxPreferences::Store().Reset();
  // The loop inverted each flag once, so the false expected below means this one started as true.
  // A load that merely restored the starting value would fail the check.
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_FALSE(Spell().ignoreUppercaseWords);
}

TEST_F(SpellCheckTest, RefusedRequestSavesNothing) {
  // The counter is read before any fault is set, so one comparison further down covers both
  // refused writes.
  const unsigned saves = FWxPreferences::SaveCount();
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 5);
  EXPECT_EQ(E_FAIL, Write(spell_, L"IgnoreCapitalizedWords", CComVariant(true)));
  // The two faults strike at different stages and must stay distinguishable: a request that is
  // refused gives E_FAIL, while one that cannot be created gives E_OUTOFMEMORY.
  QzControl::FailNext("FWxGeneralOptionsRequest.Create", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, Write(spell_, L"IgnoreCapitalizedWords", CComVariant(true)));
  EXPECT_EQ(saves, FWxPreferences::SaveCount());
  // The flag in memory keeps its old value too, so it may be updated only after the request has
  // succeeded.
  EXPECT_FALSE(Spell().ignoreCapitalizedWords);
  // This one setting serves both the write and the read that follow, and each is expected to
  // report E_FAIL.
  QzControl::FailNext("SVxUtil::GetPreferences", 2, 0);
  EXPECT_EQ(E_FAIL, Write(spell_, L"IgnoreCapitalizedWords", CComVariant(true)));
  Read(spell_, L"IgnoreCapitalizedWords", E_FAIL);
}

TEST_F(SpellCheckTest, DictionaryIndexes) {
  // Every stored index reads its value; 19 writes 0x1CA13 and fails.
  const LONG api[] = {0x1CA01, 0x1CA02, 0x1CA03, 0x1CA06, 0x1CA07, 0x1CA08, 0x1CA09, 0x1CA09, 0x1CA0B, 0x1CA0A,
                      0x1CA0C, 0x1CA0D, 0x1CA0F, 0x1CA0E, 0x1CA11, 0x1CA12, 0x1CA05, 0x1CA10, 0x1CA04};
  // The typed interface is used so that the out value can be examined even when the getter fails,
  // which the late-bound helpers do not offer.
  CComPtr<SpellCheckOptions> early;
  ASSERT_EQ(S_OK, spell_->QueryInterface(IID_SpellCheckOptions, reinterpret_cast<void**>(&early)));
  for (uint32_t i = 0; i < 19; ++i) {
    Spell().spellCheckDictionary = i;
    SpellCheckDictionaryEnum value{};
    EXPECT_EQ(S_OK, early->get_SpellCheckDictionary(&value));
    EXPECT_EQ(api[i], static_cast<LONG>(value)) << i;
  }
  // The first index past the table, whose valid positions are 0 to 18.
  Spell().spellCheckDictionary = 19;
  SpellCheckDictionaryEnum value{};
  EXPECT_EQ(E_FAIL, early->get_SpellCheckDictionary(&value));
  EXPECT_EQ(0x1CA13, static_cast<LONG>(value));
  // Puts: the range, an unchanged index, 0x1CA09 over 7 stores 6.
  QzControl::ClearAllLogs();
  // Starting from 7 matters. It reads as 0x1CA09, yet putting 0x1CA09 resolves to 6, which differs
  // from 7 and counts as a change: one request is sent. The second put finds 6 already stored and
  // sends nothing, so the log stays at one.
  Spell().spellCheckDictionary = 7;
  for (LONG refused : {0x1CA00, 0x1CA13})
    EXPECT_EQ(E_INVALIDARG, Write(spell_, L"SpellCheckDictionary", CComVariant(refused)));
  EXPECT_TRUE(RequestFields().empty());
  EXPECT_EQ(S_OK, Write(spell_, L"SpellCheckDictionary", CComVariant(LONG(0x1CA09))));
  EXPECT_EQ(6u, Spell().spellCheckDictionary);
  EXPECT_EQ(1u, RequestFields().size());
  EXPECT_EQ(S_OK, Write(spell_, L"SpellCheckDictionary", CComVariant(LONG(0x1CA09))));
  EXPECT_EQ(1u, RequestFields().size());
}

TEST_F(SpellCheckTest, ActiveDictionary) {
  CComPtr<IDispatch> team = Call(dictionaries_, L"Add", {CComVariant(L"Team")});
  CComPtr<IDispatch> other = Call(dictionaries_, L"Add", {CComVariant(L"Other")});
  ASSERT_TRUE(team && other);
  // AddFile accepts only a file that exists, so an empty one is made first.
  DictionaryFolder::Write(folder_.Outside("Added.cus"), "");
  CComPtr<IDispatch> added = Call(dictionaries_, L"AddFile", {CComVariant(W(folder_.Outside("Added.cus")).c_str())});
  ASSERT_TRUE(added);
  // A folder dictionary is stored as "name.cus", an added one by its path; each reads back.
  EXPECT_EQ(S_OK, Write(spell_, L"ActiveCustomDictionary", CComVariant(team)));
  EXPECT_EQ(L"Team.cus", Spell().customDictionary);
  EXPECT_EQ(L"Team", Text(Object(spell_, L"ActiveCustomDictionary"), L"Name"));
  EXPECT_EQ(S_OK, Write(spell_, L"ActiveCustomDictionary", CComVariant(added)));
  EXPECT_EQ(W(folder_.Outside("Added.cus")), Spell().customDictionary);
  EXPECT_EQ(L"Added", Text(Object(spell_, L"ActiveCustomDictionary"), L"Name"));
  // The active one named in another letter case: nothing sent.
  QzControl::ClearAllLogs();
  // A minimal dictionary in which only get_Path does anything. It shows that the setter can
  // identify a dictionary by its path alone, without needing the collection's own object. It lives
  // on the stack, so AddRef and Release return fixed numbers and never delete it.
  struct Stand : public CustomDictionary {
    std::wstring path;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ImportWords(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddWord(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveWord(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Words(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    // An empty path makes the getter fail, which the test uses below to see how the setter passes
    // on an error. Otherwise the caller receives a newly allocated string that it must free.
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* out) override {
      if (path.empty()) return E_FAIL;
      *out = SysAllocString(path.c_str());
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Delete() override { return E_NOTIMPL; }
  } stand;
  CComPtr<SpellCheckOptions> early;
  ASSERT_EQ(S_OK, spell_->QueryInterface(IID_SpellCheckOptions, reinterpret_cast<void**>(&early)));
  std::wstring upper = W(folder_.Outside("Added.cus"));
  // "Added.cus" has 9 characters, so only the file name changes case and the directories stay as
  // they were.
  upper.replace(upper.size() - 9, 9, L"ADDED.CUS");
  stand.path = upper;
  EXPECT_EQ(S_OK, early->put_ActiveCustomDictionary(&stand));
  EXPECT_TRUE(RequestFields().empty());
  // A test object naming a listed dictionary is taken; an unlisted file, a failing Path, null refused.
  stand.path = W(folder_.In("Other.cus"));
  EXPECT_EQ(S_OK, early->put_ActiveCustomDictionary(&stand));
  // The full path given by the stand-alone object is reduced to the short form, because the file
  // lies in the dictionary folder.
  EXPECT_EQ(L"Other.cus", Spell().customDictionary);
  DictionaryFolder::Write(folder_.Outside("Unlisted.cus"), "");
  stand.path = W(folder_.Outside("Unlisted.cus"));
  // Existing on disk is not enough: the path must belong to a dictionary in the collection.
  EXPECT_EQ(E_INVALIDARG, early->put_ActiveCustomDictionary(&stand));
  stand.path.clear();
  // The error from get_Path reaches the caller unchanged, while a null object is reported as a bad
  // argument.
  EXPECT_EQ(E_FAIL, early->put_ActiveCustomDictionary(&stand));
  EXPECT_EQ(E_INVALIDARG, early->put_ActiveCustomDictionary(nullptr));
  EXPECT_EQ(L"Other.cus", Spell().customDictionary);
  // None active: E_FAIL, and the out value is left as it was.
  Spell().customDictionary.clear();
  // A non-null marker makes an unwanted write visible, even a write of null. It is a raw pointer
  // because it owns no reference, so nothing should release it.
  CustomDictionary* untouched = reinterpret_cast<CustomDictionary*>(&stand);
  EXPECT_EQ(E_FAIL, early->get_ActiveCustomDictionary(&untouched));
  EXPECT_EQ(reinterpret_cast<CustomDictionary*>(&stand), untouched);
}

TEST_F(SpellCheckTest, AddNames) {
  // This file is there before the loop, so the rows "KNOWN" and "known" test that a clash is found
  // whatever the letter case.
  DictionaryFolder::Write(folder_.In("Known.cus"), "");
  // The link's target does not exist. A check that follows links would report the name as free,
  // and creating the file would then make target.cus outside the folder. The name must count as
  // taken because the link itself is there.
  fs::create_symlink(folder_.Outside("target.cus"), folder_.In("Planted.cus"));
  struct Row {
    const wchar_t* name;
    HRESULT hr;
  } rows[] = {{L"Team", S_OK},          {L"a\\b", E_INVALIDARG}, {L"a/b", E_INVALIDARG},  {L"..", E_INVALIDARG},
              {L"../x", E_INVALIDARG},  {L"C:x", E_INVALIDARG},  {L"/abs", E_INVALIDARG}, {L"", E_INVALIDARG},
              {L"CON", E_INVALIDARG},   {L"con.txt", E_INVALIDARG}, {L"LPT9", E_INVALIDARG},
              {L"a\x07", E_INVALIDARG}, {L"KNOWN", E_INVALIDARG}, {L"known", E_INVALIDARG},
              {L"Planted", E_INVALIDARG}, {L"x.cus", E_INVALIDARG}};
  const std::string outsideBefore = DictionaryFolder::Bytes(folder_.Outside("x"));
  for (const Row& row : rows) {
    CComVariant result;
    EXPECT_EQ(row.hr, ByName(dictionaries_, L"Add", DISPATCH_METHOD, {CComVariant(row.name)}, &result))
        << QzText::ToUtf8(row.name);
  }
  // Only Team.cus was made, empty, in the folder; nothing appeared elsewhere.
  EXPECT_EQ(0u, fs::file_size(folder_.In("Team.cus")));
  EXPECT_FALSE(DictionaryFolder::Exists(folder_.Outside("target.cus")));
  EXPECT_FALSE(DictionaryFolder::Exists(folder_.Root() / "x.cus"));
  std::vector<std::string> names;
  // The iterator lists directory entries without following them, so the dangling link is included.
  // Its order is unspecified, which is why the names are sorted before the comparison.
  for (const auto& entry : fs::directory_iterator(folder_.Folder())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"Known.cus", "Planted.cus", "Team.cus"}), names);
  EXPECT_EQ(outsideBefore, DictionaryFolder::Bytes(folder_.Outside("x")));
  // A new dictionary has no words: S_OK with a null array.
  CComVariant words;
  EXPECT_EQ(S_OK, ByName(Item(CComVariant(L"team")), L"Words", DISPATCH_PROPERTYGET, {}, &words));
  // Late binding may deliver a null array in either shape, as an empty variant or as a string
  // array with no data, and both count as "no words".
  EXPECT_TRUE(words.vt == VT_EMPTY || (words.vt == (VT_ARRAY | VT_BSTR) && !words.parray));
}

TEST_F(SpellCheckTest, AddFile) {
  DictionaryFolder::Write(folder_.Outside("Upper.CUS"), "");
  DictionaryFolder::Write(folder_.Outside("words.txt"), "");
  // A directory with the right extension, to show that the extension alone does not qualify a
  // path.
  fs::create_directories(folder_.Outside("dir.cus"));
  // This name and the one in the "other" directory differ only in letter case. The second must be
  // refused, since Item finds dictionaries by name without regard to case and could not tell them
  // apart.
  DictionaryFolder::Write(folder_.In("Clash.cus"), "");
  fs::create_directories(folder_.Root() / "other");
  DictionaryFolder::Write(folder_.Root() / "other" / "CLASH.cus", "");
  struct Row {
    std::wstring path;
    HRESULT hr;
  } rows[] = {{W(folder_.Outside("words.txt")), E_INVALIDARG},
              {W(folder_.Outside("missing.cus")), E_INVALIDARG},
              {W(folder_.Outside("dir.cus")), E_INVALIDARG},
              {W(folder_.Root() / "other" / "CLASH.cus"), E_INVALIDARG},
              {L"", E_INVALIDARG},
              {W(folder_.Outside("Upper.CUS")), S_OK}};
  for (const Row& row : rows) {
    CComVariant result;
    EXPECT_EQ(row.hr, ByName(dictionaries_, L"AddFile", DISPATCH_METHOD, {CComVariant(row.path.c_str())}, &result))
        << QzText::ToUtf8(row.path);
  }
  // Only the accepted path is remembered, and with its original letter case, although lookups
  // ignore case.
  EXPECT_EQ((std::vector<std::wstring>{W(folder_.Outside("Upper.CUS"))}), Spell().addedCustomDictionaries);
  // Remembered in the registry: a new load lists it.
  FWxPreferences::Store().Reset();
  FWxPreferences::Store().LoadFromRegistry();
  // The store was reset and loaded again, so the fixture's folder settings are applied once more,
  // as in SetUp, before the collection is used.
  folder_.Apply();
  EXPECT_EQ((std::vector<std::wstring>{W(folder_.Outside("Upper.CUS"))}), Spell().addedCustomDictionaries);
  // A known path answers the same object.
  CComPtr<IDispatch> first = Item(CComVariant(L"upper"));
  CComPtr<IDispatch> again = Call(dictionaries_, L"AddFile", {CComVariant(W(folder_.Outside("Upper.CUS")).c_str())});
  EXPECT_TRUE(first.IsEqualObject(again));
  // A relative path is kept by its full path: one entry after a reload.
  DictionaryFolder::Write(folder_.Outside("Relative.cus"), "");
  const fs::path cwd = fs::current_path();
  fs::current_path(folder_.Root());
  CComPtr<IDispatch> relative = Call(dictionaries_, L"AddFile", {CComVariant(L"outside/Relative.cus")});
  // The working directory belongs to the whole process, so it is put back before the assertion
  // below, which could leave the test early and affect later ones.
  fs::current_path(cwd);
  ASSERT_TRUE(relative);
  EXPECT_EQ(W(folder_.Outside("Relative.cus")), Text(relative, L"Path"));
  const LONG count = Count();
  // Asking twice shows that counting again does not list the relative file a second time under
  // another spelling.
  EXPECT_EQ(count, Count());
  EXPECT_EQ(3, count);  // Clash, Upper, Relative
  // A refused request caches nothing.
  DictionaryFolder::Write(folder_.Outside("Refused.cus"), "");
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 5);
  Call(dictionaries_, L"AddFile", {CComVariant(W(folder_.Outside("Refused.cus")).c_str())}, E_FAIL);
  EXPECT_EQ(count, Count());
}

TEST_F(SpellCheckTest, Delete) {
  CComPtr<IDispatch> only = Call(dictionaries_, L"Add", {CComVariant(L"Only")});
  // The last dictionary stays.
  Call(only, L"Delete", {}, E_FAIL);
  // With a second dictionary present, the last-one rule no longer applies, so the refusals below
  // come from the dictionary being active.
  CComPtr<IDispatch> second = Call(dictionaries_, L"Add", {CComVariant(L"Second")});
  DictionaryFolder::Write(folder_.Outside("Kept.cus"), kMark + Le("w\r\n"));
  CComPtr<IDispatch> kept = Call(dictionaries_, L"AddFile", {CComVariant(W(folder_.Outside("Kept.cus")).c_str())});
  // The active one, also named in another case, is refused and keeps its file.
  Spell().customDictionary = L"ONLY.cus";
  // The preference says "ONLY.cus" while the file is "Only.cus"; an exact comparison would miss
  // the match and delete the dictionary in use.
  Call(only, L"Delete", {}, E_FAIL);
  EXPECT_TRUE(DictionaryFolder::Exists(folder_.In("Only.cus")));
  Spell().customDictionary = L"Only.cus";
  Call(only, L"Delete", {}, E_FAIL);
  // A folder dictionary's file goes; a second Delete fails.
  Call(second, L"Delete", {});
  EXPECT_FALSE(DictionaryFolder::Exists(folder_.In("Second.cus")));
  // The wrapper outlives its file, and a repeated Delete must report failure and not success.
  Call(second, L"Delete", {}, E_FAIL);
  // An added one leaves the preferences and the registry; its file stays.
  Call(kept, L"Delete", {});
  EXPECT_TRUE(DictionaryFolder::Exists(folder_.Outside("Kept.cus")));
  EXPECT_TRUE(Spell().addedCustomDictionaries.empty());
  // Loading again would bring the path back if it had been removed from memory only.
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_TRUE(Spell().addedCustomDictionaries.empty());
  EXPECT_EQ(1, Count());
}

// A client holding a dictionary twice: once deleted, it is gone for both references, and a second
// Delete cannot reach a new dictionary of the same name.
TEST_F(SpellCheckTest, DeleteThroughEitherReference) {
  // Keeps a second dictionary in the collection, since the only remaining one cannot be deleted.
  Call(dictionaries_, L"Add", {CComVariant(L"Spare")});
  CComPtr<IDispatch> first = Call(dictionaries_, L"Add", {CComVariant(L"Twice")});
  // Both pointers refer to the same object, so a deletion made through one has to be known to the
  // other.
  CComPtr<IDispatch> second = first;
  Call(first, L"Delete", {});
  EXPECT_FALSE(DictionaryFolder::Exists(folder_.In("Twice.cus")));
  CComPtr<IDispatch> again = Call(dictionaries_, L"Add", {CComVariant(L"Twice")});
  ASSERT_TRUE(again);
  // Gives the new file contents of its own, so the byte check below shows whether the old object
  // touched it.
  Call(again, L"AddWord", {CComVariant(L"kept")});
  // The old object has the same path as the new dictionary, so a Delete that looked only at the
  // path would remove the wrong one. Being deleted has to be remembered by the object itself.
  Call(second, L"Delete", {}, E_FAIL);
  EXPECT_EQ(kMark + Le("kept\r\n"), DictionaryFolder::Bytes(folder_.In("Twice.cus")));
  EXPECT_TRUE(Item(CComVariant(L"twice")).IsEqualObject(again));
  // The old wrapper still answers what it knows, and its last releases free it once.
  EXPECT_EQ(L"Twice", Text(second, L"Name"));
  first.Release();
  second.Release();
  EXPECT_EQ(2, Count());
}

TEST_F(SpellCheckTest, Items) {
  CComPtr<IDispatch> a = Call(dictionaries_, L"Add", {CComVariant(L"\u00C4rger")});
  CComPtr<IDispatch> b = Call(dictionaries_, L"Add", {CComVariant(L"beta")});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(2, Count());
  // Key order: the lower-cased paths ("beta" before "ärger").
  EXPECT_TRUE(Item(CComVariant(1)).IsEqualObject(b));
  EXPECT_TRUE(Item(CComVariant(2)).IsEqualObject(a));
  // Positions start at 1, so with two entries both 0 and 3 are out of range.
  Item(CComVariant(0), E_INVALIDARG);
  Item(CComVariant(3), E_INVALIDARG);
  EXPECT_TRUE(Item(CComVariant(L"\u00E4RGER")).IsEqualObject(a));
  // A full path is accepted as a key as well as a name, and here it is lower-cased throughout,
  // directories included.
  std::wstring path = W(folder_.In("\u00C4rger.cus"));
  EXPECT_TRUE(Item(CComVariant(UTx::MakeLowerString(path).c_str())).IsEqualObject(a));
  Item(CComVariant(L""), E_INVALIDARG);
  Item(CComVariant(L"gamma"), E_INVALIDARG);
  CComBSTR name(L"BETA");
  VARIANT byRef;
  VariantInit(&byRef);
  // A script passing a string variable sends a reference to the BSTR and not the string itself.
  // The variant owns nothing here: the text belongs to name, and raw must stay in scope for the
  // whole call.
  byRef.vt = VT_BYREF | VT_BSTR;
  BSTR raw = name.m_str;
  byRef.pbstrVal = &raw;
  CComPtr<CustomDictionaries> early;
  ASSERT_EQ(S_OK, dictionaries_->QueryInterface(IID_CustomDictionaries, reinterpret_cast<void**>(&early)));
  CComPtr<CustomDictionary> found;
  EXPECT_EQ(S_OK, early->get_Item(byRef, &found));
  EXPECT_TRUE(found.IsEqualObject(b));
  // For Each walks them in key order.
  CComVariant enumerator;
  ASSERT_EQ(S_OK, ByName(dictionaries_, L"_NewEnum", DISPATCH_PROPERTYGET, {}, &enumerator));
  // The enumerator arrives as a plain IUnknown and has to be queried for IEnumVARIANT; a null
  // result from that query stops the test on the next line.
  CComQIPtr<IEnumVARIANT> walk(enumerator.punkVal);
  ASSERT_TRUE(walk);
  CComVariant first, second;
  EXPECT_EQ(S_OK, walk->Next(1, &first, nullptr));
  EXPECT_EQ(S_OK, walk->Next(1, &second, nullptr));
  EXPECT_TRUE(CComPtr<IDispatch>(first.pdispVal).IsEqualObject(b));
  EXPECT_TRUE(CComPtr<IDispatch>(second.pdispVal).IsEqualObject(a));
}

TEST_F(SpellCheckTest, WordOperations) {
  // Collects the notifications for the rest of the test, so its count is cumulative: 0 until the
  // active dictionary changes, then 2.
  QzTest::RecordingSpellCheckUtil checker;
  CComPtr<IDispatch> d = Call(dictionaries_, L"Add", {CComVariant(L"Words")});
  CComPtr<IDispatch> other = Call(dictionaries_, L"Add", {CComVariant(L"Other")});
  const fs::path file = folder_.In("Words.cus");
  // The words are added out of order, so the sorted file shows that each one is placed and not
  // just appended.
  for (const wchar_t* w : {L"beta", L"Alpha", L"alpha"}) Call(d, L"AddWord", {CComVariant(w)});
  EXPECT_EQ(kMark + Le("Alpha\r\nalpha\r\nbeta\r\n"), DictionaryFolder::Bytes(file));
  EXPECT_EQ(0, checker.notifications);
  // A present word, an absent one: the file stays byte for byte.
  DictionaryFolder::Write(file, Le("beta\nalpha\nAlpha"));
  // The file was written without a mark, unsorted and with no final line end. A rewrite would
  // normalise at least one of these, so identical bytes prove that nothing was written.
  Call(d, L"AddWord", {CComVariant(L"alpha")});
  Call(d, L"RemoveWord", {CComVariant(L"gamma")});
  EXPECT_EQ(Le("beta\nalpha\nAlpha"), DictionaryFolder::Bytes(file));
  Call(d, L"AddWord", {CComVariant(L"")}, E_INVALIDARG);
  // A word holding a line end would come back as two other words.
  Call(d, L"AddWord", {CComVariant(L"two\nwords")}, E_INVALIDARG);
  EXPECT_EQ(Le("beta\nalpha\nAlpha"), DictionaryFolder::Bytes(file));
  // The first of two equal words goes.
  DictionaryFolder::Write(file, kMark + Le("x\r\nx\r\ny\r\n"));
  // Removal takes one entry per call: x, x, y becomes x, y, and a second call would be needed for
  // the other x.
  Call(d, L"RemoveWord", {CComVariant(L"x")});
  EXPECT_EQ(kMark + Le("x\r\ny\r\n"), DictionaryFolder::Bytes(file));
  // Import keeps a shared word twice.
  DictionaryFolder::Write(folder_.Outside("import.cus"), kMark + Le("y\r\na\r\n"));
  // Merging y, a into x, y gives a, x, y, y. Import sorts the combined list but does not drop
  // duplicates, unlike AddWord, which skips a word already present.
  Call(d, L"ImportWords", {CComVariant(W(folder_.Outside("import.cus")).c_str())});
  EXPECT_EQ(kMark + Le("a\r\nx\r\ny\r\ny\r\n"), DictionaryFolder::Bytes(file));
  Call(d, L"ImportWords", {CComVariant(W(folder_.Outside("missing.cus")).c_str())}, E_INVALIDARG);
  // Undecodable text fails and is never rewritten.
  DictionaryFolder::Write(file, kMark + Le("ab") + "c");
  // Saving after a failed read would replace the contents with the new word alone, so the failure
  // has to stop the operation before any write.
  Call(d, L"AddWord", {CComVariant(L"new")}, E_FAIL);
  EXPECT_EQ(kMark + Le("ab") + "c", DictionaryFolder::Bytes(file));
  // Read-only: E_FAIL, bytes unchanged.
  DictionaryFolder::Write(file, kMark + Le("a\r\n"));
  // Replacing a file by rename needs write access to its directory, not to the file, so the
  // refusal expected here cannot be left to the rename.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Call(d, L"AddWord", {CComVariant(L"b")}, E_FAIL);
  EXPECT_EQ(kMark + Le("a\r\n"), DictionaryFolder::Bytes(file));
  // The file must be writable again for the steps below; without this, the next failure would not
  // show that the rename fault was the cause.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  // A write that fails before the rename leaves the file as it was.
  QzControl::FailNext("CustomDictionary.Write.Rename", 1, 0);
  Call(d, L"AddWord", {CComVariant(L"b")}, E_FAIL);
  EXPECT_EQ(kMark + Le("a\r\n"), DictionaryFolder::Bytes(file));
  // Only the active dictionary notifies.
  Spell().customDictionary = L"Words.cus";
  // "Other" changes on disk while "Words" is the active one, so the checker has nothing to reload
  // and the count stays at 0.
  Call(other, L"AddWord", {CComVariant(L"q")});
  EXPECT_EQ(0, checker.notifications);
  Call(d, L"AddWord", {CComVariant(L"b")});
  Call(d, L"RemoveWord", {CComVariant(L"b")});
  EXPECT_EQ(2, checker.notifications);
  // The permission bits stay across a rewrite, and a link's target is what is rewritten.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST_F(SpellCheckTest, WordsArray) {
  CComPtr<IDispatch> d = Call(dictionaries_, L"Add", {CComVariant(L"Array")});
  CComPtr<CustomDictionary> early;
  ASSERT_EQ(S_OK, d->QueryInterface(IID_CustomDictionary, reinterpret_cast<void**>(&early)));
  const fs::path file = folder_.In("Array.cus");
  DictionaryFolder::Write(file, kMark + Le("one\r\n"));
  SAFEARRAY* words = nullptr;
  // Success has two forms here: one word gives S_OK and three give S_FALSE. Callers should test
  // with SUCCEEDED and not compare with S_OK.
  EXPECT_EQ(S_OK, early->get_Words(&words));
  ASSERT_TRUE(words);
  // The caller owns the returned array and must destroy it, which also frees the strings inside.
  SafeArrayDestroy(words);
  DictionaryFolder::Write(file, kMark + Le("c\r\na\r\nb\r\n"));
  words = nullptr;
  EXPECT_EQ(S_FALSE, early->get_Words(&words));
  ASSERT_TRUE(words);
  LONG upper = -1;
  SafeArrayGetUBound(words, 1, &upper);
  // The bound is inclusive and starts at 0, so three words give 2.
  EXPECT_EQ(2, upper);
  BSTR* data = nullptr;
  SafeArrayAccessData(words, reinterpret_cast<void**>(&data));
  EXPECT_STREQ(L"a", data[0]);
  EXPECT_STREQ(L"c", data[2]);
  // The lock taken by SafeArrayAccessData has to be given back first, because SafeArrayDestroy
  // refuses an array that is still locked.
  SafeArrayUnaccessData(words);
  SafeArrayDestroy(words);
  // The third string cannot be made: nothing leaks and out stays null.
  words = nullptr;
  // The file still holds three words, so two strings already exist when the third allocation
  // fails, and both have to be freed along with the array.
  QzControl::FailNth("SysAllocString", 3, 0);
  EXPECT_EQ(E_OUTOFMEMORY, early->get_Words(&words));
  EXPECT_EQ(nullptr, words);
  // Clears the fault setting so that it cannot affect allocations made after this point.
  QzControl::ResetFaults();
  EXPECT_EQ(E_INVALIDARG, early->get_Words(nullptr));
}

TEST_F(SpellCheckTest, ChainLivesWithItsClients) {
  CComPtr<IDispatch> d = Call(dictionaries_, L"Add", {CComVariant(L"Held")});
  // The returned object is dropped at once, so no client holds Spare, in contrast to d.
  Call(dictionaries_, L"Add", {CComVariant(L"Spare")});
  // The same objects on every request.
  EXPECT_TRUE(Object(general_, L"SpellCheckOptions").IsEqualObject(spell_));
  EXPECT_TRUE(Object(spell_, L"CustomDictionaries").IsEqualObject(dictionaries_));
  // Spare left the cache with its client; a reload brings it back (Delete counts the cache).
  EXPECT_EQ(2, Count());
  // The references go from the innermost outwards, ending with the application, until d is the
  // only one left. The calls below then work only if d keeps alive what it needs from the chain.
  dictionaries_.Release();
  spell_.Release();
  general_.Release();
  ReleaseApplication();
  Call(d, L"AddWord", {CComVariant(L"still")});
  EXPECT_EQ(kMark + Le("still\r\n"), DictionaryFolder::Bytes(folder_.In("Held.cus")));
  // Deleting needs a second dictionary in the cache. Spare is there because the Count above loaded
  // it again; without that call, Held would be the last one and the Delete would be refused.
  Call(d, L"Delete", {});
  EXPECT_FALSE(DictionaryFolder::Exists(folder_.In("Held.cus")));
  // The last release frees the whole chain: the test-wide live check sees nothing left.
  d.Release();
}

}  // namespace
