// Browser node and folder enumerators over counting fake objects: which table each member reads
// (key table, item list, number and name tables, folder list), Item's index rules, the plain clone,
// and that every reference taken is given back.
#include <gtest/gtest.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

#include "qzbrowserfoldersenum.h"
#include "qzbrowsernodesenum.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::FakeDispatch;

// Named fakes answering the item interface; Of(p) gives the name of what an enumerator handed out.
class Objects {
 public:
  // Position ties the two vectors together: names_[i] is the name of all_[i]. Lookups stop at the
  // first match, so a name given twice would hide its second fake; that is why the fixtures write
  // Part1 and Part2 for two children that are both called Part.
  Objects(std::initializer_list<const wchar_t*> names, REFIID item) {
    for (const wchar_t* name : names) {
      names_.push_back(name);
      all_.push_back(std::make_unique<FakeDispatch>(std::initializer_list<IID>{item}));
    }
  }
  // The pointer is borrowed: no reference is added here and the fake stays owned by all_. Whoever
  // stores it in a smart pointer or table takes a reference of its own, which AllReleased later
  // expects back. An unknown name fails the test without stopping it, and the caller goes on with
  // null.
  IDispatch* operator[](const std::wstring& name) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return all_[i].get();
    ADD_FAILURE() << "no fake object named " << std::string(name.begin(), name.end());
    return nullptr;
  }
  // Compares raw addresses, so an interface pointer handed out must equal the fake's IDispatch
  // address; callers pass node.p or an IUnknown without any cast. Null and an address outside this
  // set give two different texts, so a failure message tells "nothing came back" from "the wrong
  // object came back".
  std::wstring Of(const void* p) const {
    if (!p) return L"(null)";
    for (size_t i = 0; i < names_.size(); ++i)
      if (static_cast<const void*>(static_cast<IDispatch*>(all_[i].get())) == p) return names_[i];
    return L"(foreign)";
  }
  // True when no object holds a reference besides the test's own.
  bool AllReleased() const {
    // One reference is the resting count. A higher count means something still holds the fake, a
    // lower one means a reference was given back twice, and both make this false.
    for (const auto& o : all_)
      if (o->Refs() != 1) return false;
    return true;
  }

 private:
  std::vector<std::wstring> names_;
  std::vector<std::unique_ptr<FakeDispatch>> all_;
};

// The names Next(1) gives from the current position.
std::vector<std::wstring> WalkUnknown(IEnumUnknown* e, const Objects& objects) {
  std::vector<std::wstring> names;
  IUnknown* item = nullptr;
  ULONG fetched = 0;
  // Asking for one element at a time makes the end plain: the first answer other than S_OK with
  // one element stops the walk. There is no Reset, so a walk can be repeated only on a new
  // enumerator.
  while (e->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    names.push_back(objects.Of(item));
    // Next passes a reference to the caller. Without this Release each walked fake would stay
    // above a count of one and AllReleased would fail.
    if (item) item->Release();
  }
  return names;
}

