// Client node resources of a document: the collection's members, keys and order, Add and Add from
// a resource map, Delete and the names it marks; a resource's eleven icon kinds, its image ids per
// theme and the parse of its name; the holding rules.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "brxentry.h"
#include "brxexternaladjustor.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "qzbrowserpanes.h"
#include "qzclientnoderesource.h"
#include "qzclientnoderesources.h"
#include "qzcontrol.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_peritems.h"
#include "qztest_pictures.h"
#include "rsedatabase.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using namespace QzResourcesTest;

// Model over Part1 with the client entries Note (with a child) and Leaf; Notes (API-made) over Top.
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [3, 8]},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "AddIn:3", "typeName": "T", "children": [5]},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "AddIn:1", "typeName": "T"},
    {"id": 5, "kind": "client", "name": "NoteChild", "identifier": "AddIn:5", "typeName": "T"},
    {"id": 8, "kind": "client", "name": "Leaf", "identifier": "AddIn:8", "typeName": "T"}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true}],
  "default": 0})json";

// The eleven kinds by their member names, in the interface's order.
const wchar_t* const kKinds[] = {L"Icon",
                                 L"InvisibleIcon",
                                 L"SuppressedIcon",
                                 L"DisabledIcon",
                                 L"InvisibleOpenIcon",
                                 L"SuppressedOpenIcon",
                                 L"DisabledOpenIcon",
                                 L"GroundedIcon",
                                 L"GroundedSuppressedIcon",
                                 L"GroundedInvisibleIcon",
                                 L"GroundedDisabledIcon"};

// The pointer is only borrowed: the pair of calls leaves the count where it was, and Release
// returns the count after its own decrement, which is therefore the count before this call. The
// holding tests compare such counts before and after a step instead of expecting fixed numbers.
ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// A null BSTR reads as an empty string, and the length comes from the BSTR's own prefix, so
// embedded null characters would survive the conversion.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Writes into the application-wide preferences, so the theme outlasts the test that set it; the
// fixture's TearDown puts 1, the light theme, back.
void SetTheme(uint32_t theme) { FWxPreferences::Store().GetColorSchemePreferences().appColorTheme = theme; }

// The colour an icon picture shows at its centre; CLR_INVALID for no picture.
COLORREF PicturePixel(IDispatch* picture) {
  // Querying a null pointer leaves the smart pointer empty, so Nothing and an object that is no
  // picture both end in CLR_INVALID.
  CComQIPtr<IPicture> ole(picture);
  if (!ole) return CLR_INVALID;
  OLE_HANDLE handle = 0;
  SHORT type = 0;
  // A bitmap picture is turned down too, so a test that gets a colour back has also shown that the
  // member handed out an icon.
  if (FAILED(ole->get_Handle(&handle)) || FAILED(ole->get_Type(&type)) || type != PICTYPE_ICON) return CLR_INVALID;
  // OLE_HANDLE is a 32-bit unsigned value; going through UINT_PTR widens it without sign extension
  // before it becomes a pointer-sized HICON.
  return IconPixel(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)));
}

