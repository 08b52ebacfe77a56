// The fine-grained observer's routing: entity events by object type and document kind to the
// modeling, sketch and assembly families (before at once, after when the change ends), the other
// entity events, the assembly's component recompute and the lightweight-document events; raised
// as the kernel raises them, with the halves the observer's event set delivers.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "events_fixture.h"
#include "fbxmodel.h"
#include "fwxdocchangecontext.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxlwgdocevent.h"
#include "qzapidocument.h"
#include "qzapplicationbase.h"
#include "qzcontrol.h"
#include "qzfinegrainedeventsobserver.h"
#include "qzmodelingevents.h"
#include "qztest_advise.h"
#include "qztest_byname.h"
#include "rdxentityevent.h"
#include "rseevents.h"
#include "rseexception.h"
#include "svxapp.h"
#include "ufrxrep.h"
#include "utxselection.h"
#include "xunknown.h"

namespace {

using QzEventsTest::EventsFixture;
using QzEventsTest::LambdaRequest;
using QzTest::RecordingSink;
using QzTest::SinkCall;

std::string Hex(LONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
  return text;
}

// A document of a kind (1 part, 2 assembly, 4 drawing) over a representation of its own.
struct KindDocument {
  std::unique_ptr<FWxSceneDoc> scene;
  ATL::CComPtr<Document> api;
};

class Routing : public EventsFixture {
 public:
  void SetUp() override {
    EventsFixture::SetUp();
    ATL::CComPtr<ModelingEventsObject> modeling;
    ATL::CComPtr<AssemblyEventsObject> assembly;
    ATL::CComPtr<SketchEventsObject> sketch;
    ATL::CComPtr<DrawingEventsObject> drawing;
    ASSERT_EQ(S_OK, Server()->get_ModelingEvents(&modeling));
    ASSERT_EQ(S_OK, Server()->get_AssemblyEvents(&assembly));
    ASSERT_EQ(S_OK, Server()->get_SketchEvents(&sketch));
    ASSERT_EQ(S_OK, App().get_DrawingEvents(&drawing));
    modelingSink = &Sink(*App().GetModelingEvents(), DIID_ModelingEventsSink, "modeling");
    assemblySink = &Sink(*App().GetAssemblyEvents(), DIID_AssemblyEventsSink, "assembly");
    sketchSink = &Sink(*App().GetSketchEvents(), DIID_SketchEventsSink, "sketch");
    drawingSink = &Sink(*App().GetDrawingEvents(), DIID_DrawingEventsSink, "drawing");
    ASSERT_NE(nullptr, SharedFineGrainedEventsObserver());
  }
  void TearDown() override {
    m_documents.clear();
    EventsFixture::TearDown();
  }

  template <class F>
  RecordingSink& Sink(F& family, const IID& sinkIid, const std::string& name) {
    return AdviseSink(static_cast<IConnectionPointContainer*>(&family), sinkIid, name);
  }

  FWxSceneDoc* NewDocument(int kind) {
    auto document = std::make_unique<KindDocument>();
    UFRxRep* rep = UFRxRep::Create(kind, L"C:\\docs\\routed" + std::to_wstring(m_documents.size()));
    document->scene = std::make_unique<FWxSceneDoc>(rep);
    rep->Release();
    EXPECT_EQ(S_OK, CQzApiDocument::Create(document->scene.get(), &document->api, kind));
    m_documents.push_back(std::move(document));
    return m_documents.back()->scene.get();
  }
  static RDxObject* NewTyped(FWxSceneDoc* scene, LONG type) {
    return FBxModel::Of(scene->GetRSeDb())->AddObject(RDxObjectKind::Object, L"Typed", type);
  }
  // An entity event about object as the kernel makes it: its type, one record, its path.
  static std::unique_ptr<RDxEntityEvent> EventAbout(LONG number, RDxObject* object) {
    auto event = std::make_unique<RDxEntityEvent>(number, object, object->Database(),
                                                  FBxPathedObject(RDxFBxObject(object)));
    event->SetObjectType(static_cast<LONG>(object->ObjectType()));
    event->AddEditRecord(std::make_unique<FBxObjectEditRecord>(L"Depth", std::wstring(L"2 cm")));
    event->SetPaths({FBxPathedObject(RDxFBxObject(object))});
    return event;
  }

  void InChange(FWxSceneDoc* scene, const std::function<void()>& body, bool commit = true) {
    LambdaRequest request([&](FWxSceneDoc*) { body(); }, commit);
    scene->ProcessChangeRequest(request, false, false, false, false, nullptr);
  }

