// FileOpenOptions late-bound by name: one table per setter shape (flag, enumerated, text), the
// getters' mappings, and design views set in one language and read in another.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fwxpreferences.h>
#include <svxapp.h>
#include <ufrx.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

// The failure that RunRows arms just before the put. Refused makes the framework turn down one
// request, NoMemory makes the creation of one request fail, and NoStore takes the preferences away
// for the whole put.
enum class Fault { None, Refused, NoMemory, NoStore };

// One put against a freshly reset store, with all that may be seen of it afterwards. The tables
// fill the members by position, so a new member has to go into every row as well.
struct SetterRow {
  const char* name;
  // Runs after the store's reset and before the logs are cleared and the saves counted, so what it
  // writes into the fields is never taken for the work of the put. Null leaves the defaults.
  std::function<void(FWxFilePreferences&)> setup;
  const wchar_t* property;
  CComVariant value;
  Fault fault;
  HRESULT result;
  const char* fields;  // the run that wrote ("" for none)
  // True asks for exactly one more save than before the put, false for none. Refused, failed and
  // unchanged puts all have false here.
  bool saved;
  // Read afterwards: a property and what it answers (VT_ERROR: the getter's failure in scode).
  const wchar_t* readProperty;
  CComVariant read;
};

// Marks a row whose read must fail. RunRows sees VT_ERROR, hands the scode to Read as the expected
// result and compares no value, so Failure(E_FAIL) means "the getter answers E_FAIL".
CComVariant Failure(HRESULT hr) {
  CComVariant v;
  v.vt = VT_ERROR;
  v.scode = hr;
  return v;
}

class FileOpenOptionsTest : public OptionsSession {
 protected:
  // The base set-up comes first because app_ is used right after it. A failed ASSERT_TRUE here
  // keeps the test body from running with a null object.
  void SetUp() override {
    OptionsSession::SetUp();
    open_ = Object(Object(app_, L"FileOptions"), L"FileOpenOptions");
    ASSERT_TRUE(open_);
  }
  // The object is let go before the session ends. The language is cleared here too, since a failed
  // ASSERT in the design view test can leave German set, and later tests in the same process would
  // then read the English texts wrongly.
  void TearDown() override {
    open_.Release();
    QzControl::ClearSetting("UTxUtil.LanguageShort");
    OptionsSession::TearDown();
  }

  // Takes each row through the same steps: reset, set-up, fault, put, then the request, the save
  // count and the read back. An ASSERT leaves this function, so the rows after a row with a wrong
  // number of runs are not tried.
  void RunRows(const std::vector<SetterRow>& rows) {
    for (const SetterRow& row : rows) {
      SCOPED_TRACE(row.name);
      // Keeps the rows independent. The second EnumeratedSetters row, for instance, expects a
      // write of the same -1 that the first row stored, which works only if the first row's value
      // is gone.
      FWxPreferences::Store().Reset();
      if (row.setup) row.setup(File());
      switch (row.fault) {
        case Fault::Refused:
          QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
          break;
        case Fault::NoMemory:
          QzControl::FailNext("FWxFileOptionsRequest.Create", 1, 0);
          break;
        case Fault::NoStore:
          // The high count keeps the store away however often the put asks for it. The other two
          // faults need to hit only one call.
          QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
          break;
        case Fault::None:
          break;
      }
      // Must stand after the set-up and before the put, so that RequestFields shows only what this
      // put wrote.
      QzControl::ClearAllLogs();
      const unsigned saves = FWxPreferences::SaveCount();
      EXPECT_EQ(row.result, Write(open_, row.property, row.value));
      // Has to come before the read back: the store fault would otherwise fail the getter as well.
      // It also drops a fault that the put never reached, which would hit the next row.
      QzControl::ResetFaults();
      const std::vector<std::string> runs = RequestFields();
      // A row with "skipOpenWarnings=1" expects the single entry "FWxFileOptionsRequest
      // skipOpenWarnings=1". One run with one field shows that the put touched nothing else. Empty
      // fields demand that no run wrote, which also holds for a refused request.
      if (*row.fields) {
        ASSERT_EQ(1u, runs.size());
        EXPECT_EQ(std::string("FWxFileOptionsRequest ") + row.fields, runs[0]);
      } else {
        EXPECT_TRUE(runs.empty());
      }
      EXPECT_EQ(row.saved ? saves + 1 : saves, FWxPreferences::SaveCount());
      if (row.readProperty) {
        const bool fails = row.read.vt == VT_ERROR;
        // Read is told which result to expect, so it checks the failing getters by itself. For the
        // others the whole variant is compared, type included: a flag must come back as a boolean
        // and not as a number.
        const CComVariant value = Read(open_, row.readProperty, fails ? row.read.scode : S_OK);
        if (!fails) EXPECT_EQ(row.read, value) << "read " << Narrow(row.readProperty);
      }
    }
  }

