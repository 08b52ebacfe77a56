// The application event observer's map and the routines its handlers stand on.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fwxappevent.h"
#include "fwxchangerequest.h"
#include "fwxdocevent.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzappeventroutines.h"
#include "qzapplicationevents.h"
#include "qzcontrol.h"
#include "qzutil.h"
#include "rsenotifier.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "ufrxrep.h"

using namespace QzAppEventRoutines;
using ATL::CComPtr;

namespace {

// The framework application and an events object (without an Application) whose observer the
// routines are given.
class Observer : public ::testing::Test {
 protected:
  // Create comes first because the tests reach the application through SVxApp::Get(). The events
  // object is then held by one external reference, which TearDown gives back.
  void SetUp() override {
    SVxApp::Create();
    m_events = new CQzApplicationEvents(nullptr);
    m_events->ExternalAddRef();
  }
  // Undoes SetUp in reverse order: the events object goes before the application. The transaction
  // state is then emptied, so that nothing a test left open reaches the next one.
  void TearDown() override {
    m_events->ExternalRelease();
    SVxApp::Destroy();
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
  }
  CQzApplicationEventsObserver& Watcher() { return m_events->Observer(); }
  CQzApplicationEvents* m_events = nullptr;
};

TEST_F(Observer, TheMapListsItsSeventyOneNumbersOnceAndEveryHandlerAnswersFalse) {
  std::set<LONG> numbers;
  size_t entries = 0;
  // The table has no stored length: it ends at the first entry whose handler is null. Entries and
  // distinct numbers are counted apart, so a number listed twice would give 71 entries but only 70
  // numbers.
  for (const RSeEventMapEntry* e = CQzApplicationEventsObserver::kEntries; e->handler; ++e, ++entries)
    numbers.insert(e->event);
  EXPECT_EQ(71u, entries);
  EXPECT_EQ(71u, numbers.size());
  for (LONG number : {0x602, 0x630, 0x636, 0x63F, 0x1002, 0x1004, 0x1014, 0x1118, 0x2008, 0x6001104})
    EXPECT_EQ(1u, numbers.count(number)) << std::hex << number;
  // These lie close to numbers that are mapped (0x601 beside 0x602, 0x1003 between 0x1002 and
  // 0x1004), so an entry that is off by one shows up here.
  for (LONG number : {0x601, 0x61A, 0x61E, 0x621, 0x626, 0x1003, 0x2006}) EXPECT_EQ(0u, numbers.count(number)) << number;
  EXPECT_EQ(&CQzApplicationEventsObserver::eventMap, Watcher().GetEventMap());
  EXPECT_EQ(&RSeObjectObserverM::eventMap, CQzApplicationEventsObserver::eventMap.base());
  // Each mapped number is sent straight to OnEvent, with a null document and outside any raise, so
  // every handler has to cope with both.
  for (LONG number : numbers) {
    FWxAppEvent event(SVxApp::Get(), number, nullptr);
    EXPECT_FALSE(Watcher().OnEvent(event)) << number;
  }
}

// What the routines answered for one raise, read inside the raise (the phase is the raise's).
struct Seen {
  bool found = false;
  FWxSceneDoc* document = nullptr;
  // Neither S_OK nor E_FAIL, the two results the table expects, so a raise that never reached the
  // peek cannot pass as an answer.
  HRESULT timingResult = E_UNEXPECTED;
  EventTimingEnum timing{};
};

class Peek : public RSeNotificationObserver {
 public:
  Peek(const CQzApplicationEventsObserver* observer, bool required, Seen& seen)
      : m_observer(observer), m_required(required), m_seen(seen) {}
  // Both routines are called here, not after NotifyOf returns, because the phase they report
  // exists only while the raise is running. The answers are kept in the caller's Seen, which must
  // outlive this object.
  void OnNotify(const RSeEvent& event, uint64_t) override {
    m_seen.found = AppEventOf(m_observer, event, &m_seen.document, m_required) != nullptr;
    m_seen.timingResult = EventTimingOf(m_observer, event, &m_seen.timing);
  }

