// Client resource maps: the collection by exact name, its order, Delete and the reference rule;
// loading images per theme into a map and the browser's global images; the theme lookup.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "brxglobalmanager.h"
#include "qzclientresourcemaps.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_pictures.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::TestApplication;

using namespace QzResourcesTest;

// Every test gets a new application object and that object's map collection.
class ResourceMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TestApplication::Create();
    ASSERT_EQ(S_OK, server_->get_ClientResourceMaps(&maps_));
  }
  // The collection holds its application, so it has to go first; only then can the server's count
  // reach zero. A map still held by a test would show up here as well.
  void TearDown() override {
    maps_.Release();
    EXPECT_EQ(0u, server_->Release());
  }
  // An existing name yields the map already listed, with its first number, so tests that need
  // separate maps must use separate names.
  CComPtr<ClientResourceMap> Add(const wchar_t* name, LONG number = 0) {
    CComPtr<ClientResourceMap> map;
    EXPECT_EQ(S_OK, maps_->Add(CComBSTR(name), number, &map));
    return map;
  }
  // The colour of a map's image of an id for a theme; CLR_INVALID for a result without bitmap.
  HRESULT ThemeColour(ClientResourceMap* map, const wchar_t* id, const wchar_t* theme, COLORREF* colour) {
    // The result code and the bitmap are independent: an id can be listed without an image, giving
    // S_OK and no bitmap. Callers therefore check both the code and the colour.
    HBITMAP bitmap = nullptr;
    const HRESULT hr = CQzClientResourceMap::FromUnknown(map)->GetThemeIcon(CComBSTR(id), theme, &bitmap);
    *colour = bitmap ? PixelOf(bitmap) : CLR_INVALID;
    // The lookup hands the bitmap over to its caller, so it is freed here once the pixel has been
    // read.
    if (bitmap) DeleteObject(bitmap);
    return hr;
  }

  // One reference held by a plain pointer, so that TearDown can check the count its release
  // returns.
  TalmarisServerObject* server_ = nullptr;
  CComPtr<ClientResourceMaps> maps_;
};

