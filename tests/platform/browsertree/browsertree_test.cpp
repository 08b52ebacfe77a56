// The browser-tree stand-in: a document's arrangements and entries, the document file's "browser"
// key, and the object-database pieces the browser relies on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsedocumentfile.h"
#include "rsetxnmgr.h"

namespace {

// Two arrangements over one tree: "Model" (built in) over Part1 with Origin and Note below it, and
// "Notes" (made through the API) over Top, whose child is the same Note.
const char* const kTwoArrangements = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 3]},
    {"id": 2, "kind": "entry", "name": "Origin", "addition": " (off)", "number": 4, "model": 7, "visible": false,
     "icon": "OriginIcon"},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "{A}:3", "displayStates": [46849, 46850],
     "typeName": "NoteType", "adjustors": ["Adj"]},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "{A}:1", "children": [3]}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true}],
  "default": 1, "pathTranslator": 0})json";

// Walks the manager's entries and gives the first with exactly this name, or null. Tests use it
// both to fetch entries and to prove by a null that one was not loaded, so the names within a tree
// here have to differ.
BRxEntry* Named(const BRxDocManager& manager, const std::wstring& name) {
  for (BRxEntry* entry : manager.Entries())
    if (entry->Name() == name) return entry;
  return nullptr;
}

TEST(BrowserTreeStandIn, WithoutFileOneDefaultArrangementOverATopEntry) {
  // Declared before the manager so that it is destroyed after it, locals going in reverse order.
  // ManagerOutlivingItsDatabase covers the opposite order.
  RSeDatabase database;
  BRxDocManager manager(&database);
  // An assertion, not an expectation: the next line indexes the list and must not run on an empty
  // one.
  ASSERT_EQ(1u, manager.Arrangements().size());
  BRxArrangement* arrangement = manager.Arrangements()[0];
  EXPECT_EQ(arrangement, manager.DefaultArrangement());
  EXPECT_EQ(arrangement, manager.GetPathTranslator());
  ASSERT_NE(nullptr, arrangement->Top());
  EXPECT_EQ(L"Model", arrangement->InternalName());
  EXPECT_FALSE(arrangement->IsApiMade());
  EXPECT_FALSE(arrangement->IsTransient());
  EXPECT_EQ(arrangement, arrangement->SelfRef().GetTarget()) << "the arrangement's own reference";
  BRxAbsPath root;
  EXPECT_TRUE(manager.GetRoot(arrangement, root).IsSuccess());
  // The root path holds a single entry, the arrangement's top; deeper paths start from it.
  EXPECT_EQ((std::vector<BRxEntry*>{arrangement->Top()}), root.Entries());
  // Built without a manager, so it is in no manager's list, and asking for its root is refused as
  // a bad argument.
  BRxArrangement loose;
  EXPECT_EQ(E_INVALIDARG, manager.GetRoot(&loose, root).Status());
}

