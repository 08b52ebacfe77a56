// The application handlers that speak through the modeling events: generated members (0x61B,
// 0x624, 0x623) and the document-level modeling change (0x622, raised by every change of a part or
// an assembly), their 515 veto, and that no family is made for them.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "events_fixture.h"
#include "duxstandardmanager.h"
#include "fbxmodel.h"
#include "fbxstyleevent.h"
#include "fwxappevent.h"
#include "qzapidocument.h"
#include "qzapplicationbase.h"
#include "qzcontrol.h"
#include "qzdeferredevents.h"
#include "qzmodelingevents.h"
#include "qztest_advise.h"
#include "qztest_byname.h"
#include "svxapp.h"
#include "ucxfactoryeventsutil.h"
#include "ufrxfactoryrow.h"
#include "rseevents.h"
#include "ucxrepevent.h"
#include "ufrxrep.h"

namespace {

using QzEventsTest::EventsFixture;
using QzEventsTest::LambdaRequest;
using QzTest::RecordingSink;
using QzTest::SinkCall;
using Strings = std::vector<std::string>;

// Formats a DISPID or type as eight upper-case hex digits with leading zeros, so 0x03012D1E gives
// "03012D1E". The cast matches the %lX conversion, and eight digits and the terminator fit in the
// 16 characters.
std::string Hex(LONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
  return text;
}

// Shows a string VARIANT as plain text and another type as its number in angle brackets, so
// VT_EMPTY gives "<0>" and cannot pass for an empty string. A null BSTR counts as empty. Each wide
// character is cut to one char, which keeps ASCII text only.
std::string Text(const VARIANT& value) {
  if (value.vt != VT_BSTR) return "<" + std::to_string(value.vt) + ">";
  std::string out;
  for (const wchar_t* c = value.bstrVal; c && *c; ++c) out += static_cast<char>(*c);
  return out;
}

// Base of the fixtures below: it connects a sink to the application events first and makes
// documents of a chosen kind on demand. The sinks of the event families are left to the tests,
// because some of them check that no family exists.
class ModelingAppHandlers : public EventsFixture {
 public:
  void SetUp() override {
    EventsFixture::SetUp();
    Connect("application");  // the application events observe from their first sink
  }
  // Asks the server for the modeling events and advises a recording sink on them. A test that
  // expects GetModelingEvents to stay null must not call this.
  RecordingSink& ModelingSink() {
    ATL::CComPtr<ModelingEventsObject> modeling;
    EXPECT_EQ(S_OK, Server()->get_ModelingEvents(&modeling));
    return AdviseSink(modeling, DIID_ModelingEventsSink, "modeling");
  }
  // A part or assembly over a representation of its own (kept until TearDown).
  FWxSceneDoc* NewKindDocument(int kind) {
    // The count of scenes so far makes each path distinct within a test: the first document is
    // member0, the second member1.
    UFRxRep* rep = UFRxRep::Create(kind, L"C:\\docs\\member" + std::to_wstring(m_scenes.size()));
    m_scenes.push_back(std::make_unique<FWxSceneDoc>(rep));
    // Gives up the local reference from Create. The scene goes on using the representation, which
    // the tests fetch again through GetUFRxRep.
    rep->Release();
    // A new empty pointer is added first because the address of a CComPtr may only be taken as an
    // out parameter while it holds nothing.
    m_apis.emplace_back();
    EXPECT_EQ(S_OK, CQzApiDocument::Create(m_scenes.back().get(), &m_apis.back(), kind));
    return m_scenes.back().get();
  }

 private:
  std::vector<ATL::CComPtr<Document>> m_apis;
  // The scenes are held by unique_ptr so that the raw pointers handed out by NewKindDocument stay
  // valid when a later call makes the vector grow.
  std::vector<std::unique_ptr<FWxSceneDoc>> m_scenes;
};

// "<dispid> <timing> <member> <reason>" of a generated-member call (the timing "-" for 0x03012D22).
std::string DescribeMemberCall(const SinkCall& call) {
  // The arguments keep the order of DISPPARAMS, last one first, so index 1 is the last but one.
  // With five arguments the timing is at 2 and the member at 3; without a timing the member moves
  // down to 2.
  const bool timed = call.args.size() == 5;
  std::string out = Hex(call.dispid) + " " + (timed ? std::to_string(call.args[2].lVal) : "-") + " " +
                    Text(call.args[timed ? 3 : 2]);
  // Stays null when the argument is no object or has no name-value map, and then no reason is
  // added to the text.
  ATL::CComPtr<NameValueMap> context;
  const VARIANT& map = call.args[1];
  if (map.vt == VT_DISPATCH && map.pdispVal)
    map.pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
  ATL::CComVariant reason;
  // An absent reason adds nothing, while a present but empty one adds a pair of quotes. The rows
  // below rely on this: 0x623 ends after "Small", and kind 3 of 0x61B ends in ''.
  if (context && SUCCEEDED(context->get_Value(ATL::CComBSTR(L"GenerateMemberReason"), &reason)))
    out += " '" + Text(reason) + "'";
  return out;
}

}  // namespace

