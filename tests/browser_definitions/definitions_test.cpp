// Browser node definitions: the collection's definition cache and its holding rule, the native
// and client definitions' members, reference keys, and the search for an object's definition.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpanes.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qzmodelfactories.h"
#include "qzpandelipvtfactory.h"
#include "qzprivateinterfaces.h"
#include "qzrefkey.h"
#include "qztest_byname.h"
#include "qztest_modelobject.h"
#include "qztest_peritems.h"
#include "qztest_vtable.h"
#include "qzutil.h"
#include "rsedatabase.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::TestModelObject;

// Model (the path translator) over Part1, with Origin, the client Note (with a child) and the
// leaf client Leaf; Notes (API-made) over the client Top with Note and Leaf again.
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 3, 8]},
    {"id": 2, "kind": "entry", "name": "Origin", "addition": " (Locked)"},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "AddIn:3", "typeName": "T", "children": [5]},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "AddIn:1", "typeName": "T", "children": [3, 8]},
    {"id": 5, "kind": "client", "name": "NoteChild", "identifier": "AddIn:5", "typeName": "T"},
    {"id": 8, "kind": "client", "name": "Leaf", "identifier": "AddIn:8", "typeName": "T"}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true}],
  "default": 0})json";

// An object of the object model over a native object (any database object), answering the marker
// interfaces given.
CComPtr<IDispatch> Model(void* native, std::initializer_list<IID> extra = {}) {
  return TestModelObject::Make(FBxPathedObject(), extra, native);
}

ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }


class NodeDefinitionsTest : public QzPerItemsTest::PerItemsFixture {
 protected:
  void SetUp() override {
    PerItemsFixture::SetUp();
    NewDocument(1);
    ASSERT_EQ(S_OK, Manager()->Load(kTree));
  }
  void TearDown() override {
    QzControl::ResetFaults();
    PerItemsFixture::TearDown();
  }

  BRxDocManager* Manager() { return Scene()->GetBRxDocManager(); }
  CComPtr<BrowserPanes> Panes() {
    CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, Doc()->get_BrowserPanes(&panes));
    return panes;
  }
  CQzBrowserPanes* Collection() { return CQzBrowserPanes::FromUnknown(Panes()); }
  BRxEntry* Entry(const std::wstring& name) {
    for (BRxEntry* entry : Manager()->Entries())
      if (entry->Name() == name) return entry;
    return nullptr;
  }
  CComPtr<ClientBrowserNodeDefinitionObject> Client(const wchar_t* clientId, LONG id) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(clientId), id, &found));
    CComPtr<ClientBrowserNodeDefinitionObject> client;
    if (found) found->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&client));
    return client;
  }
  CComPtr<NativeBrowserNodeDefinitionObject> NativeOfDocument() {
    CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, Panes()->GetObjectNodeDefinition(Doc(), &found));
    CComPtr<NativeBrowserNodeDefinitionObject> native;
    if (found) found->QueryInterface(IID_NativeBrowserNodeDefinitionObject, reinterpret_cast<void**>(&native));
    return native;
  }
};

TEST_F(NodeDefinitionsTest, OneDefinitionPerEntryWhileHeldAndTheCollectionHeldOnce) {
  CComPtr<BrowserPanes> panes = Panes();
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  const ULONG before = Refs(panes);
  {
    CComPtr<NativeBrowserNodeDefinitionObject> first = NativeOfDocument();
    ASSERT_TRUE(first);
    EXPECT_EQ(1u, collection->CachedDefinitions());
    EXPECT_EQ(before + 1, Refs(panes)) << "the definition holds its collection once";
    CComPtr<NativeBrowserNodeDefinitionObject> second = NativeOfDocument();
    EXPECT_EQ(first.p, second.p);
    EXPECT_EQ(before + 1, Refs(panes)) << "a second holder changes nothing";
    // The same entry asked for as a client definition gives the cached native one.
    CComPtr<IDispatch> asClient;
    ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Part1"), IID_IDispatch,
                                                       reinterpret_cast<void**>(&asClient)));
    CComPtr<IUnknown> a, b;
    asClient->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.p, b.p);
  }
  EXPECT_EQ(0u, collection->CachedDefinitions()) << "the last holder takes it out of the cache";
  EXPECT_EQ(before, Refs(panes));
  // And the other way: a client definition first, then the native search finds the same object.
  CComPtr<ClientBrowserNodeDefinitionObject> client = Client(L"AddIn", 8);
  ASSERT_TRUE(client);
  EXPECT_EQ(before + 1, Refs(panes));
  CComPtr<IDispatch> again;
  ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Leaf"), IID_IDispatch,
                                                     reinterpret_cast<void**>(&again)));
  CComPtr<ClientBrowserNodeDefinitionObject> same;
  ASSERT_EQ(S_OK, again->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&same)));
  EXPECT_EQ(client.p, same.p);
}