TEST_F(ResourceMapsTest, ExactNamesOneOrderAndDeleteLeavesTheOldObjectAnswering) {
  CComPtr<ClientResourceMap> first = Add(L"AddIn", 5);
  CComPtr<ClientResourceMap> again = Add(L"AddIn", 9);
  EXPECT_EQ(first.p, again.p) << "an existing name gives its map";
  LONG number = 0;
  EXPECT_EQ(S_OK, again->get_CreationNumber(&number));
  EXPECT_EQ(5, number) << "the first number stays";
  Add(L"Other", 1);
  Add(L"Third", 2);
  // Names match exactly: another letter case or a trailing blank makes a different name, and an
  // unknown name is a failed lookup, not a bad argument.
  struct {
    const wchar_t* name;
    HRESULT hr;
  } lookups[] = {{L"AddIn", S_OK}, {L"addin", E_FAIL}, {L"Missing", E_FAIL}, {L"AddIn ", E_FAIL}};
  for (const auto& l : lookups) {
    CComPtr<ClientResourceMap> found;
    EXPECT_EQ(l.hr, maps_->get_ItemByName(CComBSTR(l.name), 0, &found)) << CComBSTR(l.name).m_str;
    if (SUCCEEDED(l.hr)) EXPECT_EQ(first.p, found.p);
  }
  CComPtr<ClientResourceMap> none;
  EXPECT_EQ(E_INVALIDARG, maps_->get_ItemByName(nullptr, 0, &none));
  EXPECT_EQ(E_INVALIDARG, maps_->Add(nullptr, 0, &none));
  EXPECT_EQ(E_INVALIDARG, maps_->get_ItemByName(CComBSTR(L"AddIn"), 0, nullptr));
  LONG count = 0;
  ASSERT_EQ(S_OK, maps_->get_Count(&count));
  ASSERT_EQ(3, count);
  // Indices run from 1 to the count, here 3, so 0 and 4 are the nearest ones outside.
  EXPECT_EQ(E_FAIL, maps_->get_Item(0, &none));
  EXPECT_EQ(E_FAIL, maps_->get_Item(count + 1, &none));
  std::vector<IUnknown*> byIndex, byEnum;
  // Keeps the items referenced while their plain pointers are compared. A freed map's address
  // could be used again and make two different objects look alike.
  std::vector<CComPtr<ClientResourceMap>> keep;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ClientResourceMap> item;
    ASSERT_EQ(S_OK, maps_->get_Item(i, &item));
    keep.push_back(item);
    byIndex.push_back(item.p);
  }
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, maps_->get__NewEnum(&unknown));
  CComQIPtr<IEnumVARIANT> items(unknown);
  ASSERT_TRUE(items);
  CComVariant v;
  while (items->Next(1, &v, nullptr) == S_OK) {
    CComPtr<ClientResourceMap> item;
    // The enumerator yields IDispatch pointers, so each is turned into the interface get_Item
    // returns before the pointers are compared.
    ASSERT_EQ(S_OK, v.pdispVal->QueryInterface(IID_ClientResourceMap, reinterpret_cast<void**>(&item)));
    byEnum.push_back(item.p);
    // The next call to Next overwrites the variant without releasing it, so the reference has to
    // be dropped here.
    v.Clear();
  }
  EXPECT_EQ(byIndex, byEnum) << "Item and For Each walk one order";
  // Delete: the collection forgets the map; the object still answers; Add makes a new one.
  EXPECT_EQ(S_OK, first->Delete());
  EXPECT_EQ(S_OK, first->Delete()) << "a map no longer listed changes nothing";
  ASSERT_EQ(S_OK, maps_->get_Count(&count));
  EXPECT_EQ(2, count);
  CComBSTR name;
  EXPECT_EQ(S_OK, first->get_Name(&name));
  EXPECT_EQ(std::wstring(L"AddIn"), std::wstring(name));
  CComPtr<ClientResourceMap> fresh = Add(L"AddIn", 7);
  // The first map is still held, so its address cannot be used again and the inequality proves a
  // new object.
  EXPECT_NE(first.p, fresh.p);
  EXPECT_EQ(S_OK, fresh->get_CreationNumber(&number));
  EXPECT_EQ(7, number);
  // Both maps are named AddIn, and only the new one is listed. Delete takes out the object it is
  // called on, not whatever has its name, so the count stays at 3: Other, Third and the new map.
  EXPECT_EQ(S_OK, first->Delete()) << "the old object leaves the new map listed";
  ASSERT_EQ(S_OK, maps_->get_Count(&count));
  EXPECT_EQ(3, count);
}

TEST_F(ResourceMapsTest, MembersTextTypesAndParent) {
  CComPtr<ClientResourceMap> map = Add(L"AddIn");
  CComBSTR text;
  EXPECT_EQ(S_OK, map->get_Description(&text));
  EXPECT_EQ(0u, text.Length());
  EXPECT_EQ(S_OK, map->put_Description(CComBSTR(L"Gears")));
  // The null is refused without touching the stored text; the read that follows still gives
  // "Gears".
  EXPECT_EQ(E_INVALIDARG, map->put_Description(nullptr));
  text.Empty();
  EXPECT_EQ(S_OK, map->get_Description(&text));
  EXPECT_EQ(std::wstring(L"Gears"), std::wstring(text));
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, map->get_Type(&type));
  EXPECT_EQ(0x03021300, type);
  EXPECT_EQ(S_OK, maps_->get_Type(&type));
  EXPECT_EQ(0x03021200, type);
  CComPtr<Application> parent;
  EXPECT_EQ(S_OK, map->get_Parent(&parent));
  // Only IUnknown pointers are comparable between interfaces of one object, so both sides are
  // asked for it.
  CComPtr<IUnknown> a, b;
  parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  server_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a.p, b.p);
  CComPtr<IDispatch> application;
  EXPECT_EQ(S_OK, maps_->get_Application(&application));
  EXPECT_TRUE(application);
  EXPECT_EQ(E_INVALIDARG, map->get_Name(nullptr));
  EXPECT_EQ(E_INVALIDARG, map->get_CreationNumber(nullptr));
  EXPECT_EQ(E_INVALIDARG, map->LoadImages(nullptr, CComBSTR(L"LightTheme"), CComVariant()));
  CComPtr<IUnknown> other;
  // A map must not pass for its own collection.
  EXPECT_EQ(E_NOINTERFACE, map->QueryInterface(IID_ClientResourceMaps, reinterpret_cast<void**>(&other)));
}