// Each generated-member event before and after, with and without document, by kind; a 515 of the
// sink sets the application event's aborted flag.
TEST_F(ModelingAppHandlers, GeneratedMembersReachTheModelingEvents) {
  RecordingSink& sink = ModelingSink();
  FWxSceneDoc* part = NewKindDocument(1);
  UFRxFactoryRow row(L"Small", L"C:\\factory\\Small.zpf", L"Small", false);
  // One case: the number picks the DISPID, the half picks the timing (4097 before, 4098 after) and
  // the kind picks the reason (0 Create, 1 Update, 2 Regenerate, anything else tried here an empty
  // text).
  struct Row {
    const char* name;
    int number;
    bool document;
    int kind;
    bool before;
    LONG answer;
    std::string heard;  // empty: nothing
    bool aborted;
  };
  // Without a document 0x61B and 0x623 are silent, but 0x624 still reaches the sink. 0x623 carries
  // no timing, so its before and after rows expect the same text.
  const Row rows[] = {
      {"0x61B create before", 0x61B, true, 0, true, 0, "03012D1E 4097 Small 'Create'", false},
      {"0x61B update after", 0x61B, true, 1, false, 0, "03012D1E 4098 Small 'Update'", false},
      {"0x61B regenerate", 0x61B, true, 2, true, 0, "03012D1E 4097 Small 'Regenerate'", false},
      {"0x61B another kind", 0x61B, true, 3, true, 0, "03012D1E 4097 Small ''", false},
      {"0x61B without document", 0x61B, false, 0, true, 0, "", false},
      {"0x61B vetoed", 0x61B, true, 0, true, 515, "03012D1E 4097 Small 'Create'", true},
      {"0x624 without document", 0x624, false, 1, true, 0, "03012D23 4097 Small 'Update'", false},
      {"0x624 vetoed", 0x624, true, 0, true, 515, "03012D23 4097 Small 'Create'", true},
      {"0x623", 0x623, true, 0, true, 0, "03012D22 - Small", false},
      {"0x623 vetoed", 0x623, true, 0, false, 515, "03012D22 - Small", true},
      {"0x623 without document", 0x623, false, 0, true, 0, "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearCalls(sink);
    // The same answer is set for the three DISPIDs, so a row need not say which one it raises.
    // Setting it anew for each row also replaces the 515 of an earlier veto row.
    sink.AnswerCode(0x03012D1E, r.answer);
    sink.AnswerCode(0x03012D23, r.answer);
    sink.AnswerCode(0x03012D22, r.answer);
    // The related rows are kept outside the event object, so they are cleared before each case;
    // otherwise the outcome could depend on the rows before it.
    UCxFactoryEventsUtil::ResetRelatedFactoryRows();
    FWxAppEvent event(SVxApp::Get(), r.number, r.document ? part : nullptr);
    event.SetFactoryRow(&row);
    event.SetKind(r.kind);
    event.SetMemberFileName(L"C:\\factory\\Small.zpf");
    // Only one half is raised per row, so a single expected text is enough.
    RSeNotifier::NotifyOf(event, r.before ? RSeNotifier::kBeforeMask : RSeNotifier::kAfterMask);
    Strings heard;
    for (const SinkCall& call : sink.Calls()) heard.push_back(DescribeMemberCall(call));
    // Comparing whole lists also checks the number of calls: an empty text stands for no call at
    // all, and any other for exactly one.
    EXPECT_EQ(r.heard.empty() ? Strings{} : Strings{r.heard}, heard);
    EXPECT_EQ(r.aborted, event.Failed());
  }
}

// Every change of a part or an assembly is a modeling change before and after; a 515 before
// refuses the change, which keeps nothing.
TEST_F(ModelingAppHandlers, AChangeOfAPartIsAModelingDocumentChange) {
  RecordingSink& sink = ModelingSink();
  // Kind 1 is the part and kind 2 the assembly; both must behave alike.
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    ClearCalls(sink);
    FWxSceneDoc* scene = NewKindDocument(kind);
    // Leaves "visible" at "0", the value that the refused change further down must not replace.
    LambdaRequest change([](FWxSceneDoc* document) { document->GetRSeDb()->SetValue(L"visible", L"0"); });
    EXPECT_EQ(S_OK, scene->ProcessChangeRequest(change, false, false, false, false, nullptr));
    Strings heard;
    for (const SinkCall& call : sink.Calls()) heard.push_back(Hex(call.dispid) + " " + std::to_string(call.args[2].lVal));
    EXPECT_EQ((Strings{"03012D21 4097", "03012D21 4098"}), heard);
    EXPECT_NE(nullptr, sink.Calls().front().args[3].pdispVal) << "the Document";

    ClearCalls(sink);
    // With 515 as the answer to the before half, the change ends with timing 4099 in place of the
    // 4098 of a change that went through.
    sink.AnswerCode(0x03012D21, 515);
    LambdaRequest refused([](FWxSceneDoc* document) { document->GetRSeDb()->SetValue(L"visible", L"1"); });
    EXPECT_EQ(E_FAIL, scene->ProcessChangeRequest(refused, false, false, false, false, nullptr));
    heard.clear();
    for (const SinkCall& call : sink.Calls()) heard.push_back(Hex(call.dispid) + " " + std::to_string(call.args[2].lVal));
    EXPECT_EQ((Strings{"03012D21 4097", "03012D21 4099"}), heard);
    // A missing value would read as an empty text and fail here too, so this shows both that the
    // first change was kept and that the second left no trace.
    EXPECT_EQ(L"0", scene->GetRSeDb()->GetValue(L"visible").value_or(L"")) << "the refused change kept nothing";
    // The sink is shared by both kinds. Without another answer here, the veto would also refuse
    // the first change of the assembly in the next round.
    sink.AnswerCode(0x03012D21, 514);
  }
  // A document of no kind (a drawing here) has no modeling change.
  ClearCalls(sink);
  // The sink is still advised, so the empty list below comes from the kind of the document and not
  // from a missing client.
  FWxSceneDoc* drawing = NewKindDocument(4);
  LambdaRequest change([](FWxSceneDoc*) {});
  EXPECT_EQ(S_OK, drawing->ProcessChangeRequest(change, false, false, false, false, nullptr));
  EXPECT_TRUE(sink.Calls().empty());
}

