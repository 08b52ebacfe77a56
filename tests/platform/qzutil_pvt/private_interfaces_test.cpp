// The private interfaces are called by position by libraries outside this one, so the declaration
// order must put every named member at its position and leave the reserved ones in between. Each
// member is reached here through the table of virtual functions, as those libraries reach it.
#include <gtest/gtest.h>

#include <fbxpathedobject.h>
#include <fbxsceneoptions.h>
#include <smxgroundplane.h>
#include <brxdocmanager.h>
#include <qzbrowserservice.h>
#include <qzprivateinterfaces.h>
#include <smartptr.h>

#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "qztest_fakes.h"
#include "qztest_uipvtfactory.h"
#include "qztest_vtable.h"

namespace {

using QzTest::CallAtPosition;
using QzTest::RecordingUIPvtFactory;

// Stand-in addresses of sibling objects that the interfaces only pass through.
template <class T>
T* Opaque(uintptr_t address) {
  // T may be a type that is only declared, or a pointer itself: Opaque<IDispatch*>(0) is a null
  // IDispatch**. The null has to be typed because CallAtPosition deduces the parameter types from
  // its arguments, and a bare nullptr would deduce std::nullptr_t. The result must not be
  // dereferenced, since no object lives at an address such as 0xd0c0.
  return reinterpret_cast<T*>(address);
}

// What the browser positions pass by reference.
const std::wstring kFirst = L"a", kSecond = L"b", kInternal = L"I", kName = L"N";
// Its address takes the place of a path reference, which travels as a pointer. The default path
// adds no text to the recorded arguments, so the text for position 100 has nothing between two
// commas: "0xd0c0, 0x71, , false, true".
const BRxAbsPath kPath;

// One row of the table that both position tests share: the call goes through the raw position,
// while the name and the argument text say what the recorder must have logged for it.
struct UIPosition {
  int position;
  const char* name;
  // Takes the interface and not the recorder, so &factory is converted to the interface's own face
  // before the table of virtual functions is read.
  std::function<HRESULT(_IQzPandeliUIPvtFactory*)> call;
  // Compared as a whole string, so spacing and number format count. It follows what the recorder
  // logs, which is not the full parameter list in each row: position 80 logs the document alone
  // and leaves out its containers.
  std::string arguments;
};

// Each row gives its position twice, as the field and as the argument of CallAtPosition, and the
// two must agree: the test sets the result for the field's position and expects it back from the
// call. The order of the rows does not matter, as the tests loop over them or collect them in a
// set.
std::vector<UIPosition> UIPositions() {
  // The lambdas capture this pointer by value, because they run after this function has returned.
  FWxSceneDoc* doc = Opaque<FWxSceneDoc>(0xd0c0);
  using I = _IQzPandeliUIPvtFactory;
  return {
      {11, "GetDocumentEventObject",
       [](I* p) { return CallAtPosition(p, 11, Opaque<void>(0xe0), Opaque<IDispatch*>(0)); }, "0xe0, null"},
      {12, "WrapFrameworkObject",
       [](I* p) { return CallAtPosition(p, 12, Opaque<void>(0xf0), Opaque<IDispatch*>(0)); }, "0xf0, null"},
      {13, "AcceptsFrameworkObject", [](I* p) { return CallAtPosition(p, 13, Opaque<void>(0xf0), Opaque<bool>(0)); },
       "0xf0, null"},
      {40, "WantsProjectName", [](I* p) { return CallAtPosition(p, 40, Opaque<bool>(0)); }, "null"},
      {41, "SetProjectName",
       [](I* p) {
         // The caller owns an input BSTR, so it is freed here after the call. The test compares
         // the recorded arguments later than that, so the recorder has to keep the text and not
         // the pointer.
         BSTR name = SysAllocString(L"Site+Vault");
         HRESULT hr = CallAtPosition(p, 41, name);
         SysFreeString(name);
         return hr;
       },
       "\"Site+Vault\""},
      {15, "OnTranscriptReplayEnd", [](I* p) { return CallAtPosition(p, 15); }, ""},
      {24, "OnTransactionNotification", [](I* p) { return CallAtPosition(p, 24); }, ""},
      {26, "PreTransactionOperation",
       [](I* p) {
         // Starts at a known value because the recorder logs the token's value on entry, here 0x0,
         // and not the address passed.
         LONG_PTR token = 0;
         return CallAtPosition(p, 26, &token);
       },
       "0x0"},
      {27, "PostTransactionOperation", [](I* p) { return CallAtPosition(p, 27, LONG_PTR(0x55)); }, "0x55"},
      {42, "NotifyAfterEvents", [](I* p) { return CallAtPosition(p, 42, true); }, "true"},
      {43, "Undo", [](I* p) { return CallAtPosition(p, 43); }, ""},
      {44, "Redo", [](I* p) { return CallAtPosition(p, 44); }, ""},
      {46, "OnFileAccessEventsSubscribed", [](I* p) { return CallAtPosition(p, 46); }, ""},
      {47, "DelegateToUserInterface",
       [](I* p) { return CallAtPosition(p, 47, LONG_PTR(0x1f), SHORT(2), SHORT(-3), LONG_PTR(0x7fff0000)); },
       "0x1f, 2, -3, 0x7fff0000"},
      {50, "RunDocumentOperationWithText",
       [doc](I* p) {
         BSTR text = SysAllocString(L"Sheet 1");
         HRESULT hr = CallAtPosition(p, 50, doc, text);
         SysFreeString(text);
         return hr;
       },
       "0xd0c0, \"Sheet 1\""},
      {61, "RunDocumentOperation", [doc](I* p) { return CallAtPosition(p, 61, doc); }, "0xd0c0"},
      {62, "GetDocumentValue", [doc](I* p) { return CallAtPosition(p, 62, doc, Opaque<LONG>(0)); }, "0xd0c0, null"},
      {63, "SetDocumentValue", [doc](I* p) { return CallAtPosition(p, 63, doc, LONG(-9)); }, "0xd0c0, -9"},
      {64, "ImportAssetLibrary",
       [](I* p) {
         BSTR folder = SysAllocString(L"/styles/");
         BSTR target = SysAllocString(L"/styles/x.qrvllib");
         // VARIANT_TRUE is -1, which is why the expected text shows -1 here, whereas the plain
         // bool of position 73 is logged as "true".
         HRESULT hr = CallAtPosition(p, 64, folder, VARIANT_BOOL(VARIANT_TRUE), target);
         SysFreeString(folder);
         SysFreeString(target);
         return hr;
       },
       "\"/styles/\", -1, \"/styles/x.qrvllib\""},
      {71, "BuildDeleteRequests",
       [doc](I* p) {
         return CallAtPosition(p, 71, doc, Opaque<UCxCompositeDeleteRequest>(0xc0),
                               Opaque<FWxSelectionSet>(0x5e7));
       },
       "0xd0c0, 0xc0, 0x5e7"},
      {39, "ForwardApplicationEvent", [](I* p) { return CallAtPosition(p, 39, Opaque<const RSeEvent>(0xe7)); },
       "0xe7"},
      {72, "GetUIFactoryFlag", [](I* p) { return CallAtPosition(p, 72, Opaque<VARIANT_BOOL>(0)); }, "null"},
      {73, "SetUIFactoryFlag", [](I* p) { return CallAtPosition(p, 73, true); }, "true"},
      {74, "IsBusy", [](I* p) { return CallAtPosition(p, 74, Opaque<bool>(0)); }, "null"},
      {75, "OnApplicationFontChanged", [](I* p) { return CallAtPosition(p, 75); }, ""},
      {76, "RestoreEnvironment",
       [](I* p) {
         return CallAtPosition(p, 76, Opaque<UFRxRep>(0xa1), Opaque<IUnknown>(0xb2), Opaque<Document>(0xc3));
       },
       "0xa1, 0xb2, 0xc3"},
      {77, "GetEnvironmentObject", [doc](I* p) { return CallAtPosition(p, 77, doc, Opaque<IUnknown*>(0)); },
       "0xd0c0, null"},
      {78, "OnAssemblyOptionsChanged", [](I* p) { return CallAtPosition(p, 78); }, ""},
      {28, "ApplySceneOptions",
       [](I* p) {
         static const FBxSceneOptions options;
         return CallAtPosition(p, 28, Opaque<_IQzTalmarisDocumentSupport>(0xd5), &options);
       },
       "0xd5"},
      {29, "ApplyGroundPlane",
       [](I* p) {
         static const SMxGroundPlane plane{FBxSceneOptions::GroundPlane()};
         return CallAtPosition(p, 29, Opaque<_IQzTalmarisDocumentSupport>(0xd6), &plane);
       },
       "0xd6"},
      {30, "ApplySelectionList",
       [](I* p) {
         // The second value is the largest 32-bit ULONG. It must be logged as 4294967295; a signed
         // reading would give -1.
         static const std::vector<ULONG> list{7, 0xFFFFFFFFu};
         return CallAtPosition(p, 30, Opaque<void>(0xd7), &list, Opaque<bool>(0));
       },
       "0xd7, [7 4294967295], null"},
      {53, "CheckRequestClassification", [doc](I* p) { return CallAtPosition(p, 53, doc, ULONG(0x82000)); },
       "0xd0c0, 0x82000"},
      {79, "ApplyNodeDefinitionResult", [](I* p) { return CallAtPosition(p, 79, Opaque<IDispatch>(0xde), LONG(3)); },
       "0xde, 3"},
      {80, "ListBrowserPanes",
       [doc](I* p) {
         std::vector<ULONGLONG> identities;
         std::vector<std::pair<BRxArrangement*, ULONGLONG>> trees;
         return CallAtPosition(p, 80, doc, &identities, &trees, Opaque<LONG>(0));
       },
       "0xd0c0"},
      {81, "GetTreePaneHandle",
       [doc](I* p) {
         // An empty reference is logged as the plain 0 after the document, without the "0x" that
         // the pointers have. The null output pointer after it is not logged.
         const RSeFatTransactedRefBase none;
         return CallAtPosition(p, 81, doc, &none, Opaque<ULONGLONG>(0));
       },
       "0xd0c0, 0"},
      {82, "CreateActiveXPane",
       [doc](I* p) { return CallAtPosition(p, 82, doc, &kSecond, &kFirst, Opaque<ULONGLONG>(0)); },
       "0xd0c0, \"b\", \"a\", null"},
      {83, "CreateTreePane",
       [doc](I* p) {
         // The two strings differ on purpose of telling them apart: "I" must come before the tree
         // pointer and "N" after it, so swapped parameters would change the logged text.
         return CallAtPosition(p, 83, doc, &kInternal, Opaque<BRxArrangement>(0xa0), &kName, Opaque<ULONGLONG>(0));
       },
       "0xd0c0, \"I\", 0xa0, \"N\", null"},
      {84, "CheckPaneInternalName", [doc](I* p) { return CallAtPosition(p, 84, doc, &kInternal); }, "0xd0c0, \"I\""},
      {85, "GetPaneInfo",
       [](I* p) {
         // Seven null outputs follow the identity: three strings, three flags and one interface
         // pointer. The expected text has seven zeros after "0x71, ".
         return CallAtPosition(p, 85, ULONGLONG(0x71), Opaque<std::wstring>(0), Opaque<std::wstring>(0),
                               Opaque<std::wstring>(0), Opaque<bool>(0), Opaque<bool>(0), Opaque<bool>(0),
                               Opaque<IUnknown*>(0));
       },
       "0x71, 0000000"},
      {86, "GetActivePaneName", [doc](I* p) { return CallAtPosition(p, 86, doc, Opaque<std::wstring>(0)); }, "0xd0c0"},
      {87, "GetPaneState",
       [](I* p) { return CallAtPosition(p, 87, ULONGLONG(0x71), Opaque<LONG>(0), Opaque<LONGLONG>(0)); }, "0x71"},
      {88, "SetPaneState", [](I* p) { return CallAtPosition(p, 88, ULONGLONG(0x71), LONG(5), LONGLONG(6)); },
       "0x71, 5, 6"},
      {89, "ActivatePane", [](I* p) { return CallAtPosition(p, 89, ULONGLONG(0x71)); }, "0x71"},
      {90, "DeactivatePane",
       [doc](I* p) { return CallAtPosition(p, 90, doc, Opaque<BrowserPaneObject>(0xb0), ULONGLONG(0x71)); },
       "0xd0c0, 0xb0, 0x71"},
      {91, "OnNodesReordered", [](I* p) { return CallAtPosition(p, 91); }, ""},
      {92, "RenamePane", [](I* p) { return CallAtPosition(p, 92, ULONGLONG(0x71), &kName); }, "0x71, \"N\""},
      {93, "SetPaneVisible", [doc](I* p) { return CallAtPosition(p, 93, doc, ULONGLONG(0x71), true); },
       "0xd0c0, 0x71, true"},
      {94, "CreatePaneCompanion",
       [](I* p) { return CallAtPosition(p, 94, Opaque<BrowserPaneObject>(0xb0), Opaque<IUnknown*>(0)); }, "0xb0"},
      {95, "UpdatePane", [doc](I* p) { return CallAtPosition(p, 95, doc, ULONGLONG(0x71)); }, "0xd0c0, 0x71"},
      {96, "EnsureNodeVisible", [doc](I* p) { return CallAtPosition(p, 96, doc, ULONGLONG(0x71), &kPath); },
       "0xd0c0, 0x71, "},
      {97, "PreselectNode", [doc](I* p) { return CallAtPosition(p, 97, doc, ULONGLONG(0x71), &kPath); },
       "0xd0c0, 0x71, "},
      {98, "SelectNode", [doc](I* p) { return CallAtPosition(p, 98, doc, ULONGLONG(0x71), &kPath); }, "0xd0c0, 0x71, "},
      {99, "GetNodeExpanded",
       [doc](I* p) { return CallAtPosition(p, 99, doc, ULONGLONG(0x71), &kPath, Opaque<bool>(0)); }, "0xd0c0, 0x71, "},
      {100, "SetNodeExpanded",
       [doc](I* p) { return CallAtPosition(p, 100, doc, ULONGLONG(0x71), &kPath, false, true); },
       "0xd0c0, 0x71, , false, true"},
      {101, "GetNodeSelected",
       [doc](I* p) { return CallAtPosition(p, 101, doc, ULONGLONG(0x71), &kPath, Opaque<bool>(0)); }, "0xd0c0, 0x71, "},
      {102, "AttachPane",
       [](I* p) {
         // The log for this position holds only the identity and the LONG, so the pane pointer
         // 0xb0 and the null output do not appear in the expected text.
         return CallAtPosition(p, 102, Opaque<BrowserPaneObject>(0xb0), ULONGLONG(0x71), LONG(1), Opaque<IUnknown*>(0));
       },
       "0x71, 1"},
      {103, "ReleasePaneCompanion", [](I* p) { return CallAtPosition(p, 103, Opaque<IUnknown>(0)); }, "null"},
      {104, "CountsForDefaultArrangement",
       [](I* p) { return CallAtPosition(p, 104, ULONGLONG(0x71), Opaque<bool>(0)); }, "0x71"},
      {105, "BeginPaneDelete", [](I* p) { return CallAtPosition(p, 105); }, ""},
      {106, "EndPaneDelete", [doc](I* p) { return CallAtPosition(p, 106, doc, ULONGLONG(0x71)); }, "0xd0c0, 0x71"},
      {107, "RemoveTreePane", [doc](I* p) { return CallAtPosition(p, 107, doc, ULONGLONG(0x71), &kInternal); },
       "0xd0c0, 0x71, \"I\""},
      {108, "HighlightNode", [doc](I* p) { return CallAtPosition(p, 108, doc, ULONGLONG(0x71), &kPath); },
       "0xd0c0, 0x71, "},
  };
}

// Ties three things together for each row: the result code shows which member answered, the log
// shows that it was the one member reached, and the argument text shows that the parameters
// arrived in order and with the right width.
TEST(UIPvtFactoryPositions, EachNamedPositionReachesItsMemberAndAnswersItsResult) {
  RecordingUIPvtFactory factory;
  for (const UIPosition& p : UIPositions()) {
    SCOPED_TRACE(p.name);
    // One factory serves all rows, so the log is emptied first; otherwise the size check and the
    // reads of entry 0 below would see the previous row's call.
    factory.ClearCalls();
    // A failure code that differs for each position: 11 gives 0x8004000B and 108 gives 0x8004006C.
    // A matching answer therefore cannot come from a neighbouring member or from a default S_OK or
    // E_NOTIMPL.
    const HRESULT code = static_cast<HRESULT>(0x80040000u + p.position);
    factory.SetResult(p.position, code);
    EXPECT_EQ(code, p.call(&factory));
    // ASSERT leaves the test when the log is empty, so the reads of entry 0 below stay in range.
    ASSERT_EQ(1u, factory.Calls().size());
    EXPECT_EQ(p.position, factory.Calls()[0].position);
    EXPECT_EQ(p.name, factory.Calls()[0].name);
    EXPECT_EQ(p.arguments, factory.Calls()[0].arguments);
  }
  // None of the calls may leave a reference behind, so the count is still the one the factory
  // started with.
  EXPECT_EQ(1u, factory.Refs());
}

// Every position up to the last named one that no caller names is reserved: it answers E_NOTIMPL
// and reaches none of the named members.
TEST(UIPvtFactoryPositions, EveryOtherPositionIsReserved) {
  RecordingUIPvtFactory factory;
  std::set<int> named;
  // The named set comes from the same table as the test above, so a position added there drops out
  // of the reserved ones here without a second list to keep.
  for (const UIPosition& p : UIPositions()) named.insert(p.position);
  // Positions 0 to 2 belong to IUnknown: QueryInterface, AddRef and Release. The upper bound is
  // the highest position in UIPositions() and has to be raised together with it, or the positions
  // added beyond 108 go unchecked.
  for (int position = 3; position <= 108; ++position) {
    if (named.count(position)) continue;
    SCOPED_TRACE(position);
    // The cast makes CallAtPosition deduce the interface as its type, not the recorder class,
    // whose own layout is not what outside callers see.
    EXPECT_EQ(E_NOTIMPL, CallAtPosition(static_cast<_IQzPandeliUIPvtFactory*>(&factory), position));
  }
  EXPECT_TRUE(factory.Calls().empty());
}

// Checks the state the recorder keeps besides its log, through ordinary member calls. The steps
// build on each other: the results set for positions 63 and 62 come after the successful calls
// they would otherwise have turned into failures.
TEST(RecordingUIPvtFactory, KeepsTheTokenAndTheDocumentValues) {
  RecordingUIPvtFactory factory;
  _IQzPandeliUIPvtFactory* ui = &factory;
  FWxSceneDoc* first = Opaque<FWxSceneDoc>(0x10);
  FWxSceneDoc* second = Opaque<FWxSceneDoc>(0x20);

  LONG_PTR token = 0;
  EXPECT_EQ(S_OK, ui->PreTransactionOperation(&token));
  EXPECT_EQ(0, token);  // nothing set: the caller's token stays
  factory.SetToken(0x1234);
  EXPECT_EQ(S_OK, ui->PreTransactionOperation(&token));
  EXPECT_EQ(0x1234, token);
  EXPECT_EQ(S_OK, ui->PostTransactionOperation(token));

  // Starts at 1 so that the 0 read below proves the member wrote it: a document with no stored
  // value reads as 0.
  LONG value = 1;
  EXPECT_EQ(S_OK, ui->GetDocumentValue(first, &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(S_OK, ui->SetDocumentValue(first, 42));
  factory.SetResult(63, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, ui->SetDocumentValue(second, 7));  // a refused write stores nothing
  EXPECT_EQ(S_OK, ui->GetDocumentValue(first, &value));
  EXPECT_EQ(42, value);
  // Reads the store directly, which leaves no entry in the log; the list at the end has no line
  // for it.
  EXPECT_EQ(0, factory.StoredDocumentValue(second));
  factory.SetResult(62, E_FAIL);
  // 5 is neither the default 0 nor the stored 42, so finding it unchanged shows that a failing
  // read does not touch the output.
  value = 5;
  EXPECT_EQ(E_FAIL, ui->GetDocumentValue(first, &value));
  EXPECT_EQ(5, value);

  // The log keeps refused calls too, in call order. The second PreTransactionOperation still shows
  // 0x0 although it handed back 0x1234, because the token is logged before it is overwritten. The
  // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"26 PreTransactionOperation(0x0)", "26 PreTransactionOperation(0x0)",
                                      "27 PostTransactionOperation(0x1234)", "62 GetDocumentValue(0x10, " +
                                          QzTest::PointerText(&value) + ")",
                                      "63 SetDocumentValue(0x10, 42)", "63 SetDocumentValue(0x20, 7)",
                                      "62 GetDocumentValue(0x10, " + QzTest::PointerText(&value) + ")",
                                      "62 GetDocumentValue(0x10, " + QzTest::PointerText(&value) + ")"}),
            factory.CallTexts());
}