// The owner rule: a map held by a client holds its collection, the collection its Application.
TEST(ResourceMapsHolding, AClientHoldingOnlyAMapKeepsTheApplicationAlive) {
  // Taken as a baseline because the counter covers the whole process; only the return to this
  // value matters. The test does without the fixture since it releases the server itself midway.
  const int64_t before = QzControl::Live("api.objects");
  TalmarisServerObject* server = TestApplication::Create();
  CComPtr<ClientResourceMap> map;
  {
    // The block drops the collection's own pointer, so afterwards the map is the only thing a
    // client holds.
    CComPtr<ClientResourceMaps> maps;
    ASSERT_EQ(S_OK, server->get_ClientResourceMaps(&maps));
    ASSERT_EQ(S_OK, maps->Add(CComBSTR(L"AddIn"), 1, &map));
  }
  EXPECT_NE(0u, server->Release()) << "the map keeps the Application";
  CComBSTR name;
  EXPECT_EQ(S_OK, map->get_Name(&name));
  // The last reference unwinds the chain: the map lets go of the collection, and the collection of
  // the application.
  map.Release();
  EXPECT_EQ(before, QzControl::Live("api.objects")) << "the last map holder took the Application with it";
}

TEST_F(ResourceMapsTest, ThemesSelectTheTableAndADarkRequestFallsBackToLight) {
  CComPtr<ClientResourceMap> map = Add(L"AddIn");
  // One id is in both tables with different colours and each table has one id of its own, so the
  // colour found tells which table answered.
  ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Both", AsValue(Picture(kRed))}, {L"LightOnly", AsValue(Picture(kYellow))}}),
                                  CComBSTR(L"LightTheme"), CComVariant()));
  ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Both", AsValue(Picture(kBlue))}, {L"DarkOnly", AsValue(Picture(kGreen))}}),
                                  CComBSTR(L"DarkTheme"), CComVariant()));
  // A dark request looks in the dark table first and then in the light one; a light request never
  // looks in the dark one, so "DarkOnly" fails there. The theme is dark only when spelled exactly
  // "DarkTheme": "darktheme" and null both give the light red for "Both". Ids are case-sensitive
  // too, as "both" shows.
  struct {
    const wchar_t* id;
    const wchar_t* theme;
    HRESULT hr;
    COLORREF colour;
  } cases[] = {
      {L"Both", L"DarkTheme", S_OK, kBlue},         {L"Both", L"LightTheme", S_OK, kRed},
      {L"DarkOnly", L"DarkTheme", S_OK, kGreen},    {L"DarkOnly", L"LightTheme", E_FAIL, CLR_INVALID},
      {L"LightOnly", L"DarkTheme", S_OK, kYellow},  {L"LightOnly", L"LightTheme", S_OK, kYellow},
      {L"Missing", L"DarkTheme", E_FAIL, CLR_INVALID}, {L"both", L"LightTheme", E_FAIL, CLR_INVALID},
      {L"Both", L"darktheme", S_OK, kRed},          {L"Both", nullptr, S_OK, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.id) + L"/" + (c.theme ? c.theme : L"(null)"));
    COLORREF colour = 0;
    EXPECT_EQ(c.hr, ThemeColour(map, c.id, c.theme, &colour));
    EXPECT_EQ(c.colour, colour);
  }
  // Theme names other than exactly "DarkTheme" load the light table.
  for (const wchar_t* theme : {L"darktheme", L"", static_cast<const wchar_t*>(nullptr)}) {
    // Each round needs a map of its own, since Add would return the earlier one for a repeated
    // name and its image would hide a load that went to the wrong table.
    CComPtr<ClientResourceMap> other = Add(theme ? (std::wstring(L"Light ") + theme).c_str() : L"Light null");
    ASSERT_EQ(S_OK, other->LoadImages(Images({{L"Gear", AsValue(Picture(kGreen))}}), theme ? CComBSTR(theme) : CComBSTR(),
                                      CComVariant()));
    COLORREF colour = 0;
    // A light request has no fallback, so finding the image here proves it went into the light
    // table.
    EXPECT_EQ(S_OK, ThemeColour(other, L"Gear", L"LightTheme", &colour));
    EXPECT_EQ(kGreen, colour);
  }
}

