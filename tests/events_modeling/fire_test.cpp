// The families' fires: the handling-code rules, the before halves, the after halves queued on the
// change context and fired when the change ends, repeats, the edit-record contexts and the
// client-feature events. Edits are handed over as a producer inside the library does: records
// collected, then the family operations inside a document change request.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "events_fixture.h"
#include "fbxmodel.h"
#include "fwxdocchangecontext.h"
#include "fwxfileaccesseventsmgr.h"
#include "ifxflatpatternutil.h"
#include "ifxxlayerutil.h"
#include "qzapidocument.h"
#include "qzapplicationbase.h"
#include "qzcontrol.h"
#include "qzmodelingevents.h"
#include "qztest_advise.h"
#include "rdxnode.h"
#include "svxapp.h"
#include "xunknown.h"

namespace {

using QzEventsTest::EventsFixture;
using QzEventsTest::LambdaRequest;
using QzTest::RecordingSink;
using QzTest::SinkCall;

// The common argument order of a family event as the sink sees it, last first.
constexpr size_t kCode = 0, kContext = 1, kTiming = 2, kObject = 3, kDocument = 4;

// Fixture for the fires. It gives tests each family's implementation object by reference, assembly
// documents, a way to run code inside a change, and readers that turn recorded sink calls into
// comparable strings and values.
class FamilyFires : public EventsFixture {
 public:
  // Fetches each family once through its public getter. The accessors below dereference the
  // Application's pointers without a check, so the families must exist first. The local references
  // end with this method, and the tests rely on the Application to keep the objects.
  void SetUp() override {
    EventsFixture::SetUp();
    ATL::CComPtr<ModelingEventsObject> modeling;
    ATL::CComPtr<AssemblyEventsObject> assembly;
    ATL::CComPtr<SketchEventsObject> sketch;
    ATL::CComPtr<StyleEventsObject> style;
    ATL::CComPtr<RepresentationEventsObject> representation;
    ATL::CComPtr<ModelStateEventsObject> modelState;
    ATL::CComPtr<DrawingEventsObject> drawing;
    ASSERT_EQ(S_OK, Server()->get_ModelingEvents(&modeling));
    ASSERT_EQ(S_OK, Server()->get_AssemblyEvents(&assembly));
    ASSERT_EQ(S_OK, Server()->get_SketchEvents(&sketch));
    ASSERT_EQ(S_OK, Server()->get_StyleEvents(&style));
    ASSERT_EQ(S_OK, Server()->get_RepresentationEvents(&representation));
    ASSERT_EQ(S_OK, Server()->get_ModelStateEvents(&modelState));
    // The drawing family comes from the base class, because the server interface has no property
    // for it.
    ASSERT_EQ(S_OK, App().get_DrawingEvents(&drawing));
  }

  CQzModelingEvents& Modeling() { return *App().GetModelingEvents(); }
  CQzAssemblyEvents& Assembly() { return *App().GetAssemblyEvents(); }
  CQzSketchEvents& Sketch() { return *App().GetSketchEvents(); }
  CQzStyleEvents& Style() { return *App().GetStyleEvents(); }
  CQzRepresentationEvents& Representation() { return *App().GetRepresentationEvents(); }
  CQzModelStateEvents& ModelState() { return *App().GetModelStateEvents(); }
  CQzDrawingEvents& Drawing() { return *App().GetDrawingEvents(); }

  // A recording sink on a family's point.
  template <class F>
  RecordingSink& Sink(F& family, const IID& sinkIid, const std::string& name = "sink") {
    // The cast names the interface that stands for the family's identity, as a family class has
    // several bases that an advise helper could otherwise be given.
    return AdviseSink(static_cast<IConnectionPointContainer*>(&family), sinkIid, name);
  }

  // An assembly document over a scene document of its own (kept until TearDown).
  Document* NewAssembly(FWxSceneDoc** scene) {
    // Scenes are held by unique_ptr, so the raw pointers given to tests and documents stay valid
    // when the vector grows.
    m_assemblies.push_back(std::make_unique<FWxSceneDoc>());
    ATL::CComPtr<Document> document;
    EXPECT_EQ(S_OK, CQzApiDocument::Create(m_assemblies.back().get(), &document, 2));
    *scene = m_assemblies.back().get();
    // The vector keeps a reference, which is why the method can return a plain pointer: it is
    // borrowed, and the caller must not release it.
    m_assemblyDocuments.push_back(document);
    return document;
  }

  // body runs inside a document change request on scene with its change context; the change
  // commits unless told not to.
  void InChange(FWxSceneDoc* scene, const std::function<void(FWxDocChangeContext*)>& body, bool commit = true) {
    // The change context is looked up inside the request, when the change is running. Events
    // queued by the body fire as the request ends, so a test checks the queue within the body and
    // the after halves once InChange has returned. With commit false the same path ends as an
    // abort.
    LambdaRequest request(
        [&](FWxSceneDoc* document) { body(SVxApp::GetFileAccessEventsMgr()->GetDocChangeCtxt(document, 0)); },
        commit);
    scene->ProcessChangeRequest(request, false, false, false, false, nullptr);
  }

  // The API object of a model object, as the document hands it out.
  static ATL::CComPtr<IDispatch> ApiObject(Document* document, const FBxPathedObject& object) {
    // Asks through the library's own lookup, so a test can compare pointers with what a sink
    // received. A failed lookup is reported and returns whatever the call left, normally null.
    ATL::CComPtr<IDispatch> api;
    EXPECT_EQ(S_OK, QzFamilyChecks::ApiObjectOf(document, object, api));
    return api;
  }
  // Wraps an object with no occurrence path, meaning an object in the document that the change
  // runs on. Objects behind an occurrence need an explicit FBxPath.
  static FBxPathedObject Pathed(const RDxObject* object) { return FBxPathedObject(RDxFBxObject(object)); }

  // Formats a DISPID as eight hexadecimal digits, so failures print it the way the source writes
  // it: 0x03012D12 becomes "03012D12". The buffer of 16 holds the eight digits and the terminator.
  static std::string Hex(LONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
  }
  // "<dispid> <timing>" per call of the common form.
  static std::vector<std::string> Timings(const RecordingSink& sink) {
    // Gives one string per call, such as "03012D12 4098". The timing is read only from calls with
    // five arguments; a shorter form has something else at that index and is shown as -1.
    std::vector<std::string> out;
    for (const SinkCall& call : sink.Calls())
      out.push_back(Hex(call.dispid) + " " + std::to_string(call.args.size() == 5 ? call.args[kTiming].lVal : -1));
    return out;
  }
  // Lists the keys of a call's context map in order. A context that is absent, null or not a map
  // gives an empty list, so an empty result does not by itself show that a map was passed. The
  // index parameter serves events whose context is not the second argument from the end.
  static std::vector<std::string> Names(const SinkCall& call, size_t index = kContext) {
    std::vector<std::string> names;
    ATL::CComPtr<NameValueMap> context;
    if (call.args[index].vt == VT_DISPATCH && call.args[index].pdispVal)
      call.args[index].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
    LONG count = 0;
    if (context) context->get_Count(&count);
    // The map counts from 1, so the loop includes count.
    for (LONG i = 1; i <= count; ++i) {
      ATL::CComBSTR name;
      context->get_Name(i, &name);
      // Narrows each wide character to a char, which keeps the text intact only for plain ASCII
      // names such as those used here.
      names.push_back(std::string(name.m_str, name.m_str + name.Length()));
    }
    return names;
  }
  // Reads one value from a call's context. The result stays VT_EMPTY when there is no map or the
  // name is missing.
  static ATL::CComVariant Value(const SinkCall& call, const wchar_t* name, size_t index = kContext) {
    ATL::CComVariant value;
    ATL::CComPtr<NameValueMap> context;
    if (call.args[index].vt == VT_DISPATCH && call.args[index].pdispVal)
      call.args[index].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
    if (context) context->get_Value(ATL::CComBSTR(name), &value);
    return value;
  }