TEST(BrowserTreeStandIn, LoadsArrangementsEntriesAndPaths) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  ASSERT_EQ(S_OK, manager.Load(kTwoArrangements));
  const std::vector<BRxArrangement*> arrangements = manager.Arrangements();
  ASSERT_EQ(2u, arrangements.size());
  // "default" and "pathTranslator" are zero-based positions in the "arrangements" array: 1 is
  // "Notes" and 0 is "Model".
  EXPECT_EQ(arrangements[1], manager.DefaultArrangement());
  EXPECT_EQ(arrangements[0], manager.GetPathTranslator());
  EXPECT_EQ(L"My notes", arrangements[1]->VisibleName());
  EXPECT_TRUE(arrangements[1]->IsApiMade());

  BRxEntry* origin = Named(manager, L"Origin");
  ASSERT_NE(nullptr, origin);
  // The display name is the name with the addition behind it, "Origin" + " (off)". The next check
  // takes the addition off again and must end at the plain name.
  EXPECT_EQ(L"Origin (off)", origin->DisplayName(BRxContext()));
  EXPECT_EQ(L"Origin", BRxBrowserUtil::RemoveEntryNameAdditions(origin, L"Origin (off)"));
  EXPECT_EQ(4, origin->Number());
  EXPECT_EQ(7u, origin->ModelId());
  EXPECT_FALSE(origin->GetVisibility(BRxContext()));
  EXPECT_EQ(L"OriginIcon", origin->GetAdjustor(BRxEntry::Slot::Icon));

  BRxEntry* note = Named(manager, L"Note");
  ASSERT_NE(nullptr, note);
  // The meta objects stand for the class hierarchy: kind "client" makes an external entry, which
  // is an entry too, while kind "entry" makes one that is not external.
  EXPECT_TRUE(BRxExternalEntry::s_meta.IsMetaBaseOf(note->_GetMeta()));
  EXPECT_TRUE(BRxEntry::s_meta.IsMetaBaseOf(note->_GetMeta()));
  EXPECT_FALSE(BRxExternalEntry::s_meta.IsMetaBaseOf(origin->_GetMeta()));
  // Identifiers are looked up within a database, so the same text without a database finds
  // nothing.
  EXPECT_EQ(note, BRxExternalEntry::FromIdentifier(L"{A}:3", &database));
  EXPECT_EQ(nullptr, BRxExternalEntry::FromIdentifier(L"{A}:3", nullptr));
  // The adjustor name came in through the "adjustors" key, which is why adding it once more is
  // refused below.
  EXPECT_TRUE(note->GetExternalAdjustor(L"Adj"));
  EXPECT_FALSE(note->AddExternalAdjustor(L"Adj")) << "a name once";

  // The shared Note ends two paths, one per arrangement.
  std::vector<BRxAbsPath> paths;
  // Works upwards from the entry to the tops that reach it. Note is a child of both Part1 and Top,
  // so it yields two paths, in the order of the arrangements.
  note->BuildPaths(paths);
  ASSERT_EQ(2u, paths.size());
  EXPECT_EQ(arrangements[0], paths[0].Arrangement());
  EXPECT_EQ((std::vector<BRxEntry*>{arrangements[0]->Top(), note}), paths[0].Entries());
  EXPECT_EQ((std::vector<BRxEntry*>{arrangements[1]->Top(), note}), paths[1].Entries());
  BRxAbsPath top(arrangements[0], {arrangements[0]->Top()});
  // A path is the start of another only if it is shorter: {Part1} starts {Part1, Note}, but a path
  // does not start itself.
  EXPECT_TRUE(top.IsOnlyStartOf(paths[0]));
  EXPECT_FALSE(paths[0].IsOnlyStartOf(paths[0]));
  EXPECT_FALSE(top.IsOnlyStartOf(paths[1])) << "another arrangement";
  // Part1 has two children, Origin and Note. Origin was loaded with "visible" false and is still
  // counted, so this list does not leave out hidden entries.
  EXPECT_EQ(2u, BRxBrowserUtil::GetBrowserChildrenPaths_Actual(top).size());
}

