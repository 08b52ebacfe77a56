// Nodes, their enumerators and folders driven late-bound by name, as a script drives them: the
// model pane's top node, its children by For Each, by position, by name and by identifier number,
// a node three deep, the nodes of one entry, and the folders below the top with a rename.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "qztest_byname.h"
#include "qztest_peritems.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::ById;
using QzTest::ByName;

// Both flags together let one constant serve properties such as Count and members called with
// arguments, without each call having to know which kind it reaches.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

// Part1 over Origin (with XY Plane), the user folder Bolts, the user folder Anchors, Plate, Note (a
// client child, number 3) and a second user folder Bolts (one name twice).
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 6, 7, 4, 5, 8]},
    {"id": 2, "kind": "entry", "name": "Origin", "children": [3]},
    {"id": 3, "kind": "entry", "name": "XY Plane"},
    {"id": 4, "kind": "entry", "name": "Plate"},
    {"id": 5, "kind": "client", "name": "Note", "identifier": "{A}:3"},
    {"id": 6, "kind": "folder", "name": "Bolts"},
    {"id": 7, "kind": "folder", "name": "Anchors"},
    {"id": 8, "kind": "folder", "name": "Bolts"}],
  "arrangements": [{"internalName": "Model", "visibleName": "Model", "top": 1}],
  "default": 0})json";

// Any type other than a string gives empty text, so a wrong result type shows up as a failed
// comparison. SysStringLen takes the stored length and does not stop at an embedded null.
std::wstring Text(const CComVariant& v) {
  return v.vt == VT_BSTR && v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : std::wstring();
}

class LateBoundNodes : public QzPerItemsTest::PerItemsFixture {
 protected:
  // The tree is loaded into the document made just before it, so the order matters. If the load
  // fails, the fatal assertion keeps the test body from running on an empty tree.
  void SetUp() override {
    PerItemsFixture::SetUp();
    NewDocument(1);
    ASSERT_EQ(S_OK, Scene()->GetBRxDocManager()->Load(kTree));
  }

  // object.name, which must succeed.
  CComVariant Get(IDispatch* object, const wchar_t* name, std::vector<CComVariant> args = {}) {
    // Stays empty when the call fails. The failure is recorded but does not stop the test, so
    // callers must cope with an empty variant.
    CComVariant result;
    EXPECT_EQ(S_OK, ByName(object, name, kGet, std::move(args), &result)) << name;
    return result;
  }
  CComPtr<IDispatch> Object(IDispatch* object, const wchar_t* name, std::vector<CComVariant> args = {}) {
    CComVariant result = Get(object, name, std::move(args));
    EXPECT_EQ(VT_DISPATCH, result.vt);
    // The returned pointer takes its own reference before result is destroyed and releases its
    // one.
    return result.vt == VT_DISPATCH ? CComPtr<IDispatch>(result.pdispVal) : CComPtr<IDispatch>();
  }
  CComPtr<IDispatch> TopNode() {
    CComVariant panes;
    EXPECT_EQ(S_OK, ByName(Doc(), L"BrowserPanes", kGet, {}, &panes));
    // Model is the arrangement whose top is entry 1, so the pane's top node is Part1. A missing
    // pane gives null, which is why each test asserts the top node before using it.
    CComPtr<IDispatch> pane = Object(panes.pdispVal, L"Item", {CComVariant(L"Model")});
    return pane ? Object(pane, L"TopNode") : nullptr;
  }
  // For Each: the collection's _NewEnum by its DISPID, walked to the end.
  std::vector<CComPtr<IDispatch>> ForEach(IDispatch* collection) {
    std::vector<CComPtr<IDispatch>> all;
    CComVariant newEnum;
    // DISPID_NEWENUM is the reserved number a script's For Each asks for, so the member is reached
    // by number here and not by name.
    EXPECT_EQ(S_OK, ById(collection, DISPID_NEWENUM, kGet, {}, &newEnum));
    CComPtr<IEnumVARIANT> e;
    // Either type is accepted because IDispatch derives from IUnknown and both pointers share the
    // variant's storage, so punkVal below is valid for both.
    if (newEnum.vt != VT_UNKNOWN && newEnum.vt != VT_DISPATCH) return all;
    EXPECT_EQ(S_OK, newEnum.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
    CComVariant item;
    ULONG fetched = 0;
    while (e && e->Next(1, &item, &fetched) == S_OK && fetched == 1) {
      EXPECT_EQ(VT_DISPATCH, item.vt);
      // The list takes its own reference first; Clear then gives back the one Next handed over.
      all.emplace_back(item.pdispVal);
      item.Clear();
    }
    return all;
  }
  // COM promises a stable pointer only for IUnknown, so two interface pointers may differ and
  // still belong to one object. A null on either side counts as different, so two failed lookups
  // cannot pass as the same object.
  static bool Same(IDispatch* a, IDispatch* b) {
    CComPtr<IUnknown> x, y;
    return a && b && SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x))) &&
           SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y))) && x == y;
  }
};