  CComPtr<IDispatch> open_;
};

const CComVariant kOn(true);
const CComVariant kOff(false);
// The exact text stored for 0xE005, as the first TextSetters row shows. The texts are matched
// letter by letter, so any other spelling would be an unknown view.
const std::wstring kLastActive = L"Last Active";
// Puts the view straight into the field without a put, which leaves no request and no save behind.
void LastActive(FWxFilePreferences& f) { f.assemblyDesignViewName = kLastActive; }

// AssemblyOpenFlag works in steps: it compares with the stored flag first, then looks at the
// design view. With "Last Active" stored, putting false over false is S_OK, while putting true is
// E_FAIL. AssemblyOpenFlag2 writes the same field and skips the second step. The 7 given to
// PartOpenFlag shows that any nonzero number arrives as true and is stored as 1.
TEST_F(FileOpenOptionsTest, FlagSetters) {
  RunRows({
      {"AssemblyOpenFlag refused while a design view is chosen", LastActive, L"AssemblyOpenFlag", kOn, Fault::None,
       E_FAIL, "", false, L"AssemblyOpenFlag", kOff},
      {"AssemblyOpenFlag unchanged: the equality test comes first", LastActive, L"AssemblyOpenFlag", kOff, Fault::None,
       S_OK, "", false, nullptr, {}},
      {"AssemblyOpenFlag2 changes the same flag without the condition", LastActive, L"AssemblyOpenFlag2", kOn,
       Fault::None, S_OK, "assemblyOpenFlag=1", true, L"AssemblyOpenFlag", kOn},
      {"AssemblyOpenFlag without a design view", nullptr, L"AssemblyOpenFlag", kOn, Fault::None, S_OK,
       "assemblyOpenFlag=1", true, L"AssemblyOpenFlag2", kOn},
      {"AssemblyOpenFlag: an unmappable design view is the getter's E_FAIL",
       [](FWxFilePreferences& f) { f.assemblyDesignViewName = L"Exploded"; }, L"AssemblyOpenFlag", kOn, Fault::None,
       E_FAIL, "", false, nullptr, {}},
      {"SkipOpenWarnings", nullptr, L"SkipOpenWarnings", kOn, Fault::None, S_OK, "skipOpenWarnings=1", true,
       L"SkipOpenWarnings", kOn},
      {"PartOpenFlag", nullptr, L"PartOpenFlag", CComVariant(LONG(7)), Fault::None, S_OK, "partOpenFlag1=1", true,
       L"PartOpenFlag", kOn},
      {"PartOpenFlag2", [](FWxFilePreferences& f) { f.partOpenFlag2 = true; }, L"PartOpenFlag2", kOff, Fault::None,
       S_OK, "partOpenFlag2=0", true, L"PartOpenFlag2", kOff},
      {"DrawingOpenFlag", nullptr, L"DrawingOpenFlag", kOn, Fault::None, S_OK, "drawingOpenFlag=1", true,
       L"DrawingOpenFlag", kOn},
      {"a refused request", nullptr, L"DrawingOpenFlag", kOn, Fault::Refused, E_FAIL, "", false, L"DrawingOpenFlag",
       kOff},
      {"no memory", nullptr, L"SkipOpenWarnings", kOn, Fault::NoMemory, E_OUTOFMEMORY, "", false, L"SkipOpenWarnings",
       kOff},
      {"no store", nullptr, L"PartOpenFlag", kOn, Fault::NoStore, E_FAIL, "", false, nullptr, {}},
  });
}