// Each row breaks one rule of the "browser" key. A refusal has to be complete: a loader that built
// entries while still checking would leave a half-made tree behind for the later rows of this
// table.
TEST(BrowserTreeStandIn, RefusedKeysBuildNothing) {
  struct Case {
    const char* what;
    const char* text;
  };
  // The limits the rows probe: one arrangement allows just default 0, so 1 is out of range;
  // 4294967296 is 2^32, one more than 32 bits hold; display states run from 46849 to 46869, so
  // 46848 and 46870 fall just outside. The NUL is written as a JSON escape, because a real one
  // would end the C string early.
  const Case cases[] = {
      {"not JSON", "{"},
      {"not an object", "[]"},
      {"unknown kind", R"({"entries":[{"id":1,"kind":"folder"}]})"},
      {"id 0", R"({"entries":[{"id":0,"kind":"entry"}]})"},
      {"an id twice", R"({"entries":[{"id":1,"kind":"entry"},{"id":1,"kind":"entry"}]})"},
      {"unknown child", R"({"entries":[{"id":1,"kind":"entry","children":[2]}]})"},
      {"a child twice", R"({"entries":[{"id":1,"kind":"entry","children":[2,2]},{"id":2,"kind":"entry"}]})"},
      {"a cycle", R"({"entries":[{"id":1,"kind":"entry","children":[2]},{"id":2,"kind":"entry","children":[1]}]})"},
      {"its own child", R"({"entries":[{"id":1,"kind":"entry","children":[1]}]})"},
      {"missing top", R"({"entries":[{"id":1,"kind":"entry"}],"arrangements":[{"internalName":"A","top":2}]})"},
      {"empty internal name", R"({"entries":[{"id":1,"kind":"entry"}],"arrangements":[{"internalName":"","top":1}]})"},
      {"internal name twice",
       R"({"entries":[{"id":1,"kind":"entry"}],"arrangements":[{"internalName":"A","top":1},{"internalName":"A","top":1}]})"},
      {"default out of range", R"({"entries":[{"id":1,"kind":"entry"}],"arrangements":[{"internalName":"A","top":1}],"default":1})"},
      {"identifier on a plain entry", R"({"entries":[{"id":1,"kind":"entry","identifier":"x"}]})"},
      {"entry type on a plain entry", R"({"entries":[{"id":1,"kind":"entry","typeName":"x"}]})"},
      {"number too large", R"({"entries":[{"id":1,"kind":"entry","number":4294967296}]})"},
      {"a name with a NUL", "{\"entries\":[{\"id\":1,\"kind\":\"entry\",\"name\":\"a\\u0000b\"}]}"},
      {"a display state on a plain entry", R"({"entries":[{"id":1,"kind":"entry","firstDisplayState":46849}]})"},
      {"a display state past the last", R"({"entries":[{"id":1,"kind":"client","firstDisplayState":46870}]})"},
      {"a display state before normal", R"({"entries":[{"id":1,"kind":"client","secondDisplayState":46848}]})"},
      {"a display state that is no number", R"({"entries":[{"id":1,"kind":"client","secondDisplayState":"46850"}]})"},
  };
  for (const Case& c : cases) {
    // Adds the row's description to a failure message, since the expectations below are the same
    // for all rows.
    SCOPED_TRACE(c.what);
    // A new database and manager per row, so that no row can pass or fail because of the one
    // before.
    RSeDatabase database;
    BRxDocManager manager(&database);
    // Kept as a pointer: after the refusal the very same arrangement must still be the default,
    // not an equal one built anew.
    BRxArrangement* before = manager.DefaultArrangement();
    EXPECT_TRUE(FAILED(manager.Load(c.text)));
    // CheckText needs no manager and has to refuse the same texts as Load, or a document could
    // pass the check and then fail to load.
    EXPECT_TRUE(FAILED(BRxDocManager::CheckText(c.text)));
    EXPECT_EQ(before, manager.DefaultArrangement());
    EXPECT_FALSE(manager.IsLoaded());
  }
}

// Neither text breaks a rule on ids, children or cycles; they are refused for their size alone.
// Both stay small as text, so counting entries would not be enough to catch the second one.
TEST(BrowserTreeStandIn, DeepOrWideTreesAreRefused) {
  // A chain deeper than the browser goes, and a lattice whose paths double at every level.
  std::string deep = R"({"entries":[)";
  // Entry i has the single child i + 1 and entry 300 has none, which gives one path of 300
  // entries. The comma goes in front of each entry but the first.
  for (int i = 1; i <= 300; ++i)
    deep += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"kind":"entry")" +
            (i < 300 ? R"(,"children":[)" + std::to_string(i + 1) + "]" : "") + "}";
  deep += "]}";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), BRxDocManager::CheckText(deep));
  std::string wide = R"({"entries":[)";
  // 20 levels of two entries make 40 entries. Both entries of a level have both entries of the
  // next as children, so the paths down from one top entry double per level: 2 at level 1, 4 at
  // level 2 and 2^19 = 524288 at level 19.
  for (int level = 0; level < 20; ++level)
    for (int side = 0; side < 2; ++side) {
      // Ids count up from 1 in pairs: level 0 has 1 and 2, level 1 has 3 and 4.
      const int id = level * 2 + side + 1;
      wide += (id > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(id) + R"(,"kind":"entry")";
      // Taking the side off first gives both entries of a level the same children. At level 0, id
      // 1 gives 1 - 0 + 2 = 3 and 4, and id 2 gives 2 - 1 + 2 = 3 and 4. The last level has no
      // children.
      if (level < 19) wide += R"(,"children":[)" + std::to_string(id - side + 2) + "," + std::to_string(id - side + 3) + "]";
      wide += "}";
    }
  wide += "]}";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), BRxDocManager::CheckText(wide));
}