// Each test starts with one document, index 0, that has kTree loaded, and with the panes and the
// resource collection of that document. Tests that need a second document call NewDocument again
// and reach it as index 1.
class NodeResourcesTest : public QzPerItemsTest::PerItemsFixture {
 protected:
  // An assertion that fails in here skips the test body but not TearDown, which has to cope with
  // members that were never filled.
  void SetUp() override {
    PerItemsFixture::SetUp();
    server_ = QzTest::TestApplication::Create();
    NewDocument(1);
    ASSERT_EQ(S_OK, Manager()->Load(kTree));
    ASSERT_EQ(S_OK, Doc()->get_BrowserPanes(&panes_));
    CComPtr<IDispatch> resources;
    ASSERT_EQ(S_OK, panes_->get_ClientNodeResources(&resources));
    ASSERT_EQ(S_OK, resources->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&resources_)));
  }
  // The collection and the panes go before the base class takes the documents down, and the server
  // goes last. Its count must then be zero, so a test that leaks a reference to the application
  // fails here.
  void TearDown() override {
    resources_.Release();
    panes_.Release();
    SetTheme(1);
    PerItemsFixture::TearDown();
    // The null check covers a set-up that ended before there was a server.
    if (server_) EXPECT_EQ(0u, server_->Release());
  }

  BRxDocManager* Manager(size_t i = 0) { return Scene(i)->GetBRxDocManager(); }
  // Names are unique within kTree, so the first match is the only one. The entry stays owned by
  // its manager, and an unknown name gives null.
  BRxEntry* Entry(const std::wstring& name, size_t i = 0) {
    for (BRxEntry* entry : Manager(i)->Entries())
      if (entry->Name() == name) return entry;
    return nullptr;
  }
  // Steps behind the COM interface to the implementing class, for members the interface does not
  // offer: the lookup by full name, the search for an adjustor's use, the active mark of a name
  // and the cache size. Callers use the pointer without releasing it.
  CQzClientNodeResources* Collection() {
    CQzClientNodeResources* collection = nullptr;
    EXPECT_EQ(S_OK, CQzBrowserPanes::FromUnknown(panes_)->GetClientNodeResources(&collection));
    return collection;
  }
  // For additions that must succeed. A failure is recorded but does not stop the test, and the
  // result is then empty, so tests of a refusal call the collection directly and check its result
  // code. Without an icon the resource starts with no picture.
  CComPtr<ClientNodeResource> Add(const wchar_t* clientId, LONG id, IDispatch* icon = nullptr) {
    CComPtr<ClientNodeResource> resource;
    EXPECT_EQ(S_OK, resources_->Add(CComBSTR(clientId), id, icon, &resource));
    return resource;
  }
  // An adjustor of any name bound to a database, made as the library makes them.
  static BRxExternalAdjustor* Adjustor(const std::wstring& name, RSeDatabase* database) {
    // This bypasses the collection's Add and its checks, so a test can have names Add would never
    // form, such as one without a colon, and can bind the adjustor to another document's database
    // or to none.
    BRxExternalAdjustor* made = BRxExternalAdjustor::CreateExternalAdjustor(
        name, {}, L"", BRxExternalAdjustor::s_strNoTooltip, BRxExternalAdjustor::s_strNoTooltip,
        BRxExternalAdjustor::s_strNoTooltip, 0, 0, 0);
    if (made) made->SetDocument(database);
    return made;
  }
  // Reads by index from 1 to the count, so the result shows the collection's own order as well as
  // its membership. An item that cannot be fetched appears as "?" and makes the comparison fail
  // without a null being used.
  std::vector<std::wstring> MemberNames() {
    std::vector<std::wstring> names;
    LONG count = 0;
    EXPECT_EQ(S_OK, resources_->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<ClientNodeResource> item;
      EXPECT_EQ(S_OK, resources_->get_Item(i, &item));
      names.push_back(item ? CQzClientNodeResource::FromUnknown(item)->ResourceName() : L"?");
    }
    return names;
  }
  // The client's resource map named clientId: light "Both" red, "LightOnly" yellow; dark "Both"
  // blue, "DarkOnly" green.
  void LoadMap(const wchar_t* clientId) {
    // A failed assertion returns from this helper only; the calling test goes on.
    CComPtr<ClientResourceMaps> maps;
    ASSERT_EQ(S_OK, server_->get_ClientResourceMaps(&maps));
    CComPtr<ClientResourceMap> map;
    ASSERT_EQ(S_OK, maps->Add(CComBSTR(clientId), 0, &map));
    // The two tables share one id and each has one of its own. With four different colours a test
    // can tell an image found in the asked-for theme from one taken from the other theme.
    ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Both", AsValue(Picture(kRed))}, {L"LightOnly", AsValue(Picture(kYellow))}}),
                                    CComBSTR(L"LightTheme"), CComVariant()));
    ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Both", AsValue(Picture(kBlue))}, {L"DarkOnly", AsValue(Picture(kGreen))}}),
                                    CComBSTR(L"DarkTheme"), CComVariant()));
  }

  // Holds one reference by a plain pointer, which TearDown gives back by hand in order to check
  // the final count.
  TalmarisServerObject* server_ = nullptr;
  CComPtr<BrowserPanes> panes_;
  CComPtr<ClientNodeResources> resources_;
};

