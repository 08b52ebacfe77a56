// The application events raised by the framework's own operations: the document manager's open,
// creation, save and close, the active document, document requests and references, driven
// through the API where a client would.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "handlers_fixture.h"
#include "qzcontrol.h"
#include "qzutil.h"
#include "qzdeferredevents.h"
#include "qztest_advise.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "svxutil.h"
#include "ufrxrep.h"
#include "utxguid.h"
#include "utxidle.h"

using namespace QzEventsTest;
using ATL::CComPtr;

namespace {

// Fixture for events that real operations cause: it adds two document files on disk, the document
// manager and the API's Documents to the handlers fixture. Tests act through the API or the
// manager and read the results from the sinks that the base fixture connects.
class Framework : public HandlersFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since Server() is used below. The process id in the
    // folder name keeps test processes running at the same time out of each other's files.
    HandlersFixture::SetUp();
    m_folder = std::filesystem::temp_directory_path() / ("qz_appevents_" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    m_part = Write("bolt.zpf", 1);
    m_assembly = Write("frame.zaf", 2);
    m_manager = SVxUtil::GetDocManager();
    ASSERT_NE(nullptr, m_manager);
    ASSERT_EQ(S_OK, Server()->get_Documents(&m_documents));
  }
  void TearDown() override {
    // Left to the member's destructor, this reference would be released only after the base
    // fixture's TearDown. It is given up here, before that runs.
    m_documents.Release();
    HandlersFixture::TearDown();
    // With an error code remove_all reports a failure through it instead of throwing, so a file
    // that cannot be deleted does not break the tear-down.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // Writes a minimal document file and returns its path. Each file gets a new identity, so the
  // part and the assembly are never taken for the same document. A failed write is recorded as a
  // test failure but the path is still returned.
  std::wstring Write(const char* name, int type) {
    RSeDocumentRecord record;
    record.documentType = type;
    GUID id{};
    CoCreateGuid(&id);
    record.identity = UTxGUID(id);
    const std::wstring path = QzText::FromUtf8((m_folder / name).string());
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    return path;
  }
  // Finds the framework document behind an API document by COM identity: one object always answers
  // the same pointer for IID_IUnknown, whichever interface is asked. The result is not owned, and
  // it is null once the manager no longer lists the document. The argument must not be null.
  FWxSceneDoc* SceneOf(Document* document) {
    CComPtr<IUnknown> identity;
    document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    for (FWxSceneDoc* scene : m_manager->OpenDocuments()) {
      CComPtr<IUnknown> other;
      if (scene->GetControllingUnknown())
        scene->GetControllingUnknown()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&other));
      if (other == identity) return scene;
    }
    return nullptr;
  }
  // A path as the events show it.
  static std::wstring Shown(std::wstring path) {
    // Works on its own copy of the path, so "/tmp/x/bolt.zpf" becomes "\tmp\x\bolt.zpf" and the
    // caller's string stays as it was. The save tests need this because the save events show
    // backslashes.
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    return path;
  }
  // "<dispid> <timing>" per call of the dispatch sink.
  std::vector<std::string> Heads() {
    std::vector<std::string> heads;
    // Cuts the description at its last space, so "3000613 4097 doc" becomes "3000613 4097". This
    // leaves out the subject, which the tests here check separately where it matters.
    for (const std::string& d : Fired()) heads.push_back(d.substr(0, d.rfind(' ')));
    return heads;
  }
  // Reads one named value from the context of a recorded call, as text. An integer is written in
  // decimal, so a health value of 11778 comes back as L"11778". A missing context, an unknown key
  // or another type gives L"?", while a call index out of range throws.
  std::wstring Text(size_t call, const wchar_t* key) {
    ATL::CComVariant value;
    CComPtr<NameValueMap> context;
    const QzTest::SinkCall& c = m_sink->Calls().at(call);
    // In the recorded arguments the context is at index 1, the timing at index 2 and the subject,
    // a path or an object, at index 3. Event 0x0300061E differs: its timing is at index 3 and its
    // command types are at index 2.
    if (c.args.size() > 1 && c.args[1].pdispVal)
      c.args[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
    if (!context || FAILED(context->get_Value(ATL::CComBSTR(key), &value))) return L"?";
    if (value.vt == VT_I4) return std::to_wstring(value.lVal);
    return value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"?";
  }

  std::filesystem::path m_folder;
  std::wstring m_part, m_assembly;
  FWxDocManager* m_manager = nullptr;
  CComPtr<Documents> m_documents;
};