// DefaultRepresentation and OpenRepresentation1 share one stored id but speak in different values:
// -1 reads as 0xDB09 through the first and as 0x1CD04 through the second. Each takes only its own
// values, so 0x1CD04 put into DefaultRepresentation is E_INVALIDARG. The setter maps the stored id
// too, which is why an unknown id such as 5 fails even a put of a good value.
TEST_F(FileOpenOptionsTest, EnumeratedSetters) {
  RunRows({
      {"DefaultRepresentation 0xDB09 writes -1", nullptr, L"DefaultRepresentation", CComVariant(LONG(0xDB09)), Fault::None,
       S_OK, "defaultRepresentationId=-1", true, L"OpenRepresentation1", CComVariant(LONG(0x1CD04))},
      {"OpenRepresentation1 0x1CD04 writes -1 into the same field", nullptr, L"OpenRepresentation1",
       CComVariant(LONG(0x1CD04)), Fault::None, S_OK, "defaultRepresentationId=-1", true, L"DefaultRepresentation",
       CComVariant(LONG(0xDB09))},
      {"OpenRepresentation2", nullptr, L"OpenRepresentation2", CComVariant(LONG(0x1CD04)), Fault::None, S_OK,
       "secondRepresentationId=-1", true, L"OpenRepresentation2", CComVariant(LONG(0x1CD04))},
      {"DefaultRepresentation back to 0xDB01", [](FWxFilePreferences&) { UFRx::SetDefaultRepID(-1); },
       L"DefaultRepresentation", CComVariant(LONG(0xDB01)), Fault::None, S_OK, "defaultRepresentationId=2", true,
       L"DefaultRepresentation", CComVariant(LONG(0xDB01))},
      {"unchanged", nullptr, L"DefaultRepresentation", CComVariant(LONG(0xDB01)), Fault::None, S_OK, "", false, nullptr, {}},
      {"a value outside the table", nullptr, L"DefaultRepresentation", CComVariant(LONG(0x1CD04)), Fault::None,
       E_INVALIDARG, "", false, L"DefaultRepresentation", CComVariant(LONG(0xDB01))},
      {"the request is made before the value is checked", nullptr, L"OpenRepresentation2", CComVariant(LONG(0xDB09)),
       Fault::NoMemory, E_OUTOFMEMORY, "", false, nullptr, {}},
      {"an unmappable stored id blocks the setter", [](FWxFilePreferences& f) { f.secondRepresentationId = 5; },
       L"OpenRepresentation2", CComVariant(LONG(0x1CD01)), Fault::None, E_FAIL, "", false, L"OpenRepresentation2",
       Failure(E_FAIL)},
      {"an unmappable database id", [](FWxFilePreferences&) { UFRx::SetDefaultRepID(0); }, L"DefaultRepresentation",
       CComVariant(LONG(0xDB09)), Fault::None, E_FAIL, "", false, L"DefaultRepresentation", Failure(E_FAIL)},
      {"a refused request", nullptr, L"OpenRepresentation1", CComVariant(LONG(0x1CD04)), Fault::Refused, E_FAIL, "", false,
       L"OpenRepresentation1", CComVariant(LONG(0x1CD01))},
  });
}

// The views are stored as text: 0xE001 as "Master", 0xE005 as "Last Active", 0xE006 as
// "Associative" and 0xE007 as the empty text. Both assembly properties use one field; the part has
// its own and does not take 0xE005. The 0xE007 row starts from "Last Active" because the empty
// text is the default, and an unchanged value writes nothing.
TEST_F(FileOpenOptionsTest, TextSetters) {
  RunRows({
      {"AssemblyDesignView 0xE005", nullptr, L"AssemblyDesignView", CComVariant(LONG(0xE005)), Fault::None, S_OK,
       "assemblyDesignViewName=Last Active", true, L"AssemblyDesignView2", CComVariant(LONG(0xE005))},
      {"AssemblyDesignView2 0xE006", nullptr, L"AssemblyDesignView2", CComVariant(LONG(0xE006)), Fault::None, S_OK,
       "assemblyDesignViewName=Associative", true, L"AssemblyDesignView", CComVariant(LONG(0xE006))},
      {"AssemblyDesignView 0xE001", nullptr, L"AssemblyDesignView", CComVariant(LONG(0xE001)), Fault::None, S_OK,
       "assemblyDesignViewName=Master", true, L"AssemblyDesignView", CComVariant(LONG(0xE001))},
      {"AssemblyDesignView 0xE007 stores the empty text", LastActive, L"AssemblyDesignView", CComVariant(LONG(0xE007)),
       Fault::None, S_OK, "assemblyDesignViewName=", true, L"AssemblyDesignView", CComVariant(LONG(0xE007))},
      {"unchanged", LastActive, L"AssemblyDesignView2", CComVariant(LONG(0xE005)), Fault::None, S_OK, "", false, nullptr, {}},
      {"AssemblyDesignView 0xE002", nullptr, L"AssemblyDesignView", CComVariant(LONG(0xE002)), Fault::None, E_INVALIDARG,
       "", false, L"AssemblyDesignView", CComVariant(LONG(0xE007))},
      {"PartDesignView 0xE001", nullptr, L"PartDesignView", CComVariant(LONG(0xE001)), Fault::None, S_OK,
       "defaultDesignViewName=Master", true, L"PartDesignView", CComVariant(LONG(0xE001))},
      {"PartDesignView 0xE005 is not a part's", nullptr, L"PartDesignView", CComVariant(LONG(0xE005)), Fault::None,
       E_INVALIDARG, "", false, L"PartDesignView", CComVariant(LONG(0xE007))},
      {"PartDesignView 0xE005 makes the request first", nullptr, L"PartDesignView", CComVariant(LONG(0xE005)),
       Fault::NoMemory, E_OUTOFMEMORY, "", false, nullptr, {}},
      {"a stored text of no known view blocks get and put",
       [](FWxFilePreferences& f) { f.defaultDesignViewName = L"Front"; }, L"PartDesignView", CComVariant(LONG(0xE007)),
       Fault::None, E_FAIL, "", false, L"PartDesignView", Failure(E_FAIL)},
      {"case counts", [](FWxFilePreferences& f) { f.assemblyDesignViewName = L"master"; }, L"AssemblyDesignView",
       CComVariant(LONG(0xE007)), Fault::None, E_FAIL, "", false, L"AssemblyDesignView", Failure(E_FAIL)},
      {"a refused request", nullptr, L"AssemblyDesignView", CComVariant(LONG(0xE005)), Fault::Refused, E_FAIL, "", false,
       L"AssemblyDesignView", CComVariant(LONG(0xE007))},
      {"no store", nullptr, L"AssemblyDesignView", CComVariant(LONG(0xE005)), Fault::NoStore, E_FAIL, "", false, nullptr,
       {}},
  });
}