// Members are added as 7, -1 and Beta 1 but come back sorted by full name: "AddIn:-1" precedes
// "AddIn:7" because '-' sorts before '7', and the number's value plays no part.
TEST_F(NodeResourcesTest, KeysMembersInNameOrderAndItemOutsideTheRangeRefused) {
  CComPtr<ClientNodeResource> seven = Add(L"AddIn", 7);
  ASSERT_TRUE(seven);
  EXPECT_EQ(L"AddIn:7", CQzClientNodeResource::FromUnknown(seven)->ResourceName());
  EXPECT_NE(nullptr, BRxExternalAdjustor::FromName(L"AddIn:7"));
  CComPtr<ClientNodeResource> negative = Add(L"AddIn", -1);
  EXPECT_EQ(L"AddIn:-1", CQzClientNodeResource::FromUnknown(negative)->ResourceName());
  Add(L"Beta", 1);
  CComPtr<ClientNodeResource> again;
  // The same smart pointer serves all the refused calls below. That works because a refused call
  // leaves it empty; ATL asserts in debug builds when the address of a filled one is taken.
  EXPECT_EQ(E_INVALIDARG, resources_->Add(CComBSTR(L"AddIn"), 7, nullptr, &again)) << "the pair exists here";
  CComPtr<ClientNodeResource> byId;
  ASSERT_EQ(S_OK, resources_->get_ItemById(CComBSTR(L"AddIn"), 7, &byId));
  EXPECT_EQ(seven.p, byId.p) << "one object while held";
  // An unknown pair is a failed lookup, E_FAIL, while a null client id is a bad argument,
  // E_INVALIDARG.
  EXPECT_EQ(E_FAIL, resources_->get_ItemById(CComBSTR(L"AddIn"), 8, &again));
  EXPECT_EQ(E_INVALIDARG, resources_->get_ItemById(nullptr, 7, &again));
  EXPECT_EQ(E_INVALIDARG, resources_->Add(nullptr, 7, nullptr, &again));
  // Names of the definitions' own adjustors and adjustors of no document are no members.
  Adjustor(L"AddIn:3****Tooltip", Scene()->GetRSeDb());
  Adjustor(L"Loose:1", nullptr);
  EXPECT_EQ((std::vector<std::wstring>{L"AddIn:-1", L"AddIn:7", L"Beta:1"}), MemberNames());
  // With three members the valid indices are 1 to 3, so these are the one below, the one above and
  // a negative one.
  for (LONG index : {0L, 4L, -1L}) {
    CComPtr<ClientNodeResource> none;
    EXPECT_EQ(E_INVALIDARG, resources_->get_Item(index, &none)) << index;
  }
  // For Each walks the members in the same order.
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, resources_->get__NewEnum(&unknown));
  CComQIPtr<IEnumVARIANT> items(unknown);
  std::vector<std::wstring> walked;
  CComVariant v;
  while (items && items->Next(1, &v, nullptr) == S_OK) {
    walked.push_back(CQzClientNodeResource::FromUnknown(v.pdispVal)->ResourceName());
    // Next writes over the variant without releasing what it holds, so each item has to be cleared
    // before the following call.
    v.Clear();
  }
  EXPECT_EQ(MemberNames(), walked);
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, resources_->get_Type(&type));
  EXPECT_EQ(0x0300D400, type);
  EXPECT_EQ(S_OK, seven->get_Type(&type));
  EXPECT_EQ(0x0300D300, type);
  CComPtr<Document> parent;
  ASSERT_EQ(S_OK, seven->get_Parent(&parent));
  // COM promises a stable pointer only for IUnknown, so two interface pointers are shown to be one
  // object by asking both for it.
  CComPtr<IUnknown> a, b;
  parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  Doc()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a.p, b.p);
  CComPtr<IDispatch> application;
  EXPECT_EQ(S_OK, seven->get_Application(&application));
  EXPECT_TRUE(application);
  EXPECT_EQ(E_INVALIDARG, seven->get_Application(nullptr));
}