// A document stand-in that records the position of every named member of the document support.
class RecordingDocumentSupport : public QzTest::FakeObject<_IQzTalmarisDocumentSupport> {
 public:
  // Passes on the id of the base interface, the one that TheBaseInterfaceSharesTheTable queries
  // for.
  RecordingDocumentSupport() : FakeObject({IID__IQzDocumentSupport}) {}
  // ExpectNamedAndReservedPositions reads and clears this member by name, so a recorder used with
  // it must have a public vector called positions.
  std::vector<int> positions;

// Expands to two statements, so it has to stand inside a braced body, and the caller supplies the
// last semicolon. The number is written by hand at each override and is compared with the number
// the call was made through.
#define QZ_RECORD(n) \
  positions.push_back(n); \
  return S_OK
  // The order of the overrides here has no effect on the table; the interface's declaration sets
  // it. The override keyword turns a signature that differs from the interface into a compile
  // error instead of a new virtual function.
  HRESULT STDMETHODCALLTYPE GetDatabase(RSeDatabase**) override { QZ_RECORD(4); }
  HRESULT STDMETHODCALLTYPE GetRep(UFRxRep**) override { QZ_RECORD(5); }
  HRESULT STDMETHODCALLTYPE GetDocType(int*) override { QZ_RECORD(6); }
  HRESULT STDMETHODCALLTYPE GetAsmPvtFactory(_IQzAsmPvtFactory**) override { QZ_RECORD(9); }
  HRESULT STDMETHODCALLTYPE GetBRepPvtFactory(_IQzBRepPvtFactory**) override { QZ_RECORD(10); }
  HRESULT STDMETHODCALLTYPE GetGeometryService(_IQzGeometryService**) override { QZ_RECORD(11); }
  HRESULT STDMETHODCALLTYPE GetAttributesPvtFactory(_IQzAttributesPvtFactory**) override { QZ_RECORD(15); }
  HRESULT STDMETHODCALLTYPE GetObjectInstance(const FBxPathedObject&, REFIID, void**) override { QZ_RECORD(19); }
  // Positions 30 and 31 are overloads of one name. Some Windows compilers lay out overloads in a
  // different order than they are declared, so the two record different numbers to show which
  // signature sits where.
  HRESULT STDMETHODCALLTYPE ProcessChangeRequest(FWxChangeRequest&, bool, bool, bool, bool, ULONG*) override {
    QZ_RECORD(30);
  }
  HRESULT STDMETHODCALLTYPE ProcessChangeRequest(const SmartPtr<FWxChangeRequest>&, bool, bool, bool, bool,
                                                 ULONG*) override {
    QZ_RECORD(31);
  }
  HRESULT STDMETHODCALLTYPE GetComponent(RDxComponent**) override { QZ_RECORD(37); }
  HRESULT STDMETHODCALLTYPE GetSceneDoc(FWxSceneDoc**) override { QZ_RECORD(38); }
  HRESULT STDMETHODCALLTYPE SetSceneDoc(FWxSceneDoc*) override { QZ_RECORD(39); }
  HRESULT STDMETHODCALLTYPE DetachSceneDoc(FWxSceneDoc*) override { QZ_RECORD(40); }
  HRESULT STDMETHODCALLTYPE ReattachSceneDoc(FWxSceneDoc*, UFRxRep*) override { QZ_RECORD(41); }
  HRESULT STDMETHODCALLTYPE DetachSceneDocPreTxn(FWxSceneDoc*) override { QZ_RECORD(42); }
  HRESULT STDMETHODCALLTYPE ReattachSceneDocPostTxn(FWxSceneDoc*) override { QZ_RECORD(43); }
  HRESULT STDMETHODCALLTYPE GetDocumentStateSwitch(_IQzDocumentSwitch**) override { QZ_RECORD(44); }
  HRESULT STDMETHODCALLTYPE GetDesignCommonWritePvtFactory(_IQzDesignCommonWritePvtFactory**) override {
    QZ_RECORD(46);
  }
  HRESULT STDMETHODCALLTYPE GetGraphicsPvtFactory(_IQzGraphicsPvtFactory**) override { QZ_RECORD(47); }
  HRESULT STDMETHODCALLTYPE GetTransientGeomPvtFactory(_IQzTransientGeomPvtFactory**) override { QZ_RECORD(48); }
  HRESULT STDMETHODCALLTYPE GetPartService(_IQzPartService**) override { QZ_RECORD(51); }
  HRESULT STDMETHODCALLTYPE GetAssemblyService(_IQzAssemblyService**) override { QZ_RECORD(52); }
  HRESULT STDMETHODCALLTYPE GetRefreshControl(_IQzRefreshControl**) override { QZ_RECORD(56); }
  HRESULT STDMETHODCALLTYPE GetBrowserService(_IQzBrowserService**) override { QZ_RECORD(59); }
  HRESULT STDMETHODCALLTYPE BrowserEntryNativeObject(BRxEntry*, bool*, IDispatch**) override { QZ_RECORD(71); }
  HRESULT STDMETHODCALLTYPE GetEntryForNativeObject(BRxEntry*, IUnknown*, BRxEntry**) override { QZ_RECORD(72); }
#undef QZ_RECORD
};