// Saves a tree that mixes persistent and transient parts, loads the text into a second manager and
// compares. Saving the loaded tree once more must give the same text.
TEST(BrowserTreeStandIn, SavesThePersistentTreeAndReadsItBack) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  ASSERT_EQ(S_OK, manager.Load(kTwoArrangements));
  // A transient arrangement and a transient entry are never written.
  auto scratch = std::make_unique<BRxArrangement>(&manager, L"Scratch");
  BRxEntry* scratchTop = manager.NewEntry(L"ScratchTop");
  scratch->SetTop(scratchTop);
  scratch->SetTransient(true);
  // The entry is marked as well as its arrangement, because entries are written in a list of their
  // own.
  scratchTop->SetTransient(true);
  // Ownership passes to the manager here; the local pointer is empty afterwards.
  manager.AddArrangement(std::move(scratch));
  BRxEntry* passing = manager.NewEntry(L"Passing");
  passing->SetTransient(true);
  // A transient entry below a persistent one: saving must drop it from Part1's children too, since
  // a child id without an entry is refused on loading.
  ASSERT_TRUE(Named(manager, L"Part1")->AddChild(passing, nullptr, true));
  // An entry made through the API comes back as one, in the display states it was left in.
  QzExternalEntry* api = manager.NewQzExternalEntry(L"Api", L"ApiType", Named(manager, L"Part1"), &database, nullptr, true);
  ASSERT_TRUE(api);
  api->SetIdentifier(L"{A}:9");
  // Two different states, so that a mix-up of first and second would show. 46869 is also the
  // highest state the loader takes.
  api->SetFirstDisplayState(46855);
  api->SetSecondDisplayState(46869);
  const std::string saved = manager.SaveText();

  // A separate database and manager, so that what is found below can have come from the saved text
  // alone.
  RSeDatabase second;
  BRxDocManager again(&second);
  ASSERT_EQ(S_OK, again.Load(saved));
  ASSERT_EQ(2u, again.Arrangements().size());
  // The default and the path translator are checked by name, since the saved text holds one
  // arrangement fewer than the manager did.
  EXPECT_EQ(L"Notes", again.DefaultArrangement()->InternalName());
  EXPECT_EQ(L"Model", again.GetPathTranslator()->InternalName());
  EXPECT_EQ(nullptr, Named(again, L"Passing"));
  EXPECT_EQ(nullptr, Named(again, L"ScratchTop"));
  EXPECT_EQ(3u, Named(again, L"Part1")->Children(BRxContext()).size()) << "Origin, Note and Api";
  EXPECT_EQ(L"NoteType", static_cast<BRxExternalEntry*>(Named(again, L"Note"))->TypeName());
  // Note was loaded with kind "client" and must not come back as the API's class, although both
  // are external entries.
  EXPECT_FALSE(QzExternalEntry::s_meta.IsMetaBaseOf(Named(again, L"Note")->_GetMeta()));
  BRxEntry* read = Named(again, L"Api");
  // The class is checked before the cast below, because a static_cast to the wrong class would not
  // be noticed.
  ASSERT_TRUE(read && QzExternalEntry::s_meta.IsMetaBaseOf(read->_GetMeta()));
  const auto* back = static_cast<QzExternalEntry*>(read);
  EXPECT_EQ(L"{A}:9", back->Identifier());
  EXPECT_EQ(L"ApiType", back->TypeName());
  EXPECT_EQ(46855, back->FirstDisplayState());
  EXPECT_EQ(46869, back->SecondDisplayState());
  // Equal text shows that loading loses nothing which saving writes, and that the order of the
  // output is stable.
  EXPECT_EQ(saved, again.SaveText());
}

TEST(BrowserTreeStandIn, RemovingTheDefaultMovesItToTheFirstLeft) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  ASSERT_EQ(S_OK, manager.Load(kTwoArrangements));
  BRxArrangement* notes = manager.Arrangements()[1];
  // Taken while the arrangement is alive, to see further down what it reads once the arrangement
  // is destroyed.
  const RSeFatTransactedRefBase ref = notes->SelfRef();
  // Removing hands ownership back to the caller. The arrangement still exists, so the pointer may
  // be passed to the manager again in the checks that follow.
  std::unique_ptr<BRxArrangement> removed = manager.RemoveArrangement(notes);
  ASSERT_EQ(notes, removed.get());
  EXPECT_EQ(manager.Arrangements()[0], manager.DefaultArrangement());
  EXPECT_EQ(nullptr, manager.RemoveArrangement(notes)) << "no longer the manager's";
  // An arrangement outside the manager's list cannot be made the default, so the default never
  // points at something the manager does not own.
  EXPECT_FALSE(manager.DefaultArrangement(notes));
  removed.reset();
  EXPECT_FALSE(ref.HasTarget()) << "a reference to a destroyed arrangement reads gone";
  // The log holds one line: the second removal, which was refused, left none.
  EXPECT_EQ((std::vector<std::string>{"RemoveArrangement Notes"}), QzControl::LogEntries("browsertree"));
}