// The client id is the text before the first colon and must not be empty. The resource id is the
// number at the start of the text after that colon, and that text must not be empty either. In
// "A:B:3" the text is "B:3", which starts with no digit and gives 0 with S_OK. In "AddIn: -12x"
// the blank is skipped and reading stops at the x, giving -12.
TEST_F(NodeResourcesTest, ClientIdAndResourceIdParseTheName) {
  struct {
    const wchar_t* name;
    HRESULT clientHr;
    const wchar_t* client;
    HRESULT idHr;
    LONG id;
  } rows[] = {
      {L"AddIn:7", S_OK, L"AddIn", S_OK, 7},      {L"A:B:3", S_OK, L"A", S_OK, 0},
      {L":7", E_FAIL, L"", S_OK, 7},              {L"AddIn:", S_OK, L"AddIn", E_FAIL, 0},
      {L"NoColon", E_FAIL, L"", E_FAIL, 0},       {L"AddIn: -12x", S_OK, L"AddIn", S_OK, -12},
      // Beyond a 32-bit long: its nearest end, as on Windows.
      {L"AddIn:99999999999", S_OK, L"AddIn", S_OK, 2147483647},
      {L"AddIn:-99999999999", S_OK, L"AddIn", S_OK, -2147483647 - 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::wstring(r.name));
    // The adjustor has to exist first, as the lookup by full name refuses a name that has none.
    Adjustor(r.name, Scene()->GetRSeDb());
    CComPtr<ClientNodeResource> resource;
    ASSERT_EQ(S_OK, Collection()->QueryNodeResource(r.name, IID_ClientNodeResource, reinterpret_cast<void**>(&resource)));
    CComBSTR client;
    EXPECT_EQ(r.clientHr, resource->get_ClientId(&client));
    // The expected text and number count only in rows that succeed; in failing rows they are
    // fillers.
    if (SUCCEEDED(r.clientHr)) EXPECT_EQ(std::wstring(r.client), Text(client));
    // No row expects 99, so a call that reports success without writing the number is caught.
    LONG id = 99;
    EXPECT_EQ(r.idHr, resource->get_ResourceId(&id));
    if (SUCCEEDED(r.idHr)) EXPECT_EQ(r.id, id);
  }
  CComPtr<ClientNodeResource> resource = Add(L"AddIn", 9);
  // The two members differ on a null out pointer: ClientId answers E_FAIL and ResourceId
  // E_INVALIDARG. The name itself parses well, so the null alone causes both results.
  EXPECT_EQ(E_FAIL, resource->get_ClientId(nullptr)) << "a null out for ClientId";
  EXPECT_EQ(E_INVALIDARG, resource->get_ResourceId(nullptr));
  CComPtr<ClientNodeResource> nobody;
  EXPECT_EQ(E_INVALIDARG, Collection()->QueryNodeResource(L"Nobody:1", IID_ClientNodeResource,
                                                          reinterpret_cast<void**>(&nobody)))
      << "no adjustor of the name";
}

TEST_F(NodeResourcesTest, EveryKindTakesAPictureForTheCurrentThemeAndLeavesItsId) {
  CComPtr<ClientNodeResource> resource = Add(L"AddIn", 1);
  // Going through IDispatch lets one loop reach all eleven kinds by composing their member names.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, resource->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  const COLORREF colours[] = {kRed, kBlue, kGreen, kYellow, kGray};
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const std::wstring kind = kKinds[i];
    SCOPED_TRACE(kind);
    CComVariant picture;
    ASSERT_EQ(S_OK, QzTest::ByName(dispatch, kind.c_str(), DISPATCH_PROPERTYGET, {}, &picture));
    // Both forms count as Nothing: an empty variant, or a dispatch variant holding null.
    EXPECT_TRUE(picture.vt == VT_EMPTY || (picture.vt == VT_DISPATCH && !picture.pdispVal)) << "never set: Nothing";
    // Five colours go round eleven kinds, so kinds 0, 5 and 10 are all red, but a kind never has
    // the colour of the one before it. A picture read from the neighbouring kind would show.
    const COLORREF colour = colours[i % std::size(colours)];
    CComPtr<IPictureDisp> given = Picture(colour);
    // Assigning an object is a put by reference in late-bound calls, the form a script's Set
    // statement uses.
    ASSERT_EQ(S_OK, QzTest::ByName(dispatch, kind.c_str(), DISPATCH_PROPERTYPUTREF, {AsValue(given)}));
    picture.Clear();
    ASSERT_EQ(S_OK, QzTest::ByName(dispatch, kind.c_str(), DISPATCH_PROPERTYGET, {}, &picture));
    ASSERT_EQ(VT_DISPATCH, picture.vt);
    EXPECT_EQ(colour, PicturePixel(picture.pdispVal)) << "the same pixels back";
    CComVariant id;
    // The id's member name is the kind's name with ImageId appended, for example
    // GroundedIconImageId.
    ASSERT_EQ(S_OK, QzTest::ByName(dispatch, (kind + L"ImageId").c_str(), DISPATCH_PROPERTYGET, {}, &id));
    EXPECT_EQ(L"", Text(id.bstrVal)) << "a picture leaves the id";
  }
  const BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(L"AddIn:1");
  // The loop index is cast to the kind, so kKinds must keep the order of BRxIconKind. Each kind
  // now has an image of its own in the adjustor behind the resource.
  for (size_t i = 0; i < std::size(kKinds); ++i)
    EXPECT_NE(kBRxNoImage, adjustor->GetImageIndex(static_cast<BRxIconKind>(i))) << kKinds[i];
  EXPECT_EQ(E_INVALIDARG, resource->put_Icon(nullptr));
  EXPECT_EQ(E_INVALIDARG, resource->get_Icon(nullptr));
}