// The names _NewEnum gives, in order; each element must be VT_DISPATCH.
std::vector<std::wstring> WalkNewEnum(IUnknown* newEnum, const Objects& objects) {
  std::vector<std::wstring> names;
  CComPtr<IEnumVARIANT> e;
  EXPECT_EQ(S_OK, newEnum->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  // EXPECT_EQ records a failure but carries on, so a refused interface has to be caught here
  // before e is used.
  if (!e) return names;
  CComVariant v;
  ULONG fetched = 0;
  while (e->Next(1, &v, &fetched) == S_OK && fetched == 1) {
    EXPECT_EQ(VT_DISPATCH, v.vt);
    names.push_back(objects.Of(v.vt == VT_DISPATCH ? v.pdispVal : nullptr));
    // Next writes over the variant without releasing what it held, so the element's reference must
    // be dropped before the next round.
    v.Clear();
  }
  return names;
}

// Children as a node builds them: key "{name}:{address}", the name table keeping the first address
// of a name, client children under their number. In child order: Zeta, Part (first), Alpha, Part
// (second, same name), Client 3 (a client child).
struct Children {
  // Declared first so that it is destroyed last: the tables below hold references to these fakes
  // and release them in their own destructors.
  Objects objects{{L"Zeta", L"Part1", L"Alpha", L"Part2", L"Client3"}, IID_BrowserNode};
  QzVariantEnumMap keys;
  QzBrowserNodeNumbers numbers;
  QzBrowserNodeNames names;
  QzBrowserNodeList items;

  // After the five calls the key table has five entries, since "Part:0x20" and "Part:0x40" differ,
  // while the name table has four because the second Part is not taken in. The number table has
  // only 3, for Client3.
  Children() {
    Add(L"Zeta", L"0x10", L"Zeta");
    Add(L"Part", L"0x20", L"Part1");
    Add(L"Alpha", L"0x30", L"Alpha");
    Add(L"Part", L"0x40", L"Part2");
    Add(L"Client", L"0x50", L"Client3");
    numbers.emplace(3, objects[L"Client3"]);
  }
  void Add(const wchar_t* name, const wchar_t* address, const wchar_t* object) {
    // The key and the name table must agree on the address text. Name "Part" leads to address
    // "0x20", and "Part" + ":" + "0x20" is the key under which Part1 is stored.
    const std::wstring key = std::wstring(name) + L":" + address;
    keys.emplace(CComBSTR(key.c_str()), objects[object]);
    names.emplace(name, address);
    items.emplace_back(objects[object]);
  }
  // The maker's own references (the enumerator copied the tables).
  void Drop() {
    // The key table is not cleared here because a successful Make has already emptied it. After a
    // maker call that failed, the caller has to clear keys itself before checking the counts.
    numbers.clear();
    items.clear();
  }
  // Works once per Children: the first call takes the key table over, so a second enumerator would
  // be built on an empty one.
  CComPtr<BrowserNodesEnumerator> Make() {
    CComPtr<BrowserNodesEnumerator> e;
    EXPECT_EQ(S_OK, NewChildNodesEnumerator(keys, numbers, names, items, IID_BrowserNodesEnumerator,
                                            reinterpret_cast<void**>(&e)));
    return e;
  }
};

TEST(ChildNodesEnumerator, EachMemberReadsItsOwnTable) {
  Children c;
  {
    // The inner block ends the enumerator and every pointer obtained from it before Drop and the
    // final count check. Anything still alive at that point would look like a leaked reference.
    CComPtr<BrowserNodesEnumerator> e = c.Make();
    ASSERT_TRUE(e);
    EXPECT_TRUE(c.keys.empty()) << "the key table is taken over";

    LONG count = 0;
    EXPECT_EQ(S_OK, e->get_Count(&count));
    // Both children named Part count, so this is five although the name table knows only four
    // names.
    EXPECT_EQ(5, count);
    ObjectTypeEnum type{};
    EXPECT_EQ(S_OK, e->get_Type(&type));
    EXPECT_EQ(0x0300CD00, static_cast<LONG>(type));

    // _NewEnum and Item by position: the maker's (child) order.
    CComPtr<IUnknown> newEnum;
    ASSERT_EQ(S_OK, e->get__NewEnum(&newEnum));
    EXPECT_EQ((std::vector<std::wstring>{L"Zeta", L"Part1", L"Alpha", L"Part2", L"Client3"}),
              WalkNewEnum(newEnum, c.objects));
    CComPtr<BrowserNode> node;
    // Positions start at 1: position 1 is items[0], Zeta, and position 5 is items[4], Client3.
    EXPECT_EQ(S_OK, e->get_Item(CComVariant(1L), &node));
    EXPECT_EQ(L"Zeta", c.objects.Of(node.p));
    // CComPtr's address-of operator expects an empty pointer. Passing it while full asserts in
    // debug builds and otherwise overwrites, and so leaks, the old reference.
    node.Release();
    EXPECT_EQ(S_OK, e->get_Item(CComVariant(5L), &node));
    EXPECT_EQ(L"Client3", c.objects.Of(node.p));
    node.Release();

    // IEnumUnknown: key order ("Alpha:0x30" < "Client:0x50" < "Part:0x20" < "Part:0x40" < "Zeta:0x10").
    CComPtr<IEnumUnknown> unknowns;
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&unknowns)));
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"Client3", L"Part1", L"Part2", L"Zeta"}),
              WalkUnknown(unknowns, c.objects));

    // ItemById: the number table.
    EXPECT_EQ(S_OK, e->ItemById(3, &node));
    EXPECT_EQ(L"Client3", c.objects.Of(node.p));
    node.Release();
    // Only 3 is in the number table. The miss must also leave the out pointer null, which the next
    // line checks.
    EXPECT_EQ(E_FAIL, e->ItemById(4, &node));
    EXPECT_FALSE(node);
    // Uses a number that exists, so the failure can come only from the null out pointer.
    EXPECT_EQ(E_INVALIDARG, e->ItemById(3, nullptr));
  }
  c.Drop();
  EXPECT_TRUE(c.objects.AllReleased());
}

