// Node definition events: the entry observer from the first sink to the last (the rename's events
// 5 and 6 reaching the label event, a 515 refusing the rename), the refresh at placement, and the
// rename as the framework announces it.
#include <atlcomcli.h>

#include <string>
#include <vector>

#include "browser_events_fixture.h"
#include "brxabspath.h"
#include "brxarrangement.h"
#include "brxentryevents.h"
#include "fwxdocevent.h"
#include "qzbrowsernodedefinition.h"
#include "pandelipvtfactory.h"
#include "qzpandelipvtfactory.h"
#include "qztest_pictures.h"
#include "rsenotifier.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using namespace QzBrowserEventsTest;
using QzTest::RecordingSink;

class DefinitionEventsTest : public BrowserEventsFixture {
 protected:
  CComBSTR Label(BrowserNodeDefinition* definition) {
    CComBSTR label;
    EXPECT_EQ(S_OK, definition->get_Label(&label));
    return label;
  }
  static CQzBrowserNodeDefinition* Object(IUnknown* definition) {
    return CQzBrowserNodeDefinition::FromUnknown(definition);
  }
};

TEST_F(DefinitionEventsTest, ARenameReachesTheSinksBeforeAndAfterWhileOneIsConnected) {
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  ASSERT_TRUE(note);
  EXPECT_EQ(S_OK, note->put_Label(CComBSTR(L"Quiet"))) << "no sink: nothing observes the entry";
  EXPECT_FALSE(Object(note)->HasEntryObserver());
  RecordingSink first("first", DIID_ClientBrowserNodeDefinitionSink),
      second("second", DIID_ClientBrowserNodeDefinitionSink);
  QzTest::Advised a(note, DIID_ClientBrowserNodeDefinitionSink, &first),
      b(note, DIID_ClientBrowserNodeDefinitionSink, &second);
  EXPECT_TRUE(Object(note)->HasEntryObserver());
  ASSERT_EQ(S_OK, note->put_Label(CComBSTR(L"Loud")));
  EXPECT_EQ(L"Loud", Text(Label(note)));
  for (const RecordingSink* sink : {&first, &second}) {
    SCOPED_TRACE(sink->Name());
    ASSERT_EQ(2u, sink->Calls().size());
    EXPECT_EQ((std::vector<LONG>{4097, 4098}), Timings(*sink, kClientEvent3, 2));
    EXPECT_EQ(L"Quiet", std::wstring(sink->Calls()[0].args[3].bstrVal)) << "the label as it is before";
    EXPECT_EQ(L"Loud", std::wstring(sink->Calls()[1].args[3].bstrVal)) << "and after";
    EXPECT_EQ(514, sink->Calls()[0].codeSeen);
    EXPECT_EQ((std::vector<VARTYPE>{VT_BSTR, VT_I4, VT_DISPATCH, VT_BYREF | VT_I4}), sink->Calls()[0].Types());
  }
  // Other events of the entry, and the other halves of 5 and 6, are not the definition's.
  BRxEntry* entry = Entry(L"Loud");
  RSeNotifier::NotifyOf(BRxEntryEvent(7, entry), RSeNotifier::kBeforeMask);
  RSeNotifier::NotifyOf(BRxEntryEvent(6, entry), RSeNotifier::kAfterMask);
  RSeNotifier::NotifyOf(BRxEntryEvent(5, entry), RSeNotifier::kBeforeMask);
  EXPECT_EQ(2u, first.Calls().size());
}

TEST_F(DefinitionEventsTest, TheLastUnadviseTakesTheObserverOffAndANewAdvisePutsOneOn) {
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  RecordingSink sink("sink", DIID_ClientBrowserNodeDefinitionSink);
  TakeSubscriptions();
  {
    QzTest::Advised a(note, DIID_ClientBrowserNodeDefinitionSink, &sink);
    EXPECT_TRUE(Object(note)->HasEntryObserver());
  }
  EXPECT_FALSE(Object(note)->HasEntryObserver());
  const std::vector<std::string> lines = TakeSubscriptions();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("subscribe set=0x0000000000001800", lines[0]);
  EXPECT_EQ("erase flag=1 set=0x0000000000001800", lines[1]) << "detached before it is erased";
  EXPECT_EQ("erase set=0x0000000000001800", lines[2]);
  ASSERT_EQ(S_OK, note->put_Label(CComBSTR(L"Unheard")));
  EXPECT_TRUE(sink.Calls().empty());
  QzTest::Advised again(note, DIID_ClientBrowserNodeDefinitionSink, &sink);
  ASSERT_EQ(S_OK, note->put_Label(CComBSTR(L"Heard")));
  EXPECT_EQ(2u, sink.Calls().size());
  // Delete ends the observation too.
  EXPECT_EQ(S_OK, note->Delete());
  EXPECT_FALSE(Object(note)->HasEntryObserver());
}