TEST_F(NodeResourcesTest, ImageIdsTakeTheCurrentThemesImageAndTheOtherWhereTheMapHasIt) {
  LoadMap(L"AddIn");
  // When the current theme's lookup succeeds, the other theme's image is taken as well if the map
  // has one, so "Both" ends red and blue under either theme. "DarkOnly" fails under the light
  // theme because the light lookup has no fallback, whereas "LightOnly" succeeds under both.
  struct {
    uint32_t theme;  // 0 dark
    const wchar_t* id;
    HRESULT hr;
    COLORREF light, dark;  // the kind's images afterwards
  } rows[] = {
      {1, L"Both", S_OK, kRed, kBlue},
      {0, L"Both", S_OK, kRed, kBlue},
      {1, L"DarkOnly", E_FAIL, 0, 0},
      {0, L"DarkOnly", S_OK, kGreen, kGreen},  // a kind's first image serves both themes
      {0, L"LightOnly", S_OK, kYellow, kYellow},
      {1, L"LightOnly", S_OK, kYellow, kYellow},  // the dark lookup falls back to the light image
      {1, L"Missing", E_FAIL, 0, 0},
  };
  // Every row gets a new resource, AddIn:10 onwards. What a kind's first image does can only be
  // seen on a kind that has none yet.
  LONG next = 10;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::wstring(r.id) + (r.theme ? L" light" : L" dark"));
    CComPtr<ClientNodeResource> resource = Add(L"AddIn", next++);
    // The theme must be set before the put, which reads it at that moment.
    SetTheme(r.theme);
    EXPECT_EQ(r.hr, resource->put_InvisibleIconImageId(CComBSTR(r.id)));
    const BRxExternalAdjustor* adjustor =
        BRxExternalAdjustor::FromName(CQzClientNodeResource::FromUnknown(resource)->ResourceName());
    CComBSTR stored;
    EXPECT_EQ(S_OK, resource->get_InvisibleIconImageId(&stored));
    // A failed put stores neither the id nor an image, so a client never reads back an id whose
    // image was not found.
    EXPECT_EQ(SUCCEEDED(r.hr) ? std::wstring(r.id) : std::wstring(), Text(stored));
    const ULONG index = adjustor->GetImageIndex(BRxIconKind::Invisible);
    if (FAILED(r.hr)) {
      EXPECT_EQ(kBRxNoImage, index) << "nothing changed";
      continue;
    }
    // The second argument picks the theme: true for light, false for dark.
    EXPECT_EQ(r.light, GlobalPixel(index, true));
    EXPECT_EQ(r.dark, GlobalPixel(index, false));
  }
  // Over an image there already: a dark-only id under the dark theme leaves the light image.
  SetTheme(0);
  // The temporary variant lives until the whole call ends, which keeps the picture alive while Add
  // uses its plain pointer. As the kind's first image, the grey one serves both themes until the
  // put below replaces the dark side.
  CComPtr<ClientNodeResource> resource = Add(L"AddIn", 30, AsValue(Picture(kGray)).pdispVal);
  const BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(L"AddIn:30");
  ASSERT_EQ(S_OK, resource->put_IconImageId(CComBSTR(L"DarkOnly")));
  const ULONG index = adjustor->GetIconIndex();
  EXPECT_EQ(kGreen, GlobalPixel(index, false));
  EXPECT_EQ(kGray, GlobalPixel(index, true)) << "the light image left as it was";
  // An empty id stores the empty id and changes no image.
  ASSERT_EQ(S_OK, resource->put_IconImageId(CComBSTR(L"")));
  CComBSTR stored;
  EXPECT_EQ(S_OK, resource->get_IconImageId(&stored));
  EXPECT_EQ(0u, stored.Length());
  EXPECT_EQ(kGreen, GlobalPixel(adjustor->GetIconIndex(), false));
  // Null and empty differ: an empty id is stored, a null one is refused.
  EXPECT_EQ(E_INVALIDARG, resource->put_IconImageId(nullptr));
  // No map of the client id.
  CComPtr<ClientNodeResource> orphan = Add(L"NoMap", 1);
  EXPECT_EQ(E_FAIL, orphan->put_IconImageId(CComBSTR(L"Both")));
  // The getter overwrites the BSTR without freeing it, so the old value is emptied first.
  stored.Empty();
  EXPECT_EQ(S_OK, orphan->get_IconImageId(&stored));
  EXPECT_EQ(0u, stored.Length());
}