TEST_F(Framework, OpenAddAndCloseThroughTheApi) {
  // Open: before at once with the top-level name, the vtable sinks told, the after at the drain
  // that ends the open.
  size_t vtableAtAfter = 99;
  m_sink->OnInvoke([&](QzTest::RecordingSink& sink) {
    // Notes how many vtable calls exist when the after-event arrives. The start value of 99 would
    // show that no after was delivered; the expected 1 shows that the Open call had already been
    // made.
    if (sink.Calls().back().args[2].lVal == 4098) vtableAtAfter = m_vtable->calls.size();
  });
  CComPtr<Document> assembly;
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_assembly.c_str()), VARIANT_FALSE, &assembly));
  m_sink->OnInvoke(nullptr);
  // This is an assertion that stops the test, because the lines below index both recorded calls.
  ASSERT_EQ((std::vector<std::string>{"3000611 4097", "3000611 4098"}), Heads());
  EXPECT_EQ(m_assembly, Text(0, L"TopLevelFilename"));
  EXPECT_EQ(m_assembly, std::wstring(m_sink->Calls()[0].args[3].bstrVal));
  EXPECT_EQ(m_assembly, std::wstring(m_sink->Calls()[1].args[3].bstrVal));
  EXPECT_EQ(1u, vtableAtAfter) << "the vtable sinks hear the open before its after-event";
  EXPECT_EQ((std::vector<std::string>{"Open"}), Vtable());
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());

  // Opening it again hands the same document out: nothing opens, nothing fires.
  ClearAll();
  CComPtr<Document> again;
  // The second Open gives out another reference to the same document, and it has to be released
  // separately further down.
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_assembly.c_str()), VARIANT_FALSE, &again));
  EXPECT_TRUE(Fired().empty());

  // A file the document manager cannot open: the after without a document, 4099 at once.
  ClearAll();
  FWxSceneDoc* missing = nullptr;
  const std::wstring absent = QzText::FromUtf8((m_folder / "absent.zpf").string());
  // Goes to the manager directly, so there is no API open around it whose drain could deliver the
  // event. The 4099 must therefore come at once, and the queue stays empty.
  EXPECT_TRUE(FAILED(m_manager->OpenDocument(absent, &missing)));
  EXPECT_EQ((std::vector<std::string>{"3000611 4097", "3000611 4099"}), Heads());
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());

  // Add from a template: the template and the new name, the after at the drain ending it.
  ClearAll();
  CComPtr<Document> added;
  ASSERT_EQ(S_OK, m_documents->Add(kPartDocumentObject, ATL::CComBSTR(m_part.c_str()), VARIANT_FALSE, &added));
  // Both events are already there when Add returns, so no idle run is needed before checking them.
  ASSERT_EQ((std::vector<std::string>{"3000610 4097", "3000610 4098"}), Heads());
  EXPECT_EQ(m_part, Text(0, L"TemplateFileName"));
  EXPECT_EQ(L"Part1", Text(0, L"NewFileName"));
  EXPECT_EQ((std::vector<std::string>{"New"}), Vtable());

  // Close: the before at once with the health of a document with its database, the after at the
  // next drain with that of one whose database is gone. While the after is raised the document is
  // still there without its database, and runs no request.
  ClearAll();
  // The framework document is looked up before the close, so that the callback below can compare
  // it with what the manager still lists.
  FWxSceneDoc* closing = SceneOf(assembly);
  ASSERT_NE(nullptr, closing);
  bool withoutDatabase = false;
  HRESULT request = S_OK;
  m_vtable->OnCall([&] {
    // The callback runs for each vtable call and the close makes two. Only the one with timing
    // 4098 is examined, because the database is still present during the before.
    if (m_vtable->calls.back().find(" 4098") == std::string::npos) return;
    // Three things hold together during the after: the database is gone, the manager still finds
    // the document, and it no longer counts as modified.
    withoutDatabase = closing->GetRSeDb() == nullptr && closing == SceneOf(assembly) && !closing->IsModified();
    LambdaRequest change([](FWxSceneDoc*) {});
    request = closing->ProcessChangeRequest(change, false, false, false, false, nullptr);
  });
  ASSERT_EQ(S_OK, assembly->Close(VARIANT_TRUE));
  m_vtable->OnCall(nullptr);
  // The two kinds of sink are told at different times. The vtable sinks have heard both phases
  // when Close returns, while the dispatch sink has heard only the before and gets its after from
  // the queue.
  ASSERT_EQ((std::vector<std::string>{"3000613 4097"}), Heads());
  EXPECT_EQ(L"11778", Text(0, L"HealthStatusEnum"));
  EXPECT_EQ((std::vector<std::string>{"Close", "Close"}), Vtable());
  EXPECT_TRUE(withoutDatabase);
  EXPECT_EQ(E_FAIL, request);
  EXPECT_EQ(1u, CQzDeferedPandeliEvent::QueuedCount());
  // The queued after holds the closed document's Document: Documents lists it no more.
  LONG count = -1;
  EXPECT_EQ(S_OK, m_documents->get_Count(&count));
  EXPECT_EQ(1, count) << "only the added one";
  // Both API references are given up before the drain. The queued event still has its document, so
  // the after can be delivered, and the count of open documents does not change.
  assembly.Release();
  again.Release();
  EXPECT_EQ(S_OK, m_documents->get_Count(&count));
  EXPECT_EQ(1, count);
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000613 4097", "3000613 4098"}), Heads());
  // The after reports 11781 where the before reported 11778, because the database no longer exists
  // by the time the after is raised.
  EXPECT_EQ(L"11781", Text(1, L"HealthStatusEnum"));
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  ClearAll();
  ASSERT_EQ(S_OK, added->Close(VARIANT_TRUE));
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000613 4097", "3000613 4098"}), Heads());
}