// End to end, late-bound: a sink advised on the ModelingEvents found by name hears a change of a
// part's ObjectVisibility before and after; answered 515 the next time, the change is refused and
// the property keeps its value.
TEST_F(ModelingAppHandlers, AVisibilityChangeReachesASinkOfTheModelingEventsFoundByName) {
  ATL::CComVariant modeling;
  ASSERT_EQ(S_OK, QzTest::ByName(Server(), L"ModelingEvents", DISPATCH_PROPERTYGET, {}, &modeling));
  // The pointer in the VARIANT is used on the next line, so the type has to be certain before
  // going on.
  ASSERT_EQ(VT_DISPATCH, modeling.vt);
  RecordingSink& sink = AdviseSink(modeling.pdispVal, DIID_ModelingEventsSink, "modeling");
  FWxSceneDoc* part = NewKindDocument(1);
  ATL::CComPtr<IDispatch> document;
  ASSERT_EQ(S_OK, part->GetControllingUnknown()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&document)));
  ATL::CComVariant visibility, shown, kept;
  ASSERT_EQ(S_OK, QzTest::ByName(document, L"ObjectVisibility", DISPATCH_PROPERTYGET, {}, &visibility));
  ASSERT_EQ(S_OK, QzTest::ByName(visibility.pdispVal, L"WorkFeatureTypes7743", DISPATCH_PROPERTYGET, {}, &shown));
  // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE and not with true or 1.
  const bool was = shown.boolVal != VARIANT_FALSE;
  // Gives DISPID and timing of each call so far. The modeling change has four arguments; a call
  // with another count shows "?" so that it fails the comparison and index 2 is not read blindly.
  auto heard = [&sink] {
    Strings out;
    for (const SinkCall& call : sink.Calls())
      out.push_back(Hex(call.dispid) + " " + (call.args.size() == 4 ? std::to_string(call.args[2].lVal) : "?"));
    return out;
  };
  // Writes the opposite of the value just read, so the put is a real change whatever the default
  // is.
  EXPECT_EQ(S_OK, QzTest::ByName(visibility.pdispVal, L"WorkFeatureTypes7743", DISPATCH_PROPERTYPUT,
                                 {ATL::CComVariant(!was)}));
  EXPECT_EQ((Strings{"03012D21 4097", "03012D21 4098"}), heard());

  ClearCalls(sink);
  sink.AnswerCode(0x03012D21, 515);
  // Tries to go back to the first value. If the property was true, the first put made it false,
  // this one asks for true, and the refusal must leave it false.
  EXPECT_TRUE(FAILED(QzTest::ByName(visibility.pdispVal, L"WorkFeatureTypes7743", DISPATCH_PROPERTYPUT,
                                    {ATL::CComVariant(was)})));
  EXPECT_EQ((Strings{"03012D21 4097", "03012D21 4099"}), heard());
  ASSERT_EQ(S_OK, QzTest::ByName(visibility.pdispVal, L"WorkFeatureTypes7743", DISPATCH_PROPERTYGET, {}, &kept));
  EXPECT_EQ(!was, kept.boolVal != VARIANT_FALSE) << "the refused change kept nothing";
}