TEST_F(NodeResourcesTest, AddFromResourceMap) {
  CComPtr<ClientNodeResource> none;
  // The map and its image are looked up before the adjustor is made, so a failure leaves no
  // half-made resource behind under the name.
  EXPECT_EQ(E_FAIL, resources_->AddFromResourceMap(CComBSTR(L"AddIn"), 1, CComBSTR(L"Both"), &none)) << "no map";
  EXPECT_EQ(nullptr, BRxExternalAdjustor::FromName(L"AddIn:1")) << "nothing made";
  LoadMap(L"AddIn");
  EXPECT_EQ(E_FAIL, resources_->AddFromResourceMap(CComBSTR(L"AddIn"), 1, CComBSTR(L"Missing"), &none));
  SetTheme(0);
  CComPtr<ClientNodeResource> light;
  // The dark lookup falls back to the light table, and since this is the kind's first image it
  // serves both themes.
  ASSERT_EQ(S_OK, resources_->AddFromResourceMap(CComBSTR(L"AddIn"), 2, CComBSTR(L"LightOnly"), &light));
  const BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(L"AddIn:2");
  ASSERT_NE(nullptr, adjustor);
  EXPECT_EQ(kYellow, GlobalPixel(adjustor->GetIconIndex(), false)) << "the light image for the dark theme";
  EXPECT_EQ(kYellow, GlobalPixel(adjustor->GetIconIndex(), true));
  CComBSTR id;
  EXPECT_EQ(S_OK, light->get_IconImageId(&id));
  EXPECT_EQ(L"LightOnly", Text(id));
  CComPtr<ClientNodeResource> both;
  // Still under the dark theme: the blue image is the current one, and the red one comes along for
  // the light theme.
  ASSERT_EQ(S_OK, resources_->AddFromResourceMap(CComBSTR(L"AddIn"), 3, CComBSTR(L"Both"), &both));
  adjustor = BRxExternalAdjustor::FromName(L"AddIn:3");
  EXPECT_EQ(kBlue, GlobalPixel(adjustor->GetIconIndex(), false));
  EXPECT_EQ(kRed, GlobalPixel(adjustor->GetIconIndex(), true)) << "the other theme's image kept";
  // AddIn:3 exists by now, so the pair is refused. The call after it uses the unused id 4, so
  // there the null out pointer is the reason.
  EXPECT_EQ(E_INVALIDARG, resources_->AddFromResourceMap(CComBSTR(L"AddIn"), 3, CComBSTR(L"Both"), &none));
  EXPECT_EQ(E_INVALIDARG, resources_->AddFromResourceMap(CComBSTR(L"AddIn"), 4, CComBSTR(L"Both"), nullptr));
}

// A deleted resource object stays usable as a COM object but answers E_FAIL for its picture,
// client id and resource id. Its image id members do not look at the deleted mark.
TEST_F(NodeResourcesTest, DeleteMarksTheNameAndAnAddMakesItActiveAgain) {
  CComPtr<ClientNodeResource> resource = Add(L"AddIn", 7);
  ASSERT_EQ(S_OK, resource->Delete());
  CComPtr<IDispatch> picture;
  EXPECT_EQ(E_FAIL, resource->get_Icon(&picture));
  EXPECT_EQ(E_FAIL, resource->put_Icon(AsValue(Picture(kRed)).pdispVal));
  CComBSTR text;
  EXPECT_EQ(E_FAIL, resource->get_ClientId(&text));
  LONG id = 0;
  EXPECT_EQ(E_FAIL, resource->get_ResourceId(&id));
  // An empty id needs no map, so nothing but the deleted mark could make this call fail.
  EXPECT_EQ(S_OK, resource->put_DisabledIconImageId(CComBSTR(L"")));
  EXPECT_EQ(S_OK, resource->get_DisabledIconImageId(&text)) << "image ids keep working";
  LONG count = 0;
  EXPECT_EQ(S_OK, resources_->get_Count(&count));
  EXPECT_EQ(0, count);
  CComPtr<ClientNodeResource> found;
  EXPECT_EQ(E_FAIL, resources_->get_ItemById(CComBSTR(L"AddIn"), 7, &found));
  // The adjustor is still found by its name after Delete; it has merely lost its database, which
  // is one reason the collection no longer lists it.
  EXPECT_EQ(nullptr, BRxExternalAdjustor::FromName(L"AddIn:7")->GetDocument()) << "unbound";
  EXPECT_EQ(S_OK, resource->Delete()) << "a second Delete runs again";
  // A new Add while the old object is held gives that object back, no longer deleted.
  CComPtr<ClientNodeResource> again = Add(L"AddIn", 7);
  // The held object is still cached under its name, so Add hands out the same one and clears its
  // deleted mark instead of making a second object for one name.
  EXPECT_EQ(resource.p, again.p);
  EXPECT_EQ(S_OK, again->get_ResourceId(&id));
  EXPECT_EQ(7, id);
  EXPECT_EQ(S_OK, resources_->get_Count(&count));
  EXPECT_EQ(1, count);
}

