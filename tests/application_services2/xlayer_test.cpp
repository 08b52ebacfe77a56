/*
 * Checks the cross-layer utility, reached through one static getter, which hands out browser
 * icons, converts a length, raises document events and finds the Application or a document's API
 * object. Most tests preset an output to a telltale value and then look at whether the call wrote
 * it, because many of these operations must do nothing when a link is absent. Observers and
 * recording fakes show what was raised or asked. Tests that create an Application release it
 * before they end, since other tests depend on there being none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include "brxentry.h"
#include "fbxmodel.h"
#include "fwxdocevent.h"
#include "fwxscenedoc.h"
#include "ifxxlayerutil.h"
#include "qzapidocument.h"
#include "rdxnode.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rseacisentitywrapper.h"
#include "ucxbrowserutil.h"
#include "ufrxrep.h"

namespace {

IFxXLayerUtil& Util() {
  IFxXLayerUtil* util = IFxXLayerUtil::Get();
  EXPECT_NE(nullptr, util);
  return *util;
}

TEST(CrossLayerUtility, RegisteredFromLoadUnderItsId) {
  ASSERT_NE(nullptr, IFxXLayerUtil::Get());
  EXPECT_TRUE(UTxGUID(UTxGuidForIFxXLayerUtil) == Util().GetInterfaceGuid());
}

TEST(CrossLayerUtility, BrowserStateIcons) {
  struct Case {
    LONG value;
    int icon;
  };
  const Case cases[] = {{46852, UCxBrowserUtil::WarningIcon()},
                        {46853, UCxBrowserUtil::ErrorIcon()},
                        {46855, UCxBrowserUtil::ActivePositionalVariationStateIcon()},
                        {46856, UCxBrowserUtil::UnresolvedIcon()},
                        {46857, UCxBrowserUtil::UpdateRequiredIcon()},
                        {46858, UCxBrowserUtil::StretchyIcon()},
                        {46859, UCxBrowserUtil::StretchyWarningIcon()},
                        {46860, UCxBrowserUtil::StretchyErrorIcon()},
                        {46861, UCxBrowserUtil::ContactSetIcon()},
                        {46862, UCxBrowserUtil::SickActivePositionalVariationStateIcon()},
                        {46863, UCxBrowserUtil::IndependentAdaptivityStateIcon()},
                        {46864, UCxBrowserUtil::RefdDocNeedsUpdateIcon()},
                        {46865, UCxBrowserUtil::CyclicIcon()},
                        {46866, UCxBrowserUtil::ExcludeIcon()},
                        {46867, UCxBrowserUtil::ATActiveInVisibleIcon()},
                        {46869, UCxBrowserUtil::GreenCheckIcon()}};
  // Sixteen rows must give sixteen different icons; two states sharing one would shrink the set to
  // fifteen or fewer.
  std::set<LONG> icons;
  for (const Case& c : cases) {
    EXPECT_EQ(c.icon, Util().GetBrowserStateIcon(c.value)) << c.value;
    icons.insert(Util().GetBrowserStateIcon(c.value));
  }
  EXPECT_EQ(16u, icons.size()) << "every state has its own icon";
  // Tries the neighbours of the range, the two gaps inside it, zero and a negative value. The
  // error code, E_INVALIDARG, comes back in place of an icon.
  for (LONG value : {46851, 46854, 46868, 46870, 0, -1})
    EXPECT_EQ(static_cast<LONG>(0x80070057), Util().GetBrowserStateIcon(value)) << value;
}

TEST(CrossLayerUtility, HandledCodeAndTenUnitsWithoutADocument) {
  EXPECT_TRUE(Util().IsHandledCode(513));
  EXPECT_FALSE(Util().IsHandledCode(514));
  EXPECT_FALSE(Util().IsHandledCode(0));
  // Without a document there is no unit to convert to, so the ten centimetres come back as they
  // are.
  EXPECT_EQ(10.0, Util().GetTenUnitsInDocumentLength(nullptr));
}

// Ten database units (centimetres) in the length unit the document's file names.
TEST(CrossLayerUtility, TenUnitsInTheDocumentsLengthUnit) {
  // Ten centimetres are 100 mm, 0.1 m, about 3.937 in and about 0.328 ft. An empty unit counts as
  // millimetres.
  struct Row {
    const wchar_t* unit;
    double expected;
  } rows[] = {{L"", 100.0}, {L"mm", 100.0}, {L"cm", 10.0}, {L"m", 0.1}, {L"in", 10.0 / 2.54}, {L"ft", 10.0 / 30.48}};
  for (const Row& row : rows) {
    UFRxRep* rep = UFRxRep::Create(1);
    rep->Record().lengthUnit = row.unit;
    {
      // The inner scope destroys the document before the test gives up its own reference to rep.
      FWxSceneDoc document(rep);
      EXPECT_DOUBLE_EQ(row.expected, Util().GetTenUnitsInDocumentLength(&document)) << QzText::ToUtf8(row.unit);
    }
    rep->Release();
  }
}

// Answers document events 13 and 14 as the test asks.
class DocEventObserver : public RSeNotificationObserver {
 public:
  enum class First { Leave, Set, Clear };
  // Listens for exactly as long as the object lives, so an observer made inside a loop sees the
  // events of its own round and none from an earlier one.
  DocEventObserver() { RSeNotifier::AddObserver(this); }
  ~DocEventObserver() override { RSeNotifier::RemoveObserver(this); }
  // Other kinds of event are passed over, which lets the tests count document events exactly. With
  // First::Leave no first result is set, so the default of the raising call stands.
  void OnNotify(const RSeEvent& event, uint64_t mask) override {
    const auto* docEvent = dynamic_cast<const FWxDocEvent*>(&event);
    if (!docEvent) return;
    seen.push_back({docEvent->Type(), mask});
    entry = docEvent->Entry();
    if (first == First::Set) docEvent->SetFirstResult(true);
    if (first == First::Clear) docEvent->SetFirstResult(false);
    if (second) docEvent->SetSecondResult(true);
  }
  First first = First::Leave;
  bool second = false;
  std::vector<std::pair<int, uint64_t>> seen;
  BRxEntry* entry = nullptr;
};

// This mask holds the even bits 0 to 60 and the next one is the same pattern shifted left by one,
// so the two share no bit.
constexpr uint64_t kBefore = 0x1555555555555555ull;
constexpr uint64_t kAfter = 0x2AAAAAAAAAAAAAAAull;

TEST(CrossLayerUtility, QueryDocEvent14) {
  struct Case {
    uint64_t mask;
    DocEventObserver::First first;
    bool allowed;
  };
  // An explicit answer decides for any of these masks: Set forbids and Clear allows. Without an
  // answer kBefore forbids and the others allow. 0x4 is one of the bits in kBefore yet behaves
  // like kAfter, so a single shared bit does not bring the forbidding default.
  const Case cases[] = {
      {kBefore, DocEventObserver::First::Leave, false}, {kBefore, DocEventObserver::First::Set, false},
      {kBefore, DocEventObserver::First::Clear, true},  {kAfter, DocEventObserver::First::Leave, true},
      {kAfter, DocEventObserver::First::Set, false},    {kAfter, DocEventObserver::First::Clear, true},
      {0x4, DocEventObserver::First::Leave, true},      {0x4, DocEventObserver::First::Set, false},
  };
  FWxSceneDoc document;
  BRxEntry entry(document.GetRSeDb(), L"Extrusion1");
  for (const Case& c : cases) {
    DocEventObserver observer;
    observer.first = c.first;
    // Starts as the opposite of the expected value, so a query that writes nothing fails the row.
    bool allowed = !c.allowed;
    Util().QueryDocEvent14(&entry, c.mask, &allowed);
    EXPECT_EQ(c.allowed, allowed) << std::hex << c.mask << " " << static_cast<int>(c.first);
    ASSERT_EQ(1u, observer.seen.size());
    EXPECT_EQ(14, observer.seen[0].first);
    EXPECT_EQ(c.mask, observer.seen[0].second);
    EXPECT_EQ(&entry, observer.entry);
  }
}

TEST(CrossLayerUtility, NotifyDocEvent13AnswersOnlyWhenRaised) {
  FWxSceneDoc document;
  BRxEntry entry(document.GetRSeDb());
  DocEventObserver observer;
  observer.second = true;
  bool answer = false;
  Util().NotifyDocEvent13(&entry, kAfter, &answer);
  EXPECT_TRUE(answer);
  observer.second = false;
  Util().NotifyDocEvent13(&entry, kAfter, &answer);
  // The observer gave no answer this time, yet the earlier true became false: a raised event
  // writes the output even when nobody responds.
  EXPECT_FALSE(answer);
  // Without a database, or with a database no document owns, nothing is raised or written.
  BRxEntry loose;
  RSeDatabase foreign;
  BRxEntry orphan(&foreign);
  answer = true;
  bool allowed = false;
  // The cast gives the null the same type as the other two, which the braced list needs to deduce
  // its element type.
  for (BRxEntry* e : {&loose, &orphan, static_cast<BRxEntry*>(nullptr)}) {
    Util().NotifyDocEvent13(e, kAfter, &answer);
    Util().QueryDocEvent14(e, kBefore, &allowed);
  }
  EXPECT_TRUE(answer);
  EXPECT_FALSE(allowed);
  // Both events come from the two calls with a real entry; the six calls in the loop added none.
  EXPECT_EQ(2u, observer.seen.size());
}

TEST(CrossLayerUtility, ApplicationsWithTheReferenceTheQueryAdded) {
  // Before an Application exists both getters answer null and do not create one.
  EXPECT_EQ(nullptr, Util().GetServerApplication());
  EXPECT_EQ(nullptr, Util().GetApplication());
  TalmarisServerObject* app = QzTest::TestApplication::Create();
  app->AddRef();
  // Release returns the count that remains, so an AddRef and Release pair reads the reference
  // count without changing it.
  const ULONG base = app->Release();
  TalmarisServerObject* server = Util().GetServerApplication();
  ASSERT_NE(nullptr, server);
  EXPECT_EQ(app, server);
  IDispatch* dispatch = Util().GetApplication();
  ASSERT_NE(nullptr, dispatch);
  // Each getter added one reference. With a base of 1 the count is 3, AddRef returns 4, and taking
  // off its own reference gives 3 again.
  EXPECT_EQ(base + 2, app->AddRef() - 1);
  app->Release();
  server->Release();
  dispatch->Release();
  app->AddRef();
  // Back at the base, so the two releases returned exactly what the getters had added.
  EXPECT_EQ(base, app->Release());
  // The custom-data operations fire nothing without a CustomDataEvents object, and do not fail.
  std::vector<FxCustomDataMap> answers;
  Util().QueryCustomData({}, &answers);
  Util().NotifyCustomData({}, {});
  EXPECT_TRUE(answers.empty());
  app->Release();
}

TEST(CrossLayerUtility, SolveEventAndBodiesWithoutTheirLinksDoNothing) {
  // An arbitrary value that must survive, as a null node gives the event nowhere to go.
  LONG code = 7;
  Util().FireClientFeatureSolveEvent(nullptr, true, false, 1, &code);
  EXPECT_EQ(7, code);
  Util().ForwardBodyToDocument(nullptr);
}

// The solve event goes only to a client feature's node, and only to a ModelingEvents object already
// made: none is made here, so nothing fires and the handling code stays as it was.
class RecordingClientFeature : public IFxClientFeature {
 public:
  explicit RecordingClientFeature(bool answer) : m_answer(answer) {}
  bool IsClientFeature(const void* reference) override {
    // Recorded before answering, so a refused question can be told from one never asked.
    asked.push_back(reference);
    return m_answer;
  }
  std::vector<const void*> asked;

 private:
  bool m_answer;
};

TEST(CrossLayerUtility, SolveEventOnlyForAClientFeatureAndAMadeModelingEvents) {
  // Just the address of this variable matters: it is the reference the nodes hold and the fakes
  // expect to be asked about.
  int held = 0;
  RecordingClientFeature no(false), yes(true);
  RDxNode bare(&held), refused(&held), feature(&held);
  refused.AddInterface(&no);
  feature.AddInterface(&yes);
  // The rows remove one condition at a time, from a node without the interface to one that lacks
  // nothing but the ModelingEvents object.
  struct Row {
    const char* name;
    RDxNode* node;
    bool application;
  } rows[] = {{"a node without the interface", &bare, true},
              {"a node that is no client feature", &refused, true},
              {"a client feature without an Application", &feature, false},
              {"a client feature before any ModelingEvents", &feature, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TalmarisServerObject* server = row.application ? QzTest::TestApplication::Create() : nullptr;
    LONG code = 514;
    Util().FireClientFeatureSolveEvent(row.node, true, false, 42, &code);
    EXPECT_EQ(514, code);
    if (server) {
      // Firing must not create the events object as a side effect.
      EXPECT_EQ(nullptr, QzTest::TestApplication::From(server)->GetModelingEvents());
      server->Release();
    }
  }
  EXPECT_EQ((std::vector<const void*>{&held}), no.asked);
  // Asked in both rows that use this node, including the one without an Application, so a missing
  // Application does not prevent the question.
  EXPECT_EQ((std::vector<const void*>{&held, &held}), yes.asked);
}

// A body reaches its own document's B-rep factory; without a document, or a document without its
// API object, nothing happens.
TEST(CrossLayerUtility, ABodyReachesItsDocumentsBRepFactory) {
  // Two documents with API objects are open, so a body sent to the wrong one would show up in the
  // first.
  FWxSceneDoc first, second;
  ATL::CComPtr<Document> firstDocument, secondDocument;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&first, &firstDocument));
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&second, &secondDocument));
  FBxModel* model = FBxModel::Of(second.GetRSeDb());
  const BODY* kernel = model->AddKernelBody(model->AddBody(L"Solid1"), 6, 12, 8);
  ASSERT_NE(nullptr, kernel);
  RSeAcisEntityWrapper body(second.GetRSeDb(), kernel);
  Util().ForwardBodyToDocument(&body);
  // Goes from the interface back to the implementing object, because the list of added bodies is
  // read from the class itself.
  auto* firstApi = dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(firstDocument));
  auto* secondApi = dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(secondDocument));
  ASSERT_NE(nullptr, firstApi);
  ASSERT_NE(nullptr, secondApi);
  ASSERT_EQ(1u, secondApi->BodiesAdded().size());
  EXPECT_EQ(kernel, secondApi->BodiesAdded()[0]);
  EXPECT_TRUE(firstApi->BodiesAdded().empty());

  // No database, and a document without an API object: silent.
  RSeAcisEntityWrapper orphan(nullptr, kernel);
  Util().ForwardBodyToDocument(&orphan);
  FWxSceneDoc bare;
  RSeAcisEntityWrapper unattached(bare.GetRSeDb(), kernel);
  Util().ForwardBodyToDocument(&unattached);
  // Still the one body from the first call, so neither of the silent cases fell back to another
  // document.
  EXPECT_EQ(1u, secondApi->BodiesAdded().size());
  firstDocument.Release();
  secondDocument.Release();
}

}  // namespace