  // Declared before the documents on purpose of lifetime: members are destroyed in reverse order,
  // so the document references go first and the scenes they were created over go after them.
  std::vector<std::unique_ptr<FWxSceneDoc>> m_assemblies;
  std::vector<ATL::CComPtr<Document>> m_assemblyDocuments;
};

// Records, collected as a producer does.
void Hand(_IQzFireObjectEvent& family, std::vector<FBxObjectEditRecord*> records) {
  // Brings a family to the state in which an event can be fired: begin, add, end, in that order.
  // Callers allocate the records and pass raw pointers without keeping them, so nothing in the
  // tests deletes them. An empty list is meaningful too, as it starts a collection that has no
  // entries.
  family.BeginEditRecords(true);
  for (FBxObjectEditRecord* record : records) family.AddEditRecord(record);
  family.EndEditRecords();
}

}  // namespace

// Each rule as the sinks see it: the code on entry, who is called, what the caller gets.
TEST_F(FamilyFires, HandlingCodeRulesAsOneTable) {
  // Zero is none of the codes used in the table, so it can mark a sink that leaves the code alone.
  constexpr LONG kNone = 0;
  // One scenario: how each sink answers, in the order they are advised, which fire is called, and
  // what must come out. The seen list holds the code each called sink found on entry, so its
  // length also shows how far the walk went.
  struct Row {
    const char* name;
    std::vector<LONG> answers;  // per sink; kNone leaves the code
    std::function<HRESULT(FamilyFires&, HandlingCodeEnum*)> fire;
    DISPID dispid;
    const IID* sinkIid;
    LONG initial;
    std::vector<LONG> seen;
    LONG final;
  };
  // Makes a fire with the stop flag fixed, so that rows can differ in the flag alone.
  auto modeling = [](bool stop) {
    return [stop](FamilyFires& t, HandlingCodeEnum* code) {
      return t.Modeling().FireModelingEventToSinks(0x03012D12, nullptr, nullptr, kEventTimingBefore, nullptr, code,
                                                   stop);
    };
  };
  auto feature = [](FamilyFires& t, HandlingCodeEnum* code) {
    return t.Modeling().FireClientFeatureEventToSinks(0x03012D1C, nullptr, nullptr, nullptr, code);
  };
  // The caller passes 0x19602, while the row expects the sinks to be called with 0x06001009, so
  // this fire has to translate its argument.
  auto lightweight = [](FamilyFires& t, HandlingCodeEnum* code) {
    return t.Assembly().FireLWGDocEventToSinks(nullptr, 0x19602, kEventTimingBefore, nullptr, code);
  };
  auto migration = [](FamilyFires& t, HandlingCodeEnum* code) {
    return t.Style().FireStyleMigrationEvent(nullptr, kEventTimingBefore, nullptr, code);
  };
  // In the modeling fire the code is set to 514 before the first sink, a 515 is remembered and the
  // code put back to 514, while a 513 stays for the next sink. So 515, nothing, 513 is seen as
  // 514, 514, 514 and ends as 515. The lightweight fire does none of this: starting from 7, its
  // sinks see 7, 7 and 515, and the last answer, 513, is the result.
  const Row rows[] = {
      {"no sinks", {}, modeling(false), 0x03012D12, &DIID_ModelingEventsSink, 7, {}, 514},
      {"515, nothing, 513", {515, kNone, 513}, modeling(false), 0x03012D12, &DIID_ModelingEventsSink, 7,
       {514, 514, 514}, 515},
      {"513 stops with the stop flag", {513, 515}, modeling(true), 0x03012D12, &DIID_ModelingEventsSink, 7, {514},
       513},
      {"an earlier 515 survives the stop", {515, 513, 513}, modeling(true), 0x03012D12, &DIID_ModelingEventsSink, 7,
       {514, 514}, 515},
      {"513 then nothing without the stop", {513, kNone}, modeling(false), 0x03012D12, &DIID_ModelingEventsSink, 7,
       {514, 513}, 513},
      {"client feature: no stop", {513, 515, kNone}, feature, 0x03012D1C, &DIID_ModelingEventsSink, 7,
       {514, 513, 514}, 515},
      {"lightweight: passed through", {kNone, 515, 513}, lightweight, 0x06001009, &DIID_AssemblyEventsSink, 7,
       {7, 7, 515}, 513},
      {"style migration: preset once, then passed", {513, kNone}, migration, 0x03014315, &DIID_StyleEventsSink, 7,
       {514, 513}, 513},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Borrowed pointers for this row; the fixture's m_sinks owns the objects until the test ends.
    std::vector<RecordingSink*> sinks;
    // Chosen from the sink interface, since a row names no source. A row for a further family
    // needs a line here, or the Advise would be given null.
    IUnknown* source = nullptr;
    if (*row.sinkIid == DIID_ModelingEventsSink) source = static_cast<IConnectionPointContainer*>(&Modeling());
    if (*row.sinkIid == DIID_AssemblyEventsSink) source = static_cast<IConnectionPointContainer*>(&Assembly());
    if (*row.sinkIid == DIID_StyleEventsSink) source = static_cast<IConnectionPointContainer*>(&Style());
    std::vector<DWORD> cookies;
    // Sinks are advised in the order of the answers, and the expected lists count on the walk
    // using that same order.
    for (size_t i = 0; i < row.answers.size(); ++i) {
      m_sinks.push_back(std::make_unique<RecordingSink>("s" + std::to_string(i), *row.sinkIid));
      if (row.answers[i] != kNone) m_sinks.back()->AnswerCode(row.dispid, row.answers[i]);
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, QzTest::Advise(source, *row.sinkIid, m_sinks.back().get(), &cookie));
      cookies.push_back(cookie);
      sinks.push_back(m_sinks.back().get());
    }
    // The table starts at 7, which is none of the three codes, so a fire that sets 514 first can
    // be told apart from one that passes the caller's value through.
    HandlingCodeEnum code = static_cast<HandlingCodeEnum>(row.initial);
    EXPECT_EQ(S_OK, row.fire(*this, &code));
    // Each sink is called at most once per fire, so joining the lists sink by sink gives the order
    // of the calls.
    std::vector<LONG> seen;
    for (RecordingSink* sink : sinks)
      for (const SinkCall& call : sink->Calls()) seen.push_back(call.codeSeen);
    EXPECT_EQ(row.seen, seen);
    EXPECT_EQ(row.final, static_cast<LONG>(code));
    // The connections must be withdrawn before the next row, which would otherwise also call these
    // sinks.
    for (DWORD cookie : cookies) QzTest::Unadvise(source, *row.sinkIid, cookie);
  }
  // The Shared rule leaves its cancelled flag readable afterwards.
  RecordingSink& refusing = Sink(Modeling(), DIID_ModelingEventsSink);
  refusing.AnswerCode(0x03012D1E, 515);
  // Starts as handled, so the cancelled result below can come only from the sink's 515.
  HandlingCodeEnum code = kEventHandled;
  EXPECT_EQ(S_OK, Modeling().FireGeneratedMemberEvent(0x03012D1E, nullptr, nullptr, kEventTimingBefore, nullptr,
                                                      &code));
  EXPECT_EQ(kEventCanceled, code);
  EXPECT_TRUE(Modeling().Cancelled());
  // The two fires do not share DISPIDs: 0x03012D12 is refused here, and 0x03012D1E is refused by
  // the general modeling fire below.
  EXPECT_EQ(E_INVALIDARG, Modeling().FireGeneratedMemberEvent(0x03012D12, nullptr, nullptr, kEventTimingBefore,
                                                              nullptr, &code));
  EXPECT_EQ(E_INVALIDARG,
            Modeling().FireModelingEventToSinks(0x03012D1E, nullptr, nullptr, kEventTimingBefore, nullptr, &code, false));
}