// Without a client of the modeling events nothing is made for these events.
TEST_F(ModelingAppHandlers, NoModelingEventsAreMadeForThem) {
  // No modeling or representation events are fetched from the server in this test; the null checks
  // at the end depend on that.
  FWxSceneDoc* part = NewKindDocument(1);
  LambdaRequest change([](FWxSceneDoc*) {});
  EXPECT_EQ(S_OK, part->ProcessChangeRequest(change, false, false, false, false, nullptr));
  UFRxFactoryRow row(L"Small", L"C:\\factory\\Small.zpf", L"Small", false);
  for (int number : {0x61B, 0x623, 0x624}) {
    FWxAppEvent event(SVxApp::Get(), number, part);
    event.SetFactoryRow(&row);
    RSeNotifier::NotifyOf(event, RSeNotifier::kBeforeMask);
    EXPECT_FALSE(event.Failed());
  }
  // The same number reaches the sink in the representation tests, where a client has asked for the
  // family. Here it must not bring the family into being.
  UCxRepEvent view(SVxApp::Get(), 0x637, part, part->GetUFRxRep());
  RSeNotifier::NotifyOf(view, RSeNotifier::kBeforeMask);
  EXPECT_EQ(nullptr, App().GetModelingEvents());
  EXPECT_EQ(nullptr, App().GetRepresentationEvents());
}

// A level of detail becoming active with no family made: nothing is fired, but the after half
// still queues the environment change of the document (the user interface's, not a client's).
TEST_F(ModelingAppHandlers, AnActivationQueuesTheEnvironmentChangeWithoutFamilies) {
  FWxSceneDoc* assembly = NewKindDocument(2);
  UFRxRep* rep = assembly->GetUFRxRep();
  struct Row {
    const char* name;
    uint64_t mask;
    size_t queued;
  };
  // The same activation raised by halves: the before half adds nothing to the queue, the after
  // half exactly one entry.
  const Row rows[] = {
      {"before", RSeNotifier::kBeforeMask, 0},
      {"after", RSeNotifier::kAfterMask, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RSeLODRepChangeEvent event(0x1117, rep, rep->RepID());
    size_t queued = 0;
    LambdaRequest change([&](FWxSceneDoc*) {
      // Counting the difference around the notification keeps entries that were already queued, or
      // are added later in the change, out of the result.
      const size_t before = CQzDeferedPandeliEvent::QueuedCount();
      RSeNotifier::NotifyOf(event, row.mask);
      queued = CQzDeferedPandeliEvent::QueuedCount() - before;
    });
    EXPECT_EQ(S_OK, assembly->ProcessChangeRequest(change, false, false, false, false, nullptr));
    EXPECT_EQ(row.queued, queued);
    // Empties the queue so that the entry of one row is not left over for the next.
    CQzDeferedPandeliEvent::DrainDeferredEvents();
  }
  EXPECT_EQ(nullptr, App().GetRepresentationEvents());
  EXPECT_EQ(nullptr, App().GetModelStateEvents());
}

namespace {

// A VARIANT holding a SAFEARRAY of BSTR (the caller clears it).
VARIANT StringArray(const std::vector<const wchar_t*>& strings) {
  // Builds a zero-based array with one element per string; an empty list gives an array of length
  // zero. VariantClear on the result frees the array together with its strings.
  VARIANT value;
  VariantInit(&value);
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(strings.size()));
  for (LONG i = 0; i < static_cast<LONG>(strings.size()); ++i) {
    BSTR text = SysAllocString(strings[i]);
    // For an array of BSTR this call stores a copy, so the local string has to be freed in each
    // round.
    SafeArrayPutElement(array, &i, text);
    SysFreeString(text);
  }
  value.vt = VT_ARRAY | VT_BSTR;
  value.parray = array;
  return value;
}

// Cuts each wide character to one char, which is enough for the ASCII names used here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

// Adds a sink on the style events, a part and one style named Steel in its model. The tests raise
// style events inside or outside a change and look at what the sink heard and at what is left in
// the event.
class StyleHandlers : public ModelingAppHandlers {
 public:
  void SetUp() override {
    ModelingAppHandlers::SetUp();
    ATL::CComPtr<StyleEventsObject> styles;
    ASSERT_EQ(S_OK, Server()->get_StyleEvents(&styles));
    sink = &AdviseSink(styles, DIID_StyleEventsSink, "style");
    part = NewKindDocument(1);
    style = FBxModel::Of(part->GetRSeDb())->AddObject(RDxObjectKind::Object, L"Steel");
  }
  void TearDown() override {
    // A test may have made a standard manager for this part, so it is removed while the part still
    // exists.
    DUxStandardManager::Remove(part);
    ModelingAppHandlers::TearDown();
  }
  // Makes an event about Steel, either as a standard style or as an ordinary one, with a single
  // edit record. The tests read the record count afterwards: 1 means the records were left alone,
  // 0 that they were taken.
  std::unique_ptr<FBxStyleEvent> Event(LONG number, bool standard = false) {
    auto event = std::make_unique<FBxStyleEvent>(number);
    if (standard)
      event->SetStyleObject(FBxStylesStandard(part->GetRSeDb(), style->RefId(), L"ANSI"));
    else
      event->SetStyleObject(FBxStyleObject(part->GetRSeDb(), style->RefId(), "Materials", L"Steel"));
    event->AddEditRecord(std::make_unique<FBxObjectEditRecord>(L"Density", std::wstring(L"7.85")));
    return event;
  }
  // Runs the body as a change of the part, so after halves raised in it have been delivered by the
  // time this returns. The result of the change is not checked here.
  void InChange(const std::function<void()>& body) {
    LambdaRequest change([&](FWxSceneDoc*) { body(); });
    part->ProcessChangeRequest(change, false, false, false, false, nullptr);
  }
  // DISPID and timing of each call; -1 stands for a call with fewer than three arguments, which
  // has no timing to read.
  Strings Heard() const {
    Strings out;
    for (const SinkCall& call : sink->Calls())
      out.push_back(Hex(call.dispid) + " " + std::to_string(call.args.size() >= 3 ? call.args[2].lVal : -1));
    return out;
  }

  // These are not owned here: SetUp takes the address of the sink that AdviseSink returns, and the
  // part belongs to the base fixture's list of scenes.
  RecordingSink* sink = nullptr;
  FWxSceneDoc* part = nullptr;
  RDxObject* style = nullptr;
};

// A style added or changed: the before half with the style's type and name, the after queued.
TEST_F(StyleHandlers, AStyleChangeFiresBeforeWithItsTypeAndName) {
  std::unique_ptr<FBxStyleEvent> event = Event(0x2001);
  Strings during;
  std::string context;
  // Reads the context while the call is running. The text is set only if the map holds both a Type
  // of VT_I4 and a Name, so a missing or mistyped entry leaves it empty and fails the check below.
  sink->OnArguments([&](DISPID, DISPPARAMS& params) {
    ATL::CComPtr<NameValueMap> map;
    if (params.rgvarg[1].vt == VT_DISPATCH && params.rgvarg[1].pdispVal)
      params.rgvarg[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&map));
    ATL::CComVariant type, name;
    if (map && SUCCEEDED(map->get_Value(ATL::CComBSTR(L"Type"), &type)) &&
        SUCCEEDED(map->get_Value(ATL::CComBSTR(L"Name"), &name)) && type.vt == VT_I4)
      context = Hex(type.lVal) + " " + Text(name);
  });
  InChange([&] {
    RSeNotifier::NotifyOf(*event, RSeNotifier::kBeforeMask);
    // Taken between the two halves, so it holds the before call alone; the full list is looked at
    // once the change has ended.
    during = Heard();
    RSeNotifier::NotifyOf(*event, RSeNotifier::kAfterMask);
  });
  EXPECT_EQ(Strings{"03014311 4097"}, during);
  EXPECT_EQ("03007800 Steel", context);
  ASSERT_EQ(2u, sink->Calls().size()) << "the after half when the change ends";
  EXPECT_EQ(0x03014311, sink->Calls()[1].dispid);
}