// One row of an Item table, used for nodes and for folders. A row with no found object is compared
// with the text Objects::Of gives for null, so failing calls are also checked for handing nothing
// out.
struct ItemRow {
  const char* name;
  CComVariant index;
  HRESULT result;
  const wchar_t* found;  // null: nothing handed out
};

TEST(ChildNodesEnumerator, ItemByPositionAndName) {
  Children c;
  CComPtr<BrowserNodesEnumerator> e = c.Make();
  ASSERT_TRUE(e);
  // Must outlive the rows: copying a by-reference variant copies only the pointer, so the last row
  // still reads this variable when the loop runs.
  CComVariant byRefTarget(L"Alpha");
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &byRefTarget;
  // With five children, 0 and -1 lie below the range and 6 is the first position above it; all
  // three give E_INVALIDARG. A name that is not found gives E_FAIL instead. The variant's type
  // decides which way is taken: the short 2 is a position and finds Part1, while the string "2" is
  // looked up as a name.
  const ItemRow rows[] = {
      {"position 1", CComVariant(1L), S_OK, L"Zeta"},
      {"position 0", CComVariant(0L), E_INVALIDARG, nullptr},
      {"position -1", CComVariant(-1L), E_INVALIDARG, nullptr},
      {"position n + 1", CComVariant(6L), E_INVALIDARG, nullptr},
      {"a short number", CComVariant(static_cast<short>(2)), S_OK, L"Part1"},
      {"a number in a string is a name", CComVariant(L"2"), E_FAIL, nullptr},
      {"a name", CComVariant(L"Alpha"), S_OK, L"Alpha"},
      {"a repeated name gives the first", CComVariant(L"Part"), S_OK, L"Part1"},
      {"another letter case", CComVariant(L"alpha"), E_FAIL, nullptr},
      {"the empty name", CComVariant(L""), E_FAIL, nullptr},
      {"a full key is no name", CComVariant(L"Part:0x40"), E_FAIL, nullptr},
      {"a script variable", CComVariant(byRef), S_OK, L"Alpha"},
  };
  for (const ItemRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared inside the loop so each row starts with a null pointer and cannot pass on the
    // object found by the row before.
    CComPtr<BrowserNode> node;
    EXPECT_EQ(row.result, e->get_Item(row.index, &node));
    EXPECT_EQ(row.found ? std::wstring(row.found) : L"(null)", c.objects.Of(node.p));
  }
  EXPECT_EQ(E_INVALIDARG, e->get_Item(CComVariant(1L), nullptr));
  // A value that is neither a string nor a number: its conversion's failure.
  CComPtr<BrowserNode> node;
  // The cast selects the variant constructor for IDispatch, giving VT_DISPATCH. Only failure is
  // required below, not a particular code, because the code comes from the conversion.
  CComVariant object(static_cast<IDispatch*>(c.objects[L"Zeta"]));
  EXPECT_TRUE(FAILED(e->get_Item(object, &node)));
  EXPECT_FALSE(node);
}