// Compares a save onto the document's own file with a save of a copy. The two put their paths
// under different context names, and the copy must not move the document to the new file.
TEST_F(Framework, SavesAndSaveCopiesAs) {
  CComPtr<Document> part;
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_part.c_str()), VARIANT_FALSE, &part));
  FWxSceneDoc* scene = SceneOf(part);
  ASSERT_NE(nullptr, scene);
  ClearAll();
  ASSERT_EQ(S_OK, m_manager->SaveDocument(scene, m_part));
  ASSERT_EQ((std::vector<std::string>{"3000612 4097", "3000612 4098"}), Heads());
  EXPECT_EQ(Shown(m_part), Text(0, L"SaveFileName"));
  EXPECT_EQ(Shown(m_part), Text(0, L"TopLevelSaveFileName"));
  // Save appears twice because the vtable sinks are called for the before and again for the after.
  EXPECT_EQ((std::vector<std::string>{"Save", "Save"}), Vtable());
  EXPECT_FALSE(scene->IsSaving());

  ClearAll();
  const std::wstring copy = QzText::FromUtf8((m_folder / "copy.zpf").string());
  // With this third argument the events carry SaveCopyAsFileName, which the test reads from both
  // phases because the two values differ.
  ASSERT_EQ(S_OK, m_manager->SaveDocument(scene, copy, 3));
  ASSERT_EQ((std::vector<std::string>{"3000612 4097", "3000612 4098"}), Heads());
  EXPECT_EQ(Shown(m_part), Text(0, L"SaveCopyAsFileName")) << "before: the document's own path";
  EXPECT_EQ(Shown(copy), Text(1, L"SaveCopyAsFileName")) << "after: the last saved one";
  EXPECT_EQ(m_part, scene->GetPathName()) << "a copy leaves the document on its own file";
  EXPECT_TRUE(std::filesystem::exists(m_folder / "copy.zpf"));
  ASSERT_EQ(S_OK, part->Close(VARIANT_TRUE));
}