TEST_F(LateBoundNodes, ChildrenByForEachPositionNameAndNumber) {
  CComPtr<IDispatch> top = TopNode();
  ASSERT_TRUE(top);
  EXPECT_EQ(0x0300CE00, Get(top, L"Type").lVal);
  EXPECT_EQ(L"Part1", Text(Get(top, L"FullPath")));

  CComPtr<IDispatch> children = Object(top, L"BrowserNodes");
  ASSERT_TRUE(children);
  EXPECT_EQ(0x0300CD00, Get(children, L"Type").lVal);
  EXPECT_EQ(6, Get(children, L"Count").lVal);
  std::vector<std::wstring> paths;
  for (const CComPtr<IDispatch>& node : ForEach(children)) paths.push_back(Text(Get(node, L"FullPath")));
  // These are the children of entry 1 in their stored order 2, 6, 7, 4, 5, 8. Folders appear among
  // the nodes, and both folders named Bolts are listed although their paths are equal.
  EXPECT_EQ((std::vector<std::wstring>{L"Part1:Origin", L"Part1:Bolts", L"Part1:Anchors", L"Part1:Plate",
                                       L"Part1:Note", L"Part1:Bolts"}),
            paths)
      << "For Each follows the child order";

  CComPtr<IDispatch> origin = Object(children, L"Item", {CComVariant(L"Origin")});
  EXPECT_TRUE(Same(origin, Object(children, L"Item", {CComVariant(1L)}))) << "one object per path";
  // The 3 comes from Note's identifier "{A}:3" and not from the entry ids, where 3 is XY Plane.
  EXPECT_EQ(L"Part1:Note", Text(Get(Object(children, L"ItemById", {CComVariant(3L)}), L"FullPath")));
  CComVariant missing;
  EXPECT_EQ(E_FAIL, ByName(children, L"ItemById", kGet, {CComVariant(4L)}, &missing));
  EXPECT_EQ(E_FAIL, ByName(children, L"Item", kGet, {CComVariant(L"Nothing")}, &missing));
  // Six children, so 7 is the first position past the end. A bad position gives E_INVALIDARG,
  // while the unknown number and the unknown name above give E_FAIL.
  EXPECT_EQ(E_INVALIDARG, ByName(children, L"Item", kGet, {CComVariant(7L)}, &missing));

  // Three deep, and back up through Parent.
  CComPtr<IDispatch> plane = Object(Object(origin, L"BrowserNodes"), L"Item", {CComVariant(1L)});
  EXPECT_EQ(L"Part1:Origin:XY Plane", Text(Get(plane, L"FullPath")));
  EXPECT_TRUE(Same(origin, Object(plane, L"Parent")));
  EXPECT_TRUE(Same(top, Object(origin, L"Parent")));
  // A node without children still answers with a collection, whose count is zero.
  EXPECT_EQ(0, Get(Object(plane, L"BrowserNodes"), L"Count").lVal);
}