TEST(ChildNodesEnumerator, EmptyNameFindsAChildWithoutName) {
  // Declared before the tables and the enumerator, so the fake outlives every reference they hold.
  Objects objects({L"Unnamed"}, IID_BrowserNode);
  QzVariantEnumMap keys;
  keys.emplace(CComBSTR(L":0x10"), objects[L"Unnamed"]);
  QzBrowserNodeNames names{{L"", L"0x10"}};
  QzBrowserNodeList items{objects[L"Unnamed"]};
  CComPtr<BrowserNodesEnumerator> e;
  ASSERT_EQ(S_OK, NewChildNodesEnumerator(keys, {}, names, items, IID_BrowserNodesEnumerator,
                                          reinterpret_cast<void**>(&e)));
  CComPtr<BrowserNode> node;
  EXPECT_EQ(S_OK, e->get_Item(CComVariant(L""), &node));
  EXPECT_EQ(L"Unnamed", objects.Of(node.p));
}

TEST(ChildNodesEnumerator, CloneIsThePlainKeyTable) {
  Children c;
  {
    CComPtr<BrowserNodesEnumerator> e = c.Make();
    CComPtr<IEnumUnknown> unknowns;
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&unknowns)));
    IUnknown* first = nullptr;
    // Moves the position past "Alpha:0x30" before cloning, which is how the test shows that the
    // clone copies the position. The fetched count may be null here because only one element is
    // asked for.
    ASSERT_EQ(S_OK, unknowns->Next(1, &first, nullptr));
    first->Release();

    CComPtr<IEnumUnknown> cloneUnknowns;
    ASSERT_EQ(S_OK, unknowns->Clone(&cloneUnknowns));
    // The same position: the first key was taken before the clone.
    EXPECT_EQ((std::vector<std::wstring>{L"Client3", L"Part1", L"Part2", L"Zeta"}),
              WalkUnknown(cloneUnknowns, c.objects));

    CComPtr<BrowserNodesEnumerator> clone;
    ASSERT_EQ(S_OK, cloneUnknowns->QueryInterface(IID_BrowserNodesEnumerator, reinterpret_cast<void**>(&clone)));
    LONG count = 0;
    EXPECT_EQ(S_OK, clone->get_Count(&count));
    // The count covers the whole key table. It is not the number of elements left, which is zero
    // now that the walk above has reached the end.
    EXPECT_EQ(5, count);
    // Its tables start empty: no numbers, and names only as full keys.
    CComPtr<BrowserNode> node;
    EXPECT_EQ(E_FAIL, clone->ItemById(3, &node));
    // The clone looks a string up directly among its keys, so the bare name fails with
    // E_INVALIDARG, where the first enumerator answers E_FAIL for an unknown name. In return the
    // full key "Part:0x40" works here and reaches Part2, which the first enumerator cannot find by
    // name.
    EXPECT_EQ(E_INVALIDARG, clone->get_Item(CComVariant(L"Alpha"), &node));
    EXPECT_EQ(S_OK, clone->get_Item(CComVariant(L"Part:0x40"), &node));
    EXPECT_EQ(L"Part2", c.objects.Of(node.p));
    node.Release();
    // By position and _NewEnum: key order.
    EXPECT_EQ(S_OK, clone->get_Item(CComVariant(1L), &node));
    EXPECT_EQ(L"Alpha", c.objects.Of(node.p));
    node.Release();
    CComPtr<IUnknown> newEnum;
    ASSERT_EQ(S_OK, clone->get__NewEnum(&newEnum));
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"Client3", L"Part1", L"Part2", L"Zeta"}),
              WalkNewEnum(newEnum, c.objects));
  }
  // The block above has released both enumerators; what remains are the references in the number
  // table and the item list, which were copied and not taken over.
  c.Drop();
  EXPECT_TRUE(c.objects.AllReleased());
}