  // "<sink> <dispid> <timing>" of every family sink's calls of the common form, in sink order.
  std::vector<std::string> Heard() const {
    std::vector<std::string> out;
    for (const RecordingSink* sink : {modelingSink, assemblySink, sketchSink, drawingSink})
      for (const SinkCall& call : sink->Calls())
        out.push_back(sink->Name() + " " + Hex(call.dispid) + " " +
                      std::to_string(call.args.size() >= 3 ? call.args[call.args.size() == 5 ? 2 : 1].lVal : -1));
    return out;
  }
  void ClearAll() {
    for (RecordingSink* sink : {modelingSink, assemblySink, sketchSink, drawingSink}) ClearCalls(*sink);
  }
  // body inside a change of scene, or outside any; what the sinks had heard when it returned.
  std::vector<std::string> HeardDuring(FWxSceneDoc* scene, bool inChange, const std::function<void()>& body) {
    std::vector<std::string> during;
    auto run = [&] {
      body();
      during = Heard();
    };
    if (inChange)
      InChange(scene, run);
    else
      run();
    return during;
  }

  RecordingSink* modelingSink = nullptr;
  RecordingSink* assemblySink = nullptr;
  RecordingSink* sketchSink = nullptr;
  RecordingSink* drawingSink = nullptr;

 private:
  std::vector<std::unique_ptr<KindDocument>> m_documents;
};

using Strings = std::vector<std::string>;

// The channel's entries that contain part.
Strings Matching(const char* channel, const std::string& part) {
  Strings out;
  for (const std::string& entry : QzControl::LogEntries(channel))
    if (entry.find(part) != std::string::npos) out.push_back(entry);
  return out;
}

}  // namespace

// Entity event 1 carries both halves: the before by the event's type, the after by the target's,
// queued until the change ends.
TEST_F(Routing, EntityEventsGoToTheFamilyOfTheirTypeAndDocument) {
  struct Row {
    const char* name;
    LONG type;
    int kind;
    bool editable;
    Strings heard;
    bool recordsMoved;
  };
  const Row rows[] = {
      {"feature in a part", 0x05005E00, 1, true, {"modeling 03012D12 4097", "modeling 03012D12 4098"}, true},
      {"feature in an assembly", 0x05005E00, 2, true, {"modeling 03012D12 4097", "modeling 03012D12 4098"}, true},
      {"work plane in a part", 0x03004200, 1, true, {"modeling 03012D14 4097", "modeling 03012D14 4098"}, true},
      {"modeling-only type, no part map", 0x05020B00, 1, true, {}, true},
      {"constraint in an assembly", 0x06000700, 2, true, {"assembly 06001010 4097", "assembly 06001010 4098"},
       true},
      {"occurrence type in an assembly", 0x06000200, 2, true, {"assembly 06001004 4097", "assembly 06001004 4098"},
       true},
      {"assembly type in a part", 0x06000700, 1, true, {}, false},
      {"part route only in a part", 0x0502F800, 1, true, {"modeling 03012D12 4097", "modeling 03012D12 4098"}, true},
      {"part route type in an assembly", 0x0502F800, 2, true, {}, false},
      {"sketch line", 0x07000B00, 1, true, {"sketch 03012D16 4097", "sketch 03012D16 4098"}, true},
      {"sketch text", 0x0500C400, 2, true, {"sketch 03012D18 4097", "sketch 03012D18 4098"}, true},
      {"work point in a drawing", 0x03004400, 4, true, {"modeling 03012D14 4097", "modeling 03012D14 4098"}, true},
      {"sketch in a drawing", 0x05009700, 4, true, {"sketch 03012D16 4097", "sketch 03012D16 4098"}, true},
      {"feature in a drawing", 0x05005E00, 4, true, {}, false},
      {"feature in a segment without model", 0x05005E00, 1, false,
       {"modeling 03012D12 4097", "modeling 03012D12 4098"}, true},
      {"feature of an assembly's segment without model", 0x05005E00, 2, false, {}, false},
      {"unknown type", 0x12345600, 1, true, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FWxSceneDoc* scene = NewDocument(row.kind);
    RDxObject* object = NewTyped(scene, row.type);
    std::unique_ptr<RDxEntityEvent> event = EventAbout(1, object);
    if (!row.editable) event->SetSegment(RSe::TransientSegment(0));
    Strings during;
    InChange(scene, [&] {
      RSeNotifier::NotifyOf(*event, RSeNotifier::kBeforeMask);
      EXPECT_EQ(row.recordsMoved ? 0u : 1u, event->EditRecordCount());
      RSeNotifier::NotifyOf(*event, RSeNotifier::kAfterMask);
      during = Heard();
    });
    EXPECT_EQ(row.heard, Heard());
    EXPECT_LE(during.size(), 1u) << "only the before half while the change runs";
    ClearAll();
  }
}

// Event 0 routes as before and after from its one notification; an event without entity and a
// post notification without target route nothing.
TEST_F(Routing, EventZeroRoutesBothHalvesAndEventsWithoutEntityNothing) {
  FWxSceneDoc* part = NewDocument(1);
  RDxObject* feature = NewTyped(part, 0x05005E00);
  std::unique_ptr<RDxEntityEvent> created = EventAbout(0, feature);
  InChange(part, [&] { RSeNotifier::NotifyOf(*created, RSeNotifier::kBeforeMask); });
  EXPECT_EQ((Strings{"modeling 03012D12 4097", "modeling 03012D12 4098"}), Heard());
  ClearAll();

  RDxEntityEvent anonymous(1, nullptr, part->GetRSeDb(), FBxPathedObject(RDxFBxObject(feature)));
  anonymous.SetObjectType(0x05005E00);
  RDxEntityEvent untargeted(1, feature, part->GetRSeDb(), FBxPathedObject());
  untargeted.SetObjectType(0x05005E00);
  InChange(part, [&] {
    RSeNotifier::NotifyOf(anonymous, RSeNotifier::kBeforeMask);
    RSeNotifier::NotifyOf(anonymous, RSeNotifier::kAfterMask);
    RSeNotifier::NotifyOf(untargeted, RSeNotifier::kAfterMask);
  });
  EXPECT_EQ(Strings{}, Heard());
}

namespace {

// The text of a context entry of a common-form call: "" when the context has none, "<object>"
// for an object.
std::string ContextText(const DISPPARAMS& params, const wchar_t* key) {
  ATL::CComPtr<NameValueMap> map;
  if (params.cArgs != 5 || params.rgvarg[1].vt != VT_DISPATCH || !params.rgvarg[1].pdispVal) return "";
  params.rgvarg[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&map));
  ATL::CComVariant value;
  if (!map || FAILED(map->get_Value(ATL::CComBSTR(key), &value))) return "";
  if (value.vt == VT_DISPATCH) return "<object>";
  if (value.vt != VT_BSTR) return "";
  std::string out;
  for (const wchar_t* c = value.bstrVal; *c; ++c) out += static_cast<char>(*c);
  return out;
}

// The raises of entity event number that the notifier logged since the last clear.
size_t RaisesOf(LONG number) {
  return Matching("RSeNotifier", "RDxEntityEvent " + std::to_string(number) + " mask").size();
}

}  // namespace