TEST_F(NodeDefinitionsTest, ADefinitionKeepsItsDocumentAndAClosedOneFails) {
  CComPtr<NativeBrowserNodeDefinitionObject> native = NativeOfDocument();
  ASSERT_TRUE(native);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, native->get_Parent(&parent));
  CComPtr<IUnknown> a, b;
  parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  Doc()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a.p, b.p);
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, native->get_Type(&type));
  EXPECT_EQ(0x0300DA00, static_cast<LONG>(type));
  DestroyScene(0);
  CComBSTR label;
  EXPECT_EQ(E_FAIL, native->get_Label(&label));
  parent.Release();
  EXPECT_EQ(E_FAIL, native->get_Parent(&parent));
}

TEST_F(NodeDefinitionsTest, PropertiesOfNativeClientAndDeletedDefinitions) {
  struct Row {
    const char* what;
    CComPtr<BrowserNodeDefinition> definition;
    HRESULT label;
    const wchar_t* text;
    VARIANT_BOOL native;
    VARIANT_BOOL transient;
    HRESULT visible;
  };
  CComPtr<IDispatch> origin;
  BRxEntry* originEntry = Entry(L"Origin");
  originEntry->SetModelRef(RSeFatTransactedRefBase(Entry(L"Origin")));
  CComPtr<IDispatch> holder = Model(originEntry);
  ASSERT_EQ(S_OK, Panes()->GetObjectNodeDefinition(holder, &origin));
  CComPtr<ClientBrowserNodeDefinitionObject> deleted = Client(L"AddIn", 8);
  ASSERT_EQ(S_OK, deleted->Delete());
  std::vector<Row> rows;
  auto add = [&](const char* what, IUnknown* object, HRESULT label, const wchar_t* text, VARIANT_BOOL native,
                 VARIANT_BOOL transient, HRESULT visible) {
    Row row{what, nullptr, label, text, native, transient, visible};
    ASSERT_EQ(S_OK, object->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&row.definition)));
    rows.push_back(row);
  };
  add("native, additions stripped", origin, S_OK, L"Origin", VARIANT_TRUE, VARIANT_FALSE, S_OK);
  add("client over an entry", Client(L"AddIn", 3), S_OK, L"Note", VARIANT_FALSE, VARIANT_FALSE, S_OK);
  add("client deleted", deleted, E_FAIL, nullptr, VARIANT_FALSE, VARIANT_TRUE, E_FAIL);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComBSTR label;
    EXPECT_EQ(row.label, row.definition->get_Label(&label));
    if (row.text) EXPECT_EQ(row.text, Text(label));
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(S_OK, row.definition->get_IsNative(&flag));
    EXPECT_EQ(row.native, flag);
    EXPECT_EQ(S_OK, row.definition->get_IsTransient(&flag));
    EXPECT_EQ(row.transient, flag);
    EXPECT_EQ(row.visible, row.definition->get_Visible(&flag));
    EXPECT_EQ(E_INVALIDARG, row.definition->get_Label(nullptr));
    EXPECT_EQ(E_INVALIDARG, row.definition->get_Visible(nullptr));
    CComPtr<IUnknown> reserved;
    EXPECT_EQ(E_NOTIMPL, row.definition->_Reserved1(&reserved));
  }
}