// The four application-handler fires reach the sinks with the wire types in the sink's order.
TEST_F(FamilyFires, TheApplicationHandlersFiresCarryTheirWireTypes) {
  // Sinks on two families, so the three modeling calls and the one style call are recorded apart.
  RecordingSink& modeling = Sink(Modeling(), DIID_ModelingEventsSink);
  RecordingSink& style = Sink(Style(), DIID_StyleEventsSink);
  FWxSceneDoc* scene = nullptr;
  Document* part = NewPart(&scene);
  ATL::CComBSTR member(L"Member-01");
  ATL::CComPtr<NameValueMap> context;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
  HandlingCodeEnum code = kEventNotHandled;
  EXPECT_EQ(S_OK, Modeling().FireGeneratedMemberEvent(0x03012D23, part, member, kEventTimingAfter, context, &code));
  // This fire takes no DISPID from the caller; the sink must see 0x03012D21. The one after it
  // likewise stands for 0x03012D22.
  EXPECT_EQ(S_OK, Modeling().FireModelingDocumentEvent(part, kEventTimingBefore, nullptr, &code));
  EXPECT_EQ(S_OK, Modeling().FireMemberGeneratedEvent(part, member, context, &code));
  EXPECT_EQ(S_OK, Style().FireStyleMigrationEvent(member, kEventTimingBefore, context, &code));
  ASSERT_EQ(3u, modeling.Calls().size());
  // Types lists the arguments in the order the sink declares them, with the code last, whereas the
  // args array is indexed from the last argument. The code travels as VT_BYREF | VT_I4 so that a
  // sink can write its answer back to the caller.
  EXPECT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_BSTR, VT_I4, VT_DISPATCH, VT_BYREF | VT_I4}),
            modeling.Calls()[0].Types());
  EXPECT_EQ(0x03012D23, modeling.Calls()[0].dispid);
  EXPECT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_I4, VT_DISPATCH, VT_BYREF | VT_I4}), modeling.Calls()[1].Types());
  EXPECT_EQ(0x03012D21, modeling.Calls()[1].dispid);
  EXPECT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_BSTR, VT_DISPATCH, VT_BYREF | VT_I4}), modeling.Calls()[2].Types());
  EXPECT_EQ(0x03012D22, modeling.Calls()[2].dispid);
  ASSERT_EQ(1u, style.Calls().size());
  EXPECT_EQ((std::vector<VARTYPE>{VT_BSTR, VT_I4, VT_DISPATCH, VT_BYREF | VT_I4}), style.Calls()[0].Types());
}

// The before half of each family: the object type mapped to the family's DISPID (E_INVALIDARG
// and nothing fired for 0), with the Document and no object; the drawing family does nothing.
TEST_F(FamilyFires, BeforeHalvesMapTheObjectTypeByFamily) {
  // One before half: the family, the object type handed in, and the expected result. A dispid of 0
  // covers two cases, a refused type with E_INVALIDARG and the drawing family's S_OK without a
  // call.
  struct Row {
    const char* name;
    std::function<_IQzFireObjectEvent&(FamilyFires&)> family;
    const IID* sinkIid;
    LONG type;
    HRESULT result;
    DISPID dispid;  // 0: nothing fired
  };
  // Each selector returns the family through the shared firing interface, so the loop makes the
  // same call for all of them.
  auto modeling = [](FamilyFires& t) -> _IQzFireObjectEvent& { return t.Modeling(); };
  auto sketch = [](FamilyFires& t) -> _IQzFireObjectEvent& { return t.Sketch(); };
  auto representation = [](FamilyFires& t) -> _IQzFireObjectEvent& { return t.Representation(); };
  auto modelState = [](FamilyFires& t) -> _IQzFireObjectEvent& { return t.ModelState(); };
  auto style = [](FamilyFires& t) -> _IQzFireObjectEvent& { return t.Style(); };
  auto assembly = [](FamilyFires& t) -> _IQzFireObjectEvent& { return t.Assembly(); };
  auto drawing = [](FamilyFires& t) -> _IQzFireObjectEvent& { return t.Drawing(); };
  // Model state and style accept any type and use one DISPID, as the rows with 1 and 0x05005E00
  // show. The others look the type up, so 0x05005E00 is a feature for modeling but unknown to
  // sketch and assembly.
  const Row rows[] = {
      {"modeling feature", modeling, &DIID_ModelingEventsSink, 0x05005E00, S_OK, 0x03012D12},
      {"modeling work plane", modeling, &DIID_ModelingEventsSink, 0x03004400, S_OK, 0x03012D14},
      {"modeling unknown type", modeling, &DIID_ModelingEventsSink, 0x06000700, E_INVALIDARG, 0},
      {"sketch", sketch, &DIID_SketchEventsSink, 0x07000B00, S_OK, 0x03012D16},
      {"sketch 0x0500C400", sketch, &DIID_SketchEventsSink, 0x0500C400, S_OK, 0x03012D18},
      {"sketch unknown type", sketch, &DIID_SketchEventsSink, 0x05005E00, E_INVALIDARG, 0},
      {"representation", representation, &DIID_RepresentationEventsSink, 0x06003D00, S_OK, 0x03013713},
      {"representation unknown type", representation, &DIID_RepresentationEventsSink, 1, E_INVALIDARG, 0},
      {"model state, any type", modelState, &DIID_ModelStateEventsSink, 1, S_OK, 0x03021102},
      {"style, any type", style, &DIID_StyleEventsSink, 0x05005E00, S_OK, 0x03014311},
      {"assembly", assembly, &DIID_AssemblyEventsSink, 0x06000700, S_OK, 0x06001010},
      {"assembly constraint-like", assembly, &DIID_AssemblyEventsSink, 0x05000200, S_OK, 0x06001004},
      {"assembly unknown type", assembly, &DIID_AssemblyEventsSink, 0x05005E00, E_INVALIDARG, 0},
      {"drawing", drawing, &DIID_DrawingEventsSink, 0x03004400, S_OK, 0},
  };
  FWxSceneDoc* scene = nullptr;
  Document* part = NewPart(&scene);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    _IQzFireObjectEvent& family = row.family(*this);
    RecordingSink sink("sink", *row.sinkIid);
    // The firing interface is not used as a COM identity here, so a cross-cast reaches the
    // XUnknown base, whose controlling unknown is the object to advise on.
    IUnknown* source = dynamic_cast<XUnknown*>(&family)->ControllingUnknown();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, QzTest::Advise(source, *row.sinkIid, &sink, &cookie));
    // A value that no row expects, so a body that never ran cannot pass as a success.
    HRESULT hr = E_UNEXPECTED;
    InChange(scene, [&](FWxDocChangeContext* context) {
      HandlingCodeEnum code = kEventNotHandled;
      hr = family.FireBeforeEvent(nullptr, row.type, context, &code);
    });
    EXPECT_EQ(row.result, hr);
    if (row.dispid) {
      ASSERT_EQ(1u, sink.Calls().size());
      const SinkCall& call = sink.Calls()[0];
      EXPECT_EQ(row.dispid, call.dispid);
      EXPECT_EQ(kEventTimingBefore, call.args[kTiming].lVal);
      // The object is passed as VT_DISPATCH holding null, which a Basic client reads as Nothing;
      // VT_EMPTY would be a different value to it.
      EXPECT_EQ(VT_DISPATCH, call.args[kObject].vt);
      EXPECT_EQ(nullptr, call.args[kObject].pdispVal);
      ATL::CComPtr<IUnknown> given, expected;
      call.args[kDocument].pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&given));
      part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&expected));
      EXPECT_EQ(expected, given);
    } else {
      EXPECT_TRUE(sink.Calls().empty());
    }
    EXPECT_EQ(S_OK, QzTest::Unadvise(source, *row.sinkIid, cookie));
  }
  // The checks before anything fires.
  HandlingCodeEnum code = kEventNotHandled;
  // A null context is refused at once, and so is a null code pointer even with a valid context.
  EXPECT_EQ(E_INVALIDARG, Modeling().FireBeforeEvent(nullptr, 0x05005E00, nullptr, &code));
  InChange(scene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(E_INVALIDARG, Modeling().FireBeforeEvent(nullptr, 0x05005E00, context, nullptr));
  });
  // A scene without an API document. The before half needs a Document to hand to the sinks, so it
  // fails, whereas the drawing family answers S_OK because it does not look for one.
  FWxSceneDoc bare;
  InChange(&bare, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(E_FAIL, Modeling().FireBeforeEvent(nullptr, 0x05005E00, context, &code));
    EXPECT_EQ(S_OK, Drawing().QueueAfterEvent(0x06001005, context, FBxPathedObject(), &code));
  });
}