TEST(BrowserTreeStandIn, VisibilityAndPrecedencePerContext) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  ASSERT_EQ(S_OK, manager.Load(kTwoArrangements));
  BRxEntry* note = Named(manager, L"Note");
  std::vector<BRxAbsPath> paths;
  note->BuildPaths(paths);
  ASSERT_EQ(2u, paths.size());
  // A context made from a path means that one place in the tree; one made without a path means the
  // entry as a whole.
  const BRxContext first(paths[0]), second(paths[1]), everywhere;
  note->SetVisibility(first, false);
  EXPECT_FALSE(note->GetVisibility(first));
  EXPECT_TRUE(note->GetVisibility(second)) << "only in that pane's context";
  EXPECT_TRUE(note->GetVisibility(everywhere));
  // The entry-wide value goes in first and the one for the second path after it. The first path
  // has no value of its own and so falls back to 0x3. In the opposite order the entry-wide value
  // would be expected to replace the 0x10.
  note->SetAdjustorPrecedence(everywhere, 0x3);
  note->SetAdjustorPrecedence(second, 0x10);
  EXPECT_EQ(0x3, note->GetAdjustorPrecedence(first));
  EXPECT_EQ(0x10, note->GetAdjustorPrecedence(second));
  // The false set for the first path is still stored at this point. Unless the entry-wide call
  // dropped it, the first path would stay hidden.
  note->SetVisibility(everywhere, true);
  EXPECT_TRUE(note->GetVisibility(first)) << "the entry-wide value replaces the per-context ones";
  note->SetVisibility(everywhere, false);
  EXPECT_FALSE(note->GetVisibility(second));
}

TEST(BrowserTreeStandIn, ChildrenRefuseCyclesAndKeepTheirOrder) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  BRxEntry* a = manager.NewEntry(L"a");
  BRxEntry* b = manager.NewEntry(L"b");
  BRxEntry* c = manager.NewEntry(L"c");
  // The second argument names a present child and the third says whether to go before (true) or
  // after (false) it. With no child named, the new one simply joins the empty list.
  EXPECT_TRUE(a->AddChild(c, nullptr, true));
  EXPECT_TRUE(a->AddChild(b, c, true));
  EXPECT_EQ((std::vector<BRxEntry*>{b, c}), a->Children(BRxContext()));
  BRxEntry* after = manager.NewEntry(L"after");
  BRxEntry* last = manager.NewEntry(L"last");
  EXPECT_TRUE(a->AddChild(after, b, false)) << "after b";
  EXPECT_TRUE(a->AddChild(last, nullptr, false)) << "no entry given: at the end";
  // Step by step: b, c; then "after" behind b gives b, after, c; then "last" at the end gives b,
  // after, c, last.
  EXPECT_EQ((std::vector<BRxEntry*>{b, after, c, last}), a->Children(BRxContext()));
  EXPECT_TRUE(a->RemoveChild(after));
  EXPECT_TRUE(a->RemoveChild(last));
  EXPECT_FALSE(a->AddChild(b, nullptr, true)) << "already a child";
  // b already lies below a, so taking a as its child would close a loop, and walks such as
  // BuildPaths would not end.
  EXPECT_FALSE(b->AddChild(a, nullptr, true)) << "a cycle";
  EXPECT_FALSE(a->AddChild(a, nullptr, true));
  EXPECT_TRUE(a->RemoveChild(b));
  EXPECT_FALSE(a->AlreadyChild(b));
  // c is the one child left, so its destruction has to empty the list; otherwise a would keep a
  // dangling pointer.
  EXPECT_TRUE(manager.DestroyEntry(c));
  EXPECT_TRUE(a->Children(BRxContext()).empty()) << "a destroyed entry leaves its parents";
}