// A model object made inside a change on its document raises event 0 once, which is heard before
// at once and after when the change ends, its name as the context's (and no sketch as its
// parent: it is edited in none); made outside a change, it raises nothing.
TEST_F(Routing, AModelObjectMadeInAChangeIsHeardOnceAsBothHalves) {
  struct Row {
    const char* name;
    LONG type;
    bool inChange;
    Strings heard;
    std::string named;
  };
  const Row rows[] = {
      {"feature", 0x05005E00, true, {"modeling 03012D12 4097", "modeling 03012D12 4098"}, "Extrusion1"},
      {"sketch line", 0x07000B00, true, {"sketch 03012D16 4097", "sketch 03012D16 4098"}, "Extrusion1"},
      {"feature outside a change", 0x05005E00, false, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FWxSceneDoc* part = NewDocument(1);
    std::string named, parent;
    for (RecordingSink* sink : {modelingSink, sketchSink})
      sink->OnArguments([&](DISPID, DISPPARAMS& params) {
        if (params.cArgs != 5 || params.rgvarg[2].lVal != 4097) return;
        named = ContextText(params, L"Name");
        parent = ContextText(params, L"Parent");
      });
    QzControl::ClearLog("RSeNotifier");
    const Strings during = HeardDuring(part, row.inChange, [&] {
      FBxModel::Of(part->GetRSeDb())->AddObject(RDxObjectKind::Object, L"Extrusion1", row.type);
    });
    EXPECT_EQ(row.heard, Heard());
    EXPECT_EQ(row.inChange ? 1u : 0u, RaisesOf(0)) << "one notification";
    if (!row.heard.empty()) {
      EXPECT_EQ(Strings{row.heard.front()}, during) << "before at once, after at the end";
    }
    EXPECT_EQ(row.named, named);
    EXPECT_EQ("", parent);
    for (RecordingSink* sink : {modelingSink, sketchSink}) sink->OnArguments(nullptr);
    ClearAll();
  }
}

// A value of a model object changed inside a change raises event 3 before and after, its record
// (named after the value, holding the new one) in the families' context; the same value again, a
// write outside a change or one under the value-change lock is heard by nobody. The value is kept.
TEST_F(Routing, AValueChangedInAChangeReachesTheFamilies) {
  struct Row {
    const char* name;
    LONG type;
    const wchar_t* value;
    bool inChange;
    bool locked;
    Strings heard;
  };
  const Row rows[] = {
      {"feature", 0x05005E00, L"3 cm", true, false, {"modeling 03012D13 4097", "modeling 03012D13 4098"}},
      {"work plane", 0x03004300, L"3 cm", true, false, {"modeling 03012D15 4097", "modeling 03012D15 4098"}},
      {"sketch", 0x05009700, L"3 cm", true, false, {"sketch 03012D17 4097", "sketch 03012D17 4098"}},
      {"the same value", 0x05005E00, L"2 cm", true, false, {}},
      {"outside a change", 0x05005E00, L"3 cm", false, false, {}},
      {"under the lock", 0x05005E00, L"3 cm", true, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FWxSceneDoc* part = NewDocument(1);
    RDxObject* object = NewTyped(part, row.type);
    ASSERT_TRUE(object->SetValue(L"Depth", L"2 cm").IsSuccess());
    std::string depth;
    for (RecordingSink* sink : {modelingSink, sketchSink})
      sink->OnArguments([&](DISPID, DISPPARAMS& params) {
        if (params.cArgs == 5 && params.rgvarg[2].lVal == 4097) depth = ContextText(params, L"Depth");
      });
    std::unique_ptr<RDxEventLock::Scope> lock;
    if (row.locked) lock = std::make_unique<RDxEventLock::Scope>(RDxEntityEvent::GetEventLock(3));
    QzControl::ClearLog("RSeNotifier");
    const Strings during =
        HeardDuring(part, row.inChange, [&] { EXPECT_TRUE(object->SetValue(L"Depth", row.value).IsSuccess()); });
    EXPECT_EQ(row.heard, Heard());
    const bool changed = row.inChange && std::wstring(row.value) != L"2 cm";
    EXPECT_EQ(changed ? 2u : 0u, RaisesOf(3)) << "before and after";
    if (!row.heard.empty()) {
      EXPECT_EQ(Strings{row.heard.front()}, during) << "before at once, after at the end";
      EXPECT_EQ("3 cm", depth);
    }
    EXPECT_EQ(std::wstring(row.value), object->GetValue(L"Depth").value_or(L""));
    for (RecordingSink* sink : {modelingSink, sketchSink}) sink->OnArguments(nullptr);
    ClearAll();
  }
  FWxSceneDoc* part = NewDocument(1);
  RDxObject* object = NewTyped(part, 0x05005E00);
  EXPECT_EQ(static_cast<int32_t>(E_INVALIDARG), object->SetValue(L"", L"1").Status());
  EXPECT_FALSE(object->GetValue(L"Missing").has_value());
}

// Events 2, 3, 5, 7 and 8 raised before and after; the event set delivers both halves of 3, only
// the before of 2 and only the after of 5, 7 and 8; each delivered half fires the before half
// (unless already queued) and queues the after.
TEST_F(Routing, TheOtherEntityEventsFireAndQueue) {
  struct Row {
    const char* name;
    LONG number;
    LONG type;
    int kind;
    bool locked;
    Strings heard;
  };
  const Row rows[] = {
      {"2 feature", 2, 0x05005E00, 1, false, {"modeling 03012D11 4097", "modeling 03012D11 4098"}},
      {"2 sketch", 2, 0x07000B00, 1, false, {"sketch 03012D1B 4097", "sketch 03012D1B 4098"}},
      {"2 part route", 2, 0x0502F800, 1, false, {"modeling 03012D11 4097", "modeling 03012D11 4098"}},
      {"2 assembly", 2, 0x06000700, 2, false, {"assembly 06001008 4097", "assembly 06001008 4098"}},
      {"2 assembly type in a part", 2, 0x06000700, 1, false, {}},
      {"2 under the lock", 2, 0x05005E00, 1, true, {"modeling 03012D11 4097", "modeling 03012D11 4098"}},
      {"3 feature", 3, 0x05005E00, 1, false, {"modeling 03012D13 4097", "modeling 03012D13 4098"}},
      {"3 work plane", 3, 0x03004300, 2, false, {"modeling 03012D15 4097", "modeling 03012D15 4098"}},
      {"3 modeling-only type", 3, 0x05021B00, 1, false, {}},
      {"3 sketch", 3, 0x05009700, 1, false, {"sketch 03012D17 4097", "sketch 03012D17 4098"}},
      {"3 sketch text", 3, 0x0500C400, 1, false, {"sketch 03012D19 4097", "sketch 03012D19 4098"}},
      {"3 other sketch type", 3, 0x07000B00, 1, false, {}},
      {"3 under the lock", 3, 0x05005E00, 1, true, {}},
      {"5 any type", 5, 0x12345600, 1, false, {"sketch 03012D1A 4097", "sketch 03012D1A 4098"}},
      {"7 feature", 7, 0x05005E00, 1, false, {"modeling 03012D1F 4097", "modeling 03012D1F 4098"}},
      {"7 modeling-only type", 7, 0x05032200, 2, false, {"modeling 03012D1F 4097", "modeling 03012D1F 4098"}},
      {"7 sketch", 7, 0x07000B00, 1, false, {}},
      {"8 feature", 8, 0x09000800, 1, false, {"modeling 03012D20 4097", "modeling 03012D20 4098"}},
      {"8 assembly type", 8, 0x06000700, 2, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FWxSceneDoc* scene = NewDocument(row.kind);
    RDxObject* object = NewTyped(scene, row.type);
    std::unique_ptr<RDxEntityEvent> event = EventAbout(row.number, object);
    std::unique_ptr<RDxEventLock::Scope> lock;
    if (row.locked) lock = std::make_unique<RDxEventLock::Scope>(RDxEntityEvent::GetEventLock(3));
    Strings during;
    InChange(scene, [&] {
      RSeNotifier::NotifyOf(*event, RSeNotifier::kBeforeMask);
      RSeNotifier::NotifyOf(*event, RSeNotifier::kAfterMask);
      during = Heard();
    });
    EXPECT_EQ(row.heard, Heard());
    if (!row.heard.empty()) {
      EXPECT_EQ(Strings{row.heard.front()}, during) << "before at once, after at the end";
    }
    ClearAll();
  }
}

// The model-data delete raises event 2 about the object; the exempt DISPID's after half fires
// although the object is gone by then.
TEST_F(Routing, ADeletedFeatureIsHeardBeforeAndAfterThoughGone) {
  FWxSceneDoc* part = NewDocument(1);
  RDxObject* feature = NewTyped(part, 0x05005E00);
  UTxSelection* selection = UTxSelection::Generate(FBxPathedObject(RDxFBxObject(feature)));
  ASSERT_NE(nullptr, selection);
  FWxChangeRequest* request = nullptr;
  ASSERT_EQ(S_OK, selection->GetDeleteRequest(&request));
  selection->Release();
  ASSERT_NE(nullptr, request);
  part->ProcessChangeRequest(*request, false, false, false, false, nullptr);
  request->Release();
  ASSERT_EQ((Strings{"modeling 03012D11 4097", "modeling 03012D11 4098"}), Heard());
  EXPECT_NE(nullptr, modelingSink->Calls()[1].args[3].pdispVal) << "the object as it was";
}

// A component recompute: the solver object to the assembly sinks before and after, the same
// object, given back after the after half only; nothing for a part.
TEST_F(Routing, AComponentRecomputeHandsTheSolverBeforeAndAfter) {
  FWxSceneDoc* assembly = NewDocument(2);
  RDxObject* component = NewTyped(assembly, 0x06000200);
  auto* document = dynamic_cast<CQzAssyDocument*>(XUnknown::FromInterface(assembly->GetControllingUnknown()));
  ASSERT_NE(nullptr, document);
  QzControl::ClearLog("documents");
  InChange(assembly, [&] { EXPECT_TRUE(RDxEntityEvents::RecomputeComponent(component, 7)); });
  const std::vector<SinkCall>& calls = assemblySink->Calls();
  std::vector<std::string> solves;
  for (const SinkCall& call : calls)
    if (call.dispid == 0x06001002) solves.push_back(std::to_string(call.args[1].lVal));
  ASSERT_EQ((Strings{"4097", "4098"}), solves);
  EXPECT_EQ(VT_DISPATCH, calls.front().args[2].vt);
  EXPECT_EQ(calls.front().args[2].pdispVal, calls.back().args[2].pdispVal) << "one solver for the solve context";
  EXPECT_EQ((Strings{"GetAssemblySolver 7 made", "ReleaseAssemblySolver 7"}), Matching("documents", "Solver"));
  EXPECT_EQ(0u, document->HeldSolveContext());
  ClearAll();
  EXPECT_EQ(0, QzControl::Live("documents.solvers")) << "no solver left once the sinks' copies went";

  FWxSceneDoc* part = NewDocument(1);
  RDxObject* body = NewTyped(part, 0x05005E00);
  InChange(part, [&] { EXPECT_TRUE(RDxEntityEvents::RecomputeComponent(body, 8)); });
  EXPECT_EQ(Strings{}, Heard());
  EXPECT_FALSE(RDxEntityEvents::RecomputeComponent(nullptr, 1));
}

// Lightweight-document events of an assembly: kind by number, timing by half, a before 515
// cancels the framework's operation, an event cancelled already reports 4099.
TEST_F(Routing, LightweightDocumentEventsOfAnAssembly) {
  FWxSceneDoc* assembly = NewDocument(2);
  auto lightweight = [&] {
    Strings out;
    for (const SinkCall& call : assemblySink->Calls())
      if (call.dispid == 0x06001009)
        out.push_back(Hex(call.args[3].lVal) + " " + std::to_string(call.args[2].lVal));
    return out;
  };
  EXPECT_TRUE(FWxLWGDocEvent::Run(0x400, assembly, nullptr));
  EXPECT_TRUE(FWxLWGDocEvent::Run(0x401, nullptr, assembly->GetRSeDb())) << "the document of the reference";
  EXPECT_EQ((Strings{"00019603 4097", "00019603 4098", "00019602 4097", "00019602 4098"}), lightweight());
  ClearAll();

  FWxSceneDoc* part = NewDocument(1);
  EXPECT_TRUE(FWxLWGDocEvent::Run(0x401, part, nullptr));
  EXPECT_EQ(Strings{}, lightweight()) << "not an assembly";

  assemblySink->AnswerCode(0x06001009, 515);
  QzControl::ClearLog("framework");
  EXPECT_FALSE(FWxLWGDocEvent::Run(0x400, assembly, nullptr));
  EXPECT_EQ(Strings{"00019603 4097"}, lightweight()) << "cancelled: no after half";
  EXPECT_EQ(Strings{"LWGDocEvent 1024 cancelled"}, Matching("framework", "LWGDocEvent"));
  ClearAll();

  assemblySink->AnswerCode(0x06001009, 514);
  FWxLWGDocEvent cancelled(0x401, assembly, nullptr);
  cancelled.SetCancelled(true);
  RSeNotifier::NotifyOf(cancelled, RSeNotifier::kBeforeMask);
  EXPECT_EQ(Strings{"00019602 4099"}, lightweight());
}

// With no family requested there is no observer: every producer runs and nothing is made.
class RoutingWithoutFamilies : public EventsFixture {};

TEST_F(RoutingWithoutFamilies, NoObserverAndNothingCreated) {
  ASSERT_EQ(nullptr, SharedFineGrainedEventsObserver());
  auto rep = [](int kind) { return UFRxRep::Create(kind, L"C:\\docs\\alone" + std::to_wstring(kind)); };
  UFRxRep* partRep = rep(1);
  UFRxRep* assemblyRep = rep(2);
  FWxSceneDoc part(partRep), assembly(assemblyRep);
  partRep->Release();
  assemblyRep->Release();
  ATL::CComPtr<Document> partApi, assemblyApi;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&part, &partApi, 1));
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&assembly, &assemblyApi, 2));
  RDxObject* feature = FBxModel::Of(part.GetRSeDb())->AddObject(RDxObjectKind::Object, L"F", 0x05005E00);
  RDxObject* component = FBxModel::Of(assembly.GetRSeDb())->AddObject(RDxObjectKind::Object, L"C", 0x06000200);
  LambdaRequest change([&](FWxSceneDoc*) {
    FBxModel::Of(part.GetRSeDb())->AddObject(RDxObjectKind::Object, L"Made", 0x05005E00);
    EXPECT_TRUE(feature->SetValue(L"Depth", L"1 cm").IsSuccess());
  });
  part.ProcessChangeRequest(change, false, false, false, false, nullptr);
  LambdaRequest solve([&](FWxSceneDoc*) { EXPECT_TRUE(RDxEntityEvents::RecomputeComponent(component, 3)); });
  assembly.ProcessChangeRequest(solve, false, false, false, false, nullptr);
  EXPECT_TRUE(FWxLWGDocEvent::Run(0x400, &assembly, nullptr));
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
  EXPECT_EQ(nullptr, App().GetModelingEvents());
  EXPECT_EQ(nullptr, App().GetAssemblyEvents());
  EXPECT_EQ(nullptr, App().GetSketchEvents());
  EXPECT_EQ(nullptr, App().GetDrawingEvents());
}