 private:
  const CQzApplicationEventsObserver* m_observer;
  bool m_required;
  Seen& m_seen;
};

enum class Doc { None, Part, Plain };
enum class Kind { Application, Other };

// One raise and the answers expected from it. The owner flag picks the fixture's observer or one
// built without an owner. The timing is compared even where timingResult is a failure, so those
// rows also fix what is left in the out parameter: kEventTimingAbort.
struct LookupCase {
  const char* name;
  bool owner;
  Kind kind;
  Doc document;
  bool required;
  uint64_t mask;
  bool aborted;
  bool found;
  EventTimingEnum timing;
  HRESULT timingResult;
};

TEST_F(Observer, AppEventOfAndEventTimingOf) {
  constexpr uint64_t kBefore = RSeNotifier::kBeforeMask, kAfter = RSeNotifier::kAfterMask;
  const LookupCase cases[] = {
      {"part after", true, Kind::Application, Doc::Part, true, kAfter, false, true, kEventTimingAfter, S_OK},
      {"part before", true, Kind::Application, Doc::Part, true, kBefore, false, true, kEventTimingBefore, S_OK},
      {"aborted", true, Kind::Application, Doc::Part, true, kAfter, true, true, kEventTimingAbort, S_OK},
      {"no document, not required", true, Kind::Application, Doc::None, false, kAfter, false, true, kEventTimingAfter, S_OK},
      {"no document, required", true, Kind::Application, Doc::None, true, kAfter, false, false, kEventTimingAfter, S_OK},
      {"a document of no API kind", true, Kind::Application, Doc::Plain, false, kAfter, false, false, kEventTimingAfter, S_OK},
      // Without an owner the aborted flag is not read, and an aborted raise is no phase.
      {"no owner", false, Kind::Application, Doc::Part, false, kAfter, true, false, kEventTimingAbort, E_FAIL},
      {"another event", true, Kind::Other, Doc::None, false, kAfter, false, false, kEventTimingAfter, S_OK},
      {"neither phase", true, Kind::Application, Doc::Part, false, 0, false, true, kEventTimingAbort, E_FAIL},
  };
  FWxSceneDoc part, plain;
  CComPtr<Document> document;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&part, &document));
  EXPECT_EQ(12290, part.GetTypeCode());
  EXPECT_EQ(12289, plain.GetTypeCode());
  // Has no events object behind it. With it the aborted row yields E_FAIL, while the same mask and
  // flag give S_OK and kEventTimingAbort through the fixture's observer.
  CQzApplicationEventsObserver orphan(nullptr);
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    Peek peek(c.owner ? &Watcher() : &orphan, c.required, seen);
    // The peek lives for one pass of the loop only, so it has to be removed before the pass ends.
    // Nothing between the two calls may leave the loop early, or the notifier would keep a pointer
    // to a dead object.
    RSeNotifier::AddObserver(&peek);
    FWxSceneDoc* doc = c.document == Doc::Part ? &part : c.document == Doc::Plain ? &plain : nullptr;
    if (c.kind == Kind::Application) {
      FWxAppEvent event(SVxApp::Get(), 0x603, doc);
      event.SetFailed(c.aborted);
      RSeNotifier::NotifyOf(event, c.mask);
    } else {
      // An event of another class: the lookup must refuse it, yet its timing is still read as S_OK
      // and after, since the phase comes from the raise and not from the kind of event.
      RSeNotifier::NotifyOf(FWxDocEvent(nullptr, 13, nullptr, nullptr), c.mask);
    }
    RSeNotifier::RemoveObserver(&peek);
    EXPECT_EQ(c.found, seen.found);
    // The document is reported even when the lookup itself fails: the row with the plain document
    // expects found to be false and still gets &plain back.
    if (c.owner && c.kind == Kind::Application) EXPECT_EQ(doc, seen.document);
    EXPECT_EQ(c.timingResult, seen.timingResult);
    EXPECT_EQ(c.timing, seen.timing);
  }
}

// Walks the two flags: template alone answers true, while neither flag, or both together, answers
// false. The flags are put back at the end.
TEST_F(Observer, TheTemplateOpenTest) {
  EXPECT_FALSE(IsOpeningTemplateFromDatabase());
  SVxApp::Get()->SetOpeningTemplate(true);
  EXPECT_TRUE(IsOpeningTemplateFromDatabase());
  SVxApp::Get()->SetOpeningFromNonRSeSource(true);
  EXPECT_FALSE(IsOpeningTemplateFromDatabase());
  SVxApp::Get()->SetOpeningFromNonRSeSource(false);
  SVxApp::Get()->SetOpeningTemplate(false);
}

// A document request with a classification and names, running a lambda.
class NamedRequest : public FWxChangeRequest {
 public:
  NamedRequest(RSeDBCommandClassificationStates classification, std::vector<std::wstring> names,
               std::function<void()> execute)
      : FWxChangeRequest(classification), m_names(std::move(names)), m_execute(std::move(execute)) {}
  std::wstring GetRequestIdentityString() const override { return L"Move Hole"; }
  std::wstring GetRequestInternalName(std::vector<std::wstring>& names) const override {
    names = m_names;
    return L"MoveHole";
  }
  // Runs the lambda while the request is being processed, which is the only time
  // FillDocumentChangeContext has a request to describe. The lambda's own outcome is not passed
  // on, so the request succeeds even when the fill failed.
  UTxResult _Execute(FWxSceneDoc*) override {
    m_execute();
    return UTxResult::Success();
  }