// A 515 answer to the before-rename refuses it: the label stays, later sinks are not called, the
// browser service answers E_ABORT and no after-event follows.
TEST_F(DefinitionEventsTest, A515BeforeTheRenameRefusesIt) {
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  RecordingSink refusing("refusing", DIID_ClientBrowserNodeDefinitionSink),
      later("later", DIID_ClientBrowserNodeDefinitionSink);
  refusing.AnswerCode(kClientEvent3, 515);
  QzTest::Advised a(note, DIID_ClientBrowserNodeDefinitionSink, &refusing),
      b(note, DIID_ClientBrowserNodeDefinitionSink, &later);
  QzControl::ClearLog("RSeNotifier");
  EXPECT_EQ(E_ABORT, note->put_Label(CComBSTR(L"Refused")));
  EXPECT_EQ(L"Note", Text(Label(note)));
  EXPECT_EQ(1u, refusing.Calls().size());
  EXPECT_TRUE(later.Calls().empty());
  // What the framework announced: 13 before, the entry's 6 before, and 13 after (aborted).
  std::vector<std::string> raised;
  for (const std::string& line : QzControl::LogEntries("RSeNotifier"))
    if (line.rfind("FWxDocEvent 1", 0) == 0 || line.rfind("BRxEntry", 0) == 0) raised.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"FWxDocEvent 13 mask=0x1555555555555555",
                                      "BRxEntryPreRenameEvent mask=0x1555555555555555",
                                      "FWxDocEvent 13 mask=0x2AAAAAAAAAAAAAAA"}),
            raised);
  // A sink that answers 515 but fails does not end the walk; the code it left still refuses.
  refusing.OnArguments([](DISPID, DISPPARAMS& params) { *params.rgvarg[0].plVal = 515; });
  refusing.FailInvoke(E_FAIL);
  EXPECT_EQ(E_ABORT, note->put_Label(CComBSTR(L"Refused")));
  EXPECT_EQ(1u, later.Calls().size()) << "a failing sink does not end the walk";
  EXPECT_EQ(515, later.Calls()[0].codeSeen);
}

// A native definition hears its entry the same way; its label event is NativeDefinitionEvent1.
TEST_F(DefinitionEventsTest, NativeDefinitionsHearTheirEntry) {
  CComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, Panes()->GetObjectNodeDefinition(Doc(), &found));
  CComQIPtr<NativeBrowserNodeDefinitionObject> part(found);
  ASSERT_TRUE(part);
  RecordingSink sink("sink", DIID_BrowserNodeDefinitionSink);
  sink.AnswerCode(kNativeEvent1, 515);
  QzTest::Advised a(part, DIID_BrowserNodeDefinitionSink, &sink);
  BRxEntry* entry = Entry(L"Part1");
  BRxEntryPreRenameEvent asked(entry, L"Renamed");
  RSeNotifier::NotifyOf(asked, RSeNotifier::kBeforeMask);
  EXPECT_FALSE(asked.IsPermitted());
  RSeNotifier::NotifyOf(BRxEntryPostRenameEvent(entry), RSeNotifier::kAfterMask);
  EXPECT_EQ((std::vector<LONG>{4097, 4098}), Timings(sink, kNativeEvent1, 2));
  // 515 to an event that is no pre-rename is nobody's refusal (the observer ignores the E_FAIL).
  CQzBrowserNodeDefinition* object = Object(part);
  const BRxEntryPostRenameEvent after(entry);
  EXPECT_EQ(E_FAIL, object->OnEntryEvent(&after));
  sink.AnswerCode(kNativeEvent1, 513);
  EXPECT_EQ(S_OK, object->OnEntryEvent(nullptr));
  EXPECT_EQ(4097, sink.Calls().back().args[2].lVal) << "no event: the before timing";
}