// A representation 0x03013718 before half in an assembly also fires 0x03013711; in a part it does
// not. The assembly family's before half reaches the assembly document too, and a 515 of the
// family's sinks survives the document's own answer.
TEST_F(FamilyFires, RepresentationTwinAndTheAssemblyForward) {
  RecordingSink& representation = Sink(Representation(), DIID_RepresentationEventsSink);
  FWxSceneDoc* partScene = nullptr;
  NewPart(&partScene);
  FWxSceneDoc* assemblyScene = nullptr;
  Document* assembly = NewAssembly(&assemblyScene);
  HandlingCodeEnum code = kEventNotHandled;
  // The part goes first, to show that type 0x06003F00 alone gives a single fire.
  InChange(partScene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Representation().FireBeforeEvent(nullptr, 0x06003F00, context, &code));
  });
  EXPECT_EQ((std::vector<std::string>{"03013718 4097"}), Timings(representation));
  // Empties the record, so that the next comparison shows the assembly's two fires and nothing
  // from the part.
  const_cast<std::vector<SinkCall>&>(representation.Calls()).clear();
  InChange(assemblyScene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Representation().FireBeforeEvent(nullptr, 0x06003F00, context, &code));
  });
  EXPECT_EQ((std::vector<std::string>{"03013718 4097", "03013711 4097"}), Timings(representation));

  RecordingSink& assemblySink = Sink(Assembly(), DIID_AssemblyEventsSink);
  // The sink answers 515 and the document 513, so the final code shows which of the two wins.
  assemblySink.AnswerCode(0x06001010, 515);
  // Reaches the implementation object behind the Document interface, because the forwarded events
  // are recorded there and have no public property.
  auto* document = dynamic_cast<CQzAssyDocument*>(XUnknown::FromInterface(assembly));
  ASSERT_NE(nullptr, document);
  document->forwardedEventCode = 513;
  // A record is collected first so that the forwarded call has a context with a recognisable name.
  Hand(Assembly(), {new FBxObjectEditRecord(L"Offset", int64_t{3})});
  InChange(assemblyScene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Assembly().FireBeforeEvent(nullptr, 0x06000700, context, &code));
  });
  EXPECT_EQ(kEventCanceled, code);
  ASSERT_EQ(1u, document->ForwardedEvents().size());
  const CQzAssyDocument::ForwardedEvent& forwarded = document->ForwardedEvents()[0];
  EXPECT_EQ(0x06001010, forwarded.dispid);
  EXPECT_EQ(kEventTimingBefore, forwarded.timing);
  EXPECT_EQ((std::vector<std::wstring>{L"Offset"}), forwarded.contextNames);
  // The document finds 515 already in the code, which shows that it is called after the family's
  // sinks. Its own 513 then leaves the cancelled result standing.
  EXPECT_EQ(515, forwarded.codeSeen);
}

// After halves as one table: queued in the change and fired when it ends.
TEST_F(FamilyFires, AfterHalvesFireWhenTheChangeEnds) {
  // Runs one change after another against the same sink and clears its calls between cases. Each
  // case varies what has become of the document or object by the time the change ends, since the
  // after half decides then between 4098 and 4099.
  RecordingSink& sink = Sink(Modeling(), DIID_ModelingEventsSink);
  FWxSceneDoc* scene = nullptr;
  Document* part = NewPart(&scene);
  RDxObject* object = NewObject(scene, L"Extrusion1");
  const FBxPathedObject pathed = Pathed(object);

  // Committed: 4098 with the object looked up then.
  InChange(scene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Modeling().QueueAfterEvent(0x03012D12, context, pathed, nullptr));
    // Inside the change the event is only queued. A call seen here would mean that it fired before
    // the outcome was known.
    EXPECT_EQ(1u, context->QueuedEvents());
    EXPECT_TRUE(sink.Calls().empty());
  });
  ASSERT_EQ((std::vector<std::string>{"03012D12 4098"}), Timings(sink));
  // After a commit the sink gets a live API object, found from the stored path.
  EXPECT_NE(nullptr, sink.Calls()[0].args[kObject].pdispVal);
  ClearCalls(sink);

  // Aborted: 4099 and no lookup.
  InChange(
      scene,
      [&](FWxDocChangeContext* context) { EXPECT_EQ(S_OK, Modeling().QueueAfterEvent(0x03012D12, context, pathed, nullptr)); },
      false);
  // An abort still reports the event, with 4099 and a null object: the edit did not take place, so
  // there is nothing to look up.
  ASSERT_EQ((std::vector<std::string>{"03012D12 4099"}), Timings(sink));
  EXPECT_EQ(nullptr, sink.Calls()[0].args[kObject].pdispVal);
  ClearCalls(sink);

  // Deleted before the end: gone for 0x03012D20, not for the exempt 0x03012D11.
  RDxObject* doomed = NewObject(scene, L"Fillet1");
  InChange(scene, [&](FWxDocChangeContext* context) {
    HandlingCodeEnum code = kEventNotHandled;
    EXPECT_EQ(S_OK, Modeling().FireAndQueueEvent(0x03012D20, context, Pathed(doomed), &code));
    EXPECT_EQ(S_OK, Modeling().FireAndQueueEvent(0x03012D11, context, Pathed(doomed), &code));
    // Erased after both events have been queued, so the before halves ran with the object present
    // and the after halves find it gone.
    EXPECT_TRUE(doomed->Erase().IsSuccess());
  });
  // Both before halves come first, in the order of the calls, and then the queue runs in its own
  // order. The same deletion gives 4099 for 0x03012D20 and 4098 for 0x03012D11.
  EXPECT_EQ((std::vector<std::string>{"03012D20 4097", "03012D11 4097", "03012D20 4099", "03012D11 4098"}),
            Timings(sink));
  ClearCalls(sink);

  // A pathed form whose object is gone when it fires: 4099, no lookup.
  RDxObject* erased = NewObject(scene, L"Hole1");
  // Uses QueueAfterEvent alone, so no before half is fired and the sink sees a single call.
  InChange(scene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Modeling().QueueAfterEvent(0x03012D12, context, Pathed(erased), nullptr));
    EXPECT_TRUE(erased->Erase().IsSuccess());
  });
  ASSERT_EQ((std::vector<std::string>{"03012D12 4099"}), Timings(sink));
  EXPECT_EQ(nullptr, sink.Calls()[0].args[kObject].pdispVal);
  ClearCalls(sink);

  // Without the document check: no Document, so Nothing as document and object, and 4099.
  InChange(scene, [&](FWxDocChangeContext* context) {
    // Switched off before queueing, for this change's context only. The event then fires even
    // though it has no Document to pass, which is why both pointers are null.
    context->SetDocumentCheck(false);
    EXPECT_EQ(S_OK, Modeling().QueueAfterEvent(0x03012D12, context, pathed, nullptr));
  });
  ASSERT_EQ((std::vector<std::string>{"03012D12 4099"}), Timings(sink));
  EXPECT_EQ(nullptr, sink.Calls()[0].args[kDocument].pdispVal);
  EXPECT_EQ(nullptr, sink.Calls()[0].args[kObject].pdispVal);
  ClearCalls(sink);

  // With the check and no Document: dropped. Queued even so (modeling needs the context only).
  FWxSceneDoc bare;
  InChange(&bare, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Modeling().QueueAfterEvent(0x03012D12, context, pathed, nullptr));
    // Queueing succeeds without a Document, because the check is made when the event fires. The
    // empty call list after the change shows the drop.
    EXPECT_EQ(1u, context->QueuedEvents());
  });
  EXPECT_TRUE(sink.Calls().empty());
  EXPECT_EQ(E_INVALIDARG, Modeling().QueueAfterEvent(0x03012D12, nullptr, pathed, nullptr));

  // No flat-pattern interface: dropped.
  InChange(scene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Modeling().QueueAfterEvent(0x03012D12, context, pathed, nullptr));
    // Armed after queueing, so the failure meets the lookup made while the event fires and not
    // anything done by QueueAfterEvent.
    QzControl::FailNext("RSe::StaticInterfaceSet.Find", 1, E_FAIL);
  });
  EXPECT_TRUE(sink.Calls().empty());

  // In the flat-pattern state the object is looked up under part representation 1.
  RDxObject* flat = NewObject(scene, L"Flange1");
  // The state must be on while the change ends, since the lookup happens then. It is switched off
  // again afterwards so that later lookups are not affected.
  IFxFlatPatternUtil::Get()->SetFlatPatternActive(scene, true);
  InChange(scene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Modeling().QueueAfterEvent(0x03012D12, context, Pathed(flat), nullptr));
  });
  IFxFlatPatternUtil::Get()->SetFlatPatternActive(scene, false);
  ASSERT_EQ(1u, sink.Calls().size());
  ASSERT_NE(nullptr, sink.Calls()[0].args[kObject].pdispVal);
  // The representation number is read from the object the sink received, which shows that the
  // lookup ran under 1.
  EXPECT_EQ(1, XUnknown::FromInterface(sink.Calls()[0].args[kObject].pdispVal)->PartRepID());
  // The current number must be back at 0 after the fire, or later lookups would run under the flat
  // pattern's representation.
  EXPECT_EQ(0, QzPartRepID::Current());
  (void)part;
}