// A named position of an interface and the call that reaches it with its own signature.
template <class I>
struct NamedPosition {
  int position;
  std::function<HRESULT(I*)> call;
};
using DocumentPosition = NamedPosition<_IQzTalmarisDocumentSupport>;

// Each named position reaches its member (which records its position) and every other one from 3
// to last is reserved: E_NOTIMPL, reaching none of them.
template <class I, class Recorder>
void ExpectNamedAndReservedPositions(Recorder& object, const std::vector<NamedPosition<I>>& table, int last) {
  // Filled by the first loop and used by the second, so the named positions must be walked first.
  std::set<int> named;
  for (const NamedPosition<I>& p : table) {
    SCOPED_TRACE(p.position);
    named.insert(p.position);
    object.positions.clear();
    EXPECT_EQ(S_OK, p.call(&object));
    // The braces build a list with one element, so {5} means the value 5 and not five zeros.
    // Comparing the whole vector also fails when a call reaches a second member.
    EXPECT_EQ(std::vector<int>{p.position}, object.positions);
  }
  // Drops the entry of the last named call; without this the closing check for an empty vector
  // would fail.
  object.positions.clear();
  for (int position = 3; position <= last; ++position) {
    if (named.count(position)) continue;
    SCOPED_TRACE(position);
    EXPECT_EQ(E_NOTIMPL, CallAtPosition(static_cast<I*>(&object), position));
  }
  EXPECT_TRUE(object.positions.empty());
}