TEST(ChildNodesEnumerator, NullItemAndMakerFailures) {
  Children c;
  // Position 2 reads items[1], so this empties the slot of Part1 while its key and name stay in
  // their tables.
  c.items[1] = nullptr;
  CComPtr<BrowserNodesEnumerator> e = c.Make();
  CComPtr<BrowserNode> node;
  // The position is inside the range, so the answer is E_FAIL for an empty slot and not the
  // E_INVALIDARG of a bad position.
  EXPECT_EQ(E_FAIL, e->get_Item(CComVariant(2L), &node));
  CComPtr<IUnknown> newEnum;
  // One null element makes the whole _NewEnum fail; the four good ones are not handed out without
  // it.
  EXPECT_EQ(E_INVALIDARG, e->get__NewEnum(&newEnum));
  EXPECT_FALSE(newEnum);
  e.Release();

  // The maker: null out, and an interface the enumerator does not answer (nothing left alive).
  Children d;
  EXPECT_EQ(E_INVALIDARG, NewChildNodesEnumerator(d.keys, d.numbers, d.names, d.items, IID_BrowserNodesEnumerator,
                                                  nullptr));
  CComPtr<IUnknown> wrong;
  EXPECT_EQ(E_NOINTERFACE, NewChildNodesEnumerator(d.keys, d.numbers, d.names, d.items, IID_BrowserFolder,
                                                   reinterpret_cast<void**>(&wrong)));
  EXPECT_FALSE(wrong);
  // Drop leaves the key table alone, and both maker calls on d failed. Clearing it here gives back
  // whatever it still holds, so the check below measures only what the maker itself kept.
  d.keys.clear();
  d.Drop();
  EXPECT_TRUE(d.objects.AllReleased());
}

TEST(ChildNodesEnumerator, AnswersItsThreeFaces) {
  Children c;
  CComPtr<BrowserNodesEnumerator> e = c.Make();
  for (const IID* iid : {&IID_IEnumUnknown, &IID_BrowserNodesEnumerator, &IID_IDispatch, &IID_IUnknown}) {
    // Declared inside the loop so each answer is released before the next interface is asked for,
    // and the pointer is empty each time its address is passed.
    CComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, e->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
  }
  CComPtr<IUnknown> face;
  // The folders' enumerator is a separate object with its own interface; a node enumerator must
  // refuse it.
  EXPECT_EQ(E_NOINTERFACE, e->QueryInterface(IID_BrowserFoldersEnumerator, reinterpret_cast<void**>(&face)));
}

// The nodes of one entry: keys are full names; Item by number uses the item list (the name form
// needs real nodes and their definition, and is tested with them).
TEST(RefNodesEnumerator, ItemByPositionAndEmptyList) {
  // List order and key order are opposite on purpose. The list starts with Second, while
  // "Top:A:Entry" sorts before "Top:B:Entry" and so puts First at the front. Each expected order
  // below therefore shows which table was read.
  Objects objects({L"Second", L"First"}, IID_BrowserNode);
  QzVariantEnumMap keys;
  keys.emplace(CComBSTR(L"Top:B:Entry"), objects[L"Second"]);
  keys.emplace(CComBSTR(L"Top:A:Entry"), objects[L"First"]);
  QzBrowserNodeList items{objects[L"Second"], objects[L"First"]};
  CComPtr<BrowserNodesEnumerator> e;
  ASSERT_EQ(S_OK, NewRefNodesEnumerator(keys, {}, {}, items, IID_BrowserNodesEnumerator, reinterpret_cast<void**>(&e)));
  CComPtr<BrowserNode> node;
  EXPECT_EQ(S_OK, e->get_Item(CComVariant(1L), &node));
  EXPECT_EQ(L"Second", objects.Of(node.p));
  node.Release();
  // Two items, so 3 is the first position past the end.
  EXPECT_EQ(E_INVALIDARG, e->get_Item(CComVariant(3L), &node));
  CComPtr<IUnknown> newEnum;
  ASSERT_EQ(S_OK, e->get__NewEnum(&newEnum));
  EXPECT_EQ((std::vector<std::wstring>{L"Second", L"First"}), WalkNewEnum(newEnum, objects));
  CComPtr<IEnumUnknown> unknowns;
  ASSERT_EQ(S_OK, e->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&unknowns)));
  EXPECT_EQ((std::vector<std::wstring>{L"First", L"Second"}), WalkUnknown(unknowns, objects));

  QzVariantEnumMap none;
  CComPtr<BrowserNodesEnumerator> empty;
  ASSERT_EQ(S_OK, NewRefNodesEnumerator(none, {}, {}, {}, IID_BrowserNodesEnumerator,
                                        reinterpret_cast<void**>(&empty)));
  // With no nodes there is no definition to ask, so the name form can be checked here after all.
  // It gives E_INVALIDARG just as a position does, unlike the child nodes' enumerator, which
  // answers E_FAIL for an unknown name.
  EXPECT_EQ(E_INVALIDARG, empty->get_Item(CComVariant(L"Entry"), &node));
  EXPECT_EQ(E_INVALIDARG, empty->get_Item(CComVariant(1L), &node));
}