namespace {

// "<key>=<value>" of a context: flags True/False, texts as they are, objects "object" or
// "Nothing", a matrix its first row and last cell read back by name.
std::string DescribeValue(const VARIANT& value) {
  switch (value.vt) {
    case VT_BOOL: return value.boolVal ? "True" : "False";
    case VT_BSTR: {
      std::string out;
      for (const wchar_t* c = value.bstrVal; c && *c; ++c) out += static_cast<char>(*c);
      return out;
    }
    case VT_DISPATCH: {
      if (!value.pdispVal) return "Nothing";
      std::string cells;
      for (auto [row, column] : {std::pair{1, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 4}}) {
        ATL::CComVariant cell;
        if (FAILED(QzTest::ByName(value.pdispVal, L"Cell", DISPATCH_PROPERTYGET,
                                  {ATL::CComVariant(row), ATL::CComVariant(column)}, &cell)))
          return "object";
        cells += (cells.empty() ? "" : " ") + std::to_string(static_cast<int>(cell.dblVal));
      }
      return "matrix " + cells;
    }
    default: return "<" + std::to_string(value.vt) + ">";
  }
}

std::string DescribeContext(const VARIANT& map) {
  ATL::CComPtr<NameValueMap> context;
  if (map.vt == VT_DISPATCH && map.pdispVal)
    map.pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
  LONG count = 0;
  if (context) context->get_Count(&count);
  std::string out;
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR name;
    ATL::CComVariant value;
    context->get_Name(i, &name);
    context->get_Value(name, &value);
    out += (out.empty() ? "" : "; ") + std::string(name.m_str, name.m_str + name.Length()) + "=" +
           DescribeValue(value);
  }
  return out;
}