// A standard style that is not the document's current one is not reported: its records stay; the
// current one, or any when none is current, has its records taken.
TEST_F(StyleHandlers, AStandardStyleCountsOnlyWhenCurrent) {
  struct Row {
    const char* name;
    bool standard;
    bool manager;
    int current;  // 0 none, 1 this style, 2 another
    size_t recordsLeft;
  };
  // With a manager, the records stay only in the last row, where ISO is current and the event is
  // about Steel. A standard style without a manager keeps its records too; an ordinary style needs
  // no manager.
  const Row rows[] = {
      {"not a standard", false, false, 0, 0},
      {"standard without manager", true, false, 0, 1},
      {"standard, none current", true, true, 0, 0},
      {"standard, this one current", true, true, 1, 0},
      {"standard, another current", true, true, 2, 1},
  };
  // Made in the same model as Steel, so that its reference id is a different one and can stand for
  // another current style.
  RDxObject* other = FBxModel::Of(part->GetRSeDb())->AddObject(RDxObjectKind::Object, L"ISO");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The part is shared by the rows, so a manager and its current style from the row before must
    // go first.
    DUxStandardManager::Remove(part);
    if (row.manager) {
      DUxStandardManager* standards = DUxStandardManager::Create(part);
      if (row.current)
        standards->SetCurrentStandardStyle(
            FBxStylesStandard(part->GetRSeDb(), row.current == 1 ? style->RefId() : other->RefId()));
    }
    std::unique_ptr<FBxStyleEvent> event = Event(0x2003, row.standard);
    InChange([&] { RSeNotifier::NotifyOf(*event, RSeNotifier::kBeforeMask); });
    EXPECT_EQ(row.recordsLeft, event->EditRecords().size());
  }
}