 private:
  std::vector<std::wstring> m_names;
  std::function<void()> m_execute;
};

// The keys of a map with their VARTYPEs, "<name>:<vt>".
std::vector<std::string> Keys(NameValueMap* map) {
  std::vector<std::string> keys;
  LONG count = 0;
  map->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR name;
    map->get_Name(i, &name);
    ATL::CComVariant value;
    map->get_Value(name, &value);
    keys.push_back(std::string(name.m_str, name.m_str + name.Length()) + ":" + std::to_string(value.vt));
  }
  return keys;
}

// One document request and the context it must produce. On a failed add, keys lists what was added
// before it, because the fill does not take entries back.
struct ChangeCase {
  const char* name;
  RSeDBCommandClassificationStates classification;
  std::vector<std::wstring> names;
  int failAdd;  // the n-th add fails (0: none)
  HRESULT result;
  std::vector<std::string> keys;
  RSeDBCommandClassificationStates reasons;
};

TEST_F(Observer, FillDocumentChangeContextTable) {
  const std::string bstr = std::to_string(VT_BSTR), list = std::to_string(VT_ARRAY | VT_BSTR),
                    ui4 = std::to_string(VT_UI4);
  // The value 77 in the first row is the caller's starting value, which stays when there is no
  // classification. In the failing rows reasons is 0x41 even when the very first add fails, so it
  // is set regardless of how the adds go. The classification 0x20004 yields no ConsideredDirty
  // key, while 0x41 does.
  const ChangeCase cases[] = {
      {"no reasons", 0, {}, 0, S_OK, {}, 77},
      {"reasons that do not dirty, no names", 0x20004, {}, 0, S_OK,
       {"DisplayName:" + bstr, "InternalName:" + bstr}, 0x20004},
      {"dirtying, with names", 0x41, {L"MoveHole", L"Extrude"}, 0, S_OK,
       {"DisplayName:" + bstr, "InternalName:" + bstr, "InternalNamesList:" + list, "ConsideredDirty:" + ui4}, 0x41},
      {"first add fails", 0x41, {L"a"}, 1, E_OUTOFMEMORY, {}, 0x41},
      {"second add fails", 0x41, {L"a"}, 2, E_OUTOFMEMORY, {"DisplayName:" + bstr}, 0x41},
      {"list add fails", 0x41, {L"a"}, 3, E_OUTOFMEMORY, {"DisplayName:" + bstr, "InternalName:" + bstr}, 0x41},
      {"last add fails", 0x41, {L"a"}, 4, E_OUTOFMEMORY,
       {"DisplayName:" + bstr, "InternalName:" + bstr, "InternalNamesList:" + list}, 0x41},
  };
  FWxSceneDoc scene;
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<NameValueMap> context;
    ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
    HRESULT result = E_UNEXPECTED;
    RSeDBCommandClassificationStates reasons = 77;
    NamedRequest request(c.classification, c.names, [&] {
      // Armed inside the request and reset right after the fill, so that n counts only the adds
      // made by the fill: with n = 3 the two name strings get in and the list is the one refused.
      if (c.failAdd) QzControl::FailNth("NameValueMap.Add", c.failAdd, E_OUTOFMEMORY);
      result = FillDocumentChangeContext(context, reasons);
      QzControl::ResetFaults();
    });
    scene.ProcessChangeRequest(request, true, false, false, false, nullptr);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.keys, Keys(context));
    EXPECT_EQ(c.reasons, reasons);
  }
  // Outside a document request there is no change context.
  CComPtr<NameValueMap> context;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
  // A starting value the call must leave alone: without a request it succeeds, adds nothing and
  // does not touch reasons.
  RSeDBCommandClassificationStates reasons = 5;
  EXPECT_EQ(S_OK, FillDocumentChangeContext(context, reasons));
  EXPECT_EQ(5u, reasons);
  EXPECT_TRUE(Keys(context).empty());
}

TEST_F(Observer, TheNamesListKeepsTheOrderFromZero) {
  FWxSceneDoc scene;
  CComPtr<NameValueMap> context;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
  RSeDBCommandClassificationStates reasons = 0;
  NamedRequest request(1, {L"first", L"second"}, [&] { FillDocumentChangeContext(context, reasons); });
  scene.ProcessChangeRequest(request, true, false, false, false, nullptr);
  ATL::CComVariant value;
  ASSERT_EQ(S_OK, context->get_Value(ATL::CComBSTR(L"InternalNamesList"), &value));
  ASSERT_EQ(VT_ARRAY | VT_BSTR, value.vt);
  // Starts at -1 so that a failed SafeArrayGetLBound cannot look like the expected bound of 0.
  LONG lower = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  EXPECT_EQ(0, lower);
  std::vector<std::wstring> names;
  StringsFromBstrArray(value, names);
  EXPECT_EQ((std::vector<std::wstring>{L"first", L"second"}), names);
  ATL::CComVariant dirty;
  ASSERT_EQ(S_OK, context->get_Value(ATL::CComBSTR(L"ConsideredDirty"), &dirty));
  EXPECT_EQ(VT_UI4, dirty.vt);
  EXPECT_EQ(1u, dirty.ulVal);
}