// Cancels a close, a save and a document change in turn and checks that nothing happened to the
// document. The sink's answer is set back after each one, otherwise the steps that follow and the
// final close would be refused too.
TEST_F(Framework, VetoesThroughTheFramework) {
  CComPtr<Document> part;
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_part.c_str()), VARIANT_FALSE, &part));
  FWxSceneDoc* scene = SceneOf(part);
  ASSERT_NE(nullptr, scene);

  // A vetoed close: the document stays, the vtable sinks hear only the abort; asked again, the
  // before is heard again.
  ClearAll();
  m_sink->AnswerCode(0x03000613, kEventCanceled);
  EXPECT_EQ(E_ABORT, part->Close(VARIANT_TRUE));
  EXPECT_EQ(scene, SceneOf(part));
  // The dispatch sink gets no abort for a vetoed close, only the before it canceled. The vtable
  // sinks get the opposite: no before, just one Close with timing 4099.
  EXPECT_EQ((std::vector<std::string>{"3000613 4097"}), Heads());
  ASSERT_EQ((std::vector<std::string>{"Close"}), Vtable());
  EXPECT_NE(std::string::npos, m_vtable->calls[0].find(" 4099"));
  // The closing state must be taken back after a veto. The second attempt then raises the before
  // again and is vetoed in the same way.
  EXPECT_FALSE(scene->IsClosing());
  EXPECT_EQ(E_ABORT, part->Close(VARIANT_TRUE));
  EXPECT_EQ((std::vector<std::string>{"3000613 4097", "3000613 4097"}), Heads());
  m_sink->AnswerCode(0x03000613, kEventNotHandled);

  // A vetoed save: the file as it was, the aborted save's event.
  ClearAll();
  // The time is taken before the attempt, so that an unchanged value afterwards shows the original
  // file was not rewritten.
  const auto written = std::filesystem::last_write_time(m_folder / "bolt.zpf");
  m_sink->AnswerCode(0x03000612, kEventCanceled);
  EXPECT_EQ(E_ABORT, m_manager->SaveDocument(scene, QzText::FromUtf8((m_folder / "elsewhere.zpf").string())));
  m_sink->AnswerCode(0x03000612, kEventNotHandled);
  // A vetoed save does tell the dispatch sink about the abort, unlike the vetoed close above.
  EXPECT_EQ((std::vector<std::string>{"3000612 4097", "3000612 4099"}), Heads());
  ASSERT_EQ((std::vector<std::string>{"Save"}), Vtable()) << "the veto skips the vtable sinks; the abort reaches them";
  EXPECT_FALSE(std::filesystem::exists(m_folder / "elsewhere.zpf"));
  EXPECT_EQ(written, std::filesystem::last_write_time(m_folder / "bolt.zpf"));
  EXPECT_EQ(m_part, scene->GetPathName());

  // A vetoed document change: the request does not run.
  ClearAll();
  bool ran = false;
  LambdaRequest request([&](FWxSceneDoc*) { ran = true; });
  m_sink->AnswerCode(0x0300061E, kEventCanceled);
  ULONG status = 0;
  // The veto shows in three places: the return value E_FAIL, a status of 1 where 0 was put in, and
  // a body that never ran.
  EXPECT_EQ(E_FAIL, scene->ProcessChangeRequest(request, false, false, false, false, &status));
  m_sink->AnswerCode(0x0300061E, kEventNotHandled);
  EXPECT_FALSE(ran);
  EXPECT_EQ(1u, status);
  ASSERT_EQ(2u, m_sink->Calls().size());
  // For this event the timing is at index 3, not at index 2 as for the open and the activation, so
  // Heads() would not show it here.
  EXPECT_EQ(4097, m_sink->Calls()[0].args[3].lVal);
  EXPECT_EQ(4099, m_sink->Calls()[1].args[3].lVal);
  // Not vetoed: it runs, before and after.
  ClearAll();
  // The same request object is used again. The flag is still false from the vetoed attempt, so it
  // can only become true in this run.
  EXPECT_EQ(S_OK, scene->ProcessChangeRequest(request, false, false, false, false, &status));
  EXPECT_TRUE(ran);
  ASSERT_EQ(2u, m_sink->Calls().size());
  EXPECT_EQ(4098, m_sink->Calls()[1].args[3].lVal);

  ASSERT_EQ(S_OK, part->Close(VARIANT_TRUE));
}

