// The custom-data events: queries collect one reply per sink, notifications bring two maps, both
// reached through the cross-layer utility's slots 11 and 12.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <memory>
#include <string>
#include <vector>

#include "ifxxlayerutil.h"
#include "qzapplicationbase.h"
#include "qzcontrol.h"
#include "qzcustomdataevents.h"
#include "qznamevaluemap.h"
#include "qzobjectsupport.h"
#include "qztest_advise.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_events.h"
#include "qztest_fakes.h"
#include "qztext.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::RecordingSink;

// A recorded call carries a dispatch id rather than an event name, so the tests tell a query from
// a notification by these two numbers.
constexpr DISPID kOnQuery = 0x03020081;
constexpr DISPID kOnNotification = 0x03020082;

// A map as "name=value,..." in key order.
std::string Describe(const FxCustomDataMap& map) {
  // Numbers and strings come out alike as text: an entry "Earlier" holding the integer 1 gives
  // "Earlier=1", and an empty map gives "". A value that cannot be converted to text shows as "?".
  std::string text;
  for (const auto& [name, value] : map) {
    CComVariant shown;
    shown.ChangeType(VT_BSTR, &value);
    if (!text.empty()) text += ",";
    text += QzText::ToUtf8(name) + "=" + (shown.vt == VT_BSTR ? QzText::ToUtf8(shown.bstrVal) : "?");
  }
  return text;
}

// VariantClear frees what a value owns, such as the string a sink added, before the maps are
// dropped. The vector is left empty and ready for the next query.
void Clear(std::vector<FxCustomDataMap>& answers) {
  for (auto& answer : answers)
    for (auto& entry : answer) VariantClear(&entry.second);
  answers.clear();
}

FxCustomDataMap OneEntry(const wchar_t* name, LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return {{name, v}};
}

// What a sink does with the reply it is given.
enum class Reply { Nothing, AddPair, ReleaseAndReplace, ReplaceWithForeign };

// MakeEvents is separate from SetUp so that a test can also run while the events object does not
// exist. Tests that connect sinks must call it first, since Connect advises through face_.
class CustomDataEvents : public ::testing::Test {
 protected:
  void SetUp() override { server_ = QzTest::TestApplication::Create(); }
  void TearDown() override {
    // The connections are undone through face_, so this loop has to run before face_ is released.
    // The server goes last, and a count other than 0 shows a reference left behind.
    for (auto& [sink, cookie] : cookies_) QzTest::Unadvise(face_, DIID_CustomDataEventsSink, cookie);
    face_.Release();
    EXPECT_EQ(0u, server_->Release());
  }
  void MakeEvents() { ASSERT_EQ(S_OK, server_->get__CustomDataEvents(&face_)); }
  IFxXLayerUtil& Util() { return *IFxXLayerUtil::Get(); }

  // sinks_ owns the sink through a unique_ptr, so the returned reference stays valid when later
  // connections make the vector grow.
  RecordingSink& Connect(const std::string& name, Reply reply) {
    sinks_.push_back(std::make_unique<RecordingSink>(name, DIID_CustomDataEventsSink));
    RecordingSink& sink = *sinks_.back();
    sink.OnArguments([this, reply, name](DISPID dispid, DISPPARAMS& params) {
      // DISPPARAMS holds the arguments in reverse, so rgvarg[0] is the second parameter, the reply
      // slot passed by reference. A notification has another id and is left alone.
      if (dispid != kOnQuery || params.cArgs != 2 || params.rgvarg[0].vt != (VT_BYREF | VT_DISPATCH)) return;
      IDispatch** slot = params.rgvarg[0].ppdispVal;
      switch (reply) {
        case Reply::Nothing:
          break;
        case Reply::AddPair: {
          ATL::CComQIPtr<NameValueMap> map(*slot);
          map->Add(CComBSTR(L"From"), CComVariant(QzText::FromUtf8(name).c_str()));
          break;
        }
        case Reply::ReleaseAndReplace: {
          // As a script does: the old value released first, then the new one stored.
          (*slot)->Release();
          // Detach hands the new map's reference to the slot, which then owns it. The tests expect
          // an empty reply from this sink: the entry put in here must not show up.
          CComPtr<NameValueMap> other;
          CQzNameValueMap::Create(&other);
          other->Add(CComBSTR(L"Ignored"), CComVariant(1L));
          *slot = other.Detach();
          break;
        }
        case Reply::ReplaceWithForeign:
          (*slot)->Release();
          // foreign_ is a member of the fixture, not a heap object. The AddRef gives the slot a
          // reference to release, in place of the one just given up.
          foreign_.AddRef();
          *slot = &foreign_;
          break;
      }
    });
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(face_, DIID_CustomDataEventsSink, &sink, &cookie));
    cookies_.emplace_back(&sink, cookie);
    return sink;
  }

  TalmarisServerObject* server_ = nullptr;
  CComPtr<CustomDataEventsObject> face_;
  std::vector<std::unique_ptr<RecordingSink>> sinks_;
  std::vector<std::pair<RecordingSink*, DWORD>> cookies_;
  QzTest::FakeDispatch foreign_;
};

}  // namespace