TEST_F(LateBoundNodes, NodesOfOneEntryByTheDefinitionsLabel) {
  CComPtr<IDispatch> top = TopNode();
  ASSERT_TRUE(top);
  CComPtr<IDispatch> origin = Object(Object(top, L"BrowserNodes"), L"Item", {CComVariant(L"Origin")});
  CComPtr<IDispatch> definition = Object(origin, L"BrowserNodeDefinition");
  ASSERT_TRUE(definition);
  CComPtr<IDispatch> nodes = Object(top, L"AllReferencedNodes", {CComVariant(definition)});
  ASSERT_TRUE(nodes);
  // Entry 2 is listed as a child only once in the tree, so its definition has exactly one node
  // below the top.
  EXPECT_EQ(1, Get(nodes, L"Count").lVal);
  // Read from the definition and not written out here, so the lookup is checked against whatever
  // label the definition gives. Adding an x below makes a name that cannot equal it.
  const std::wstring label = Text(Get(definition, L"Label"));
  EXPECT_TRUE(Same(origin, Object(nodes, L"Item", {CComVariant(label.c_str())})));
  CComVariant none;
  EXPECT_EQ(E_INVALIDARG, ByName(nodes, L"Item", kGet, {CComVariant((label + L"x").c_str())}, &none));
}

TEST_F(LateBoundNodes, FoldersByCountNameAndRename) {
  CComPtr<IDispatch> top = TopNode();
  ASSERT_TRUE(top);
  CComPtr<IDispatch> folders = Object(top, L"BrowserFolders");
  ASSERT_TRUE(folders);
  EXPECT_EQ(0x03017400, Get(folders, L"Type").lVal);
  EXPECT_EQ(3, Get(folders, L"Count").lVal);
  std::vector<std::wstring> names;
  for (const CComPtr<IDispatch>& folder : ForEach(folders)) names.push_back(Text(Get(folder, L"Name")));
  // Entries 6, 7 and 8 in child order. The repeated name is listed twice, although a lookup by
  // name reaches only the first.
  EXPECT_EQ((std::vector<std::wstring>{L"Bolts", L"Anchors", L"Bolts"}), names);

  CComPtr<IDispatch> bolts = Object(folders, L"Item", {CComVariant(L"Bolts")});
  EXPECT_TRUE(Same(bolts, Object(folders, L"Item", {CComVariant(1L)}))) << "the first folder of a name";
  EXPECT_EQ(0x03017600, Get(bolts, L"Type").lVal);
  EXPECT_EQ(L"Part1:Bolts", Text(Get(Object(bolts, L"BrowserNode"), L"FullPath")));
  EXPECT_TRUE(Same(top, Object(bolts, L"Parent")));
  EXPECT_FALSE(Get(bolts, L"IsPartFeatureFolder").boolVal);
  // Goes from the folder to its node and back, and must end at the same object, not at a second
  // one for the same folder.
  EXPECT_TRUE(Same(bolts, Object(Object(bolts, L"BrowserNode"), L"NativeObject"))) << "a folder's node gives it";
  EXPECT_EQ(S_OK, ByName(bolts, L"DisplayContext", DISPATCH_PROPERTYPUT, {CComVariant(0x1DF03L)}));
  EXPECT_EQ(0x1DF03, Get(bolts, L"DisplayContext").lVal);

  EXPECT_EQ(S_OK, ByName(bolts, L"Name", DISPATCH_PROPERTYPUT, {CComVariant(L"Screws")}));
  EXPECT_EQ(L"Screws", Text(Get(bolts, L"Name")));
  // A new collection is fetched because the one in folders was made while the folder was still
  // called Bolts. The object in bolts is kept across the rename, and the new name must lead back
  // to it.
  CComPtr<IDispatch> again = Object(top, L"BrowserFolders");
  EXPECT_TRUE(Same(bolts, Object(again, L"Item", {CComVariant(L"Screws")})));
  CComVariant none;
  EXPECT_EQ(E_INVALIDARG, ByName(again, L"Item", kGet, {CComVariant(L"screws")}, &none)) << "names are exact";
}

}  // namespace