// An assembly placing occurrence 4 (a sub-assembly that places 7) and 5, each of a part.
struct PlacedAssembly {
  FWxSceneDoc* assembly = nullptr;
  RDxObject* entity = nullptr;
};

}  // namespace

class OccurrenceChanges : public Routing {
 public:
  PlacedAssembly Place() {
    FWxSceneDoc* part = NewDocument(1);
    FWxSceneDoc* sub = NewDocument(2);
    FWxSceneDoc* top = NewDocument(2);
    FBxModel* partModel = FBxModel::Of(part->GetRSeDb());
    FBxModel* subModel = FBxModel::Of(sub->GetRSeDb());
    FBxModel* topModel = FBxModel::Of(top->GetRSeDb());
    subModel->AddOccurrence(7, L"Bolt:1", partModel);
    topModel->AddOccurrence(4, L"Sub:1", subModel);
    topModel->AddOccurrence(5, L"Plate:1", partModel);
    return {top, NewTyped(top, 0x06000200)};
  }
  static std::unique_ptr<RSeOccurrenceChangeEvent> Change(LONG number, RDxObject* entity,
                                                          std::vector<ULONG> path = {5},
                                                          std::vector<ULONG> parent = {}) {
    auto event = std::make_unique<RSeOccurrenceChangeEvent>(number, entity);
    event->SetPaths(UFRxPassiveOccPath(std::move(path)), UFRxPassiveOccPath(std::move(parent)));
    return event;
  }
  void SetUp() override {
    Routing::SetUp();
    // The context as the sink sees it during the call (a queued after-event's map changes later).
    assemblySink->OnArguments([this](DISPID dispid, DISPPARAMS& params) {
      if (dispid != 0x06001005 || params.cArgs != 5) return;
      const std::string context = DescribeContext(params.rgvarg[1]);
      m_occurrenceCalls.push_back(std::to_string(params.rgvarg[2].lVal) + (context.empty() ? "" : " " + context));
    });
  }
  // "<timing> <context>" of the assembly sink's occurrence changes, as they arrived.
  Strings OccurrenceCalls() const { return m_occurrenceCalls; }
  void ClearOccurrenceCalls() { m_occurrenceCalls.clear(); }