TEST_F(NodeDefinitionsTest, IdIsTheNumberAfterTheFirstColon) {
  struct Row {
    const wchar_t* identifier;
    HRESULT hr;
    LONG id;
  };
  const Row rows[] = {{L"AddIn:12", S_OK, 12}, {L"AddIn:", E_FAIL, 0},    {L"AddIn", E_FAIL, 0},
                      {L":7", S_OK, 7},        {L"A:B:3", S_OK, 0},       {L"AddIn: -5", S_OK, -5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.identifier)));
    BRxExternalEntry* entry = Manager()->NewExternalEntry(L"Made", row.identifier);
    CComPtr<IDispatch> definition;
    ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), entry, IID_IDispatch,
                                                       reinterpret_cast<void**>(&definition)));
    CComPtr<ClientBrowserNodeDefinitionObject> client;
    ASSERT_EQ(S_OK, definition->QueryInterface(IID_ClientBrowserNodeDefinitionObject,
                                               reinterpret_cast<void**>(&client)));
    LONG id = 99;
    EXPECT_EQ(row.hr, client->get_Id(&id));
    if (SUCCEEDED(row.hr)) EXPECT_EQ(row.id, id);
  }
}

TEST_F(NodeDefinitionsTest, VisibleChangesOnlyLeavesAndRebuildsEveryArrangement) {
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  const int views = Scene()->UpdateViewsCount();
  EXPECT_EQ(S_OK, leaf->put_Visible(VARIANT_TRUE)) << "already visible";
  for (BRxArrangement* arrangement : Manager()->Arrangements()) EXPECT_FALSE(arrangement->IsFullRebuild());
  EXPECT_EQ(views, Scene()->UpdateViewsCount());
  EXPECT_EQ(E_FAIL, note->put_Visible(VARIANT_FALSE)) << "an entry with children";
  VARIANT_BOOL visible = VARIANT_FALSE;
  EXPECT_EQ(S_OK, note->get_Visible(&visible));
  EXPECT_EQ(VARIANT_TRUE, visible);
  EXPECT_EQ(S_OK, leaf->put_Visible(VARIANT_FALSE));
  EXPECT_EQ(S_OK, leaf->get_Visible(&visible));
  EXPECT_EQ(VARIANT_FALSE, visible);
  for (BRxArrangement* arrangement : Manager()->Arrangements())
    EXPECT_TRUE(arrangement->IsFullRebuild()) << "Leaf shows in both panes";
  EXPECT_EQ(views + 1, Scene()->UpdateViewsCount());
  EXPECT_EQ(S_OK, leaf->put_Visible(2)) << "any non-zero value is true";
  EXPECT_EQ(S_OK, leaf->get_Visible(&visible));
  EXPECT_EQ(VARIANT_TRUE, visible);
}

TEST_F(NodeDefinitionsTest, DeleteRefusesParentsAndAfterwardsTheDefinitionIsInvalid) {
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  EXPECT_EQ(E_FAIL, note->Delete()) << "Note has a child";
  EXPECT_EQ(2u, Entry(L"Note")->Parents().size());
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  VARIANT_BOOL inUse = VARIANT_FALSE;
  EXPECT_EQ(S_OK, leaf->get_IsInUse(&inUse));
  EXPECT_EQ(VARIANT_TRUE, inUse);
  BRxEntry* top = Entry(L"Top");
  ASSERT_EQ(S_OK, leaf->Delete());
  EXPECT_EQ(nullptr, Entry(L"Leaf"));
  EXPECT_EQ(1u, top->Children(BRxContext()).size());
  CComBSTR label;
  EXPECT_EQ(E_FAIL, leaf->get_Label(&label));
  EXPECT_EQ(E_FAIL, leaf->get_IsInUse(&inUse));
  EXPECT_EQ(E_FAIL, leaf->Delete());
  CComPtr<IDispatch> found;
  EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(L"AddIn"), 8, &found));
  EXPECT_FALSE(found) << "no entry has the identifier any more";
  // An entry without an entry type is no add-in's to delete.
  Manager()->NewExternalEntry(L"Untyped", L"AddIn:40");
  EXPECT_EQ(E_FAIL, Client(L"AddIn", 40)->Delete());
}

// Mend: a cached client definition whose entry went some other way than Delete still leaves the
// cache and lets its collection go.
TEST_F(NodeDefinitionsTest, AClientDefinitionWhoseEntryWentStillLeavesTheCache) {
  CComPtr<BrowserPanes> panes = Panes();
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  const ULONG before = Refs(panes);
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  BRxEntry* entry = Entry(L"Leaf");
  for (BRxEntry* parent : std::vector<BRxEntry*>(entry->Parents())) parent->RemoveChild(entry);
  RSe::NotifyOfDelete(entry);
  Manager()->DestroyEntry(entry);
  leaf.Release();
  EXPECT_EQ(0u, collection->CachedDefinitions());
  EXPECT_EQ(before, Refs(panes));
}