// Looks past the COM object at the preferences themselves: the fields in the store, and for the
// flag the saved value as well.
TEST_F(FileOpenOptionsTest, TheOpenCodeReadsWhatThePutsStored) {
  ASSERT_EQ(S_OK, Write(open_, L"PartDesignView", CComVariant(LONG(0xE001))));
  ASSERT_EQ(S_OK, Write(open_, L"SkipOpenWarnings", kOn));
  EXPECT_EQ(L"Master", FWxPreferences::GetFilePreferences()->defaultDesignViewName);
  EXPECT_TRUE(FWxPreferences::GetFilePreferences()->skipOpenWarnings);
  EXPECT_EQ(1, SavedDword(L"SkipOpenWarnings"));
}

// The stored text is compared with the texts of the current language. "Last Active" set in English
// is therefore an unknown view in German, and both get and put fail until the language is back.
TEST_F(FileOpenOptionsTest, DesignViewsKeepTheLanguageTheyWereSetIn) {
  // Each property with its value that has a text, and the value that another put tries.
  struct Row {
    const wchar_t* property;
    LONG value;
    LONG other;
  } rows[] = {{L"AssemblyDesignView", 0xE005, 0xE001},
              {L"AssemblyDesignView2", 0xE006, 0xE005},
              {L"PartDesignView", 0xE001, 0xE007}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    FWxPreferences::Store().Reset();
    // The row before ended with German set, so the first put needs this to store the English text.
    QzControl::ClearSetting("UTxUtil.LanguageShort");
    ASSERT_EQ(S_OK, Write(open_, row.property, CComVariant(row.value)));
    QzControl::SetSetting("UTxUtil.LanguageShort", "de");
    Read(open_, row.property, E_FAIL);
    // Drops the run of the English put above, which would otherwise be counted in the check that
    // the German put wrote nothing.
    QzControl::ClearAllLogs();
    // The new value is a good one. The put fails because the setter cannot map the text that is
    // already stored.
    EXPECT_EQ(E_FAIL, Write(open_, row.property, CComVariant(row.other)));
    EXPECT_TRUE(RequestFields().empty());
    QzControl::ClearSetting("UTxUtil.LanguageShort");
    EXPECT_EQ(row.value, Read(open_, row.property).lVal);
    // The failed put did no lasting harm: back in the first language the setter works again. For
    // PartDesignView this already stores the empty text, so the next put of 0xE007 changes nothing
    // and is still S_OK.
    EXPECT_EQ(S_OK, Write(open_, row.property, CComVariant(row.other)));
    // The empty text reads alike in every language; from there, set in German, the text is German.
    ASSERT_EQ(S_OK, Write(open_, row.property, CComVariant(LONG(0xE007))));
    QzControl::SetSetting("UTxUtil.LanguageShort", "de");
    ASSERT_EQ(S_OK, Write(open_, row.property, CComVariant(row.value)));
    EXPECT_EQ(row.value, Read(open_, row.property).lVal);
    // AssemblyDesignView2 has no field of its own, so only PartDesignView needs another one here.
    const std::wstring stored = std::wstring(row.property) == L"PartDesignView"
                                    ? File().defaultDesignViewName
                                    : File().assemblyDesignViewName;
    // Any of the three German texts will do, because the read above has already tied the stored
    // text to the row's value. This check only makes sure that no English text was stored.
    EXPECT_TRUE(stored == L"Haupt" || stored == L"Zuletzt aktiv" || stored == L"Assoziativ") << Narrow(stored.c_str());
  }
}

}  // namespace