TEST_F(Framework, AReferenceChangeMarksTheNextDocumentChange) {
  CComPtr<Document> assembly;
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_assembly.c_str()), VARIANT_FALSE, &assembly));
  FWxSceneDoc* scene = SceneOf(assembly);
  ASSERT_NE(nullptr, scene);
  UFRxRep* part = UFRxRep::Create(1, QzText::FromUtf8((m_folder / "ref.zpf").string()));
  // The request has no body, so a bit found in the command types cannot come from anything the
  // request itself did.
  LambdaRequest request(nullptr);
  ULONG status = 0;
  // Runs one empty change and returns the command types of its after-event. Clearing first means
  // that exactly two calls, a before and an after, are expected each time; with any other number
  // it returns -1.
  auto commandTypes = [&] {
    ClearAll();
    EXPECT_EQ(S_OK, scene->ProcessChangeRequest(request, false, false, false, false, &status));
    return m_sink->Calls().size() == 2 ? m_sink->Calls()[1].args[2].lVal : -1;
  };
  const LONG plain = commandTypes();
  EXPECT_EQ(0, plain & 0x40);
  scene->GetUFRxRep()->AddReference(part);  // takes the reference
  // Bit 0x40 marks a change of references. The first change after AddReference carries it and
  // thereby uses it up, so the next one reports 0 in that bit again.
  EXPECT_EQ(0x40, commandTypes() & 0x40);
  EXPECT_EQ(0, commandTypes() & 0x40) << "once only";
  EXPECT_TRUE(scene->GetUFRxRep()->RemoveReference(part));
  EXPECT_EQ(0x40, commandTypes() & 0x40);
  // The reference was already removed two lines above, so there is nothing left to take out and
  // the answer is false.
  EXPECT_FALSE(scene->GetUFRxRep()->RemoveReference(part));
  ASSERT_EQ(S_OK, assembly->Close(VARIANT_TRUE));
}

// Drives the activation events through SetActiveDocument. Without a view nothing is raised. With
// views on both documents a switch also leaves the old document pending, to be reported again at
// the drain.
TEST_F(Framework, TheActiveDocumentWithAViewChanging) {
  CComPtr<Document> first, second;
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_part.c_str()), VARIANT_FALSE, &first));
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_assembly.c_str()), VARIANT_FALSE, &second));
  FWxSceneDoc* a = SceneOf(first);
  FWxSceneDoc* b = SceneOf(second);
  ASSERT_TRUE(a && b);
  ClearAll();
  SVxDocUtil::SetActiveDocument(a);  // no view: nothing
  EXPECT_TRUE(Fired().empty());
  // Resets the active document so that activating a again, now with a view, is a real change.
  SVxDocUtil::SetActiveDocument(nullptr);
  a->GetUFRxRep()->AddViewRef();
  b->GetUFRxRep()->AddViewRef();
  SVxDocUtil::SetActiveDocument(a);
  EXPECT_EQ((std::vector<std::string>{"3000614 4097"}), Heads());
  EXPECT_EQ((std::vector<std::string>{"Activate"}), Vtable());
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000614 4097", "3000614 4098"}), Heads());
  ClearAll();
  SVxDocUtil::SetActiveDocument(b);
  // All of a's deactivation, its after included, and the before of b's activation come at once.
  // Only the after of b's activation waits for the idle run.
  EXPECT_EQ((std::vector<std::string>{"3000615 4097", "3000615 4098", "3000614 4097"}), Heads());
  EXPECT_EQ(a, Events().Observer().PendingDeactivatedDocument());
  UTxIdle::RunIdle();
  // The last entry is a's deactivation reported a second time, paired with b's delayed activation.
  // Five calls in all therefore belong to a single switch.
  EXPECT_EQ((std::vector<std::string>{"3000615 4097", "3000615 4098", "3000614 4097", "3000614 4098", "3000615 4098"}),
            Heads());
  SVxDocUtil::SetActiveDocument(nullptr);
  a->GetUFRxRep()->ReleaseViewRef();
  b->GetUFRxRep()->ReleaseViewRef();
  ASSERT_EQ(S_OK, first->Close(VARIANT_TRUE));
  ASSERT_EQ(S_OK, second->Close(VARIANT_TRUE));
}