TEST_F(ResourceMapsTest, ValuesWithoutPictureAreEnteredWithoutImageAndAnObjectThatIsNoneEndsTheLoad) {
  CComPtr<ClientResourceMap> map = Add(L"AddIn");
  // An empty name-value map serves as an object that has IDispatch but is no picture.
  CComPtr<NameValueMap> notAPicture = Images({});
  CComVariant missing;
  // This is how Automation passes an omitted optional argument; as a value in the map it counts as
  // no picture.
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComVariant nothing(static_cast<IDispatch*>(nullptr));
  ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Text", CComVariant(L"gear.bmp")},
                                          {L"Number", CComVariant(7L)},
                                          {L"Empty", CComVariant()},
                                          {L"Missing", missing},
                                          {L"Nothing", nothing}}),
                                  CComBSTR(L"LightTheme"), CComVariant()));
  for (const wchar_t* id : {L"Text", L"Number", L"Empty", L"Missing", L"Nothing"}) {
    SCOPED_TRACE(std::wstring(id));
    COLORREF colour = 0;
    // S_OK with no bitmap means the id is listed without an image. An id that was never entered
    // gives E_FAIL, so the two cases stay apart.
    EXPECT_EQ(S_OK, ThemeColour(map, id, L"LightTheme", &colour)) << "entered";
    EXPECT_EQ(CLR_INVALID, colour) << "without image";
  }
  // The pair before the failing one stays; the one after is never read.
  EXPECT_EQ(E_FAIL, map->LoadImages(Images({{L"Good", AsValue(Picture(kRed))},
                                            {L"Bad", CComVariant(static_cast<IDispatch*>(notAPicture.p))},
                                            {L"After", AsValue(Picture(kBlue))}}),
                                    CComBSTR(L"LightTheme"), CComVariant()));
  COLORREF colour = 0;
  // A failed load is not rolled back; what was entered before the failure remains usable.
  EXPECT_EQ(S_OK, ThemeColour(map, L"Good", L"LightTheme", &colour));
  EXPECT_EQ(kRed, colour);
  // The failing id itself is not entered, in contrast to the text and number values above, which
  // are entered without an image.
  EXPECT_EQ(E_FAIL, ThemeColour(map, L"Bad", L"LightTheme", &colour));
  EXPECT_EQ(E_FAIL, ThemeColour(map, L"After", L"LightTheme", &colour));
}

TEST_F(ResourceMapsTest, TheRegistryKeepsTheIconMapOfANameAndASecondLoadReplacesItsImages) {
  // The registry is a singleton and outlives the client maps, so it can still have the icon map of
  // a name whose client map was deleted.
  BRxGlobalManager& registry = BRxGlobalManager::Singleton();
  // No pairs: an empty icon map is registered under the name.
  CComPtr<ClientResourceMap> empty = Add(L"Empty");
  ASSERT_EQ(S_OK, empty->LoadImages(Images({}), CComBSTR(L"LightTheme"), CComVariant()));
  ASSERT_NE(nullptr, registry.GetIconMap(L"Empty"));
  EXPECT_EQ(0u, registry.GetIconMap(L"Empty")->Count());

  CComPtr<ClientResourceMap> map = Add(L"AddIn");
  // Loaded for the dark theme only, yet the light side shows the same red: the first image of a
  // new entry fills both.
  ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Gear", AsValue(Picture(kRed))}}), CComBSTR(L"DarkTheme"), CComVariant()));
  BRxExternalImages* icons = registry.GetIconMap(L"AddIn");
  ASSERT_NE(nullptr, icons);
  const int gear = icons->ResourceIdToIconIndex(L"Gear");
  // An unknown id gives -1, so any index from 0 up means the id is registered.
  ASSERT_GE(gear, 0);
  EXPECT_EQ(kRed, GlobalPixel(gear, true)) << "a fresh icon map's image serves both themes";
  EXPECT_EQ(kRed, GlobalPixel(gear, false));
  // The map goes; its icon map stays. A new map of the name replaces the image of a known id for
  // the theme loaded, and learns no new ids.
  ASSERT_EQ(S_OK, map->Delete());
  map.Release();
  CComPtr<ClientResourceMap> again = Add(L"AddIn");
  // Taken just before the second load, to show that replacing an image reuses its place in the
  // global list.
  const int count = registry.GetImageCount();
  ASSERT_EQ(S_OK, again->LoadImages(Images({{L"Gear", AsValue(Picture(kBlue))}, {L"New", AsValue(Picture(kGreen))}}),
                                    CComBSTR(L"DarkTheme"), CComVariant()));
  EXPECT_EQ(registry.GetIconMap(L"AddIn"), icons);
  // The index must stay the same because users of the image hold on to the number, not to the
  // picture.
  EXPECT_EQ(gear, icons->ResourceIdToIconIndex(L"Gear"));
  EXPECT_EQ(-1, icons->ResourceIdToIconIndex(L"New"));
  EXPECT_EQ(count, registry.GetImageCount()) << "nothing added to the global list";
  EXPECT_EQ(kBlue, GlobalPixel(gear, false)) << "the dark image replaced";
  EXPECT_EQ(kRed, GlobalPixel(gear, true)) << "the light one kept";
  COLORREF colour = 0;
  // The client map and the registry's icon map are separate tables. The new client map started
  // empty and took both ids, while the older icon map took only the one it knew.
  EXPECT_EQ(S_OK, ThemeColour(again, L"New", L"DarkTheme", &colour)) << "the map's own table has it";
  EXPECT_EQ(kGreen, colour);
}