// An object of another document (a part behind an occurrence) is looked up when queued.
TEST_F(FamilyFires, AnObjectOfAnotherDocumentIsResolvedWhenQueued) {
  // The change runs on the assembly while the object lives in the part, so a lookup at the end
  // could not rely on the assembly's change alone. The test therefore looks inside the queued
  // event before it fires.
  RecordingSink& sink = Sink(Sketch(), DIID_SketchEventsSink);
  FWxSceneDoc* assemblyScene = nullptr;
  FWxSceneDoc* partScene = nullptr;
  Document* assembly = NewAssembly(&assemblyScene);
  NewPart(&partScene);
  // The occurrence number 5 is the link between the documents: the path built below uses {5} to
  // reach the part's object from the assembly.
  ASSERT_NE(nullptr, FBxModel::Of(assemblyScene->GetRSeDb())
                         ->AddOccurrence(5, L"Part:1", FBxModel::Of(partScene->GetRSeDb())));
  RDxObject* object = NewObject(partScene, L"Sketch1");
  const FBxPathedObject behind(RDxFBxObject(object), FBxPath(assemblyScene->GetRSeDb(), {5}));
  // Holding the API object keeps it alive, so that the pointer stored in the queued event and the
  // one given to the sink can both be compared with it.
  ATL::CComPtr<IDispatch> held = ApiObject(assembly, behind);
  ASSERT_TRUE(held);
  InChange(assemblyScene, [&](FWxDocChangeContext* context) {
    EXPECT_EQ(S_OK, Sketch().QueueAfterEvent(0x03012D16, context, behind, nullptr));
    // The queue holds events by a base type. The cast also confirms that the sketch family queued
    // its own kind of deferred event.
    auto* queued = dynamic_cast<CQzDeferredModelingEvent<CQzSketchEvents>*>(context->QueuedEventList().at(0));
    ASSERT_NE(nullptr, queued);
    EXPECT_EQ(held.p, queued->ApiObject());
  });
  ASSERT_EQ((std::vector<std::string>{"03012D16 4098"}), Timings(sink));
  EXPECT_EQ(held.p, sink.Calls()[0].args[kObject].pdispVal);
}

// IsSameEvent, both ways, for the two forms; FindQueuedModelingEvent in queue order.
TEST_F(FamilyFires, RepeatsAreTheSameEventByPathOrByPointer) {
  // Builds deferred events directly, without a change, to compare them in pairs. An event holds
  // either a pathed object or an API object pointer, and the comparison depends on which of these
  // the other event has.
  FWxSceneDoc* scene = nullptr;
  Document* part = NewPart(&scene);
  RDxObject* object = NewObject(scene, L"Extrusion1");
  // Kept alive for the whole test, so that asking again returns the same pointer; the comparison
  // by pointer relies on that.
  ATL::CComPtr<IDispatch> api = ApiObject(part, Pathed(object));
  EXPECT_EQ(api, ApiObject(part, Pathed(object))) << "one live API object per model object";
  using Event = CQzDeferredModelingEvent<CQzModelingEvents>;
  Event pathedA(scene, &Modeling(), 0x03012D12, Pathed(object), nullptr);
  Event pathedB(scene, &Modeling(), 0x03012D12, Pathed(object), nullptr);
  Event otherDispid(scene, &Modeling(), 0x03012D13, Pathed(object), nullptr);
  Event byObject(scene, &Modeling(), 0x03012D12, static_cast<IDispatch*>(api), nullptr);
  Event byObjectAgain(scene, &Modeling(), 0x03012D12, static_cast<IDispatch*>(api), nullptr);
  // Same DISPID and object but another family, so the family must be part of the comparison.
  CQzDeferredModelingEvent<CQzSketchEvents> sketch(scene, &Sketch(), 0x03012D12, Pathed(object), nullptr);
  EXPECT_TRUE(pathedA.IsSameEvent(pathedB));
  EXPECT_FALSE(pathedA.IsSameEvent(otherDispid));
  EXPECT_FALSE(pathedA.IsSameEvent(sketch));
  EXPECT_TRUE(byObject.IsSameEvent(byObjectAgain));
  // The other's API object null: the paths decide (the API-object form has none).
  EXPECT_FALSE(byObject.IsSameEvent(pathedA));
  // The other's API object set: the pointers decide.
  EXPECT_FALSE(pathedA.IsSameEvent(byObject));
}

// A modeling repeat in one change fires its before half again only for names the queued one lacks;
// one after-event is left, with the newest values.
TEST_F(FamilyFires, ModelingRepeatsSuppressTheBeforeHalfUnlessNewNamesCome) {
  // Hands over four edits of one object within one change and counts the fires. The names queued
  // so far decide whether a repeat is announced to the sinks again.
  RecordingSink& sink = Sink(Modeling(), DIID_ModelingEventsSink);
  FWxSceneDoc* scene = nullptr;
  NewPart(&scene);
  RDxObject* object = NewObject(scene, L"Extrusion1");
  InChange(scene, [&](FWxDocChangeContext* context) {
    HandlingCodeEnum code = kEventNotHandled;
    // The trace: Distance is new, so the before half fires; Distance again and the empty
    // collection bring no new name and fire nothing; IsKey is new and fires. That makes two before
    // halves, and one after half for the whole change.
    Hand(Modeling(), {new FBxObjectEditRecord(L"Distance", L"10 mm")});
    EXPECT_EQ(S_OK, Modeling().FireAndQueueEvent(0x03012D11, context, Pathed(object), &code));
    Hand(Modeling(), {new FBxObjectEditRecord(L"Distance", L"12 mm")});
    EXPECT_EQ(S_OK, Modeling().FireAndQueueEvent(0x03012D11, context, Pathed(object), &code));
    Hand(Modeling(), {});
    EXPECT_EQ(S_OK, Modeling().FireAndQueueEvent(0x03012D11, context, Pathed(object), &code));
    Hand(Modeling(), {new FBxObjectEditRecord(L"IsKey", true)});
    EXPECT_EQ(S_OK, Modeling().FireAndQueueEvent(0x03012D11, context, Pathed(object), &code));
    // Four calls have left one entry, because repeats are merged into the event already in the
    // queue.
    EXPECT_EQ(1u, context->QueuedEvents());
  });
  EXPECT_EQ((std::vector<std::string>{"03012D11 4097", "03012D11 4097", "03012D11 4098"}), Timings(sink));
  ASSERT_EQ(3u, sink.Calls().size());
  EXPECT_EQ((std::vector<std::string>{"Distance", "IsKey"}), Names(sink.Calls()[2]));
  // The repeat that fired no before half still updated the queued context, so the value is the
  // second one, 12 mm, and not the first.
  EXPECT_EQ(ATL::CComVariant(L"12 mm"), Value(sink.Calls()[2], L"Distance"));
}

