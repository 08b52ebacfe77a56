// Event 15 (a change of the browser's selection) with the nodes of its paths, and the client-node
// events of private factory 69 and 70 with the node of their path in the context.
#include <atlcomcli.h>

#include <string>
#include <vector>

#include "browser_events_fixture.h"
#include "brxabspath.h"
#include "brxarrangement.h"
#include "fwxdocevent.h"
#include "qzpandelipvtfactory.h"
#include "qztest_uipvtfactory.h"
#include "rsenotifier.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using QzBrowserEventsTest::CallsOf;
using QzBrowserEventsTest::kClientEvent1;
using QzBrowserEventsTest::kClientEvent2;
using QzBrowserEventsTest::kPanesEvent1;
using QzBrowserEventsTest::kPanesEvent2;
using QzBrowserEventsTest::kPanesEvent5;
using QzBrowserEventsTest::Text;
using QzTest::RecordingSink;

namespace {

class SelectionEventsTest : public QzBrowserEventsTest::BrowserEventsFixture {
 protected:
  BRxAbsPath PathTo(const wchar_t* name) {
    return BRxAbsPath(Manager()->Arrangements().front(), {Entry(L"Part1"), Entry(name)});
  }
};

// Event 15: every path gives a node (its full name the key, the first client entry's number its
// id), kinds 0, 1 and 3 reach the sinks as 0, 1 and 2; a 515 marks the change (flag A), any other
// answer clears the mark.
TEST_F(SelectionEventsTest, SelectionChangesCarryTheirNodesAndTheSinksMarkThem) {
  struct Row {
    const char* what;
    std::vector<const wchar_t*> paths;
    LONG kind;
    LONG answer;
    bool markedBefore;
    bool fired;
    LONG sinkKind;
    bool markedAfter;
  };
  const Row rows[] = {
      {"kind 0, marked by 515", {L"Origin", L"Note"}, 0, 515, false, true, 0, true},
      {"kind 1, 513 clears the mark", {L"Note", L"Origin"}, 1, 513, true, true, 1, false},
      {"kind 3 reaches the sinks as 2", {L"Origin"}, 3, 514, true, true, 2, false},
      {"kind 2 is not fired", {L"Origin"}, 2, 515, false, false, 0, false},
      {"kind 4 is not fired", {L"Origin"}, 4, 515, true, false, 0, true},
      {"a repeated full name", {L"Origin", L"Origin"}, 0, 515, false, false, 0, false},
      {"a first client entry without a number", {L"Bad", L"Note"}, 0, 515, false, false, 0, false},
      {"a later one is not read", {L"Note", L"Bad"}, 0, 515, false, true, 0, true},
      {"no paths: no pane name headless", {}, 0, 515, false, false, 0, false},
  };
  CComPtr<BrowserPanesEventsObject> events = Events();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingSink sink("sink", DIID_BrowserPanesSink);
    sink.AnswerCode(kPanesEvent5, row.answer);
    QzTest::Advised advised(events, DIID_BrowserPanesSink, &sink);
    std::vector<BRxAbsPath> paths;
    for (const wchar_t* name : row.paths) paths.push_back(PathTo(name));
    const bool marked = FWxDocEvent::RaiseSelectionChange(Scene(), paths, PathTo(L"Origin"), row.kind,
                                                          RSeNotifier::kBeforeMask, row.markedBefore);
    EXPECT_EQ(row.markedAfter, marked);
    ASSERT_EQ(row.fired ? 1u : 0u, CallsOf(sink, kPanesEvent5));
    if (!row.fired) continue;
    const QzTest::SinkCall& call = sink.Calls().front();
    EXPECT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_DISPATCH, VT_DISPATCH, VT_I4, VT_I4, VT_DISPATCH, VT_BYREF | VT_I4}),
              call.Types());
    EXPECT_EQ(4097, call.args[2].lVal);
    EXPECT_EQ(row.sinkKind, call.args[3].lVal);
    EXPECT_EQ(514, call.codeSeen);
    CComQIPtr<BrowserNode> node(call.args[4].pdispVal);
    ASSERT_TRUE(node);
    CComBSTR full;
    ASSERT_EQ(S_OK, node->get_FullPath(&full));
    EXPECT_EQ(L"Part1:Origin", Text(full)) << "the node of the further path";
    CComQIPtr<BrowserNodesEnumerator> nodes(call.args[5].pdispVal);
    ASSERT_TRUE(nodes);
    LONG count = 0;
    ASSERT_EQ(S_OK, nodes->get_Count(&count));
    EXPECT_EQ(static_cast<LONG>(row.paths.size()), count);
    CComPtr<BrowserNode> numbered;
    bool withNote = false;
    for (const wchar_t* name : row.paths) withNote = withNote || std::wstring(name) == L"Note";
    EXPECT_EQ(withNote ? S_OK : E_FAIL, nodes->ItemById(3, &numbered)) << "the first client entry's number";
    CComQIPtr<BrowserPaneObject> pane(call.args[6].pdispVal);
    ASSERT_TRUE(pane) << "headless: the pane of the first path's arrangement";
    CComBSTR internal;
    ASSERT_EQ(S_OK, pane->get_InternalName(&internal));
    EXPECT_EQ(L"Model", Text(internal));
  }
  // With the user interface the active pane names the pane; a name no pane has passes none.
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  RecordingSink sink("sink", DIID_BrowserPanesSink);
  QzTest::Advised advised(events, DIID_BrowserPanesSink, &sink);
  ui.SetActivePaneName(L"Nowhere");
  FWxDocEvent::RaiseSelectionChange(Scene(), {PathTo(L"Origin")}, PathTo(L"Origin"), 0, RSeNotifier::kAfterMask);
  ASSERT_EQ(1u, CallsOf(sink, kPanesEvent5));
  EXPECT_EQ(4098, sink.Calls().front().args[2].lVal);
  EXPECT_EQ(nullptr, sink.Calls().front().args[6].pdispVal) << "FindPane found nothing: no pane";
  // An interface that names no active pane still lets the event through, with no pane.
  ui.SetActivePaneName(L"");
  FWxDocEvent::RaiseSelectionChange(Scene(), {PathTo(L"Origin")}, PathTo(L"Origin"), 0, RSeNotifier::kAfterMask);
  ASSERT_EQ(2u, CallsOf(sink, kPanesEvent5)) << "an empty active pane name is no failure";
  EXPECT_EQ(nullptr, sink.Calls().back().args[6].pdispVal);
  ui.SetResult(86, E_FAIL);
  FWxDocEvent::RaiseSelectionChange(Scene(), {PathTo(L"Origin")}, PathTo(L"Origin"), 0, RSeNotifier::kAfterMask);
  EXPECT_EQ(2u, CallsOf(sink, kPanesEvent5)) << "the interface failed: nothing fired";
  ui.Uninstall();
}