std::vector<DocumentPosition> DocumentPositions() {
  using I = _IQzTalmarisDocumentSupport;
  // Requests are only passed by reference here, never looked at.
  alignas(void*) static unsigned char requestBytes[sizeof(void*)];
  // Built in static storage by placement new, so its destructor is never run. The buffer holds one
  // pointer, which means SmartPtr may not be larger than that. Being static, the pointer needs no
  // capture in the lambdas and stays valid after this function returns.
  static SmartPtr<FWxChangeRequest>* counted = new (requestBytes) SmartPtr<FWxChangeRequest>();
  FWxChangeRequest& owned = *Opaque<FWxChangeRequest>(0x4e9);
  static const FBxPathedObject object;
  return {
      {4, [](I* p) { return CallAtPosition(p, 4, Opaque<RSeDatabase*>(0)); }},
      {5, [](I* p) { return CallAtPosition(p, 5, Opaque<UFRxRep*>(0)); }},
      {6, [](I* p) { return CallAtPosition(p, 6, Opaque<int>(0)); }},
      {9, [](I* p) { return CallAtPosition(p, 9, Opaque<_IQzAsmPvtFactory*>(0)); }},
      {10, [](I* p) { return CallAtPosition(p, 10, Opaque<_IQzBRepPvtFactory*>(0)); }},
      {11, [](I* p) { return CallAtPosition(p, 11, Opaque<_IQzGeometryService*>(0)); }},
      {15, [](I* p) { return CallAtPosition(p, 15, Opaque<_IQzAttributesPvtFactory*>(0)); }},
      {19,
       [](I* p) {
         // The types are spelled out as result, interface, then parameters. Deduction would take
         // the object by value instead of by reference, and with the types given a plain nullptr
         // can serve as the void**.
         return CallAtPosition<HRESULT, I, const FBxPathedObject&, REFIID, void**>(p, 19, object, IID_IDispatch,
                                                                                   nullptr);
       }},
      {30,
       [&owned](I* p) {
         return CallAtPosition<HRESULT, I, FWxChangeRequest&, bool, bool, bool, bool, ULONG*>(
             p, 30, owned, true, false, false, false, nullptr);
       }},
      {31,
       [](I* p) {
         // Differs from position 30 only in its first parameter, so the explicit type is what
         // selects the signature of the counted overload.
         return CallAtPosition<HRESULT, I, const SmartPtr<FWxChangeRequest>&, bool, bool, bool, bool, ULONG*>(
             p, 31, *counted, true, false, false, false, nullptr);
       }},
      {37, [](I* p) { return CallAtPosition(p, 37, Opaque<RDxComponent*>(0)); }},
      {38, [](I* p) { return CallAtPosition(p, 38, Opaque<FWxSceneDoc*>(0)); }},
      {39, [](I* p) { return CallAtPosition(p, 39, Opaque<FWxSceneDoc>(0)); }},
      {40, [](I* p) { return CallAtPosition(p, 40, Opaque<FWxSceneDoc>(0)); }},
      {41, [](I* p) { return CallAtPosition(p, 41, Opaque<FWxSceneDoc>(0), Opaque<UFRxRep>(0)); }},
      {42, [](I* p) { return CallAtPosition(p, 42, Opaque<FWxSceneDoc>(0)); }},
      {43, [](I* p) { return CallAtPosition(p, 43, Opaque<FWxSceneDoc>(0)); }},
      {44, [](I* p) { return CallAtPosition(p, 44, Opaque<_IQzDocumentSwitch*>(0)); }},
      {46, [](I* p) { return CallAtPosition(p, 46, Opaque<_IQzDesignCommonWritePvtFactory*>(0)); }},
      {47, [](I* p) { return CallAtPosition(p, 47, Opaque<_IQzGraphicsPvtFactory*>(0)); }},
      {48, [](I* p) { return CallAtPosition(p, 48, Opaque<_IQzTransientGeomPvtFactory*>(0)); }},
      {51, [](I* p) { return CallAtPosition(p, 51, Opaque<_IQzPartService*>(0)); }},
      {52, [](I* p) { return CallAtPosition(p, 52, Opaque<_IQzAssemblyService*>(0)); }},
      {56, [](I* p) { return CallAtPosition(p, 56, Opaque<_IQzRefreshControl*>(0)); }},
      {59, [](I* p) { return CallAtPosition(p, 59, Opaque<_IQzBrowserService*>(0)); }},
      {71, [](I* p) { return CallAtPosition(p, 71, Opaque<BRxEntry>(0), Opaque<bool>(0), Opaque<IDispatch*>(0)); }},
      {72, [](I* p) { return CallAtPosition(p, 72, Opaque<BRxEntry>(0), Opaque<IUnknown>(0), Opaque<BRxEntry*>(0)); }},
  };
}