// The migration: the library path and timing to the sink, whose string arrays under
// "MigratedStyles" and "Result" come back into the framework's event; an answer that is no string
// array, or none, leaves the event's lists as they were.
TEST_F(StyleHandlers, AMigrationReadsTheSinksAnswerBack) {
  // Arrays is the form that is read back, Texts puts plain strings under the same two names, and
  // None adds nothing to the map.
  enum class Answer { Arrays, Texts, None };
  struct Row {
    const char* name;
    Answer answer;
    uint64_t mask;
    const wchar_t* path;
    LONG timing;
    std::string pathHeard;
    Strings migrated;
    Strings results;
  };
  const Row rows[] = {
      {"string arrays after", Answer::Arrays, RSeNotifier::kAfterMask, L"C:\\styles\\Materials.qrvllib", 4098,
       "C:\\styles\\Materials.qrvllib", {"Steel", "Brass"}, {"Done"}},
      {"plain texts before", Answer::Texts, RSeNotifier::kBeforeMask, L"C:\\styles\\Colors.qrvllib", 4097,
       "C:\\styles\\Colors.qrvllib", {"Old"}, {"Kept"}},
      {"no answer, empty path", Answer::None, RSeNotifier::kBeforeMask, L"", 4097, "", {"Old"}, {"Kept"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClearCalls(*sink);
    sink->OnArguments([&row](DISPID dispid, DISPPARAMS& params) {
      // Without these checks the code below would ask a missing object for its map, or add answers
      // to some other event.
      if (dispid != 0x03014315 || params.rgvarg[1].vt != VT_DISPATCH || row.answer == Answer::None) return;
      ATL::CComPtr<NameValueMap> map;
      params.rgvarg[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&map));
      VARIANT migrated = StringArray({L"Steel", L"Brass"});
      VARIANT result = StringArray({L"Done"});
      if (row.answer == Answer::Texts) {
        // The arrays are freed before the VARIANTs take plain strings; overwriting the pointers
        // would leak them.
        VariantClear(&migrated);
        VariantClear(&result);
        migrated.vt = result.vt = VT_BSTR;
        migrated.bstrVal = SysAllocString(L"Steel");
        result.bstrVal = SysAllocString(L"Done");
      }
      map->Add(ATL::CComBSTR(L"MigratedStyles"), migrated);
      map->Add(ATL::CComBSTR(L"Result"), result);
      VariantClear(&migrated);
      VariantClear(&result);
    });
    FBxStyleEvent event(0x2008);
    event.SetLibraryPath(row.path);
    // The lists start with "Old" and "Kept", so replaced and untouched lists can be told apart:
    // the array row ends with Steel, Brass and Done, the other two still hold these values.
    event.SetMigratedStyles({L"Old"});
    event.SetResults({L"Kept"});
    // Raised outside a change of a document. Here the after half reaches the sink within this call
    // too, as the check for exactly one call shows.
    RSeNotifier::NotifyOf(event, row.mask);
    ASSERT_EQ(1u, sink->Calls().size());
    EXPECT_EQ(0x03014315, sink->Calls()[0].dispid);
    EXPECT_EQ(row.timing, sink->Calls()[0].args[2].lVal);
    // The empty path must arrive as an empty string: a VARIANT without a value would show as
    // "<0>".
    EXPECT_EQ(row.pathHeard, Text(sink->Calls()[0].args[3]));
    Strings migrated, results;
    for (const std::wstring& style : event.MigratedStyles()) migrated.push_back(Narrow(style));
    for (const std::wstring& result : event.Results()) results.push_back(Narrow(result));
    EXPECT_EQ(row.migrated, migrated);
    EXPECT_EQ(row.results, results);
  }
  // The handler refers to a row of the finished loop, so it is taken off before anything else can
  // call it.
  sink->OnArguments(nullptr);
}

// 0x2005 hands its records to the family; 0x2004 leaves them. (The stand-in documents make no API
// objects for styles, so their fire stops at the object's lookup.)
TEST_F(StyleHandlers, AStyleChangeHandsItsRecordsOver) {
  std::unique_ptr<FBxStyleEvent> deleted = Event(0x2004);
  std::unique_ptr<FBxStyleEvent> changed = Event(0x2005);
  // Both events go through the same change with one record each, so the different counts below
  // come from their numbers alone.
  InChange([&] {
    RSeNotifier::NotifyOf(*deleted, RSeNotifier::kBeforeMask);
    RSeNotifier::NotifyOf(*changed, RSeNotifier::kBeforeMask);
  });
  EXPECT_TRUE(changed->EditRecords().empty()) << "the records went to the family";
  EXPECT_EQ(1u, deleted->EditRecords().size());
  EXPECT_FALSE(changed->IsCancelled());
}

// Adds a sink on the representation events that writes each call down as text, together with a
// part and one object for the events to point at.
class RepresentationHandlers : public ModelingAppHandlers {
 public:
  void SetUp() override {
    ModelingAppHandlers::SetUp();
    ATL::CComPtr<RepresentationEventsObject> representations;
    ASSERT_EQ(S_OK, Server()->get_RepresentationEvents(&representations));
    sink = &AdviseSink(representations, DIID_RepresentationEventsSink, "representation");
    sink->OnArguments([this](DISPID dispid, DISPPARAMS& params) {
      // Just the calls with five arguments are recorded; the timing and the context are read at
      // fixed places that hold for that form.
      if (params.cArgs != 5) return;
      std::string entry = Hex(dispid) + " " + std::to_string(params.rgvarg[2].lVal);
      ATL::CComPtr<NameValueMap> map;
      if (params.rgvarg[1].vt == VT_DISPATCH && params.rgvarg[1].pdispVal)
        params.rgvarg[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&map));
      ATL::CComVariant type;
      // The section view's context (the other events carry what their collection left).
      if (dispid != 0x0301371A) {
        heard.push_back(entry);
        return;
      }
      if (map && SUCCEEDED(map->get_Value(ATL::CComBSTR(L"SectionViewType"), &type)) && type.vt == VT_I4)
        entry += " type " + std::to_string(type.lVal);
      LONG count = 0;
      if (map) map->get_Count(&count);
      // The names in the map are counted from 1. Those containing "SectionPlane" are added in map
      // order, so the expected texts depend on the first plane being stored before the second.
      for (LONG i = 1; i <= count; ++i) {
        ATL::CComBSTR name;
        map->get_Name(i, &name);
        const std::string text(name.m_str, name.m_str + name.Length());
        if (text.find("SectionPlane") != std::string::npos) entry += " " + text;
      }
      heard.push_back(entry);
    });
    part = NewKindDocument(1);
    object = FBxModel::Of(part->GetRSeDb())->AddObject(RDxObjectKind::Object, L"View1");
  }
  // The event raised with the mask inside a change of the part; what the sink heard.
  Strings Raise(const UCxRepEvent& event, uint64_t mask) {
    // Starts from an empty list and returns it after the change has ended, so queued after halves
    // are included and each result belongs to one event only.
    heard.clear();
    LambdaRequest change([&](FWxSceneDoc*) { RSeNotifier::NotifyOf(event, mask); });
    part->ProcessChangeRequest(change, false, false, false, false, nullptr);
    return heard;
  }

  RecordingSink* sink = nullptr;
  FWxSceneDoc* part = nullptr;
  RDxObject* object = nullptr;
  Strings heard;
};