 private:
  Strings m_occurrenceCalls;
};

// Every id of the occurrence changes: its key and value before at once, the after when the
// change ends.
TEST_F(OccurrenceChanges, EachIdFiresWithItsKeyAndValue) {
  PlacedAssembly placed = Place();
  struct Row {
    LONG id;
    LONG state;
    std::vector<ULONG> parent;
    std::string context;
  };
  const Row rows[] = {
      {0x06001007, 0, {}, "ActiveLevelOfDetailRepresentation=Master; ActiveModelState=Master"},
      {0x06001008, 0, {}, "Name=Plate:2"},
      {0x06001009, 0, {}, "Transformation=matrix 1 2 3 4 16"},
      {0x0600100A, 3, {}, "HasBodyOverride=True"},
      {0x0600100B, 2, {}, "Grounded=False"},
      {0x0600100C, 3, {}, "Visible=True"},
      {0x0600100C, 2, {}, "Visible=False"},
      {0x0600100D, 3, {}, "Adaptive=True"},
      {0x0600100E, 1, {}, "Enabled=False"},
      {0x0600100F, 3, {}, ""},
      {0x06001010, 3, {}, ""},
      {0x06001011, 0, {}, "PositionalRepresentation.Override=Plate:2"},
      {0x06001012, 3, {}, "Flexible=True"},
      {0x06001013, 3, {}, ""},
      {0x06001014, 3, {}, ""},
      {0x06001015, 3, {}, "DisplayMode=True"},
      {0x06001016, 3, {}, ""},
      {0x06001019, 3, {}, ""},
      {0x0600101A, 3, {}, "Suppressed=True"},
      {0x0600101B, 0, {}, "Replace=Plate:2"},
      {0x0600101C, 0, {}, "ActiveDesignViewRepresentation=Plate:2"},
      {0x0600101D, 0, {}, "ActivePositionalRepresentation=Plate:2"},
      {0x0600101F, 0, {}, "ParentOccurrence=Nothing"},
      {0x0600101F, 0, {4}, "ParentOccurrence=object"},
      {0x06001020, 0, {}, "Transparent=False"},
  };
  std::array<double, 16> values;
  for (int i = 0; i < 16; ++i) values[i] = i + 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(Hex(row.id));
    std::unique_ptr<RSeOccurrenceChangeEvent> event =
        Change(row.id, placed.entity, row.parent.empty() ? std::vector<ULONG>{5} : std::vector<ULONG>{4, 7}, row.parent);
    event->SetState(row.state);
    event->SetText(L"Plate:2");
    event->SetRepKey(UFRxRepKey(L"Master"));
    event->SetTransformation(values);
    Strings during;
    InChange(placed.assembly, [&] {
      RSeNotifier::NotifyOf(*event, RSeNotifier::kBeforeMask);
      RSeNotifier::NotifyOf(*event, RSeNotifier::kAfterMask);
      during = OccurrenceCalls();
    });
    const std::string context = row.context.empty() ? "" : " " + row.context;
    EXPECT_EQ(Strings{"4097" + context}, during);
    EXPECT_EQ((Strings{"4097" + context, "4098" + context}), OccurrenceCalls());
    ClearAll();
    ClearOccurrenceCalls();
  }
}