// Folders as a node builds them: every folder in child order, the name map the first of a name.
struct Folders {
  Objects objects{{L"Bolts1", L"Anchors", L"Bolts2"}, IID_BrowserFolder};
  QzVariantEnumMap names;
  QzBrowserFolderList list;

  // Leaves three folders in the list but two names in the map: Anchors, and Bolts standing for
  // Bolts1. Bolts2 can be reached only through the list.
  Folders() {
    Add(L"Bolts", L"Bolts1");
    Add(L"Anchors", L"Anchors");
    Add(L"Bolts", L"Bolts2");
  }
  void Add(const wchar_t* name, const wchar_t* object) {
    names.emplace(CComBSTR(name), objects[object]);  // a repeated name keeps the first
    list.emplace_back(objects[object]);
  }
  // Takes both containers, so it can be called once per Folders, and afterwards no reference is
  // left here to drop.
  CComPtr<BrowserFoldersEnumerator> Make() {
    CComPtr<BrowserFoldersEnumerator> e;
    EXPECT_EQ(S_OK, NewBrowserFoldersEnumerator(names, list, IID_BrowserFoldersEnumerator,
                                                reinterpret_cast<void**>(&e)));
    return e;
  }
};

TEST(BrowserFoldersEnumerator, ListForCountItemAndNewEnumNameMapForTheRest) {
  Folders f;
  {
    CComPtr<BrowserFoldersEnumerator> e = f.Make();
    ASSERT_TRUE(e);
    EXPECT_TRUE(f.names.empty() && f.list.empty()) << "both containers are taken over";
    ObjectTypeEnum type{};
    EXPECT_EQ(S_OK, e->get_Type(&type));
    EXPECT_EQ(0x03017400, static_cast<LONG>(type));
    LONG count = 0;
    EXPECT_EQ(S_OK, e->get_Count(&count));
    EXPECT_EQ(3, count);
    CComPtr<IUnknown> newEnum;
    ASSERT_EQ(S_OK, e->get__NewEnum(&newEnum));
    EXPECT_EQ((std::vector<std::wstring>{L"Bolts1", L"Anchors", L"Bolts2"}), WalkNewEnum(newEnum, f.objects));

    // The bounds follow the list of three, so 4 is out of range. An unknown name answers
    // E_INVALIDARG here, the same code as a bad position.
    const ItemRow rows[] = {
        {"position 1", CComVariant(1L), S_OK, L"Bolts1"},
        {"position 3", CComVariant(3L), S_OK, L"Bolts2"},
        {"position 0", CComVariant(0L), E_INVALIDARG, nullptr},
        {"position 4", CComVariant(4L), E_INVALIDARG, nullptr},
        {"a repeated name gives the first", CComVariant(L"Bolts"), S_OK, L"Bolts1"},
        {"another letter case", CComVariant(L"bolts"), E_INVALIDARG, nullptr},
        {"an unknown name", CComVariant(L"Nuts"), E_INVALIDARG, nullptr},
    };
    for (const ItemRow& row : rows) {
      SCOPED_TRACE(row.name);
      CComPtr<BrowserFolder> folder;
      EXPECT_EQ(row.result, e->get_Item(row.index, &folder));
      EXPECT_EQ(row.found ? std::wstring(row.found) : L"(null)", f.objects.Of(folder.p));
    }

    // IEnumUnknown: one folder per name, in name order; a clone counts and lists the name map.
    CComPtr<IEnumUnknown> unknowns;
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&unknowns)));
    CComPtr<IEnumUnknown> cloneUnknowns;
    ASSERT_EQ(S_OK, unknowns->Clone(&cloneUnknowns));
    EXPECT_EQ((std::vector<std::wstring>{L"Anchors", L"Bolts1"}), WalkUnknown(unknowns, f.objects));
    CComPtr<BrowserFoldersEnumerator> clone;
    ASSERT_EQ(S_OK, cloneUnknowns->QueryInterface(IID_BrowserFoldersEnumerator, reinterpret_cast<void**>(&clone)));
    EXPECT_EQ(S_OK, clone->get_Count(&count));
    // The clone is built from the name map alone, so Bolts2 is gone and the count falls from 3 to
    // 2.
    EXPECT_EQ(2, count);
    newEnum.Release();
    ASSERT_EQ(S_OK, clone->get__NewEnum(&newEnum));
    EXPECT_EQ((std::vector<std::wstring>{L"Anchors", L"Bolts1"}), WalkNewEnum(newEnum, f.objects));
  }
  // No Drop is needed as with Children: Make emptied both containers, so ending the block releases
  // the last references.
  EXPECT_TRUE(f.objects.AllReleased());
}