// An occurrence changed twice in one change: "AdditionalChange" only in the second before half,
// removed again; one after-event with both changes' keys; each before forwarded to the document.
TEST_F(FamilyFires, AssemblyOccurrenceChangedTwiceInOneChange) {
  // Unlike the modeling family, assembly fires a before half for both changes and marks the second
  // with an extra key. The marker must not stay in the context that the after half reports.
  RecordingSink& sink = Sink(Assembly(), DIID_AssemblyEventsSink);
  // What each call's context held when the call came (the contexts live on after it).
  std::vector<std::vector<std::string>> seen;
  // Names are copied during the call, because the recorded call keeps only a reference to the map
  // and the fires go on changing it. Reading the maps after the change could show a later state.
  sink.OnInvoke([&](RecordingSink& self) { seen.push_back(Names(self.Calls().back())); });
  FWxSceneDoc* scene = nullptr;
  Document* assembly = NewAssembly(&scene);
  RDxObject* object = NewObject(scene, L"Occurrence1");
  InChange(scene, [&](FWxDocChangeContext* context) {
    HandlingCodeEnum code = kEventNotHandled;
    Hand(Assembly(), {new FBxObjectEditRecord(L"Visible", false)});
    EXPECT_EQ(S_OK, Assembly().FireAndQueueEvent(0x06001005, context, Pathed(object), &code));
    Hand(Assembly(), {new FBxObjectEditRecord(L"Grounded", true)});
    EXPECT_EQ(S_OK, Assembly().FireAndQueueEvent(0x06001005, context, Pathed(object), &code));
    // The second change is merged into the first one's queued event, so the after half fires once.
    EXPECT_EQ(1u, context->QueuedEvents());
  });
  ASSERT_EQ((std::vector<std::string>{"06001005 4097", "06001005 4097", "06001005 4098"}), Timings(sink));
  // Three snapshots: the first edit's key, the second edit's key with the marker, then both edits'
  // keys without the marker.
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"Visible"}, {"Grounded", "AdditionalChange"}, {"Visible", "Grounded"}}),
            seen);
  auto* document = dynamic_cast<CQzAssyDocument*>(XUnknown::FromInterface(assembly));
  // Two before halves and the one after half all reach the assembly document, with the same names
  // that the sinks saw.
  ASSERT_EQ(3u, document->ForwardedEvents().size());
  EXPECT_EQ((std::vector<std::wstring>{L"Grounded", L"AdditionalChange"}), document->ForwardedEvents()[1].contextNames);
  EXPECT_EQ((std::vector<std::wstring>{L"Visible", L"Grounded"}), document->ForwardedEvents()[2].contextNames);
}

// The edit records as context entries, per family; a second build adds nothing.
TEST_F(FamilyFires, EditRecordsBecomeContextEntriesOncePerCollection) {
  // Goes family by family through collecting, building and reading back. Each Hand starts a new
  // collection, which is what lets the next build produce a new context.
  FWxSceneDoc* scene = nullptr;
  Document* part = NewPart(&scene);
  RDxObject* first = NewObject(scene, L"Definition");
  RDxObject* second = NewObject(scene, L"Original");
  ATL::CComPtr<IDispatch> firstApi = ApiObject(part, Pathed(first));
  // Shows a family's built context as strings of the form name=value/type number, so one
  // comparison covers names, order, values and variant types. In these strings 3 is VT_I4, 8
  // VT_BSTR, 9 VT_DISPATCH and 11 VT_BOOL. Objects are shown as "object", since their pointer
  // differs from run to run.
  auto names = [](CQzFireObjectEvent& family) {
    ATL::CComPtr<NameValueMap> context;
    EXPECT_EQ(S_OK, family.QueryEventContext(context));
    std::vector<std::string> out;
    LONG count = 0;
    if (context) context->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      ATL::CComBSTR name;
      context->get_Name(i, &name);
      ATL::CComVariant value;
      context->get_Value(name, &value);
      ATL::CComVariant text;
      std::string shown = value.vt == VT_DISPATCH ? "object" : "";
      // The value is converted into a copy, so the type number printed below is still the stored
      // one.
      if (shown.empty() && SUCCEEDED(text.ChangeType(VT_BSTR, &value)))
        shown = std::string(text.bstrVal, text.bstrVal + SysStringLen(text.bstrVal));
      out.push_back(std::string(name.m_str, name.m_str + name.Length()) + "=" + shown + "/" +
                    std::to_string(value.vt));
    }
    return out;
  };
  // Modeling: typed keys.
  Hand(Modeling(), {new FBxObjectEditRecord(L"Length", BvGePoint3d{1, 2.5, 0}),
                    new FBxObjectEditRecord(L"IsKey", true),
                    new FBxObjectEditRecord(L"ExposedAsProperty", L"false"),
                    new FBxObjectEditRecord(L"ModelValueType", int64_t{2})});
  // Modeling gives some keys their own types. IsKey is stored as a Boolean and prints as -1;
  // ExposedAsProperty arrives as the text false and becomes a Boolean 0; ModelValueType 2 becomes
  // the integer 31491. The point stays text.
  Modeling().BuildEditContext(scene, 0x03012D12);
  EXPECT_EQ((std::vector<std::string>{"Length=1, 2.5, 0/8", "IsKey=-1/11", "ExposedAsProperty=0/11",
                                      "ModelValueType=31491/3"}),
            names(Modeling()));
  // The build has used up the records.
  EXPECT_EQ(0u, Modeling().EditRecordCount());
  // Added outside a begin and end pair, to show that a further build does not pick it up: the
  // context keeps its four entries until a new collection starts.
  Modeling().AddEditRecord(new FBxObjectEditRecord(L"Late", L"x"));
  Modeling().BuildEditContext(scene, 0x03012D12);
  EXPECT_EQ(4u, names(Modeling()).size()) << "built once per collection";
  Hand(Modeling(), {new FBxObjectEditRecord(L"ModelValueType", int64_t{7})});
  // A value of 7 gives 31489, and the four keys of the previous collection are gone.
  Modeling().BuildEditContext(scene, 0x03012D12);
  EXPECT_EQ((std::vector<std::string>{"ModelValueType=31489/3"}), names(Modeling()));

  // Assembly 0x06001004: the paths' objects, the records kept; another DISPID: the base rule.
  Hand(Assembly(), {new FBxObjectEditRecord(L"Offset", int64_t{3})});
  // One path gives ComponentDefinition; a second path adds OriginalOccurrence, as the next block
  // shows. The paths are set after the records and before the build that reads them.
  Assembly().SetEditPaths({Pathed(first)});
  Assembly().BuildEditContext(scene, 0x06001004);
  EXPECT_EQ((std::vector<std::string>{"ComponentDefinition=object/9"}), names(Assembly()));
  // For this DISPID the context is made from the paths alone, so the Offset record is still
  // waiting and does not appear as a key.
  EXPECT_EQ(1u, Assembly().EditRecordCount());
  Hand(Assembly(), {new FBxObjectEditRecord(L"Offset", int64_t{3})});
  Assembly().SetEditPaths({Pathed(first), Pathed(second)});
  Assembly().BuildEditContext(scene, 0x06001004);
  EXPECT_EQ((std::vector<std::string>{"ComponentDefinition=object/9", "OriginalOccurrence=object/9"}),
            names(Assembly()));
  Hand(Assembly(), {new FBxObjectEditRecord(L"Offset", int64_t{3})});
  // With another DISPID the same record is turned into text, "3", and used up.
  Assembly().BuildEditContext(scene, 0x06001010);
  EXPECT_EQ((std::vector<std::string>{"Offset=3/8"}), names(Assembly()));
  EXPECT_EQ(0u, Assembly().EditRecordCount());

  // Sketch: "Parent" for 0x03012D16 with exactly one path, then the base rule.
  Hand(Sketch(), {new FBxObjectEditRecord(L"Count", uint64_t{4})});
  // A single path adds the Parent entry ahead of the records. With two paths, below, the family
  // adds none and only the record remains.
  Sketch().SetEditPaths({Pathed(first)});
  Sketch().BuildEditContext(scene, 0x03012D16);
  EXPECT_EQ((std::vector<std::string>{"Parent=object/9", "Count=4/8"}), names(Sketch()));
  Hand(Sketch(), {new FBxObjectEditRecord(L"Count", uint64_t{4})});
  Sketch().SetEditPaths({Pathed(first), Pathed(second)});
  Sketch().BuildEditContext(scene, 0x03012D16);
  EXPECT_EQ((std::vector<std::string>{"Count=4/8"}), names(Sketch()));

  // Style (base): every record as text.
  Hand(Style(), {new FBxObjectEditRecord(L"Type", int64_t{-5}), new FBxObjectEditRecord(L"Shown", false)});
  // The base rule makes text of everything: -5 becomes "-5" and false becomes "False", both
  // VT_BSTR, where modeling would store a Boolean for its own keys.
  Style().BuildEditContext(scene, 0x03014311);
  EXPECT_EQ((std::vector<std::string>{"Type=-5/8", "Shown=False/8"}), names(Style()));

  // SetContextObject stores nothing when the object cannot be found.
  Hand(Style(), {});
  // An empty pathed object cannot be found, so no entry is made and not even an empty map is
  // created.
  Style().SetContextObject(L"Gone", FBxPathedObject());
  ATL::CComPtr<NameValueMap> none;
  // Having no context is not an error: the call succeeds and leaves the pointer null, so callers
  // must test the pointer as well as the result.
  EXPECT_EQ(S_OK, Style().QueryEventContext(none));
  EXPECT_EQ(nullptr, none.p);
}