// A rename is a change of the entry's database: an aborted one leaves the name as it was, and a
// name set directly afterwards replaces it.
TEST(BrowserTreeStandIn, RenamesFollowTheTransactions) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  BRxEntry* entry = manager.NewEntry(L"Old");
  RSeTxnMgr::EId id = 0;
  // Fills in the id by which the transaction is ended or aborted later.
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"Rename", &id).IsSuccess());
  ASSERT_TRUE(entry->Rename(L"New").IsSuccess());
  EXPECT_EQ(L"New", entry->Name());
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(id).IsSuccess());
  EXPECT_EQ(L"Old", entry->Name());
  // No transaction was started for this rename, and it succeeds all the same.
  ASSERT_TRUE(entry->Rename(L"Kept").IsSuccess());
  EXPECT_EQ(L"Kept", entry->DisplayName(BRxContext()));
  // Sets the name past the database, whose last recorded name is still "Kept". The abort below
  // must nevertheless return to "Set".
  entry->SetName(L"Set");
  EXPECT_EQ(L"Set", entry->Name());
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"Rename", &id).IsSuccess());
  ASSERT_TRUE(entry->Rename(L"Later").IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(id).IsSuccess());
  EXPECT_EQ(L"Set", entry->Name()) << "not the rename before the name was set";
  // Makes the next database write fail, which shows that a rename reports the failure and keeps
  // the old name.
  QzControl::FailNext("RSeDatabase.SetValue", 1, E_ACCESSDENIED);
  EXPECT_TRUE(entry->Rename(L"Refused").IsFailure());
  EXPECT_EQ(L"Set", entry->Name());
  BRxEntry loose;
  EXPECT_TRUE(loose.Rename(L"Nowhere").IsFailure()) << "an entry of no database";
  EXPECT_TRUE(loose.Name().empty());
}

// A child list changed as a change of the database: abort and undo put the list before back,
// with each child's parents, and a redo the new one. The list an undo goes back to is the one the
// entry had, even when it was changed directly before.
template <size_t N>
std::array<BRxEntry*, N> NewEntries(BRxDocManager& manager, const std::array<const wchar_t*, N>& names) {
  // Made in the order of the names, so callers can unpack the array into variables in that same
  // order. The entries belong to the manager; the array holds plain pointers.
  std::array<BRxEntry*, N> entries{};
  for (size_t i = 0; i < N; ++i) entries[i] = manager.NewEntry(names[i]);
  return entries;
}

TEST(BrowserTreeStandIn, ChildListsFollowTheTransactions) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  // The count is spelled out because a braced list gives the compiler nothing to deduce it from.
  auto [top, folder, a, b] = NewEntries<4>(manager, {L"top", L"folder", L"a", L"b"});
  ASSERT_TRUE(top->AddChild(a, nullptr, false) && top->AddChild(folder, nullptr, false) &&
              top->AddChild(b, nullptr, false));
  RSeTxnMgr::EId id = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"Move", &id).IsSuccess());
  // Top lets go of a and b first and folder takes them up next. Were top to keep them, they would
  // have two parents, which the tree allows, and the check of a's parents would fail.
  ASSERT_TRUE(top->ChangeChildren({folder}).IsSuccess());
  ASSERT_TRUE(folder->ChangeChildren({b, a}).IsSuccess());
  EXPECT_EQ((std::vector<BRxEntry*>{b, a}), folder->Children(BRxContext()));
  EXPECT_EQ((std::vector<BRxEntry*>{folder}), a->Parents());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());

  // Both list changes lie in one transaction, so a single undo has to take back the two of them,
  // parents included.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ((std::vector<BRxEntry*>{a, folder, b}), top->Children(BRxContext()));
  EXPECT_TRUE(folder->Children(BRxContext()).empty());
  EXPECT_EQ((std::vector<BRxEntry*>{top}), a->Parents());
  EXPECT_EQ((std::vector<BRxEntry*>{top}), b->Parents());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_EQ((std::vector<BRxEntry*>{b, a}), folder->Children(BRxContext()));
  EXPECT_EQ((std::vector<BRxEntry*>{folder}), top->Children(BRxContext()));
  // Undone once more so that the next part starts from a, folder, b below top.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());

  // Changed directly in between: the next change's undo goes back to that list.
  BRxEntry* c = manager.NewEntry(L"c");
  // Added without a database change, so the last list the database knows lacks c.
  ASSERT_TRUE(top->AddChild(c, nullptr, false));
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"Move", &id).IsSuccess());
  ASSERT_TRUE(top->ChangeChildren({c}).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(id).IsSuccess());
  // Going back to the list last recorded in the database would lose c; the list before the change
  // was a, folder, b, c.
  EXPECT_EQ((std::vector<BRxEntry*>{a, folder, b, c}), top->Children(BRxContext()));

  // An entry destroyed since is left out of a list put back.
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"Move", &id).IsSuccess());
  ASSERT_TRUE(top->ChangeChildren({a, b}).IsSuccess());
  // Destroyed while the transaction is open. The list to go back to still names c, and putting it
  // back as it was would bring in a pointer to a destroyed entry.
  ASSERT_TRUE(manager.DestroyEntry(c));
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(id).IsSuccess());
  EXPECT_EQ((std::vector<BRxEntry*>{a, folder, b}), top->Children(BRxContext()));
  // The transaction manager is reached through static calls, so its chain does not end with this
  // test's locals. It is cleared while the database still exists.
  RSeTxnMgr::ClearTxnChain();
}