TEST(DocumentSupportPositions, EachNamedPositionReachesItsMemberAndTheRestAreReserved) {
  RecordingDocumentSupport document;
  // 72 is the highest position in DocumentPositions(). Below it, gaps such as 3, 7 and 8 must
  // answer E_NOTIMPL.
  ExpectNamedAndReservedPositions(document, DocumentPositions(), 72);
}

// Callers holding the base interface reach the same table: one face answers both ids.
TEST(DocumentSupportPositions, TheBaseInterfaceSharesTheTable) {
  RecordingDocumentSupport document;
  _IQzDocumentSupport* base = nullptr;
  // A successful query adds a reference, which the Release below gives back before the count is
  // checked to be 1 again.
  ASSERT_EQ(S_OK, document.QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&base)));
  EXPECT_EQ(static_cast<_IQzDocumentSupport*>(&document), base);
  EXPECT_EQ(S_OK, CallAtPosition(base, 5, Opaque<UFRxRep*>(0)));
  const FBxPathedObject object;
  HRESULT hr = CallAtPosition<HRESULT, _IQzDocumentSupport, const FBxPathedObject&, REFIID, void**>(
      base, 19, object, IID_IDispatch, nullptr);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, CallAtPosition(base, 38, Opaque<FWxSceneDoc*>(0)));
  // Three calls from separate parts of the table, made through the base pointer, must arrive in
  // this order at the members that the derived interface also uses.
  EXPECT_EQ((std::vector<int>{5, 19, 38}), document.positions);
  base->Release();
  EXPECT_EQ(1u, document.Refs());
  EXPECT_NE(IID__IQzDocumentSupport, IID__IQzTalmarisDocumentSupport);
  // The derived interface must carry its own id; if it took over the base's, a query by type could
  // not tell the two apart.
  EXPECT_EQ(IID__IQzTalmarisDocumentSupport, QZ_IID_OF(_IQzTalmarisDocumentSupport));
}