// A queued after-event keeps its context: clearing the family's records drops only the family's
// reference; after the change nothing the fires made is left alive.
TEST_F(FamilyFires, QueuedEventsHoldTheirContextsAndLeaveNothingBehind) {
  // Queues two events with different contexts from one family in one change, then checks values
  // and live object counts, once for a commit and once for an abort.
  RecordingSink& sink = Sink(ModelState(), DIID_ModelStateEventsSink);
  FWxSceneDoc* scene = nullptr;
  NewPart(&scene);
  RDxObject* object = NewObject(scene, L"State1");
  // Taken after the document and model object have been set up, so the later comparison covers
  // what the fires create and nothing else.
  const int64_t before = QzControl::Live("api.objects");
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "aborted");
    InChange(
        scene,
        [&](FWxDocChangeContext* context) {
          HandlingCodeEnum code = kEventNotHandled;
          Hand(ModelState(), {new FBxObjectEditRecord(L"Name", L"Master")});
          EXPECT_EQ(S_OK, ModelState().QueueAfterEvent(0x03021102, context, Pathed(object), &code));
          // Clears the family's records while the first event is already queued. That event must
          // hold its own reference to the context, or its Name would be lost here.
          ModelState().ClearEditRecords();
          Hand(ModelState(), {new FBxObjectEditRecord(L"Name", L"Other")});
          EXPECT_EQ(S_OK, ModelState().FireAndQueueEvent(0x03021103, context, Pathed(object), &code));
        },
        commit);
    // Three calls: the before half of 0x03021103, then both after halves in queue order. The first
    // event was only queued and so has no before half.
    ASSERT_EQ(3u, sink.Calls().size());
    // Each event reports the value collected for it, Master and then Other, even though the family
    // built the second context before the first event fired.
    EXPECT_EQ(ATL::CComVariant(L"Master"), Value(sink.Calls()[1], L"Name"));
    EXPECT_EQ(ATL::CComVariant(L"Other"), Value(sink.Calls()[2], L"Name"));
    EXPECT_EQ(commit ? 4098 : 4099, sink.Calls()[1].args[kTiming].lVal);
    // The recorded arguments hold references to contexts and objects, so they must be dropped
    // before live objects are counted.
    ClearCalls(sink);
    EXPECT_EQ(before, QzControl::Live("api.objects"));
  }
}

namespace {

class ClientFeature : public IFxClientFeature {
 public:
  bool IsClientFeature(const void*) override { return true; }
};

}  // namespace

// The double click's failures come before anything fires; a 515 of one of two sinks wins.
TEST_F(FamilyFires, ClientFeatureDoubleClick) {
  // Two sinks, of which the first answers 515 and the second nothing, so the result shows whether
  // the later sink's silence can undo the cancel.
  RecordingSink& first = Sink(Modeling(), DIID_ModelingEventsSink, "first");
  RecordingSink& second = Sink(Modeling(), DIID_ModelingEventsSink, "second");
  first.AnswerCode(0x03012D1C, 515);
  FWxSceneDoc* scene = nullptr;
  Document* part = NewPart(&scene);
  RDxObject* object = NewObject(scene, L"ClientFeature1");
  FWxSceneDoc bare;
  RDxObject* stray = NewObject(&bare, L"Stray");
  // The nodes differ from this valid one in a single respect each: the kind, the scene's missing
  // Document, or the missing model object. A failure therefore points to one check.
  const RDxNode feature(object, RDxNode::kClientFeatureKind, object);
  const RDxNode other(object, 0x05005E00, object);
  const RDxNode noDocument(stray, RDxNode::kClientFeatureKind, stray);
  const RDxNode noObject(nullptr, RDxNode::kClientFeatureKind, nullptr);
  HandlingCodeEnum code = kEventHandled;
  struct Row {
    const char* name;
    const RDxNode* node;
    HandlingCodeEnum* code;
    HRESULT result;
  } rows[] = {{"no node", nullptr, &code, E_INVALIDARG},
              {"no code", &feature, nullptr, E_INVALIDARG},
              {"another kind", &other, &code, E_FAIL},
              {"no Document", &noDocument, &code, E_FAIL},
              {"no model object", &noObject, &code, E_FAIL}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The refusal must come before any fire, so the first sink's empty list is checked after each
    // row.
    EXPECT_EQ(row.result, Modeling().FireClientFeatureDoubleClickEvent(row.node, row.code));
    EXPECT_TRUE(first.Calls().empty());
  }
  // Fails the creation of the context map. Its error code is returned unchanged and the sinks are
  // still not called.
  QzControl::FailNext("QzUtil::GetNameValueMap", 1, E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, Modeling().FireClientFeatureDoubleClickEvent(&feature, &code));
  EXPECT_TRUE(first.Calls().empty());
  EXPECT_EQ(S_OK, Modeling().FireClientFeatureDoubleClickEvent(&feature, &code));
  EXPECT_EQ(kEventCanceled, code);
  ASSERT_EQ(1u, second.Calls().size());
  // The second sink sees 514 although the first has answered 515: the cancel is remembered apart
  // from the code that is passed along.
  EXPECT_EQ(514, second.Calls()[0].codeSeen);
  EXPECT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_DISPATCH, VT_DISPATCH, VT_BYREF | VT_I4}), second.Calls()[0].Types());
  // This form has four arguments, so counted from the end the object is at 2, where the
  // five-argument form has it at 3.
  EXPECT_EQ(ApiObject(part, Pathed(object)).p, second.Calls()[0].args[2].pdispVal);
}

// The solve: after for the framework's after mask only, "Rebuild" always, "DependencyDeleted" only
// when set, the first 513 ends the walk; end to end through the cross-layer utility.
TEST_F(FamilyFires, ClientFeatureSolve) {
  // Fires the solve directly with two different masks and then through the utility. Both sinks are
  // recorded, so the last part can tell a walk that stopped from one that went on.
  RecordingSink& first = Sink(Modeling(), DIID_ModelingEventsSink, "first");
  RecordingSink& second = Sink(Modeling(), DIID_ModelingEventsSink, "second");
  FWxSceneDoc* scene = nullptr;
  NewPart(&scene);
  RDxObject* object = NewObject(scene, L"ClientFeature1");
  // Declared before the node that is given its address, so it is destroyed after that node.
  ClientFeature marker;
  RDxNode feature(object, RDxNode::kClientFeatureKind, object);
  feature.AddInterface(&marker);
  HandlingCodeEnum code = kEventNotHandled;
  // The two masks have opposite bits set: this one must give the after timing, 4098, and
  // 0x1555555555555555 the before timing, 4097.
  EXPECT_EQ(S_OK, Modeling().FireClientFeatureSolveEvent(&feature, false, false, 0x2AAAAAAAAAAAAAAAull, &code));
  EXPECT_EQ(S_OK, Modeling().FireClientFeatureSolveEvent(&feature, true, true, 0x1555555555555555ull, &code));
  ASSERT_EQ(2u, second.Calls().size());
  EXPECT_EQ(4098, second.Calls()[0].args[kTiming].lVal);
  // The false flag for the rebuild is still written as a value, while the false dependency flag
  // leaves its key out altogether.
  EXPECT_EQ((std::vector<std::string>{"Rebuild"}), Names(second.Calls()[0]));
  EXPECT_EQ(ATL::CComVariant(false), Value(second.Calls()[0], L"Rebuild"));
  EXPECT_EQ(4097, second.Calls()[1].args[kTiming].lVal);
  EXPECT_EQ((std::vector<std::string>{"Rebuild", "DependencyDeleted"}), Names(second.Calls()[1]));

  first.AnswerCode(0x03012D1D, 513);
  // The utility takes the code as a plain LONG and the mask as a signed 64-bit number, hence the
  // separate variable and the cast.
  LONG raw = 514;
  IFxXLayerUtil::Get()->FireClientFeatureSolveEvent(&feature, true, false, static_cast<int64_t>(0xAAAAAAAAAAAAAAAAull),
                                                      &raw);
  EXPECT_EQ(513, raw);
  // The first sink has its two earlier calls and this one. The second stays at 2, because the
  // first sink's 513 ended the walk before reaching it.
  EXPECT_EQ(3u, first.Calls().size());
  EXPECT_EQ(2u, second.Calls().size()) << "a 513 ends the walk";
}