// Delete refuses an adjustor bound elsewhere that an entry of this document carries; one bound
// here goes though entries carry it, and its pair cannot be added again while they do.
TEST_F(NodeResourcesTest, DeleteAndAddWithEntriesCarryingTheAdjustor) {
  NewDocument(1);
  ASSERT_EQ(S_OK, Manager(1)->Load(kTree));
  // Bound to the second document but carried by Leaf of the first. Being carried is enough to make
  // it a member of the first document's collection.
  Adjustor(L"Other:1", Scene(1)->GetRSeDb());
  Entry(L"Leaf")->AddExternalAdjustor(std::wstring(L"Other:1"));
  CComPtr<ClientNodeResource> elsewhere;
  ASSERT_EQ(S_OK, resources_->get_ItemById(CComBSTR(L"Other"), 1, &elsewhere)) << "carried by an entry of ours";
  EXPECT_EQ(E_FAIL, elsewhere->Delete());
  // A refused Delete must not mark the object, or its members would start to fail while the
  // adjustor is still in use.
  EXPECT_FALSE(CQzClientNodeResource::FromUnknown(elsewhere)->IsDeleted());

  CComPtr<ClientNodeResource> here = Add(L"AddIn", 7);
  // From here an entry carries the adjustor through its icon slot, where the first half of the
  // test used the entry's list of external adjustors.
  Entry(L"NoteChild")->SetAdjustor(BRxEntry::Slot::Icon, L"AddIn:7");
  EXPECT_EQ(S_OK, here->Delete()) << "bound here: no search of the entries";
  CComPtr<ClientNodeResource> again;
  // Delete took the name out of the collection, yet the pair is not free: Add also looks at what
  // the entries carry.
  EXPECT_EQ(E_INVALIDARG, resources_->Add(CComBSTR(L"AddIn"), 7, nullptr, &again)) << "an entry still carries it";
  // An empty name clears the slot, after which nothing carries the adjustor and Add takes the pair
  // again.
  Entry(L"NoteChild")->SetAdjustor(BRxEntry::Slot::Icon, L"");
  EXPECT_EQ(S_OK, resources_->Add(CComBSTR(L"AddIn"), 7, nullptr, &again));
  EXPECT_EQ(here.p, again.p);
}

TEST_F(NodeResourcesTest, MembershipRows) {
  NewDocument(1);
  ASSERT_EQ(S_OK, Manager(1)->Load(kTree));
  RSeDatabase* ours = Scene()->GetRSeDb();
  RSeDatabase* theirs = Scene(1)->GetRSeDb();
  // Bound here; bound elsewhere but carried by our entry; bound elsewhere and carried only by an
  // entry of the other database shown in our tree; internal; bound elsewhere and not carried.
  Adjustor(L"A:1", ours);
  Adjustor(L"B:1", theirs);
  // A name in the state icon slot counts as carrying, just as one in the adjustor list does.
  Entry(L"Note")->SetAdjustor(BRxEntry::Slot::StateIcon, L"B:1");
  Adjustor(L"C:1", theirs);
  BRxEntry* foreign = Entry(L"Leaf", 1);
  foreign->AddExternalAdjustor(std::wstring(L"C:1"));
  // Puts the second document's Leaf under our Top, so a walk of our tree meets an entry that is
  // not ours.
  ASSERT_TRUE(Entry(L"Top")->AddChild(foreign, nullptr, true));
  Adjustor(L"D:1****", ours);
  Adjustor(L"E:1", theirs);
  // Only A:1, by its binding, and B:1, by our own entry, are members. C:1 is seen in the tree but
  // on a foreign entry, D:1 is bound here but internal, and E:1 is neither bound here nor carried.
  EXPECT_EQ((std::vector<std::wstring>{L"A:1", L"B:1"}), MemberNames());
  bool belongs = false, carried = false;
  // The two answers are separate: carried tells that some entry in the walked tree has the
  // adjustor, belongs whether that makes it this document's.
  ASSERT_EQ(S_OK, Collection()->FindAdjustorUse(BRxExternalAdjustor::FromName(L"C:1"), &belongs, &carried));
  EXPECT_FALSE(belongs);
  EXPECT_TRUE(carried) << "seen on the other database's entry";
  // Inactive names are no members.
  Collection()->SetResourceNameActive(L"A:1", false);
  EXPECT_EQ((std::vector<std::wstring>{L"B:1"}), MemberNames());
  // A lightweight-resolved document does not search the entries it has not loaded.
  Scene()->SetLWResolvedState(true);
  // Note is the only carrier of B:1, so with Note unloaded and skipped the search finds no carrier
  // and the list is empty. Loading it again brings B:1 back.
  Entry(L"Note")->SetLoaded(false);
  EXPECT_EQ((std::vector<std::wstring>{}), MemberNames());
  Entry(L"Note")->SetLoaded(true);
  EXPECT_EQ((std::vector<std::wstring>{L"B:1"}), MemberNames());
  // The entry belongs to the second document, so it leaves our tree before the documents are taken
  // down.
  ASSERT_TRUE(Entry(L"Top")->RemoveChild(foreign));
}