// Each representation event by half: the before halves by object type, the after halves queued,
// the extra DISPIDs for a path of kind 2, the ones that act only before or only for their number.
TEST_F(RepresentationHandlers, EachEventByHalfAndPathKind) {
  struct Row {
    int number;
    bool before;
    int kind;
    Strings heard;
  };
  // Some numbers fire both halves from a single notification: 0x63B does so for either mask. For
  // 0x63C with path kind 2 each half is followed by the extra DISPID, giving 03013719 and 03013712
  // with 4097, then both again with 4098.
  const Row rows[] = {
      {0x637, true, 0, {"03013713 4097"}},
      {0x637, false, 0, {"03013713 4098"}},
      {0x639, false, 0, {"03013713 4098"}},
      {0x638, true, 0, {"03013718 4097"}},
      {0x638, false, 0, {"03013718 4098"}},
      {0x63A, false, 2, {"03013718 4098", "03013711 4098"}},
      {0x63B, true, 0, {"03013714 4097", "03013714 4098"}},
      {0x63B, false, 2, {"03013714 4097", "03013714 4098"}},
      {0x63C, true, 0, {"03013719 4097", "03013719 4098"}},
      {0x63C, true, 2, {"03013719 4097", "03013712 4097", "03013719 4098", "03013712 4098"}},
      {0x63D, true, 0, {"03013717 4097", "03013717 4098"}},
      {0x63E, true, 0, {"03013717 4097", "03013717 4098"}},
      {0x63E, false, 0, {}},
      {0x63F, true, 0, {}},
  };
  UFRxRep* rep = part->GetUFRxRep();
  for (const Row& row : rows) {
    SCOPED_TRACE(Hex(row.number) + (row.before ? " before" : " after") + " kind " + std::to_string(row.kind));
    // The rows share one representation, so the kind is set each time and does not carry over.
    rep->Path().SetKind(row.kind);
    UCxRepEvent event(SVxApp::Get(), row.number, part, rep, FBxPathedObject(RDxFBxObject(object)));
    EXPECT_EQ(row.heard, Raise(event, row.before ? RSeNotifier::kBeforeMask : RSeNotifier::kAfterMask));
  }
  // Back to kind 0, so that the last case differs from the first row of the table only by its
  // missing representation, and that alone must silence it.
  rep->Path().SetKind(0);
  UCxRepEvent withoutRep(SVxApp::Get(), 0x637, part, nullptr, FBxPathedObject(RDxFBxObject(object)));
  EXPECT_EQ(Strings{}, Raise(withoutRep, RSeNotifier::kBeforeMask));
}