// The representation family's section view: "SectionViewType" and the planes its type gives, each
// plane's failure skipping only its own key; without a geometry service nothing is done.
TEST_F(FamilyFires, SectionViewPlanesByTypeWithEachPlaneFailing) {
  // Builds the section view context for each type and for failures of individual planes, and
  // compares the resulting key list as a whole.
  FWxSceneDoc* scene = nullptr;
  NewPart(&scene);
  // The two planes have different points and normals, so the check further down can tell whether
  // SecondSectionPlane was built from the second pair: its y is 2 and its normal's x is 1, while
  // both are 0 in the first pair.
  const BvGePoint3d root1{1, 0, 0}, root2{0, 2, 0};
  const BvGeVector3d normal1{0, 0, 1}, normal2{1, 0, 0};
  // A type, the plane creation that is to fail, counted from 1, and the keys that must remain.
  // withType separates a missing type record from a type of 0.
  struct Row {
    const char* name;
    bool withType;
    uint64_t type;
    int failNth;  // 0: no plane fails
    std::vector<std::string> keys;
  } rows[] = {
      {"two planes", true, 0x1B101, 0, {"Label", "SectionViewType", "FirstSectionPlane", "SecondSectionPlane"}},
      {"two planes, the first failing", true, 0x1B101, 1, {"Label", "SectionViewType", "SecondSectionPlane"}},
      {"two planes of the other kind, the second failing", true, 0x1B103, 2,
       {"Label", "SectionViewType", "FirstSectionPlane"}},
      {"the first plane only", true, 0x1B102, 0, {"Label", "SectionViewType", "FirstSectionPlane"}},
      {"the first plane failing", true, 0x1B102, 1, {"Label", "SectionViewType"}},
      {"no planes", true, 0x1B104, 0, {"Label", "SectionViewType"}},
      {"no type record", false, 0, 0, {"Label", "SectionViewType"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The four plane records are handed over for every type, even those that use fewer planes.
    // None of them appears as a key of its own; only Label passes through as an ordinary entry.
    std::vector<FBxObjectEditRecord*> records = {
        new FBxObjectEditRecord(L"Plane1RootPoint", root1), new FBxObjectEditRecord(L"Plane1Normal", normal1),
        new FBxObjectEditRecord(L"Plane2RootPoint", root2), new FBxObjectEditRecord(L"Plane2Normal", normal2),
        new FBxObjectEditRecord(L"Label", L"Section A")};
    if (row.withType) records.push_back(new FBxObjectEditRecord(L"Type", row.type));
    Hand(Representation(), records);
    if (row.failNth) QzControl::FailNth("QzGeometryService::MakePlane", row.failNth, E_FAIL);
    Representation().BuildEditContext(scene, 0x0301371A);
    // Disarms the failure before anything else creates a plane, so a row cannot affect the next
    // one.
    QzControl::FailNth("QzGeometryService::MakePlane", 0, E_FAIL);
    ATL::CComPtr<NameValueMap> context;
    ASSERT_EQ(S_OK, Representation().QueryEventContext(context));
    ASSERT_TRUE(context);
    std::vector<std::string> keys;
    LONG count = 0;
    context->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      ATL::CComBSTR name;
      context->get_Name(i, &name);
      keys.push_back(std::string(name.m_str, name.m_str + name.Length()));
    }
    EXPECT_EQ(row.keys, keys);
    ATL::CComVariant type;
    context->get_Value(ATL::CComBSTR(L"SectionViewType"), &type);
    EXPECT_EQ(VT_I4, type.vt);
    // Without a type record the family reports 0x1B104, the type that gives no planes.
    EXPECT_EQ(row.withType ? static_cast<LONG>(row.type) : 0x1B104, type.lVal);
    ATL::CComVariant second;
    // The lookup succeeds only if the key is present, so the plane's contents are checked just for
    // the rows that have a second plane.
    if (SUCCEEDED(context->get_Value(ATL::CComBSTR(L"SecondSectionPlane"), &second))) {
      ATL::CComQIPtr<Plane> plane(second.pdispVal);
      ASSERT_TRUE(plane);
      ATL::CComPtr<Point> point;
      ASSERT_EQ(S_OK, plane->get_RootPoint(&point));
      double y = 0;
      point->get_Y(&y);
      EXPECT_EQ(2.0, y);
      ATL::CComPtr<Vector> normal;
      ASSERT_EQ(S_OK, plane->get_Normal(&normal));
      double x = 0;
      normal->get_X(&x);
      EXPECT_EQ(1.0, x);
    }
  }

  // Without a geometry service: no context, the records left for the next collection.
  FWxSceneDoc bare;
  Hand(Representation(), {new FBxObjectEditRecord(L"Type", uint64_t{0x1B101})});
  Representation().BuildEditContext(&bare, 0x0301371A);
  // The context must stay unbuilt and the record in place, so the attempt does not count as the
  // one build of this collection.
  EXPECT_FALSE(Representation().IsContextBuilt());
  EXPECT_EQ(1u, Representation().EditRecordCount());
}

// A representation event other than the three section and edit events queues no context and
// leaves its records; 0x0301371A queues the section view's.
TEST_F(FamilyFires, OnlyThreeRepresentationEventsCarryAContext) {
  // Queues two events from one collection. The first must leave the records untouched, or the
  // second would have nothing to build its context from.
  RecordingSink& sink = Sink(Representation(), DIID_RepresentationEventsSink);
  FWxSceneDoc* scene = nullptr;
  NewPart(&scene);
  RDxObject* object = NewObject(scene, L"View1");
  InChange(scene, [&](FWxDocChangeContext* context) {
    HandlingCodeEnum code = kEventNotHandled;
    Hand(Representation(), {new FBxObjectEditRecord(L"Type", uint64_t{0x1B102})});
    EXPECT_EQ(S_OK, Representation().QueueAfterEvent(0x03013713, context, Pathed(object), &code));
    // Still one record after 0x03013713. The next event, 0x0301371A, builds the context and brings
    // the count to 0.
    EXPECT_EQ(1u, Representation().EditRecordCount());
    EXPECT_EQ(S_OK, Representation().QueueAfterEvent(0x0301371A, context, Pathed(object), &code));
    EXPECT_EQ(0u, Representation().EditRecordCount());
  });
  ASSERT_EQ((std::vector<std::string>{"03013713 4098", "0301371A 4098"}), Timings(sink));
  // The context argument is a null object and not an empty map, so a sink must be ready for
  // Nothing here.
  EXPECT_EQ(nullptr, sink.Calls()[0].args[kContext].pdispVal);
  // Type 0x1B102 gives the first plane only. The key is present although this collection has no
  // root point or normal record for it.
  EXPECT_EQ((std::vector<std::string>{"SectionViewType", "FirstSectionPlane"}), Names(sink.Calls()[1]));
}