// The document's browser service: each named member at its position, the rest reserved. The
// stand-in's own members answer E_NOTIMPL until a document library implements them.
// Only called by position here: the service needs no reference counting of its own.
class LocalBrowserService : public _IQzBrowserService {
 public:
  // Refuses each id and clears the output first, as COM requires on failure. A null output pointer
  // is tolerated.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A fixed count: the objects live on the test's stack, so Release must never delete them.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class RecordingBrowserService : public LocalBrowserService {
 public:
  std::vector<int> positions;

#define QZ_RECORD(n) \
  positions.push_back(n); \
  return S_OK
  HRESULT STDMETHODCALLTYPE MovePartNodes(RDxNode*, LONG, RDxNode*, RDxNode*) override { QZ_RECORD(6); }
  HRESULT STDMETHODCALLTYPE MoveAssemblyNodes(RDxNode*, LONG, RDxNode*, RDxNode*) override { QZ_RECORD(7); }
  HRESULT STDMETHODCALLTYPE RunBrowserOperation(LONG) override { QZ_RECORD(8); }
  HRESULT STDMETHODCALLTYPE RenameExternalEntry(BRxExternalEntry*, const std::wstring&) override { QZ_RECORD(9); }
  HRESULT STDMETHODCALLTYPE GetEntryNativeObject(BRxEntry*, const BRxAbsPath&, IDispatch**) override {
    QZ_RECORD(10);
  }
  HRESULT STDMETHODCALLTYPE ReorderNodes(const BRxAbsPath&, bool, const BRxAbsPath&, const BRxAbsPath&,
                                         bool*) override {
    QZ_RECORD(12);
  }
#undef QZ_RECORD
};