TEST_F(CustomDataEvents, NothingHappensBeforeTheObjectExistsAndTheLookupNeverMakesIt) {
  std::vector<FxCustomDataMap> answers = {OneEntry(L"Earlier", 1)};
  // Without an events object the query leaves the caller's list as it was; it does not even empty
  // it, as it does once the object exists with no sinks.
  Util().QueryCustomData(OneEntry(L"Q", 2), &answers);
  Util().NotifyCustomData({}, {});
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("Earlier=1", Describe(answers[0]));
  // Null after both calls shows that neither the utility nor this lookup creates the object as a
  // side effect.
  EXPECT_EQ(nullptr, CQzCustomDataEvents::FindAppCustomDataEvents());
  Clear(answers);
}

TEST_F(CustomDataEvents, AQueryCollectsOneReplyPerSinkInConnectionOrder) {
  MakeEvents();
  // Before any sink: earlier answers are discarded, none come back.
  std::vector<FxCustomDataMap> answers = {OneEntry(L"Earlier", 1), OneEntry(L"Earlier", 2)};
  Util().QueryCustomData(OneEntry(L"Q", 2), &answers);
  EXPECT_TRUE(answers.empty());

  struct Row {
    const char* name;
    std::vector<Reply> sinks;
    std::vector<std::string> replies;
  } rows[] = {
      {"only the second writes", {Reply::Nothing, Reply::AddPair}, {"", "From=s1"}},
      {"a replaced reply contributes nothing", {Reply::ReleaseAndReplace, Reply::AddPair}, {"", "From=s1"}},
      {"a foreign reply contributes nothing", {Reply::ReplaceWithForeign, Reply::AddPair}, {"", "From=s1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this the sinks of the row before would answer too, and the second row would collect
    // four replies instead of two.
    for (auto& [sink, cookie] : cookies_) QzTest::Unadvise(face_, DIID_CustomDataEventsSink, cookie);
    cookies_.clear();
    for (size_t i = 0; i < row.sinks.size(); ++i) Connect("s" + std::to_string(i), row.sinks[i]);
    // An old answer is put in so that a query that appended would show three entries instead of
    // two.
    answers = {OneEntry(L"Earlier", 1)};
    Util().QueryCustomData(OneEntry(L"Question", 42), &answers);
    std::vector<std::string> got;
    for (const FxCustomDataMap& answer : answers) got.push_back(Describe(answer));
    EXPECT_EQ(row.replies, got);
    Clear(answers);
    // Each sink got the context and its own reply map.
    const QzTest::SinkCall& call = sinks_.back()->Calls().back();
    EXPECT_EQ(kOnQuery, call.dispid);
    // Types() lists the parameters as declared, context first, while args and rgvarg run the other
    // way round.
    EXPECT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_BYREF | VT_DISPATCH}), call.Types());
  }
}

TEST_F(CustomDataEvents, AReplyMapThatCannotBeMadeEndsTheQuery) {
  MakeEvents();
  RecordingSink& first = Connect("s0", Reply::AddPair);
  RecordingSink& second = Connect("s1", Reply::AddPair);
  // The context is the first map made, the first sink's reply the second, the second's the third.
  QzControl::FailNth("QzUtil::GetNameValueMap", 3, E_OUTOFMEMORY);
  std::vector<FxCustomDataMap> answers;
  Util().QueryCustomData({}, &answers);
  // The second sink has an entry although its map failed and it was not called, so the size of the
  // list does not tell how many sinks answered.
  ASSERT_EQ(2u, answers.size());
  EXPECT_EQ("From=s0", Describe(answers[0]));
  EXPECT_EQ("", Describe(answers[1]));
  EXPECT_EQ(1u, first.Calls().size());
  EXPECT_EQ(0u, second.Calls().size());
  Clear(answers);

  // The events' own answer.
  QzControl::ResetFaults();
  auto* events = CQzCustomDataEvents::FindAppCustomDataEvents();
  ASSERT_NE(nullptr, events);
  // The context is passed as null here, so the next map asked for is the first sink's reply. The
  // list still has two entries, one per connected sink.
  QzControl::FailNext("QzUtil::GetNameValueMap", 1, E_OUTOFMEMORY);
  std::vector<CQzCustomDataEvents::Map> replies;
  EXPECT_EQ(E_OUTOFMEMORY, events->FireCustomDataSinks(nullptr, replies));
  EXPECT_EQ(2u, replies.size());

  // A context that cannot be made: the caller's answers stay.
  answers = {OneEntry(L"Earlier", 1)};
  QzControl::FailNext("QzUtil::GetNameValueMap", 1, E_OUTOFMEMORY);
  Util().QueryCustomData({}, &answers);
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("Earlier=1", Describe(answers[0]));
  Clear(answers);
}