TEST_F(Observer, AddDocumentToContext) {
  FWxSceneDoc part, plain;
  CComPtr<Document> api;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&part, &api));
  CComPtr<NameValueMap> context;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
  // A non-null marker that is never dereferenced. It shows that the call itself clears the out
  // parameter when there is no document.
  Document* out = reinterpret_cast<Document*>(0x10);
  EXPECT_EQ(E_INVALIDARG, AddDocumentToContext(context, L"Document", &part, nullptr));
  EXPECT_EQ(S_OK, AddDocumentToContext(context, L"Document", nullptr, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_TRUE(Keys(context).empty());
  // A document without an API object still gets its key, holding a null dispatch pointer, whereas
  // a null document adds no key at all.
  EXPECT_EQ(S_OK, AddDocumentToContext(context, L"Plain", &plain, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(S_OK, AddDocumentToContext(context, L"Part", &part, &out));
  EXPECT_EQ(api.p, out);
  // The pointer handed out carries its own reference, which the caller must release.
  out->Release();
  const std::string dispatch = std::to_string(VT_DISPATCH);
  EXPECT_EQ((std::vector<std::string>{"Plain:" + dispatch, "Part:" + dispatch}), Keys(context));
  ATL::CComVariant plainValue;
  context->get_Value(ATL::CComBSTR(L"Plain"), &plainValue);
  EXPECT_EQ(nullptr, plainValue.pdispVal);
  // The context is optional: without one, the API document is still looked up and handed out with
  // a reference.
  EXPECT_EQ(S_OK, AddDocumentToContext(nullptr, L"Part", &part, &out));
  EXPECT_EQ(api.p, out);
  out->Release();
}

// The match is on the whole name and is case sensitive: "materials" and "Materials " with a
// trailing space both give 0, as do the empty string and null.
TEST(ObserverRoutines, StyleLibraryObjectTypeIsExact) {
  const std::pair<const char*, LONG> cases[] = {
      {"Materials", 0x03007800}, {"Colors", 0x03006C00},  {"Lighting", 0x03011300},  {"Dimension", 0x07003000},
      {"Text", 0x07001D00},      {"ObjectDefaults", 0x07003600}, {"Styles Standard", 0x07003500},
      {"materials", 0},          {"Materials ", 0},       {"", 0},                   {nullptr, 0},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(type, StyleLibraryObjectType(name)) << (name ? name : "null");
}

TEST(ObserverRoutines, StringsFromBstrArrayTakesOnlyAStringArray) {
  std::vector<std::wstring> strings{L"kept"};
  ATL::CComVariant number(5L);
  // A variant that is no string array leaves the vector as it was; a proper array, as below,
  // replaces its contents.
  StringsFromBstrArray(number, strings);
  EXPECT_EQ((std::vector<std::wstring>{L"kept"}), strings);
  // The lower bound is 1, unlike the zero-based list of the change context, so the reader has to
  // follow the array's own bounds. Only index 1 is filled; index 2 stays a null BSTR and must read
  // as an empty string.
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 1, 2);
  LONG index = 1;
  BSTR text = SysAllocString(L"one");
  SafeArrayPutElement(array, &index, text);
  // SafeArrayPutElement stores a copy of the string, so the original is still ours to free.
  SysFreeString(text);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_BSTR;
  value.parray = array;
  StringsFromBstrArray(value, strings);
  EXPECT_EQ((std::vector<std::wstring>{L"one", L""}), strings);
  // Destroys the array and its strings too, since the variant took it over; a separate
  // SafeArrayDestroy would free it twice.
  VariantClear(&value);
}

}  // namespace

namespace {

// The deferred fire's timing reads whether a representation's database is loaded: a closed
// document's representation, still held, has none loaded.
TEST_F(Observer, ADatabaseIsNoLongerLoadedOnceItsDocumentCloses) {
  UFRxRep* rep = UFRxRep::Create(1, L"C:\\parts\\closed.zpf");
  ASSERT_NE(nullptr, rep);
  {
    // The inner block ends the document's life while the test still holds its own reference to the
    // representation, so asking rep afterwards is valid until the Release.
    FWxSceneDoc document(rep);
    EXPECT_TRUE(rep->IsDatabaseLoaded());
  }
  EXPECT_FALSE(rep->IsDatabaseLoaded());
  rep->Release();
}

}  // namespace