TEST_F(NodeDefinitionsTest, ReferenceKeys) {
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  CComPtr<IQzReferenceKey> key;
  ASSERT_EQ(S_OK, leaf->QueryInterface(IID_IQzReferenceKey, reinterpret_cast<void**>(&key)));
  GUID type{};
  EXPECT_EQ(S_OK, key->get_ObjectType(&type));
  EXPECT_TRUE(type == IID_ClientBrowserNodeDefinitionObject);
  EXPECT_EQ(E_FAIL, key->get_ObjectType(nullptr));
  ULONG size = 0;
  BYTE* bytes = nullptr;
  ASSERT_EQ(S_OK, key->get_Key(0, &size, &bytes));
  const std::vector<BYTE> direct(bytes, bytes + size);
  EXPECT_GT(size, 1u);
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(S_OK, leaf->GetReferenceKey(&array, 0));
  ASSERT_TRUE(array);
  void* data = nullptr;
  ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
  EXPECT_EQ(direct, std::vector<BYTE>(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + array->rgsabound[0].cElements));
  SafeArrayUnaccessData(array);
  ASSERT_EQ(S_OK, leaf->GetReferenceKey(&array, 0)) << "an array already there is replaced";
  SafeArrayDestroy(array);
  array = nullptr;
  // Another entry's key differs; the same entry's transient key is stable.
  CComPtr<IQzReferenceKey> other;
  ASSERT_EQ(S_OK, Client(L"AddIn", 3)->QueryInterface(IID_IQzReferenceKey, reinterpret_cast<void**>(&other)));
  ASSERT_EQ(S_OK, other->get_Key(0, &size, &bytes));
  EXPECT_NE(direct, std::vector<BYTE>(bytes, bytes + size));
  ULONG first = 0, second = 0;
  EXPECT_EQ(S_OK, key->get_TransientKey(&first));
  EXPECT_EQ(S_OK, key->get_TransientKey(&second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(E_NOTIMPL, key->get_RevisionId(&first));
  EXPECT_EQ(E_INVALIDARG, key->get_Key(0, nullptr, &bytes));
  // A key maker answering 1, or a negative value, is a failure.
  for (int32_t code : {1, -3}) {
    QzControl::FailNext("QzRSe::MakeKey", 1, code);
    EXPECT_EQ(E_FAIL, key->get_Key(0, &size, &bytes)) << code;
  }
  Scene()->GetRSeDb()->Segment()->SetRefusesKeys(true);
  EXPECT_EQ(E_UNEXPECTED, key->get_Key(0, &size, &bytes));
  EXPECT_EQ(E_UNEXPECTED, leaf->GetReferenceKey(&array, 0));
  Scene()->GetRSeDb()->Segment()->SetRefusesKeys(false);
}

TEST_F(NodeDefinitionsTest, ClientDefinitionsAsTheirOwnObjects) {
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, leaf->get_Type(&type));
  EXPECT_EQ(0x0300D100, static_cast<LONG>(type));
  CComPtr<_IQzObjectSupport> support;
  ASSERT_EQ(S_OK, leaf->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  void* native = nullptr;
  EXPECT_EQ(S_OK, support->GetNativeObject(&native));
  EXPECT_EQ(static_cast<void*>(Entry(L"Leaf")), native);
  FBxPathedObject pathed;
  EXPECT_EQ(S_OK, support->GetPathedObject(pathed));
  EXPECT_FALSE(pathed.IsEmpty());
  EXPECT_TRUE(*support->GetDispatchIID() == IID_ClientBrowserNodeDefinitionObject);
  EXPECT_EQ(E_INVALIDARG, leaf->put_IconResource(nullptr));
  CComPtr<IDispatch> companion;
  EXPECT_EQ(E_NOTIMPL, leaf->get_DocumentCompanion(&companion)) << "the stand-in document has no attributes factory";
  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(S_OK, leaf->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(S_OK, container->FindConnectionPoint(DIID_ClientBrowserNodeDefinitionSink, &point));
}

TEST_F(NodeDefinitionsTest, FindClientNodeDefinitionRefusalsAndNothingFound) {
  CComPtr<IDispatch> found;
  EXPECT_EQ(E_INVALIDARG, Panes()->FindClientNodeDefinition(nullptr, 3, &found));
  EXPECT_EQ(E_INVALIDARG, Panes()->FindClientNodeDefinition(CComBSTR(L"AddIn"), 3, nullptr));
  EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(L"AddIn"), 99, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(L"addin"), 3, &found)) << "ids are exact";
  EXPECT_FALSE(found);
}

// The search: Part1 has Origin (whose child Inner shows X) and then Shown (which shows X too).
// Depth-first finds Inner; level by level finds Shown first.
TEST_F(NodeDefinitionsTest, SearchDepthFirstOrLevelByLevel) {
  BRxEntry* model = Manager()->NewEntry(L"X model object");
  const RSeFatTransactedRefBase x(model);
  BRxEntry* inner = Manager()->NewEntry(L"Inner");
  inner->SetModelRef(x);
  Entry(L"Origin")->AddChild(inner, nullptr, true);
  BRxEntry* shown = Manager()->NewEntry(L"Shown");
  shown->SetModelRef(x);
  Entry(L"Part1")->AddChild(shown, nullptr, true);
  CComPtr<IDispatch> holder = Model(model);
  CComPtr<IDispatch> excluded = Model(model, {IID_BrowserExcludedObject});
  CComPtr<IDispatch> nowhere = Model(Manager()->NewEntry(L"Unshown"));
  CComPtr<IDispatch> notAMap = Model(model);

  auto options = [](std::vector<std::pair<const wchar_t*, CComVariant>> values) {
    CComPtr<NameValueMap> map;
    EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&map));
    for (auto& [name, value] : values) EXPECT_EQ(S_OK, map->Add(CComBSTR(name), value));
    return CComVariant(static_cast<IDispatch*>(map));
  };
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  struct Row {
    const char* what;
    IDispatch* object;
    CComVariant options;
    HRESULT hr;
    const wchar_t* label;
  };
  const std::vector<Row> rows = {
      {"the document", Doc(), missing, S_OK, L"Part1"},
      {"absent: depth-first", holder, missing, S_OK, L"Inner"},
      {"DepthFirst true", holder, options({{L"DepthFirst", CComVariant(true)}}), S_OK, L"Inner"},
      {"DepthFirst false", holder, options({{L"DepthFirst", CComVariant(false)}}), S_OK, L"Shown"},
      {"any letter case", holder, options({{L"DEPTHFIRST", CComVariant(0)}}), S_OK, L"Shown"},
      {"unknown keys ignored", holder, options({{L"Other", CComVariant(false)}}), S_OK, L"Inner"},
      {"an object that is no map", holder, CComVariant(notAMap), E_INVALIDARG, nullptr},
      {"a null object as options", holder, CComVariant(static_cast<IDispatch*>(nullptr)), S_OK, L"Inner"},
      {"excluded: its native object is not used", excluded, missing, E_FAIL, nullptr},
      {"shown nowhere", nowhere, missing, E_FAIL, nullptr},
      {"no object", nullptr, missing, E_INVALIDARG, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComPtr<IDispatch> found;
    ASSERT_EQ(row.hr, Panes()->GetObjectNodeDefinitionEx(row.object, row.options, &found));
    if (!row.label) continue;
    CComPtr<BrowserNodeDefinition> definition;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&definition)));
    CComBSTR label;
    EXPECT_EQ(S_OK, definition->get_Label(&label));
    EXPECT_EQ(row.label, Text(label));
  }
  // The record form collects the path from the root down.
  std::vector<RSeFatTransactedRefBase> path;
  CComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, Collection()->GetNativeDefinitionForObject(holder, true, path, &found));
  ASSERT_EQ(2u, path.size());
  EXPECT_TRUE(path[0] == Entry(L"Part1")->SelfRef());
  EXPECT_TRUE(path[1] == shown->SelfRef());
  EXPECT_EQ(E_INVALIDARG, Panes()->GetObjectNodeDefinition(holder, nullptr));
}