TEST(BrowserTreeStandIn, ChildListChangesRefuseWhatTheTreeCannotHold) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  auto [top, a, b] = NewEntries<3>(manager, {L"top", L"a", L"b"});
  // Builds the chain top, a, b, so that top is an ancestor of b two levels up.
  ASSERT_TRUE(top->AddChild(a, nullptr, false) && a->AddChild(b, nullptr, false));
  struct Row {
    const char* what;
    BRxEntry* entry;
    std::vector<BRxEntry*> children;
  };
  // The last row would close the loop top, a, b, top. The others are wrong in themselves, whatever
  // the tree looks like.
  const std::vector<Row> rows = {
      {"a null child", top, {a, nullptr}},
      {"the entry itself", top, {top}},
      {"a child twice", top, {a, a}},
      {"an ancestor", b, {top}},
  };
  for (const Row& row : rows) {
    // A list is checked as a whole before it is taken: {a, nullptr} begins with a valid child and
    // must still change nothing.
    EXPECT_EQ(E_INVALIDARG, row.entry->ChangeChildren(row.children).Status()) << row.what;
    EXPECT_EQ((std::vector<BRxEntry*>{a}), top->Children(BRxContext())) << row.what;
    EXPECT_EQ((std::vector<BRxEntry*>{b}), a->Children(BRxContext())) << row.what;
  }
  QzControl::FailNext("RSeDatabase.SetValue", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, top->ChangeChildren({}).Status());
  EXPECT_EQ((std::vector<BRxEntry*>{a}), top->Children(BRxContext())) << "a refused write changes nothing";
  // Entries of no database change directly.
  BRxEntry loose, child;
  // Without a database there is no transaction to follow, but the child's parents are kept in step
  // just the same.
  EXPECT_TRUE(loose.ChangeChildren({&child}).IsSuccess());
  EXPECT_EQ((std::vector<BRxEntry*>{&loose}), child.Parents());
  EXPECT_TRUE(loose.ChangeChildren({}).IsSuccess());
  EXPECT_TRUE(child.Parents().empty());
  RSeTxnMgr::ClearTxnChain();
}

// A manager that outlives its database lets go of its watch without touching the gone database.
TEST(BrowserTreeStandIn, ManagerOutlivingItsDatabase) {
  auto database = std::make_unique<RSeDatabase>();
  auto manager = std::make_unique<BRxDocManager>(database.get());
  auto [top, a] = NewEntries<2>(*manager, {L"top", L"a"});
  // Gives the manager and the database a recorded change to let go of, rather than an untouched
  // pair.
  ASSERT_TRUE(top->ChangeChildren({a}).IsSuccess());
  database.reset();
  // The check is that this runs through: the manager's destructor must notice that its database is
  // already gone.
  manager.reset();
  RSeTxnMgr::ClearTxnChain();
}