// Walks through entering and leaving an in-place edit, each once allowed, once repeated with
// nothing to do and once vetoed. A repeat succeeds without events; a veto gives a before and an
// abort and changes nothing.
TEST_F(Framework, AnInPlaceEditEnteredAndLeft) {
  CComPtr<Document> top, inner;
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_assembly.c_str()), VARIANT_FALSE, &top));
  ASSERT_EQ(S_OK, m_documents->Open(ATL::CComBSTR(m_part.c_str()), VARIANT_FALSE, &inner));
  FWxSceneDoc* assembly = SceneOf(top);
  FWxSceneDoc* part = SceneOf(inner);
  ASSERT_TRUE(assembly && part);
  SVxDocUtil::SetActiveDocument(assembly);
  auto same = [](IUnknown* a, IUnknown* b) {
    CComPtr<IUnknown> x, y;
    if (a) a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x));
    if (b) b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y));
    // Two null pointers would compare equal, so the first test makes a missing object count as
    // different.
    return x && x == y;
  };
  // Per call: the object the event is about, and the context's editing document.
  auto about = [&](size_t call) { return m_sink->Calls().at(call).args[3].pdispVal; };
  // The return type is written out because the branches return a null pointer and an IDispatch
  // pointer, from which no common type would be deduced.
  auto editing = [&](size_t call) -> IUnknown* {
    CComPtr<NameValueMap> context;
    ATL::CComVariant value;
    IDispatch* map = m_sink->Calls().at(call).args[1].pdispVal;
    if (!map || FAILED(map->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context))) ||
        FAILED(context->get_Value(ATL::CComBSTR(L"ActiveDocument"), &value)) || value.vt != VT_DISPATCH)
      return nullptr;
    return value.pdispVal;  // the call's context keeps it
  };

  // Entering: about the part, the assembly edited before, the part after.
  ClearAll();
  ASSERT_TRUE(SVxDocUtil::EnterInPlaceEdit(part));
  ASSERT_EQ((std::vector<std::string>{"300061B 4097", "300061B 4098"}), Heads());
  EXPECT_TRUE(same(about(0), inner) && same(about(1), inner));
  // The context follows the editing document of the moment: the assembly in the before, the part
  // in the after. The subject of the event is the part in both.
  EXPECT_TRUE(same(editing(0), top));
  EXPECT_TRUE(same(editing(1), inner));
  EXPECT_EQ(part, SVxDocUtil::GetActiveEditingDocument());
  ClearAll();
  EXPECT_TRUE(SVxDocUtil::EnterInPlaceEdit(part));
  EXPECT_TRUE(Fired().empty()) << "already entered";

  // A vetoed leave: the abort, and the part still edited.
  m_sink->AnswerCode(0x0300061B, kEventCanceled);
  // The calls were cleared above and the repeated entry fired nothing, so the two heads expected
  // here belong to the refused leave.
  EXPECT_FALSE(SVxDocUtil::ExitInPlaceEdit());
  m_sink->AnswerCode(0x0300061B, kEventNotHandled);
  ASSERT_EQ((std::vector<std::string>{"300061B 4097", "300061B 4099"}), Heads());
  EXPECT_EQ(part, SVxDocUtil::GetActiveEditingDocument());

  // Leaving: about the assembly edited again.
  ClearAll();
  ASSERT_TRUE(SVxDocUtil::ExitInPlaceEdit());
  ASSERT_EQ((std::vector<std::string>{"300061B 4097", "300061B 4098"}), Heads());
  // On leaving, the subject is the assembly that is returned to, not the part being left.
  EXPECT_TRUE(same(about(0), top));
  EXPECT_TRUE(same(editing(1), top));
  EXPECT_EQ(assembly, SVxDocUtil::GetActiveEditingDocument());
  ClearAll();
  EXPECT_TRUE(SVxDocUtil::ExitInPlaceEdit());
  EXPECT_TRUE(Fired().empty()) << "no in-place edit to leave";

  // A vetoed entry leaves the edit as it was.
  m_sink->AnswerCode(0x0300061B, kEventCanceled);
  EXPECT_FALSE(SVxDocUtil::EnterInPlaceEdit(part));
  m_sink->AnswerCode(0x0300061B, kEventNotHandled);
  EXPECT_EQ((std::vector<std::string>{"300061B 4097", "300061B 4099"}), Heads());
  EXPECT_EQ(assembly, SVxDocUtil::GetActiveEditingDocument());

  SVxDocUtil::SetActiveDocument(nullptr);
  ASSERT_EQ(S_OK, inner->Close(VARIANT_TRUE));
  ASSERT_EQ(S_OK, top->Close(VARIANT_TRUE));
  // The two closes leave their after-events in the queue. They are delivered here, while the
  // Application is still there, instead of being left for the tear-down.
  UTxIdle::RunIdle();
}