TEST_F(ResourceMapsTest, AnIdLoadedTwiceKeepsItsFirstImageInTheMap) {
  CComPtr<ClientResourceMap> map = Add(L"AddIn");
  ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Gear", AsValue(Picture(kRed))}}), CComBSTR(L"LightTheme"), CComVariant()));
  // The same id is loaded again for the same theme, and the two tables react in opposite ways: the
  // client map keeps red, the registry's image turns blue.
  ASSERT_EQ(S_OK, map->LoadImages(Images({{L"Gear", AsValue(Picture(kBlue))}}), CComBSTR(L"LightTheme"), CComVariant()));
  COLORREF colour = 0;
  EXPECT_EQ(S_OK, ThemeColour(map, L"Gear", L"LightTheme", &colour));
  EXPECT_EQ(kRed, colour);
  const int gear = BRxGlobalManager::Singleton().GetIconMap(L"AddIn")->ResourceIdToIconIndex(L"Gear");
  EXPECT_EQ(kBlue, GlobalPixel(gear, true)) << "the registry's image of the id is replaced";
}

TEST_F(ResourceMapsTest, ReachedLateBoundByName) {
  CComPtr<IDispatch> maps;
  ASSERT_EQ(S_OK, maps_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&maps)));
  CComVariant map;
  ASSERT_EQ(S_OK, QzTest::ByName(maps, L"Add", DISPATCH_METHOD, {CComVariant(L"AddIn"), CComVariant(3L)}, &map));
  ASSERT_EQ(VT_DISPATCH, map.vt);
  CComVariant found;
  // The late-bound lookup has to return the very object Add returned, as the typed interface does.
  ASSERT_EQ(S_OK, QzTest::ByName(maps, L"ItemByName", DISPATCH_PROPERTYGET, {CComVariant(L"AddIn"), CComVariant(0L)},
                                 &found));
  EXPECT_EQ(map.pdispVal, found.pdispVal);
  CComVariant number;
  ASSERT_EQ(S_OK, QzTest::ByName(map.pdispVal, L"CreationNumber", DISPATCH_PROPERTYGET, {}, &number));
  EXPECT_EQ(3, number.lVal);
  // The variant takes its own reference, so the map stays alive after the temporary smart pointer
  // is gone at the end of this statement.
  CComVariant images(static_cast<IDispatch*>(Images({{L"Gear", AsValue(Picture(kRed))}}).p));
  // Only two arguments are passed; the third one of LoadImages is optional and can be left out by
  // name.
  EXPECT_EQ(S_OK, QzTest::ByName(map.pdispVal, L"LoadImages", DISPATCH_METHOD, {images, CComVariant(L"LightTheme")}));
}

}  // namespace