TEST(BrowserTreeStandIn, EntryValuesChangedOrPutDirectly) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  BRxEntry* entry = manager.NewEntry(L"entry");
  // An unset value is an empty optional, which is not the same as a stored "0".
  EXPECT_FALSE(entry->GetEntryValue(L"state").has_value());
  EXPECT_TRUE(entry->GetEntryFlag(L"state", true)) << "the default while unset";
  entry->PutEntryValue(L"state", L"0");
  EXPECT_FALSE(database.IsModified()) << "put directly: no change";
  RSeTxnMgr::EId id = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"Change", &id).IsSuccess());
  ASSERT_TRUE(entry->ChangeEntryValue(L"state", L"1").IsSuccess());
  // The default passed is false, so a true can come from the stored "1" alone.
  EXPECT_TRUE(entry->GetEntryFlag(L"state", false));
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(id).IsSuccess());
  // The abort returns to the value that was put directly, not to the unset state the database
  // would know.
  EXPECT_EQ(std::optional<std::wstring>(L"0"), entry->GetEntryValue(L"state"));
  EXPECT_EQ(E_INVALIDARG, entry->ChangeEntryValue(L"", L"1").Status());
  BRxEntry* other = manager.NewEntry(L"other");
  EXPECT_FALSE(other->GetEntryValue(L"state").has_value()) << "values are the entry's own";
  RSeTxnMgr::ClearTxnChain();
}

// Undoing the erase of an object never marked created brings it back.
TEST(ObjectDatabaseRefs, ErasedObjectComesBackWithTheUndo) {
  RSeDatabase database;
  BRxDocManager manager(&database);
  BRxEntry* entry = manager.NewEntry(L"entry");
  RSeTxnMgr::EId id = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(&database, L"Erase", &id).IsSuccess());
  ASSERT_TRUE(entry->Erase().IsSuccess());
  // The erased entry is still in memory and its pointer still usable; it is the reference that
  // reads gone, until the abort brings the target back.
  EXPECT_FALSE(entry->SelfRef().HasTarget());
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(id).IsSuccess());
  EXPECT_FALSE(entry->IsErased());
  EXPECT_TRUE(entry->SelfRef().HasTarget());
  RSeTxnMgr::ClearTxnChain();
}

// References serve as ordered keys, so the order must be strict: a reference is not less than
// itself, and the order of two holds in one direction.
TEST(ObjectDatabaseRefs, OrderedByDatabaseThenObjectIdAndGoneAfterDelete) {
  RSeDatabase first, second;
  BRxEntry a1(&first), a2(&first), b1(&second);
  const RSeFatTransactedRefBase r1(&a1), r2(&a2), r3(&b1);
  EXPECT_TRUE(r1 < r2);
  EXPECT_TRUE(r2 < r3) << "the database first";
  EXPECT_FALSE(r3 < r1);
  EXPECT_FALSE(r1 < r1);
  EXPECT_TRUE(r1.HasTarget());
  // Announces the deletion of an object that is still alive on the stack, so what the reference
  // reads depends on the announcement, not on the memory being freed.
  RSe::NotifyOfDelete(&a1);
  EXPECT_FALSE(r1.HasTarget()) << "announced deleted: references read gone";
  EXPECT_EQ(nullptr, RSe::DatabaseOf(&a1));
  // Cleared first, so that the modified state read below can come from MarkChanged alone.
  first.SetModified(false);
  first.MarkChanged(2);
  EXPECT_TRUE(first.IsModified());
}

TEST(BrowserTreeDocumentFile, BrowserKeyWrittenReadAndChecked) {
  // The process id in the name keeps test runs at the same time from using one file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qz_browsertree_" + std::to_string(getpid()) + ".zpf");
  // Removes the file when the test ends, also when a failed assertion returns early.
  struct Remove {
    std::filesystem::path file;
    ~Remove() { std::filesystem::remove(file); }
  } remove{file};
  const std::wstring path = QzText::FromUtf8(file.string());
  RSeDocumentRecord record;
  record.documentType = 1;
  RSeDatabase database;
  BRxDocManager manager(&database);
  ASSERT_EQ(S_OK, manager.Load(kTwoArrangements));
  record.browser = manager.SaveText();
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(path, record));
  RSeDocumentRecord read;
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(path, read));
  EXPECT_EQ(record.browser, read.browser);

  // An entry that is its own child. Writing takes the text as it is; the tree is checked on
  // reading, where the fault is reported as a corrupt file and not as a bad format.
  record.browser = R"({"entries":[{"id":1,"kind":"entry","children":[1]}]})";
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(path, record));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), RSeDocumentFile::Read(path, read)) << "a damaged tree";
}

}  // namespace