TEST_F(CustomDataEvents, MakingANameValueMapFromAMap) {
  CComPtr<NameValueMap> made;
  CQzCustomDataEvents::Map map;
  // "b" goes in before "a" on purpose: the map made must follow the order of the keys, so its
  // first name, at index 1, is "a".
  map[CComBSTR(L"b")] = CComVariant(2L);
  map[CComBSTR(L"a")] = CComVariant(L"one");
  EXPECT_EQ(E_POINTER, CQzCustomDataEvents::MakeNameValueMapFromMap(map, nullptr));
  ASSERT_EQ(S_OK, CQzCustomDataEvents::MakeNameValueMapFromMap(map, &made));
  LONG count = 0;
  made->get_Count(&count);
  EXPECT_EQ(2, count);
  CComBSTR first;
  made->get_Name(1, &first);
  EXPECT_EQ(CComBSTR(L"a"), first);
  // Passing the address of a CComPtr that still holds an object would overwrite the pointer and
  // leak it, so it is emptied before the next call.
  made.Release();
  QzControl::FailNext("QzUtil::GetNameValueMap", 1, E_OUTOFMEMORY);
  EXPECT_EQ(E_FAIL, CQzCustomDataEvents::MakeNameValueMapFromMap(map, &made));
  EXPECT_EQ(nullptr, made.p);
}

TEST_F(CustomDataEvents, ANotificationBringsBothMapsToEverySink) {
  MakeEvents();
  // No sinks: nothing happens.
  Util().NotifyCustomData(OneEntry(L"A", 1), OneEntry(L"B", 2));
  RecordingSink& first = Connect("s0", Reply::Nothing);
  RecordingSink& second = Connect("s1", Reply::Nothing);
  Util().NotifyCustomData(OneEntry(L"A", 1), OneEntry(L"B", 2));
  for (RecordingSink* sink : {&first, &second}) {
    ASSERT_EQ(1u, sink->Calls().size());
    const QzTest::SinkCall& call = sink->Calls()[0];
    EXPECT_EQ(kOnNotification, call.dispid);
    ASSERT_EQ((std::vector<VARTYPE>{VT_DISPATCH, VT_DISPATCH}), call.Types());
    // args follows rgvarg, so args[1] is the first map of the notification and args[0] the second.
    ATL::CComQIPtr<NameValueMap> a(call.args[1].pdispVal), b(call.args[0].pdispVal);
    CComBSTR nameA, nameB;
    a->get_Name(1, &nameA);
    b->get_Name(1, &nameB);
    EXPECT_EQ(CComBSTR(L"A"), nameA);
    EXPECT_EQ(CComBSTR(L"B"), nameB);
  }
}

TEST_F(CustomDataEvents, FacesByNameAndTheObjectSupportFace) {
  MakeEvents();
  CComVariant type;
  EXPECT_EQ(S_OK, QzTest::ByName(face_, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(static_cast<LONG>(kCustomDataEventsObject), type.lVal);
  for (const wchar_t* name : {L"Application", L"Parent"}) {
    CComVariant application;
    EXPECT_EQ(S_OK, QzTest::ByName(face_, name, DISPATCH_PROPERTYGET, {}, &application));
    EXPECT_EQ(VT_DISPATCH, application.vt);
  }
  CComPtr<IUnknown> support, classInfo;
  EXPECT_EQ(S_OK, face_->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  EXPECT_EQ(E_NOINTERFACE, face_->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo)));
  EXPECT_EQ(E_INVALIDARG, face_->get_Type(nullptr));
}