TEST_F(NodeDefinitionsTest, PrivateFactoryPosition64) {
  CComPtr<IDispatch> definition;
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserNodeDefinition(nullptr, Entry(L"Note"), IID_IDispatch,
                                                             reinterpret_cast<void**>(&definition)));
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserNodeDefinition(Doc(), nullptr, IID_IDispatch,
                                                             reinterpret_cast<void**>(&definition)));
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Note"), IID_IDispatch, nullptr));
  CComPtr<IDispatch> notADocument = Model(nullptr);
  EXPECT_EQ(E_FAIL, factory_->GetBrowserNodeDefinition(notADocument, Entry(L"Note"), IID_IDispatch,
                                                       reinterpret_cast<void**>(&definition)));
  // Always a client definition for an uncached entry, even one the application made.
  ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Origin"), IID_ClientBrowserNodeDefinitionObject,
                                                     reinterpret_cast<void**>(&definition)));
}

TEST_F(NodeDefinitionsTest, LateBoundByName) {
  using QzTest::ByName;
  CComVariant panes, definition, label, native, found;
  ASSERT_EQ(S_OK, ByName(Doc(), L"BrowserPanes", DISPATCH_PROPERTYGET, {}, &panes));
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"GetObjectNodeDefinition", DISPATCH_METHOD, {CComVariant(Doc())},
                         &definition));
  ASSERT_EQ(S_OK, ByName(definition.pdispVal, L"Label", DISPATCH_PROPERTYGET, {}, &label));
  EXPECT_EQ(CComVariant(L"Part1"), label);
  ASSERT_EQ(S_OK, ByName(definition.pdispVal, L"IsNative", DISPATCH_PROPERTYGET, {}, &native));
  EXPECT_EQ(CComVariant(true), native);
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"GetObjectNodeDefinitionEx", DISPATCH_METHOD, {CComVariant(Doc())},
                         &definition));
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"FindClientNodeDefinition", DISPATCH_METHOD,
                         {CComVariant(L"AddIn"), CComVariant(3)}, &found));
  ASSERT_EQ(VT_DISPATCH, found.vt);
  CComVariant id;
  ASSERT_EQ(S_OK, ByName(found.pdispVal, L"Id", DISPATCH_PROPERTYGET, {}, &id));
  EXPECT_EQ(CComVariant(3), id);
  ASSERT_EQ(S_OK, ByName(found.pdispVal, L"Label", DISPATCH_PROPERTYGET, {}, &label));
  EXPECT_EQ(CComVariant(L"Note"), label);
}