// A script's view: everything by name, the sink connected to the Application's events found by
// name.
TEST_F(Framework, ByNameWithASinkOnTheApplicationsEvents) {
  CComPtr<IDispatch> application;
  ASSERT_EQ(S_OK, Server()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application)));
  ATL::CComVariant events, documents;
  ASSERT_EQ(S_OK, QzTest::ByName(application, L"ApplicationEvents", DISPATCH_PROPERTYGET, {}, &events));
  ASSERT_EQ(S_OK, QzTest::ByName(application, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
  // The sink is a local object, so it must be disconnected before the test ends; this is the
  // reason for the Unadvise at the bottom.
  QzTest::RecordingSink script("script", DIID_ApplicationEventsSink);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(events.pdispVal, DIID_ApplicationEventsSink, &script, &cookie));

  ATL::CComVariant opened, added, editObject;
  ASSERT_EQ(S_OK, QzTest::ByName(documents.pdispVal, L"Open", DISPATCH_METHOD,
                                 {ATL::CComVariant(m_assembly.c_str()), ATL::CComVariant(false)}, &opened));
  ASSERT_EQ(S_OK, QzTest::ByName(documents.pdispVal, L"Add", DISPATCH_METHOD,
                                 {ATL::CComVariant(static_cast<LONG>(kPartDocumentObject)),
                                  ATL::CComVariant(m_part.c_str()), ATL::CComVariant(false)},
                                 &added));
  // Tests for success and not for S_OK, because a document that edits only itself answers S_FALSE.
  EXPECT_TRUE(SUCCEEDED(QzTest::ByName(opened.pdispVal, L"ActiveEditObject", DISPATCH_PROPERTYGET, {}, &editObject)));
  EXPECT_EQ(VT_DISPATCH, editObject.vt);
  EXPECT_EQ(nullptr, editObject.pdispVal) << "a document that edits only itself";
  ASSERT_EQ(S_OK, QzTest::ByName(opened.pdispVal, L"Close", DISPATCH_METHOD, {ATL::CComVariant(true)}));
  ASSERT_EQ(S_OK, QzTest::ByName(added.pdispVal, L"Close", DISPATCH_METHOD, {ATL::CComVariant(true)}));
  UTxIdle::RunIdle();
  std::vector<std::string> heads;
  for (const std::string& d : Describe(script)) heads.push_back(d.substr(0, d.rfind(' ')));
  // Open and Add each end with their own drain, so their events come in pairs. The two closes do
  // not: both befores are raised at once and both afters follow together in the idle run.
  EXPECT_EQ((std::vector<std::string>{"3000611 4097", "3000611 4098", "3000610 4097", "3000610 4098",
                                      "3000613 4097", "3000613 4097", "3000613 4098", "3000613 4098"}),
            heads);
  EXPECT_EQ(S_OK, QzTest::Unadvise(events.pdispVal, DIID_ApplicationEventsSink, cookie));
  // The recorded calls keep the objects from their arguments alive, so they are dropped here while
  // the Application still exists.
  ClearCalls(script);
}

}  // namespace