// Positions 69 and 70 with nodes: the context's "Browser Node" is the path's node; event 1 stops at
// the first panes sink that changes the code, event 2 goes on through 515 and stops at 513; an object
// a panes sink answers with 513 reaches the user interface even when the definition's sink gave
// another; a zero value fires nothing.
TEST_F(SelectionEventsTest, ClientNodeEventsThroughPositions69And70) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  const BRxAbsPath path = PathTo(L"Note");
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  RecordingSink definitionSink("definition", DIID_ClientBrowserNodeDefinitionSink);
  RecordingSink first("first", DIID_BrowserPanesSink), second("second", DIID_BrowserPanesSink),
      third("third", DIID_BrowserPanesSink);
  QzTest::Advised d(note, DIID_ClientBrowserNodeDefinitionSink, &definitionSink);
  CComPtr<BrowserPanesEventsObject> events = Events();
  QzTest::Advised a(events, DIID_BrowserPanesSink, &first), b(events, DIID_BrowserPanesSink, &second),
      c(events, DIID_BrowserPanesSink, &third);
  first.AnswerCode(kPanesEvent1, 513);
  ASSERT_EQ(S_OK, factory_->FireNodeDefinitionEvent1(path));
  ASSERT_EQ(1u, CallsOf(definitionSink, kClientEvent1));
  CComQIPtr<NameValueMap> context(definitionSink.Calls()[0].args[0].pdispVal);
  ASSERT_TRUE(context);
  CComVariant value;
  ASSERT_EQ(S_OK, context->get_Value(CComBSTR(L"Browser Node"), &value));
  ASSERT_EQ(VT_DISPATCH, value.vt);
  CComPtr<IDispatch> node;
  ASSERT_EQ(S_OK, Collection()->GetBrowserNodeForPath(path, IID_IDispatch, reinterpret_cast<void**>(&node)));
  EXPECT_TRUE(CComPtr<IUnknown>(value.pdispVal).IsEqualObject(node)) << "the node of the path";
  EXPECT_EQ(1u, CallsOf(first, kPanesEvent1));
  EXPECT_EQ(0u, CallsOf(second, kPanesEvent1)) << "the first changed code ends event 1";
  // Event 2: objects written into the by-reference results.
  CComPtr<BrowserPanes> panes = Panes();
  CComPtr<IDispatch> mine(panes.p), theirs(Doc());
  auto answerWith = [](IDispatch* object, UINT at) {
    return [object, at](DISPID, DISPPARAMS& params) {
      IDispatch** slot = params.rgvarg[at].ppdispVal;
      if (*slot) (*slot)->Release();
      *slot = object;
      object->AddRef();
    };
  };
  definitionSink.OnArguments(answerWith(mine, 0));
  first.AnswerCode(kPanesEvent2, 515);
  second.AnswerCode(kPanesEvent2, 513);
  second.OnArguments(answerWith(theirs, 2));
  ASSERT_EQ(S_OK, factory_->FireNodeDefinitionEvent2(Entry(L"Note"), path, 0));
  EXPECT_EQ(0u, CallsOf(definitionSink, kClientEvent2)) << "a zero value fires nothing";
  ui.ClearCalls();
  ASSERT_EQ(S_OK, factory_->FireNodeDefinitionEvent2(Entry(L"Note"), path, 9));
  EXPECT_EQ(1u, CallsOf(definitionSink, kClientEvent2));
  EXPECT_EQ(1u, CallsOf(first, kPanesEvent2));
  EXPECT_EQ(1u, CallsOf(second, kPanesEvent2)) << "515 does not end event 2";
  EXPECT_EQ(0u, CallsOf(third, kPanesEvent2)) << "513 does";
  std::vector<std::string> applied;
  for (const auto& call : ui.Calls())
    if (call.position == 79) applied.push_back(call.arguments);
  ASSERT_EQ(1u, applied.size());
  EXPECT_EQ(QzTest::PointerText(theirs.p) + ", 9", applied[0]) << "the panes sink's object wins";
  // Nobody answering 513: the user interface hears nothing.
  second.AnswerCode(kPanesEvent2, 514);
  ui.ClearCalls();
  ASSERT_EQ(S_OK, factory_->FireNodeDefinitionEvent2(Entry(L"Note"), path, 9));
  for (const auto& call : ui.Calls()) EXPECT_NE(79, call.position);
  ui.Uninstall();
}

}  // namespace