// The assembly factory's occurrence positions, as the sibling libraries reach them.
TEST_F(NodeDefinitionsTest, AssemblyFactoryPositions) {
  using QzTest::CallAtPosition;
  CComPtr<_IQzTalmarisDocumentSupport> document;
  ASSERT_EQ(S_OK, Doc()->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document)));
  CComPtr<_IQzAsmPvtFactory> factory;
  ASSERT_EQ(S_OK, document->GetAsmPvtFactory(&factory));
  const std::vector<ULONG> none;
  const std::vector<ULONG> unknown = {4711};
  FBxPathedObject occurrence;
  void* object = nullptr;
  EXPECT_EQ(E_INVALIDARG, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, const std::vector<ULONG>&, REFIID, void**>(
                              factory, 7, none, IID_IDispatch, &object)));
  EXPECT_EQ(E_FAIL, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, const std::vector<ULONG>&, REFIID, void**>(
                        factory, 7, unknown, IID_IDispatch, &object)));
  EXPECT_EQ(E_INVALIDARG, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, const std::vector<ULONG>&, FBxPathedObject&>(
                              factory, 22, none, occurrence)));
  EXPECT_EQ(E_INVALIDARG,
            (CallAtPosition<HRESULT, _IQzAsmPvtFactory, IUnknown*, void**>(factory, 25, nullptr, &object)));
  CComPtr<IDispatch> foreign = Model(Entry(L"Origin"));
  EXPECT_EQ(E_FAIL, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, IUnknown*, void**>(factory, 25, foreign, &object)))
      << "no occurrence of this document";
  for (int reserved : {3, 8, 21, 23, 24})
    EXPECT_EQ(E_NOTIMPL, (CallAtPosition<HRESULT, _IQzAsmPvtFactory>(factory, reserved))) << reserved;
}

}  // namespace