// A client holding a resource holds the collection, which holds the panes; the last holder of a
// resource takes it out of the cache.
TEST_F(NodeResourcesTest, HoldingRules) {
  // Baselines taken before any resource exists; the expectations below are relative to them.
  const ULONG panes = Refs(panes_);
  const ULONG collection = Refs(resources_);
  CQzClientNodeResources* cache = Collection();
  {
    CComPtr<ClientNodeResource> resource = Add(L"AddIn", 1);
    EXPECT_EQ(1u, cache->CachedResources());
    EXPECT_EQ(collection + 1, Refs(resources_)) << "the resource holds its collection once";
    CComPtr<ClientNodeResource> second;
    // The lookup returns the cached object, so the object gains a reference but the collection
    // does not.
    ASSERT_EQ(S_OK, resources_->get_ItemById(CComBSTR(L"AddIn"), 1, &second));
    EXPECT_EQ(collection + 1, Refs(resources_));
  }
  EXPECT_EQ(0u, cache->CachedResources());
  EXPECT_EQ(collection, Refs(resources_));
  EXPECT_EQ(panes, Refs(panes_));
  // Only a resource held: the panes and the document stay.
  CComPtr<ClientNodeResource> kept = Add(L"AddIn", 2);
  resources_.Release();
  panes_.Release();
  ReleaseDocuments();
  CComPtr<Document> parent;
  EXPECT_EQ(S_OK, kept->get_Parent(&parent));
  LONG count = 0;
  CComPtr<IDispatch> owner;
  CComPtr<ClientNodeResources> back;
  // Reuses the fixture's member, so TearDown releases the panes fetched here.
  ASSERT_EQ(S_OK, parent->get_BrowserPanes(&panes_));
  ASSERT_EQ(S_OK, panes_->get_ClientNodeResources(&owner));
  ASSERT_EQ(S_OK, owner->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&back)));
  EXPECT_EQ(S_OK, back->get_Count(&count));
  // AddIn:1 still counts although its object went with the inner block: membership follows the
  // adjustor, not the COM object that stood for it.
  EXPECT_EQ(2, count);
}

TEST_F(NodeResourcesTest, ReachedLateBoundByName) {
  CComPtr<IDispatch> resources;
  ASSERT_EQ(S_OK, resources_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&resources)));
  CComVariant added;
  // The null dispatch value stands for Nothing in the icon argument, the late-bound form of adding
  // without a picture.
  ASSERT_EQ(S_OK, QzTest::ByName(resources, L"Add", DISPATCH_METHOD,
                                 {CComVariant(L"AddIn"), CComVariant(5L), CComVariant(static_cast<IDispatch*>(nullptr))},
                                 &added));
  ASSERT_EQ(VT_DISPATCH, added.vt);
  CComVariant found;
  ASSERT_EQ(S_OK, QzTest::ByName(resources, L"ItemById", DISPATCH_PROPERTYGET, {CComVariant(L"AddIn"), CComVariant(5L)},
                                 &found));
  // Both routes give the cached object, so even the plain IDispatch pointers are equal.
  EXPECT_EQ(added.pdispVal, found.pdispVal);
  CComVariant id;
  ASSERT_EQ(S_OK, QzTest::ByName(added.pdispVal, L"ResourceId", DISPATCH_PROPERTYGET, {}, &id));
  EXPECT_EQ(5, id.lVal);
  CComVariant count;
  ASSERT_EQ(S_OK, QzTest::ByName(resources, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  EXPECT_EQ(1, count.lVal);
}

}  // namespace