namespace {

// An object whose last release closes a document through the document manager, as a document's
// API object closes its document when nothing holds it any more.
class ClosingObject : public QzTest::FakeDispatch {
 public:
  ClosingObject(FWxDocManager* manager, FWxSceneDoc* document) : m_manager(manager), m_document(document) {}
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG refs = FakeDispatch::Release();
    // The pointer is exchanged for null before the close starts. If closing leads to another last
    // release of this object, the second one finds no document and does nothing.
    if (refs == 0 && m_document) m_manager->CloseDocument(std::exchange(m_document, nullptr));
    return refs;
  }

 private:
  FWxDocManager* m_manager;
  FWxSceneDoc* m_document;
};

// Nothing but the Application holds the events object here: its sink is connected without the
// fixture's hold on the events.
using EventsGoing = EventsFixture;

// Builds a chain in which destroying the events destroys a queued event, which releases an object,
// which closes a document. That close would normally queue an after-event, and at this point
// nothing may be queued any more.
TEST_F(EventsGoing, AClosingThatTheirQueuedEventsCauseIsNotQueuedAgain) {
  const auto folder = std::filesystem::temp_directory_path() / ("qz_appevents_going_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  RSeDocumentRecord record;
  record.documentType = 1;
  const std::wstring path = QzText::FromUtf8((folder / "held.zpf").string());
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(path, record));
  FWxDocManager* manager = SVxUtil::GetDocManager();
  FWxSceneDoc* held = nullptr;
  ASSERT_EQ(S_OK, manager->OpenDocument(path, &held));
  // The queue must be empty before the test adds its own event, or the count of 1 checked below
  // would not be about that event.
  CQzDeferedPandeliEvent::DrainDeferredEvents();  // the open's own after

  QzTest::RecordingSink sink("going", DIID_ApplicationEventsSink);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(static_cast<ApplicationEventsObject*>(App().GetAppEvents()),
                                 DIID_ApplicationEventsSink, &sink, &cookie));
  // A second document stands in as the one the event is queued for, so the document to be closed
  // is tied to the event only through the closing object.
  RepDocument& other = NewRepDocument("other.zpf");
  auto* closing = new ClosingObject(manager, held);
  {
    // The block ends the test's own hold on the context, so it does not keep it alive past the
    // queued event.
    CComPtr<NameValueMap> context;
    ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
    auto event = std::make_unique<CQzDeferedPandeliEvent>(&Events().Observer(), 0x60D, nullptr, context, closing);
    ASSERT_EQ(S_OK, CQzDeferedPandeliEvent::QueueDeferredEvent(event, other.rep));
  }
  closing->Release();  // the queued event holds the last reference
  ASSERT_EQ(1u, CQzDeferedPandeliEvent::QueuedCount());

  // The events go: their queued event goes with them, and the close it causes finds nobody
  // listening who would queue its after-event for an object no longer there.
  ReleaseApplication();
  // The manager is still used after the Application is released. An empty list shows that the
  // release went all the way through the queued event to CloseDocument.
  EXPECT_TRUE(manager->OpenDocuments().empty()) << "the document closed";
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  // One reference is the sink's own. A higher count would mean that the connection was still held,
  // since the test never disconnects the sink itself.
  EXPECT_EQ(1u, sink.Refs()) << "the events let go of their sink";
  ClearCalls(sink);
  // Its count already reached 0 when the queued event went, but it does not free itself, so the
  // test does it here.
  delete closing;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