// Nothing fires for the after notification alone, under the lock, for ids that name no
// occurrence (or a parent that names none), or when the matrix cannot be made.
TEST_F(OccurrenceChanges, MissingPiecesFireNothing) {
  PlacedAssembly placed = Place();
  struct Row {
    const char* name;
    LONG id;
    std::vector<ULONG> path;
    std::vector<ULONG> parent;
    uint64_t mask;
    bool locked;
    const char* failing;
  };
  const Row rows[] = {
      {"after only", 0x0600100C, {5}, {}, RSeNotifier::kAfterMask, false, nullptr},
      {"under the lock", 0x0600100C, {5}, {}, RSeNotifier::kBeforeMask, true, nullptr},
      {"ids naming nothing", 0x0600100C, {9}, {}, RSeNotifier::kBeforeMask, false, nullptr},
      {"a parent naming nothing", 0x0600101F, {5}, {9}, RSeNotifier::kBeforeMask, false, nullptr},
      {"no matrix", 0x06001009, {5}, {}, RSeNotifier::kBeforeMask, false, "TransientGeometry.CreateMatrix"},
      {"no matrix data", 0x06001009, {5}, {}, RSeNotifier::kBeforeMask, false, "QzMatrix::PutMatrixData"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<RSeOccurrenceChangeEvent> event = Change(row.id, placed.entity, row.path, row.parent);
    std::unique_ptr<RDxEventLock::Scope> lock;
    if (row.locked) lock = std::make_unique<RDxEventLock::Scope>(RDxEntityEvent::GetEventLock(3));
    if (row.failing) QzControl::FailNext(row.failing, 1, E_OUTOFMEMORY);
    InChange(placed.assembly, [&] { RSeNotifier::NotifyOf(*event, row.mask); });
    EXPECT_EQ(Strings{}, OccurrenceCalls());
    QzControl::ResetFaults();
  }
  // Without entity there is no document to hear it.
  std::unique_ptr<RSeOccurrenceChangeEvent> anonymous = Change(0x0600100C, nullptr);
  InChange(placed.assembly, [&] { RSeNotifier::NotifyOf(*anonymous, RSeNotifier::kBeforeMask); });
  EXPECT_EQ(Strings{}, OccurrenceCalls());
}

// Hidden and then grounded in one change: two befores, the second marked "AdditionalChange", and
// one after carrying both keys.
TEST_F(OccurrenceChanges, TwoChangesOfOneOccurrenceMergeIntoOneAfter) {
  PlacedAssembly placed = Place();
  std::unique_ptr<RSeOccurrenceChangeEvent> hidden = Change(0x0600100C, placed.entity);
  hidden->SetState(2);
  std::unique_ptr<RSeOccurrenceChangeEvent> grounded = Change(0x0600100B, placed.entity);
  grounded->SetState(3);
  InChange(placed.assembly, [&] {
    RSeNotifier::NotifyOf(*hidden, RSeNotifier::kBeforeMask);
    RSeNotifier::NotifyOf(*grounded, RSeNotifier::kBeforeMask);
  });
  EXPECT_EQ((Strings{"4097 Visible=False", "4097 Grounded=True; AdditionalChange=True",
                     "4098 Visible=False; Grounded=True"}),
            OccurrenceCalls());
}

// The family of an occurrence change is the entity's document's: an assembly's goes to the
// assembly events, a drawing's to the drawing events (the one thing the drawing family hears).
TEST_F(OccurrenceChanges, TheDocumentKindPicksTheFamily) {
  struct Row {
    const char* name;
    int kind;
    Strings heard;
  };
  const Row rows[] = {
      {"assembly", 2, {"assembly 06001005 4097", "assembly 06001005 4098"}},
      {"drawing", 4, {"drawing 06001005 4097", "drawing 06001005 4098"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FWxSceneDoc* placed = NewDocument(1);
    FWxSceneDoc* scene = NewDocument(row.kind);
    FBxModel::Of(scene->GetRSeDb())->AddOccurrence(5, L"Plate:1", FBxModel::Of(placed->GetRSeDb()));
    std::unique_ptr<RSeOccurrenceChangeEvent> event = Change(0x0600100C, NewTyped(scene, 0x06000200));
    event->SetState(3);
    InChange(scene, [&] {
      RSeNotifier::NotifyOf(*event, RSeNotifier::kBeforeMask);
      RSeNotifier::NotifyOf(*event, RSeNotifier::kAfterMask);
    });
    EXPECT_EQ(row.heard, Heard());
    ClearAll();
    ClearOccurrenceCalls();
  }
}
