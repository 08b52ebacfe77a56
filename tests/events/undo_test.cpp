// Undo and redo bracketed by the Application's hooks: the edit-object event when what the
// application edits changed.
#include <gtest/gtest.h>

#include "events_fixture.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "rsetxnmgr.h"
#include "svxdocutil.h"

using namespace QzEventsTest;

namespace {

// One undoable step of the document's database.
void Step(FWxSceneDoc* scene, const std::function<void()>& change) {
  RSeTxnMgr::EId id = 0;
  // A failed ASSERT returns from Step alone, so the calling test goes on without the change.
  // Running the change between start and end makes everything in it one transaction, which a
  // single Undo takes back.
  ASSERT_TRUE(RSeTxnMgr::StartTxn(scene->GetRSeDb(), L"step", &id).IsSuccess());
  change();
  ASSERT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());
}

// The Application's transaction observer calls its undo and redo hooks around each.
void Undo() { ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess()); }

void Redo() { ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess()); }

class UndoFixture : public EventsFixture {
 protected:
  // The part must exist before the objects are made in it. It is made active because the hooks
  // report what the application edits: with no active document an undo reports null.
  void SetUp() override {
    EventsFixture::SetUp();
    NewPart(&m_scene);
    SVxDocUtil::SetActiveDocument(m_scene);
    m_sketch = NewObject(m_scene, L"Sketch1");
    m_hole = NewObject(m_scene, L"Hole1");
  }
  FBxPathedObject Pathed(RDxObject* object) { return FBxPathedObject(RDxFBxObject(object)); }
  // The edit-object events fired: the edited object's name, "document" or "null".
  std::vector<std::string> EditObjectFires(const QzTest::RecordingSink& sink) {
    std::vector<std::string> fires;
    for (const QzTest::SinkCall& call : sink.Calls()) {
      EXPECT_EQ(0x0300061B, call.dispid);
      EXPECT_EQ(kEventTimingAfter, call.args[2].lVal);
      IDispatch* object = call.args[3].pdispVal;
      if (!object) {
        fires.push_back("null");
        continue;
      }
      ATL::CComPtr<Document> document;
      // Document is asked for first, and an object that answers it is not asked for a name.
      if (SUCCEEDED(object->QueryInterface(IID_Document, reinterpret_cast<void**>(&document)))) {
        fires.push_back("document");
        continue;
      }
      ATL::CComPtr<ModelObject> model;
      ATL::CComBSTR name;
      if (SUCCEEDED(object->QueryInterface(IID_ModelObject, reinterpret_cast<void**>(&model))))
        model->get_Name(&name);
      // Each wide character is narrowed by itself, which is exact for the ASCII names used here;
      // "?" means the object gave no name.
      fires.push_back(name ? std::string(name.m_str, name.m_str + name.Length()) : "?");
    }
    return fires;
  }

  FWxSceneDoc* m_scene = nullptr;
  RDxObject* m_sketch = nullptr;
  RDxObject* m_hole = nullptr;
};

// The second step touches another key, so Sketch1 is edited both before and after the undo. The
// empty check covers the two steps as well: setting the edit object inside a step fires nothing by
// itself.
TEST_F(UndoFixture, AnUndoThatKeepsTheEditObjectFiresNothing) {
  App().StartObserving();
  QzTest::RecordingSink* sink = Connect();
  Step(m_scene, [&] { m_scene->SetEditObject(Pathed(m_sketch)); });
  Step(m_scene, [&] { m_scene->GetRSeDb()->SetValue(L"other", L"1"); });
  Undo();
  EXPECT_TRUE(sink->Calls().empty());
}

// The steps leave Hole1 edited; the four calls then lead to Sketch1, Hole1, Sketch1 and nothing.
// Each of them changes the edited object, so each fires once.
TEST_F(UndoFixture, AnUndoAndARedoThatChangeItFireTheEditObjectAfterwards) {
  App().StartObserving();
  QzTest::RecordingSink* sink = Connect();
  Step(m_scene, [&] { m_scene->SetEditObject(Pathed(m_sketch)); });
  Step(m_scene, [&] { m_scene->SetEditObject(Pathed(m_hole)); });
  Undo();
  Redo();
  Undo();
  // Taking back the first step leaves the document editing nothing: the document itself.
  Undo();
  EXPECT_EQ((std::vector<std::string>{"Sketch1", "Hole1", "Sketch1", "document"}), EditObjectFires(*sink));
  EXPECT_FALSE(Events().SavedEditObject().valid);
}

// Deactivating the document before the undo leaves not even a document to fall back on, unlike the
// last undo of the test above.
TEST_F(UndoFixture, AnUndoAfterWhichNothingIsEditedFiresNull) {
  App().StartObserving();
  QzTest::RecordingSink* sink = Connect();
  Step(m_scene, [&] { m_scene->SetEditObject(Pathed(m_sketch)); });
  SVxDocUtil::SetActiveDocument(nullptr);
  Undo();
  EXPECT_EQ((std::vector<std::string>{"null"}), EditObjectFires(*sink));
}

// The part from SetUp edits nothing, so the answer Face1 can only come from inner, whose edit
// object is set before the in-place edit starts.
TEST_F(UndoFixture, AnInPlaceEditIsWhatTheApplicationEdits) {
  FWxSceneDoc* inner = nullptr;
  NewPart(&inner);
  RDxObject* face = NewObject(inner, L"Face1");
  ASSERT_TRUE(inner->SetEditObject(Pathed(face)).IsSuccess());
  ASSERT_TRUE(SVxDocUtil::EnterInPlaceEdit(inner));
  ATL::CComPtr<IDispatch> edited;
  ASSERT_EQ(S_OK, App().get_ActiveEditObject(&edited));
  ATL::CComPtr<ModelObject> model;
  ASSERT_EQ(S_OK, edited->QueryInterface(IID_ModelObject, reinterpret_cast<void**>(&model)));
  ATL::CComBSTR name;
  model->get_Name(&name);
  EXPECT_STREQ(L"Face1", name);
  SVxDocUtil::ExitInPlaceEdit();
  edited.Release();
  EXPECT_EQ(E_INVALIDARG, App().get_ActiveEditObject(nullptr));
}

TEST_F(UndoFixture, AnObjectWhoseSupportGivesNoPathStillMakesARecord) {
  // The test Application answers the object support, whose GetPathedObject is not implemented:
  // only an object answering neither interface fails.
  QzEditObjectRecord record;
  ASSERT_EQ(S_OK, QzEditObjectRecord::Make(static_cast<_IQzObjectSupport*>(&App()), record));
  EXPECT_TRUE(record.valid);
  EXPECT_FALSE(record.isDocument);
  EXPECT_TRUE(record.pathed.IsEmpty());
  QzTest::RecordingSink neither("neither", DIID_ApplicationEventsSink);
  // The record is still valid from the first Make, so the check below shows that a failed one
  // resets it.
  EXPECT_EQ(E_FAIL, QzEditObjectRecord::Make(&neither, record));
  EXPECT_FALSE(record.valid);
}

// StartObserving is not called here: the undo does change the edited object back, yet no record
// may be saved for it.
TEST_F(UndoFixture, BeforeObservingTheHooksFireNothing) {
  QzTest::RecordingSink sink("sink", DIID_ApplicationEventsSink);
  Step(m_scene, [&] { m_scene->SetEditObject(Pathed(m_sketch)); });
  Undo();
  EXPECT_FALSE(Events().IsObserving());
  EXPECT_FALSE(Events().SavedEditObject().valid);
}

}  // namespace