// The refresh at placement: a definition placed while a sink is connected observes its new entry.
TEST_F(DefinitionEventsTest, ADefinitionPlacedWhileASinkListensHearsItsNewEntry) {
  CComPtr<IDispatch> resources;
  ASSERT_EQ(S_OK, Panes()->get_ClientNodeResources(&resources));
  CComQIPtr<ClientNodeResources> collection(resources);
  CComPtr<ClientNodeResource> icon;
  CComPtr<IPictureDisp> picture = QzResourcesTest::Picture(QzResourcesTest::kRed);
  ASSERT_EQ(S_OK, collection->Add(CComBSTR(L"AddIn"), 400, picture.p, &icon));
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, Panes()->CreateClientNodeDefinition(CComBSTR(L"Fresh"), 41, icon, missing, missing, missing, missing,
                                                      &made));
  CComQIPtr<ClientBrowserNodeDefinitionObject> fresh(made);
  RecordingSink sink("sink", DIID_ClientBrowserNodeDefinitionSink);
  QzTest::Advised a(fresh, DIID_ClientBrowserNodeDefinitionSink, &sink);
  EXPECT_FALSE(Object(fresh)->HasEntryObserver()) << "no entry to observe yet";
  CComPtr<BrowserPaneObject> pane;
  ASSERT_EQ(S_OK, Panes()->AddTransientTreePane(CComBSTR(L"Fresh pane"), CComBSTR(L"FreshPane"), fresh, &pane));
  EXPECT_TRUE(Object(fresh)->HasEntryObserver());
  ASSERT_EQ(S_OK, fresh->put_Label(CComBSTR(L"Fresher")));
  EXPECT_EQ((std::vector<LONG>{4097, 4098}), Timings(sink, kClientEvent3, 2));
}

// The rename's document events reach the panes events too: a 515 at 4097 cancels it before the
// entry hears anything.
TEST_F(DefinitionEventsTest, APanesSinkCancelsTheRenameBeforeTheEntryHearsIt) {
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  RecordingSink definitionSink("definition", DIID_ClientBrowserNodeDefinitionSink);
  RecordingSink panesSink("panes", DIID_BrowserPanesSink);
  QzTest::Advised a(note, DIID_ClientBrowserNodeDefinitionSink, &definitionSink);
  QzTest::Advised b(Events(), DIID_BrowserPanesSink, &panesSink);
  ASSERT_EQ(S_OK, note->put_Label(CComBSTR(L"Both")));
  EXPECT_EQ((std::vector<LONG>{4097, 4098}), Timings(panesSink, kPanesEvent3, 2));
  EXPECT_EQ(L"Note", std::wstring(panesSink.Calls()[0].args[3].bstrVal));
  EXPECT_EQ(L"Both", std::wstring(panesSink.Calls()[1].args[3].bstrVal));
  panesSink.AnswerCode(kPanesEvent3, 515);
  EXPECT_EQ(E_ABORT, note->put_Label(CComBSTR(L"Cancelled")));
  EXPECT_EQ(L"Both", Text(Label(note)));
  EXPECT_EQ(2u, definitionSink.Calls().size()) << "the entry heard nothing of the cancelled rename";
  EXPECT_EQ((std::vector<LONG>{4097, 4098, 4097, 4099}), Timings(panesSink, kPanesEvent3, 2))
      << "the after-event of a cancelled rename is aborted";
}

}  // namespace

namespace {

// Private factory 69 and 70 find the client definition of the path's (or the given) entry; its
// failure is theirs, and S_OK follows whatever the sinks did.
TEST_F(DefinitionEventsTest, Positions69And70FindTheClientDefinitionOfTheEntry) {
  BRxArrangement* model = Manager()->Arrangements().front();
  BRxEntry* part = Entry(L"Part1");
  BRxEntry* origin = Entry(L"Origin");
  BRxEntry* note = Entry(L"Note");
  BRxEntry loose;
  // A native definition already cached for the entry answers as it is: no client interface.
  CComPtr<IDispatch> native;
  ASSERT_EQ(S_OK, Collection()->QueryNodeDefinition(origin, true, IID_IDispatch, reinterpret_cast<void**>(&native)));
  struct Row {
    const char* what;
    BRxEntry* entry;
    HRESULT hr;
  };
  const Row rows[] = {
      {"no entry", nullptr, E_INVALIDARG},
      {"an entry of no database", &loose, E_FAIL},
      {"a cached native definition", origin, E_NOINTERFACE},
      {"a client entry", note, S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const BRxAbsPath path(model, row.entry ? std::vector<BRxEntry*>{part, row.entry} : std::vector<BRxEntry*>{});
    EXPECT_EQ(row.hr, factory_->FireNodeDefinitionEvent1(path));
    EXPECT_EQ(row.hr, factory_->FireNodeDefinitionEvent2(row.entry, path, 7));
    CComPtr<IDispatch> found;
    EXPECT_EQ(row.hr, GetClientNodeDefinitionForEntry(row.entry, &found));
    EXPECT_EQ(SUCCEEDED(row.hr), found != nullptr);
  }
  EXPECT_EQ(E_INVALIDARG, GetClientNodeDefinitionForEntry(note, nullptr));
  // A document whose object answers no Document.
  IUnknown* own = Scene()->GetControllingUnknown();
  Scene()->SetControllingUnknown(nullptr);
  CComPtr<IDispatch> found;
  EXPECT_EQ(E_FAIL, GetClientNodeDefinitionForEntry(note, &found));
  Scene()->SetControllingUnknown(own);
}

}  // namespace
