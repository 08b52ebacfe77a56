// What the browser events tests share: a part over a small browser tree, its panes collection and
// events object, recording sinks and the raises of the framework's browser events.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "brxentry.h"
#include "fwxscenedoc.h"
#include "qzbrowserpanes.h"
#include "qzbrowserpanesevents.h"
#include "qzcontrol.h"
#include "qztest_advise.h"
#include "qztest_events.h"
#include "qztest_peritems.h"

namespace QzBrowserEventsTest {

// Model (the path translator) over Part1 with Origin, the client Note and the client Bad (its
// identifier has no number); the API-made pane Notes over the client Top with Note and Leaf.
inline const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 3, 9]},
    {"id": 2, "kind": "entry", "name": "Origin"},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "AddIn:3", "typeName": "T"},
    {"id": 9, "kind": "client", "name": "Bad", "identifier": "AddIn", "typeName": "T"},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "AddIn:1", "typeName": "T", "children": [3, 8]},
    {"id": 8, "kind": "client", "name": "Leaf", "identifier": "AddIn:8", "typeName": "T"}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true}],
  "default": 0})json";

inline constexpr DISPID kPanesEvent1 = 0x0300DB01;
inline constexpr DISPID kPanesEvent2 = 0x0300DB02;
inline constexpr DISPID kPanesEvent3 = 0x0300DB03;
inline constexpr DISPID kPanesEvent4 = 0x0300DB04;
inline constexpr DISPID kPanesEvent5 = 0x0300DB05;
inline constexpr DISPID kClientEvent1 = 0x0300D201;
inline constexpr DISPID kClientEvent2 = 0x0300D202;
inline constexpr DISPID kClientEvent3 = 0x0300D203;
inline constexpr DISPID kNativeEvent1 = 0x0300D801;

inline std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

inline ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class BrowserEventsFixture : public QzPerItemsTest::PerItemsFixture {
 protected:
  void SetUp() override {
    PerItemsFixture::SetUp();
    NewDocument(1);
    ASSERT_EQ(S_OK, Manager()->Load(kTree));
    QzControl::Capture("RSeNotifier.subscriptions");
    QzControl::Capture("RSeNotifier");
  }
  void TearDown() override {
    QzControl::ResetFaults();
    PerItemsFixture::TearDown();
  }

  BRxDocManager* Manager() { return Scene()->GetBRxDocManager(); }
  ATL::CComPtr<BrowserPanes> Panes() {
    ATL::CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, Doc()->get_BrowserPanes(&panes));
    return panes;
  }
  CQzBrowserPanes* Collection() { return CQzBrowserPanes::FromUnknown(Panes()); }
  ATL::CComPtr<BrowserPanesEventsObject> Events() {
    ATL::CComPtr<BrowserPanesEventsObject> events;
    EXPECT_EQ(S_OK, Panes()->get_PanesEvents(&events));
    return events;
  }
  BRxEntry* Entry(const std::wstring& name) {
    for (BRxEntry* entry : Manager()->Entries())
      if (entry->Name() == name) return entry;
    return nullptr;
  }
  ATL::CComPtr<ClientBrowserNodeDefinitionObject> Client(const wchar_t* clientId, LONG id) {
    ATL::CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(ATL::CComBSTR(clientId), id, &found));
    ATL::CComQIPtr<ClientBrowserNodeDefinitionObject> client(found);
    return client;
  }
  // The subscription log since the last call, only the lines about the panes' set.
  std::vector<std::string> TakeSubscriptions() {
    std::vector<std::string> lines = QzControl::LogEntries("RSeNotifier.subscriptions");
    QzControl::ClearLog("RSeNotifier.subscriptions");
    return lines;
  }
};

// The timings of a sink's calls of one DISPID, as the sink saw them.
inline std::vector<LONG> Timings(const QzTest::RecordingSink& sink, DISPID dispid, size_t timingFromEnd) {
  std::vector<LONG> timings;
  for (const QzTest::SinkCall& call : sink.Calls())
    if (call.dispid == dispid) timings.push_back(call.args[timingFromEnd].lVal);
  return timings;
}

inline size_t CallsOf(const QzTest::RecordingSink& sink, DISPID dispid) {
  size_t count = 0;
  for (const QzTest::SinkCall& call : sink.Calls()) count += call.dispid == dispid;
  return count;
}

}  // namespace QzBrowserEventsTest