// A section view: its planes and type become the after-event's records, the type by the table.
TEST_F(RepresentationHandlers, ASectionViewRecordsItsPlanesAndType) {
  const BvGePlanarEnt first({1, 2, 3}, {0, 0, 1}), second({0, 0, 0}, {1, 0, 0});
  struct Row {
    int type;
    std::string heard;
  };
  // Each row passes both planes; the type decides how many are recorded: none for 0, one for 1,
  // both for 2 and 3. Type 7 lies outside the table and gives the same result as 0.
  const Row rows[] = {
      {0, "0301371A 4098 type 110852"},
      {1, "0301371A 4098 type 110850 FirstSectionPlane"},
      {2, "0301371A 4098 type 110849 FirstSectionPlane SecondSectionPlane"},
      {3, "0301371A 4098 type 110851 FirstSectionPlane SecondSectionPlane"},
      {7, "0301371A 4098 type 110852"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    UCxSectionViewEvent event(SVxApp::Get(), part, part->GetUFRxRep(), FBxPathedObject(RDxFBxObject(object)), first,
                              second, row.type);
    EXPECT_EQ(Strings{row.heard}, Raise(event, RSeNotifier::kAfterMask));
  }
}

// Listens to the representation and the model state events at once. Both sinks write into one
// list, so the order of calls across the two families can be checked.
class LevelOfDetailHandlers : public ModelingAppHandlers {
 public:
  void SetUp() override {
    ModelingAppHandlers::SetUp();
    ATL::CComPtr<RepresentationEventsObject> representations;
    ATL::CComPtr<ModelStateEventsObject> modelStates;
    ASSERT_EQ(S_OK, Server()->get_RepresentationEvents(&representations));
    ASSERT_EQ(S_OK, Server()->get_ModelStateEvents(&modelStates));
    // The two sources have different interface types; the casts to IUnknown give both tuples the
    // same type, which the braced list needs to be looped over.
    for (auto [source, iid, name] : {std::tuple{static_cast<IUnknown*>(representations.p),
                                                &DIID_RepresentationEventsSink, "representation"},
                                     std::tuple{static_cast<IUnknown*>(modelStates.p), &DIID_ModelStateEventsSink,
                                                "model state"}}) {
      RecordingSink& sink = AdviseSink(source, *iid, name);
      // The captured reference is bound to the sink itself, not to the loop's variable, so it
      // still holds when the calls come after SetUp.
      sink.OnArguments([this, &sink](DISPID dispid, DISPPARAMS& params) {
        if (params.cArgs == 5) heard.push_back(sink.Name() + " " + Hex(dispid) + " " + std::to_string(params.rgvarg[2].lVal));
      });
    }
    assembly = NewKindDocument(2);
  }
  Strings Raise(LONG number, uint64_t mask) {
    heard.clear();
    UFRxRep* rep = assembly->GetUFRxRep();
    RSeLODRepChangeEvent event(number, rep, rep->RepID());
    LambdaRequest change([&](FWxSceneDoc*) { RSeNotifier::NotifyOf(event, mask); });
    assembly->ProcessChangeRequest(change, false, false, false, false, nullptr);
    // Drained before the result is returned, so that the environment change queued by one call is
    // gone before the next.
    CQzDeferedPandeliEvent::DrainDeferredEvents();
    return heard;
  }

  FWxSceneDoc* assembly = nullptr;
  Strings heard;
};

// A level of detail becoming active: the before halves of both families at once; the after halves
// only once the environment change is queued.
TEST_F(LevelOfDetailHandlers, AnActivationFiresBeforeAndQueuesAfterBehindTheEnvironment) {
  EXPECT_EQ((Strings{"representation 03013715 4097", "model state 03021102 4097"}),
            Raise(0x1117, RSeNotifier::kBeforeMask));
  const Strings after = Raise(0x1117, RSeNotifier::kAfterMask);
  // Stops here on a wrong count, since the next lines index both entries.
  ASSERT_EQ(2u, after.size()) << ::testing::PrintToString(after);
  // Compares only the name and the DISPID: 14 letters, a space and 8 digits make 23 characters,
  // and 20 for the model state. The timing is left out.
  EXPECT_EQ("representation 03013715", after[0].substr(0, 23));
  EXPECT_EQ("model state 03021102", after[1].substr(0, 20));
  // Makes the queueing of the environment change fail, which shows that the after halves depend on
  // it: the same call that gave two entries above must now give none.
  QzControl::FailNext("CQzDeferedPandeliEvent::QueueDeferredEvent", 1, E_OUTOFMEMORY);
  EXPECT_EQ(Strings{}, Raise(0x1117, RSeNotifier::kAfterMask)) << "no environment change, no after-events";
}