TEST(BrowserFoldersEnumerator, NoFoldersAndNullFolder) {
  QzVariantEnumMap names;
  QzBrowserFolderList list;
  CComPtr<BrowserFoldersEnumerator> e;
  ASSERT_EQ(S_OK, NewBrowserFoldersEnumerator(names, list, IID_BrowserFoldersEnumerator, reinterpret_cast<void**>(&e)));
  // Starts at -1 so that a call which reports success without writing the count is not mistaken
  // for a true zero.
  LONG count = -1;
  EXPECT_EQ(S_OK, e->get_Count(&count));
  EXPECT_EQ(0, count);
  CComPtr<BrowserFolder> folder;
  EXPECT_EQ(E_INVALIDARG, e->get_Item(CComVariant(1L), &folder));
  CComPtr<IUnknown> newEnum;
  ASSERT_EQ(S_OK, e->get__NewEnum(&newEnum));
  Objects none({}, IID_BrowserFolder);
  // An empty list still gives a working enumerator that ends at once; only a null element makes
  // _NewEnum fail, as checked below.
  EXPECT_TRUE(WalkNewEnum(newEnum, none).empty());
  EXPECT_EQ(E_INVALIDARG, e->get_Count(nullptr));
  EXPECT_EQ(E_INVALIDARG, e->get_Item(CComVariant(1L), nullptr));

  Folders f;
  // Empties the first list slot only. The name map still leads Bolts to Bolts1, so the two
  // failures below come from the list.
  f.list[0] = nullptr;
  CComPtr<BrowserFoldersEnumerator> withNull = f.Make();
  EXPECT_EQ(E_FAIL, withNull->get_Item(CComVariant(1L), &folder));
  newEnum.Release();
  EXPECT_EQ(E_INVALIDARG, withNull->get__NewEnum(&newEnum));
  // Make has already emptied both containers, so this call checks the null out pointer and nothing
  // else.
  EXPECT_EQ(E_INVALIDARG, NewBrowserFoldersEnumerator(f.names, f.list, IID_BrowserFoldersEnumerator, nullptr));
}

}  // namespace