using BrowserServicePosition = NamedPosition<_IQzBrowserService>;

std::vector<BrowserServicePosition> BrowserServicePositions() {
  using I = _IQzBrowserService;
  // The same address serves for all three node parameters, because this table checks which member
  // is reached and not what it receives.
  RDxNode* node = Opaque<RDxNode>(0xa0);
  return {
      {6, [node](I* p) { return CallAtPosition(p, 6, node, LONG(3), node, node); }},
      {7, [node](I* p) { return CallAtPosition(p, 7, node, LONG(1), node, node); }},
      {8, [](I* p) { return CallAtPosition(p, 8, LONG(0)); }},
      {9, [](I* p) { return CallAtPosition(p, 9, Opaque<BRxExternalEntry>(0xb0), &kName); }},
      {10, [](I* p) { return CallAtPosition(p, 10, Opaque<BRxEntry>(0xb0), &kPath, Opaque<IDispatch*>(0)); }},
      {12, [](I* p) { return CallAtPosition(p, 12, &kPath, true, &kPath, &kPath, Opaque<bool>(0)); }},
  };
}

TEST(BrowserServicePositions, EachNamedPositionReachesItsMemberAndTheRestAreReserved) {
  RecordingBrowserService service;
  // With 12 as the last position and 6 to 10 and 12 named, the reserved ones checked are 3, 4, 5
  // and 11.
  ExpectNamedAndReservedPositions(service, BrowserServicePositions(), 12);
}

// A service that implements only the rename answers E_NOTIMPL at every other named position.
class RenamingBrowserService : public LocalBrowserService {
 public:
  // This one override is enough to create an object of the class, since the interface gives its
  // other named members bodies of their own.
  HRESULT STDMETHODCALLTYPE RenameExternalEntry(BRxExternalEntry*, const std::wstring&) override { return S_OK; }
};

TEST(BrowserServicePositions, TheOtherNamedMembersAnswerNotImplementedUntilADocumentImplementsThem) {
  RenamingBrowserService service;
  // Reuses the table of the recording test, so each call has the right signature: position 9
  // reaches the override and answers S_OK, while 6, 7, 8, 10 and 12 fall through to the
  // interface's defaults.
  for (const BrowserServicePosition& p : BrowserServicePositions()) {
    SCOPED_TRACE(p.position);
    EXPECT_EQ(p.position == 9 ? S_OK : E_NOTIMPL, p.call(&service));
  }
}

}  // namespace
